// The scriptable DrawRenderers preparation over 100,000 nodes of one
// material each (16 shaders whose second pass has the requested light
// mode): the filter, the draw items with their batch keys and the
// quantized front-to-back sort into the draw order, as the collect-and-sort
// job runs them.
// The peer in the same program: std::sort of 100,000 plain 64-bit keys.
// Target: collect and sort within 1.5 times the peer.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <deque>
#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/ScriptableDrawing.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderTags.h"

namespace
{
// One count serves the world and all three benchmarks, so each reports items per second for the
// same 100,000 elements and the rates compare directly.
constexpr int32_t kNodes = 100000;
constexpr int32_t kShaders = 16;

// Set-up shared by the three benchmarks. Nodes point into slots and slots point into materials, so
// those containers must keep their elements in place once the constructor has linked them.
struct DrawWorld
{
    DrawWorld()
    {
        InitializeCore();
        InitializeObjectModel();
        FastPropertyName::StaticInitialize();
        ShaderModule::StaticInitialize();
        const int32_t lightMode = ShaderTag::GetKnownTag(kTagLightMode);
        // Interned once and used twice: as the tag value of the second pass of each shader and as
        // the pass asked for in settings. The match is one of ids, not of texts.
        passName = ShaderTag::Intern("BenchForward");
        for (int32_t s = 0; s < kShaders; ++s)
        {
            Shader* shader = static_cast<Shader*>(
                Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
            RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
            SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
            // Pass 0 carries another light mode and pass 1 the requested one, so looking at the
            // first pass alone would not find the match.
            for (int32_t p = 0; p < 2; ++p)
            {
                ShaderPass* pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
                pass->tags[lightMode] = p == 1 ? passName : ShaderTag::Intern("BenchOther");
                subShader->AddPass(pass);
            }
            runtime->AddSubShader(subShader);
            // Lies inside the 0 to 2500 queue range that settings ask for below.
            runtime->renderQueue = 2000;
            shader->SetRuntimeShader(runtime);
            // A deque does not move its existing elements when it grows at the end, so the
            // addresses stored in slots stay valid.
            MaterialSharedData& material = materials.emplace_back();
            material.shader = shader;
            // Owner and keyword word differ for each material: shader 5 gives owner 1005 and word
            // 5, which is bits 0 and 2.
            material.ownerMaterial = 1000 + s;
            material.keywords.words[0] = uint32_t(s);
        }
        // Sized in full before the loop because each node keeps the address of its slot; growing
        // the vector later would leave those pointers dangling.
        slots.resize(kNodes);
        nodes.resize(kNodes);
        uint32_t seed = 87;
        for (int32_t n = 0; n < kNodes; ++n)
        {
            // A linear congruential step modulo 2^32 from a fixed seed, so each run builds the
            // same scene. The first step gives 1158717898, which places node 0 at (-2, 41, 80)
            // with material 12.
            seed = seed * 1664525u + 1013904223u;
            RenderNode& node = nodes[n];
            node.sceneRecord.worldBounds.m_Center =
                Vector3f(float(seed % 200) - 100.0f, float((seed >> 8) % 50), float((seed >> 16) % 400));
            // The generator does not repeat a value within 2^32 steps, so no two nodes share this
            // hash.
            node.propertySheetHash[0] = seed;
            slots[n] = {&materials[(seed >> 4) % kShaders], -1};
            node.materials = &slots[n];
            node.materialCount = 1;
        }
        settings.shaderPassName = passName;
        settings.renderQueueMin = 0;
        settings.renderQueueMax = 2500;
        settings.layerMask = 0xFFFFFFFFu;
        settings.sorting.cameraPosition = Vector3f(0.0f, 10.0f, -20.0f);
        settings.sorting.sortFlags = kDrawSortQuantizedFrontToBack;
        keys.resize(kNodes);
        for (int32_t n = 0; n < kNodes; ++n)
        {
            // Continues the node sequence. The upper halves are all different, so the lower half
            // never decides a comparison.
            seed = seed * 1664525u + 1013904223u;
            keys[n] = uint64_t(seed) << 32 | uint64_t(seed * 2654435761u);
        }
    }
    int32_t passName = 0;
    std::deque<MaterialSharedData> materials;
    std::vector<RenderNodeMaterial> slots;
    std::vector<RenderNode> nodes;
    DrawRendererSettings settings;
    std::vector<uint64_t> keys;
};

DrawWorld& World()
{
    static DrawWorld world;
    return world;
}

void BM_ScriptDrawCollectAndSortFrontToBack(benchmark::State& state)
{
    DrawWorld& world = World();
    dynamic_array<ScriptDrawItem> items(kMemTempJobAlloc);
    dynamic_array<uint32_t> order(kMemTempJobAlloc);
    // Reserved outside the timed loop, with room for one item per node since each node has a
    // single material.
    items.reserve(kNodes);
    for (auto _ : state)
    {
        items.clear();
        CollectScriptDrawItems(world.settings, world.nodes.data(), kNodes, items);
        SortScriptDrawItems(items, world.nodes.data(), world.settings.sorting.sortFlags, order);
        benchmark::DoNotOptimize(items.data());
        benchmark::DoNotOptimize(order.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ScriptDrawCollectAndSortFrontToBack)->Unit(benchmark::kMillisecond);

// The collection alone (no sort flags), for the share of each step.
void BM_ScriptDrawCollectOnly(benchmark::State& state)
{
    DrawWorld& world = World();
    // A copy, so that clearing the flags does not switch off sorting for the other benchmark,
    // which reads the shared settings.
    DrawRendererSettings settings = world.settings;
    settings.sorting.sortFlags = 0;
    dynamic_array<ScriptDrawItem> items(kMemTempJobAlloc);
    items.reserve(kNodes);
    for (auto _ : state)
    {
        items.clear();
        CollectScriptDrawItems(settings, world.nodes.data(), kNodes, items);
        benchmark::DoNotOptimize(items.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ScriptDrawCollectOnly)->Unit(benchmark::kMillisecond);

// The peer: 100,000 plain 64-bit keys sorted.
void BM_PlainKeySortPeer(benchmark::State& state)
{
    DrawWorld& world = World();
    std::vector<uint64_t> keys;
    for (auto _ : state)
    {
        // The sort works in place, so each iteration has to start from the unsorted keys again.
        // This copy is part of the measured time; after the first iteration it reuses the vector's
        // storage.
        keys = world.keys;
        std::sort(keys.begin(), keys.end());
        benchmark::DoNotOptimize(keys.data());
    }
    state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_PlainKeySortPeer)->Unit(benchmark::kMillisecond);
} // namespace
