#pragma once

// Samplers of the Vulkan device. A sampler description is 64 bits: bits 0-7
// the anisotropy level, 8-9 the filter (0 point, 1 bilinear, 2 trilinear),
// 10-11 the comparison selector (0 makes a depth-comparison sampler that
// passes when greater, for the reversed depth buffer), bit 12 wrap (0
// repeat, 1 clamp), bits 32-63 the bits of the float mip bias. The default
// sampler is 0x901: anisotropy 1, bilinear, a plain sampler, repeat, no bias.
//
// VKSamplerCache keeps one VKSampler per description for the image
// manager's lifetime: lookups share a reader lock, a missing sampler is
// made under the writer lock (which sees an earlier creation, so each
// description is made once).
//
// Threading: Get from any thread; ForEachAndClear at teardown.

#include <cstdint>
#include <functional>
#include <shared_mutex>
#include <unordered_map>

#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"

struct VkSamplerCreateInfo;

constexpr uint64_t kVKDefaultSamplerDescription = 0x901;

// Filter and selector keep 2 bits, wrap 1, anisotropy 8.
uint64_t MakeSamplerDescription(uint32_t filter, uint32_t wrap, uint32_t anisotropy, uint32_t mipBiasBits,
                                uint32_t comparison);
// The description with a point filter when the format (a VkFormat value)
// cannot be filtered linearly in the given tiling on this device.
uint64_t SamplerDescriptionForFormat(uint64_t description, uint32_t format, bool linearTiling);
// The create info a description stands for (`info` is overwritten whole).
void MakeSamplerCreateInfo(uint64_t description, VkSamplerCreateInfo& info);

class VKSampler : public FrameTrackedObject
{
public:
    VKSampler(VkDevice device, uint64_t description, VkSampler sampler);
    ~VKSampler() override;
    VKSampler(const VKSampler&) = delete;
    VKSampler& operator=(const VKSampler&) = delete;

    uint64_t description;
    VkSampler sampler;
    VkDevice device;
};

VKSampler* CreateVKSampler(VkDevice device, uint64_t description);

class VKSamplerCache
{
public:
    VKSamplerCache() = default;
    ~VKSamplerCache();
    VKSamplerCache(const VKSamplerCache&) = delete;
    VKSamplerCache& operator=(const VKSamplerCache&) = delete;

    // Finds or makes the description's sampler.
    VKSampler* Get(uint64_t description, VkDevice device);
    // Calls `function` for every sampler under the writer lock, then empties
    // the cache.
    void ForEachAndClear(const std::function<void(VKSampler*)>& function);
    size_t GetCount();

private:
    std::unordered_map<uint64_t, VKSampler*> m_Samplers;
    std::shared_mutex m_Lock;
};
