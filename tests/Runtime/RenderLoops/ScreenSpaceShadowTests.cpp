// The screen-space shadow mask over the recording device: the collector's
// pass choice by its filter tags, the keywords before and after, the mask
// texture, the shadow map's release, the quad's rays in mono and stereo, and
// the quiet end without a collector shader.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/ScreenSpaceShadows.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"

namespace
{
// Logs the immediate-mode quad: each texture coordinate and vertex.
struct QuadRecordingDevice : gfxtest::TestGfxDevice
{
    // Bit 1 alone is set, the same mask SetUp gives the fixture's own device, so a quad meets the
    // same active stages on either one.
    QuadRecordingDevice() { activeStages = 1u << 1; }
    void ImmediateBegin(int32_t topology, int32_t mask) override
    {
        Log("Begin(%d)", topology);
        TestGfxDevice::ImmediateBegin(topology, mask);
    }
    void ImmediateTexCoord(int32_t unit, float x, float y, float z) override
    {
        // %g drops trailing zeros and keeps six significant digits, so 1.0f is logged as "1" and
        // 0.1f as "0.1". The tests compare corner coordinates as exact text, but parse the long
        // ray values back and allow a tolerance.
        Log("T%d(%g, %g, %g)", unit, x, y, z);
        TestGfxDevice::ImmediateTexCoord(unit, x, y, z);
    }
    void ImmediateVertex(float x, float y, float z) override
    {
        Log("V(%g, %g, %g)", x, y, z);
        TestGfxDevice::ImmediateVertex(x, y, z);
    }
    // The call is only logged and not passed to the base, so a change of eye leaves the base
    // device's own state alone.
    void SetStereoActiveEye(int32_t eyes) override { Log("Eyes(%d)", eyes); }
    // The lines starting with any of `firsts`, in order.
    std::vector<std::string> Lines(const char* firsts) const
    {
        std::vector<std::string> out;
        // The empty check is needed for correctness: the first character of an empty string reads
        // as the terminator, which strchr finds at the end of `firsts`, so empty lines would
        // otherwise match.
        for (const std::string& line : log)
            if (!line.empty() && std::strchr(firsts, line[0]) != nullptr)
                out.push_back(line);
        return out;
    }
    // Chosen for a single character such as 'T', which gathers the T0 and T1 lines together in the
    // order they were sent.
    std::vector<std::string> Lines(char first) const
    {
        std::vector<std::string> out;
        for (const std::string& line : log)
            if (!line.empty() && line[0] == first)
                out.push_back(line);
        return out;
    }
};

// Gives each test one camera, one light and a graphics settings manager on a fake 800 by 400
// screen. The collector, the logged-once set, the manager slot and the screen hooks outlive a
// test, so SetUp and TearDown both put them in a known state.
class ScreenSpaceShadowTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        m_Device.activeStages = 1u << 1;
        // The collector is kept between calls, so one left from an earlier test would hide the
        // shader, or the lack of one, that this test sets up.
        ReleaseScreenSpaceShadowCollector();
        // Messages logged once per text need the set the start-up table
        // makes.
        if (!HasLogMessageOnceSet())
            RunInitCallbacks();
        // Emptied so that a message already logged by an earlier test can be logged and counted
        // again.
        ClearLogMessageOnceSet();
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            // 800 by 400 gives an aspect of 2, which the mono ray test relies on when it expects
            // the half width to be twice the half height.
            width = 800;
            height = 400;
        };
        SetShellScreenHooks(m_Screen);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        // The position is off the origin on purpose for the ray checks: the expected rays are
        // symmetric about zero, so a camera offset leaking into them would show.
        static_cast<Transform*>(m_CameraObject->QueryTransform())->SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        GetRenderManager().SetCurrentCameraOnly(m_Camera);
        m_Light = new LightRenderData(kMemRenderer);
    }
    void TearDown() override
    {
        delete m_Light;
        // The render manager was given this camera as its current one, so it is cleared before the
        // camera object is destroyed.
        GetRenderManager().Clear();
        DestroyObjectHighLevel(m_CameraObject, true);
        // Goes before StopDrawing receives m_Shaders, because the kept collector may have been
        // built from one of those shaders.
        ReleaseScreenSpaceShadowCollector();
        // The slot is emptied before the object is freed, so no lookup can reach a dangling
        // manager.
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        ClearLogMessageOnceSet();
        SetShellScreenHooks(ShellScreenHooks());
        StopDrawing(m_Shaders);
    }
    // A collector whose passes carry these filter tags ("" none).
    Shader* MakeCollector(std::vector<const char*> tags)
    {
        // One pass is built per tag, so an entry's index is its pass index: {"", "PCF_5x5"} gives
        // an untagged pass 0 and a tagged pass 1. The shader is kept in m_Shaders until TearDown
        // hands the list to StopDrawing.
        Shader* shader = shadertest::MakeBuiltShader("Hidden/ScreenSpaceShadows", int32_t(tags.size()), "_Tex");
        m_Shaders.push_back(shader);
        SubShader& subShader = shader->GetRuntimeShader()->GetActiveSubShader();
        for (size_t i = 0; i < tags.size(); ++i)
            if (*tags[i] != '\0')
                subShader.GetPass(int32_t(i))->tags[ShaderTag::Intern("ShadowmapFilter")] = ShaderTag::Intern(tags[i]);
        return shader;
    }
    RenderTexture* ShadowMap()
    {
        // Takes one buffer from the pool. Render gives it back for the mono camera used here,
        // after which m_Map still holds the old pointer and must not be released again.
        m_Map = GetRenderBufferManager().GetTempBuffer(64, 64, 1, 1);
        return m_Map;
    }
    RenderTexture* GetMap() const { return m_Map; }
    RenderTexture* Render(RenderTexture* map, int32_t shadowType, int32_t projectionMode)
    {
        return RenderScreenSpaceShadows(*m_Camera, *m_Light, map, shadowType, projectionMode, m_Context, 0);
    }
    void ReleaseMask(RenderTexture* mask)
    {
        // The mask may still be the active target after rendering, so it is unbound before the
        // pool can hand it out again.
        RenderTexture::SetActive(nullptr);
        GetRenderBufferManager().ReleaseTempBuffer(mask);
    }

    int32_t TakenCount() const
    {
        // Counts every pooled texture that is not free, not just the shadow map. With one texture
        // in the pool, this is 1 while it is held and 0 once it is released.
        return GetRenderBufferManager().GetTextureCount() - GetRenderBufferManager().GetFreeCount();
    }

    ShellScreenHooks m_Screen;
    std::vector<Shader*> m_Shaders;
    GraphicsSettings* m_Graphics = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    LightRenderData* m_Light = nullptr;
    RenderTexture* m_Map = nullptr;
    // Lives for the whole test, so keywords set by one Render call are still there at the next.
    ShadingContext m_Context;
};

TEST_F(ScreenSpaceShadowTest, PassesAreChosenByTheirFilterTagsWithFallbacks)
{
    struct Case
    {
        std::vector<const char*> tags;
        bool pcf;
        bool forceInverse;
        int32_t expected;
    };
    // The position in this list is the pass number expected below: PCF is 1, PCF with the inverse
    // projection is 2, the hard shadow with the inverse projection is 3, and the untagged pass 0
    // is the plain hard shadow.
    const std::vector<const char*> all = {"", "PCF_5x5", "PCF_5x5_FORCE_INV_PROJECTION_IN_PS",
                                          "HardShadow_FORCE_INV_PROJECTION_IN_PS"};
    const Case cases[] = {
        {all, true, true, 2},
        {all, true, false, 1},
        {all, false, true, 3},
        {all, false, false, 0},
        // No inverse-projection PCF pass: the plain PCF one.
        {{"", "PCF_5x5"}, true, true, 1},
        // No hard-shadow inverse-projection pass: pass 0.
        {{"", "PCF_5x5"}, false, true, 0},
        // A tagged pass 0 is pass 0 all the same.
        {{"PCF_5x5"}, true, false, 0},
    };
    for (const Case& c : cases)
    {
        Shader* shader = MakeCollector(c.tags);
        EXPECT_EQ(ChooseScreenSpaceShadowPass(*shader, c.pcf, c.forceInverse), c.expected)
            << c.tags.size() << " passes, pcf " << c.pcf << ", inverse " << c.forceInverse;
    }
}

TEST_F(ScreenSpaceShadowTest, OnlyACustomPerspectiveProjectionAsksForTheInverseInTheShader)
{
    // The camera still has its built-in projection here. The orthographic matrix further down is
    // custom too and yet gives false, so both conditions, custom and perspective, have to hold.
    EXPECT_FALSE(NeedsInverseProjectionInCollector(*m_Camera));
    Matrix4x4f perspective;
    perspective.SetPerspective(50.0f, 2.0f, 0.5f, 200.0f);
    m_Camera->SetProjectionMatrix(perspective);
    EXPECT_TRUE(NeedsInverseProjectionInCollector(*m_Camera));
    Matrix4x4f ortho;
    ortho.SetOrtho(-4.0f, 4.0f, -2.0f, 2.0f, 0.5f, 200.0f);
    m_Camera->SetProjectionMatrix(ortho);
    EXPECT_FALSE(NeedsInverseProjectionInCollector(*m_Camera));
}

TEST_F(ScreenSpaceShadowTest, SoftShadowsBelowShaderLevelThirtyUseTheHardShadowPass)
{
    // Without quality settings the level has no shadows.
    EXPECT_FALSE(UseScreenSpaceShadowFilter(2));
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    SetManagerInContext(kQualitySettingsSlot, quality);
    // Exactly one level is left, so index 0 is valid. The reference taken below points into this
    // vector and would dangle if another level were added after it.
    quality->m_QualitySettings.clear();
    quality->m_QualitySettings.push_back(QualitySetting());
    quality->m_CurrentQuality = 0;
    QualitySetting& level = quality->m_QualitySettings[0];
    level.shadows = 2;
    level.shadowDistance = 50.0f;
    // The caps are global, so the old level is saved and put back at the end. The checks between
    // are EXPECT, which carry on after a failure, so the restoring lines are still reached.
    const int32_t shaderLevel = GetGraphicsCaps().shaderCaps;
    GetGraphicsCaps().shaderCaps = 30;
    EXPECT_TRUE(UseScreenSpaceShadowFilter(2));
    EXPECT_FALSE(UseScreenSpaceShadowFilter(1));
    GetGraphicsCaps().shaderCaps = 20;
    EXPECT_FALSE(UseScreenSpaceShadowFilter(2));
    // Back to 30, so that the zero shadow distance is the only thing left that can turn the filter
    // off.
    GetGraphicsCaps().shaderCaps = 30;
    level.shadowDistance = 0.0f;
    EXPECT_FALSE(UseScreenSpaceShadowFilter(2));
    GetGraphicsCaps().shaderCaps = shaderLevel;
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroyAndFreeObject(quality);
}

TEST_F(ScreenSpaceShadowTest, WithoutACollectorShaderTheMapIsReleasedAndTheMessageLoggedOnce)
{
    LogCapture log;
    ShadowMap();
    EXPECT_EQ(TakenCount(), 1);
    // The map is released even though no mask is made: the taken count falls from 1 to 0. A caller
    // must not release it again after a null result.
    EXPECT_EQ(Render(GetMap(), 2, 1), nullptr);
    EXPECT_EQ(TakenCount(), 0);
    // A null map is accepted as well. This second failing call is also what puts the logged-once
    // rule to the test, as the count below stays at 1.
    EXPECT_EQ(Render(nullptr, 2, 1), nullptr);
    EXPECT_EQ(log.Count("Screenspace cascaded shadow map support is disabled in graphics settings"), 1);
}

TEST_F(ScreenSpaceShadowTest, TheMaskIsMadeAndTheLightingKeywordsSetWhateverTheyWere)
{
    // Assigned before the first Render, since the collector is made once and then reused. Its
    // single untagged pass means that every case ends at pass 0.
    m_Graphics->m_ScreenSpaceShadows.m_Shader = MakeCollector({""});
    struct Case
    {
        int32_t shadowType;
        int32_t projectionMode;
        bool soft;
        bool splitSpheres;
    };
    // The order matters because the keywords carry over: the first case turns soft and split
    // spheres on, so the second passes only if Render turns both off again. The third brings back
    // split spheres alone.
    const Case cases[] = {{2, 1, true, true}, {1, 0, false, false}, {1, 1, false, true}};
    for (const Case& c : cases)
    {
        // These three start as the opposite of what is expected afterwards, so a Render that left
        // them untouched would fail.
        m_Context.keywords.Enable(kKeywordShadowsDepth);
        m_Context.keywords.Enable(kKeywordShadowsCube);
        m_Context.keywords.Disable(kKeywordShadowsScreen);
        RenderTexture* map = ShadowMap();
        ASSERT_EQ(TakenCount(), 1);
        RenderTexture* mask = Render(map, c.shadowType, c.projectionMode);
        ASSERT_NE(mask, nullptr);
        EXPECT_STREQ(mask->GetName(), "Screenspace ShadowMap");
        EXPECT_EQ(mask->GetColorFormat(), 0);
        // The mono camera's shadow map went back to the pool: the mask
        // alone is taken.
        EXPECT_EQ(TakenCount(), 1);
        EXPECT_TRUE(m_Context.keywords.IsEnabled(kKeywordShadowsScreen));
        EXPECT_FALSE(m_Context.keywords.IsEnabled(kKeywordShadowsDepth));
        EXPECT_FALSE(m_Context.keywords.IsEnabled(kKeywordShadowsCube));
        EXPECT_EQ(m_Context.keywords.IsEnabled(kKeywordShadowsSoft), c.soft);
        EXPECT_EQ(m_Context.keywords.IsEnabled(kKeywordShadowsSplitSpheres), c.splitSpheres);
        // Without this the mask would stay taken, and the next round would count 2 where it
        // asserts 1.
        ReleaseMask(mask);
    }
    // The collector is made once.
    EXPECT_EQ(GetScreenSpaceShadowCollector(), GetScreenSpaceShadowCollector());
}

TEST_F(ScreenSpaceShadowTest, AMonoCameraQuadCarriesTheFarPlaneRaysOfItsCorners)
{
    m_Camera->SetFov(60.0f);
    QuadRecordingDevice device;
    DrawScreenSpaceShadowQuad(device, *m_Camera, 0);
    const float far = m_Camera->GetProjectionFar();
    // Half of the 60 degree field of view is 30, so h is about 0.577 times the far distance and w
    // about 1.155 times.
    const float h = std::tan(30.0f * 3.14159265f / 180.0f) * far;
    const float w = 2.0f * h;
    const std::vector<std::string> rays = device.Lines('T');
    ASSERT_EQ(rays.size(), 8u);
    char expected[128];
    // The corners run bottom left, bottom right, top right, top left, in step with the vertices
    // checked at the end.
    const float signs[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
    for (int32_t i = 0; i < 4; ++i)
    {
        float x = 0, y = 0, z = 0;
        // Each vertex sends T0 and then T1, so the rays sit at the odd indices: corner 2 is read
        // from entry 5, and its T0, checked after the loop, is entry 4.
        ASSERT_EQ(std::sscanf(rays[size_t(i * 2 + 1)].c_str(), "T1(%g, %g, %g)", &x, &y, &z), 3);
        EXPECT_NEAR(x, signs[i][0] * w, far * 1e-4f) << i;
        EXPECT_NEAR(y, signs[i][1] * h, far * 1e-4f) << i;
        EXPECT_NEAR(z, far, far * 1e-4f) << i;
    }
    std::snprintf(expected, sizeof(expected), "T0(1, 1, 0)");
    EXPECT_EQ(rays[4], expected);
    const std::vector<std::string> vertices = {"V(0, 0, 0.1)", "V(1, 0, 0.1)", "V(1, 1, 0.1)", "V(0, 1, 0.1)"};
    EXPECT_EQ(device.Lines('V'), vertices);
}

TEST_F(ScreenSpaceShadowTest, AStereoEyeWithItsOwnProjectionGetsTheRaysOfThatProjection)
{
    Matrix4x4f perspective;
    perspective.SetPerspective(60.0f, 2.0f, 0.5f, 200.0f);
    m_Camera->SetProjectionMatrix(perspective);
    m_Camera->SetStereoProjectionMatrix(0, perspective);
    m_Camera->SetStereoProjectionMatrix(1, perspective);
    Vector3f rays[4];
    CalculateScreenSpaceShadowRays(*m_Camera, 0, true, rays);
    // The expected rays are scaled by the far distance the camera reports, not by the 200 written
    // into the matrix.
    const float far = m_Camera->GetProjectionFar();
    const float h = std::tan(30.0f * 3.14159265f / 180.0f) * far;
    // Entries 0 and 2 are opposite corners, so together they fix the extent on both axes.
    EXPECT_NEAR(rays[0].x, -2.0f * h, far * 1e-4f);
    EXPECT_NEAR(rays[0].y, -h, far * 1e-4f);
    EXPECT_NEAR(rays[2].x, 2.0f * h, far * 1e-4f);
    EXPECT_NEAR(rays[2].y, h, far * 1e-4f);
    for (const Vector3f& ray : rays)
        EXPECT_NEAR(ray.z, far, far * 1e-5f);
}

TEST_F(ScreenSpaceShadowTest, SideBySideStereoDrawsTwoHalfQuadsAndArrayStereoBothEyesRays)
{
    {
        QuadRecordingDevice device;
        device.SetSinglePassStereo(1);
        DrawScreenSpaceShadowQuad(device, *m_Camera, 0);
        EXPECT_EQ(device.Lines("BE"), (std::vector<std::string>{"Eyes(1)", "Begin(2)", "Eyes(2)", "Begin(2)", "Eyes(3)"}))
            << "each half quad in its own eye, both eyes afterwards";
        std::vector<std::string> us;
        // Keeps just the first number of each T0 line: in "T0(0.5, 1, 0)" the comma is at index 6,
        // so three characters from index 3 give "0.5".
        for (const std::string& line : device.Lines('T'))
            if (line.rfind("T0(", 0) == 0)
                us.push_back(line.substr(3, line.find(',') - 3));
        // The first four values span the left half, 0 to 0.5, and the last four the right half,
        // 0.5 to 1, both in the corner order of the mono quad.
        EXPECT_EQ(us, (std::vector<std::string>{"0", "0.5", "0.5", "0", "0.5", "1", "1", "0.5"}));
        // Two quads of four vertices with two coordinates each make 16.
        EXPECT_TRUE(device.Lines('T').size() == 16u);
    }
    {
        // A fresh device starts with an empty log, so nothing from the side-by-side draw is
        // counted here.
        QuadRecordingDevice device;
        device.SetSinglePassStereo(2);
        DrawScreenSpaceShadowQuad(device, *m_Camera, 0);
        EXPECT_EQ(device.Lines('B').size(), 1u);
        EXPECT_TRUE(device.Lines('E').empty()) << "the eye mask stays as it is";
        // Three coordinates a vertex: position, this eye's ray, the other's.
        EXPECT_EQ(device.Lines('T').size(), 12u);
    }
}
} // namespace
