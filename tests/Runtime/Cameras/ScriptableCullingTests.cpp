// Culling from scripts: the parameters a camera hands out (none for a camera
// that cannot render), the refusals of bad planes and cameras, a culling
// with shadowed lights read back as script records, the caster bounds and
// the spot, cube-face and directional shadow set-ups with their refusals,
// the cascade splits, the probe sort orders and the light index buffer
// check.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Cameras/ScriptableCulling.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Renderers/MeshRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "tests/Support/LogCapture.h"

using cameraloop::CameraLoopFixture;

namespace
{
// Runs the culling calls offered to scripts on a small scene and checks their results, their
// refusals and what a refusal leaves in the outputs. CullScene builds a caster and three shadowed
// lights, culls with the camera's parameters, waits for the jobs and keeps the results in
// m_Results, which FindLight reads and TearDown deletes. Tests look a light up by type, since no
// order of the visible lights is assumed, and pass its index to the bounds and shadow calls. The
// probe and light index tests skip the scene and fill a CullResults by hand.
class ScriptableCullingTest : public CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        UseHDRAndMSAA();
        // Shadow settings must be in place before a test culls, because the caster bounds and
        // shadow set-ups need lights that cast.
        m_Quality->m_QualitySettings[0].shadows = 2;
        m_Quality->m_QualitySettings[0].shadowDistance = 50.0f;
    }
    void TearDown() override
    {
        // Stays null in tests that never call CullScene. The results are deleted before the
        // materials and scene objects they were made from.
        if (m_Results != nullptr)
            ORVEX_DELETE(m_Results, kMemTempJobAlloc);
        // The default material the node preparation makes.
        std::vector<Object*> materials;
        // The materials are gathered into a list first, so none is destroyed while the search is
        // still running.
        Object::FindObjectsOfType(Material::GetTypeStatic(), materials);
        for (Object* material : materials)
            DestroyAndFreeObject(material);
        CameraLoopFixture::TearDown();
    }
    GameObject& Make(const char* name, std::initializer_list<const char*> components, const Vector3f& position)
    {
        // Copied into a vector because the class list must end in a null pointer, which an
        // initializer list cannot have appended.
        std::vector<const char*> classes(components);
        classes.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString(name), classes.data());
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return *gameObject;
    }
    Light& MakeLight(const char* name, int32_t type, const Vector3f& position)
    {
        Light& light =
            *static_cast<Light*>(Make(name, {"Light"}, position).QueryComponentByType(Light::GetTypeStatic()));
        light.SetType(type);
        // With range 5 the lamp at z 10 sits inside the caster's box, and the spot at z 7 is 2.5
        // away from its front face at z 9.5, so both reach it.
        light.SetRange(5.0f);
        light.SetShadows(1);
        return light;
    }
    // A box caster 10 in front of the camera, three lights that reach it
    // and a culling of it from script parameters.
    CullResults& CullScene(Camera& camera)
    {
        MeshRenderer& renderer = *static_cast<MeshRenderer*>(
            Make("Caster", {"MeshRenderer"}, Vector3f(0, 0, 10)).QueryComponentByType(MeshRenderer::GetTypeStatic()));
        // No mesh is assigned here, so the box is written straight into the renderer scene. Centre
        // 10 and half size 0.5 cover z 9.5 to 10.5.
        GetRendererScene().GetBoundingBox(renderer.GetSceneHandle()) =
            AABB(Vector3f(0, 0, 10), Vector3f(0.5f, 0.5f, 0.5f));
        MakeLight("Sun", kLightDirectional, Vector3f(0, 0, 0));
        MakeLight("Lamp", kLightPoint, Vector3f(0, 0, 10));
        MakeLight("Spot", kLightSpot, Vector3f(0, 0, 7));
        ScriptCullingParameters parameters;
        EXPECT_TRUE(GetCullingParameters(camera, parameters));
        // The fixture owns the results from here on. A second call within one test would lose the
        // first pointer.
        m_Results = CullFromScript(parameters);
        EXPECT_NE(m_Results, nullptr);
        // The culling jobs have to finish before visible lights or casters are read.
        m_Results->SyncJobs();
        return *m_Results;
    }
    int32_t FindLight(int32_t type) const
    {
        // Returns the first match, or -1 when no such light is visible, which callers catch with
        // ASSERT_GE before using the index.
        for (int32_t i = 0; i < GetVisibleLightCount(*m_Results); ++i)
            if (GetVisibleLight(*m_Results, i).lightType == type)
                return i;
        return -1;
    }
    static bool IsIdentity(const Matrix4x4f& m)
    {
        // Relies on the default constructor giving the identity. Entries are compared exactly,
        // since a reset writes these values and does not compute them.
        const Matrix4x4f identity;
        for (int32_t i = 0; i < 16; ++i)
            if (m[i] != identity[i])
                return false;
        return true;
    }
    // Describes the outputs after a refusal: identity matrices, no planes and a sphere radius of
    // minus infinity. The shadow test reuses the same variables from call to call, so values left
    // over from an earlier success would be caught here.
    static void ExpectReset(const Matrix4x4f& view, const Matrix4x4f& projection, const ShadowSplitData& split)
    {
        EXPECT_TRUE(IsIdentity(view));
        EXPECT_TRUE(IsIdentity(projection));
        EXPECT_EQ(split.cullingPlaneCount, 0);
        EXPECT_EQ(split.cullingSphere.w, -std::numeric_limits<float>::infinity());
    }

    CullResults* m_Results = nullptr;
};
} // namespace

TEST_F(ScriptableCullingTest, ACameraHandsOutItsParametersUnlessItCannotRender)
{
    Camera& camera = MakeCamera();
    ScriptCullingParameters parameters;
    EXPECT_TRUE(GetCullingParameters(camera, parameters));
    EXPECT_EQ(parameters.scene.cullingPlaneCount, 6);
    EXPECT_EQ(parameters.shadowDistance, camera.GetSettings().farClip);
    EXPECT_EQ(parameters.cullingFlags, 6) << "lights and, with occlusion culling on, the baked occlusion";
    EXPECT_EQ(parameters.cameraInstanceID, camera.GetInstanceID());
    EXPECT_EQ(parameters.reflectionProbeSortOptions, 0);

    // Without occlusion culling the flags lose the 2 and keep the 4: 6 becomes 4.
    camera.GetSettings().occlusionCulling = false;
    EXPECT_TRUE(GetCullingParameters(camera, parameters));
    EXPECT_EQ(parameters.cullingFlags, 4);

    // An empty viewport rectangle is what makes this camera unable to render.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 0.0f));
    ScriptCullingParameters untouched;
    // Marker values: a refusal must leave the caller's parameters as they were, so -3 and 77 have
    // to survive the call.
    untouched.shadowDistance = -3.0f;
    untouched.cameraInstanceID = 77;
    EXPECT_FALSE(GetCullingParameters(camera, untouched));
    EXPECT_EQ(untouched.shadowDistance, -3.0f);
    EXPECT_EQ(untouched.cameraInstanceID, 77);
}

TEST_F(ScriptableCullingTest, BadPlanesAndCamerasAreRefusedWithTheirMessage)
{
    Camera& camera = MakeCamera();
    ScriptCullingParameters good;
    ASSERT_TRUE(GetCullingParameters(camera, good));
    struct Case
    {
        int32_t planes;
        int32_t camera;
        const char* message;
    };
    // Plane counts fail both when empty and when too large. The camera fails as ID 0 and as the ID
    // of an object that exists but is a game object, so finding an object is not enough.
    const Case cases[] = {
        {0, camera.GetInstanceID(), "Culling parameters has no valid culling planes"},
        {11, camera.GetInstanceID(), "Culling parameters has no valid culling planes"},
        {6, 0, "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade"},
        {6, camera.GetGameObjectPtr()->GetInstanceID(),
         "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade"},
    };
    for (const Case& c : cases)
    {
        // Each case starts from the accepted parameters and changes only the plane count and
        // camera, so a refusal comes from one of these two.
        ScriptCullingParameters parameters = good;
        parameters.scene.cullingPlaneCount = c.planes;
        parameters.cameraInstanceID = c.camera;
        // Opened anew for each case, so the count of 1 belongs to this call alone.
        LogCapture log;
        EXPECT_EQ(CullFromScript(parameters), nullptr) << c.planes << " " << c.camera;
        EXPECT_EQ(log.Count(c.message), 1) << c.planes << " " << c.camera;
    }
}

TEST_F(ScriptableCullingTest, TheVisibleLightsReadBackAsScriptRecordsWithTheirCasterBounds)
{
    Camera& camera = MakeCamera();
    CullResults& results = CullScene(camera);
    ASSERT_TRUE(results.culled);
    ASSERT_NE(results.renderSceneData, nullptr) << "the render-scene data is prepared";
    const int32_t lamp = FindLight(kLightPoint);
    ASSERT_GE(lamp, 0);
    const ScriptVisibleLight record = GetVisibleLight(results, lamp);
    EXPECT_EQ(record.range, 5.0f);
    EXPECT_EQ(record.localToWorld.GetPosition().z, 10.0f);
    EXPECT_NE(record.lightInstanceID, 0);

    AABB bounds;
    LogCapture log;
    EXPECT_FALSE(GetShadowCasterBounds(results, -1, bounds));
    // The count itself is the first index past the end. Together with -1 it covers both edges, and
    // one message each makes the 2 below.
    EXPECT_FALSE(GetShadowCasterBounds(results, GetVisibleLightCount(results), bounds));
    EXPECT_EQ(log.Count("Out of range light index"), 2);
    ASSERT_TRUE(GetShadowCasterBounds(results, lamp, bounds));
    EXPECT_FLOAT_EQ(bounds.m_Center.z, 10.0f) << "the caster's box";
}

TEST_F(ScriptableCullingTest, ShadowSetUpsAnswerOnlyForTheirLightTypeAndFaces)
{
    Camera& camera = MakeCamera();
    CullResults& results = CullScene(camera);
    const int32_t lamp = FindLight(kLightPoint);
    const int32_t spot = FindLight(kLightSpot);
    const int32_t sun = FindLight(kLightDirectional);
    ASSERT_GE(lamp, 0);
    ASSERT_GE(spot, 0);
    ASSERT_GE(sun, 0);
    Matrix4x4f view, projection;
    ShadowSplitData split;

    EXPECT_FALSE(ComputeSpotShadowMatricesAndCullingPrimitives(results, lamp, view, projection, split));
    ExpectReset(view, projection, split);
    EXPECT_FALSE(ComputeSpotShadowMatricesAndCullingPrimitives(results, -1, view, projection, split));
    ASSERT_TRUE(ComputeSpotShadowMatricesAndCullingPrimitives(results, spot, view, projection, split));
    // The spot stands at z 7, so a point at z 8 is 1 in front of it and gets view depth -1.
    EXPECT_FLOAT_EQ(view.MultiplyPoint3(Vector3f(0, 0, 8)).z, -1.0f) << "looking down -z from the light";
    EXPECT_EQ(split.cullingPlaneCount, 0);

    // Faces run from 0 to 5, so these are the nearest values outside. The outputs still hold the
    // spot's matrices here, so the reset check has something to find.
    for (const int32_t face : {-1, 6})
    {
        EXPECT_FALSE(
            ComputePointShadowMatricesAndCullingPrimitives(results, lamp, face, 0.0f, view, projection, split));
        ExpectReset(view, projection, split);
    }
    ASSERT_TRUE(ComputePointShadowMatricesAndCullingPrimitives(results, lamp, 4, 0.0f, view, projection, split));
    // The lamp stands at z 10, which puts z 12 at 2 in front of it.
    EXPECT_FLOAT_EQ(view.MultiplyPoint3(Vector3f(0, 0, 12)).z, -2.0f) << "face 4 looks along +z";
    // The four planes form the sides of the face's pyramid with its tip at the lamp: the tip lies
    // on all of them and a point along the face's axis lies inside all of them.
    ASSERT_EQ(split.cullingPlaneCount, 4);
    for (int32_t i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(split.cullingPlanes[i].GetDistanceToPoint(Vector3f(0, 0, 10)), 0.0f, 1e-5f) << "through the light";
        EXPECT_GT(split.cullingPlanes[i].GetDistanceToPoint(Vector3f(0, 0, 12)), 0.0f) << "the face's side";
    }

    const Vector3f ratios(0.5f, 0.0f, 0.0f);
    EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, spot, 0, 2, ratios, 1024, 0.0f, view,
                                                                      projection, split));
    // With two cascades the valid indices are 0 and 1, so 2 is one past the end.
    EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, sun, 2, 2, ratios, 1024, 0.0f, view,
                                                                      projection, split));
    // The index is fine here; the count of 5 cascades is refused.
    EXPECT_FALSE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, sun, 0, 5, ratios, 1024, 0.0f, view,
                                                                      projection, split));
    Vector4f spheres[2];
    for (int32_t cascade = 0; cascade < 2; ++cascade)
    {
        ASSERT_TRUE(ComputeDirectionalShadowMatricesAndCullingPrimitives(results, sun, cascade, 2, ratios, 1024, 0.0f,
                                                                         view, projection, split));
        spheres[cascade] = split.cullingSphere;
        EXPECT_GT(split.cullingSphere.w, 0.0f);
    }
    // The camera looks along +z, so a larger z is farther away. The far cascade must also have the
    // larger sphere.
    EXPECT_LT(spheres[0].z, spheres[1].z) << "the near cascade before the far one";
    EXPECT_LT(spheres[0].w, spheres[1].w);
}

TEST(ScriptableCullingSplits, TwoCascadesSplitAtTheRatioOfTheShadowRange)
{
    float distances[kMaxCascadeSplits];
    float fractions[kMaxCascadeSplits];
    CalculateCascadeSplits(0.3f, 50.0f, 2, Vector3f(0.5f, 0.0f, 0.0f), distances, fractions);
    EXPECT_FLOAT_EQ(distances[0], 0.3f);
    // Halfway between 0.3 and 50: 0.3 + 0.5 * 49.7 = 25.15.
    EXPECT_FLOAT_EQ(distances[1], 0.3f + 0.5f * (50.0f - 0.3f));
    EXPECT_FLOAT_EQ(distances[2], 50.0f);
    EXPECT_FLOAT_EQ(fractions[2], 1.0f);
    // Past the last cascade the values go on growing by a factor of 1.01: the distance 50 becomes
    // 50.5, and the fraction two entries past 1 is 1.01 squared.
    EXPECT_FLOAT_EQ(distances[3], 50.5f);
    EXPECT_FLOAT_EQ(fractions[4], 1.01f * 1.01f);
}

TEST_F(ScriptableCullingTest, ProbesSortByImportanceThenSizeAndKeepTheirOrderOtherwise)
{
    CullResults results;
    results.renderSceneData = ORVEX_NEW(RenderSceneData, kMemTempJobAlloc);
    ReflectionProbeContext& probes = results.renderSceneData->reflectionProbes;
    // (importance, half size) in native order.
    const int32_t importance[] = {2, 1, 1, 1};
    const float size[] = {9.0f, 1.0f, 3.0f, 2.0f};
    for (int32_t i = 0; i < 4; ++i)
    {
        // Boxes and records are parallel lists: entry i of one belongs to entry i of the other, so
        // both must grow together.
        probes.boxes.push_back(AABB(Vector3f(0, 0, 0), Vector3f(size[i], size[i], size[i])));
        ReflectionProbeRecord record;
        record.importance = importance[i];
        record.probeInstanceID = 100 + i;
        probes.records.push_back(record);
    }
    struct Case
    {
        int32_t option;
        std::vector<int32_t> order;
    };
    // Option 1 sorts by rising importance, so probes 1, 2 and 3 keep their order ahead of probe 0.
    // Option 2 sorts by falling size, 9, 3, 2, 1, which gives 0, 2, 3, 1. Option 3 takes
    // importance first and size among equals, so 2, 3, 1 come before 0.
    const Case cases[] = {
        {0, {0, 1, 2, 3}},
        {1, {1, 2, 3, 0}},
        {2, {0, 2, 3, 1}},
        {3, {2, 3, 1, 0}},
    };
    for (const Case& c : cases)
    {
        // The call writes one native index per probe into this array, so it needs room for all
        // four.
        std::vector<int32_t> order(4);
        SortVisibleReflectionProbes(results, c.option, order.data());
        EXPECT_EQ(order, c.order) << c.option;
    }
    EXPECT_EQ(GetVisibleReflectionProbe(results, 3).probeInstanceID, 103);
    EXPECT_EQ(GetVisibleReflectionProbe(results, 4).probeInstanceID, 0) << "past the list: the empty record";
}

TEST_F(ScriptableCullingTest, ANullBufferIsRefusedEvenWithoutLightIndices)
{
    CullResults results;
    results.renderSceneData = ORVEX_NEW(RenderSceneData, kMemTempJobAlloc);
    EXPECT_EQ(GetLightIndicesCount(results), 0);
    LogCapture log;
    // With a count of 0 no buffer could be too small, yet the null one still gives the message
    // once.
    FillLightIndices(results, nullptr);
    EXPECT_EQ(log.Count("FillLightIndices Compute buffer size must be big enough to hold the full light index count."),
              1);
}
