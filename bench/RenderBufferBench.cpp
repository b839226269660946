// The temporary render texture pool: GetTempBuffer / ReleaseTempBuffer pairs
// with 100 free textures pooled, the request matching the most recently
// released one (the scan passes all the others first), beside a plain scan of
// the same 100 descriptions with the same comparison (the floor). The figure
// is nanoseconds per pair; the target is under 2 µs.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "tests/Runtime/GfxDevice/TestGfxDevice.h"

namespace
{
constexpr int32_t kPooled = 100;

struct PoolWorld
{
    PoolWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        device.countOnly = true;
        SetMainGfxDevice(&device);
        SetGfxDeviceForCurrentThread(&device);
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        RenderBufferManager& pool = GetRenderBufferManager();
        std::vector<RenderTexture*> taken;
        for (int32_t i = 0; i < kPooled; ++i)
            taken.push_back(pool.GetTempBuffer(64 + i, 64, 0, 0));
        for (RenderTexture* texture : taken)
            pool.ReleaseTempBuffer(texture);
    }
    gfxtest::TestGfxDevice device;
};

PoolWorld& World()
{
    static PoolWorld* world = new PoolWorld();
    return *world;
}

void BM_TempBufferPair(benchmark::State& state)
{
    World();
    RenderBufferManager& pool = GetRenderBufferManager();
    for (auto _ : state)
    {
        RenderTexture* texture = pool.GetTempBuffer(64 + kPooled - 1, 64, 0, 0);
        benchmark::DoNotOptimize(texture);
        pool.ReleaseTempBuffer(texture);
    }
    state.counters["ns_per_pair"] =
        benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["free"] = double(pool.GetFreeCount());
}
BENCHMARK(BM_TempBufferPair);

// The floor: the same comparison over 100 descriptions, nothing moved.
void BM_PlainDescriptionScan(benchmark::State& state)
{
    std::vector<RenderTextureDesc> descs(kPooled);
    for (int32_t i = 0; i < kPooled; ++i)
        descs[size_t(i)].width = 64 + i;
    RenderTextureDesc wanted;
    wanted.width = 64 + kPooled - 1;
    for (auto _ : state)
    {
        int32_t found = -1;
        for (int32_t i = 0; i < kPooled && found < 0; ++i)
        {
            const RenderTextureDesc& d = descs[size_t(i)];
            if (d.width == wanted.width && d.height == wanted.height && d.volumeDepth == wanted.volumeDepth &&
                d.depthFormat == wanted.depthFormat && d.colorFormat == wanted.colorFormat &&
                d.dimension == wanted.dimension && d.vrUsage == wanted.vrUsage &&
                d.antiAliasing == wanted.antiAliasing && ((d.flags ^ wanted.flags) & 0x54u) == 0)
                found = i;
        }
        benchmark::DoNotOptimize(found);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainDescriptionScan);
} // namespace

BENCHMARK_MAIN();
