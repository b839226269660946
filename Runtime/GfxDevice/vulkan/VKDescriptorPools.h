#pragma once

// The descriptor pools of one program. Sets are never freed one by one and
// pools are never reset: a list grows by a pool whenever the current one
// cannot serve a request, sized from what the failed pool held (half as much
// again, with floors), and the sets go with their pools when the program is
// destroyed.
//
// Pools hold seven descriptor types: uniform buffer, dynamic uniform buffer,
// combined image sampler, storage image, storage buffer, storage texel buffer
// and uniform texel buffer. The first pool of a list holds 1024, 1024, 512,
// 32, 32, 32, 32 of them and 256 sets; a pool serves one set fewer than its
// maximum.
//
// Threading: Allocate takes the list's lock.

#include <cstdint>
#include <mutex>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKHandles.h"

constexpr int kVKPoolDescriptorTypes = 11;

struct DescriptorPoolRecord
{
    VkDescriptorPool pool = nullptr;
    uint32_t usedDescriptors[kVKPoolDescriptorTypes] = {};
    uint32_t usedSets = 0;
    uint32_t capacity[kVKPoolDescriptorTypes] = {};
    uint32_t maxSets = 0;
};

// The sizes of the pool that follows `previous` after it failed `requests`
// sets of `perSet` descriptors (by VkDescriptorType); null `previous` gives
// the first pool's sizes.
DescriptorPoolRecord SizeNextDescriptorPool(const DescriptorPoolRecord* previous,
                                            const uint32_t (&perSet)[kVKPoolDescriptorTypes], uint32_t requests);
// Whether `record` can serve `requests` more such sets.
bool DescriptorPoolCanServe(const DescriptorPoolRecord& record, const uint32_t (&perSet)[kVKPoolDescriptorTypes],
                            uint32_t requests);

class DescriptorPoolList
{
public:
    explicit DescriptorPoolList(VkDevice device) : m_Device(device), m_Pools(kMemGfxDevice) {}
    ~DescriptorPoolList() { DestroyDescriptorPools(); }
    DescriptorPoolList(const DescriptorPoolList&) = delete;
    DescriptorPoolList& operator=(const DescriptorPoolList&) = delete;

    // A new set of `layout`, or null when even a new pool cannot provide it.
    VkDescriptorSet Allocate(VkDescriptorSetLayout layout, const uint32_t (&perSet)[kVKPoolDescriptorTypes]);
    // Destroys every pool and with them every set they gave.
    void DestroyDescriptorPools();

    size_t GetPoolCount() const { return m_Pools.size(); }
    const DescriptorPoolRecord& GetPool(size_t index) const { return m_Pools[index]; }

private:
    bool AllocateFrom(DescriptorPoolRecord& record, VkDescriptorSetLayout layout,
                      const uint32_t (&perSet)[kVKPoolDescriptorTypes], VkDescriptorSet& set);
    bool CreatePool(const DescriptorPoolRecord* previous, const uint32_t (&perSet)[kVKPoolDescriptorTypes]);

    VkDevice m_Device;
    dynamic_array<DescriptorPoolRecord> m_Pools;
    size_t m_Current = 0;
    std::mutex m_Lock;
};
