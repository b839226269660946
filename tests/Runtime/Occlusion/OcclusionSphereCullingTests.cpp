// The merge of a camera's query jobs and the culling of light spheres: by
// the depth record, then through the clusters and their portals.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Lighting/LightCulling.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionSphereCulling.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusiontest;

namespace
{
struct VisibilityDeleter
{
    void operator()(OcclusionVisibility* v) const { DestroyOcclusionVisibility(v, true, kMemTempAlloc); }
};
using VisibilityPtr = std::unique_ptr<OcclusionVisibility, VisibilityDeleter>;

struct QueryBlock
{
    explicit QueryBlock(const OcclusionDataHeader* data)
        : memory(ORVEX_MALLOC_ALIGNED(kMemTempAlloc, kOcclusionQueryBlockSize, 16)),
          query(CreateOcclusionQuery(memory, data))
    {
    }
    ~QueryBlock() { ORVEX_FREE(kMemTempAlloc, memory); }
    void* memory;
    OcclusionQuery* query;
};

void SetList(OcclusionIndexList& list, const std::vector<int32_t>& values)
{
    for (size_t i = 0; i < values.size(); ++i)
        list.entries[i] = values[i];
    list.count = int32_t(values.size());
}

std::vector<int32_t> ListOf(const OcclusionIndexList& list)
{
    return std::vector<int32_t>(list.entries, list.entries + GetIndexListSize(list));
}

// An ungated cluster portal on plane x = `x` across the whole bounds.
OcclusionSceneDescription::ClusterPortal PlaneX(uint32_t target, float x)
{
    OcclusionSceneDescription::ClusterPortal p;
    p.target = target;
    p.axis = 0;
    p.words[0] = uint32_t((x + 10.0f) / 20.0f * 65535.0f + 0.5f);
    p.words[1] = p.words[2] = 0xFFFFu;
    return p;
}

// A gated cluster portal on plane x = `x`: the square |y|, |z| <= 2, inner
// radius 1, outer radius 3, gated by portal-state bit 0.
OcclusionSceneDescription::ClusterPortal GatedX(uint32_t target, float x)
{
    OcclusionSceneDescription::ClusterPortal p;
    p.target = target;
    p.gated = true;
    p.gates = {0};
    p.geometry = {x, 0, 0, 1, 0, 0, -x, 1.0f, 3.0f, x, -2, -2, x, 2, -2, x, 2, 2, x, -2, 2};
    return p;
}

// Four cells along x (-10..-5, -5..0, 0..5, 5..10), cell g in cluster g:
// 0 -> 1 open at x = -5, 1 -> 2 gated at x = 0, 2 -> 3 open at x = 5, and
// the way back.
std::vector<uint8_t> ClusterRow()
{
    OcclusionSceneDescription d;
    for (int32_t i = 0; i < 4; ++i)
        d.objects.push_back(UnitBox(-7.5f + 5.0f * float(i), i));
    d.portalUserIds = {100};
    d.tiles.depth = 1;
    d.tiles.cellDepth = 1;
    d.tiles.cellClusters = true;
    d.clusters.resize(4);
    d.clusters[0].portals = {PlaneX(1, -5.0f)};
    d.clusters[1].portals = {PlaneX(0, -5.0f), GatedX(2, 0.0f)};
    d.clusters[2].portals = {GatedX(1, 0.0f), PlaneX(3, 5.0f)};
    d.clusters[3].portals = {PlaneX(2, 5.0f)};
    return WriteOcclusionData(d);
}

OcclusionSphereCullingJob LightJob(const CullingSceneParams& params, const Vector4f* spheres, int32_t count,
                                   const uint8_t* flags, int32_t* entries)
{
    OcclusionSphereCullingJob job;
    job.params = &params;
    job.spheres = spheres;
    job.sphereCount = count;
    job.flags = flags;
    job.entries = entries;
    return job;
}

const uint8_t* ClusterPortal(const OcclusionDataHeader* data, uint32_t index)
{
    return occlusion::HeaderPart(data, occlusion::kHeaderClusterPortals) + index * occlusion::kPortalRecordSize;
}
} // namespace

TEST(OcclusionMerge, JobsJoinIntoTheMainObjectAndClusterLists)
{
    OcclusionSceneDescription d;
    for (int32_t i = 0; i < 10; ++i)
        d.objects.push_back(UnitBox(float(i) - 5.0f, i));
    d.clusters.resize(6);
    LoadedBlock loaded(WriteOcclusionData(d));
    ASSERT_NE(loaded.block, nullptr);
    VisibilityPtr a(CreateOcclusionVisibility(loaded.block, nullptr, kMemTempAlloc));
    VisibilityPtr b(CreateOcclusionVisibility(loaded.block, nullptr, kMemTempAlloc));
    VisibilityPtr c(CreateOcclusionVisibility(loaded.block, nullptr, kMemTempAlloc));
    OcclusionVisibility* jobs[] = {a.get(), b.get(), c.get()};
    struct Case
    {
        int32_t jobs;
        std::vector<int32_t> objects[3];
        std::vector<int32_t> clusters[3];
        std::vector<int32_t> mergedObjects;
        std::vector<int32_t> mergedClusters;
    };
    const Case cases[] = {
        // One job: only the main list's size is taken; the clusters stay.
        {1, {{4, 1}, {}, {}}, {{2, 2}, {}, {}}, {4, 1}, {2, 2}},
        {2, {{3, 5}, {5, 7}, {}}, {{1}, {1, 0}, {}}, {3, 5, 7}, {1, 0}},
        {3, {{}, {9, 0, 9}, {0, 2}}, {{}, {5}, {5, 4}}, {9, 0, 2}, {5, 4}},
    };
    for (const Case& k : cases)
    {
        for (int32_t j = 0; j < 3; ++j)
        {
            SetList(*jobs[j]->objects, k.objects[j]);
            SetList(*jobs[j]->clusters, k.clusters[j]);
        }
        CullingOutput output;
        output.occlusionActive = true;
        output.visible[kCullingStaticNodes] = {a->objects->entries, 0, a->objects->capacity};
        MergeOcclusionVisibility(output, loaded.block, jobs, k.jobs);
        const CullingVisibleList& list = output.visible[kCullingStaticNodes];
        EXPECT_EQ(std::vector<int32_t>(list.indices, list.indices + list.count), k.mergedObjects) << k.jobs;
        EXPECT_EQ(ListOf(*a->objects), k.mergedObjects) << k.jobs;
        EXPECT_EQ(ListOf(*a->clusters), k.mergedClusters) << k.jobs;
        EXPECT_TRUE(output.occlusionActive);
    }
}

TEST(OcclusionMerge, DepthRecordsCopyIntoAnInvalidOneAndUniteOtherwise)
{
    OcclusionView view = CameraAlongZ(0.0f, 0.0f, -20.0f);
    const OcclusionViewState left(view, 0.0f, 0, 2, 0), right(view, 0.0f, 1, 2, 0);
    auto t = std::make_unique<OcclusionDepthRecord>();
    auto o = std::make_unique<OcclusionDepthRecord>();
    const auto fill = [](OcclusionDepthRecord& r, const OcclusionViewState& state, float depth) {
        r.view = state;
        r.valid = true;
        r.depths = r.depthData;
        std::fill(r.depthData, r.depthData + kOcclusionDepthPixels, 0.0f);
        const int32_t* rect = state.jobRect;
        for (int32_t y = rect[1]; y < rect[3]; ++y)
            for (int32_t x = rect[0]; x < rect[2]; ++x)
                r.depthData[DepthIndex(x, y)] = depth + float(x + y) / 1024.0f;
        r.farthest = depth;
    };

    // Invalid target: a copy, depth data included.
    fill(*o, right, 0.5f);
    t->valid = false;
    t->depths = nullptr;
    MergeDepthRecords(*t, *o);
    EXPECT_TRUE(t->valid);
    EXPECT_EQ(t->depths, t->depthData);
    EXPECT_EQ(std::memcmp(t->depthData, o->depthData, sizeof(t->depthData)), 0);
    EXPECT_EQ(std::memcmp(t->view.jobRect, right.jobRect, sizeof(right.jobRect)), 0);
    EXPECT_EQ(t->farthest, 0.5f);

    // Two valid records: the union rectangle with its side planes, the
    // larger depth inside the other's rectangle.
    fill(*t, left, 0.25f);
    fill(*o, right, 0.5f);
    for (int32_t x = 0; x < 64; ++x)
        t->depthData[DepthIndex(x, 3)] = 0.75f; // deeper than the other's
    MergeDepthRecords(*t, *o);
    EXPECT_EQ(t->farthest, 0.5f);
    OcclusionViewState united = left;
    united.SetJobRect(0, 0, 64, 64);
    EXPECT_EQ(std::memcmp(t->view.jobRect, united.jobRect, sizeof(united.jobRect)), 0);
    EXPECT_EQ(std::memcmp(t->view.planes, united.planes, sizeof(united.planes)), 0);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
        {
            const bool inLeft = x >= left.jobRect[0] && x < left.jobRect[2] && y >= left.jobRect[1] &&
                                y < left.jobRect[3];
            const float mine = y == 3 ? 0.75f : inLeft ? 0.25f + float(x + y) / 1024.0f : 0.0f;
            const bool inRight = x >= right.jobRect[0] && x < right.jobRect[2] && y >= right.jobRect[1] &&
                                 y < right.jobRect[3];
            const float expected = inRight ? std::max(mine, 0.5f + float(x + y) / 1024.0f) : mine;
            ASSERT_EQ(t->depthData[DepthIndex(x, y)], expected) << x << ", " << y;
        }
    // An invalid other changes nothing.
    o->valid = false;
    o->farthest = 2.0f;
    MergeDepthRecords(*t, *o);
    EXPECT_EQ(t->farthest, 0.5f);
}

TEST(OcclusionSpheres, PointTriangleDistanceOverItsSevenRegions)
{
    const float A[3] = {0, 0, 0}, B[3] = {2, 0, 0}, C[3] = {0, 2, 0};
    struct Case
    {
        float p[3];
        float expected;
    };
    const Case cases[] = {
        {{0.5f, 0.5f, 1.0f}, 1.0f},   // inside, above the plane
        {{1.0f, -1.0f, 0.0f}, 1.0f},  // edge AB
        {{-1.0f, 1.0f, 0.0f}, 1.0f},  // edge AC
        {{2.0f, 2.0f, 0.0f}, 2.0f},   // edge BC: to (1, 1)
        {{-1.0f, -1.0f, 0.0f}, 2.0f}, // corner A
        {{3.0f, -1.0f, 0.0f}, 2.0f},  // corner B
        {{-1.0f, 3.0f, 0.0f}, 2.0f},  // corner C
        {{4.0f, 0.5f, 0.0f}, 4.25f},  // past B, beside edge BC's end
    };
    for (const Case& c : cases)
    {
        // Brute force over the triangle's points as a cross-check.
        float best = 1e30f;
        for (int32_t i = 0; i <= 400; ++i)
            for (int32_t j = 0; i + j <= 400; ++j)
            {
                const float q[3] = {2.0f * float(i) / 400.0f, 2.0f * float(j) / 400.0f, 0.0f};
                const float dx = q[0] - c.p[0], dy = q[1] - c.p[1], dz = q[2] - c.p[2];
                best = std::min(best, dx * dx + dy * dy + dz * dz);
            }
        const float got = PointTriangleDistanceSquared(c.p, A, B, C);
        EXPECT_NEAR(got, c.expected, 1e-5f) << c.p[0] << ", " << c.p[1];
        EXPECT_NEAR(got, best, 1e-3f) << c.p[0] << ", " << c.p[1];
    }
    const float D[3] = {4, 0, 0};
    const float p[3] = {1, 1, 1};
    EXPECT_EQ(PointTriangleDistanceSquared(p, A, B, D), 3.4028235e38f);
}

TEST(OcclusionSpheres, PortalsTouchedByTheirRectangleOrPolygon)
{
    LoadedBlock loaded(ClusterRow());
    ASSERT_NE(loaded.block, nullptr);
    const uint8_t* open = ClusterPortal(loaded.block, 0); // x = -5
    const uint8_t* gated = ClusterPortal(loaded.block, 2); // x = 0
    struct Case
    {
        const uint8_t* portal;
        float centre[3];
        float radius;
        bool touches;
    };
    const Case cases[] = {
        {open, {-6.0f, 3.0f, 0.0f}, 1.01f, true},
        {open, {-7.0f, 3.0f, 0.0f}, 1.5f, false},
        {open, {-4.0f, 3.0f, 0.0f}, 1.01f, true}, // the plane's other side
        {open, {-3.0f, 3.0f, 0.0f}, 1.5f, false},
        {open, {-6.0f, 11.0f, 0.0f}, 1.2f, false}, // beyond the rectangle's end
        {gated, {0.5f, 2.5f, 0.0f}, 0.75f, true},  // near the square's edge
        {gated, {0.0f, 0.0f, 0.0f}, 0.1f, true},   // within the inner radius
        // Within the outer radius but off the square: its corner region.
        {gated, {0.0f, 2.7f, 2.7f}, 0.9f, false},
        {gated, {2.0f, 0.0f, 0.0f}, 1.5f, false}, // too far from the plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(SphereTouchesPortal(c.portal, loaded.block, c.centre, c.radius), c.touches)
            << c.centre[0] << ", " << c.centre[1] << ", " << c.centre[2] << " r " << c.radius;
}

TEST(OcclusionSpheres, TheClusterFloodFollowsOpenPortalsTheSphereTouches)
{
    LoadedBlock loaded(ClusterRow());
    ASSERT_NE(loaded.block, nullptr);
    PortalStateBits* bits = CreatePortalStateBits(loaded.block);
    ASSERT_NE(bits, nullptr);
    QueryBlock block(loaded.block);
    block.query->SetPortalStateBits(bits);
    struct Case
    {
        bool gateOpen;
        std::vector<int32_t> visible;
        float sphere[4];
        bool kept;
    };
    const Case cases[] = {
        {true, {3}, {-2.5f, 0.0f, 0.0f, 0.0f}, true},   // radius 0: reachable through open portals
        {false, {3}, {-2.5f, 0.0f, 0.0f, 0.0f}, false}, // and not with the gate shut
        {false, {0}, {-2.5f, 0.0f, 0.0f, 0.0f}, true},  // the other way is open
        {true, {2}, {-1.0f, 0.0f, 0.0f, 1.5f}, true},   // touches the gated portal into 2
        {false, {2}, {-1.0f, 0.0f, 0.0f, 1.5f}, false},
        {true, {2}, {-3.0f, 0.0f, 0.0f, 1.5f}, false},  // in 1, short of the portal
        {true, {1}, {-3.0f, 0.0f, 0.0f, 0.5f}, true},   // in a visible cluster
        {true, {2}, {-20.0f, 0.0f, 0.0f, 1.0f}, true},  // outside every tile
        {false, {7, 1}, {-3.0f, 0.0f, 0.0f, 0.5f}, true}, // a bad camera entry is skipped
        {false, {7}, {-3.0f, 0.0f, 0.0f, 0.5f}, false},
    };
    for (const Case& c : cases)
    {
        SetPortalStateBit(bits, 0, c.gateOpen);
        std::vector<int32_t> clusterEntries = c.visible;
        OcclusionIndexList clusters{clusterEntries.data(), int32_t(clusterEntries.size()),
                                    int32_t(clusterEntries.size())};
        const Vector4f spheres[1] = {Vector4f(c.sphere[0], c.sphere[1], c.sphere[2], c.sphere[3])};
        int32_t entries[1] = {0};
        OcclusionIndexList out{entries, 1, 0};
        int32_t examined = -1;
        EXPECT_EQ(FilterSpheresByClusters(*block.query, out, spheres, 1, clusters, nullptr, &examined), 0);
        EXPECT_EQ(examined, 1);
        EXPECT_EQ(out.count == 1, c.kept) << c.sphere[0] << " r " << c.sphere[3] << " gate " << c.gateOpen;
    }
    DestroyPortalStateBits(bits);
}

TEST(OcclusionSpheres, FailuresOfTheClusterStageKeepWhatWasNotExamined)
{
    LoadedBlock loaded(ClusterRow());
    ASSERT_NE(loaded.block, nullptr);
    const Vector4f spheres[2] = {Vector4f(-8.0f, 0, 0, 0.5f), Vector4f(-3.0f, 0, 0, 0.5f)};
    int32_t clusterEntry = 3;
    OcclusionIndexList clusters{&clusterEntry, 1, 1};
    {
        // An index out of range stops the stage there.
        QueryBlock block(loaded.block);
        int32_t entries[3] = {0, 5, 1};
        OcclusionIndexList list{entries, 3, 3};
        int32_t examined = -1;
        EXPECT_EQ(FilterSpheresByClusters(*block.query, list, spheres, 2, clusters, &list, &examined), 3);
        EXPECT_EQ(examined, 1);
        EXPECT_EQ(list.count, 0);
        EXPECT_EQ(entries[1], 5);
        EXPECT_EQ(entries[2], 1);
    }
    {
        // An exhausted arena examines nothing.
        QueryBlock block(loaded.block);
        OcclusionArenaAlloc(block.query->arena, block.query->arena.remaining - 256);
        int32_t entries[2] = {0, 1};
        OcclusionIndexList list{entries, 2, 2};
        int32_t examined = -1;
        EXPECT_EQ(FilterSpheresByClusters(*block.query, list, spheres, 2, clusters, &list, &examined), 2);
        EXPECT_EQ(examined, 0);
    }
    {
        // Unbound: 6.
        QueryBlock block(nullptr);
        int32_t entries[1] = {0};
        OcclusionIndexList list{entries, 1, 1};
        EXPECT_EQ(FilterSpheresByClusters(*block.query, list, spheres, 2, clusters, &list), 6);
    }
}

TEST(OcclusionSpheres, CullingKeepsUnflaggedSurvivorsAfterTheFloodsOnes)
{
    LoadedBlock loaded(ClusterRow());
    ASSERT_NE(loaded.block, nullptr);
    VisibilityPtr camera(CreateOcclusionVisibility(loaded.block, nullptr, kMemTempAlloc));
    SetList(*camera->clusters, {3});
    camera->depthRecord->valid = false; // every box passes the depth test
    CullingOutput output;
    output.occlusionActive = true;
    output.occlusionVisibility = camera.get();
    CullingSceneParams params;
    params.visibility = &output;
    params.occlusionData = loaded.block;

    // Sphere 0 in cluster 0 (cannot reach 3: radius short of every portal),
    // 1 likewise but unflagged, 2 in cluster 3, 3 in cluster 2 touching
    // the open portal into 3.
    const Vector4f spheres[4] = {Vector4f(-8.0f, 0, 0, 0.5f), Vector4f(-8.0f, 0, 0, 0.5f),
                                 Vector4f(8.0f, 0, 0, 0.5f), Vector4f(4.5f, 0, 0, 1.0f)};
    const uint8_t flags[4] = {1, 0, 1, 1};
    int32_t entries[6] = {-1, 0, 1, 2, 3, -1};
    OcclusionSphereCullingJob job = LightJob(params, spheres, 4, flags, entries);
    OcclusionIndexRange range;
    range.first = 1;
    range.count = 4;
    CullSpheresWithOcclusion(job, range);
    EXPECT_EQ(range.count, 3);
    EXPECT_EQ(std::vector<int32_t>(entries, entries + 6), (std::vector<int32_t>{-1, 2, 3, 1, 3, -1}));

    // With the output's valid byte clear the range stays as it is.
    output.occlusionActive = false;
    int32_t untouched[4] = {0, 1, 2, 3};
    job.entries = untouched;
    range.first = 0;
    range.count = 4;
    CullSpheresWithOcclusion(job, range);
    EXPECT_EQ(range.count, 4);
    EXPECT_EQ(std::vector<int32_t>(untouched, untouched + 4), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST(OcclusionSpheres, AShadowedLightBehindAClosedDoorIsCulled)
{
    // Rooms 0, 2 and 8 in a row along x (y -10..-5): 0-2 an open doorway,
    // 2-8 a door gated by bit 0; a camera in room 0 looking along +z sees
    // room 2 through the doorway and, with the door open, a little of 8.
    OcclusionSceneDescription::TileGrid grid;
    grid.depth = 2;
    grid.cellDepth = 2;
    grid.cellClusters = true;
    grid.doors = {{0, 2, -1}, {2, 8, 0}};
    LoadedBlock loaded(WriteBoxRooms(grid, 1));
    ASSERT_NE(loaded.block, nullptr);
    PortalStateBits* bits = CreatePortalStateBits(loaded.block);
    ASSERT_NE(bits, nullptr);
    CreateOcclusionCullingInterface();
    OcclusionModuleInterface* module = GetOcclusionModuleInterface();
    ASSERT_NE(module, nullptr);
    VisibilityPtr camera(CreateOcclusionVisibility(loaded.block, nullptr, kMemTempAlloc));
    CullingSceneParams params;
    params.occlusionData = loaded.block;
    params.sceneOcclusionHandle = bits;
    const OcclusionView view = CameraAlongZ(-7.5f, -7.5f, -9.5f);
    for (int32_t r = 0; r < 4; ++r)
        for (int32_t c = 0; c < 4; ++c)
            params.cullingMatrix.Get(r, c) = view.worldToClip[r * 4 + c];
    params.camera.cameraPosition = Vector3f(-7.5f, -7.5f, -9.5f);
    CullingOutput output;
    output.occlusionActive = true;
    output.occlusionVisibility = camera.get();
    params.visibility = &output;

    // Lights in room 8: 0 shadowed and small, 1 shadowed reaching through
    // the door into room 2, 2 and 3 the same unshadowed. The unshadowed ones
    // only take the depth record, whose cell depths reach behind room 8's
    // near half; the shadowed ones need room 8 seen, or the open door.
    const Vector4f spheres[4] = {Vector4f(2.5f, -7.5f, 0, 1.5f), Vector4f(2.5f, -7.5f, 0, 4.9f),
                                 Vector4f(2.5f, -7.5f, 0, 4.9f), Vector4f(2.5f, -7.5f, 0, 1.5f)};
    const uint8_t flags[4] = {1, 1, 0, 0};
    struct Case
    {
        bool open;
        std::vector<int32_t> kept;
    };
    const Case cases[] = {{false, {2, 3}}, {true, {0, 1, 2, 3}}};
    for (const Case& c : cases)
    {
        SetPortalStateBit(bits, 0, c.open);
        ASSERT_FALSE(module->ComputeCameraVisibility(camera.get(), params, 0, 0, 1)) << "occlusion is in effect";
        const std::vector<int32_t> clusters = ListOf(*camera->clusters);
        EXPECT_EQ(std::count(clusters.begin(), clusters.end(), 8), c.open ? 1 : 0);
        int32_t entries[4] = {0, 1, 2, 3};
        const OcclusionSphereCullingJob job = LightJob(params, spheres, 4, flags, entries);
        OcclusionIndexRange range{0, 4, 1};
        module->CullSpheresWithOcclusion(job, range);
        std::vector<int32_t> kept(entries, entries + range.count);
        std::sort(kept.begin(), kept.end());
        EXPECT_EQ(kept, c.kept) << "door open " << c.open;
    }
    ReleaseOcclusionCullingInterface();
    DestroyPortalStateBits(bits);
}
