/*
 * Checks how Vulkan memory requests are split between shared chunks, carved up by a buddy
 * allocator, and dedicated allocations. A fake dedicated allocator sits below the real one and
 * logs each call, so the tests can count chunk allocations and see which requests bypass the
 * chunks. Chunks come from the same fake, which is why a single request can produce two entries in
 * its log. The last test runs the image manager on a real device to see the same split for actual
 * images.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#define VK_NO_PROTOTYPES
#include <vulkan/vulkan.h>

#include "Runtime/GfxDevice/vulkan/VKFunctions.def"
#include "Runtime/GfxDevice/vulkan/VKImageManager.h"
#include "Runtime/GfxDevice/vulkan/VKMemoryAllocator.h"
#include "VulkanTestSupport.h"

namespace
{
// Stands in for the device's allocations: hands out numbered memory
// handles, maps host-visible types onto heap memory, records every call.
class FakeDedicated : public VKDedicatedAllocator
{
public:
    // Mapped blocks live until the fake is destroyed, not until Free, so tests may compare mapped
    // addresses at any time before that.
    ~FakeDedicated() override
    {
        for (void* block : m_Blocks)
            std::free(block);
    }
    VKMemoryAllocation Allocate(VkDevice, const VkPhysicalDeviceMemoryProperties& properties, uint64_t size,
                                uint32_t typeIndex, uint64_t alignment) override
    {
        // The call is logged before the failure check, so a refused request also appears in the
        // log and uses up a number.
        allocations.push_back({size, alignment});
        VKMemoryAllocation record;
        if (failNext)
        {
            // The flag clears itself: one call fails and the following one succeeds, which lets a
            // test fail a chunk but not the fallback after it.
            failNext = false;
            return record;
        }
        // The handle is the length of the log, so the first call gives 1 and no successful record
        // carries a null handle.
        record.memory = reinterpret_cast<VkDeviceMemory>(static_cast<uintptr_t>(allocations.size()));
        record.size = size;
        record.typeIndex = typeIndex;
        record.flags = properties.memoryTypes[typeIndex].propertyFlags;
        if ((record.flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0)
        {
            record.mapped = std::malloc(size);
            m_Blocks.push_back(record.mapped);
        }
        return record;
    }
    void Free(VkDevice, const VKMemoryAllocation& record) override
    {
        // Records without memory are ignored, so freed lists just real handles.
        if (record.HasMemory())
            freed.push_back(record.memory);
    }

    struct Call
    {
        uint64_t size;
        uint64_t alignment;
    };
    std::vector<Call> allocations;
    std::vector<VkDeviceMemory> freed;
    bool failNext = false;

private:
    std::vector<void*> m_Blocks;
};

// Offers two memory types: type 0 is device local and stays unmapped, type 1 is host visible and
// gets a mapped address. The fake is a fixture member and thus outlives the allocator that each
// test creates locally and points at it.
class VulkanMemoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        properties.memoryTypeCount = 2;
        properties.memoryTypes[0].propertyFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
        properties.memoryTypes[1].propertyFlags =
            VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    }
    VkPhysicalDeviceMemoryProperties properties = {};
    FakeDedicated dedicated;
};
} // namespace

TEST_F(VulkanMemoryTest, LargeImagesGoDedicatedAndSmallOnesTakeABuddyBlock)
{
    // Minimum block 256 bytes, chunks of 0x40000 bytes (256 KiB) and room for 128 chunks.
    VKMemoryAllocator allocator(nullptr, 256, 0x40000, 128, &dedicated);
    // The first use of the type makes chunk 0 even though this request is
    // larger than a chunk; the request itself then goes dedicated.
    const VKMemoryAllocation large = allocator.Allocate(nullptr, properties, 300 * 1024, 0, 256);
    ASSERT_EQ(dedicated.allocations.size(), 2u);
    EXPECT_EQ(dedicated.allocations[0].size, 0x40000u);
    EXPECT_EQ(dedicated.allocations[1].size, 300u * 1024u);
    // A zero buddyHandle marks a record that did not come from a chunk; Free tells the two kinds
    // apart in the checks below.
    EXPECT_EQ(large.buddyHandle, 0u);
    EXPECT_EQ(large.offset, 0u);
    ASSERT_NE(allocator.GetTypeAllocator(0), nullptr);
    EXPECT_EQ(allocator.GetTypeAllocator(0)->GetChunkCount(), 1);

    const VKMemoryAllocation small = allocator.Allocate(nullptr, properties, 100 * 1024, 0, 256);
    EXPECT_EQ(dedicated.allocations.size(), 2u);
    // The buddy allocator hands out power-of-two blocks, so 100 KiB takes 128 KiB.
    EXPECT_EQ(small.size, 128u * 1024u);
    EXPECT_NE(small.buddyHandle, 0u);
    EXPECT_EQ(small.memory, reinterpret_cast<VkDeviceMemory>(uintptr_t(1))); // chunk 0

    // Freeing a chunk block keeps the chunk; a dedicated record is freed.
    allocator.Free(nullptr, small);
    EXPECT_TRUE(dedicated.freed.empty());
    allocator.Free(nullptr, large);
    ASSERT_EQ(dedicated.freed.size(), 1u);
    EXPECT_EQ(dedicated.freed[0], large.memory);
}

TEST_F(VulkanMemoryTest, AlignmentAboveTheMinimumBlockGoesDedicated)
{
    VKMemoryAllocator allocator(nullptr, 256, 0x40000, 128, &dedicated);
    // This request must come first: it creates the type's allocator with a 256 byte minimum. Had
    // the 4096 alignment come first, it would have raised the minimum instead, as the next test
    // shows for 1024.
    allocator.Allocate(nullptr, properties, 1024, 0, 256);
    const VKMemoryAllocation aligned = allocator.Allocate(nullptr, properties, 1024, 0, 4096);
    EXPECT_EQ(aligned.buddyHandle, 0u);
    ASSERT_EQ(dedicated.allocations.size(), 2u);
    EXPECT_EQ(dedicated.allocations[1].alignment, 4096u);
}

TEST_F(VulkanMemoryTest, FirstRequestsAlignmentRaisesTheMinimumBlock)
{
    VKMemoryAllocator allocator(nullptr, 256, 0x40000, 128, &dedicated);
    // A buddy block starts at a multiple of its own size, so raising the minimum to 1024 meets the
    // alignment even for 16 bytes.
    const VKMemoryAllocation first = allocator.Allocate(nullptr, properties, 16, 0, 1024);
    EXPECT_EQ(first.size, 1024u);
    EXPECT_EQ(allocator.GetTypeAllocator(0)->GetBuddy().GetMinimumSize(), 1024u);
}

TEST_F(VulkanMemoryTest, MappedAddressIsTheChunksPlusTheBlockOffsetAndLaterChunksComeOnDemand)
{
    VKMemoryAllocator allocator(nullptr, 256, 0x40000, 128, &dedicated);
    // Takes the whole of chunk 0, so the next request of this type can't be served without a
    // second chunk.
    const VKMemoryAllocation first = allocator.Allocate(nullptr, properties, 0x40000, 1, 256);
    ASSERT_NE(first.mapped, nullptr);
    const VKMemoryAllocation second = allocator.Allocate(nullptr, properties, 4096, 1, 256);
    EXPECT_EQ(allocator.GetTypeAllocator(1)->GetChunkCount(), 2);
    EXPECT_NE(second.memory, first.memory);
    const VKMemoryAllocation third = allocator.Allocate(nullptr, properties, 4096, 1, 256);
    EXPECT_EQ(third.memory, second.memory);
    // The second request got offset 0 of the new chunk and the third its neighbour, so both the
    // offset and the mapped address differ by 4096.
    EXPECT_EQ(third.offset, 4096u);
    EXPECT_EQ(static_cast<uint8_t*>(third.mapped) - static_cast<uint8_t*>(second.mapped), 4096);
    EXPECT_EQ(dedicated.allocations.size(), 2u); // one allocation per chunk, mapped once
}

TEST_F(VulkanMemoryTest, ChunkWithoutMemoryGivesTheEmptyRecordAndReturnsItsBlock)
{
    VKMemoryAllocator allocator(nullptr, 256, 0x40000, 128, &dedicated);
    allocator.Allocate(nullptr, properties, 0x40000, 0, 256); // fills chunk 0
    dedicated.failNext = true;                               // chunk 1 cannot be made
    const VKMemoryAllocation block = allocator.Allocate(nullptr, properties, 512, 0, 256);
    // The dedicated fallback got the request after the failed chunk.
    EXPECT_EQ(block.buddyHandle, 0u);
    EXPECT_EQ(dedicated.allocations.back().size, 512u);
    // Of 128 top-level blocks just the one filled by chunk 0 is in use. Had the block meant for
    // chunk 1 not been returned, 126 would be free.
    EXPECT_EQ(allocator.GetTypeAllocator(0)->GetBuddy().GetFreeCount(
                  allocator.GetTypeAllocator(0)->GetBuddy().GetTopLevel()),
              127);
}

TEST_F(VulkanContextTest, ImageMemoryOnTheDeviceIsBoundAndPooledByType)
{
    using namespace vkapi;
    VKImageManager manager(Context().physicalDevice, Context().device, nullptr);
    auto makeImage = [this](uint32_t size) {
        VkImageCreateInfo info = {};
        info.sType = VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO;
        info.imageType = VK_IMAGE_TYPE_2D;
        info.format = VK_FORMAT_R8G8B8A8_UNORM;
        info.extent = {size, size, 1};
        info.mipLevels = 1;
        info.arrayLayers = 1;
        info.samples = VK_SAMPLE_COUNT_1_BIT;
        info.tiling = VK_IMAGE_TILING_OPTIMAL;
        info.usage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;
        VkImage image = VK_NULL_HANDLE;
        EXPECT_EQ(vkCreateImage(Context().device, &info, nullptr, &image), VK_SUCCESS);
        return image;
    };
    // The two sizes are picked to fall on either side of the split: the large image gets memory of
    // its own, the small one a block from a chunk.
    VkImage big = makeImage(512);   // 1 MiB
    VkImage small = makeImage(128); // 64 KiB
    const VKMemoryAllocation bigMemory = manager.AllocateImageMemory(big, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    const VKMemoryAllocation smallMemory = manager.AllocateImageMemory(small, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
    EXPECT_TRUE(bigMemory.HasMemory());
    EXPECT_EQ(bigMemory.buddyHandle, 0u);
    EXPECT_NE(smallMemory.buddyHandle, 0u);
    // A lower bound, since the driver may ask for more than 128 * 128 * 4 bytes and the block is
    // rounded up.
    EXPECT_GE(smallMemory.size, 64u * 1024u);
    EXPECT_NE(manager.GetAllocator().GetTypeAllocator(smallMemory.typeIndex), nullptr);
    // A null image yields an empty record rather than an allocation.
    EXPECT_EQ(manager.AllocateImageMemory(VK_NULL_HANDLE, 0).HasMemory(), false);
    // The images go before their memory, so no live image refers to released memory.
    vkDestroyImage(Context().device, big, nullptr);
    vkDestroyImage(Context().device, small, nullptr);
    manager.FreeMemory(bigMemory);
    manager.FreeMemory(smallMemory);
}
