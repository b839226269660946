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
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/Meshes/Intersection.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionData.h"
#include "Runtime/Occlusion/OcclusionModule.h"
#include "Runtime/Occlusion/OcclusionSphereCulling.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "tools/occlusion-data/OcclusionDataWriter.h"

namespace
{
constexpr int32_t kJobs = 6;
constexpr int32_t kSpheres = 1000;

// Every room's box from the writer's manifest: the numbers after each
// cell's "global" and "box" keys.
std::vector<std::array<float, 6>> RoomBoxes(const std::string& manifest)
{
    std::vector<std::array<float, 6>> boxes;
    for (size_t at = manifest.find("\"global\""); at != std::string::npos;
         at = manifest.find("\"global\"", at + 1))
    {
        const uint32_t global = uint32_t(std::strtoul(manifest.c_str() + manifest.find(':', at) + 1, nullptr, 10));
        const char* p = manifest.c_str() + manifest.find('[', manifest.find("\"box\"", at)) + 1;
        std::array<float, 6> box{};
        for (float& v : box)
        {
            char* end = nullptr;
            v = std::strtof(p, &end);
            p = end + 1;
        }
        if (boxes.size() <= global)
            boxes.resize(global + 1);
        boxes[global] = box;
    }
    return boxes;
}

// Whether two boxes share a face of positive area.
bool ShareFace(const std::array<float, 6>& a, const std::array<float, 6>& b)
{
    for (int32_t axis = 0; axis < 3; ++axis)
    {
        if (std::fabs(a[3 + axis] - b[axis]) > 1e-3f)
            continue;
        bool overlap = true;
        for (int32_t k = 0; k < 3; ++k)
            if (k != axis)
                overlap = overlap && std::min(a[3 + k], b[3 + k]) - std::max(a[k], b[k]) > 1e-3f;
        if (overlap)
            return true;
    }
    return false;
}

struct Rooms
{
    Rooms()
    {
        OcclusionSceneDescription::TileGrid grid;
        grid.depth = 5;
        grid.cellDepth = 5;
        grid.cellClusters = true;
        std::string manifest;
        WriteBoxRooms(grid, 4, &manifest);
        const std::vector<std::array<float, 6>> boxes = RoomBoxes(manifest);
        for (uint32_t i = 0; i < boxes.size(); ++i)
            for (uint32_t j = 0; j < boxes.size(); ++j)
                if (i < j && (ShareFace(boxes[i], boxes[j]) || ShareFace(boxes[j], boxes[i])))
                    grid.doors.push_back({i, j, -1});
        rooms = int32_t(boxes.size());
        doors = int32_t(grid.doors.size());
        bytes = WriteBoxRooms(grid, 4);
        CreateOcclusionCullingInterface();
        module = GetOcclusionModuleInterface();
        data = module->LoadOcclusionData(bytes.data(), int32_t(bytes.size()));
        bits = module->CreatePortalStateBits(data);
        // In the corner room, at the height of the doorways, looking along
        // +x down the row of doorways, 90 degrees, near 0.2, far 100.
        const std::array<float, 6>& first = boxes[0];
        roomWidth = first[3] - first[0];
        const float eye[3] = {first[0] + 0.3f * roomWidth, 0.5f * (first[1] + first[4]), 0.5f * (first[2] + first[5])};
        const float n = 0.2f, f = 100.0f;
        const float rows[16] = {0, 0, 1, -eye[2], 0, 1, 0, -eye[1], f / (f - n), 0, 0,
                                -eye[0] * f / (f - n) - n * f / (f - n), 1, 0, 0, -eye[0]};
        for (int32_t r = 0; r < 4; ++r)
            for (int32_t c = 0; c < 4; ++c)
                params.cullingMatrix.Get(r, c) = rows[r * 4 + c];
        params.camera.cameraPosition = Vector3f(eye[0], eye[1], eye[2]);
        ExtractProjectionPlanes(params.cullingMatrix, params.cullingPlanes);
        params.cullingPlaneCount = 6;
        params.occlusionData = data;
        params.sceneOcclusionHandle = bits;
        output.occlusionActive = output.useOcclusion = true;
        params.visibility = &output;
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
        module->DestroyPortalStateBits(bits);
        module->FreeOcclusionData(data);
        ReleaseOcclusionCullingInterface();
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

    std::vector<uint8_t> bytes;
    int32_t rooms = 0, doors = 0;
    float roomWidth = 0.0f;
    OcclusionModuleInterface* module = nullptr;
    OcclusionDataHeader* data = nullptr;
    PortalStateBits* bits = nullptr;
    CullingSceneParams params;
    CullingOutput output;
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
    state.counters["rooms"] = double(rooms.rooms);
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
    rooms.RestoreJobZero();
    rooms.output.occlusionActive = true;
    rooms.output.visible[kCullingStaticNodes] = {rooms.jobs[0]->objects->entries, 0,
                                                 rooms.jobs[0]->objects->capacity};
    rooms.module->MergeOcclusionVisibility(rooms.output, rooms.data, rooms.jobs, kJobs);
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
} // namespace

BENCHMARK_MAIN();
