#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKCommandBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/GfxDevice/vulkan/VKReleaseQueue.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Support/LogCapture.h"
#include "VulkanTestBuffers.h"
#include "VulkanTestSupport.h"

namespace
{
int s_Destroyed = 0;
struct CountedObject : FrameTrackedObject
{
    ~CountedObject() override { ++s_Destroyed; }
};

CountedObject* MakeCounted(uint64_t stamp)
{
    CountedObject* object = ORVEX_NEW(CountedObject, kMemGfxDevice);
    object->SetFrameStamp(stamp);
    return object;
}

// Two host-visible buffers of 256 bytes, a seeded source and a cleared
// destination, and a copy of one into the other recorded into the device's
// current command buffer: the copy has run once the bytes agree.
struct HostCopy
{
    HostCopy(const VKContext& context, uint32_t seed)
        : source(context.physicalDevice, context.device, 256), destination(context.physicalDevice, context.device, 256)
    {
        for (uint32_t i = 0; i < 64; ++i)
            static_cast<uint32_t*>(source.mapped)[i] = seed + i;
        Clear();
    }
    void Clear() { std::memset(destination.mapped, 0, 256); }
    void Record(GfxDeviceVK& device) const
    {
        const VkBufferCopy region = {0, 0, 256};
        device.GetCurrentCommandBuffer()->CopyBuffer(source.buffer, destination.buffer, 1, &region);
    }
    bool Arrived() const { return std::memcmp(source.mapped, destination.mapped, 256) == 0; }

    TestHostBuffer source;
    TestHostBuffer destination;
};
} // namespace

TEST_F(VulkanDeviceTest, StartupPrintsTheExtensionsAndTheDevice)
{
    // The instance's and the device's extension lines, one each: the
    // count and the enabled names (each offered one only when verbose).
    std::vector<std::string> lines;
    for (size_t at = m_StartupOutput.find("[Vulkan init] extensions: "); at != std::string::npos;
         at = m_StartupOutput.find("[Vulkan init] extensions: ", at + 1))
        lines.push_back(m_StartupOutput.substr(at, m_StartupOutput.find('\n', at) - at));
    if (!IsVulkanInitVerbose())
    {
        ASSERT_EQ(lines.size(), 2u) << m_StartupOutput;
        EXPECT_EQ(lines[0].rfind("[Vulkan init] extensions: count=", 0), 0u) << lines[0];
        EXPECT_NE(lines[0].find(", enabled="), std::string::npos) << lines[0];
        EXPECT_NE(lines[0].find("VK_KHR_surface"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("VK_KHR_swapchain"), std::string::npos) << lines[1];
    }
    EXPECT_NE(m_StartupOutput.find("Vulkan API version "), std::string::npos);
    EXPECT_NE(m_StartupOutput.find("Vulkan: default RenderTexture HDR format: "), std::string::npos);
    const GraphicsCaps& caps = GetGraphicsCaps();
    ASSERT_NE(caps.vkProperties, nullptr);
    if (caps.vendorID == 0x10005) // Mesa's software device
    {
        EXPECT_NE(m_StartupOutput.find("Vulkan vendor=[Unknown (ID=10005)] id=[10005]\n"), std::string::npos);
        EXPECT_EQ(caps.vkVendorClass, 0);
        EXPECT_NE(caps.vkDepthStencilFormat, 0u);
        EXPECT_TRUE(caps.supportsTextureFormat[4]);
        EXPECT_TRUE(caps.supportsRenderTextureFormat[0]);
        EXPECT_EQ(caps.supportsRenderTextureFormat[7], caps.supportsRenderTextureFormat[0]);
    }
    EXPECT_EQ(Device().GetRenderer(), 21);
    EXPECT_EQ(GetVulkanProgramDevice(), Device().GetContext()->device);
}

TEST_F(VulkanDeviceTest, FramesStartAtThreeAndAdvanceOneFenceSlotAtATime)
{
    EXPECT_EQ(GetCurrentFrameNumber(), 3u);
    EXPECT_EQ(GetCompletedFrameNumber(), 0u);
    EXPECT_EQ(GetFrameFenceCount(), 3u);
    while (GetCurrentFrameNumber() < 10)
        Device().PresentFrame();
    EXPECT_EQ(GetCurrentFrameNumber(), 10u);
    EXPECT_EQ(GetCompletedFrameNumber(), 7u);
    Device().PresentFrame();
    EXPECT_EQ(GetLastWaitedFrameFenceSlot(), 2); // frame 11 uses the fence of frame 8
    EXPECT_EQ(GetCompletedFrameNumber(), 8u);
}

TEST_F(VulkanDeviceTest, FinishCompletesTheCurrentFrameAndReusesItsSlot)
{
    Device().PresentFrame();
    const uint64_t current = GetCurrentFrameNumber();
    Device().FinishRendering();
    EXPECT_EQ(GetCompletedFrameNumber(), current);
    EXPECT_EQ(GetCurrentFrameNumber(), current + 3);
    EXPECT_EQ(GetFrameFence(Device().GetContext()->device), GetFrameFenceAt(current % 3));
    // Finish ends in mode 2 with a recording command buffer.
    ASSERT_NE(Device().GetCurrentCommandBuffer(), nullptr);
    EXPECT_EQ(Device().GetCurrentCommandBuffer()->GetMode(), static_cast<uint32_t>(kVKModeOutsideRenderPass));
}

// A frame that ends without a present (a minimised window, batch mode) is
// submitted with its frame's fence when the next one begins: the ring moves
// on one slot a frame, so what such frames record reaches the GPU and the
// CPU stays within the ring, however long presents stay off. A presented
// frame moves the ring at its present only.
TEST_F(VulkanDeviceTest, FramesWithoutAPresentMoveTheRingAtTheNextBegin)
{
    const HostCopy copy(*Device().GetContext(), 0xF4A30000u);
    const uint64_t start = GetCurrentFrameNumber();
    Device().BeginFrame();
    copy.Record(Device());
    Device().EndFrame();
    EXPECT_EQ(GetCurrentFrameNumber(), start) << "the end itself submits nothing";
    for (uint64_t i = 1; i <= GetFrameFenceCount(); ++i)
    {
        Device().BeginFrame();
        EXPECT_EQ(GetCurrentFrameNumber(), start + i);
        EXPECT_EQ(GetCurrentFrameNumber() - GetCompletedFrameNumber(), GetFrameFenceCount());
        Device().EndFrame();
    }
    // The ring came round to the copy's slot and waited for its fence.
    EXPECT_EQ(GetLastWaitedFrameFenceSlot(), static_cast<int64_t>(start % GetFrameFenceCount()));
    EXPECT_TRUE(copy.Arrived());

    const uint64_t before = GetCurrentFrameNumber();
    Device().BeginFrame(); // after the loop's last frame, never presented
    Device().EndFrame();
    Device().PresentFrame();
    Device().BeginFrame();
    EXPECT_EQ(GetCurrentFrameNumber(), before + 2);
    Device().EndFrame();
    Device().PresentFrame();
}

TEST_F(VulkanDeviceTest, RecordedCopyReachesTheGpuOnFinish)
{
    HostCopy copy(*Device().GetContext(), 0xC0DE0000u);
    copy.Record(Device());
    Device().FinishRendering();
    EXPECT_TRUE(copy.Arrived());

    // Flush submits too, and keeps the mode.
    copy.Clear();
    copy.Record(Device());
    Device().Flush();
    ASSERT_NE(Device().GetCurrentCommandBuffer(), nullptr);
    EXPECT_EQ(Device().GetCurrentCommandBuffer()->GetMode(), static_cast<uint32_t>(kVKModeOutsideRenderPass));
    Device().FinishRendering();
    EXPECT_TRUE(copy.Arrived());
}

TEST_F(VulkanDeviceTest, ModeSwitchToTheSameModeRecordsNothing)
{
    VKCommandBuffer* current = Device().GetCurrentCommandBuffer();
    ASSERT_NE(current, nullptr);
    const size_t allocated = current->GetAllocated().size();
    const uint32_t stream = current->GetStreamSize();
    Device().SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    EXPECT_EQ(current->GetAllocated().size(), allocated);
    EXPECT_EQ(current->GetStreamSize(), stream);
    Device().EnsureRecording();
    EXPECT_EQ(current->GetMode(), static_cast<uint32_t>(kVKModeInsideRenderPass));
    EXPECT_EQ(current->GetAllocated().size(), allocated + 1); // the mode-2 buffer ended, a new one begun
}

TEST_F(VulkanDeviceTest, RecordingBuffersAreReusedOnlyOnceTheirFrameCompleted)
{
    VKCommandBuffer* first = Device().GetCurrentCommandBuffer();
    Device().PresentFrame(); // first pending with frame 3; F = 4, C = 1
    EXPECT_EQ(Device().GetPendingRecordingCount(), 1u);
    EXPECT_NE(Device().GetCurrentCommandBuffer(), first);
    Device().PresentFrame(); // C = 2: frame 3 still in flight
    EXPECT_EQ(Device().GetPendingRecordingCount(), 2u);
    EXPECT_NE(Device().GetCurrentCommandBuffer(), first);
    Device().PresentFrame(); // C = 3: the first buffer is free and taken again
    EXPECT_EQ(Device().GetPendingRecordingCount(), 2u);
    EXPECT_EQ(Device().GetFreeRecordingCount(), 0u);
    EXPECT_EQ(Device().GetCurrentCommandBuffer(), first);
    EXPECT_EQ(first->GetStreamSize(), 0u); // reset when taken
}

TEST_F(VulkanDeviceTest, AYoungerPendingEntryStopsTheWalk)
{
    const uint64_t completed = GetCompletedFrameNumber();
    VkSemaphore young = Device().AcquireSemaphore();
    VkSemaphore old = Device().AcquireSemaphore();
    Device().ReleaseSemaphoreLater(young, completed + 1);
    Device().ReleaseSemaphoreLater(old, completed);
    Device().CollectCompletedFrameResources();
    EXPECT_EQ(Device().GetPendingSemaphoreCount(), 2u);
    Device().FinishRendering();
    EXPECT_EQ(Device().GetPendingSemaphoreCount(), 0u);
    EXPECT_EQ(Device().GetFreeSemaphoreCount(), 2u);
    VkSemaphore again = Device().AcquireSemaphore();
    EXPECT_EQ(again, old); // the last freed first
    Device().ReleaseSemaphoreLater(again, 0);
}

TEST_F(VulkanDeviceTest, ReleaseQueueStopsAtTheFirstObjectInFlight)
{
    s_Destroyed = 0;
    VKReleaseQueue& queue = Device().GetReleaseQueue();
    MakeCounted(0)->Release(queue); // complete: destroyed at once, never queued
    EXPECT_EQ(s_Destroyed, 1);
    EXPECT_EQ(queue.GetQueuedCount(), 0u);

    const uint64_t frame = GetCurrentFrameNumber();
    MakeCounted(frame)->Release(queue);
    MakeCounted(0)->Release(queue);
    CountedObject* behind = MakeCounted(0);
    queue.Push(behind); // complete, but behind a younger one
    EXPECT_EQ(s_Destroyed, 2);
    queue.Collect();
    EXPECT_EQ(s_Destroyed, 2);
    EXPECT_EQ(queue.GetQueuedCount(), 2u);
    Device().FinishRendering(); // C = frame
    EXPECT_EQ(s_Destroyed, 4);
    EXPECT_EQ(queue.GetQueuedCount(), 0u);
}

TEST_F(VulkanDeviceTest, WithoutGraphicsJobsThereAreNoContextDevices)
{
    EXPECT_FALSE(Device().UsesNativeGraphicsJobs());
    EXPECT_EQ(Device().GetContextDeviceCount(), 0);
    EXPECT_FALSE(Device().IsContextDevice());
    LogCapture log;
    Device().CopyContextDataFrom(Device());
    EXPECT_EQ(log.Count("vulkan: CopyContextDataFrom call is invalid on core device."), 1);
}

TEST(VulkanDeviceJobs, WithGraphicsJobsProcessorCountPlusOneContextDevicesArePooled)
{
    const std::string reason = VulkanDeviceUnavailableReason();
    if (!reason.empty())
        GTEST_SKIP() << reason;
    GfxDeviceHooks hooks = {};
    hooks.getGraphicsJobs = [] { return true; };
    hooks.processorCount = [] { return int32_t(3); };
    SetGfxDeviceHooks(&hooks);
    SetVulkanLibraryName(nullptr);
    testing::internal::CaptureStdout();
    GfxDevice* created = CreateGfxDeviceVK();
    testing::internal::GetCapturedStdout();
    SetGfxDeviceHooks(nullptr);
    ASSERT_NE(created, nullptr);
    GfxDeviceVK* device = static_cast<GfxDeviceVK*>(created);
    EXPECT_TRUE(device->UsesNativeGraphicsJobs());
    EXPECT_EQ(device->GetContextDeviceCount(), 4);
    EXPECT_EQ(GetCoreGfxDeviceVK(), device);

    // With graphics jobs the submission thread submits: a recorded copy
    // still reaches the GPU, across a frame end too.
    EXPECT_EQ(device->GetTaskExecutor().GetMode(), kVKExecutorThreaded);
    {
        const VKContext& context = *device->GetContext();
        TestHostBuffer source(context.physicalDevice, context.device, 256);
        TestHostBuffer destination(context.physicalDevice, context.device, 256);
        for (int i = 0; i < 64; ++i)
            static_cast<uint32_t*>(source.mapped)[i] = 0xBEEF0000u + i;
        const VkBufferCopy region = {0, 0, 256};
        for (int frame = 0; frame < 2; ++frame)
        {
            std::memset(destination.mapped, 0, 256);
            device->GetCurrentCommandBuffer()->CopyBuffer(source.buffer, destination.buffer, 1, &region);
            if (frame == 0)
                device->PresentFrame();
            device->FinishRendering();
            EXPECT_EQ(std::memcmp(source.mapped, destination.mapped, 256), 0) << "frame " << frame;
        }
    } // the buffers go before the device

    // A CPU semaphore record handed back through the stream is free again
    // at the next collection.
    VKCpuSemaphore* record = device->AcquireCpuSemaphore();
    device->GetTaskExecutor().ReturnCpuSemaphore(record);
    device->GetTaskExecutor().Sync();
    EXPECT_EQ(device->GetFreeCpuSemaphoreCount(), 0u);
    device->CollectCompletedFrameResources();
    EXPECT_EQ(device->GetFreeCpuSemaphoreCount(), 1u);
    EXPECT_EQ(device->AcquireCpuSemaphore(), record);
    device->ReleaseCpuSemaphoreLater(record); // freed with the device
    ORVEX_DELETE(device, kMemGfxDevice);
    EXPECT_EQ(GetCoreGfxDeviceVK(), nullptr);
}
