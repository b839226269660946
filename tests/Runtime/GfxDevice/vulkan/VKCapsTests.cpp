/*
 * Fills a GraphicsCaps record from hand-written Vulkan property, feature, memory and format data,
 * then checks the fields and the log text that come out. The inputs are plain structures and a
 * sample-count callback, so the cases choose their own hardware. The format tables are shared by
 * the whole process: the fixture resets them before and after each test, and the tests edit them
 * in place between fills. An edit shows in the record only after the next fill.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCaps.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"

namespace
{
// Both bits matter together: the ten-bit cases below treat a format with only one of them as not
// good enough.
constexpr VkFormatFeatureFlags kColor = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT;
constexpr VkFormatFeatureFlags kBlendFilter =
    VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT | VK_FORMAT_FEATURE_SAMPLED_IMAGE_FILTER_LINEAR_BIT;

// Stands in for the device's sample-count query and ignores its arguments, so each format reports
// 1 and 4 samples. As a mask that is (1 << 1) | (1 << 4), or 18, the value the depth checks
// expect.
uint32_t FourSamples(uint32_t, uint32_t, void*)
{
    return VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_4_BIT;
}

// A made-up device over a made-up format table: every render-texture format
// renders, D24S8 is the depth-stencil format, and no HDR candidate blends
// and filters unless a test says so.
class VulkanCapsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The reset comes first because the steps below add bits with |= and rely on no features
        // being left from an earlier test.
        ResetVulkanFormatTables();
        VkFormatProperties* table = GetVulkanFormatProperties();
        for (int32_t rt = 0; rt < kRenderTextureFormatCount; ++rt)
            table[GetRenderTextureVkFormat(rt, false)].optimalTilingFeatures |= kColor;
        table[VK_FORMAT_D16_UNORM].optimalTilingFeatures |= VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
        table[VK_FORMAT_D24_UNORM_S8_UINT].optimalTilingFeatures |= VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
        // Entry 0 is VK_FORMAT_UNDEFINED. The loop above marks it as renderable if a
        // render-texture format maps to it, so it has to be cleared after the loop, not before.
        table[0] = VkFormatProperties{};
        properties.apiVersion = VK_MAKE_VERSION(1, 3, 230);
        properties.vendorID = 0x10005;
        properties.deviceID = 0;
        properties.driverVersion = 1;
        properties.deviceType = VK_PHYSICAL_DEVICE_TYPE_CPU;
        std::strcpy(properties.deviceName, "made-up device");
        properties.limits.maxImageDimension2D = 16384;
        // Above the 8 render targets that the record is expected to report, so the upper bound is
        // exercised. The sampled-image limit of 1000 does the same for the bound of 32.
        properties.limits.maxColorAttachments = 12;
        properties.limits.maxPerStageDescriptorSampledImages = 1000;
        memory.memoryHeapCount = 1;
        memory.memoryHeaps[0] = {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        memory.memoryTypeCount = 1;
        memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
    }
    void TearDown() override { ResetVulkanFormatTables(); }

    // Runs one fill on a fresh record and returns what it printed. Starting from a new
    // GraphicsCaps keeps values of an earlier fill from satisfying a later check, so a test can
    // change the inputs and call this again.
    std::string Fill()
    {
        caps = GraphicsCaps();
        testing::internal::CaptureStdout();
        FillVulkanCaps(caps, properties, features, memory, &FourSamples, nullptr);
        return testing::internal::GetCapturedStdout();
    }

    VkPhysicalDeviceProperties properties = {};
    VkPhysicalDeviceFeatures features = {};
    VkPhysicalDeviceMemoryProperties memory = {};
    GraphicsCaps caps;
};
} // namespace

TEST_F(VulkanCapsTest, DescriptionLinesAndTexts)
{
    properties.driverVersion = 0x1234;
    const std::string output = Fill();
    // Compares only the text before the default HDR format line, which has its own test. The
    // vendor and device ids print as hexadecimal without a prefix, and the driver version prints
    // twice: 0x1234 is 4660.
    EXPECT_EQ(output.substr(0, output.find("Vulkan: default")),
              "Vulkan API version 1.3.230\n"
              "Vulkan vendor=[Unknown (ID=10005)] id=[10005]\n"
              "Vulkan renderer=[made-up device] id=[0]\n"
              "Vulkan device type 4\n"
              "Vulkan driverversion=[0x00001234] uint=[4660]\n");
    EXPECT_EQ(std::string(caps.fullVersionString.c_str()), "Vulkan 1.3.230 [0x00001234]");
    EXPECT_EQ(caps.vkVendorClass, 0);
    // The device offers 12 color attachments and 1000 sampled images; the record holds the smaller
    // bounds, 8 and 32.
    EXPECT_EQ(caps.maxMRTs, 8);
    EXPECT_EQ(caps.maxTextureImageUnits, 32);
    EXPECT_TRUE(caps.usesReversedZBuffer);
    EXPECT_EQ(caps.shaderCaps, 50);

    // From here only the vendor id changes between fills, so differences in the vendor fields come
    // from it alone.
    properties.vendorID = 0x10DE;
    Fill();
    EXPECT_EQ(std::string(caps.vendorString.c_str()), "NVIDIA");
    EXPECT_EQ(caps.vkVendorClass, 2);
    properties.vendorID = 0x13B5;
    Fill();
    EXPECT_EQ(caps.vkVendorClass, 1);
    EXPECT_TRUE(caps.isMobileGpuVendor);
    EXPECT_TRUE(caps.vkVendorSwitch[5] && caps.vkVendorSwitch[6]);
    EXPECT_FALSE(caps.vkVendorSwitch[0]);
}

// The shader layer refuses a program with more texture parameters than the
// per-program limit: it is the device's sampled-image limit per stage, at
// most 32, as the texture units are.
TEST_F(VulkanCapsTest, ProgramsMayUseAsManyTexturesAsAStageSamples)
{
    // One case lies above the bound and two below it: 1000 comes out as 32, while 16 and 1 pass
    // through, so neither a constant nor the raw limit would satisfy all three.
    const struct
    {
        uint32_t sampledImages;
        int32_t expected;
    } cases[] = {{1000, 32}, {16, 16}, {1, 1}};
    for (const auto& c : cases)
    {
        properties.limits.maxPerStageDescriptorSampledImages = c.sampledImages;
        Fill();
        EXPECT_EQ(caps.maxTexturesPerProgram, c.expected) << c.sampledImages;
        EXPECT_EQ(caps.maxTextureImageUnits, c.expected) << c.sampledImages;
    }
}

// The three render-loop capabilities are the back end's to set, whatever the
// record held before.
TEST_F(VulkanCapsTest, RenderLoopCapabilitiesAreSetByTheBackEnd)
{
    Fill();
    EXPECT_TRUE(caps.clearColorUnderSkybox);
    EXPECT_FALSE(caps.readsGBufferDepth);
    EXPECT_FALSE(caps.biasesForwardDepthInDeferred);
    // Each flag is turned to the opposite of its expected value. The fill is then called directly,
    // because Fill() would replace the record and the stale values would be gone before the back
    // end saw them.
    caps.clearColorUnderSkybox = false;
    caps.readsGBufferDepth = true;
    caps.biasesForwardDepthInDeferred = true;
    testing::internal::CaptureStdout();
    FillVulkanCaps(caps, properties, features, memory, &FourSamples, nullptr);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(caps.clearColorUnderSkybox);
    EXPECT_FALSE(caps.readsGBufferDepth);
    EXPECT_FALSE(caps.biasesForwardDepthInDeferred);
}

TEST_F(VulkanCapsTest, MemoryFlagsAndSizeFromTheHeaps)
{
    // With two heaps the flag depends on whether one lacks the device-local bit.
    const struct
    {
        uint32_t heapCount;
        VkMemoryHeapFlags secondFlags;
        bool nonLocal;
    } cases[] = {
        {1, 0, false}, // a single heap never counts, local or not
        {2, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT, false},
        {2, 0, true},
    };
    for (const auto& c : cases)
    {
        memory.memoryHeapCount = c.heapCount;
        // The lone heap is made non-local on purpose: it is the case in which a plain search for a
        // non-local heap would answer true, yet false is expected.
        memory.memoryHeaps[0].flags = c.heapCount == 1 ? 0 : VK_MEMORY_HEAP_DEVICE_LOCAL_BIT;
        memory.memoryHeaps[1] = {1ull << 20, c.secondFlags};
        Fill();
        EXPECT_EQ(caps.vkHasNonLocalHeap, c.nonLocal) << c.heapCount << " heaps";
    }

    // A heap above 2^63 bytes still adds its megabytes.
    memory.memoryHeapCount = 1;
    // This is 3 * 2^62 bytes, which would be negative in a signed 64-bit integer. Divided by 2^20
    // it gives 3 * 2^42 megabytes, a value a float holds exactly.
    memory.memoryHeaps[0] = {(1ull << 63) + (1ull << 62), VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
    memory.memoryTypeCount = 2;
    // The cached and lazily allocated bits sit on different memory types, so finding both takes a
    // look at more than the first type.
    memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_CACHED_BIT, 0};
    memory.memoryTypes[1] = {VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT, 0};
    Fill();
    EXPECT_FLOAT_EQ(caps.videoMemoryMB, static_cast<float>(3ull << 42));
    EXPECT_TRUE(caps.vkHasHostCachedMemory);
    EXPECT_TRUE(caps.vkHasLazilyAllocatedMemory);
}

TEST_F(VulkanCapsTest, DepthFormatsAndTheirMissingCase)
{
    EXPECT_EQ(Fill().find("Can't find"), std::string::npos);
    EXPECT_EQ(caps.vkDepthStencilFormat, static_cast<uint32_t>(VK_FORMAT_D24_UNORM_S8_UINT));
    // The 1 and 4 samples from the callback become bits 1 and 4.
    EXPECT_EQ(caps.depthSampleMask, (1u << 1) | (1u << 4));
    EXPECT_EQ(caps.depthStencilSampleMask, (1u << 1) | (1u << 4));
    EXPECT_EQ(caps.sampleMask, -1);

    VkFormatProperties* table = GetVulkanFormatProperties();
    // With D24S8 gone, D32S8 is chosen although it supports the attachment in linear tiling only.
    // Choosing the format and building its sample mask therefore follow different rules.
    table[VK_FORMAT_D24_UNORM_S8_UINT] = VkFormatProperties{};
    table[VK_FORMAT_D32_SFLOAT_S8_UINT].linearTilingFeatures = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT;
    Fill();
    EXPECT_EQ(caps.vkDepthStencilFormat, static_cast<uint32_t>(VK_FORMAT_D32_SFLOAT_S8_UINT));
    EXPECT_EQ(caps.depthStencilSampleMask, 0u); // linear tiling only: no mask

    // D16 is still a usable depth format from SetUp, but it has no stencil, so it does not fill
    // the gap: the failure is logged and the format stays 0.
    table[VK_FORMAT_D32_SFLOAT_S8_UINT] = VkFormatProperties{};
    const std::string output = Fill();
    EXPECT_NE(output.find("Can't find any supported Vulkan depth-stencil format"), std::string::npos);
    EXPECT_EQ(caps.vkDepthStencilFormat, 0u);
}

TEST_F(VulkanCapsTest, DefaultHDRFormatChoiceAndTheDefaultFormats)
{
    VkFormatProperties* table = GetVulkanFormatProperties();
    // Only format 8 blends and filters: it wins over 11 and 2.
    table[GetRenderTextureVkFormat(8, false)].optimalTilingFeatures |= kBlendFilter;
    std::string output = Fill();
    EXPECT_EQ(caps.defaultHDRRenderTextureFormat, 8);
    // The number in parentheses is the Vulkan format behind format 8,
    // VK_FORMAT_A2R10G10B10_UNORM_PACK32, whose enum value is 58.
    EXPECT_NE(output.find("Vulkan: default RenderTexture HDR format: 8 (58)\n"), std::string::npos);

    // None blends and filters: the first supported render target of 11, 2, 8.
    table[GetRenderTextureVkFormat(8, false)].optimalTilingFeatures &= ~kBlendFilter;
    // Format 8 has lost only blending and filtering and can still render. With 11 unusable, the
    // answer 2 thus shows that the order of the candidates decides.
    table[GetRenderTextureVkFormat(11, false)].optimalTilingFeatures = 0;
    Fill();
    EXPECT_EQ(caps.defaultHDRRenderTextureFormat, 2);
    EXPECT_EQ(caps.supportsRenderTextureFormat[9], caps.supportsRenderTextureFormat[2]);

    // None renders either: 0.
    table[GetRenderTextureVkFormat(2, false)].optimalTilingFeatures = 0;
    // Format 11 lost its features above, so clearing 2 and 8 leaves no candidate.
    table[GetRenderTextureVkFormat(8, false)].optimalTilingFeatures = 0;
    output = Fill();
    EXPECT_EQ(caps.defaultHDRRenderTextureFormat, 0);

    // Format 7 mirrors format 0 in every table.
    table[GetRenderTextureVkFormat(0, false)].linearTilingFeatures |= VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    // The storage bit was added to the linear tiling features of format 0 alone, and random write
    // is expected to appear for format 7 through it.
    Fill();
    EXPECT_TRUE(caps.supportsRenderTextureFormat[7]);
    EXPECT_TRUE(caps.supportsRandomWriteRenderTextureFormat[7]);
    EXPECT_EQ(caps.renderTextureSampleMask[7], caps.renderTextureSampleMask[0]);
    EXPECT_EQ(caps.renderTextureSampleMaskSRGB[7], caps.renderTextureSampleMaskSRGB[0]);
    // Without this check the two comparisons above would also hold if all the masks were zero.
    EXPECT_NE(caps.renderTextureSampleMask[7], 0u);
    // Emptying the entry of format 0 has to take support, random write and the sample mask away
    // from format 7 as well.
    table[GetRenderTextureVkFormat(0, false)] = VkFormatProperties{};
    Fill();
    EXPECT_FALSE(caps.supportsRenderTextureFormat[7]);
    EXPECT_FALSE(caps.supportsRandomWriteRenderTextureFormat[7]);
    EXPECT_EQ(caps.renderTextureSampleMask[7], 0u);
}

TEST_F(VulkanCapsTest, TenBitFormatIsSubstitutedOnlyUnderItsRule)
{
    VkFormatProperties* table = GetVulkanFormatProperties();
    // The substitute is taken only when the first format lacks a bit of kColor and the second has
    // both. In the last case the second can be rendered to but not sampled, so the first stays
    // even with no features at all.
    const struct
    {
        VkFormatFeatureFlags argb;
        VkFormatFeatureFlags abgr;
        uint32_t expected;
    } cases[] = {
        {0, kColor, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT, kColor, VK_FORMAT_A2B10G10R10_UNORM_PACK32},
        {kColor, kColor, VK_FORMAT_A2R10G10B10_UNORM_PACK32},
        {0, VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT, VK_FORMAT_A2R10G10B10_UNORM_PACK32},
    };
    for (const auto& c : cases)
    {
        // A substitution made for the previous case would otherwise stay in the render-texture
        // mapping and decide this one. The table pointer taken before the loop remains in use
        // after the reset.
        ResetVulkanFormatTables();
        table[VK_FORMAT_A2R10G10B10_UNORM_PACK32].optimalTilingFeatures = c.argb;
        table[VK_FORMAT_A2B10G10R10_UNORM_PACK32].optimalTilingFeatures = c.abgr;
        ApplyVulkanFormatSubstitutions();
        EXPECT_EQ(GetRenderTextureVkFormat(8, false), c.expected);
        EXPECT_EQ(GetRenderTextureVkFormat(8, true), c.expected);
    }
}

// A count of n sets bit n, not the bit Vulkan uses for it: 16 samples become 1 << 16. A count of
// 64 has no place in a 32-bit mask and is dropped, and no counts give 0.
TEST(VulkanSampleMask, CountsMapToTheirBitNumbers)
{
    EXPECT_EQ(VulkanSampleMask(VK_SAMPLE_COUNT_1_BIT), 1u << 1);
    EXPECT_EQ(VulkanSampleMask(VK_SAMPLE_COUNT_1_BIT | VK_SAMPLE_COUNT_16_BIT | VK_SAMPLE_COUNT_64_BIT),
              (1u << 1) | (1u << 16));
    EXPECT_EQ(VulkanSampleMask(0), 0u);
}
