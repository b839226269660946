// Shadow caster culling at cull time: 100,000 casters for one directional
// light on 4 workers (target: under 2 ms), beside its floor, the same plane,
// node and caster tests as one plain loop on the calling thread. One
// iteration is the light's planes, lists, block jobs and combine steps.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"

namespace
{
constexpr int32_t kCasters = 100000;

// Gives the culling code an object to point at. A single instance serves all nodes, so whatever
// differs between casters comes from their SceneNode and bounds.
class StubRenderable : public RenderableBase
{
public:
    StubRenderable() : RenderableBase(kRendererTypeMesh) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 1; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
};

// A camera at the origin looking down -z (60 degrees, near 0.3, far 1000,
// shadow distance 150) and a sun shining down and forward; casters scattered
// in a 1000-wide cube around the camera, every eighth not casting.
struct World
{
    World() : sun(kMemRenderer)
    {
        InitializeCore();
        // A fixed seed repeats the scene from run to run. Another C library may produce another
        // sequence, so the count of kept casters can differ between platforms.
        std::srand(109);
        nodes.resize(kCasters);
        bounds.resize(kCasters);
        for (int32_t i = 0; i < kCasters; ++i)
        {
            SceneNode& node = nodes[size_t(i)];
            node.renderable = &renderable;
            node.layer = std::rand() % 32;
            // Mode 0 for every eighth node and 1 for the rest, which leaves 87,500 of the 100,000
            // casting.
            node.flags = uint32_t(i % 8 == 0 ? 0 : 1) << SceneNode::kShadowModeShift;
            // Yields -500.00 to 499.99 in steps of 0.01.
            const auto coordinate = [] { return float(std::rand() % 100000) * 0.01f - 500.0f; };
            bounds[size_t(i)] = AABB(Vector3f(coordinate(), coordinate(), coordinate()), Vector3f(1.0f, 1.0f, 1.0f));
        }
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 16.0f / 9.0f, 0.3f, 1000.0f);
        // The camera sits at the origin without rotation, so the view matrix is the identity and
        // the projection alone takes world to clip space.
        input.worldToClip = input.shadowWorldToClip = projection;
        InvertMatrix4x4Full(projection, input.shadowClipToWorld);
        ExtractProjectionPlanes(projection, input.shadowPlanes);
        // Replaces the far plane of 1000 with one at the shadow distance; z + 150 reaches zero at
        // z = -150, ahead of a camera looking down -z. It has to follow ExtractProjectionPlanes,
        // which fills the whole set.
        input.shadowPlanes[kPlaneFar] = Plane(Vector3f(0, 0, 1), 150.0f);
        input.viewDirection = Vector3f(0, 0, -1);
        input.cullingMask = ~0u;
        input.shadowDistance = 150.0f;
        // The shadow distance over the far distance, 150 / 1000. It must change along with either
        // of them.
        input.shadowDistanceRatio = 0.15f;
        // Points at a member of this same object, so a copied or moved World would still refer to
        // the old one's parameters.
        input.cullingParameters = &params;
        params.cullingMask = ~0u;
        params.cullShadowCasters = true;
        params.computeShadowCasterBounds = true;
        // Holds bare pointers into the two vectors, which must not grow after this. Node i and
        // bounds i belong to the same caster.
        params.nodeSets[kCullingDynamicNodes] = {nodes.data(), bounds.data(), kCasters};
        sun.m_Type = kLightDirectional;
        sun.m_BakingOutput.lightmappingMask = kLightmappingRealtime;
        const Vector3f forward = Normalize(Vector3f(0.3f, -1.0f, -0.4f));
        // Builds the light's axes from its direction. This works because the direction is not
        // parallel to z; otherwise the cross product would be zero and could not be normalized.
        const Vector3f right = Normalize(Cross(Vector3f(0, 0, 1), forward));
        sun.m_LocalToWorld.SetPositionAndBasis(Vector3f(0, 0, 0), right, Cross(forward, right), forward);
        InvertMatrix4x4Full(sun.m_LocalToWorld, sun.m_WorldToLocal);
    }
    StubRenderable renderable;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    ShadowCullingInput input;
    CullingSceneParams params;
    LightRenderData sun;
};

World& GetWorld()
{
    // Created on first use and never deleted, so its address and the pointers inside it hold until
    // the process ends.
    static World* world = new World();
    return *world;
}

void BM_ShadowCasterCullingDirectionalJobs(benchmark::State& state)
{
    World& world = GetWorld();
    // Created on each call because the function shuts it down at its end, and the framework may
    // call the function several times to settle the iteration count. GetWorld() comes first as it
    // starts the core.
    CreateJobSystem("Caster Culling Jobs", "Worker Thread", 4);
    int32_t casters = 0;
    {
        // The enclosing block destroys the results before ShutdownJobSystem() runs.
        CullResults results;
        results.shadowCullingInput = ORVEX_NEW(ShadowCullingInput, kMemTempJobAlloc);
        *results.shadowCullingInput = world.input;
        // The input copied above still points at world.params, while this is a separate copy, so a
        // change to one is not seen through the other.
        results.sceneParams = world.params;
        VisibleLightEntry& entry = results.visibleLights.entries.emplace_back();
        entry.lightData = AcquireLightRenderData(&world.sun);
        entry.lightType = kLightDirectional;
        results.shadowedLights.reserve(1);
        for (auto _ : state)
        {
            // Releases the lists of the previous iteration before clear() drops the records that
            // hold them. Doing it at the start leaves the last iteration's lists in place for the
            // count read after the loop.
            for (ShadowedLight& light : results.shadowedLights)
                for (CullingVisibleList& list : light.casters)
                    FreeIndices(list);
            results.shadowedLights.clear();
            // Refers to the only entry in visibleLights, added above.
            results.shadowedLights.emplace_back().lightIndex = 0;
            ScheduleShadowCasterCulling(1, results.sceneParams, results);
            // Waits for the light's jobs. Without it the iteration would end early, and the next
            // one would free lists the jobs could still be writing.
            SyncFence(results.shadowedLights[0].fence);
        }
        casters = results.shadowedLights[0].casters[kCullingDynamicNodes].count;
    }
    state.counters["casters"] = double(casters);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
    ShutdownJobSystem();
}
// Real time is needed because the work runs on the workers; the calling thread's CPU time would
// leave most of it out.
BENCHMARK(BM_ShadowCasterCullingDirectionalJobs)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ShadowCasterCullingPlainLoopFloor(benchmark::State& state)
{
    World& world = GetWorld();
    ShadowCasterCullingPlanes planes;
    // Computed once, outside the loop, so the floor leaves out the plane set-up that the job
    // version repeats for each iteration.
    CalculateShadowCasterCullingPlanes(false, world.input.shadowPlanes, world.input.shadowClipToWorld,
                                       world.input.position, 1.0f, world.input.shadowDistanceRatio, kLightDirectional,
                                       world.sun.m_LocalToWorld.GetAxisZ(), planes);
    // Has room for every caster, so the loop can write without a bounds check even if all are
    // kept.
    std::vector<int32_t> visible(kCasters);
    for (auto _ : state)
    {
        int32_t kept = 0;
        for (int32_t i = 0; i < kCasters; ++i)
        {
            const SceneNode& node = world.nodes[size_t(i)];
            const AABB& box = world.bounds[size_t(i)];
            // The tests short-circuit, so a box outside the planes never reaches the node filter
            // or the caster test. Reordering them would change the time but not the kept set,
            // provided they have no side effects.
            if (!IsBoxOutsidePlanes(planes.planes, planes.count, box) &&
                PassesShadowCasterNodeFilter(world.params, node) &&
                IsShadowCasterForLight(node, box, ~0u, false, world.input))
                visible[size_t(kept++)] = i;
        }
        benchmark::DoNotOptimize(kept);
    }
    // Counts the casters tested, not those kept, as the job version does, so the two rates compare
    // directly.
    state.SetItemsProcessed(int64_t(state.iterations()) * kCasters);
}
BENCHMARK(BM_ShadowCasterCullingPlainLoopFloor)->Unit(benchmark::kMicrosecond);
} // namespace
