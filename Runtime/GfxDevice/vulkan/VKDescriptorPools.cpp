/*
 * Hands out descriptor sets from a growing chain of Vulkan pools and keeps its own count of what
 * each pool has given. Allocate is the entry point: it tries the current pool through AllocateFrom
 * and, when that fails, has CreatePool append one sized by SizeNextDescriptorPool from the failed
 * pool's usage, then tries once more. The pool array and the current index change only under
 * m_Lock, which the two private helpers expect Allocate to hold.
 */
#include "Runtime/GfxDevice/vulkan/VKDescriptorPools.h"

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKFunctions.def"

using namespace vkapi;

namespace
{
constexpr VkDescriptorType kPoolTypes[7] = {
    VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER,         VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC,
    VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, VK_DESCRIPTOR_TYPE_STORAGE_IMAGE,
    VK_DESCRIPTOR_TYPE_STORAGE_BUFFER,         VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER,
    VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER};
// Runs parallel to kPoolTypes, as kFloorCounts does, so the 512 belongs to combined image
// samplers; reordering one array means reordering all three.
constexpr uint32_t kFirstCounts[7] = {1024, 1024, 512, 32, 32, 32, 32};
constexpr uint32_t kFloorCounts[7] = {256, 256, 128, 8, 8, 8, 8};
constexpr uint32_t kFirstSets = 256;
constexpr uint32_t kFloorSets = 64;

// Adds half to the usage, then applies the floor: with a floor of 256, 300 used gives 450, while
// 100 gives 150 and so 256. A result beyond 32 bits is capped rather than truncated to a small
// pool.
uint32_t Grown(uint64_t used, uint32_t floor)
{
    const uint64_t grown = 3 * used / 2;
    const uint64_t value = grown > floor ? grown : floor;
    return value > 0xFFFFFFFFull ? 0xFFFFFFFFu : uint32_t(value);
}
} // namespace

DescriptorPoolRecord SizeNextDescriptorPool(const DescriptorPoolRecord* previous,
                                            const uint32_t (&perSet)[kVKPoolDescriptorTypes], uint32_t requests)
{
    DescriptorPoolRecord record;
    // Later pools are sized by usage plus the failed request, not by the old capacity, so a
    // little-used type can shrink: 4 storage images in use give 6, raised to 8, though the first
    // pool had 32.
    for (int i = 0; i < 7; ++i)
        record.capacity[kPoolTypes[i]] =
            previous == nullptr
                ? kFirstCounts[i]
                : Grown(uint64_t(previous->usedDescriptors[kPoolTypes[i]]) + uint64_t(requests) * perSet[kPoolTypes[i]],
                        kFloorCounts[i]);
    // A first pool that ran out of sets has given 255, so its successor gets (255 + 1) * 3 / 2 =
    // 384.
    record.maxSets = previous == nullptr ? kFirstSets : Grown(uint64_t(previous->usedSets) + requests, kFloorSets);
    return record;
}

bool DescriptorPoolCanServe(const DescriptorPoolRecord& record, const uint32_t (&perSet)[kVKPoolDescriptorTypes],
                            uint32_t requests)
{
    if (uint64_t(record.usedSets) + requests >= record.maxSets)
        return false;
    // Types absent from kPoolTypes keep capacity 0, so a set that needs one of them is refused
    // here.
    for (int type = 0; type < kVKPoolDescriptorTypes; ++type)
        if (uint64_t(record.usedDescriptors[type]) + uint64_t(requests) * perSet[type] > record.capacity[type])
            return false;
    return true;
}

bool DescriptorPoolList::CreatePool(const DescriptorPoolRecord* previous,
                                    const uint32_t (&perSet)[kVKPoolDescriptorTypes])
{
    DescriptorPoolRecord record = SizeNextDescriptorPool(previous, perSet, 1);
    VkDescriptorPoolSize sizes[7];
    for (int i = 0; i < 7; ++i)
        sizes[i] = {kPoolTypes[i], record.capacity[kPoolTypes[i]]};
    VkDescriptorPoolCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.maxSets = record.maxSets;
    info.poolSizeCount = 7;
    info.pPoolSizes = sizes;
    if (vkCreateDescriptorPool(m_Device, &info, nullptr, &record.pool) != VK_SUCCESS)
        return false;
    // Recorded only after the driver made the pool, so a failure leaves the list and m_Current as
    // they were.
    m_Pools.push_back(record);
    return true;
}

bool DescriptorPoolList::AllocateFrom(DescriptorPoolRecord& record, VkDescriptorSetLayout layout,
                                      const uint32_t (&perSet)[kVKPoolDescriptorTypes], VkDescriptorSet& set)
{
    if (!DescriptorPoolCanServe(record, perSet, 1))
        return false;
    VkDescriptorSetAllocateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
    info.descriptorPool = record.pool;
    info.descriptorSetCount = 1;
    info.pSetLayouts = &layout;
    // The counts above keep the pool from running out, so a failure here is
    // the driver's own (out of memory): no set, and the counts stay.
    if (vkAllocateDescriptorSets(m_Device, &info, &set) != VK_SUCCESS)
    {
        set = VK_NULL_HANDLE;
        return false;
    }
    ++record.usedSets;
    for (int type = 0; type < kVKPoolDescriptorTypes; ++type)
        record.usedDescriptors[type] += perSet[type];
    return true;
}

VkDescriptorSet DescriptorPoolList::Allocate(VkDescriptorSetLayout layout,
                                             const uint32_t (&perSet)[kVKPoolDescriptorTypes])
{
    std::lock_guard<std::mutex> lock(m_Lock);
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (m_Pools.empty() && !CreatePool(nullptr, perSet))
        return VK_NULL_HANDLE;
    if (AllocateFrom(m_Pools[m_Current], layout, perSet, set))
        return set;
    if (m_Current + 1 == m_Pools.size())
    {
        const DescriptorPoolRecord failed = m_Pools[m_Current];
        if (!CreatePool(&failed, perSet))
            return VK_NULL_HANDLE;
    }
    ++m_Current;
    // The retry also covers a first request larger than the fixed first sizes: 40 storage images
    // do not fit in 32, and the second pool is made with 60.
    return AllocateFrom(m_Pools[m_Current], layout, perSet, set) ? set : VK_NULL_HANDLE;
}

void DescriptorPoolList::DestroyDescriptorPools()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    for (DescriptorPoolRecord& record : m_Pools)
        if (record.pool != VK_NULL_HANDLE)
            vkDestroyDescriptorPool(m_Device, record.pool, nullptr);
    // Emptying the list makes a repeated call harmless (the destructor calls this too) and lets a
    // later Allocate start again with a first pool.
    m_Pools.clear_dealloc();
    m_Current = 0;
}
