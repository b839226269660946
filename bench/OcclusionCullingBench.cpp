// The occlusion runtime's camera work after the query, on the writer's
// 32 x 32 tiles and cells of rooms (1,024 rooms, 4,096 static objects,
// every neighbour reached through an open doorway, every room a cluster),
// the camera in a corner room looking down a row of doorways:
//
// - BM_MergeSixJobs: the merge of the camera's six query jobs into the main
//   list (objects and clusters deduplicated, the depth records merged)
//   beside BM_MergeSixJobs_Floor, which copies the six object lists into one
//   and the six depth buffers into one (memcpy). Each merge iteration first
//   puts job 0's lists and depth record back (they receive the merge), a
//   copy of one job's part that the floor pays for too.
// - BM_CullSpheres: CullSpheresWithOcclusion of 1,000 light spheres, half of
//   them flagged for the cluster flood, beside BM_CullSpheres_Floor, the
//   light culling's own frustum test of the same spheres (the centre's
//   distance outside the culling planes against the radius).
//   BM_CullSpheresDepthTestShare is the depth-record box test of the same
//   spheres alone, the share of the culling that every sphere pays.
// - BM_PrepareShadowCasters: PrepareShadowCasterCulling of one directional
//   light from the camera's merged result, its receivers the boxes of the
//   static objects the camera sees.
// - BM_CullShadowCasters: CullShadowCasters over the 4,096 baked static
//   objects (one range) and 10,000 dynamic boxes with that light's
//   workspace, beside BM_CullShadowCasters_Floor, the caster-plane test of
//   the same boxes (IsBoxOutsidePlanes with the planes the light culling
//   computes for the camera's frustum and the light).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionSphereCulling.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "bench/OcclusionRoomScene.h"

namespace
{
using occlusionbench::RoomScene;

constexpr int32_t kJobs = 6;
constexpr int32_t kSpheres = 1000;

struct Rooms : RoomScene
{
    Rooms() : RoomScene(5, 5, 4, true)
    {
        for (int32_t j = 0; j < kJobs; ++j)
        {
            jobs[j] = module->CreateOcclusionVisibility(data, nullptr, kMemTempAlloc);
            module->ComputeCameraVisibility(jobs[j], params, 0, j, kJobs);
        }
        output.occlusionVisibility = jobs[0];
        saved = Saved(jobs[0]);
    }
    ~Rooms()
    {
        for (OcclusionVisibility* job : jobs)
            module->DestroyOcclusionVisibility(job, true, kMemTempAlloc);
    }

    // What the merge changes of job 0: its lists and its depth record.
    struct State
    {
        std::vector<int32_t> objects, clusters;
        int32_t objectCount = 0, clusterCount = 0;
        std::vector<uint8_t> record;
    };
    static State Saved(const OcclusionVisibility* v)
    {
        State s;
        s.objects.assign(v->objects->entries, v->objects->entries + v->objects->capacity);
        s.clusters.assign(v->clusters->entries, v->clusters->entries + v->clusters->capacity);
        s.objectCount = v->objects->count;
        s.clusterCount = v->clusters->count;
        s.record.resize(sizeof(OcclusionDepthRecord));
        std::memcpy(s.record.data(), v->depthRecord, sizeof(OcclusionDepthRecord));
        return s;
    }
    // The camera's merged result, as the light culling sees it.
    void MergeJobs()
    {
        RestoreJobZero();
        output.occlusionActive = true;
        output.visible[kCullingStaticNodes] = {jobs[0]->objects->entries, 0, jobs[0]->objects->capacity};
        module->MergeOcclusionVisibility(output, data, jobs, kJobs);
    }
    void RestoreJobZero()
    {
        OcclusionVisibility* v = jobs[0];
        std::memcpy(v->objects->entries, saved.objects.data(), size_t(saved.objectCount) * sizeof(int32_t));
        std::memcpy(v->clusters->entries, saved.clusters.data(), size_t(saved.clusterCount) * sizeof(int32_t));
        v->objects->count = saved.objectCount;
        v->clusters->count = saved.clusterCount;
        float* depths = v->depthRecord->depths;
        std::memcpy(static_cast<void*>(v->depthRecord), saved.record.data(), sizeof(OcclusionDepthRecord));
        v->depthRecord->depths = depths;
    }

    OcclusionVisibility* jobs[kJobs] = {};
    State saved;
};

Rooms& Scene()
{
    static Rooms rooms;
    return rooms;
}

void BM_MergeSixJobs(benchmark::State& state)
{
    Rooms& rooms = Scene();
    int64_t merged = 0;
    for (auto _ : state)
    {
        rooms.RestoreJobZero();
        CullingOutput& output = rooms.output;
        output.occlusionActive = true;
        output.visible[kCullingStaticNodes] = {rooms.jobs[0]->objects->entries, 0, rooms.jobs[0]->objects->capacity};
        rooms.module->MergeOcclusionVisibility(output, rooms.data, rooms.jobs, kJobs);
        merged = output.visible[kCullingStaticNodes].count;
        benchmark::DoNotOptimize(merged);
    }
    state.counters["objects"] = double(merged);
    state.counters["job0"] = double(rooms.saved.objectCount);
    state.counters["rooms"] = double(rooms.rooms.size());
    state.counters["doors"] = double(rooms.doors);
}
BENCHMARK(BM_MergeSixJobs);

void BM_MergeSixJobs_Floor(benchmark::State& state)
{
    Rooms& rooms = Scene();
    std::vector<int32_t> objects(size_t(rooms.jobs[0]->objects->capacity) * kJobs);
    std::vector<float> depths(static_cast<size_t>(kOcclusionDepthPixels), 0.0f);
    for (auto _ : state)
    {
        size_t at = 0;
        for (OcclusionVisibility* job : rooms.jobs)
        {
            const int32_t count = GetIndexListSize(*job->objects);
            std::memcpy(objects.data() + at, job->objects->entries, size_t(count) * sizeof(int32_t));
            at += size_t(count);
            std::memcpy(depths.data(), job->depthRecord->depthData, sizeof(float) * kOcclusionDepthPixels);
        }
        benchmark::DoNotOptimize(objects.data());
        benchmark::DoNotOptimize(depths.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MergeSixJobs_Floor);

// 1,000 spheres over the grid, of a quarter to a whole room's width; the odd ones
// flagged.
struct Lights
{
    explicit Lights(float room)
    {
        std::mt19937 random(218);
        std::uniform_real_distribution<float> across(-9.9f, 9.9f), radius(0.25f * room, room);
        for (int32_t i = 0; i < kSpheres; ++i)
        {
            spheres.push_back(Vector4f(across(random), across(random), across(random), radius(random)));
            flags.push_back(uint8_t(i & 1));
        }
        entries.resize(kSpheres);
    }
    std::vector<Vector4f> spheres;
    std::vector<uint8_t> flags;
    std::vector<int32_t> entries;
};

void BM_CullSpheres(benchmark::State& state)
{
    Rooms& rooms = Scene();
    // The merged camera result the spheres are culled by.
    rooms.MergeJobs();
    Lights lights(rooms.roomWidth);
    OcclusionSphereCullingJob job;
    job.params = &rooms.params;
    job.spheres = lights.spheres.data();
    job.sphereCount = kSpheres;
    job.flags = lights.flags.data();
    job.entries = lights.entries.data();
    int32_t kept = 0;
    for (auto _ : state)
    {
        for (int32_t i = 0; i < kSpheres; ++i)
            lights.entries[size_t(i)] = i;
        OcclusionIndexRange range{0, kSpheres, 1};
        rooms.module->CullSpheresWithOcclusion(job, range);
        kept = range.count;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_CullSpheres);

void BM_CullSpheres_Floor(benchmark::State& state)
{
    Rooms& rooms = Scene();
    Lights lights(rooms.roomWidth);
    int32_t kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        for (int32_t i = 0; i < kSpheres; ++i)
        {
            const Vector4f& s = lights.spheres[size_t(i)];
            const float d = CalculatePointOutsideDistance(Vector3f(s.x, s.y, s.z), rooms.params.cullingPlanes,
                                                          rooms.params.cullingPlaneCount);
            if (s.w > d)
                lights.entries[size_t(kept++)] = i;
        }
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_CullSpheres_Floor);

// The rule's first test alone: the depth-record box test of every sphere's
// box (what CullSpheresWithOcclusion pays before the flood).
void BM_CullSpheresDepthTestShare(benchmark::State& state)
{
    Rooms& rooms = Scene();
    rooms.MergeJobs();
    Lights lights(rooms.roomWidth);
    const OcclusionDepthRecord* record = rooms.jobs[0]->depthRecord;
    int32_t kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        for (int32_t i = 0; i < kSpheres; ++i)
        {
            const Vector4f& s = lights.spheres[size_t(i)];
            const float min[3] = {s.x - s.w, s.y - s.w, s.z - s.w}, max[3] = {s.x + s.w, s.y + s.w, s.z + s.w};
            if (TestBoxAgainstDepthRecord(record, min, max))
                lights.entries[size_t(kept++)] = i;
        }
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.counters["kept"] = double(kept);
}
BENCHMARK(BM_CullSpheresDepthTestShare);

// One directional light over the camera's merged result: its culling
// parameters (the data, the portal bits, 10,000 dynamic boxes over the grid),
// the receivers (the boxes of the static objects the camera sees) and the
// caster planes the light culling would test instead.
struct Casters
{
    static constexpr int32_t kDynamic = 10000;

    explicit Casters(Rooms& rooms)
    {
        rooms.MergeJobs();
        std::mt19937 random(107);
        std::uniform_real_distribution<float> across(-9.9f, 9.9f), size(0.05f * rooms.roomWidth, 0.3f * rooms.roomWidth);
        for (int32_t i = 0; i < kDynamic; ++i)
        {
            const float e = size(random);
            dynamicBoxes.push_back(AABB(Vector3f(across(random), across(random), across(random)), Vector3f(e, e, e)));
        }
        for (const occlusionbench::Box& b : rooms.objects)
            staticBoxes.push_back(AABB(Vector3f(0.5f * (b[0] + b[3]), 0.5f * (b[1] + b[4]), 0.5f * (b[2] + b[5])),
                                       Vector3f(0.5f * (b[3] - b[0]), 0.5f * (b[4] - b[1]), 0.5f * (b[5] - b[2]))));
        const CullingVisibleList& seen = rooms.output.visible[kCullingStaticNodes];
        for (int32_t i = 0; i < seen.count; ++i)
        {
            const AABB& box = staticBoxes[size_t(seen.indices[i])];
            receivers.push_back(box.m_Center - box.m_Extent);
            receivers.push_back(box.m_Center + box.m_Extent);
        }
        const float length = std::sqrt(0.3f * 0.3f + 0.9f * 0.9f + 0.2f * 0.2f);
        light = Vector3f(0.3f / length, -0.9f / length, 0.2f / length);
        lightParams.occlusionData = rooms.data;
        lightParams.sceneOcclusionHandle = rooms.bits;
        lightParams.nodeSets[kCullingStaticNodes] = {nullptr, staticBoxes.data(), int32_t(staticBoxes.size())};
        lightParams.nodeSets[kCullingDynamicNodes] = {nullptr, dynamicBoxes.data(), kDynamic};
        workspace = rooms.module->CreateShadowCullingWorkspace();
        prepared = rooms.module->PrepareShadowCasterCulling(workspace, rooms.jobs[0], lightParams, light,
                                                            receivers.data(), int32_t(receivers.size() / 2));
        Matrix4x4f clipToWorld;
        InvertMatrix4x4Full(rooms.params.cullingMatrix, clipToWorld);
        CalculateShadowCasterCullingPlanes(false, rooms.params.cullingPlanes, clipToWorld,
                                           rooms.params.camera.cameraPosition, 1.0f, 1.0f, kLightDirectional, light,
                                           planes);
        indices.resize(size_t(std::max<int32_t>(kDynamic, int32_t(staticBoxes.size()))));
    }
    ~Casters() { GetOcclusionModuleInterface()->DestroyShadowCullingWorkspace(workspace); }

    std::vector<AABB> staticBoxes, dynamicBoxes;
    std::vector<Vector3f> receivers;
    Vector3f light;
    CullingSceneParams lightParams;
    ShadowCullingWorkspace* workspace = nullptr;
    int32_t prepared = -1;
    ShadowCasterCullingPlanes planes;
    std::vector<int32_t> indices;
};

void BM_PrepareShadowCasters(benchmark::State& state)
{
    Rooms& rooms = Scene();
    Casters casters(rooms);
    int32_t result = 0;
    for (auto _ : state)
    {
        result = rooms.module->PrepareShadowCasterCulling(casters.workspace, rooms.jobs[0], casters.lightParams,
                                                          casters.light, casters.receivers.data(),
                                                          int32_t(casters.receivers.size() / 2));
        benchmark::DoNotOptimize(result);
    }
    state.counters["result"] = double(result);
    state.counters["receivers"] = double(casters.receivers.size() / 2);
}
BENCHMARK(BM_PrepareShadowCasters)->Unit(benchmark::kMicrosecond);

// Times `cull` (a group's node set to its kept count) over the static group
// (the baked objects, one range) and the dynamic boxes.
template <class Cull>
void TimeCasterGroups(benchmark::State& state, Cull&& cull)
{
    int32_t kept[2] = {};
    for (auto _ : state)
    {
        for (int32_t group : {int32_t(kCullingStaticNodes), int32_t(kCullingDynamicNodes)})
            kept[group] = cull(group);
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.counters["static"] = double(kept[0]);
    state.counters["dynamic"] = double(kept[1]);
}

void BM_CullShadowCasters(benchmark::State& state)
{
    Rooms& rooms = Scene();
    Casters casters(rooms);
    TimeCasterGroups(state, [&](int32_t group) {
        const CullingNodeSet& set = casters.lightParams.nodeSets[group];
        CullingVisibleList list{casters.indices.data(), 0, set.count};
        OcclusionShadowCasterJob job;
        job.params = &casters.lightParams;
        job.workspace = casters.workspace;
        job.nodeGroup = group;
        job.entries = &list;
        return rooms.module->CullShadowCasters(job, OcclusionIndexRange{0, set.count, 1}, 0);
    });
    state.counters["prepared"] = double(casters.prepared);
}
BENCHMARK(BM_CullShadowCasters)->Unit(benchmark::kMicrosecond);

void BM_CullShadowCasters_Floor(benchmark::State& state)
{
    Rooms& rooms = Scene();
    Casters casters(rooms);
    TimeCasterGroups(state, [&](int32_t group) {
        const CullingNodeSet& set = casters.lightParams.nodeSets[group];
        int32_t n = 0;
        for (int32_t i = 0; i < set.count; ++i)
            if (!IsBoxOutsidePlanes(casters.planes.planes, casters.planes.count, set.bounds[i]))
                casters.indices[size_t(n++)] = i;
        return n;
    });
    state.counters["planes"] = double(casters.planes.count);
}
BENCHMARK(BM_CullShadowCasters_Floor)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
