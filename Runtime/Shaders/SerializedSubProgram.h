#pragma once

// One compiled variant of one pass stage as a shader asset stores it: the
// hardware tier and GPU program type it is for, the keywords that select it,
// how mesh channels feed its inputs, and every parameter its code reads
// (values, matrices, textures with samplers, constant buffers with their
// members, buffer bind points, random-write resources).
//
// Two encodings reach this record. In the asset's type-tree form (class
// version 2) a parameter carries m_NameIndex, an index into the owning pass's
// name table, and no text: the pass resolves indices to names after a read
// and rebuilds them before a write (SerializedShader.h). The decompressed
// program blob holds the full variant as a little-endian binary entry (magic
// 0x0C044F32, ParseBinarySubProgram); records made from an entry carry the
// names as text with m_NameIndex -1, tier 3 and no blob index.
//
// Memory and stored widths differ: types, dimensions and channel codes are
// 32-bit in memory and "SInt8" in the stream (sign-extended on reading). The
// memory order of the parameter arrays is not the stream order; only the
// stream order binds.
//
// The keyword set is held as the global keyword table's bits (m_KeywordSet):
// the pass creates the keywords of m_KeywordIndices through its name table, an
// entry's parse creates those of its names; a write names the set bits in
// ascending order. Both need the keyword table (ShaderModule start-up).
//
// Threading: a record belongs to the one shader being read or built.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Serialization/Transfer/TransferForward.h"
#include "Runtime/Shaders/ShaderKeywords.h"

enum : uint32_t
{
    kBinarySubProgramMagic = 0x0C044F32u,
    kNoSubProgramBlobIndex = 0xFFFFFFFFu,
};

// A value or matrix parameter. The two kinds share this memory form: m_Dim is
// the component count of a value and the row count of a matrix.
struct VectorParameter
{
    CoreString m_Name;
    int32_t m_NameIndex = -1;
    // Byte offset inside its constant buffer.
    int32_t m_Index = 0;
    int32_t m_ArraySize = 0;
    int32_t m_Type = 0;
    int8_t m_Dim = 0;

    static const char* GetTypeString() { return "VectorParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct MatrixParameter : VectorParameter
{
    static const char* GetTypeString() { return "MatrixParameter"; }
    int8_t RowCount() const { return m_Dim; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct TextureParameter
{
    CoreString m_Name;
    int32_t m_NameIndex = -1;
    // Texture unit.
    int32_t m_Index = 0;
    // -1: no sampler of its own.
    int32_t m_SamplerIndex = -1;
    int32_t m_Dim = 0;

    static const char* GetTypeString() { return "TextureParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct BufferBinding
{
    CoreString m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;

    static const char* GetTypeString() { return "BufferBinding"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct UAVParameter
{
    CoreString m_Name;
    int32_t m_NameIndex = -1;
    int32_t m_Index = 0;
    // The index the compiler first assigned.
    int32_t m_OriginalIndex = 0;

    static const char* GetTypeString() { return "UAVParameter"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ConstantBuffer
{
    CoreString m_Name;
    int32_t m_NameIndex = -1;
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    int32_t m_Size = 0;

    static const char* GetTypeString() { return "ConstantBuffer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

struct ShaderBindChannel
{
    // Mesh vertex channel 0..7.
    int32_t source = 0;
    // The program input fed; 12..27 are vertex input slots 0..15, -1 none.
    int32_t target = -1;

    static const char* GetTypeString() { return "ShaderBindChannel"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// Each target appears at most once; every bound source has its bit in
// m_SourceMap.
struct ParserBindChannels
{
    dynamic_array<ShaderBindChannel> m_Channels{kMemShader};
    int32_t m_SourceMap = 0;

    // Replaces the source of an existing binding of `target` or appends one
    // (none for target -1); sets bit (source mod 32) of the source map always.
    void Bind(int32_t source, int32_t target);

    static const char* GetTypeString() { return "ParserBindChannels"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class SerializedSubProgram
{
public:
    SerializedSubProgram();

    // Each appends a record with m_NameIndex -1. Values and matrices go to the
    // members of the last constant buffer, or to the top-level arrays while
    // there is none.
    void AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim);
    void AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t rowCount);
    void AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim);
    void AddBufferParam(const char* name, int32_t index);
    void AddUAVParam(const char* name, int32_t index, int32_t originalIndex);
    void AddConstantBufferBinding(const char* name, int32_t index);
    void AddConstantBuffer(const char* name, int32_t size);
    // Creates the keyword in the global table and sets its bit.
    void AddKeyword(const char* name);

    static const char* GetTypeString() { return "SerializedSubProgram"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    int32_t m_ShaderHardwareTier = 3;
    int32_t m_GpuProgramType = 0;
    dynamic_array<uint8_t> m_ProgramCode{kMemDynamicArray};
    uint32_t m_BlobIndex = kNoSubProgramBlobIndex;
    ParserBindChannels m_Channels;
    dynamic_array<uint16_t> m_KeywordIndices{kMemShader};
    ShaderKeywordBits m_KeywordSet;
    dynamic_array<VectorParameter> m_VectorParams{kMemShader};
    dynamic_array<MatrixParameter> m_MatrixParams{kMemShader};
    dynamic_array<TextureParameter> m_TextureParams{kMemShader};
    dynamic_array<UAVParameter> m_UAVParams{kMemShader};
    dynamic_array<BufferBinding> m_BufferParams{kMemShader};
    dynamic_array<ConstantBuffer> m_ConstantBuffers{kMemShader};
    dynamic_array<BufferBinding> m_ConstantBufferBindings{kMemShader};
};

// The program type word of a binary entry; 0 when the entry is shorter than
// eight bytes or its magic differs.
int32_t PeekBinarySubProgramType(const uint8_t* begin, const uint8_t* end);
// A new record (label kMemShader) filled from a binary entry, or null when the
// entry is cut or its magic differs; nothing is read outside [begin, end) and
// nothing is logged (the caller names the shader).
SerializedSubProgram* ParseBinarySubProgram(const uint8_t* begin, const uint8_t* end);

// A 32-bit memory value stored as "SInt8" (sign-extended when read).
template<class TransferFunction>
void TransferAsSInt8(TransferFunction& transfer, int32_t& value, const char* name)
{
    int8_t stored = static_cast<int8_t>(value);
    transfer.Transfer(stored, name);
    if constexpr (TransferFunction::IsReading())
        value = stored;
}
