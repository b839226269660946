// The Direct3D 12 back end's shared memory and caches, without a device:
// page acquire/release pairs on the lock-free page allocator against a
// std::mutex-guarded free list of the same pages (the peer), on 1, 2 and 4
// threads, a page going back as a completed frame gives it back (beside the
// floor of one compare-and-swap and one atomic or on a single mask); hits of
// the state-object cache against std::shared_mutex over a std::unordered_map
// of the same keys (the peer), on 1 and 8 threads.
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

void BM_CacheHits(benchmark::State& state)
{
    static StateObjectCache<Key16, intptr_t*>* cache = [] {
        auto* made = new StateObjectCache<Key16, intptr_t*>();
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
BENCHMARK(BM_CacheHitsSharedMutexPeer)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_ScratchAllocate256);
BENCHMARK(BM_ScratchAllocate256_BumpFloor);
