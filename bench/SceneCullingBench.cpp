// Camera culling's job-side costs: the scene culling of 100,000 dynamic
// nodes (node filter, frustum, spherical layer distances) on 1 and on 4
// workers (targets: under 2 ms on one worker, at least 2.5 times faster on
// four), beside its floor, the same tests as one plain loop on the calling
// thread alone; and the preparation of a render node queue from 10,000 visible
// renderers through the default collector and adder on 4 workers (target
// under 3 ms).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Meshes/Intersection.h"

namespace
{
constexpr int32_t kNodes = 100000;
constexpr int32_t kRenderers = 10000;

class StubRenderable : public RenderableBase
{
public:
    StubRenderable() : RenderableBase(kRendererTypeMesh) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeAddRequest& request) override
    {
        RenderNode node;
        node.sceneRecord.worldMatrix = m_Record.worldMatrix;
        node.userWord = request.lodFade;
        return queue.AddNode(node, request.nodeIndex);
    }
};

// A camera at the origin looking down +z with a 90 degree square frustum to
// 500, and nodes scattered in a 1000-wide cube around it: about one in six
// passes the frustum.
struct Scene
{
    Scene()
    {
        InitializeCore();
        std::srand(7);
        nodes.resize(kNodes);
        bounds.resize(kNodes);
        for (int32_t i = 0; i < kNodes; ++i)
        {
            nodes[size_t(i)].renderable = &renderable;
            nodes[size_t(i)].layer = std::rand() % 32;
            const auto coordinate = [] { return float(std::rand() % 100000) * 0.01f - 500.0f; };
            bounds[size_t(i)] = AABB(Vector3f(coordinate(), coordinate(), coordinate()), Vector3f(1.0f, 1.0f, 1.0f));
        }
        const float s = 0.70710678f;
        const Plane planes[6] = {{Vector3f(s, 0, s), 0.0f},  {Vector3f(-s, 0, s), 0.0f}, {Vector3f(0, s, s), 0.0f},
                                 {Vector3f(0, -s, s), 0.0f}, {Vector3f(0, 0, 1), -0.3f}, {Vector3f(0, 0, -1), 500.0f}};
        for (int32_t i = 0; i < 6; ++i)
            params.cullingPlanes[i] = planes[i];
        params.cullingPlaneCount = 6;
        params.cullingMask = 0xFFFFFFFFu;
        params.layerCullMode = kLayerCullSpherical;
        for (int32_t layer = 0; layer < 32; ++layer)
            params.layerCullDistances[layer] = layer % 4 == 0 ? 0.0f : 150.0f + 10.0f * float(layer);
        params.nodeSets[kCullingDynamicNodes] = {nodes.data(), bounds.data(), kNodes};
        visible.resize(kNodes);
        output.visible[kCullingDynamicNodes] = {visible.data(), 0, kNodes};
    }
    StubRenderable renderable;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    std::vector<int32_t> visible;
    CullingSceneParams params;
    CullingOutput output;
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_SceneCullingJobs(benchmark::State& state)
{
    Scene& scene = GetScene();
    CreateJobSystem("Culling Jobs", "Worker Thread", int(state.range(0)));
    const JobFence none;
    for (auto _ : state)
    {
        JobFence fence;
        ScheduleSceneCullingJobs(fence, none, scene.params, scene.output);
        SyncFence(fence);
    }
    state.counters["visible"] = double(scene.output.visible[kCullingDynamicNodes].count);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
    ShutdownJobSystem();
}
// The argument is the job system's worker count (at least 1). The calling
// thread runs blocks while it waits, so 1 and 4 workers are 2 and 5 threads
// culling: 2.5 is the most four workers can gain over one.
BENCHMARK(BM_SceneCullingJobs)->DenseRange(1, 4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SceneCullingPlainLoopFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    TransposedPlanes blocks[2];
    const int padded = TransposePlanes(scene.params.cullingPlanes, 6, blocks);
    for (auto _ : state)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < kNodes; ++i)
        {
            const SceneNode& node = scene.nodes[size_t(i)];
            const AABB& box = scene.bounds[size_t(i)];
            if (PassesCullingNodeFilter(scene.params, node) && IntersectAABBPlanesSIMD(box, blocks, padded) &&
                PassesLayerCullDistance(scene.params, node, box))
                scene.visible[size_t(kept++)] = i;
        }
        benchmark::DoNotOptimize(kept);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_SceneCullingPlainLoopFloor)->Unit(benchmark::kMicrosecond);

void BM_PrepareAndFinishRenderNodeQueue(benchmark::State& state)
{
    InitializeCore();
    CreateJobSystem("Node Jobs", "Worker Thread", 4);
    std::vector<StubRenderable> renderables(kRenderers);
    std::vector<SceneNode> nodes(kRenderers);
    std::vector<AABB> bounds(kRenderers);
    for (int32_t i = 0; i < kRenderers; ++i)
        nodes[size_t(i)].renderable = &renderables[size_t(i)];
    {
        CullResults results;
        results.sceneParams.nodeSets[kCullingDynamicNodes] = {nodes.data(), bounds.data(), kRenderers};
        CullingVisibleList& list = results.output.visible[kCullingDynamicNodes];
        list.indices = static_cast<int32_t*>(ORVEX_MALLOC(kMemTempJobAlloc, sizeof(int32_t) * kRenderers));
        list.count = list.capacity = kRenderers;
        for (int32_t i = 0; i < kRenderers; ++i)
            list.indices[i] = i;
        RenderNodeQueue queue(kMemTempJobAlloc);
        for (auto _ : state)
        {
            queue.Clear();
            benchmark::DoNotOptimize(PrepareAndFinishRenderNodeQueue(results, 0, queue));
        }
        state.counters["nodes"] = double(queue.GetNodeCount());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers);
    ShutdownJobSystem();
}
BENCHMARK(BM_PrepareAndFinishRenderNodeQueue)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
