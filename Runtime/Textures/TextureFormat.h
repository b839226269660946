#pragma once

// The pixel-layout id of every texture, image and upload. The id is stored in
// serialized data and indexes the device capabilities' per-format tables, so
// the numbers never change. Valid ids are 1-36 and 41-61; 0, 37-40 and
// everything above 61 are invalid. Pure functions, any thread.

#include <cstdint>

enum TextureFormat : int32_t
{
    kTexFormatUnknown = 0,
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatBGR24 = 8,
    kTexFormatR16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatBGRA32 = 14,
    kTexFormatRHalf = 15,
    kTexFormatRGHalf = 16,
    kTexFormatRGBAHalf = 17,
    kTexFormatRFloat = 18,
    kTexFormatRGFloat = 19,
    kTexFormatRGBAFloat = 20,
    kTexFormatTwoBytesPacked = 21, // two bytes per pixel, no pixel access
    kTexFormatRGB9e5Float = 22,
    kTexFormatRGBFloat = 23,
    kTexFormatBC6H = 24,
    kTexFormatBC7 = 25,
    kTexFormatBC4 = 26,
    kTexFormatBC5 = 27,
    kTexFormatDXT1Crunched = 28,
    kTexFormatDXT5Crunched = 29,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatEAC_R = 41,
    kTexFormatEAC_R_SIGNED = 42,
    kTexFormatEAC_RG = 43,
    kTexFormatEAC_RG_SIGNED = 44,
    kTexFormatETC2_RGB = 45,
    kTexFormatETC2_RGBA1 = 46,
    kTexFormatETC2_RGBA8 = 47,
    kTexFormatASTC_RGB_4x4 = 48,
    kTexFormatASTC_RGB_5x5 = 49,
    kTexFormatASTC_RGB_6x6 = 50,
    kTexFormatASTC_RGB_8x8 = 51,
    kTexFormatASTC_RGB_10x10 = 52,
    kTexFormatASTC_RGB_12x12 = 53,
    kTexFormatASTC_RGBA_4x4 = 54,
    kTexFormatASTC_RGBA_5x5 = 55,
    kTexFormatASTC_RGBA_6x6 = 56,
    kTexFormatASTC_RGBA_8x8 = 57,
    kTexFormatASTC_RGBA_10x10 = 58,
    kTexFormatASTC_RGBA_12x12 = 59,
    kTexFormatBlock4bpp = 60, // sized like a block format, not in the compressed group
    kTexFormatBlock8bpp = 61,

    kTexFormatLast = kTexFormatBlock8bpp,
    // A stored 2D-texture id of -1 means "not yet set" and reads as ARGB32.
    kTexFormatNotSet = -1,
};

bool IsValidTextureFormat(TextureFormat format);
bool IsAnyCompressedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);

// Bytes per pixel of the uncompressed formats; 0 for id 0, every block format
// and every id outside 0-61.
int32_t GetBytesFromTextureFormat(TextureFormat format);
// 0 for compressed formats, else GetBytesFromTextureFormat.
int32_t GetUncompressedBytesPerPixel(TextureFormat format);
// width x bytes per pixel, in 64 bits.
int64_t GetRowBytesFromWidthAndFormat(int32_t width, TextureFormat format);

// Bytes of one image of the given size; 0 when either dimension is not
// positive and for the crunched formats (their sizes come from stored data).
// 64-bit so that a 16384 x 16384 RGBAFloat image (4 GiB) does not wrap.
int64_t CalculateImageSize(int32_t width, int32_t height, TextureFormat format);

// Render-texture formats 1 (depth) and 3 (shadow map) hold depth.
bool IsDepthRTFormat(int32_t renderTextureFormat);
