/*
 * Exercises the block allocator, the stack allocator, the growable stack and the log sink. The
 * allocator and stack tests sample the live allocation count, run their work in an inner scope and
 * compare the count again once the destructors have run, so a block left behind fails the test.
 * Caller errors are expected as non-fatal test failures with a known message, which is what
 * gtest-spi is needed for. The log test swaps in its own sink and puts the previous one back.
 */
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace orvex
{
namespace
{
TEST(Physics2DBlockAllocatorTest, SizeClassesAndChunkGrowth)
{
    int64_t before = b2GetLiveAllocationCount();
    {
        struct Case
        {
            int32_t size;
            int32_t blockSize; // 0: served by the engine heap
        };
        // The sizes sit on class edges: 16 still fits the first class and 17 moves to the next,
        // 321 rounds up to 384, 640 is the largest pooled size and 641 goes past it.
        const Case cases[] = {{1, 16}, {16, 16}, {17, 32}, {100, 128}, {321, 384}, {640, 640}, {641, 0}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.size);
            // A fresh allocator per case makes the chunk count start at zero.
            b2BlockAllocator allocator;
            // Sampled after construction, so whatever the constructor allocates is not counted.
            int64_t live = b2GetLiveAllocationCount();
            void* p = allocator.Allocate(c.size);
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
            if (c.blockSize == 0)
            {
                EXPECT_EQ(allocator.GetChunkCount(), 0);
            }
            else
            {
                EXPECT_EQ(b2_blockSizes[b2BlockAllocator::GetSizeClass(c.size)], c.blockSize);
                EXPECT_EQ(allocator.GetChunkCount(), 1);
                // Consecutive blocks of a fresh chunk follow in address order.
                void* q = allocator.Allocate(c.size);
                EXPECT_EQ(static_cast<char*>(q) - static_cast<char*>(p), c.blockSize);
                allocator.Free(q, c.size);
            }
            // One allocation either way: the chunk that serves both p and q, or the single heap
            // block.
            EXPECT_EQ(b2GetLiveAllocationCount(), live + 1);
            allocator.Free(p, c.size);
            // A freed small block comes back first.
            if (c.blockSize != 0)
            {
                // p was freed after q, so it heads the free list. The heap makes no such promise
                // about addresses, hence the condition. The block is not freed again; its chunk
                // goes with the allocator.
                EXPECT_EQ(allocator.Allocate(c.size), p);
            }
        }
        EXPECT_EQ(b2BlockAllocator::GetSizeClass(16), 0);
        EXPECT_EQ(b2BlockAllocator::GetSizeClass(17), 1);

        b2BlockAllocator allocator;
        // A request for zero bytes returns null and takes no chunk, as the count of 1 after the
        // loop confirms.
        EXPECT_EQ(allocator.Allocate(0), nullptr);
        // 1024 blocks of 16 bytes are 16384 bytes and fill one chunk exactly; the next block needs
        // a second. At 640 bytes, 25 blocks take 16000 and a 26th would not fit.
        for (int i = 0; i < 1024; ++i)
            allocator.Allocate(16);
        EXPECT_EQ(allocator.GetChunkCount(), 1);
        allocator.Allocate(16);
        EXPECT_EQ(allocator.GetChunkCount(), 2);

        // 640-byte chunks hold 25 blocks: 3200 blocks fill the first 128
        // entries of the chunk array, the next block's chunk grows it.
        b2BlockAllocator big;
        for (int i = 0; i < 128 * 25; ++i)
            big.Allocate(640);
        EXPECT_EQ(big.GetChunkCount(), 128);
        EXPECT_EQ(big.GetChunkSpace(), 128);
        big.Allocate(640);
        EXPECT_EQ(big.GetChunkCount(), 129);
        EXPECT_EQ(big.GetChunkSpace(), 256);
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}

TEST(Physics2DStackAllocatorTest, OverflowSpillsToTheHeapAndFreesInReverse)
{
    int64_t before = b2GetLiveAllocationCount();
    {
        auto stack = std::make_unique<b2StackAllocator>();
        void* a = stack->Allocate(100000);
        EXPECT_FALSE(stack->LastUsedMalloc());
        EXPECT_EQ(stack->GetIndex(), 100000);
        // 100000 + 4096 exceeds the 102400 bytes of the stack, so this entry comes from the heap
        // and the index stays put, leaving the rest usable for a smaller request.
        void* b = stack->Allocate(4096); // 2400 bytes left
        EXPECT_TRUE(stack->LastUsedMalloc());
        EXPECT_EQ(stack->GetIndex(), 100000);
        EXPECT_EQ(b2GetLiveAllocationCount(), before + 1);
        void* c = stack->Allocate(2400); // exactly what is left
        EXPECT_FALSE(stack->LastUsedMalloc());
        EXPECT_EQ(stack->GetHeapSpillCount(), 1);
        EXPECT_EQ(static_cast<char*>(c) - static_cast<char*>(a), 100000);
        EXPECT_EQ(stack->GetIndex(), 102400);
        // Entries must be freed in reverse order of allocation, whether they lie in the buffer or
        // on the heap.
        stack->Free(c);
        stack->Free(b);
        EXPECT_EQ(b2GetLiveAllocationCount(), before);
        stack->Free(a);
        EXPECT_EQ(stack->GetIndex(), 0);
        EXPECT_EQ(stack->GetEntryCount(), 0);
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}

TEST(Physics2DGrowableStackTest, The257thPushMovesToA512EntryHeapArray)
{
    int64_t before = b2GetLiveAllocationCount();
    {
        b2GrowableStack stack;
        for (int32_t i = 0; i < 256; ++i)
            stack.Push(i);
        EXPECT_FALSE(stack.IsOnHeap());
        stack.Push(256);
        EXPECT_TRUE(stack.IsOnHeap());
        EXPECT_EQ(stack.GetCapacity(), 512);
        EXPECT_EQ(b2GetLiveAllocationCount(), before + 1);
        // Popping all the way down shows that the first 256 entries survived the move to the heap
        // array.
        for (int32_t i = 256; i >= 0; --i)
            ASSERT_EQ(stack.Pop(), i);
        EXPECT_EQ(stack.GetCount(), 0);
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}

TEST(Physics2DAllocatorTest, CallerErrorsAssert)
{
    int64_t before = b2GetLiveAllocationCount();
    {
        auto stack = std::make_unique<b2StackAllocator>();
        void* first = stack->Allocate(8);
        void* second = stack->Allocate(8);
        // The free removes the top entry, second, whatever pointer it is given; the mismatch is
        // only reported.
        EXPECT_NONFATAL_FAILURE(stack->Free(first), "stack free out of order");
        // The top entry went all the same; the first is still live.
        EXPECT_EQ(stack->GetEntryCount(), 1);
        stack->Free(first);
        static_cast<void>(second);

        std::vector<void*> entries;
        for (int i = 0; i < b2_maxStackEntries; ++i)
            entries.push_back(stack->Allocate(4));
        void* extra = nullptr;
        // The refused request returns null and adds no entry, so the 32 reverse frees below bring
        // the index back to 0.
        EXPECT_NONFATAL_FAILURE(extra = stack->Allocate(4), "more than 32 live stack entries");
        EXPECT_EQ(extra, nullptr);
        for (auto it = entries.rbegin(); it != entries.rend(); ++it)
            stack->Free(*it);
        EXPECT_EQ(stack->GetIndex(), 0);

        b2BlockAllocator blocks;
        void* block = blocks.Allocate(100);
        // 100 bytes belong to the 128-byte class and 20 to the 32-byte class, so the size given to
        // Free must match the one allocated.
        EXPECT_NONFATAL_FAILURE(blocks.Free(block, 20), "block freed with another size");
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}

// The sink receives nothing but text, so the captured output collects here; appending lets several
// calls join into one string.
std::string s_Logged;
void CaptureLog(const char* text)
{
    s_Logged += text;
}

TEST(Physics2DLogTest, FormatsLikePrintfThroughTheSink)
{
    s_Logged.clear();
    b2LogSink previous = b2SetLogSink(CaptureLog);
    b2Log("jd.length = %.9g;\n", 1.5f);
    b2Log("%d %s", 3, "bodies");
    // Restored before the check so that later tests log through the previous sink.
    b2SetLogSink(previous);
    EXPECT_EQ(s_Logged, "jd.length = 1.5;\n3 bodies");
}
} // namespace
} // namespace orvex
