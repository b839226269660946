// RendererUpdateManager::UpdateAll over 100,000 renderer transforms (1,000
// hierarchies of 100 nodes) of which 10% changed since the last frame, with
// the job system at 1 and 2 workers; each changed node has its world matrix
// recomputed by the type's job. Its peer, the figure to beat, is a
// single-threaded loop over the same changed nodes doing the same work and
// clearing the same bit (two workers should be at least 1.6x faster).
// Marking the changed nodes between iterations is not timed.
// BM_UpdateAllDispatchOnly runs the same update with a job that does no
// node work: what is left is finding, batching and scheduling the changes.

#include <benchmark/benchmark.h>

#include <atomic>
#include <vector>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeDispatch.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Renderers/RendererUpdateManager.h"

namespace
{
const int kHierarchies = 1000;
const int kNodesPerHierarchy = 100;
const int kChangedEvery = 10;

std::atomic<uint64_t> s_Checksum{0};
// Set by the dispatch-only case; read by the jobs after the dispatch starts.
bool s_SkipNodeWork = false;

void UpdateNodes(const TransformAccess* nodes, int count)
{
    float sum = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        Matrix4x4f world;
        nodes[i].hierarchy->CalculateLocalToWorldMatrix(nodes[i].index, world);
        sum += world.Get(0, 3);
    }
    s_Checksum.fetch_add(uint64_t(sum), std::memory_order_relaxed);
}

RendererUpdateContextHead* Begin(void* nodes, MemoryLabel label)
{
    return AllocateRendererUpdateContextHead(nodes, label);
}
void Finish(RendererUpdateContextHead* context, MemoryLabel label)
{
    FreeRendererUpdateContextHead(context, label);
}
void Job(RendererUpdateContextHead*, int, const TransformAccess* nodes, int count)
{
    if (s_SkipNodeWork)
        s_Checksum.fetch_add(uint64_t(count), std::memory_order_relaxed);
    else
        UpdateNodes(nodes, count);
}

// The object model, 1,000 trees of a root and 99 children, the manager with
// one type whose bit every node is interested in, and every 10th node.
struct Scene
{
    RendererUpdateManager manager;
    int bit = -1;
    std::vector<TransformAccess> changed;

    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        RendererUpdateTypeCallbacks callbacks;
        callbacks.begin = &Begin;
        callbacks.finish = &Finish;
        callbacks.job = &Job;
        manager.RegisterTransformCallbacks(0, callbacks);
        bit = manager.GetInterestBit(0);
        const char* const components[] = {"Transform", nullptr};
        TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
        for (int h = 0; h < kHierarchies; ++h)
        {
            Transform* root = GetTransformFromObject(*CreateGameObject(CoreString("root"), components));
            root->SetLocalPosition(Vector3f(float(h), 0.0f, 0.0f));
            for (int n = 1; n < kNodesPerHierarchy; ++n)
            {
                Transform* child = GetTransformFromObject(*CreateGameObject(CoreString("node"), components));
                child->SetParent(root, 0);
                child->SetLocalPosition(Vector3f(0.0f, float(n), 0.0f));
            }
            TransformHierarchy& hierarchy = *root->GetTransformAccess().hierarchy;
            int position = 0;
            for (int node = 0; node != -1; node = hierarchy.nextIndices[node], ++position)
            {
                dispatch.SetSystemInterest(hierarchy, node, bit, true);
                hierarchy.changeBits[node] &= ~(1u << bit);
                if (position % kChangedEvery == 0)
                    changed.push_back({&hierarchy, node});
            }
        }
    }

    void MarkChanged()
    {
        TransformChangeDispatch& dispatch = *GetTransformChangeDispatch();
        for (const TransformAccess& access : changed)
        {
            access.hierarchy->changeBits[access.index] |= 1u << bit;
            access.hierarchy->changedMask |= 1u << bit;
            dispatch.QueueHierarchy(*access.hierarchy);
        }
    }
};

Scene& GetScene()
{
    static Scene* s_Scene = new Scene();
    return *s_Scene;
}

void RunUpdateAll(benchmark::State& state, bool skipNodeWork)
{
    Scene& scene = GetScene();
    s_SkipNodeWork = skipNodeWork;
    CreateJobSystem("Bench Job System", "Worker Thread", int(state.range(0)));
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.MarkChanged();
        state.ResumeTiming();
        scene.manager.UpdateAll(nullptr);
    }
    ShutdownJobSystem();
    s_SkipNodeWork = false;
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.changed.size()));
}

void BM_UpdateAll(benchmark::State& state)
{
    RunUpdateAll(state, false);
}
BENCHMARK(BM_UpdateAll)->ArgName("workers")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_UpdateAllDispatchOnly(benchmark::State& state)
{
    RunUpdateAll(state, true);
}
BENCHMARK(BM_UpdateAllDispatchOnly)->ArgName("workers")->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SingleThreadedLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    const uint32_t bit = 1u << scene.bit;
    for (auto _ : state)
    {
        state.PauseTiming();
        scene.MarkChanged();
        state.ResumeTiming();
        UpdateNodes(scene.changed.data(), int(scene.changed.size()));
        for (const TransformAccess& access : scene.changed)
            access.hierarchy->changeBits[access.index] &= ~bit;
    }
    // The queue the marks filled is left for the next case's dispatch.
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(scene.changed.size()));
}
BENCHMARK(BM_SingleThreadedLoop)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
