// The skybox over the recording device: the built-in cube and sphere, which
// pass draws which face or the sphere (by the pass's vertex layout that the
// device was handed before each draw), the mono and single-pass stereo
// matrices, the sun's lighting values while a cube probe renders, the
// material choice between the camera's Skybox and the render settings, and
// the device state put back afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/GfxDevice/BuiltinShaderParamNames.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/RenderLoops/Skybox.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"

namespace
{
using Tri = std::tuple<float, float, float, float, float, float, float, float, float>;

// Packs each run of three vertices into a tuple of nine floats, x, y, z per corner. Tuples have an
// ordering, so the result can go into a multiset and be compared exactly.
std::vector<Tri> Triangles(const std::vector<SkyboxSphereVertex>& v)
{
    std::vector<Tri> out;
    // Adding to i avoids subtracting from an unsigned size, which would wrap round on an empty
    // list; an incomplete last triangle is left out.
    for (size_t i = 0; i + 2 < v.size(); i += 3)
        out.emplace_back(v[i].position.x, v[i].position.y, v[i].position.z, v[i + 1].position.x, v[i + 1].position.y,
                         v[i + 1].position.z, v[i + 2].position.x, v[i + 2].position.y, v[i + 2].position.z);
    return out;
}

// Finds the slot of a built-in vector by name and reads what the device holds there now, so a test
// sees the values of the latest set-up call.
Vector4f BuiltinVector(const char* name)
{
    int32_t index = -1;
    EXPECT_TRUE(FindBuiltinVectorParam(name, index)) << name;
    return GetGfxDevice().GetBuiltinParamValues().vectors[index];
}

// Sets up a camera object that also carries a Skybox, with render settings installed in the
// manager table, over a device that logs its calls. MakeSky builds materials to draw with, and
// Render turns the log of one skybox draw into a list of passes and vertex ranges. The log is
// shared by these helpers, so each clears it where its own reading starts.
class SkyboxTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        m_Device.activeStages = 1u << 1;
        m_Settings = MakeTexture<RenderSettings>();
        m_Settings->Reset();
        // Puts this test's settings in the shared slot, where camera and skybox code can find
        // them; TearDown empties the slot again.
        SetManagerInContext(kRenderSettingsSlot, m_Settings);
        const char* classes[] = {"Camera", "Skybox", nullptr};
        // The position is reused as an expected value: the mono matrix test looks for (1, 2, 3) in
        // the world matrix.
        m_CameraObject = MakeObject("Camera", classes, Vector3f(1.0f, 2.0f, 3.0f));
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        m_Skybox = static_cast<Skybox*>(m_CameraObject->QueryComponentByType(Skybox::GetTypeStatic()));
    }
    void TearDown() override
    {
        // The cached sky meshes hold device buffers, so they go while the device is still there;
        // StopDrawing comes last.
        ReleaseSkyboxMeshes();
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        SetManagerInContext(kRenderSettingsSlot, nullptr);
        StopDrawing(m_Shaders);
    }
    // Creates an object from a null-terminated list of class names and records it for TearDown.
    // The Transform is used without being in the list.
    GameObject* MakeObject(const char* name, const char** classes, const Vector3f& position)
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Roots.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        return gameObject;
    }
    // A material of `passes` built passes with these light modes (the
    // rest Always).
    Material* MakeSky(int32_t passes, std::vector<int32_t> lightModes = {}, bool usesLighting = false)
    {
        Shader* shader = shadertest::MakeBuiltShader("Sky", passes, "_Tex");
        // Recorded so that TearDown can hand the shader to StopDrawing.
        m_Shaders.push_back(shader);
        RuntimeShader& runtime = *shader->GetRuntimeShader();
        // Mode i goes to pass i, so the list must not be longer than the number of passes; a
        // shorter one leaves the remaining passes as built.
        for (size_t i = 0; i < lightModes.size(); ++i)
            runtime.GetActiveSubShader().GetPass(int32_t(i))->lightMode = lightModes[i];
        runtime.usesLighting = usesLighting;
        return Material::CreateMaterial(shader, 0);
    }
    // The device's line for each pass's programs, as applying it logs them.
    std::vector<std::string> PassSignatures(Material& material)
    {
        // The result works as a key from shader line back to pass index. That relies on the passes
        // giving different lines, since a search returns the first match.
        std::vector<std::string> out;
        for (int32_t i = 0; i < material.GetPassCount(); ++i)
        {
            // Cleared for each pass, so LastShaders cannot pick up the line of the pass before.
            m_Device.log.clear();
            material.SetPass(i, *ShadingContext::GetGlobal(), 0, 0);
            out.push_back(LastShaders());
        }
        // Removes the trial applications, so that Render reads nothing but the skybox's own calls.
        m_Device.log.clear();
        return out;
    }
    std::string LastShaders() const
    {
        // Searches from the end for the newest line that begins with the call's name; rfind with
        // position 0 tests just the start of the string. Without such a line the result is empty.
        for (auto it = m_Device.log.rbegin(); it != m_Device.log.rend(); ++it)
            if (it->rfind("SetShadersMainThread(", 0) == 0)
                return *it;
        return "";
    }
    // (pass, first vertex, vertex count) of every draw of one skybox render.
    struct Draw
    {
        int32_t pass;
        uint32_t first;
        uint32_t count;
        // Lets EXPECT_EQ compare whole lists of draws, order included.
        bool operator==(const Draw& o) const { return pass == o.pass && first == o.first && count == o.count; }
    };
    // Replays the log to find which pass made which draw. The last shader line is remembered, and
    // a draw line takes it together with the next recorded range: the lines A, draw, B, draw with
    // signatures {A, B} give passes 0 and 1.
    std::vector<Draw> Render(Material& material)
    {
        const std::vector<std::string> signatures = PassSignatures(material);
        // The ranges are matched to the draw lines by position, so both records have to start
        // empty at the same point.
        m_Device.drawnRanges.clear();
        RenderSkyboxMaterial(&material, *m_Camera);
        std::vector<Draw> draws;
        std::string shaders;
        size_t range = 0;
        for (const std::string& line : m_Device.log)
        {
            if (line.rfind("SetShadersMainThread(", 0) == 0)
                shaders = line;
            if (line.rfind("DrawBuffers(", 0) == 0 && range < m_Device.drawnRanges.size())
            {
                // A shader line that fits no pass gives an index equal to the number of passes,
                // which no expected list contains, so the comparison fails visibly.
                const auto at = std::find(signatures.begin(), signatures.end(), shaders);
                const DrawBufferRange& r = m_Device.drawnRanges[range++];
                draws.push_back({int32_t(at - signatures.begin()), r.firstVertex, r.vertexCount});
            }
        }
        return draws;
    }

    RenderSettings* m_Settings = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    Skybox* m_Skybox = nullptr;
    std::vector<GameObject*> m_Roots;
    std::vector<Shader*> m_Shaders;
};

TEST(SkyboxMeshes, TheCubeListsItsFacesInOrderAsTwoTrianglesEach)
{
    SkyboxCubeVertex v[kSkyboxCubeVertexCount];
    BuildSkyboxCubeVertices(v);
    const Vector3f normals[6] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
    for (int32_t face = 0; face < 6; ++face)
    {
        Vector3f sum(0, 0, 0);
        for (int32_t i = 0; i < 6; ++i)
        {
            // The two triangles use one pair of opposite corners twice and the other pair once.
            // Opposite corners add up to twice the normal, so the six positions sum to six normals
            // and the division gives the face's direction.
            sum = sum + v[face * 6 + i].position;
            EXPECT_EQ(v[face * 6 + i].color, 0xFFFFFFFFu);
        }
        EXPECT_EQ(sum / 6.0f, normals[face]) << "face " << face;
    }
    // Face 0: (A, B, C) and (A, C, D) with A (0, 1), B (1, 1), C (1, 0), D (0, 0).
    const float expected[6][5] = {{-1, 1, 1, 0, 1}, {1, 1, 1, 1, 1},  {1, -1, 1, 1, 0},
                                  {-1, 1, 1, 0, 1}, {1, -1, 1, 1, 0}, {-1, -1, 1, 0, 0}};
    // Face 0 is checked corner by corner, which also fixes the winding and the texture orientation
    // that the sum above cannot see.
    for (int32_t i = 0; i < 6; ++i)
    {
        EXPECT_EQ(v[i].position, Vector3f(expected[i][0], expected[i][1], expected[i][2])) << i;
        EXPECT_EQ(v[i].uv[0], expected[i][3]) << i;
        EXPECT_EQ(v[i].uv[1], expected[i][4]) << i;
    }
}

TEST(SkyboxMeshes, TheSphereRefinesOnlyNearTheHorizon)
{
    std::vector<SkyboxSphereVertex> uniform, refined;
    // A second argument of 0 turns refinement off and gives the plain sphere that the default one
    // is compared with.
    BuildSkyboxSphereVertices(uniform, 0);
    BuildSkyboxSphereVertices(refined);
    ASSERT_EQ(uniform.size(), 512u * 3u);
    EXPECT_GT(refined.size(), uniform.size());
    EXPECT_EQ(refined.size() % 3, 0u);
    for (const SkyboxSphereVertex& vertex : refined)
    {
        // An ASSERT stops at the first vertex off the unit sphere, where an EXPECT would repeat
        // the failure for thousands of them.
        ASSERT_NEAR(Magnitude(vertex.position), 1.0f, 1e-5f);
        // The texture coordinate has three components and equals the position, so it serves as a
        // lookup direction.
        EXPECT_EQ(vertex.uv, vertex.position);
        EXPECT_EQ(vertex.color, 0xFFFFFFFFu);
    }
    // Every triangle with a vertex above |y| 0.5 is kept whole, and nothing
    // else survives unrefined above the second threshold.
    const std::vector<Tri> before = Triangles(uniform);
    const std::vector<Tri> after = Triangles(refined);
    // A multiset keeps duplicates, so a count of exactly 1 shows that a triangle was neither lost
    // nor emitted twice. Exact float comparison works because an untouched triangle keeps its
    // values.
    const std::multiset<Tri> kept(after.begin(), after.end());
    size_t high = 0;
    // Elements 1, 4 and 7 of the tuple are the y values of the three corners; one corner beyond
    // 0.5 is enough to keep the triangle.
    for (const Tri& t : before)
        if (std::max({std::fabs(std::get<1>(t)), std::fabs(std::get<4>(t)), std::fabs(std::get<7>(t))}) > 0.5f)
        {
            ++high;
            EXPECT_EQ(kept.count(t), 1u);
        }
    // With the next check this ensures that the plain sphere has triangles on both sides of the
    // limit, so the loop above tested something.
    EXPECT_GT(high, 0u);
    // Replacing one triangle by three adds two, so 100 splits would turn 512 triangles into 712;
    // an odd difference would mean a lost or stray triangle.
    EXPECT_LT(high, before.size());
    // Refinement splits a triangle into three, so the count grows by even steps.
    EXPECT_EQ((after.size() - before.size()) % 2, 0u);
}

// Covers the choice between the meshes: six passes without lighting draw one cube face per pass,
// while another pass count or a lit shader draws the sphere once for each pass that qualifies.
TEST_F(SkyboxTest, SixPassMaterialsDrawTheCubeFacesOthersTheSphere)
{
    std::vector<SkyboxSphereVertex> sphere;
    BuildSkyboxSphereVertices(sphere);
    const uint32_t sphereCount = uint32_t(sphere.size());

    Material& six = *MakeSky(6);
    std::vector<Draw> faces;
    // Pass i draws the six vertices from i * 6 on, so pass 2 starts at vertex 12.
    for (int32_t i = 0; i < 6; ++i)
        faces.push_back({i, uint32_t(i) * 6u, 6u});
    EXPECT_EQ(Render(six), faces);

    struct Case
    {
        int32_t passes;
        std::vector<int32_t> modes;
        bool usesLighting;
        std::vector<int32_t> drawnPasses;
    };
    // In the lit case passes 0, 2 and 4 have the ForwardBase, Vertex and Always modes and are
    // drawn; 1, 3 and 5 are skipped although the pass count would fit the cube.
    const Case cases[] = {
        {5, {}, false, {0, 1, 2, 3, 4}},
        {7, {}, false, {0, 1, 2, 3, 4, 5, 6}},
        // A lit shader never uses the cube; on the sphere only Always,
        // Vertex and ForwardBase passes draw.
        {6,
         {kLightModeForwardBase, kLightModeForwardAdd, kLightModeVertex, kLightModeShadowCaster, kLightModeAlways,
          kLightModePrepassBase},
         true,
         {0, 2, 4}},
    };
    for (const Case& c : cases)
    {
        std::vector<Draw> expected;
        // A sphere pass draws the whole mesh from vertex 0, so the expected draws differ in their
        // pass alone.
        for (int32_t pass : c.drawnPasses)
            expected.push_back({pass, 0u, sphereCount});
        EXPECT_EQ(Render(*MakeSky(c.passes, c.modes, c.usesLighting)), expected) << c.passes << " passes";
    }

    // An unsupported pass leaves its face out.
    six.GetShader()->GetRuntimeShader()->GetActiveSubShader().GetPass(2)->unsupported = true;
    // The other faces keep their pass and their offset: pass 3 still starts at vertex 18 and does
    // not move up into the gap.
    faces.erase(faces.begin() + 2);
    EXPECT_EQ(Render(six), faces);
}

TEST_F(SkyboxTest, TheCubeBufferIsMadeOnceAndTheDeviceStateComesBack)
{
    Material& six = *MakeSky(6);
    GfxDevice& device = GetGfxDevice();
    // Three different matrices, so that a value put back in the wrong place, or left as the sky's
    // own, shows up in the comparison.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(5, 6, 7));
    view.SetScale(Vector3f(2, 2, 2));
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10);
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    m_Device.log.clear();
    RenderSkyboxMaterial(&six, *m_Camera);
    RenderSkyboxMaterial(&six, *m_Camera);
    // A null material must draw nothing, which the draw count below confirms.
    RenderSkyboxMaterial(nullptr, *m_Camera);
    EXPECT_EQ(m_Device.Calls("CreateBuffer(").size(), 1u);
    // 36 vertices of 24 bytes make 864. Two renders share this one buffer.
    EXPECT_EQ(m_Device.Calls("CreateBuffer(size=864").size(), 1u);
    // Two renders of six faces each; the call with a null material adds none.
    EXPECT_EQ(m_Device.Calls("DrawBuffers(").size(), 12u);
    for (int32_t i = 0; i < 16; ++i)
    {
        // Compared for exact equality, since restoring a saved matrix involves no rounding.
        EXPECT_EQ(device.GetWorldMatrix()[i], world[i]);
        EXPECT_EQ(device.GetViewMatrix()[i], view[i]);
        EXPECT_EQ(device.GetProjectionMatrix()[i], projection[i]);
    }
    // Released here to see the buffer deleted while the log is watched; TearDown calls this once
    // more with the cube already gone.
    ReleaseSkyboxMeshes();
    EXPECT_EQ(m_Device.Calls("DeleteBuffer(size=864").size(), 1u);
}

TEST_F(SkyboxTest, MonoMatricesPutTheSkyFarOutButInsideTheDepthRange)
{
    // A known value makes the expected entries computable: the offset e becomes 2e-6.
    GetGraphicsCaps().farPlaneEpsilon = 2.0f;
    const float e = 2.0f * 0.000001f;
    // The sky uses a near plane a hundred times closer than the camera's own.
    const float nearPlane = m_Camera->GetSettings().nearClip * 0.01f;
    const Matrix4x4f plain = m_Camera->GetPlainProjectionMatrix(nearPlane);
    SetupSkyboxMatrices(*m_Camera);
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f& p = device.GetProjectionMatrix();
    // These entries form a projection without a far limit. At distance d the depth is 1 - e - (2 -
    // e) * near / d: it is -1 at the near plane and approaches 1 - e, just short of 1, however far
    // the sky is.
    EXPECT_FLOAT_EQ(p.Get(2, 2), e - 1.0f);
    EXPECT_FLOAT_EQ(p.Get(2, 3), (e - 2.0f) * nearPlane);
    EXPECT_FLOAT_EQ(p.Get(3, 2), -1.0f);
    // The x and y scales match the camera's plain projection, so the sky keeps the field of view
    // of the scene.
    EXPECT_FLOAT_EQ(p.Get(0, 0), plain.Get(0, 0));
    EXPECT_FLOAT_EQ(p.Get(1, 1), plain.Get(1, 1));
    const Matrix4x4f& w = device.GetWorldMatrix();
    // The unit mesh is scaled to ten times the far clip distance, and the world matrix places it
    // at the camera so that the viewer stays in its centre.
    const float s = m_Camera->GetSettings().farClip * 10.0f;
    EXPECT_FLOAT_EQ(w.Get(0, 0), s);
    EXPECT_FLOAT_EQ(w.Get(2, 2), s);
    EXPECT_EQ(w.GetPosition(), Vector3f(1, 2, 3));
    // The sky's farthest corner stays in front of the far plane.
    const Vector3f corner(s, s, -s);
    const float z = p.Get(2, 2) * corner.z + p.Get(2, 3), wClip = -corner.z;
    EXPECT_LT(z / wClip, 1.0f);

    // Orthographic: the identity with the same three entries.
    m_Camera->SetOrthographic(true);
    SetupSkyboxMatrices(*m_Camera);
    const Matrix4x4f& o = device.GetProjectionMatrix();
    EXPECT_FLOAT_EQ(o.Get(0, 0), 1.0f);
    EXPECT_FLOAT_EQ(o.Get(2, 2), e - 1.0f);
    EXPECT_FLOAT_EQ(o.Get(3, 2), -1.0f);

    // Single-pass stereo: each eye's own projection and view.
    m_Camera->SetOrthographic(false);
    // Back to perspective, so that the stereo part does not depend on the orthographic branch.
    Matrix4x4f eyes[2], views[2];
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        // The eyes get different angles, 60 and 70 degrees, and offsets of -0.5 and 0.5, so
        // swapped or shared matrices would be noticed.
        eyes[eye].SetPerspective(60.0f + 10.0f * float(eye), 1.0f, m_Camera->GetSettings().nearClip, 1000.0f);
        views[eye].SetTranslate(Vector3f(float(eye) - 0.5f, 0, 0));
        m_Camera->SetStereoProjectionMatrix(eye, eyes[eye]);
        m_Camera->SetStereoViewMatrix(eye, views[eye]);
    }
    // Has to be on before the matrices are set up, as it selects the per-eye path; it is switched
    // off again at the end of the test.
    device.SetSinglePassStereo(1);
    // The device keeps eye projections in its own convention; with the
    // native depth range they stay as given.
    GetGraphicsCaps().usesNativeDepthRange = true;
    SetupSkyboxMatrices(*m_Camera);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        Matrix4x4f projection, view;
        device.GetStereoMatrix(eye, kStereoMatrixProjection, projection);
        device.GetStereoMatrix(eye, kStereoMatrixView, view);
        EXPECT_FLOAT_EQ(projection.Get(0, 0), eyes[eye].Get(0, 0)) << eye;
        EXPECT_FLOAT_EQ(projection.Get(2, 2), e - 1.0f) << eye;
        // The depth entries come from the camera's near clip, while the scale is taken from the
        // eye's own projection.
        EXPECT_FLOAT_EQ(projection.Get(2, 3), (e - 2.0f) * nearPlane) << eye;
        EXPECT_FLOAT_EQ(projection.Get(3, 2), -1.0f) << eye;
        EXPECT_EQ(view.GetPosition(), views[eye].GetPosition()) << eye;
    }
    device.SetSinglePassStereo(0);
}

TEST_F(SkyboxTest, TheSunLightsTheSkyExceptItsColourDuringProbeRenders)
{
    // Without a sun the colour is black and the direction falls back to (0, 0, -1); a w of 0 marks
    // a direction, not a position.
    SetupSkyboxLighting();
    EXPECT_EQ(BuiltinVector("_LightColor0"), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(BuiltinVector("_WorldSpaceLightPos0"), Vector4f(0, 0, -1, 0));

    const char* classes[] = {"Light", nullptr};
    GameObject* sunObject = MakeObject("Sun", classes, Vector3f(0, 10, 0));
    Light& sun = *static_cast<Light*>(sunObject->QueryComponentByType(Light::GetTypeStatic()));
    sun.SetType(kLightDirectional);
    sun.SetColor(ColorRGBAf(1.0f, 0.5f, 0.25f, 1.0f));
    // Turned a quarter round y: -Z points along -X.
    static_cast<Transform*>(sunObject->QueryTransform())->SetRotation(EulerToQuaternion(Vector3f(0, 1.5707964f, 0)));
    m_Settings->SetSun(&sun);
    // The expected colour is read from the light's own data, so the test does not repeat how it is
    // derived. The check that it is not black keeps the probe case distinct from the ordinary one.
    const Vector4f color = sun.GetLightData().m_GpuLight.color;
    ASSERT_FALSE(color == Vector4f(0, 0, 0, 0));

    // Switched on beforehand so that the later check proves the lighting set-up turned it off.
    ShadingContext::GetGlobal()->keywords.Enable(kKeywordPoint);
    for (const bool probe : {false, true})
    {
        if (probe)
            BeginCubeProbeRender();
        SetupSkyboxLighting();
        // During a probe render the colour is black but the direction below stays that of the sun,
        // so a sky shader can still place it.
        EXPECT_EQ(BuiltinVector("_LightColor0"), probe ? Vector4f(0, 0, 0, 0) : color);
        const Vector4f d = BuiltinVector("_WorldSpaceLightPos0");
        EXPECT_NEAR(d.x, -1.0f, 1e-5f);
        EXPECT_NEAR(d.z, 0.0f, 1e-5f);
        EXPECT_EQ(d.w, 0.0f);
        if (probe)
            EndCubeProbeRender();
    }
    // The begin and end calls are counted, so a balanced pair has to bring the counter back to
    // zero.
    EXPECT_EQ(GetCubeProbeRenderCount(), 0);
    EXPECT_FALSE(ShadingContext::GetGlobal()->keywords.IsEnabled(kKeywordPoint));
    // The remaining light inputs are neutral: vertex light and ambient terms are zero, with 1 left
    // in the w of orvex_SHC.
    EXPECT_EQ(BuiltinVector("orvex_VertexLightParams").x, 0.0f);
    EXPECT_EQ(BuiltinVector("orvex_SHAr"), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(BuiltinVector("orvex_SHC"), Vector4f(0, 0, 0, 1));
}

// Walks one camera through the fallback order. Its own Skybox wins if it is enabled and has a
// material, then the render settings decide, and without either the result is null.
TEST_F(SkyboxTest, TheCameraUsesItsEnabledSkyboxElseTheScenes)
{
    Material* scene = MakeSky(1);
    Material* own = MakeSky(1);
    m_Settings->SetSkyboxMaterial(scene);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), scene) << "a Skybox without a material";
    m_Skybox->SetMaterial(own);
    EXPECT_EQ(m_Skybox->GetMaterial(), own);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), own);
    m_Skybox->SetEnabled(false);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), scene);
    // The camera's Skybox is disabled at this point though it still has a material, so nothing is
    // left to draw.
    m_Settings->SetSkyboxMaterial(nullptr);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), nullptr);
    // Enabled again but without a material, and the settings have none either: the answer is null,
    // not the material set earlier.
    m_Skybox->SetEnabled(true);
    m_Skybox->SetMaterial(nullptr);
    EXPECT_EQ(m_Skybox->GetMaterial(), nullptr);
    EXPECT_EQ(m_Camera->GetSkyboxMaterial(), nullptr);
}
} // namespace
