#pragma once

// GpuProgramParamLayout: the parameters one program stage reads (loose
// values, constant buffers, textures, buffers, random-write targets and where
// the per-draw built-in matrices are bound), and the packing of the current
// values for a draw into one byte buffer that every back end's
// ApplyShaderParameters reads. The packed format has this one writer; it is
// described below.
//
// Values come from a ShaderPropertySource (the shader layer's property sheet
// implements it); names are interned through the shader layer's hook
// (GfxDeviceHooks::internShaderPropertyName).
//
// Layout sizes come from serialized shaders: CalculateValuesBufferSize works
// in 64 bits and refuses (-1) a layout whose parameters are out of range; array
// sizes are capped at kMaxShaderPropertyArraySize when added.
//
// Threading: a layout is built by one thread, then read-only; the name sets
// filled while layouts are built are guarded by their own spin locks.
//
// Limits: a parameter out of range is a negative array size, rows or columns
// outside 1..4, an unknown constant buffer, or a total past int32. The size
// is an estimate, never a capacity: packing writes into a growing array.
//
// Packed shader parameters (PrepareValues is the one writer). Little-endian
// 32-bit words, every word 4-byte aligned:
// 1. The loose value list, then each constant buffer's list in order. A list
//    is, for each parameter the source holds, in the sorted order (floats,
//    vectors, matrices), the header `position | count << 16` followed by
//    count elements of 4, 16 or 64 bytes; then the end mark 0xFFFF. The count
//    is min(source length, max(array size, 1)); the recording form writes
//    max(array size, 1) elements, zero-filled past the source's. A buffer of
//    kind 2 (kind not 0 when recording) is its end mark alone.
// 2. Textures: a count, then that many 12-byte TextureBindings (texture id,
//    int16 unit, int16 sampler unit, sampler state) for the parameters whose
//    texture is set (id not 0) and of the parameter's dimension (1 takes
//    any). SetTexturesFromParamBuffer reads this part.
// 3. Buffers, then random-write targets: each a list of (int32 position,
//    64-bit value) pairs for the entries the source holds, ended by the word
//    -1 (0xFFFFFFFF). The value is the source's 32-bit ComputeBufferID,
//    zero-extended.
// The recording form appends a 24-byte PreparedValuePatch (output offset,
// sheet 0 material / 1 global, kind, name, element count, position) for every
// value of a sheet whose values may change after recording.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class GfxDevice;

constexpr int32_t kMaxShaderPropertyArraySize = 1023;
constexpr uint32_t kPackedListEnd = 0xFFFF;

enum ShaderPropertyKind : int32_t
{
    kShaderPropertyFloat = 0,
    kShaderPropertyVector = 1,
    kShaderPropertyMatrix = 2,
    kShaderPropertyTexture = 3,
    kShaderPropertyBuffer = 4,
    kShaderPropertyKindCount = 5,
};

// A texture value as property sources hold it (eight 32-bit words): the
// bound texture, its dimension, the dimension the property expects (1 any),
// the bound texture's VR usage, the shader's declared default texture name,
// and the indices (from the first vector) of the name_ST, name_TexelSize and
// name_HDR vectors (-1 none).
struct ShaderTextureValue
{
    TextureID textureId = 0;
    int32_t dimension = 0;
    int32_t expectedDimension = 1;
    int32_t vrUsage = 0;
    int32_t defaultName = -1;
    int32_t scaleOffsetIndex = -1;
    int32_t texelSizeIndex = -1;
    int32_t hdrIndex = -1;
};
static_assert(sizeof(ShaderTextureValue) == 32, "a texture value is 32 bytes");

// Where a source keeps one value: `count` elements of the kind's size
// (floats 4, vectors 16, matrices 64 bytes; a ShaderTextureValue; a 32-bit
// ComputeBufferID).
struct ShaderPropertyValue
{
    const uint8_t* data = nullptr;
    int32_t count = 0;
};

class ShaderPropertySource
{
public:
    virtual ~ShaderPropertySource() = default;
    virtual bool FindProperty(int32_t name, ShaderPropertyKind kind, ShaderPropertyValue& out) const = 0;
    // Whether recorded values must be patched when replayed (the global sheet).
    virtual bool ValuesMayChangeAfterRecording() const { return false; }
    // The value names the source holds per kind, and the one at an index.
    virtual int32_t GetPropertyCount(ShaderPropertyKind kind) const = 0;
    virtual int32_t GetPropertyName(ShaderPropertyKind kind, int32_t index, int32_t& arrayLength) const = 0;
    // The texture layer's binding for a unit and sampler unit.
    virtual void BuildTextureBinding(const ShaderTextureValue& texture, int32_t textureUnit, int32_t samplerUnit,
                                     TextureBinding& out) const;
};

// Property ids gathered while layouts are built, under a spin lock.
class ShaderPropertyNameSet
{
public:
    ShaderPropertyNameSet() : m_Names(kMemShader) {}
    void Add(int32_t name);
    bool Contains(int32_t name) const;
    uint32_t GetCount() const;

private:
    mutable std::atomic_flag m_Lock = ATOMIC_FLAG_INIT;
    dynamic_array<int32_t> m_Names; // sorted
};

// Whether an id is tagged as a built-in name (vector, matrix, texture).
inline bool IsBuiltinShaderPropertyId(int32_t id)
{
    return id != -1 && (static_cast<uint32_t>(id) & 0xC0000000u) != 0;
}

struct ValueParameter
{
    enum
    {
        kMatrix = 1,
        kBuiltinMatrixFlag = 2,
    };
    int32_t name;
    int32_t index;
    int32_t arraySize; // 0 for a plain value
    int32_t extra;
    uint8_t rows;
    uint8_t columns;
    uint8_t flags;

    bool IsMatrix() const { return (flags & kMatrix) != 0; }
};

struct BufferParameter
{
    int32_t name;
    int32_t bindIndex;
    int32_t value;
    // The OpenGL back end's storage buffers: the byte offset of the buffer's
    // counter in its atomic counter buffer (`value` is that buffer's
    // binding), -1 without a counter.
    int32_t counterOffset = -1;
};

struct RandomWriteParameter
{
    int32_t name;
    int32_t bindIndex;
    int32_t originalIndex;
    int32_t value;
};

// The three runs of one value list after CalculateValuesBufferSize.
struct ValueParameterList
{
    ValueParameterList() : values(kMemDynamicArray) {}
    dynamic_array<ValueParameter> values;
    int32_t floatCount = 0;
    int32_t vectorCount = 0;
    int32_t matrixCount = 0;
};

enum ConstantBufferKind : int32_t
{
    kConstantBufferOrdinary = 0,
    kConstantBufferPerInstance = 1,
    kConstantBufferNotWritten = 2,
};

struct ConstantBufferParameter
{
    int32_t name = -1;
    ValueParameterList list;
    int32_t bindIndex = 0;
    int32_t size = 0;
    int32_t kind = kConstantBufferOrdinary;
};

struct BuiltinMatrixBinding
{
    int32_t index = -1;
    int16_t rows = 0;
    int16_t columns = 0;
    int32_t constantBuffer = -1; // bind index << 16 | buffer name, -1 outside a buffer
    int32_t flag = 0;
};

struct BuiltinMatrixSpareBinding
{
    int32_t index = -1;
    int32_t constantBuffer = -1;
};

constexpr int kBuiltinMatrixSpareCount = 4;

struct BuiltinMatrixBindings
{
    BuiltinMatrixBinding matrices[kBuiltinPerDrawMatrixCount];
    BuiltinMatrixSpareBinding spares[kBuiltinPerDrawMatrixCount][kBuiltinMatrixSpareCount];
};

// What PrepareValuesRecording asks the replay to refresh: no pointers, so a
// display list can be copied as bytes.
struct PreparedValuePatch
{
    int32_t outputOffset; // of the first element's bytes
    int32_t source;       // 0 the material's sheet, 1 the global sheet
    int32_t kind;         // ShaderPropertyKind
    int32_t name;
    int32_t elementCount;
    int32_t parameterIndex; // position in its list
};
static_assert(sizeof(PreparedValuePatch) == 24, "patch records are 24 bytes");

class GpuProgramParamLayout
{
public:
    // In class scope: the shader layer's serialized records have a type of
    // this name too.
    struct TextureParameter
    {
        int32_t name;
        int32_t textureUnit;
        int32_t samplerUnit;
        int32_t dimension;
    };

    GpuProgramParamLayout();

    // Each returns false (and marks the layout refused) for out-of-range
    // input: a negative array size, rows or columns outside 1..4, an unknown
    // constant buffer.
    bool AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t extra, int32_t dimension,
                        int32_t constantBuffer, ShaderPropertyNameSet* names);
    bool AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t extra, int32_t rows,
                        int32_t columns, int32_t constantBuffer, uint32_t flags, ShaderPropertyNameSet* names);
    // AddMatrixParam with flags 1.
    bool AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t extra, int32_t rows,
                        int32_t columns, int32_t constantBuffer, ShaderPropertyNameSet* names)
    {
        return AddMatrixParam(name, index, arraySize, extra, rows, columns, constantBuffer, ValueParameter::kMatrix,
                              names);
    }
    bool AddTextureParam(const char* name, int32_t textureUnit, int32_t samplerUnit, int32_t dimension,
                         ShaderPropertyNameSet* names);
    bool AddBufferParam(const char* name, int32_t bindIndex, int32_t value, ShaderPropertyNameSet* names);
    bool AddBufferParam(const char* name, int32_t bindIndex, int32_t counterBinding, int32_t counterOffset,
                        ShaderPropertyNameSet* names);
    bool AddUAVParam(const char* name, int32_t bindIndex, int32_t originalIndex, int32_t value,
                     ShaderPropertyNameSet* names);
    // A constant buffer the later parameters may name by the returned index.
    int32_t AddConstantBuffer(const char* name, int32_t bindIndex, int32_t size, int32_t kind);

    // Sorts every list into its runs and answers the byte size; -1 when the
    // layout was refused or the size passes int32.
    int32_t CalculateValuesBufferSize();
    bool IsRefused() const { return m_Refused; }

    // Packs the values `source` holds (see the format notes).
    void PrepareValues(const ShaderPropertySource& source, dynamic_array<uint8_t>& output) const;
    // Packs full arrays from the material's sheet, else the global one, and
    // appends a patch for each value of a sheet that may change and for each
    // built-in name (the replay reads the device's own value);
    // `needsPatching` tells whether any was appended.
    void PrepareValuesRecording(const ShaderPropertySource* material, const ShaderPropertySource* global,
                                dynamic_array<uint8_t>& output, dynamic_array<PreparedValuePatch>& patches,
                                bool& needsPatching) const;

    ValueParameterList values;
    dynamic_array<TextureParameter> textures;
    dynamic_array<BufferParameter> buffers;
    dynamic_array<RandomWriteParameter> randomWriteTargets;
    dynamic_array<ConstantBufferParameter> constantBuffers;
    dynamic_array<int32_t> bindings; // the OpenGL back end's
    BuiltinMatrixBindings builtinMatrices;
    int32_t valuesBufferSize = 0;

    int32_t floatCount() const { return values.floatCount; }
    int32_t vectorCount() const { return values.vectorCount; }
    int32_t matrixCount() const { return values.matrixCount; }

private:
    int32_t Intern(const char* name, ShaderPropertyNameSet* names) const;
    bool AddValue(int32_t name, const ValueParameter& parameter, int32_t constantBuffer);

    bool m_Refused = false;
};

// Reads the texture list at `buffer`: passes a non-zero count with its
// bindings to the device's SetTextures for the stage; answers the position
// after the list.
const uint8_t* SetTexturesFromParamBuffer(const uint8_t* buffer, GfxDevice& device, int32_t stage);
