/*
 * Ties a program's four set caches to its pools and to the destruction events of the objects its
 * sets name. A lookup goes to the cache of that set index, and all four caches draw on the one
 * pool list. Each destruction callback asks every cache, since one object can be bound in several
 * sets.
 */
#include "Runtime/GfxDevice/vulkan/VKProgramResources.h"

VKProgramResources::VKProgramResources(VkDevice device) : m_ResourceDevice(device), m_Pools(device)
{
    VKResourceListeners::Register(this, kVKProgramListenedEvents);
}

VKProgramResources::~VKProgramResources()
{
    // Comes first, so that no destruction event reaches the caches while they are being cleared.
    VKResourceListeners::Unregister(this);
    // The sets go with their pools.
    for (DescriptorSetCache& cache : m_SetCaches)
        cache.Clear([](VkDescriptorSet) {});
    m_Pools.DestroyDescriptorPools();
}

VkDescriptorSet VKProgramResources::GetDescriptorSet(int set, VkDescriptorSetLayout layout,
                                                     const uint32_t (&perSet)[kVKPoolDescriptorTypes],
                                                     const DescriptorSetKey& key)
{
    // The index goes straight into a four-entry array, so it is checked before the lookup.
    if (set < 0 || set >= 4 || m_ResourceDevice == nullptr || layout == nullptr)
        return nullptr;
    return m_SetCaches[set].Get(m_ResourceDevice, m_Pools, layout, perSet, key);
}

void VKProgramResources::OnShaderBufferDestroyed(uint64_t buffer)
{
    for (DescriptorSetCache& cache : m_SetCaches)
        cache.OnBufferDestroyed(reinterpret_cast<VkBuffer>(buffer));
}

void VKProgramResources::OnBufferViewDestroyed(uint64_t view)
{
    for (DescriptorSetCache& cache : m_SetCaches)
        cache.OnBufferViewDestroyed(reinterpret_cast<VkBufferView>(view));
}

void VKProgramResources::OnImageViewDestroyed(uint64_t view)
{
    for (DescriptorSetCache& cache : m_SetCaches)
        cache.OnImageViewDestroyed(reinterpret_cast<VkImageView>(view));
}
