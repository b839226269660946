// The scene culling jobs: blocks of at least 256 nodes, the node filters,
// the frustum and layer distance tests, ascending visible indices across
// blocks, and the occlusion jobs (one or six, merged, a failed query turning
// occlusion off for every set) through a fake occlusion module.

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/SceneCulling.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Renderers/RenderableBase.h"

namespace
{
class StubRenderable : public RenderableBase
{
public:
    StubRenderable() : RenderableBase(kRendererTypeMesh) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
};

// The static objects it hides are listed in `hidden`; a query of job
// `failingJob` fails.
class FakeOcclusion : public OcclusionModuleInterface
{
public:
    int32_t GetStaticObjectCount(const OcclusionDataHeader*) override { return staticCount; }
    int32_t GetStaticObjectUserId(const OcclusionDataHeader*, int32_t object) override { return object; }

    OcclusionVisibility* CreateOcclusionVisibility(const OcclusionDataHeader*, int32_t* buffer, MemoryLabel) override
    {
        ++created;
        createdWithBuffer += buffer != nullptr ? 1 : 0;
        return reinterpret_cast<OcclusionVisibility*>(this);
    }
    void DestroyOcclusionVisibility(OcclusionVisibility*, bool freeBuffer, MemoryLabel) override
    {
        ++destroyed;
        destroyedKeepingBuffer += freeBuffer ? 0 : 1;
    }
    bool ComputeCameraVisibility(OcclusionVisibility*, const CullingSceneParams&, uint32_t, int32_t jobIndex,
                                 int32_t jobCount) override
    {
        ++queries;
        queriedJobCount = jobCount;
        return jobIndex == failingJob;
    }
    void MergeOcclusionVisibility(CullingOutput& output, const OcclusionDataHeader*, OcclusionVisibility* const*,
                                  int32_t count) override
    {
        mergedCount = count;
        CullingVisibleList& visible = output.visible[kCullingStaticNodes];
        visible.count = 0;
        for (int32_t i = 0; i < staticCount; ++i)
            if (i % 2 == 0)
                visible.indices[visible.count++] = i;
    }
    int32_t CullBoxesWithDepthRecord(const AABB* bounds, const OcclusionDepthRecord*, OcclusionIndexList& list) override
    {
        ++boxTests;
        int32_t kept = 0;
        for (int32_t i = 0; i < list.count; ++i)
            if (bounds[list.entries[i]].m_Center.x < 100.0f)
                list.entries[kept++] = list.entries[i];
        return list.count = kept;
    }
    int32_t CullShadowCasters(const OcclusionShadowCasterJob&, const OcclusionIndexRange&, int32_t) override
    {
        return 0;
    }

    int32_t staticCount = 0;
    int32_t failingJob = -1;
    std::atomic<int32_t> queries{0};
    std::atomic<int32_t> queriedJobCount{0};
    std::atomic<int32_t> boxTests{0};
    int32_t created = 0;
    int32_t createdWithBuffer = 0;
    int32_t destroyed = 0;
    int32_t destroyedKeepingBuffer = 0;
    int32_t mergedCount = 0;
};

// A scene of `count` nodes per set, every node a unit box at (x, 0, 10).
struct CullingScene
{
    CullingScene()
    {
        // A box frustum: -200 <= x <= 200, -50 <= y <= 50, 0 <= z <= 100.
        const Plane planes[6] = {{Vector3f(1, 0, 0), 200.0f}, {Vector3f(-1, 0, 0), 200.0f},
                                 {Vector3f(0, 1, 0), 50.0f},  {Vector3f(0, -1, 0), 50.0f},
                                 {Vector3f(0, 0, 1), 0.0f},   {Vector3f(0, 0, -1), 100.0f}};
        for (int32_t i = 0; i < 6; ++i)
            params.cullingPlanes[i] = planes[i];
        params.cullingPlaneCount = 6;
        params.cullingMask = 0xFFFFFFFFu;
        params.layerCullMode = kLayerCullNone;
        params.visibility = &output;
    }
    void Fill(int32_t set, int32_t count, float x = 0.0f)
    {
        nodes[set].assign(size_t(count), SceneNode());
        bounds[set].assign(size_t(count), AABB(Vector3f(x, 0.0f, 10.0f), Vector3f(0.5f, 0.5f, 0.5f)));
        for (SceneNode& node : nodes[set])
            node.renderable = &renderable;
        visible[set].assign(size_t(count), -1);
        Bind(set);
    }
    void Bind(int32_t set)
    {
        params.nodeSets[set] = {nodes[set].data(), bounds[set].data(), int32_t(nodes[set].size())};
        output.visible[set] = {visible[set].data(), 0, int32_t(visible[set].size())};
    }
    void Cull()
    {
        JobFence fence;
        ScheduleSceneCullingJobs(fence, occlusionFence, params, output);
        SyncFence(fence);
    }
    std::vector<int32_t> Visible(int32_t set) const
    {
        return std::vector<int32_t>(output.visible[set].indices, output.visible[set].indices + output.visible[set].count);
    }

    StubRenderable renderable;
    std::vector<SceneNode> nodes[kCullingNodeSetCount];
    std::vector<AABB> bounds[kCullingNodeSetCount];
    std::vector<int32_t> visible[kCullingNodeSetCount];
    CullingSceneParams params;
    CullingOutput output;
    JobFence occlusionFence;
};

class SceneCullingJobTest : public testing::Test
{
protected:
    void StartJobs(int workers) { CreateJobSystem("Culling Jobs", "Worker Thread", workers); }
    void TearDown() override
    {
        SetOcclusionModuleInterface(nullptr);
        if (IsJobSystemCreated())
            ShutdownJobSystem();
    }
};
} // namespace

TEST_F(SceneCullingJobTest, DynamicSetsAreCutIntoBlocksOfAtLeast256Nodes)
{
    StartJobs(4);
    EXPECT_EQ(SceneCullingBlockCount(kCullingDynamicNodes, 300, false), 2);
    EXPECT_EQ(SceneCullingBlockCount(kCullingDynamicNodes, 100, false), 1);
    EXPECT_EQ(SceneCullingBlockCount(kCullingDynamicNodes, 100000, false), 10) << "twice the workers plus 2";
    EXPECT_EQ(SceneCullingBlockCount(kCullingStaticNodes, 5000, true), 1) << "occlusion fills the static set";
    EXPECT_EQ(SceneCullingBlockCount(kCullingStaticNodes, 5000, false), 10);
    EXPECT_EQ(SceneCullingBlockCount(kCullingTerrainNodes, 0, false), 0);
}

TEST_F(SceneCullingJobTest, VisibleIndicesStayAscendingAcrossBlocks)
{
    StartJobs(4);
    CullingScene scene;
    scene.Fill(kCullingDynamicNodes, 3000);
    scene.Fill(kCullingSceneIntermediateNodes, 300);
    std::vector<int32_t> expected;
    for (int32_t i = 0; i < 3000; ++i)
    {
        // Every third node is behind the camera, a run in the middle too.
        if (i % 3 == 0 || (i > 1000 && i < 1700))
            scene.bounds[kCullingDynamicNodes][size_t(i)].m_Center.z = -10.0f;
        else
            expected.push_back(i);
    }
    ASSERT_GT(SceneCullingBlockCount(kCullingDynamicNodes, 3000, false), 2);
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), expected);
    EXPECT_EQ(scene.output.visible[kCullingSceneIntermediateNodes].count, 300);
    EXPECT_EQ(scene.output.visible[kCullingCameraIntermediateNodes].count, 0) << "an empty set is not culled";
}

// The planes are tested in blocks of four: a plane in any position of any
// count up to the maximum culls, a box touching it stays, and a count past
// the maximum reads no further than the array.
TEST_F(SceneCullingJobTest, EveryPlaneOfEveryCountCulls)
{
    StartJobs(2);
    for (int32_t planeCount = 1; planeCount <= kMaxCullingPlanes + 2; ++planeCount)
    {
        const int32_t used = planeCount < kMaxCullingPlanes ? planeCount : kMaxCullingPlanes;
        for (int32_t cutting = 0; cutting < used; ++cutting)
        {
            CullingScene scene;
            scene.Fill(kCullingDynamicNodes, 4);
            for (int32_t p = 0; p < kMaxCullingPlanes; ++p)
                scene.params.cullingPlanes[p] = {Vector3f(0, 0, 1), 1000.0f};
            // The cutting plane keeps x <= 0: boxes at -5 and -0.5 (touching) stay, 0.6 and 5 go.
            scene.params.cullingPlanes[cutting] = {Vector3f(-1, 0, 0), 0.0f};
            scene.params.cullingPlaneCount = planeCount;
            const float xs[4] = {-5.0f, 5.0f, -0.5f, 0.6f};
            for (int32_t i = 0; i < 4; ++i)
                scene.bounds[kCullingDynamicNodes][size_t(i)].m_Center.x = xs[i];
            scene.Cull();
            EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 2}))
                << planeCount << " planes, plane " << cutting << " cutting";
        }
    }
}

TEST_F(SceneCullingJobTest, TheFiltersDropLayerRenderableRemovalLevelOfDetailAndShadowsOnly)
{
    StartJobs(2);
    CullingScene scene;
    scene.Fill(kCullingDynamicNodes, 8);
    scene.params.cullingMask = ~(1u << 5);
    const uint8_t masks[] = {0, 0x1, 0x6};
    LODSelection selection;
    selection.activeMasks = masks;
    selection.groupCount = 3;
    scene.params.lodData = &selection;
    scene.params.lodDataCount = 1;
    std::vector<SceneNode>& nodes = scene.nodes[kCullingDynamicNodes];
    nodes[1].layer = 5;                                      // layer not in the mask
    nodes[2].renderable = nullptr;                           // nothing to draw
    nodes[3].flags = SceneNode::kRemovalPending;             // being removed
    nodes[4].flags = 2;                                      // group 2 shows levels 1, 2
    nodes[4].lodMask = 0x1;                                  // level 0: not shown
    nodes[5].flags = 2;
    nodes[5].lodMask = 0x4;                                  // level 2: shown
    nodes[6].flags = 3u << SceneNode::kShadowModeShift;      // shadows only
    nodes[7].flags = 1u << SceneNode::kShadowModeShift;      // shadows on: drawn
    nodes[0].layer = 40;                                     // no such layer
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{5, 7}));

    // Without selections, nodes of a group are not drawn.
    scene.params.lodData = nullptr;
    scene.params.lodDataCount = 0;
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{7}));
}

TEST_F(SceneCullingJobTest, LayerDistancesArePlanarOrSpherical)
{
    StartJobs(2);
    CullingScene scene;
    scene.Fill(kCullingDynamicNodes, 4);
    // Nodes at z 10 and 40, on layers 0 and 3, x 30 away from the axis.
    const float z[] = {10.0f, 40.0f, 10.0f, 40.0f};
    for (int32_t i = 0; i < 4; ++i)
    {
        scene.bounds[kCullingDynamicNodes][size_t(i)].m_Center = Vector3f(30.0f, 0.0f, z[i]);
        scene.nodes[kCullingDynamicNodes][size_t(i)].layer = i < 2 ? 0 : 3;
    }
    // Planar: layer 3 ends 25 in front of the camera at the origin (the far
    // plane's normal is -z, its distance term 25).
    scene.params.layerCullMode = kLayerCullPlanar;
    scene.params.layerCullDistances[0] = 100.0f;
    scene.params.layerCullDistances[3] = 25.0f;
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 1, 2}));

    // Spherical: radius 35 from the camera keeps (30, 0, 10) only; 0 means
    // no limit.
    scene.params.layerCullMode = kLayerCullSpherical;
    scene.params.layerCullDistances[0] = 0.0f;
    scene.params.layerCullDistances[3] = 35.0f;
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 1, 2}));
    scene.params.layerCullDistances[3] = 31.0f;
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 1}));

    // Any other mode skips the test.
    scene.params.layerCullMode = kLayerCullNone;
    scene.Cull();
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 1, 2, 3}));
}

// A sink that only watches.
class SilentSink : public OcclusionStatisticsSink
{
public:
    void DrawLine(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawBox(const Vector3f&, const Vector3f&, const Vector4f&) override {}
    void DrawQuad(const Vector3f[4], const Vector4f&) override {}
    void ReportCounter(const char*, int32_t) override {}
};

TEST_F(SceneCullingJobTest, SixOcclusionJobsNeedThreeWorkers)
{
    SilentSink sink;
    const struct
    {
        int workers;
        int32_t singleJob;
        bool watched;
        int32_t jobs;
    } cases[] = {{2, 0, false, 1}, {3, 0, false, 6}, {3, 1, false, 1}, {1, 0, false, 1}, {3, 0, true, 1}};
    for (const auto& c : cases)
    {
        StartJobs(c.workers);
        FakeOcclusion occlusion;
        occlusion.staticCount = 10;
        SetOcclusionModuleInterface(&occlusion);
        CullingScene scene;
        scene.Fill(kCullingStaticNodes, 10);
        scene.output.useOcclusion = scene.output.occlusionActive = true;
        scene.params.occlusionData = reinterpret_cast<OcclusionDataHeader*>(&occlusion);
        scene.params.singleOcclusionJob = c.singleJob;
        scene.params.occlusionStatistics = c.watched ? &sink : nullptr;
        EXPECT_EQ(OcclusionCullingJobCount(scene.params), c.jobs) << c.workers;
        ScheduleOcclusionCullingJobs(scene.occlusionFence, scene.params, scene.output);
        scene.Cull();
        SyncFence(scene.occlusionFence);
        EXPECT_EQ(occlusion.queries.load(), c.jobs) << c.workers;
        EXPECT_EQ(occlusion.queriedJobCount.load(), c.jobs) << c.workers;
        EXPECT_EQ(occlusion.created, c.jobs - 1) << "one visibility object per further job";
        EXPECT_EQ(occlusion.createdWithBuffer, 0) << "the module allocates their object lists";
        EXPECT_EQ(occlusion.destroyed, c.jobs - 1);
        EXPECT_EQ(occlusion.destroyedKeepingBuffer, 0) << "and frees them";
        EXPECT_EQ(occlusion.mergedCount, c.jobs) << "the main object and every further one";
        EXPECT_EQ(scene.Visible(kCullingStaticNodes), (std::vector<int32_t>{0, 2, 4, 6, 8})) << "merged";
        SetOcclusionModuleInterface(nullptr);
        ShutdownJobSystem();
    }
}

TEST_F(SceneCullingJobTest, OcclusionFiltersTheMergedStaticSetAndTestsDynamicBoxes)
{
    StartJobs(3);
    FakeOcclusion occlusion;
    occlusion.staticCount = 6;
    SetOcclusionModuleInterface(&occlusion);
    CullingScene scene;
    scene.Fill(kCullingStaticNodes, 6);
    scene.Fill(kCullingDynamicNodes, 4);
    scene.nodes[kCullingStaticNodes][4].renderable = nullptr;
    scene.bounds[kCullingDynamicNodes][1].m_Center.x = 150.0f; // in the frustum, occluded
    scene.output.useOcclusion = scene.output.occlusionActive = true;
    ScheduleOcclusionCullingJobs(scene.occlusionFence, scene.params, scene.output);
    scene.Cull();
    EXPECT_TRUE(scene.output.occlusionActive);
    EXPECT_EQ(scene.Visible(kCullingStaticNodes), (std::vector<int32_t>{0, 2})) << "4 has no renderable";
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 2, 3}));
    EXPECT_GT(occlusion.boxTests.load(), 0);
}

TEST_F(SceneCullingJobTest, AFailedOcclusionQueryCullsEverySetByTheFrustum)
{
    StartJobs(4);
    FakeOcclusion occlusion;
    occlusion.staticCount = 6;
    occlusion.failingJob = 4;
    SetOcclusionModuleInterface(&occlusion);
    CullingScene scene;
    scene.Fill(kCullingStaticNodes, 6);
    scene.Fill(kCullingDynamicNodes, 4);
    scene.bounds[kCullingStaticNodes][3].m_Center.z = -10.0f;  // behind the camera
    scene.bounds[kCullingDynamicNodes][1].m_Center.x = 150.0f; // what occlusion would hide
    scene.output.useOcclusion = scene.output.occlusionActive = true;
    ScheduleOcclusionCullingJobs(scene.occlusionFence, scene.params, scene.output);
    scene.Cull();
    EXPECT_FALSE(scene.output.occlusionActive);
    EXPECT_TRUE(scene.output.useOcclusion) << "the main thread's word stays";
    EXPECT_EQ(scene.Visible(kCullingStaticNodes), (std::vector<int32_t>{0, 1, 2, 4, 5}));
    EXPECT_EQ(scene.Visible(kCullingDynamicNodes), (std::vector<int32_t>{0, 1, 2, 3}));
    EXPECT_EQ(occlusion.boxTests.load(), 0);
}
