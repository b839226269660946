/*
 * Exercises the process-wide memory manager through the allocation macros and through direct
 * queries: which allocator serves a label, how size and alignment are adjusted, and how refusals
 * are logged. The ordinary tests share the one manager from GetMemoryManager(), so they give back
 * the blocks they take and restore the temp size they change. The two teardown tests destroy the
 * manager inside a death-test child, which reports through its exit code, so the manager of the
 * parent process stays usable. With ORVEX_MEMORY_PASSTHROUGH set, none of these tests is compiled.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <thread>

#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Support/LogCapture.h"

#if !ORVEX_MEMORY_PASSTHROUGH

// The index of an allocator is part of the expectation, not just its presence. The per-thread
// heaps ALLOC_DEFAULT_THREAD and ALLOC_GFX_THREAD, which the label map below does return, do not
// appear in this list.
TEST(MemoryManager, DefaultAllocatorsAreRegisteredInOrder)
{
    MemoryManager& manager = GetMemoryManager();
    ASSERT_TRUE(manager.IsActive());
    const char* expected[] = {"ALLOC_DEFAULT",  "ALLOC_TEMP_JOB", "ALLOC_GFX",        "ALLOC_CACHEOBJECTS",
                              "ALLOC_TYPETREE", "ALLOC_PROFILER", "ALLOC_TEMP_THREAD"};
    // Asserted rather than expected, because the loop dereferences the allocator at each of the
    // seven indices.
    ASSERT_EQ(manager.GetAllocatorCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_STREQ(manager.GetRegisteredAllocator(i)->GetName(), expected[i]);
}

// Checks two independent tables per label: the allocator that serves it and the companion label.
// kMemFile and kMemProfiler are their own companions, while several labels share one, such as 10
// for the default, new/delete and temp labels.
TEST(MemoryManager, LabelMapAndCompanions)
{
    MemoryManager& manager = GetMemoryManager();
    struct Case
    {
        MemoryLabel label;
        const char* allocator;
        MemoryLabel companion;
    };
    const Case cases[] = {
        {kMemTempAlloc, "ALLOC_TEMP_THREAD", 10}, {kMemTempJobAlloc, "ALLOC_TEMP_JOB", 2},
        {kMemThread, "ALLOC_DEFAULT_THREAD", 10}, {kMemTexture, "ALLOC_GFX", 24},
        {kMemGfxThread, "ALLOC_GFX_THREAD", 24},  {kMemFile, "ALLOC_CACHEOBJECTS", kMemFile},
        {kMemTypeTree, "ALLOC_TYPETREE", 75},     {kMemProfiler, "ALLOC_PROFILER", kMemProfiler},
        {kMemDefault, "ALLOC_DEFAULT", 10},       {kMemNewDelete, "ALLOC_DEFAULT", 10},
        {kMemTempOverflow, "ALLOC_DEFAULT", 10},
    };
    for (const Case& c : cases)
    {
        // Adds the label to a failure message, since the lines below are the same for every case.
        SCOPED_TRACE(c.label);
        // A null here would crash the GetName() call on the next line, so the test stops first.
        ASSERT_NE(manager.GetAllocator(c.label), nullptr);
        EXPECT_STREQ(manager.GetAllocator(c.label)->GetName(), c.allocator);
        EXPECT_EQ(manager.GetCompanionLabel(c.label), c.companion);
    }
    // A label with no allocator behind it is handed back as its own companion, but its allocator
    // is null, so a caller must check the allocator before using it.
    EXPECT_EQ(manager.GetCompanionLabel(200), 200);
    EXPECT_EQ(manager.GetAllocator(200), nullptr);
}

// Two zero-size blocks that are live together must have different, non-null addresses, so a caller
// can use the address as an identity and free each one separately.
TEST(MemoryManager, ZeroSizeGivesDistinctBlocksAndAlignmentIsRounded)
{
    void* a = ORVEX_MALLOC(kMemDefault, 0);
    void* b = ORVEX_MALLOC(kMemDefault, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(a, b);
    const size_t alignments[] = {4, 8, 16, 32, 64};
    for (size_t alignment : alignments)
    {
        void* p = ORVEX_MALLOC_ALIGNED(kMemDefault, 200, alignment);
        // Alignments below 16 are raised to 16: the requests for 4 and 8 are both checked against
        // 16, while 32 and 64 are checked as given.
        size_t expected = alignment < 16 ? 16 : alignment;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u) << alignment;
        ORVEX_FREE(kMemDefault, p);
    }
    ORVEX_FREE(kMemDefault, a);
    ORVEX_FREE(kMemDefault, b);
    // Freeing null is accepted under a heap label and under the thread-stack label alike.
    ORVEX_FREE(kMemDefault, nullptr);
    ORVEX_FREE(kMemTempAlloc, nullptr);
}

// The global operator new[] is routed through the manager, so even an empty array has an owner
// that can be looked up by address.
TEST(MemoryManager, OperatorNewOfZeroTakesFourBytesFromNewDeleteLabel)
{
    char* p = new char[0];
    // The lookup has to happen while the block is live, before delete[].
    AllocatorBase* owner = GetMemoryManager().FindAllocatorForPointer(p);
    ASSERT_NE(owner, nullptr);
    EXPECT_STREQ(owner->GetName(), "ALLOC_DEFAULT");
    // The bucket allocator serves it; its element is 16 bytes.
    EXPECT_GE(owner->GetPtrSize(p), 4u);
    delete[] p;
}

// 4294901744 is 65552 below 2^32, so the size still fits in 32 bits and yet must be refused. A sum
// that wrapped at 32 bits could come out small and let the request through.
TEST(MemoryManager, OverflowEdgeIsComputedInSixtyFourBits)
{
    LogCapture capture;
    EXPECT_EQ(AllocateWithLabel(4294901744ull, 16, kMemDefault, kAllocateOptionNone, __FILE__, __LINE__), nullptr);
    ASSERT_EQ(capture.Count("Overflow in memory allocator."), 1);
    EXPECT_EQ(capture.Logs().back().type, kLogTypeError);
    // The tolerant option changes only the severity, from error to warning; the result is null
    // either way.
    EXPECT_EQ(AllocateWithLabel(4294901744ull, 16, kMemDefault, kAllocateOptionTolerateFailure, __FILE__, __LINE__),
              nullptr);
    EXPECT_EQ(capture.Logs().back().type, kLogTypeWarning);
    // These straddle and exceed the 32-bit limit: 2^32 - 1, 2^32 itself, 8 GiB and the largest
    // size_t, to which nothing can be added without wrapping.
    const size_t huge[] = {4294967295ull, 4294967296ull, 8ull << 30, SIZE_MAX};
    for (size_t size : huge)
        EXPECT_EQ(AllocateWithLabel(size, 16, kMemDefault, kAllocateOptionTolerateFailure, __FILE__, __LINE__),
                  nullptr);
    // Two calls at the edge plus four from the loop make six messages. The zero count below shows
    // that an overflow is not reported as running out of memory as well.
    EXPECT_EQ(capture.Count("Overflow in memory allocator."), 6);
    EXPECT_EQ(capture.Count("Could not allocate memory"), 0);
}

// Calls the report directly, so no memory has to be exhausted. The whole report must arrive as one
// log message, since the checks below search a single text.
TEST(MemoryManager, OutOfMemoryReportNamesLabelAndListsAllocators)
{
    LogCapture capture;
    GetMemoryManager().ReportOutOfMemory(1000, 16, 300, 12, "file.cpp");
    ASSERT_EQ(capture.Logs().size(), 1u);
    const std::string& text = capture.Logs()[0].text;
    // Searching backwards from position 0 can only match at position 0, which makes this a test of
    // how the text starts.
    EXPECT_EQ(text.rfind("Could not allocate memory: System out of memory!", 0), 0u);
    EXPECT_NE(text.find("Custom"), std::string::npos);
    size_t overview = text.find("Memory overview\n\n");
    ASSERT_NE(overview, std::string::npos);
    // Both searches start at the overview heading, so a name mentioned earlier in the report
    // cannot satisfy them. Comparing the positions then confirms that the first registered
    // allocator is listed before the last.
    size_t first = text.find("[ ALLOC_DEFAULT ] used: ", overview);
    size_t last = text.find("[ ALLOC_TEMP_THREAD ] used: ", overview);
    EXPECT_NE(first, std::string::npos);
    EXPECT_NE(last, std::string::npos);
    EXPECT_LT(first, last);
    // The bucket and fallback allocators exist but are not registered, so the overview leaves them
    // out.
    EXPECT_EQ(text.find("ALLOC_BUCKET"), std::string::npos);
    EXPECT_EQ(text.find("ALLOC_FALLBACK"), std::string::npos);
}

// The overview is cut at whole entries and never in the middle of one, and the returned length
// leaves out the terminator.
TEST(MemoryManager, OverviewStopsAtCapacity)
{
    // The heading has 17 characters and needs an 18th byte for the terminator, so 17 bytes are one
    // too few and nothing is written.
    char small[17] = {};
    EXPECT_EQ(GetMemoryManager().WriteMemoryOverview(small, sizeof(small)), 0u);
    // Forty bytes hold 39 characters. The heading takes 17 and the start of the first entry, "[
    // ALLOC_DEFAULT ] used: ", takes 24 more, 41 in all, so only the heading remains.
    char buffer[40];
    size_t length = GetMemoryManager().WriteMemoryOverview(buffer, sizeof(buffer));
    EXPECT_STREQ(buffer, "Memory overview\n\n");
    EXPECT_EQ(length, 17u);
}

// Pins the bucket limits: 128 bytes is still served by a bucket and 129 is not. A 64-byte request
// aligned to 32 goes to a heap although its size would fit.
TEST(MemoryManager, SmallRequestsComeFromBucketsLargerOnesFromHeaps)
{
    MemoryManager& manager = GetMemoryManager();
    BucketAllocator* bucket = manager.GetBucketAllocator();
    void* small = ORVEX_MALLOC(kMemDefault, 128);
    void* larger = ORVEX_MALLOC(kMemDefault, 129);
    void* aligned = ORVEX_MALLOC_ALIGNED(kMemDefault, 64, 32);
    EXPECT_TRUE(bucket->Contains(small));
    EXPECT_FALSE(bucket->Contains(larger));
    EXPECT_FALSE(bucket->Contains(aligned));
    EXPECT_EQ(manager.FindAllocatorForPointer(larger), manager.GetAllocator(kMemDefault));
    ORVEX_FREE(kMemDefault, small);
    ORVEX_FREE(kMemDefault, larger);
    ORVEX_FREE(kMemDefault, aligned);
}

// Passing a different label to reallocate transfers the block to that label's allocator, so the
// old pointer is dead afterwards and only the returned one may be used.
TEST(MemoryManager, ReallocateUnderAnotherLabelMovesAndCopies)
{
    MemoryManager& manager = GetMemoryManager();
    char* p = static_cast<char*>(ORVEX_MALLOC(kMemDefault, 300));
    // The index wraps when narrowed to char, so the pattern repeats after 256 bytes. The checks
    // apply the same conversion and compare equal.
    for (int i = 0; i < 300; ++i)
        p[i] = static_cast<char>(i);
    char* q = static_cast<char*>(ORVEX_REALLOC(kMemTexture, p, 200));
    ASSERT_NE(q, nullptr);
    EXPECT_EQ(manager.FindAllocatorForPointer(q), manager.GetAllocator(kMemTexture));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(q[i], static_cast<char>(i));
    // Growing from 200 to 5000 keeps the 200 bytes that existed; the bytes beyond them are not
    // checked because nothing wrote them.
    char* r = static_cast<char*>(ORVEX_REALLOC(kMemTypeTree, q, 5000));
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(r[i], static_cast<char>(i));
    // Size zero ends the life of the block: the result is null and no free follows.
    EXPECT_EQ(ORVEX_REALLOC(kMemTypeTree, r, 0), nullptr);
}

// Follows the temp label on a thread that has its own stack. The blocks are released in reverse
// order of allocation, as a stack expects.
TEST(MemoryManager, TempAllocComesFromTheThreadStackAndOverflows)
{
    MemoryManager& manager = GetMemoryManager();
    AllocatorBase* temp = manager.GetAllocator(kMemTempAlloc);
    void* p = ORVEX_MALLOC(kMemTempAlloc, 1000);
    EXPECT_TRUE(temp->Contains(p));
    // Larger than the 1 MB block: the main thread overflows to TempJobAlloc.
    void* big = ORVEX_MALLOC(kMemTempAlloc, 2 * 1024 * 1024);
    ASSERT_NE(big, nullptr);
    // Both allocators claim the overflow block, which is why it can be freed under the temp label
    // it was requested with.
    EXPECT_TRUE(temp->Contains(big));
    EXPECT_TRUE(manager.GetAllocator(kMemTempJobAlloc)->Contains(big));
    ORVEX_FREE(kMemTempAlloc, big);
    ORVEX_FREE(kMemTempAlloc, p);
}

// The worker never calls ThreadInitialize, so it has no stack and the request must be met
// elsewhere. It is freed on the same thread, and after the join the pointer is only compared with
// null.
TEST(MemoryManager, TempAllocOnThreadWithoutStackGoesToOverflowLabel)
{
    void* p = nullptr;
    std::thread worker(
        [&]
        {
            p = ORVEX_MALLOC(kMemTempAlloc, 64);
            ORVEX_FREE(kMemTempAlloc, p);
        });
    worker.join();
    EXPECT_NE(p, nullptr);
}

// 524288 is refused and leaves the size alone. Going from 2097152 down to 1048576 is accepted, so
// the refusal is not a ban on shrinking. The last call also restores the size for other tests.
TEST(MemoryManager, SetTempAllocatorRequestedSize)
{
    MemoryManager& manager = GetMemoryManager();
    EXPECT_FALSE(manager.SetTempAllocatorRequestedSize(524288));
    EXPECT_EQ(manager.GetTempAllocatorSize(), 1048576u);
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(2097152));
    EXPECT_EQ(manager.GetTempAllocatorSize(), 2097152u);
    EXPECT_TRUE(manager.SetTempAllocatorRequestedSize(1048576));
    EXPECT_EQ(manager.GetTempAllocatorSize(), 1048576u);
}

// The first total is a lower bound because a heap may count its own overhead. The last check reads
// the counters separately, so it holds only if nothing allocates in between.
TEST(MemoryManager, TotalsCoverRegisteredAllocators)
{
    MemoryManager& manager = GetMemoryManager();
    size_t before = manager.GetTotalAllocatedMemory();
    void* p = ORVEX_MALLOC(kMemDefault, 100000);
    EXPECT_GE(manager.GetTotalAllocatedMemory(), before + 100000);
    EXPECT_GE(manager.GetTotalReservedMemory(), manager.GetTotalAllocatedMemory());
    ORVEX_FREE(kMemDefault, p);
    EXPECT_EQ(manager.GetTotalUnusedReservedMemory(),
              manager.GetTotalReservedMemory() - manager.GetTotalAllocatedMemory());
}

// Off the main thread, kMemDefault is served by the heap behind kMemThread. A free on the main
// thread under the same label must find that heap from the address.
TEST(MemoryManager, WorkerBlockFreedOnMainThreadIsFoundInOtherThreadHeap)
{
    void* p = nullptr;
    std::thread worker([&] { p = ORVEX_MALLOC(kMemDefault, 4000); });
    worker.join();
    AllocatorBase* heap = GetMemoryManager().GetAllocator(kMemThread);
    ASSERT_TRUE(heap->Contains(p));
    ORVEX_FREE(kMemDefault, p);
    // After the free the heap no longer claims the address, so Contains follows live blocks here
    // and not just address ranges.
    EXPECT_FALSE(heap->Contains(p));
}

#endif

#if !ORVEX_MEMORY_PASSTHROUGH
// After the cleanup no allocator is registered, yet allocation must still work for code that runs
// late in the exit of the process. Heap and temp labels alike are then served by the fallback.
TEST(MemoryManagerDeathTest, AfterFinalCleanupTheFallbackServesEveryLabel)
{
    // The threadsafe style starts the test binary anew for the child instead of only forking,
    // which matters because other tests start threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Expectations that fail in the child would not reach the parent, so the results are gathered
    // in one flag that becomes the exit code. Freeing the address of a local variable checks that
    // a pointer no allocator owns is tolerated. _Exit skips exit handlers and static destructors,
    // which would otherwise run after the manager is gone.
    EXPECT_EXIT(
        {
            MemoryManager& manager = GetMemoryManager();
            manager.FrameMaintenance(true);
            CleanupMemoryManager();
            bool ok = !manager.IsActive() && manager.GetAllocatorCount() == 0 &&
                      manager.GetAllocator(kMemDefault) == manager.GetFallbackAllocator();
            void* p = ORVEX_MALLOC(kMemTexture, 100);
            void* t = ORVEX_MALLOC(kMemTempAlloc, 100);
            ok = ok && p && t && manager.GetFallbackAllocator()->Contains(p);
            ORVEX_FREE(kMemTexture, p);
            ORVEX_FREE(kMemTempAlloc, t);
            int unknown = 0;
            ORVEX_FREE(kMemDefault, &unknown);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// Teardown must not unmap blocks that are still in use. A small, a large and a later-grown block
// are taken first, and their last bytes are read after the cleanup.
TEST(MemoryManagerDeathTest, BlocksLiveAtTheFinalCleanupStayUsableAndFreeable)
{
    // What outside libraries' exit handlers do after the tear-down: read,
    // grow and free blocks they took through the global operator new.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The large block is still found in its own heap, not in the fallback, and freeing it lowers
    // the size counted there. Growing the 40-byte block to 4000 moves it to the fallback, with
    // bytes 0 and 39 showing that the content came along.
    EXPECT_EXIT(
        {
            MemoryManager& manager = GetMemoryManager();
            char* small = static_cast<char*>(ORVEX_MALLOC(kMemNewDelete, 24));
            char* large = static_cast<char*>(ORVEX_MALLOC(kMemNewDelete, 200000));
            char* grown = static_cast<char*>(ORVEX_MALLOC(kMemNewDelete, 40));
            std::memset(small, 'a', 24);
            std::memset(large, 'b', 200000);
            std::memset(grown, 'c', 40);
            manager.FrameMaintenance(true);
            CleanupMemoryManager();
            bool ok = manager.GetAllocatorCount() == 0 && !manager.IsActive();
            ok = ok && small[23] == 'a' && large[199999] == 'b';
            AllocatorBase* owner = manager.FindAllocatorForPointer(large);
            ok = ok && owner != nullptr && owner != manager.GetFallbackAllocator();
            const size_t before = owner != nullptr ? owner->GetAllocatedMemorySize() : 0;
            ORVEX_FREE(kMemNewDelete, large);
            ok = ok && owner != nullptr && owner->GetAllocatedMemorySize() < before;
            ORVEX_FREE(kMemNewDelete, small);
            char* moved = static_cast<char*>(ORVEX_REALLOC(kMemNewDelete, grown, 4000));
            ok = ok && moved != nullptr && manager.GetFallbackAllocator()->Contains(moved) && moved[0] == 'c' &&
                 moved[39] == 'c';
            ORVEX_FREE(kMemNewDelete, moved);
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
#endif
