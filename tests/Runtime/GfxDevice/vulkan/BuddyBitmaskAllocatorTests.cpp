/*
 * Exercises a buddy allocator that packs a block's level and byte offset into one 32-bit handle,
 * with 0 as the failure value. The single-threaded tests check the handle layout, the rounding of
 * sizes, exhaustion and the merging of freed halves, reading the free count of a level to see the
 * outcome. They rest on one rule: once everything is returned, free blocks remain at the top level
 * only. The threaded test checks the same rule after contention and keeps a table of atomic owners
 * outside the allocator, so that two threads holding the same bytes are noticed.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "Runtime/GfxDevice/vulkan/BuddyBitmaskAllocator.h"

namespace
{
// 256-byte blocks up to 1 KiB (levels 0 to 2), two top-level blocks.
BuddyBitmaskAllocator MakeSmall()
{
    return BuddyBitmaskAllocator(kMemGfxDevice, 256, 1024, 2);
}

// The stored level is one higher than the real one, so a level 0 block at offset 0 is 1 << 26 and
// cannot be mistaken for the failure value 0. For (2u << 26) | 512 this gives level 1. Handle 0
// would wrap to 0xFFFFFFFF, so pass only handles of successful allocations.
uint32_t Level(uint32_t handle)
{
    return (handle >> 26) - 1;
}
uint32_t Offset(uint32_t handle)
{
    return handle & 0x3FFFFFF;
}
} // namespace

TEST(BuddyBitmaskAllocator, HandleCarriesLevelPlusOneAndByteOffset)
{
    BuddyBitmaskAllocator buddy(kMemGfxDevice, 256, 1024, 2);
    const uint32_t a = buddy.Allocate(1); // size 1 is level 0
    const uint32_t b = buddy.Allocate(256);
    // 300 rounds up to 512. The first 512 bytes are already split between a and b, so the block
    // starts at offset 512.
    const uint32_t c = buddy.Allocate(300); // level 1
    EXPECT_EQ(a, (1u << 26) | 0);
    EXPECT_EQ(b, (1u << 26) | 256);
    EXPECT_EQ(c, (2u << 26) | 512);
    EXPECT_EQ(buddy.BlockSize(a), 256u);
    EXPECT_EQ(buddy.BlockSize(c), 512u);
    EXPECT_EQ(buddy.BlockSize(0), 0u);
}

TEST(BuddyBitmaskAllocator, SizesAreRoundedUpToPowersOfTwo)
{
    // 200 becomes 256 and 1000 becomes 1024. 1024 / 256 is 4, or two doublings, hence top level 2.
    BuddyBitmaskAllocator buddy(kMemGfxDevice, 200, 1000, 1);
    EXPECT_EQ(buddy.GetMinimumSize(), 256u);
    EXPECT_EQ(buddy.GetMaximumSize(), 1024u);
    EXPECT_EQ(buddy.GetTopLevel(), 2u);
    BuddyBitmaskAllocator degenerate(kMemGfxDevice, 0, 0, 0);
    EXPECT_EQ(degenerate.GetMinimumSize(), 1u);
    EXPECT_EQ(degenerate.GetMaximumSize(), 1u);
    EXPECT_NE(degenerate.Allocate(1), 0u); // at least one top-level block
}

TEST(BuddyBitmaskAllocator, TopBlocksRunOutAndOversizedRequestsFail)
{
    BuddyBitmaskAllocator buddy = MakeSmall();
    // One byte over the maximum fails although both top blocks are still free.
    EXPECT_EQ(buddy.Allocate(1025), 0u);
    const uint32_t first = buddy.Allocate(1024);
    const uint32_t second = buddy.Allocate(1024);
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(Offset(first), Offset(second));
    EXPECT_EQ(buddy.Allocate(1024), 0u);
    // Both top blocks are handed out whole, so there is nothing left to split even for one byte.
    EXPECT_EQ(buddy.Allocate(1), 0u);
}

TEST(BuddyBitmaskAllocator, HalvesFreedInEitherOrderMergeToTheTop)
{
    for (bool lowFirst : {true, false})
    {
        SCOPED_TRACE(lowFirst ? "low half first" : "high half first");
        BuddyBitmaskAllocator buddy(kMemGfxDevice, 256, 1024, 1);
        const uint32_t low = buddy.Allocate(256);
        const uint32_t high = buddy.Allocate(256);
        const uint32_t rest = buddy.Allocate(512);
        ASSERT_EQ(Offset(low), 0u);
        ASSERT_EQ(Offset(high), 256u);
        ASSERT_EQ(Offset(rest), 512u);
        buddy.Free(lowFirst ? low : high);
        buddy.Free(rest);
        // One 256-byte block is still out, so its 512-byte parent cannot form and the top block
        // stays split.
        EXPECT_EQ(buddy.GetFreeCount(2), 0);
        // The last free has to climb two levels: 256 + 256 gives the lower 512, which then joins
        // the upper 512 freed before.
        buddy.Free(lowFirst ? high : low);
        EXPECT_EQ(buddy.GetFreeCount(0), 0);
        EXPECT_EQ(buddy.GetFreeCount(1), 0);
        EXPECT_EQ(buddy.GetFreeCount(2), 1);
        const uint32_t whole = buddy.Allocate(1024);
        EXPECT_EQ(Level(whole), 2u);
        EXPECT_EQ(Offset(whole), 0u);
    }
}

TEST(BuddyBitmaskAllocator, FreeOfZeroChangesNothing)
{
    BuddyBitmaskAllocator buddy = MakeSmall();
    buddy.Free(0);
    EXPECT_EQ(buddy.GetFreeCount(2), 2);
    EXPECT_EQ(buddy.GetFreeCount(0), 0);
}

TEST(BuddyBitmaskAllocator, EverythingFreedLeavesOnlyTopBlocks)
{
    // 0x40000 / 256 is 1024, so the top level is 10. The 128 top blocks span 32 MiB, which fits
    // the 26 offset bits of a handle.
    BuddyBitmaskAllocator buddy(kMemGfxDevice, 256, 0x40000, 128);
    std::vector<uint32_t> handles;
    std::mt19937 random(7);
    for (int i = 0; i < 2000; ++i)
    {
        const uint32_t handle = buddy.Allocate(1 + random() % 0x20000);
        // 2000 requests of 64 KiB on average ask for far more than 32 MiB, so many of them return
        // 0 and must not be kept.
        if (handle != 0)
            handles.push_back(handle);
    }
    std::shuffle(handles.begin(), handles.end(), random);
    for (uint32_t handle : handles)
        buddy.Free(handle);
    for (uint32_t level = 0; level < buddy.GetTopLevel(); ++level)
        EXPECT_EQ(buddy.GetFreeCount(level), 0) << "level " << level;
    EXPECT_EQ(buddy.GetFreeCount(buddy.GetTopLevel()), 128);
}

// Every 256-byte unit a handle covers is claimed by one owner at a time: a
// block handed out twice (or overlapping another) finds its unit taken.
TEST(BuddyBitmaskAllocatorThreads, ConcurrentAllocateAndFreeNeverHandOutOneBlockTwice)
{
    constexpr uint32_t kMinimum = 256;
    constexpr uint32_t kTopCount = 8;
    constexpr uint32_t kMaximum = 16 * kMinimum;
    BuddyBitmaskAllocator buddy(kMemGfxDevice, kMinimum, kMaximum, kTopCount);
    // One entry per minimum block: 8 * 4096 / 256 gives 128 units. 0 means unowned, which is why
    // the worker ids start at 1.
    std::vector<std::atomic<int>> owners(kTopCount * kMaximum / kMinimum);
    for (std::atomic<int>& owner : owners)
        owner.store(0);
    std::atomic<int> overlaps{0};
    auto worker = [&](int id) {
        std::mt19937 random(static_cast<uint32_t>(id) * 31u + 1u);
        std::vector<uint32_t> held;
        for (int step = 0; step < 20000; ++step)
        {
            if (held.size() < 6 && (random() % 3) != 0)
            {
                const uint32_t handle = buddy.Allocate(1 + random() % (kMaximum / 2));
                if (handle == 0)
                    continue;
                const uint32_t first = (handle & 0x3FFFFFF) / kMinimum;
                const uint32_t units = buddy.BlockSize(handle) / kMinimum;
                for (uint32_t u = 0; u < units; ++u)
                {
                    // Reset for each unit, because a failed exchange overwrites it with the
                    // current owner's id.
                    int expected = 0;
                    if (!owners[first + u].compare_exchange_strong(expected, id))
                        overlaps.fetch_add(1);
                }
                held.push_back(handle);
            }
            else if (!held.empty())
            {
                const size_t pick = random() % held.size();
                const uint32_t handle = held[pick];
                held[pick] = held.back();
                held.pop_back();
                const uint32_t first = (handle & 0x3FFFFFF) / kMinimum;
                // The units are cleared before Free. In the other order another thread could
                // receive the block at once, find the old id in its units and count a false
                // overlap.
                for (uint32_t u = 0; u < buddy.BlockSize(handle) / kMinimum; ++u)
                    owners[first + u].store(0);
                buddy.Free(handle);
            }
        }
        // Blocks still held when the steps run out go back too, otherwise the free counts checked
        // after the join could not return to their initial state.
        for (uint32_t handle : held)
        {
            const uint32_t first = (handle & 0x3FFFFFF) / kMinimum;
            for (uint32_t u = 0; u < buddy.BlockSize(handle) / kMinimum; ++u)
                owners[first + u].store(0);
            buddy.Free(handle);
        }
    };
    std::vector<std::thread> threads;
    for (int id = 1; id <= 4; ++id)
        threads.emplace_back(worker, id);
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_EQ(buddy.GetFreeCount(buddy.GetTopLevel()), static_cast<int32_t>(kTopCount));
    for (uint32_t level = 0; level < buddy.GetTopLevel(); ++level)
        EXPECT_EQ(buddy.GetFreeCount(level), 0) << "level " << level;
}
