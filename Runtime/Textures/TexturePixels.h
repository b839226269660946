#pragma once

// Pixel access by format: one pixel of every uncompressed format to and from a
// float colour (red, green, blue, alpha) or a 32-bit colour (bytes red, green,
// blue, alpha), coordinate wrapping, single-pixel and bilinear reads, and the
// rectangle readers and writer that the texture classes' script calls use
// once they have resolved the image and mip level.
//
// Raw images are `width` x `height` pixels of `format`, rows tightly packed
// (block rows of 4 x 4 blocks for block formats), starting at `pixels`, with
// `dataSize` bytes available from there. Sizes come from game data and
// scripts: every routine here refuses, with an error, an image that needs
// more than dataSize bytes (CalculateImageSize), and touches nothing outside
// the buffers it is given. Empty images read as white and are never written.
//
// Block formats: DXT1, DXT3, DXT5, BC4, BC5, BC6H and BC7 are read by
// decoding only the 4 x 4 blocks a read covers into a temporary buffer
// (label TempAlloc); every other block format cannot be read by pixel.
//
// Failures are logged as errors (with `contextId` as the context object) and
// leave images unchanged. Pure functions over caller buffers; any thread, one
// writer per image.
//
// Where the pieces live (pixel access by format over raw level data):
// Runtime/Textures/TexturePixels.h; mip-level regeneration: TextureMipMaps.h.
// Both take the bytes the caller holds and refuse an image larger than them.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Textures/TextureFormat.h"

class ImageReference;

// One pixel at `pixel` (as many bytes as the format has per pixel). Formats
// without a conversion log the format's message and leave `out` or the pixel
// unwritten.
void PixelToColor(const uint8_t* pixel, TextureFormat format, ColorRGBAf& out, int32_t contextId = 0);
void PixelToColor32(const uint8_t* pixel, TextureFormat format, ColorRGBA32& out, int32_t contextId = 0);
void Color32ToPixel(uint8_t* pixel, ColorRGBA32 color, TextureFormat format, int32_t contextId = 0);
void ColorToPixel(uint8_t* pixel, const ColorRGBAf& color, TextureFormat format, int32_t contextId = 0);

// A coordinate outside [0, size) clamped to the edge or repeated; a size
// below 1 gives 0.
int32_t WrapPixelCoordinate(int64_t coordinate, int32_t size, bool clamp);

// Writes the float colour at the wrapped or clamped coordinates; nothing for
// a view without pixels.
void SetPixelWrapped(ImageReference& image, int32_t x, int32_t y, bool clamp, const ColorRGBAf& color,
                     int32_t contextId = 0);
// The float colour at the wrapped or clamped coordinates. A block format that
// cannot be read by pixel logs its message and gives (1, 1, 1, 1).
ColorRGBAf GetPixelWrapped(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                           bool clamp, int32_t x, int32_t y, int32_t contextId = 0);
// Bilinear filtering at (width x u, height y v), no half-texel offset, the
// four samples wrapped or clamped.
ColorRGBAf SampleImageBilinear(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height,
                               TextureFormat format, bool clamp, float u, float v, int32_t contextId = 0);

// DXT1, DXT3, DXT5, BC6H, BC7, BC4 and BC5.
bool IsPartiallyDecompressibleFormat(TextureFormat format);

// The whole blocks under a rectangle, decoded: RGBAFloat texels for BC6H,
// RGBA32 for the others. Pixel (x + i, y + j) of the rectangle is texel
// (y % blockSize + j) x width + (x % blockSize + i). Owns its temporary
// buffer.
struct DecompressedBlockRect
{
    DecompressedBlockRect() = default;
    ~DecompressedBlockRect();
    DecompressedBlockRect(const DecompressedBlockRect&) = delete;
    DecompressedBlockRect& operator=(const DecompressedBlockRect&) = delete;

    uint8_t* pixels = nullptr;
    int32_t blockSize = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool isFloat = false;
};
// False, with nothing decoded, for a format that is not partially
// decompressible, a rectangle that is empty or not inside the image, or data
// shorter than the image.
bool DecompressBlockRect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                         int32_t x, int32_t y, int32_t rectWidth, int32_t rectHeight, DecompressedBlockRect& out);

// w x h colours from (x, y), row by row from row y upward in memory order,
// into `colors` (room for at least w x h). False, with the failure logged,
// for an empty or out-of-bounds rectangle and a format without a reader.
bool ReadPixelsRect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                    int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBAf* colors, int32_t contextId = 0);
bool ReadPixels32Rect(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                      int32_t x, int32_t y, int32_t w, int32_t h, ColorRGBA32* colors, int32_t contextId = 0);
// Writes w x h of the `colorCount` colours, row by row; false, with the
// failure logged and nothing written, for a block format, an empty
// rectangle, too few colours, a rectangle out of bounds or a format without a
// writer.
bool WritePixelsRect(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format, int32_t x,
                     int32_t y, int32_t w, int32_t h, size_t colorCount, const ColorRGBAf* colors,
                     int32_t contextId = 0);

// An RGBA32 normal map packed with x in alpha and y in green becomes
// (x, y, z, 255) bytes, z rebuilt from x and y; other formats stay as they are.
void UnpackNormalMapImage(ImageReference& image);

// Pixels read in the other byte order: 16-bit formats (ARGB4444, RGB565,
// RGBA4444) swap 16-bit units, ARGBFloat 32-bit units; others stay.
void SwapPixelUnitsForByteOrder(uint8_t* data, uint64_t size, TextureFormat format);

// The whole-image operations of the array and volume textures' script calls
// on one resolved w x h image (a mip of a slice or face). Each fails, logged
// with `contextId`: the 32-bit write needs exactly w x h colours ("SetPixels32
// called with invalid number of pixels in the array"; blitted as RGBA32),
// the reads at least w x h ("GetPixels called with insufficient pixel
// buffer size (%d), must be at least %dx%d" and its GetPixels32 twin).
bool SetImagePixels(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                    int32_t count, const ColorRGBAf* colors, int32_t contextId = 0);
bool SetImagePixels32(uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                      int32_t count, const ColorRGBA32* colors, int32_t contextId = 0);
bool GetImagePixels(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                    int32_t count, ColorRGBAf* colors, int32_t contextId = 0);
bool GetImagePixels32(const uint8_t* pixels, size_t dataSize, int32_t width, int32_t height, TextureFormat format,
                      int32_t count, ColorRGBA32* colors, int32_t contextId = 0);
