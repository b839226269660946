#pragma once

// The descriptor part of a Vulkan program: for each of its four descriptor
// sets a cache of the sets written so far, and the program's descriptor
// pools. It listens to the destruction of buffers that shaders read, buffer
// views and image views, and retires every cached set that names the
// destroyed object.

#include <cstdint>

#include "Runtime/GfxDevice/vulkan/VKDescriptorPools.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"

constexpr uint32_t kVKProgramListenedEvents =
    1u << kVKEventShaderBufferDestroyed | 1u << kVKEventBufferViewDestroyed | 1u << kVKEventImageViewDestroyed;

class VKProgramResources : public VKResourceListener
{
public:
    explicit VKProgramResources(VkDevice device);
    ~VKProgramResources() override;
    VKProgramResources(const VKProgramResources&) = delete;
    VKProgramResources& operator=(const VKProgramResources&) = delete;

    // The set written for `key` in set `set` of `layout` whose sets hold
    // `perSet` descriptors by type; null when no pool can provide one.
    VkDescriptorSet GetDescriptorSet(int set, VkDescriptorSetLayout layout,
                                     const uint32_t (&perSet)[kVKPoolDescriptorTypes], const DescriptorSetKey& key);
    const DescriptorSetCache& GetSetCache(int set) const { return m_SetCaches[set]; }
    const DescriptorPoolList& GetPools() const { return m_Pools; }

    void OnShaderBufferDestroyed(uint64_t buffer) override;
    void OnBufferViewDestroyed(uint64_t view) override;
    void OnImageViewDestroyed(uint64_t view) override;

private:
    VkDevice m_ResourceDevice;
    DescriptorSetCache m_SetCaches[4];
    DescriptorPoolList m_Pools;
};
