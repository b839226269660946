#include <png.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Textures/Image.h"

namespace
{
void Fill(Image& image, uint8_t seed)
{
    for (size_t i = 0; i < image.GetDataSize(); ++i)
        image.GetData()[i] = static_cast<uint8_t>(seed + i * 7);
}

// Decodes a PNG in memory through libpng's simplified reader.
bool DecodePNG(const std::vector<uint8_t>& file, png_image& header, std::vector<uint8_t>& pixels)
{
    header = png_image();
    header.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&header, file.data(), file.size()))
        return false;
    pixels.resize(PNG_IMAGE_SIZE(header));
    return png_image_finish_read(&header, nullptr, pixels.data(), 0, nullptr) != 0;
}
} // namespace

TEST(Image, SizeAndFormatRulesGiveAnImageWithOrWithoutPixels)
{
    EXPECT_EQ(Image(3, 2, kTexFormatRGB24).GetDataSize(), 18u);
    EXPECT_EQ(Image(3, 2, kTexFormatRGBA32).GetRowBytes(), 12u);
    EXPECT_FALSE(Image(0, 2, kTexFormatRGBA32).HasPixels());
    EXPECT_FALSE(Image(2, -1, kTexFormatRGBA32).HasPixels());
    EXPECT_FALSE(Image(2, 2, kTexFormatUnknown).HasPixels());
}

TEST(Image, BlitConvertsFormatsAndResamples)
{
    Image rgb(2, 2, kTexFormatRGB24);
    Fill(rgb, 10);
    Image rgba(2, 2, kTexFormatRGBA32);
    BlitImage(rgb, rgba, kImageBlitCopy);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 2; ++x)
        {
            const uint8_t* s = rgb.GetRow(y) + x * 3;
            const uint8_t* d = rgba.GetRow(y) + x * 4;
            EXPECT_EQ(d[0], s[0]);
            EXPECT_EQ(d[1], s[1]);
            EXPECT_EQ(d[2], s[2]);
            EXPECT_EQ(d[3], 255) << "RGB reads as opaque";
        }

    // A 2x2 source scaled to 4x4 by nearest sampling repeats each pixel twice.
    Image big(4, 4, kTexFormatRGBA32);
    BlitImage(rgba, big, kImageBlitClosest);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(0, std::memcmp(big.GetRow(y) + x * 4, rgba.GetRow(y / 2) + (x / 2) * 4, 4)) << x << "," << y;

    // Bilinear of a uniform image stays uniform; down-scaling works.
    Image flat(8, 8, kTexFormatRGBA32);
    for (size_t i = 0; i < flat.GetDataSize(); ++i)
        flat.GetData()[i] = 77;
    Image small(3, 3, kTexFormatRGBA32);
    BlitImage(flat, small, kImageBlitBilinear);
    for (size_t i = 0; i < small.GetDataSize(); ++i)
        EXPECT_EQ(small.GetData()[i], 77);

    // Nothing happens with an empty side.
    Image empty;
    BlitImage(empty, small, kImageBlitBilinear);
    EXPECT_EQ(small.GetData()[0], 77);
    BlitImage(flat, empty, kImageBlitBilinear);
    EXPECT_FALSE(empty.HasPixels());
}

TEST(Image, PNGEncodingRoundTripsThroughAnIndependentDecoder)
{
    struct Case
    {
        TextureFormat format;
        uint32_t expectedFormat;
    };
    for (const Case& c : {Case{kTexFormatRGB24, PNG_FORMAT_RGB}, Case{kTexFormatRGBA32, PNG_FORMAT_RGBA}})
    {
        Image image(5, 3, c.format);
        Fill(image, 3);
        std::vector<uint8_t> file;
        ASSERT_TRUE(EncodeImageToPNG(image, file));
        png_image header;
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(DecodePNG(file, header, pixels));
        EXPECT_EQ(header.width, 5u);
        EXPECT_EQ(header.height, 3u);
        EXPECT_EQ(header.format, c.expectedFormat);
        ASSERT_EQ(pixels.size(), image.GetDataSize());
        EXPECT_EQ(0, std::memcmp(pixels.data(), image.GetData(), pixels.size())) << "first row stays on top";
    }

    std::vector<uint8_t> file{1, 2, 3};
    EXPECT_FALSE(EncodeImageToPNG(Image(), file));
    EXPECT_TRUE(file.empty());
}
