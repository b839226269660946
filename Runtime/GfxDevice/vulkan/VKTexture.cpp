/*
 * Creates, fills and describes the Vulkan images behind textures and render surfaces. An upload
 * picks a format the device can sample, writes or converts the pixels into a staging buffer,
 * records a buffer-to-image copy and leaves the image in the shader-read layout. VKImageManager
 * does this work and keeps the records by TextureID, under a mutex, beside the shared
 * TextureIdMap; a VKTexture holds the current image and sampler of one ID. Images that are
 * replaced or dropped go to the manager's release queue, and an update of an image in flight goes
 * into a new image. Render surfaces draw into their texture's image or into one of their own,
 * which is then cleared.
 */
#include "Runtime/GfxDevice/vulkan/VKTexture.h"

#include <algorithm>
#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKImageOperations.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKStagingPool.h"
#include "Runtime/Textures/Image.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr VkPipelineStageFlags kAnyStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;

// Size of a dimension at a mip, held at `least` once the shift goes below it: 5 at mip 1 gives 2,
// and 1 at mip 3 gives 0, raised to `least`. The mip must stay below 32, the width of the shifted
// type; CreateTextureImage checks its mip count before it sizes anything with this.
uint32_t Shifted(uint32_t size, int32_t mip, uint32_t least)
{
    const uint32_t shifted = size >> mip;
    return shifted > least ? shifted : least;
}

// A size of zero or less from CalculateImageSize becomes 0, so it can't turn into a huge unsigned
// number. RegionFits treats 0 as a refusal.
uint64_t ImageBytes(uint32_t width, uint32_t height, int32_t textureFormat)
{
    const int64_t bytes = CalculateImageSize(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                             static_cast<TextureFormat>(textureFormat));
    return bytes > 0 ? static_cast<uint64_t>(bytes) : 0;
}

// Rounds up by division, so the alignment need not be a power of two: 13 with 4 gives 16, 13 with
// 12 gives 24, and 16 with 4 stays 16. An alignment of 0 returns the value as it is instead of
// dividing by zero.
uint64_t AlignUp(uint64_t value, uint32_t alignment)
{
    return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment;
}

// What the software decoders write for a compressed source: RGBAHalf or
// RGBAFloat for BC6H, 8-bit RGBA for the others.
bool DecoderWrites(int32_t source, int32_t destination)
{
    if (source == kTexFormatBC6H)
        return destination == kTexFormatRGBAHalf || destination == kTexFormatRGBAFloat;
    return destination == kTexFormatRGBA32;
}

// One slice of `width` x `height` pixels from the requested format into the
// chosen one. The decoders write whole blocks, so a mip smaller than a block
// (or not a multiple of one) is decoded aside and its rows copied.
bool ConvertSlice(int32_t requested, int32_t chosen, uint32_t width, uint32_t height, const uint8_t* source,
                  uint8_t* destination)
{
    const int32_t w = static_cast<int32_t>(width);
    const int32_t h = static_cast<int32_t>(height);
    if (IsAnyCompressedTextureFormat(static_cast<TextureFormat>(requested)))
    {
        // Rounds up to whole 4x4 blocks: 5 becomes 8, 2 becomes 4, 8 stays 8. When both sizes are
        // already whole, the decoder writes straight into the destination.
        const int32_t blockWidth = (w + 3) / 4 * 4;
        const int32_t blockHeight = (h + 3) / 4 * 4;
        if (blockWidth == w && blockHeight == h)
            return DecompressNativeTextureFormat(requested, chosen, w, h, source, w, h, destination);
        const size_t texel = static_cast<size_t>(GetBytesFromTextureFormat(static_cast<TextureFormat>(chosen)));
        dynamic_array<uint8_t> whole(kMemTempAlloc);
        whole.resize_uninitialized(static_cast<size_t>(blockWidth) * static_cast<size_t>(blockHeight) * texel);
        if (!DecompressNativeTextureFormat(requested, chosen, w, h, source, blockWidth, blockHeight, whole.data()))
            return false;
        // Keeps the top left w x h pixels of the decoded blocks. For a 2x2 mip at 4 bytes per
        // pixel, `whole` is 4x4 pixels or 64 bytes; two rows of 8 bytes are taken, 16 bytes apart
        // in `whole` and 8 apart in the destination. Decoding directly would write 64 bytes where
        // 16 belong.
        for (int32_t row = 0; row < h; ++row)
            std::memcpy(destination + static_cast<size_t>(row) * static_cast<size_t>(w) * texel,
                        whole.data() + static_cast<size_t>(row) * static_cast<size_t>(blockWidth) * texel,
                        static_cast<size_t>(w) * texel);
        return true;
    }
    // ImageReference wants a writable pointer, hence the cast; `from` serves just as the source of
    // the blit. Both sides use the row size of their own format, so the rows are taken as tightly
    // packed.
    const ImageReference from(
        w, h, static_cast<int32_t>(GetRowBytesFromWidthAndFormat(w, static_cast<TextureFormat>(requested))),
        static_cast<TextureFormat>(requested), const_cast<uint8_t*>(source));
    ImageReference to(w, h, static_cast<int32_t>(GetRowBytesFromWidthAndFormat(w, static_cast<TextureFormat>(chosen))),
                      static_cast<TextureFormat>(chosen), destination);
    to.BlitImage(from, kImageBlitCopy);
    return true;
}

// Fills `destination` with one mip (all its slices) in the chosen format.
bool FillMip(int32_t requested, int32_t chosen, uint32_t width, uint32_t height, uint32_t depth, const uint8_t* source,
             uint8_t* destination)
{
    // The two slice sizes differ once a conversion is needed, so source and destination step
    // through the slices at their own pace. With equal formats the slices lie back to back on both
    // sides and one copy takes them all.
    const uint64_t sourceSlice = ImageBytes(width, height, requested);
    const uint64_t destinationSlice = ImageBytes(width, height, chosen);
    if (chosen == requested)
    {
        std::memcpy(destination, source, static_cast<size_t>(sourceSlice * depth));
        return true;
    }
    for (uint32_t slice = 0; slice < depth; ++slice)
    {
        if (!ConvertSlice(requested, chosen, width, height, source + sourceSlice * slice,
                          destination + destinationSlice * slice))
            return false;
    }
    return true;
}

// Whether a region update of one mip may be written: inside the mip, on
// block bounds (a block format may end short of a block only at the mip's
// edge) and with the bytes it needs; an error says why not.
bool RegionFits(const VKImage& image, int32_t textureFormat, const VKPixelData& data, int32_t mip, int32_t x, int32_t y,
                const VKExtent& extent)
{
    // The sign checks must come first: x and y are mixed with unsigned numbers below, where a
    // negative one would turn into a large positive one.
    if (data.pixels == nullptr || extent.width == 0 || extent.height == 0 || mip < 0 || mip >= image.mips || x < 0 ||
        y < 0)
    {
        ORVEX_ERROR("Vulkan: texture region update of mip %d at (%d, %d) refused", mip, x, y);
        return false;
    }
    const VKExtent mipExtent = GetMipExtent(image.extent, image.format, mip);
    // Block bounds come from the image's format, not from that of the incoming pixels. A
    // block-compressed source that was decoded for this image is therefore held to the blocks of
    // the decoded format.
    const VKFormatInfo& info = GetVulkanFormatInfo(image.format);
    // Added in 64 bits, so an offset plus a large extent cannot wrap round and pass the bounds
    // test.
    const uint64_t right = static_cast<uint64_t>(x) + extent.width;
    const uint64_t bottom = static_cast<uint64_t>(y) + extent.height;
    // With 4x4 blocks and a mip 10 wide, x = 8 with width 2 passes because it ends at the mip's
    // edge, while x = 4 with width 2 fails: it would end inside a block at 6.
    const bool aligned = x % info.blockWidth == 0 && y % info.blockHeight == 0 &&
                         (extent.width % info.blockWidth == 0 || right == mipExtent.width) &&
                         (extent.height % info.blockHeight == 0 || bottom == mipExtent.height);
    // Counted in the format of the incoming pixels, since this is what FillMip reads from `data`.
    const uint64_t sourceSize = ImageBytes(extent.width, extent.height, textureFormat);
    if (right > mipExtent.width || bottom > mipExtent.height || !aligned)
    {
        ORVEX_ERROR("Vulkan: texture region %ux%u at (%d, %d) lies outside mip %d (%ux%u)", extent.width, extent.height,
                    x, y, mip, mipExtent.width, mipExtent.height);
        return false;
    }
    if (data.bytesPerLayer * static_cast<uint64_t>(std::max(data.layers, 1)) < sourceSize || sourceSize == 0)
    {
        ORVEX_ERROR("Vulkan: texture region update has %llu bytes, its %ux%u pixels need %llu",
                    static_cast<unsigned long long>(data.bytesPerLayer), extent.width, extent.height,
                    static_cast<unsigned long long>(sourceSize));
        return false;
    }
    return true;
}

// Whole image to `layout`, from any stage to any stage; recorded.
void TransitionWhole(VKCommandBuffer& commands, VKImage& image, uint32_t layout)
{
    image.Transition(commands, layout, kAnyStage, kAnyStage);
}

VkComponentMapping ToMapping(const VKFormatMapping& mapping)
{
    return {
        static_cast<VkComponentSwizzle>(mapping.components[0]), static_cast<VkComponentSwizzle>(mapping.components[1]),
        static_cast<VkComponentSwizzle>(mapping.components[2]), static_cast<VkComponentSwizzle>(mapping.components[3])};
}
} // namespace

// --- Sizes ------------------------------------------------------------

uint64_t TextureStagingSize(int32_t layers, const VKExtent& extent, int32_t mips, int32_t textureFormat,
                            uint32_t vkFormat)
{
    // The walk below must match the one in CreateTextureImage: layers outside, mips inside, the
    // same alignment and the same least sizes. If one changes alone, the upload can write past the
    // staging buffer. Aligning before each mip here gives the same offsets as aligning after each
    // mip there, without padding behind the last.
    const uint32_t alignment = CopyOffsetAlignment(vkFormat);
    const VKFormatInfo& info = GetVulkanFormatInfo(vkFormat);
    uint64_t size = 0;
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        for (int32_t mip = 0; mip < mips; ++mip)
        {
            size = AlignUp(size, alignment);
            // A mip counts for at least one block of the image's format. An 8x8 texture with 4
            // mips in 4x4 blocks of 8 bytes takes 32 + 8 + 8 + 8 = 56 bytes per layer when the
            // alignment is 8.
            size += ImageBytes(Shifted(extent.width, mip, info.blockWidth),
                               Shifted(extent.height, mip, info.blockHeight), textureFormat) *
                    Shifted(extent.depth, mip, 1);
        }
    }
    return size;
}

// Bytes the caller must supply for one layer: its mips back to back, with no alignment and sizes
// going down to 1. An 8x8 texture with 4 mips at 4 bytes per pixel needs 256 + 64 + 16 + 4 = 340.
uint64_t TextureSourceLayerSize(const VKExtent& extent, int32_t mips, int32_t textureFormat)
{
    uint64_t size = 0;
    for (int32_t mip = 0; mip < mips; ++mip)
        size += ImageBytes(Shifted(extent.width, mip, 1), Shifted(extent.height, mip, 1), textureFormat) *
                Shifted(extent.depth, mip, 1);
    return size;
}

// The listed formats are uploaded with colour space 0 whatever the caller asks for; the others
// keep the caller's value. CreateTextureImage and UpdateData both go through here, so a later copy
// of an image resolves to the same Vulkan format as the image itself.
int32_t TextureUploadColorSpace(int32_t textureFormat, int32_t colorSpace)
{
    switch (textureFormat)
    {
    case 1:
    case 9:
    case 15:
    case 16:
    case 17:
    case 18:
    case 19:
    case 20:
    case 23:
    case 24:
    case 41:
    case 42:
    case 43:
    case 44:
        return 0;
    default:
        return colorSpace;
    }
}

// Turns the surface's slice count into depth or layers by dimension: 4 slices give depth 4 for 3D,
// 4 layers for a 2D array and 24 for a cube array. A plain cube has 6 layers and ignores the
// count. Sizes of zero or less are raised to 1.
void GetSurfaceExtentAndLayers(const RenderSurfaceBase& surface, VKExtent& extent, int32_t& layers)
{
    const uint32_t width = static_cast<uint32_t>(std::max(surface.width, 1));
    const uint32_t height = static_cast<uint32_t>(std::max(surface.height, 1));
    const int32_t slices = std::max(surface.depthSlices, 1);
    extent = {width, height, 1};
    layers = 1;
    switch (surface.dimension)
    {
    case kVKDim3D:
        extent.depth = static_cast<uint32_t>(slices);
        break;
    case kVKDimCube:
        layers = 6;
        break;
    case kVKDim2DArray:
        layers = slices;
        break;
    case kVKDimCubeArray:
        layers = 6 * slices;
        break;
    default:
        break;
    }
}

// --- Image manager: uploads -------------------------------------------

VKImage* VKImageManager::CreateTextureImage(VKCommandBuffer& commands, int32_t dimension, const VKPixelData& data,
                                            const VKExtent& extent, int32_t textureFormat, int32_t colorSpace,
                                            int32_t mips, uint32_t usage, int32_t* chosenOut, bool* refused)
{
    // `refused` tells two kinds of null result apart. It is set for bad sizes, too few bytes, no
    // staging memory or a failed conversion, and CreateFromData then keeps the image it has. It
    // stays false for an unsupported format or a failed image creation, and there the old image is
    // dropped.
    if (refused != nullptr)
        *refused = false;
    const int32_t layers = std::max(data.layers, 1);
    colorSpace = TextureUploadColorSpace(textureFormat, colorSpace);
    // Vulkan lets transient attachments be combined with attachment usages alone, so the transfer
    // and sampled bits are left off for them.
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) == 0)
        usage |= VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    // A view used as a framebuffer attachment must have the identity swizzle, so formats that need
    // their components reordered are ruled out for attachments.
    const bool swizzleAllowed =
        (usage & (VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT)) == 0;
    const bool compressed = IsAnyCompressedTextureFormat(static_cast<TextureFormat>(textureFormat));
    int32_t chosen = FindSupportedTextureFormat(textureFormat, colorSpace, VK_IMAGE_TILING_OPTIMAL,
                                                VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, swizzleAllowed);
    // A block format decoded in software needs a format the decoders write.
    while (compressed && chosen != 0 && chosen != textureFormat && !DecoderWrites(textureFormat, chosen))
        chosen = FindSupportedTextureFormat(GetTextureFormatEntry(chosen).fallback, colorSpace, VK_IMAGE_TILING_OPTIMAL,
                                            VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, swizzleAllowed);
    const VKFormatMapping mapping = chosen != 0 ? GetTextureFormatMapping(chosen, colorSpace) : VKFormatMapping{};
    // Reported before the checks that follow, so the caller gets the chosen format on failure too.
    // It may differ from the requested one, and UpdateData needs it to convert later regions the
    // same way.
    if (chosenOut != nullptr)
        *chosenOut = chosen;
    if (mapping.format == 0)
    {
        ConsolePrintf("Warning: Unsupported format %d %d, will likely crash!\n", textureFormat, colorSpace);
        return nullptr;
    }
    // A limit of zero or less in the caps counts as no limit.
    const int32_t maxSize = GetGraphicsCaps().maxTextureSize;
    const int32_t maxLayers = GetGraphicsCaps().maxTextureArraySlices;
    const bool tooLarge = (maxSize > 0 && (extent.width > static_cast<uint32_t>(maxSize) ||
                                           extent.height > static_cast<uint32_t>(maxSize))) ||
                          (maxLayers > 0 && layers > maxLayers);
    // Has to run before the size calculations: they shift by the mip number and multiply by the
    // extents.
    if (tooLarge || extent.width == 0 || extent.height == 0 || extent.depth == 0 || mips < 1 ||
        mips > CalculateMipMapCount3D(static_cast<int32_t>(extent.width), static_cast<int32_t>(extent.height),
                                      static_cast<int32_t>(extent.depth)))
    {
        ORVEX_ERROR("Vulkan: texture upload of %ux%ux%u with %d mips refused", extent.width, extent.height,
                    extent.depth, mips);
        if (refused != nullptr)
            *refused = true;
        return nullptr;
    }
    // The fill loop reads this many bytes from the start of each layer, so a shorter layer would
    // be read past its end. A larger bytesPerLayer is fine, because the loop jumps to each layer
    // by that stride.
    const uint64_t sourceLayer = TextureSourceLayerSize(extent, mips, textureFormat);
    if (data.pixels != nullptr && data.bytesPerLayer < sourceLayer)
    {
        ORVEX_ERROR("Vulkan: texture upload has %llu bytes per layer, its %d mips need %llu",
                    static_cast<unsigned long long>(data.bytesPerLayer), mips,
                    static_cast<unsigned long long>(sourceLayer));
        if (refused != nullptr)
            *refused = true;
        return nullptr;
    }
    // Without pixels no staging buffer is taken, and the function returns after creating the
    // views: nothing is copied and no layout change is recorded. Taking the buffer before the
    // image means that a lack of staging memory leaves no image to undo.
    VKBuffer* staging = nullptr;
    if (data.pixels != nullptr)
    {
        if (m_StagingPool != nullptr)
            staging = m_StagingPool->Acquire(TextureStagingSize(layers, extent, mips, chosen, mapping.format));
        if (staging == nullptr)
        {
            ORVEX_ERROR("Vulkan: no staging memory for a texture upload of %ux%u format %d", extent.width,
                        extent.height, textureFormat);
            if (refused != nullptr)
                *refused = true;
            return nullptr;
        }
    }
    VKImage* image =
        CreateImage(dimension, layers, extent, mapping.format, mips, usage, VK_SAMPLE_COUNT_1_BIT, false, 0);
    // CreateImage can hand back an object that has no Vulkan image or no memory bound. It is
    // released here and treated like a null result.
    if (image != nullptr && (image->image == VK_NULL_HANDLE || image->memory.memory == VK_NULL_HANDLE))
    {
        ORVEX_ERROR("Vulkan: no image for a texture of %ux%u format %d", extent.width, extent.height, textureFormat);
        image->Release(*m_ReleaseQueue);
        image = nullptr;
    }
    if (image == nullptr)
    {
        m_StagingPool->Recycle(staging);
        return nullptr;
    }
    // The format may store its components in another order than shaders expect; the views carry
    // the swizzle that puts them right.
    const VkComponentMapping components = ToMapping(mapping);
    image->CreateViews(m_Device, &components, 0);
    if (staging == nullptr)
        return image;

    const VKFormatInfo& info = GetVulkanFormatInfo(mapping.format);
    const uint32_t alignment = CopyOffsetAlignment(mapping.format);
    uint8_t* mapped = static_cast<uint8_t*>(staging->Map(2));
    dynamic_array<VkBufferImageCopy> regions(kMemTempAlloc);
    // The regions start out uninitialised and each is cleared when its mip is reached. A failed
    // conversion leaves the rest unset, which is harmless because the function returns before the
    // copy reads them.
    regions.resize_uninitialized(static_cast<size_t>(layers) * static_cast<size_t>(mips));
    uint64_t sourceOffset = 0;
    uint64_t destinationOffset = 0;
    bool converted = true;
    for (int32_t layer = 0; layer < layers && converted; ++layer)
    {
        // Each layer starts at its own stride, so padding at the end of a layer is skipped. The
        // destination offset is not reset: the layers follow one another in the staging buffer.
        sourceOffset = data.bytesPerLayer * static_cast<uint64_t>(layer);
        for (int32_t mip = 0; mip < mips; ++mip)
        {
            const uint32_t width = Shifted(extent.width, mip, info.blockWidth);
            const uint32_t height = Shifted(extent.height, mip, info.blockHeight);
            const uint32_t depth = Shifted(extent.depth, mip, 1);
            // One region per layer and mip, layer by layer: with 3 mips, layer 2 mip 1 is region
            // 7.
            VkBufferImageCopy& region = regions[static_cast<size_t>(layer * mips + mip)];
            region = {};
            region.bufferOffset = destinationOffset;
            region.imageSubresource = {image->aspect, static_cast<uint32_t>(mip), static_cast<uint32_t>(layer), 1};
            region.imageExtent = {width, height, depth};
            // Source sizes go down to 1, while the sizes above stop at a block of the image's
            // format. The two differ for the small mips of a block format.
            const uint32_t sourceWidth = Shifted(extent.width, mip, 1);
            const uint32_t sourceHeight = Shifted(extent.height, mip, 1);
            // The source holds at least one block per row and column of a
            // compressed mip (its size is counted in whole blocks), so the
            // block-rounded size reads nothing past it.
            const uint32_t fillWidth = compressed ? sourceWidth : width;
            const uint32_t fillHeight = compressed ? sourceHeight : height;
            if (!FillMip(textureFormat, chosen, fillWidth, fillHeight, depth, data.pixels + sourceOffset,
                         mapped + destinationOffset))
            {
                converted = false;
                break;
            }
            // The source advances without padding and the destination is aligned for the next
            // copy. For 5x5 pixels at 4 bytes with 3 mips and an alignment of 16, the source
            // offsets are 0, 100 and 116, the destination offsets 0, 112 and 128.
            sourceOffset += ImageBytes(sourceWidth, sourceHeight, textureFormat) * depth;
            destinationOffset = AlignUp(destinationOffset + ImageBytes(width, height, chosen) * depth, alignment);
        }
    }
    staging->Unmap(2);
    if (!converted)
    {
        ORVEX_ERROR("Vulkan: texture format %d cannot be converted to %d", textureFormat, chosen);
        // No command refers to the staging buffer yet, so it goes back without MarkUsed. The image
        // goes through the release queue like any other.
        m_StagingPool->Recycle(staging);
        image->Release(*m_ReleaseQueue);
        if (refused != nullptr)
            *refused = true;
        return nullptr;
    }
    // Writes to memory that is not host coherent reach the device only after a flush; without it
    // the copy could read old bytes.
    if (!staging->IsCoherent())
        staging->FlushAll();
    // The copy needs the transfer destination layout and sampling the read-only one.
    // DescribeSampled makes no transition for images without attachment usage, so the second step
    // must happen here.
    TransitionWhole(commands, *image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    commands.CopyBufferToImage(staging->GetHandle(), image->image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL,
                               static_cast<uint32_t>(regions.size()), regions.data());
    TransitionWhole(commands, *image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Marked after the copy is recorded and before the buffer returns to the pool, because the
    // recorded command still has to read it.
    staging->MarkUsed();
    image->MarkUsed();
    m_StagingPool->Recycle(staging);
    return image;
}

bool VKImageManager::UploadRegion(VKCommandBuffer& commands, VKImage& image, int32_t textureFormat, int32_t imageFormat,
                                  const VKPixelData& data, int32_t mip, int32_t x, int32_t y, const VKExtent& extent)
{
    // UpdateData has already made this check for its own reasons; it is repeated so that a direct
    // call is held to the same bounds.
    if (!RegionFits(image, textureFormat, data, mip, x, y, extent))
        return false;
    // Sized in the image's format, which is what FillMip writes. Decoding a compressed source can
    // need far more room than the source takes: a 4x4 block of 8 bytes becomes 64 bytes at 4 bytes
    // per pixel.
    const uint64_t size = ImageBytes(extent.width, extent.height, imageFormat);
    VKBuffer* staging = m_StagingPool != nullptr ? m_StagingPool->Acquire(size) : nullptr;
    if (staging == nullptr)
    {
        ORVEX_ERROR("Vulkan: no staging memory for a texture region update of %ux%u", extent.width, extent.height);
        return false;
    }
    uint8_t* mapped = static_cast<uint8_t*>(staging->Map(2));
    // The bytes go into the image's own format as whole uploads put them.
    const bool filled = FillMip(textureFormat, imageFormat, extent.width, extent.height, 1, data.pixels, mapped);
    staging->Unmap(2);
    if (!filled)
    {
        ORVEX_ERROR("Vulkan: texture format %d cannot be converted to %d", textureFormat, imageFormat);
        m_StagingPool->Recycle(staging);
        return false;
    }
    if (!staging->IsCoherent())
        staging->FlushAll();
    VkBufferImageCopy region = {};
    // Writes one mip of layer 0 at depth 0; other layers and slices are not reached from here.
    region.imageSubresource = {image.aspect, static_cast<uint32_t>(mip), 0, 1};
    region.imageOffset = {x, y, 0};
    region.imageExtent = {extent.width, extent.height, 1};
    const VkAccessFlags write =
        ImageBarrier(commands, image, image.access, image.layout, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, kAnyStage,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, -1, -1, -1);
    commands.CopyBufferToImage(staging->GetHandle(), image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &region);
    // Vulkan allows no transition back to the undefined layout. An image that came in undefined
    // stays in the transfer layout, and its tracked layout and access are set to match. In the
    // other case the barrier returns the image to the layout it came with, so the tracked layout
    // still holds.
    if (image.layout == VK_IMAGE_LAYOUT_UNDEFINED)
    {
        image.layout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        image.access = write;
    }
    else
        ImageBarrier(commands, image, write, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, image.layout,
                     VK_PIPELINE_STAGE_TRANSFER_BIT, kAnyStage, -1, -1, -1);
    staging->MarkUsed();
    image.MarkUsed();
    m_StagingPool->Recycle(staging);
    return true;
}

VKImage* VKImageManager::CopyToNewImage(VKCommandBuffer& commands, VKImage& source, int32_t dimension,
                                        int32_t textureFormat, int32_t colorSpace)
{
    const VKFormatMapping mapping = GetTextureFormatMapping(textureFormat, colorSpace);
    if (mapping.format == 0)
        return nullptr;
    VKImage* image = CreateImage(dimension, source.layers, source.extent, mapping.format, source.mips, source.usage,
                                 VK_SAMPLE_COUNT_1_BIT, false, 0);
    if (image == nullptr)
        return nullptr;
    const VkComponentMapping components = ToMapping(mapping);
    image->CreateViews(m_Device, &components, 0);
    TransitionWhole(commands, *image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // An image copy moves raw texels without converting them, so it is recorded when both formats
    // are the same. The new image is left in the transfer destination layout, and the caller
    // brings it to the one it needs.
    if (mapping.format == source.format)
        CopyImageMips(commands, source, *image);
    image->MarkUsed();
    source.MarkUsed();
    return image;
}

// --- Image manager: texture records -----------------------------------

VKTexture* VKImageManager::GetOrCreateTexture(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return nullptr;
    // FindTexture takes m_TextureMutex itself and has let go of it on return. The lock further
    // down must therefore not be moved above this call unless the mutex can be taken twice by one
    // thread.
    if (VKTexture* existing = FindTexture(id))
        return existing;
    VKTexture* texture = ORVEX_NEW_ALIGNED(VKTexture, kMemGfxDevice, 16, *this);
    map->Update(id, texture);
    Mutex::AutoLock lock(m_TextureMutex);
    m_Textures[id] = texture;
    return texture;
}

VKTexture* VKImageManager::FindTexture(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return nullptr;
    // Only records of this manager: other back ends and outside textures
    // share the map.
    Mutex::AutoLock lock(m_TextureMutex);
    auto found = m_Textures.find(id);
    return found != m_Textures.end() ? found->second : nullptr;
}

void VKImageManager::DeleteTexture(TextureID id)
{
    TextureIdMap* map = GetTextureIdMap();
    if (id == 0 || map == nullptr)
        return;
    // The record leaves m_Textures under the lock, but its release and deletion come after the
    // lock is dropped. An ID without a record here is ignored, so deleting twice does nothing and
    // entries of other owners in the shared map stay.
    VKTexture* texture = nullptr;
    {
        Mutex::AutoLock lock(m_TextureMutex);
        auto found = m_Textures.find(id);
        if (found == m_Textures.end())
            return;
        texture = found->second;
        m_Textures.erase(found);
    }
    map->Remove(id);
    texture->Release();
    ORVEX_DELETE(texture, kMemGfxDevice);
}

void VKImageManager::DeleteAllTextures()
{
    TextureIdMap* map = GetTextureIdMap();
    Mutex::AutoLock lock(m_TextureMutex);
    for (auto& entry : m_Textures)
    {
        // The shared map may by now hold something else under this ID, so the entry is removed
        // just when it still points to this record.
        if (map != nullptr && map->Find(entry.first) == entry.second)
            map->Remove(entry.first);
        entry.second->Release();
        ORVEX_DELETE(entry.second, kMemGfxDevice);
    }
    m_Textures.clear();
}

size_t VKImageManager::GetTextureCount()
{
    Mutex::AutoLock lock(m_TextureMutex);
    return m_Textures.size();
}

// --- VKTexture --------------------------------------------------------

VKTexture::VKTexture(VKImageManager& manager)
    : m_Manager(manager), m_Sampler(manager.GetDefaultSampler()),
      m_SamplerDescription(m_Sampler != nullptr ? m_Sampler->description : kVKDefaultSamplerDescription)
{
}

VKTexture::~VKTexture()
{
    SetImage(-1, 0);
}

// Drops the current image through the release queue and notes the format and colour space of the
// next one. Callers must set m_Image and m_ImageFormat after this call, since it resets both. A
// texture format of -1 marks a render target or an empty record, which UpdateData refuses.
void VKTexture::SetImage(int32_t textureFormat, int32_t colorSpace)
{
    m_TextureFormat = textureFormat;
    m_ColorSpace = colorSpace;
    m_ImageFormat = 0;
    if (m_Image != nullptr)
        m_Image->Release(*m_Manager.GetReleaseQueue());
    m_Image = nullptr;
}

bool VKTexture::CreateFromData(VKCommandBuffer& commands, int32_t dimension, const VKPixelData& data,
                               const VKExtent& extent, int32_t textureFormat, int32_t colorSpace, int32_t mips)
{
    int32_t chosen = 0;
    bool refused = false;
    VKImage* image = m_Manager.CreateTextureImage(commands, dimension, data, extent, textureFormat, colorSpace, mips, 0,
                                                  &chosen, &refused);
    // The new image is made before the old one is let go, so a refused upload leaves the texture
    // as it was. In the other failures the old image is dropped and the texture ends up without
    // one.
    if (refused)
        return false;
    SetImage(textureFormat, colorSpace);
    m_Image = image;
    m_ImageFormat = image != nullptr ? chosen : 0;
    UpdateSampler();
    return image != nullptr;
}

void VKTexture::CreateColorRenderTarget(VKCommandBuffer& commands, int32_t dimension, int32_t layers,
                                        const VKExtent& extent, int32_t renderTextureFormat, int32_t colorSpace,
                                        int32_t mips, bool randomWrite)
{
    // Unlike CreateFromData, this drops the old image before the new one is made, so a failure
    // leaves the texture empty.
    SetImage(-1, colorSpace);
    const uint32_t usage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT |
                           (randomWrite ? static_cast<uint32_t>(VK_IMAGE_USAGE_STORAGE_BIT) : 0u);
    m_Image = m_Manager.CreateColorTarget(dimension, layers, extent, renderTextureFormat, colorSpace == 1, mips, usage,
                                          VK_SAMPLE_COUNT_1_BIT);
    // Put in the read-only layout at once, so the texture can be sampled before anything is drawn
    // into it.
    if (m_Image != nullptr)
        TransitionWhole(commands, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    UpdateSampler();
}

void VKTexture::CreateDepthRenderTarget(VKCommandBuffer& commands, int32_t dimension, int32_t layers,
                                        const VKExtent& extent, int32_t depthKind, uint32_t comparison, int32_t mips)
{
    SetImage(-1, 0);
    m_Image = m_Manager.CreateDepthTarget(dimension, layers, extent, depthKind, mips, VK_IMAGE_USAGE_SAMPLED_BIT,
                                          VK_SAMPLE_COUNT_1_BIT);
    if (m_Image != nullptr)
        TransitionWhole(commands, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    // Bits 10 and 11 of the sampler description (mask 0xC00) hold the comparison, and the others
    // are kept. A comparison of 1 sets 0x400, 3 sets 0xC00 and 0 clears both. This has to come
    // before UpdateSampler, which looks the sampler up by the description.
    m_SamplerDescription = (m_SamplerDescription & ~uint64_t(0xC00)) | (uint64_t(comparison & 3) << 10);
    UpdateSampler();
}

bool VKTexture::UpdateData(VKCommandBuffer& commands, const VKPixelData& data, int32_t mip, int32_t x, int32_t y,
                           const VKExtent& extent)
{
    if (m_Image == nullptr || m_TextureFormat == -1)
        return false;
    // A refused region copies nothing, not even the image in flight.
    if (!RegionFits(*m_Image, m_TextureFormat, data, mip, x, y, extent))
        return false;
    // Recorded work may still read this image, so its contents are not overwritten. New contents
    // go into another image, and the old one is released through the queue.
    if (m_Image->IsInFlight())
    {
        // When the region covers the whole of a single-mip image, nothing of the old contents
        // survives and a fresh upload saves the copy. A 256x256 update of a 256x256 image with 1
        // mip comes here; with 9 mips the other 8 must be kept, so it takes the copy below.
        if (x == 0 && y == 0 && mip == 0 && extent.width == m_Image->extent.width &&
            extent.height == m_Image->extent.height && m_Image->mips == 1)
        {
            const VKExtent whole = m_Image->extent;
            return CreateFromData(commands, kVKDim2D, data, whole, m_TextureFormat, m_ColorSpace, 1);
        }
        // The image's own format and the upload colour space are the pair CreateTextureImage
        // resolved its Vulkan format from. They give the same format again, which CopyToNewImage
        // requires before it copies the old mips.
        VKImage* copy = m_Manager.CopyToNewImage(commands, *m_Image, kVKDim2D, m_ImageFormat,
                                                 TextureUploadColorSpace(m_TextureFormat, m_ColorSpace));
        if (copy == nullptr)
        {
            ORVEX_ERROR("Vulkan: no image for the update of a texture in use");
            return false;
        }
        m_Image->Release(*m_Manager.GetReleaseQueue());
        m_Image = copy;
    }
    if (!m_Manager.UploadRegion(commands, *m_Image, m_TextureFormat, m_ImageFormat, data, mip, x, y, extent))
        return false;
    // UploadRegion restores the layout it found, and after CopyToNewImage that is the transfer
    // destination one. The image has to be readable again, because DescribeSampled takes an image
    // without attachment usage in the layout it is in.
    TransitionWhole(commands, *m_Image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    UpdateSampler();
    return true;
}

void VKTexture::SetSamplerDescription(uint64_t description)
{
    m_SamplerDescription = description;
    UpdateSampler();
}

// Adapts the wanted description to the image's format and fetches a sampler if the present one
// does not match. The result is not written back to m_SamplerDescription, so the next image starts
// from what was asked for and not from the limits of the previous format. It must run after each
// change of image or description.
void VKTexture::UpdateSampler()
{
    uint64_t description = m_SamplerDescription;
    if (m_Image != nullptr)
        description = SamplerDescriptionForFormat(description, m_Image->format, m_Image->linear != 0);
    if (m_Sampler == nullptr || m_Sampler->description != description)
        m_Sampler = m_Manager.GetSampler(description);
}

int32_t VKTexture::GetLayerCount() const
{
    return m_Image != nullptr ? m_Image->layers : 0;
}

int32_t VKTexture::GetMipCount() const
{
    return m_Image != nullptr ? m_Image->mips : 0;
}

VKExtent VKTexture::GetExtent() const
{
    return m_Image != nullptr ? m_Image->extent : VKExtent{0, 0, 0};
}

// Marks the image as used before handing it out, as PrepareAttachment and the Describe methods do;
// a caller need not mark it again.
VKImage* VKTexture::GetImageForUse()
{
    if (m_Image != nullptr)
        m_Image->MarkUsed();
    return m_Image;
}

void VKTexture::PrepareAttachment(VKAttachmentRef& reference, VKCommandBuffer& commands, int32_t face, int32_t slice,
                                  int32_t mip)
{
    if (m_Image == nullptr)
        return;
    m_Image->MarkUsed();
    // Keeps the mip inside the image: with 5 mips, 7 becomes 4 and -1 becomes 0.
    mip = mip < 0 ? 0 : std::min(mip, m_Image->mips - 1);
    reference.Prepare(commands, m_Image, face, slice, mip);
}

bool VKTexture::DescribeSampled(VKCommandBuffer& commands, VkPipelineStageFlags stages, VkSampler sampler,
                                VkDescriptorImageInfo& info)
{
    if (m_Image == nullptr)
        return false;
    constexpr uint32_t kAttachment = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    // An attachment image may just have been written, so it gets a barrier unless it is already
    // read-only and the fragment shader is the sole reader. A read from the vertex or compute
    // stage takes the barrier even when the layout is right, because the stages to wait have
    // changed.
    if ((m_Image->usage & kAttachment) != 0 &&
        (m_Image->layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL ||
         (stages & ~static_cast<VkPipelineStageFlags>(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT)) != 0))
        m_Image->Transition(commands, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
                            VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                                VK_PIPELINE_STAGE_TRANSFER_BIT,
                            stages);
    info.sampler = sampler;
    info.imageView = m_Image->GetView(kVKViewDepthOnly, -1, -1, -1);
    // Read after the possible transition, so the descriptor names the layout the image has when
    // the shader runs.
    info.imageLayout = static_cast<VkImageLayout>(m_Image->layout);
    m_Image->MarkUsed();
    if (m_Sampler != nullptr)
        m_Sampler->MarkUsed();
    return true;
}

bool VKTexture::DescribeStorage(VKCommandBuffer& commands, VkPipelineStageFlags stages, VkDescriptorImageInfo& info)
{
    if (m_Image == nullptr)
        return false;
    // Storage images are accessed in the general layout. DescribeSampled brings a render target
    // back from it to the read-only layout before it is sampled again.
    m_Image->Transition(commands, VK_IMAGE_LAYOUT_GENERAL,
                        VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, stages);
    info.sampler = VK_NULL_HANDLE;
    info.imageView = m_Image->GetView(kVKViewStorage, -1, -1, -1);
    info.imageLayout = static_cast<VkImageLayout>(m_Image->layout);
    m_Image->MarkUsed();
    return true;
}

// --- Render surfaces --------------------------------------------------

namespace
{
constexpr uint32_t kSurfaceMipMaps = 2;
constexpr uint32_t kSurfaceSrgb = 4;
constexpr uint32_t kSurfaceShadowMap = 8;
constexpr uint32_t kSurfaceRandomWrite = 0x10;

// One mip unless the surface asks for a chain, and at least 1 even when the computed count is
// lower, since image creation needs a mip.
int32_t SurfaceMips(const RenderSurfaceVK& surface, const VKExtent& extent)
{
    if ((surface.flags & kSurfaceMipMaps) == 0)
        return 1;
    return std::max(1, CalculateMipMapCount3D(static_cast<int32_t>(extent.width), static_cast<int32_t>(extent.height),
                                              static_cast<int32_t>(extent.depth)));
}
} // namespace

bool CreateColorSurfaceImages(RenderSurfaceVK& surface, VKCommandBuffer& commands, VKImageManager& manager,
                              int32_t renderTextureFormat)
{
    // Depth formats are left to CreateDepthSurfaceImages, and a surface already marked as failed
    // gets no images. Both count as success here.
    if (IsDepthRTFormat(renderTextureFormat) || (surface.flags & RenderSurfaceBase::kCreateFailed) != 0)
        return true;
    // Random write wins over sRGB: a surface with both flags is created with colour space 0.
    const int32_t colorSpace =
        (surface.flags & kSurfaceSrgb) != 0 && (surface.flags & kSurfaceRandomWrite) == 0 ? 1 : 0;
    VKExtent extent;
    int32_t layers = 1;
    GetSurfaceExtentAndLayers(surface, extent, layers);
    const int32_t mips = SurfaceMips(surface, extent);
    const bool randomWrite = (surface.flags & kSurfaceRandomWrite) != 0;
    VKImage* toClear = nullptr;
    // A single-sample surface with a texture draws straight into the texture's image, and ownImage
    // is not set. A multisampled one, or one without a texture, gets an image of its own in the
    // attachment layout.
    if (surface.textureId != 0 && surface.samples <= 1)
    {
        surface.texture = manager.GetOrCreateTexture(surface.textureId);
        if (surface.texture != nullptr)
        {
            surface.texture->CreateColorRenderTarget(commands, surface.dimension, layers, extent, renderTextureFormat,
                                                     colorSpace, mips, randomWrite);
            toClear = surface.texture->GetImageForUse();
            surface.textureImage = toClear;
        }
    }
    else
    {
        const uint32_t usage = randomWrite ? static_cast<uint32_t>(VK_IMAGE_USAGE_STORAGE_BIT) : 0u;
        VKImage* image =
            manager.CreateColorTarget(surface.dimension, layers, extent, renderTextureFormat, colorSpace == 1, mips,
                                      usage, SampleCountBits(static_cast<uint32_t>(surface.samples)));
        if (image != nullptr)
        {
            TransitionWhole(commands, *image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL);
            image->MarkUsed();
            surface.ownImage = image;
            toClear = image;
        }
        // A multisampled surface of a texture resolves into the texture's
        // single-sample image.
        if (surface.textureId != 0)
        {
            surface.texture = manager.GetOrCreateTexture(surface.textureId);
            if (surface.texture != nullptr)
            {
                surface.texture->CreateColorRenderTarget(commands, surface.dimension, layers, extent,
                                                         renderTextureFormat, colorSpace, mips, randomWrite);
                surface.textureImage = surface.texture->GetImageForUse();
            }
        }
    }
    // Clears the image that is drawn into. For a multisampled surface that is its own image and
    // not the texture's, which the resolve fills. It stays null when no image could be made, and
    // the clear is skipped.
    if (toClear != nullptr)
    {
        const float black[4] = {0, 0, 0, 0};
        ClearImageColor(commands, *toClear, black);
    }
    return true;
}

// Counterpart of CreateColorSurfaceImages for depth. A surface with a texture draws directly into
// the texture's single-sample image whatever its sample count says; the count matters just for a
// surface without a texture, which gets an image of its own.
bool CreateDepthSurfaceImages(RenderSurfaceVK& surface, VKCommandBuffer& commands, VKImageManager& manager,
                              int32_t depthKind)
{
    if ((surface.flags & RenderSurfaceBase::kCreateFailed) != 0)
        return true;
    VKExtent extent;
    int32_t layers = 1;
    GetSurfaceExtentAndLayers(surface, extent, layers);
    const int32_t mips = SurfaceMips(surface, extent);
    VKImage* image = nullptr;
    if (surface.textureId != 0)
    {
        surface.texture = manager.GetOrCreateTexture(surface.textureId);
        if (surface.texture != nullptr)
        {
            // Ends up in bits 10 and 11 of the sampler description: a shadow map clears them, any
            // other depth texture sets 0x400.
            const uint32_t comparison = (surface.flags & kSurfaceShadowMap) != 0 ? 0u : 1u;
            surface.texture->CreateDepthRenderTarget(commands, surface.dimension, layers, extent, depthKind, comparison,
                                                     mips);
            image = surface.texture->GetImageForUse();
            surface.textureImage = image;
        }
    }
    else
    {
        image = manager.CreateDepthTarget(surface.dimension, layers, extent, depthKind, mips, 0,
                                          SampleCountBits(static_cast<uint32_t>(surface.samples)));
        if (image != nullptr)
        {
            TransitionWhole(commands, *image, VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL);
            image->MarkUsed();
            surface.ownImage = image;
        }
    }
    // Both branches leave their image in `image`, so one clear to depth 0 and stencil 0 serves the
    // texture's image and the surface's own. The two arrive in different layouts, read-only and
    // depth attachment.
    if (image != nullptr)
        ClearImageDepthStencil(commands, *image, 0.0f, 0);
    return true;
}
