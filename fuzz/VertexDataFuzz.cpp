// The VertexData read. The first byte picks the reader (bit 0: the swapped
// one); the rest is the stored data. Whatever the data: every present
// channel's vertices lie inside the block, the layout keeps its invariants,
// the data written back read to the same writing, a double byte swap
// changes nothing, and a copy into the skinned streams keeps the values of
// the first vertices.
//
// The block covers the layout the records and vertex count give, however few
// bytes are stored: a few hundred bytes can ask for up to 4 GiB. Fuzz with
// ASAN_OPTIONS=allocator_may_return_null=1:max_allocation_size_mb=64 so that
// such inputs take the failed-allocation path instead of stalling the run.

#include <cstring>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"

namespace
{
template<class Reader>
void ReadVertexData(VertexData& data, const std::vector<uint8_t>& bytes)
{
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(bytes.size()));
    if (!bytes.empty())
        std::memcpy(stored.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(stored);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    reader.Transfer(data, "m_VertexData");
    reader.GetCachedReader().End();
}

std::vector<uint8_t> WriteVertexData(VertexData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(data, "m_VertexData");
    FUZZ_CHECK(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

uint32_t ChannelBytes(const ChannelInfo& info)
{
    return GetVertexFormatSize(info.format) * info.dimension;
}

void CheckLayout(const VertexData& data)
{
    uint32_t inStreams = 0;
    uint32_t vertexSize = 0;
    for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = data.GetStream(s);
        FUZZ_CHECK(stream.offset % 16 == 0);
        FUZZ_CHECK((stream.channelMask & inStreams) == 0);
        inStreams |= stream.channelMask;
        uint32_t offset = 0;
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            const ChannelInfo& info = data.GetChannel(c);
            FUZZ_CHECK(info.stream == s && info.offset == offset && info.dimension != 0);
            offset += ChannelBytes(info);
        }
        FUZZ_CHECK(stream.stride == offset);
        vertexSize += offset;
    }
    FUZZ_CHECK(inStreams == data.GetChannelMask());
    FUZZ_CHECK(vertexSize == data.GetVertexSize());
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        if (!data.HasChannel(c))
            FUZZ_CHECK(data.GetChannel(c) == ChannelInfo());
}

// Reads every byte of every channel of the vertices (the sanitizer sees any
// byte outside the block).
uint32_t TouchChannels(const VertexData& data)
{
    uint32_t sum = 0;
    if (data.GetDataPtr() == nullptr || data.GetVertexCount() == 0)
        return sum;
    const uint32_t last = data.GetVertexCount() - 1;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        for (const uint32_t vertex : {0u, last})
        {
            const StridedPointer at = data.GetChannelDataPointer(int32_t(c), vertex);
            if (at.address == nullptr)
                continue;
            for (uint32_t i = 0; i < ChannelBytes(data.GetChannel(c)); ++i)
                sum += at.address[i];
        }
    }
    return sum;
}

void CheckCopyIntoSkinnedStreams(const VertexData& data)
{
    if (data.GetDataPtr() == nullptr)
        return;
    VertexData copy(data, kVertexChannelMaskAll, kMemVertexData);
    FUZZ_CHECK(copy.GetChannels() == data.GetChannels());
    const uint32_t kept = data.GetVertexCount() < 4 ? data.GetVertexCount() : 4;
    ChannelFormat formats[kVertexChannelCount];
    data.GetChannelFormats(formats);
    copy.Resize(kept, 0, 0, kVertexStreamsSkinned, formats);
    FUZZ_CHECK(copy.GetChannelMask() == data.GetChannelMask());
    CheckLayout(copy);
    if (copy.GetDataPtr() == nullptr)
        return;
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        for (uint32_t v = 0; v < kept; ++v)
        {
            const StridedPointer from = data.GetChannelDataPointer(int32_t(c), v);
            const StridedPointer to = copy.GetChannelDataPointer(int32_t(c), v);
            if (from.address != nullptr)
                FUZZ_CHECK(std::memcmp(from.address, to.address, ChannelBytes(data.GetChannel(c))) == 0);
        }
}
} // namespace

FUZZ_INITIALIZER(FuzzInitialize(); BuildFloatToHalfFastTables())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const bool swapped = (input.Take<uint8_t>() & 1) != 0;
    const std::vector<uint8_t> stored = input.TakeRest();

    VertexData read;
    if (swapped)
        ReadVertexData<BinaryStreamReaderSwapped>(read, stored);
    else
        ReadVertexData<BinaryStreamReader>(read, stored);
    CheckLayout(read);
    const uint32_t before = TouchChannels(read);

    if (read.GetDataPtr() != nullptr)
    {
        std::vector<uint8_t> bytes(read.GetDataPtr(), read.GetDataPtr() + read.GetDataSize());
        read.SwapEndianess();
        read.SwapEndianess();
        FUZZ_CHECK(bytes.empty() || std::memcmp(bytes.data(), read.GetDataPtr(), bytes.size()) == 0);
        FUZZ_CHECK(TouchChannels(read) == before);
    }

    const std::vector<uint8_t> written = WriteVertexData(read);
    VertexData again;
    ReadVertexData<BinaryStreamReader>(again, written);
    FUZZ_CHECK(again.GetChannels() == read.GetChannels());
    FUZZ_CHECK(WriteVertexData(again) == written);

    CheckCopyIntoSkinnedStreams(read);
    return 0;
}

namespace
{
// The settings target's seeds: each manager of "globalgamemanagers" in its
// reset state, and a few with lists filled (the class byte first).
// vertex_data: reader byte (bit 0 swapped), then a stored VertexData: the
// written forms of two layouts, and the older forms of 6 and no records.
std::vector<uint8_t> WrittenVertexData(uint32_t vertexCount, uint32_t channels, const VertexStreamsLayout& streams,
                                       const ChannelFormat formats[kVertexChannelCount])
{
    VertexData data;
    data.Resize(vertexCount, channels, 0, streams, formats);
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 13);
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(data, "m_VertexData");
    writer.GetCachedWriter().CompleteWriting();
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void AppendWord(std::vector<uint8_t>& bytes, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(uint8_t(value >> (8 * i)));
}
} // namespace

void SeedVertexData(const std::filesystem::path& folder)
{
    FuzzSeed(folder, "vertex_data", "single-stream",
             FuzzWith(0, WrittenVertexData(3, 0x0F, kVertexStreamsSingle, kDefaultChannelFormats)));
    ChannelFormat compact[kVertexChannelCount];
    std::memcpy(compact, kDefaultChannelFormats, sizeof(compact));
    compact[kVertexChannelNormal] = {kVertexFormatSNorm8, 4};
    compact[kVertexChannelTexCoord0] = {kVertexFormatFloat16, 2};
    compact[kVertexChannelTexCoord1] = {kVertexFormatPacked32, 1};
    FuzzSeed(folder, "vertex_data", "skinned-compact",
             FuzzWith(0, WrittenVertexData(5, 0x9F, kVertexStreamsSkinned, compact)));
    FuzzSeed(folder, "vertex_data", "skinned-compact-swapped",
             FuzzWith(1, WrittenVertexData(5, 0x9F, kVertexStreamsSkinned, compact)));
    // Six records: position, a one-component colour, the tangent in record 5.
    std::vector<uint8_t> six;
    AppendWord(six, 0);
    AppendWord(six, 2);
    AppendWord(six, 6);
    const uint8_t records[6][4] = {{0, 0, 0, 3}, {}, {0, 12, 2, 1}, {}, {}, {0, 16, 0, 4}};
    for (const auto& record : records)
        six.insert(six.end(), record, record + 4);
    AppendWord(six, 64);
    six.insert(six.end(), 64, 0x40);
    FuzzSeed(folder, "vertex_data", "six-records", FuzzWith(0, six));
    // No records: mask 0x23 (the old tangent bit 5), one vertex of 40 bytes.
    std::vector<uint8_t> none;
    AppendWord(none, 0x23);
    AppendWord(none, 1);
    AppendWord(none, 0);
    AppendWord(none, 40);
    none.insert(none.end(), 40, 0x3F);
    FuzzSeed(folder, "vertex_data", "no-records", FuzzWith(0, none));
}
FUZZ_SEEDS(SeedVertexData)
