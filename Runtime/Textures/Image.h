#pragma once

// Owning images in the two byte formats the player's shell reads and writes
// (cursor pixels, screen captures), their resampling with format conversion
// and their PNG encoding. Rows are stored top row first; the caller decides
// what "top" means. Any thread; an image is not shared between threads while
// it is written.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Textures/TextureFormat.h"

// Bytes per pixel of a format; 0 for formats images cannot hold.
int32_t GetBytesPerPixel(TextureFormat format);

class Image
{
public:
    Image() = default;
    // Zero-filled pixels; an unknown format or a non-positive size gives an
    // image without pixels.
    Image(int32_t width, int32_t height, TextureFormat format);

    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    TextureFormat GetFormat() const { return m_Format; }
    bool HasPixels() const { return !m_Data.empty(); }
    size_t GetRowBytes() const { return static_cast<size_t>(m_Width) * GetBytesPerPixel(m_Format); }
    uint8_t* GetRow(int32_t y) { return m_Data.data() + GetRowBytes() * static_cast<size_t>(y); }
    const uint8_t* GetRow(int32_t y) const { return m_Data.data() + GetRowBytes() * static_cast<size_t>(y); }
    uint8_t* GetData() { return m_Data.data(); }
    const uint8_t* GetData() const { return m_Data.data(); }
    size_t GetDataSize() const { return m_Data.size(); }

private:
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    TextureFormat m_Format = kTexFormatUnknown;
    std::vector<uint8_t> m_Data;
};

// Blit modes: 0 copies the overlapping corner without resampling, 1 samples
// the nearest source pixel, 2 filters bilinearly. Converts the format on the
// way (RGB24 reads as opaque, alpha is dropped for RGB24). Nothing happens when
// either image has no pixels.
enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,
    kImageBlitClosest = 1,
    kImageBlitBilinear = 2,
};
void BlitImage(const Image& source, Image& destination, ImageBlitMode mode);

// The image as a PNG file in memory: RGB24 as 8-bit RGB, RGBA32 as 8-bit RGBA,
// first row on top. False (and `out` empty) for an image without pixels or
// when the encoder fails.
bool EncodeImageToPNG(const Image& image, std::vector<uint8_t>& out);
