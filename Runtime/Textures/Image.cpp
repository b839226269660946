/*
 * Implements pixel views, images that own their storage, and helpers for raw pixel buffers. Image
 * contents are copied, converted and scaled through ImageReference::BlitImage, which rejects
 * invalid views and modes before it picks the blitter or the filtered resize; the clipping and
 * converting methods lean on that check. Image adds ownership to the view's fields: Allocate, Free
 * and the move operations see to it that one Image at a time is responsible for a block of
 * storage. A layout that cannot hold pixels ends with a null m_Pixels.
 */
#include "Runtime/Textures/Image.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <utility>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Textures/ImageBlitter.h"
#include "Runtime/Textures/ImageResize.h"

namespace
{
constexpr size_t kImageTailBytes = 16;

// The product is formed in 64 bits, so a huge width is rejected instead of wrapping to a small row
// size that would lead to an undersized allocation.
bool IsValidLayout(int32_t width, int32_t height, TextureFormat format)
{
    return width > 0 && height > 0 && format > 0 && IsImageFormat(format) &&
           int64_t(width) * GetBlitterBytesPerPixel(format) <= INT32_MAX;
}

int32_t RowBytesOf(int32_t width, TextureFormat format)
{
    const int64_t bytes = int64_t(width) * GetBlitterBytesPerPixel(format);
    return bytes > 0 && bytes <= INT32_MAX ? int32_t(bytes) : 0;
}

int32_t MipDimension(int32_t size, int32_t level)
{
    // The clamp keeps the shift count within 0 to 31, as shifting a 32-bit value further is
    // undefined. A size of 5 gives 2 at level 1, and 0 raised to 1 at level 3.
    return std::max(size >> std::clamp(level, 0, 31), 1);
}
} // namespace

bool IsImageFormat(TextureFormat format)
{
    return (format >= kTexFormatAlpha8 && format <= kTexFormatBGR24) ||
           (format >= kTexFormatRGBA4444 && format <= kTexFormatRGBFloat) || format == kBlitABGR32;
}

// ---- ImageReference ----

ImageReference::ImageReference(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, void* pixels)
    : m_Format(format), m_Width(width), m_Height(height), m_RowBytes(rowBytes),
      m_Pixels(width > 0 && height > 0 && format > 0 && IsImageFormat(format) ? static_cast<uint8_t*>(pixels) : nullptr)
{
}

bool ImageReference::IsValidImage() const
{
    return m_Pixels != nullptr && m_Width > 0 && m_Height > 0 && m_Format > 0 && IsImageFormat(m_Format);
}

// The result shares this view's pixels and row pitch, so it must not outlive them. In an image 10
// wide, x = 8 with width 5 gives 2 columns, while x = -2 with width 5 gives columns 0 to 4. A
// rectangle wholly past the right or bottom edge ends with size 0, for which the constructor drops
// the pointer.
ImageReference ImageReference::ClipImage(int32_t x, int32_t y, int32_t width, int32_t height) const
{
    if (m_Pixels == nullptr)
        return ImageReference(0, 0, 0, m_Format, nullptr);
    const int64_t x0 = x < 0 ? 0 : std::min(x, m_Width);
    const int64_t y0 = y < 0 ? 0 : std::min(y, m_Height);
    const int64_t x1 = x0 + width < m_Width ? x0 + width : m_Width;
    const int64_t y1 = y0 + height < m_Height ? y0 + height : m_Height;
    const int32_t clippedWidth = int32_t(std::max<int64_t>(x1 - x0, 0));
    const int32_t clippedHeight = int32_t(std::max<int64_t>(y1 - y0, 0));
    uint8_t* start = m_Pixels + y0 * m_RowBytes + x0 * GetBlitterBytesPerPixel(m_Format);
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, m_Format, start);
}

void ImageReference::BlitImage(const ImageReference& source, int32_t mode)
{
    if (!IsValidImage() || !source.IsValidImage() || mode < 0 || mode > kImageBlitFiltered)
        return;
    if (mode == kImageBlitFiltered)
        ResizeImageFiltered(source, *this);
    else
        BlitImagePixels(source, *this, mode);
}

// The overlap is worked out here because ClipImage would shift a negative origin without
// shortening the rectangle. With x = -2, a source 5 wide and a destination 10 wide, right is 3 and
// left is 0, so 3 columns are copied, starting at source column 2. The 64-bit sums keep large
// offsets from overflowing.
void ImageReference::BlitImageAt(int32_t x, int32_t y, const ImageReference& source)
{
    const int64_t right = std::min<int64_t>(int64_t(source.GetWidth()) + x, m_Width);
    const int64_t bottom = std::min<int64_t>(int64_t(source.GetHeight()) + y, m_Height);
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    const int64_t width = std::max<int64_t>(right - left, 0);
    const int64_t height = std::max<int64_t>(bottom - top, 0);
    if (width == 0 || height == 0)
        return;
    ImageReference destination = ClipImage(left, top, int32_t(width), int32_t(height));
    const ImageReference from =
        source.ClipImage(int32_t(int64_t(left) - x), int32_t(int64_t(top) - y), int32_t(width), int32_t(height));
    destination.BlitImage(from, kImageBlitCopy);
}

void ImageReference::FlipImageY()
{
    if (IsValidImage())
        FlipImagePixels(*this);
}

void ImageReference::ClearImage(ColorRGBA32 color, int32_t channelMask)
{
    if (IsValidImage())
        ClearImagePixels(*this, color, channelMask);
}

// ---- Image ----

Image::Image(int32_t width, int32_t height, TextureFormat format)
{
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = RowBytesOf(width, format);
    Allocate();
}

Image::Image(int32_t width, int32_t height, int32_t rowBytes, TextureFormat format, const void* pixels)
    : Image(width, height, format)
{
    if (pixels != nullptr && m_Pixels != nullptr)
        BlitImage(ImageReference(width, height, rowBytes, format, const_cast<void*>(pixels)), kImageBlitCopy);
}

Image::~Image()
{
    Free();
}

Image::Image(Image&& other) noexcept : ImageReference(other)
{
    // Clearing the pointer leaves a single owner, so the storage is not freed twice. The
    // moved-from image keeps its size and format but counts as invalid.
    other.m_Pixels = nullptr;
}

Image& Image::operator=(Image&& other) noexcept
{
    if (this != &other)
    {
        // The old storage has to go before the base assignment overwrites the pointer to it. The
        // self check above prevents an image from freeing the pixels it is about to keep.
        Free();
        static_cast<ImageReference&>(*this) = other;
        other.m_Pixels = nullptr;
    }
    return *this;
}

void Image::Allocate()
{
    m_Pixels = nullptr;
    if (!IsValidLayout(m_Width, m_Height, m_Format))
        return;
    const size_t bytes = size_t(m_RowBytes) * size_t(m_Height);
    m_Pixels = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemNewDelete, bytes + kImageTailBytes, 16));
    std::memset(m_Pixels + bytes, 0, kImageTailBytes);
}

void Image::Free()
{
    if (m_Pixels != nullptr)
        ORVEX_FREE(kMemNewDelete, m_Pixels);
    m_Pixels = nullptr;
}

// The old measure must be taken before the fields change. A 4 x 4 RGBA32 image measures 64 + 4 =
// 68 and an 8 x 8 Alpha8 image 64 + 1 = 65, so going from the first to the second keeps the
// storage normally but reallocates with exactSize. The measure follows the current layout, not the
// allocated size, so growing again after a shrink reallocates.
void Image::ReformatImage(int32_t width, int32_t height, TextureFormat format, bool exactSize)
{
    const int64_t oldMeasure = int64_t(m_RowBytes) * m_Height + GetBlitterBytesPerPixel(m_Format);
    m_Format = format;
    m_Width = width;
    m_Height = height;
    m_RowBytes = RowBytesOf(width, format);
    const int64_t newMeasure = int64_t(m_RowBytes) * m_Height + GetBlitterBytesPerPixel(m_Format);
    // Storage that exists is kept for a layout that may carry pixels; an
    // invalid layout never keeps a pixel pointer.
    const bool fits = exactSize ? oldMeasure == newMeasure : oldMeasure >= newMeasure;
    if (fits && m_Pixels != nullptr && IsValidLayout(width, height, format))
        return;
    Free();
    Allocate();
}

void Image::SetImage(const ImageReference& source, bool exactSize)
{
    if (&source == this)
        return;
    ReformatImage(source.GetWidth(), source.GetHeight(), source.GetFormat(), exactSize);
    if (m_Pixels != nullptr && source.GetData() != nullptr)
        BlitImage(source, kImageBlitCopy);
}

void Image::ConvertImage(int32_t width, int32_t height, TextureFormat format, int32_t mode)
{
    // An unchanged layout returns early whatever the mode, so the pixels and their address stay as
    // they are.
    if (width == m_Width && height == m_Height && format == m_Format)
        return;
    ConvertFrom(*this, width, height, format, mode);
}

void Image::ConvertFrom(const ImageReference& source, int32_t width, int32_t height, TextureFormat format, int32_t mode)
{
    // The result is built in separate storage and moved in last, which lets ConvertImage pass this
    // same image as the source. If the new layout is invalid, the move still happens and the old
    // pixels are lost.
    Image converted(width, height, format);
    if (mode >= kImageBlitCopy && mode <= kImageBlitFiltered)
        converted.BlitImage(source, mode);
    *this = std::move(converted);
}

// ---- helpers ----

void ConvertPixels(const void* source, TextureFormat sourceFormat, void* destination, TextureFormat destinationFormat,
                   int32_t count)
{
    if (count <= 0)
        return;
    if (sourceFormat == destinationFormat)
    {
        // Equal formats bypass the blitter, so formats with no image support can be copied too,
        // and memmove allows the two ranges to overlap.
        if (source != destination)
            std::memmove(destination, source, size_t(count) * size_t(GetBlitterBytesPerPixel(sourceFormat)));
        return;
    }
    const ImageReference from(count, 1, RowBytesOf(count, sourceFormat), sourceFormat, const_cast<void*>(source));
    ImageReference to(count, 1, RowBytesOf(count, destinationFormat), destinationFormat, destination);
    to.BlitImage(from, kImageBlitCopy);
}

void DecodeRGBMImage(int32_t width, int32_t height, uint8_t* pixels, int32_t rowBytes, TextureFormat format,
                     float range)
{
    // Where alpha sits in the pixel; the other three bytes are colour.
    int32_t alpha = -1;
    if (format == kTexFormatRGBA32 || format == kTexFormatBGRA32)
        alpha = 3;
    else if (format == kTexFormatARGB32)
        alpha = 0;
    if (alpha < 0 || pixels == nullptr)
        return;
    for (int32_t y = 0; y < height; ++y)
    {
        uint8_t* row = pixels + static_cast<ptrdiff_t>(rowBytes) * y;
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* pixel = row + x * 4;
            // The scale is read before alpha is overwritten with 255 below. With alpha 102 and
            // range 5 it is 2, so a colour byte of 100 becomes 200 and one of 200 is capped at
            // 255. A second pass over the same pixels would multiply the colours by the range
            // again.
            const float scale = static_cast<float>(pixel[alpha]) / 255.0f * range;
            for (int32_t c = 0; c < 4; ++c)
            {
                if (c == alpha)
                    continue;
                const float value = static_cast<float>(pixel[c]) * scale + 0.5f;
                pixel[c] = static_cast<uint8_t>(value >= 255.0f ? 255.0f : value);
            }
            pixel[alpha] = 255;
        }
    }
}

void PadImageBorder(ImageReference& image, int32_t validWidth, int32_t validHeight)
{
    if (!image.IsValidImage() || validWidth <= 0 || validHeight <= 0)
        return;
    ORVEX_ASSERT(validWidth <= image.GetWidth() && validHeight <= image.GetHeight(),
                 "the valid area lies inside the image");
    validWidth = std::min(validWidth, image.GetWidth());
    validHeight = std::min(validHeight, image.GetHeight());
    const size_t bpp = size_t(GetBlitterBytesPerPixel(image.GetFormat()));
    // Columns are padded before rows, so the later rows can copy row validHeight - 1 with its
    // right border already filled. For a 4 x 4 image with a valid area of 3 x 2, column 3 repeats
    // column 2 in rows 0 and 1, then rows 2 and 3 repeat row 1.
    for (int32_t y = 0; y < validHeight; ++y)
    {
        uint8_t* row = image.GetRow(y);
        const uint8_t* last = row + size_t(validWidth - 1) * bpp;
        for (int32_t x = validWidth; x < image.GetWidth(); ++x)
            std::memcpy(row + size_t(x) * bpp, last, bpp);
    }
    // Counts the visible pixels instead of the row pitch, so padding a clipped view leaves its
    // neighbours in the parent image untouched.
    const size_t rowBytes = size_t(image.GetWidth()) * bpp;
    for (int32_t y = validHeight; y < image.GetHeight(); ++y)
        std::memcpy(image.GetRow(y), image.GetRow(validHeight - 1), rowBytes);
}

int32_t ConvertDXT1BlocksToDXT5(const uint8_t* source, int32_t width, int32_t height, uint8_t* destination,
                                int32_t destinationWidth)
{
    // A destination width of 10 takes 3 blocks, hence a pitch of 48 bytes. The pitch is returned
    // even when the height is below 1 and nothing is written.
    const int32_t pitch = ((destinationWidth + 3) / 4) * 16;
    if (height < 1)
        return pitch;
    const int32_t blocksX = (width + 3) / 4, blocksY = (height + 3) / 4;
    for (int32_t by = 0; by < blocksY; ++by)
    {
        uint8_t* out = destination + size_t(by) * size_t(pitch);
        for (int32_t bx = 0; bx < blocksX; ++bx, out += 16, source += 8)
        {
            // Eight 0xFF bytes set both alpha endpoints to 255 and each 3-bit index to 7, which
            // decodes to 255 when the first endpoint is not above the second.
            std::memset(out, 0xFF, 8);
            std::memcpy(out + 8, source, 8);
        }
    }
    return pitch;
}

int64_t CalculateMipLevelSize(int32_t width, int32_t height, TextureFormat format, int32_t mipLevel)
{
    return CalculateImageSize(MipDimension(width, mipLevel), MipDimension(height, mipLevel), format);
}
