// Shadow-caster culling with a camera's occlusion results: the light's
// workspace prepared from the camera's depth record and receivers, and the
// casters of each node group tested against it.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Occlusion/OcclusionDataLayout.h"
#include "Runtime/Occlusion/OcclusionDepthBuffer.h"
#include "Runtime/Occlusion/OcclusionQueryScope.h"
#include "Runtime/Occlusion/OcclusionShadowCulling.h"
#include "Runtime/Occlusion/OcclusionVisibility.h"
#include "Runtime/RenderLoops/ShadowCasterCulling.h"
#include "tests/Runtime/Occlusion/OcclusionTestSupport.h"

using namespace occlusiontest;

namespace
{
// Ownership through unique_ptr frees the workspace even when a failed ASSERT leaves the test
// early.
struct WorkspaceDeleter
{
    void operator()(ShadowCullingWorkspace* w) const { DestroyShadowCullingWorkspace(w); }
};
using WorkspacePtr = std::unique_ptr<ShadowCullingWorkspace, WorkspaceDeleter>;

// The memory label has to match the one CameraRecord passes when it creates the visibility.
struct VisibilityDeleter
{
    void operator()(OcclusionVisibility* v) const { DestroyOcclusionVisibility(v, true, kMemTempAlloc); }
};
using VisibilityPtr = std::unique_ptr<OcclusionVisibility, VisibilityDeleter>;

// The light depth of a distance t along the camera of CameraAlongZ.
float CameraDepth(float t)
{
    // The depth is not linear in t: 0.5 gives 0, 6 gives about 0.921, 10 gives about 0.955 and 100
    // gives 1. The two constants have to agree with the projection of CameraAlongZ, or the
    // recorded depth would mean another distance.
    const float n = 0.5f, f = 100.0f;
    return f / (f - n) * (1.0f - n / t);
}

// The four objects sit at x = -7.5, -2.5, 2.5 and 7.5, and object i has index i.
std::vector<uint8_t> FourObjects(OcclusionSceneDescription::LightForm form = OcclusionSceneDescription::kNoLight)
{
    OcclusionSceneDescription d;
    for (int32_t i = 0; i < 4; ++i)
        d.objects.push_back(UnitBox(-7.5f + 5.0f * float(i), i));
    d.lightForm = form;
    // Only this form fills in the light passes, 6 * 256 entries for each object. The other forms
    // leave them empty.
    if (form == OcclusionSceneDescription::kLightBits)
        for (size_t i = 0; i < d.objects.size(); ++i)
            d.objects[i].lightPasses.assign(6 * 256, i == 2 ? 0 : 1); // object 2 never passes
    return WriteOcclusionData(d);
}

// A camera at z = -9 looking along +z whose record holds `depth` over the
// whole screen.
struct CameraRecord
{
    // The record is filled by hand, so no occlusion query has to run before the shadow preparation
    // reads it.
    CameraRecord(const OcclusionDataHeader* data, float depth)
        : visibility(CreateOcclusionVisibility(data, nullptr, kMemTempAlloc))
    {
        OcclusionView view = CameraAlongZ(0.0f, 0.0f, -9.0f);
        OcclusionDepthRecord& r = *visibility->depthRecord;
        r.view = OcclusionViewState(view, 0.0f, 0, 1, 0);
        r.valid = true;
        // The depths point at the record's own storage. A test can set the pointer to null to act
        // as a camera without depths and later point it back, with the pixels intact.
        r.depths = r.depthData;
        std::fill(r.depthData, r.depthData + kOcclusionDepthPixels, depth);
        // This must stay the maximum of the pixels. As they are all equal, it is the fill value
        // itself.
        r.farthest = depth;
    }
    VisibilityPtr visibility;
};

// Zero or more means the point is on the kept side. For the plane (-1, 0, 0, 5), x = 4 gives 1 and
// x = 8 gives -3.
float PlaneValue(const float plane[4], const float p[3])
{
    return plane[0] * p[0] + plane[1] * p[1] + plane[2] * p[2] + plane[3];
}

// Zero is the value of a texel that no receiver or camera depth has reached, since what is drawn
// into the map raises it.
bool MapEmpty(const ShadowCullingWorkspace& ws)
{
    for (uint16_t v : ws.lightDepth)
        if (v != 0)
            return false;
    return true;
}
} // namespace

TEST(OcclusionShadows, SplitRangeSharesItemsInOrderInMultiples)
{
    struct Case
    {
        int32_t granularity, total;
        std::vector<int32_t> counts;
    };
    // In the first row, 100 items make 50 pairs; 50 = 6 * 8 + 2, so two parts get 9 pairs and four
    // get 8. In the second, 7 items make three whole pairs, and the odd item joins the last part
    // that has any, giving 2, 2, 3. An empty total gives every part a count of zero.
    const Case cases[] = {
        {2, 100, {18, 18, 16, 16, 16, 16}},
        {2, 7, {2, 2, 3, 0, 0, 0}},
        {1, 10, {2, 2, 2, 2, 1, 1}},
        {2, 0, {0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases)
        for (int32_t part = 0; part < 6; ++part)
            EXPECT_EQ(SplitRange(c.granularity, 6, part, c.total).count, c.counts[size_t(part)])
                << c.total << " part " << part;
    // The sweep includes totals smaller than the number of parts, where some parts must come out
    // empty.
    for (int32_t a = 1; a <= 2; ++a)
        for (int32_t total = 0; total <= 200; ++total)
            for (int32_t parts = 1; parts <= 16; ++parts)
            {
                std::vector<int32_t> seen(size_t(total), 0);
                int32_t next = 0;
                for (int32_t part = 0; part < parts; ++part)
                {
                    const SplitRangeResult r = SplitRange(a, parts, part, total);
                    ASSERT_GE(r.count, 0);
                    // The start of an empty part is left unchecked; only parts with items have to
                    // follow on from each other.
                    if (r.count == 0)
                        continue;
                    ASSERT_EQ(r.first, next) << a << " " << total << " in " << parts << " part " << part;
                    for (int32_t i = r.first; i < r.first + r.count; ++i)
                        ++seen[size_t(i)];
                    next = r.first + r.count;
                }
                // Together with the contiguity check, this shows that the parts cover the whole
                // range with no gap, overlap or lost remainder.
                ASSERT_EQ(next, total) << a << " " << total << " in " << parts;
                for (int32_t v : seen)
                    ASSERT_EQ(v, 1);
            }
}

TEST(OcclusionShadows, PreparationWithoutCameraDepthLeavesAnEmptyWorkspace)
{
    LoadedBlock loaded(FourObjects());
    ASSERT_NE(loaded.block, nullptr);
    CameraRecord camera(loaded.block, 0.5f);
    CullingSceneParams params;
    params.occlusionData = loaded.block;
    WorkspacePtr ws(CreateShadowCullingWorkspace());
    const float light[3] = {0.0f, -1.0f, 0.5f};
    // The record is still marked valid here, so the missing depths alone cause the result 7.
    camera.visibility->depthRecord->depths = nullptr;
    EXPECT_EQ(PrepareShadowCasterCulling(*ws, camera.visibility.get(), params, light, nullptr, 0), 7);
    // A preparation that gives up must leave every flag off, because the caster tests use the
    // flags to decide which data they may read.
    EXPECT_FALSE(ws->depthMapValid || ws->farPlaneValid || ws->objectBitsValid);
    EXPECT_TRUE(MapEmpty(*ws));
    // Boxes then pass: no planes, an unbounded volume, no map.
    const float min[3] = {30, 30, 30}, max[3] = {31, 31, 31};
    // The box lies far from the objects, yet it is kept: without camera information a caster must
    // not be dropped, as its shadow might be visible.
    EXPECT_TRUE(TestBoxAgainstShadowWorkspace(*ws, min, max));
    // The depths are put back and only the valid flag is off, which gives the same 7.
    camera.visibility->depthRecord->valid = false;
    camera.visibility->depthRecord->depths = camera.visibility->depthRecord->depthData;
    EXPECT_EQ(PrepareShadowCasterCulling(*ws, camera.visibility.get(), params, light, nullptr, 0), 7);
    // The record is still invalid at this point, so a result of 6 shows that missing occlusion
    // data is reported ahead of a bad record.
    params.occlusionData = nullptr;
    EXPECT_EQ(PrepareShadowCasterCulling(*ws, camera.visibility.get(), params, light, nullptr, 0), 6);
}

TEST(OcclusionShadows, TheShadowVolumeHoldsTheCutFrustumAndItsSweep)
{
    LoadedBlock loaded(FourObjects());
    ASSERT_NE(loaded.block, nullptr);
    const float t = 10.0f;
    // Every pixel has the depth of distance 10, so nothing visible lies beyond it and the frustum
    // can be cut at z = -9 + 10 = 1.
    CameraRecord camera(loaded.block, CameraDepth(t));
    CullingSceneParams params;
    params.occlusionData = loaded.block;
    WorkspacePtr ws(CreateShadowCullingWorkspace());
    // The directions run down, along the view, against it and at a slant. Several are not of unit
    // length, so the preparation may not rely on normalised input.
    const float lights[][3] = {{0, -1, 0}, {0, 0, 1}, {0, 0, -1}, {1, -1, 0.5f}, {-0.3f, -1, -2}, {2, 0.1f, 0}};
    for (const auto& light : lights)
    {
        ASSERT_EQ(PrepareShadowCasterCulling(*ws, camera.visibility.get(), params, light, nullptr, 0), 0);
        EXPECT_TRUE(ws->farPlaneValid);
        // Dividing by the length makes the sweep a distance in world units whatever the length of
        // the light vector.
        const float length = std::sqrt(light[0] * light[0] + light[1] * light[1] + light[2] * light[2]);
        const OcclusionViewState& volume = ws->shadowVolume;
        ASSERT_GT(volume.planeCount, 0);
        // The frustum's corners at the near distance and cut at t (90
        // degrees: |x|, |y| up to the distance along z).
        for (float along : {0.5f, t})
            for (float sx : {-1.0f, 1.0f})
                for (float sy : {-1.0f, 1.0f})
                    for (float sweep : {0.0f, 1.0f, 10.0f, 200.0f})
                    {
                        float p[3] = {sx * along, sy * along, -9.0f + along};
                        // Casters lie toward the light, so the sweep goes against its direction:
                        // for the light (0, -1, 0), a sweep of 10 raises y by 10.
                        for (int32_t k = 0; k < 3; ++k)
                            p[k] -= light[k] / length * sweep;
                        // Each of the 32 points per light has to be inside every plane. The small
                        // tolerance covers rounding, which grows with the sweep of 200.
                        for (int32_t i = 0; i < volume.planeCount; ++i)
                            EXPECT_GE(PlaneValue(volume.planes[i], p), -1e-3f)
                                << "light " << light[0] << "," << light[1] << "," << light[2] << " plane " << i
                                << " at " << along << " swept " << sweep;
                    }
        // Beyond the cut, where no sweep toward a light that does not shine
        // toward the camera reaches, is outside.
        const float beyond[3] = {0.0f, 0.0f, -9.0f + 2.0f * t};
        // One negative plane is enough to put the point outside the volume.
        bool outside = false;
        for (int32_t i = 0; i < volume.planeCount; ++i)
            outside |= PlaneValue(volume.planes[i], beyond) < 0.0f;
        // A light shining toward the camera is left out because its sweep can reach the point. For
        // (0, 0, -1), a sweep of 10 carries the cut at z = 1 exactly to z = 11, where the point
        // lies.
        if (light[2] >= 0.0f)
        {
            EXPECT_TRUE(outside) << light[0] << "," << light[1] << "," << light[2];
        }
    }
}

TEST(OcclusionShadows, TheLightMapHoldsEveryReceiverAndTheCameraDepths)
{
    LoadedBlock loaded(FourObjects());
    ASSERT_NE(loaded.block, nullptr);
    CullingSceneParams params;
    params.occlusionData = loaded.block;
    WorkspacePtr ws(CreateShadowCullingWorkspace());
    const float light[3] = {0.3f, -1.0f, 0.4f};
    {
        // Depths all 1.0 (the sky everywhere): nothing from the record.
        CameraRecord sky(loaded.block, 1.0f);
        // Sky at every pixel is no failure: the call returns 0 and the map is valid, merely empty.
        ASSERT_EQ(PrepareShadowCasterCulling(*ws, sky.visibility.get(), params, light, nullptr, 0), 0);
        EXPECT_TRUE(ws->depthMapValid);
        EXPECT_TRUE(MapEmpty(*ws));
        // A receiver entirely behind the light's near limit adds nothing.
        const float behindMin[3] = {-1e6f, -1e6f, -2.0f}, behindMax[3] = {1e6f, 1e6f, -0.5f};
        // The box is given in light space and spans the whole map in x and y, so only its z range,
        // which ends at -0.5, can keep it out.
        RasterizeLightBox(*ws, behindMin, behindMax);
        EXPECT_TRUE(MapEmpty(*ws));
    }
    CameraRecord camera(loaded.block, CameraDepth(6.0f));
    // Eighteen floats make three boxes, each as minimum x, y, z and then maximum. The count passed
    // below is in boxes, not floats.
    const std::vector<float> receivers = {-3, -1, -3, -1, 1, 3, 0.5f, -2, -1, 2.5f, 2, 1, -8, -3, -8, -6, -2, -7};
    ASSERT_EQ(PrepareShadowCasterCulling(*ws, camera.visibility.get(), params, light, receivers.data(), 3), 0);
    ASSERT_TRUE(ws->depthMapValid);
    EXPECT_FALSE(MapEmpty(*ws)) << "the camera's depths";
    for (size_t r = 0; r < receivers.size() / 6; ++r)
    {
        // The box's corners in light space, by the stored rows.
        float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
        for (int32_t corner = 0; corner < 8; ++corner)
        {
            float p[3];
            // Bit k of the corner number picks the minimum or maximum on axis k. Corner 5, binary
            // 101, takes the maximum x, the minimum y and the maximum z.
            for (int32_t k = 0; k < 3; ++k)
                p[k] = receivers[r * 6 + size_t((corner >> k) & 1) * 3 + size_t(k)];
            for (int32_t row = 0; row < 3; ++row)
            {
                const float* m = ws->lightMatrix + row * 4;
                // Three rows are enough and no division by w follows, as the light's mapping is
                // treated as affine.
                const float v = m[0] * p[0] + m[1] * p[1] + m[2] * p[2] + m[3];
                lo[row] = std::min(lo[row], v);
                hi[row] = std::max(hi[row], v);
            }
        }
        int32_t checked = 0;
        for (int32_t y = 0; y < 128; ++y)
            for (int32_t x = 0; x < 128; ++x)
            {
                // This is the texel's centre in the map's range of -1 to 1: column 0 lies at about
                // -0.992 and column 127 at about 0.992.
                const float cx = (float(x) + 0.5f) / 64.0f - 1.0f, cy = (float(y) + 0.5f) / 64.0f - 1.0f;
                // Only texels whose centre falls in the box's light-space rectangle are checked. A
                // box wholly behind the near limit is skipped, since it adds nothing to the map.
                if (cx < lo[0] || cx > hi[0] || cy < lo[1] || cy > hi[1] || hi[2] < 0.0f)
                    continue;
                ++checked;
                // The map has to hold at least the receiver's deepest point, clamped to 1 and
                // rounded down; a depth of 0.5 becomes 32767. It may hold more where another
                // receiver or the camera's depths lie deeper.
                ASSERT_GE(float(ws->lightDepth[y * 128 + x]), std::floor(std::min(hi[2], 1.0f) * 65534.0f))
                    << "receiver " << r << " at " << x << ", " << y;
            }
        // Without a covered texel the loop above would pass without having tested anything.
        EXPECT_GT(checked, 0) << "receiver " << r << " lies on the map";
    }
    EXPECT_TRUE(ws->objectBitsValid);
    // More static objects than the workspace has bits for: no bits.
    auto* words = reinterpret_cast<uint8_t*>(loaded.block);
    const uint32_t objects = kShadowWorkspaceObjectBits + 1;
    // The count is overwritten inside the loaded block, so this step has to stay last: the header
    // no longer matches the four objects.
    std::memcpy(words + occlusion::kHeaderStaticObjectCount, &objects, 4);
    ASSERT_EQ(PrepareShadowCasterCulling(*ws, camera.visibility.get(), params, light, nullptr, 0), 0);
    // Too many objects do not fail the preparation. It still returns 0 and only the object bits
    // are marked unusable.
    EXPECT_FALSE(ws->objectBitsValid);
}

TEST(OcclusionShadows, ALightAlongTheViewAxisTakesThePerpendicularBasis)
{
    float m[16];
    const OcclusionView view = CameraAlongZ(1.0f, 2.0f, 3.0f);
    std::copy(view.worldToClip, view.worldToClip + 16, m);
    // The second light has length 3, so the comparison with a unit direction below also covers
    // normalisation.
    const float lights[2][3] = {{0, 0, 1}, {0, 0, -3}};
    for (const float* light : lights)
    {
        float rotation[16], basis[16];
        LightRotation(rotation, m, light);
        const float unit[3] = {0.0f, 0.0f, light[2] > 0.0f ? 1.0f : -1.0f};
        PerpendicularBasis(basis, unit);
        for (int32_t i = 0; i < 16; ++i)
            EXPECT_FLOAT_EQ(rotation[i], basis[i]) << i;
        // Rows orthonormal, the third the light's direction.
        for (int32_t a = 0; a < 3; ++a)
            for (int32_t b = 0; b < 3; ++b)
            {
                const float dot = basis[a * 4] * basis[b * 4] + basis[a * 4 + 1] * basis[b * 4 + 1] +
                                  basis[a * 4 + 2] * basis[b * 4 + 2];
                // A row with itself gives 1 and two different rows give 0.
                EXPECT_NEAR(dot, a == b ? 1.0f : 0.0f, 1e-6f);
            }
        // Element 10 is the z of the third row. As that row has unit length and the light has no x
        // or y, checking z settles the whole row.
        EXPECT_FLOAT_EQ(basis[10], unit[2]);
    }
}

TEST(OcclusionShadows, StaticCastersTakeTheFastPathOnlyWhenSeenInFrontOfTheFarPlane)
{
    LoadedBlock loaded(FourObjects(OcclusionSceneDescription::kLightBits));
    ASSERT_NE(loaded.block, nullptr);
    WorkspacePtr ws(CreateShadowCullingWorkspace());
    // Light space: a tenth of the world, light along +z; the far plane keeps
    // x <= 5; objects 0, 2 and 3 seen (3 lies behind the far plane, 2 fails
    // every light direction).
    for (int32_t i = 0; i < 16; ++i)
        ws->lightMatrix[i] = (i % 5 == 0) ? (i == 15 ? 1.0f : 0.1f) : 0.0f;
    // Element 11 is the offset of the z row, so light z is 0.1 * z + 0.5: world z from -5 to 5
    // fills the depth range 0 to 1.
    ws->lightMatrix[11] = 0.5f;
    ws->lightVector[2] = 1.0f;
    ws->farPlaneValid = true;
    // The plane's value is 5 - x, so object 0 at -7.5 gives 12.5 and object 3 at 7.5 gives -2.5,
    // which is behind it.
    const float far[4] = {-1.0f, 0.0f, 0.0f, 5.0f};
    std::copy(far, far + 4, ws->farPlane);
    ws->objectBitsValid = true;
    // The lowest bit is object 0, so bits 0, 2 and 3 are set and object 1 counts as not seen.
    ws->ObjectBits()[0] = 0b1101;
    CullingSceneParams params;
    params.occlusionData = loaded.block;
    std::vector<int32_t> indices(4, -1);
    CullingVisibleList list{indices.data(), 0, 4};
    // The job keeps pointers to params, the workspace and the list. Changing those in place
    // between calls is enough to set up the next case.
    OcclusionShadowCasterJob job;
    job.params = &params;
    job.workspace = ws.get();
    job.nodeGroup = kCullingStaticNodes;
    job.entries = &list;
    struct Case
    {
        bool mapValid;
        uint16_t mapValue;
        int32_t capacity;
        std::vector<int32_t> casters;
    };
    // In the first case object 0 is kept without the map. Object 1 is unseen and object 3 is
    // behind the plane, so both need the map, where a value of 0 rejects them. Filling the map
    // with 40000 lets both through, and object 2 still fails on the light direction.
    const Case cases[] = {
        {true, 0, 4, {0}},          // nothing deeper anywhere: only the seen one in front
        {true, 40000, 4, {0, 1, 3}}, // deeper everywhere: every one passing the light direction
        {false, 0, 4, {0, 1, 3}},    // no map: the planes and light direction alone
        {true, 40000, 1, {0}},       // overflow: the first capacity survivors
    };
    for (const Case& c : cases)
    {
        ws->depthMapValid = c.mapValid;
        std::fill(std::begin(ws->lightDepth), std::end(ws->lightDepth), c.mapValue);
        // Clearing to -1 keeps indices of the previous case from passing as results of this one.
        std::fill(indices.begin(), indices.end(), -1);
        // The capacity under test goes in through the range, while the list always has room for
        // four. The return value tells how many entries were written.
        const int32_t kept = CullShadowCasters(job, OcclusionIndexRange{0, c.capacity, 1}, 0);
        EXPECT_EQ(std::vector<int32_t>(indices.begin(), indices.begin() + kept), c.casters)
            << c.mapValid << " " << c.mapValue << " " << c.capacity;
    }
    // A range index equal to the range count: 3, nothing written.
    {
        // The query is built inside this aligned block, so the block has to outlive every use of
        // it and is freed last.
        void* block = ORVEX_MALLOC_ALIGNED(kMemTempAlloc, kOcclusionQueryBlockSize, 16);
        OcclusionQuery* query = CreateOcclusionQuery(block, loaded.block);
        std::fill(indices.begin(), indices.end(), -1);
        OcclusionIndexList out{indices.data(), 4, 0};
        // Range indices run from 0 to the count minus one, so index 2 of 2 is just past the end
        // and must be refused before the list is touched.
        EXPECT_EQ(CullStaticShadowCasters(*query, *ws, out, 2, 2), 3);
        EXPECT_EQ(out.count, 0);
        EXPECT_EQ(indices[0], -1);
        ORVEX_FREE(kMemTempAlloc, block);
    }
    // An unbound query gives no static casters.
    params.occlusionData = nullptr;
    // The job points at params, so the null set above reaches it without rebuilding the job.
    EXPECT_EQ(CullShadowCasters(job, OcclusionIndexRange{0, 4, 1}, 0), 0);
}

TEST(OcclusionShadows, BoxesOfTheOtherGroupsTestThePlanesAndTheMap)
{
    WorkspacePtr ws(CreateShadowCullingWorkspace());
    for (int32_t i = 0; i < 16; ++i)
        ws->lightMatrix[i] = (i % 5 == 0) ? (i == 15 ? 1.0f : 0.1f) : 0.0f;
    ws->lightMatrix[11] = 0.5f;
    // One shadow-volume plane keeping x <= 5.
    const float plane[1][4] = {{-1.0f, 0.0f, 0.0f, 5.0f}};
    // The count and the order have to be set along with the plane itself, since the order entry
    // names the slot in planes to test.
    ws->shadowVolume.planeCount = 1;
    ws->shadowVolume.planeOrder[0] = 0;
    std::copy(plane[0], plane[0] + 4, ws->shadowVolume.planes[0]);
    const AABB boxes[3] = {AABB(Vector3f(0, 0, 0), Vector3f(1, 1, 1)), AABB(Vector3f(8, 0, 0), Vector3f(1, 1, 1)),
                           AABB(Vector3f(-4, 0, 0), Vector3f(1, 1, 1))};
    CullingSceneParams params;
    // The set filled here has to be the one that nodeGroup names below. The boxes are only pointed
    // to, so they must outlive the job.
    params.nodeSets[1].bounds = boxes;
    params.nodeSets[1].count = 3;
    std::vector<int32_t> indices(3, -1);
    CullingVisibleList list{indices.data(), 0, 3};
    OcclusionShadowCasterJob job;
    job.params = &params;
    job.workspace = ws.get();
    job.nodeGroup = 1;
    job.entries = &list;
    // Without a map: the planes alone.
    ws->depthMapValid = false;
    // Box 1 reaches down to x = 7, where the plane gives 5 - 7 = -2, so it is wholly outside.
    // Boxes 0 and 2 lie inside.
    ASSERT_EQ(CullShadowCasters(job, OcclusionIndexRange{0, 3, 1}, 0), 2);
    EXPECT_EQ(indices[0], 0);
    EXPECT_EQ(indices[1], 2);
    // With a map deeper only over box 2's rectangle (light x -0.5..-0.3).
    ws->depthMapValid = true;
    std::fill(std::begin(ws->lightDepth), std::end(ws->lightDepth), uint16_t(0));
    // Columns 30 to 44 have centres from about -0.523 to -0.305, which covers box 2. Box 0 spans
    // light x -0.1 to 0.1, around columns 57 to 70, and finds only zeros there.
    for (int32_t y = 0; y < 128; ++y)
        for (int32_t x = 30; x < 45; ++x)
            ws->lightDepth[y * 128 + x] = 60000;
    // Box 2 starts at light depth 0.4, about 26214 in map units, so 60000 is deeper and it is
    // kept. Box 0 passes the plane but has nothing behind it.
    ASSERT_EQ(CullShadowCasters(job, OcclusionIndexRange{0, 3, 1}, 0), 1);
    EXPECT_EQ(indices[0], 2);
    // A box whose light coordinates are not finite tests the whole map.
    ws->lightMatrix[0] = std::nanf("");
    // Box 0 was rejected a moment ago. With its light x no longer a number, the search covers the
    // whole map, meets the deep columns and keeps the box.
    ASSERT_EQ(CullShadowCasters(job, OcclusionIndexRange{0, 1, 1}, 0), 1);
}
