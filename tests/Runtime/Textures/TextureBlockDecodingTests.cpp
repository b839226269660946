#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureDecompression.h"
#include "Runtime/Textures/TextureFormat.h"

// The block decoders' own bit layouts are checked from outside against
// llvmpipe (BptcProbe.cpp); these tests hold what the engine adds around
// them: reserved modes, texel forms, the image loop and the dispatch.

namespace
{
using Block = std::array<uint8_t, 16>;

// Writes fields into a block, lowest bit first.
class BlockWriter
{
public:
    BlockWriter& Put(uint32_t value, int count)
    {
        for (int i = 0; i < count; ++i, ++m_Position)
            m_Block[size_t(m_Position / 8)] |= uint8_t(((value >> i) & 1) << (m_Position % 8));
        return *this;
    }
    // The bits from `high` down to `low` of value, highest first.
    BlockWriter& PutReversed(uint32_t value, int high, int low)
    {
        for (int bit = high; bit >= low; --bit)
            Put(value >> bit, 1);
        return *this;
    }
    Block block() const { return m_Block; }

private:
    Block m_Block{};
    int m_Position = 0;
};

// A one-subset BC6H block of 16-bit endpoints (mode value 15) whose two
// endpoints are the grey `value`: every texel decodes to value x 31 / 64.
Block BC6HGrey(uint16_t value)
{
    BlockWriter w;
    w.Put(15, 5);
    for (int c = 0; c < 3; ++c)
        w.Put(value & 0x3FF, 10);
    for (int c = 0; c < 3; ++c)
        w.Put(0, 4).PutReversed(value, 15, 10); // zero delta, then the top bits
    return w.block();
}

std::vector<uint8_t> RandomBlocks(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> blocks(count * 16);
    for (uint8_t& b : blocks)
        b = uint8_t(random());
    return blocks;
}

float FloatAt(const std::vector<uint8_t>& bytes, size_t index)
{
    float value;
    std::memcpy(&value, &bytes[index * 4], 4);
    return value;
}

uint16_t HalfAt(const std::vector<uint8_t>& bytes, size_t index)
{
    return uint16_t(bytes[index * 2] | (bytes[index * 2 + 1] << 8));
}
} // namespace

TEST(TextureBlockDecoding, ReservedBC7BlockIsTransparentBlack)
{
    const Block zero{};
    DecodedTexel texels[16];
    DecodeBC7Block(zero.data(), texels);
    for (const DecodedTexel& texel : texels)
        for (float c : texel.channel)
            EXPECT_EQ(c, 0.0f);

    std::vector<uint8_t> image(4 * 4 * 4, 0xAB);
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC7, kTexFormatRGBA32, 4, 4, zero.data(), 4, 4, image.data()));
    EXPECT_EQ(image, std::vector<uint8_t>(64, 0));
}

TEST(TextureBlockDecoding, ReservedBC6HModesAreOpaqueBlackInEveryDestinationForm)
{
    for (uint8_t mode : {19, 23, 27, 31})
    {
        Block block;
        block.fill(0x5A);
        block[0] = uint8_t(0xE0 | mode);
        SCOPED_TRACE(int(mode));

        std::vector<uint8_t> bytes(16 * 4), halves(16 * 8), floats(16 * 16);
        ASSERT_TRUE(
            DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBA32, 4, 4, block.data(), 4, 4, bytes.data()));
        ASSERT_TRUE(
            DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAHalf, 4, 4, block.data(), 4, 4, halves.data()));
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC6H, kTexFormatRGBAFloat, 4, 4, block.data(), 4, 4,
                                                  floats.data()));
        for (size_t t = 0; t < 16; ++t)
        {
            EXPECT_EQ(bytes[4 * t] | bytes[4 * t + 1] | bytes[4 * t + 2], 0);
            EXPECT_EQ(bytes[4 * t + 3], 255);
            EXPECT_EQ(HalfAt(halves, 4 * t) | HalfAt(halves, 4 * t + 1) | HalfAt(halves, 4 * t + 2), 0);
            EXPECT_EQ(HalfAt(halves, 4 * t + 3), 0x3C00);
            EXPECT_EQ(FloatAt(floats, 4 * t), 0.0f);
            EXPECT_EQ(FloatAt(floats, 4 * t + 2), 0.0f);
            EXPECT_EQ(FloatAt(floats, 4 * t + 3), 1.0f);
        }
    }
}

// HDR values into the three destination forms: 8-bit truncates and
// saturates, half and float keep the value.
TEST(TextureBlockDecoding, BC6HValuesInEachDestinationForm)
{
    struct Case
    {
        uint16_t endpoint;
        float value;
        uint16_t half;
        uint8_t byte;
    };
    const Case cases[] = {
        {33826, 2.0f, 0x4000, 255}, // above 1 saturates
        {29597, 0.5f, 0x3800, 127}, // 127.5 truncates
        {0, 0.0f, 0x0000, 0},
        {0xFFFF, 65504.0f, 0x7BFF, 255}, // the half maximum
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        const Block block = BC6HGrey(c.endpoint);
        DecodedTexel texels[16];
        DecodeBC6HBlock(block.data(), texels);
        std::vector<uint8_t> bytes(16 * 4), halves(16 * 8), floats(16 * 16);
        DecompressBC6HImage(1, 1, 4, block.data(), bytes.data(), kTexFormatRGBA32);
        DecompressBC6HImage(1, 1, 4, block.data(), halves.data(), kTexFormatRGBAHalf);
        DecompressBC6HImage(1, 1, 4, block.data(), floats.data(), kTexFormatRGBAFloat);
        for (size_t t = 0; t < 16; ++t)
        {
            EXPECT_EQ(texels[t].channel[0], c.value);
            EXPECT_EQ(texels[t].channel[3], 1.0f);
            EXPECT_EQ(bytes[4 * t + 1], c.byte);
            EXPECT_EQ(bytes[4 * t + 3], 255);
            EXPECT_EQ(HalfAt(halves, 4 * t + 2), c.half);
            EXPECT_EQ(FloatAt(floats, 4 * t), c.value);
        }
    }
}

// The image loop writes the byte form directly; it must agree with the
// float texels of the block decoder converted by the 8-bit rule, and a
// destination format other than RGBA32 changes nothing for BC7.
TEST(TextureBlockDecoding, BC7ImageBytesAreTheBlockValuesInAnyDestinationFormat)
{
    const std::vector<uint8_t> blocks = RandomBlocks(64, 7);
    std::vector<uint8_t> asRGBA32(32 * 32 * 4), asFloat(32 * 32 * 4);
    ASSERT_TRUE(
        DecompressNativeTextureFormat(kTexFormatBC7, kTexFormatRGBA32, 32, 32, blocks.data(), 32, 32, asRGBA32.data()));
    ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC7, kTexFormatRGBAFloat, 32, 32, blocks.data(), 32, 32,
                                              asFloat.data()));
    EXPECT_EQ(asRGBA32, asFloat);
    for (int b = 0; b < 64; ++b)
    {
        DecodedTexel texels[16];
        DecodeBC7Block(&blocks[size_t(b) * 16], texels);
        for (int t = 0; t < 16; ++t)
        {
            const size_t x = size_t(b % 8 * 4 + t % 4), y = size_t(b / 8 * 4 + t / 4);
            for (int c = 0; c < 4; ++c)
            {
                const float scaled = texels[t].channel[c] * 255.0f;
                ASSERT_EQ(asRGBA32[(y * 32 + x) * 4 + size_t(c)], uint8_t(scaled + 0.001f)) << b << " " << t;
            }
        }
    }
}

// A 1 x 1 image is one whole block: the 4 x 4 square at the top left is
// written and nothing beside or below it.
TEST(TextureBlockDecoding, SmallImagesWriteWholeBlocksOnly)
{
    const std::vector<uint8_t> blocks = RandomBlocks(1, 11);
    for (int side : {1, 2, 4})
    {
        std::vector<uint8_t> image(8 * 8 * 4, 0xAB);
        ASSERT_TRUE(DecompressNativeTextureFormat(kTexFormatBC7, kTexFormatRGBA32, side, side, blocks.data(), 8, 8,
                                                  image.data()));
        std::vector<uint8_t> block(4 * 4 * 4);
        DecompressBC7Image(1, 1, 4, blocks.data(), block.data());
        for (size_t y = 0; y < 8; ++y)
            for (size_t x = 0; x < 8; ++x)
                for (size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(image[(y * 8 + x) * 4 + c], x < 4 && y < 4 ? block[(y * 4 + x) * 4 + c] : 0xAB)
                        << side << " " << x << " " << y;
    }
}

// The dispatch reaches each format's decoder with the block counts rounded
// up; the level entry does the same whatever the level.
TEST(TextureBlockDecoding, DispatchCallsEachFormatsDecoder)
{
    // A 7 x 5 image: 2 x 2 blocks into a destination of 8 x 8 texels.
    const std::vector<uint8_t> blocks = RandomBlocks(4, 3);
    struct Case
    {
        int32_t format;
        void (*reference)(const uint8_t*, uint32_t*);
    };
    const Case cases[] = {
        {kTexFormatDXT1, [](const uint8_t* s, uint32_t* d) { DecompressDXT1(2, 2, 8, s, d); }},
        {kTexFormatDXT3, [](const uint8_t* s, uint32_t* d) { DecompressDXT3(2, 2, 8, s, d); }},
        {kTexFormatDXT5, [](const uint8_t* s, uint32_t* d) { DecompressDXT5(2, 2, 8, s, d); }},
        {kTexFormatBC4, [](const uint8_t* s, uint32_t* d) { DecompressBC4BC5(2, 2, 8, s, d, false); }},
        {kTexFormatBC5, [](const uint8_t* s, uint32_t* d) { DecompressBC4BC5(2, 2, 8, s, d, true); }},
        {kTexFormatBC7,
         [](const uint8_t* s, uint32_t* d) { DecompressBC7Image(2, 2, 8, s, reinterpret_cast<uint8_t*>(d)); }},
        {kTexFormatBC6H, [](const uint8_t* s, uint32_t* d) { DecompressBC6HImage(2, 2, 8, s, d, kTexFormatRGBA32); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        std::vector<uint32_t> expected(64), viaDispatch(64), viaLevel(64, 1);
        c.reference(blocks.data(), expected.data());
        ASSERT_TRUE(
            DecompressNativeTextureFormat(c.format, kTexFormatRGBA32, 7, 5, blocks.data(), 8, 8, viaDispatch.data()));
        ASSERT_TRUE(DecompressNativeTextureFormatLevel(c.format, kTexFormatRGBA32, 7, 5, 3, blocks.data(), 8, 8,
                                                       viaLevel.data()));
        EXPECT_EQ(viaDispatch, expected);
        EXPECT_EQ(viaLevel, expected);
    }
}

// Nothing is written when the dispatch refuses, or when there is nothing to
// decode; the result tells a supported format from an unsupported one.
TEST(TextureBlockDecoding, DispatchRefusesUnknownFormatsAndShortDestinations)
{
    const std::vector<uint8_t> blocks = RandomBlocks(4, 5);
    struct Case
    {
        int32_t format, width, height, pitch, destinationHeight;
        bool result;
    };
    const Case cases[] = {
        {kTexFormatDXT1Crunched, 8, 8, 8, 8, false},
        {kTexFormatRGBA32, 8, 8, 8, 8, false},
        {kTexFormatRGB9e5Float, 8, 8, 8, 8, false},
        {kTexFormatDXT1, 0, 0, 8, 8, true},
        {kTexFormatBC6H, 8, 0, 8, 8, true},
        {kTexFormatBC7, -4, 8, 8, 8, true},
        {kTexFormatBC5, 0, 0, 0, 0, true},
        {kTexFormatBC7, 8, 8, 8, 7, false}, // a row short of the second block row
        {kTexFormatBC7, 5, 8, 7, 8, false}, // pitch narrower than two blocks
        {kTexFormatDXT5, 8, 5, 8, 4, false},
        {kTexFormatBC7, std::numeric_limits<int32_t>::max(), 4, 8, 8, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.format << " " << c.width << "x" << c.height << " into " << c.pitch << "x"
                                        << c.destinationHeight);
        std::vector<uint32_t> destination(64, 0xABABABAB);
        EXPECT_EQ(DecompressNativeTextureFormat(c.format, kTexFormatRGBA32, c.width, c.height, blocks.data(), c.pitch,
                                                c.destinationHeight, destination.data()),
                  c.result);
        EXPECT_EQ(destination, std::vector<uint32_t>(64, 0xABABABAB));
    }
}

// Random blocks, including reserved and malformed ones, decoded into
// destinations of exactly the whole blocks' size: under the address
// sanitizer any read or write outside them fails here.
TEST(TextureBlockDecoding, RandomBlocksStayInsideExactlySizedBuffers)
{
    const int columns = 3, rows = 2;
    const std::vector<uint8_t> blocks = RandomBlocks(columns * rows, 13);
    const int width = 4 * columns - 1, height = 4 * rows - 3;
    struct Case
    {
        int32_t source, destination;
        size_t texelBytes;
    };
    const Case cases[] = {{kTexFormatBC7, kTexFormatRGBA32, 4},
                          {kTexFormatBC6H, kTexFormatRGBA32, 4},
                          {kTexFormatBC6H, kTexFormatRGBAHalf, 8},
                          {kTexFormatBC6H, kTexFormatRGBAFloat, 16}};
    for (const Case& c : cases)
    {
        std::vector<uint8_t> source(blocks);
        std::vector<uint8_t> destination(size_t(16 * columns * rows) * c.texelBytes);
        EXPECT_TRUE(DecompressNativeTextureFormat(c.source, c.destination, width, height, source.data(), 4 * columns,
                                                  4 * rows, destination.data()));
    }
    std::mt19937 random(17);
    for (int i = 0; i < 2000; ++i)
    {
        Block block;
        for (uint8_t& b : block)
            b = uint8_t(random());
        DecodedTexel texels[16];
        DecodeBC7Block(block.data(), texels);
        DecodeBC6HBlock(block.data(), texels);
        for (const DecodedTexel& texel : texels)
        {
            ASSERT_TRUE(std::isfinite(texel.channel[0]) && texel.channel[0] >= 0.0f && texel.channel[0] <= 65504.0f);
            ASSERT_EQ(texel.channel[3], 1.0f);
        }
    }
}

TEST(TextureBlockDecoding, PackRGB9E5)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    struct Case
    {
        float r, g, b;
        uint32_t word;
    };
    const Case cases[] = {
        {0, 0, 0, 0x00000000u},
        {1, 1, 1, 0x84020100u},
        {1, 0.5f, 0.25f, 0x81010100u},
        {65408, 65408, 65408, 0xFFFFFFFFu},
        {1e9f, infinity, 70000, 0xFFFFFFFFu},
        {1.999f, 0, 0, 0x88000100u}, // rounds up to 512: one exponent step more
        {-1, 2, 0, 0x88020000u},
        {nan, 2, 0, 0x88020000u},
        {-infinity, -0.0f, nan, 0x00000000u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PackRGB9E5(c.r, c.g, c.b), c.word) << c.r << " " << c.g << " " << c.b;
}
