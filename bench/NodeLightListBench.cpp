// The per-object light lists of one camera render: 10,000 render nodes with
// 8 visible lights (a directional light, four spot and three point lights)
// built by the list jobs on 4 workers (target: under 2 ms), beside its
// floor, the same node-light box and sphere tests with the importance as one
// plain loop on the calling thread, without the spot frustum, sorting and
// list combining.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/ForwardLightsBlock.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Meshes/Intersection.h"

namespace
{
// The node count fills the 100 x 100 grid exactly. The light count must equal both the length of
// the type table and the sum of the three per-type counts set in Scene.
constexpr int32_t kNodes = 10000;
constexpr int32_t kLights = 8;

// Nodes on a 100 x 100 grid of 2-unit cells; the lights among them with
// ranges of 20.
struct Scene
{
    Scene()
    {
        InitializeCore();
        // A fixed seed repeats the same light positions from run to run with one C library, so the
        // pair counts stay comparable.
        std::srand(5);
        // The order matters: the floor loop treats index 0 as the directional light and
        // sphere-tests the rest.
        const int32_t types[kLights] = {kLightDirectional, kLightSpot,  kLightSpot,  kLightSpot,
                                        kLightSpot,        kLightPoint, kLightPoint, kLightPoint};
        for (int32_t i = 0; i < kLights; ++i)
        {
            // The entry below keeps this raw pointer and nothing frees it, so it stays valid for
            // both benchmarks.
            LightRenderData* light = new LightRenderData(kMemRenderer);
            const Vector3f position(float(std::rand() % 200), 5.0f, float(std::rand() % 200));
            light->m_Type = types[i];
            light->m_Range = 20.0f;
            light->m_SpotAngle = 60.0f;
            // Spots look down.
            light->m_LocalToWorld.SetTranslate(position);
            if (types[i] == kLightSpot)
            {
                // The third basis vector, (0, -1, 0), is the light's forward axis.
                light->m_LocalToWorld.SetPositionAndBasis(position, Vector3f(1.0f, 0.0f, 0.0f),
                                                          Vector3f(0.0f, 0.0f, 1.0f), Vector3f(0.0f, -1.0f, 0.0f));
            }
            InvertMatrix4x4Full(light->m_LocalToWorld, light->m_WorldToLocal);
            light->UpdateDerivedData();
            VisibleLightEntry& entry = lights.entries.emplace_back();
            entry.lightData = light;
            entry.lightType = types[i];
            entry.cullingMask = 0xFFFFFFFFu;
            entry.position = position;
            // Repeats the light's own range, because the floor's sphere test reads the entry and
            // not the light.
            entry.range = 20.0f;
            entry.luminance = 1.0f;
            entry.bounds = AABB(position, Vector3f(20.0f, 20.0f, 20.0f));
        }
        lights.directionalCount = 1;
        lights.spotCount = 4;
        lights.pointCount = 3;
        for (int32_t i = 0; i < kNodes; ++i)
        {
            RenderNode node;
            // Node 250, for example, lands at x = 50 * 2 = 100 and z = 2 * 2 = 4.
            const Vector3f center(float(i % 100) * 2.0f, 0.0f, float(i / 100) * 2.0f);
            node.sceneRecord.worldMatrix.SetTranslate(center);
            node.sceneRecord.localBounds = AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.5f, 0.5f, 0.5f));
            // The matrix only translates, so the world box is the local box moved to the center
            // with the same extents.
            node.sceneRecord.worldBounds = AABB(center, Vector3f(0.5f, 0.5f, 0.5f));
            queue.AddNode(node);
        }
    }
    VisibleLights lights;
    RenderNodeQueue queue{kMemRenderer};
};

Scene& GetScene()
{
    // Built on the first call and never destroyed, so both benchmarks share one scene and no
    // teardown runs at exit.
    static Scene* scene = new Scene();
    return *scene;
}

void BM_NodeLightListJobs(benchmark::State& state)
{
    Scene& scene = GetScene();
    // The benchmark library may call this function several times while it settles the iteration
    // count, so each call pairs this with the shutdown at the end. Both stay outside the timed
    // loop.
    CreateJobSystem("Light List Jobs", "Worker Thread", int(state.range(0)));
    size_t pairs = 0;
    for (auto _ : state)
    {
        NodeLightLists lists;
        ScheduleNodeLightListJobs(1, scene.queue, scene.lights, lists);
        // The jobs fill the lists, so they must finish before the pairs are counted and before the
        // lists go out of scope at the end of the iteration.
        SyncFence(lists.fence);
        pairs = lists.pairs.size();
    }
    state.counters["pairs"] = double(pairs);
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
    ShutdownJobSystem();
}
// Wall time is what counts here, since the calling thread's CPU time would leave out the workers'
// share.
BENCHMARK(BM_NodeLightListJobs)->Arg(4)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_NodeLightTestFloor(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<NodeLightPair> pairs;
    // Room for the worst case of 80,000 pairs, and clear() keeps the capacity, so no reallocation
    // is timed.
    pairs.reserve(size_t(kNodes) * kLights);
    for (auto _ : state)
    {
        pairs.clear();
        const RenderNode* nodes = scene.queue.GetNodes();
        for (int32_t n = 0; n < kNodes; ++n)
        {
            const AABB& bounds = nodes[n].sceneRecord.worldBounds;
            for (int32_t l = 0; l < kLights; ++l)
            {
                const VisibleLightEntry& entry = scene.lights.entries[uint32_t(l)];
                // The directional light pairs with every node. For the others, a node at (100, 0,
                // 4) and a light at (110, 5, 4) are 9.5 and 4.5 apart from box to center: 110.5 is
                // below 20 squared, so the pair is kept.
                if (l > 0 && !IntersectSphereAABB(bounds, Sphere(entry.position, entry.range)))
                    continue;
                pairs.push_back(
                    NodeLightPair{l, CalculateLightImportance(*entry.lightData, nodes[n], entry.luminance)});
            }
        }
        benchmark::DoNotOptimize(pairs.data());
    }
    state.counters["pairs"] = double(pairs.size());
    state.SetItemsProcessed(int64_t(state.iterations()) * kNodes);
}
BENCHMARK(BM_NodeLightTestFloor)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
