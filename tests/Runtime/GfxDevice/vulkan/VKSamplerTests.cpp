/*
 * Checks how sampler settings pack into a 64-bit description, how that description expands into a
 * VkSamplerCreateInfo, and how equal descriptions come to share one VKSampler. The description
 * tests need no device; one of them edits the shared format table and puts it back. The cache
 * tests use the device of the VulkanDeviceTest fixture, first through its image manager and then
 * with a cache of their own that several threads query at once. Samplers are looked up by
 * description, so the bit layout fixed by the first test also decides which lookups count as
 * equal.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "VulkanTestSupport.h"

namespace
{
// Copies the bytes, since reading a float through a uint32_t pointer would break the aliasing
// rules; 0.5f gives 0x3F000000.
uint32_t FloatBits(float value)
{
    uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}
} // namespace

TEST(VulkanSamplerDescription, FiveValuesPackIntoTheirBits)
{
    struct Case
    {
        uint32_t filter, wrap, anisotropy, bias, comparison;
        uint64_t expected;
    };
    // Anisotropy fills bits 0 to 7, filter bits 8 and 9, comparison bits 10 and 11, wrap is bit 12
    // and the bias takes the upper 32. The first row is 0x1 + 0x100 + 0x800 = 0x901. In the last
    // row 7 keeps 3, 0x1FF keeps 0xFF, 5 keeps 1 and wrap 3 keeps 1, which makes 0x17FF.
    const Case cases[] = {
        {1, 0, 1, 0, 2, kVKDefaultSamplerDescription},
        {2, 1, 16, FloatBits(0.5f), 0, 0x3F00000000001210ull},
        {0, 0, 255, FloatBits(-1.0f), 3, 0xBF80000000000CFFull},
        // Values wider than their fields keep their low bits only.
        {7, 3, 0x1FF, 0, 5, 0x17FFull},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MakeSamplerDescription(c.filter, c.wrap, c.anisotropy, c.bias, c.comparison), c.expected)
            << std::hex << c.expected;
}

TEST(VulkanSamplerDescription, CreateInfoFollowsTheDescription)
{
    // Starts uninitialised and is reused below, so the call has to write each field itself.
    VkSamplerCreateInfo info;
    MakeSamplerCreateInfo(kVKDefaultSamplerDescription, info);
    EXPECT_EQ(info.sType, VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO);
    EXPECT_EQ(info.magFilter, VK_FILTER_LINEAR);
    EXPECT_EQ(info.minFilter, VK_FILTER_LINEAR);
    // Filter 1 is linear within a mip level and nearest between levels; filter 2 below makes the
    // mipmap mode linear too.
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.addressModeU, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.addressModeW, VK_SAMPLER_ADDRESS_MODE_REPEAT);
    EXPECT_EQ(info.anisotropyEnable, VK_FALSE); // anisotropy 1 is off
    EXPECT_EQ(info.maxAnisotropy, 1.0f);
    EXPECT_EQ(info.compareEnable, VK_FALSE);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_NEVER);
    EXPECT_EQ(info.mipLodBias, 0.0f);
    EXPECT_EQ(info.minLod, 0.0f);
    EXPECT_EQ(info.maxLod, FLT_MAX);
    EXPECT_EQ(info.borderColor, VK_BORDER_COLOR_FLOAT_TRANSPARENT_BLACK);
    EXPECT_EQ(info.unnormalizedCoordinates, VK_FALSE);

    // Selector 0: a comparison sampler for the reversed depth buffer.
    MakeSamplerCreateInfo(MakeSamplerDescription(2, 1, 16, FloatBits(-1.5f), 0), info);
    EXPECT_EQ(info.compareEnable, VK_TRUE);
    EXPECT_EQ(info.compareOp, VK_COMPARE_OP_GREATER);
    EXPECT_EQ(info.anisotropyEnable, VK_TRUE);
    EXPECT_EQ(info.maxAnisotropy, 16.0f);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_LINEAR);
    EXPECT_EQ(info.addressModeV, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE);
    EXPECT_EQ(info.mipLodBias, -1.5f);

    MakeSamplerCreateInfo(MakeSamplerDescription(0, 0, 0, 0, 1), info);
    EXPECT_EQ(info.magFilter, VK_FILTER_NEAREST);
    EXPECT_EQ(info.mipmapMode, VK_SAMPLER_MIPMAP_MODE_NEAREST);
    EXPECT_EQ(info.anisotropyEnable, VK_FALSE);
    EXPECT_EQ(info.compareEnable, VK_FALSE);
}

TEST(VulkanSamplerDescription, FormatsWithoutLinearFilteringFallBackToPoint)
{
    VkFormatProperties& entry = GetVulkanFormatProperties()[VK_FORMAT_R8G8B8A8_UNORM];
    // Other code reads the same table entry, so it must be restored; the EXPECT checks in between
    // do not return early and cannot skip that.
    const VkFormatProperties saved = entry;
    entry.optimalTilingFeatures =
        VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;
    entry.linearTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    const uint64_t trilinear = MakeSamplerDescription(2, 1, 4, FloatBits(0.25f), 2);
    EXPECT_EQ(SamplerDescriptionForFormat(trilinear, VK_FORMAT_R8G8B8A8_UNORM, false), trilinear);
    // Only the filter bits change.
    EXPECT_EQ(SamplerDescriptionForFormat(trilinear, VK_FORMAT_R8G8B8A8_UNORM, true),
              MakeSamplerDescription(0, 1, 4, FloatBits(0.25f), 2));
    entry = saved;
    // Formats outside the table are left alone.
    EXPECT_EQ(SamplerDescriptionForFormat(trilinear, 100000, true), trilinear);
}

class VulkanSamplerCacheTest : public VulkanDeviceTest
{
};

TEST_F(VulkanSamplerCacheTest, EqualDescriptionsShareOneSamplerAndTheDefaultIsMadeFirst)
{
    VKImageManager& manager = Device().GetImageManager();
    VKSampler* fallback = manager.GetDefaultSampler();
    ASSERT_NE(fallback, nullptr);
    EXPECT_EQ(fallback->description, kVKDefaultSamplerDescription);
    EXPECT_NE(fallback->sampler, nullptr);
    EXPECT_EQ(manager.GetSampler(0x901), fallback);
    // The counts below are relative, because the manager's cache already holds at least the
    // default sampler.
    const size_t count = manager.GetSamplerCache().GetCount();

    // Packs to 0x1101; clearing the filter bits further down leaves 0x1001, a different key.
    const uint64_t shadow = MakeSamplerDescription(1, 1, 1, 0, 0);
    VKSampler* first = manager.GetSampler(shadow);
    VKSampler* second = manager.GetSampler(shadow);
    EXPECT_EQ(first, second);
    EXPECT_NE(first, fallback);
    EXPECT_EQ(first->description, shadow);
    EXPECT_EQ(manager.GetSamplerCache().GetCount(), count + 1);
    // The point fallback is a description of its own, so another sampler.
    VKSampler* point = manager.GetSampler(shadow & ~0x300ull);
    EXPECT_NE(point, first);
    EXPECT_EQ(manager.GetSamplerCache().GetCount(), count + 2);
}

TEST_F(VulkanSamplerCacheTest, ConcurrentThreadLookupsMakeEachDescriptionOnce)
{
    VKSamplerCache cache;
    VkDevice device = Device().GetContext()->device;
    constexpr int kThreads = 6;
    constexpr int kDescriptions = 24;
    std::vector<std::vector<VKSampler*>> seen(kThreads, std::vector<VKSampler*>(kDescriptions));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < 4; ++round)
                    for (int i = 0; i < kDescriptions; ++i)
                    {
                        // Each thread starts five entries after the previous one, so first lookups
                        // of one description collide with lookups of others.
                        const int d = (i + t * 5) % kDescriptions;
                        // The remainders by 3 and 2 fix d within a group of six and d / 6 picks
                        // the group, so all 24 descriptions differ; 13 gives filter 1, wrap 1,
                        // anisotropy 3. Each thread writes its own row, so the results need no
                        // lock.
                        seen[t][d] = cache.Get(MakeSamplerDescription(d % 3, d % 2, 1 + d / 6, 0, 2), device);
                    }
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(cache.GetCount(), static_cast<size_t>(kDescriptions));
    for (int d = 0; d < kDescriptions; ++d)
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[t][d], seen[0][d]) << d;
    int visited = 0;
    cache.ForEachAndClear(
        [&](VKSampler* sampler)
        {
            ++visited;
            sampler->Release(Device().GetReleaseQueue()); // never used: destroyed at once
        });
    EXPECT_EQ(visited, kDescriptions);
    EXPECT_EQ(cache.GetCount(), 0u);
}
