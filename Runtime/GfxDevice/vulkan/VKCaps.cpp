/*
 * Turns raw Vulkan device queries into the engine's capability record and logs a summary.
 * PrintVulkanCaps fetches the device structures and hands them to FillVulkanCaps, which works from
 * top to bottom: memory, texts, limits, depth formats, texture and render-texture formats, then
 * flags derived from them. The order matters, since later sections read entries that earlier ones
 * wrote. Format support comes from the shared format table, which must describe the same device as
 * the arguments, and sample counts come through the callback.
 */
#include "Runtime/GfxDevice/vulkan/VKCaps.h"

#include <algorithm>
#include <cstdio>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/Textures/TextureFormat.h"

using namespace vkapi;

namespace
{
struct VendorName
{
    uint32_t id;
    const char* name;
};
// Scanned from the top, and the first match wins. NVIDIA and Imagination Technologies appear under
// two ids each, so a name does not stand for one id; the vendor switches below compare ids
// instead.
const VendorName kVendors[] = {
    {0x0, "REFERENCE"},  {0x3D3D, "3dLabs"},  {0x102B, "Matrox"},
    {0x5333, "S3"},      {0x1039, "SIS"},     {0x18CA, "XGI"},
    {0x8086, "Intel"},   {0x1002, "ATI"},     {0x10DE, "NVIDIA"},
    {0x1023, "Trident"}, {0x104A, "Imagination Technologies"}, {0x1106, "VIA/S3"},
    {0x121A, "3dfx"},    {0x1AB8, "Parallels"}, {0x1414, "Microsoft"},
    {0x15AD, "VMWare"},  {0x5143, "Qualcomm"}, {0x4144564E, "NVIDIA"},
    {0x13B5, "ARM"},     {0x1010, "Imagination Technologies"},
};

// The caps point into these copies, so the pointers stay valid after the caller's structures are
// gone. There is only one set: filling caps for a second device also changes what the first record
// points to.
VkPhysicalDeviceProperties s_Properties;
VkPhysicalDeviceLimits s_Limits;

constexpr int32_t kRTDepth = 1;
constexpr int32_t kRTShadowMap = 3;
constexpr int32_t kRTDefault = 7;
constexpr int32_t kRTDefaultHDR = 9;
// In order of preference: both HDR searches in FillVulkanCaps take the first candidate that
// qualifies.
const int32_t kHDRCandidates[] = {11, 2, 8};

// Gives the features a format has in either tiling. An index past the table falls back to entry 0,
// that of VK_FORMAT_UNDEFINED, instead of reading beyond the end.
VkFormatFeatureFlags AnyTiling(uint32_t format)
{
    const VkFormatProperties& p = GetVulkanFormatProperties()[format < kVulkanFormatTableCount ? format : 0];
    return p.linearTilingFeatures | p.optimalTilingFeatures;
}

// The stricter question, for uses that need the feature in optimal tiling itself, with the same
// fallback to entry 0.
VkFormatFeatureFlags Optimal(uint32_t format)
{
    return GetVulkanFormatProperties()[format < kVulkanFormatTableCount ? format : 0].optimalTilingFeatures;
}

// This is the callback PrintVulkanCaps supplies, so `userData` must be the VkPhysicalDevice. A
// combination the device rejects gives 0, which VulkanSampleMask turns into an empty mask.
uint32_t QueryDeviceSampleCounts(uint32_t format, uint32_t usage, void* userData)
{
    VkPhysicalDevice physical = static_cast<VkPhysicalDevice>(userData);
    VkImageFormatProperties properties = {};
    if (vkGetPhysicalDeviceImageFormatProperties(physical, static_cast<VkFormat>(format), VK_IMAGE_TYPE_2D,
                                                 VK_IMAGE_TILING_OPTIMAL, usage, 0, &properties) != VK_SUCCESS)
        return 0;
    return properties.sampleCounts;
}
} // namespace

const char* FindVulkanVendorName(uint32_t vendorId)
{
    for (const VendorName& vendor : kVendors)
    {
        if (vendor.id == vendorId)
            return vendor.name;
    }
    return nullptr;
}

// Works because each VkSampleCountFlagBits value equals its sample count. Input 0b0111 (1, 2 and 4
// samples) sets bits 1, 2 and 4, giving 0x16. Counts of 32 and 64 are dropped: their bits would
// not fit in a 32-bit mask.
uint32_t VulkanSampleMask(uint32_t sampleCounts)
{
    uint32_t mask = 0;
    for (uint32_t samples : {1u, 2u, 4u, 8u, 16u})
    {
        if ((sampleCounts & samples) != 0)
            mask |= 1u << samples;
    }
    return mask;
}

void FillVulkanCaps(GraphicsCaps& caps, const VkPhysicalDeviceProperties& properties,
                    const VkPhysicalDeviceFeatures& features, const VkPhysicalDeviceMemoryProperties& memory,
                    VulkanSampleCountQuery sampleCounts, void* userData)
{
    s_Properties = properties;
    s_Limits = properties.limits;
    caps.vkProperties = &s_Properties;
    caps.vkLimits = &s_Limits;
    const VkPhysicalDeviceLimits& limits = s_Limits;

    // Memory.
    caps.vkHasNonLocalHeap = false;
    // A single heap never counts as non-local, whatever its flags.
    if (memory.memoryHeapCount > 1)
    {
        for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
        {
            if ((memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) == 0)
                caps.vkHasNonLocalHeap = true;
        }
    }
    caps.vkHasLazilyAllocatedMemory = false;
    caps.vkHasHostCachedMemory = false;
    for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    {
        const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
        if ((flags & VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT) != 0)
            caps.vkHasLazilyAllocatedMemory = true;
        // Both bits must sit on the same memory type; a host-visible type and a separate cached
        // type do not add up.
        const VkMemoryPropertyFlags cached = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
        if ((flags & cached) == cached)
            caps.vkHasHostCachedMemory = true;
    }

    // Texts.
    char text[64];
    caps.rendererString = properties.deviceName;
    if (const char* vendor = FindVulkanVendorName(properties.vendorID))
        caps.vendorString = vendor;
    else
    {
        std::snprintf(text, sizeof(text), "Unknown (ID=%x)", properties.vendorID);
        caps.vendorString = text;
    }
    std::snprintf(text, sizeof(text), "0x%08x", properties.driverVersion);
    caps.driverVersionString = text;
    caps.driverString.clear();
    caps.vendorID = static_cast<int32_t>(properties.vendorID);
    caps.rendererID = static_cast<int32_t>(properties.deviceID);

    const uint32_t api = properties.apiVersion;
    // Vulkan packs the version as major from bit 22, ten bits of minor from bit 12 and twelve bits
    // of patch. 0x00402083 gives 1, 2 and 0x83 = 131, printed as 1.2.131.
    const uint32_t major = api >> 22, minor = (api >> 12) & 0x3FF, patch = api & 0xFFF;
    ConsolePrintf("Vulkan API version %d.%d.%d\n", major, minor, patch);
    ConsolePrintf("Vulkan vendor=[%s] id=[%x]\n", caps.vendorString.c_str(), properties.vendorID);
    ConsolePrintf("Vulkan renderer=[%s] id=[%x]\n", caps.rendererString.c_str(), properties.deviceID);
    ConsolePrintf("Vulkan device type %d\n", static_cast<int32_t>(properties.deviceType));
    ConsolePrintf("Vulkan driverversion=[%s] uint=[%d]\n", caps.driverVersionString.c_str(),
                  static_cast<int32_t>(properties.driverVersion));
    char version[128];
    std::snprintf(version, sizeof(version), "Vulkan %u.%u.%u [%s]", major, minor, patch,
                  caps.driverVersionString.c_str());
    caps.fullVersionString = version;

    // Vendor switches.
    const uint32_t vendor = properties.vendorID;
    caps.isMobileGpuVendor = vendor == 0x104A || vendor == 0x13B5 || vendor == 0x5143;
    caps.isVendor104A = vendor == 0x104A;

    // Fixed and derived values.
    double megabytes = 0.0;
    // Sums every device-local heap, so heaps of 8192 and 256 MiB report 8448. The sum stays in
    // double and is narrowed once at the end.
    for (uint32_t i = 0; i < memory.memoryHeapCount; ++i)
    {
        if ((memory.memoryHeaps[i].flags & VK_MEMORY_HEAP_DEVICE_LOCAL_BIT) != 0)
            megabytes += static_cast<double>(memory.memoryHeaps[i].size) / (1024.0 * 1024.0);
    }
    caps.videoMemoryMB = static_cast<float>(megabytes);
    caps.shaderCaps = 50;
    // Texture coordinates start at the bottom: graphicsUVStartsAtTop is false.
    caps.usesNativeDepthRange = true;
    caps.usesReversedZBuffer = true;
    caps.maxAnisotropy = static_cast<int32_t>(limits.maxSamplerAnisotropy);
    // The minimum is taken while still unsigned: a driver that reports 0xFFFFFFFF gives 32, where
    // casting first would give -1. The clamps to 8 below work the same way.
    caps.maxTextureImageUnits = static_cast<int32_t>(std::min<uint32_t>(limits.maxPerStageDescriptorSampledImages, 32));
    // The limit the shader layer checks a program's texture parameters
    // against: the same texture units.
    caps.maxTexturesPerProgram = caps.maxTextureImageUnits;
    caps.maxTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.usesImageForTextureUpdates = true;
    caps.maxRenderTextureSize = static_cast<int32_t>(limits.maxImageDimension2D);
    caps.maxCubeMapSize = static_cast<int32_t>(limits.maxImageDimensionCube);
    caps.maxTextureArraySlices = static_cast<int32_t>(limits.maxImageArrayLayers);
    caps.maxMRTs = static_cast<int32_t>(std::min<uint32_t>(limits.maxColorAttachments, 8));
    caps.maxComputeBufferInputs =
        static_cast<int32_t>(std::min<uint32_t>(limits.maxPerStageDescriptorStorageBuffers, 8));
    caps.hasAnisoFilter = features.samplerAnisotropy != VK_FALSE;
    caps.hasIndependentTargetBlend = features.independentBlend != VK_FALSE;
    caps.hasBlendLogicOps = features.logicOp != VK_FALSE;
    caps.supports3DTextures = true;
    caps.supports2DArrayTextures = true;
    caps.supportsCubemapArrayTextures = features.imageCubeArray != VK_FALSE;
    caps.npotSupport = 2;
    // The image-effects level.
    caps.npotRenderTextureSupport = 2;
    caps.supportsComputeShaders = true;
    caps.supportsInstancing = true;
    caps.supportsRenderToCubemap = true;
    caps.supportsRawShadowDepthSampling = true;
    caps.supports3DRenderTextures = false;
    caps.supportsSparseTextures = 0;
    caps.copyTextureSupport = 31;

    // Depth formats.
    caps.sampleMask = -1;
    caps.depthSampleMask = 0;
    caps.depthStencilSampleMask = 0;
    const uint32_t depthUsage = VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if ((Optimal(VK_FORMAT_D16_UNORM) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0)
        caps.depthSampleMask = VulkanSampleMask(sampleCounts(VK_FORMAT_D16_UNORM, depthUsage, userData));
    caps.vkDepthStencilFormat = 0;
    // D24S8 is preferred and D32S8 is the fallback, as the tests against 0 keep the first result.
    // The mask needs attachment support in optimal tiling while the format accepts either tiling,
    // so the two are settled separately.
    for (uint32_t candidate : {uint32_t(VK_FORMAT_D24_UNORM_S8_UINT), uint32_t(VK_FORMAT_D32_SFLOAT_S8_UINT)})
    {
        if ((Optimal(candidate) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0 &&
            caps.depthStencilSampleMask == 0)
            caps.depthStencilSampleMask = VulkanSampleMask(sampleCounts(candidate, depthUsage, userData));
        if ((AnyTiling(candidate) & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT) != 0 &&
            caps.vkDepthStencilFormat == 0)
            caps.vkDepthStencilFormat = candidate;
    }
    if (caps.vkDepthStencilFormat == 0)
        ConsolePrintf("Can't find any supported Vulkan depth-stencil format");

    // Texture formats.
    for (int32_t format = 0; format < kTextureFormatCount; ++format)
    {
        const uint32_t vk = GetTextureVkFormat(format);
        // The test against 0 keeps formats without a Vulkan counterpart unsupported, whatever
        // entry 0 of the table holds.
        caps.supportsTextureFormat[format] = vk != 0 && (AnyTiling(vk) & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
    }

    // Render-texture formats.
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // Every entry is cleared first, because the loop below skips the two default formats and
        // fills sample masks only for supported ones.
        caps.supportsRenderTextureFormat[format] = false;
        caps.supportsRandomWriteRenderTextureFormat[format] = false;
        caps.renderTextureSampleMask[format] = 0;
        caps.renderTextureSampleMaskSRGB[format] = 0;
    }
    for (int32_t format = 0; format < kRenderTextureFormatCount; ++format)
    {
        // The two defaults are aliases with no Vulkan format of their own to ask about here;
        // copyFormat fills them once the HDR choice is known.
        if (format == kRTDefault || format == kRTDefaultHDR)
            continue;
        const uint32_t linear = GetRenderTextureVkFormat(format, false);
        const bool depth = IsDepthRTFormat(format);
        // Depth formats pass as soon as they map to a Vulkan format; colour formats must also be
        // usable as a colour attachment in some tiling.
        caps.supportsRenderTextureFormat[format] =
            linear != 0 && (depth || (AnyTiling(linear) & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) != 0);
        caps.supportsRandomWriteRenderTextureFormat[format] =
            (AnyTiling(linear) & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT) != 0;
        if (caps.supportsRenderTextureFormat[format])
        {
            // The usage is part of the question, since a depth format cannot be a colour
            // attachment nor a colour format a depth attachment.
            const uint32_t usage =
                depth ? VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT : VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
            caps.renderTextureSampleMask[format] = VulkanSampleMask(sampleCounts(linear, usage, userData));
            caps.renderTextureSampleMaskSRGB[format] =
                VulkanSampleMask(sampleCounts(GetRenderTextureVkFormat(format, true), usage, userData));
        }
    }

    // The default HDR format.
    int32_t hdr = 0;
    // The first search wants a format that can be both blended and linearly filtered in optimal
    // tiling. If 11 lacks filtering but 2 has both, hdr becomes 2.
    const VkFormatFeatureFlags blendAndFilter =
        VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    for (int32_t candidate : kHDRCandidates)
    {
        if ((Optimal(GetRenderTextureVkFormat(candidate, false)) & blendAndFilter) == blendAndFilter)
        {
            hdr = candidate;
            break;
        }
    }
    if (hdr == 0)
    {
        // The second search settles for any renderable candidate, in the same order. If there is
        // none, hdr stays 0 and the HDR default becomes a copy of format 0, like the plain
        // default.
        for (int32_t candidate : kHDRCandidates)
        {
            if (caps.supportsRenderTextureFormat[candidate])
            {
                hdr = candidate;
                break;
            }
        }
    }
    caps.defaultHDRRenderTextureFormat = hdr;
    // The target comes first, then the source. The source entries must be final by now, so this
    // has to stay after the format loop.
    auto copyFormat = [&caps](int32_t to, int32_t from) {
        caps.supportsRenderTextureFormat[to] = caps.supportsRenderTextureFormat[from];
        caps.supportsRandomWriteRenderTextureFormat[to] = caps.supportsRandomWriteRenderTextureFormat[from];
        caps.renderTextureSampleMask[to] = caps.renderTextureSampleMask[from];
        caps.renderTextureSampleMaskSRGB[to] = caps.renderTextureSampleMaskSRGB[from];
    };
    copyFormat(kRTDefault, 0);
    copyFormat(kRTDefaultHDR, hdr);
    ConsolePrintf("Vulkan: default RenderTexture HDR format: %d (%d)\n", hdr,
                  static_cast<int32_t>(GetRenderTextureVkFormat(hdr, false)));

    // Feature- and vendor-derived flags.
    caps.hasDepthRenderTexture = caps.supportsRenderTextureFormat[kRTDepth];
    caps.hasSampledDepthStencil = caps.supportsRenderTextureFormat[kRTDepth] &&
                                  (Optimal(caps.vkDepthStencilFormat) & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT) != 0;
    caps.hasShadowMapRenderTexture = caps.supportsRenderTextureFormat[kRTShadowMap];
    caps.vkGeometryShaders = features.geometryShader != VK_FALSE;
    caps.vkTessellationShaders = features.tessellationShader != VK_FALSE;
    caps.vkClipDistance = features.shaderClipDistance != VK_FALSE;
    caps.vkWireframe = features.fillModeNonSolid != VK_FALSE;
    // Nanoseconds per timestamp tick: a difference of 100 ticks at a period of 10 is 1000 ns.
    caps.vkTimestampPeriod = limits.timestampPeriod;
    caps.vkDebugNames = false;
    // Switches 0 to 4 are on for id 0x5143 alone. VKCommandBuffer::Reset reads index 3 and then
    // recreates its command pool instead of resetting it, so renumbering the switches changes
    // behaviour there.
    for (int32_t i = 0; i < 5; ++i)
        caps.vkVendorSwitch[i] = vendor == 0x5143;
    caps.vkVendorSwitch[5] = vendor == 0x13B5;
    caps.vkVendorSwitch[6] = vendor == 0x13B5;
    caps.vkVendorSwitch[7] = vendor == 0x104A;
    caps.vkVendorClass = (vendor == 0x10DE || vendor == 0x4144564E) ? 2 : vendor == 0x13B5 ? 1 : 0;
    // The render-loop capabilities. A camera that clears to the skybox also
    // clears colour: its pass then begins with a clear load operation instead
    // of loading contents the skybox covers anyway. The deferred paths keep
    // no G-buffer depth as the camera's depth texture, so a deferred camera
    // renders its own; forward objects drawn into the deferred depth need no
    // bias (the depth formats compare exactly).
    caps.clearColorUnderSkybox = true;
    caps.readsGBufferDepth = false;
    caps.biasesForwardDepthInDeferred = false;
    // Shared with the other back ends.
    caps.hasSRGBReadWrite = true;
    caps.supportsRenderTargetArrayIndex = true;
    caps.supportsMipLevelRendering = true;
    caps.maxTexCoords = 8;
}

// The physical device is also passed as `userData`, since QueryDeviceSampleCounts has no other way
// to know it. The vkapi function pointers must be loaded before this call.
void PrintVulkanCaps(GraphicsCaps& caps, const VKContext& context)
{
    VkPhysicalDeviceFeatures features = {};
    VkPhysicalDeviceProperties properties = {};
    VkPhysicalDeviceMemoryProperties memory = {};
    vkGetPhysicalDeviceFeatures(context.physicalDevice, &features);
    vkGetPhysicalDeviceProperties(context.physicalDevice, &properties);
    vkGetPhysicalDeviceMemoryProperties(context.physicalDevice, &memory);
    FillVulkanCaps(caps, properties, features, memory, &QueryDeviceSampleCounts, context.physicalDevice);
}
