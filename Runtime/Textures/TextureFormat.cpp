#include "Runtime/Textures/TextureFormat.h"

#include <algorithm>

namespace
{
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
    return (static_cast<int64_t>(size) + block - 1) / block;
}
} // namespace

bool IsValidTextureFormat(TextureFormat format)
{
    return (format >= 1 && format <= 36) || (format >= 41 && format <= 61);
}

bool IsAnyCompressedTextureFormat(TextureFormat format)
{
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

int32_t GetBytesFromTextureFormat(TextureFormat format)
{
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
    if (width <= 0 || height <= 0)
        return 0;
    const int64_t w = width;
    const int64_t h = height;
    switch (format)
    {
    case 10: case 26: case 35:
        return BlocksOf(width, 4) * BlocksOf(height, 4) * 8;
    case 11: case 12: case 24: case 25: case 27: case 36: case 48: case 54:
        return BlocksOf(width, 4) * BlocksOf(height, 4) * 16;
    case 21:
        return w * h * 2;
    case 30: case 31:
        return (std::max<int64_t>(w, 16) * std::max<int64_t>(h, 8) * 2 + 7) / 8;
    case 32: case 33:
        return (std::max<int64_t>(w, 8) * std::max<int64_t>(h, 8) * 4 + 7) / 8;
    case 34: case 41: case 42: case 45: case 46: case 60:
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 4 + 7) / 8;
    case 43: case 44: case 47: case 61:
        return (std::max<int64_t>(w, 4) * std::max<int64_t>(h, 4) * 8 + 7) / 8;
    case 49: case 55: return BlocksOf(width, 5) * BlocksOf(height, 5) * 16;
    case 50: case 56: return BlocksOf(width, 6) * BlocksOf(height, 6) * 16;
    case 51: case 57: return BlocksOf(width, 8) * BlocksOf(height, 8) * 16;
    case 52: case 58: return BlocksOf(width, 10) * BlocksOf(height, 10) * 16;
    case 53: case 59: return BlocksOf(width, 12) * BlocksOf(height, 12) * 16;
    default:
        return h * w * GetBytesFromTextureFormat(format);
    }
}

bool IsDepthRTFormat(int32_t renderTextureFormat)
{
    return renderTextureFormat == 1 || renderTextureFormat == 3;
}
