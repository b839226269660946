// Allocate/free pairs of mixed sizes on the lock-free buddy allocator of the
// Vulkan device memory, against the floor: a std::mutex-guarded free list per
// block size over the same blocks (256 B to 256 KiB, 128 chunks). Reported
// as pairs per second on 1, 2 and 4 threads.

#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>

#include "Runtime/GfxDevice/vulkan/BuddyBitmaskAllocator.h"

namespace
{
constexpr uint32_t kMinimum = 256;
constexpr uint32_t kMaximum = 0x40000;
constexpr uint32_t kChunks = 128;
// Mixed request sizes: mostly small, some large.
const uint32_t kSizes[] = {256, 300, 1024, 4096, 700, 16384, 65536, 2000, 128 * 1024, 512};
constexpr int kSizeCount = sizeof(kSizes) / sizeof(kSizes[0]);

BuddyBitmaskAllocator& SharedBuddy()
{
    static BuddyBitmaskAllocator buddy(kMemGfxDevice, kMinimum, kMaximum, kChunks);
    return buddy;
}

void BM_BuddyPairs(benchmark::State& state)
{
    BuddyBitmaskAllocator& buddy = SharedBuddy();
    int i = state.thread_index();
    for (auto _ : state)
    {
        const uint32_t handle = buddy.Allocate(kSizes[i++ % kSizeCount]);
        benchmark::DoNotOptimize(handle);
        buddy.Free(handle);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BuddyPairs)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();

// The floor: one free list of offsets per block size, behind one mutex, with
// blocks of every size carved up front (no splitting or merging).
class MutexFreeLists
{
public:
    MutexFreeLists()
    {
        uint32_t offset = 0;
        for (uint32_t size = kMinimum; size <= kMaximum; size *= 2)
        {
            std::vector<uint32_t> list;
            for (uint32_t n = 0; n < (kMaximum * kChunks / 11) / size + 8; ++n, offset += size)
                list.push_back(offset);
            m_Lists.push_back(std::move(list));
        }
    }
    uint32_t Allocate(uint32_t size, int& level)
    {
        level = 0;
        for (uint32_t block = kMinimum; block < size; block *= 2)
            ++level;
        std::lock_guard<std::mutex> lock(m_Mutex);
        std::vector<uint32_t>& list = m_Lists[level];
        if (list.empty())
            return ~0u;
        const uint32_t offset = list.back();
        list.pop_back();
        return offset;
    }
    void Free(uint32_t offset, int level)
    {
        if (offset == ~0u)
            return;
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Lists[level].push_back(offset);
    }

private:
    std::mutex m_Mutex;
    std::vector<std::vector<uint32_t>> m_Lists;
};

void BM_MutexFreeListPairs(benchmark::State& state)
{
    static MutexFreeLists lists;
    int i = state.thread_index();
    for (auto _ : state)
    {
        int level = 0;
        const uint32_t offset = lists.Allocate(kSizes[i++ % kSizeCount], level);
        benchmark::DoNotOptimize(offset);
        lists.Free(offset, level);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexFreeListPairs)->Threads(1)->Threads(2)->Threads(4)->UseRealTime();
} // namespace
