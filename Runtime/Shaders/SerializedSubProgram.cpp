/*
 * Fills and stores the record of one compiled shader variant by two separate routes. The Transfer
 * methods move it through the asset stream, where parameters are known by name index.
 * ParseBinarySubProgram instead builds a new record from a binary entry: ReadEntry walks the bytes
 * in strict order through an EntryCursor and passes what it finds to the Add methods and to Bind.
 * The Add methods share one piece of state, the last constant buffer, which decides where values
 * and matrices land, so the order of calls matters. A refused read sticks in the cursor, and the
 * unfinished record is then deleted.
 */
#include "Runtime/Shaders/SerializedSubProgram.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Transfer/TransferInstantiation.h"

namespace
{
// Values and matrices store the same fields; only the key of the last one
// differs.
template<class TransferFunction>
void TransferNumericParameter(TransferFunction& transfer, VectorParameter& record, const char* sizeKey)
{
    // The text in m_Name is not transferred; after a read just the index is set, and the name has
    // to be resolved from it.
    transfer.Transfer(record.m_NameIndex, "m_NameIndex");
    transfer.Transfer(record.m_Index, "m_Index");
    transfer.Transfer(record.m_ArraySize, "m_ArraySize");
    // Stored in one byte, so values outside -128..127 do not survive a round trip: 200 is written
    // as 0xC8 and reads back as -56.
    TransferAsSInt8(transfer, record.m_Type, "m_Type");
    transfer.Transfer(record.m_Dim, sizeKey);
    // The two single-byte fields above leave the record off a word boundary, so it is padded
    // before the next one.
    transfer.Align();
}
} // namespace

template<class TransferFunction>
void VectorParameter::Transfer(TransferFunction& transfer)
{
    TransferNumericParameter(transfer, *this, "m_Dim");
}

template<class TransferFunction>
void MatrixParameter::Transfer(TransferFunction& transfer)
{
    // A MatrixParameter binds to the base reference, so its row count travels through m_Dim under
    // its own key.
    TransferNumericParameter(transfer, *this, "m_RowCount");
}

template<class TransferFunction>
void TextureParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_SamplerIndex, "m_SamplerIndex");
    TransferAsSInt8(transfer, m_Dim, "m_Dim");
    transfer.Align();
}

template<class TransferFunction>
void BufferBinding::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
}

template<class TransferFunction>
void UAVParameter::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_Index, "m_Index");
    transfer.Transfer(m_OriginalIndex, "m_OriginalIndex");
}

template<class TransferFunction>
void ConstantBuffer::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_NameIndex, "m_NameIndex");
    transfer.Transfer(m_MatrixParams, "m_MatrixParams");
    transfer.Transfer(m_VectorParams, "m_VectorParams");
    transfer.Transfer(m_Size, "m_Size");
}

template<class TransferFunction>
void ShaderBindChannel::Transfer(TransferFunction& transfer)
{
    // A channel is two bytes with no padding of its own; ParserBindChannels aligns once after the
    // whole list.
    TransferAsSInt8(transfer, source, "source");
    TransferAsSInt8(transfer, target, "target");
}

template<class TransferFunction>
void ParserBindChannels::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Align();
    transfer.Transfer(m_SourceMap, "m_SourceMap");
}

template<class TransferFunction>
void SerializedSubProgram::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(2);
    // The calls follow the stream order, not the member order. m_ProgramCode and m_KeywordSet are
    // not transferred, so a read leaves both as they were and keywords arrive as indices.
    transfer.Transfer(m_BlobIndex, "m_BlobIndex");
    transfer.Transfer(m_Channels, "m_Channels");
    transfer.Transfer(m_KeywordIndices, "m_KeywordIndices");
    TransferAsSInt8(transfer, m_ShaderHardwareTier, "m_ShaderHardwareTier");
    TransferAsSInt8(transfer, m_GpuProgramType, "m_GpuProgramType");
    // Covers the two single bytes above and the 16-bit keyword indices before them, which have no
    // alignment call of their own.
    transfer.Align();
    transfer.Transfer(m_VectorParams, "m_VectorParams");
    transfer.Transfer(m_MatrixParams, "m_MatrixParams");
    transfer.Transfer(m_TextureParams, "m_TextureParams");
    transfer.Transfer(m_BufferParams, "m_BufferParams");
    transfer.Transfer(m_ConstantBuffers, "m_ConstantBuffers");
    transfer.Transfer(m_ConstantBufferBindings, "m_ConstantBufferBindings");
    transfer.Transfer(m_UAVParams, "m_UAVParams");
}

INSTANTIATE_TEMPLATE_TRANSFER(VectorParameter)
INSTANTIATE_TEMPLATE_TRANSFER(MatrixParameter)
INSTANTIATE_TEMPLATE_TRANSFER(TextureParameter)
INSTANTIATE_TEMPLATE_TRANSFER(BufferBinding)
INSTANTIATE_TEMPLATE_TRANSFER(UAVParameter)
INSTANTIATE_TEMPLATE_TRANSFER(ConstantBuffer)
INSTANTIATE_TEMPLATE_TRANSFER(ShaderBindChannel)
INSTANTIATE_TEMPLATE_TRANSFER(ParserBindChannels)
INSTANTIATE_TEMPLATE_TRANSFER(SerializedSubProgram)

void ParserBindChannels::Bind(int32_t source, int32_t target)
{
    // The search keeps each target unique. Bind(0, 12) and then Bind(2, 12) leave one channel, 2
    // to 12, while the source map becomes 1 | 4 = 5: the bit of a replaced source stays set.
    if (target != -1)
    {
        bool replaced = false;
        for (ShaderBindChannel& channel : m_Channels)
        {
            if (channel.target == target)
            {
                channel.source = source;
                replaced = true;
                break;
            }
        }
        if (!replaced)
        {
            ShaderBindChannel channel;
            channel.source = source;
            channel.target = target;
            m_Channels.push_back(channel);
        }
    }
    // The mask keeps the shift within 0..31, where it is defined: source 33 sets bit 1 and source
    // -1 sets bit 31.
    m_SourceMap |= static_cast<int32_t>(1u << (static_cast<uint32_t>(source) & 31u));
}

// Sets aside capacity only; the arrays stay empty and can grow past these sizes.
SerializedSubProgram::SerializedSubProgram()
{
    m_VectorParams.reserve(8);
    m_MatrixParams.reserve(4);
    m_TextureParams.reserve(4);
}

namespace
{
template<class Record>
Record& AppendNamed(dynamic_array<Record>& list, const char* name, int32_t index)
{
    // The reference points into the list and may dangle after the next append to it, so callers
    // finish the record at once.
    Record& record = list.emplace_back();
    record.m_Name = name;
    record.m_NameIndex = -1;
    record.m_Index = index;
    return record;
}

// `size` is a value's component count or a matrix's row count.
template<class Record>
void AppendNumeric(dynamic_array<Record>& list, const char* name, int32_t index, int32_t arraySize, int32_t type,
                   int32_t size)
{
    Record& record = AppendNamed(list, name, index);
    record.m_ArraySize = arraySize;
    record.m_Type = type;
    record.m_Dim = static_cast<int8_t>(size);
}
} // namespace

void SerializedSubProgram::AddVectorParam(const char* name, int32_t index, int32_t arraySize, int32_t type, int32_t dim)
{
    // Both choices are lvalues of one type, so the chosen array itself is extended, not a copy.
    // Once AddConstantBuffer has been called, these methods no longer reach the top-level array,
    // so top-level values must be added first.
    AppendNumeric(m_ConstantBuffers.empty() ? m_VectorParams : m_ConstantBuffers.back().m_VectorParams, name, index,
                  arraySize, type, dim);
}

void SerializedSubProgram::AddMatrixParam(const char* name, int32_t index, int32_t arraySize, int32_t type,
                                          int32_t rowCount)
{
    // Follows the same rule as AddVectorParam, so a matrix and a value added in succession belong
    // to the same buffer.
    AppendNumeric(m_ConstantBuffers.empty() ? m_MatrixParams : m_ConstantBuffers.back().m_MatrixParams, name, index,
                  arraySize, type, rowCount);
}

void SerializedSubProgram::AddTextureParam(const char* name, int32_t index, int32_t samplerIndex, int32_t dim)
{
    TextureParameter& record = AppendNamed(m_TextureParams, name, index);
    record.m_SamplerIndex = samplerIndex;
    record.m_Dim = dim;
}

void SerializedSubProgram::AddBufferParam(const char* name, int32_t index)
{
    AppendNamed(m_BufferParams, name, index);
}

void SerializedSubProgram::AddUAVParam(const char* name, int32_t index, int32_t originalIndex)
{
    AppendNamed(m_UAVParams, name, index).m_OriginalIndex = originalIndex;
}

void SerializedSubProgram::AddConstantBufferBinding(const char* name, int32_t index)
{
    // Records a bind point only; it does not touch m_ConstantBuffers and so does not change where
    // later values go.
    AppendNamed(m_ConstantBufferBindings, name, index);
}

void SerializedSubProgram::AddConstantBuffer(const char* name, int32_t size)
{
    // From here on this buffer is the last one and receives the values and matrices that follow.
    ConstantBuffer& buffer = m_ConstantBuffers.emplace_back();
    buffer.m_Name = name;
    buffer.m_NameIndex = -1;
    buffer.m_Size = size;
}

void SerializedSubProgram::AddKeyword(const char* name)
{
    // Sets the bit in m_KeywordSet; m_KeywordIndices is not extended.
    m_KeywordSet.Enable(ShaderKeywordMap::Create(name));
}

namespace
{
// Reads little-endian words and padded strings, never past the end; the first
// refused read fails the cursor for good.
class EntryCursor
{
public:
    // The cursor borrows the bytes, which must outlive it. begin must not lie after end, because
    // Remaining() casts the difference to an unsigned size and a negative one would look huge.
    EntryCursor(const uint8_t* begin, const uint8_t* end) : m_At(begin), m_End(end) {}

    bool Failed() const { return m_Failed; }
    size_t Remaining() const { return static_cast<size_t>(m_End - m_At); }

    uint32_t Word()
    {
        // A refused read yields 0, which a stored zero also yields, so callers check Failed()
        // before using the value.
        if (m_Failed || Remaining() < 4)
        {
            m_Failed = true;
            return 0;
        }
        // Built byte by byte, so neither the host's byte order nor the alignment of the data
        // matters: 32 4F 04 0C gives 0x0C044F32.
        const uint32_t value =
            uint32_t(m_At[0]) | uint32_t(m_At[1]) << 8 | uint32_t(m_At[2]) << 16 | uint32_t(m_At[3]) << 24;
        m_At += 4;
        return value;
    }
    int32_t Int() { return static_cast<int32_t>(Word()); }

    // `length` bytes and the padding up to a multiple of four; null when they
    // are not all there.
    const uint8_t* Bytes(uint32_t length)
    {
        // Computed in 64 bits because a length of 0xFFFFFFFF plus 3 would wrap in 32 bits, round
        // down to 0 and pass the check. A length of 5 takes 8 bytes; a length of 0 takes none and
        // still returns a non-null position.
        const uint64_t padded = (uint64_t(length) + 3) & ~uint64_t(3);
        if (m_Failed || padded > Remaining())
        {
            m_Failed = true;
            return nullptr;
        }
        const uint8_t* start = m_At;
        m_At += padded;
        return start;
    }

    bool String(CoreString& out)
    {
        const uint32_t length = Word();
        // If the length word was refused, length is 0 but the failed flag makes Bytes return null,
        // so one test covers both reads. `out` is untouched on failure.
        const uint8_t* bytes = Bytes(length);
        if (bytes == nullptr)
            return false;
        out.assign(reinterpret_cast<const char*>(bytes), length);
        return true;
    }

private:
    const uint8_t* m_At;
    const uint8_t* m_End;
    bool m_Failed = false;
};

bool ReadConstantBufferGroup(EntryCursor& cursor, SerializedSubProgram& record, bool topLevel)
{
    CoreString name(kMemTempAlloc);
    if (!cursor.String(name))
        return false;
    const int32_t size = cursor.Int();
    // The buffer is added before its members are read so that they land in it. For the top-level
    // group the name and size are read just to move past them.
    if (!topLevel && !cursor.Failed())
        record.AddConstantBuffer(name.c_str(), size);
    const uint32_t count = cursor.Word();
    // The count comes from the data and sizes no allocation; a count too large ends at the first
    // refused read.
    for (uint32_t i = 0; i < count && !cursor.Failed(); ++i)
    {
        if (!cursor.String(name))
            return false;
        const int32_t type = cursor.Int();
        const int32_t rows = cursor.Int();
        const int32_t columns = cursor.Int();
        const int32_t isMatrix = cursor.Int();
        const int32_t arraySize = cursor.Int();
        const int32_t index = cursor.Int();
        // Failure is sticky, so one check after the six words is enough to keep a half-read member
        // out of the record.
        if (cursor.Failed())
            return false;
        // A matrix keeps its row count and drops the columns; a value keeps its columns as the
        // component count. With rows 1, columns 4 and isMatrix 0, m_Dim becomes 4.
        if (isMatrix != 0)
            record.AddMatrixParam(name.c_str(), index, arraySize, type, rows);
        else
            record.AddVectorParam(name.c_str(), index, arraySize, type, columns);
    }
    return !cursor.Failed();
}

bool ReadBinding(EntryCursor& cursor, SerializedSubProgram& record)
{
    CoreString name(kMemTempAlloc);
    if (!cursor.String(name))
        return false;
    const int32_t kind = cursor.Int();
    const int32_t index = cursor.Int();
    const uint32_t extra = cursor.Word();
    if (cursor.Failed())
        return false;
    switch (kind)
    {
    case 0:
    {
        // The word packs the dimension in the low 8 bits and the sampler in the upper 24.
        // 0x00000302 gives sampler 3 and dimension 2; 0xFFFFFF02 gives sampler -1 and dimension 2.
        const uint32_t sampler = extra >> 8;
        record.AddTextureParam(name.c_str(), index, sampler == 0xFFFFFFu ? -1 : static_cast<int32_t>(sampler),
                               static_cast<int32_t>(extra & 0xFFu));
        break;
    }
    case 1:
        record.AddConstantBufferBinding(name.c_str(), index);
        break;
    case 2:
        record.AddBufferParam(name.c_str(), index);
        break;
    case 3:
        record.AddUAVParam(name.c_str(), index, static_cast<int32_t>(extra));
        break;
    // An unknown kind is skipped without failing the entry; its words are already consumed, so the
    // next binding starts at the right place.
    default:
        break;
    }
    return true;
}

bool ReadEntry(EntryCursor& cursor, SerializedSubProgram& record)
{
    if (cursor.Word() != kBinarySubProgramMagic || cursor.Failed())
        return false;
    record.m_GpuProgramType = cursor.Int();
    // These four words are read and dropped; the loop must stay for the keyword count to be read
    // from its place.
    for (int i = 0; i < 4; ++i)
        cursor.Word();
    const uint32_t keywordCount = cursor.Word();
    if (cursor.Failed())
        return false;
    record.m_KeywordSet.Reset();
    CoreString keyword(kMemTempAlloc);
    for (uint32_t i = 0; i < keywordCount; ++i)
    {
        if (!cursor.String(keyword))
            return false;
        record.AddKeyword(keyword.c_str());
    }

    const uint32_t codeLength = cursor.Word();
    // A null result means the bytes are cut, not that the code is empty, since a zero length gives
    // a non-null position.
    const uint8_t* code = cursor.Bytes(codeLength);
    if (code == nullptr)
        return false;
    record.m_ProgramCode.resize_uninitialized(codeLength);
    // An empty array may have no storage, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (codeLength != 0)
        std::memcpy(record.m_ProgramCode.data(), code, codeLength);

    const int32_t sourceMap = cursor.Int();
    const uint32_t channelCount = cursor.Word();
    for (uint32_t i = 0; i < channelCount && !cursor.Failed(); ++i)
    {
        const int32_t source = cursor.Int();
        const int32_t target = cursor.Int();
        if (!cursor.Failed())
            record.m_Channels.Bind(source, target);
    }
    if (cursor.Failed())
        return false;
    // Merged rather than assigned, so bits set by Bind remain: a stored map of 1 with a channel
    // from source 2 gives 5.
    record.m_Channels.m_SourceMap |= sourceMap;

    const uint32_t groupCount = cursor.Word();
    // Group 0 holds the top-level parameters. It is read while the record has no constant buffer,
    // which is what sends its members to the top-level arrays.
    for (uint32_t i = 0; i < groupCount && !cursor.Failed(); ++i)
        if (!ReadConstantBufferGroup(cursor, record, i == 0))
            return false;

    const uint32_t bindingCount = cursor.Word();
    for (uint32_t i = 0; i < bindingCount && !cursor.Failed(); ++i)
        if (!ReadBinding(cursor, record))
            return false;
    // Catches a refused count word, which reads as 0 and skips the loop. Bytes left after the last
    // binding are not an error.
    return !cursor.Failed();
}
} // namespace

int32_t PeekBinarySubProgramType(const uint8_t* begin, const uint8_t* end)
{
    // Eight bytes cover the magic and the type, so neither read below can be refused. A result of
    // 0 can also be a stored type of 0.
    if (begin == nullptr || end < begin || end - begin < 8)
        return 0;
    EntryCursor cursor(begin, end);
    if (cursor.Word() != kBinarySubProgramMagic)
        return 0;
    return cursor.Int();
}

SerializedSubProgram* ParseBinarySubProgram(const uint8_t* begin, const uint8_t* end)
{
    // An empty range passes this test and fails later at the magic, also giving null.
    if (begin == nullptr || end < begin)
        return nullptr;
    SerializedSubProgram* record = ORVEX_NEW(SerializedSubProgram, kMemShader);
    EntryCursor cursor(begin, end);
    // ReadEntry may have filled part of the record before failing, so it is deleted whole. On
    // success the caller owns the record.
    if (!ReadEntry(cursor, *record))
    {
        ORVEX_DELETE(record, kMemShader);
        return nullptr;
    }
    return record;
}
