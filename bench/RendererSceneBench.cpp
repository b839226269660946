// The renderer scene's per-frame and membership costs on one core:
// NotifyBecameInvisible over 100,000 nodes of which none has anything to
// notify (the start-of-frame pass; target under 0.1 ms), beside its peer, a
// plain loop ageing the same visibility bytes; and 10,000 add/remove pairs
// on a scene of 100,000 nodes, each removal from the middle moving the last
// node into the hole (target under 1 ms).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Lighting/RendererScene.h"

namespace
{
const int kNodes = 100000;
const int kPairs = 10000;

RendererScene& FilledScene()
{
    static RendererScene* scene = []
    {
        InitializeCore();
        RendererScene* made = new RendererScene();
        for (int i = 0; i < kNodes; ++i)
            made->AddNode(nullptr, i & 31);
        return made;
    }();
    return *scene;
}

void BM_NotifyBecameInvisibleNothingToNotify(benchmark::State& state)
{
    RendererScene& scene = FilledScene();
    for (auto _ : state)
        scene.NotifyBecameInvisible();
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_NotifyBecameInvisibleNothingToNotify)->Unit(benchmark::kMicrosecond);

void BM_AgeVisibilityBytesPeer(benchmark::State& state)
{
    std::vector<uint8_t> bytes(kNodes, 0);
    for (auto _ : state)
    {
        for (uint8_t& b : bytes)
            b = uint8_t((b & 1) << 1);
        benchmark::DoNotOptimize(bytes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_AgeVisibilityBytesPeer)->Unit(benchmark::kMicrosecond);

void BM_AddRemovePairs(benchmark::State& state)
{
    RendererScene& scene = FilledScene();
    for (auto _ : state)
    {
        for (int i = 0; i < kPairs; ++i)
        {
            scene.AddNode(nullptr, 0);
            scene.RemoveRenderer(SceneHandle((i * 7919) % kNodes));
        }
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPairs);
}
BENCHMARK(BM_AddRemovePairs)->Unit(benchmark::kMicrosecond);
} // namespace
