/*
 * Keeps texture pixels in reference-counted records and copies single mip levels out of them into
 * a caller's image. Create sizes the block, Unshare and Release settle who owns it, and
 * GetImageReference gives direct views of uncompressed levels. ExtractImage describes the record
 * as a TextureImageSource and passes it to ExtractTextureImage, which needs no record and so also
 * serves other pixel sources. Crunched input enters that function a second time after decrunching,
 * and is then located, decoded if needed and blitted like the rest.
 */
#include "Runtime/Textures/SharedTextureData.h"

#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureDecrunch.h"

namespace
{
constexpr uint8_t kFreshDataFill = 0xCD;

// Smallest log with 2^log >= value: 5 gives 3, 8 gives 3, and values of 1 or less give 0.
int32_t CeilLog2(int32_t value)
{
    int32_t log = 0;
    while (log < 31 && (int64_t(1) << log) < value)
        ++log;
    return log;
}

// Repeats the last copied texel of the first `rows` rows across the columns
// beyond `width`.
void RepeatLastColumn(ImageReference& destination, int32_t width, int32_t rows)
{
    // With a width of 3 in an 8-wide destination, columns 3 to 7 receive column 2. A format
    // reporting zero bytes per pixel has no single texel to copy, and a width of 0 has no last
    // texel, so both return early.
    const int32_t pixelBytes = GetBytesFromTextureFormat(destination.GetFormat());
    if (pixelBytes == 0 || width <= 0 || width >= destination.GetWidth())
        return;
    if (rows > destination.GetHeight())
        rows = destination.GetHeight();
    for (int32_t y = 0; y < rows; ++y)
    {
        uint8_t* row = destination.GetRow(y);
        const uint8_t* last = row + ptrdiff_t(width - 1) * pixelBytes;
        for (int32_t x = width; x < destination.GetWidth(); ++x)
            std::memcpy(row + ptrdiff_t(x) * pixelBytes, last, pixelBytes);
    }
}
} // namespace

// The larger of the two per-axis differences wins. A 1024x512 source for a 100x100 destination
// gives 10 - 7 = 3 and 9 - 7 = 2, so mip 3 (128x64) is chosen. A destination larger than the
// source gives a negative value, which becomes 0.
int32_t PickMipLevelForSize(int32_t width, int32_t height, int32_t mipCount, int32_t destinationWidth,
                            int32_t destinationHeight)
{
    const int32_t dx = CeilLog2(width) - CeilLog2(destinationWidth);
    const int32_t dy = CeilLog2(height) - CeilLog2(destinationHeight);
    int32_t mip = dx > dy ? dx : dy;
    if (mip > mipCount - 1)
        mip = mipCount - 1;
    return mip < 0 ? 0 : mip;
}

bool ExtractTextureImage(const TextureImageSource& source, ImageReference& destination, int32_t blitMode,
                         bool pickMipBySize, int32_t imageIndex)
{
    if (IsCrunchTextureFormat(source.format))
    {
        DecrunchSource crunched;
        crunched.data = source.data + uint64_t(imageIndex) * source.imageSize;
        crunched.size = size_t(source.imageSize);
        crunched.format = source.format;
        crunched.width = source.width;
        crunched.height = source.height;
        crunched.mipCount = source.mipCount;
        // The data pointer already stands at the requested image, so the decruncher is given that
        // image alone; this is also why the nested call below asks for index 0.
        crunched.imageCount = 1;
        if (imageIndex < 0 || imageIndex >= source.imageCount ||
            uint64_t(imageIndex + 1) * source.imageSize > source.size)
            return false;
        // Owns the decrunched bytes that plain.data points to, so it has to stay alive until the
        // nested call returns.
        DecrunchedTextureData decrunched;
        if (!decrunched.Decrunch(crunched))
            return false;
        TextureImageSource plain;
        plain.data = decrunched.data.data();
        plain.size = decrunched.data.size();
        plain.width = decrunched.width;
        plain.height = decrunched.height;
        plain.format = decrunched.format;
        plain.imageSize = decrunched.imageSize;
        plain.imageCount = decrunched.imageCount;
        plain.mipCount = decrunched.mipCount;
        return ExtractTextureImage(plain, destination, blitMode, pickMipBySize, 0);
    }

    int32_t mip = 0;
    if (pickMipBySize)
        mip = PickMipLevelForSize(source.width, source.height, source.mipCount, destination.GetWidth(),
                                  destination.GetHeight());
    if (mip > source.mipCount - 1)
        mip = source.mipCount - 1;
    // Runs after the upper clamp because a mip count of 0 would leave mip at -1.
    if (mip < 0)
        mip = 0;
    const int32_t w = source.width >> mip > 1 ? source.width >> mip : 1;
    const int32_t h = source.height >> mip > 1 ? source.height >> mip : 1;
    // Skips whole images first, then the larger levels of this one. For 4x4 RGBA32 with levels of
    // 64, 16 and 4 bytes, image 1 at mip 1 starts at 84 + 64 = 148.
    const uint64_t offset = uint64_t(imageIndex) * source.imageSize +
                            uint64_t(CalculateMipChainSize(source.width, source.height, source.format, mip));
    const uint64_t mipSize = uint64_t(CalculateImageSize(w, h, source.format));
    if (imageIndex < 0 || source.data == nullptr || offset + mipSize > source.size)
        return false;
    const uint8_t* texels = source.data + offset;

    // Declared outside the branch because view may point into its pixels until the blit is done.
    Image decoded;
    ImageReference view;
    if (IsAnyCompressedTextureFormat(source.format))
    {
        // BC6H holds half-float colours, which an 8-bit target would clamp, so half floats are
        // used where the device supports them.
        const TextureFormat decodedFormat =
            source.format == kTexFormatBC6H && GetGraphicsCaps().supportsTextureFormat[kTexFormatRGBAHalf]
                ? kTexFormatRGBAHalf
                : kTexFormatRGBA32;
        // Block formats decode in whole 4x4 blocks: a 5x3 level needs an 8x4 buffer. ClipImage
        // then cuts the view back to 5x3 so that padding texels do not reach the destination.
        const int32_t paddedWidth = (w + 3) & ~3;
        const int32_t paddedHeight = (h + 3) & ~3;
        decoded.ReformatImage(paddedWidth, paddedHeight, decodedFormat, true);
        if (!DecompressNativeTextureFormat(source.format, decodedFormat, w, h, texels, paddedWidth, paddedHeight,
                                           decoded.GetData()))
            return false;
        view = decoded.ClipImage(0, 0, w, h);
    }
    else
    {
        view = ImageReference(w, h, int32_t(GetRowBytesFromWidthAndFormat(w, source.format)), source.format,
                              const_cast<uint8_t*>(texels));
    }

    destination.BlitImage(view, blitMode);
    if (blitMode == kImageBlitCopy)
        RepeatLastColumn(destination, w, h);
    return true;
}

SharedTextureData* SharedTextureData::Create(MemoryLabel label, int32_t width, int32_t height, TextureFormat format,
                                             uint32_t imageSize, int32_t imageCount, int32_t mipCount,
                                             bool allocate, bool fill)
{
    SharedTextureData* record = ORVEX_NEW(SharedTextureData, kMemTexture, label);
    record->width = width;
    record->height = height;
    record->format = format;
    record->imageSize = imageSize;
    record->imageCount = imageCount;
    record->mipCount = mipCount;
    if (allocate)
    {
        // The product is formed in 64 bits. Six RGBA32 images of 84 bytes take 504 bytes plus 4
        // for the spare pixel. Without allocate the block stays empty, and GetImageReference
        // returns false.
        const uint64_t size = uint64_t(imageSize) * uint64_t(imageCount) + GetUncompressedBytesPerPixel(format);
        if (fill)
            record->data.resize_with_value(uint32_t(size), kFreshDataFill);
        else
            record->data.resize_initialized(uint32_t(size));
    }
    return record;
}

void SharedTextureData::Release()
{
    // fetch_sub returns the count before the drop, so 1 means this was the last reference. The
    // acquire-release order makes other holders' earlier accesses complete before the delete.
    if (refCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        SharedTextureData* self = this;
        ORVEX_DELETE(self, kMemTexture);
    }
}

// The caller must own one reference through record. That reference is given up on the shared
// record, and the caller ends up holding the copy's initial one; a null record is left as it is.
void SharedTextureData::Unshare(SharedTextureData*& record)
{
    if (record == nullptr || record->refCount.load(std::memory_order_acquire) == 1)
        return;
    SharedTextureData* copy = ORVEX_NEW(SharedTextureData, kMemTexture, kMemTexture);
    copy->width = record->width;
    copy->height = record->height;
    copy->format = record->format;
    copy->imageSize = record->imageSize;
    copy->imageCount = record->imageCount;
    copy->mipCount = record->mipCount;
    copy->data.resize_uninitialized(record->data.size());
    if (!record->data.empty())
        std::memcpy(copy->data.data(), record->data.data(), record->data.size());
    // Released only after the copy, since other holders may have let go meanwhile and this call
    // could then free the source pixels.
    record->Release();
    record = copy;
}

// The view points straight into the block and holds no reference, so it is valid only while the
// record lives and its data is not resized. Call Unshare before writing through it, or other
// holders see the change. On failure out is untouched.
bool SharedTextureData::GetImageReference(ImageReference& out, int32_t image, int32_t mip)
{
    if (data.empty() || IsAnyCompressedTextureFormat(format) || image < 0 || image >= imageCount || mip < 0 ||
        mip >= mipCount)
        return false;
    const int32_t w = width >> mip > 1 ? width >> mip : 1;
    const int32_t h = height >> mip > 1 ? height >> mip : 1;
    const uint64_t offset = uint64_t(image) * imageSize + uint64_t(CalculateMipChainSize(width, height, format, mip));
    if (offset + uint64_t(CalculateImageSize(w, h, format)) > data.size())
        return false;
    out = ImageReference(w, h, int32_t(GetRowBytesFromWidthAndFormat(w, format)), format, data.data() + offset);
    return true;
}

TextureImageSource SharedTextureData::GetSource() const
{
    // Borrows the pixel pointer without adding a reference, so the record must outlive the
    // returned description.
    TextureImageSource source;
    source.data = data.data();
    source.size = data.size();
    source.width = width;
    source.height = height;
    source.format = format;
    source.imageSize = imageSize;
    source.imageCount = imageCount;
    source.mipCount = mipCount;
    return source;
}

bool SharedTextureData::ExtractImage(ImageReference& destination, int32_t blitMode, bool pickMipBySize,
                                     int32_t imageIndex) const
{
    return ExtractTextureImage(GetSource(), destination, blitMode, pickMipBySize, imageIndex);
}
