/*
 * Checks how descriptor pools are sized and when a new one is made. The first test works on plain
 * records and needs no device: SizeNextDescriptorPool sizes a pool from the one that ran out, and
 * DescriptorPoolCanServe decides whether a set still fits. The second allocates real sets until
 * DescriptorPoolList goes on to a second pool, and expects the same growth there.
 */
#include <gtest/gtest.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorPools.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "VulkanTestSupport.h"

using namespace vkapi;

namespace
{
// Capacities in pool order: uniform, dynamic uniform, combined image sampler,
// storage image, storage buffer, storage texel, uniform texel buffer.
void ExpectCapacities(const DescriptorPoolRecord& record, const uint32_t (&expected)[7], uint32_t sets)
{
    // The Vulkan type numbers in the order of the expected values, which is not their numeric
    // order.
    const int types[7] = {6, 8, 1, 3, 7, 5, 4};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(record.capacity[types[i]], expected[i]) << "type " << types[i];
    // Type 0, VK_DESCRIPTOR_TYPE_SAMPLER, gets no room in a pool.
    EXPECT_EQ(record.capacity[0], 0u);
    EXPECT_EQ(record.maxSets, sets);
}
} // namespace

TEST(VulkanDescriptorPools, FirstPoolSizesThenGrowthFromTheFailedPoolWithFloors)
{
    uint32_t perSet[kVKPoolDescriptorTypes] = {};
    perSet[1] = 2; // two combined image samplers a set
    const DescriptorPoolRecord first = SizeNextDescriptorPool(nullptr, perSet, 1);
    ExpectCapacities(first, {1024, 1024, 512, 32, 32, 32, 32}, 256);

    // Growth would give 3 x (6 + 2) / 2 = 12 samplers and 3 x (3 + 1) / 2 = 6 sets, so the floors
    // of 128 and 64 apply.
    DescriptorPoolRecord few = first;
    few.usedSets = 3;
    few.usedDescriptors[1] = 6;
    ExpectCapacities(SizeNextDescriptorPool(&few, perSet, 1), {256, 256, 128, 8, 8, 8, 8}, 64);

    DescriptorPoolRecord full = first;
    full.usedSets = 255;
    full.usedDescriptors[1] = 510;
    full.usedDescriptors[8] = 600;
    // 3 x (510 + 2) / 2 samplers, 3 x 600 / 2 dynamic buffers, 3 x 256 / 2 sets.
    ExpectCapacities(SizeNextDescriptorPool(&full, perSet, 1), {256, 900, 768, 8, 8, 8, 8}, 384);

    // Serving: one set fewer than the maximum, and never past a capacity.
    EXPECT_FALSE(DescriptorPoolCanServe(full, perSet, 1));
    full.usedSets = 254;
    // 510 + 2 samplers fill the capacity of 512 exactly; with 511 in use the same request would
    // need 513.
    EXPECT_TRUE(DescriptorPoolCanServe(full, perSet, 1));
    full.usedDescriptors[1] = 511;
    EXPECT_FALSE(DescriptorPoolCanServe(full, perSet, 1));
}

TEST_F(VulkanDeviceTest, DescriptorPoolServes255SetsThenGrowsASecondPool)
{
    const VkDevice device = GetVulkanProgramDevice();
    VkDescriptorSetLayoutBinding binding = {};
    binding.descriptorType = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    binding.descriptorCount = 1;
    binding.stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 1;
    info.pBindings = &binding;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout), VK_SUCCESS);

    uint32_t perSet[kVKPoolDescriptorTypes] = {};
    perSet[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER] = 1;
    {
        DescriptorPoolList pools(device);
        for (int i = 0; i < 255; ++i)
            ASSERT_NE(pools.Allocate(layout, perSet), nullptr) << i;
        EXPECT_EQ(pools.GetPoolCount(), 1u);
        EXPECT_EQ(pools.GetPool(0).usedSets, 255u);
        // The 256th set: the first pool stops one short of its maximum, so a second is sized from
        // 255 used sets plus this one.
        ASSERT_NE(pools.Allocate(layout, perSet), nullptr);
        ASSERT_EQ(pools.GetPoolCount(), 2u);
        EXPECT_EQ(pools.GetPool(1).usedSets, 1u);
        EXPECT_EQ(pools.GetPool(1).maxSets, 384u); // 3 x 256 / 2
        EXPECT_EQ(pools.GetPool(1).capacity[VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER], 384u);
        // No dynamic buffer was used, so this is the floor.
        EXPECT_EQ(pools.GetPool(1).capacity[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC], 256u);
    }
    vkDestroyDescriptorSetLayout(device, layout, nullptr);
}
