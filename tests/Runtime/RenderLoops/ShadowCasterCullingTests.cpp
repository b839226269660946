// Shadow caster culling: the caster culling planes (facing but unusable
// planes, planes moved through a light close behind them, no plane for an
// edge parallel to a directional light, unpulled orthographic edge ends, the
// limit of 10), the caster rules (casting modes, lightmapped casters, layer
// distances), and the culling jobs of directional, point and spot lights
// (order across blocks, united bounds, the custom callback, the occlusion
// query, the rotated local box in a spot cone).

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <deque>
#include <memory>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/ObjectModel/Interfaces/OcclusionModuleInterface.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "Runtime/Renderers/RenderableBase.h"

namespace
{
// Minimal concrete renderable, there so that scene nodes have something to point at. Its own layer
// is a constant 0; a test that needs another layer sets it on the node, and the caster rules are
// expected to go by the node's value.
class StubRenderable : public RenderableBase
{
public:
    StubRenderable() : RenderableBase(kRendererTypeMesh) {}
    int32_t GetLayer() const override { return 0; }
    int32_t GetMaterialCount() const override { return 0; }
    PPtr<Object> GetMaterial(int32_t) const override { return PPtr<Object>(); }
};

// The clip cube [-1, 1]^3 as the frustum: clipToWorld is the identity.
void CubePlanes(Plane planes[6])
{
    // Normals point inward and each distance is 1, so a point is in front of a plane when normal
    // dot point + 1 is positive. A light at z = -1.5 gets -0.5 from the near plane (behind it) and
    // 2.5 from the far plane (in front).
    planes[kPlaneLeft] = Plane(Vector3f(1, 0, 0), 1);
    planes[kPlaneRight] = Plane(Vector3f(-1, 0, 0), 1);
    planes[kPlaneBottom] = Plane(Vector3f(0, 1, 0), 1);
    planes[kPlaneTop] = Plane(Vector3f(0, -1, 0), 1);
    planes[kPlaneNear] = Plane(Vector3f(0, 0, 1), 1);
    planes[kPlaneFar] = Plane(Vector3f(0, 0, -1), 1);
}

// Runs the whole plane calculation over the cube. What lightVector means depends on the type: a
// position for a point light, the direction it shines in for a directional one.
ShadowCasterCullingPlanes CubeCasterPlanes(int32_t lightType, const Vector3f& lightVector)
{
    Plane planes[6];
    CubePlanes(planes);
    ShadowCasterCullingPlanes out;
    // The eye at z = -3 is two units in front of the near face. Both factors are 1, which leaves
    // the edge ends at the cube's corners, so the expected counts can be worked out by hand.
    CalculateShadowCasterCullingPlanes(true, planes, Matrix4x4f(), Vector3f(0, 0, -3), 1.0f, 1.0f, lightType,
                                       lightVector, out);
    return out;
}

// The node keeps the raw pointer, so the renderable must outlive it. The casting mode sits in the
// flag bits from kShadowModeShift up: 0 does not cast, 1 casts, 3 casts shadows only.
SceneNode CasterNode(RenderableBase* renderable, uint32_t mode, int32_t layer = 0)
{
    SceneNode node;
    node.renderable = renderable;
    node.layer = layer;
    node.flags = mode << SceneNode::kShadowModeShift;
    return node;
}
} // namespace

// The count is the facing planes plus the edges between a facing and a non-facing plane. At x =
// -0.98 the left distance is 0.02, giving 5 + 4 = 9. At -1.0 and -1.005 it is 0 and -0.005: the
// left plane still counts, but the near-left edge adds nothing, giving 5 + 3 = 8.
TEST(ShadowCasterPlanes, PointLightOnOrJustBehindAPlane)
{
    struct Case
    {
        Vector3f light;
        int32_t count;
        const char* what;
    };
    // Left of the cube's left face and in front of its near face: five
    // facing planes, the near face's edges are the silhouette.
    const Case cases[] = {
        {Vector3f(-0.98f, 0, -1.5f), 9, "inside the left plane: four near edges"},
        {Vector3f(-1.0f, 0, -1.5f), 8, "on the left plane: facing, but its edge is no silhouette"},
        {Vector3f(-1.005f, 0, -1.5f), 8, "just behind the left plane: facing, moved through the light"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const ShadowCasterCullingPlanes out = CubeCasterPlanes(kLightPoint, c.light);
        EXPECT_EQ(out.count, c.count);
        // The left plane comes first and never cuts the light off.
        EXPECT_EQ(out.planes[0].normal, Vector3f(1, 0, 0));
        // A plane moved through the light has a distance of exactly 0 in theory, so the small
        // tolerance absorbs rounding.
        EXPECT_GE(out.planes[0].GetDistanceToPoint(c.light), -1e-6f);
    }
    // With its first distance of 1 the plane would put the light at -1.005 + 1 = -0.005, just
    // outside. Moved through the light it has d = 1.005 and the light lies on it.
    EXPECT_NEAR(CubeCasterPlanes(kLightPoint, Vector3f(-1.005f, 0, -1.5f)).planes[0].d, 1.005f, 1e-6f);
}

// A silhouette plane is spanned by an edge and the light direction. When the two are parallel
// their cross product vanishes and there is no normal to build a plane from.
TEST(ShadowCasterPlanes, DirectionalLightParallelToAnEdgeGivesNoPlane)
{
    Plane planes[6];
    CubePlanes(planes);
    // Gives true when a plane is both reported and stored. The list is fresh for each call, so a
    // count of 1 means this edge's plane.
    const auto edgePlane = [&](const Vector3f& light)
    {
        ShadowCasterCullingPlanes out;
        return AddShadowSilhouettePlane(kPlaneLeft, kPlaneBottom, kPlaneFar, planes, Matrix4x4f(), true,
                                        Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional, light, out) &&
               out.count == 1;
    };
    EXPECT_FALSE(edgePlane(Vector3f(0, 0, 1))) << "the left-bottom edge runs along z";
    // The y part of this direction runs across the edge, so edge and light span a plane whose
    // normal lies along x.
    EXPECT_TRUE(edgePlane(Normalize(Vector3f(0, 1, 1))));
    // Tilted just enough to face the left plane: its two edges along z
    // give no plane, the near-left and three far edges do.
    EXPECT_EQ(CubeCasterPlanes(kLightDirectional, Normalize(Vector3f(-1e-4f, 0, 1))).count, 2 + 1 + 3);
    // Straight along z, the far plane alone faces. The four side planes are edge-on and count as
    // not facing, so each of the far plane's four edges is a silhouette: 1 + 4.
    EXPECT_EQ(CubeCasterPlanes(kLightDirectional, Vector3f(0, 0, 1)).count, 1 + 4);
}

TEST(ShadowCasterPlanes, OnlyPerspectiveCamerasPullEdgeEndsTowardTheEye)
{
    Plane planes[6];
    CubePlanes(planes);
    const Vector3f eye(0, 0, -3), light(-4, -2, 0);
    const Vector3f nearEnd(-1, -1, -1), farEnd(-1, -1, 1);
    for (bool orthographic : {true, false})
    {
        SCOPED_TRACE(orthographic ? "orthographic" : "perspective");
        ShadowCasterCullingPlanes out;
        ASSERT_TRUE(AddShadowSilhouettePlane(kPlaneLeft, kPlaneBottom, kPlaneFar, planes, Matrix4x4f(), orthographic,
                                             eye, 1.0f, 0.5f, kLightPoint, light, out));
        const Plane& plane = out.planes[0];
        // The far end moves halfway to the eye: (0, 0, -3) + (-1, -1, 4) * 0.5 = (-0.5, -0.5, -1).
        // The near end has factor 1 and stays put in both runs.
        const Vector3f pulled = eye + (farEnd - eye) * 0.5f;
        EXPECT_NEAR(plane.GetDistanceToPoint(nearEnd), 0.0f, 1e-5f);
        EXPECT_NEAR(plane.GetDistanceToPoint(light), 0.0f, 1e-5f);
        EXPECT_NEAR(plane.GetDistanceToPoint(orthographic ? farEnd : pulled), 0.0f, 1e-5f);
        // The other candidate point must be off the plane, or the check above could not tell a
        // pulled end from an unpulled one. In the orthographic run the pulled point is about 0.32
        // away.
        EXPECT_GT(std::fabs(plane.GetDistanceToPoint(orthographic ? pulled : farEnd)), 0.01f);
        // Oriented so the frustum side is inside.
        EXPECT_GT(plane.GetDistanceToPoint(Vector3f(0, 0, 0)), 0.0f);
    }
}

TEST(ShadowCasterPlanes, NeverMoreThanTenPlanes)
{
    // Planes that face the light alternately round the cube: 3 facing
    // planes and 8 silhouette edges would make 11.
    const Vector3f light = Normalize(Vector3f(1, 1, 1));
    const Vector3f toward = -light;
    Plane planes[6];
    for (int32_t i = 0; i < 6; ++i)
    {
        // Left and right each border bottom, top and far, which makes six silhouette edges; near
        // adds its edges with bottom and top. Near-left and near-right join two facing planes and
        // do not count. That gives 3 + 8 = 11, one over the limit.
        const bool facing = i == kPlaneLeft || i == kPlaneRight || i == kPlaneNear;
        planes[i] = Plane(facing ? toward : light, 1.0f);
    }
    ShadowCasterCullingPlanes out;
    CalculateShadowCasterCullingPlanes(true, planes, Matrix4x4f(), Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional,
                                       light, out);
    EXPECT_EQ(out.count, kMaxCullingPlanes);
    // A full list takes no further silhouette plane.
    EXPECT_FALSE(AddShadowSilhouettePlane(kPlaneLeft, kPlaneTop, kPlaneFar, planes, Matrix4x4f(), true,
                                          Vector3f(0, 0, 0), 1.0f, 1.0f, kLightDirectional, light, out));
}

TEST(ShadowCasterRules, CastingModesLightmapsAndLayerDistances)
{
    StubRenderable plain, lightmapped;
    // A lightmap index is what marks this renderable as lightmapped; the plain one keeps its
    // default.
    lightmapped.GetRecord().lightmapIndex = 3;
    ShadowCullingInput input;
    input.position = Vector3f(0, 0, 0);
    input.viewDirection = Vector3f(0, 0, -1);
    input.forwardDistance = 0.0f;
    input.shadowPlanes[kPlaneFar] = Plane(Vector3f(0, 0, 1), 100.0f);
    // Layer 1 alone gets a limit. The other layers keep their default, which the table below
    // expects to mean no limit.
    input.layerCullDistances[1] = 20.0f;
    // Lies at depth 500, far past the shadow far plane at 100, and is still expected to cast on
    // layer 0: these rules do not test the frustum planes.
    const AABB farBox(Vector3f(0, 0, -500), Vector3f(1, 1, 1));
    // Spans depths 19.5 to 21.5 with its centre at 20.5. The planar rule accepts it because its
    // near side is within 20, the spherical rule rejects it by its centre, so this box tells the
    // two apart.
    const AABB straddling(Vector3f(0, 0, -20.5f), Vector3f(1, 1, 1));
    const AABB beyond(Vector3f(0, 0, -22), Vector3f(1, 1, 1));
    struct Case
    {
        RenderableBase* renderable;
        uint32_t mode;
        int32_t layer;
        const AABB* box;
        uint32_t layerMask;
        bool skipLightmapped;
        bool spherical;
        bool casts;
        const char* what;
    };
    // Mode, layer and mask vary one at a time against a row that casts, so a failure points at a
    // single rule. The mask without bit 4 leaves out layer 2, since 1 << 2 = 4.
    const Case cases[] = {
        {&plain, 0, 0, &straddling, ~0u, false, false, false, "mode 0 never casts"},
        {&plain, 3, 0, &straddling, ~0u, false, false, true, "shadows only casts"},
        {&lightmapped, 1, 0, &straddling, ~0u, true, false, false, "lightmapped, skipped"},
        {&lightmapped, 1, 0, &straddling, ~0u, false, false, true, "lightmapped, kept"},
        {&plain, 1, 0, &farBox, ~0u, false, false, true, "layer distance 0: any distance"},
        {&plain, 1, 2, &straddling, ~0u & ~4u, false, false, false, "layer not in the light's mask"},
        {&plain, 1, 1, &straddling, ~0u, false, false, true, "partly within the planar distance"},
        {&plain, 1, 1, &beyond, ~0u, false, false, false, "wholly beyond the planar distance"},
        {&plain, 1, 1, &straddling, ~0u, false, true, false, "centre beyond the spherical distance"},
        {&plain, 1, 1, &beyond, ~0u, false, true, false, "beyond the spherical distance"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        input.layerCullSpherical = c.spherical;
        EXPECT_EQ(IsShadowCasterForLight(CasterNode(c.renderable, c.mode, c.layer), *c.box, c.layerMask,
                                         c.skipLightmapped, input),
                  c.casts);
    }
    input.layerCullSpherical = true;
    // The centre is sqrt(144 + 144), about 17, from the camera. That is within 20, so the
    // spherical rule also has a case it accepts.
    const AABB near(Vector3f(0, 12, -12), Vector3f(1, 1, 1));
    EXPECT_TRUE(IsShadowCasterForLight(CasterNode(&plain, 1, 1), near, ~0u, false, input));
}

// Mixed and baked lights skip lightmapped casters whatever the mask mode. A realtime light does so
// when the mask mode is on and it also has a mask channel; -1 means none, and either condition
// alone is not enough.
TEST(ShadowCasterRules, BakedAndMixedLightsAndTheShadowMaskSkipLightmappedCasters)
{
    struct Case
    {
        int32_t lightmapping;
        bool shadowMaskMode;
        int32_t maskChannel;
        bool skips;
    };
    const Case cases[] = {
        {kLightmappingRealtime, false, -1, false}, {kLightmappingMixed, false, -1, true},
        {kLightmappingBaked, false, -1, true},     {kLightmappingRealtime, true, -1, false},
        {kLightmappingRealtime, true, 0, true},    {kLightmappingRealtime, false, 0, false},
    };
    for (const Case& c : cases)
    {
        LightRenderData light(kMemRenderer);
        light.m_BakingOutput.lightmappingMask = c.lightmapping;
        light.m_BakingOutput.occlusionMaskChannel = c.maskChannel;
        EXPECT_EQ(SkipsLightmappedCasters(light, c.shadowMaskMode), c.skips)
            << "lightmapping " << c.lightmapping << " mask mode " << c.shadowMaskMode << " channel " << c.maskChannel;
    }
}

namespace
{
// Hides every even item; counts what it was handed.
class FakeCasterOcclusion : public OcclusionModuleInterface
{
public:
    ShadowCullingWorkspace* CreateShadowCullingWorkspace() override
    {
        ++workspaces;
        // The workspace is an opaque handle here. The fake hands out its own address, so it can
        // later recognise the handle without looking inside it.
        return reinterpret_cast<ShadowCullingWorkspace*>(this);
    }
    void DestroyShadowCullingWorkspace(ShadowCullingWorkspace*) override { --workspaces; }
    int32_t PrepareShadowCasterCulling(ShadowCullingWorkspace* workspace, OcclusionVisibility*,
                                       const CullingSceneParams&, const Vector3f& direction, const Vector3f*,
                                       int32_t receiverCount) override
    {
        preparedOwnWorkspace = workspace == reinterpret_cast<ShadowCullingWorkspace*>(this);
        preparedReceivers = receiverCount;
        lightDirection = direction;
        return 0;
    }
    int32_t GetStaticObjectCount(const OcclusionDataHeader*) override { return bakedObjects; }
    // Called from culling jobs. It packs the surviving node indices from range.first on, inside
    // the block's own part of the shared array. For first = 4 and count = 4 it writes 5 and 7 to
    // slots 4 and 5 and returns 2.
    int32_t CullShadowCasters(const OcclusionShadowCasterJob& job, const OcclusionIndexRange& range,
                              int32_t rangeIndex) override
    {
        ++blocks;
        if (job.nodeGroup == kCullingStaticNodes)
        {
            ++staticBlocks;
            staticRangeCount = range.rangeCount;
            staticRangeSize = range.count;
        }
        // Counts calls with a valid range index and a workspace; the tests compare it with the
        // number of blocks.
        if (rangeIndex >= 0 && rangeIndex < range.rangeCount && job.workspace != nullptr)
            ++rangesInOrder;
        int32_t* visible = job.entries->indices + range.first;
        int32_t kept = 0;
        for (int32_t i = range.first; i < range.first + range.count; ++i)
            if (i % 2 == 1)
                visible[kept++] = i;
        return kept;
    }

    // Atomic because blocks of one set may run on several workers at once.
    std::atomic<int32_t> blocks{0};
    std::atomic<int32_t> rangesInOrder{0};
    std::atomic<int32_t> staticBlocks{0};
    int32_t staticRangeCount = 0;
    int32_t staticRangeSize = 0;
    int32_t bakedObjects = 0;
    int32_t workspaces = 0;
    bool preparedOwnWorkspace = false;
    int32_t preparedReceivers = -1;
    Vector3f lightDirection{0, 0, 0};
};

std::atomic<int32_t> s_FilterCalls{0};

// Drops every eighth index.
int32_t DropEveryEighth(const SceneNode*, const AABB*, int32_t* visible, int32_t count, void*)
{
    // Atomic for the same reason as the fake's counters: the callback runs inside the culling
    // jobs.
    ++s_FilterCalls;
    // Compacts in place: kept never runs ahead of i, so no unread entry is overwritten. The test
    // is on the node index stored in the list, not on its position there.
    int32_t kept = 0;
    for (int32_t i = 0; i < count; ++i)
        if (visible[i] % 8 != 0)
            visible[kept++] = visible[i];
    return kept;
}

// A perspective camera at the origin looking down -z (60 degrees, near 1,
// far 100, shadow distance 100) over one dynamic node set, and the lights
// of its culling results.
class ShadowCasterCullingJobTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // With several workers, blocks can finish in any order, which gives the order checks
        // something to catch.
        CreateJobSystem("Caster Culling Jobs", "Worker Thread", 3);
        Matrix4x4f projection;
        projection.SetPerspective(60.0f, 1.0f, 1.0f, 100.0f);
        ShadowCullingInput& input = *ORVEX_NEW(ShadowCullingInput, kMemTempJobAlloc);
        // A camera at the origin looking down -z has an identity view matrix, so the projection
        // alone takes world to clip.
        input.worldToClip = input.shadowWorldToClip = projection;
        InvertMatrix4x4Full(projection, input.shadowClipToWorld);
        ExtractProjectionPlanes(projection, input.shadowPlanes);
        input.viewDirection = Vector3f(0, 0, -1);
        input.cullingMask = ~0u;
        input.fieldOfView = 60.0f;
        input.aspect = 1.0f;
        input.shadowDistance = 100.0f;
        input.shadowDistanceRatio = 1.0f;
        m_Results.shadowCullingInput = &input;
        // Points into m_Results itself, so the parameters set below are the ones the input sees.
        input.cullingParameters = &m_Results.sceneParams;
        CullingSceneParams& params = m_Results.sceneParams;
        params.cullingMask = ~0u;
        params.cullShadowCasters = true;
        params.computeShadowCasterBounds = true;
    }
    void TearDown() override
    {
        // Jobs must finish first, since they may still use the occlusion interface and the job
        // system taken down next.
        m_Results.SyncJobs();
        SetOcclusionModuleInterface(nullptr);
        ShutdownJobSystem();
    }

    void SetNodes(std::vector<SceneNode> nodes, std::vector<AABB> bounds)
    {
        // The node set keeps raw pointers into these members, so they must not change while
        // culling jobs run.
        m_Nodes = std::move(nodes);
        m_Bounds = std::move(bounds);
        m_Results.sceneParams.nodeSets[kCullingDynamicNodes] = {m_Nodes.data(), m_Bounds.data(),
                                                                int32_t(m_Nodes.size())};
    }
    // A light that outlives the culling results, whose visible lights hold a
    // reference to it until they are destroyed.
    LightRenderData& NewLight() { return m_Lights.emplace_back(kMemRenderer); }
    // A shadowed light whose local-to-world has this forward axis and
    // position.
    ShadowedLight& AddLight(LightRenderData& data, int32_t type, const Vector3f& forward, const Vector3f& position)
    {
        // The range must be set on the data before this call, because the bounding sphere below
        // copies it.
        data.m_Type = type;
        data.m_BakingOutput.lightmappingMask = kLightmappingRealtime;
        // Crossing up with a parallel forward axis gives zero and no basis. A light shining
        // straight down, (0, -1, 0), therefore takes x as its up vector.
        const Vector3f up = std::fabs(forward.y) > 0.9f ? Vector3f(1, 0, 0) : Vector3f(0, 1, 0);
        const Vector3f right = Normalize(Cross(up, forward));
        data.m_LocalToWorld.SetPositionAndBasis(position, right, Cross(forward, right), forward);
        InvertMatrix4x4Full(data.m_LocalToWorld, data.m_WorldToLocal);
        VisibleLightEntry& entry = m_Results.visibleLights.entries.emplace_back();
        entry.lightData = AcquireLightRenderData(&data);
        entry.lightType = type;
        entry.boundingSphere = Vector4f(position.x, position.y, position.z, data.m_Range);
        // The returned reference points into this vector. Reserving eight slots keeps earlier
        // references valid while a test adds up to eight lights.
        m_Results.shadowedLights.reserve(8);
        ShadowedLight& light = m_Results.shadowedLights.emplace_back();
        light.lightIndex = int32_t(m_Results.visibleLights.entries.size()) - 1;
        return light;
    }
    static std::vector<int32_t> Casters(const ShadowedLight& light, int32_t set = kCullingDynamicNodes)
    {
        const CullingVisibleList& list = light.casters[set];
        return std::vector<int32_t>(list.indices, list.indices + list.count);
    }

    // A deque leaves earlier elements in place as it grows, so references from NewLight stay
    // valid. Declared before m_Results, it is destroyed after it.
    std::deque<LightRenderData> m_Lights;
    CullResults m_Results;
    std::vector<SceneNode> m_Nodes;
    std::vector<AABB> m_Bounds;
};

// 10000 nodes in four kinds, by index modulo 4: in view; above the view
// (between it and a light shining down); below the view; in view but not
// casting.
void FourKinds(StubRenderable& renderable, std::vector<SceneNode>& nodes, std::vector<AABB>& bounds)
{
    // At depth 20 the 60 degree view reaches about 11.5 up and down, so y = 200 and y = -200 are
    // well outside it.
    const Vector3f centres[4] = {Vector3f(0, 0, -20), Vector3f(0, 200, -20), Vector3f(0, -200, -20),
                                 Vector3f(0, 0, -20)};
    for (int32_t i = 0; i < 10000; ++i)
    {
        // Kind 3 shares its place with kind 0, so nothing but the casting mode can separate them.
        nodes.push_back(CasterNode(&renderable, i % 4 == 3 ? 0u : 1u));
        bounds.emplace_back(centres[i % 4], Vector3f(0.5f, 0.5f, 0.5f));
    }
}
} // namespace

TEST_F(ShadowCasterCullingJobTest, DirectionalCastersKeepTheirOrderAcrossBlocksAndOnlyTheyMeetTheCustomCallback)
{
    StubRenderable renderable;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    FourKinds(renderable, nodes, bounds);
    SetNodes(nodes, bounds);
    m_Results.sceneParams.extraFilter = &DropEveryEighth;
    s_FilterCalls = 0;

    LightRenderData& sun = NewLight();
    LightRenderData& point = NewLight();
    // Kind 2 is 500 away from this light, well within the range, so it is the culling planes and
    // not the range that must drop it.
    point.m_Range = 1000.0f;
    AddLight(sun, kLightDirectional, Vector3f(0, -1, 0), Vector3f(0, 0, 0));
    AddLight(point, kLightPoint, Vector3f(0, 0, 1), Vector3f(0, 300, -20));
    // The directional light is at index 0 and goes through the scheduling call; the point light at
    // index 1 goes through the call after it. The order of the AddLight calls above matters for
    // that.
    ScheduleShadowCasterCulling(1, m_Results.sceneParams, m_Results);
    CullShadowCastersForLights(1, 2, m_Results);
    m_Results.SyncJobs();

    std::vector<int32_t> directional, local;
    for (int32_t i = 0; i < 10000; ++i)
    {
        // Of each eight indices 0, 1, 4 and 5 are casters and the callback removes 0, which leaves
        // 3750 for the directional light against 5000 for the point light.
        if (i % 4 <= 1 && i % 8 != 0)
            directional.push_back(i);
        if (i % 4 <= 1)
            local.push_back(i);
    }
    EXPECT_EQ(Casters(m_Results.shadowedLights[0]), directional);
    EXPECT_EQ(s_FilterCalls.load(), 3) << "one call per block of the directional light";
    // The point light above shines down: what lies below the view casts
    // nothing into it; the custom callback never sees its casters.
    EXPECT_EQ(Casters(m_Results.shadowedLights[1]), local);
    const MinMaxAABB& united = m_Results.shadowedLights[0].bounds;
    // A minimum y of -0.5 shows that no box from below the view, which would reach -200.5, was
    // united; the maximum of 200.5 shows that casters above the view were.
    EXPECT_EQ(united.m_Min, Vector3f(-0.5f, -0.5f, -20.5f));
    EXPECT_EQ(united.m_Max, Vector3f(0.5f, 200.5f, -19.5f));
    EXPECT_EQ(m_Results.shadowedLights[0].cullingParams.layerCullMode, kLayerCullNone);
    EXPECT_LE(m_Results.shadowedLights[0].cullingParams.cullingPlaneCount, kMaxCullingPlanes);
}

TEST_F(ShadowCasterCullingJobTest, WithTheOcclusionFlagTheQueryReplacesThePlanes)
{
    FakeCasterOcclusion occlusion;
    SetOcclusionModuleInterface(&occlusion);
    StubRenderable renderable;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    FourKinds(renderable, nodes, bounds);
    SetNodes(nodes, bounds);
    // Five visible receivers.
    AllocateVisibleList(m_Results.output.visible[kCullingDynamicNodes], 10000);
    // Receivers 0, 4, 8, 12 and 16, all of the kind in view.
    for (int32_t i = 0; i < 5; ++i)
        m_Results.output.visible[kCullingDynamicNodes].indices[i] = i * 4;
    m_Results.output.visible[kCullingDynamicNodes].count = 5;
    m_Results.output.useOcclusion = true;

    LightRenderData& sun = NewLight();
    for (bool active : {true, false})
    {
        SCOPED_TRACE(active ? "occlusion active" : "occlusion query failed");
        m_Results.output.occlusionActive = active;
        // Both lists start empty again, so the light added below is index 0 in each pass.
        m_Results.shadowedLights.clear();
        m_Results.visibleLights.Clear();
        AddLight(sun, kLightDirectional, Vector3f(0, -1, 0), Vector3f(0, 0, 0));
        occlusion.blocks = 0;
        occlusion.rangesInOrder = 0;
        ScheduleShadowCasterCulling(1, m_Results.sceneParams, m_Results);
        m_Results.SyncJobs();
        std::vector<int32_t> expected;
        // The fake keeps the odd indices, kinds 1 and 3, and the casting mode then removes kind 3.
        // With the query inactive the planes keep kinds 0 and 1.
        for (int32_t i = 0; i < 10000; ++i)
            if (active ? i % 4 == 1 : i % 4 <= 1)
                expected.push_back(i);
        EXPECT_EQ(Casters(m_Results.shadowedLights[0]), expected);
        EXPECT_EQ(occlusion.blocks.load(), active ? 3 : 0);
        EXPECT_EQ(occlusion.rangesInOrder.load(), occlusion.blocks.load()) << "each block names its range of three";
        EXPECT_TRUE(occlusion.preparedOwnWorkspace);
        EXPECT_EQ(occlusion.preparedReceivers, 5);
        EXPECT_EQ(occlusion.lightDirection, Vector3f(0, -1, 0));
        FreeIndices(m_Results.shadowedLights[0].casters[kCullingDynamicNodes]);
    }
}

// The query shares the baked static objects among its own job ranges, so
// the static set is one block under occlusion; static nodes after the baked
// ones are culled by the planes.
TEST_F(ShadowCasterCullingJobTest, UnderOcclusionTheStaticSetIsOneBlock)
{
    FakeCasterOcclusion occlusion;
    occlusion.bakedObjects = 9000;
    SetOcclusionModuleInterface(&occlusion);
    StubRenderable renderable;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    FourKinds(renderable, nodes, bounds);
    m_Results.sceneParams.nodeSets[kCullingStaticNodes] = {nodes.data(), bounds.data(), int32_t(nodes.size())};
    m_Results.output.useOcclusion = m_Results.output.occlusionActive = true;
    LightRenderData& sun = NewLight();
    AddLight(sun, kLightDirectional, Vector3f(0, -1, 0), Vector3f(0, 0, 0));
    ScheduleShadowCasterCulling(1, m_Results.sceneParams, m_Results);
    // The node vectors and the fake are locals that the jobs use through pointers, so the wait has
    // to come before they go out of scope.
    m_Results.SyncJobs();
    EXPECT_EQ(occlusion.staticBlocks.load(), 1);
    EXPECT_EQ(occlusion.staticRangeCount, 1);
    EXPECT_EQ(occlusion.staticRangeSize, 10000);
    // The query's odd indices among the baked objects, then the planes' and
    // rules' casters (kinds 0 and 1) after them.
    std::vector<int32_t> expected;
    // Index 9000 is even and the fake would hide it. Its place in the expected list shows that the
    // planes decide from there on.
    for (int32_t i = 0; i < 10000; ++i)
        if (i < 9000 ? i % 4 == 1 : i % 4 <= 1)
            expected.push_back(i);
    EXPECT_EQ(Casters(m_Results.shadowedLights[0], kCullingStaticNodes), expected);
    FreeIndices(m_Results.shadowedLights[0].casters[kCullingStaticNodes]);
}

TEST_F(ShadowCasterCullingJobTest, SpotCasterWhoseRotatedLocalBoxMissesTheConeIsDropped)
{
    // A spot at (0, 10, -20) shining down, 15 degrees to each side. A long
    // thin bar tilted 45 degrees from (3, 5) to (18, -10) in x and y runs
    // wholly outside the cone's +x side, while its world box, reaching
    // down to (3, -10), pokes into the cone.
    std::vector<std::unique_ptr<StubRenderable>> renderables;
    std::vector<SceneNode> nodes;
    std::vector<AABB> bounds;
    const float h = std::sqrt(0.5f);
    // The bar's half length 15 * h along (-h, h) is 7.5 in x and in y, which gives the ends (3, 5)
    // and (18, -10). The last caster is 10 below the light, where the cone is 2.7 wide, but 20 to
    // the side; at about 22.4 away it is still in range, so the cone must drop it.
    const struct
    {
        Vector3f centre;
        Vector3f axisX;
        Vector3f axisY;
        Vector3f extent;
    } casters[] = {
        {Vector3f(0, 0, -20), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)},
        {Vector3f(10.5f, -2.5f, -20), Vector3f(-h, h, 0), Vector3f(h, h, 0), Vector3f(15 * h, 0.05f, 0.05f)},
        {Vector3f(0, 0, -40), Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0.5f, 0.5f, 0.5f)},
    };
    for (const auto& c : casters)
    {
        // Allocated one by one, so the pointers held by the nodes survive growth of the vector.
        renderables.push_back(std::make_unique<StubRenderable>());
        RendererSceneRecord& record = renderables.back()->GetRecord();
        record.worldMatrix.SetPositionAndBasis(c.centre, c.axisX, c.axisY, Cross(c.axisX, c.axisY));
        record.localBounds = AABB(Vector3f(0, 0, 0), c.extent);
        nodes.push_back(CasterNode(renderables.back().get(), 1));
        bounds.push_back(TransformAABB(record.localBounds, record.worldMatrix));
    }
    SetNodes(nodes, bounds);
    // Guards the setup: if the world box missed the cone, the bar would be dropped without its
    // rotated local box being needed.
    ASSERT_TRUE(bounds[1].Contains(Vector3f(3.2f, -9.9f, -20)))
        << "a point 3.2 off the axis, where the cone is 5.3 wide";

    LightRenderData& spot = NewLight();
    spot.m_Range = 30.0f;
    // The angle here is half the cone's opening, 15 degrees, for a cotangent of about 3.73.
    spot.m_CotanHalfSpotAngle = 1.0f / std::tan(15.0f * 3.14159265f / 180.0f);
    AddLight(spot, kLightSpot, Vector3f(0, -1, 0), Vector3f(0, 10, -20));
    CullShadowCastersForLights(0, 1, m_Results);
    m_Results.SyncJobs();
    EXPECT_EQ(Casters(m_Results.shadowedLights[0]), std::vector<int32_t>{0});
    // The first caster's own minimum: the dropped ones must not widen the bounds.
    EXPECT_EQ(m_Results.shadowedLights[0].bounds.m_Min, Vector3f(-0.5f, -0.5f, -20.5f));
}
