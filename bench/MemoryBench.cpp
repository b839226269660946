// Allocate/free throughput through the memory manager and of the allocators
// on their own.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/Internal/HeapLock.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

// Times loops that allocate and free, first through the manager's labelled macros, then on a heap,
// bucket, linear and pool allocator built by the case itself, and last a lock taken and released
// with no contention. Set-up is done before each timed loop, so only the calls inside it count.
// Pointers handed to DoNotOptimize count as used, which keeps the compiler from dropping the pair.
static void BM_AllocateFreeSmall(benchmark::State& state)
{
    InitializeMainThreadMemory();
    const size_t size = static_cast<size_t>(state.range(0));
    for (auto _ : state)
    {
        void* p = ORVEX_MALLOC(kMemDefault, size);
        benchmark::DoNotOptimize(p);
        ORVEX_FREE(kMemDefault, p);
    }
}
BENCHMARK(BM_AllocateFreeSmall)->Arg(16)->Arg(128)->Arg(4096);

static void BM_TempAllocStack(benchmark::State& state)
{
    InitializeMainThreadMemory();
    for (auto _ : state)
    {
        void* a = ORVEX_MALLOC(kMemTempAlloc, 256);
        void* b = ORVEX_MALLOC(kMemTempAlloc, 1024);
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(b);
        // Freed in reverse order of allocation, so the label sees a strict last in, first out
        // pattern.
        ORVEX_FREE(kMemTempAlloc, b);
        ORVEX_FREE(kMemTempAlloc, a);
    }
}
BENCHMARK(BM_TempAllocStack);

static void BM_HeapMixedSizes(benchmark::State& state)
{
    DynamicHeapAllocator heap(4 * 1024 * 1024, 1024, false, "bench");
    std::vector<void*> blocks(64, nullptr);
    size_t i = 0;
    for (auto _ : state)
    {
        size_t slot = i % blocks.size();
        // The first 64 passes free null pointers; from then on each pass frees the block allocated
        // 64 passes earlier, so the heap stays populated.
        heap.Deallocate(blocks[slot]);
        // Sizes run from 64 to 8063 bytes: pass 1 asks for 161, and pass 83 wraps (8051 % 8000 =
        // 51) to ask for 115.
        blocks[slot] = heap.Allocate(64 + (i * 97) % 8000, 16);
        ++i;
    }
    for (void* p : blocks)
        heap.Deallocate(p);
}
BENCHMARK(BM_HeapMixedSizes);

static void BM_BucketThreads(benchmark::State& state)
{
    static BucketAllocator* bucket = nullptr;
    // Only thread 0 creates the allocator. The others first read the pointer inside the loop,
    // which the library lets threads enter only once all have arrived. Being static, it also
    // serves the later run with four threads.
    if (state.thread_index() == 0 && bucket == nullptr)
        bucket = new BucketAllocator("bench", 16, 8, 4 * 1024 * 1024, 1);
    for (auto _ : state)
    {
        void* p = bucket->Allocate(48, 16);
        benchmark::DoNotOptimize(p);
        bucket->Deallocate(p);
    }
}
BENCHMARK(BM_BucketThreads)->Threads(1)->Threads(4);

static void BM_LinearAllocator(benchmark::State& state)
{
    ThreadsafeLinearAllocator linear(1024 * 1024, 64, "bench");
    for (auto _ : state)
    {
        void* p = linear.Allocate(200, 16);
        benchmark::DoNotOptimize(p);
        linear.Deallocate(p);
    }
}
BENCHMARK(BM_LinearAllocator);

static void BM_PoolAllocator(benchmark::State& state)
{
    PoolAllocator pool(kMemPoolAlloc, false, "bench", 32, 16384);
    for (auto _ : state)
    {
        void* p = pool.AllocateBlock();
        benchmark::DoNotOptimize(p);
        pool.Deallocate(p);
    }
}
BENCHMARK(BM_PoolAllocator);

// Uncontended lock and unlock: the heaps' own lock beside the general
// re-entrant Mutex they used before.
template<class Lock>
static void BM_LockUncontended(benchmark::State& state)
{
    Lock lock;
    for (auto _ : state)
    {
        lock.Lock();
        benchmark::ClobberMemory();
        lock.Unlock();
    }
}
BENCHMARK_TEMPLATE(BM_LockUncontended, HeapLock);
BENCHMARK_TEMPLATE(BM_LockUncontended, Mutex);
