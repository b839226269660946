// The camera query of the occlusion runtime on one thread, on the writer's
// box rooms: 1,024 rooms of 4 objects (4,096 static objects) in 16 tiles,
// every two neighbouring rooms joined by an open doorway, the camera in a
// corner room looking down a row of doorways (a few rooms of the 1,024 in
// view).
//
// - BM_Traversal_OneJob: the portal traversal on the whole screen (one job);
//   BM_Traversal_SixJobs: the six job rectangles of one camera, one after
//   the other. Beside BM_Traversal_Floor, the scene culling's frustum test
//   of the same 4,096 object boxes (IsBoxOutsidePlanes over the camera's
//   planes): the traversal reads the cells in view, the floor every box.
// - BM_RayCast_Query: the ray-cast depth pass (one ray through the centre of
//   every pixel of the 64 x 64 grid) beside BM_RayCast_Embree, the same
//   4,096 rays cast with rtcIntersect1 against the rooms' wall triangles
//   (each wall between two rooms with its doorway cut out, the outer walls
//   whole). The pass tests a cell's objects once for every ray that enters
//   the cell; BM_RayCastWalls_Query is the same pass on the same rooms
//   without objects, so that the difference is the share of those tests.

#include <benchmark/benchmark.h>

#include <embree3/rtcore.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "bench/OcclusionRoomScene.h"

namespace
{
using occlusionbench::Box;
using occlusionbench::RoomScene;

constexpr int32_t kJobs = 6;
constexpr int32_t kGrid = 64;

// 16 tiles of 64 rooms, four objects a room (none for the walls alone).
struct QueryScene : RoomScene
{
    explicit QueryScene(uint32_t objectsPerRoom) : RoomScene(4, 6, objectsPerRoom, false)
    {
        for (OcclusionVisibility*& v : visibility)
            v = module->CreateOcclusionVisibility(data, nullptr, kMemTempAlloc);
    }
    ~QueryScene()
    {
        for (OcclusionVisibility* v : visibility)
            module->DestroyOcclusionVisibility(v, true, kMemTempAlloc);
    }
    // Whether job j of `jobs` answered (occlusion in effect), and what it
    // reported.
    bool Query(uint32_t flags, int32_t job, int32_t jobs)
    {
        return !module->ComputeCameraVisibility(visibility[job], params, flags, job, jobs);
    }
    int32_t Objects(int32_t job) const { return GetIndexListSize(*visibility[job]->objects); }

    OcclusionVisibility* visibility[kJobs] = {};
};

QueryScene& Rooms()
{
    static QueryScene scene(4);
    return scene;
}

QueryScene& Walls()
{
    static QueryScene scene(0);
    return scene;
}

void BM_Traversal_OneJob(benchmark::State& state)
{
    QueryScene& scene = Rooms();
    bool answered = false;
    for (auto _ : state)
    {
        answered = scene.Query(0, 0, 1);
        benchmark::DoNotOptimize(answered);
    }
    state.counters["answered"] = answered ? 1.0 : 0.0;
    state.counters["objects"] = double(scene.Objects(0));
    state.counters["rooms"] = double(scene.rooms.size());
    state.counters["staticObjects"] = double(scene.objects.size());
}
BENCHMARK(BM_Traversal_OneJob)->Unit(benchmark::kMicrosecond);

void BM_Traversal_SixJobs(benchmark::State& state)
{
    QueryScene& scene = Rooms();
    int32_t answered = 0;
    for (auto _ : state)
    {
        answered = 0;
        for (int32_t j = 0; j < kJobs; ++j)
            answered += scene.Query(0, j, kJobs) ? 1 : 0;
        benchmark::DoNotOptimize(answered);
    }
    int32_t objects = 0;
    for (int32_t j = 0; j < kJobs; ++j)
        objects += scene.Objects(j);
    state.counters["answered"] = double(answered);
    state.counters["objects"] = double(objects);
}
BENCHMARK(BM_Traversal_SixJobs)->Unit(benchmark::kMicrosecond);

void BM_Traversal_Floor(benchmark::State& state)
{
    QueryScene& scene = Rooms();
    std::vector<AABB> boxes;
    for (const Box& b : scene.objects)
        boxes.push_back(AABB(Vector3f(0.5f * (b[0] + b[3]), 0.5f * (b[1] + b[4]), 0.5f * (b[2] + b[5])),
                             Vector3f(0.5f * (b[3] - b[0]), 0.5f * (b[4] - b[1]), 0.5f * (b[5] - b[2]))));
    std::vector<int32_t> visible(boxes.size());
    int32_t kept = 0;
    for (auto _ : state)
    {
        kept = 0;
        for (int32_t i = 0; i < int32_t(boxes.size()); ++i)
            if (!IsBoxOutsidePlanes(scene.params.cullingPlanes, scene.params.cullingPlaneCount, boxes[size_t(i)]))
                visible[size_t(kept++)] = i;
        benchmark::DoNotOptimize(kept);
        benchmark::ClobberMemory();
    }
    state.counters["objects"] = double(kept);
}
BENCHMARK(BM_Traversal_Floor)->Unit(benchmark::kMicrosecond);

void RayCast(benchmark::State& state, QueryScene& scene)
{
    bool answered = false;
    for (auto _ : state)
    {
        answered = scene.Query(kOcclusionQueryRayCast, 0, 1);
        benchmark::DoNotOptimize(answered);
    }
    state.counters["answered"] = answered ? 1.0 : 0.0;
    state.counters["objects"] = double(scene.Objects(0));
}

void BM_RayCast_Query(benchmark::State& state)
{
    RayCast(state, Rooms());
}
BENCHMARK(BM_RayCast_Query)->Unit(benchmark::kMicrosecond);

void BM_RayCastWalls_Query(benchmark::State& state)
{
    RayCast(state, Walls());
}
BENCHMARK(BM_RayCastWalls_Query)->Unit(benchmark::kMicrosecond);

// The rooms' walls as triangles: every room's low face on each axis (the
// face it shares with its neighbour there, whose doorway, the middle half of
// the face, is cut out, or an outer wall) and its high faces on the bounds.
struct WallMesh
{
    explicit WallMesh(const QueryScene& scene)
    {
        float lo[3], hi[3];
        for (int32_t k = 0; k < 3; ++k)
        {
            lo[k] = scene.rooms[0][k];
            hi[k] = scene.rooms[0][3 + k];
        }
        for (const Box& r : scene.rooms)
            for (int32_t k = 0; k < 3; ++k)
            {
                lo[k] = std::min(lo[k], r[k]);
                hi[k] = std::max(hi[k], r[3 + k]);
            }
        for (const Box& r : scene.rooms)
            for (int32_t a = 0; a < 3; ++a)
            {
                const int32_t u = (a + 1) % 3, v = (a + 2) % 3;
                const float u0 = r[u], u1 = r[3 + u], v0 = r[v], v1 = r[3 + v];
                if (r[a] > lo[a])
                {
                    const float qu = 0.25f * (u1 - u0), qv = 0.25f * (v1 - v0);
                    Rectangle(a, r[a], u0, u1, v0, v0 + qv);
                    Rectangle(a, r[a], u0, u1, v1 - qv, v1);
                    Rectangle(a, r[a], u0, u0 + qu, v0 + qv, v1 - qv);
                    Rectangle(a, r[a], u1 - qu, u1, v0 + qv, v1 - qv);
                }
                else
                    Rectangle(a, r[a], u0, u1, v0, v1);
                if (r[3 + a] >= hi[a])
                    Rectangle(a, r[3 + a], u0, u1, v0, v1);
            }
    }
    // The rectangle [u0, u1] x [v0, v1] on the plane `at` of axis a.
    void Rectangle(int32_t a, float at, float u0, float u1, float v0, float v1)
    {
        const int32_t u = (a + 1) % 3, v = (a + 2) % 3;
        const uint32_t base = uint32_t(vertices.size() / 3);
        for (const auto& [cu, cv] : {std::pair{u0, v0}, std::pair{u1, v0}, std::pair{u1, v1}, std::pair{u0, v1}})
        {
            float p[3];
            p[a] = at;
            p[u] = cu;
            p[v] = cv;
            vertices.insert(vertices.end(), p, p + 3);
        }
        const uint32_t quad[6] = {base, base + 1, base + 2, base, base + 2, base + 3};
        indices.insert(indices.end(), quad, quad + 6);
    }

    std::vector<float> vertices;
    std::vector<uint32_t> indices;
};

void BM_RayCast_Embree(benchmark::State& state)
{
    QueryScene& scene = Rooms();
    const WallMesh walls(scene);
    RTCDevice device = rtcNewDevice("threads=1");
    RTCScene world = rtcNewScene(device);
    RTCGeometry mesh = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    const size_t vertexCount = walls.vertices.size() / 3, triangleCount = walls.indices.size() / 3;
    auto* vertices = static_cast<float*>(
        rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), vertexCount));
    std::copy(walls.vertices.begin(), walls.vertices.end(), vertices);
    auto* indices = static_cast<uint32_t*>(rtcSetNewGeometryBuffer(mesh, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                   3 * sizeof(uint32_t), triangleCount));
    std::copy(walls.indices.begin(), walls.indices.end(), indices);
    rtcCommitGeometry(mesh);
    rtcAttachGeometry(world, mesh);
    rtcReleaseGeometry(mesh);
    rtcCommitScene(world);

    // A pixel's ray: its centre's clip coordinates (x, y) through the
    // camera, which maps them to world z and y over the distance along x.
    std::vector<std::array<float, 3>> directions;
    for (int32_t y = 0; y < kGrid; ++y)
        for (int32_t x = 0; x < kGrid; ++x)
            directions.push_back({1.0f, (float(y) + 0.5f) / 32.0f - 1.0f, (float(x) + 0.5f) / 32.0f - 1.0f});
    int32_t hits = 0;
    float farthest = 0.0f;
    for (auto _ : state)
    {
        hits = 0;
        farthest = 0.0f;
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        for (const std::array<float, 3>& d : directions)
        {
            RTCRayHit ray{};
            ray.ray.org_x = scene.eye[0];
            ray.ray.org_y = scene.eye[1];
            ray.ray.org_z = scene.eye[2];
            ray.ray.dir_x = d[0];
            ray.ray.dir_y = d[1];
            ray.ray.dir_z = d[2];
            ray.ray.tnear = 0.0f;
            ray.ray.tfar = std::numeric_limits<float>::infinity();
            ray.ray.mask = ~0u;
            ray.hit.geomID = RTC_INVALID_GEOMETRY_ID;
            rtcIntersect1(world, &context, &ray);
            if (ray.hit.geomID != RTC_INVALID_GEOMETRY_ID)
            {
                ++hits;
                farthest = std::max(farthest, ray.ray.tfar);
            }
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(farthest);
    }
    state.counters["hits"] = double(hits);
    state.counters["farthest"] = double(farthest);
    state.counters["triangles"] = double(triangleCount);
    rtcReleaseScene(world);
    rtcReleaseDevice(device);
}
BENCHMARK(BM_RayCast_Embree)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
