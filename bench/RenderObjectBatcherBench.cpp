// The render object batcher over 10,000 nodes of one state on the null
// device: per node the pass state comparison, the fade and lightmap
// trackers and AddNode, as a job body drives them; the nodes' batch draw
// only counts. One iteration is one chunk of 10,000 entries (target: at
// least 5 M nodes/s).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/RenderLoops/RenderObjectBatcher.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/ShadingContext.h"

namespace
{
// Each iteration drives a fresh batcher through the whole node array, with callbacks that stand in
// for pass setup and drawing. The key and both trackers are fed before AddNode, and Flush ends the
// chunk. The nodes are default-built apart from their draw callback and share one material and
// pass, so what is timed is the bookkeeping for equal state. The count summed by the draw callback
// keeps the work observable.
constexpr int32_t kNodes = 10000;

// Never reset, so it grows over all iterations; it serves as a sink for the optimizer and is not
// reported.
int64_t s_Drawn = 0;

void CountBatch(const RenderNode*, const RenderNodeBatchEntry*, int32_t count, CustomRenderNodeBatcher, uint32_t,
                const InstancingProps*)
{
    s_Drawn += count;
}

int32_t ApplyNothing(MaterialSharedData&, ShadingContext&, Shader*, ShaderPass*, bool, ShaderSubProgram**)
{
    return 1;
}

struct BatcherWorld
{
    // The core has to be initialized before the engine allocations, and the null device is made
    // current for this thread, the one that runs the benchmark.
    BatcherWorld()
    {
        InitializeCore();
        device = ORVEX_NEW(NullGfxDevice, kMemGfxDevice);
        SetGfxDeviceForCurrentThread(device);
        pass = ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal);
        nodes.resize(kNodes);
        for (RenderNode& node : nodes)
            node.batchDraw = &CountBatch;
    }
    NullGfxDevice* device = nullptr;
    ShaderPass* pass = nullptr;
    MaterialSharedData material;
    std::vector<RenderNode> nodes;
    ShadingContext context;
};

BatcherWorld& World()
{
    static BatcherWorld world;
    return world;
}

void BM_BatchEqualStateNodes(benchmark::State& state)
{
    BatcherWorld& world = World();
    for (auto _ : state)
    {
        RenderObjectBatcher batcher;
        batcher.applyPass = &ApplyNothing;
        batcher.Init(world.nodes.data(), true, false);
        LodFadeTracker fade(batcher);
        LightmapSTTracker lightmaps(batcher);
        for (int32_t i = 0; i < kNodes; ++i)
        {
            const RenderNode& node = world.nodes[i];
            PassStateKey key;
            key.material = &world.material;
            key.pass = world.pass;
            key.keyWord = MakePassKeyWord(0, node, false);
            // Packs two indices into one word, lightmap in the low 16 bits and realtime lightmap
            // above: 2 and 1 give 0x00010002. The cast before the shift keeps the arithmetic
            // unsigned.
            key.extraWord = uint32_t(node.sceneRecord.lightmapIndex) | uint32_t(node.sceneRecord.realtimeLightmapIndex)
                                                                           << 16;
            // Pass setup is done only when BeginEntry asks for it, so entries that continue the
            // current state skip that cost.
            if (batcher.BeginEntry(world.context, key, node))
                batcher.SetupPass(world.context, world.material, nullptr, world.pass, GetNodeBatchFlags(node), false);
            lightmaps.Apply(node);
            fade.Set(node.userWord);
            batcher.AddNode(i, 0);
        }
        // Hands over the nodes still gathered in the open batch; without it the tail of the chunk
        // would not be drawn within the iteration.
        batcher.Flush();
        benchmark::DoNotOptimize(s_Drawn);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_BatchEqualStateNodes)->Unit(benchmark::kMicrosecond);
} // namespace
