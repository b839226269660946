/*
 * Tests fixed-size block pools, which carve chunks into equal blocks, reuse freed blocks and grow
 * by whole chunks.
 */
#include <gtest/gtest.h>

#include <set>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Support/LogCapture.h"

// Block sizes have a minimum of 8, and chunks are rounded up to multiples of 4096, so 5000 becomes
// 8192. With 292-byte blocks, 14 fit in 4096 and 8 bytes are left over. A 10000-byte block needs
// three such units, 12288, and has the chunk to itself.
TEST(PoolAllocator, BlocksPerChunkFollowTheRoundedSizes)
{
    struct Case
    {
        size_t blockSize, chunkSize;
        uint32_t expectedBlock, expectedChunk, expectedPerChunk;
    };
    const Case cases[] = {
        {16, 4096, 16, 4096, 256},  {2, 4096, 8, 4096, 512},        {16, 5000, 16, 8192, 512},
        {292, 4096, 292, 4096, 14}, {10000, 4096, 10000, 12288, 1},
    };
    for (const Case& c : cases)
    {
        PoolAllocator pool(kMemPoolAlloc, false, "pool", c.blockSize, c.chunkSize);
        EXPECT_EQ(pool.GetBlockSize(), c.expectedBlock);
        EXPECT_EQ(pool.GetChunkSize(), c.expectedChunk);
        EXPECT_EQ(pool.GetBlocksPerChunk(), c.expectedPerChunk);
        EXPECT_NE(pool.AllocateBlock(), nullptr);
    }
}

TEST(PoolAllocator, TheBlockAfterAFullChunkAddsAChunk)
{
    PoolAllocator pool(kMemPoolAlloc, false, "pool", 16, 4096);
    // A set drops duplicates, so a size of 256 proves that no block was handed out twice.
    std::set<void*> blocks;
    for (int i = 0; i < 256; ++i)
        blocks.insert(pool.AllocateBlock());
    EXPECT_EQ(blocks.size(), 256u);
    EXPECT_EQ(pool.GetChunkCount(), 1u);
    pool.AllocateBlock();
    EXPECT_EQ(pool.GetChunkCount(), 2u);
    pool.ReleaseAll();
    EXPECT_EQ(pool.GetChunkCount(), 0u);
    pool.AllocateBlock();
    EXPECT_EQ(pool.GetChunkCount(), 1u);
}

// A request may be smaller than the block but not larger. The block freed last is handed out
// first.
TEST(PoolAllocator, OversizeRequestIsRefusedAndReuseIsLifo)
{
    PoolAllocator pool(kMemPoolAlloc, false, "pool", 16, 4096);
    {
        LogCapture capture;
        EXPECT_EQ(pool.Allocate(17), nullptr);
        EXPECT_EQ(capture.Count("requested larger amount than block size! requested: 17, blocksize: 16"), 1);
    }
    void* a = pool.Allocate(16);
    void* b = pool.Allocate(8);
    pool.Deallocate(a);
    pool.Deallocate(b);
    EXPECT_EQ(pool.AllocateBlock(), b);
    EXPECT_EQ(pool.AllocateBlock(), a);
    // ReleaseAll drops the chunks, and with growth off none can be added, so the pool has nothing
    // left to give.
    pool.SetCanGrow(false);
    pool.ReleaseAll();
    EXPECT_EQ(pool.AllocateBlock(), nullptr);
}

TEST(PoolAllocator, RegisteredPoolsAreDestroyedTogether)
{
    // Other pools may already be registered, so only the difference is checked. The pool lives in
    // heap memory because it stays registered after the test returns.
    size_t before = GetRegisteredPoolAllocatorCount();
    void* mem = ORVEX_MALLOC(kMemPoolAlloc, sizeof(PoolAllocator));
    PoolAllocator* pool = new (mem) PoolAllocator(kMemPoolAlloc, false, "pool", 32, 4096);
    pool->AllocateBlock();
    RegisterPoolAllocator(pool);
    EXPECT_EQ(GetRegisteredPoolAllocatorCount(), before + 1);
}
