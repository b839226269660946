#include <algorithm>
#include <thread>
#include <vector>

#include "GfxDeviceTestSupport.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Support/LogCapture.h"

using namespace gfxtest;

namespace
{
class NullDevice : public GfxDeviceFixture
{
protected:
    GfxDevice* Create()
    {
        testing::internal::CaptureStdout();
        GfxDevice* device = CreateNullGfxDevice();
        printed = testing::internal::GetCapturedStdout();
        return device;
    }
};

TEST_F(NullDevice, CreationFillsTheCapabilitiesAndPrintsTheDevice)
{
    GfxDevice* device = Create();
    EXPECT_EQ(
        printed.rfind("NullGfxDevice:\n    Version:  NULL 1.0 [1.0]\n    Renderer: Null Device\n    Vendor:   ", 0), 0u)
        << printed;
    EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 4);
    EXPECT_EQ(device->GetRenderer(), kGfxRendererNull);
    EXPECT_EQ(device->GetRendererSubId(), -1);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(device) % 32, 0u);

    const GraphicsCaps& caps = GetGraphicsCaps();
    EXPECT_EQ(caps.maxTextureSize, 4096);
    EXPECT_EQ(caps.maxRenderTextureSize, 4096);
    EXPECT_EQ(caps.maxCubeMapSize, 512);
    EXPECT_EQ(caps.shaderCaps, 30);
    EXPECT_EQ(caps.videoMemoryMB, 128.0f);
    EXPECT_STREQ(caps.driverString.c_str(), "(null)");
    EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
    for (int i = 1; i < kRenderTextureFormatCount; ++i)
        EXPECT_FALSE(caps.supportsRenderTextureFormat[i]) << i;
    EXPECT_TRUE(caps.supportsTextureFormat[kTextureFormatCount - 1]);
    EXPECT_EQ(caps.npotSupport, 1);
    EXPECT_EQ(caps.maxTextureImageUnits, 16);
    EXPECT_FALSE(device->CheckRenderTargetSize(4097, 1));
    EXPECT_TRUE(device->CheckRenderTargetSize(4096, 4096));
    ORVEX_DELETE(device, kMemGfxDevice);
}

TEST_F(NullDevice, RenderTargetsFallBackToTheBackBuffer)
{
    GfxDevice* device = Create();
    RenderSurfaceHandle backColor = device->GetBackBufferColorSurface();
    RenderSurfaceHandle backDepth = device->GetBackBufferDepthSurface();
    EXPECT_EQ(backColor->backBuffer, 1);
    EXPECT_EQ(backColor->colorSurface, 1);
    EXPECT_EQ(backColor->dimension, 2);
    EXPECT_EQ(backDepth->colorSurface, 0);
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 1);

    RenderSurfaceHandle color = device->CreateRenderColorSurface(11, 8, 8, 1, 1, 2, 0, 0);
    RenderTargetSetup setup;
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.cubeFace = 3;
    setup.mipLevel = 2;
    device->SetRenderTargetsAndRemember(setup);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), backDepth);
    EXPECT_EQ(device->GetActiveFace(), 3);
    EXPECT_EQ(device->GetActiveMipLevel(), 2);
    EXPECT_EQ(device->GetActiveRenderTargetWidth(), 8);

    device->SetRenderTargets(0, nullptr, nullptr, 0, -1, 0);
    EXPECT_EQ(device->GetActiveRenderColorSurface(0), backColor);
    EXPECT_EQ(device->GetActiveRenderDepthSurface(), backDepth);
    EXPECT_EQ(device->GetActiveRenderTargetCount(), 0);
    SetMainGfxDevice(device);
    device->DestroyRenderSurface(color);
    SetMainGfxDevice(nullptr);
    ORVEX_DELETE(device, kMemGfxDevice);
}

TEST_F(NullDevice, StateObjectsAreOnePerKind)
{
    NullGfxDevice device;
    BlendStateDesc a, b;
    b.renderTargets[0].writeMask = 0;
    EXPECT_EQ(device.CreateBlendState(a), device.CreateBlendState(b));
    EXPECT_EQ(device.CreateDepthState(DepthStateDesc()), device.CreateDepthState(DepthStateDesc{0, 8}));
    EXPECT_NE(device.CreateStencilState(StencilStateDesc()), nullptr);
    EXPECT_NE(device.CreateRasterState(RasterStateDesc()), nullptr);
}

TEST_F(NullDevice, QueriesAnswerFixedValuesAndDrawingDoesNothing)
{
    NullGfxDevice device;
    const Rectf viewport = device.GetViewport();
    EXPECT_EQ(viewport.width, 1.0f);
    EXPECT_EQ(device.GetScissorRect().height, 1.0f);
    EXPECT_FALSE(device.IsScissorEnabled());
    EXPECT_EQ(device.GetPresentMode(), 0);
    EXPECT_TRUE(device.IsValidState());
    device.BeginFrame();
    EXPECT_TRUE(device.IsInsideFrame());
    device.EndFrame();
    EXPECT_FALSE(device.IsInsideFrame());

    GfxBufferDesc desc;
    desc.size = 64;
    GfxBuffer* buffer = device.CreateBuffer(desc, nullptr, 0);
    EXPECT_EQ(buffer->desc.size, 64);
    EXPECT_EQ(device.BeginBufferWrite(buffer, 0, 64), nullptr);
    device.DeleteBuffer(buffer);

    LogCapture log;
    device.ImmediateBegin(0, -1);
    device.ImmediateVertex(1.0f, 2.0f, 3.0f);
    device.ImmediateEnd();
    EXPECT_TRUE(log.Get().empty());
}

TEST_F(NullDevice, ScreenshotAndReadbackZeroFillTheDestination)
{
    NullGfxDevice device;
    std::vector<uint8_t> pixels(4 * 3 * 2, 0xCD);
    EXPECT_TRUE(device.CaptureScreenshot(0, 0, 3, 2, pixels.data()));
    EXPECT_TRUE(std::all_of(pixels.begin(), pixels.end(), [](uint8_t b) { return b == 0; }));
    std::vector<uint8_t> rows(16 * 2 + 1, 0xCD);
    EXPECT_TRUE(device.ReadbackImage(0, 0, 3, 2, rows.data(), 16, 0));
    EXPECT_TRUE(std::all_of(rows.begin(), rows.end() - 1, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(rows.back(), 0xCD); // nothing past pitch x height
}

TEST_F(NullDevice, IdentifiersStartAt11AndComputeBuffersAt1)
{
    NullGfxDevice device;
    TextureID first = 0, second = 0;
    device.CreateTextureID(first);
    device.CreateTextureID(second);
    EXPECT_EQ(first, 11);
    EXPECT_EQ(second, 12);
    ComputeBufferID buffer = 0;
    device.CreateComputeBufferID(buffer);
    EXPECT_EQ(buffer, 1);
}

TEST_F(NullDevice, NativeTexturesRegisterThroughTheMap)
{
    NullGfxDevice device;
    int native = 0, other = 0;
    device.RegisterNativeTexture(11, &native); // no map yet: dropped
    CreateTextureIdMap();
    TextureIdMap& map = *GetTextureIdMap();
    device.RegisterNativeTexture(11, &native);
    device.RegisterNativeTexture(11, &other);
    EXPECT_EQ(map.GetCount(), 1u);
    EXPECT_EQ(map.Find(11), &other);
    device.UnregisterNativeTexture(12);
    EXPECT_EQ(map.GetCount(), 1u);
    device.UnregisterNativeTexture(11);
    EXPECT_EQ(map.Find(11), nullptr);
    EXPECT_EQ(map.GetCount(), 0u);
    ReleaseTextureIdMap();
}

TEST(TextureIdMapTable, GrowsPastHalfAndShrinksAfterDeletions)
{
    TextureIdMap map;
    EXPECT_EQ(map.GetBucketCount(), 32u);
    int value = 0;
    for (TextureID id = 1; id <= 16; ++id)
        map.Update(id, &value);
    EXPECT_EQ(map.GetBucketCount(), 32u);
    map.Update(17, &value);
    EXPECT_EQ(map.GetBucketCount(), 64u);
    for (TextureID id = 1; id <= 17; ++id)
        EXPECT_EQ(map.Find(id), &value) << id;
    for (TextureID id = 1; id <= 10; ++id)
        map.Remove(id);
    EXPECT_EQ(map.GetBucketCount(), 64u); // shrinking waits for an insertion
    map.Update(100, &value);
    EXPECT_EQ(map.GetBucketCount(), 32u);
    for (TextureID id = 11; id <= 17; ++id)
        EXPECT_EQ(map.Find(id), &value) << id;
    EXPECT_EQ(map.Find(100), &value);
    EXPECT_EQ(map.Find(3), nullptr);
    map.Update(-1, &value); // marker keys are never stored
    map.Update(-2, &value);
    EXPECT_EQ(map.GetCount(), 8u);
}

TEST(TextureIdThreads, ConcurrentCreationGivesUniqueIdentifiers)
{
    ResetGfxIdentifierCounters();
    constexpr int kThreads = 8;
    constexpr int kPerThread = 1000;
    std::vector<std::vector<TextureID>> ids(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&ids, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    ids[t].push_back(CreateNextTextureID());
            });
    for (std::thread& thread : threads)
        thread.join();
    std::vector<TextureID> all;
    for (const auto& list : ids)
        all.insert(all.end(), list.begin(), list.end());
    std::sort(all.begin(), all.end());
    EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
    EXPECT_EQ(all.front(), 11);
    EXPECT_EQ(all.back(), 10 + kThreads * kPerThread);
}

TEST(TextureIdMapThreads, ConcurrentWritersKeepEveryEntry)
{
    TextureIdMap map;
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    static int value;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&map, t]
            {
                for (int i = 0; i < kPerThread; ++i)
                    map.Update(11 + t * kPerThread + i, &value);
            });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(map.GetCount(), static_cast<uint32_t>(kThreads * kPerThread));
    for (int id = 11; id < 11 + kThreads * kPerThread; ++id)
        ASSERT_EQ(map.Find(id), &value) << id;
}
} // namespace
