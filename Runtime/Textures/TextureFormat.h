#pragma once

// The pixel-layout id of every texture, image and upload. The id is stored in
// serialized data and indexes the device capabilities' per-format tables, so
// the numbers never change. Valid ids are 1-36 and 41-61; 0, 37-40 and
// everything above 61 are invalid.
//
// Everything here is a pure function of its arguments, callable from any
// thread. The few rules that depend on the device (size rounding, which
// compressed formats must be decoded before upload) take the capabilities as
// a value and default to the current device's record. Sizes are 64-bit: a
// 16384 x 16384 RGBAFloat image alone is 4 GiB.
//
// Where the pieces live (texture formats and their size and device rules):
// Runtime/Textures/TextureFormat.h (capabilities passed as values, defaulting
// to the current device's record); CPU block decoders: TextureDecompression.h;
// run-time DXT compression: DXTCompression.h (stb_dxt); decrunching:
// TextureDecrunch.h over the container decoder
// Runtime/Textures/Crunch/CrunchDecoder.h, inside orvex_textures. The crunched
// container is our own (tools/crunch-pack writes it): crunched data of real
// games does not decode here; it fails with "Failed getting crunch texture
// info." and the texture keeps its data.

#include <cstddef>
#include <cstdint>

struct GraphicsCaps;
GraphicsCaps& GetGraphicsCaps();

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
// The block-compressed group: 10-12, 24-36 and 41-59 (not 60 and 61, which
// are only sized like block formats).
bool IsAnyCompressedTextureFormat(TextureFormat format);
bool HasAlphaTextureFormat(TextureFormat format);
bool IsBC4BC5TextureFormat(TextureFormat format);
bool IsBC6HBC7TextureFormat(TextureFormat format);
bool IsCrunchTextureFormat(TextureFormat format);
bool IsATCTextureFormat(TextureFormat format);
bool IsExtendedBlockTextureFormat(TextureFormat format);
bool IsHalfTextureFormat(TextureFormat format);
bool IsFloatTextureFormat(TextureFormat format);
// The formats the EXR encoder accepts as high dynamic range.
bool IsHDRTextureFormat(TextureFormat format);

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

// Rounding unit of a dimension on the device: 4 for the 4x4 block formats
// whose data the device takes in whole blocks, 1 for the rest (PVRTC, ASTC,
// 60, 61 and uncompressed formats).
int32_t GetTextureFormatBlockSize(TextureFormat format);
// The smallest dimension a mip level of the format occupies in memory.
int32_t GetMinimumMipSizeForFormat(TextureFormat format);

// 1 + floor(log2(max(width, height, depth))); 0 when all three are 0.
int32_t CalculateMipMapCount3D(int32_t width, int32_t height, int32_t depth);
// Bytes of levels 0 .. count - 1, level i being max(1, width >> i) x
// max(1, height >> i); also the offset of level `count` inside a chain. 0 when
// a dimension is 0 or count is below 1.
int64_t CalculateMipChainSize(int32_t width, int32_t height, TextureFormat format, int32_t count);
int64_t CalculateFullMipChainSize(int32_t width, int32_t height, TextureFormat format);
// The largest cube size (1 .. 16383) whose chain of `mips` levels of the
// format takes exactly `faceBytes`, the bytes of one face; 0 for none. The
// devices' cube uploads are given a face's bytes, not its size.
int32_t CalculateCubeSizeOfFace(size_t faceBytes, TextureFormat format, int32_t mips);

// Whether the device can take a non-power-of-two size: NPOT level 2 when mips
// are wanted, above 0 otherwise.
bool HasNPOTSupport(bool hasMipMaps, const GraphicsCaps& caps = GetGraphicsCaps());
// The size the device texture gets for one data dimension: rounded up to the
// block size, to a power of two for compressed formats on devices that need
// it, and to a power of two where the device lacks NPOT support.
int32_t GetTextureSizeForDevice(int32_t size, bool hasMipMaps, TextureFormat format,
                                const GraphicsCaps& caps = GetGraphicsCaps());
// A compressed format the device does not list: its data is decoded in
// software before upload.
bool IsUnsupportedCompressedFormat(TextureFormat format, const GraphicsCaps& caps = GetGraphicsCaps());
// Prints the format group's "not supported, decompressing" line to the
// console (not the log).
void WarnTextureFormatDecompressed(TextureFormat format);

// Copies a block-compressed image into a larger one, row of blocks by row of
// blocks; with `clear` the destination blocks the source does not cover are
// zeroed. The destination must be at least as large as the source.
void CopyBlockCompressedImage(TextureFormat format, const uint8_t* src, int32_t srcWidth, int32_t srcHeight,
                              uint8_t* dst, int32_t dstWidth, int32_t dstHeight, bool clear);

// Formats a render target can be read back into; Alpha8 only on the renderers
// that can (ids 8, 11 and 16).
bool IsReadPixelsTextureFormat(TextureFormat format, int32_t rendererID);
// The render-texture formats (ids of the render-texture format enumeration)
// that the render loops treat as float or depth targets.
bool IsRenderTextureFormatInFloatDepthSet(int32_t renderTextureFormat);
// Render-texture formats 1 (depth) and 3 (shadow map) hold depth.
bool IsDepthRTFormat(int32_t renderTextureFormat);
