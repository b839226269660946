/*
 * Checks how descriptor sets are looked up by contents and what becomes of them when a resource
 * goes away. A DescriptorSetKey collects the bindings; DescriptorSetCache returns the set already
 * written for an equal key, and otherwise takes a retired set or one from the pools. When a buffer
 * or view is destroyed, the cached sets whose keys name it are retired. The first test compares
 * keys built on a fake handle, the second runs the cache against real Vulkan objects.
 */
#include <gtest/gtest.h>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetCache.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "VulkanTestBuffers.h"
#include "VulkanTestSupport.h"

using namespace vkapi;

TEST(VulkanDescriptorSetKey, EqualityAndHashCoverOnlyTheUsedEntries)
{
    VkBuffer buffer = reinterpret_cast<VkBuffer>(uintptr_t(0x1000));
    DescriptorSetKey a;
    a.SetBuffer(2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, buffer, 0, 64);
    // An entry takes 24 bytes and the length runs up to the highest slot in use, so binding 2
    // gives 3 x 24 = 72 even though slots 0 and 1 are empty.
    EXPECT_EQ(a.keyLength, 72u);
    EXPECT_EQ(a.bindingMask, 1u << 2);
    DescriptorSetKey b = a;
    b.types[2] = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER; // types and layout take no part
    b.setLayout = 77;
    // Entry 5 starts at byte 120, beyond the 72 that are compared and hashed.
    b.entries[5][0] = 9; // nor do bytes past the length
    const DescriptorSetKeyEqual equal;
    EXPECT_TRUE(equal(a, b));
    EXPECT_EQ(a.Hash(), b.Hash());
    DescriptorSetKey c = a;
    c.SetBuffer(2, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, buffer, 256, 64); // a new offset
    EXPECT_FALSE(equal(a, c));
    EXPECT_NE(a.Hash(), c.Hash());
    DescriptorSetKey d = a;
    // Binding 3 lengthens the key to 4 x 24 bytes.
    d.SetImage(3, VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, nullptr, nullptr, 5);
    EXPECT_EQ(d.keyLength, 96u);
    EXPECT_FALSE(equal(a, d));
}

TEST_F(VulkanDeviceTest, DescriptorSetCacheReusesSetsAndRetiresWhatNamesADestroyedResource)
{
    const VKContext& context = GetVKContext();
    const VkDevice device = context.device;
    VkDescriptorSetLayoutBinding bindings[2] = {};
    bindings[0].binding = 0;
    bindings[0].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC;
    bindings[0].descriptorCount = 1;
    bindings[0].stageFlags = VK_SHADER_STAGE_FRAGMENT_BIT;
    bindings[1] = bindings[0];
    bindings[1].binding = 1;
    bindings[1].descriptorType = VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER;
    VkDescriptorSetLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 2;
    info.pBindings = bindings;
    VkDescriptorSetLayout layout = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateDescriptorSetLayout(device, &info, nullptr, &layout), VK_SUCCESS);

    const VkBufferUsageFlags usage = VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
    TestHostBuffer first(context.physicalDevice, device, 1024, usage);
    TestHostBuffer second(context.physicalDevice, device, 1024, usage);
    VkBufferViewCreateInfo viewInfo = {};
    viewInfo.sType = VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO;
    viewInfo.buffer = second.buffer;
    viewInfo.format = VK_FORMAT_R32_SFLOAT;
    viewInfo.range = VK_WHOLE_SIZE;
    VkBufferView view = VK_NULL_HANDLE;
    ASSERT_EQ(vkCreateBufferView(device, &viewInfo, nullptr, &view), VK_SUCCESS);

    // Both counts match the layout and are passed with each key, also with those that fill only
    // binding 0: a set is allocated for the whole layout.
    uint32_t perSet[kVKPoolDescriptorTypes] = {};
    perSet[VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC] = 1;
    perSet[VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER] = 1;
    {
        DescriptorPoolList pools(device);
        DescriptorSetCache cache;
        DescriptorSetKey plain;
        plain.SetBuffer(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, first.buffer, 0, 256);
        // Copied from plain, so it names the first buffer as well as the view, and destroying the
        // second buffer does not match it.
        DescriptorSetKey texel = plain;
        texel.SetTexelBuffer(1, VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, view);
        DescriptorSetKey other;
        other.SetBuffer(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, second.buffer, 0, 256);

        const VkDescriptorSet a = cache.Get(device, pools, layout, perSet, plain);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(cache.Get(device, pools, layout, perSet, plain), a); // the same contents, the same set
        const VkDescriptorSet b = cache.Get(device, pools, layout, perSet, texel);
        const VkDescriptorSet c = cache.Get(device, pools, layout, perSet, other);
        EXPECT_NE(b, a);
        EXPECT_NE(c, b);
        // Three sets for four calls: the repeated key took nothing from the pool.
        EXPECT_EQ(pools.GetPool(0).usedSets, 3u);

        // The second buffer lies under the texel view but only `other` names
        // the buffer itself.
        EXPECT_EQ(cache.OnBufferDestroyed(second.buffer), 1);
        EXPECT_EQ(cache.OnBufferViewDestroyed(view), 1);
        EXPECT_EQ(cache.OnImageViewDestroyed(reinterpret_cast<VkImageView>(view)), 0);
        // Only the set for plain is left; those for other and texel wait for reuse.
        EXPECT_EQ(cache.GetCachedCount(), 1u);
        EXPECT_EQ(cache.GetRetiredCount(), 2u);

        // Retired sets come back, rewritten, before any new allocation.
        DescriptorSetKey fresh;
        // Another offset makes this a key the cache does not hold yet.
        fresh.SetBuffer(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, first.buffer, 256, 256);
        const VkDescriptorSet reused = cache.Get(device, pools, layout, perSet, fresh);
        // Which of the two retired sets comes back is left open.
        EXPECT_TRUE(reused == b || reused == c);
        EXPECT_EQ(pools.GetPool(0).usedSets, 3u);
        EXPECT_EQ(cache.GetRetiredCount(), 1u);

        int visited = 0;
        cache.Clear([&](VkDescriptorSet) { ++visited; });
        // The sets for plain and fresh; the one still retired is not passed to the callback.
        EXPECT_EQ(visited, 2);
        EXPECT_EQ(cache.GetCachedCount(), 0u);
    }
    vkDestroyBufferView(device, view, nullptr);
    vkDestroyDescriptorSetLayout(device, layout, nullptr);
}
