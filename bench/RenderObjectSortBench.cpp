// A camera's object lists for 10,000 nodes with 2 materials each (one
// opaque, one transparent): the split into the two lists, then one forward
// item per object sorted in the opaque and in the transparent order, with
// distance buckets on. One iteration is one camera's split and sorts; the
// split alone and the plain-key sort floor beside it.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "Runtime/RenderLoops/RenderObjectData.h"
#include "bench/RenderNodeWorld.h"

namespace
{
constexpr int32_t kNodes = 10000;

RenderNodeWorld& World()
{
    static RenderNodeWorld world(kNodes);
    return world;
}

void SortItems(std::vector<ForwardPassItem>& items, const dynamic_array<RenderObjectData>& objects,
               const RenderNode* nodes, bool opaque)
{
    items.resize(objects.size());
    for (size_t i = 0; i < objects.size(); ++i)
        items[i] = {nullptr, int32_t(i), kForwardItemFirstPass};
    SortForwardPassItems(items.data(), items.data() + items.size(), objects.data(), nodes, opaque, true);
}

void BM_SplitAndSortRenderObjects(benchmark::State& state)
{
    RenderNodeWorld& world = World();
    std::vector<ForwardPassItem> items;
    for (auto _ : state)
    {
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
        dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
        SplitRenderNodes(world.nodes.data(), kNodes, nullptr, 0, world.context, ShaderReplacement{}, opaque,
                         transparent);
        SortItems(items, opaque, world.nodes.data(), true);
        SortItems(items, transparent, world.nodes.data(), false);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_SplitAndSortRenderObjects)->Unit(benchmark::kMicrosecond);

// The split alone, for the share of the sorts.
void BM_SplitOnly(benchmark::State& state)
{
    RenderNodeWorld& world = World();
    for (auto _ : state)
    {
        dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
        dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
        SplitRenderNodes(world.nodes.data(), kNodes, nullptr, 0, world.context, ShaderReplacement{}, opaque,
                         transparent);
        benchmark::DoNotOptimize(opaque.data());
    }
}
BENCHMARK(BM_SplitOnly)->Unit(benchmark::kMicrosecond);

// Each list's sort alone (the split done once), for the share of each.
void BM_SortOneList(benchmark::State& state)
{
    RenderNodeWorld& world = World();
    dynamic_array<RenderObjectData> opaque(kMemTempAlloc);
    dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
    SplitRenderNodes(world.nodes.data(), kNodes, nullptr, 0, world.context, ShaderReplacement{}, opaque, transparent);
    const bool opaquePass = state.range(0) != 0;
    std::vector<ForwardPassItem> items;
    for (auto _ : state)
    {
        SortItems(items, opaquePass ? opaque : transparent, world.nodes.data(), opaquePass);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetLabel(opaquePass ? "opaque" : "transparent");
}
BENCHMARK(BM_SortOneList)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// The floor beside them: std::sort of the two lists' item counts as plain
// 64-bit keys.
void BM_PlainKeySortPeer(benchmark::State& state)
{
    std::vector<uint64_t> source(size_t(kNodes) * 2);
    uint64_t seed = 87;
    for (uint64_t& key : source)
    {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        key = seed;
    }
    std::vector<uint64_t> keys;
    for (auto _ : state)
    {
        for (size_t half = 0; half < 2; ++half)
        {
            keys.assign(source.begin() + half * kNodes, source.begin() + (half + 1) * kNodes);
            std::sort(keys.begin(), keys.end());
        }
        benchmark::DoNotOptimize(keys.data());
    }
}
BENCHMARK(BM_PlainKeySortPeer)->Unit(benchmark::kMicrosecond);
} // namespace
