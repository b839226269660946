/*
 * Records clears, copies, blits, resolves and read-backs on images, each between a barrier into a
 * transfer layout and a barrier back. Enter takes the image's recorded layout and access as the
 * starting state without changing them, and Leave uses the same record to find its way back, so
 * the two must come in pairs around the command. Two-image commands share TransferBracket, which
 * runs both pairs. The converting variants copy when formats agree and otherwise try a blit,
 * answering false before anything is recorded if the formats cannot be blitted. Everything here is
 * only recorded, so results exist once the command buffer has executed.
 */
#include "Runtime/GfxDevice/vulkan/VKImageOperations.h"

#include <algorithm>
#include <utility>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"

namespace
{
// Barriers name every stage on both sides: the recorded access of an image
// may come from any stage (a transfer, a shader, an attachment), and the
// access it goes back to is only valid with stages that perform it.
constexpr VkPipelineStageFlags kAnyStage = VK_PIPELINE_STAGE_ALL_COMMANDS_BIT;

// A negative layer stands for the whole image: with LayerCount, layer -1 of a six-layer image
// gives base 0 and count 6, while layer 3 gives base 3 and count 1.
uint32_t LayerBase(int32_t layer)
{
    return layer < 0 ? 0u : static_cast<uint32_t>(layer);
}

uint32_t LayerCount(const VKImage& image, int32_t layer)
{
    return layer < 0 ? static_cast<uint32_t>(image.layers) : 1u;
}

// Only the layer may be negative. The mip is cast as it is, so -1 would become 4294967295 and not
// "all mips"; callers pass one real mip. The aspect is the image's full one, so a depth-stencil
// image moves both parts.
VkImageSubresourceLayers Subresource(const VKImage& image, int32_t mip, int32_t layer)
{
    return {image.aspect, static_cast<uint32_t>(mip), LayerBase(layer), LayerCount(image, layer)};
}

VkOffset3D ToVk(const VKOffset& offset)
{
    return {offset.x, offset.y, offset.z};
}

// The end corner is exclusive, as blit regions want it: offset (16, 8, 0) with extent 64 x 32 x 1
// ends at (80, 40, 1). The casts are needed because Vulkan's offsets are signed and its extents
// unsigned.
VkOffset3D EndOf(const VKOffset& offset, const VKExtent& extent)
{
    return {offset.x + static_cast<int32_t>(extent.width), offset.y + static_cast<int32_t>(extent.height),
            offset.z + static_cast<int32_t>(extent.depth)};
}

// Moves the whole image from its recorded state into `transfer`; answers the
// access of the transfer layout.
VkAccessFlags Enter(VKCommandBuffer& commands, VKImage& image, uint32_t transfer)
{
    // The three -1 arguments select all layers and mips, so even a one-mip copy moves the whole
    // image. image.layout and image.access stay untouched here; Leave depends on that to know the
    // state to restore.
    return ImageBarrier(commands, image, image.access, image.layout, transfer, kAnyStage,
                        VK_PIPELINE_STAGE_TRANSFER_BIT, -1, -1, -1);
}

// Moves it back to the recorded layout; an image without one keeps the
// transfer layout, which becomes its recorded state.
void Leave(VKCommandBuffer& commands, VKImage& image, uint32_t transfer, VkAccessFlags transferAccess)
{
    // Vulkan forbids a transition into UNDEFINED or PREINITIALIZED, so there is no way back for an
    // image never used before. It stays in the transfer layout, and the record must follow or the
    // next barrier would name a wrong old layout.
    if (image.layout == VK_IMAGE_LAYOUT_UNDEFINED || image.layout == VK_IMAGE_LAYOUT_PREINITIALIZED)
    {
        image.layout = transfer;
        image.access = transferAccess;
        return;
    }
    // The mirror of the barrier in Enter, with layouts, accesses and stages exchanged. The record
    // already describes the state reached, so nothing is written to it.
    ImageBarrier(commands, image, transferAccess, transfer, image.layout, VK_PIPELINE_STAGE_TRANSFER_BIT, kAnyStage, -1,
                 -1, -1);
}

// The transfer bracket: source to TRANSFER_SRC, destination to TRANSFER_DST,
// the command, then both back. One image on both sides goes through GENERAL.
template<class Record>
void TransferBracket(VKCommandBuffer& commands, VKImage& source, VKImage& destination, Record record)
{
    // Enter moves every subresource, so one image cannot be in the source and destination layouts
    // at once. A second Enter would also start from the recorded layout, which the first had
    // already left. GENERAL is valid for both sides of a transfer, and one Enter and Leave pair
    // then suffices.
    if (&source == &destination)
    {
        const VkAccessFlags access = Enter(commands, source, VK_IMAGE_LAYOUT_GENERAL);
        record(VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_GENERAL);
        Leave(commands, source, VK_IMAGE_LAYOUT_GENERAL, access);
        return;
    }
    const VkAccessFlags read = Enter(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    const VkAccessFlags write = Enter(commands, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    // `record` runs once, before this function returns, so the callers' lambdas may capture local
    // regions by reference. It must use the layouts it is handed, since they differ in the
    // single-image case.
    record(VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    Leave(commands, destination, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, write);
    Leave(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, read);
}

VkImageSubresourceRange WholeRange(const VKImage& image)
{
    return {image.aspect, 0, static_cast<uint32_t>(image.mips), 0, static_cast<uint32_t>(image.layers)};
}

bool IsDepthOrStencil(uint32_t format)
{
    return (GetVulkanFormatInfo(format).kind & (kVKFormatDepth | kVKFormatStencil)) != 0;
}

// Mips both images have, and layers both have (3D images count one).
int32_t CommonMips(const VKImage& source, const VKImage& destination)
{
    return std::min(source.mips, destination.mips);
}

uint32_t CommonLayers(const VKImage& source, const VKImage& destination)
{
    // The floor of 1 keeps the region valid when an image records no layers, as Vulkan rejects a
    // layer count of zero.
    return static_cast<uint32_t>(std::max(1, std::min(source.layers, destination.layers)));
}
} // namespace

void ClearImageColor(VKCommandBuffer& commands, VKImage& image, const float color[4])
{
    // The colour goes in through the float member of the union, which Vulkan reads for normalised
    // and floating-point formats.
    VkClearColorValue value = {};
    for (int i = 0; i < 4; ++i)
        value.float32[i] = color[i];
    // The range covers all mips and layers, matching the whole-image barriers around the clear.
    const VkImageSubresourceRange range = WholeRange(image);
    const VkAccessFlags access = Enter(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    commands.ClearColorImage(image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
    Leave(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, access);
}

// The range takes the image's own aspect, so an image with depth and stencil has both cleared, and
// for a depth-only image the stencil value is not used. There is no way here to clear just one of
// the two.
void ClearImageDepthStencil(VKCommandBuffer& commands, VKImage& image, float depth, uint32_t stencil)
{
    const VkClearDepthStencilValue value = {depth, stencil};
    const VkImageSubresourceRange range = WholeRange(image);
    const VkAccessFlags access = Enter(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL);
    commands.ClearDepthStencilImage(image.image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, value, 1, &range);
    Leave(commands, image, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, access);
}

// Copies raw texels without conversion, so the two formats must be size-compatible and the sample
// counts equal. A negative layer copies all layers of that image, and then both sides must come to
// the same number.
void CopyImageRegion(VKCommandBuffer& commands, VKImage& source, int32_t sourceLayer, int32_t sourceMip,
                     const VKOffset& sourceOffset, const VKExtent& extent, VKImage& destination,
                     int32_t destinationLayer, int32_t destinationMip, const VKOffset& destinationOffset)
{
    VkImageCopy region = {};
    region.srcSubresource = Subresource(source, sourceMip, sourceLayer);
    region.srcOffset = ToVk(sourceOffset);
    region.dstSubresource = Subresource(destination, destinationMip, destinationLayer);
    region.dstOffset = ToVk(destinationOffset);
    // `extent` is reduced by the source mip before use, so it is given at mip 0 size. The offsets
    // are not reduced: they count texels of their own mips.
    const VKExtent mipExtent = GetMipExtent(extent, source.format, sourceMip);
    region.extent = {mipExtent.width, mipExtent.height, mipExtent.depth};
    TransferBracket(commands, source, destination,
                    [&](uint32_t from, uint32_t to)
                    { commands.CopyImage(source.image, from, destination.image, to, 1, &region); });
}

// Both formats are judged by their optimal-tiling features, the source for reading and the
// destination for writing.
bool CanBlitFormats(const VKImage& source, const VKImage& destination)
{
    if (!FormatHasFeatures(source.format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_BLIT_SRC_BIT) ||
        !FormatHasFeatures(destination.format, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_BLIT_DST_BIT))
        return false;
    // Vulkan blits depth and stencil only between identical formats, so D16 to D32 is refused, as
    // is D16 to a colour format.
    if (IsDepthOrStencil(source.format) || IsDepthOrStencil(destination.format))
        return source.format == destination.format;
    return true;
}

// Chooses among three ways: a plain copy for equal formats, a copy region for each row when equal
// formats must be mirrored, and a blit when formats differ. False means the blit is not possible
// and no barrier or command was recorded, so the caller can still take another path.
bool CopyImageRegionConverting(VKCommandBuffer& commands, VKImage& source, int32_t sourceLayer, int32_t sourceMip,
                               const VKOffset& sourceOffset, const VKExtent& extent, VKImage& destination,
                               int32_t destinationLayer, int32_t destinationMip, const VKOffset& destinationOffset,
                               bool mirrorRows)
{
    if (source.format == destination.format && !mirrorRows)
    {
        CopyImageRegion(commands, source, sourceLayer, sourceMip, sourceOffset, extent, destination, destinationLayer,
                        destinationMip, destinationOffset);
        return true;
    }
    // Equal formats avoid the blit even when mirrored, so this works for formats the device can
    // copy but not blit, and texels stay bit for bit the same.
    if (source.format == destination.format)
    {
        // A copy cannot turn rows over: one region a row.
        std::vector<VkImageCopy> rows(extent.height);
        for (uint32_t row = 0; row < extent.height; ++row)
        {
            VkImageCopy& region = rows[row];
            region = {};
            region.srcSubresource = Subresource(source, sourceMip, sourceLayer);
            region.srcOffset = ToVk(sourceOffset);
            region.srcOffset.y += int32_t(row);
            region.dstSubresource = Subresource(destination, destinationMip, destinationLayer);
            region.dstOffset = ToVk(destinationOffset);
            // Rows land in reverse order within the same rectangle. With height 4 and destination
            // y 10, source row 0 goes to y 13 and row 3 to y 10.
            region.dstOffset.y += int32_t(extent.height - 1 - row);
            region.extent = {extent.width, 1, extent.depth};
        }
        // All rows go into one copy command, so the images change layout once and not for every
        // row.
        TransferBracket(
            commands, source, destination,
            [&](uint32_t from, uint32_t to)
            { commands.CopyImage(source.image, from, destination.image, to, uint32_t(rows.size()), rows.data()); });
        return true;
    }
    if (!CanBlitFormats(source, destination))
        return false;
    VkImageBlit blit = {};
    blit.srcSubresource = Subresource(source, sourceMip, sourceLayer);
    blit.srcOffsets[0] = ToVk(sourceOffset);
    blit.srcOffsets[1] = EndOf(sourceOffset, extent);
    blit.dstSubresource = Subresource(destination, destinationMip, destinationLayer);
    blit.dstOffsets[0] = ToVk(destinationOffset);
    // Both boxes have the same extent, so the blit converts format without scaling and nearest
    // filtering picks exactly one source texel for each destination texel.
    blit.dstOffsets[1] = EndOf(destinationOffset, extent);
    // Exchanging the y corners makes Vulkan flip the rows. With destination y 10 and height 4 the
    // corners 10 and 14 become 14 and 10, so the first source row lands at y 13, as in the row
    // copy above.
    if (mirrorRows)
        std::swap(blit.dstOffsets[0].y, blit.dstOffsets[1].y);
    TransferBracket(commands, source, destination,
                    [&](uint32_t from, uint32_t to)
                    { commands.BlitImage(source.image, from, destination.image, to, 1, &blit, VK_FILTER_NEAREST); });
    return true;
}

// Resolves one full mip into the same mip and layers of the destination. A negative layer takes
// all layers.
void ResolveImageAll(VKCommandBuffer& commands, VKImage& source, VKImage& destination, int32_t layer, int32_t mip)
{
    VkImageResolve region = {};
    region.srcSubresource = Subresource(source, mip, layer);
    // The destination region reuses the source's aspect, base layer and layer count, so the
    // destination must have at least those layers and the same aspect.
    region.dstSubresource = region.srcSubresource;
    const VKExtent extent = GetMipExtent(source.extent, source.format, mip);
    region.extent = {extent.width, extent.height, extent.depth};
    TransferBracket(commands, source, destination,
                    [&](uint32_t from, uint32_t to)
                    { commands.ResolveImage(source.image, from, destination.image, to, 1, &region); });
}

void ResolveImageRegion(VKCommandBuffer& commands, VKImage& source, int32_t sourceLayer, int32_t sourceMip,
                        const VKOffset& sourceOffset, const VKExtent& extent, VKImage& destination,
                        int32_t destinationLayer, int32_t destinationMip, const VKOffset& destinationOffset)
{
    VkImageResolve region = {};
    region.srcSubresource = Subresource(source, sourceMip, sourceLayer);
    region.srcOffset = ToVk(sourceOffset);
    region.dstSubresource = Subresource(destination, destinationMip, destinationLayer);
    region.dstOffset = ToVk(destinationOffset);
    // The extent is used as given, with no reduction by mip, so it counts texels of the source mip
    // itself.
    region.extent = {extent.width, extent.height, extent.depth};
    TransferBracket(commands, source, destination,
                    [&](uint32_t from, uint32_t to)
                    { commands.ResolveImage(source.image, from, destination.image, to, 1, &region); });
}

// Records a copy of one layer and mip into a new host-visible buffer, which is handed to the
// caller. Its bytes are meaningful only after the command buffer has completed on the device.
// `layer` must be a real index here: it is cast directly and does not pass through LayerBase, so
// -1 does not mean all layers.
VKBuffer* ReadbackImageToBuffer(VKCommandBuffer& commands, VKImage& source, BufferMemoryManager& buffers,
                                const VKOffset& offset, const VKExtent& extent, int32_t mip, int32_t layer)
{
    const VKFormatInfo& info = GetVulkanFormatInfo(source.format);
    // Partial blocks count as whole ones. A 10 x 6 region in 4 x 4 blocks of 8 bytes has 3 columns
    // and 2 rows, 48 bytes in all. The 64-bit operands keep the product from wrapping for large
    // images.
    const uint64_t columns = (extent.width + info.blockWidth - 1) / info.blockWidth;
    const uint64_t rows = (extent.height + info.blockHeight - 1) / info.blockHeight;
    const uint64_t size = columns * rows * info.bytesPerBlock * std::max(extent.depth, 1u);
    // An empty region, or a format without a block size in bytes, answers null. This and the
    // buffer check both come before Enter, so a failure leaves no barrier without its partner.
    if (size == 0)
        return nullptr;
    VKBuffer* buffer = buffers.CreateBuffer(size, VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    if (buffer == nullptr)
        return nullptr;
    const VkAccessFlags read = Enter(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL);
    // The zeroed row length and image height tell Vulkan that the buffer is tightly packed, which
    // is what `size` was computed for; setting either would need a larger buffer.
    VkBufferImageCopy region = {};
    region.imageSubresource = {source.aspect, static_cast<uint32_t>(mip), static_cast<uint32_t>(layer), 1};
    region.imageOffset = ToVk(offset);
    region.imageExtent = {extent.width, extent.height, std::max(extent.depth, 1u)};
    commands.CopyImageToBuffer(source.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer->GetHandle(), 1, &region);
    buffer->MarkUsed();
    Leave(commands, source, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, read);
    return buffer;
}

// Mips are matched by index from mip 0, so a source with 10 mips and a destination with 8 copies
// mips 0 to 7. Extents come from the source alone, so the destination must be at least as large at
// each copied mip.
void CopyImageMips(VKCommandBuffer& commands, VKImage& source, VKImage& destination)
{
    const int32_t mips = CommonMips(source, destination);
    const uint32_t layers = CommonLayers(source, destination);
    dynamic_array<VkImageCopy> regions(kMemTempAlloc);
    regions.resize_uninitialized(static_cast<size_t>(mips));
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        VkImageCopy& region = regions[static_cast<size_t>(mip)];
        // The array was resized without initialisation, so each region is zeroed first; this also
        // gives both offsets their value of zero.
        region = {};
        region.srcSubresource = {source.aspect, static_cast<uint32_t>(mip), 0, layers};
        region.dstSubresource = {destination.aspect, static_cast<uint32_t>(mip), 0, layers};
        const VKExtent extent = GetMipExtent(source.extent, source.format, mip);
        region.extent = {extent.width, extent.height, extent.depth};
    }
    TransferBracket(commands, source, destination,
                    [&](uint32_t from, uint32_t to) {
                        commands.CopyImage(source.image, from, destination.image, to, static_cast<uint32_t>(mips),
                                           regions.data());
                    });
}

// Differs from CopyImageMips only when the formats do; then each common mip is blitted whole.
// False comes before any recording and leaves both images as they were.
bool CopyImageMipsConverting(VKCommandBuffer& commands, VKImage& source, VKImage& destination)
{
    if (source.format == destination.format)
    {
        CopyImageMips(commands, source, destination);
        return true;
    }
    if (!CanBlitFormats(source, destination))
        return false;
    const int32_t mips = CommonMips(source, destination);
    const uint32_t layers = CommonLayers(source, destination);
    dynamic_array<VkImageBlit> blits(kMemTempAlloc);
    blits.resize_uninitialized(static_cast<size_t>(mips));
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        VkImageBlit& blit = blits[static_cast<size_t>(mip)];
        blit = {};
        blit.srcSubresource = {source.aspect, static_cast<uint32_t>(mip), 0, layers};
        blit.dstSubresource = {destination.aspect, static_cast<uint32_t>(mip), 0, layers};
        const VKExtent extent = GetMipExtent(source.extent, source.format, mip);
        // The first corners stay at zero from the reset above. Equal end corners on both sides
        // mean no scaling, so the destination is expected to have the source's dimensions.
        blit.srcOffsets[1] = EndOf({0, 0, 0}, extent);
        blit.dstOffsets[1] = blit.srcOffsets[1];
    }
    TransferBracket(commands, source, destination,
                    [&](uint32_t from, uint32_t to)
                    {
                        commands.BlitImage(source.image, from, destination.image, to, static_cast<uint32_t>(mips),
                                           blits.data(), VK_FILTER_NEAREST);
                    });
    return true;
}

// Only fills the array and records nothing; the caller issues the copy and does the transitions.
// `regions` must have room for `mips` entries. Source and destination subresources are the same,
// so the copy suits two images of like shape, and the fixed colour aspect rules out depth images.
void BuildMipCopyRegions(int32_t textureFormat, int32_t layers, int32_t mips, uint32_t width, uint32_t height,
                         uint32_t depth, VkImageCopy* regions)
{
    const uint32_t format = GetTextureVkFormat(textureFormat);
    const VKExtent extent = {width, height, depth};
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        VkImageCopy& region = regions[mip];
        region = {};
        region.srcSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, static_cast<uint32_t>(mip), 0,
                                 static_cast<uint32_t>(layers)};
        region.dstSubresource = region.srcSubresource;
        // The engine format is translated first because the mip extent depends on the Vulkan
        // format as well as on the size.
        const VKExtent mipExtent = GetMipExtent(extent, format, mip);
        region.extent = {mipExtent.width, mipExtent.height, mipExtent.depth};
    }
}
