/*
 * Runs the buffer classes against a Vulkan device and checks the bytes, handles and memory flags
 * that come out. The tests go from single VKBuffer objects, through compute buffers found by id,
 * to VKGfxBuffer, which switches between versions of its storage while the GPU may still read an
 * older one. Lifetime hangs on frames: MarkUsed ties a buffer to the current frame, Release then
 * leaves it in the release queue, and it goes once that frame has completed. Contents are checked
 * through mapped memory, through the compute buffer read call or with ReadBack, which copies on
 * the GPU.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKGfxBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "VulkanTestBuffers.h"
#include "VulkanTestSupport.h"

namespace
{
// Counts announcements by kind and ignores the handles. One buffer can raise more than one count:
// a shader-visible one is announced both as a buffer and as a shader buffer.
struct BufferEventCounter : VKResourceListener
{
    int buffers = 0;
    int shaderBuffers = 0;
    int views = 0;
    void OnBufferDestroyed(uint64_t) override { ++buffers; }
    void OnShaderBufferDestroyed(uint64_t) override { ++shaderBuffers; }
    void OnBufferViewDestroyed(uint64_t) override { ++views; }
};

// Copies `size` bytes of a buffer (made with transfer-source usage) to the
// host once the GPU has run everything recorded so far.
std::vector<uint8_t> ReadBack(GfxDeviceVK& device, VkBuffer buffer, uint64_t size)
{
    const VKContext& context = *device.GetContext();
    TestHostBuffer host(context.physicalDevice, context.device, size);
    // A fill that differs from the expected data shows up a copy that never ran.
    std::memset(host.mapped, 0xEE, size);
    // Vulkan does not allow buffer copies inside a render pass.
    device.SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    const VkBufferCopy region = {0, 0, size};
    device.GetCurrentCommandBuffer()->CopyBuffer(buffer, host.buffer, 1, &region);
    // The copy is only recorded until here; the mapped bytes mean nothing before the GPU has run
    // it.
    device.FinishRendering();
    const uint8_t* bytes = static_cast<const uint8_t*>(host.mapped);
    // The bytes are copied out because the host buffer goes away with this scope.
    return std::vector<uint8_t>(bytes, bytes + size);
}

GfxBufferDesc MakeDesc(int32_t size, int32_t target, int32_t usage)
{
    GfxBufferDesc desc;
    desc.size = size;
    desc.target = target;
    desc.usage = usage;
    return desc;
}

// Forces the caps' non-device-local heap flag for one test.
struct ForcedNonLocalHeap
{
    // Member initializers run before the constructor body, so this still sees the real value. The
    // destructor puts it back even when a failed ASSERT leaves the test early, and later tests see
    // the caps unchanged.
    bool saved = GetGraphicsCaps().vkHasNonLocalHeap;
    ForcedNonLocalHeap() { GetGraphicsCaps().vkHasNonLocalHeap = true; }
    ~ForcedNonLocalHeap() { GetGraphicsCaps().vkHasNonLocalHeap = saved; }
};
} // namespace

class VulkanBufferTest : public VulkanDeviceTest
{
protected:
    BufferMemoryManager& Manager() { return Device().GetBufferMemoryManager(); }
    VKReleaseQueue& Queue() { return Device().GetReleaseQueue(); }
};

TEST_F(VulkanBufferTest, TexelBuffersHaveThreeViewsAndEveryHandleIsAnnouncedBeforeItGoes)
{
    BufferEventCounter counter;
    VKResourceListeners::Register(&counter, 0x7);
    VKBuffer* texel =
        Manager().CreateBuffer(256, VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    ASSERT_NE(texel, nullptr);
    EXPECT_TRUE(texel->HasTexelViews());
    // Views are numbered from 1 to 3. The indices on both sides of that range give null and no
    // neighbouring handle.
    EXPECT_EQ(texel->GetTexelView(0), nullptr);
    EXPECT_EQ(texel->GetTexelView(4), nullptr);
    std::set<VkBufferView> views;
    for (int i = 1; i <= 3; ++i)
    {
        EXPECT_NE(texel->GetTexelView(i), nullptr);
        views.insert(texel->GetTexelView(i));
    }
    // A set drops duplicates, so three entries mean three different views.
    EXPECT_EQ(views.size(), 3u);
    VKBuffer* vertices =
        Manager().CreateBuffer(256, VK_BUFFER_USAGE_VERTEX_BUFFER_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(vertices, nullptr);
    EXPECT_FALSE(vertices->HasTexelViews());
    EXPECT_EQ(vertices->GetTexelView(1), nullptr);

    // No MarkUsed came before, so there is no frame to wait for and the counts change inside this
    // call.
    texel->Release(Queue()); // never used: at once
    EXPECT_EQ(counter.views, 3);
    EXPECT_EQ(counter.buffers, 1);
    EXPECT_EQ(counter.shaderBuffers, 1);
    vertices->MarkUsed();
    vertices->Release(Queue()); // used this frame: waits for it
    EXPECT_EQ(counter.buffers, 1);
    // Completes the frame the vertex buffer was marked with, which lets the queue destroy it.
    Device().FinishRendering();
    EXPECT_EQ(counter.buffers, 2);
    EXPECT_EQ(counter.shaderBuffers, 1); // a vertex buffer is not shader-visible
    // The counter is a local, so it must be off the listener list before the scope ends; a later
    // destruction would otherwise call into a dead object.
    VKResourceListeners::Unregister(&counter);
}

TEST_F(VulkanBufferTest, OnlyTheLowestQualifyingMemoryTypeIsTried)
{
    // A copy of the device's table, so the changes below reach only the manager built from it.
    VkPhysicalDeviceMemoryProperties fake = Device().GetImageManager().GetMemoryProperties();
    // The table is an array of fixed size; the entry added below needs a free slot.
    ASSERT_LT(fake.memoryTypeCount, static_cast<uint32_t>(VK_MAX_MEMORY_TYPES));
    // A second type has the flag but is not among the buffer's types; the
    // device's own type loses it.
    fake.memoryTypes[fake.memoryTypeCount] = fake.memoryTypes[0];
    fake.memoryTypes[fake.memoryTypeCount].propertyFlags |= VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT;
    ++fake.memoryTypeCount;
    VKMemoryAllocator allocator(Device().GetContext()->device, 256, 0x40000, 128);
    BufferMemoryManager manager(Device().GetContext()->device, allocator, fake);
    // The added type is the only one here that is sure to carry the flag, but the device does not
    // list it in the buffer's memory requirements. Both conditions must hold for one type, so the
    // creation fails.
    EXPECT_EQ(manager.CreateBuffer(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT),
              nullptr);
    EXPECT_EQ(manager.CreateBuffer(0, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0), nullptr);
    // With no flags asked for, the buffer's own type bits decide alone, and type 0 is the lowest.
    VKBuffer* buffer = manager.CreateBuffer(64, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 0);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(buffer->GetMemory().typeIndex, 0u);
    // Never used, so it is destroyed here, while the local manager and allocator that it came from
    // still exist.
    buffer->Release(Queue());
}

TEST_F(VulkanBufferTest, HostVisibleWritesStopAtTheEndOfTheBuffer)
{
    VKBuffer* first =
        Manager().CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    VKBuffer* second =
        Manager().CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    // The pointer stays in use across the writes below: WriteData on host-visible memory changes
    // these same bytes.
    uint8_t* a = static_cast<uint8_t*>(first->Map(2));
    uint8_t* b = static_cast<uint8_t*>(second->Map(2));
    // Different fills for the two buffers, so that a write running out of the first one can be
    // seen in the second.
    std::memset(a, 0x11, 256);
    std::memset(b, 0x22, 256);
    std::vector<uint8_t> data(1024, 0x5A);

    // A write of no bytes and a write that starts at the very end are both refused, and the first
    // byte shows that nothing was changed.
    EXPECT_FALSE(first->WriteData(data.data(), 0, 0, nullptr, Manager(), Queue()));
    EXPECT_FALSE(first->WriteData(data.data(), 16, 256, nullptr, Manager(), Queue()));
    EXPECT_EQ(a[0], 0x11);
    // More than the buffer holds: its size only.
    EXPECT_TRUE(first->WriteData(data.data(), 1024, 0, nullptr, Manager(), Queue()));
    // The 1024 bytes asked for are cut to 256 - 0 = 256, so the last byte is written.
    EXPECT_EQ(a[255], 0x5A);
    // At size - 4 only 4 bytes fit.
    std::memset(a, 0x11, 256);
    // 256 - 252 leaves 4 of the 16 bytes. Byte 251 guards the start of the range; the second
    // buffer guards its end.
    EXPECT_TRUE(first->WriteData(data.data(), 16, 252, nullptr, Manager(), Queue()));
    EXPECT_EQ(a[251], 0x11);
    for (int i = 252; i < 256; ++i)
        EXPECT_EQ(a[i], 0x5A);
    // Null data writes zeros.
    EXPECT_TRUE(first->WriteData(nullptr, 8, 4, nullptr, Manager(), Queue()));
    // Eight zeros from offset 4 cover bytes 4 to 11; the bytes on both sides keep the earlier
    // fill.
    EXPECT_EQ(a[3], 0x11);
    EXPECT_EQ(a[4], 0);
    EXPECT_EQ(a[11], 0);
    EXPECT_EQ(a[12], 0x11);
    // The neighbouring allocation never changed.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(b[i], 0x22) << i;
    first->Release(Queue());
    second->Release(Queue());
}

TEST_F(VulkanBufferTest, DeviceLocalWritesGoThroughAStagingCopy)
{
    // Transfer destination is needed for the staging copy, transfer source for ReadBack.
    VKBuffer* buffer = Manager().CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT,
                                              VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    ASSERT_NE(buffer, nullptr);
    std::vector<uint8_t> data(256);
    for (int i = 0; i < 256; ++i)
        data[i] = static_cast<uint8_t>(i);
    // Without a command buffer there is no way to the memory.
    EXPECT_FALSE(buffer->WriteData(data.data(), 256, 0, nullptr, Manager(), Queue()));

    // WriteData records a copy into the command buffer it is given, so the render pass has to be
    // closed first.
    Device().SwitchCommandBufferMode(kVKModeOutsideRenderPass);
    // Taken just before the write, because the queue may already hold entries of other buffers.
    const size_t queued = Queue().GetQueuedCount();
    EXPECT_TRUE(buffer->WriteData(data.data(), 256, 0, Device().GetCurrentCommandBuffer(), Manager(), Queue()));
    EXPECT_EQ(Queue().GetQueuedCount(), queued + 1); // the staging buffer waits for this frame
    // Recording the copy marks the target as used as well. Releasing it now would have to wait for
    // the frame.
    EXPECT_TRUE(buffer->IsInFlight());
    std::vector<uint8_t> read = ReadBack(Device(), buffer->GetHandle(), 256);
    EXPECT_EQ(read, data);

    // Null data still copies: a zero-filled staging buffer, clipped at the end.
    EXPECT_TRUE(buffer->WriteData(nullptr, 64, 224, Device().GetCurrentCommandBuffer(), Manager(), Queue()));
    // 256 - 224 leaves 32 of the 64 bytes: the first 224 keep their old values and the rest turn
    // to zero.
    read = ReadBack(Device(), buffer->GetHandle(), 256);
    for (int i = 0; i < 224; ++i)
        ASSERT_EQ(read[i], i) << i;
    for (int i = 224; i < 256; ++i)
        ASSERT_EQ(read[i], 0) << i;
    buffer->Release(Queue());
}

// A buffer type and what creating it must lead to: texel views on the main buffer, a separate
// counter buffer, and indirect usage.
struct ComputeBufferCase
{
    uint32_t type;
    bool texelViews;
    bool counter;
    bool indirect;
};

TEST_F(VulkanBufferTest, ComputeBufferTypesDecideViewsCounterAndIndirectUsage)
{
    const ComputeBufferCase cases[] = {
        {0, true, false, false},
        {kVKComputeBufferAppend, false, true, false},
        {kVKComputeBufferCounter, false, true, false},
        {kVKComputeBufferIndirectArguments, true, false, true},
    };
    ComputeBufferID id = 40;
    for (const ComputeBufferCase& c : cases)
    {
        SCOPED_TRACE(c.type);
        // Sixteen elements of 4 bytes, 64 in all. The id is raised first, so the cases use 41 to
        // 44 and no case can find the buffer of the one before.
        Device().CreateComputeBuffer(++id, 16, 4, c.type);
        VKComputeBuffer* buffer = Device().FindComputeBuffer(id);
        ASSERT_NE(buffer, nullptr);
        ASSERT_NE(buffer->buffer, nullptr);
        EXPECT_EQ(buffer->size, 64u);
        EXPECT_EQ(buffer->buffer->HasTexelViews(), c.texelViews);
        // These are the flags asked for, not those of the memory type found, which may have more.
        EXPECT_EQ(buffer->buffer->GetRequestedFlags(),
                  static_cast<VkMemoryPropertyFlags>(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
        EXPECT_EQ((buffer->buffer->GetUsage() & VK_BUFFER_USAGE_INDIRECT_BUFFER_BIT) != 0, c.indirect);
        EXPECT_EQ(buffer->counter != nullptr, c.counter);
        if (buffer->counter != nullptr)
        {
            // The counter is a buffer of its own with a single 32-bit value, so the size of the
            // main buffer stays 64.
            EXPECT_EQ(buffer->counter->GetSize(), 4u);
            EXPECT_FALSE(buffer->counter->HasTexelViews());
        }
        EXPECT_EQ(Device().GetNativeComputeBufferPtr(id), buffer->buffer->GetHandle());
        Device().DestroyComputeBuffer(id);
        // After destruction the id leads nowhere, and the native pointer query answers null for an
        // unknown id.
        EXPECT_EQ(Device().FindComputeBuffer(id), nullptr);
        EXPECT_EQ(Device().GetNativeComputeBufferPtr(id), nullptr);
    }
    // Impossible sizes make nothing.
    Device().CreateComputeBuffer(60, 0, 4, 0);
    // Four times SIZE_MAX / 2 does not fit in size_t. The product would wrap, so the overflow has
    // to be caught before a size is taken from it.
    Device().CreateComputeBuffer(61, SIZE_MAX / 2, 4, 0);
    EXPECT_EQ(Device().FindComputeBuffer(60), nullptr);
    EXPECT_EQ(Device().FindComputeBuffer(61), nullptr);
}

TEST_F(VulkanBufferTest, ComputeBufferDataRoundTripsAndReadingWaitsForTheGpu)
{
    Device().CreateComputeBuffer(7, 64, 4, 0);
    // Starts out non-zero, so the zeros expected below must have come from the buffer.
    std::vector<uint32_t> out(64, 0xDEADBEEFu);
    Device().GetComputeBufferData(7, out.data(), 256, 0);
    EXPECT_EQ(out, std::vector<uint32_t>(64, 0u)); // created zero-filled

    std::vector<uint32_t> data(64);
    for (uint32_t i = 0; i < 64; ++i)
        data[i] = 0xA0000000u + i;
    Device().SetComputeBufferData(7, data.data(), 256, 0);
    // The copy is only recorded; the read has to wait for the GPU to run it.
    const uint64_t frame = GetCurrentFrameNumber();
    EXPECT_LT(GetCompletedFrameNumber(), frame);
    Device().GetComputeBufferData(7, out.data(), 256, 0);
    EXPECT_EQ(out, data);
    // The read returned only after the frame holding the upload had completed; without that wait
    // it could have seen the old zeros.
    EXPECT_GE(GetCompletedFrameNumber(), frame);

    // A range at an offset, clipped at the end of the buffer.
    const uint32_t tail[4] = {1, 2, 3, 4};
    // 256 - 248 leaves 8 of the 16 bytes, so only the values 1 and 2 are stored.
    Device().SetComputeBufferData(7, tail, sizeof(tail), 248);
    uint32_t last[4] = {9, 9, 9, 9};
    // The read is cut in the same way and fills two words; the others keep their 9.
    Device().GetComputeBufferData(7, last, sizeof(last), 248);
    EXPECT_EQ(last[0], 1u);
    EXPECT_EQ(last[1], 2u);
    EXPECT_EQ(last[2], 9u); // past the end: untouched
    Device().DestroyComputeBuffer(7);
}

TEST_F(VulkanBufferTest, CounterValueIsCopiedIntoAnotherBuffer)
{
    Device().CreateComputeBuffer(8, 16, 4, kVKComputeBufferAppend);
    Device().CreateComputeBuffer(9, 4, 4, 0);
    Device().SetComputeBufferCounterValue(8, 0x1234567u);
    // Byte offset 8 in the target is word 2 of the array read below.
    Device().CopyComputeBufferCount(8, 9, 8);
    // 14 + 4 = 18 is more than the 16 bytes of buffer 9. Nothing is copied, not even the two bytes
    // that would fit.
    Device().CopyComputeBufferCount(8, 9, 14); // would end past the buffer: ignored
    // Buffer 8 has 64 bytes, so there is room at 0; the missing counter of buffer 9 is what stops
    // the copy.
    Device().CopyComputeBufferCount(9, 8, 0);  // no counter: ignored
    uint32_t out[4] = {};
    Device().GetComputeBufferData(9, out, sizeof(out), 0);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[2], 0x1234567u);
    EXPECT_EQ(out[3], 0u);
    Device().DestroyComputeBuffer(8);
    Device().DestroyComputeBuffer(9);
}

TEST_F(VulkanBufferTest, TargetAndUsageModeDecideEveryVersionsUsageAndMemory)
{
    struct Case
    {
        int32_t target, usage;
        bool nonLocalHeap;
        VkFlags bufferUsage;
        VkMemoryPropertyFlags memory;
    };
    const VkFlags vertex = VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    const VkFlags index = VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    const VkFlags destination = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
    const VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
    const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    // Modes 0 and 3 move to device-local memory when there is a non-local heap, and then gain
    // transfer-destination usage because a copy has to fill them. Modes 1 and 2 stay host-visible
    // either way. Without such a heap mode 0 is host-visible too and needs no copy.
    const Case cases[] = {
        {1, 0, false, vertex, host},
        {2, 0, false, index, host},
        {0, 0, false, vertex, host}, // the device layer's default vertex buffers
        {1, 1, true, vertex, host},
        {2, 2, true, index, host},
        {1, 0, true, vertex | destination, local},
        {2, 3, true, index | destination, local},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.target << " " << c.usage << " " << c.nonLocalHeap);
        // The heap flag goes in through the constructor, so the global caps need no change here.
        VKGfxBuffer buffer(MakeDesc(64, c.target, c.usage), Manager(), Queue(), c.nonLocalHeap);
        EXPECT_EQ(buffer.GetVersionUsage(), c.bufferUsage);
        EXPECT_EQ(buffer.GetVersionMemoryFlags(), c.memory);
    }
}

TEST_F(VulkanBufferTest, DynamicBufferMappedAtZeroEveryFrameCyclesThroughFrameInFlightVersions)
{
    const GfxBufferDesc desc = MakeDesc(512, 1, VKGfxBuffer::kUsageDynamic);
    GfxBuffer* buffer = Device().CreateBuffer(desc, nullptr, 0);
    VKGfxBuffer* vk = static_cast<VKGfxBuffer*>(buffer);
    EXPECT_EQ(vk->current, nullptr); // no data: no version yet
    std::set<VkBuffer> versions;
    for (int frame = 0; frame < 10; ++frame)
    {
        // A write from offset 0 starts the contents anew. The version marked as used in the frame
        // before may still be read by the GPU, so another one has to take its place.
        uint8_t* mapped = static_cast<uint8_t*>(Device().BeginBufferWrite(buffer, 0, 256));
        ASSERT_NE(mapped, nullptr);
        std::memset(mapped, frame, 256);
        Device().EndBufferWrite(buffer, 256);
        ASSERT_NE(vk->current, nullptr);
        versions.insert(vk->current->GetHandle());
        EXPECT_EQ(vk->current->GetRequestedFlags(),
                  static_cast<VkMemoryPropertyFlags>(VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT));
        // Appending behind what was written keeps the version though the
        // GPU reads it.
        vk->current->MarkUsed(); // as a draw does
        uint8_t* behind = static_cast<uint8_t*>(Device().BeginBufferWrite(buffer, 256, 256));
        // The same mapping 256 bytes further on: only bytes not yet written this time are handed
        // out, so the GPU's reads of the first half are not disturbed.
        EXPECT_EQ(behind, mapped + 256);
        // 384 + 256 = 640 is past the 512 bytes; the request is refused whole and not cut.
        EXPECT_EQ(Device().BeginBufferWrite(buffer, 384, 256), nullptr); // past the end
        Device().PresentFrame();
    }
    // One version would mean overwriting memory in use. More than three would mean that versions
    // whose frames have completed are not taken up again.
    EXPECT_GT(versions.size(), 1u);
    EXPECT_LE(versions.size(), 3u);
    Device().DeleteBuffer(buffer);
}

TEST_F(VulkanBufferTest, SmallerSparesAreNeverReused)
{
    const GfxBufferDesc desc = MakeDesc(256, 2, VKGfxBuffer::kUsageDynamic);
    std::vector<uint8_t> data(256, 3);
    VKGfxBuffer* vk = static_cast<VKGfxBuffer*>(Device().CreateBuffer(desc, data.data(), 0));
    ASSERT_NE(vk->current, nullptr);
    EXPECT_NE(vk->current->GetUsage() & VK_BUFFER_USAGE_INDEX_BUFFER_BIT, 0u);
    // The current version goes to the spares first. As it is not in flight and large enough, it is
    // picked again at once, which leaves the list empty.
    ASSERT_TRUE(vk->NewVersion()); // the first version was never used: taken back
    EXPECT_TRUE(vk->spares.empty());
    vk->current->MarkUsed();
    // This time the old version is in flight. It stays behind as a spare, and a new one becomes
    // current.
    ASSERT_TRUE(vk->NewVersion());
    EXPECT_EQ(vk->spares.size(), 1u);
    const size_t queued = Device().GetReleaseQueue().GetQueuedCount();
    // Both existing versions have 256 bytes and are now too small, so they are given up: the
    // unused current one at once, the spare through the queue.
    vk->desc.size = 512;
    ASSERT_TRUE(vk->NewVersion());
    EXPECT_TRUE(vk->spares.empty());
    EXPECT_EQ(vk->current->GetSize(), 512u);
    EXPECT_EQ(Device().GetReleaseQueue().GetQueuedCount(), queued + 1); // the one in flight
    Device().DeleteBuffer(vk);
}

TEST_F(VulkanBufferTest, StaticBufferOnANonLocalHeapDeviceIsFilledThroughTheUploadCommandBuffer)
{
    ForcedNonLocalHeap forced;
    const GfxBufferDesc desc = MakeDesc(64, 1, 0);
    std::vector<uint8_t> data(64);
    for (int i = 0; i < 64; ++i)
        data[i] = static_cast<uint8_t>(200 - i);
    // Nothing may be pending yet, so that the command buffer found after the creation is known to
    // come from it.
    ASSERT_EQ(Device().GetPendingUploadCommandBuffer(), nullptr);
    GfxBuffer* buffer = Device().CreateBuffer(desc, data.data(), 0);
    VKGfxBuffer* vk = static_cast<VKGfxBuffer*>(buffer);
    ASSERT_NE(vk->current, nullptr);
    EXPECT_EQ(vk->current->GetUsage(),
              static_cast<VkFlags>(VK_BUFFER_USAGE_VERTEX_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT));
    EXPECT_EQ(vk->current->GetRequestedFlags(),
              static_cast<VkMemoryPropertyFlags>(VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT));
    VKCommandBuffer* upload = Device().GetPendingUploadCommandBuffer();
    ASSERT_NE(upload, nullptr);
    // Still open: the copy is recorded but not submitted, and later creations can add theirs.
    EXPECT_TRUE(upload->HasOpenBuffer());
    EXPECT_EQ(upload->GetMode(), static_cast<uint32_t>(kVKModePrimary));
    // Before this the device-local memory need not hold the data, as the upload runs only with the
    // frame.
    Device().FinishRendering();
    EXPECT_EQ(Device().GetPendingUploadCommandBuffer(), nullptr); // submitted with the frame
    // Lavapipe's one memory type is host-visible, so the bytes the copy
    // wrote can be looked at directly.
    const uint8_t* bytes = static_cast<const uint8_t*>(vk->current->GetMemory().mapped);
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(std::memcmp(bytes, data.data(), 64), 0);

    // An update while the GPU may read the version makes a new one.
    VKBuffer* before = vk->current;
    // Stands in for a draw; without the mark the version would not count as in flight.
    before->MarkUsed();
    data[0] = 7;
    Device().UpdateBuffer(buffer, data.data(), 0);
    EXPECT_NE(vk->current, before);
    Device().FinishRendering();
    // The new version was filled by an upload of its own. The first byte was 200 before, so 7
    // proves that the update arrived.
    EXPECT_EQ(static_cast<const uint8_t*>(vk->current->GetMemory().mapped)[0], 7);
    Device().DeleteBuffer(buffer);
}

TEST_F(VulkanBufferTest, HostVisibleBuffersKeepTheirVersionWhenTheGpuIsDone)
{
    // Usage mode 1 keeps the buffer in host-visible memory whatever the heaps are like.
    const GfxBufferDesc desc = MakeDesc(32, 1, 1);
    std::vector<uint8_t> data(32, 1);
    GfxBuffer* buffer = Device().CreateBuffer(desc, data.data(), 0);
    VKGfxBuffer* vk = static_cast<VKGfxBuffer*>(buffer);
    VKBuffer* first = vk->current;
    ASSERT_NE(first, nullptr);
    data[5] = 9;
    Device().UpdateBuffer(buffer, data.data(), 0);
    // Nothing has marked the version as used, so the update writes in place and the pointer stays
    // the same.
    EXPECT_EQ(vk->current, first);
    EXPECT_EQ(static_cast<const uint8_t*>(first->Map(1))[5], 9);
    // From here the GPU counts as a reader, and writing in place is no longer allowed.
    first->MarkUsed();
    Device().UpdateBuffer(buffer, nullptr, 0); // in flight: a new version, nothing written
    EXPECT_NE(vk->current, first);
    Device().DeleteBuffer(buffer);
}

TEST_F(VulkanBufferTest, ABufferWithoutAVersionCannotBeMapped)
{
    // Size 0 and no data, so no version is made, and a mapping has nothing to point at.
    const GfxBufferDesc desc = MakeDesc(0, 1, VKGfxBuffer::kUsageDynamic);
    GfxBuffer* buffer = Device().CreateBuffer(desc, nullptr, 0);
    // Capturing starts just before the call so that the comparison sees its message and nothing
    // else.
    testing::internal::CaptureStdout();
    EXPECT_EQ(Device().BeginBufferWrite(buffer, 0, 16), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Vulkan: attempting to map a null buffer\n");
    // Ending a write that never began must be harmless too.
    Device().EndBufferWrite(buffer, 0);
    Device().DeleteBuffer(buffer);
}

TEST_F(VulkanBufferTest, ContextDevicesOnThreadsCreateUpdateAndDeleteBuffersThroughTheCore)
{
    ForcedNonLocalHeap forced; // every creation records into the one upload command buffer
    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::vector<GfxDeviceVKBase*> contexts;
    for (int t = 0; t < kThreads; ++t)
        contexts.push_back(ORVEX_NEW_ALIGNED(GfxDeviceVKBase, kMemGfxDevice, 16, kMemGfxDevice, Device().GetContext()));
    // Full length from the start: each thread stores into its own slot, and since the vector never
    // grows, the test needs no lock.
    std::vector<GfxBuffer*> kept(kThreads, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&, t]
            {
                // Each thread has its own fill value, so bytes that ended up in another thread's
                // buffer can be told apart.
                std::vector<uint8_t> data(128, static_cast<uint8_t>(t + 1));
                for (int round = 0; round < kRounds; ++round)
                {
                    // The target alternates between 1 and 2, vertex and index. Usage 0 under the
                    // forced heap flag sends each creation through an upload copy.
                    GfxBuffer* buffer = contexts[t]->CreateBuffer(MakeDesc(128, 1 + round % 2, 0), data.data(), 0);
                    contexts[t]->UpdateBuffer(buffer, data.data(), 0);
                    // Deleting right after the update releases buffers whose copies are still only
                    // recorded. The last round keeps its buffer so that the contents can be
                    // checked.
                    if (round + 1 < kRounds)
                        contexts[t]->DeleteBuffer(buffer);
                    else
                        kept[t] = buffer;
                }
            });
    // Joining comes first, so that no thread is still recording when the frame is submitted and
    // kept is complete when it is read.
    for (std::thread& thread : threads)
        thread.join();
    // Runs the recorded uploads; the mapped bytes are valid only after it.
    Device().FinishRendering();
    for (int t = 0; t < kThreads; ++t)
    {
        VKGfxBuffer* vk = static_cast<VKGfxBuffer*>(kept[t]);
        ASSERT_NE(vk->current, nullptr);
        const uint8_t* bytes = static_cast<const uint8_t*>(vk->current->GetMemory().mapped);
        ASSERT_NE(bytes, nullptr);
        for (int i = 0; i < 128; ++i)
            ASSERT_EQ(bytes[i], t + 1) << t << " " << i;
        // Made through a context device but deleted through the main one: both work on the same
        // core, which owns the list of live buffers.
        Device().DeleteBuffer(kept[t]);
        ORVEX_DELETE(contexts[t], kMemGfxDevice);
    }
    // Only the device's own buffer (the constant vertex buffer) is left in
    // the live list.
    const GfxBufferLink* head = Device().GetLiveBufferHead();
    int live = 0;
    // The list is a ring and its head is not a buffer, so counting starts behind the head and ends
    // on coming back to it. A link lost or left over by the threads would change the count or
    // break the ring.
    for (const GfxBufferLink* link = head->next; link != head; link = link->next)
        ++live;
    EXPECT_EQ(live, 1);
}
