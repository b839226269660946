// Stress of the lock-free allocators from several threads; runs under the
// thread sanitizer too (the allocator objects are used directly).

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/Internal/HeapLock.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"

namespace
{
const int kThreads = 4;
const int kRounds = 2000;

// Writes and checks everything but the first word, which a concurrent stale
// pop of the free-list stack may still read.
void Fill(void* p, size_t size, unsigned char value)
{
    std::memset(static_cast<char*>(p) + sizeof(void*), value, size - sizeof(void*));
}

bool Check(const void* p, size_t size, unsigned char value)
{
    const unsigned char* bytes = static_cast<const unsigned char*>(p);
    for (size_t i = sizeof(void*); i < size; ++i)
    {
        if (bytes[i] != value)
            return false;
    }
    return true;
}

template<class Body>
void RunThreads(Body body)
{
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(body, t);
    for (std::thread& thread : threads)
        thread.join();
}
} // namespace

TEST(MemoryConcurrency, BucketAllocatorHandsOutEachElementOnce)
{
    BucketAllocator bucket("bucket", 16, 8, 1024 * 1024, 1);
    std::atomic<int> corrupt{0};
    RunThreads(
        [&](int t)
        {
            std::vector<void*> held;
            for (int i = 0; i < kRounds; ++i)
            {
                size_t size = 16 + 16 * ((i + t) % 8);
                void* p = bucket.Allocate(size, 16);
                if (p == nullptr)
                    continue;
                Fill(p, size, static_cast<unsigned char>(t + 1));
                held.push_back(p);
                if (held.size() > 32)
                {
                    void* old = held.front();
                    if (!Check(old, bucket.GetPtrSize(old), static_cast<unsigned char>(t + 1)))
                        corrupt++;
                    bucket.Deallocate(old);
                    held.erase(held.begin());
                }
            }
            for (void* p : held)
                bucket.Deallocate(p);
        });
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(bucket.GetNumberOfAllocations(), 0u);
}

TEST(MemoryConcurrency, LinearAllocatorAcrossThreads)
{
    ThreadsafeLinearAllocator linear(16 * 1024, 8, "linear");
    std::atomic<int> corrupt{0};
    RunThreads(
        [&](int t)
        {
            for (int i = 0; i < kRounds; ++i)
            {
                size_t size = 16 + (i * 37 + t) % 900;
                void* p = linear.Allocate(size, 16);
                if (p == nullptr)
                    continue;
                Fill(p, size, static_cast<unsigned char>(t + 1));
                if (!Check(p, size, static_cast<unsigned char>(t + 1)))
                    corrupt++;
                linear.Deallocate(p);
            }
        });
    EXPECT_EQ(corrupt.load(), 0);
    EXPECT_EQ(linear.GetOverflowCount(), 0);
}

// The heaps' lock: exclusive across threads (a broken lock loses counts) and
// re-entrant on one.
TEST(MemoryConcurrency, HeapLockExcludesOtherThreadsAndLetsItsHolderIn)
{
    HeapLock lock;
    long counter = 0;
    const int kIncrements = 20000;
    RunThreads(
        [&](int)
        {
            for (int i = 0; i < kIncrements; ++i)
            {
                lock.Lock();
                long seen = counter;
                lock.Lock();
                counter = seen + 1;
                lock.Unlock();
                // Long enough sometimes to send waiters to sleep.
                if (i % 512 == 0)
                    std::this_thread::yield();
                lock.Unlock();
            }
        });
    EXPECT_EQ(counter, static_cast<long>(kThreads) * kIncrements);
}

TEST(MemoryConcurrency, ThreadSafeHeapAcrossThreads)
{
    DynamicHeapAllocator heap(256 * 1024, 0, true, "heap");
    RunThreads(
        [&](int t)
        {
            std::vector<void*> held;
            for (int i = 0; i < kRounds / 2; ++i)
            {
                held.push_back(heap.Allocate(32 + (i * 53 + t) % 5000, 16));
                if (held.size() > 16)
                {
                    heap.Deallocate(held.front());
                    held.erase(held.begin());
                }
            }
            for (void* p : held)
                heap.Deallocate(p);
        });
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
    EXPECT_TRUE(heap.CheckIntegrity());
}

// A main-thread heap is allocated from by one thread only, yet other threads
// ask it about their blocks while that thread creates and releases pools and
// direct blocks.
TEST(MemoryConcurrency, MainThreadHeapAnswersOwnershipWhileItsOwnerRelinksPools)
{
    DynamicHeapAllocator heap(64 * 1024, 0, false, "main heap");
    void* held = heap.Allocate(100, 16);
    ASSERT_NE(held, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> misses{0};
    std::thread asker(
        [&]
        {
            while (!done.load(std::memory_order_acquire))
            {
                if (!heap.Contains(held) || heap.GetPtrSize(held) < 100)
                    misses.fetch_add(1);
            }
        });
    for (int i = 0; i < kRounds; ++i)
    {
        // More than a pool's worth of blocks forces new pools in front of the
        // held block's pool; freeing them releases those pools again. The
        // large request is a direct block.
        void* blocks[8];
        for (void*& block : blocks)
            block = heap.Allocate(12 * 1024 + (i % 5) * 256, 16);
        void* direct = heap.Allocate(40 * 1024, 16);
        for (void* block : blocks)
            heap.Deallocate(block);
        heap.Deallocate(direct);
    }
    done.store(true, std::memory_order_release);
    asker.join();
    EXPECT_EQ(misses.load(), 0);
    heap.Deallocate(held);
    EXPECT_EQ(heap.GetNumberOfAllocations(), 0u);
}
