/*
 * Checks how an upload ring hands out aligned slices of mapped chunks, grows for large requests,
 * reuses retired chunks and records copies to device-local memory. The fixture builds the
 * allocator, buffer manager and release queue on the test context's device, and the ring tests
 * make their own ring from them. A ring is local to its test body, so it is gone before TearDown
 * runs. Chunk sizes are multiples of the alignment, which lets a test say exactly when a chunk is
 * full.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKBuffer.h"
#include "Runtime/GfxDevice/vulkan/VKCommandStream.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "VulkanTestSupport.h"

namespace
{
constexpr uint32_t kMiB = 1024 * 1024;

class VulkanUploadRingTest : public VulkanContextTest
{
protected:
    void SetUp() override
    {
        VulkanContextTest::SetUp();
        // A skip or failed assertion in the base SetUp returns only from that function, so m_Made
        // tells whether there is a device to build on.
        if (!m_Made)
            return;
        vkapi::vkGetPhysicalDeviceMemoryProperties(Context().physicalDevice, &m_Properties);
        m_Allocator = std::make_unique<VKMemoryAllocator>(Context().device, 256, 0x40000, 128);
        m_Manager = std::make_unique<BufferMemoryManager>(Context().device, *m_Allocator, m_Properties);
        m_Queue = std::make_unique<VKReleaseQueue>(Context().device);
    }
    void TearDown() override
    {
        // Both were made with the context's device, so they go before the base TearDown destroys
        // it. After a skipped SetUp the pointers are empty and reset does nothing.
        m_Queue.reset();
        m_Allocator.reset();
        VulkanContextTest::TearDown();
    }
    std::unique_ptr<VKUploadRing> MakeRing(uint32_t chunk, bool copy, uint32_t alignment)
    {
        return std::make_unique<VKUploadRing>(*m_Manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT |
                                                              VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                              chunk, copy, alignment, *m_Queue, 64, false);
    }

    VkPhysicalDeviceMemoryProperties m_Properties = {};
    std::unique_ptr<VKMemoryAllocator> m_Allocator;
    std::unique_ptr<BufferMemoryManager> m_Manager;
    std::unique_ptr<VKReleaseQueue> m_Queue;
};
} // namespace

TEST_F(VulkanUploadRingTest, AllocationsAreAlignedAndMapped)
{
    std::unique_ptr<VKUploadRing> ring = MakeRing(64 * 1024, false, 256);
    const VKUploadAllocation first = ring->Allocate(16, nullptr);
    const VKUploadAllocation second = ring->Allocate(16, nullptr);
    ASSERT_NE(first.address, nullptr);
    // 16 bytes take up a whole 256-byte step, so the second slice starts 256 bytes on, in the
    // mapping as well as in the buffer.
    EXPECT_EQ(second.offset - first.offset, 256u);
    EXPECT_EQ(static_cast<uint8_t*>(second.address) - static_cast<uint8_t*>(first.address), 256);
    // The reported size is the one asked for, without the padding.
    EXPECT_EQ(first.size, 16u);
    EXPECT_EQ(first.buffer, second.buffer);
    static_cast<uint8_t*>(second.address)[15] = 0x5A; // the memory is writable
}

TEST_F(VulkanUploadRingTest, RequestBeyondTheChunkMakesAChunkFourTimesIt)
{
    std::unique_ptr<VKUploadRing> ring = MakeRing(kMiB, false, 256);
    const VKUploadAllocation big = ring->Allocate(3 * kMiB, nullptr);
    ASSERT_NE(big.address, nullptr);
    // 4 * 3 MiB = 12 MiB: the new chunk is sized from the request, not from the ring's 1 MiB.
    EXPECT_EQ(ring->GetCurrentChunkSize(), 12 * kMiB);
    EXPECT_EQ(big.offset, 0u);
    // The 1 MiB chunk was smaller than the request: the retired queue emptied.
    EXPECT_EQ(ring->GetRetiredCount(), 0u);
}

TEST_F(VulkanUploadRingTest, RetiredChunkIsReusedOnlyOnceItsFrameCompleted)
{
    std::unique_ptr<VKUploadRing> ring = MakeRing(4096, false, 256);
    const VKUploadChunk* first = ring->GetCurrentChunk();
    // 16 * 256 = 4096 bytes, exactly one chunk, so the next allocation finds no room.
    for (int i = 0; i < 16; ++i)
        ring->Allocate(256, nullptr); // fills the first chunk
    ring->Allocate(256, nullptr);     // retires it: in flight, so a new chunk
    const VKUploadChunk* second = ring->GetCurrentChunk();
    EXPECT_NE(second, first);
    EXPECT_EQ(ring->GetRetiredCount(), 1u);
    EXPECT_EQ(second->size, 4096u);

    WaitForCurrentFrame(Context().device); // every frame so far completed
    // The second chunk already holds 256 bytes. Fifteen of these allocations fill it and the
    // sixteenth needs another chunk, which is why the reused one shows 256 bytes used and the
    // second is now the retired one.
    for (int i = 0; i < 16; ++i)
        ring->Allocate(256, nullptr);
    EXPECT_EQ(ring->GetCurrentChunk(), first); // the oldest retired one, reset
    EXPECT_EQ(ring->GetCurrentChunk()->used.load(), 256u);
    EXPECT_EQ(ring->GetRetiredCount(), 1u);
}

TEST_F(VulkanUploadRingTest, DeviceCopyRecordsTheBytesWrittenSinceTheLastFlush)
{
    std::unique_ptr<VKUploadRing> ring = MakeRing(4096, true, 16);
    VKCommandBuffer commands(Context().device, Context().queueFamilyIndex, false);
    const VKUploadAllocation a = ring->Allocate(100, &commands);
    EXPECT_EQ(a.buffer, ring->GetCurrentChunk()->device->GetHandle()); // bind the device-local twin
    ring->Flush(&commands);
    ring->Flush(&commands); // nothing new: no second copy
    ring->Allocate(20, &commands);
    ring->Flush(&commands);

    std::vector<VkBufferCopy> copies;
    // Items have to be read in the order they were recorded: command, two buffer handles, region
    // count, regions. The handles are read only to move the reader past them.
    VKCommandStreamReader reader(commands.GetStreamData(), commands.GetStreamSize());
    while (!reader.AtEnd())
    {
        ASSERT_EQ(reader.Command(), kVKCmdCopyBuffer);
        reader.Item<VkBuffer>();
        reader.Item<VkBuffer>();
        const uint32_t count = reader.Item<uint32_t>();
        const VkBufferCopy* regions = reader.Array<VkBufferCopy>(count);
        copies.insert(copies.end(), regions, regions + count);
    }
    ASSERT_EQ(copies.size(), 2u);
    EXPECT_EQ(copies[0].srcOffset, 0u);
    // 100 bytes round up to 112 at an alignment of 16, and 20 round up to 32. The second copy
    // starts where the first ended, so no byte is copied twice.
    EXPECT_EQ(copies[0].size, 112u);
    EXPECT_EQ(copies[1].srcOffset, 112u);
    EXPECT_EQ(copies[1].dstOffset, 112u);
    EXPECT_EQ(copies[1].size, 32u);
}

TEST_F(VulkanUploadRingTest, BuffersWithoutQualifyingMemoryAreRefused)
{
    // No memory type of the device is lazily allocated and host-visible.
    EXPECT_EQ(m_Manager->CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT,
                                      VK_MEMORY_PROPERTY_LAZILY_ALLOCATED_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT),
              nullptr);
    VKBuffer* buffer = m_Manager->CreateBuffer(256, VK_BUFFER_USAGE_TRANSFER_SRC_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
    ASSERT_NE(buffer, nullptr);
    EXPECT_NE(buffer->Map(2), nullptr);
    buffer->Release(*m_Queue); // never used: destroyed at once
    EXPECT_EQ(m_Queue->GetQueuedCount(), 0u);
}
