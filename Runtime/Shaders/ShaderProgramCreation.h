#pragma once

// From serialized variants to runtime ones. CreateShaderProgram turns the
// records of one pass stage into a ShaderProgram: each record for the active
// hardware tier (or tier 3 and above, which fit every tier) and a program
// type the device runs becomes a ShaderSubProgram, its full binary entry
// taken from the shader's program blob when it has a blob index, and its
// parameter layout filled (FillParamLayout); the first created variant gets
// its GPU program at once, the others at first selection.
//
// FillParamLayout maps mesh channels onto program inputs, sets the channel
// mask, adds the loose values, the constant buffers (sizes rounded up to 16
// bytes; the three engine-provided buffers checked against their fixed
// sizes; instancing buffers marked), textures, random-write targets and
// buffers, and refuses variants that use more textures or random-write
// targets than the device offers.
//
// Program blobs and records come from game data: the blob's entry table is
// checked against the blob (an entry outside it counts as missing), and a
// constant-buffer size outside 0..65536 or a parameter the layout refuses
// refuses that variant with a warning naming the shader.
//
// Threading: the thread that builds the shader (the main thread).

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Shader;
class ShaderProgram;
class ShaderSubProgram;
class SerializedSubProgram;
class ShaderPropertyNameSet;
struct SerializedProgram;
struct ConstantBufferParameter;

enum : int32_t
{
    kMaxSerializedConstantBufferSize = 65536,
};

// The engine-provided constant buffer names; interned at the first use.
int32_t GetStereoGlobalsBufferName();
int32_t GetStereoEyeIndexBufferName();
int32_t GetDrawCallInfoBufferName();

// The bounds of entry `index` of a program blob (word 0 the count E, then an
// offset and a size per entry): false unless 4 + 8E and the entry's offset +
// size (64-bit) lie within the blob.
bool FindProgramBlobEntry(const dynamic_array<uint8_t>& blob, uint32_t index, const uint8_t*& begin,
                          const uint8_t*& end);
bool CheckBuiltinConstantBufferSize(const ConstantBufferParameter& entry, const Shader* shader, int32_t size);
// False: the sub-program must be destroyed.
bool FillParamLayout(const SerializedSubProgram& serialized, ShaderSubProgram& subProgram,
                     ShaderPropertyNameSet* nameSet, const Shader* shader);
bool CheckGpuProgramTypeUsable(int32_t programType);
ShaderSubProgram* CreateShaderSubProgram(const SerializedSubProgram& serialized, ShaderPropertyNameSet* nameSet,
                                         const Shader* shader);
// Reference count 1, also when it holds no variant.
ShaderProgram* CreateShaderProgram(const SerializedProgram& serialized, int32_t stage, int32_t gpuProgramID,
                                   ShaderPropertyNameSet* nameSet, const Shader* shader);
