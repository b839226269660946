#pragma once

// Images in main memory. ImageReference is a typed, non-owning view on rows of
// pixels (format, width, height, row bytes, first pixel); Image is the owning
// form, which allocates its rows tightly packed with a zeroed 16-byte tail
// (alignment 16, label NewDelete). Row 0 is the first row in memory; texture
// images keep the bottom row of the picture there, and the codecs flip.
//
// Only image formats carry pixels: Alpha8 to BGR24 (1-8), RGBA4444 to
// RGBFloat (13-23) and the blitter's kBlitABGR32. Every constructor drops the
// pixel pointer of any other format or of a non-positive size, and every
// operation on a view without pixels does nothing, so invalid layouts never
// fail loudly.
//
// Copies, conversions and resizes all go through BlitImage: modes 0-2 through
// the image blitter (ImageBlitter.h), mode 3 through the filtered resize
// (ImageResize.h). Any thread; an image is not shared between threads while
// it is written.
//
// Where the pieces live (images in memory): Runtime/Textures/Image.h; the
// blitter and its row kernels: ImageBlitter.h, ImageBlitterKernels.h; the
// filtered resize: ImageResize.h.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "Runtime/Core/Math/Color.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Textures/TextureFormat.h"

// Blit modes: 0 copies and converts the overlapping top-left area without
// scaling; when the sizes differ, 1 scales with point sampling, 2 with
// bilinear filtering and 3 with the filtered resize.
enum ImageBlitMode : int32_t
{
    kImageBlitCopy = 0,
    kImageBlitClosest = 1,
    kImageBlitBilinear = 2,
    kImageBlitFiltered = 3,
};

// True for the formats an image may hold.
bool IsImageFormat(TextureFormat format);

class ImageReference
{
public:
    ImageReference() = default;
    // The pixel pointer survives only for a positive size and an image format.
    ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* pixels);

    TextureFormat GetFormat() const { return m_Format; }
    int32_t GetWidth() const { return m_Width; }
    int32_t GetHeight() const { return m_Height; }
    int32_t GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetData() { return m_Pixels; }
    const uint8_t* GetData() const { return m_Pixels; }
    uint8_t* GetRow(int32_t y) { return m_Pixels + static_cast<ptrdiff_t>(m_RowBytes) * y; }
    const uint8_t* GetRow(int32_t y) const { return m_Pixels + static_cast<ptrdiff_t>(m_RowBytes) * y; }
    // Row bytes x height.
    size_t GetDataSize() const { return m_Pixels != nullptr ? size_t(m_RowBytes) * size_t(m_Height) : 0; }

    bool IsValidImage() const;

    // A view on the part inside the rectangle; a negative x or y moves the
    // rectangle to the edge without shortening it.
    ImageReference ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const;
    // This image is the destination. Nothing for a side without pixels or a
    // mode outside 0-3.
    void BlitImage(const ImageReference& source, int32_t mode = kImageBlitCopy);
    // Mode-0 copy with the source's first pixel at (x, y), clipped to both.
    void BlitImageAt(int32_t x, int32_t y, const ImageReference& source);
    void FlipImageY();
    // Colour bytes red, green, blue, alpha; mask bit 0 writes the colour
    // channels, bit 1 alpha. Half and float images are refused with an error.
    void ClearImage(ColorRGBA32 color, int32_t channelMask);

protected:
    TextureFormat m_Format = kTexFormatUnknown;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    int32_t m_RowBytes = 0;
    uint8_t* m_Pixels = nullptr;
};

class Image : public ImageReference
{
public:
    Image() = default;
    // Uninitialised pixels (zeroed tail) when the layout is valid, else none.
    Image(int32_t width, int32_t height, TextureFormat format);
    // The same, filled by a mode-0 blit from the given pixels when not null.
    Image(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, const void* pixels);
    ~Image();
    Image(Image&& other) noexcept;
    Image& operator=(Image&& other) noexcept;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Changes the layout; the contents are not carried over. Keeps the
    // storage when it is large enough (exactSize false) or exactly as large
    // (exactSize true), measured as row bytes x height + one pixel.
    void ReformatImage(int32_t width, int32_t height, TextureFormat format, bool exactSize = false);
    // Takes the source's layout and contents (nothing when it is this image).
    void SetImage(const ImageReference& source, bool exactSize = false);
    // New storage of the new layout filled from the current contents with the
    // given blit mode; modes outside 0-3 leave the new pixels uninitialised.
    void ConvertImage(int32_t width, int32_t height, TextureFormat format, int32_t mode);
    void ConvertFrom(const ImageReference& source, int32_t width, int32_t height, TextureFormat format, int32_t mode);

private:
    void Allocate();
    void Free();
};

// Converts `count` pixels: a byte copy for equal formats, else a mode-0 blit
// of two one-row images.
void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat,
                   int32_t count);
// The top-left validWidth x validHeight pixels are valid; the rest of each of
// those rows repeats its last valid pixel, later rows repeat row
// validHeight - 1 (and its last valid pixel beyond validWidth).
void PadImageBorder(ImageReference& image, int32_t validWidth, int32_t validHeight);
// Decodes RGBM pixels in place: each colour channel times alpha times
// `range` (rounded, at most 255), then alpha 255. Four-byte images only
// (RGBA32, ARGB32, BGRA32); other formats are left as they are.
void DecodeRGBMImage(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format,
                     float range);
// Writes each 4x4 block of a tightly packed DXT1 image as a DXT5 block (an
// opaque alpha block, then the colour block); destination block rows are the
// returned pitch apart, ((destinationWidth + 3) / 4) x 16 bytes.
int32_t ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                                int32_t destinationWidth);
// Bytes of one mip level: the image size of max(width >> level, 1) x
// max(height >> level, 1).
int64_t CalculateMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t mipLevel);

// Image files in memory. The files get the image's last row first (images
// keep the bottom row of the picture first). Each returns true when bytes
// were written; `out` is cleared first except for the EXR encoder, which
// inserts its file ahead of what `out` holds.
//
// PNG: 8-bit RGBA when the format has alpha (converted to RGBA32 first),
// else 8-bit RGB (converted to RGB24); zlib level 1, no interlace.
bool EncodeImageToPNG(const ImageReference& image, std::vector<uint8_t>& out);
// JPEG of the image converted to RGB24, at `quality` (1-100).
bool EncodeImageToJPG(const ImageReference& image, std::vector<uint8_t>& out, int32_t quality);
// The PNG written to `path`; false when encoding or writing fails.
bool WriteImageToPNGFile(const ImageReference& image, const CoreString& path);

// EXR flags: float channels (else half), then one compression, ZIP before
// RLE before PIZ (none without any).
enum EXREncodeFlags : uint32_t
{
    kEXRFloat = 1,
    kEXRCompressZIP = 2,
    kEXRCompressRLE = 4,
    kEXRCompressPIZ = 8,
};
// EXR of the image as float planes: channels A, B, G, R for formats with
// alpha (converted to RGBAFloat unless already RGBAFloat), B, G, R otherwise
// (RGBFloat kept as it is, others converted to it).
bool EncodeImageToEXR(const ImageReference& image, std::vector<uint8_t>& out, uint32_t flags);
