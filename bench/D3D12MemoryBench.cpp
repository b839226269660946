// The Direct3D 12 back end's shared memory and caches, without a device:
// page acquire/release pairs on the lock-free page allocator against a
// std::mutex-guarded free list of the same pages (the peer), on 1, 2 and 4
// threads, a page going back as a completed frame gives it back (beside the
// floor of one compare-and-swap and one atomic or on a single mask); hits of
// the state-object cache against std::shared_mutex over a std::unordered_map
// of the same keys (the peer), on 1 and 8 threads, and the same hits over a
// lock whose reader leaves with a compare-and-swap loop (what that costs).
// Targets: pages at least as fast as the peer; cache hits not slower on one
// thread and ahead at 8. And 256-byte scratch allocations from the upload
// pages of a device on Mesa's software device against a bump pointer over
// one buffer of the same size (the floor), 4,096 a frame, the pages given
// back at the end of each frame; target within 2x.

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Kits/D3D12/D3D12Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Files/FileSystem/ReadWriteLock.h"
#include "Runtime/GfxDevice/StateObjectCache.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12PageAllocators.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"

namespace
{
using namespace d3d12backend;

// Blocks of nothing but their masks.
class PlainPages : public FramePageAllocator
{
public:
    PlainPages()
    {
        EndFrame(0, 3);
        for (int i = 0; i < 8; ++i)
            Grow();
    }
    ~PlainPages() override { Destroy(); }

    // Hands a page straight back to its block, as an end of frame does for
    // a completed frame (the peer's free list has no frames either).
    void Return(FramePageRecord& page)
    {
        GetBlock(static_cast<uint32_t>(page.block))->freeMask.fetch_or(1u << page.page);
        page.block = -1;
    }

protected:
    FramePageBlock* CreateBlock() override { return ORVEX_NEW(FramePageBlock, kMemGfxDevice); }
    void DestroyBlock(FramePageBlock* block) override { ORVEX_DELETE(block, kMemGfxDevice); }
    void FillPage(FramePageRecord&, FramePageBlock&) override {}
};

void BM_PagePairs(benchmark::State& state)
{
    static PlainPages pages;
    FramePageRecord page;
    for (auto _ : state)
    {
        pages.AcquirePage(page);
        benchmark::DoNotOptimize(page.page);
        pages.Return(page);
    }
    state.SetItemsProcessed(state.iterations());
}

struct MutexFreeList
{
    MutexFreeList()
    {
        for (int32_t i = 0; i < 8 * 32; ++i)
            free.push_back(i);
    }
    std::mutex lock;
    std::vector<int32_t> free;
};

// The C library takes and gives back an uncontended mutex without an atomic
// instruction in a process that has never run a second thread; a process with
// a device always has, so the peer runs one (once) before it measures.
void RunASecondThreadOnce()
{
    static const bool ran = [] {
        std::thread([] {}).join();
        return true;
    }();
    benchmark::DoNotOptimize(ran);
}

void BM_PagePairsMutexPeer(benchmark::State& state)
{
    static MutexFreeList list;
    RunASecondThreadOnce();
    for (auto _ : state)
    {
        int32_t page;
        {
            std::lock_guard<std::mutex> hold(list.lock);
            page = list.free.back();
            list.free.pop_back();
        }
        benchmark::DoNotOptimize(page);
        std::lock_guard<std::mutex> hold(list.lock);
        list.free.push_back(page);
    }
    state.SetItemsProcessed(state.iterations());
}

// What taking and handing back a page must do at least: one compare-and-swap
// taking the lowest free bit of a mask, one atomic or giving it back.
void BM_PagePairsAtomicFloor(benchmark::State& state)
{
    static std::atomic<uint32_t> mask{0xFFFFFFFFu};
    for (auto _ : state)
    {
        uint32_t seen = mask.load(std::memory_order_acquire);
        uint32_t bit = 0;
        do
            bit = static_cast<uint32_t>(__builtin_ctz(seen));
        while (!mask.compare_exchange_weak(seen, seen & ~(1u << bit), std::memory_order_acq_rel));
        benchmark::DoNotOptimize(bit);
        mask.fetch_or(1u << bit, std::memory_order_acq_rel);
    }
    state.SetItemsProcessed(state.iterations());
}

struct Key16
{
    uint32_t words[4];
    bool operator==(const Key16& other) const { return std::memcmp(this, &other, sizeof other) == 0; }
};
struct Key16Hash
{
    size_t operator()(const Key16& key) const { return HashStateObjectKey(&key, sizeof key); }
};
constexpr uint32_t kKeys = 64;

Key16 MakeKey(uint32_t i)
{
    Key16 key = {{i, i * 7, 0, 1}};
    return key;
}

// The reader's side of the files layer's lock with every change of the
// status word a compare-and-swap loop, leaving included (ReadWriteLock leaves
// with one atomic subtraction): the cost of the loop on a hit. The cache is
// filled before any thread reads it, so a writer here only spins; the hit path
// never meets one.
class CasLoopReadLock
{
public:
    void ReadLock()
    {
        uint32_t status = m_Status.load(std::memory_order_relaxed);
        while (HasWriters(status) ||
               !m_Status.compare_exchange_weak(status, status + 1, std::memory_order_acquire, std::memory_order_relaxed))
            if (HasWriters(status))
                status = m_Status.load(std::memory_order_relaxed);
    }
    void ReadUnlock()
    {
        uint32_t status = m_Status.load(std::memory_order_relaxed);
        while (!m_Status.compare_exchange_weak(status, status - 1, std::memory_order_acq_rel, std::memory_order_relaxed))
        {
        }
        if ((status & 0x7FFu) == 1 && HasWriters(status))
            std::abort(); // no writer waits while the benchmark reads
    }
    void WriteLock()
    {
        uint32_t idle = 0;
        while (!m_Status.compare_exchange_weak(idle, kWriterOne, std::memory_order_acquire, std::memory_order_relaxed))
            idle = 0;
    }
    void WriteUnlock() { m_Status.fetch_sub(kWriterOne, std::memory_order_release); }

    class AutoReadLock
    {
    public:
        explicit AutoReadLock(CasLoopReadLock& lock) : m_Lock(lock) { m_Lock.ReadLock(); }
        ~AutoReadLock() { m_Lock.ReadUnlock(); }

    private:
        CasLoopReadLock& m_Lock;
    };
    class AutoWriteLock
    {
    public:
        explicit AutoWriteLock(CasLoopReadLock& lock) : m_Lock(lock) { m_Lock.WriteLock(); }
        ~AutoWriteLock() { m_Lock.WriteUnlock(); }

    private:
        CasLoopReadLock& m_Lock;
    };

private:
    static constexpr uint32_t kWriterOne = 1u << 22;
    static bool HasWriters(uint32_t status) { return int32_t(status) >= int32_t(kWriterOne); }
    std::atomic<uint32_t> m_Status{0};
};

template<class Lock>
void CacheHitsOver(benchmark::State& state)
{
    static StateObjectCache<Key16, intptr_t*, Lock>* cache = [] {
        auto* made = new StateObjectCache<Key16, intptr_t*, Lock>();
        for (uint32_t i = 0; i < kKeys; ++i)
            made->GetOrCreate(MakeKey(i), [i](const Key16&) { return reinterpret_cast<intptr_t*>(i + 1); });
        return made;
    }();
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
        benchmark::DoNotOptimize(
            cache->GetOrCreate(MakeKey(i++ % kKeys), [](const Key16&) { return static_cast<intptr_t*>(nullptr); }));
    state.SetItemsProcessed(state.iterations());
}

void BM_CacheHits(benchmark::State& state)
{
    CacheHitsOver<ReadWriteLock>(state);
}

void BM_CacheHitsCasLoopUnlock(benchmark::State& state)
{
    CacheHitsOver<CasLoopReadLock>(state);
}

void BM_CacheHitsSharedMutexPeer(benchmark::State& state)
{
    static std::shared_mutex lock;
    static std::unordered_map<Key16, intptr_t*, Key16Hash>* map = [] {
        auto* made = new std::unordered_map<Key16, intptr_t*, Key16Hash>();
        for (uint32_t i = 0; i < kKeys; ++i)
            (*made)[MakeKey(i)] = reinterpret_cast<intptr_t*>(i + 1);
        return made;
    }();
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
    {
        std::shared_lock<std::shared_mutex> hold(lock);
        benchmark::DoNotOptimize(map->find(MakeKey(i++ % kKeys))->second);
    }
    state.SetItemsProcessed(state.iterations());
}

constexpr uint32_t kPiecesPerFrame = 4096;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}
void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

// The scratch allocator of a running device (made once for the process).
ScratchPageAllocator& Scratch()
{
    static ScratchPageAllocator* scratch = [] {
        if (std::getenv("VK_ICD_FILENAMES") == nullptr)
            setenv("VK_ICD_FILENAMES", "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
        static const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        ParseGfxDeviceArgs();
        if (!d3d12kit::RegisterD3D12KitModules() || !InitializeD3D12())
        {
            std::fprintf(stderr, "bench_d3d12_memory: no Direct3D 12 device\n");
            std::exit(1);
        }
        return GetScratchPageAllocator();
    }();
    return *scratch;
}

void BM_ScratchAllocate256(benchmark::State& state)
{
    ScratchPageAllocator& scratch = Scratch();
    uint64_t frame = 1;
    ScratchPageRecord page;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPiecesPerFrame; ++i)
        {
            // As the device's upload path takes it: by value.
            const UploadAllocation out = scratch.Allocate(page, 256, 256);
            benchmark::DoNotOptimize(out.cpuAddress);
            benchmark::DoNotOptimize(out.gpuAddress);
        }
        scratch.ReleasePage(page);
        // The frame before is complete: its pages come back.
        scratch.EndFrame(frame - 1, frame);
        ++frame;
    }
    state.SetItemsProcessed(state.iterations() * kPiecesPerFrame);
}

void BM_ScratchAllocate256_BumpFloor(benchmark::State& state)
{
    static std::vector<uint8_t> buffer(kPiecesPerFrame * 256);
    const uint64_t gpuBase = 0x100000000ull;
    uint32_t used = 0;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kPiecesPerFrame; ++i)
        {
            const uint32_t at = (used + 255u) & ~255u;
            used = at + 256 <= buffer.size() ? at + 256 : 256;
            uint8_t* cpu = buffer.data() + (used - 256);
            benchmark::DoNotOptimize(cpu);
            benchmark::DoNotOptimize(gpuBase + (used - 256));
        }
        used = 0;
    }
    state.SetItemsProcessed(state.iterations() * kPiecesPerFrame);
}
} // namespace

BENCHMARK(BM_PagePairs)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_PagePairsMutexPeer)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
BENCHMARK(BM_PagePairsAtomicFloor)->Threads(1)->UseRealTime();
BENCHMARK(BM_CacheHits)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CacheHitsCasLoopUnlock)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_CacheHitsSharedMutexPeer)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ScratchAllocate256);
BENCHMARK(BM_ScratchAllocate256_BumpFloor);
