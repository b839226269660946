// The memory manager beside two peers in one program: the C run time's malloc
// and mimalloc. mimalloc is opened with RTLD_LOCAL and called through its own
// entry points, so the process malloc stays the C run time's (checked at
// start); without the library its cases are skipped.
//
// Cases: an allocate+free pair on the main thread (64 B: bucket path, 256 B:
// heap path), the 256 B pair also straight on one TLSF pool (what the heap
// path costs at least: the pool's aligned allocation and free alone); churn over a table of live blocks (one free and one allocation
// per operation) with mixed sizes on one thread and small sizes on eight; the
// temporary job label from eight threads. Multi-thread cases report wall time
// per operation: 1 / items_per_second (all threads' operations counted).

#include <benchmark/benchmark.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Memory/Internal/Tlsf.h"
#include "Runtime/Core/Memory/MemoryManager.h"

namespace
{
typedef void* (*MallocFunction)(size_t);
typedef void (*FreeFunction)(void*);

struct Peer
{
    MallocFunction allocate = nullptr;
    FreeFunction release = nullptr;
};

Peer LoadMimalloc()
{
    Peer peer;
    void* library = dlopen("libmimalloc.so.2", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        library = dlopen("libmimalloc.so", RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
        return peer;
    peer.allocate = reinterpret_cast<MallocFunction>(dlsym(library, "mi_malloc"));
    peer.release = reinterpret_cast<FreeFunction>(dlsym(library, "mi_free"));
    // The process-wide malloc must still be the C run time's.
    void* processMalloc = dlsym(RTLD_DEFAULT, "malloc");
    void* libraryMalloc = dlsym(library, "malloc");
    if (processMalloc != nullptr && processMalloc == libraryMalloc)
    {
        std::fprintf(stderr, "mimalloc replaced the process malloc\n");
        std::abort();
    }
    return peer;
}

const Peer& Mimalloc()
{
    static Peer peer = LoadMimalloc();
    return peer;
}

struct Orvex
{
    MemoryLabel label;
    void* Allocate(size_t size) const { return AllocateWithLabel(size, 16, label, kAllocateOptionNone, nullptr, 0); }
    void Free(void* ptr) const { FreeWithLabel(ptr, label); }
};

struct Glibc
{
    void* Allocate(size_t size) const { return std::malloc(size); }
    void Free(void* ptr) const { std::free(ptr); }
};

struct Mi
{
    void* Allocate(size_t size) const { return Mimalloc().allocate(size); }
    void Free(void* ptr) const { Mimalloc().release(ptr); }
};

// One TLSF pool of 4 MB, asked for blocks at the heap's default alignment.
struct TlsfPool
{
    TlsfHandle Handle() const
    {
        static TlsfHandle handle = TlsfCreateWithPool(std::aligned_alloc(64, kBytes), kBytes);
        return handle;
    }
    void* Allocate(size_t size) const { return TlsfMemalign(Handle(), 16, size); }
    void Free(void* ptr) const { TlsfFree(Handle(), ptr); }
    static constexpr size_t kBytes = 4 << 20;
};

bool Ready(benchmark::State&, const TlsfPool&)
{
    return true;
}

bool Ready(benchmark::State&, const Orvex&)
{
    InitializeMainThreadMemory();
    return true;
}

bool Ready(benchmark::State&, const Glibc&)
{
    InitializeMainThreadMemory();
    return true;
}

bool Ready(benchmark::State& state, const Mi&)
{
    InitializeMainThreadMemory();
    if (Mimalloc().allocate != nullptr)
        return true;
    state.SkipWithError("libmimalloc not found");
    return false;
}

// Sizes of the churn cases, one per operation, from a fixed sequence.
struct SizeSequence
{
    uint64_t state;
    explicit SizeSequence(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint32_t Next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint32_t>(state >> 16);
    }
    // Roughly even over the powers of two from 16 B to `maxShift`.
    size_t LogUniform(int maxShift)
    {
        uint32_t r = Next();
        int shift = 4 + static_cast<int>(r % static_cast<uint32_t>(maxShift - 3));
        size_t base = size_t(1) << shift;
        return base + (r >> 8) % base;
    }
    size_t Uniform(size_t low, size_t high) { return low + Next() % (high - low + 1); }
};

template<class Allocator>
void Pair(benchmark::State& state, Allocator allocator, size_t size)
{
    if (!Ready(state, allocator))
        return;
    for (auto _ : state)
    {
        void* p = allocator.Allocate(size);
        benchmark::DoNotOptimize(p);
        allocator.Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

const int kChurnSlots = 1024;

// One op: free the block in a slot and allocate another there.
template<class Allocator, class Size>
void Churn(benchmark::State& state, Allocator allocator, Size size)
{
    if (!Ready(state, allocator))
        return;
    SizeSequence sizes(static_cast<uint64_t>(state.thread_index()) + 7);
    void* slots[kChurnSlots];
    for (void*& slot : slots)
        slot = allocator.Allocate(size(sizes));
    uint32_t index = 0;
    for (auto _ : state)
    {
        index = (index * 1103515245u + 12345u);
        void*& slot = slots[(index >> 8) % kChurnSlots];
        allocator.Free(slot);
        slot = allocator.Allocate(size(sizes));
        benchmark::DoNotOptimize(slot);
    }
    for (void* slot : slots)
        allocator.Free(slot);
    state.SetItemsProcessed(state.iterations());
}

auto Mixed = [](SizeSequence& s) { return s.LogUniform(16); };
auto Small128 = [](SizeSequence& s) { return s.Uniform(16, 128); };
auto Small256 = [](SizeSequence& s) { return s.Uniform(16, 256); };

// Blocks a job would hold: a few live at once, freed in order.
template<class Allocator>
void TempJob(benchmark::State& state, Allocator allocator)
{
    if (!Ready(state, allocator))
        return;
    for (auto _ : state)
    {
        void* p = allocator.Allocate(64);
        benchmark::DoNotOptimize(p);
        allocator.Free(p);
    }
    state.SetItemsProcessed(state.iterations());
}

const Orvex kDefault{kMemDefault};
const Orvex kTempJob{kMemTempJobAlloc};
} // namespace

// Named <Case>_<Who>: tools/bench measures each of ours against the C run
// time's malloc of the same case.
BENCHMARK_CAPTURE(Pair, orvex_64, kDefault, 64)->Name("BM_Pair64_Orvex");
BENCHMARK_CAPTURE(Pair, glibc_64, Glibc(), 64)->Name("BM_Pair64_Malloc");
BENCHMARK_CAPTURE(Pair, mimalloc_64, Mi(), 64)->Name("BM_Pair64_Mimalloc");
BENCHMARK_CAPTURE(Pair, orvex_256, kDefault, 256)->Name("BM_Pair256_Orvex");
BENCHMARK_CAPTURE(Pair, glibc_256, Glibc(), 256)->Name("BM_Pair256_Malloc");
BENCHMARK_CAPTURE(Pair, mimalloc_256, Mi(), 256)->Name("BM_Pair256_Mimalloc");
BENCHMARK_CAPTURE(Pair, tlsf_256, TlsfPool(), 256)->Name("BM_Pair256_TlsfPool");

BENCHMARK_CAPTURE(Churn, orvex_mixed, kDefault, Mixed)->Name("BM_ChurnMixed_Orvex");
BENCHMARK_CAPTURE(Churn, glibc_mixed, Glibc(), Mixed)->Name("BM_ChurnMixed_Malloc");
BENCHMARK_CAPTURE(Churn, mimalloc_mixed, Mi(), Mixed)->Name("BM_ChurnMixed_Mimalloc");

BENCHMARK_CAPTURE(Churn, orvex_128, kDefault, Small128)->Name("BM_Churn128_Orvex")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(Churn, glibc_128, Glibc(), Small128)->Name("BM_Churn128_Malloc")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(Churn, mimalloc_128, Mi(), Small128)
    ->Name("BM_Churn128_Mimalloc")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();
BENCHMARK_CAPTURE(Churn, orvex_256, kDefault, Small256)->Name("BM_Churn256_Orvex")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(Churn, glibc_256, Glibc(), Small256)->Name("BM_Churn256_Malloc")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(Churn, mimalloc_256, Mi(), Small256)
    ->Name("BM_Churn256_Mimalloc")
    ->Threads(1)
    ->Threads(8)
    ->UseRealTime();

BENCHMARK_CAPTURE(TempJob, orvex, kTempJob)->Name("BM_TempJob_Orvex")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(TempJob, glibc, Glibc())->Name("BM_TempJob_Malloc")->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(TempJob, mimalloc, Mi())->Name("BM_TempJob_Mimalloc")->Threads(1)->Threads(8)->UseRealTime();
