/*
 * Tests the allocators behind short-lived memory: a stack per thread, the thread-local slot that
 * selects it, and a linear allocator shared by threads. Requests that do not fit go to an overflow
 * label, yet the first allocator still recognises and frees them. The stacks and linear allocators
 * built here are local, but their overflow goes to the global memory manager, which must be
 * active.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/ThreadStackAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Support/LogCapture.h"

#if !ORVEX_MEMORY_PASSTHROUGH

// Freeing below the top only marks a block. The counted size drops from 600 to 300 at once, but
// the space comes back only when the top is freed too.
TEST(ThreadStackAllocator, FreesInAllocationOrderOnlyMarkUntilTheLast)
{
    ThreadStackAllocator stack(64 * 1024, kMemTempOverflow, "stack");
    void* a = stack.Allocate(100, 16);
    void* b = stack.Allocate(200, 16);
    void* c = stack.Allocate(300, 16);
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 600u);
    stack.Deallocate(a);
    stack.Deallocate(b);
    EXPECT_FALSE(stack.IsEmpty());
    EXPECT_EQ(stack.GetAllocatedMemorySize(), 300u);
    // Space below the live top is not reused yet.
    void* d = stack.Allocate(10, 16);
    EXPECT_GT(d, c);
    stack.Deallocate(d);
    stack.Deallocate(c);
    EXPECT_TRUE(stack.IsEmpty());
    // An empty stack starts again at its base, so the first address returns.
    EXPECT_EQ(stack.Allocate(100, 16), a);
}

// 8192 bytes can never fit in a 4096-byte stack. The overflow path must keep the alignment of 64
// and must remember the block, so that the stack can free it.
TEST(ThreadStackAllocator, OversizeRequestsGoToTheOverflowLabel)
{
    ThreadStackAllocator stack(4096, kMemTempOverflow, "stack");
    void* big = stack.Allocate(8192, 64);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(big) % 64, 0u);
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempOverflow)->Contains(big));
    EXPECT_TRUE(stack.Contains(big));
    EXPECT_TRUE(stack.TryDeallocate(big));
}

TEST(ThreadStackAllocator, ReallocateTopInPlaceAndRequestedSizeWaitsUntilEmpty)
{
    ThreadStackAllocator stack(64 * 1024, kMemTempOverflow, "stack");
    char* a = static_cast<char*>(stack.Allocate(100, 16));
    a[0] = 7;
    // Only the topmost block can grow without moving, because nothing lies above it.
    EXPECT_EQ(stack.Reallocate(a, 5000, 16), a);
    EXPECT_EQ(stack.GetPtrSize(a), 5000u);
    // The new size is only noted here. Replacing the memory now would leave the live block
    // dangling, so the first maintenance call leaves it alone and the one after the free applies
    // it.
    stack.SetRequestedSize(128 * 1024);
    EXPECT_EQ(stack.GetBlockSize(), 64u * 1024u);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 64u * 1024u);
    stack.Deallocate(a);
    stack.FrameMaintenance(false);
    EXPECT_EQ(stack.GetBlockSize(), 128u * 1024u);
    EXPECT_EQ(stack.GetReservedMemorySize(), 128u * 1024u);
}

// The manager already owns one instance, so the second triggers the message. Both use the same
// thread-local slot.
TEST(TLSAllocator, SecondInstanceLogsButWorks)
{
    LogCapture capture;
    TLSAllocator second("second");
    EXPECT_EQ(capture.Count("Only one instance of the TLS allocator is allowed because of TLS implementation"), 1);
    // The thread-local slot is shared: the main thread's stack is visible.
    EXPECT_TRUE(second.IsAssigned());
    // Starts as true, so the false expected below can only come from the worker.
    bool assignedElsewhere = true;
    std::thread other([&] { assignedElsewhere = second.IsAssigned(); });
    other.join();
    EXPECT_FALSE(assignedElsewhere);
}

// Age is counted in maintenance calls: three pass silently and the fourth warns. The call with
// true reports the remaining block in a different message, and the block can still be freed
// afterwards.
TEST(ThreadsafeLinearAllocator, BlockLiveAtFourthMaintenanceWarns)
{
    ThreadsafeLinearAllocator linear(64 * 1024, 4, "linear");
    LogCapture capture;
    void* p = linear.Allocate(100, 16);
    for (int frame = 0; frame < 3; ++frame)
        linear.FrameMaintenance(false);
    EXPECT_EQ(capture.Count("more than 4 frames old"), 0);
    linear.FrameMaintenance(false);
    EXPECT_EQ(capture.Count("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not "
                            "allowed and likely a leak"),
              1);
    linear.FrameMaintenance(true);
    EXPECT_EQ(capture.Count("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will "
                            "impact performance"),
              1);
    linear.Deallocate(p);
}

// The second free must be noticed and logged instead of changing the counts again. The reported
// size is the 100 bytes requested, without the padding that the alignment of 32 may add.
TEST(ThreadsafeLinearAllocator, DoubleFreeIsRefused)
{
    ThreadsafeLinearAllocator linear(64 * 1024, 4, "linear");
    LogCapture capture;
    void* p = linear.Allocate(100, 32);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 32, 0u);
    EXPECT_EQ(linear.GetPtrSize(p), 100u);
    linear.Deallocate(p);
    EXPECT_EQ(capture.Count("Invalid memory pointer"), 0);
    linear.Deallocate(p);
    EXPECT_EQ(capture.Count("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!"), 1);
}

// Two requests of 3000 do not fit in one block of 4096, so each takes a block of its own. The 64
// requests use up all 64 blocks, and the 65th overflows.
TEST(ThreadsafeLinearAllocator, FullBlocksOverflowToLabelThree)
{
    const size_t blockSize = 4096;
    ThreadsafeLinearAllocator linear(blockSize, 64, "linear");
    std::vector<void*> blocks;
    for (int i = 0; i < 64; ++i)
        blocks.push_back(linear.Allocate(3000, 16));
    EXPECT_EQ(linear.GetBlockCount(), 64);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    void* extra = linear.Allocate(3000, 16);
    EXPECT_EQ(linear.GetOverflowCount(), 1);
    EXPECT_TRUE(linear.Contains(extra));
    EXPECT_TRUE(GetMemoryManager().GetAllocator(kMemTempOverflow)->Contains(extra));
    // The free goes through the linear allocator and not the overflow label, because this is what
    // lowers its overflow count.
    linear.Deallocate(extra);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    for (void* p : blocks)
        linear.Deallocate(p);
    // A freed block becomes current again.
    void* again = linear.Allocate(3000, 16);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
    linear.Deallocate(again);
    // Freed blocks are kept for reuse, so the reserved size stays at 64 * 4096 = 262144 bytes.
    EXPECT_EQ(linear.GetReservedMemorySize(), 64 * blockSize);
}

#endif

#if !ORVEX_MEMORY_PASSTHROUGH
// A worker must call ThreadInitialize before using its stack and ThreadCleanup after its last
// free. With a 64 KB stack, 100 bytes fit and 128 KB overflow to kMemTempOverflow, whereas the
// main thread overflows to the TempJob allocator.
TEST(TLSAllocator, WorkerThreadGetsItsOwnStackOverflowingToLabelThree)
{
    MemoryManager& manager = GetMemoryManager();
    // Filled in on the worker, because IsAssigned and Contains answer for the calling thread. The
    // join makes the values visible here.
    bool ownStack = false, overflowed = false, released = false;
    std::thread worker(
        [&]
        {
            manager.ThreadInitialize(64 * 1024);
            AllocatorBase* temp = manager.GetAllocator(kMemTempAlloc);
            void* small = ORVEX_MALLOC(kMemTempAlloc, 100);
            ownStack = temp->IsAssigned() && temp->Contains(small);
            void* big = ORVEX_MALLOC(kMemTempAlloc, 128 * 1024);
            overflowed = manager.GetAllocator(kMemTempOverflow)->Contains(big) &&
                         !manager.GetAllocator(kMemTempJobAlloc)->Contains(big);
            ORVEX_FREE(kMemTempAlloc, big);
            ORVEX_FREE(kMemTempAlloc, small);
            manager.ThreadCleanup();
            released = !temp->IsAssigned();
        });
    worker.join();
    EXPECT_TRUE(ownStack);
    EXPECT_TRUE(overflowed);
    EXPECT_TRUE(released);
    // Cleaning up one thread must leave the manager running for the others.
    EXPECT_TRUE(manager.IsActive());
}
#endif
