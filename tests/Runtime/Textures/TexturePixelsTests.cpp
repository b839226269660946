/*
 * Checks how pixels are read, written, sampled and unpacked across texture formats, mostly with
 * tables of cases run through the same few calls. Expected values are either worked out by hand or
 * taken from a simpler path: rectangle reads are compared with the single-pixel converters, and
 * block formats with a decode of the whole image. The helpers in the unnamed namespace build pixel
 * bytes and trim logged messages so that both can be compared exactly. Failing calls are checked
 * for their message and, in several tests, for leaving the output untouched.
 */
#include <gtest/gtest.h>

#include <bit>
#include <climits>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Core/Math/Half.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageBlitterKernels.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TexturePixels.h"
#include "Support/LogCapture.h"

namespace
{
// Both texts are compared in full, after Only or Texts has removed the trailing line ends.
const char kReadFormatMessage[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                  "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kWriteFormatMessage[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";

// Exactly as many bytes as the image needs, so the address sanitizer sees
// any access past it.
std::vector<uint8_t> ImageBytes(int32_t width, int32_t height, TextureFormat format, uint32_t seed)
{
    std::vector<uint8_t> bytes(size_t(CalculateImageSize(width, height, format)));
    // The standard fixes the sequence of mt19937 for a given seed, so a failing image can be
    // reproduced on another machine. The cast keeps the low 8 bits of each number.
    std::mt19937 random(seed);
    for (uint8_t& b : bytes)
        b = uint8_t(random());
    return bytes;
}

// Takes int so that plain literals and uint8_t variables can be mixed in one list without
// narrowing errors.
std::vector<uint8_t> Bytes(std::initializer_list<int> values)
{
    std::vector<uint8_t> out;
    for (int v : values)
        out.push_back(uint8_t(v));
    return out;
}

std::vector<uint8_t> FloatBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out(values.size() * 4);
    std::memcpy(out.data(), std::data(values), out.size());
    return out;
}

// Stores the low byte of each half first, which is the order the half formats are expected to have
// in memory.
std::vector<uint8_t> HalfBytes(std::initializer_list<float> values)
{
    std::vector<uint8_t> out;
    for (float f : values)
    {
        const Half h = FloatValueToHalf(f);
        out.push_back(uint8_t(h & 0xFF));
        out.push_back(uint8_t(h >> 8));
    }
    return out;
}

// The one message logged, without the line ends the log adds.
std::string Only(const LogCapture& log)
{
    // With any other number of messages the count itself is returned, so the failed comparison
    // prints it instead of indexing an empty list.
    if (log.Get().size() != 1)
        return "<" + std::to_string(log.Get().size()) + " messages>";
    std::string text = log.Get()[0];
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// Trims like Only but keeps all messages in the order they were logged, for tests where one
// capture spans several calls.
std::vector<std::string> Texts(const LogCapture& log)
{
    std::vector<std::string> texts = log.Get();
    for (std::string& text : texts)
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
    return texts;
}

// The decoded image of a block format at its whole-block size.
std::vector<float> DecodeWhole(const std::vector<uint8_t>& blocks, int32_t width, int32_t height,
                               TextureFormat format, int32_t& pitch)
{
    // Blocks are 4 x 4, so both sides round up to a multiple of 4: 10 x 7 decodes into 12 x 8.
    // Callers must index rows with the returned pitch, not with the image width.
    pitch = (width + 3) / 4 * 4;
    const int32_t rows = (height + 3) / 4 * 4;
    // BC6H holds high-range values that bytes would clip, so it decodes to four floats, 16 bytes a
    // texel. The other formats decode to 4 bytes.
    const bool isFloat = format == kTexFormatBC6H;
    std::vector<uint8_t> texels(size_t(pitch) * rows * (isFloat ? 16 : 4));
    EXPECT_TRUE(DecompressNativeTextureFormat(format, isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32, width,
                                              height, blocks.data(), pitch, rows, texels.data()));
    // Four floats per texel whichever way the blocks were decoded, so callers need no second path
    // for BC6H.
    std::vector<float> out(size_t(pitch) * rows * 4);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (isFloat)
            std::memcpy(&out[i], texels.data() + i * 4, 4);
        else
            out[i] = float(texels[i] / 255.0);
    }
    return out;
}
} // namespace

TEST(TexturePixels, EachFormatReadsAsFloatAndAs32BitColour)
{
    struct Case
    {
        TextureFormat format;
        std::vector<uint8_t> pixel;
        ColorRGBAf color;
        ColorRGBA32 color32;
    };
    // Channels a format lacks read as 1 or 255. The float result keeps values outside 0 to 1,
    // while the 32-bit result clamps and rounds to nearest: 0.3 becomes 76.5 and then 77, -2
    // becomes 0 and 3 becomes 255. Word 0x0821 of RGB565 has 1 in each channel, giving 255 / 31 =
    // 8 for red and blue and 255 / 63 = 4 for green.
    const Case cases[] = {
        {kTexFormatAlpha8, Bytes({51}), {1, 1, 1, 0.2f}, {255, 255, 255, 51}},
        // word 0x8F30: alpha 8, red 15, green 3, blue 0
        {kTexFormatARGB4444, Bytes({0x30, 0x8F}), {1, 3 / 15.0f, 0, 8 / 15.0f}, {255, 51, 0, 136}},
        {kTexFormatRGB24, Bytes({255, 0, 51}), {1, 0, 0.2f, 1}, {255, 0, 51, 255}},
        {kTexFormatRGBA32, Bytes({255, 0, 51, 102}), {1, 0, 0.2f, 0.4f}, {255, 0, 51, 102}},
        {kTexFormatARGB32, Bytes({102, 255, 0, 51}), {1, 0, 0.2f, 0.4f}, {255, 0, 51, 102}},
        {kTexFormatBGR24, Bytes({51, 0, 255}), {1, 0, 0.2f, 1}, {255, 0, 51, 255}},
        {kTexFormatBGRA32, Bytes({51, 0, 255, 102}), {1, 0, 0.2f, 0.4f}, {255, 0, 51, 102}},
        // word 0x8F30: red 8, green 15, blue 3, alpha 0
        {kTexFormatRGBA4444, Bytes({0x30, 0x8F}), {8 / 15.0f, 1, 3 / 15.0f, 0}, {136, 255, 51, 0}},
        {kTexFormatRGB565, Bytes({0xFF, 0xFF}), {1, 1, 1, 1}, {255, 255, 255, 255}},
        {kTexFormatRGB565, Bytes({0x21, 0x08}), {1 / 31.0f, 1 / 63.0f, 1 / 31.0f, 1}, {8, 4, 8, 255}},
        {kTexFormatARGBFloat, FloatBytes({0.4f, 0.1f, 0.2f, 0.3f}), {0.1f, 0.2f, 0.3f, 0.4f}, {26, 51, 77, 102}},
        {kTexFormatRHalf, HalfBytes({0.5f}), {0.5f, 1, 1, 1}, {128, 255, 255, 255}},
        {kTexFormatRGHalf, HalfBytes({0.5f, -2}), {0.5f, -2, 1, 1}, {128, 0, 255, 255}},
        {kTexFormatRGBAHalf, HalfBytes({0.5f, 0.25f, 2, 0}), {0.5f, 0.25f, 2, 0}, {128, 64, 255, 0}},
        {kTexFormatRFloat, FloatBytes({0.2f}), {0.2f, 1, 1, 1}, {51, 255, 255, 255}},
        {kTexFormatRGFloat, FloatBytes({0.2f, 0.4f}), {0.2f, 0.4f, 1, 1}, {51, 102, 255, 255}},
        {kTexFormatRGBAFloat, FloatBytes({0.2f, 0.4f, 3, -1}), {0.2f, 0.4f, 3, -1}, {51, 102, 255, 0}},
        {kTexFormatRGBFloat, FloatBytes({0.2f, 0.4f, 0}), {0.2f, 0.4f, 0, 1}, {51, 102, 0, 255}},
        // exponent 16 (scale 2^-8), mantissas 256, 128, 0
        {kTexFormatRGB9e5Float, Bytes({0x00, 0x01, 0x01, 0x80}), {1, 0.5f, 0, 1}, {255, 128, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // A capture per case ties a stray message to the format that logged it.
        LogCapture log;
        ColorRGBAf color;
        ColorRGBA32 color32;
        PixelToColor(c.pixel.data(), c.format, color);
        PixelToColor32(c.pixel.data(), c.format, color32);
        // Floats may differ by a few units in the last place, since the expected quotients need
        // not round the same way; the packed 32-bit colour below has to match exactly.
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(color[i], c.color[i]) << "format " << c.format << " channel " << i;
        EXPECT_EQ(color32.GetPacked(), c.color32.GetPacked()) << "format " << c.format;
        EXPECT_TRUE(log.Get().empty()) << c.format;
    }
}

TEST(TexturePixels, ColoursAreStoredByFormat)
{
    BuildFloatToHalfFastTables(); // the player's start-up builds them
    struct Case
    {
        TextureFormat format;
        ColorRGBAf color;
        std::vector<uint8_t> stored;
    };
    // Integer formats clamp to 0 to 1 and round: 0.5 gives 128 in 8 bits and 8 in 4 bits. For
    // ARGB4444, (1, 0, 2, 0.2) becomes alpha 3, red 15, green 0 and blue 15, which is word 0x3F0F,
    // stored low byte first as 0x0F, 0x3F.
    const Case cases[] = {
        {kTexFormatRGBA32, {0.5f, 0.5f, 0.5f, 0.5f}, Bytes({128, 128, 128, 128})},
        {kTexFormatARGB4444, {0.5f, 0.5f, 0.5f, 0.5f}, Bytes({0x88, 0x88})},
        {kTexFormatARGB4444, {1, 0, 2, 0.2f}, Bytes({0x0F, 0x3F})},
        {kTexFormatRGBA4444, {1, 0, 2, 0.2f}, Bytes({0xF3, 0xF0})},
        {kTexFormatRGB565, {1, 1 / 63.0f, -1, 1}, Bytes({0x20, 0xF8})},
        {kTexFormatAlpha8, {0, 0, 0, 1.5f}, Bytes({255})},
        {kTexFormatARGB32, {0.2f, 0.4f, 0, 1}, Bytes({255, 51, 102, 0})},
        {kTexFormatBGRA32, {0.2f, 0.4f, 0, 1}, Bytes({0, 102, 51, 255})},
        {kBlitABGR32, {0.2f, 0.4f, 0, 1}, Bytes({255, 0, 102, 51})},
        {kTexFormatARGBFloat, {0.1f, 0.2f, 0.3f, 0.4f}, FloatBytes({0.4f, 0.1f, 0.2f, 0.3f})},
        {kTexFormatRGBFloat, {0.1f, -2, 30, 0.4f}, FloatBytes({0.1f, -2, 30})},
        // halves are unclamped and truncated (0.7 would round to 0x399A)
        {kTexFormatRGHalf, {0.7f, -3, 0, 0}, Bytes({0x99, 0x39, 0x00, 0xC2})},
        {kTexFormatRGB9e5Float, {1, 0.5f, 0, 1}, Bytes({0x00, 0x01, 0x01, 0x80})},
    };
    for (const Case& c : cases)
    {
        // The buffer is exactly one pixel long, so its size checks the pixel size of the format as
        // well.
        std::vector<uint8_t> pixel(c.stored.size(), 0xEE);
        ColorToPixel(pixel.data(), c.color, c.format);
        EXPECT_EQ(pixel, c.stored) << "format " << c.format;
    }

    // 32-bit colours into float formats scale by the float nearest 1/255.
    float f = 0;
    uint8_t floats[16];
    // Alpha 1 is the fourth float, at byte 12, and is the smallest step above zero, so it exposes
    // the scale factor directly.
    Color32ToPixel(floats, ColorRGBA32(255, 51, 0, 1), kTexFormatRGBAFloat);
    std::memcpy(&f, floats + 12, 4);
    EXPECT_EQ(f, 1.0f / 255.0f);
    uint8_t abgr[4];
    Color32ToPixel(abgr, ColorRGBA32(1, 2, 3, 4), kBlitABGR32);
    EXPECT_EQ(Bytes({abgr[0], abgr[1], abgr[2], abgr[3]}), Bytes({4, 3, 2, 1}));
}

TEST(TexturePixels, FormatsWithoutAConversionLogAndLeaveTheirOutput)
{
    // Sixteen bytes are enough for a four-float pixel, so a writer that wrongly ran would change
    // the 7s without leaving the array.
    uint8_t pixel[16] = {7, 7, 7, 7};
    LogCapture log;
    // The 9s are markers: a reader that fails must leave the caller's colour as it was, not set a
    // default.
    ColorRGBAf color(9, 9, 9, 9);
    PixelToColor(pixel, kTexFormatR16, color);
    EXPECT_EQ(color, ColorRGBAf(9, 9, 9, 9));
    ColorRGBA32 color32(9, 9, 9, 9);
    PixelToColor32(pixel, kTexFormatDXT1, color32);
    EXPECT_EQ(color32, ColorRGBA32(9, 9, 9, 9));
    // 32-bit colours have no ARGBFloat or RGB9e5 writer.
    Color32ToPixel(pixel, ColorRGBA32(1, 2, 3, 4), kTexFormatARGBFloat);
    Color32ToPixel(pixel, ColorRGBA32(1, 2, 3, 4), kTexFormatRGB9e5Float);
    ColorToPixel(pixel, ColorRGBAf(1, 1, 1, 1), kTexFormatTwoBytesPacked);
    EXPECT_EQ(pixel[0], 7);
    // Five failing calls give five messages, two from the readers and then three from the writers.
    EXPECT_EQ(Texts(log), (std::vector<std::string>{kReadFormatMessage, kReadFormatMessage, kWriteFormatMessage,
                                                    kWriteFormatMessage, kWriteFormatMessage}));
}

TEST(TexturePixels, CoordinatesWrapOrClamp)
{
    struct Case
    {
        // Wider than the image size, so a caller can add an offset to a 32-bit coordinate without
        // overflow.
        int64_t x;
        int32_t size;
        bool clamp;
        int32_t expected;
    };
    // When repeating, negatives must count back from the far edge, whereas % in C++ keeps the
    // sign: -5 % 4 is -1 and has to become 3. INT_MIN is 3 x -715827883 + 1, hence 1. A size of 0
    // gives 0 instead of a division by zero.
    const Case cases[] = {
        {-1, 4, false, 3}, {-5, 4, false, 3}, {-4, 4, false, 0}, {9, 4, false, 1}, {2, 4, false, 2},
        {7, 4, true, 3},   {-7, 4, true, 0},  {3, 0, false, 0},  {3, 0, true, 0},  {INT_MIN, 3, false, 1},
        {INT_MAX, 3, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WrapPixelCoordinate(c.x, c.size, c.clamp), c.expected) << c.x << " " << c.size << " " << c.clamp;

    // Through the single-pixel routines: a 4 x 2 Alpha8 image.
    std::vector<uint8_t> bytes = Bytes({0, 10, 20, 30, 40, 50, 60, 70});
    // Repeating takes x = -1 to 3 and y = 3 to 1, the last byte, 70. Clamping on the next line
    // takes (7, -3) to (3, 0), which holds 30.
    EXPECT_FLOAT_EQ(GetPixelWrapped(bytes.data(), bytes.size(), 4, 2, kTexFormatAlpha8, false, -1, 3).a, 70 / 255.0f);
    EXPECT_FLOAT_EQ(GetPixelWrapped(bytes.data(), bytes.size(), 4, 2, kTexFormatAlpha8, true, 7, -3).a, 30 / 255.0f);
    ImageReference image(4, 2, 4, kTexFormatAlpha8, bytes.data());
    // Lands on (3, 1), byte 7: -5 wraps to 3 and -1 to 1.
    SetPixelWrapped(image, -5, -1, false, ColorRGBAf(0, 0, 0, 1), 0);
    EXPECT_EQ(bytes[7], 255);
}

TEST(TexturePixels, RectangleReadsReportTheirFailures)
{
    std::vector<uint8_t> bytes = ImageBytes(4, 4, kTexFormatRGBA32, 1);
    struct Case
    {
        int32_t x, y, w, h;
        const char* message;
    };
    // The order of the checks shows in rectangles with two faults. The size comes before the
    // position, and a rectangle of width 6 at x = -1 reports the far edge, not the negative start.
    // With INT_MAX the sum is 2147483648, which has to be formed in more than 32 bits or it would
    // turn negative and pass.
    const Case cases[] = {
        {0, 0, 0, 1, "Width and height must be positive"},
        {0, 0, 1, -1, "Width and height must be positive"},
        {-1, 0, 2, 2, "Texture rectangle is out of bounds (-1 < 0)"},
        {0, -2, 2, 2, "Texture rectangle is out of bounds (-2 < 0)"},
        {-1, 0, 6, 1, "Texture rectangle is out of bounds (-1 + 6 > 4)"},
        {0, 3, 1, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {3, 3, 2, 2, "Texture rectangle is out of bounds (3 + 2 > 4)"},
        {1, 1, INT_MAX, 1, "Texture rectangle is out of bounds (1 + 2147483647 > 4)"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        std::vector<ColorRGBAf> colors(64);
        std::vector<ColorRGBA32> colors32(64);
        EXPECT_FALSE(ReadPixelsRect(bytes.data(), bytes.size(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h,
                                    colors.data()));
        EXPECT_FALSE(ReadPixels32Rect(bytes.data(), bytes.size(), 4, 4, kTexFormatRGBA32, c.x, c.y, c.w, c.h,
                                      colors32.data()));
        // One identical message from each of the two readers.
        EXPECT_EQ(Texts(log), (std::vector<std::string>{c.message, c.message}));
    }

    ColorRGBAf colors[4];
    // Formats without a rectangle reader, block formats that cannot be
    // partially decoded, and data shorter than the image.
    {
        LogCapture log;
        // 2 x 2 pixels of 2 bytes are exactly 8 bytes, so the size is right and only the format
        // can fail. PixelToColor does read ARGB4444; the rectangle reader does not.
        EXPECT_FALSE(ReadPixelsRect(bytes.data(), 8, 2, 2, kTexFormatARGB4444, 0, 0, 2, 2, colors));
        EXPECT_EQ(Only(log), kReadFormatMessage);
    }
    {
        LogCapture log;
        // Crunched data gets its own message from the rectangle reader, while the single-pixel
        // read below reports the general one and returns white.
        EXPECT_FALSE(ReadPixelsRect(bytes.data(), bytes.size(), 4, 4, kTexFormatDXT1Crunched, 0, 0, 1, 1, colors));
        EXPECT_EQ(Only(log), "Cannot access pixel data of compressed texture formats which cannot be partially "
                             "decompressed (such as Crunch).");
    }
    {
        LogCapture log;
        EXPECT_EQ(GetPixelWrapped(bytes.data(), bytes.size(), 4, 4, kTexFormatDXT5Crunched, false, 0, 0),
                  ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(Only(log), kReadFormatMessage);
    }
    {
        LogCapture log;
        // Pixel (0, 0) itself lies inside the 63 bytes, yet the read fails: the data must cover
        // the whole image, not just the part asked for. The single-pixel read applies the same
        // rule, hence the count of 2.
        EXPECT_FALSE(ReadPixelsRect(bytes.data(), bytes.size() - 1, 4, 4, kTexFormatRGBA32, 0, 0, 1, 1, colors));
        EXPECT_EQ(GetPixelWrapped(bytes.data(), bytes.size() - 1, 4, 4, kTexFormatRGBA32, false, 0, 0),
                  ColorRGBAf(1, 1, 1, 1));
        EXPECT_EQ(log.Count("Texture data of 63 bytes is too small for a 4 x 4 image of format 4"), 2);
    }
    // An empty image reads as white.
    EXPECT_EQ(GetPixelWrapped(bytes.data(), 0, 0, 4, kTexFormatRGBA32, false, 0, 0), ColorRGBAf(1, 1, 1, 1));
}

TEST(TexturePixels, RectangleReadsMatchThePixelTables)
{
    for (TextureFormat format : {kTexFormatAlpha8, kTexFormatRGB24, kTexFormatRGBA32, kTexFormatARGB32,
                                 kTexFormatRGB565, kTexFormatBGRA32, kTexFormatRGBAHalf, kTexFormatRGBAFloat,
                                 kTexFormatRGB9e5Float})
    {
        // The format number is the seed, so each format gets its own bytes and they stay the same
        // from run to run.
        std::vector<uint8_t> bytes = ImageBytes(5, 3, format, uint32_t(format));
        // Random bits can form NaN, which never equals itself and would fail the exact comparisons
        // below.
        if (format == kTexFormatRGBAHalf || format == kTexFormatRGBAFloat)
        {
            // keep the values finite and inside [0, 1]
            for (size_t i = 0; i < bytes.size(); i += 4)
            {
                // i % 17 runs from 0 to 16, so f covers 0 to 1 in steps of 1/16, all of them exact
                // in a half too.
                const float f = float(i % 17) / 16.0f;
                if (format == kTexFormatRGBAFloat)
                    std::memcpy(&bytes[i], &f, 4);
                else
                {
                    const Half h = FloatValueToHalf(f);
                    std::memcpy(&bytes[i], &h, 2);
                    std::memcpy(&bytes[i + 2], &h, 2);
                }
            }
        }
        ColorRGBAf colors[6];
        ColorRGBA32 colors32[6];
        // The 3 x 2 rectangle at (2, 1) ends at the last pixel of the 5 x 3 image, so a reader
        // that loads too many bytes per pixel runs off the buffer.
        ASSERT_TRUE(ReadPixelsRect(bytes.data(), bytes.size(), 5, 3, format, 2, 1, 3, 2, colors)) << format;
        ASSERT_TRUE(ReadPixels32Rect(bytes.data(), bytes.size(), 5, 3, format, 2, 1, 3, 2, colors32)) << format;
        const int32_t bpp = GetBytesFromTextureFormat(format);
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 3; ++i)
            {
                ColorRGBAf expected;
                ColorRGBA32 expected32;
                // The source index uses the image width, the result index the rectangle width: the
                // first pixel is (1 x 5) + 2 = 7 in the image and 0 in the output.
                PixelToColor(&bytes[size_t(((1 + j) * 5 + 2 + i) * bpp)], format, expected);
                PixelToColor32(&bytes[size_t(((1 + j) * 5 + 2 + i) * bpp)], format, expected32);
                EXPECT_EQ(colors[j * 3 + i], expected) << format << " " << i << "," << j;
                EXPECT_EQ(colors32[j * 3 + i], expected32) << format << " " << i << "," << j;
            }
    }
}

TEST(TexturePixels, BlockFormatsReadOnlyTheCoveredBlocks)
{
    // Random blocks of a 10 x 7 image (3 x 2 blocks): every rectangle read,
    // single pixel and bilinear sample agrees with decoding the whole image.
    for (TextureFormat format : {kTexFormatDXT1, kTexFormatDXT3, kTexFormatDXT5, kTexFormatBC4, kTexFormatBC5,
                                 kTexFormatBC7, kTexFormatBC6H})
    {
        std::vector<uint8_t> blocks = ImageBytes(10, 7, format, 7 + uint32_t(format));
        int32_t pitch = 0;
        const std::vector<float> whole = DecodeWhole(blocks, 10, 7, format, pitch);
        // Steps rows by the padded pitch of 12; using the width of 10 would shear the reference
        // image.
        const auto texel = [&](int32_t x, int32_t y)
        {
            const float* t = &whole[size_t(y * pitch + x) * 4];
            return ColorRGBAf(t[0], t[1], t[2], t[3]);
        };
        // The rectangles are the whole image, one that starts and ends inside blocks, the last
        // pixel in a partly used block, and one that lies within a single block.
        for (auto [x, y, w, h] : {std::array<int32_t, 4>{0, 0, 10, 7}, {3, 2, 6, 5}, {9, 6, 1, 1}, {5, 1, 2, 2}})
        {
            std::vector<ColorRGBAf> colors(size_t(w * h));
            std::vector<ColorRGBA32> colors32(size_t(w * h));
            ASSERT_TRUE(ReadPixelsRect(blocks.data(), blocks.size(), 10, 7, format, x, y, w, h, colors.data()));
            ASSERT_TRUE(ReadPixels32Rect(blocks.data(), blocks.size(), 10, 7, format, x, y, w, h, colors32.data()));
            for (int j = 0; j < h; ++j)
                for (int i = 0; i < w; ++i)
                {
                    const ColorRGBAf expected = texel(x + i, y + j);
                    EXPECT_EQ(colors[size_t(j * w + i)], expected) << format << " at " << x + i << "," << y + j;
                    const ColorRGBA32 byte = colors32[size_t(j * w + i)];
                    // Decoded BC6H values can lie outside 0 to 1, where a byte cannot hold them,
                    // so the byte check covers the other formats only.
                    if (format != kTexFormatBC6H)
                    {
                        EXPECT_FLOAT_EQ(float(byte.r / 255.0), expected.r);
                    }
                }
        }
        // Repeating takes x = -1 to column 9 and y = 7 to row 0. The wrap uses the image size, not
        // the 12 x 8 of the decoded blocks.
        EXPECT_EQ(GetPixelWrapped(blocks.data(), blocks.size(), 10, 7, format, false, -1, 7), texel(9, 0)) << format;
        // Inside the image the 2 x 2 read is taken; on the edge each sample is
        // wrapped; both blend the decoded texels.
        for (auto [u, v] : {std::array<float, 2>{0.25f, 0.5f}, {0.97f, 0.99f}})
        {
            // The first sample is at (2.5, 3.5), so its rows 3 and 4 lie in different blocks. The
            // second is at about (9.7, 6.93), where the right neighbour wraps to column 0 and the
            // lower one to row 0.
            const ColorRGBAf sample = SampleImageBilinear(blocks.data(), blocks.size(), 10, 7, format, false, u, v);
            const float px = 10 * u, py = 7 * v;
            const int32_t x0 = int32_t(px), y0 = int32_t(py);
            const float fx = px - x0, fy = py - y0;
            const ColorRGBAf c00 = texel(x0, y0), c10 = texel((x0 + 1) % 10, y0), c01 = texel(x0, (y0 + 1) % 7),
                             c11 = texel((x0 + 1) % 10, (y0 + 1) % 7);
            for (int k = 0; k < 4; ++k)
                EXPECT_FLOAT_EQ(sample[k],
                                (c00[k] * (1 - fx) + c10[k] * fx) * (1 - fy) + (c01[k] * (1 - fx) + c11[k] * fx) * fy)
                    << format << " u " << u << " channel " << k;
        }
    }

    DecompressedBlockRect rect;
    std::vector<uint8_t> blocks = ImageBytes(10, 7, kTexFormatDXT1, 3);
    // Columns 5 to 8 touch the second and third block and row 2 the first block row, so the
    // decoded area is 8 x 4 texels, larger than the 4 x 1 asked for.
    EXPECT_TRUE(DecompressBlockRect(blocks.data(), blocks.size(), 10, 7, kTexFormatDXT1, 5, 2, 4, 1, rect));
    EXPECT_EQ(rect.width, 8);
    EXPECT_EQ(rect.height, 4);
    // Columns 8 to 11 would fit the padded 12 but not the image width of 10, and the image width
    // counts.
    EXPECT_FALSE(DecompressBlockRect(blocks.data(), blocks.size(), 10, 7, kTexFormatDXT1, 8, 2, 4, 1, rect));
    EXPECT_FALSE(DecompressBlockRect(blocks.data(), blocks.size(), 10, 7, kTexFormatRGBA32, 0, 0, 1, 1, rect));
}

TEST(TexturePixels, BilinearSamplingBlendsWrappedNeighbours)
{
    // 4 x 2 RGBA32 with red = 10 x column + 100 x row.
    std::vector<uint8_t> bytes(32);
    // Only red is set; the other channels stay 0 and are not looked at.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            bytes[size_t((y * 4 + x) * 4)] = uint8_t(10 * x + 100 * y);
    const auto red = [&](bool clamp, float u, float v)
    { return SampleImageBilinear(bytes.data(), bytes.size(), 4, 2, kTexFormatRGBA32, clamp, u, v).r * 255.0f; };
    EXPECT_EQ(red(false, 0, 0), 0);
    // 0.5 x 4 is column 2 and 0.5 x 2 is row 1, with nothing left over, so the result is that
    // texel alone: 20 + 100. Coordinates are scaled without a half-texel shift.
    EXPECT_NEAR(red(false, 0.5f, 0.5f), 120, 1e-4);
    // u = 1 is column 0 again; just below it the last column blends with
    // column 0 when repeating and with itself when clamping.
    EXPECT_EQ(red(false, 1.0f, 0), 0);
    // 0.875 x 4 is 3.5, halfway past column 3. Repeating averages 30 with the 0 of column 0,
    // clamping averages 30 with itself.
    EXPECT_NEAR(red(false, 0.875f, 0), 15, 1e-4);
    EXPECT_NEAR(red(true, 0.875f, 0), 30, 1e-4);
    // Position (0.5, 0.5) weighs four texels equally: (0 + 10 + 100 + 110) / 4 = 55.
    EXPECT_NEAR(red(false, 0.125f, 0.25f), 55, 1e-4);
    // Coordinates no integer can hold stay defined.
    SampleImageBilinear(bytes.data(), bytes.size(), 4, 2, kTexFormatRGBA32, false, 1e30f, -1e30f);
    // The bit pattern is a NaN. The results of these two calls are not compared; they only have to
    // return without an invalid conversion or access.
    SampleImageBilinear(bytes.data(), bytes.size(), 4, 2, kTexFormatRGBA32, false, std::bit_cast<float>(0x7FC00000u),
                        0);
}

TEST(TexturePixels, RectangleWritesCheckInOrderThenWriteEveryPixel)
{
    // 4 x 3 pixels of 2 bytes, the exact size of the RGB565 image.
    std::vector<uint8_t> bytes(4 * 3 * 2, 0xEE);
    const std::vector<ColorRGBAf> colors(4, ColorRGBAf(1, 0, 1, 1));
    struct Case
    {
        TextureFormat format;
        int32_t x, y, w, h;
        size_t count;
        const char* message;
    };
    // The early cases break several rules at once, so the message shows which check runs first:
    // format, then size, then array length, then bounds. 65536 x 65536 is 2^32, which is 0 in 32
    // bits and would let an array of 4 through. A format that passes the first check but has no
    // writer is reported later, yet before the data size, since a BGRA32 image would need 48 bytes
    // and only 24 exist.
    const Case cases[] = {
        {kTexFormatDXT1, 9, 9, 0, 0, 0, kWriteFormatMessage},
        {kTexFormatRGB565, 9, 9, 0, 1, 0, "Width and height must be positive"},
        {kTexFormatRGB565, 9, 9, 2, 2, 3, "Array size must be at least width*height"},
        {kTexFormatRGB565, 0, 0, 65536, 65536, 4, "Array size must be at least width*height"},
        {kTexFormatRGB565, 3, 0, 2, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatRGB565, -1, 0, 2, 2, 4, "Texture rectangle is out of bounds"},
        {kTexFormatARGB4444, 0, 0, 2, 2, 4, kWriteFormatMessage},
        {kTexFormatBGRA32, 0, 0, 1, 1, 4, kWriteFormatMessage},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        EXPECT_FALSE(WritePixelsRect(bytes.data(), bytes.size(), 4, 3, c.format, c.x, c.y, c.w, c.h, c.count,
                                     colors.data()));
        EXPECT_EQ(Only(log), c.message);
    }
    // None of the rejected writes may have touched a byte, not even those that got as far as
    // choosing a writer.
    EXPECT_EQ(bytes, std::vector<uint8_t>(24, 0xEE));

    // (1, 0, 1) is red 31, green 0, blue 31, word 0xF81F, so the bytes are 0x1F and 0xF8.
    ASSERT_TRUE(WritePixelsRect(bytes.data(), bytes.size(), 4, 3, kTexFormatRGB565, 2, 1, 2, 2, 4, colors.data()));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
        {
            // The rectangle reaches the right and bottom edges of the image, so only its left and
            // top sides need testing.
            const bool inside = x >= 2 && y >= 1;
            EXPECT_EQ(bytes[size_t((y * 4 + x) * 2)], inside ? 0x1F : 0xEE) << x << "," << y;
            EXPECT_EQ(bytes[size_t((y * 4 + x) * 2 + 1)], inside ? 0xF8 : 0xEE) << x << "," << y;
        }
    {
        LogCapture log;
        // The buffer still has 24 bytes; only the size passed in is one short, so the check has to
        // rely on that argument.
        EXPECT_FALSE(WritePixelsRect(bytes.data(), 23, 4, 3, kTexFormatRGB565, 0, 0, 1, 1, 4, colors.data()));
        EXPECT_EQ(log.Count("too small"), 1);
    }
}

TEST(TexturePixels, PackedNormalMapsAreUnpacked)
{
    std::vector<uint8_t> bytes = Bytes({1, 128, 3, 128, 1, 0, 3, 0, 9, 255, 9, 128});
    // The pitch of 12 is three pixels of 4 bytes.
    ImageReference image(3, 1, 12, kTexFormatRGBA32, bytes.data());
    UnpackNormalMapImage(image);
    // Red is taken from the stored alpha, green stays, and alpha becomes 255; the stored 1, 3 and
    // 9 do not appear. Blue is what the other two leave of a unit length: 128 and 128 are almost
    // 0, giving 254, while green 255, or both at 0, use up the length and give 0 instead of the
    // root of a negative number.
    EXPECT_EQ(bytes, Bytes({128, 128, 254, 255, 0, 0, 0, 255, 128, 255, 0, 255}));
}
