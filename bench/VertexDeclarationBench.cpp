// A cached vertex declaration request (VertexFormat::GetVertexDeclaration)
// from 1 and from 8 threads at once: the key, a shared hold of the format's
// spin word and a binary search of its cache. The figure it exists for: the
// per-thread time at 8 threads within 2x of the time on one thread.

#include <benchmark/benchmark.h>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Meshes/MeshVertexFormatManager.h"
#include "Runtime/Meshes/VertexData.h"

namespace
{
constexpr uint32_t kRequests = 16;

uint32_t Request(uint32_t i)
{
    return 0x01u | ((i & 0x0Fu) << 1);
}

// One format with every request already cached (made once, on the thread
// that starts first; the misses go to the null device).
VertexFormat& CachedFormat()
{
    static VertexFormat* format = []
    {
        InitializeCore();
        GfxDevice* device = CreateNullGfxDevice();
        SetGfxDeviceForCurrentThread(device);
        VertexChannelsInfo layout;
        VertexData::CalculateStreamLayout(0x0D, kDefaultChannelFormats, layout.channels);
        VertexFormat* made = GetMeshVertexFormatManager().GetVertexFormat(layout);
        for (uint32_t i = 0; i < kRequests; ++i)
        {
            made->GetVertexDeclaration(Request(i), nullptr, false);
            made->GetVertexDeclaration(Request(i), nullptr, true);
        }
        return made;
    }();
    return *format;
}

void BM_CachedVertexDeclaration(benchmark::State& state)
{
    VertexFormat& format = CachedFormat();
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(format.GetVertexDeclaration(Request(i), nullptr, (i & 16u) != 0));
        ++i;
    }
    // The figure: the time of one call on one thread (averaged over the
    // threads), to compare between the thread counts.
    state.counters["per_thread_call"] = benchmark::Counter(
        double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kAvgThreads |
                                        benchmark::Counter::kInvert);
}
// 2 and 4 threads show how the cost grows on the way to 8.
BENCHMARK(BM_CachedVertexDeclaration)->Threads(1)->Threads(2)->Threads(4)->Threads(8)->UseRealTime();
} // namespace
