/*
 * Tests how VertexData lays out, converts, copies and serializes mesh vertices. Resize decides
 * which channels exist, gives each a stream, offset and format, and carries old values over; the
 * pointer, copy, fill and swap tests then reach the bytes of one block through that layout. The
 * stored-form tests mostly build byte arrays by hand, run them through a reader and check the
 * layout, bytes and log messages that result, or write data out and compare. The float helpers
 * copy raw memory, so they fit only channels held as floats.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Meshes/VertexData.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// Builds a bit set from channel indices: Mask({0, 2, 7}) is 1 + 4 + 128 = 0x85. An index must stay
// below 32 for the shift to be defined.
uint32_t Mask(std::initializer_list<uint32_t> channels)
{
    uint32_t mask = 0;
    for (uint32_t c : channels)
        mask |= 1u << c;
    return mask;
}

// Copies the values without conversion, so the channel must hold floats and at least that many
// components, or the copy runs into whatever follows it. The return type has to be void because
// ASSERT_NE leaves through a bare return; the calling test carries on after such a failure.
void WriteFloats(const VertexData& data, uint32_t channel, uint32_t vertex, std::initializer_list<float> values)
{
    const StridedPointer at = data.GetChannelDataPointer(int32_t(channel), vertex);
    ASSERT_NE(at.address, nullptr);
    std::memcpy(at.address, values.begin(), values.size() * sizeof(float));
}

// Reads raw floats without conversion. When the channel has no address the copy is skipped and the
// vector keeps its initial zeros, so an absent channel reads as zeros.
std::vector<float> ReadFloats(const VertexData& data, uint32_t channel, uint32_t vertex, uint32_t count)
{
    const StridedPointer at = data.GetChannelDataPointer(int32_t(channel), vertex);
    std::vector<float> values(count);
    if (at.address != nullptr)
        std::memcpy(values.data(), at.address, count * sizeof(float));
    return values;
}

// Every present channel lies in the stream whose mask has it, packed in
// channel order from offset 0; absent channels are all zero.
void ExpectLayoutInvariants(const VertexData& data)
{
    uint32_t vertexSize = 0;
    for (uint32_t s = 0; s < kMaxVertexStreams; ++s)
    {
        const StreamInfo& stream = data.GetStream(s);
        EXPECT_EQ(stream.offset % 16, 0u) << "stream " << s;
        // The expected offset restarts at 0 for each stream and grows by component size times
        // dimension: three floats advance it by 12, two halves by 4.
        uint32_t offset = 0;
        for (uint32_t c = 0; c < kVertexChannelCount; ++c)
        {
            if ((stream.channelMask & (1u << c)) == 0)
                continue;
            const ChannelInfo& info = data.GetChannel(c);
            EXPECT_EQ(info.stream, s);
            EXPECT_EQ(info.offset, offset);
            offset += GetVertexFormatSize(info.format) * info.dimension;
        }
        // After the inner loop the running offset is the full stride, so a stream with an empty
        // mask must have stride 0. The strides of all streams together must give the vertex size.
        EXPECT_EQ(stream.stride, offset);
        vertexSize += offset;
    }
    EXPECT_EQ(data.GetVertexSize(), vertexSize);
    for (uint32_t c = 0; c < kVertexChannelCount; ++c)
    {
        const ChannelInfo& info = data.GetChannel(c);
        if (!data.HasChannel(c))
            EXPECT_TRUE(info == ChannelInfo()) << "channel " << c;
        else
            EXPECT_NE(info.dimension, 0) << "channel " << c;
    }
}

TEST(VertexDataLayout, StreamsPackChannelsAndStartOn16ByteBoundaries)
{
    struct Stream
    {
        uint32_t offset;
        uint32_t stride;
    };
    const struct
    {
        const char* name;
        uint32_t vertexCount;
        uint32_t channels;
        const VertexStreamsLayout& streams;
        Stream stream0;
        Stream stream1;
        // The size ends at the last used byte and is not rounded up: the last row is 48 + 3 * 4 =
        // 60. In the skinned row 10 * 40 = 400 is already a multiple of 16, so stream 1 follows
        // without a gap and 400 + 10 * 12 gives 520.
        uint32_t dataSize;
    } cases[] = {
        {"one stream", 5, Mask({0, 1, 2, 3}), kVertexStreamsSingle, {0, 36}, {0, 0}, 180},
        {"skinned", 10, Mask({0, 1, 7, 2, 3}), kVertexStreamsSkinned, {0, 40}, {400, 12}, 520},
        // 3 x 12 bytes end at 36: the colour stream starts at 48.
        {"unaligned end", 3, Mask({0, 2}), kVertexStreamsSkinned, {0, 12}, {48, 4}, 60},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        VertexData data;
        // The second argument adds channels and the third removes them. A fresh object has none,
        // so the mask afterwards equals the added set.
        data.Resize(row.vertexCount, row.channels, 0, row.streams, kDefaultChannelFormats);
        EXPECT_EQ(data.GetChannelMask(), row.channels);
        EXPECT_EQ(data.GetStream(0).offset, row.stream0.offset);
        EXPECT_EQ(data.GetStream(0).stride, row.stream0.stride);
        EXPECT_EQ(data.GetStream(1).offset, row.stream1.offset);
        EXPECT_EQ(data.GetStream(1).stride, row.stream1.stride);
        EXPECT_EQ(data.GetDataSize(), row.dataSize);
        ExpectLayoutInvariants(data);
    }

    VertexData single;
    single.Resize(5, Mask({0, 1, 2, 3}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    // Position and normal take 12 bytes each and the colour 4, so the texture coordinate starts at
    // 28 and ends at the stride of 36.
    const uint8_t offsets[] = {0, 12, 24, 28};
    for (uint32_t c = 0; c < 4; ++c)
        EXPECT_EQ(single.GetChannel(c).offset, offsets[c]);
}

TEST(VertexDataLayout, BatchingNeedsFloatGeometryAndWholeWordTexCoords)
{
    const struct
    {
        uint32_t channel;
        ChannelFormat format;
        // One half is 2 bytes and leaves a texture coordinate short of a whole word, while two
        // halves fill it and pass. Position and tangent are refused here without floats although
        // four halves or four SNorm8 components also fill whole words. The colour passes even as
        // three floats.
        bool compatible;
    } cases[] = {
        {kVertexChannelTexCoord0, {kVertexFormatFloat, 2}, true},
        {kVertexChannelPosition, {kVertexFormatFloat16, 4}, false},
        {kVertexChannelTangent, {kVertexFormatSNorm8, 4}, false},
        {kVertexChannelTexCoord0, {kVertexFormatFloat16, 1}, false},
        {kVertexChannelTexCoord0, {kVertexFormatFloat16, 2}, true},
        {kVertexChannelColor, {kVertexFormatFloat, 3}, true},
    };
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.channel);
        ChannelFormat changed[kVertexChannelCount];
        // Starting from the defaults lets a row change exactly one channel, so a refusal can be
        // traced to that format.
        std::memcpy(changed, kDefaultChannelFormats, sizeof(changed));
        changed[row.channel] = row.format;
        VertexData data;
        data.Resize(2, Mask({0, 1, 2, 3, 7}), 0, kVertexStreamsSingle, changed);
        EXPECT_EQ(data.IsBatchingCompatible(), row.compatible);
    }
}

TEST(VertexDataLayout, CalculateStreamLayoutPacksOneStream)
{
    // Unused channel numbers take no space: position starts at 0, colour at 12 and tangent at 16,
    // and its 16 bytes bring the returned stride to 32.
    ChannelInfo channels[kVertexChannelCount] = {};
    EXPECT_EQ(VertexData::CalculateStreamLayout(Mask({0, 2, 7}), kDefaultChannelFormats, channels), 32u);
    EXPECT_EQ(channels[kVertexChannelColor].offset, 12);
    EXPECT_EQ(channels[kVertexChannelTangent].offset, 16);
    EXPECT_EQ(channels[kVertexChannelTangent].dimension, 4);
    EXPECT_TRUE(channels[kVertexChannelNormal] == ChannelInfo());

    // Position from the first table (4 halves), normal and colour from the second.
    ChannelFormat compact[kVertexChannelCount] = {};
    compact[kVertexChannelPosition] = {kVertexFormatFloat16, 4};
    // Each mask takes its formats from the table after it, and both sets share one running offset:
    // position ends at 8, normal at 20, colour at 24. The compact table is zero apart from
    // position, so looking up the normal there would give it dimension 0.
    ChannelInfo merged[kVertexChannelCount] = {};
    EXPECT_EQ(VertexData::CalculateStreamLayout(Mask({0}), compact, Mask({1, 2}), kDefaultChannelFormats, merged),
              24u);
    EXPECT_EQ(merged[kVertexChannelPosition].format, kVertexFormatFloat16);
    EXPECT_EQ(merged[kVertexChannelNormal].offset, 8);
    EXPECT_EQ(merged[kVertexChannelColor].offset, 20);

    // This form returns the stride and fills in byte offsets alone: 12 bytes of normal and 8 for
    // each texture coordinate make 28.
    uint8_t offsets[kVertexChannelCount] = {};
    EXPECT_EQ(VertexData::CalculateStreamLayout(Mask({1, 3, 4}), kDefaultChannelFormats, offsets), 28u);
    EXPECT_EQ(offsets[kVertexChannelTexCoord0], 12);
    EXPECT_EQ(offsets[kVertexChannelTexCoord1], 20);
}

// Conversions into halves use the truncating tables of the start-up pass.
class VertexDataResize : public EngineFixture
{
protected:
    void SetUp() override
    {
        BuildFloatToHalfFastTables();
        EngineFixture::SetUp();
    }
};

TEST_F(VertexDataResize, KeepsSurvivingValuesAndZeroFillsWhatIsNew)
{
    VertexData data;
    data.Resize(2, Mask({0}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    WriteFloats(data, kVertexChannelPosition, 0, {1, 2, 3});
    WriteFloats(data, kVertexChannelPosition, 1, {4, 5, 6});

    // Same layout, more vertices: the block grows in place.
    data.Resize(3, 0, 0, kVertexStreamsSingle, kDefaultChannelFormats);
    // Both masks were 0, which keeps the channel set, so just the count went from 2 to 3. Vertex 2
    // must read as zeros, not as leftover memory.
    EXPECT_EQ(ReadFloats(data, kVertexChannelPosition, 1, 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(ReadFloats(data, kVertexChannelPosition, 2, 3), (std::vector<float>{0, 0, 0}));

    // A new channel: the old ones keep their values at their new offsets.
    data.Resize(3, Mask({1, 3}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    // The stride grew from 12 to 12 + 12 + 8 = 32, so vertex 1 moved from byte 12 to byte 32.
    // Copying the old block as a whole would leave its values in the wrong place.
    EXPECT_EQ(data.GetVertexSize(), 32u);
    EXPECT_EQ(ReadFloats(data, kVertexChannelPosition, 0, 3), (std::vector<float>{1, 2, 3}));
    EXPECT_EQ(ReadFloats(data, kVertexChannelNormal, 1, 3), (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(ReadFloats(data, kVertexChannelTexCoord0, 2, 2), (std::vector<float>{0, 0}));

    // Into the skinned streams, fewer vertices, the normal removed.
    WriteFloats(data, kVertexChannelTexCoord0, 1, {0.5f, 0.25f});
    // The texture coordinate moves from offset 24 of stream 0 to the start of stream 1 while the
    // normal goes away. Its values must be found through the old layout and written through the
    // new one, and only for the two vertices that remain.
    data.Resize(2, 0, Mask({1}), kVertexStreamsSkinned, kDefaultChannelFormats);
    EXPECT_EQ(data.GetChannelMask(), Mask({0, 3}));
    EXPECT_EQ(data.GetChannel(kVertexChannelTexCoord0).stream, 1);
    EXPECT_EQ(ReadFloats(data, kVertexChannelPosition, 1, 3), (std::vector<float>{4, 5, 6}));
    EXPECT_EQ(ReadFloats(data, kVertexChannelTexCoord0, 1, 2), (std::vector<float>{0.5f, 0.25f}));
    ExpectLayoutInvariants(data);

    // With no vertices there is no block at all: the pointer becomes null, not merely the size 0.
    data.Resize(0, 0, 0, kVertexStreamsSkinned, kDefaultChannelFormats);
    EXPECT_EQ(data.GetDataPtr(), nullptr);
    EXPECT_EQ(data.GetDataSize(), 0u);
}

TEST_F(VertexDataResize, ReAddingAChannelConvertsItToTheNewFormat)
{
    VertexData data;
    data.Resize(1, Mask({0, 2}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    WriteFloats(data, kVertexChannelPosition, 0, {1.5f, -2.0f, 0.25f});
    // All four bytes are 128, so the order of the components within the colour cannot influence
    // the result.
    std::memset(data.GetChannelDataPointer(kVertexChannelColor).address, 0x80, 4);

    ChannelFormat formats[kVertexChannelCount] = {};
    formats[kVertexChannelPosition] = {kVertexFormatFloat16, 4};
    formats[kVertexChannelColor] = {kVertexFormatFloat, 4};
    // Naming existing channels in the add mask gives them the formats of the new table and
    // converts their values. Position shrinks from 12 to 8 bytes and the colour grows from 4 to
    // 16, so the offsets change as well.
    data.Resize(1, Mask({0, 2}), 0, kVertexStreamsSingle, formats);
    uint16_t halves[4];
    std::memcpy(halves, data.GetChannelDataPointer(kVertexChannelPosition).address, sizeof(halves));
    // 1.5, -2, 0.25 and the point's w of 1.
    EXPECT_EQ(halves[0], 0x3E00);
    // A half has a sign bit, 5 exponent bits with bias 15 and 10 mantissa bits. For -2 that is
    // 0x8000 + (1 + 15) * 0x400 = 0xC000.
    EXPECT_EQ(halves[1], 0xC000);
    EXPECT_EQ(halves[2], 0x3400);
    EXPECT_EQ(halves[3], 0x3C00);
    EXPECT_FLOAT_EQ(ReadFloats(data, kVertexChannelColor, 0, 1)[0], 128.0f / 255.0f);
}

TEST(VertexDataChannels, PointersAddressTheChannelsStream)
{
    VertexData data;
    data.Resize(10, Mask({0, 1, 7, 2, 3}), 0, kVertexStreamsSkinned, kDefaultChannelFormats);
    const StridedPointer uv = data.GetChannelDataPointer(kVertexChannelTexCoord0, 3);
    // Stream 1 starts at 10 * 40 = 400, the colour takes the first 4 bytes of each of its
    // vertices, and three strides of 12 lead to vertex 3, at byte 440.
    EXPECT_EQ(uv.address, data.GetDataPtr() + 400 + 4 + 3 * 12);
    EXPECT_EQ(uv.stride, 12u);

    // A negative index, a channel this layout lacks and an index past the last channel get the
    // same answer, a null address with stride 1, so callers need just one check.
    for (int32_t channel : {-1, int32_t(kVertexChannelTexCoord2), 8})
    {
        const StridedPointer none = data.GetChannelDataPointer(channel, 0);
        EXPECT_EQ(none.address, nullptr) << channel;
        EXPECT_EQ(none.stride, 1u) << channel;
    }
    VertexData empty;
    EXPECT_EQ(empty.GetChannelDataPointer(kVertexChannelPosition).address, nullptr);

    // The range keeps the stride of the whole vertex. Its end lies 10 * 40 bytes after the first
    // tangent, one stride past the last one, so it is a limit to compare with and not an element
    // to read.
    const StridedRange tangents = data.GetTypedChannelRange(kVertexChannelTangent);
    EXPECT_EQ(tangents.begin.address, data.GetChannelDataPointer(kVertexChannelTangent).address);
    EXPECT_EQ(tangents.end.address - tangents.begin.address, 10 * 40);
    // A texture coordinate has no typed view, nor a position in halves.
    EXPECT_EQ(data.GetTypedChannelRange(kVertexChannelTexCoord0).begin.address, nullptr);
    ChannelFormat halves[kVertexChannelCount] = {};
    halves[kVertexChannelPosition] = {kVertexFormatFloat16, 4};
    data.Resize(10, Mask({0}), 0, kVertexStreamsSkinned, halves);
    EXPECT_EQ(data.GetTypedChannelRange(kVertexChannelPosition).begin.address, nullptr);
}

TEST(VertexDataChannels, CopyWithAChannelSetKeepsOnlyThoseChannels)
{
    VertexData source;
    source.Resize(2, Mask({0, 1, 3}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    WriteFloats(source, kVertexChannelPosition, 1, {7, 8, 9});
    WriteFloats(source, kVertexChannelTexCoord0, 1, {0.5f, 0.75f});

    // The requested set is narrowed to what the source has: the colour is asked for but absent, so
    // it is not created. The stride falls from 32 to 12 + 8 = 20, which means vertex 1 starts at a
    // different byte than in the source.
    VertexData subset(source, Mask({0, 3, 2}), kMemVertexData);
    EXPECT_EQ(subset.GetChannelMask(), Mask({0, 3}));
    EXPECT_EQ(subset.GetVertexSize(), 20u);
    EXPECT_EQ(ReadFloats(subset, kVertexChannelPosition, 1, 3), (std::vector<float>{7, 8, 9}));
    EXPECT_EQ(ReadFloats(subset, kVertexChannelTexCoord0, 1, 2), (std::vector<float>{0.5f, 0.75f}));

    // With every channel kept the layout is the same, so the blocks can be compared byte for byte.
    // The pointers must differ, because the copy has a block of its own.
    VertexData whole(source, kVertexChannelMaskAll, kMemVertexData);
    ASSERT_EQ(whole.GetDataSize(), source.GetDataSize());
    EXPECT_NE(whole.GetDataPtr(), source.GetDataPtr());
    EXPECT_EQ(std::memcmp(whole.GetDataPtr(), source.GetDataPtr(), source.GetDataSize()), 0);
}

TEST(VertexDataChannels, CopyThroughAWrappedArrayConvertsAndWidens)
{
    VertexData data;
    data.Resize(2, Mask({2}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    const uint8_t colours[8] = {255, 0, 51, 128, 0, 255, 0, 255};
    // This constructor wraps the caller's memory as a single channel, which lets plain arrays be
    // the source or the target of CopyChannels. The array must outlive the wrapper. The cast is
    // needed because the parameter is not const; here the wrapper is used as a source.
    VertexData in(const_cast<uint8_t*>(colours), 2, kVertexChannelColor, {kVertexFormatColor, 4});
    VertexData::CopyChannels(2, Mask({2}), in, data);
    EXPECT_EQ(std::memcmp(data.GetChannelDataPointer(kVertexChannelColor).address, colours, 8), 0);

    // Read out as floats.
    float asFloats[8] = {};
    VertexData out(asFloats, 2, kVertexChannelColor, {kVertexFormatFloat, 4});
    VertexData::CopyChannels(2, Mask({2}), data, out);
    // Component 2 is the byte 51, and 51 / 255 = 0.2. Component 5 is 255 and belongs to the second
    // vertex, so it also checks the step between vertices.
    EXPECT_FLOAT_EQ(asFloats[2], 0.2f);
    EXPECT_FLOAT_EQ(asFloats[5], 1.0f);

    // Equal formats, more components: the extra bytes become zero.
    float positions[4] = {1, 2, 3, 4};
    VertexData narrow(positions, 2, kVertexChannelTexCoord1, {kVertexFormatFloat, 2});
    float wide[6];
    // The 0xFF pattern makes sure that zeros found afterwards were written by the copy.
    std::memset(wide, 0xFF, sizeof(wide));
    VertexData wider(wide, 2, kVertexChannelTexCoord1, {kVertexFormatFloat, 3});
    // Between equal formats the missing component becomes 0, unlike the conversion of a position
    // to halves, where the missing fourth one became 1. The target stride is 12 against 8 in the
    // source, so the second vertex lands at index 3.
    VertexData::CopyChannels(2, Mask({4}), narrow, wider);
    EXPECT_EQ(std::vector<float>(wide, wide + 6), (std::vector<float>{1, 2, 0, 3, 4, 0}));
}

TEST(VertexDataChannels, FillDefaultsWritesWhiteColoursAndZeros)
{
    VertexData data;
    data.Resize(3, Mask({0, 2}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    // A vertex is 16 bytes here, 12 of position and 4 of colour. The 0x11 pattern reveals which
    // bytes the fill touches.
    std::memset(data.GetDataPtr(), 0x11, data.GetDataSize());
    // The arguments are the first vertex and a count, so this covers vertices 1 and 2, bytes 16 to
    // 47.
    data.FillDefaults(1, 2, Mask({0, 2}));
    const uint8_t* bytes = data.GetDataPtr();
    EXPECT_EQ(bytes[12], 0x11);         // vertex 0 keeps its colour
    EXPECT_EQ(bytes[16], 0x00);         // vertex 1 position
    EXPECT_EQ(bytes[16 + 12], 0xFF);    // vertex 1 colour
    EXPECT_EQ(bytes[32 + 15], 0xFF);    // vertex 2 colour, last byte
    EXPECT_EQ(bytes[32 + 11], 0x00);    // vertex 2 position, last byte
}

TEST(VertexDataChannels, SwapReversesOnlyFloatComponents)
{
    // Each channel takes 4 bytes but splits them differently: one float, two halves, four bytes or
    // one packed word.
    ChannelFormat formats[kVertexChannelCount] = {};
    formats[kVertexChannelPosition] = {kVertexFormatFloat, 1};
    formats[kVertexChannelNormal] = {kVertexFormatFloat16, 2};
    formats[kVertexChannelColor] = {kVertexFormatColor, 4};
    formats[kVertexChannelTexCoord0] = {kVertexFormatSNorm8, 4};
    formats[kVertexChannelTexCoord1] = {kVertexFormatPacked32, 1};
    VertexData data;
    data.Resize(2, Mask({0, 1, 2, 3, 4}), 0, kVertexStreamsSingle, formats);
    ASSERT_EQ(data.GetVertexSize(), 20u);
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i);
    data.SwapEndianess();
    // The float is reversed over 4 bytes and each half over 2. Bytes 8 to 19 keep their order, and
    // that includes the packed word, which is left alone although it is 32 bits wide.
    const uint8_t expectedFirstVertex[20] = {3, 2, 1, 0, 5, 4, 7, 6, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
    EXPECT_EQ(std::memcmp(data.GetDataPtr(), expectedFirstVertex, 20), 0);
    // The second vertex begins with a float in bytes 20 to 23, so 23 now comes first. This shows
    // that the swap goes on past vertex 0.
    EXPECT_EQ(data.GetDataPtr()[20], 23);
    // Swapping is its own inverse, so a second call must restore every byte of both vertices.
    data.SwapEndianess();
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        ASSERT_EQ(data.GetDataPtr()[i], uint8_t(i)) << i;
}

// The stored form, byte by byte (little-endian).
struct StoredVertexData
{
    // Methods append here and do not check the order, so calls must follow the stored form:
    // channel mask, vertex count, records, data. Each returns the object so that a test row can
    // chain them.
    std::vector<uint8_t> bytes;

    StoredVertexData& Word(uint32_t value)
    {
        // Shifting out the low byte first fixes the order whatever the host's is: 0x80000000
        // becomes 0, 0, 0, 0x80.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(uint8_t(value >> (8 * i)));
        return *this;
    }
    StoredVertexData& Records(std::initializer_list<ChannelInfo> records)
    {
        // A record is four single bytes behind a 32-bit count, so eight records take 4 + 32 bytes
        // and need no padding. An empty list writes just the count 0.
        Word(uint32_t(records.size()));
        for (const ChannelInfo& record : records)
            bytes.insert(bytes.end(), {record.stream, record.offset, record.format, record.dimension});
        return *this;
    }
    StoredVertexData& Data(uint32_t size, uint8_t fill = 0)
    {
        Word(size);
        bytes.insert(bytes.end(), size, fill);
        // The padding is not part of the stored size. It depends on the total length, but as the
        // earlier parts are whole words, 10 data bytes would be followed by 2 zeros.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
        return *this;
    }
};

// Reads `data` and expects the read to end after the stored data (unless
// `truncated`).
template<class Reader = BinaryStreamReader>
void Read(VertexData& data, const std::vector<uint8_t>& bytes, bool truncated = false)
{
    // The bytes, the backend over them and the reader are declared in this order so that each
    // outlives what uses it.
    dynamic_array<uint8_t> stored(kMemTempAlloc);
    stored.resize_uninitialized(uint32_t(bytes.size()));
    std::memcpy(stored.data(), bytes.data(), bytes.size());
    MemoryCacheReader backend(stored);
    Reader reader(0, nullptr, kMemTempAlloc);
    reader.GetCachedReader().InitRead(backend, 0, stored.size());
    reader.Transfer(data, "m_VertexData");
    // End gives the position reached. Comparing it with the input length catches a field read at
    // the wrong width or padding left behind, even when the values look right.
    const size_t end = reader.GetCachedReader().End();
    if (!truncated)
    {
        EXPECT_EQ(end, bytes.size());
    }
}

std::vector<uint8_t> Write(VertexData& data)
{
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    MemoryCacheWriter backend(bytes);
    BinaryStreamWriter writer;
    writer.Init(0).InitWrite(backend);
    writer.Transfer(data, "m_VertexData");
    // The writer goes through a cache, so the bytes are copied out only after writing has been
    // completed.
    EXPECT_TRUE(writer.GetCachedWriter().CompleteWriting());
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

TEST(VertexDataStoredForm, WritesEightRecordsAndReadsBackTheSameData)
{
    ChannelFormat formats[kVertexChannelCount];
    std::memcpy(formats, kDefaultChannelFormats, sizeof(formats));
    formats[kVertexChannelTexCoord1] = {kVertexFormatFloat16, 2};
    VertexData data;
    data.Resize(3, Mask({0, 1, 2, 4, 7}), 0, kVertexStreamsSkinned, formats);
    // The pattern covers the whole block, including any gap between the streams, and the
    // comparison below does too, so gap bytes must survive the round trip.
    for (uint32_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t(i * 7);

    const std::vector<uint8_t> written = Write(data);
    // Mask, count, 8 records, size, the bytes (no padding: a multiple of 4).
    ASSERT_EQ(written.size(), 4 + 4 + 4 + 32 + 4 + data.GetDataSize());
    // Mask and count fill bytes 0 to 7, so byte 8 is the low byte of the record count. It is 8
    // although just five channels are in use, because absent ones get a record too.
    EXPECT_EQ(written[8], 8);

    VertexData again;
    Read(again, written);
    EXPECT_TRUE(again.GetChannels() == data.GetChannels());
    // Stream offsets are not stored. They have to be worked out again from the records and the
    // vertex count.
    EXPECT_EQ(again.GetStream(1).offset, data.GetStream(1).offset);
    ASSERT_EQ(again.GetDataSize(), data.GetDataSize());
    EXPECT_EQ(std::memcmp(again.GetDataPtr(), data.GetDataPtr(), data.GetDataSize()), 0);
    EXPECT_EQ(Write(again), written);

    VertexData empty;
    // Data without vertices still write all eight records, followed by a size of 0.
    EXPECT_EQ(Write(empty).size(), 4 + 4 + 4 + 32 + 4u);
}

TEST(VertexDataStoredForm, TheMatchingReaderReadsTheSameFields)
{
    VertexData data;
    data.Resize(2, Mask({0, 3}), 0, kVertexStreamsSingle, kDefaultChannelFormats);
    WriteFloats(data, kVertexChannelTexCoord0, 1, {0.5f, 2.0f});
    StoredObject stored(data, "VertexData");
    // The read below depends on a successful write, so a failure ends the test here.
    ASSERT_TRUE(stored.written);
    VertexData again;
    stored.ReadInto(again, 0, "VertexData");
    EXPECT_TRUE(again.GetChannels() == data.GetChannels());
    EXPECT_EQ(ReadFloats(again, kVertexChannelTexCoord0, 1, 2), (std::vector<float>{0.5f, 2.0f}));
}

TEST(VertexDataStoredForm, SixRecordsMoveTheTangentAndWidenThePackedColour)
{
    // Position (3 floats), colour as one packed component, tangent in record 5.
    StoredVertexData stored;
    // The stored mask is 0, yet channels 0, 2 and 7 come out: when records are present, the mask
    // follows from them. Records with dimension 0 count as absent.
    stored.Word(0).Word(2).Records({{0, 0, kVertexFormatFloat, 3},
                                    {},
                                    {0, 12, kVertexFormatColor, 1},
                                    {},
                                    {},
                                    {0, 16, kVertexFormatFloat, 4}});
    stored.Data(64, 0x3F);
    VertexData data;
    Read(data, stored.bytes);
    EXPECT_EQ(data.GetChannelMask(), Mask({0, 2, 7}));
    // One packed colour and four byte-sized components both take 4 bytes, so widening the
    // dimension moves nothing: the tangent stays at 16 and two vertices still take 2 * 32 = 64
    // bytes.
    EXPECT_EQ(data.GetChannel(kVertexChannelColor).dimension, 4);
    EXPECT_EQ(data.GetChannel(kVertexChannelTangent).offset, 16);
    EXPECT_EQ(data.GetVertexSize(), 32u);
    EXPECT_EQ(data.GetDataPtr()[63], 0x3F);
}

TEST(VertexDataStoredForm, NoRecordsLayOutTheRemappedMaskWithDefaultFormats)
{
    // Bits 0, 1 and 5 (the old tangent bit).
    StoredVertexData stored;
    stored.Word(0x23).Word(1).Records({}).Data(40);
    VertexData data;
    Read(data, stored.bytes);
    // Bits 0 and 1 stay and bit 5 becomes bit 7, so 0x23 turns into 0x80 + 0x03 = 0x83. The
    // default sizes 12 + 12 + 16 then match the 40 stored bytes.
    EXPECT_EQ(data.GetChannelMask(), 0x83u);
    EXPECT_EQ(data.GetChannel(kVertexChannelTangent).offset, 24);
    EXPECT_EQ(data.GetChannel(kVertexChannelTangent).dimension, 4);
    EXPECT_EQ(data.GetStream(0).stride, 40);
    // No record names a stream, so everything goes into stream 0.
    EXPECT_EQ(data.GetStream(1).channelMask, 0u);
}

TEST(VertexDataStoredForm, BadRecordsLeaveNoChannelsButReadTheBytes)
{
    const struct
    {
        const char* name;
        // A builder chain ends in a reference to a temporary, so the row holds a copy.
        StoredVertexData stored;
        const char* error;
    } cases[] = {
        {"five records", StoredVertexData().Word(1).Word(1).Records({{}, {}, {}, {}, {0, 0, 0, 3}}).Data(12, 9),
         "Unknown shader channel count"},
        {"format 5", StoredVertexData().Word(1).Word(1).Records({{0, 0, 5, 3}, {}, {}, {}, {}, {}, {}, {}}).Data(12, 9),
         "Corrupt vertex data in 'MemoryStream': channel 0 has stream 0, format 5 and dimension 3"},
        {"stream 4", StoredVertexData().Word(1).Word(1).Records({{}, {}, {}, {4, 0, 0, 3}, {}, {}, {}, {}}).Data(12, 9),
         "Corrupt vertex data in 'MemoryStream': channel 3 has stream 4"},
        {"dimension 5", StoredVertexData().Word(1).Word(1).Records({{}, {}, {}, {}, {}, {}, {}, {0, 0, 0, 5}}).Data(12, 9),
         "Corrupt vertex data in 'MemoryStream': channel 7 has stream 0, format 0 and dimension 5"},
        // 2^31 vertices of the 60 default bytes of mask 0xFF remapped to 0x9F.
        {"layout past 32 bits", StoredVertexData().Word(0xFF).Word(0x80000000u).Records({}).Data(12, 9),
         "Corrupt vertex data in 'MemoryStream': 2147483648 vertices of 60 bytes do not fit in 32 bits"},
    };
    // One bad record drops the whole layout, not just its channel. The layout then takes 0 bytes,
    // so the 12 stored ones bring a second message about the size. In the last row 2^31 * 60 is 30
    // * 2^32, which would wrap to exactly 0 in 32 bits and pass for an empty layout, so the
    // product needs a wider type.
    for (const auto& row : cases)
    {
        SCOPED_TRACE(row.name);
        LogCapture log;
        VertexData data;
        Read(data, row.stored.bytes);
        EXPECT_EQ(log.Count(row.error), 1);
        EXPECT_EQ(log.Count("hold 12 bytes where their channel layout takes 0"), 1);
        EXPECT_EQ(data.GetChannelMask(), 0u);
        EXPECT_EQ(data.GetVertexSize(), 0u);
        EXPECT_EQ(data.GetChannelDataPointer(kVertexChannelPosition).address, nullptr);
        // The bytes are kept although no channel can address them. The size is asserted because
        // the next line indexes the last one.
        ASSERT_EQ(data.GetDataSize(), 12u);
        EXPECT_EQ(data.GetDataPtr()[11], 9);
    }
}

TEST(VertexDataStoredForm, AStoredSizeOtherThanTheLayoutsIsKeptAndTheBlockCoversBoth)
{
    // Two vertices of position and tangent take 56 bytes; 8 are stored.
    {
        StoredVertexData stored;
        // Mask 0x81 names channels 0 and 7. A vertex takes 12 + 16 = 28 bytes, so two take 56.
        stored.Word(0x81).Word(2).Records({{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {0, 12, 0, 4}}).Data(8, 1);
        LogCapture log;
        VertexData data;
        Read(data, stored.bytes);
        EXPECT_EQ(log.Count("Vertex data in 'MemoryStream' hold 8 bytes where their channel layout takes 56"), 1);
        // The reported size is the stored amount, not the larger block that backs the layout.
        EXPECT_EQ(data.GetDataSize(), 8u);
        // The last tangent lies past the stored bytes, inside the block.
        EXPECT_EQ(ReadFloats(data, kVertexChannelTangent, 1, 4), (std::vector<float>{0, 0, 0, 0}));
        // Both calls work through the layout and so reach beyond byte 8, inside the block. The 8
        // stored bytes stay the same: they belong to the first position, which the fill mask
        // leaves out, and as all of them are 1, reversing a float changes nothing. Writing puts
        // out just those 8 bytes again.
        data.FillDefaults(0, 2, Mask({7}));
        data.SwapEndianess();
        EXPECT_EQ(Write(data), stored.bytes);
    }
    // More bytes than the layout: all of them are kept and written back.
    {
        StoredVertexData stored;
        stored.Word(1).Word(1).Records({{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}).Data(20, 2);
        LogCapture log;
        VertexData data;
        Read(data, stored.bytes);
        EXPECT_EQ(log.Count("hold 20 bytes where their channel layout takes 12"), 1);
        EXPECT_EQ(data.GetDataSize(), 20u);
        EXPECT_EQ(Write(data), stored.bytes);
    }
}

TEST(VertexDataStoredForm, ALayoutFarBeyondTheStoredBytesIsCorruptAndAllocatesNothingLarge)
{
    // 16M vertices of position claim 192 MiB; 12 bytes are stored.
    StoredVertexData stored;
    // 16777216 * 12 is 201326592. The shortfall of 48 bytes in the test above was made up by a
    // larger block, but a gap of this size counts as corruption: the channels are dropped and the
    // stored bytes kept.
    stored.Word(1).Word(0x01000000).Records({{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}).Data(12, 3);
    LogCapture log;
    VertexData data;
    Read(data, stored.bytes);
    EXPECT_EQ(log.Count("Corrupt vertex data in 'MemoryStream': the channel layout of 16777216 vertices takes "
                        "201326592 bytes where 12 are stored"),
              1);
    EXPECT_EQ(data.GetChannelDataPointer(kVertexChannelPosition).address, nullptr);
    ASSERT_EQ(data.GetDataSize(), 12u);
    EXPECT_EQ(data.GetDataPtr()[11], 3);
}

TEST(VertexDataStoredForm, TruncatedBytesAreRefusedAndTheLayoutStaysAddressable)
{
    // 24 bytes announced, 10 present.
    StoredVertexData stored;
    // The last word is the data size on its own. Data would append all 24 bytes and so could not
    // describe a short input.
    stored.Word(1).Word(2).Records({{0, 0, 0, 3}, {}, {}, {}, {}, {}, {}, {}}).Word(24);
    stored.bytes.insert(stored.bytes.end(), 10, 0x7F);
    LogCapture log;
    VertexData data;
    // The flag turns off the check of the end position, which assumes that all announced bytes
    // were there.
    Read(data, stored.bytes, true);
    EXPECT_EQ(log.Count("The file 'MemoryStream' is corrupted!"), 1);
    EXPECT_EQ(data.GetChannelMask(), 1u);
    // None of the 10 bytes present counts as data, so the size is 0. The channels stay, unlike
    // after a bad record, because the records themselves were valid.
    EXPECT_EQ(data.GetDataSize(), 0u);
    EXPECT_EQ(ReadFloats(data, kVertexChannelPosition, 1, 3), (std::vector<float>{0, 0, 0}));
}

TEST(VertexDataStoredForm, TheSwappedReaderReadsBigEndianHeadersAndLeavesTheBytesToSwap)
{
    StoredVertexData stored;
    stored.Records({{0, 0, 0, 1}, {}, {}, {}, {}, {}, {}, {}});
    // These are the mask, the vertex count and the record count with the high byte first. The
    // helper's own little-endian count is skipped, and its records can be reused because single
    // bytes have no byte order.
    std::vector<uint8_t> bytes = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 8};
    bytes.insert(bytes.end(), stored.bytes.begin() + 4, stored.bytes.end());
    // One float, 1.0, big-endian.
    bytes.insert(bytes.end(), {0, 0, 0, 4, 0x3F, 0x80, 0, 0});
    VertexData data;
    Read<BinaryStreamReaderSwapped>(data, bytes);
    ASSERT_EQ(data.GetChannelMask(), 1u);
    // The reader turns round the header words but leaves vertex bytes as stored, so the caller has
    // to swap them once before use. On a little-endian host 3F 80 00 00 reads as 1.0 only after
    // that.
    data.SwapEndianess();
    EXPECT_EQ(ReadFloats(data, kVertexChannelPosition, 0, 1)[0], 1.0f);
}
} // namespace
