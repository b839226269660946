/*
 * Packs sampler settings into a 64-bit key, turns such a key back into Vulkan create info and
 * keeps the samplers made from it. SamplerDescriptionForFormat can first drop linear filtering
 * that the device lacks for a format. VKSamplerCache::Get looks the key up and on a miss calls
 * CreateVKSampler, which unpacks it through MakeSamplerCreateInfo. Packing and unpacking must
 * agree on the bit positions.
 */
#include "Runtime/GfxDevice/vulkan/VKSampler.h"

#include <cfloat>
#include <cstring>
#include <mutex>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
constexpr uint64_t kFilterMask = 0x300;

uint32_t FilterOf(uint64_t description)
{
    return static_cast<uint32_t>(description >> 8) & 3;
}
} // namespace

// Arguments are cut to their field width, so an anisotropy of 256 is stored as 0. Filter 1, wrap
// 0, anisotropy 1, no bias and comparison 2 give 0x001 + 0x100 + 0x800 = 0x901.
uint64_t MakeSamplerDescription(uint32_t filter, uint32_t wrap, uint32_t anisotropy, uint32_t mipBiasBits,
                                uint32_t comparison)
{
    return static_cast<uint64_t>(anisotropy & 0xFF) | static_cast<uint64_t>(filter & 3) << 8 |
           static_cast<uint64_t>(comparison & 3) << 10 | static_cast<uint64_t>(wrap & 1) << 12 |
           static_cast<uint64_t>(mipBiasBits) << 32;
}

uint64_t SamplerDescriptionForFormat(uint64_t description, uint32_t format, bool linearTiling)
{
    // A point description has no linear filter to lose, and a format value past the end of the
    // table has no entry to read; both come back unchanged.
    if (FilterOf(description) == 0 || format >= static_cast<uint32_t>(kVulkanFormatTableCount))
        return description;
    const VkFormatProperties& properties = GetVulkanFormatProperties()[format];
    const VkFormatFeatureFlags features =
        linearTiling ? properties.linearTilingFeatures : properties.optimalTilingFeatures;
    // Clearing both filter bits turns trilinear into point with nearest mips as well. 0x901
    // becomes 0x801, which the cache treats as a separate key.
    if ((features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT) == 0)
        description &= ~kFilterMask;
    return description;
}

void MakeSamplerCreateInfo(uint64_t description, VkSamplerCreateInfo& info)
{
    std::memset(&info, 0, sizeof(info));
    info.sType = VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO;
    const uint32_t anisotropy = static_cast<uint32_t>(description & 0xFF);
    const uint32_t filter = FilterOf(description);
    const uint32_t comparison = static_cast<uint32_t>(description >> 10) & 3;
    const bool clamp = ((description >> 12) & 1) != 0;
    const uint32_t biasBits = static_cast<uint32_t>(description >> 32);
    float bias = 0.0f;
    // The bias is stored as raw float bits, so it is copied and not converted: 0x3F800000 gives
    // 1.0.
    std::memcpy(&bias, &biasBits, sizeof(bias));
    info.magFilter = filter != 0 ? VK_FILTER_LINEAR : VK_FILTER_NEAREST;
    info.minFilter = info.magFilter;
    // Filter 2 blends between mips; filter 1 is linear within a mip but takes the nearest one.
    info.mipmapMode = filter == 2 ? VK_SAMPLER_MIPMAP_MODE_LINEAR : VK_SAMPLER_MIPMAP_MODE_NEAREST;
    const VkSamplerAddressMode address = clamp ? VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE : VK_SAMPLER_ADDRESS_MODE_REPEAT;
    info.addressModeU = address;
    info.addressModeV = address;
    info.addressModeW = address;
    info.mipLodBias = bias;
    info.anisotropyEnable = anisotropy > 1 ? VK_TRUE : VK_FALSE;
    info.maxAnisotropy = static_cast<float>(anisotropy);
    info.compareEnable = comparison == 0 ? VK_TRUE : VK_FALSE;
    info.compareOp = comparison == 0 ? VK_COMPARE_OP_GREATER : VK_COMPARE_OP_NEVER;
    info.minLod = 0.0f;
    info.maxLod = FLT_MAX;
    info.borderColor = VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK;
    info.unnormalizedCoordinates = VK_FALSE;
}

VKSampler::VKSampler(VkDevice owner, uint64_t key, VkSampler handle) : description(key), sampler(handle), device(owner)
{
}

VKSampler::~VKSampler()
{
    if (sampler != VK_NULL_HANDLE)
        vkDestroySampler(device, sampler, nullptr);
}

VKSampler* CreateVKSampler(VkDevice device, uint64_t description)
{
    VkSamplerCreateInfo info;
    MakeSamplerCreateInfo(description, info);
    VkSampler sampler = VK_NULL_HANDLE;
    vkCreateSampler(device, &info, nullptr, &sampler);
    return ORVEX_NEW_ALIGNED(VKSampler, kMemGfxDevice, 16, device, description, sampler);
}

VKSamplerCache::~VKSamplerCache()
{
    ForEachAndClear([](VKSampler* sampler) { ORVEX_DELETE(sampler, kMemGfxDevice); });
}

VKSampler* VKSamplerCache::Get(uint64_t description, VkDevice device)
{
    {
        std::shared_lock<std::shared_mutex> read(m_Lock);
        auto found = m_Samplers.find(description);
        if (found != m_Samplers.end() && found->second != nullptr)
            return found->second;
    }
    // Another thread may fill the slot between the two locks, so it is tested again; a slot that
    // operator[] has just added starts as null.
    std::unique_lock<std::shared_mutex> write(m_Lock);
    VKSampler*& slot = m_Samplers[description];
    if (slot == nullptr)
        slot = CreateVKSampler(device, description);
    return slot;
}

// The map drops its pointers without deleting the samplers, so the callback has to take care of
// them. It runs with the lock held and must not call back into this cache.
void VKSamplerCache::ForEachAndClear(const std::function<void(VKSampler*)>& function)
{
    std::unique_lock<std::shared_mutex> write(m_Lock);
    for (auto& entry : m_Samplers)
    {
        if (entry.second != nullptr)
            function(entry.second);
    }
    m_Samplers.clear();
}

size_t VKSamplerCache::GetCount()
{
    std::shared_lock<std::shared_mutex> read(m_Lock);
    return m_Samplers.size();
}
