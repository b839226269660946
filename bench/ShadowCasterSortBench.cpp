// The shadow-caster sort keys of one draw task: 50,000 casters of one
// directional cascade, their keys built from the nodes, entries and
// materials and sorted (target: within 1.5x of the peer), beside its peer,
// std::sort of the same 50,000 keys as plain 64-bit integers in the order
// the casters were collected.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/ShadowCullingInput.h"
#include "Runtime/RenderLoops/ShadowMapDrawing.h"
#include "Runtime/Shaders/Material.h"

namespace
{
constexpr int32_t kCasters = 50000;
constexpr int32_t kMaterials = 64;
constexpr int32_t kMeshes = 500;

// Casters scattered in front of a perspective shadow camera: 64 materials,
// 500 meshes of up to 3 submeshes, every tenth caster two-sided, every
// twentieth statically batched; one range of one entry per caster.
struct CasterWorld
{
    CasterWorld()
    {
        InitializeCore();
        for (int32_t i = 0; i < kMaterials; ++i)
        {
            MaterialSharedData& material = materials.emplace_back();
            material.ownerMaterial = 20000 + i * 37;
            slots.push_back(RenderNodeMaterial{&material, -1});
        }
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 150.0f);
        input.shadowWorldToClip = projection;
        nodes.resize(kCasters);
        ranges.resize(kCasters);
        entries.resize(kCasters);
        uint32_t seed = 118;
        const auto next = [&seed]
        {
            seed = seed * 1664525u + 1013904223u;
            return seed >> 8;
        };
        for (int32_t i = 0; i < kCasters; ++i)
        {
            RenderNode& node = nodes[size_t(i)];
            const int32_t material = int32_t(next() % kMaterials);
            node.materials = &slots[size_t(material)];
            node.materialCount = 1;
            node.lightmapWord = int32_t(1 + next() % kMeshes);
            node.sceneRecord.SetShadowCastingMode(i % 10 == 0 ? 2u : 1u);
            if (i % 20 == 0)
            {
                node.sceneRecord.staticBatchFirstSubMesh = uint16_t(next() % 200);
                node.sceneRecord.staticBatchSubMeshCount = 1;
            }
            const float x = float(next() % 2000) * 0.1f - 100.0f;
            const float y = float(next() % 500) * 0.1f - 25.0f;
            const float z = -0.5f - float(next() % 1400) * 0.1f;
            node.sceneRecord.worldBounds = AABB(Vector3f(x, y, z), Vector3f(1.0f, 1.0f, 1.0f));
            ranges[size_t(i)] = ShadowCasterRange{&node.sceneRecord.worldBounds, i, 1u, i, i + 1};
            entries[size_t(i)] = ShadowCasterEntry{int32_t(next() % 3), 0, nullptr, node.materials, 0};
        }
        // The keys as the casters were collected, for the peer.
        dynamic_array<ShadowCasterSortKey> built(kMemTempJobAlloc);
        for (int32_t r = 0; r < kCasters; ++r)
            ComputeShadowCasterSortKeys(input, ranges.data(), r, entries.data(), nodes.data(), built);
        for (const ShadowCasterSortKey& key : built)
            plainKeys.push_back(key.key);
        std::vector<uint64_t> sorted = plainKeys;
        std::sort(sorted.begin(), sorted.end());
        distinctKeys = int32_t(std::unique(sorted.begin(), sorted.end()) - sorted.begin());
    }
    std::deque<MaterialSharedData> materials;
    std::vector<RenderNodeMaterial> slots;
    std::vector<RenderNode> nodes;
    std::vector<ShadowCasterRange> ranges;
    std::vector<ShadowCasterEntry> entries;
    std::vector<uint64_t> plainKeys;
    int32_t distinctKeys = 0;
    ShadowCullingInput input;
};

CasterWorld& GetWorld()
{
    static CasterWorld* world = new CasterWorld();
    return *world;
}

void BM_ShadowCasterSortKeysBuildAndSort(benchmark::State& state)
{
    CasterWorld& world = GetWorld();
    dynamic_array<ShadowCasterSortKey> keys(kMemTempJobAlloc);
    for (auto _ : state)
    {
        BuildShadowCasterSortKeys(0, world.input, world.ranges.data(), kCasters, world.entries.data(),
                                  world.nodes.data(), kCasters, nullptr, keys);
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    state.counters["distinct"] = double(world.distinctKeys);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}
BENCHMARK(BM_ShadowCasterSortKeysBuildAndSort)->Unit(benchmark::kMicrosecond);

void BM_ShadowCasterSortKeysPlainSortPeer(benchmark::State& state)
{
    CasterWorld& world = GetWorld();
    std::vector<uint64_t> keys(world.plainKeys.size());
    for (auto _ : state)
    {
        std::copy(world.plainKeys.begin(), world.plainKeys.end(), keys.begin());
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}
BENCHMARK(BM_ShadowCasterSortKeysPlainSortPeer)->Unit(benchmark::kMicrosecond);
} // namespace
