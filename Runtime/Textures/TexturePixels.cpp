/*
 * Converts between raw texture bytes and colours, for one pixel, a rectangle or a whole image.
 * Whole-image calls check the length of the colour array; most then use the rectangle routines,
 * which check size, bounds and data length before touching memory, while 32-bit writes go to the
 * image blitter. Uncompressed pixels pass through per-format switches that trust their pointer, so
 * the checks must come first. Block-compressed data is decoded into a temporary buffer of RGBA32
 * or RGBAFloat texels, from which the wanted ones are picked. No mutable state is kept at file
 * scope.
 */
#include "Runtime/Textures/TexturePixels.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/Half.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/ImageBlitterKernels.h"
#include "Runtime/Textures/TextureBlockDecoding.h"

namespace
{
const char kUnsupportedReadFormat[] = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8, "
                                      "RGBAFloat, RGBAHalf or one of supported compressed formats.";
const char kUnsupportedWriteFormat[] =
    "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24, Alpha8 or one of float formats";
const char kNotPartiallyDecompressible[] =
    "Cannot access pixel data of compressed texture formats which cannot be partially decompressed (such as Crunch).";

// Nearest single-precision values of 1/15, 1/31, 1/63 and 1/255.
constexpr float k15 = 1.0f / 15.0f;
constexpr float k31 = 1.0f / 31.0f;
constexpr float k63 = 1.0f / 63.0f;
constexpr float k255 = 1.0f / 255.0f;

// Copies instead of casting, because a byte pointer promises no alignment and a 16-bit load
// through a misaligned pointer is undefined. The value is read in the machine's own byte order.
uint16_t LoadU16(const uint8_t* p)
{
    uint16_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

uint32_t LoadU32(const uint8_t* p)
{
    uint32_t v;
    std::memcpy(&v, p, sizeof(v));
    return v;
}

// The index counts channels, not bytes: index 2 reads bytes 8 to 11.
float LoadFloat(const uint8_t* p, int index)
{
    float f;
    std::memcpy(&f, p + 4 * index, sizeof(f));
    return f;
}

// Four floats, from a buffer of any alignment.
ColorRGBAf LoadColorF(const uint8_t* p)
{
    return ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
}

// HalfToFloat hands back the bit pattern of a float, hence the bit_cast; a plain conversion would
// turn the pattern into a huge number.
float LoadHalf(const uint8_t* p, int index)
{
    return std::bit_cast<float>(HalfToFloat(LoadU16(p + 2 * index)));
}

// Takes 32 bits because the packing expressions are built in uint32_t; the upper 16 bits are
// dropped.
void StoreU16(uint8_t* p, uint32_t v)
{
    const uint16_t word = static_cast<uint16_t>(v);
    std::memcpy(p, &word, sizeof(word));
}

void StoreFloat(uint8_t* p, int index, float f)
{
    std::memcpy(p + 4 * index, &f, sizeof(f));
}

// Mirror of LoadHalf: the conversion wants the float's bits, not its value. Nothing is clamped
// here, so values above 1 reach the conversion.
void StoreHalf(uint8_t* p, int index, float f)
{
    StoreU16(p + 2 * index, FloatToHalfFast(std::bit_cast<uint32_t>(f)));
}

// Divides in double before rounding to float, which gives the float nearest to b / 255, with 255
// exactly 1. Multiplying by k255, as Color32ToPixel does, can land one step away (byte 3 does), so
// swapping one for the other changes results.
float ByteToFloat(uint8_t b)
{
    return static_cast<float>(b / 255.0);
}

uint8_t FloatToByte(float f)
{
    return static_cast<uint8_t>(std::clamp(f, 0.0f, 1.0f) * 255.0f + 0.5f);
}

// Rounds like FloatToByte, on a scale of 15: 0.5 gives 7.5 + 0.5 = 8. The wide return type lets
// callers shift the nibble into place directly.
uint32_t FloatToNibble(float f)
{
    return static_cast<uint32_t>(std::clamp(f, 0.0f, 1.0f) * 15.0f + 0.5f);
}

ColorRGBA32 ColorToBytes(const ColorRGBAf& c)
{
    return ColorRGBA32(FloatToByte(c.r), FloatToByte(c.g), FloatToByte(c.b), FloatToByte(c.a));
}

ColorRGBAf BytesToColor(const ColorRGBA32& c)
{
    return ColorRGBAf(ByteToFloat(c.r), ByteToFloat(c.g), ByteToFloat(c.b), ByteToFloat(c.a));
}

ColorRGBAf RGB9e5ToColor(uint32_t v)
{
    // 2^(exponent - 24): (exponent + 103) in a float's exponent field.
    const float scale = std::bit_cast<float>(((v >> 27) + 103u) << 23);
    // The three 9-bit mantissas have no hidden leading one and share the exponent in the top five
    // bits. With exponent 16 the scale is 2^-8, so a mantissa of 256 reads as 1.0. The largest
    // value is 511 * 2^7 = 65408. No alpha is stored, so it reads as 1.
    return ColorRGBAf(float(v & 511) * scale, float(v >> 9 & 511) * scale, float(v >> 18 & 511) * scale, 1.0f);
}

// Whether an image of the size and format fits in dataSize bytes; logs when not.
bool CheckImageData(size_t dataSize, int32_t width, int32_t height, TextureFormat format, int32_t contextId)
{
    const int64_t needed = CalculateImageSize(width, height, format);
    // A computed size of 0 passes, which includes the crunched formats. Readers must therefore
    // still turn such formats away themselves, as they do with IsPartiallyDecompressibleFormat.
    // The cast to unsigned happens after the sign has been tested.
    ORVEX_REPORT_RETURN(needed <= 0 || uint64_t(needed) <= dataSize, kLogModeError, contextId, false,
                        "Texture data of %llu bytes is too small for a %d x %d image of format %d",
                        static_cast<unsigned long long>(dataSize), width, height, int(format));
    return true;
}

// The single-pixel reader and the sampler ask this first and answer white without a log entry, so
// an empty image does not count as an error there.
bool IsEmptyImage(const uint8_t* pixels, int32_t width, int32_t height)
{
    return pixels == nullptr || width < 1 || height < 1;
}

// Assumes tightly packed rows with row 0 first. The index is widened before multiplying, because
// the byte offset of a large float image exceeds 32 bits.
const uint8_t* PixelAt(const uint8_t* pixels, int32_t width, TextureFormat format, int32_t x, int32_t y)
{
    const int64_t bpp = GetBytesFromTextureFormat(format);
    return pixels + (int64_t(y) * width + x) * bpp;
}

// Reads an uncompressed pixel already known to lie inside the image.
ColorRGBAf ReadUncompressed(const uint8_t* pixels, int32_t width, TextureFormat format, int32_t x, int32_t y,
                            int32_t contextId)
{
    ColorRGBAf color;
    PixelToColor(PixelAt(pixels, width, format, x, y), format, color, contextId);
    return color;
}

// The whole-block rectangle test shared by the readers and the block decoder.
bool RectInside(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h)
{
    // The sums are 64-bit: x = 2147483647 with w = 2 would wrap to a negative number in 32 bits
    // and seem to fit. A w or h below 1 is not caught here, so callers test for that beforehand.
    return x >= 0 && y >= 0 && int64_t(x) + w <= width && int64_t(y) + h <= height;
}

// Logs the most specific bounds message of the read rectangle.
void ReportReadBounds(int32_t width, int32_t height, int32_t x, int32_t y, int32_t w, int32_t h, int32_t contextId)
{
    char text[256] = "Texture rectangle is out of bounds";
    // Each later test overwrites the text, so the last violation wins: x = -1 together with y + h
    // past the height reports the height alone.
    if (x < 0)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d < 0)", y);
    if (int64_t(width) < int64_t(x) + w)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d + %d > %d)", x, w, width);
    if (int64_t(height) < int64_t(y) + h)
        std::snprintf(text, sizeof(text), "Texture rectangle is out of bounds (%d + %d > %d)", y, h, height);
    ORVEX_REPORT(kLogModeError, contextId, "%s", text);
}

// The checks shared by both rectangle readers, in their order; true when the
// rectangle may be read.
bool CheckReadRect(size_t dataSize, int32_t width, int32_t height, TextureFormat format, int32_t x, int32_t y,
                   int32_t w, int32_t h, int32_t contextId)
{
    // Comes before the bounds test, since a negative width could otherwise make a rectangle look
    // as if it fitted.
    ORVEX_REPORT_RETURN(w >= 1 && h >= 1, kLogModeError, contextId, false, "Width and height must be positive");
    if (!RectInside(width, height, x, y, w, h))
    {
        ReportReadBounds(width, height, x, y, w, h, contextId);
        return false;
    }
    return CheckImageData(dataSize, width, height, format, contextId);
}

// Narrower than the pixel converters: RGBA4444 or RHalf can be read one pixel at a time but not as
// a rectangle. Each format listed needs a case in both PixelToColor and PixelToColor32, or the
// loop in ReadRect would log an error for each pixel.
bool HasRectReader(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatBGRA32:
    case kTexFormatRGBAHalf:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
        return true;
    default:
        return false;
    }
}

// Not the same set as the readers: the one- and two-channel float and half formats can be written
// but not read as rectangles, and BGRA32 the other way round. Each entry needs a case in
// ColorToPixel, which WritePixelsRect calls without looking at a result.
bool HasRectWriter(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatAlpha8:
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatRGB565:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
        return true;
    default:
        return false;
    }
}

// Reads a rectangle of either colour kind: the block path or the per-pixel
// one. `store` receives the float or byte texel of a decoded block.
template<class Color, class FromFloat, class FromBytes, class FromPixel>
bool ReadRect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format, int32_t x,
              int32_t y, int32_t w, int32_t h, Color* colors, int32_t contextId, FromFloat fromFloat,
              FromBytes fromBytes, FromPixel fromPixel)
{
    if (!CheckReadRect(dataSize, width, height, format, x, y, w, h, contextId))
        return false;
    if (IsAnyCompressedTextureFormat(format))
    {
        // Tested before decoding, so that formats without independently decodable blocks get a
        // message; DecompressBlockRect would refuse them silently.
        ORVEX_REPORT_RETURN(IsPartiallyDecompressibleFormat(format), kLogModeError, contextId, false, "%s",
                            kNotPartiallyDecompressible);
        // Owns the temporary texels and releases them in its destructor, on the failure return as
        // well as after the copy.
        DecompressedBlockRect blocks;
        if (!DecompressBlockRect(pixels, dataSize, width, height, format, x, y, w, h, blocks))
            return false;
        // The buffer starts at a block edge, not at the rectangle. With 4-pixel blocks, x = 6 was
        // decoded from column 4, so the first wanted texel is column 6 % 4 = 2 of the buffer.
        const int32_t x0 = x % blocks.blockSize;
        const int32_t y0 = y % blocks.blockSize;
        for (int32_t j = 0; j < h; ++j)
        {
            for (int32_t i = 0; i < w; ++i)
            {
                // Rows in the buffer are blocks.width texels apart, while rows of the result are w
                // apart; mixing the two strides shears the picture.
                const int64_t index = int64_t(y0 + j) * blocks.width + (x0 + i);
                Color& out = colors[int64_t(j) * w + i];
                if (blocks.isFloat)
                {
                    // A float texel takes 16 bytes and a byte texel 4, so the index is scaled
                    // differently in the two branches.
                    out = fromFloat(LoadColorF(blocks.pixels + index * 16));
                }
                else
                {
                    const uint8_t* texel = blocks.pixels + index * 4;
                    out = fromBytes(ColorRGBA32(texel[0], texel[1], texel[2], texel[3]));
                }
            }
        }
        return true;
    }
    // Reached by uncompressed formats alone, after the block branch has returned, which is why
    // HasRectReader lists no compressed ones.
    ORVEX_REPORT_RETURN(HasRectReader(format), kLogModeError, contextId, false, "%s", kUnsupportedReadFormat);
    const int64_t bpp = GetBytesFromTextureFormat(format);
    for (int32_t j = 0; j < h; ++j)
    {
        const uint8_t* row = pixels + (int64_t(y + j) * width + x) * bpp;
        for (int32_t i = 0; i < w; ++i)
            colors[int64_t(j) * w + i] = fromPixel(row + i * bpp, format);
    }
    return true;
}
} // namespace

// Channels the format lacks are filled with 1, so Alpha8 reads as white with the stored alpha and
// RHalf as (r, 1, 1, 1). Float and half values are passed on unclamped. The pointer must address a
// whole pixel; nothing here checks it. For an unsupported format an error is logged and the output
// is left as the caller had it.
void PixelToColor(const uint8_t* p, TextureFormat format, ColorRGBAf& out, int32_t contextId)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = ColorRGBAf(1.0f, 1.0f, 1.0f, ByteToFloat(p[0]));
        return;
    // Alpha sits in the top nibble, then red, green and blue: 0xF00F is opaque blue.
    case kTexFormatARGB4444:
    {
        const uint32_t v = LoadU16(p);
        out = ColorRGBAf((v >> 8 & 15) * k15, (v >> 4 & 15) * k15, (v & 15) * k15, (v >> 12) * k15);
        return;
    }
    case kTexFormatRGB24:
        out = ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), ByteToFloat(p[2]), 1.0f);
        return;
    case kTexFormatRGBA32:
        out = ColorRGBAf(ByteToFloat(p[0]), ByteToFloat(p[1]), ByteToFloat(p[2]), ByteToFloat(p[3]));
        return;
    // The name gives the order of bytes in memory, alpha first, so no byte-order handling is
    // needed here, unlike the 16-bit packed formats.
    case kTexFormatARGB32:
        out = ColorRGBAf(ByteToFloat(p[1]), ByteToFloat(p[2]), ByteToFloat(p[3]), ByteToFloat(p[0]));
        return;
    case kTexFormatARGBFloat:
        out = ColorRGBAf(LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3), LoadFloat(p, 0));
        return;
    // Five bits of red on top, six of green, five of blue, hence the separate scale for green:
    // 0x07E0 gives 63 * k63 for green and 0 for the others.
    case kTexFormatRGB565:
    {
        const uint32_t v = LoadU16(p);
        out = ColorRGBAf((v >> 11) * k31, (v >> 5 & 63) * k63, (v & 31) * k31, 1.0f);
        return;
    }
    case kTexFormatBGR24:
        out = ColorRGBAf(ByteToFloat(p[2]), ByteToFloat(p[1]), ByteToFloat(p[0]), 1.0f);
        return;
    case kTexFormatRGBA4444:
    {
        const uint32_t v = LoadU16(p);
        out = ColorRGBAf((v >> 12) * k15, (v >> 8 & 15) * k15, (v >> 4 & 15) * k15, (v & 15) * k15);
        return;
    }
    case kTexFormatBGRA32:
        out = ColorRGBAf(ByteToFloat(p[2]), ByteToFloat(p[1]), ByteToFloat(p[0]), ByteToFloat(p[3]));
        return;
    case kTexFormatRHalf:
        out = ColorRGBAf(LoadHalf(p, 0), 1.0f, 1.0f, 1.0f);
        return;
    case kTexFormatRGHalf:
        out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), 1.0f, 1.0f);
        return;
    case kTexFormatRGBAHalf:
        out = ColorRGBAf(LoadHalf(p, 0), LoadHalf(p, 1), LoadHalf(p, 2), LoadHalf(p, 3));
        return;
    case kTexFormatRFloat:
        out = ColorRGBAf(LoadFloat(p, 0), 1.0f, 1.0f, 1.0f);
        return;
    case kTexFormatRGFloat:
        out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), 1.0f, 1.0f);
        return;
    case kTexFormatRGBAFloat:
        out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), LoadFloat(p, 3));
        return;
    case kTexFormatRGB9e5Float:
        out = RGB9e5ToColor(LoadU32(p));
        return;
    case kTexFormatRGBFloat:
        out = ColorRGBAf(LoadFloat(p, 0), LoadFloat(p, 1), LoadFloat(p, 2), 1.0f);
        return;
    default:
        ORVEX_REPORT(kLogModeError, contextId, "%s", kUnsupportedReadFormat);
        return;
    }
}

// Integer formats are expanded with integer arithmetic alone and do not pass through floats. As in
// PixelToColor, missing channels read as full and an unsupported format leaves the output
// untouched.
void PixelToColor32(const uint8_t* p, TextureFormat format, ColorRGBA32& out, int32_t contextId)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        out = ColorRGBA32(255, 255, 255, p[0]);
        return;
    case kTexFormatARGB4444:
    {
        const uint32_t v = LoadU16(p);
        // Multiplying by 17 repeats the nibble in both halves of the byte, which maps 0 to 0 and
        // 15 to 255: 0xA becomes 0xAA, or 170.
        out = ColorRGBA32((v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17, (v >> 12) * 17);
        return;
    }
    case kTexFormatRGB24:
        out = ColorRGBA32(p[0], p[1], p[2], 255);
        return;
    case kTexFormatRGBA32:
        out = ColorRGBA32(p[0], p[1], p[2], p[3]);
        return;
    case kTexFormatARGB32:
        out = ColorRGBA32(p[1], p[2], p[3], p[0]);
        return;
    case kTexFormatRGB565:
    {
        const uint32_t v = LoadU16(p);
        // The top bits are repeated in the freed low bits so that full intensity stays full: red
        // 31 gives 248 | 7 = 255, and red 16 gives 128 | 4 = 132. A plain shift would stop at 248.
        const uint32_t r = v >> 11, g = v >> 5 & 63, b = v & 31;
        out = ColorRGBA32(uint8_t(r << 3 | r >> 2), uint8_t(g << 2 | g >> 4), uint8_t(b << 3 | b >> 2), 255);
        return;
    }
    case kTexFormatBGR24:
        out = ColorRGBA32(p[2], p[1], p[0], 255);
        return;
    case kTexFormatRGBA4444:
    {
        const uint32_t v = LoadU16(p);
        out = ColorRGBA32((v >> 12) * 17, (v >> 8 & 15) * 17, (v >> 4 & 15) * 17, (v & 15) * 17);
        return;
    }
    case kTexFormatBGRA32:
        out = ColorRGBA32(p[2], p[1], p[0], p[3]);
        return;
    case kTexFormatARGBFloat:
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGB9e5Float:
    case kTexFormatRGBFloat:
    {
        // These formats take the float route and are then clamped and rounded, so a stored 3.0
        // comes out as 255.
        ColorRGBAf color;
        PixelToColor(p, format, color, contextId);
        out = ColorToBytes(color);
        return;
    }
    default:
        ORVEX_REPORT(kLogModeError, contextId, "%s", kUnsupportedReadFormat);
        return;
    }
}

// Writes one pixel from byte channels and keeps just those the format has. The pointer must have
// room for a whole pixel of the format.
void Color32ToPixel(uint8_t* p, ColorRGBA32 c, TextureFormat format, int32_t contextId)
{
    // In red, green, blue, alpha order, so the float and half cases can store the first one, two,
    // three or four entries.
    const float channels[4] = {c.r * k255, c.g * k255, c.b * k255, c.a * k255};
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = c.a;
        return;
    case kTexFormatARGB4444:
        // Keeps the top four bits without rounding: byte 15 is stored as 0, while ColorToPixel
        // stores 15 / 255 as 1. Nibbles widened by PixelToColor32 come back unchanged, as 170 >> 4
        // is 10 again.
        StoreU16(p, uint32_t(c.a >> 4) << 12 | uint32_t(c.r >> 4) << 8 | uint32_t(c.g >> 4) << 4 | uint32_t(c.b >> 4));
        return;
    case kTexFormatRGB24:
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
        return;
    case kTexFormatRGBA32:
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        return;
    case kTexFormatARGB32:
        p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
        return;
    case kTexFormatRGB565:
        // Also truncates. The low bits that PixelToColor32 fills in are shifted out again, so
        // reading a pixel and writing it back keeps its value.
        StoreU16(p, uint32_t(c.r >> 3) << 11 | uint32_t(c.g >> 2) << 5 | uint32_t(c.b >> 3));
        return;
    case kTexFormatBGR24:
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
        return;
    case kTexFormatRGBA4444:
        StoreU16(p, uint32_t(c.r >> 4) << 12 | uint32_t(c.g >> 4) << 8 | uint32_t(c.b >> 4) << 4 | uint32_t(c.a >> 4));
        return;
    case kTexFormatBGRA32:
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
        return;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        const int count = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        for (int i = 0; i < count; ++i)
            StoreHalf(p, i, channels[i]);
        return;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGBFloat:
    {
        const int count = format == kTexFormatRFloat     ? 1
                          : format == kTexFormatRGFloat  ? 2
                          : format == kTexFormatRGBFloat ? 3
                                                         : 4;
        for (int i = 0; i < count; ++i)
            StoreFloat(p, i, channels[i]);
        return;
    }
    default:
        // This id is not an enumerator of TextureFormat, so it is compared here and has no case
        // label. It stores the four channels in reverse.
        if (format == kBlitABGR32)
        {
            p[0] = c.a, p[1] = c.b, p[2] = c.g, p[3] = c.r;
            return;
        }
        ORVEX_REPORT(kLogModeError, contextId, "%s", kUnsupportedWriteFormat);
        return;
    }
}

// Integer targets are clamped to 0 to 1 and rounded, whereas float and half targets receive the
// value unclamped, so bright colours survive. An unsupported format logs an error and leaves the
// pixel's bytes alone.
void ColorToPixel(uint8_t* p, const ColorRGBAf& c, TextureFormat format, int32_t contextId)
{
    switch (format)
    {
    case kTexFormatAlpha8:
        p[0] = FloatToByte(c.a);
        return;
    case kTexFormatARGB4444:
        StoreU16(p, FloatToNibble(c.a) << 12 | FloatToNibble(c.r) << 8 | FloatToNibble(c.g) << 4 | FloatToNibble(c.b));
        return;
    case kTexFormatRGBA4444:
        StoreU16(p, FloatToNibble(c.r) << 12 | FloatToNibble(c.g) << 8 | FloatToNibble(c.b) << 4 | FloatToNibble(c.a));
        return;
    case kTexFormatRGB565:
    {
        // Rounded straight to five or six bits. Going through bytes would truncate: red 0.05 gives
        // 1.55 + 0.5, so 2, whereas as a byte it is 13, and 13 >> 3 is 1.
        const uint32_t r = uint32_t(std::clamp(c.r, 0.0f, 1.0f) * 31.0f + 0.5f);
        const uint32_t g = uint32_t(std::clamp(c.g, 0.0f, 1.0f) * 63.0f + 0.5f);
        const uint32_t b = uint32_t(std::clamp(c.b, 0.0f, 1.0f) * 31.0f + 0.5f);
        StoreU16(p, r << 11 | g << 5 | b);
        return;
    }
    case kTexFormatRGB24:
    case kTexFormatRGBA32:
    case kTexFormatARGB32:
    case kTexFormatBGR24:
    case kTexFormatBGRA32:
        // Rounds to bytes once, then leaves the channel order of the five byte formats to the byte
        // writer, so that order is kept in one place.
        Color32ToPixel(p, ColorToBytes(c), format, contextId);
        return;
    case kTexFormatARGBFloat:
        // Alpha goes first, matching the order in which PixelToColor reads this format back.
        StoreFloat(p, 0, c.a), StoreFloat(p, 1, c.r), StoreFloat(p, 2, c.g), StoreFloat(p, 3, c.b);
        return;
    case kTexFormatRHalf:
    case kTexFormatRGHalf:
    case kTexFormatRGBAHalf:
    {
        const int count = format == kTexFormatRHalf ? 1 : format == kTexFormatRGHalf ? 2 : 4;
        for (int i = 0; i < count; ++i)
            StoreHalf(p, i, c[i]);
        // Channels beyond the count are dropped; reading the pixel back gives 1 for them, not the
        // original value.
        return;
    }
    case kTexFormatRFloat:
    case kTexFormatRGFloat:
    case kTexFormatRGBAFloat:
    case kTexFormatRGBFloat:
    {
        const int count = format == kTexFormatRFloat     ? 1
                          : format == kTexFormatRGFloat  ? 2
                          : format == kTexFormatRGBFloat ? 3
                                                         : 4;
        for (int i = 0; i < count; ++i)
            StoreFloat(p, i, c[i]);
        return;
    }
    case kTexFormatRGB9e5Float:
    {
        // Alpha has no place in this format and is lost; RGB9e5ToColor returns 1 for it.
        const uint32_t v = PackRGB9E5(c.r, c.g, c.b);
        std::memcpy(p, &v, sizeof(v));
        return;
    }
    default:
        if (format == kBlitABGR32)
        {
            Color32ToPixel(p, ColorToBytes(c), format, contextId);
            return;
        }
        ORVEX_REPORT(kLogModeError, contextId, "%s", kUnsupportedWriteFormat);
        return;
    }
}

// Maps any coordinate into 0 to size - 1, by holding the edge or by repeating the image. A size
// below 1 gives 0, so a caller must make sure the image has pixels before using the result.
int32_t WrapPixelCoordinate(int64_t x, int32_t size, bool clamp)
{
    if (x >= 0 && x < size)
        return int32_t(x);
    // With size 4, -2 becomes 0 and 7 becomes 3.
    if (clamp)
        return x < 0 || size < 1 ? 0 : size - 1;
    // Keeps the divisions below from dividing by zero.
    if (size < 1)
        return 0;
    // 64-bit, so that script coordinates near the int range cannot overflow.
    if (x < 0)
        x += (1 - x / size) * size;
    // A negative coordinate has been lifted to zero or above by now, because % keeps the sign of
    // its left operand. With size 4, -5 had (1 + 1) * 4 added, giving 3, and 3 % 4 is 3, the last
    // pixel.
    return int32_t(x % size);
}

void SetPixelWrapped(ImageReference& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& color,
                     int32_t contextId)
{
    // An invalid image is ignored without a message.
    if (!image.IsValidImage())
        return;
    const int32_t px = WrapPixelCoordinate(x, image.GetWidth(), clamp);
    const int32_t py = WrapPixelCoordinate(y, image.GetHeight(), clamp);
    // Starts from the image's own row pointer, not from y * width, because an ImageReference is
    // given its row size separately from its width.
    uint8_t* pixel = image.GetRow(py) + int64_t(px) * GetBlitterBytesPerPixel(image.GetFormat());
    ColorToPixel(pixel, color, image.GetFormat(), contextId);
}

// Answers opaque white whenever the pixel cannot be read. For a compressed format each call
// allocates a buffer and decodes a block for a single texel, so loops over many pixels are better
// served by the rectangle readers.
ColorRGBAf GetPixelWrapped(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                           bool clamp, int32_t x, int32_t y, int32_t contextId)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (IsEmptyImage(pixels, width, height) || !CheckImageData(dataSize, width, height, format, contextId))
        return white;
    // Wrapped before the formats part ways, so both paths receive coordinates inside the image.
    const int32_t px = WrapPixelCoordinate(x, width, clamp);
    const int32_t py = WrapPixelCoordinate(y, height, clamp);
    if (!IsAnyCompressedTextureFormat(format))
        return ReadUncompressed(pixels, width, format, px, py, contextId);
    ORVEX_REPORT_RETURN(IsPartiallyDecompressibleFormat(format), kLogModeError, contextId, white, "%s",
                        kUnsupportedReadFormat);
    DecompressedBlockRect block;
    if (!DecompressBlockRect(pixels, dataSize, width, height, format, px, py, 1, 1, block))
        return white;
    // One block was decoded, so the position within it is all that counts: pixel (5, 6) with
    // 4-pixel blocks is column 1 of row 2, index 2 * 4 + 1 = 9.
    const int64_t index = int64_t(py % block.blockSize) * block.width + px % block.blockSize;
    if (block.isFloat)
    {
        // Float texels are returned as decoded, without clamping to 1.
        return LoadColorF(block.pixels + index * 16);
    }
    const uint8_t* texel = block.pixels + index * 4;
    return BytesToColor(ColorRGBA32(texel[0], texel[1], texel[2], texel[3]));
}

// Blends the four texels around a normalized coordinate, after the same white fallbacks as
// GetPixelWrapped. Coordinates outside 0 to 1 are held at the edge or repeated, depending on the
// clamp flag.
ColorRGBAf SampleImageBilinear(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height,
                               TextureFormat format, bool clamp, float u, float v, int32_t contextId)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (IsEmptyImage(pixels, width, height) || !CheckImageData(dataSize, width, height, format, contextId))
        return white;
    const bool compressed = IsAnyCompressedTextureFormat(format);
    ORVEX_REPORT_RETURN(!compressed || IsPartiallyDecompressibleFormat(format), kLogModeError, contextId, white, "%s",
                        kUnsupportedReadFormat);

    // No half-texel shift is applied: at width 4, u = 0.5 gives 2.0 and hits texel 2 exactly,
    // while u = 0.375 gives 1.5, an even mix of texels 1 and 2.
    const float px = float(width) * u;
    const float py = float(height) * v;
    const float floorX = std::floor(px);
    const float floorY = std::floor(py);
    // Relies on floor rather than truncation: -0.25 floors to -1 and leaves 0.75, so the weight
    // stays in range for negative finite coordinates too.
    const float fx = px - floorX;
    const float fy = py - floorY;
    // Script coordinates may be huge or not numbers: keep the integer
    // conversion defined.
    const auto toInteger = [](float f) -> int64_t
    { return std::isfinite(f) ? int64_t(std::clamp(f, -1.0e15f, 1.0e15f)) : 0; };
    const int64_t x0 = toInteger(floorX);
    const int64_t y0 = toInteger(floorY);

    ColorRGBAf c[4];
    // When all four neighbours lie inside the image, one 2 x 2 read decodes the blocks involved
    // together instead of once per texel. At the borders the neighbours may wrap to opposite
    // sides, so they are fetched singly below.
    if (compressed && x0 >= 0 && x0 + 1 < width && y0 >= 0 && y0 + 1 < height)
    {
        if (!ReadPixelsRect(pixels, dataSize, width, height, format, int32_t(x0), int32_t(y0), 2, 2, c, contextId))
            return white;
    }
    else
    {
        for (int i = 0; i < 4; ++i)
        {
            // Bit 0 of i steps right and bit 1 steps down, the same row-by-row order in which the
            // 2 x 2 read fills the array.
            const int32_t sx = WrapPixelCoordinate(x0 + (i & 1), width, clamp);
            const int32_t sy = WrapPixelCoordinate(y0 + (i >> 1), height, clamp);
            c[i] = compressed ? GetPixelWrapped(pixels, dataSize, width, height, format, clamp, sx, sy, contextId)
                              : ReadUncompressed(pixels, width, format, sx, sy, contextId);
        }
    }
    ColorRGBAf result;
    // Blends along x in both rows, then along y. With fx = 0.25 and fy = 0.5 the weights are
    // 0.375, 0.125, 0.375 and 0.125.
    for (int k = 0; k < 4; ++k)
        result[k] = (c[0][k] * (1.0f - fx) + c[1][k] * fx) * (1.0f - fy) + (c[2][k] * (1.0f - fx) + c[3][k] * fx) * fy;
    return result;
}

// True for the formats made of independent 4 x 4 blocks at computable offsets, so one block can be
// decoded without its neighbours. DecompressBlockRect depends on this for its offset arithmetic.
bool IsPartiallyDecompressibleFormat(TextureFormat format)
{
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatBC6H:
    case kTexFormatBC7:
    case kTexFormatBC4:
    case kTexFormatBC5:
        return true;
    default:
        return false;
    }
}

// The label must match the one DecompressBlockRect allocates with.
DecompressedBlockRect::~DecompressedBlockRect()
{
    if (pixels != nullptr)
        ORVEX_FREE(kMemTempAlloc, pixels);
}

// Decodes just the blocks a rectangle touches, into a new buffer whose origin is the corner of the
// first block. The rectangle is widened to whole blocks, so readers must add the offset inside
// that block themselves. On failure the output keeps what it held before.
bool DecompressBlockRect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                         int32_t x, int32_t y, int32_t rectWidth, int32_t rectHeight, DecompressedBlockRect& out)
{
    if (!IsPartiallyDecompressibleFormat(format) || pixels == nullptr || rectWidth < 1 || rectHeight < 1 ||
        !RectInside(width, height, x, y, rectWidth, rectHeight) || !CheckImageData(dataSize, width, height, format, 0))
        return false;
    const int32_t block = GetTextureFormatBlockSize(format);
    // A negated power of two is a mask that rounds down: with 4, 6 & -4 is 4.
    const int32_t mask = -block;
    const auto covered = [block, mask](int32_t start, int32_t size)
    {
        // Measured from the block edge, not from the start, so a rectangle that straddles blocks
        // gets enough room. Start 6 and size 3 give 9 - 4 = 5, rounded up to 8, which covers
        // columns 4 to 11.
        const int32_t extent = start + size - (start & mask);
        return (extent + block - 1) / block * block;
    };
    const int32_t coveredWidth = covered(x, rectWidth);
    const int32_t coveredHeight = covered(y, rectHeight);
    // BC6H holds values above 1 that bytes would cut off, so it is decoded to four floats per
    // texel; the others become RGBA32.
    const bool isFloat = format == kTexFormatBC6H;
    const TextureFormat outFormat = isFloat ? kTexFormatRGBAFloat : kTexFormatRGBA32;
    const int64_t texelBytes = GetBytesFromTextureFormat(outFormat);
    const int64_t blockRowBytes = int64_t(coveredWidth) * block * texelBytes;

    uint8_t* buffer = static_cast<uint8_t*>(
        ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size_t(blockRowBytes) * size_t(coveredHeight / block), 1));
    if (buffer == nullptr)
        return false;
    // One block row of the image spans at least one block.
    const int32_t rowWidth = std::max(width, block);
    // The size of an image one block high and as wide as the skipped part equals the bytes of the
    // blocks to the left. For DXT1 with 8-byte blocks, x = 9 skips 8 pixels, or 16 bytes; x below
    // 4 skips none.
    const int64_t leftBytes = CalculateImageSize(x & mask, block, format);
    int32_t blockRow = 0;
    for (int32_t top = y & mask; blockRow * block < coveredHeight; top += block, ++blockRow)
    {
        // The same trick gives the bytes of the block rows above. A DXT1 image 10 pixels wide has
        // three blocks per row, so top = 4 adds 24 bytes, and with x = 9 the offset is 40.
        const int64_t offset = leftBytes + CalculateImageSize(rowWidth, top, format);
        const int64_t bytes = CalculateImageSize(coveredWidth, block, format);
        // The rectangle lies inside the image, so its blocks lie inside the data.
        ORVEX_ASSERT(uint64_t(offset + bytes) <= dataSize);
        // Tested at run time as well as asserted. The buffer does not belong to the output yet, so
        // it has to be freed here.
        if (uint64_t(offset + bytes) > dataSize)
        {
            ORVEX_FREE(kMemTempAlloc, buffer);
            return false;
        }
        // Goes row by row because the covered blocks of one row are contiguous in the image, while
        // the next row begins a full image width later.
        DecompressNativeTextureFormat(format, outFormat, coveredWidth, block, pixels + offset, coveredWidth, block,
                                      buffer + blockRow * blockRowBytes);
    }
    // The output object may be reused. Its old buffer is released after the new one is complete,
    // and from here on the object owns the new one.
    if (out.pixels != nullptr)
        ORVEX_FREE(kMemTempAlloc, out.pixels);
    out.pixels = buffer;
    out.blockSize = block;
    out.width = coveredWidth;
    out.height = coveredHeight;
    out.isFloat = isFloat;
    return true;
}

bool ReadPixelsRect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                    int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* colors, int32_t contextId)
{
    // Float texels pass through unchanged and byte texels are scaled to 0 to 1, so BC6H keeps its
    // range in this variant.
    return ReadRect(
        pixels, dataSize, width, height, format, x, y, w, h, colors, contextId, [](const ColorRGBAf& c) { return c; },
        [](const ColorRGBA32& c) { return BytesToColor(c); },
        [contextId](const uint8_t* p, TextureFormat f)
        {
            ColorRGBAf c;
            PixelToColor(p, f, c, contextId);
            return c;
        });
}

bool ReadPixels32Rect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                      int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBA32* colors, int32_t contextId)
{
    // RGBA32 pixels are already 32-bit colours: whole rows are copied.
    static_assert(sizeof(ColorRGBA32) == 4);
    if (format == kTexFormatRGBA32)
    {
        // The shortcut bypasses ReadRect, so it has to run the same checks itself.
        if (!CheckReadRect(dataSize, width, height, format, x, y, w, h, contextId))
            return false;
        // Copied row by row because the source rows are width pixels apart and the result rows w.
        for (int32_t j = 0; j < h; ++j)
            std::memcpy(colors + int64_t(j) * w, pixels + (int64_t(y + j) * width + x) * 4, size_t(w) * 4);
        return true;
    }
    // Everything ends in bytes here: decoded float texels are clamped and rounded, so BC6H values
    // above 1 become 255.
    return ReadRect(
        pixels, dataSize, width, height, format, x, y, w, h, colors, contextId,
        [](const ColorRGBAf& c) { return ColorToBytes(c); }, [](const ColorRGBA32& c) { return c; },
        [contextId](const uint8_t* p, TextureFormat f)
        {
            ColorRGBA32 c;
            PixelToColor32(p, f, c, contextId);
            return c;
        });
}

bool WritePixelsRect(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format, int32_t x,
                     int32_t y, int32_t w, int32_t h, size_t colorCount, const ColorRGBAf* colors, int32_t contextId)
{
    // Blocks cannot be changed one pixel at a time, so compressed formats are refused before
    // anything else is looked at. All checks precede the first write, and a refused call leaves
    // the image as it was.
    ORVEX_REPORT_RETURN(!IsAnyCompressedTextureFormat(format), kLogModeError, contextId, false, "%s",
                        kUnsupportedWriteFormat);
    ORVEX_REPORT_RETURN(w >= 1 && h >= 1, kLogModeError, contextId, false, "Width and height must be positive");
    // Both are positive 32-bit values, so the product fits in 64 bits.
    const uint64_t count = uint64_t(w) * uint64_t(h);
    // Capped at the int range as well as at the array length, so an oversized rectangle is refused
    // even if a matching array were claimed.
    ORVEX_REPORT_RETURN(count <= INT32_MAX && count <= colorCount, kLogModeError, contextId, false,
                        "Array size must be at least width*height");
    ORVEX_REPORT_RETURN(RectInside(width, height, x, y, w, h), kLogModeError, contextId, false,
                        "Texture rectangle is out of bounds");
    ORVEX_REPORT_RETURN(HasRectWriter(format), kLogModeError, contextId, false, "%s", kUnsupportedWriteFormat);
    // Missing pixel data returns false without a message, unlike the checks above.
    if (pixels == nullptr || !CheckImageData(dataSize, width, height, format, contextId))
        return false;
    const int64_t bpp = GetBytesFromTextureFormat(format);
    for (int32_t j = 0; j < h; ++j)
    {
        // Colours are packed w to a row. Writing 3 columns at (1, 2) of an image 8 wide puts
        // colour 4, the middle of the second row, at pixel (2, 3), index 26.
        uint8_t* row = pixels + (int64_t(y + j) * width + x) * bpp;
        for (int32_t i = 0; i < w; ++i)
            ColorToPixel(row + i * bpp, colors[int64_t(j) * w + i], format, contextId);
    }
    return true;
}

// Works in place on normal maps that keep x in alpha and y in green, and rebuilds the third
// component from the unit length of a normal. Images that are invalid or not RGBA32 are left
// untouched.
void UnpackNormalMapImage(ImageReference& image)
{
    if (!image.IsValidImage() || image.GetFormat() != kTexFormatRGBA32)
        return;
    for (int32_t row = 0; row < image.GetHeight(); ++row)
    {
        uint8_t* p = image.GetRow(row);
        for (int32_t i = 0; i < image.GetWidth(); ++i, p += 4)
        {
            // Bytes 0 to 255 map to -1 to 1.
            const float nx = static_cast<float>(p[3] / 255.0 * 2.0 - 1.0);
            const float ny = static_cast<float>(p[1] / 255.0 * 2.0 - 1.0);
            const float rest = 1.0f - nx * nx - ny * ny;
            // Rounding or filtering can make x and y longer than a unit vector, and the square
            // root of a negative number is not a number. With both bytes at 255, rest is 1 - 1 - 1
            // = -1 and z becomes 0.
            const int32_t z = rest < 0.0f ? 0 : std::min(int32_t(255.0f * std::sqrt(rest)), 255);
            // Must precede the write of 255 to alpha, which would destroy x. Green already holds y
            // and stays.
            p[0] = p[3];
            p[2] = uint8_t(z);
            p[3] = 255;
        }
    }
}

// Reverses the bytes of each 16-bit pixel, or of each 32-bit channel for ARGBFloat, so the bytes
// 12 34 become 34 12. Running it twice restores the data, so it must be applied exactly once per
// buffer.
void SwapPixelUnitsForByteOrder(uint8_t* data, uint64_t size, TextureFormat format)
{
    if (format == kTexFormatARGB4444 || format == kTexFormatRGB565 || format == kTexFormatRGBA4444)
    {
        // The bound leaves an odd trailing byte alone instead of swapping it with the byte past
        // the end.
        for (uint64_t i = 0; i + 1 < size; i += 2)
            std::swap(data[i], data[i + 1]);
    }
    else if (format == kTexFormatARGBFloat)
    {
        for (uint64_t i = 0; i + 3 < size; i += 4)
        {
            std::swap(data[i], data[i + 3]);
            std::swap(data[i + 1], data[i + 2]);
        }
    }
}

// --- Whole images ----------------------------------------------------------------

bool SetImagePixels(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                    int32_t count, const ColorRGBAf* colors, int32_t contextId)
{
    // Also protects the cast below: a negative count would turn into a huge size_t and pass the
    // array-length check.
    if (count <= 0 || colors == nullptr)
        return false;
    return WritePixelsRect(pixels, dataSize, width, height, format, 0, 0, width, height, size_t(count), colors,
                           contextId);
}

bool SetImagePixels32(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                      int32_t count, const ColorRGBA32* colors, int32_t contextId)
{
    // The count must match exactly here, whereas SetImagePixels accepts a longer array. The
    // product is 64-bit so that large dimensions cannot wrap into a match.
    if (int64_t(count) != int64_t(width) * height)
    {
        ORVEX_REPORT_TEXT(kLogModeError, contextId, "SetPixels32 called with invalid number of pixels in the array");
        return false;
    }
    // Data that is too short returns false without a log entry.
    if (uint64_t(CalculateImageSize(width, height, format)) > dataSize)
        return false;
    // ImageReference takes a mutable pointer, hence the const_cast; the colours serve as the
    // source of the blit.
    ImageReference source(width, height, width * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors));
    ImageReference destination(width, height, int32_t(GetRowBytesFromWidthAndFormat(width, format)), format, pixels);
    // Source and destination have equal size, so the blit converts the format without scaling.
    destination.BlitImage(source);
    return true;
}

bool GetImagePixels(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                    int32_t count, ColorRGBAf* colors, int32_t contextId)
{
    // A longer array is accepted, and the entries after the first width * height are not written.
    if (int64_t(count) < int64_t(width) * height)
    {
        ORVEX_REPORT(kLogModeError, contextId,
                     "GetPixels called with insufficient pixel buffer size (%d), must be at least %dx%d", count, width,
                     height);
        return false;
    }
    return ReadPixelsRect(pixels, dataSize, width, height, format, 0, 0, width, height, colors, contextId);
}

bool GetImagePixels32(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                      int32_t count, ColorRGBA32* colors, int32_t contextId)
{
    // Same rule as in GetImagePixels: the array may be longer than the image but not shorter, and
    // the comparison is made in 64 bits.
    if (int64_t(count) < int64_t(width) * height)
    {
        ORVEX_REPORT(kLogModeError, contextId,
                     "GetPixels32 called with insufficient pixel buffer size (%d), must be at least %dx%d", count,
                     width, height);
        return false;
    }
    return ReadPixels32Rect(pixels, dataSize, width, height, format, 0, 0, width, height, colors, contextId);
}
