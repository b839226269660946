// Deferred shading's classification jobs over 20,000 opaque objects on 4
// workers (target: under 1.5 ms): the loop's set-up of the job context (the
// objects copied, the identity order, the flags sized), the sort job and the
// classification job after it, synced on the calling thread. Beside it the
// sort and the classification alone on the calling thread, for the share of
// each, and the floor: one plain loop over the same objects reading the
// same fields (bounds, depth, receive flag, sub-shader) and writing the same
// flags and receiver bounds.
//
// The world is the render-object benchmarks' nodes (20,000, their opaque
// material each) seen by a camera looking down +z, unit extents, every
// fourth node not receiving shadows, a shadow distance of 150 over depths
// 0..400. The objects carry their deferred sub-shader as a replacement
// shader's would, so no shader objects are needed; one material in 16 has
// none and its objects go forward.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/ForwardRendering.h"
#include "bench/RenderNodeWorld.h"

namespace
{
constexpr int32_t kObjects = 20000;
constexpr float kShadowDistance = 150.0f;

struct ClassificationWorld
{
    ClassificationWorld() : world(kObjects)
    {
        world.context.worldToCameraMatrix.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
        for (size_t n = 0; n < world.nodes.size(); ++n)
        {
            RendererSceneRecord& record = world.nodes[n].sceneRecord;
            record.worldBounds.m_Extent = Vector3f(1.0f, 1.0f, 1.0f);
            record.SetReceiveShadows(n % 4 != 0);
        }
        dynamic_array<RenderObjectData> transparent(kMemTempAlloc);
        SplitRenderNodes(world.nodes.data(), kObjects, nullptr, 0, world.context, ShaderReplacement{}, objects,
                         transparent);
        for (RenderObjectData& object : objects)
            object.subshaderIndex = int16_t((object.materialKey >> 20) % 16 == 15 ? -1 : 0);
    }
    // The context as DoDeferredShadingLoop fills it before it schedules the jobs.
    void Prepare(DeferredShadingContext& context, dynamic_array<RenderObjectData>& remaining) const
    {
        context.objects.resize_uninitialized(objects.size());
        std::copy(objects.begin(), objects.end(), context.objects.begin());
        context.order.resize_uninitialized(objects.size());
        for (size_t i = 0; i < objects.size(); ++i)
            context.order[i] = int32_t(i);
        context.objectFlags.resize_initialized(objects.size(), 0);
        context.receiverBounds.Init();
        remaining.clear();
        context.remainingObjects = &remaining;
        context.nodes = world.nodes.data();
        context.nodeCount = kObjects;
        context.shadowDistance = kShadowDistance;
        context.depthRow = Vector3f(0.0f, 0.0f, 1.0f);
        context.bucketing = true;
    }
    RenderNodeWorld world;
    dynamic_array<RenderObjectData> objects{kMemTempAlloc};
};

ClassificationWorld& World()
{
    static ClassificationWorld* world = new ClassificationWorld();
    return *world;
}

// The job bodies the loop schedules.
struct Jobs
{
    DeferredShadingContext context;
    DeferredPassJobData data;
};

void SortJob(void* userData)
{
    DeferredShadingContext& context = static_cast<Jobs*>(userData)->context;
    SortDeferredObjects(context.objects.begin(), context.objects.end(), context.nodes, context.bucketing, false);
}

void ClassifyJob(void* userData)
{
    Jobs& jobs = *static_cast<Jobs*>(userData);
    ClassifyDeferredObjects(jobs.context, jobs.data);
}

void BM_DeferredClassificationJobs(benchmark::State& state)
{
    const ClassificationWorld& world = World();
    CreateJobSystem("Deferred Jobs", "Worker Thread", 4);
    {
        Jobs jobs;
        dynamic_array<RenderObjectData> remaining(kMemTempJobAlloc);
        for (auto _ : state)
        {
            world.Prepare(jobs.context, remaining);
            ScheduleJob(jobs.context.sortFence, &SortJob, &jobs);
            ScheduleJobDepends(jobs.context.classifyFence, &ClassifyJob, &jobs, jobs.context.sortFence);
            ClearFence(jobs.context.sortFence);
            SyncFence(jobs.context.classifyFence);
        }
        state.counters["forward"] = double(remaining.size());
    }
    ShutdownJobSystem();
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_DeferredClassificationJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The sort job's body alone on the calling thread (with the set-up).
void BM_DeferredSortOnly(benchmark::State& state)
{
    const ClassificationWorld& world = World();
    Jobs jobs;
    dynamic_array<RenderObjectData> remaining(kMemTempJobAlloc);
    for (auto _ : state)
    {
        world.Prepare(jobs.context, remaining);
        SortJob(&jobs);
        benchmark::DoNotOptimize(jobs.context.objects.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_DeferredSortOnly)->Unit(benchmark::kMicrosecond);

// The classification job's body alone on the calling thread, over sorted
// objects (the set-up done once).
void BM_DeferredClassifyOnly(benchmark::State& state)
{
    const ClassificationWorld& world = World();
    Jobs jobs;
    dynamic_array<RenderObjectData> remaining(kMemTempJobAlloc);
    world.Prepare(jobs.context, remaining);
    SortJob(&jobs);
    for (auto _ : state)
    {
        remaining.clear();
        jobs.context.receiverBounds.Init();
        ClassifyJob(&jobs);
        benchmark::DoNotOptimize(jobs.context.objectFlags.data());
    }
    state.counters["forward"] = double(remaining.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_DeferredClassifyOnly)->Unit(benchmark::kMicrosecond);

// The floor: the same fields read and the same flags and bounds written in
// one loop in list order, the forward objects only counted.
void BM_DeferredClassifyPlainLoopFloor(benchmark::State& state)
{
    const ClassificationWorld& world = World();
    dynamic_array<uint8_t> flags(kMemTempAlloc);
    flags.resize_initialized(world.objects.size(), 0);
    for (auto _ : state)
    {
        MinMaxAABB receivers;
        receivers.Init();
        int32_t forward = 0;
        for (size_t i = 0; i < world.objects.size(); ++i)
        {
            const RenderObjectData& object = world.objects[i];
            const RendererSceneRecord& record = world.world.nodes[size_t(object.nodeIndex)].sceneRecord;
            const float r = std::fabs(record.worldBounds.m_Extent.z);
            uint8_t flag = 0;
            if (!(object.cameraDepth > kShadowDistance && object.cameraDepth - r > kShadowDistance))
            {
                flag = kDeferredObjectInShadowDistance;
                if (record.GetReceiveShadows())
                    EncapsulateAABB(receivers, record.worldBounds);
            }
            forward += object.subshaderIndex < 0 ? 1 : 0;
            flags[i] = flag;
        }
        benchmark::DoNotOptimize(forward);
        benchmark::DoNotOptimize(receivers);
        benchmark::DoNotOptimize(flags.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kObjects);
}
BENCHMARK(BM_DeferredClassifyPlainLoopFloor)->Unit(benchmark::kMicrosecond);
} // namespace
