// Small-block allocate/free throughput through the memory manager.

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/MemoryManager.h"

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
