/*
 * Answers questions about texture formats by their numeric id: their kind, the bytes an image or
 * mip chain takes, the sizes a device accepts. The size functions build on one another:
 * CalculateMipChainSize sums CalculateImageSize over the levels, and CubeSizeOfFace searches over
 * that sum. Block formats have 0 in the byte table and get their size from the switch in
 * CalculateImageSize. The switches and range tests are independent, so a new format id must be
 * entered in each one that should know it.
 */
#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Math/PowerOfTwo.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"

namespace
{
// The position is the format id, so an entry dropped or moved would shift all that follow.
// Elements without an initialiser are 0.
constexpr int32_t kBytesPerPixel[kTexFormatLast + 1] = {
    0,  // 0 unknown
    1,  // Alpha8
    2,  // ARGB4444
    3,  // RGB24
    4,  // RGBA32
    4,  // ARGB32
    16, // ARGBFloat
    2,  // RGB565
    3,  // BGR24
    2,  // R16
    0,  0, 0, // DXT1, DXT3, DXT5
    2,  // RGBA4444
    4,  // BGRA32
    2,  // RHalf
    4,  // RGHalf
    8,  // RGBAHalf
    4,  // RFloat
    8,  // RGFloat
    16, // RGBAFloat
    2,  // two bytes packed
    4,  // RGB9e5Float
    12, // RGBFloat
    // 24-61: block formats and invalid ids
};

int64_t BlocksOf(int32_t size, int32_t block)
{
    // Rounds up, 5 pixels in blocks of 4 giving 2, and 0 pixels giving 0. Widening first keeps the
    // addition from overflowing for sizes near the int32 limit.
    return (static_cast<int64_t>(size) + block - 1) / block;
}

// ASTC footprints of the copy rule; the 4x4 ASTC formats count as 4.
int32_t CopyBlockWidth(TextureFormat format)
{
    switch (format)
    {
    case 49: case 55: return 5;
    case 50: case 56: return 6;
    case 51: case 57: return 8;
    case 52: case 58: return 10;
    case 53: case 59: return 12;
    default: return 4;
    }
}

int32_t CopyBlockBytes(TextureFormat format)
{
    switch (format)
    {
    // Anything not listed counts as 16 bytes, so a new format with 8-byte blocks has to be added
    // here.
    case 10: case 26: case 34: case 35: case 41: case 42: case 45: case 46:
        return 8;
    default:
        return 16;
    }
}
} // namespace

bool IsValidTextureFormat(TextureFormat format)
{
    // Ids 37 to 40 are a gap in the numbering, and 0 is not valid either.
    return (format >= 1 && format <= 36) || (format >= 41 && format <= 61);
}

bool IsAnyCompressedTextureFormat(TextureFormat format)
{
    // Ids 60 and 61 answer false, so tests built on this one, such as
    // IsUnsupportedCompressedFormat, do not cover them.
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= 24 && format <= 36) ||
           (format >= 41 && format <= 59);
}

bool HasAlphaTextureFormat(TextureFormat format)
{
    switch (format)
    {
    case 1: case 2: case 4: case 5: case 6: case 9: case 11: case 12: case 13: case 14: case 17: case 20:
    case 25: case 29: case 31: case 33: case 36: case 46: case 47: case 61:
        return true;
    default:
        return format >= 54 && format <= 59;
    }
}

bool IsBC4BC5TextureFormat(TextureFormat format)
{
    return format == kTexFormatBC4 || format == kTexFormatBC5;
}

bool IsBC6HBC7TextureFormat(TextureFormat format)
{
    return format == kTexFormatBC6H || format == kTexFormatBC7;
}

bool IsCrunchTextureFormat(TextureFormat format)
{
    return format == kTexFormatDXT1Crunched || format == kTexFormatDXT5Crunched;
}

bool IsATCTextureFormat(TextureFormat format)
{
    return format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8;
}

bool IsExtendedBlockTextureFormat(TextureFormat format)
{
    return format == kTexFormatBlock4bpp || format == kTexFormatBlock8bpp;
}

bool IsHalfTextureFormat(TextureFormat format)
{
    return format >= kTexFormatRHalf && format <= kTexFormatRGBAHalf;
}

bool IsFloatTextureFormat(TextureFormat format)
{
    return format == kTexFormatARGBFloat || (format >= kTexFormatRFloat && format <= kTexFormatRGBAFloat) ||
           format == kTexFormatRGBFloat;
}

bool IsHDRTextureFormat(TextureFormat format)
{
    // The half and float ids, 15 to 20, lie side by side, so one range takes both. RGB9e5 and BC6H
    // count as HDR although neither the half nor the float test accepts them.
    return format == kTexFormatARGBFloat || (format >= kTexFormatRHalf && format <= kTexFormatRGBAFloat) ||
           format == kTexFormatRGB9e5Float || format == kTexFormatRGBFloat || format == kTexFormatBC6H;
}

int32_t GetBytesFromTextureFormat(TextureFormat format)
{
    // Guards the table lookup. An id inside the range but without a per-pixel size still returns
    // 0.
    if (format < 0 || format > kTexFormatLast)
        return 0;
    return kBytesPerPixel[format];
}

int32_t GetUncompressedBytesPerPixel(TextureFormat format)
{
    return IsAnyCompressedTextureFormat(format) ? 0 : GetBytesFromTextureFormat(format);
}

int64_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format)
{
    return static_cast<int64_t>(width) * GetBytesFromTextureFormat(format);
}

int64_t CalculateImageSize(int32_t width, int32_t height, TextureFormat format)
{
    // Needed ahead of the minimum sizes below, which would otherwise give an empty image some
    // bytes.
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = width;
    const int64_t h = height;
    switch (format)
    {
    case 10: case 26: case 35:
        // Partial blocks count whole: 5 x 5 pixels are 2 x 2 blocks, here 32 bytes.
        return BlocksOf(width, 4) * BlocksOf(height, 4) * 8;
    case 11: case 12: case 24: case 25: case 27: case 36: case 48: case 54:
        return BlocksOf(width, 4) * BlocksOf(height, 4) * 16;
    case 21:
        return w * h * 2;
    case 30: case 31:
        // Small images are raised to a minimum of 16 x 8 pixels at 2 bits each: 4 x 4 takes (128 x
        // 2 + 7) / 8 = 32 bytes. The next case does the same with 8 x 8 at 4 bits.
        return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
    case 32: case 33:
        return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
    case 34: case 41: case 42: case 45: case 46: case 60:
        // At least 4 x 4 pixels at 4 bits, so a 1 x 1 level still takes 8 bytes.
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) / 8;
    case 43: case 44: case 47: case 61:
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 8 + 7) / 8;
    case 49: case 55: return BlocksOf(width, 5) * BlocksOf(height, 5) * 16;
    case 50: case 56: return BlocksOf(width, 6) * BlocksOf(height, 6) * 16;
    case 51: case 57: return BlocksOf(width, 8) * BlocksOf(height, 8) * 16;
    case 52: case 58: return BlocksOf(width, 10) * BlocksOf(height, 10) * 16;
    case 53: case 59: return BlocksOf(width, 12) * BlocksOf(height, 12) * 16;
    default:
        // Crunched formats 28 and 29 end up here and give 0, their table entry; their real size
        // depends on the stream.
        return h * w * GetBytesFromTextureFormat(format);
    }
}

int32_t GetTextureFormatBlockSize(TextureFormat format)
{
    // Includes the crunched ids 28 and 29. Ids 30 to 33 and 48 to 59 answer 1, so
    // GetTextureSizeForDevice does no block rounding for them.
    if ((format >= 10 && format <= 12) || (format >= 24 && format <= 29) || (format >= 34 && format <= 36) ||
        (format >= 41 && format <= 47))
        return 4;
    return 1;
}

int32_t GetMinimumMipSizeForFormat(TextureFormat format)
{
    if (format == 30 || format == 31)
        return 16;
    if (format == 32 || format == 33 || format == 60 || format == 61)
        return 8;
    // Unlike in GetTextureFormatBlockSize, the crunched ids 28 and 29 are not in these ranges and
    // answer 1.
    if ((format >= 34 && format <= 36) || (format >= 41 && format <= 47) || (format >= 10 && format <= 12) ||
        (format >= 24 && format <= 27))
        return 4;
    return 1;
}

int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth)
{
    const int32_t largest = std::max({width, height, depth});
    if (largest <= 0)
        return 0;
    // Counts the halvings of the largest side down to 1, plus the top level: 300 gives 9 levels
    // (300, 150, 75, 37, 18, 9, 4, 2, 1).
    int32_t count = 1;
    for (uint32_t v = static_cast<uint32_t>(largest); v > 1; v >>= 1)
        ++count;
    return count;
}

int64_t CalculateMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t count)
{
    if (width <= 0 || height <= 0 || count < 1)
        return 0;
    int64_t total = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        // Past 31 halvings every level is 1 x 1; shifting further is undefined.
        const int32_t shift = std::min(i, 31);
        // Each side stops at 1 on its own: 8 x 2 goes on to 4 x 1, 2 x 1 and 1 x 1, which in DXT1
        // takes 16 + 8 + 8 + 8 = 40 bytes.
        total += CalculateImageSize(std::max(1, width >> shift), std::max(1, height >> shift), format);
    }
    return total;
}

int32_t CubeSizeOfFace(size_t faceBytes, TextureFormat format, int32_t mips)
{
    int32_t low = 1;
    int32_t high = 16384;
    // Finds the smallest side from 1 to 16384 whose chain takes at least faceBytes. Halving the
    // range works because a chain never gets smaller as the side grows.
    while (low < high)
    {
        const int32_t middle = low + (high - low) / 2;
        if (CalculateMipChainSize(middle, middle, format, mips) < static_cast<int64_t>(faceBytes))
            low = middle + 1;
        else
            high = middle;
    }
    // The search may stop at a larger chain, so only an exact match counts: in RGBA32 with 2
    // levels, 80 bytes give side 4 (64 + 16), while 81 give 0. Where several sides take the same
    // bytes, the smallest is the answer.
    return CalculateMipChainSize(low, low, format, mips) == static_cast<int64_t>(faceBytes) ? low : 0;
}

int64_t CalculateFullMipChainSize(int32_t width, int32_t height, TextureFormat format)
{
    return CalculateMipChainSize(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

bool HasNPOTSupport(bool hasMipMaps, const GraphicsCaps& caps)
{
    // Level 1 covers only textures without mipmaps, level 2 covers both kinds.
    return hasMipMaps ? caps.npotSupport == 2 : caps.npotSupport > 0;
}

int32_t GetTextureSizeForDevice(int32_t size, bool hasMipMaps, TextureFormat format, const GraphicsCaps& caps)
{
    const int32_t block = GetTextureFormatBlockSize(format);
    // Rounds up to whole blocks first: a DXT1 side of 130 becomes 132, and 256 where a power of
    // two is required.
    int32_t result = (size + block - 1) / block * block;
    // Has to come before the general test: at npotSupport 1 a texture without mipmaps would return
    // there with its size unchanged, even on a device that wants powers of two for compressed
    // formats.
    if (IsAnyCompressedTextureFormat(format) && caps.npotSupport <= 1 && caps.compressedTexturesNeedPOT)
        result = NextPowerOfTwo(result);
    if (HasNPOTSupport(hasMipMaps, caps))
        return result;
    return NextPowerOfTwo(result);
}

bool IsUnsupportedCompressedFormat(TextureFormat format, const GraphicsCaps& caps)
{
    // Also keeps the array index below within the compressed ids, 10 to 59, so an id out of range
    // never reaches the lookup.
    if (!IsAnyCompressedTextureFormat(format))
        return false;
    return !caps.supportsTextureFormat[format];
}

void WarnTextureFormatDecompressed(TextureFormat format)
{
    const char* group = nullptr;
    if (format >= 10 && format <= 12)
        group = "DXT";
    else if (format >= 30 && format <= 33)
        group = "PVRTC";
    else if (format == 34)
        group = "ETC";
    else if (IsATCTextureFormat(format))
        group = "ATC";
    else if (format >= 41 && format <= 44)
        group = "EAC";
    else if (format >= 45 && format <= 47)
        group = "ETC2";
    else if (format >= 48 && format <= 59)
        group = "ASTC";
    else if (IsCrunchTextureFormat(format))
        group = "Crunch";
    else if (IsBC4BC5TextureFormat(format))
        group = "BC4/BC5";
    else if (IsBC6HBC7TextureFormat(format))
        group = "BC6H/BC7";
    // A format that none of the tests above recognises is reported by its number.
    if (group != nullptr)
        ConsolePrintf("WARNING: %s texture format is not supported, decompressing texture\n", group);
    else
        ConsolePrintf("WARNING: Compressed texture format (%d) is not supported, decompressing texture\n",
                      static_cast<int>(format));
}

void CopyBlockCompressedImage(TextureFormat format, const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                              uint8_t* dst, int32_t dstWidth, int32_t dstHeight, bool clear)
{
    // One footprint serves width and height, so this holds for square blocks only.
    const int32_t blockWidth = CopyBlockWidth(format);
    const size_t blockBytes = static_cast<size_t>(CopyBlockBytes(format));
    // Negative sizes count as empty images.
    const int64_t srcAcross = BlocksOf(std::max(srcWidth, 0), blockWidth);
    const int64_t srcDown = BlocksOf(std::max(srcHeight, 0), blockWidth);
    const int64_t dstAcross = BlocksOf(std::max(dstWidth, 0), blockWidth);
    const int64_t dstDown = BlocksOf(std::max(dstHeight, 0), blockWidth);
    ORVEX_ASSERT(srcAcross <= dstAcross && srcDown <= dstDown, "the destination is smaller than the source");
    // Repeats the asserted condition, so where execution goes on past the assert nothing is copied
    // rather than written beyond the destination.
    if (srcAcross > dstAcross || srcDown > dstDown)
        return;
    const size_t srcRow = static_cast<size_t>(srcAcross) * blockBytes;
    const size_t dstRow = static_cast<size_t>(dstAcross) * blockBytes;
    for (int64_t row = 0; row < srcDown; ++row)
    {
        // Source rows land at the left of wider destination rows. For DXT1, 10 x 10 into 16 x 16
        // copies three rows of 24 bytes to rows 32 bytes apart; with `clear`, the 8 bytes after
        // each and the fourth row become 0. The two buffers must not overlap, as memcpy requires.
        uint8_t* out = dst + static_cast<size_t>(row) * dstRow;
        std::memcpy(out, src + static_cast<size_t>(row) * srcRow, srcRow);
        if (clear)
            std::memset(out + srcRow, 0, dstRow - srcRow);
    }
    // Clears the block rows below the source in one call, which works because destination rows
    // follow each other without gaps.
    if (clear && dstDown > srcDown)
        std::memset(dst + static_cast<size_t>(srcDown) * dstRow, 0, static_cast<size_t>(dstDown - srcDown) * dstRow);
}

bool IsReadPixelsTextureFormat(TextureFormat format, int32_t rendererID)
{
    switch (format)
    {
    case kTexFormatRGB24: case kTexFormatRGBA32: case kTexFormatARGB32: case kTexFormatARGBFloat:
    case kTexFormatRGBAHalf: case kTexFormatRGBAFloat:
        return true;
    case kTexFormatAlpha8:
        // Alpha8 is the one format whose answer depends on the renderer.
        return rendererID == 8 || rendererID == 11 || rendererID == 16;
    default:
        return false;
    }
}

bool IsRenderTextureFormatInFloatDepthSet(int32_t renderTextureFormat)
{
    // These ids are render texture formats, numbered apart from TextureFormat. The parameter is a
    // plain integer, so the compiler does not catch a mix-up.
    switch (renderTextureFormat)
    {
    case 1: case 2: case 3: case 11: case 12: case 13: case 14: case 15: case 22:
        return true;
    default:
        return false;
    }
}

bool IsDepthRTFormat(int32_t renderTextureFormat)
{
    // Both ids are also in the set above, so a depth format answers true to both functions.
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}
