#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/vulkan/GpuProgramVK.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorBindingRecord.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKImageOperations.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPasses.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSampler.h"
#include "Runtime/GfxDevice/vulkan/VKStagingPool.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTexture.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureBlockDecoding.h"
#include "Runtime/Textures/TextureFormat.h"
#include "Support/LogCapture.h"
#include "VulkanTestSupport.h"

namespace
{
constexpr uint32_t kSampled = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;

// Keeps the whole format-properties table and puts it back.
struct SavedFormatTable
{
    std::vector<VkFormatProperties> saved;
    SavedFormatTable() : saved(GetVulkanFormatProperties(), GetVulkanFormatProperties() + kVulkanFormatTableCount) {}
    ~SavedFormatTable() { std::memcpy(GetVulkanFormatProperties(), saved.data(), saved.size() * sizeof(saved[0])); }
    static void Mask(uint32_t format) { GetVulkanFormatProperties()[format] = {}; }
};

std::vector<uint8_t> RandomBytes(size_t count, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes)
        byte = static_cast<uint8_t>(random());
    return bytes;
}

RenderSurfaceVK* AsVKSurface(RenderSurfaceHandle surface)
{
    return static_cast<RenderSurfaceVK*>(surface);
}

uint32_t Mip(uint32_t size, int32_t mip)
{
    return std::max(size >> mip, 1u);
}
} // namespace

TEST(VulkanTextureFormats, FallbackChainsFollowTheDeviceAndSkipSwizzlesWhereRefused)
{
    SavedFormatTable table;
    struct Case
    {
        int32_t format;
        int32_t colorSpace;
        std::vector<uint32_t> supported;
        bool swizzle;
        int32_t expected;
    };
    const Case cases[] = {
        {18, 0, {97}, true, 17},                                                     // 18 -> 15 -> 16 -> 17
        {18, 0, {83, 97}, true, 16}, {18, 0, {}, true, 0},   {3, 0, {37}, true, 4},  // no sampled R8G8B8
        {3, 1, {29, 43}, true, 3},   {5, 0, {37}, true, 5},  {5, 0, {37}, false, 4}, // attachments take no swizzle
        {7, 1, {4, 43}, true, 4},                                                    // no sRGB variant of 16-bit colour
        {8, 0, {37}, true, 4},                               // 24-bit pixels never go into 32-bit texels unconverted
        {21, 0, {37}, true, 0},      {10, 0, {37}, true, 4}, // BC1 masked off
    };
    for (const Case& c : cases)
    {
        std::memset(GetVulkanFormatProperties(), 0, sizeof(VkFormatProperties) * kVulkanFormatTableCount);
        for (uint32_t format : c.supported)
            GetVulkanFormatProperties()[format].optimalTilingFeatures = kSampled;
        EXPECT_EQ(FindSupportedTextureFormat(c.format, c.colorSpace, VK_IMAGE_TILING_OPTIMAL, kSampled, c.swizzle),
                  c.expected)
            << "format " << c.format << " colour space " << c.colorSpace;
    }
}

TEST(VulkanTextureFormats, MappingsAlignmentsAndSizes)
{
    struct Mapping
    {
        int32_t format;
        int32_t colorSpace;
        uint32_t vkFormat;
        uint32_t components[4];
    };
    const Mapping mappings[] = {
        {1, TextureUploadColorSpace(1, 1), VK_FORMAT_R8_UNORM, {1, 1, 1, 3}}, // (ZERO, ZERO, ZERO, R)
        {4, 1, VK_FORMAT_R8G8B8A8_SRGB, {0, 0, 0, 0}},
        {14, 0, VK_FORMAT_R8G8B8A8_UNORM, {5, 4, 3, 6}}, // (B, G, R, A)
        {5, 1, VK_FORMAT_R8G8B8A8_SRGB, {4, 5, 6, 3}},   // (G, B, A, R)
        {9, 1, 0, {0, 0, 0, 0}},                         // no sRGB R16: no format, no swizzle
        {47, 1, VK_FORMAT_ETC2_R8G8B8A8_SRGB_BLOCK, {0, 0, 0, 0}},
    };
    for (const Mapping& m : mappings)
    {
        const VKFormatMapping got = GetTextureFormatMapping(m.format, m.colorSpace);
        EXPECT_EQ(got.format, m.vkFormat) << m.format;
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got.components[i], m.components[i]) << m.format << " component " << i;
    }

    const std::pair<uint32_t, uint32_t> alignments[] = {
        {VK_FORMAT_R8G8B8_UNORM, 12},        {VK_FORMAT_R8G8B8A8_UNORM, 4}, {VK_FORMAT_BC1_RGB_UNORM_BLOCK, 8},
        {VK_FORMAT_R32G32B32A32_SFLOAT, 16}, {VK_FORMAT_R16_UNORM, 4},      {VK_FORMAT_UNDEFINED, 0}};
    for (const auto& [format, alignment] : alignments)
        EXPECT_EQ(CopyOffsetAlignment(format), alignment) << format;

    // Two layers of a 5 x 3 RGB24 image with 2 mips: 45, aligned to 48, +6;
    // aligned to 60, +45, aligned to 108, +6.
    EXPECT_EQ(TextureStagingSize(2, {5, 3, 1}, 2, kTexFormatRGB24, VK_FORMAT_R8G8B8_UNORM), 114u);
    // BC1 16 x 16 with 5 mips: the last three are one block each.
    EXPECT_EQ(TextureStagingSize(1, {16, 16, 1}, 5, kTexFormatDXT1, VK_FORMAT_BC1_RGB_UNORM_BLOCK), 184u);
    const VKExtent bc = GetMipExtent({64, 64, 1}, VK_FORMAT_BC1_RGB_UNORM_BLOCK, 5);
    EXPECT_EQ(bc.width, 4u);
    EXPECT_EQ(bc.height, 4u);

    const std::pair<uint32_t, int32_t> readback[] = {
        {VK_FORMAT_R8G8B8A8_UNORM, 4},      {VK_FORMAT_R8G8B8A8_SRGB, 4},        {VK_FORMAT_B8G8R8A8_UNORM, 14},
        {VK_FORMAT_B8G8R8A8_SRGB, 14},      {VK_FORMAT_R16G16B16A16_SFLOAT, 17}, {VK_FORMAT_R32G32B32A32_SFLOAT, 20},
        {VK_FORMAT_R5G6B5_UNORM_PACK16, -1}};
    for (const auto& [format, textureFormat] : readback)
        EXPECT_EQ(VkFormatToTextureFormat(format), textureFormat) << format;
}

TEST(VulkanTextureFormats, SurfaceExtentsAndLayersFollowTheDimension)
{
    struct Case
    {
        int32_t dimension;
        VKExtent extent;
        int32_t layers;
    };
    const Case cases[] = {
        {kVKDim2D, {32, 16, 1}, 1},      {kVKDim3D, {32, 16, 4}, 1},         {kVKDimCube, {32, 16, 1}, 6},
        {kVKDim2DArray, {32, 16, 1}, 4}, {kVKDimCubeArray, {32, 16, 1}, 24},
    };
    for (const Case& c : cases)
    {
        RenderSurfaceBase surface = {};
        surface.width = 32;
        surface.height = 16;
        surface.depthSlices = 4;
        surface.dimension = c.dimension;
        VKExtent extent;
        int32_t layers = 0;
        GetSurfaceExtentAndLayers(surface, extent, layers);
        EXPECT_EQ(extent.width, c.extent.width);
        EXPECT_EQ(extent.height, c.extent.height);
        EXPECT_EQ(extent.depth, c.extent.depth) << c.dimension;
        EXPECT_EQ(layers, c.layers) << c.dimension;
    }
}

// Texture records on the software device, with a texture-identifier map of
// their own when the process has none.
class VulkanTextureTest : public VulkanDeviceTest
{
protected:
    void SetUp() override
    {
        VulkanDeviceTest::SetUp();
        if (IsSkipped() || m_Device == nullptr)
            return;
        if (GetTextureIdMap() == nullptr)
        {
            CreateTextureIdMap();
            m_OwnMap = true;
        }
    }
    void TearDown() override
    {
        VulkanDeviceTest::TearDown();
        if (m_OwnMap)
            ReleaseTextureIdMap();
    }
    VKImageManager& Images() { return Device().GetImageManager(); }
    VKCommandBuffer& Commands()
    {
        Device().SwitchCommandBufferMode(kVKModeOutsideRenderPass);
        return *Device().GetCurrentCommandBuffer();
    }
    // The bytes of one mip of a layer once everything recorded has run.
    std::vector<uint8_t> ReadMip(VKImage& image, int32_t mip, int32_t layer = 0)
    {
        const VKExtent extent = GetMipExtent(image.extent, image.format, mip);
        VKBuffer* buffer =
            ReadbackImageToBuffer(Commands(), image, Device().GetBufferMemoryManager(), {0, 0, 0}, extent, mip, layer);
        EXPECT_NE(buffer, nullptr);
        if (buffer == nullptr)
            return {};
        Device().FinishRendering();
        const uint8_t* bytes = static_cast<const uint8_t*>(buffer->Map(1));
        std::vector<uint8_t> result(bytes, bytes + buffer->GetSize());
        buffer->Release(Device().GetReleaseQueue());
        return result;
    }
    VKTexture* Upload(TextureID id, int32_t format, uint32_t width, uint32_t height, int32_t mips,
                      const std::vector<uint8_t>& bytes, int32_t colorSpace = 0)
    {
        VKTexture* texture = Images().GetOrCreateTexture(id);
        VKPixelData data;
        data.pixels = bytes.data();
        data.bytesPerLayer = bytes.size();
        texture->CreateFromData(Commands(), kVKDim2D, data, {width, height, 1}, format, colorSpace, mips);
        return texture;
    }
    bool m_OwnMap = false;
};

TEST_F(VulkanTextureTest, WholeUploadsReadBackThroughEveryConversionPath)
{
    SavedFormatTable table;
    struct Case
    {
        const char* name;
        int32_t format;
        int32_t colorSpace;
        uint32_t masked;
        uint32_t vkFormat;
        int32_t sourceTexel;
        // Destination texel from source texel.
        std::vector<uint8_t> (*convert)(const uint8_t*);
    };
    auto same4 = [](const uint8_t* p) { return std::vector<uint8_t>(p, p + 4); };
    auto same1 = [](const uint8_t* p) { return std::vector<uint8_t>(p, p + 1); };
    auto rgbOpaque = [](const uint8_t* p) { return std::vector<uint8_t>{p[0], p[1], p[2], 255}; };
    auto bgrOpaque = [](const uint8_t* p) { return std::vector<uint8_t>{p[2], p[1], p[0], 255}; };
    const Case cases[] = {
        {"RGBA32", kTexFormatRGBA32, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 4, same4},
        {"RGBA32 sRGB", kTexFormatRGBA32, 1, 0, VK_FORMAT_R8G8B8A8_SRGB, 4, same4},
        {"Alpha8 sRGB (swizzled R8)", kTexFormatAlpha8, 1, 0, VK_FORMAT_R8_UNORM, 1, same1},
        {"ARGB32 (swizzled)", kTexFormatARGB32, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 4, same4},
        {"BGR24 widened", kTexFormatBGR24, 0, 0, VK_FORMAT_R8G8B8A8_UNORM, 3, bgrOpaque},
        {"RGB24 without R8G8B8", kTexFormatRGB24, 0, VK_FORMAT_R8G8B8_UNORM, VK_FORMAT_R8G8B8A8_UNORM, 3, rgbOpaque},
    };
    TextureID id = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.masked != 0)
            SavedFormatTable::Mask(c.masked);
        const uint32_t size = 8;
        const int32_t mips = 3;
        const std::vector<uint8_t> source = RandomBytes(
            static_cast<size_t>(TextureSourceLayerSize({size, size, 1}, mips, c.format)), static_cast<uint32_t>(id));
        VKTexture* texture = Upload(++id, c.format, size, size, mips, source, c.colorSpace);
        ASSERT_NE(texture->GetImage(), nullptr);
        VKImage& image = *texture->GetImage();
        EXPECT_EQ(image.format, c.vkFormat);
        EXPECT_EQ(image.mips, mips);
        EXPECT_EQ(image.layout, static_cast<uint32_t>(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL));
        size_t offset = 0;
        for (int32_t mip = 0; mip < mips; ++mip)
        {
            const uint32_t texels = Mip(size, mip) * Mip(size, mip);
            std::vector<uint8_t> expected;
            for (uint32_t t = 0; t < texels; ++t)
            {
                const std::vector<uint8_t> texel = c.convert(&source[offset + t * c.sourceTexel]);
                expected.insert(expected.end(), texel.begin(), texel.end());
            }
            offset += texels * c.sourceTexel;
            EXPECT_EQ(ReadMip(image, mip), expected) << "mip " << mip;
        }
        Images().DeleteTexture(id);
    }
}

TEST_F(VulkanTextureTest, AnAttachmentUploadConvertsSwizzledPixelsInstead)
{
    const std::vector<uint8_t> argb = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
    VKPixelData data;
    data.pixels = argb.data();
    data.bytesPerLayer = argb.size();
    int32_t chosen = 0;
    VKImage* image = Images().CreateTextureImage(Commands(), kVKDim2D, data, {2, 2, 1}, kTexFormatARGB32, 0, 1,
                                                 VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT, &chosen);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(chosen, kTexFormatRGBA32);
    const std::vector<uint8_t> rgba = {20, 30, 40, 10, 60, 70, 80, 50, 100, 110, 120, 90, 140, 150, 160, 130};
    EXPECT_EQ(ReadMip(*image, 0), rgba);
    image->Release(Device().GetReleaseQueue());
}

TEST_F(VulkanTextureTest, BlockTexturesAreDecodedWhenTheDeviceLacksTheirFormat)
{
    SavedFormatTable table;
    SavedFormatTable::Mask(VK_FORMAT_BC1_RGB_UNORM_BLOCK);
    const int32_t mips = 5;
    const std::vector<uint8_t> blocks =
        RandomBytes(static_cast<size_t>(TextureSourceLayerSize({16, 16, 1}, mips, kTexFormatDXT1)), 7);
    VKTexture* texture = Upload(300, kTexFormatDXT1, 16, 16, mips, blocks);
    ASSERT_NE(texture->GetImage(), nullptr);
    VKImage& image = *texture->GetImage();
    EXPECT_EQ(image.format, static_cast<uint32_t>(VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(texture->GetImageTextureFormat(), kTexFormatRGBA32);
    size_t offset = 0;
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        const uint32_t size = Mip(16, mip);
        const uint32_t whole = std::max(size, 4u);
        std::vector<uint8_t> decoded(static_cast<size_t>(whole) * whole * 4);
        ASSERT_TRUE(DecompressNativeTextureFormat(
            kTexFormatDXT1, kTexFormatRGBA32, static_cast<int32_t>(size), static_cast<int32_t>(size), &blocks[offset],
            static_cast<int32_t>(whole), static_cast<int32_t>(whole), decoded.data()));
        std::vector<uint8_t> expected;
        for (uint32_t row = 0; row < size; ++row)
            expected.insert(expected.end(), decoded.begin() + row * whole * 4,
                            decoded.begin() + (row * whole + size) * 4);
        EXPECT_EQ(ReadMip(image, mip), expected) << "mip " << mip << " (" << size << " pixels square)";
        offset += static_cast<size_t>(
            CalculateImageSize(static_cast<int32_t>(size), static_cast<int32_t>(size), kTexFormatDXT1));
    }
}

TEST_F(VulkanTextureTest, BadUploadsAreRefusedAndTheOldImageStays)
{
    const std::vector<uint8_t> good = RandomBytes(8 * 8 * 4 + 4 * 4 * 4, 1);
    VKTexture* texture = Upload(400, kTexFormatRGBA32, 8, 8, 2, good);
    VKImage* old = texture->GetImage();
    ASSERT_NE(old, nullptr);
    {
        LogCapture log;
        // Exactly as many bytes as the vector holds: any read past them is
        // caught by the address sanitizer.
        const std::vector<uint8_t> shortData(good.begin(), good.end() - 1);
        Upload(400, kTexFormatRGBA32, 8, 8, 2, shortData);
        EXPECT_EQ(log.Count("its 2 mips need 320"), 1);
        EXPECT_EQ(texture->GetImage(), old);
        // Without staging memory the upload fails the same way.
        Images().SetBufferManager(nullptr);
        Upload(400, kTexFormatRGBA32, 8, 8, 2, good);
        Images().SetBufferManager(&Device().GetBufferMemoryManager());
        EXPECT_EQ(log.Count("no staging memory"), 1);
        EXPECT_EQ(texture->GetImage(), old);
    }
    struct Region
    {
        int32_t mip, x, y;
        uint32_t width, height;
        size_t bytes;
        const char* message;
    };
    const Region regions[] = {
        {0, 6, 0, 4, 2, 32, "lies outside mip 0"},
        {1, 0, 0, 4, 5, 80, "lies outside mip 1"},
        {2, 0, 0, 1, 1, 4, "refused"},
        {0, 0, 0, 2, 2, 15, "need 16"},
    };
    for (const Region& r : regions)
    {
        LogCapture log;
        const std::vector<uint8_t> bytes(r.bytes, 0xAB);
        VKPixelData data;
        data.pixels = bytes.data();
        data.bytesPerLayer = bytes.size();
        EXPECT_FALSE(texture->UpdateData(Commands(), data, r.mip, r.x, r.y, {r.width, r.height, 1}));
        EXPECT_EQ(log.Count(r.message), 1) << r.message;
    }
    Device().FinishRendering();
    EXPECT_EQ(ReadMip(*texture->GetImage(), 0), std::vector<uint8_t>(good.begin(), good.begin() + 256));

    testing::internal::CaptureStdout();
    Upload(401, kTexFormatTwoBytesPacked, 4, 4, 1, good);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Warning: Unsupported format 21 0, will likely crash!\n");
    EXPECT_EQ(Images().FindTexture(401)->GetImage(), nullptr);

    // A block region must start and end on block bounds (or the mip's edge).
    const std::vector<uint8_t> blocks = RandomBytes(8 * 8 / 2, 3);
    VKTexture* bc = Upload(402, kTexFormatDXT1, 8, 8, 1, blocks);
    ASSERT_NE(bc->GetImage(), nullptr);
    LogCapture log;
    VKPixelData data;
    data.pixels = blocks.data();
    data.bytesPerLayer = blocks.size();
    EXPECT_FALSE(bc->UpdateData(Commands(), data, 0, 2, 0, {4, 4, 1}));
    EXPECT_TRUE(bc->UpdateData(Commands(), data, 0, 4, 4, {4, 4, 1}));
    EXPECT_EQ(log.Count("lies outside"), 1);
}

namespace
{
TEST_F(VulkanTextureTest, StagingBuffersAreReusedOnceTheirFrameHasCompleted)
{
    VKStagingPool& pool = *Images().GetStagingPool();
    const size_t before = pool.GetKeptCount();
    const std::vector<uint8_t> first = RandomBytes(64 * 64 * 4, 21);
    const std::vector<uint8_t> second = RandomBytes(64 * 64 * 4, 22);
    const std::vector<uint8_t> third = RandomBytes(64 * 64 * 4, 23);
    Upload(600, kTexFormatRGBA32, 64, 64, 1, first);
    EXPECT_EQ(pool.GetKeptCount(), before + 1);
    // The first buffer's copy has not run yet: the second upload needs its own.
    VKTexture* inFlight = Upload(601, kTexFormatRGBA32, 64, 64, 1, second);
    EXPECT_EQ(pool.GetKeptCount(), before + 2);
    Device().FinishRendering();
    VKTexture* reused = Upload(602, kTexFormatRGBA32, 64, 64, 1, third);
    EXPECT_EQ(pool.GetKeptCount(), before + 2);
    EXPECT_EQ(ReadMip(*reused->GetImage(), 0), third);
    EXPECT_EQ(ReadMip(*inFlight->GetImage(), 0), second);

    // A pool keeps no more than its capacity; the rest goes back at once.
    constexpr uint64_t kStep = VKStagingPool::kSizeStep;
    VKStagingPool small(Device().GetBufferMemoryManager(), Device().GetReleaseQueue(), 6 * kStep);
    VKBuffer* big = small.Acquire(5 * kStep - 100);
    VKBuffer* other = small.Acquire(kStep + 1);
    ASSERT_NE(big, nullptr);
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(big->GetSize(), 5 * kStep);
    EXPECT_EQ(other->GetSize(), 2 * kStep);
    small.Recycle(big);
    small.Recycle(other);
    EXPECT_EQ(small.GetKeptCount(), 1u);
    EXPECT_EQ(small.GetKeptBytes(), 5 * kStep);
    // A request far smaller than the kept buffer does not take it.
    VKBuffer* tiny = small.Acquire(16);
    EXPECT_NE(tiny, big);
    EXPECT_EQ(small.Acquire(2 * kStep), big);
    EXPECT_EQ(small.GetKeptCount(), 0u);
    tiny->Release(Device().GetReleaseQueue());
    big->Release(Device().GetReleaseQueue());
}

struct ImageCounter : VKResourceListener
{
    ImageCounter() { VKResourceListeners::Register(this, 1u << kVKEventImageDestroyed); }
    ~ImageCounter() override { VKResourceListeners::Unregister(this); }
    std::vector<uint64_t> destroyed;
    void OnImageDestroyed(uint64_t handle) override { destroyed.push_back(handle); }
};
} // namespace

TEST_F(VulkanTextureTest, UpdatesOfAnImageInFlightGoToANewImage)
{
    ImageCounter images;
    // A whole single-mip update is made from the data alone.
    const std::vector<uint8_t> first = RandomBytes(4 * 4 * 4, 11);
    const std::vector<uint8_t> second = RandomBytes(4 * 4 * 4, 12);
    VKTexture* whole = Upload(500, kTexFormatRGBA32, 4, 4, 1, first);
    VKImage* old = whole->GetImage();
    ASSERT_TRUE(old->IsInFlight());
    const uint64_t oldHandle = reinterpret_cast<uint64_t>(old->image);
    VKPixelData data;
    data.pixels = second.data();
    data.bytesPerLayer = second.size();
    ASSERT_TRUE(whole->UpdateData(Commands(), data, 0, 0, 0, {4, 4, 1}));
    EXPECT_NE(whole->GetImage(), old);
    EXPECT_TRUE(images.destroyed.empty()); // the old image waits for its frame
    EXPECT_EQ(ReadMip(*whole->GetImage(), 0), second);
    EXPECT_EQ(images.destroyed, std::vector<uint64_t>{oldHandle});

    // A part keeps the rest of the old contents, every mip of it.
    const std::vector<uint8_t> chain = RandomBytes(8 * 8 * 4 + 4 * 4 * 4, 13);
    VKTexture* part = Upload(501, kTexFormatRGBA32, 8, 8, 2, chain);
    old = part->GetImage();
    const std::vector<uint8_t> patch(2 * 2 * 4, 0x5A);
    data.pixels = patch.data();
    data.bytesPerLayer = patch.size();
    ASSERT_TRUE(part->UpdateData(Commands(), data, 0, 2, 4, {2, 2, 1}));
    EXPECT_NE(part->GetImage(), old);
    std::vector<uint8_t> expected(chain.begin(), chain.begin() + 256);
    for (int row = 4; row < 6; ++row)
        std::memset(&expected[(row * 8 + 2) * 4], 0x5A, 8);
    EXPECT_EQ(ReadMip(*part->GetImage(), 0), expected);
    EXPECT_EQ(ReadMip(*part->GetImage(), 1), std::vector<uint8_t>(chain.begin() + 256, chain.end()));

    // Once the frame is done the image is written in place.
    Device().FinishRendering();
    VKImage* done = part->GetImage();
    ASSERT_FALSE(done->IsInFlight());
    ASSERT_TRUE(part->UpdateData(Commands(), data, 0, 0, 0, {2, 2, 1}));
    EXPECT_EQ(part->GetImage(), done);
}

TEST_F(VulkanTextureTest, RegionUpdatesConvertTheirBytesAsWholeUploadsDo)
{
    struct Case
    {
        int32_t format;
        int32_t colorSpace;
        std::vector<uint8_t> region;
        std::vector<uint8_t> expected;
    };
    const Case cases[] = {
        {kTexFormatBGR24, 0, {1, 2, 3, 4, 5, 6}, {3, 2, 1, 255, 6, 5, 4, 255}},
        {kTexFormatAlpha8, 1, {7, 9}, {7, 9}},
        {kTexFormatARGB32, 0, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4, 5, 6, 7, 8}},
    };
    TextureID id = 600;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const std::vector<uint8_t> zeros(
            static_cast<size_t>(CalculateImageSize(4, 4, static_cast<TextureFormat>(c.format))), 0);
        VKTexture* texture = Upload(++id, c.format, 4, 4, 1, zeros, c.colorSpace);
        Device().FinishRendering();
        VKPixelData data;
        data.pixels = c.region.data();
        data.bytesPerLayer = c.region.size();
        ASSERT_TRUE(texture->UpdateData(Commands(), data, 0, 1, 3, {2, 1, 1}));
        const std::vector<uint8_t> image = ReadMip(*texture->GetImage(), 0);
        const size_t texel = c.expected.size() / 2;
        const size_t start = (3 * 4 + 1) * texel;
        ASSERT_EQ(image.size(), 16 * texel);
        EXPECT_EQ(std::vector<uint8_t>(image.begin() + start, image.begin() + start + 2 * texel), c.expected);
    }
}

TEST_F(VulkanTextureTest, ImageOperationsKeepTheRecordedLayoutAndRefuseWhatCannotBeBlitted)
{
    const std::vector<uint8_t> pixels = RandomBytes(16 * 16 * 4, 21);
    VKImage& source = *Upload(700, kTexFormatRGBA32, 16, 16, 1, pixels)->GetImage();
    VKImage& destination = *Upload(701, kTexFormatRGBA32, 16, 16, 1, std::vector<uint8_t>(16 * 16 * 4, 0))->GetImage();
    const uint32_t layout = source.layout;
    const VkAccessFlags access = source.access;
    CopyImageRegion(Commands(), source, -1, 0, {4, 2, 0}, {8, 8, 1}, destination, 0, 0, {0, 0, 0});
    EXPECT_EQ(source.layout, layout);
    EXPECT_EQ(source.access, access);
    EXPECT_EQ(destination.layout, layout);
    EXPECT_EQ(destination.access, access);
    const std::vector<uint8_t> copied = ReadMip(destination, 0);
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(0, std::memcmp(&copied[row * 64], &pixels[((row + 2) * 16 + 4) * 4], 32)) << row;

    VKBuffer* readback =
        ReadbackImageToBuffer(Commands(), source, Device().GetBufferMemoryManager(), {0, 0, 0}, {10, 10, 1});
    ASSERT_NE(readback, nullptr);
    EXPECT_EQ(readback->GetSize(), 400u);
    readback->Release(Device().GetReleaseQueue());

    // Depth to colour cannot be blitted: false, and nothing is recorded.
    VKImage* depth = Images().CreateDepthTarget(kVKDim2D, 1, {16, 16, 1}, 1, 1, 0, 1);
    const VKContext& context = *Device().GetContext();
    VKCommandBuffer idle(context.device, context.queueFamilyIndex, false);
    EXPECT_FALSE(CopyImageRegionConverting(idle, *depth, -1, 0, {0, 0, 0}, {16, 16, 1}, destination, -1, 0, {0, 0, 0}));
    EXPECT_EQ(idle.GetStreamSize(), 0u);
    depth->Release(Device().GetReleaseQueue());
}

TEST_F(VulkanTextureTest, ANewTextureGoesIntoTheUploadCommandBufferAReuploadIntoTheCurrentOne)
{
    Device().FinishRendering();
    ASSERT_EQ(Device().GetPendingUploadCommandBuffer(), nullptr);
    const std::vector<uint8_t> pixels = RandomBytes(4 * 4 * 4, 31);
    Device().UploadTexture2D(800, kVKDim2D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    EXPECT_NE(Device().GetPendingUploadCommandBuffer(), nullptr);
    Device().FinishRendering();
    Device().UploadTexture2D(800, kVKDim2D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(Device().GetPendingUploadCommandBuffer(), nullptr);
    EXPECT_EQ(ReadMip(*Images().FindTexture(800)->GetImage(), 0), pixels);

    // Unknown identifiers copy nothing and leave the recording mode alone.
    Device().SwitchCommandBufferMode(kVKModeInsideRenderPass);
    Device().CopyTexture(800, 999);
    Device().CopyTexture(999, 800);
    EXPECT_EQ(Device().GetCurrentCommandBuffer()->GetMode(), static_cast<uint32_t>(kVKModeInsideRenderPass));
    // Sampler settings pack into the description; the comparison selector
    // stays, and equal descriptions share the cached sampler.
    const int32_t clamp[3] = {1, 1, 1};
    float bias = 0.5f;
    uint32_t biasBits = 0;
    std::memcpy(&biasBits, &bias, sizeof(biasBits));
    Device().SetTextureParams(800, kVKDim2D, 2, clamp, 16, bias, false, 0, 2);
    VKTexture& texture = *Images().FindTexture(800);
    EXPECT_EQ(texture.GetSamplerDescription(), MakeSamplerDescription(2, 1, 16, biasBits, 2));
    EXPECT_EQ(texture.GetSampler(), Images().GetSampler(texture.GetSamplerDescription()));
    Device().DeleteTexture(800);
    EXPECT_EQ(Images().FindTexture(800), nullptr);
    EXPECT_EQ(GetTextureIdMap()->Find(800), nullptr);
}

namespace
{
struct BufferCounter : VKResourceListener
{
    BufferCounter() { VKResourceListeners::Register(this, 1u << kVKEventBufferDestroyed); }
    ~BufferCounter() override { VKResourceListeners::Unregister(this); }
    int destroyed = 0;
    void OnBufferDestroyed(uint64_t) override { ++destroyed; }
};
} // namespace

TEST_F(VulkanTextureTest, RenderTargetsAreReadBackAndGrabbedBottomUp)
{
    // A 256-row target whose every row holds its own number. The uploaded
    // rows start at the bottom of the image, and a render texture keeps
    // them so: engine row y (counted from the bottom) is image row y.
    std::vector<uint8_t> rows(256 * 4 * 4);
    for (int row = 0; row < 256; ++row)
        for (int x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                rows[(row * 4 + x) * 4 + c] = static_cast<uint8_t>(row);
    Device().UploadTexture2D(900, kVKDim2D, rows.data(), rows.size(), 4, 256, kTexFormatRGBA32, 1, 0);
    RenderSurfaceHandle target = Device().CreateRenderColorSurface(901, 4, 256, 1, 1, kVKDim2D, 0, 0);
    RenderSurfaceHandle grab = Device().CreateRenderColorSurface(902, 4, 32, 1, 1, kVKDim2D, 0, 0);
    ASSERT_NE(AsVKSurface(target)->textureImage, nullptr);
    Device().CopyTexture(900, 901);
    Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);

    std::vector<uint8_t> read(4 * 2 * 4, 0);
    ASSERT_TRUE(Device().ReadbackImage(0, 0, 4, 2, read.data(), 16, kTexFormatRGBA32));
    EXPECT_EQ(read[0], 0); // rows from the bottom, the bottom one first
    EXPECT_EQ(read[16], 1);
    // Off the origin, read directly or (vendor switch 5) through an image
    // of the region's size: the same rows.
    for (bool throughRegion : {false, true})
    {
        GetGraphicsCaps().vkVendorSwitch[4] = throughRegion;
        std::vector<uint8_t> part(2 * 3 * 4, 0);
        ASSERT_TRUE(Device().ReadbackImage(1, 100, 2, 3, part.data(), 8, kTexFormatRGBA32));
        GetGraphicsCaps().vkVendorSwitch[4] = false;
        EXPECT_EQ(part[0], 100) << throughRegion;
        EXPECT_EQ(part[8 * 2 + 4], 102) << throughRegion;
    }

    Device().GrabIntoRenderTexture(grab, nullptr, 0, 0, 4, 32);
    const std::vector<uint8_t> grabbed = ReadMip(*AsVKSurface(grab)->textureImage, 0);
    ASSERT_EQ(grabbed.size(), 4u * 32 * 4);
    EXPECT_EQ(grabbed.front(), 0);
    EXPECT_EQ(grabbed.back(), 31);

    // The same image as the back buffer's, whose rows run from the top (it
    // is shown row 0 first): engine row y is image row 255 - y, and the rows
    // read or grabbed still come bottom first.
    RenderSurfaceVK& backBuffer = Device().GetBackBufferColor();
    const int32_t backBufferSize[2] = {backBuffer.width, backBuffer.height};
    backBuffer.width = 4;
    backBuffer.height = 256;
    backBuffer.ownImage = AsVKSurface(target)->textureImage;
    RenderSurfaceHandle screen = Device().GetBackBufferColorSurface();
    Device().SetRenderTargets(1, &screen, nullptr, 0, -1, 0);
    ASSERT_TRUE(Device().ReadbackImage(0, 0, 4, 2, read.data(), 16, kTexFormatRGBA32));
    EXPECT_EQ(read[0], 255);
    EXPECT_EQ(read[16], 254);
    std::vector<uint8_t> screenPart(2 * 3 * 4, 0);
    ASSERT_TRUE(Device().ReadbackImage(1, 100, 2, 3, screenPart.data(), 8, kTexFormatRGBA32));
    EXPECT_EQ(screenPart[0], 155);
    EXPECT_EQ(screenPart[8 * 2 + 4], 153);
    Device().GrabIntoRenderTexture(grab, nullptr, 0, 0, 4, 32);
    const std::vector<uint8_t> grabbedScreen = ReadMip(*AsVKSurface(grab)->textureImage, 0);
    ASSERT_EQ(grabbedScreen.size(), 4u * 32 * 4);
    EXPECT_EQ(grabbedScreen.front(), 255);
    EXPECT_EQ(grabbedScreen.back(), 224);
    Device().FinishRendering();
    backBuffer.ownImage = nullptr;
    backBuffer.width = backBufferSize[0];
    backBuffer.height = backBufferSize[1];

    // A target without a read-back format: false, and the buffer still goes.
    RenderSurfaceHandle packed = Device().CreateRenderColorSurface(903, 4, 4, 1, 1, kVKDim2D, 4, 0);
    ASSERT_EQ(GetSurfaceImage(AsVKSurface(packed), -1)->format, static_cast<uint32_t>(VK_FORMAT_R5G6B5_UNORM_PACK16));
    Device().SetRenderTargets(1, &packed, nullptr, 0, -1, 0);
    {
        BufferCounter counter;
        EXPECT_FALSE(Device().ReadbackImage(0, 0, 4, 4, read.data(), 16, kTexFormatRGBA32));
        Device().FinishRendering();
        EXPECT_EQ(counter.destroyed, 1);
    }
    for (RenderSurfaceHandle surface : {target, grab, packed})
    {
        RenderSurfaceHandle handle = surface;
        Device().DestroyRenderSurface(handle);
    }
}

TEST(VulkanTextureFormats, TenBitPixelsUnpackInTheirChannelOrder)
{
    // Bits 0..9, 10..19, 20..29 and 30..31 hold 1023, 512, 0 and 2.
    const uint32_t packed = 1023u | (512u << 10) | (2u << 30);
    struct Case
    {
        uint32_t format;
        float r, b;
    };
    for (const Case& c :
         {Case{VK_FORMAT_A2B10G10R10_UNORM_PACK32, 1.0f, 0.0f}, Case{VK_FORMAT_A2R10G10B10_UNORM_PACK32, 0.0f, 1.0f}})
    {
        float rgba[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
        ASSERT_TRUE(UnpackTenBitPixels(c.format, &packed, 1, rgba)) << c.format;
        EXPECT_FLOAT_EQ(rgba[0], c.r) << c.format;
        EXPECT_FLOAT_EQ(rgba[1], 512.0f / 1023.0f) << c.format;
        EXPECT_FLOAT_EQ(rgba[2], c.b) << c.format;
        EXPECT_FLOAT_EQ(rgba[3], 2.0f / 3.0f) << c.format;
    }
    float untouched[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    EXPECT_FALSE(UnpackTenBitPixels(VK_FORMAT_R8G8B8A8_UNORM, &packed, 1, untouched));
    EXPECT_EQ(untouched[0], -1.0f);
}

// Deferred shading's normals and light buffer targets are 10:10:10:2
// wherever the device renders that format: they read back as any target.
TEST_F(VulkanTextureTest, TenBitTargetsReadBackThroughFloats)
{
    RenderSurfaceHandle target = Device().CreateRenderColorSurface(1300, 4, 4, 1, 1, kVKDim2D, 8, 0);
    ASSERT_NE(AsVKSurface(target)->textureImage, nullptr);
    const uint32_t format = GetSurfaceImage(AsVKSurface(target), -1)->format;
    ASSERT_TRUE(format == VK_FORMAT_A2B10G10R10_UNORM_PACK32 || format == VK_FORMAT_A2R10G10B10_UNORM_PACK32)
        << format;
    Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);
    Device().SetViewport(Rectf(0, 0, 4, 4));
    const float color[4] = {0.8f, 0.4f, 0.1f, 1.0f};
    Device().Clear(kClearColor, color, 1.0f, 0);
    std::vector<uint8_t> read(4 * 4 * 4, 0);
    ASSERT_TRUE(Device().ReadbackImage(0, 0, 4, 4, read.data(), 16, kTexFormatRGBA32));
    for (size_t i = 0; i < read.size(); ++i)
        ASSERT_NEAR(read[i], color[i % 4] * 255.0f, 1.0f) << "byte " << i;
    Device().SetRenderTargets(0, nullptr, nullptr, 0, -1, 0);
    Device().DestroyRenderSurface(target);
}

namespace
{
// Half-float bits as an ordered integer, so neighbours differ by one.
int32_t HalfOrder(uint16_t bits)
{
    return (bits & 0x8000) != 0 ? -static_cast<int32_t>(bits & 0x7FFF) : static_cast<int32_t>(bits);
}
} // namespace

// Random blocks of every block format the device samples, decoded by the
// device's blit into a plain target and by the software decoders: the two
// decoders check each other. Interpolated palette entries may round either
// way (one unit of 8 bits, one ulp of half).
TEST_F(VulkanTextureTest, TheDeviceAndTheSoftwareDecodersAgreeOnEveryBlockFormat)
{
    struct Case
    {
        int32_t format;
        int32_t renderTextureFormat;
        // Bytes of each 4-byte texel compared (BC1 here has no alpha; BC4
        // and BC5 hold one and two channels).
        int32_t channels;
    };
    const Case cases[] = {
        {kTexFormatDXT1, 0, 3}, {kTexFormatDXT3, 0, 4}, {kTexFormatDXT5, 0, 4}, {kTexFormatBC4, 0, 1},
        {kTexFormatBC5, 0, 2},  {kTexFormatBC7, 0, 4},  {kTexFormatBC6H, 2, 4},
    };
    TextureID id = 1000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.format);
        const uint32_t vkFormat = GetTextureVkFormat(c.format);
        if (!FormatHasFeatures(vkFormat, VK_IMAGE_TILING_OPTIMAL, kSampled | VK_FORMAT_FEATURE_BLIT_SRC_BIT))
            GTEST_SKIP() << "the device cannot blit from VkFormat " << vkFormat;
        const int32_t size = 16;
        std::vector<uint8_t> blocks =
            RandomBytes(static_cast<size_t>(CalculateImageSize(size, size, static_cast<TextureFormat>(c.format))),
                        static_cast<uint32_t>(c.format) * 977u);
        // The device reads the colour half of DXT3 and DXT5 in four-colour
        // mode whatever its endpoints; the software decoders switch to three
        // colours when colour 0 is not above colour 1. Both agree on blocks
        // whose colour 0 is the larger.
        if (c.format == kTexFormatDXT3 || c.format == kTexFormatDXT5)
            for (size_t block = 0; block < blocks.size(); block += 16)
            {
                uint8_t* colors = &blocks[block + 8];
                if (colors[1] < colors[3] || (colors[1] == colors[3] && colors[0] < colors[2]))
                    std::swap_ranges(colors, colors + 2, colors + 2);
                if (colors[0] == colors[2] && colors[1] == colors[3])
                {
                    if (colors[0] == 0)
                        colors[0] = 1;
                    else
                        --colors[2];
                }
            }
        Device().UploadTexture2D(++id, kVKDim2D, blocks.data(), blocks.size(), size, size, c.format, 1, 0);
        ASSERT_EQ(Images().FindTexture(id)->GetImage()->format, vkFormat);
        const TextureID target = ++id;
        RenderSurfaceHandle surface =
            Device().CreateRenderColorSurface(target, size, size, 1, 1, kVKDim2D, c.renderTextureFormat, 0);
        Device().CopyTexture(id - 1, target);
        const std::vector<uint8_t> device = ReadMip(*AsVKSurface(surface)->textureImage, 0);

        const bool half = c.format == kTexFormatBC6H;
        std::vector<uint8_t> software(static_cast<size_t>(size * size) * (half ? 8 : 4));
        ASSERT_TRUE(DecompressNativeTextureFormat(c.format, half ? kTexFormatRGBAHalf : kTexFormatRGBA32, size, size,
                                                  blocks.data(), size, size, software.data()));
        ASSERT_EQ(device.size(), software.size());
        int mismatches = 0;
        for (int32_t texel = 0; texel < size * size; ++texel)
        {
            for (int32_t channel = 0; channel < (half ? 3 : c.channels); ++channel)
            {
                if (half)
                {
                    uint16_t a = 0;
                    uint16_t b = 0;
                    std::memcpy(&a, &device[(texel * 4 + channel) * 2], 2);
                    std::memcpy(&b, &software[(texel * 4 + channel) * 2], 2);
                    mismatches += std::abs(HalfOrder(a) - HalfOrder(b)) > 1;
                }
                else
                    mismatches += std::abs(device[texel * 4 + channel] - software[texel * 4 + channel]) > 1;
            }
        }
        EXPECT_EQ(mismatches, 0);
        Device().DestroyRenderSurface(surface);
    }
}

// A gradient copied into a mipmapped render texture whose chain the device
// then blits. The outside check (vk_mip_check.py) sets ORVEX_VK_MIP_DUMP to a
// folder and compares the dumped mips with a chain it builds itself.
TEST_F(VulkanTextureTest, ARenderTextureBuildsItsMipChainFromACopiedGradient)
{
    const uint32_t size = 64;
    const int32_t mips = 7;
    std::vector<uint8_t> chain(static_cast<size_t>(TextureSourceLayerSize({size, size, 1}, mips, kTexFormatRGBA32)), 0);
    for (uint32_t y = 0; y < size; ++y)
        for (uint32_t x = 0; x < size; ++x)
        {
            uint8_t* texel = &chain[(y * size + x) * 4];
            texel[0] = static_cast<uint8_t>(x * 4);
            texel[1] = static_cast<uint8_t>(y * 4);
            texel[2] = static_cast<uint8_t>((x + y) * 2);
            texel[3] = static_cast<uint8_t>(255 - x - y);
        }
    Device().UploadTexture2D(1100, kVKDim2D, chain.data(), chain.size(), size, size, kTexFormatRGBA32, mips, 0);
    RenderSurfaceHandle surface = Device().CreateRenderColorSurface(1101, size, size, 1, 1, kVKDim2D, 0, 2);
    VKImage& image = *AsVKSurface(surface)->textureImage;
    ASSERT_EQ(image.mips, mips);
    Device().CopyTexture(1100, 1101);
    Device().GenerateMips(1101);
    const char* folder = std::getenv("ORVEX_VK_MIP_DUMP");
    for (int32_t mip = 0; mip < mips; ++mip)
    {
        const std::vector<uint8_t> bytes = ReadMip(image, mip);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(Mip(size, mip) * Mip(size, mip) * 4));
        if (mip == 0)
            EXPECT_EQ(0, std::memcmp(bytes.data(), chain.data(), bytes.size()));
        else // the blit averages: never the zeros the upload held here
            EXPECT_NE(bytes, std::vector<uint8_t>(bytes.size(), 0)) << mip;
        if (folder != nullptr)
        {
            std::ofstream file(std::string(folder) + "/mip" + std::to_string(mip) + ".rgba", std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
    Device().DestroyRenderSurface(surface);
}

TEST_F(VulkanTextureTest, ReadBackTakesTheBoundCubeFaceAndMip)
{
    // Each face of a mipmapped cube target cleared to its own colour through
    // the face binding, and mip 1 of face 2 to yet another.
    constexpr int32_t kSide = 8;
    RenderSurfaceHandle cube = Device().CreateRenderColorSurface(1210, kSide, kSide, 1, 1, kVKDimCube, 0, 0x2);
    ASSERT_NE(AsVKSurface(cube)->textureImage, nullptr);
    ASSERT_EQ(AsVKSurface(cube)->textureImage->layers, 6);
    ASSERT_GT(AsVKSurface(cube)->textureImage->mips, 1);
    const auto faceColor = [](int32_t face) {
        return std::array<float, 4>{float(face + 1) * 0.125f, 1.0f - float(face) * 0.125f, 0.25f, 1.0f};
    };
    const std::array<float, 4> mipColor = {0.0f, 0.0f, 1.0f, 1.0f};
    for (int32_t face = 0; face < 6; ++face)
    {
        Device().SetRenderTargets(1, &cube, nullptr, 0, face, 0);
        Device().SetViewport(Rectf(0, 0, kSide, kSide));
        Device().Clear(kClearColor, faceColor(face).data(), 1.0f, 0);
    }
    Device().SetRenderTargets(1, &cube, nullptr, 1, 2, 0);
    Device().SetViewport(Rectf(0, 0, kSide / 2, kSide / 2));
    Device().Clear(kClearColor, mipColor.data(), 1.0f, 0);

    struct Case
    {
        int32_t mip;
        int32_t face;
        std::array<float, 4> color;
    };
    std::vector<Case> cases;
    for (int32_t face = 0; face < 6; ++face)
        cases.push_back({0, face, faceColor(face)});
    cases.push_back({1, 2, mipColor});
    for (const Case& c : cases)
    {
        const int32_t side = kSide >> c.mip;
        Device().SetRenderTargets(1, &cube, nullptr, c.mip, c.face, 0);
        std::vector<uint8_t> read(size_t(side * side * 4), 0);
        ASSERT_TRUE(Device().ReadbackImage(0, 0, side, side, read.data(), side * 4, kTexFormatRGBA32))
            << "mip " << c.mip << " face " << c.face;
        for (size_t i = 0; i < read.size(); ++i)
            ASSERT_NEAR(read[i], c.color[i % 4] * 255.0f, 1.0f)
                << "mip " << c.mip << " face " << c.face << " byte " << i;
    }
    // The rectangle is checked against the bound mip's size.
    std::vector<uint8_t> whole(size_t(kSide * kSide * 4), 0);
    {
        LogCapture log;
        EXPECT_FALSE(Device().ReadbackImage(0, 0, kSide, kSide, whole.data(), kSide * 4, kTexFormatRGBA32));
        EXPECT_EQ(log.Count("Vulkan: read-back of 8x8 at (0, 0) lies outside the 4x4 target"), 1);
    }
    Device().SetRenderTargets(0, nullptr, nullptr, 0, -1, 0);
    Device().DestroyRenderSurface(cube);
}

TEST_F(VulkanTextureTest, AWholeTargetClearBecomesTheLoadOperationOthersAreDrawnIntoThePass)
{
    RenderSurfaceHandle colors[2] = {Device().CreateRenderColorSurface(1200, 8, 8, 1, 1, kVKDim2D, 0, 0),
                                     Device().CreateRenderColorSurface(1201, 8, 8, 1, 1, kVKDim2D, 0, 0)};
    RenderSurfaceHandle depth = Device().CreateRenderDepthSurface(0, 8, 8, 1, 1, kVKDim2D, 1, 0);
    ASSERT_NE(AsVKSurface(depth)->ownImage, nullptr);
    Device().SetRenderTargets(2, colors, depth, 0, -1, 0);
    const VKRenderTargetBinding& binding = Device().GetRenderTargetBinding();
    ASSERT_TRUE(binding.IsPending());

    const float red[4] = {1, 0, 0, 1};
    Device().SetViewport(Rectf(0, 0, 8, 8));
    Device().Clear(kClearColor | kClearDepth, red, 0.25f, 0);
    EXPECT_TRUE(binding.IsPassOpen()); // the pass began with the clear as its load operations
    // Colour only, over a part: drawn into the open pass, depth left alone.
    const float green[4] = {0, 1, 0, 1};
    Device().SetViewport(Rectf(2, 4, 4, 2));
    Device().Clear(kClearColor, green, 1.0f, 0);
    // A stencil clear of a target without stencil has nothing to clear (an
    // empty aspect would be refused by the driver's validation).
    Device().Clear(kClearStencil, green, 1.0f, 7);
    Device().SwitchCommandBufferMode(kVKModeOutsideRenderPass);

    for (RenderSurfaceHandle color : colors)
    {
        const std::vector<uint8_t> pixels = ReadMip(*AsVKSurface(color)->textureImage, 0);
        ASSERT_EQ(pixels.size(), 8u * 8 * 4);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
            {
                const bool inside = x >= 2 && x < 6 && y >= 4 && y < 6;
                const uint8_t* texel = &pixels[(y * 8 + x) * 4];
                EXPECT_EQ(texel[0], inside ? 0 : 255) << x << ", " << y;
                EXPECT_EQ(texel[1], inside ? 255 : 0) << x << ", " << y;
            }
    }
    // The reversed depth buffer holds 1 - 0.25.
    const std::vector<uint8_t> depths = ReadMip(*AsVKSurface(depth)->ownImage, 0);
    ASSERT_EQ(depths.size(), 8u * 8 * 2);
    for (size_t i = 0; i < depths.size(); i += 2)
        ASSERT_EQ(depths[i] | depths[i + 1] << 8, 49151) << i / 2;
    for (RenderSurfaceHandle surface : {colors[0], colors[1], depth})
    {
        RenderSurfaceHandle handle = surface;
        Device().DestroyRenderSurface(handle);
    }
}

TEST_F(VulkanTextureTest, SampledAndStorageDescriptorsMoveTheImageToTheirLayouts)
{
    RenderSurfaceHandle surface = Device().CreateRenderColorSurface(1300, 4, 4, 1, 1, kVKDim2D, 0, 0x10);
    VKTexture& texture = *Images().FindTexture(1300);
    VKImage& image = *texture.GetImage();
    ASSERT_NE(image.storageView, nullptr);
    const VkSampler sampler = texture.GetSampler()->sampler;
    VkDescriptorImageInfo info = {};
    ASSERT_TRUE(texture.DescribeSampled(Commands(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, sampler, info));
    EXPECT_EQ(info.sampler, sampler);
    EXPECT_EQ(info.imageView, image.mainView);
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    ASSERT_TRUE(texture.DescribeStorage(Commands(), VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, info));
    EXPECT_EQ(info.sampler, VK_NULL_HANDLE);
    EXPECT_EQ(info.imageView, image.storageView);
    EXPECT_EQ(image.layout, static_cast<uint32_t>(VK_IMAGE_LAYOUT_GENERAL));
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_GENERAL);
    ASSERT_TRUE(texture.DescribeSampled(Commands(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, sampler, info));
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_FALSE(Images().GetOrCreateTexture(1301)->DescribeSampled(Commands(), VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT,
                                                                    sampler, info));
    Device().DestroyRenderSurface(surface);
}

// The cubes the textures layer makes (the built-in black cube: one texel a
// face) and a face stride that fits no face size.
TEST_F(VulkanTextureTest, CubeUploadsTakeTheirFaceSizeFromTheFaceStride)
{
    const struct
    {
        int32_t side;
        int32_t mips;
    } cases[] = {{1, 1}, {8, 4}};
    TextureID id = 1450;
    for (const auto& c : cases)
    {
        const size_t faceBytes = size_t(CalculateMipChainSize(c.side, c.side, kTexFormatRGBA32, c.mips));
        const std::vector<uint8_t> bytes = RandomBytes(faceBytes * 6, 43);
        Device().UploadTextureCube(++id, bytes.data(), bytes.size(), int32_t(faceBytes), kTexFormatRGBA32, c.mips, 0);
        VKTexture* texture = Images().FindTexture(id);
        ASSERT_NE(texture, nullptr) << c.side;
        ASSERT_NE(texture->GetImage(), nullptr) << c.side;
        const VKImage& image = *texture->GetImage();
        EXPECT_EQ(image.extent.width, uint32_t(c.side));
        EXPECT_EQ(image.extent.height, uint32_t(c.side));
        EXPECT_EQ(image.layers, 6);
        EXPECT_EQ(image.mips, c.mips);
        const size_t mip0 = size_t(c.side) * size_t(c.side) * 4;
        EXPECT_EQ(ReadMip(*texture->GetImage(), 0, 5),
                  std::vector<uint8_t>(bytes.begin() + 5 * faceBytes, bytes.begin() + 5 * faceBytes + mip0))
            << c.side;
    }
    LogCapture log;
    const std::vector<uint8_t> odd(70 * 6, 0);
    Device().UploadTextureCube(++id, odd.data(), odd.size(), 70, kTexFormatRGBA32, 1, 0);
    EXPECT_EQ(log.Count("Vulkan: cubemap id=" + std::to_string(id) +
                        ": 70 bytes a face (420 in all) fit no size of format 4 with 1 mips; nothing is uploaded"),
              1);
    const VKTexture* refused = Images().FindTexture(id);
    EXPECT_TRUE(refused == nullptr || refused->GetImage() == nullptr);
}

TEST_F(VulkanTextureTest, CubesVolumesAndArraysReadBackLayerByLayerAndMipByMip)
{
    struct Case
    {
        const char* name;
        int32_t dimension;
        uint32_t depth;
        int32_t layers;
    };
    const Case cases[] = {
        {"cube", kVKDimCube, 1, 6},
        {"volume", kVKDim3D, 4, 1},
        {"array", kVKDim2DArray, 1, 3},
        {"cube array", kVKDimCubeArray, 1, 12},
    };
    TextureID id = 1400;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const int32_t mips = 2;
        const uint64_t layerBytes = TextureSourceLayerSize({4, 4, c.depth}, mips, kTexFormatRGBA32);
        const std::vector<uint8_t> bytes = RandomBytes(static_cast<size_t>(layerBytes) * c.layers, 41);
        switch (c.dimension)
        {
        case kVKDimCube:
            // Cube uploads name a face's bytes; the device finds the size.
            Device().UploadTextureCube(++id, bytes.data(), bytes.size(), static_cast<int32_t>(layerBytes),
                                       kTexFormatRGBA32, mips, 0);
            break;
        case kVKDim3D:
            Device().UploadTexture3D(++id, bytes.data(), bytes.size(), 4, 4, 4, kTexFormatRGBA32, mips, 0);
            break;
        case kVKDim2DArray:
            Device().UploadTexture2DArray(++id, bytes.data(), bytes.size(), 4, 4, c.layers, kTexFormatRGBA32, mips, 0);
            break;
        default:
            // Cube arrays name a face's bytes and the cubes' size.
            Device().UploadTextureCubeArray(++id, bytes.data(), static_cast<size_t>(layerBytes), 4, c.layers / 6,
                                            kTexFormatRGBA32, mips, 0);
            break;
        }
        VKTexture* texture = Images().FindTexture(id);
        ASSERT_NE(texture->GetImage(), nullptr);
        VKImage& image = *texture->GetImage();
        EXPECT_EQ(image.layers, c.layers);
        EXPECT_EQ(image.extent.depth, c.depth);
        for (int32_t layer = 0; layer < c.layers; ++layer)
        {
            size_t offset = static_cast<size_t>(layerBytes) * layer;
            for (int32_t mip = 0; mip < mips; ++mip)
            {
                const size_t size = static_cast<size_t>(Mip(4, mip) * Mip(4, mip) * Mip(c.depth, mip) * 4);
                EXPECT_EQ(ReadMip(image, mip, layer),
                          std::vector<uint8_t>(bytes.begin() + offset, bytes.begin() + offset + size))
                    << "layer " << layer << " mip " << mip;
                offset += size;
            }
        }
    }
}

TEST_F(VulkanTextureTest, CubeUploadsFindTheirSizeFromAFacesBytes)
{
    // What the texture layer hands over: a face's bytes (cubes) and, for
    // cube arrays, a face's bytes beside the cubes' size.
    const struct
    {
        int32_t format;
        int32_t edge;
        int32_t mips;
    } cases[] = {{kTexFormatRGBA32, 1, 1}, {kTexFormatRGBA32, 8, 4}, {kTexFormatDXT1, 16, 5}};
    TextureID id = 1450;
    for (const auto& c : cases)
    {
        const size_t face = static_cast<size_t>(
            CalculateMipChainSize(c.edge, c.edge, static_cast<TextureFormat>(c.format), c.mips));
        const std::vector<uint8_t> bytes(face * 12, 0x40);
        Device().UploadTextureCube(++id, bytes.data(), face * 6, static_cast<int32_t>(face), c.format, c.mips, 0);
        VKTexture* cube = Images().FindTexture(id);
        ASSERT_NE(cube, nullptr);
        ASSERT_NE(cube->GetImage(), nullptr) << "format " << c.format << " size " << c.edge;
        EXPECT_EQ(cube->GetImage()->extent.width, uint32_t(c.edge));
        EXPECT_EQ(cube->GetImage()->layers, 6);
        Device().UploadTextureCubeArray(++id, bytes.data(), face, c.edge, 2, c.format, c.mips, 0);
        VKTexture* array = Images().FindTexture(id);
        ASSERT_NE(array, nullptr);
        ASSERT_NE(array->GetImage(), nullptr) << "format " << c.format << " size " << c.edge;
        EXPECT_EQ(array->GetImage()->extent.width, uint32_t(c.edge));
        EXPECT_EQ(array->GetImage()->layers, 12);
    }
    // Bytes that no chain takes are refused in
    // CubeUploadsTakeTheirFaceSizeFromTheFaceStride.
}

TEST_F(VulkanTextureTest, MultisampledTargetsResolveIntoTheirTextureAndAreGrabbedThroughATemporaryImage)
{
    RenderSurfaceHandle target = Device().CreateRenderColorSurface(1500, 8, 8, 4, 1, kVKDim2D, 0, 0);
    RenderSurfaceVK& surface = *AsVKSurface(target);
    ASSERT_NE(surface.ownImage, nullptr);
    ASSERT_EQ(surface.ownImage->samples, 4u);
    ASSERT_NE(surface.textureImage, nullptr);
    const float blue[4] = {0, 0, 1, 1};
    ClearImageColor(Commands(), *surface.ownImage, blue);
    const std::vector<uint8_t> expected = []
    {
        std::vector<uint8_t> pixels;
        for (int i = 0; i < 8 * 8; ++i)
            pixels.insert(pixels.end(), {0, 0, 255, 255});
        return pixels;
    }();

    Device().ResolveColorSurface(target, target);
    EXPECT_EQ(ReadMip(*surface.textureImage, 0), expected);

    RenderSurfaceHandle grab = Device().CreateRenderColorSurface(1501, 8, 8, 1, 1, kVKDim2D, 0, 0);
    Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);
    Device().FinishRendering();
    ImageCounter images;
    Device().GrabIntoRenderTexture(grab, nullptr, 0, 0, 8, 8);
    EXPECT_EQ(ReadMip(*AsVKSurface(grab)->textureImage, 0), expected);
    EXPECT_EQ(images.destroyed.size(), 1u); // the temporary image, once its frame completed
    std::vector<uint8_t> read(8 * 8 * 4, 0);
    ASSERT_TRUE(Device().ReadbackImage(0, 0, 8, 8, read.data(), 32, kTexFormatRGBA32));
    EXPECT_EQ(read, expected);
    for (RenderSurfaceHandle handle : {target, grab})
        Device().DestroyRenderSurface(handle);
}

TEST_F(VulkanTextureTest, RegionCopiesBetweenTexturesAndMipsAndRefusalsOfBadRectangles)
{
    const std::vector<uint8_t> source = RandomBytes(16 * 16 * 4 + 8 * 8 * 4, 51);
    Device().UploadTexture2D(1600, kVKDim2D, source.data(), source.size(), 16, 16, kTexFormatRGBA32, 2, 0);
    const std::vector<uint8_t> zeros(16 * 16 * 4, 0);
    Device().UploadTexture2D(1601, kVKDim2D, zeros.data(), zeros.size(), 16, 16, kTexFormatRGBA32, 1, 0);
    // Source rows at (2, 3) of 1600 mip 0 into 1601 at (8, 8), then into
    // 1600's own mip 1 at (0, 0).
    Device().CopyTextureRegion(1600, 0, 0, 2, 3, 4, 4, 1601, 0, 0, 8, 8);
    Device().CopyTextureRegion(1600, 0, 0, 2, 3, 4, 4, 1600, 0, 1, 0, 0);
    const std::vector<uint8_t> copied = ReadMip(*Images().FindTexture(1601)->GetImage(), 0);
    const std::vector<uint8_t> ownMip = ReadMip(*Images().FindTexture(1600)->GetImage(), 1);
    for (int row = 0; row < 4; ++row)
    {
        const uint8_t* from = &source[((row + 3) * 16 + 2) * 4];
        EXPECT_EQ(0, std::memcmp(&copied[((row + 8) * 16 + 8) * 4], from, 16)) << row;
        EXPECT_EQ(0, std::memcmp(&ownMip[(row * 8) * 4], from, 16)) << row;
    }
    EXPECT_EQ(copied[0], 0);

    struct Refusal
    {
        int32_t srcX, srcY, width, dstId, dstMip, dstX, dstY;
        const char* message;
    };
    const Refusal refusals[] = {
        {14, 0, 4, 1601, 0, 0, 0, "lies outside them"}, // past the source's edge
        {0, 0, 4, 1601, 0, 14, 0, "lies outside them"}, // past the destination's edge
        {0, 0, 4, 1600, 1, 6, 0, "lies outside them"},  // mip 1 is 8 wide
        {0, 0, 4, 1600, 0, 2, 2, "overlaps itself"},
    };
    for (const Refusal& r : refusals)
    {
        LogCapture log;
        Device().CopyTextureRegion(1600, 0, 0, r.srcX, r.srcY, r.width, r.width, r.dstId, 0, r.dstMip, r.dstX, r.dstY);
        EXPECT_EQ(log.Count(r.message), 1) << r.message;
    }
    EXPECT_EQ(ReadMip(*Images().FindTexture(1601)->GetImage(), 0), copied);
}

// The texture layer's 2D uploads (mip skipping, the fallback texel) sent to
// the recording device and to this one: the Vulkan texture holds exactly the
// size, mips and bytes the recording device was given.
TEST_F(VulkanTextureTest, Texture2DUploadsHoldWhatTheRecordingDeviceIsGiven)
{
    struct Case
    {
        const char* name;
        TextureFormat format;
        int32_t width;
        int32_t mips;
        int32_t skip;
    };
    const Case cases[] = {
        {"RGBA32 with two mips skipped", kTexFormatRGBA32, 32, 6, 2},
        {"DXT1 with one mip skipped", kTexFormatDXT1, 16, 5, 1},
        {"ARGB32 whole", kTexFormatARGB32, 8, 4, 0},
        {"too large for the device: the fallback texel", kTexFormatRGBA32, 1 << 16, 1, 0},
    };
    TextureID id = 1700;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const bool tooLarge = c.width > GetGraphicsCaps().maxTextureSize;
        const std::vector<uint8_t> chain = RandomBytes(
            tooLarge ? 64 : static_cast<size_t>(CalculateMipChainSize(c.width, c.width, c.format, c.mips)), 61);
        Texture2DUploadRecord record;
        record.data = chain.data();
        record.size = chain.size();
        record.width = c.width;
        record.height = c.width;
        record.mipCount = c.mips;
        record.format = c.format;
        record.flags = 0;
        record.mipSkipLimit = c.skip;

        gfxtest::TestGfxDevice recording;
        recording.keepUploadBytes = true;
        record.device = &recording;
        record.id = ++id;
        ASSERT_TRUE(UploadTexture2DMipChain(record));
        const std::vector<std::string> uploads = recording.Calls("UploadTexture2D(");
        ASSERT_EQ(uploads.size(), 1u);
        int32_t width = 0, height = 0, format = 0, mips = 0;
        ASSERT_EQ(std::sscanf(uploads[0].c_str(),
                              "UploadTexture2D(id=%*d, dim=%*d, size=%*u, sum=%*x, %dx%d, format=%d, mips=%d", &width,
                              &height, &format, &mips),
                  4)
            << uploads[0];

        record.device = &Device();
        UploadTexture2DMipChain(record);
        EXPECT_EQ(Images().FindTexture(id)->GetTextureFormat(), format);
        VKImage* image = Images().FindTexture(id)->GetImage();
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->extent.width, static_cast<uint32_t>(width));
        EXPECT_EQ(image->extent.height, static_cast<uint32_t>(height));
        EXPECT_EQ(image->mips, mips);
        std::vector<uint8_t> held;
        for (int32_t mip = 0; mip < image->mips; ++mip)
        {
            const std::vector<uint8_t> bytes = ReadMip(*image, mip);
            held.insert(held.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(held, recording.uploadBytes[0]);
    }
}

TEST_F(VulkanTextureTest, TheBackBufferHandlesAreTheDevicesOwnAndAPresentReturnsToThem)
{
    EXPECT_EQ(Device().GetBackBufferColorSurface(), &Device().GetBackBufferColor());
    EXPECT_EQ(Device().GetBackBufferDepthSurface(), &Device().GetBackBufferDepth());
    // A description handed in is taken; the record keeps its swap chain.
    RenderSurfaceBase described = {};
    described.width = 123;
    described.height = 45;
    described.colorSurface = 1;
    VKSwapChain* swapChain = Device().GetBackBufferColor().swapChain;
    Device().SetBackBufferColorDepthSurface(&described, nullptr);
    EXPECT_EQ(Device().GetBackBufferColor().width, 123);
    EXPECT_EQ(Device().GetBackBufferColor().swapChain, swapChain);
    EXPECT_EQ(Device().GetBackBufferColor().backBuffer, 1);

    RenderSurfaceHandle target = Device().CreateRenderColorSurface(1800, 4, 4, 1, 1, kVKDim2D, 0, 0);
    Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);
    EXPECT_EQ(Device().GetRenderTargetBinding().GetCurrentSet().color[0], AsVKSurface(target));
    Device().PresentFrame();
    EXPECT_EQ(Device().GetRenderTargetBinding().GetCurrentSet().color[0], &Device().GetBackBufferColor());
    RenderSurfaceHandle color = Device().GetBackBufferColorSurface();
    Device().SetRenderTargets(1, &target, nullptr, 0, -1, 0);
    Device().SetRenderTargets(1, &color, Device().GetBackBufferDepthSurface(), 0, -1, 0);
    EXPECT_EQ(Device().GetRenderTargetBinding().GetCurrentSet().color[0], &Device().GetBackBufferColor());
    Device().DestroyRenderSurface(target);
}

// A program's texture word travels split over the packed binding's two
// units; the device joins it and binds known textures with their sampler.
TEST_F(VulkanTextureTest, SetTexturesBindsKnownTexturesAtTheWordsSetAndBinding)
{
    const std::vector<uint8_t> pixels = RandomBytes(4 * 4 * 4, 7);
    Device().UploadTexture2D(810, kVKDim2D, pixels.data(), pixels.size(), 4, 4, kTexFormatRGBA32, 1, 0);
    VKTexture& texture = *Images().FindTexture(810);
    ASSERT_NE(texture.GetSampler(), nullptr);

    GpuProgramParamLayout layout;
    const uint32_t word = 1u << 27 | 3u << 16 | 5u; // fragment stage, set 3, binding 5
    layout.AddTextureParam("_MainTex", int32_t(word), 0, 2, nullptr);
    SplitVKTextureBindingWords(layout);
    const TextureBinding bindings[] = {
        {810, int16_t(layout.textures[0].textureUnit), int16_t(layout.textures[0].samplerUnit), -1},
        {0, 2, 3, -1},    // no texture
        {4242, 7, 3, -1}, // an identifier without a texture record
    };
    EXPECT_EQ(VKTextureBindingWord(bindings[0]), word);
    Device().SetTextures(1, 3, bindings);
    const VKSetBindingState& set = Device().GetDescriptorBindings().GetSet(3);
    EXPECT_EQ(set.usedMask, 1u << 5) << "only the known texture was bound";
    EXPECT_EQ(set.entries[5].type, uint32_t(VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER));
    EXPECT_EQ(set.entries[5].stages, uint32_t(VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT));
    VkDescriptorImageInfo info;
    std::memcpy(&info, set.entries[5].payload, sizeof(info));
    EXPECT_EQ(info.sampler, texture.GetSampler()->sampler);
    EXPECT_EQ(info.imageLayout, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL);
    EXPECT_EQ(Device().GetDescriptorBindings().GetSet(2).usedMask, 0u);
}
