/*
 * Copies pixels between two textures by first checking the request, then moving CPU bytes where
 * both sides hold them, then issuing the matching device call. The element entry points share
 * ValidateCopyTextureElements, then find their bytes with GetTextureReadableData (element to
 * address) and ReadableMip (mip inside that element). Missing CPU bytes are not an error: the
 * readable step is skipped and the device still copies, whereas bytes of unequal size stop the
 * call before the device is reached. The conversion lookups at the end copy nothing and only map
 * formats.
 */
#include "Runtime/Textures/CopyTexture.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Textures/CubemapArray.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/Texture2DArray.h"
#include "Runtime/Textures/Texture3D.h"

namespace
{
// Null gives 0, so a report can be made without a context object.
int32_t IdOf(const Texture* texture)
{
    return texture != nullptr ? texture->GetInstanceID() : 0;
}

// Halves the side once per mip and stops at 1: a side of 5 gives 2 at mip 1 and 1 at mip 3, where
// the shift alone would give 0. The mip must already be known to be non-negative and within the
// mip count, since shifting by a negative or too large amount is undefined.
int32_t MipSide(int32_t side, int32_t mip)
{
    return std::max(1, side >> mip);
}

// A texture's block as a writable range (arrays and volumes own theirs).
template<class T>
uint8_t* Block(T& texture)
{
    // GetData hands out a const pointer, but the destination of a copy has to be written through
    // it.
    return const_cast<uint8_t*>(texture.GetData());
}


// The mip-by-mip loop of CopyTextureSliceAllMips uses one index for both textures, so it relies on
// this equality to stay in range on the destination.
bool CheckMipCounts(const Texture& source, const Texture& destination)
{
    if (source.GetMipmapCount() == destination.GetMipmapCount())
        return true;
    ORVEX_REPORT(kLogModeError, IdOf(&source),
                 "Graphics.CopyTexture called with mismatching mip counts (src %i dst %i)", source.GetMipmapCount(),
                 destination.GetMipmapCount());
    return false;
}

// Copies the readable bytes of both when both have them; false on a size
// mismatch (reported with `text`).
bool CopyReadableBytes(uint8_t* source, uint64_t sourceSize, uint8_t* destination, uint64_t destinationSize,
                       const char* text, int32_t context)
{
    // A side without readable bytes counts as success, so that the caller goes on to its device
    // copy.
    if (source == nullptr || destination == nullptr)
        return true;
    // The byte count is the only compatibility test here; formats are not compared. Two 16 x 16
    // images of four bytes a pixel (1024 and 1024) pass whatever their channel order, while four
    // bytes against one (1024 and 256) fail.
    if (sourceSize != destinationSize)
    {
        // `text` serves as the format string, so a caller's text must hold exactly two %i, source
        // size first. The narrowing to 32 bits affects the message only; the comparison above is
        // done in 64.
        ORVEX_REPORT(kLogModeError, context, text, int32_t(sourceSize), int32_t(destinationSize));
        return false;
    }
    // Both ranges may lie in one block, since copying between elements or mips of the same texture
    // is allowed, and memmove tolerates overlap where memcpy does not.
    std::memmove(destination, source, size_t(sourceSize));
    return true;
}

// Does nothing without a device, so the readable copy still works and the caller still returns
// true.
void DeviceCopy(const Texture& source, const Texture& destination)
{
    if (IsGfxDevice())
        GetGfxDevice().CopyTexture(source.GetTextureID(), destination.GetTextureID());
}

// The bytes of one mip inside an element's readable data; null when the
// element has none or the mip lies outside it.
uint8_t* ReadableMip(const TextureReadableData& readable, const Texture& texture, int32_t mip, uint64_t& size)
{
    // Set before the early returns, so a null result comes with a size of 0.
    size = 0;
    if (readable.data == nullptr)
        return nullptr;
    // These are the sides of the CPU data, not the GPU sides that the callers compare. If the two
    // differ between textures, it shows up later as a mismatch of byte sizes.
    const int32_t width = texture.GetDataWidth();
    const int32_t height = texture.GetDataHeight();
    // The mips lie one after another, so the size of the chain before `mip` is its offset. For 8 x
    // 8 at four bytes a pixel, mip 1 starts at 256 and takes 4 x 4 x 4 = 64 bytes.
    const int64_t offset = CalculateMipChainSize(width, height, readable.format, mip);
    const int64_t bytes = CalculateImageSize(MipSide(width, mip), MipSide(height, mip), readable.format);
    // The signs are tested first because a negative value would turn into a huge one when cast to
    // unsigned.
    if (offset < 0 || bytes < 0 || uint64_t(offset) + uint64_t(bytes) > readable.size)
        return nullptr;
    size = uint64_t(bytes);
    return readable.data + offset;
}
} // namespace

// Source is tested before destination, so two nulls give one error, about the source. The context
// is 0 because there is no object to point at.
bool CheckCopyTexturesNotNull(const Texture* source, const Texture* destination)
{
    if (source == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Graphics.CopyTexture called with null source texture");
        return false;
    }
    if (destination == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, 0, "Graphics.CopyTexture called with null destination texture");
        return false;
    }
    return true;
}

// Picks the block, its size and the element's offset by class, then applies one shared range
// check. A class that matches no branch leaves `block` null and so ends as "no data". Taking the
// address of a Texture2D's data can replace its shared data with a unique copy, so this is not a
// pure read.
TextureReadableData GetTextureReadableData(Texture& texture, int32_t element)
{
    TextureReadableData readable;
    uint8_t* block = nullptr;
    uint64_t blockSize = 0;
    uint64_t offset = 0;
    if (Texture2D* flat = dynamic_cast<Texture2D*>(&texture))
    {
        // The pointer returned here may be written through by a copy, so it must not belong to
        // data that other textures share. The unique copy is asked for only when there is data at
        // all.
        SharedTextureData* data = flat->GetTextureData() != nullptr ? flat->GetUniqueTextureData() : nullptr;
        if (data == nullptr || data->data.empty())
            return readable;
        block = data->data.data();
        blockSize = data->data.size();
        offset = uint64_t(element) * data->imageSize;
        readable.format = data->format;
    }
    else if (Texture2DArray* array = dynamic_cast<Texture2DArray*>(&texture))
    {
        block = Block(*array);
        blockSize = array->GetDataSize();
        offset = uint64_t(element) * array->GetSliceSize();
        readable.format = array->GetTextureFormat();
    }
    else if (Texture3D* volume = dynamic_cast<Texture3D*>(&texture))
    {
        block = Block(*volume);
        blockSize = volume->GetDataSize();
        readable.format = volume->GetTextureFormat();
    }
    // A negative element has already produced a wrapped offset above, which is harmless because
    // the element itself is tested before the offset is used. An offset equal to the block size is
    // refused too, as no byte would be left. The format is still returned with the null data.
    if (block == nullptr || element < 0 || offset >= blockSize)
        return TextureReadableData{nullptr, 0, readable.format};
    readable.data = block + offset;
    // This reaches to the end of the whole block, not of the element: with three slices of 100
    // bytes, element 1 gets offset 100 and size 200.
    readable.size = blockSize - offset;
    return readable;
}

// Must run before the mips are used as shift amounts or the elements as offsets. It returns at the
// first failing check, so the caller gets one message, and it has no side effects on the textures.
bool ValidateCopyTextureElements(const Texture* source, const Texture* destination, int32_t srcElement, int32_t srcMip,
                                 int32_t dstElement, int32_t dstMip)
{
    // Has to come first, because building the table below dereferences both textures.
    if (!CheckCopyTexturesNotNull(source, destination))
        return false;
    // (value, count, context, text) in the order they are checked.
    struct Range
    {
        int32_t value, count;
        const Texture* context;
        const char* text;
    };
    // The order of the rows decides which error is reported when several values are wrong: mips
    // before elements, source before destination. Each text takes the value and then the count.
    const Range ranges[] = {
        {srcMip, source->GetMipmapCount(), source,
         "Graphics.CopyTexture called with invalid source mip level (got %i, have %i mips)"},
        {dstMip, destination->GetMipmapCount(), destination,
         "Graphics.CopyTexture called with invalid destination mip level (got %i, have %i mips)"},
        {srcElement, source->GetDeviceImageCount(), source,
         "Graphics.CopyTexture called with invalid source element index (got %i, have %i elements/layers)"},
        {dstElement, destination->GetDeviceImageCount(), destination,
         "Graphics.CopyTexture called with invalid destination element index (got %i, have %i elements/layers)"},
    };
    // The count itself is out of range: with 5 mips, 4 is the last valid level and 5 is refused.
    for (const Range& range : ranges)
        if (range.value < 0 || range.value >= range.count)
        {
            ORVEX_REPORT(kLogModeError, IdOf(range.context), range.text, range.value, range.count);
            return false;
        }
    // Copying inside one texture is allowed as long as the element or the mip differs. The device
    // IDs are compared, not the object pointers.
    if (source->GetTextureID() == destination->GetTextureID() && srcElement == dstElement && srcMip == dstMip)
    {
        ORVEX_REPORT(kLogModeError, IdOf(source),
                     "Graphics.CopyTexture called with identical source and destination element (srcElement %i, "
                     "srcMip %i, dstElement %i, dstMip %i).",
                     srcElement, srcMip, dstElement, dstMip);
        return false;
    }
    return true;
}

// Checks run from the coarsest property to the finest: dimension, size and image count, mip count,
// identity, and last the byte sizes of the readable data. A pair of classes that none of the
// branches below matches leaves `copied` true, so only the device copies.
bool CopyTexture(Texture* source, Texture* destination)
{
    if (!CheckCopyTexturesNotNull(source, destination))
        return false;
    if (source->GetDimension() != destination->GetDimension())
    {
        ORVEX_REPORT(kLogModeError, IdOf(source),
                     "Graphics.CopyTexture called with mismatching texture types (src=%i dst=%i)",
                     source->GetDimension(), destination->GetDimension());
        return false;
    }
    if (source->GetGPUWidth() != destination->GetGPUWidth() || source->GetGPUHeight() != destination->GetGPUHeight() ||
        source->GetDeviceImageCount() != destination->GetDeviceImageCount())
    {
        ORVEX_REPORT(kLogModeError, IdOf(source),
                     "Graphics.CopyTexture called with mismatching texture sizes (src %ix%ix%i dst %ix%ix%i)",
                     source->GetGPUWidth(), source->GetGPUHeight(), source->GetDeviceImageCount(),
                     destination->GetGPUWidth(), destination->GetGPUHeight(), destination->GetDeviceImageCount());
        return false;
    }
    if (!CheckMipCounts(*source, *destination))
        return false;
    if (source->GetTextureID() == destination->GetTextureID())
    {
        ORVEX_REPORT_TEXT(kLogModeError, IdOf(source),
                          "Graphics.CopyTexture(Texture, Texture) called with identical source and destination "
                          "texture.");
        return false;
    }
    const char* sizeText = "Graphics.CopyTexture called with mismatching texture data sizes, perhaps formats are "
                           "incompatible? (srcsize=%i dstsize=%i)";
    Texture2D* flatSource = dynamic_cast<Texture2D*>(source);
    Texture2D* flatDestination = dynamic_cast<Texture2D*>(destination);
    Texture2DArray* arraySource = dynamic_cast<Texture2DArray*>(source);
    Texture2DArray* arrayDestination = dynamic_cast<Texture2DArray*>(destination);
    Texture3D* volumeSource = dynamic_cast<Texture3D*>(source);
    Texture3D* volumeDestination = dynamic_cast<Texture3D*>(destination);
    bool copied = true;
    if (flatSource != nullptr && flatDestination != nullptr)
    {
        // One image: a cube map's first face.
        SharedTextureData* from =
            flatSource->GetTextureData() != nullptr ? flatSource->GetUniqueTextureData() : nullptr;
        SharedTextureData* to =
            flatDestination->GetTextureData() != nullptr ? flatDestination->GetUniqueTextureData() : nullptr;
        // The size of one image is capped by the bytes actually held, so that a block shorter than
        // its image size is not read or written past its end.
        if (from != nullptr && to != nullptr && !from->data.empty() && !to->data.empty())
            copied = CopyReadableBytes(from->data.data(), std::min<uint64_t>(from->imageSize, from->data.size()),
                                       to->data.data(), std::min<uint64_t>(to->imageSize, to->data.size()), sizeText,
                                       IdOf(source));
    }
    else if (arraySource != nullptr && arrayDestination != nullptr)
        copied = CopyReadableBytes(Block(*arraySource), arraySource->GetDataSize(), Block(*arrayDestination),
                                   arrayDestination->GetDataSize(), sizeText, IdOf(source));
    else if (volumeSource != nullptr && volumeDestination != nullptr)
        copied = CopyReadableBytes(Block(*volumeSource), volumeSource->GetDataSize(), Block(*volumeDestination),
                                   volumeDestination->GetDataSize(), sizeText, IdOf(source));
    // Leaving here keeps the device textures as they were, in step with the readable bytes that
    // were not copied either.
    if (!copied)
        return false;
    DeviceCopy(*source, *destination);
    return true;
}

// The two mip levels may differ, because it is the sides of the chosen mips that must agree: mip 1
// of a 128 x 128 texture fits mip 0 of a 64 x 64 one.
bool CopyTextureSlice(Texture* source, int32_t srcElement, int32_t srcMip, Texture* destination, int32_t dstElement,
                      int32_t dstMip)
{
    if (!ValidateCopyTextureElements(source, destination, srcElement, srcMip, dstElement, dstMip))
        return false;
    const int32_t srcWidth = MipSide(source->GetGPUWidth(), srcMip);
    const int32_t srcHeight = MipSide(source->GetGPUHeight(), srcMip);
    const int32_t dstWidth = MipSide(destination->GetGPUWidth(), dstMip);
    const int32_t dstHeight = MipSide(destination->GetGPUHeight(), dstMip);
    if (srcWidth != dstWidth || srcHeight != dstHeight)
    {
        ORVEX_REPORT(kLogModeError, IdOf(source),
                     "Graphics.CopyTexture called with mismatching sizes (src %ix%i dst %ix%i)", srcWidth, srcHeight,
                     dstWidth, dstHeight);
        return false;
    }
    uint64_t fromSize = 0, toSize = 0;
    // A null from either lookup makes CopyReadableBytes succeed without copying, so the device
    // copy below still runs.
    uint8_t* from = ReadableMip(GetTextureReadableData(*source, srcElement), *source, srcMip, fromSize);
    uint8_t* to = ReadableMip(GetTextureReadableData(*destination, dstElement), *destination, dstMip, toSize);
    if (!CopyReadableBytes(from, fromSize, to, toSize,
                           "Graphics.CopyTexture called with mismatching mip data sizes, perhaps formats are "
                           "incompatible? (srcsize=%i dstsize=%i)",
                           IdOf(source)))
        return false;
    if (IsGfxDevice())
        GetGfxDevice().CopyTextureElement(source->GetTextureID(), srcElement, srcMip, destination->GetTextureID(),
                                          dstElement, dstMip);
    return true;
}

// Checks the elements with mip 0 up front, then copies one mip at a time through CopyTextureSlice,
// which validates each level again. When the GPU sides agree at mip 0 they agree at the lower mips
// too, since both are halved the same way.
bool CopyTextureSliceAllMips(Texture* source, int32_t srcElement, Texture* destination, int32_t dstElement)
{
    if (!ValidateCopyTextureElements(source, destination, srcElement, 0, dstElement, 0))
        return false;
    if (!CheckMipCounts(*source, *destination))
        return false;
    for (int32_t mip = 0; mip < source->GetMipmapCount(); ++mip)
        if (!CopyTextureSlice(source, srcElement, mip, destination, dstElement, mip))
            return false;
    return true;
}

namespace
{
// A view of one mip of an element's readable data; invalid when there is
// none or it lies outside the data.
ImageReference ReadableMipImage(const TextureReadableData& readable, const Texture& texture, int32_t mip)
{
    uint64_t size = 0;
    uint8_t* pixels = ReadableMip(readable, texture, mip, size);
    if (pixels == nullptr)
        return ImageReference();
    const int32_t width = MipSide(texture.GetDataWidth(), mip);
    const int32_t height = MipSide(texture.GetDataHeight(), mip);
    // Rows are taken as tightly packed: the stride is just the bytes of one row at this mip's
    // width, without padding.
    return ImageReference(width, height, int32_t(GetRowBytesFromWidthAndFormat(width, readable.format)),
                          readable.format, pixels);
}
} // namespace

bool CopyTextureRegion(Texture* source, int32_t srcElement, int32_t srcMip, int32_t srcX, int32_t srcY, int32_t width,
                       int32_t height, Texture* destination, int32_t dstElement, int32_t dstMip, int32_t dstX,
                       int32_t dstY)
{
    if (!ValidateCopyTextureElements(source, destination, srcElement, srcMip, dstElement, dstMip))
        return false;
    // Negative sizes must be gone before the fit test, where a negative width could bring an
    // oversized offset back under the limit.
    if (srcX < 0 || srcY < 0 || width < 0 || height < 0 || dstX < 0 || dstY < 0)
    {
        ORVEX_REPORT(kLogModeError, IdOf(source),
                     "Graphics.CopyTexture called with negative region coordinate or size (srcX %i, srcY %i, "
                     "srcWidth %i, srcHeight %i, dstX %i, dstY %i)",
                     srcX, srcY, width, height, dstX, dstY);
        return false;
    }
    // In 64 bits so that a large offset plus size cannot wrap.
    auto fits = [](int32_t x, int32_t y, int32_t w, int32_t h, int32_t side, int32_t otherSide)
    { return int64_t(x) + w <= side && int64_t(y) + h <= otherSide && x <= side && y <= otherSide; };
    // The limits are the sides of the chosen mip, not of the whole texture. In a 64 x 64 texture,
    // mip 2 is 16 x 16, so x = 12 with width 4 fits and width 5 does not. An empty region at x =
    // 16 is still accepted.
    if (!fits(srcX, srcY, width, height, MipSide(source->GetGPUWidth(), srcMip),
              MipSide(source->GetGPUHeight(), srcMip)))
    {
        ORVEX_REPORT(kLogModeError, IdOf(source),
                     "Graphics.CopyTexture called with region not fitting in source element (srcX %i, srcY %i, "
                     "srcWidth %i, srcHeight %i, srcMip %i)",
                     srcX, srcY, width, height, srcMip);
        return false;
    }
    if (!fits(dstX, dstY, width, height, MipSide(destination->GetGPUWidth(), dstMip),
              MipSide(destination->GetGPUHeight(), dstMip)))
    {
        ORVEX_REPORT(kLogModeError, IdOf(destination),
                     "Graphics.CopyTexture called with region not fitting in destination element (dstX %i, dstY %i, "
                     "srcWidth %i, srcHeight %i, dstMip %i)",
                     dstX, dstY, width, height, dstMip);
        return false;
    }
    const TextureReadableData from = GetTextureReadableData(*source, srcElement);
    const TextureReadableData to = GetTextureReadableData(*destination, dstElement);
    if (from.data != nullptr && to.data != nullptr)
    {
        const char* warning =
            "Graphics.CopyTexture with a region will not copy readable texture data for compressed formats (%s "
            "texture format %i)";
        // A compressed format on either side only skips the readable copy: the warning is logged,
        // the device copy goes ahead and the call returns true. When both sides are compressed,
        // only the source is named.
        if (IsAnyCompressedTextureFormat(from.format))
            ORVEX_REPORT(kLogModeWarning, IdOf(source), warning, "source", int32_t(from.format));
        else if (IsAnyCompressedTextureFormat(to.format))
            ORVEX_REPORT(kLogModeWarning, IdOf(destination), warning, "destination", int32_t(to.format));
        else if (width > 0 && height > 0)
        {
            const ImageReference fromImage = ReadableMipImage(from, *source, srcMip);
            ImageReference toImage = ReadableMipImage(to, *destination, dstMip);
            // The clipped rectangle is a view on the destination's own pixels, so the blit writes
            // straight into the texture's data and nothing has to be copied back.
            ImageReference toRect = toImage.ClipImage(dstX, dstY, width, height);
            toRect.BlitImage(fromImage.ClipImage(srcX, srcY, width, height), kImageBlitCopy);
        }
    }
    if (IsGfxDevice())
        GetGfxDevice().CopyTextureRegion(source->GetTextureID(), srcElement, srcMip, srcX, srcY, width, height,
                                         destination->GetTextureID(), dstElement, dstMip, dstX, dstY);
    return true;
}

// Tries one class after another and takes the first match. The -1 for other classes can be passed
// on to GetConversionRenderTextureFormat, which answers -1 for it as well.
int32_t GetTextureFormatForConversion(const Texture& texture)
{
    if (const Texture2D* flat = dynamic_cast<const Texture2D*>(&texture))
        return int32_t(flat->GetTextureFormat());
    if (const Texture2DArray* array = dynamic_cast<const Texture2DArray*>(&texture))
        return int32_t(array->GetTextureFormat());
    if (const CubemapArray* cubes = dynamic_cast<const CubemapArray*>(&texture))
        return int32_t(cubes->GetTextureFormat());
    if (const Texture3D* volume = dynamic_cast<const Texture3D*>(&texture))
        return int32_t(volume->GetTextureFormat());
    return -1;
}

int32_t GetConversionRenderTextureFormat(int32_t textureFormat)
{
    // Texture format 0..23 -> render-texture format; 24 has none.
    static const int8_t kTable[24] = {24, 24, 5,  0,  0,  0, 2,  4,  24, 24, 24, 24,
                                      24, 5,  24, 15, 13, 2, 14, 12, 11, 24, 24, 24};
    // The range is tested before the table is read. Entry 24 is the table's own mark for "none"
    // and becomes -1 here: format 7 gives 4, while format 12 holds 24 and gives -1, as do -3 and
    // 30.
    if (textureFormat < 0 || textureFormat >= 24 || kTable[textureFormat] == 24)
        return -1;
    return kTable[textureFormat];
}
