/*
 * Checks the software block decoders against blocks that the tests pack themselves. ColorBlock and
 * AlphaBlock pack two endpoints with an index for each pixel, Cycle supplies the index patterns,
 * and Join puts two 8-byte halves together into a 16-byte block. Each decoder call takes the image
 * size in blocks and the row pitch in pixels, and the resulting words are compared with values
 * built by RGBA. The last test calls the helpers for bit reading, interpolation and endpoints
 * directly; its reads share one position, so their order matters.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Red sits in the lowest byte and alpha in the highest, so RGBA(255, 0, 0, 17) is 0x110000FF.
// Arguments above 255 would spill into the next channel.
uint32_t RGBA(uint32_t r, uint32_t g, uint32_t b, uint32_t a)
{
    return r | (g << 8) | (b << 16) | (a << 24);
}

// An S3TC colour half: two 5:6:5 colours and pixel p taking index indexes[p].
std::array<uint8_t, 8> ColorBlock(uint16_t c0, uint16_t c1, const std::array<int, 16>& indexes)
{
    // Each colour is stored low byte first, so 0xF81F becomes 1F F8. The four index bytes not
    // named here start at 0, which the OR below relies on.
    std::array<uint8_t, 8> block = {uint8_t(c0), uint8_t(c0 >> 8), uint8_t(c1), uint8_t(c1 >> 8)};
    // Each row takes one byte, two bits a pixel from the low end: pixel 6 lands in byte 5, shifted
    // by 4. Cycle(4) makes every index byte 0xE4.
    for (int p = 0; p < 16; ++p)
        block[size_t(4 + p / 4)] |= uint8_t(indexes[size_t(p)] << (2 * (p % 4)));
    return block;
}

// An eight-value block: endpoints and pixel p taking index indexes[p].
std::array<uint8_t, 8> AlphaBlock(uint8_t a0, uint8_t a1, const std::array<int, 16>& indexes)
{
    std::array<uint8_t, 8> block = {a0, a1};
    uint64_t bits = 0;
    // Three-bit indexes cross byte borders (pixel 5 covers bits 15 to 17), so all 48 bits are
    // gathered in one integer before being split into bytes.
    for (int p = 0; p < 16; ++p)
        bits |= uint64_t(indexes[size_t(p)]) << (3 * p);
    for (int i = 0; i < 6; ++i)
        block[size_t(2 + i)] = uint8_t(bits >> (8 * i));
    return block;
}

// A period of 1 gives every pixel index 0, the first endpoint. Periods of 4 and 8 visit each entry
// of a colour or alpha palette at least once.
std::array<int, 16> Cycle(int period)
{
    std::array<int, 16> indexes{};
    for (int p = 0; p < 16; ++p)
        indexes[size_t(p)] = p % period;
    return indexes;
}

template<size_t N, size_t M>
std::vector<uint8_t> Join(const std::array<uint8_t, N>& a, const std::array<uint8_t, M>& b)
{
    std::vector<uint8_t> out(a.begin(), a.end());
    out.insert(out.end(), b.begin(), b.end());
    return out;
}

TEST(TextureDecompression, ColorBlocksHaveAFourAndAThreeColourMode)
{
    uint32_t palette[4];
    // Magenta above green: four colours, thirds between them.
    const std::array<uint8_t, 8> four = ColorBlock(0xF81F, 0x07E0, Cycle(4));
    // The first colour is the larger number, which selects four colours. Entry 2 is two parts of
    // the first and one of the second: red 2 x 255 / 3 = 170, green 255 / 3 = 85. Entry 3 swaps
    // the weights.
    DecodeDXTColorBlock(four.data(), palette);
    EXPECT_EQ(palette[0], RGBA(255, 0, 255, 255));
    EXPECT_EQ(palette[1], RGBA(0, 255, 0, 255));
    EXPECT_EQ(palette[2], RGBA(170, 85, 170, 255));
    EXPECT_EQ(palette[3], RGBA(85, 170, 85, 255));
    // 0x0841 widens by bit replication, not by scaling.
    const std::array<uint8_t, 8> low = ColorBlock(0x0841, 0x0841, Cycle(4));
    // Red and blue are 1 in five bits: 1 << 3 | 1 >> 2 = 8. Green is 2 in six bits: 2 << 2 | 2 >>
    // 4 = 8.
    DecodeDXTColorBlock(low.data(), palette);
    EXPECT_EQ(palette[0], RGBA(8, 8, 8, 255));

    // Equal colours: three-colour mode, index 2 the colour, index 3 transparent black.
    std::vector<uint32_t> pixels(16, 0xDEADBEEF);
    const std::array<uint8_t, 8> equal = ColorBlock(0x001F, 0x001F, Cycle(4));
    DecompressDXT1(1, 1, 4, equal.data(), pixels.data());
    EXPECT_EQ(pixels[0], RGBA(0, 0, 255, 255));
    EXPECT_EQ(pixels[2], RGBA(0, 0, 255, 255));
    EXPECT_EQ(pixels[3], 0u);
    // Below: midpoint by halving.
    const std::array<uint8_t, 8> three = ColorBlock(0x001F, 0xF800, Cycle(4));
    DecodeDXTColorBlock(three.data(), palette);
    // The smaller colour comes first, so entry 2 is the midpoint, and 255 / 2 is cut to 127 in red
    // and blue.
    EXPECT_EQ(palette[2], RGBA(127, 0, 127, 255));
}

// The colour halves of DXT3 and DXT5 have four colours whatever the order
// of their endpoints: blue below red gives thirds, never a midpoint and
// transparent black.
TEST(TextureDecompression, AlphaFormatsColourHalvesAlwaysHaveFourColours)
{
    const std::array<uint8_t, 8> below = ColorBlock(0x001F, 0xF800, Cycle(4));
    const std::array<uint8_t, 8> equal = ColorBlock(0x001F, 0x001F, Cycle(4));
    // Alpha is left at 0 here and ORed in below. Blue is the first endpoint, so entry 2 has two
    // thirds of it: 170 blue and 85 red.
    const uint32_t belowColours[4] = {RGBA(0, 0, 255, 0), RGBA(255, 0, 0, 0), RGBA(85, 0, 170, 0), RGBA(170, 0, 85, 0)};
    std::array<uint8_t, 8> opaque{};
    // As explicit DXT3 alpha, every nibble is 15, which decodes to 15 x 17 = 255.
    opaque.fill(0xFF);
    for (bool dxt5 : {false, true})
    {
        for (const auto* colours : {&below, &equal})
        {
            SCOPED_TRACE(std::string(dxt5 ? "DXT5 " : "DXT3 ") + (colours == &below ? "below" : "equal"));
            std::vector<uint32_t> pixels(16, 0xDEADBEEF);
            if (dxt5)
            {
                const std::vector<uint8_t> block = Join(AlphaBlock(255, 255, Cycle(1)), *colours);
                DecompressDXT5(1, 1, 4, block.data(), pixels.data());
            }
            else
            {
                const std::vector<uint8_t> block = Join(opaque, *colours);
                DecompressDXT3(1, 1, 4, block.data(), pixels.data());
            }
            for (int p = 0; p < 16; ++p)
            {
                const uint32_t expected =
                    colours == &below ? belowColours[p % 4] | RGBA(0, 0, 0, 255) : RGBA(0, 0, 255, 255);
                EXPECT_EQ(pixels[size_t(p)], expected) << p;
            }
            uint32_t palette[4];
            // The third argument forces four colours whatever the endpoint order. Without it,
            // entry 3 of both blocks would be transparent black, with alpha 0.
            DecodeDXTColorBlock(colours->data(), palette, true);
            EXPECT_EQ(palette[3] >> 24, 255u);
        }
    }
}

TEST(TextureDecompression, AlphaBlocksInterpolateWithRounding)
{
    std::vector<uint32_t> pixels(16);
    const std::vector<uint8_t> eight = Join(AlphaBlock(200, 100, Cycle(8)), ColorBlock(0xFFFF, 0xFFFF, Cycle(1)));
    DecompressDXT5(1, 1, 4, eight.data(), pixels.data());
    // The first endpoint is larger, so six values lie between the two, in sevenths. Entry 2 is (6
    // x 200 + 100 + 3) / 7 = 186, and entry 5 is (3 x 200 + 4 x 100 + 3) / 7 = 143, where plain
    // truncation would give 142.
    const uint32_t expected8[8] = {200, 100, 186, 171, 157, 143, 129, 114};
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(pixels[size_t(p)], RGBA(255, 255, 255, expected8[p % 8])) << p;

    const std::vector<uint8_t> six = Join(AlphaBlock(0, 255, Cycle(8)), ColorBlock(0xFFFF, 0xFFFF, Cycle(1)));
    DecompressDXT5(1, 1, 4, six.data(), pixels.data());
    // The first endpoint is not larger, so only four values lie between, in fifths (255 / 5 = 51),
    // and entries 6 and 7 are fixed at 0 and 255.
    const uint32_t expected6[8] = {0, 255, 51, 102, 153, 204, 0, 255};
    for (int p = 0; p < 8; ++p)
        EXPECT_EQ(pixels[size_t(p)] >> 24, expected6[p]) << p;
}

TEST(TextureDecompression, DXT3AlphaIsTheNibbleTimesSeventeen)
{
    std::vector<uint8_t> block(16, 0);
    block[0] = 0x1F; // row 0: pixel 0 nibble F, pixel 1 nibble 1
    block[7] = 0x80; // row 3: pixel 3 nibble 8
    const std::array<uint8_t, 8> color = ColorBlock(0xF800, 0xF800, Cycle(1));
    // The colour half follows the eight alpha bytes. Its indexes are all 0, so every pixel is red
    // and only alpha varies.
    std::copy(color.begin(), color.end(), block.begin() + 8);
    std::vector<uint32_t> pixels(16);
    DecompressDXT3(1, 1, 4, block.data(), pixels.data());
    EXPECT_EQ(pixels[0], RGBA(255, 0, 0, 255));
    EXPECT_EQ(pixels[1], RGBA(255, 0, 0, 17));
    EXPECT_EQ(pixels[2], RGBA(255, 0, 0, 0));
    EXPECT_EQ(pixels[15], RGBA(255, 0, 0, 136));
}

TEST(TextureDecompression, BC4WritesRedOnlyAndBC5RedAndGreen)
{
    // Starting from all ones makes a channel that the decoder skips, instead of setting it to 0,
    // show up in the mask check.
    std::vector<uint32_t> pixels(16, 0xFFFFFFFF);
    const std::array<uint8_t, 8> red = AlphaBlock(200, 100, Cycle(8));
    DecompressBC4BC5(1, 1, 4, red.data(), pixels.data(), false);
    for (int p = 0; p < 16; ++p)
        EXPECT_EQ(pixels[size_t(p)] & 0xFFFFFF00u, 0u) << "green, blue and alpha are 0 at " << p;
    EXPECT_EQ(pixels[2], 186u);

    const std::vector<uint8_t> two = Join(red, AlphaBlock(0, 255, Cycle(8)));
    // The last argument selects two channels, with the red block read first. Pixel 2 takes 186
    // from red and 51 from green, the same palettes as DXT5 alpha.
    DecompressBC4BC5(1, 1, 4, two.data(), pixels.data(), true);
    EXPECT_EQ(pixels[1], RGBA(100, 255, 0, 0));
    EXPECT_EQ(pixels[2], RGBA(186, 51, 0, 0));
}

TEST(TextureDecompression, AFiveByFiveImageWritesWholeBlocksAtThePitch)
{
    // 2 x 2 blocks, each a flat colour, into 10-pixel rows: 8 x 8 pixels are
    // written and the guard columns and rows stay.
    const uint16_t colors[4] = {0xF800, 0x07E0, 0x001F, 0xFFFF};
    std::vector<uint8_t> blocks;
    for (uint16_t c : colors)
    {
        const std::array<uint8_t, 8> block = ColorBlock(c, c, Cycle(1));
        blocks.insert(blocks.end(), block.begin(), block.end());
    }
    const int pitch = 10;
    // The ninth row and the last two columns are the guard area; a decoder that took the pitch as
    // 8 would write the wrong pixels.
    std::vector<uint32_t> pixels(size_t(pitch) * 9, 0x12345678);
    DecompressDXT1(2, 2, pitch, blocks.data(), pixels.data());
    uint32_t palette[4];
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < pitch; ++x)
        {
            const uint32_t got = pixels[size_t(y * pitch + x)];
            if (x >= 8 || y >= 8)
            {
                EXPECT_EQ(got, 0x12345678u) << x << "," << y;
                continue;
            }
            // Blocks lie row by row, two to a row and 8 bytes each: pixel (5, 2) belongs to block
            // 1, at byte 8. All indexes are 0, so the expected colour is entry 0.
            DecodeDXTColorBlock(blocks.data() + 8 * ((y / 4) * 2 + x / 4), palette);
            EXPECT_EQ(got, palette[0]) << x << "," << y;
        }
}

TEST(TextureDecompression, SharedRoutinesOfTheBC6HAndBC7Decoders)
{
    uint8_t block[16] = {0xA5, 0x3C};
    block[15] = 0x80;
    int position = 0;
    EXPECT_EQ(ReadBlockBits(block, position, 0), 0u);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(ReadBlockBits(block, position, 3), 0x5u); // lowest bits first
    EXPECT_EQ(ReadBlockBits(block, position, 8), 0x94u); // 10100 of byte 0, then 100 of byte 1
    EXPECT_EQ(position, 11);
    // Bit 127 is the top bit of byte 15, the last one a 16-byte block holds.
    position = 127;
    EXPECT_EQ(ReadBlockBits(block, position, 1), 1u);

    const BlockEndpoint black = {{0, 0, 0, 0}};
    const BlockEndpoint white = {{255, 128, 64, 0}};
    BlockEndpoint out = {};
    InterpolateEndpointsRGB(black, white, 1, 2, out);
    // Index 1 of a 2-bit table weighs 21 of 64, and adding 32 rounds before the shift: (5355 + 32)
    // >> 6 = 84.
    EXPECT_EQ(out.channel[0], (21 * 255 + 32) >> 6);
    InterpolateEndpointsRGB(black, white, 7, 3, out);
    EXPECT_EQ(out.channel[1], 128);
    InterpolateEndpointsRGB(black, white, 9, 4, out);
    EXPECT_EQ(out.channel[2], (38 * 64 + 32) >> 6);
    // Both ends are 255 in red, so any blend would give 255, and the call before left a nonzero
    // red. The 0 must therefore have been written by this call.
    InterpolateEndpointsRGB(white, white, 1, 5, out);
    EXPECT_EQ(out.channel[0], 0) << "no table for 5-bit indexes";

    // The top bits are repeated below: 16 in five bits gives 16 << 3 | 16 >> 2 = 132, and a value
    // of all ones reaches 255 at either width.
    UnquantizeEndpoint({{31, 16, 0x7F, 0}}, {{5, 5, 7, 0}}, out);
    EXPECT_EQ(out.channel[0], 255);
    EXPECT_EQ(out.channel[1], 132);
    EXPECT_EQ(out.channel[2], 255);
    EXPECT_EQ(out.channel[3], 255) << "alpha without bits is opaque";

    // The top bit of each width is the sign: 0x3FF in ten bits is -1, 0x1FF has bit 9 clear and
    // stays 511, and 0x10 in five bits is 16 - 32 = -16.
    BlockEndpoint signedEndpoint = {{0x3FF, 0x1FF, 0x10, 0}};
    SignExtendEndpoint(signedEndpoint, {{10, 10, 5, 0}});
    EXPECT_EQ(signedEndpoint.channel[0], -1);
    EXPECT_EQ(signedEndpoint.channel[1], 511);
    EXPECT_EQ(signedEndpoint.channel[2], -16);

    BlockEndpoint endpoints[4] = {{{1020, 5, 100, 0}}, {{10, -6, 1, 0}}, {{-20, 0, 0, 0}}, {{3, 3, 3, 0}}};
    // Endpoints 1 to 3 hold differences from endpoint 0, and each sum is wrapped to the channel's
    // width: 1020 + 10 becomes 6 in ten bits, and 5 - 6 becomes 1023.
    TransformBC6HEndpoints(endpoints, {{10, 10, 7, 0}});
    EXPECT_EQ(endpoints[1].channel[0], (1020 + 10) & 1023);
    EXPECT_EQ(endpoints[1].channel[1], (5 - 6) & 1023);
    EXPECT_EQ(endpoints[1].channel[2], 101);
    EXPECT_EQ(endpoints[2].channel[0], 1000);
    EXPECT_EQ(endpoints[3].channel[2], 103);
    EXPECT_EQ(endpoints[0].channel[0], 1020) << "the base stays";
}
} // namespace
