#include "Runtime/GfxDevice/vulkan/VKFormats.h"

#include <cstring>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
// VkFormat of each engine texture format (0 = none on this back end).
const uint32_t kTextureFormats[kTextureFormatCount] = {
    0,   9,   2,   23,  37,  37,  109, 4,   37,  70,  //  0- 9
    131, 135, 137, 2,   37,  76,  83,  97,  100, 103, // 10-19
    109, 0,   123, 106, 143, 145, 139, 141, 0,   0,   // 20-29
    0,   0,   0,   0,   147, 0,   0,   0,   0,   0,   // 30-39
    0,   153, 154, 155, 156, 147, 149, 151, 157, 161, // 40-49
    165, 171, 179, 183, 157, 161, 165, 171, 179, 183, // 50-59
    0,   0,                                          // 60-61
};

const uint32_t kDefaultRenderTextureFormats[2][kRenderTextureFormatCount] = {
    {37, 129, 97, 124, 4, 2, 8, 0, 58, 0, 91, 109, 103, 83, 100, 76, 9, 108, 102, 99, 44, 0, 122, 77},
    {43, 129, 97, 124, 4, 2, 8, 0, 58, 0, 91, 109, 103, 83, 100, 76, 9, 108, 102, 99, 50, 0, 122, 77},
};

uint32_t s_RenderTextureFormats[2][kRenderTextureFormatCount];
VkFormatProperties s_Properties[kVulkanFormatTableCount];
bool s_Filled = false;
bool s_TablesInitialised = false;

void EnsureTables()
{
    if (s_TablesInitialised)
        return;
    std::memcpy(s_RenderTextureFormats, kDefaultRenderTextureFormats, sizeof(s_RenderTextureFormats));
    s_TablesInitialised = true;
}

constexpr int32_t kTenBitEntry = 8;
constexpr VkFormatFeatureFlags kSampledAndRendered =
    VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
} // namespace

static_assert(kSampledAndRendered == 0x81, "sampled and colour attachment");

VkFormatProperties* GetVulkanFormatProperties()
{
    return s_Properties;
}

void InitVulkanFormatProperties(VkPhysicalDevice physicalDevice)
{
    if (s_Filled)
        return;
    s_Filled = true;
    for (int32_t format = 1; format < kVulkanFormatTableCount; ++format)
        vkGetPhysicalDeviceFormatProperties(physicalDevice, static_cast<VkFormat>(format), &s_Properties[format]);
    ApplyVulkanFormatSubstitutions();
}

void ApplyVulkanFormatSubstitutions()
{
    EnsureTables();
    const VkFormatFeatureFlags argb = s_Properties[VK_FORMAT_A2R10G10B10_UNORM_PACK32].optimalTilingFeatures;
    const VkFormatFeatureFlags abgr = s_Properties[VK_FORMAT_A2B10G10R10_UNORM_PACK32].optimalTilingFeatures;
    if ((argb & kSampledAndRendered) != kSampledAndRendered && (abgr & kSampledAndRendered) == kSampledAndRendered)
    {
        s_RenderTextureFormats[0][kTenBitEntry] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
        s_RenderTextureFormats[1][kTenBitEntry] = VK_FORMAT_A2B10G10R10_UNORM_PACK32;
    }
}

void ResetVulkanFormatTables()
{
    std::memset(s_Properties, 0, sizeof(s_Properties));
    std::memcpy(s_RenderTextureFormats, kDefaultRenderTextureFormats, sizeof(s_RenderTextureFormats));
    s_TablesInitialised = true;
    s_Filled = false;
}

uint32_t GetTextureVkFormat(int32_t textureFormat)
{
    if (textureFormat < 0 || textureFormat >= kTextureFormatCount)
        return 0;
    return kTextureFormats[textureFormat];
}

uint32_t GetRenderTextureVkFormat(int32_t renderTextureFormat, bool srgb)
{
    EnsureTables();
    if (renderTextureFormat < 0 || renderTextureFormat >= kRenderTextureFormatCount)
        return 0;
    return s_RenderTextureFormats[srgb ? 1 : 0][renderTextureFormat];
}
