/*
 * Compresses small images to DXT blocks, decodes them again with the runtime's own decompressors
 * and compares the pixels with the input. Flat colours that 5:6:5 represents exactly are compared
 * bit for bit, while the gradient is allowed a bounded error. Where the amount of output matters,
 * the buffer is filled with 0xAB beforehand, so a stray write shows up as a changed byte. The flag
 * that selects the alpha format must agree between compression and decoding, since it sets the
 * block size to 16 or 8 bytes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "Runtime/Textures/DXTCompression.h"
#include "Runtime/Textures/TextureDecompression.h"

namespace
{
// Colours that 5:6:5 holds exactly, so a flat block round-trips bit for bit.
constexpr uint32_t kRed = 0xFF0000FFu;
constexpr uint32_t kGreen = 0xFF00FF00u;
constexpr uint32_t kBlue = 0xFFFF0000u;
constexpr uint32_t kWhite = 0xFFFFFFFFu;

// The counts are in blocks, not texels. Each block yields 4 x 4 pixels, so the result is row-major
// with across * 4 pixels per row: two blocks across means index y * 8 + x.
std::vector<uint32_t> Decode(const std::vector<uint8_t>& blocks, int across, int down, bool alpha)
{
    std::vector<uint32_t> pixels(size_t(across) * down * 16);
    if (alpha)
        DecompressDXT5(across, down, across * 4, blocks.data(), pixels.data());
    else
        DecompressDXT1(across, down, across * 4, blocks.data(), pixels.data());
    return pixels;
}

TEST(DXTCompression, PartialBlocksRepeatTheirEdgeTexels)
{
    // 5 x 5: column 4 green, row 4 blue, texel (4, 4) white, the rest red.
    // Padding by repetition makes each edge block a flat colour; padding with
    // anything else would not.
    std::vector<uint32_t> image(25, kRed);
    for (int i = 0; i < 5; ++i)
    {
        image[size_t(i * 5 + 4)] = kGreen;
        image[size_t(4 * 5 + i)] = kBlue;
    }
    // Set after the loop, because at i = 4 both of its writes land on index 24 and leave it blue.
    image[24] = kWhite;
    for (bool alpha : {false, true})
    {
        // Five texels need two blocks in each direction, so four blocks take 32 or 64 bytes; the
        // extra byte is the guard checked below.
        std::vector<uint8_t> blocks(4 * (alpha ? 16 : 8) + 1, 0xAB);
        CompressImageDXT(5, 5, reinterpret_cast<const uint8_t*>(image.data()), blocks.data(), alpha, false);
        EXPECT_EQ(blocks.back(), 0xAB) << "4 blocks, no more";
        blocks.pop_back();
        const std::vector<uint32_t> pixels = Decode(blocks, 2, 2, alpha);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                // The decoded picture is the padded 8 x 8 one, so columns and rows 5 to 7 must
                // equal column and row 4 of the image.
                const uint32_t expected = x >= 4 && y >= 4 ? kWhite : x >= 4 ? kGreen : y >= 4 ? kBlue : kRed;
                EXPECT_EQ(pixels[size_t(y * 8 + x)], expected) << x << "," << y << " alpha " << alpha;
            }
    }
}

TEST(DXTCompression, NarrowImagesRepeatColumnsAsTheRuleSays)
{
    // 1 x 1: one block of 16 copies.
    const uint32_t one = kBlue;
    std::vector<uint8_t> block(8);
    CompressImageDXT(1, 1, reinterpret_cast<const uint8_t*>(&one), block.data(), false, false);
    for (uint32_t pixel : Decode(block, 1, 1, false))
        EXPECT_EQ(pixel, kBlue);

    // 6 wide: the second block column holds texel columns 4, 5, 4, 5.
    std::vector<uint32_t> image(6 * 4, kRed);
    for (int y = 0; y < 4; ++y)
    {
        image[size_t(y * 6 + 4)] = kBlue;
        image[size_t(y * 6 + 5)] = kWhite;
    }
    std::vector<uint8_t> blocks(2 * 8);
    CompressImageDXT(6, 4, reinterpret_cast<const uint8_t*>(image.data()), blocks.data(), false, false);
    // Decoded rows are 8 pixels long, not 6; columns 4 to 7 are the second block.
    const std::vector<uint32_t> pixels = Decode(blocks, 2, 1, false);
    for (int y = 0; y < 4; ++y)
    {
        EXPECT_EQ(pixels[size_t(y * 8 + 4)], kBlue);
        EXPECT_EQ(pixels[size_t(y * 8 + 5)], kWhite);
        EXPECT_EQ(pixels[size_t(y * 8 + 6)], kBlue);
        EXPECT_EQ(pixels[size_t(y * 8 + 7)], kWhite);
    }
}

TEST(DXTCompression, WithAlphaTheAlphaBlockComesFirst)
{
    // Alpha 77 over pure red, the same in all 16 texels, so both halves of the block have a single
    // known value.
    std::vector<uint32_t> image(16, (77u << 24) | 0x0000FFu);
    std::vector<uint8_t> block(16);
    CompressImageDXT(4, 4, reinterpret_cast<const uint8_t*>(image.data()), block.data(), true, false);
    // Starts at zero, so the 77 found in the top byte can only come from the alpha decoder.
    std::vector<uint32_t> alpha(16, 0);
    DecodeAlphaBlock(alpha.data(), block.data(), 4, 0, 0);
    for (uint32_t pixel : alpha)
        EXPECT_EQ(pixel >> 24, 77u);
    uint32_t palette[4];
    // The colour half starts at byte 8. The palette's top byte is masked off, as only the colour
    // is compared.
    DecodeDXTColorBlock(block.data() + 8, palette);
    EXPECT_EQ(palette[0] & 0xFFFFFF, 0x0000FFu);
}

TEST(DXTCompression, AGradientDecodesWithinABound)
{
    // A smooth gradient in every channel, alpha included. DXT keeps such
    // images within a few steps of 5:6:5 (10 measured).
    const int size = 64;
    std::vector<uint8_t> image(size_t(size) * size * 4);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
        {
            uint8_t* p = &image[size_t(y * size + x) * 4];
            // The factors keep each channel inside a byte for x and y up to 63: colours reach 252,
            // and alpha falls from 255 to 129.
            p[0] = uint8_t(x * 4);
            p[1] = uint8_t(y * 4);
            p[2] = uint8_t((x + y) * 2);
            p[3] = uint8_t(255 - x * 2);
        }
    for (bool highQuality : {false, true})
    {
        std::vector<uint8_t> blocks(size_t(size / 4) * (size / 4) * 16);
        CompressImageDXT(size, size, image.data(), blocks.data(), true, highQuality);
        const std::vector<uint32_t> pixels = Decode(blocks, size / 4, size / 4, true);
        int worst = 0;
        // Keeps the largest error over all pixels and channels. Channel c sits at bit 8 * c of the
        // decoded word, which matches byte c of the source on a little-endian machine.
        for (size_t i = 0; i < pixels.size(); ++i)
            for (int c = 0; c < 4; ++c)
                worst = std::max(worst, std::abs(int((pixels[i] >> (8 * c)) & 0xFF) - int(image[i * 4 + size_t(c)])));
        EXPECT_LE(worst, 12) << "high quality " << highQuality;
    }
}

TEST(DXTCompression, AnEmptyImageWritesNothing)
{
    std::vector<uint8_t> blocks(16, 0xAB);
    const uint32_t texel = kRed;
    // A zero width and a negative height, one with alpha and one without, must both return before
    // touching the buffer.
    CompressImageDXT(0, 4, reinterpret_cast<const uint8_t*>(&texel), blocks.data(), true, false);
    CompressImageDXT(4, -1, reinterpret_cast<const uint8_t*>(&texel), blocks.data(), false, false);
    EXPECT_EQ(blocks, std::vector<uint8_t>(16, 0xAB));
}
} // namespace
