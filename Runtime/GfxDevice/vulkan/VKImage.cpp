/*
 * Builds the views of a Vulkan image, moves images between layouts with barriers, and tells
 * registered listeners when a handle is about to be destroyed. CreateViews fills a flat view list
 * whose order GetView recomputes, so the two must change together. An image records one layout and
 * access mask for the whole of itself, and Transition updates them. VKAttachmentRef instead moves
 * the subresources it selects without touching that record, so each Prepare needs a Restore. All
 * barriers go through ImageBarrier, which trims access masks to the given stages.
 */
#include "Runtime/GfxDevice/vulkan/VKImage.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

using namespace vkapi;

namespace
{
VkImageViewType ViewType(int32_t dimension)
{
    switch (dimension)
    {
    case kVKDim3D: return VK_IMAGE_VIEW_TYPE_3D;
    case kVKDimCube: return VK_IMAGE_VIEW_TYPE_CUBE;
    case kVKDim2DArray: return VK_IMAGE_VIEW_TYPE_2D_ARRAY;
    case kVKDimCubeArray: return VK_IMAGE_VIEW_TYPE_CUBE_ARRAY;
    default: return VK_IMAGE_VIEW_TYPE_2D;
    }
}

VkImageView MakeView(VkDevice device, VkImage image, VkImageViewType type, uint32_t format,
                     const VkComponentMapping& mapping, uint32_t aspect, int32_t baseMip, int32_t mipCount,
                     int32_t baseLayer, int32_t layerCount)
{
    VkImageViewCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
    info.image = image;
    info.viewType = type;
    info.format = static_cast<VkFormat>(format);
    info.components = mapping;
    info.subresourceRange.aspectMask = aspect;
    info.subresourceRange.baseMipLevel = static_cast<uint32_t>(baseMip);
    info.subresourceRange.levelCount = static_cast<uint32_t>(mipCount);
    info.subresourceRange.baseArrayLayer = static_cast<uint32_t>(baseLayer);
    info.subresourceRange.layerCount = static_cast<uint32_t>(layerCount);
    VkImageView view = VK_NULL_HANDLE;
    ORVEX_VK_CHECK(vkCreateImageView(device, &info, nullptr, &view));
    return view;
}

// An image with either bit can be rendered to, so CreateViews also gives it views of single mips
// and layers.
constexpr uint32_t kAttachmentUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;

dynamic_array<VKResourceListener*>* s_Listeners = nullptr;

// Gives the list of one event kind. The lists are built on first use, so registration from a
// static initialiser in another file finds them ready. The kind indexes the array directly and
// must be below kVKResourceEventCount; a new kind needs one more initialiser here to get the
// kMemGfxDevice label.
dynamic_array<VKResourceListener*>& Listeners(int32_t kind)
{
    if (s_Listeners == nullptr)
    {
        static dynamic_array<VKResourceListener*> lists[kVKResourceEventCount] = {
            dynamic_array<VKResourceListener*>(kMemGfxDevice), dynamic_array<VKResourceListener*>(kMemGfxDevice),
            dynamic_array<VKResourceListener*>(kMemGfxDevice), dynamic_array<VKResourceListener*>(kMemGfxDevice),
            dynamic_array<VKResourceListener*>(kMemGfxDevice), dynamic_array<VKResourceListener*>(kMemGfxDevice),
            dynamic_array<VKResourceListener*>(kMemGfxDevice)};
        s_Listeners = lists;
    }
    return s_Listeners[kind];
}
} // namespace

// --- Listeners --------------------------------------------------------

void VKResourceListeners::Register(VKResourceListener* listener, uint32_t kindMask)
{
    // Kept in the listener because Unregister uses it to find the lists to search; it must not
    // change while the listener is registered. A mask of 0x9, for example, puts the listener in
    // lists 0 and 3.
    listener->kindMask = kindMask;
    for (int32_t kind = 0; kind < kVKResourceEventCount; ++kind)
    {
        if ((kindMask & (1u << kind)) != 0)
            Listeners(kind).push_back(listener);
    }
}

void VKResourceListeners::Unregister(VKResourceListener* listener)
{
    for (int32_t kind = 0; kind < kVKResourceEventCount; ++kind)
    {
        if ((listener->kindMask & (1u << kind)) == 0)
            continue;
        dynamic_array<VKResourceListener*>& list = Listeners(kind);
        for (size_t i = 0; i < list.size(); ++i)
        {
            if (list[i] == listener)
            {
                // The last entry fills the gap, so removal does not keep the order of the
                // remaining listeners. One entry per list is removed.
                list[i] = list.back();
                list.pop_back();
                break;
            }
        }
    }
}

// Calls the listeners of one kind in list order, on the calling thread. The size is read again on
// each round, so a listener appended by a callback is called too.
void VKResourceListeners::Raise(int32_t kind, uint64_t handle)
{
    dynamic_array<VKResourceListener*>& list = Listeners(kind);
    for (size_t i = 0; i < list.size(); ++i)
    {
        VKResourceListener* listener = list[i];
        switch (kind)
        {
        case kVKEventBufferDestroyed: listener->OnBufferDestroyed(handle); break;
        case kVKEventShaderBufferDestroyed: listener->OnShaderBufferDestroyed(handle); break;
        case kVKEventBufferViewDestroyed: listener->OnBufferViewDestroyed(handle); break;
        case kVKEventImageDestroyed: listener->OnImageDestroyed(handle); break;
        case kVKEventImageViewDestroyed: listener->OnImageViewDestroyed(handle); break;
        case 5: listener->OnEvent5(); break;
        // Every kind without a case of its own ends up here, so a new event kind needs a case
        // above.
        default: listener->OnSetLayoutDestroyed(handle); break;
        }
    }
}

size_t VKResourceListeners::GetCount(int32_t kind)
{
    return Listeners(kind).size();
}

// --- VKImage ----------------------------------------------------------

VKImage::VKImage(VKReleaseQueue* releaseQueue, VKImageManager* memoryManager)
    : viewList(kMemGfxDevice), m_ReleaseQueue(releaseQueue), m_MemoryManager(memoryManager)
{
}

// Destroys the views first, then the image they refer to, and gives the memory back last, once
// nothing is bound to it. The device comes from the release queue, so an image that holds Vulkan
// handles must have been constructed with one.
VKImage::~VKImage()
{
    VkDevice device = m_ReleaseQueue != nullptr ? m_ReleaseQueue->GetDevice() : VK_NULL_HANDLE;
    auto destroyView = [device](VkImageView& view) {
        if (view == VK_NULL_HANDLE)
            return;
        // Raised before the destroy call, while the handle is still valid: afterwards the driver
        // may give the same value to a new object, and a listener that caches by handle could
        // confuse the two.
        VKResourceListeners::Raise(kVKEventImageViewDestroyed, reinterpret_cast<uint64_t>(view));
        vkDestroyImageView(device, view, nullptr);
        view = VK_NULL_HANDLE;
    };
    destroyView(mainView);
    destroyView(storageView);
    destroyView(depthView);
    for (VkImageView& view : viewList)
        destroyView(view);
    viewList.clear();
    if (image != VK_NULL_HANDLE)
    {
        VKResourceListeners::Raise(kVKEventImageDestroyed, reinterpret_cast<uint64_t>(image));
        vkDestroyImage(device, image, nullptr);
        image = VK_NULL_HANDLE;
    }
    if (memory.memory != VK_NULL_HANDLE && m_MemoryManager != nullptr)
        m_MemoryManager->FreeMemory(memory);
}

// Reads image, dimension, format, aspect, usage, mips and layers, so these must be set beforehand.
// It appends to viewList and overwrites the other views without destroying them, so it is meant to
// run once per image. A null mapping means identity swizzles, and storageFormat 0 means the
// image's own format.
void VKImage::CreateViews(VkDevice device, const void* mapping, uint32_t storageFormat)
{
    VkComponentMapping components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                                      VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY};
    if (mapping != nullptr)
        components = *static_cast<const VkComponentMapping*>(mapping);
    const VkImageViewType type = ViewType(dimension);
    mainView = MakeView(device, image, type, format, components, aspect, 0, mips, 0, layers);
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0)
        storageView = MakeView(device, image, type, storageFormat != 0 ? storageFormat : format, components, aspect,
                               0, mips, 0, layers);
    // These formats hold both depth and stencil, but a view that a shader samples may select just
    // one of the two aspects, hence an extra depth-only view. For other formats GetView answers
    // the main view instead.
    if (format == VK_FORMAT_D16_UNORM_S8_UINT || format == VK_FORMAT_D24_UNORM_S8_UINT ||
        format == VK_FORMAT_D32_SFLOAT_S8_UINT)
        depthView = MakeView(device, image, type, format, components, VK_IMAGE_ASPECT_DEPTH_BIT, 0, mips, 0, layers);
    // With a single mip and layer the main view already is the attachment view, and images that
    // are not attachments need no finer ones.
    if ((usage & kAttachmentUsage) == 0 || (layers <= 1 && mips <= 1))
        return;
    // With several mips and layers the list begins with one view per mip across all layers. For 3
    // mips and 2 layers, entries 0 to 2 are these, 3 to 5 are the mips of layer 0, and 6 to 8
    // those of layer 1.
    if (layers > 1 && mips > 1)
    {
        for (int32_t mip = 0; mip < mips; ++mip)
            viewList.push_back(MakeView(device, image, type, format, components, aspect, mip, 1, 0, layers));
    }
    // Single-layer views are plain 2D whatever the image's dimension, since a cube view cannot be
    // made from one layer. The mip runs fastest, which the index formula in GetView relies on.
    for (int32_t layer = 0; layer < layers; ++layer)
    {
        for (int32_t mip = 0; mip < mips; ++mip)
            viewList.push_back(
                MakeView(device, image, VK_IMAGE_VIEW_TYPE_2D, format, components, aspect, mip, 1, layer, 1));
    }
}

// Picks the argument that selects the array layer: slice for 3D and array images, face for cubes.
// A cube array ignores face, so its slice is taken as the layer index directly. A value of -1
// passes through and means all layers; the remaining dimensions answer 0 even for -1.
int32_t VKImage::LayerIndex(int32_t face, int32_t slice) const
{
    if (dimension == kVKDim3D || dimension == kVKDim2DArray || dimension == kVKDimCubeArray)
        return slice;
    if (dimension == kVKDimCube)
        return face;
    return 0;
}

// Depth-only requests fall back to the main view, but a storage request on an image without
// storage usage answers a null handle. Other kinds look for the view of one mip and layer in
// viewList.
VkImageView VKImage::GetView(int32_t kind, int32_t face, int32_t slice, int32_t mip) const
{
    if (kind == kVKViewDepthOnly)
        return depthView != VK_NULL_HANDLE ? depthView : mainView;
    if (kind == kVKViewStorage)
        return storageView;
    if ((mips > 1 || layers > 1) && !viewList.empty())
    {
        const int32_t layer = LayerIndex(face, slice);
        // Starts out of range, so a request for all layers that matches no formula below ends at
        // the main view.
        size_t entry = viewList.size();
        // With 3 mips and 2 layers, mip 1 of all layers is entry 1, and mip 1 of layer 1 is 3 + 1
        // * 3 + 1 = 7. The mip has to be range-checked separately, because mip 3 of layer 0 would
        // give 6, a valid entry that belongs to layer 1.
        if (mips > 1 && layers > 1)
            entry = layer == -1 ? static_cast<size_t>(mip) : static_cast<size_t>(mips + layer * mips + mip);
        else if (layer != -1)
            entry = static_cast<size_t>(mip + mips * layer);
        // Indices outside the list (a negative mip, a layer past the
        // image) fall back to the main view.
        if (mip >= 0 && mip < mips && layer < layers && entry < viewList.size())
            return viewList[entry];
    }
    return mainView;
}

void VKImage::Transition(VKCommandBuffer& commands, uint32_t newLayout, VkPipelineStageFlags source,
                         VkPipelineStageFlags destination)
{
    // The barrier needs the old layout, so the field changes only afterwards. The trimmed
    // destination mask becomes the source access of the next barrier. Both fields follow the order
    // of recording, not of execution on the GPU.
    access = ImageBarrier(commands, *this, access, layout, newLayout, source, destination, -1, -1, -1);
    layout = newLayout;
}

// --- Helpers ----------------------------------------------------------

VkAccessFlags AccessOfLayout(uint32_t layout)
{
    // Lists the accesses an image in each layout is expected to see. Layouts without a case, such
    // as UNDEFINED, answer 0, so a barrier into them makes nothing visible.
    switch (layout)
    {
    case VK_IMAGE_LAYOUT_GENERAL:
        return VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
               VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL:
        return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT;
    case VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL: return VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT;
    case VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL: return VK_ACCESS_SHADER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL: return VK_ACCESS_TRANSFER_READ_BIT;
    case VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL: return VK_ACCESS_TRANSFER_WRITE_BIT;
    case VK_IMAGE_LAYOUT_PRESENT_SRC_KHR: return VK_ACCESS_MEMORY_READ_BIT;
    default: return 0;
    }
}

// Vulkan allows an access bit in a barrier only if one of the barrier's stages supports it, so
// this drops the bits that have no matching stage. The GENERAL mask with the transfer stage alone,
// for example, keeps just transfer read and write.
VkAccessFlags AccessOfStages(VkAccessFlags access, VkPipelineStageFlags stages)
{
    if ((stages & VK_PIPELINE_STAGE_ALL_COMMANDS_BIT) != 0)
        return access;
    constexpr VkPipelineStageFlags kShaders =
        VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT |
        VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT | VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT |
        VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT;
    constexpr VkPipelineStageFlags kGraphics =
        VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
        VK_PIPELINE_STAGE_TESSELLATION_CONTROL_SHADER_BIT | VK_PIPELINE_STAGE_TESSELLATION_EVALUATION_SHADER_BIT |
        VK_PIPELINE_STAGE_GEOMETRY_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
        VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT |
        VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    // The combined bit is spread into its single stages, because the table below tests only those.
    // Transfer and host accesses are still dropped unless their own stages are given.
    if ((stages & VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT) != 0)
        stages |= kGraphics;
    static const struct
    {
        VkAccessFlags access;
        VkPipelineStageFlags stages;
    } kTable[] = {
        {VK_ACCESS_INDIRECT_COMMAND_READ_BIT, VK_PIPELINE_STAGE_DRAW_INDIRECT_BIT},
        {VK_ACCESS_INDEX_READ_BIT | VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT, VK_PIPELINE_STAGE_VERTEX_INPUT_BIT},
        {VK_ACCESS_UNIFORM_READ_BIT | VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, kShaders},
        {VK_ACCESS_INPUT_ATTACHMENT_READ_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT},
        {VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT,
         VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT},
        {VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_READ_BIT | VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT,
         VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT},
        {VK_ACCESS_TRANSFER_READ_BIT | VK_ACCESS_TRANSFER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT},
        {VK_ACCESS_HOST_READ_BIT | VK_ACCESS_HOST_WRITE_BIT, VK_PIPELINE_STAGE_HOST_BIT},
    };
    // Memory reads and writes go with any stage.
    VkAccessFlags kept = access & (VK_ACCESS_MEMORY_READ_BIT | VK_ACCESS_MEMORY_WRITE_BIT);
    // One shared stage is enough to keep all of a row's bits: early fragment tests alone keep both
    // depth-stencil read and write.
    for (const auto& entry : kTable)
        if ((stages & entry.stages) != 0)
            kept |= access & entry.access;
    return kept;
}

// Records one layout change and returns the trimmed destination access, which the caller passes as
// sourceAccess of the next barrier. The image's own layout and access are not changed here. A
// negative mip selects all mips and a negative layer all layers: on a cube, face -1 with mip 2
// covers level 2 of every face.
VkAccessFlags ImageBarrier(VKCommandBuffer& commands, const VKImage& image, VkAccessFlags sourceAccess,
                           uint32_t oldLayout, uint32_t newLayout, VkPipelineStageFlags source,
                           VkPipelineStageFlags destination, int32_t face, int32_t slice, int32_t mip)
{
    const int32_t layer = image.LayerIndex(face, slice);
    VkImageMemoryBarrier barrier = {};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = AccessOfStages(sourceAccess, source);
    barrier.dstAccessMask = AccessOfStages(AccessOfLayout(newLayout), destination);
    barrier.oldLayout = static_cast<VkImageLayout>(oldLayout);
    barrier.newLayout = static_cast<VkImageLayout>(newLayout);
    // Both ignored: the barrier does not transfer ownership between queue families.
    barrier.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange.aspectMask = image.aspect;
    barrier.subresourceRange.baseMipLevel = mip < 0 ? 0 : static_cast<uint32_t>(mip);
    barrier.subresourceRange.levelCount = mip < 0 ? static_cast<uint32_t>(image.mips) : 1;
    barrier.subresourceRange.baseArrayLayer = layer < 0 ? 0 : static_cast<uint32_t>(layer);
    barrier.subresourceRange.layerCount = layer < 0 ? static_cast<uint32_t>(image.layers) : 1;
    commands.ImageBarriers(source, destination, 1, &barrier);
    return barrier.dstAccessMask;
}

// Halves the size once per mip, but never below one block: a 16 x 16 image in 4 x 4 blocks has mip
// 3 at 4 x 4, not 2 x 2. Larger sizes are not rounded up to whole blocks, so a width of 20 gives
// 10 at mip 1. Depth stops at 1.
VKExtent GetMipExtent(const VKExtent& extent, uint32_t format, int32_t mip)
{
    const VKFormatInfo& info = GetVulkanFormatInfo(format);
    auto shrink = [mip](uint32_t size, uint32_t least) {
        const uint32_t shifted = size >> mip;
        return shifted > least ? shifted : least;
    };
    return {shrink(extent.width, info.blockWidth), shrink(extent.height, info.blockHeight), shrink(extent.depth, 1)};
}

// Rounds up to a power of two between 1 and 64, which is also the value of the matching
// VkSampleCountFlagBits. So 0 gives 1, 3 gives 4, and 100 gives 64.
uint32_t SampleCountBits(uint32_t count)
{
    uint32_t rounded = 1;
    while (rounded < count && rounded < 64)
        rounded <<= 1;
    return rounded;
}

// --- VKAttachmentRef --------------------------------------------------

void VKAttachmentRef::Prepare(VKCommandBuffer& commands, VKImage* attached, int32_t attachedFace,
                              int32_t attachedSlice, int32_t attachedMip)
{
    image = attached;
    face = attachedFace;
    slice = attachedSlice;
    mip = attachedMip;
    view = VK_NULL_HANDLE;
    uint32_t newLayout = 1;
    VkPipelineStageFlags destination = 0;
    // Colour is tested first, so an image with both usage bits would be treated as a colour
    // attachment.
    if ((attached->usage & VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT) != 0)
    {
        newLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
        destination = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    }
    else if ((attached->usage & VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
    {
        newLayout = VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL;
        destination = VK_PIPELINE_STAGE_EARLY_FRAGMENT_TESTS_BIT | VK_PIPELINE_STAGE_LATE_FRAGMENT_TESTS_BIT;
    }
    layout = newLayout;
    if (destination == 0)
    {
        access = 0;
        return;
    }
    // The new state is kept in this reference, while the image still records its old layout. Until
    // Restore, the selected subresources differ from that record, so a Transition of the image in
    // between would name the wrong old layout for them.
    access = ImageBarrier(commands, *attached, attached->access, attached->layout, newLayout,
                          VK_PIPELINE_STAGE_ALL_GRAPHICS_BIT, destination, face, slice, mip);
}

void VKAttachmentRef::Restore(VKCommandBuffer& commands)
{
    // Goes back to the layout the image itself records, which Prepare left alone. Without an image
    // there is no barrier, only the reset below.
    if (image != nullptr)
        ImageBarrier(commands, *image, access, layout, image->layout,
                     VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT |
                         VK_PIPELINE_STAGE_TRANSFER_BIT,
                     VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, face, slice, mip);
    // Reset only after the barrier has read these fields. With image null, a second Restore
    // records nothing.
    image = nullptr;
    layout = 1;
    access = 0;
    face = -1;
    slice = -1;
    mip = -1;
}

VkImageView VKAttachmentRef::GetView() const
{
    // The stored view is used only while no image is attached; Prepare clears it, so after a
    // Restore it is null until set again.
    return image != nullptr ? image->GetView(kVKViewAttachment, face, slice, mip) : view;
}
