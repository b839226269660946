// Shadow projections: the cleared matrices (reversed depth), cube faces,
// spot and cascade projections on records built without a scene, the atlas
// tiles, the per-caster cascade masks of close and stable fit, and the job
// run through the job system.

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/RenderLoops/ShadowMapSetup.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"

namespace
{
using shadowtest::AddRange;

// Builds shadow job records by hand and checks what the shadow set-up makes of them. A case calls
// MakeJob for a light and a record, adds casters as queue nodes (AddNode) or as ready ranges
// (AddRange), runs the collection, the projections or the whole job, and reads the results from
// the record. One record and one light exist at a time: MakeJob overwrites both pointers without
// releasing the old ones, so a loop must call Drop before its next case, while TearDown drops the
// last one.
class ShadowProjectionTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The job system brackets the engine: it starts before the base set-up, and TearDown stops
        // it after the base tear-down.
        CreateJobSystem("Shadow Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
    }
    void TearDown() override
    {
        // Goes first because the record's queue nodes point at material data that names the
        // shaders destroyed next. After a loop that dropped its last record, this second call
        // skips the job branch.
        Drop();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }
    // Releases the record and the light, for the next case.
    void Drop()
    {
        if (m_Job != nullptr)
        {
            // The slots are the test's own, not references of the queue.
            for (int32_t i = 0; i < m_Job->casterQueue.GetNodeCount(); ++i)
                m_Job->casterQueue.GetNodes()[i].materials = nullptr;
            // The record was constructed around m_Light, so it is released before the light.
            m_Job->Release();
        }
        ReleaseLightRenderData(m_Light);
        m_Job = nullptr;
        m_Light = nullptr;
    }

    // A record of `type` with the fixture camera, quality settings of
    // `cascades` and `projection`, and a 1024 x 1024 map (half height for two
    // cascades, as the set-up makes it).
    ShadowJobData& MakeJob(int32_t type, int32_t cascades, int32_t projection, const Vector3f& position,
                           const Quaternionf& rotation, bool reversedZ = false)
    {
        // Replaces the pointers left by an earlier case, hence the Drop at the end of each loop
        // body.
        m_Light = shadowtest::MakeLight(type, position, rotation);
        // The expected far distances in the cube and spot tests follow from this range of 12.
        m_Light->m_Range = 12.0f;
        // The cotangent is written directly for a half angle of 20 degrees, about 2.747, so it
        // does not depend on the light's spot angle field.
        m_Light->m_CotanHalfSpotAngle = 1.0f / std::tan(20.0f * 3.14159265f / 180.0f);
        m_Job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, m_Light,
                                  MinMaxAABB(Vector3f(-60, -1, -60), Vector3f(60, 1, 60)));
        shadowtest::MakeCameraInput(shadowtest::CameraSetup(), m_Job->cullingInput);
        QualitySetting quality;
        quality.shadowCascades = cascades;
        quality.shadowProjection = projection;
        // The camera input is filled before this call, and the map size and depth direction are
        // assigned after it, so those stand whatever the settings chose.
        InitShadowJobSettings(*m_Job, quality, true);
        m_Job->width = 1024;
        // With two cascades the half height keeps the tiles square: 1024 x 512 splits into two
        // tiles of 512 x 512.
        m_Job->height = cascades == 2 ? 512 : 1024;
        m_Job->reversedZ = reversedZ;
        // Runs last, after the range and the cotangent have been written to the light.
        shadowtest::TakeLightValues(*m_Job);
        return *m_Job;
    }

    // A shader of one sub-shader whose second pass casts shadows (or none
    // with `casts` false).
    Shader* MakeShader(bool casts)
    {
        Shader* shader = static_cast<Shader*>(
            Object::Produce(&Shader::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // Registered here so that TearDown destroys the shader after the record is gone.
        m_Objects.push_back(shader);
        RuntimeShader* runtime = ORVEX_NEW(RuntimeShader, kMemShader);
        SubShader* subShader = ORVEX_NEW(SubShader, kMemShader);
        // An ordinary pass comes first so that the caster pass has index 1; a collector that just
        // took pass 0 would fail the passIndex check.
        subShader->AddPass(ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal));
        subShader->AddPass(ORVEX_NEW(ShaderPass, kMemShader, kPassTypeNormal));
        subShader->castsShadows = casts;
        // The flag and the index agree: a shader that casts nothing carries -1 in place of a pass.
        subShader->shadowCasterPass = casts ? 1 : -1;
        runtime->AddSubShader(subShader);
        shader->SetRuntimeShader(runtime);
        return shader;
    }
    MaterialSharedData* MakeMaterial(Shader* shader)
    {
        // A deque keeps earlier elements in place when it grows at the end, so the returned
        // pointer stays valid as more materials are made. The shader may be null, which gives a
        // slot that has a material but nothing to draw with.
        MaterialSharedData& material = m_Materials.emplace_back();
        material.shader = shader;
        return &material;
    }
    // A caster node at `centre` with these slots; static batches give the
    // first submesh and count.
    void AddNode(const Vector3f& centre, std::vector<MaterialSharedData*> slots, uint16_t firstSubMesh = 0,
                 uint16_t subMeshCount = 0)
    {
        // The slot list must outlive the call because the node keeps a raw pointer into it.
        // Growing the deque does not move the lists already stored.
        std::vector<RenderNodeMaterial>& pairs = m_Slots.emplace_back();
        for (MaterialSharedData* material : slots)
            pairs.push_back({material, -1});
        RenderNode node;
        node.sceneRecord.worldBounds = AABB(centre, Vector3f(1, 1, 1));
        node.sceneRecord.staticBatchFirstSubMesh = firstSubMesh;
        node.sceneRecord.staticBatchSubMeshCount = subMeshCount;
        node.materialCount = int32_t(pairs.size());
        // Taken after the list is complete, since a push_back could move its storage and leave the
        // pointer dangling.
        node.materials = pairs.data();
        m_Job->casterQueue.AddNode(node);
    }

    LightRenderData* m_Light = nullptr;
    ShadowJobData* m_Job = nullptr;
    std::vector<Object*> m_Objects;
    std::deque<MaterialSharedData> m_Materials;
    std::deque<std::vector<RenderNodeMaterial>> m_Slots;
};

// Checks two separate results of the collection: which slots become entries, and which casters
// shape the box. A directional light still gets a range for the caster outside the view, but that
// caster widens the box only when no caster is in view.
TEST_F(ShadowProjectionTest, CollectedCastersAndTheBoxTheyFit)
{
    // Together with a null material these give the slot kinds a collector meets: a usable one, a
    // shader without a caster pass, and a material without a shader.
    MaterialSharedData* casting = MakeMaterial(MakeShader(true));
    MaterialSharedData* silent = MakeMaterial(MakeShader(false));
    MaterialSharedData* shaderless = MakeMaterial(nullptr);
    // The fixture camera looks along about -z from (1, 2, -10).
    const Vector3f inView(-2, 2, -20);
    // The camera stands at z = -10 and looks towards -z, so z = 30 is behind it.
    const Vector3f outside(50, 2, 30);
    const struct
    {
        int32_t type;
        bool withInView;
        Vector3f expectedMin, expectedMax;
    } cases[] = {
        // Directional: the casters in view; none in view: all of them.
        {kLightDirectional, true, inView - Vector3f(1, 1, 1), inView + Vector3f(1, 1, 1)},
        {kLightDirectional, false, outside - Vector3f(1, 1, 1), outside + Vector3f(1, 1, 1)},
        // Local lights always fit every caster.
        {kLightSpot, true, inView - Vector3f(1, 1, 1), outside + Vector3f(1, 1, 1)},
    };
    for (const auto& c : cases)
    {
        ShadowJobData& job = MakeJob(c.type, 1, 0, Vector3f(0, 0, 0), Quaternionf::Identity());
        if (c.withInView)
            AddNode(inView, {casting, silent, shaderless, nullptr});
        // Added after the caster in view, so its range is the last one; the node after it has just
        // a silent slot and yields no range.
        AddNode(outside, {casting, casting, casting}, 3, 2);
        AddNode(outside, {silent});
        CollectShadowCasters(job);
        ASSERT_EQ(job.ranges.size(), c.withInView ? 2u : 1u);
        EXPECT_EQ(job.casterBounds.m_Min, c.expectedMin);
        // For the spot light the box spans both casters, from (-3, 1, -21) to (51, 3, 31).
        EXPECT_EQ(job.casterBounds.m_Max, c.expectedMax);
        // The static batch's slots past its count share its last submesh.
        const ShadowCasterRange& batch = job.ranges.back();
        ASSERT_EQ(batch.endEntry - batch.firstEntry, 3);
        // The submesh is the first one plus the slot index, held at count - 1: with first 3 and
        // count 2, slots 0, 1 and 2 give 3, 4 and 4.
        const int32_t expectedSubMeshes[] = {3, 4, 4};
        for (int32_t k = 0; k < 3; ++k)
        {
            const ShadowCasterEntry& entry = job.entries[batch.firstEntry + k];
            EXPECT_EQ(entry.subMeshIndex, expectedSubMeshes[k]);
            EXPECT_EQ(entry.passIndex, 1);
            EXPECT_EQ(entry.shader, casting->shader);
        }
        if (c.withInView)
        {
            // Of this node's four slots just the first survives; the silent, shaderless and null
            // ones leave no entry.
            EXPECT_EQ(job.ranges[0].endEntry - job.ranges[0].firstEntry, 1);
            EXPECT_EQ(job.ranges[0].nodeIndex, 0);
        }
        Drop();
    }
}

// Runs the job on a worker with nothing in the queue, so the matrices seen afterwards are the
// cleared ones.
TEST_F(ShadowProjectionTest, ClearedMatricesCarryReversedDepthAndStayWithoutCasters)
{
    for (const bool reversed : {false, true})
    {
        ShadowJobData& job = MakeJob(kLightSpot, 1, 0, Vector3f(0, 5, 0), Quaternionf::Identity(), reversed);
        // The job itself: an empty caster queue gives no ranges.
        JobFence fence;
        ScheduleJob(fence, CullShadowCastersJob, &job);
        // The record may be read or dropped only after this wait, as the job writes to it from
        // another thread.
        SyncFence(fence);
        EXPECT_TRUE(job.ranges.empty());
        for (const Matrix4x4f& m : job.worldToShadow)
            for (int32_t r = 0; r < 4; ++r)
                for (int32_t c = 0; c < 4; ++c)
                    EXPECT_EQ(m.Get(r, c), reversed && r == 2 && c == 3 ? 1.0f : 0.0f) << r << c;
        Drop();
    }
}

TEST_F(ShadowProjectionTest, CubeFacesLookAlongTheirTableDirections)
{
    // A position away from the origin makes the check cover the translation in the face views as
    // well as their rotation.
    const Vector3f position(3.0f, -2.0f, 5.0f);
    ShadowJobData& job = MakeJob(kLightPoint, 1, 0, position, Quaternionf::Identity());
    const AABB box(Vector3f(4, -2, 5), Vector3f(0.5f, 0.5f, 0.5f));
    AddRange(job, box);
    CalculateShadowProjections(job);
    const Vector3f directions[6] = {Vector3f(1, 0, 0),  Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                    Vector3f(0, -1, 0), Vector3f(0, 0, 1),  Vector3f(0, 0, -1)};
    for (int32_t f = 0; f < 6; ++f)
    {
        EXPECT_EQ(job.faceDirection[f], directions[f]) << f;
        // Two units along the face direction lie straight ahead in view space.
        const Vector3f view = job.faceView[f].MultiplyPoint3(position + directions[f] * 2.0f);
        EXPECT_NEAR(view.x, 0.0f, 1e-5f) << f;
        EXPECT_NEAR(view.y, 0.0f, 1e-5f) << f;
        EXPECT_NEAR(view.z, -2.0f, 1e-5f) << f;
        // near = max(0.2, min(0.12, 0.1)), far = 12 x 1.01.
        const Matrix4x4f& p = job.faceProjection[f];
        // Recovers the planes from the depth row. With near 0.2 and far 12.12, element (2,2) is
        // about -1.0336 and (2,3) about -0.4067, and -0.4067 / -2.0336 gives 0.2.
        EXPECT_NEAR(p.Get(2, 3) / (p.Get(2, 2) - 1.0f), 0.2f, 1e-4f);
        // Here the divisor is close to zero, about -0.034, which magnifies rounding; the tolerance
        // is therefore wider than for the near plane.
        EXPECT_NEAR(p.Get(2, 3) / (p.Get(2, 2) + 1.0f), 12.12f, 1e-2f);
    }
}

TEST_F(ShadowProjectionTest, SpotMatrixMapsTheAxisToTheMapCentreWithEitherDepthRange)
{
    for (const bool reversed : {false, true})
    {
        const Vector3f position(2.0f, 6.0f, -3.0f);
        ShadowJobData& job = MakeJob(kLightSpot, 1, 0, position, shadowtest::YawPitch(30.0f, 70.0f), reversed);
        const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
        AddRange(job, box);
        CalculateShadowProjections(job);
        const Vector3f forward = m_Light->m_LocalToWorld.GetAxisZ();
        // Applies all four rows and divides by w, which a perspective matrix needs before its
        // result can be read as map coordinates and depth.
        const auto project = [&](const Vector3f& p)
        {
            const Matrix4x4f& m = job.worldToShadow[0];
            float v[4];
            for (int32_t r = 0; r < 4; ++r)
                v[r] = m.Get(r, 0) * p.x + m.Get(r, 1) * p.y + m.Get(r, 2) * p.z + m.Get(r, 3);
            return Vector3f(v[0] / v[3], v[1] / v[3], v[2] / v[3]);
        };
        const Vector3f nearPoint = project(position + forward * 0.2f);
        // The far plane of the spot is the range itself. A plane at 12.12, as on the cube faces,
        // would give a depth near 0.9998 here and miss the tolerance of 1e-4.
        const Vector3f farPoint = project(position + forward * 12.0f);
        // Map coordinates run from 0 to 1, so a point on the light's axis belongs at 0.5 in both
        // directions.
        EXPECT_NEAR(nearPoint.x, 0.5f, 1e-5f);
        EXPECT_NEAR(nearPoint.y, 0.5f, 1e-5f);
        EXPECT_NEAR(nearPoint.z, reversed ? 1.0f : 0.0f, 1e-4f);
        EXPECT_NEAR(farPoint.z, reversed ? 0.0f : 1.0f, 1e-4f);
        Drop();
    }
}

TEST_F(ShadowProjectionTest, CascadeAtlasTilesAndSpheres)
{
    const struct
    {
        // Tile sizes follow from the map of MakeJob: four cascades halve 1024 both ways, while two
        // halve just the width because the height is already 512.
        int32_t cascades;
        int32_t tilesX, tilesY, tileWidth, tileHeight;
    } cases[] = {{1, 1, 1, 1024, 1024}, {2, 2, 1, 512, 512}, {4, 2, 2, 512, 512}};
    for (const auto& c : cases)
    {
        for (const int32_t projection : {0, 1})
        {
            ShadowJobData& job =
                MakeJob(kLightDirectional, c.cascades, projection, Vector3f(0, 0, 0), shadowtest::YawPitch(-30, 50));
            const AABB box(Vector3f(0, 0, 10), Vector3f(20, 1, 20));
            AddRange(job, box);
            CalculateShadowProjections(job);
            EXPECT_EQ(job.tilesX, c.tilesX);
            EXPECT_EQ(job.tilesY, c.tilesY);
            EXPECT_EQ(job.tileWidth, c.tileWidth);
            EXPECT_EQ(job.tileHeight, c.tileHeight);
            EXPECT_EQ(job.cascadeCounter, c.cascades);
            for (int32_t k = 0; k < 4; ++k)
            {
                if (k >= c.cascades)
                {
                    // The w component holds a squared radius, so minus infinity makes an unused
                    // sphere one that no squared distance can fall inside.
                    EXPECT_EQ(job.cascadeSpheres[k].w, -INFINITY);
                    continue;
                }
                ASSERT_TRUE(job.cascades[k].valid) << c.cascades << " " << k;
                // The centre of a cascade's light box lands in the middle
                // of its own tile.
                const ShadowCascadeInfo& cascade = job.cascades[k];
                // The far plane lies 2.3 half depths from the eye and the box centre 1.2, so a far
                // plane of 23 means a half depth of 10 and a centre 12 units ahead.
                const float depth = cascade.farPlane / 2.3f * 1.2f;
                const Vector3f centre = cascade.lightToWorld.GetPosition() + m_Light->m_LocalToWorld.GetAxisZ() * depth;
                const Vector3f uv = job.worldToShadow[k].MultiplyPoint3(centre);
                // Tiles fill row by row: in the 2 x 2 atlas cascade 1 is centred on (0.75, 0.25)
                // and cascade 3 on (0.75, 0.75).
                EXPECT_NEAR(uv.x, (float(k % c.tilesX) + 0.5f) / float(c.tilesX), 1e-4f);
                EXPECT_NEAR(uv.y, (float(k / c.tilesX) + 0.5f) / float(c.tilesY), 1e-4f);
                if (projection == 1)
                {
                    EXPECT_NEAR(job.cascadeSpheres[k].w, cascade.sphereRadius * cascade.sphereRadius, 1e-3f);
                }
                if (k > 0)
                {
                    // Equal near splits are accepted; the order must just not go backwards.
                    EXPECT_GE(cascade.splitNear, job.cascades[k - 1].splitNear);
                }
            }
            Drop();
        }
    }
}

TEST_F(ShadowProjectionTest, CasterMasksOfCloseAndStableFit)
{
    // A caster beside the view (x far out) and one in front of the camera.
    const AABB aside(Vector3f(500, 0, 0), Vector3f(1, 1, 1));
    // In front of the camera and inside its shadowed depth, so some cascade has to keep it.
    const AABB ahead(Vector3f(-2, 0, -19), Vector3f(1, 1, 1));
    const struct
    {
        int32_t cascades;
        int32_t projection;
        // Bit k stands for cascade k, so 1 means kept in the single cascade and 0 means dropped
        // from all of them.
        uint32_t asideMask;
    } cases[] = {
        // Close fit with one cascade keeps every mask; stable fit tests the circle.
        {1, 0, 1u},
        {1, 1, 0u},
        {4, 1, 0u},
    };
    for (const auto& c : cases)
    {
        ShadowJobData& job =
            MakeJob(kLightDirectional, c.cascades, c.projection, Vector3f(0, 0, 0), shadowtest::YawPitch(0, 90));
        AddRange(job, aside);
        AddRange(job, ahead);
        CalculateShadowProjections(job);
        // The ranges keep the order in which they were added: the far caster is 0 and the one
        // ahead is 1.
        EXPECT_EQ(job.ranges[0].passMask, c.asideMask) << c.cascades << " " << c.projection;
        EXPECT_NE(job.ranges[1].passMask, 0u) << c.cascades << " " << c.projection;
        Drop();
    }
}

// Breaks the record after MakeJob has filled it: a view without depth, a shadow distance that is
// not a number, and a map without pixels.
TEST_F(ShadowProjectionTest, DegenerateInputGivesInvalidCascadesNotNaN)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    ShadowJobData& job = MakeJob(kLightDirectional, 4, 1, Vector3f(0, 0, 0), shadowtest::YawPitch(0, 50));
    job.cullingInput.projectionFar = job.cullingInput.projectionNear;
    job.cullingInput.shadowDistance = nan;
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    AddRange(job, box);
    job.width = job.height = 0;
    CalculateShadowProjections(job);
    for (int32_t k = 0; k < 4; ++k)
    {
        EXPECT_FALSE(job.cascades[k].valid);
        // A cleared matrix has 0 in this corner. The comparison also rules out NaN, which equals
        // nothing.
        EXPECT_EQ(job.worldToShadow[k].Get(3, 3), 0.0f);
    }
}
} // namespace
