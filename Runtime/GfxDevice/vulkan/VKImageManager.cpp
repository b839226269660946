/*
 * Fills one VkImageCreateInfo per request, binds memory to the new handle and keeps the result in
 * a VKImage record. The colour-target, depth-target, plain and linear-copy makers each settle
 * format and usage and then go through CreateImage, so flags, memory type and aspect are decided
 * in one place. The two target makers also build the views, while the other two leave that to the
 * caller. The staging pool depends on both a buffer manager and the release queue, and is replaced
 * whenever the buffer manager is set.
 */
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKStagingPool.h"

using namespace vkapi;

// The header keeps these properties as 520 raw bytes so that it need not include vulkan.h. The
// casts below are valid only while the array has the size of the real structure, and a mismatch
// stops the build here.
static_assert(sizeof(VkPhysicalDeviceMemoryProperties) == 520, "the kept memory properties");

VKImageManager::VKImageManager(VkPhysicalDevice physicalDevice, VkDevice device, VKReleaseQueue* releaseQueue)
    : m_PhysicalDevice(physicalDevice), m_Device(device), m_ReleaseQueue(releaseQueue),
      m_Allocator(device, kMinimumBlock, kChunkSize, kChunkCount)
{
    std::memset(m_MemoryProperties, 0, sizeof(m_MemoryProperties));
    vkGetPhysicalDeviceMemoryProperties(physicalDevice,
                                        reinterpret_cast<VkPhysicalDeviceMemoryProperties*>(m_MemoryProperties));
    // Assigned in the body because m_Samplers is declared after m_DefaultSampler: in the
    // initialiser list the cache would be used before its construction.
    m_DefaultSampler = GetSampler(kVKDefaultSamplerDescription);
}

// The device is idle when its image manager goes, so the samplers are
// destroyed at once.
VKImageManager::~VKImageManager()
{
    // The staging pool goes first, as it was built on the release queue and the buffer manager and
    // must not outlive them.
    SetBufferManager(nullptr);
    // The default sampler came from this cache, so it is destroyed here with the others and needs
    // no delete of its own.
    m_Samplers.ForEachAndClear([](VKSampler* sampler) { ORVEX_DELETE(sampler, kMemGfxDevice); });
}

// A pool is tied to its manager at construction, so it is rebuilt and not redirected, even when
// the same manager is set again. Without a release queue no pool is made and GetStagingPool
// answers null.
void VKImageManager::SetBufferManager(BufferMemoryManager* manager)
{
    if (m_StagingPool != nullptr)
        ORVEX_DELETE(m_StagingPool, kMemGfxDevice);
    m_StagingPool = nullptr;
    m_BufferManager = manager;
    if (manager != nullptr && m_ReleaseQueue != nullptr)
        m_StagingPool = ORVEX_NEW(VKStagingPool, kMemGfxDevice, *manager, *m_ReleaseQueue);
}

const VkPhysicalDeviceMemoryProperties& VKImageManager::GetMemoryProperties() const
{
    return *reinterpret_cast<const VkPhysicalDeviceMemoryProperties*>(m_MemoryProperties);
}

VKMemoryAllocation VKImageManager::AllocateImageMemory(VkImage image, VkMemoryPropertyFlags requiredFlags)
{
    // The leading :: picks the free function; the unqualified name would find this member and its
    // two parameters.
    return ::AllocateImageMemory(m_Device, GetMemoryProperties(), m_Allocator, image, requiredFlags);
}

void VKImageManager::FreeMemory(const VKMemoryAllocation& record)
{
    m_Allocator.Free(m_Device, record);
}

namespace
{
constexpr int32_t kRenderTextureDepth = 1;
constexpr uint32_t kTransfer = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
} // namespace

// `layers` goes to arrayLayers unscaled, so a cube must be passed 6 and a cube array 6 for each
// cube. The image starts UNDEFINED with no access, so its first transition need not keep contents.
VKImage* VKImageManager::CreateImage(int32_t dimension, int32_t layers, const VKExtent& extent, uint32_t format,
                                     int32_t mips, uint32_t usage, uint32_t samples, bool linear, uint32_t viewFormat)
{
    VKImage* image = ORVEX_NEW_ALIGNED(VKImage, kMemGfxDevice, 16, m_ReleaseQueue, this);
    VkImageCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
    info.imageType = dimension == kVKDim3D ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
    info.format = static_cast<VkFormat>(format);
    info.extent = {extent.width, extent.height, extent.depth};
    info.mipLevels = static_cast<uint32_t>(mips);
    info.arrayLayers = static_cast<uint32_t>(layers);
    // Vulkan's sample-count bits equal the counts they stand for, so a plain 4 is already
    // VK_SAMPLE_COUNT_4_BIT.
    info.samples = static_cast<VkSampleCountFlagBits>(samples);
    info.tiling = linear ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
    info.usage = usage;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    if (dimension == kVKDimCube || dimension == kVKDimCubeArray)
        info.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    // Vulkan lets a view use another format than its image only with this flag. It is left out
    // when the formats agree, since it can cost the driver its compressed layouts.
    if (viewFormat != 0 && viewFormat != format)
        info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
    VkImage handle = VK_NULL_HANDLE;
    vkCreateImage(m_Device, &info, nullptr, &handle);
    image->image = handle;
    image->layout = VK_IMAGE_LAYOUT_UNDEFINED;
    image->access = 0;
    image->linear = linear ? 1 : 0;
    image->imageType = info.imageType == VK_IMAGE_TYPE_3D ? 2 : 1;
    image->samples = samples;
    image->dimension = dimension;
    VkMemoryPropertyFlags required = linear
                                         ? (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)
                                         : VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    if ((usage & VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT) != 0)
        required |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    // Memory is requested just for a real handle; otherwise the record keeps its empty allocation.
    if (handle != VK_NULL_HANDLE)
        image->memory = AllocateImageMemory(handle, required);
    image->mips = mips;
    image->layers = layers;
    image->usage = usage;
    image->extent = extent;
    // The record keeps the view format, not the created one: an image made as R8G8B8A8_UNORM and
    // viewed as sRGB records the sRGB format. Later format comparisons, blit checks and linear
    // copies therefore work on the view format.
    image->format = viewFormat != 0 ? viewFormat : format;
    // The aspect follows the created format. One with depth and stencil gets both bits, and one
    // with neither counts as colour.
    const uint8_t kind = GetVulkanFormatInfo(format).kind & (kVKFormatDepth | kVKFormatStencil);
    image->aspect = kind == (kVKFormatDepth | kVKFormatStencil)
                        ? (VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT)
                    : kind == kVKFormatDepth   ? VK_IMAGE_ASPECT_DEPTH_BIT
                    : kind == kVKFormatStencil ? VK_IMAGE_ASPECT_STENCIL_BIT
                                               : VK_IMAGE_ASPECT_COLOR_BIT;
    return image;
}

VKImage* VKImageManager::CreateColorTarget(int32_t dimension, int32_t layers, const VKExtent& extent,
                                           int32_t renderTextureFormat, bool srgb, int32_t mips, uint32_t usage,
                                           uint32_t samples)
{
    usage |= kTransfer | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    const uint32_t depthFormat = GetGraphicsCaps().vkDepthStencilFormat;
    auto formatOf = [&](bool wantSrgb)
    {
        // The depth format ignores `wantSrgb`, so asking for the linear variant below gives the
        // same format and no mutable flag.
        return renderTextureFormat == kRenderTextureDepth ? depthFormat
                                                          : GetRenderTextureVkFormat(renderTextureFormat, wantSrgb);
    };
    const uint32_t format = formatOf(srgb);
    uint32_t created = format;
    uint32_t storageFormat = format;
    // Storage images cannot be sRGB: the image is made linear and viewed
    // as sRGB except through its storage view.
    if ((usage & VK_IMAGE_USAGE_STORAGE_BIT) != 0 && srgb)
    {
        created = formatOf(false);
        storageFormat = created;
    }
    // `format` is passed as the view format: if it equals `created`, CreateImage adds no flag; if
    // not, the main view is sRGB and the storage view linear.
    VKImage* image = CreateImage(dimension, layers, extent, created, mips, usage, samples, false, format);
    image->CreateViews(m_Device, nullptr, storageFormat);
    return image;
}

VKImage* VKImageManager::CreateDepthTarget(int32_t dimension, int32_t layers, const VKExtent& extent, int32_t depthKind,
                                           int32_t mips, uint32_t usage, uint32_t samples)
{
    usage |= kTransfer | VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    uint32_t format = VK_FORMAT_UNDEFINED;
    if (depthKind == 1)
        format = VK_FORMAT_D16_UNORM;
    else if (depthKind >= 2)
    {
        format = GetGraphicsCaps().vkDepthStencilFormat;
        // The bounds test comes first because the format indexes the table; one past its end
        // counts as not sampleable.
        const bool sampleable =
            format < static_cast<uint32_t>(kVulkanFormatTableCount) &&
            (GetVulkanFormatProperties()[format].optimalTilingFeatures & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
        // The fallback also gives up stencil: D16 has none, so CreateImage then records the depth
        // aspect alone.
        if ((usage & VK_IMAGE_USAGE_SAMPLED_BIT) != 0 && !sampleable)
            format = VK_FORMAT_D16_UNORM;
    }
    VKImage* image = CreateImage(dimension, layers, extent, format, mips, usage, samples, false, 0);
    image->CreateViews(m_Device, nullptr, 0);
    return image;
}

VKImage* VKImageManager::CreatePlainImage(uint32_t format, int32_t dimension, int32_t layers, const VKExtent& extent,
                                          bool linear, uint32_t usage, uint32_t samples)
{
    return CreateImage(dimension, layers, extent, format, 1, usage, samples, linear, 0);
}

// Makes an empty image with the source's format, mips and layers; the caller records the copy. It
// has one sample whatever the source has, so a multisampled source must be resolved into it, not
// copied. Depth formats answer null because they lack the colour-attachment feature.
VKImage* VKImageManager::CreateLinearCopy(const VKImage& source, const VKExtent& extent, bool linear)
{
    const uint32_t format = source.format;
    if (format >= static_cast<uint32_t>(kVulkanFormatTableCount))
        return nullptr;
    const VkFormatProperties& properties = GetVulkanFormatProperties()[format];
    const VkFormatFeatureFlags features = linear ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
    if ((features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) == 0)
        return nullptr;
    // Just an extent of three zeros means the source's size; 0 x 0 x 1 would be passed on
    // unchanged.
    const bool zero = extent.width == 0 && extent.height == 0 && extent.depth == 0;
    return CreateImage(source.dimension, source.layers, zero ? source.extent : extent, format, source.mips, kTransfer,
                       VK_SAMPLE_COUNT_1_BIT, linear, 0);
}
