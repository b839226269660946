/*
 * Tests the heap, bucket and thread-routing allocators, and a refusal by the TLSF layer, when
 * passthrough mode is off. Sizes are chosen around the limits that decide where a block goes: a
 * bucket element, a pool or a direct block of its own. Counters for pools, direct blocks and
 * reserved bytes reveal that choice, and show that everything is returned after the last free. The
 * routing test combines the allocators and depends on which thread frees a block.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/Internal/ThreadRoutingAllocator.h"
#include "Runtime/Core/Memory/Internal/Tlsf.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Support/LogCapture.h"

#if !ORVEX_MEMORY_PASSTHROUGH

TEST(DynamicHeapAllocator, LastFreeOfAPoolReturnsItsMemory)
{
    DynamicHeapAllocator heap(1024 * 1024, 0, false, "test");
    void* a = heap.Allocate(1000, 16);
    void* b = heap.Allocate(3000, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetReservedMemorySize(), 1024u * 1024u);
    EXPECT_GE(heap.GetAllocatedMemorySize(), 4000u);
    EXPECT_TRUE(heap.CheckIntegrity());
    heap.Deallocate(a);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    heap.Deallocate(b);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatedMemorySize(), 0u);
}

TEST(DynamicHeapAllocator, LargeRequestsBecomeDirectBlocks)
{
    const size_t pool = 1024 * 1024;
    DynamicHeapAllocator heap(pool, 0, true, "test");
    std::vector<void*> fillers;
    // Four blocks take 800 KB of the 1024 KB pool, leaving less than the 256 KB asked for next.
    for (int i = 0; i < 4; ++i)
        fillers.push_back(heap.Allocate(200 * 1024, 16));
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetDirectBlockCount(), 0);
    // A quarter of the pool that the first pool cannot serve: direct block.
    void* quarter = heap.Allocate(pool / 4, 16);
    EXPECT_EQ(heap.GetPoolCount(), 1);
    EXPECT_EQ(heap.GetDirectBlockCount(), 1);
    // A request as large as a pool cannot fit in one beside the pool's own bookkeeping.
    void* whole = heap.Allocate(pool, 16);
    EXPECT_EQ(heap.GetDirectBlockCount(), 2);
    heap.Deallocate(whole);
    heap.Deallocate(quarter);
    for (void* filler : fillers)
        heap.Deallocate(filler);
    EXPECT_EQ(heap.GetDirectBlockCount(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetAllocatorOverheadSize(), 0u);
}

TEST(DynamicHeapAllocator, DirectBlocksHonourAlignmentAndReportRequestedSize)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "test");
    const size_t alignments[] = {16, 32, 64};
    for (size_t alignment : alignments)
    {
        // Larger than the 64 KB pool, so it becomes a direct block. The odd size shows that the
        // requested size is reported, not a rounded one.
        void* p = heap.Allocate(100001, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        EXPECT_TRUE(heap.Contains(p));
        EXPECT_EQ(heap.GetPtrSize(p), 100001u);
        std::memset(p, 0x5A, 100001);
        heap.Deallocate(p);
        EXPECT_FALSE(heap.Contains(p));
    }
}

TEST(DynamicHeapAllocator, ReallocateKeepsContentsAcrossPoolAndDirectBlocks)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "test");
    char* p = static_cast<char*>(heap.Allocate(100, 16));
    for (int i = 0; i < 100; ++i)
        p[i] = static_cast<char>(i);
    p = static_cast<char*>(heap.Reallocate(p, 2000, 16));
    // Moves the block from a pool to a direct block, with a stricter alignment; the next call
    // brings it back into a pool.
    p = static_cast<char*>(heap.Reallocate(p, 200000, 64));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 64, 0u);
    p = static_cast<char*>(heap.Reallocate(p, 50, 16));
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(p[i], static_cast<char>(i));
    // Reallocating to size zero frees the block and returns null, so no allocation is left to
    // release.
    EXPECT_EQ(heap.Reallocate(p, 0, 16), nullptr);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
}

TEST(DynamicHeapAllocator, ManyMixedBlocksKeepTlsfConsistent)
{
    DynamicHeapAllocator heap(256 * 1024, 1024, false, "test");
    std::vector<void*> blocks;
    uint32_t seed = 1;
    for (int i = 0; i < 2000; ++i)
    {
        // A fixed start makes every run the same. The low two bits step through 2, 3, 0, 1, so
        // every fourth round frees: 500 frees and 1500 allocations, leaving 1000 live blocks.
        seed = seed * 1103515245 + 12345;
        size_t size = 1 + (seed >> 8) % 3000;
        if (!blocks.empty() && (seed & 3) == 0)
        {
            size_t index = (seed >> 4) % blocks.size();
            heap.Deallocate(blocks[index]);
            blocks.erase(blocks.begin() + index);
        }
        else
        {
            // The shift is 0 or 2, so the alignment is 16 or 64.
            blocks.push_back(heap.Allocate(size, size_t(16) << (seed & 2)));
        }
    }
    EXPECT_TRUE(heap.CheckIntegrity());
    for (void* p : blocks)
        heap.Deallocate(p);
    EXPECT_EQ(heap.GetPoolCount(), 0);
}

// Pools come and go while blocks live in others: each block is still found in
// its own pool (freed into the right TLSF instance, contents intact) after
// pools around it were released and new ones made, often at the same or
// neighbouring addresses, and a pool that refused a request serves it again
// once a block of it is freed.
TEST(DynamicHeapAllocator, BlocksAreFoundInTheirPoolWhilePoolsAreReleasedAndRemade)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "test");
    // At most five such blocks fit in a 64 KB pool, so 40 of them need at least 8 pools.
    const size_t kBlock = 12 * 1024;
    struct Live
    {
        void* ptr;
        unsigned char mark;
    };
    std::vector<Live> live;
    unsigned char nextMark = 1;
    auto allocate = [&](int count)
    {
        for (int i = 0; i < count; ++i)
        {
            void* p = heap.Allocate(kBlock, 16);
            ASSERT_NE(p, nullptr);
            std::memset(p, nextMark, kBlock);
            live.push_back({p, nextMark++});
        }
    };
    auto release = [&](size_t index)
    {
        const unsigned char* bytes = static_cast<const unsigned char*>(live[index].ptr);
        // The first and last bytes must still hold the block's own mark, which shows that no
        // neighbour was written over it.
        EXPECT_TRUE(bytes[0] == live[index].mark && bytes[kBlock - 1] == live[index].mark);
        EXPECT_TRUE(heap.Contains(live[index].ptr));
        EXPECT_GE(heap.GetPtrSize(live[index].ptr), kBlock);
        EXPECT_TRUE(heap.TryDeallocate(live[index].ptr));
        // Erasing in place keeps the list in allocation order, which the runs of five below and
        // the final steps rely on.
        live.erase(live.begin() + static_cast<std::ptrdiff_t>(index));
    };
    for (int round = 0; round < 6; ++round)
    {
        allocate(40);
        int poolsBefore = heap.GetPoolCount();
        EXPECT_GE(poolsBefore, 8);
        // Runs of consecutive blocks empty whole pools; the rest stay.
        for (size_t i = live.size(); i-- > 0;)
        {
            // Round 0 frees indices 0 to 4, 10 to 14 and so on; the next round takes the other
            // groups. The index runs downwards, so erasing does not shift entries still to be
            // visited.
            if ((i / 5 + round) % 2 == 0)
                release(i);
        }
        EXPECT_LT(heap.GetPoolCount(), poolsBefore);
        EXPECT_TRUE(heap.CheckIntegrity());
    }
    // Fill every pool: allocate until a second new pool appears, then free
    // its only block (that pool goes again). Every pool has refused this size
    // now; a free in the oldest makes room that the next request must find.
    for (int rise = 0; rise < 2; ++rise)
    {
        int pools = heap.GetPoolCount();
        for (int i = 0; i < 100 && heap.GetPoolCount() == pools; ++i)
            allocate(1);
    }
    // The newest block is the only one in the pool that has just appeared, so the pool goes with
    // it.
    release(live.size() - 1);
    int pools = heap.GetPoolCount();
    release(0);
    allocate(1);
    // An unchanged count shows that the new block went into the room freed in an older pool.
    EXPECT_EQ(heap.GetPoolCount(), pools);
    while (!live.empty())
        release(live.size() - 1);
    EXPECT_EQ(heap.GetPoolCount(), 0);
    EXPECT_EQ(heap.GetReservedMemorySize(), 0u);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    int onStack = 0;
    EXPECT_FALSE(heap.Contains(&onStack));
}

TEST(Tlsf, RefusesPoolsOutsideItsRange)
{
    // Far too small to hold the allocator's control data, so creation returns null.
    char memory[64];
    EXPECT_EQ(TlsfCreateWithPool(memory, sizeof(memory)), nullptr);
}

TEST(BucketAllocator, ElementSizesAndReallocateInPlace)
{
    // Element sizes go in steps of 16 up to 8 * 16 = 128 bytes. Hence 129 bytes is refused, and so
    // is an alignment of 32.
    BucketAllocator bucket("test", 16, 8, 1024 * 1024, 1);
    EXPECT_EQ(bucket.Allocate(129, 16), nullptr);
    EXPECT_EQ(bucket.Allocate(16, 32), nullptr);
    // A request for zero bytes still gets the smallest element.
    void* p = bucket.Allocate(0, 16);
    EXPECT_EQ(bucket.GetPtrSize(p), 16u);
    // 100 rounds up to 7 * 16 = 112. Growing to 110 therefore stays in place, while 128 needs the
    // next element size and moves.
    void* q = bucket.Allocate(100, 16);
    EXPECT_EQ(bucket.GetPtrSize(q), 112u);
    EXPECT_EQ(bucket.Reallocate(q, 110, 16), q);
    void* r = bucket.Reallocate(q, 128, 16);
    EXPECT_NE(r, q);
    EXPECT_EQ(bucket.GetPtrSize(r), 128u);
    // Counts whole elements: 16 for p and 128 for r.
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 144u);
    bucket.Deallocate(p);
    bucket.Deallocate(r);
    EXPECT_EQ(bucket.GetAllocatedMemorySize(), 0u);
    int x;
    EXPECT_FALSE(bucket.TryDeallocate(&x));
}

TEST(BucketAllocator, ReserveYields254ChunksThenRefuses)
{
    BucketAllocator bucket("test", 16, 8, 4 * 1024 * 1024, 1);
    std::vector<void*> blocks;
    while (void* p = bucket.Allocate(128, 16))
        blocks.push_back(p);
    EXPECT_EQ(bucket.GetCarvedChunkCount(), 254);
    // Each chunk yields 127 elements of 128 bytes, 16256 bytes in all.
    EXPECT_EQ(blocks.size(), 254u * 127u);
    // Even the smallest size is refused, since free space would need a new chunk and the reserve
    // has none left.
    EXPECT_EQ(bucket.Allocate(16, 16), nullptr);
    for (void* p : blocks)
        bucket.Deallocate(p);
    // Freed elements serve later requests of the same size without a new chunk.
    EXPECT_NE(bucket.Allocate(128, 16), nullptr);
}

TEST(ThreadRoutingAllocator, MainThreadBlockFreedOnWorkerWaitsForTheMainThread)
{
    DynamicHeapAllocator mainHeap(1024 * 1024, 0, false, "main");
    DynamicHeapAllocator otherHeap(1024 * 1024, 0, true, "other");
    BucketAllocator bucket("bucket", 16, 8, 1024 * 1024, 1);
    ThreadRoutingAllocator routing("routing", &bucket, &mainHeap, &otherHeap);

    // Above the bucket's 128 byte limit, so the main thread's heap serves it.
    void* p = routing.Allocate(4000, 16);
    ASSERT_TRUE(mainHeap.Contains(p));
    // The free is accepted on the worker but only queued, because this heap was created without
    // thread safety. The block stays in the heap until the main thread acts.
    std::thread worker([&] { EXPECT_TRUE(routing.TryDeallocate(p)); });
    worker.join();
    EXPECT_EQ(routing.GetPendingFreeCount(), 1u);
    EXPECT_TRUE(mainHeap.Contains(p));
    // The main thread's next allocation first carries out the queued free, so only q is counted in
    // the heap afterwards.
    void* q = routing.Allocate(5000, 16);
    EXPECT_EQ(routing.GetPendingFreeCount(), 0u);
    EXPECT_EQ(mainHeap.GetNumberOfAllocations(), 1u);
    routing.Deallocate(q);

    // Small enough for the bucket.
    void* small = routing.Allocate(64, 16);
    EXPECT_TRUE(bucket.Contains(small));
    routing.Deallocate(small);
    routing.FrameMaintenance(true);
    EXPECT_EQ(routing.GetPendingFreeCount(), 0u);
}

#endif
