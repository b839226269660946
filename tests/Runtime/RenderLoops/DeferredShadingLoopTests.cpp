// The deferred shading loop over the recording device with built test
// shaders: nothing rendered without the deferred shading shader (and a
// shader short of passes reported), the G-buffer targets and their globals
// without any light, the shadow-mask target, the keyword and transform-sign
// restore, every temporary back in the pool, the blending of the
// reflections composite, the forward objects in the G-buffer depth and the
// depth-normals texture.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/DeferredLightPass.h"
#include "Runtime/RenderLoops/DeferredRendering.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/RenderLoops/DeferredTestSupport.h"
#include "tests/Runtime/RenderLoops/ShadowFixture.h"

namespace
{
// Drives the deferred shading loop and its light pass against a recording device, so a test judges
// a frame by the logged calls, the global shader values and the pool counts it leaves. SetUp
// installs a job system, a screen of 320 by 200, a graphics settings manager and one camera. Tests
// then add shaders to those settings, call Run and read the members it fills. The derived fixtures
// below add a hand-made light or real render nodes, and their SetUp and TearDown wrap the ones
// here. Global managers and hooks are shared by the whole process, so whatever SetUp installs has
// to be taken out again.
class DeferredShadingLoopTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        // The loop sorts and classifies in jobs.
        CreateJobSystem("Deferred Jobs", "Worker Thread", 2);
        StartDrawing(nullptr);
        m_Device.activeStages = 1u << 1;
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 320;
            height = 200;
        };
        SetShellScreenHooks(m_Screen);
        // The loop's shaders come from this manager: UseShader writes into its settings, and a
        // test that sets none runs the loop without a deferred shader.
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        GetRenderManager().SetCurrentCameraOnly(m_Camera);
        m_Loop.camera = m_Camera;
        m_Loop.worldToCameraMatrix.SetIdentity();
        // A single object naming node 0, although this fixture adds no nodes. The loop therefore
        // has a non-empty input whose object it has to drop, which is why m_Remaining is expected
        // to be empty.
        RenderObjectData object;
        object.nodeIndex = 0;
        m_Objects.push_back(object);
    }
    // Order matters: the render manager lets go of the camera before the camera is destroyed, and
    // the manager slot is emptied before the settings object is freed, so neither global is left
    // pointing at a dead object. The job system was created first and goes last.
    void TearDown() override
    {
        GetRenderManager().Clear();
        DestroyObjectHighLevel(m_CameraObject, true);
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        SetShellScreenHooks(ShellScreenHooks());
        StopDrawing(m_Shaders);
        ShutdownJobSystem();
    }
    // Makes a built shader with the given number of passes and stores it in the setting by
    // instance ID. The pass count is the caller's to choose because the deferred shader is
    // rejected with fewer than 2. The shader is also kept in m_Shaders, which TearDown passes to
    // StopDrawing.
    Shader* UseShader(BuiltinShaderSettings& setting, const char* name, int32_t passes)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, passes, "_Tex");
        m_Shaders.push_back(shader);
        setting.m_Shader = PPtr<Shader>::FromInstanceID(shader->GetInstanceID());
        return shader;
    }
    void Run()
    {
        // Only the hand-back list is emptied here. m_Depth, m_DepthNormals and m_Prepass go in
        // with whatever an earlier run left, so a test that expects null from them has to check it
        // before a run that fills them.
        m_Remaining.clear();
        DoDeferredShadingLoop(m_Loop, m_Objects, m_Remaining, m_Results, m_Depth, m_DepthNormals, m_Prepass);
    }
    int32_t TakenCount() const
    {
        // Buffers in the pool minus the free ones gives those still handed out. For example, 5
        // buffers with 5 free is 0, meaning that every temporary was returned.
        return GetRenderBufferManager().GetTextureCount() - GetRenderBufferManager().GetFreeCount();
    }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : m_Device.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    static TextureID Global(const char* name) { return Shader::GetGlobalTextureId(GetPropertyNameId(name)); }

    ShellScreenHooks m_Screen;
    std::vector<Shader*> m_Shaders;
    GraphicsSettings* m_Graphics = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    RenderLoopContext m_Loop;
    CullResults m_Results;
    dynamic_array<RenderObjectData> m_Objects{kMemTempAlloc};
    // Filled by the classification job: the job allocator, as the driver's.
    dynamic_array<RenderObjectData> m_Remaining{kMemTempJobAlloc};
    RenderTexture* m_Depth = nullptr;
    RenderTexture* m_DepthNormals = nullptr;
    bool m_Prepass = false;
};

TEST_F(DeferredShadingLoopTest, WithoutTheDeferredShaderNothingIsRenderedNorHandedBack)
{
    // Setup may already have logged device calls; clearing the log makes the missing Clear lines
    // below a statement about this run alone.
    m_Device.log.clear();
    Run();
    EXPECT_TRUE(m_Remaining.empty());
    EXPECT_EQ(m_Depth, nullptr);
    EXPECT_TRUE(Lines("Clear(").empty());
    EXPECT_EQ(TakenCount(), 0);

    // A shader short of passes is reported and renders nothing either.
    UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 1);
    // Capturing has to start before the run, since the report about the missing pass is made
    // inside it. The text is then searched as a substring, so anything around the message does not
    // matter.
    LogCapture log;
    Run();
    bool reported = false;
    for (const std::string& text : log.Get())
        reported = reported ||
                   text.find("This custom render path shader needs to have at least 2 passes.") != std::string::npos;
    EXPECT_TRUE(reported) << ::testing::PrintToString(log.Get());
    EXPECT_TRUE(m_Remaining.empty());
    EXPECT_TRUE(Lines("Clear(").empty());
}

TEST_F(DeferredShadingLoopTest, WithoutLightsTheGBufferIsFilledAndEverythingIsPutBack)
{
    UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 2);
    UseShader(m_Graphics->m_DeferredReflections, "Hidden/DeferredReflections", 2);
    ShadingContext& shading = *ShadingContext::GetGlobal();
    // One keyword is switched on before the snapshot so that the comparison has something to lose:
    // a loop that simply cleared all keywords would pass with an empty set but fails with this
    // one.
    shading.keywords.Enable(kKeywordShadowsSoft);
    const ShaderKeywordBits before = shading.keywords;
    // The sign in w starts at -1 and is expected to be 1 after the run. Starting from 1 would let
    // the check pass even if the loop never wrote the value.
    Shader::SetGlobalVector(GetPropertyNameId("orvex_WorldTransformParams"), Vector4f(0.0f, 0.0f, 0.0f, -1.0f));
    m_Device.log.clear();
    Run();

    EXPECT_TRUE(shading.keywords == before) << "the saved keywords come back";
    EXPECT_TRUE(shading.passStencil);
    EXPECT_FLOAT_EQ(Shader::GetGlobalVector(GetPropertyNameId("orvex_WorldTransformParams")).w, 1.0f);
    ASSERT_NE(m_Depth, nullptr) << "G-buffer target 0 is the depth texture without a copy";
    EXPECT_STREQ(m_Depth->GetName(), "Deferred GBuffer");
    EXPECT_FALSE(m_Prepass);
    for (const char* name :
         {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2", "_CameraGBufferTexture3"})
        EXPECT_NE(Global(name), 0) << name;
    EXPECT_EQ(Global("_CameraGBufferTexture4"), 0) << "no shadow mask target without mask lights";
    EXPECT_NE(Global("_CameraReflectionsTexture"), 0) << "reflections run without lights";
    const std::vector<std::string> clears = Lines("Clear(");
    // The full clear of color, depth and stencil together is looked up among all clears by its
    // exact text, so other clears may come before or after it.
    EXPECT_NE(std::find(clears.begin(), clears.end(), "Clear(flags=7, r=0, depth=1, stencil=0)"), clears.end());
    EXPECT_EQ(TakenCount(), 0) << "every temporary is back in the pool";
    EXPECT_EQ(m_Loop.refCount.load(), 1) << "the loop's record and its jobs' references are gone";
    EXPECT_TRUE(m_Remaining.empty()) << "the node does not exist: nothing to hand back";
}

TEST_F(DeferredShadingLoopTest, AShadowMaskTargetOnlyWithMoreThanFourTargetsClearedToWhite)
{
    UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 2);
    m_Results.visibleLights.anyDirectionalFlag8 = true;
    // The mask target is the fifth, so the limit is tested on both sides: with 4 targets allowed
    // there is no room and neither the white clear nor the global may appear, with 8 both must.
    for (int32_t mrts : {4, 8})
    {
        GetGraphicsCaps().maxMRTs = mrts;
        // The global goes back to 0 before each run. Otherwise a value left by an earlier run or
        // test could pass for a target bound in this one.
        Shader::SetGlobalTexture(GetPropertyNameId("_CameraGBufferTexture4"), 0, 2);
        m_Device.log.clear();
        Run();
        const std::vector<std::string> clears = Lines("Clear(");
        const bool white =
            std::find(clears.begin(), clears.end(), "Clear(flags=1, r=1, depth=1, stencil=0)") != clears.end();
        EXPECT_EQ(white, mrts > 4) << mrts;
        EXPECT_EQ(Global("_CameraGBufferTexture4") != 0, mrts > 4) << mrts;
        EXPECT_EQ(TakenCount(), 0);
    }
}

TEST_F(DeferredShadingLoopTest, TheReflectionsCompositeBlendsOneOneInHDR)
{
    Shader* shader = UseShader(m_Graphics->m_DeferredReflections, "Hidden/DeferredReflections", 2);
    Material* material = GetDeferredReflectionsMaterial();
    // Checking that the material exists and uses this very shader comes first, because the blend
    // factors read below would mean nothing on a material built from another shader.
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetShader(), shader);
    RenderTexture* reflections = GetRenderBufferManager().GetTempBuffer(32, 32, 0, 0);
    RenderTexture* light = GetRenderBufferManager().GetTempBuffer(32, 32, 0, 0);
    DeferredShadingContext context;
    // The context is handed a reference of its own to the loop record, taken before the pointer is
    // stored. The light pass fixture does the same in its SetUp.
    m_Loop.AddRef();
    context.renderLoopContext = &m_Loop;
    // HDR runs first and LDR second on the same material, so the second round also shows that the
    // factors are written each time: 1 and 1 add the reflections to the light buffer, then 2 and 0
    // must replace them.
    for (bool hdr : {true, false})
    {
        context.hdr = hdr;
        CompositeDeferredReflections(context, reflections, light, *material);
        EXPECT_FLOAT_EQ(material->GetFloat(GetPropertyNameId("_SrcBlend")), hdr ? 1.0f : 2.0f);
        EXPECT_FLOAT_EQ(material->GetFloat(GetPropertyNameId("_DstBlend")), hdr ? 1.0f : 0.0f);
    }
    // The composite may leave one of the two buffers as the active target, so the active target is
    // dropped before they return to the pool.
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(reflections);
    GetRenderBufferManager().ReleaseTempBuffer(light);
}

// The light pass over the same fixture: one light drawn into the light
// buffer; the stencil of each pass, its raster and depth states and blending.
class DeferredLightPassDrawTest : public DeferredShadingLoopTest
{
protected:
    using StencilUse = deferredtest::StencilUse;
    // Builds one light that tests modify before drawing. The base SetUp has to run first, because
    // it creates the settings that UseShader writes to and the loop that the context refers to.
    void SetUp() override
    {
        DeferredShadingLoopTest::SetUp();
        UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 2);
        // The volume marking's built-in shader.
        s_StencilWrite = shadertest::MakeBuiltShader("Hidden/Internal-StencilWrite", 1, "_Tex");
        m_Shaders.push_back(s_StencilWrite);
        // The lookup answers for the stencil shader alone and gives null for other names. Its
        // lambda captures nothing and can still reach the shader because s_StencilWrite is static.
        SetShaderLookupByName(
            [](const char* name)
            { return std::string(name) == "Hidden/Internal-StencilWrite" ? s_StencilWrite : nullptr; });
        m_Light = new LightRenderData(kMemRenderer);
        // With range 5 at z = 10 the light spans z = 5 to 15, in front of a camera at the origin.
        // A cotangent of 1 means a half angle of 45 degrees, so a spot's cone is 5 wide in radius
        // at its far end. The two matrices must stay inverses of each other, hence +10 and -10.
        m_Light->m_Range = 5.0f;
        m_Light->m_CotanHalfSpotAngle = 1.0f;
        m_Light->m_LocalToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 10.0f));
        m_Light->m_WorldToLocal.SetTranslate(Vector3f(0.0f, 0.0f, -10.0f));
        m_Entry.lightData = m_Light;
        m_Entry.onScreen = 1;
        m_Entry.screenRects[0] = Vector4f(0.25f, 0.25f, 0.5f, 0.5f);
        m_Context.renderLoopContext = &m_Loop;
        m_Loop.AddRef();
    }
    void TearDown() override
    {
        // The entry is a member and lives longer than this function, so it lets go of the light
        // before the light is deleted.
        m_Entry.lightData = nullptr;
        delete m_Light;
        DeferredShadingLoopTest::TearDown();
    }
    // Draws the light alone; the stencil states the passes set (each right
    // after its own creation, as the light's draws make them).
    std::vector<StencilUse> Draw(bool hdr = false)
    {
        m_Context.hdr = hdr;
        LightPassList list;
        // An item is the light's entry, the job that would draw its shadow map and its cached map.
        // Both are null here, so the light draws unshadowed.
        list.items.push_back(LightPassItem{&m_Entry, nullptr, nullptr});
        list.count = 1;
        RenderTexture* gbuffer[4] = {};
        m_Device.log.clear();
        // The device keeps adding stencil states for the whole test. Remembering the count before
        // the draw limits the result to the states of this draw, which is what lets a test call
        // Draw several times and check the size each time.
        const size_t firstState = m_Device.stencilStates.size();
        RenderDeferredLights(m_Context, list, nullptr, gbuffer, 4, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), m_Layers,
                             MinMaxAABB(), false);
        return deferredtest::StencilUsesSince(m_Device, firstState);
    }
    bool Logged(const char* text) const
    {
        // Compares whole lines, so the text has to match the logged call exactly. Draw clears the
        // log first, which means a hit belongs to the latest Draw.
        return std::find(m_Device.log.begin(), m_Device.log.end(), text) != m_Device.log.end();
    }

    static inline Shader* s_StencilWrite = nullptr;
    LightRenderData* m_Light = nullptr;
    VisibleLightEntry m_Entry;
    DeferredShadingContext m_Context;
    LightLayerStencilMap m_Layers;
};

TEST_F(DeferredLightPassDrawTest, EachBakeModeTestsItsStencilBitsWithItsPasses)
{
    // A directional light is a screen quad: no volume marking.
    m_Light->m_Type = kLightDirectional;
    struct Case
    {
        int32_t bakeMode;
        std::vector<std::pair<int32_t, int32_t>> readAndReference;
    };
    // Pairs of read mask and reference, one for each pass in drawing order. Mode 1 needs both high
    // bits: a stencil value of 0xC0 passes and 0x80 fails. In mode 2 the mask applies to the
    // reference too, so the first pass compares 0xC0 & 0x80 = 0x80 and the 0x40 bit has no say in
    // the test.
    const Case cases[] = {
        {0, {{0x80, 0x80}}},
        {1, {{0xC0, 0xC0}}},
        {2, {{0x80, 0xC0}, {0x80, 0x80}}},
    };
    for (const Case& c : cases)
    {
        m_Entry.bakeMode = c.bakeMode;
        std::vector<std::pair<int32_t, int32_t>> seen;
        for (const StencilUse& use : Draw())
        {
            seen.emplace_back(use.readMask, use.reference);
            EXPECT_EQ(use.func, 3) << "Equal";
            EXPECT_EQ(use.writeMask, 0xFF);
        }
        EXPECT_EQ(seen, c.readAndReference) << "bake mode " << c.bakeMode;
        EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(GetPropertyNameId("_LightAsQuad")), 1.0f);
    }

    // The light's excluded layers join the read mask.
    m_Layers.Build(1u << 4);
    m_Entry.cullingMask = ~(1u << 4);
    m_Entry.bakeMode = 0;
    const std::vector<StencilUse> uses = Draw();
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].readMask, 0x88);
}

TEST_F(DeferredLightPassDrawTest, AVolumeInsideThePlanesIsMarkedFirstAndACameraInsideASpotCullsFront)
{
    m_Light->m_Type = kLightPoint;
    std::vector<StencilUse> uses = Draw();
    ASSERT_EQ(uses.size(), 2u) << "marking, then the light's pass";
    // The marking may write bit 0x10 alone, which keeps the bits that the G-buffer pass left in
    // the stencil. The light's own pass then needs 0x80 | 0x10 = 0x90 and, writing through the
    // same single bit, removes the mark so that the next light starts without it.
    EXPECT_EQ(uses[0].writeMask, 0x10);
    EXPECT_EQ(uses[0].reference, 0xC0);
    EXPECT_EQ(uses[1].readMask, 0x90);
    EXPECT_EQ(uses[1].writeMask, 0x10);
    EXPECT_EQ(uses[1].passOp, 1) << "every op Zero clears the mark";
    EXPECT_EQ(uses[1].reference, 0x90);
    EXPECT_TRUE(Logged("CreateRasterState(cull=2, bias=0)"));
    EXPECT_TRUE(Logged("CreateDepthState(write=0, func=4)"));

    // A mixed light is never marked.
    m_Entry.bakeMode = 1;
    EXPECT_EQ(Draw().size(), 1u);

    // Once the near plane cuts the volume, part of its front faces is clipped away and cannot
    // cover the lit pixels. The pass culls front faces instead and draws the far side with the
    // other depth function, and without a mark the read mask falls back to 0x80.
    m_Light->m_Type = kLightSpot;
    m_Entry.bakeMode = 0;
    m_Entry.intersectsNearPlane = 1;
    uses = Draw();
    ASSERT_EQ(uses.size(), 1u) << "crossing the near plane: no marking";
    EXPECT_EQ(uses[0].readMask, 0x80);
    EXPECT_TRUE(Logged("CreateRasterState(cull=1, bias=0)"));
    EXPECT_TRUE(Logged("CreateDepthState(write=0, func=5)"));
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(GetPropertyNameId("_LightAsQuad")), 0.0f);

    // The near-plane flag is still set from the step above, so this is the case of a volume
    // crossing both planes. Neither side of the mesh can be relied on then, and culling returns to
    // the mode of the quad.
    m_Entry.intersectsFarPlane = 1;
    Draw();
    EXPECT_FLOAT_EQ(Shader::GetGlobalFloat(GetPropertyNameId("_LightAsQuad")), 1.0f) << "both planes: a quad";
    EXPECT_TRUE(Logged("CreateRasterState(cull=2, bias=0)"));
}

TEST_F(DeferredLightPassDrawTest, LightsBlendAdditivelyInHDRAndMultiplyInLDR)
{
    m_Light->m_Type = kLightDirectional;
    Material* material = GetDeferredShadingMaterial();
    ASSERT_NE(material, nullptr);
    // Both rounds use the same material, so the LDR round must overwrite the factors of the HDR
    // round. The pairs are those of the reflections composite: 1 and 1 add, 2 and 0 multiply.
    for (bool hdr : {true, false})
    {
        Draw(hdr);
        EXPECT_FLOAT_EQ(material->GetFloat(GetPropertyNameId("_SrcBlend")), hdr ? 1.0f : 2.0f);
        EXPECT_FLOAT_EQ(material->GetFloat(GetPropertyNameId("_DstBlend")), hdr ? 1.0f : 0.0f);
    }
}

TEST_F(DeferredLightPassDrawTest, TheMainLightIsDrawnLast)
{
    m_Light->m_Type = kLightDirectional;
    m_Light->m_FinalColor = ColorRGBAf(0.25f, 0.0f, 0.0f, 1.0f);
    LightRenderData main(kMemRenderer);
    main.m_Type = kLightDirectional;
    main.m_FinalColor = ColorRGBAf(0.75f, 0.0f, 0.0f, 1.0f);
    VisibleLightEntry mainEntry;
    mainEntry.lightData = &main;
    LightPassList list;
    // The main light sits outside the item list, and count covers the items only. The global light
    // color keeps the value of the last light drawn, so the two lights get different reds, and
    // reading 0.75 rather than 0.25 proves that the main light came after the item.
    list.mainLight.light = &mainEntry;
    list.items.push_back(LightPassItem{&m_Entry, nullptr, nullptr});
    list.count = 1;
    RenderTexture* gbuffer[4] = {};
    RenderDeferredLights(m_Context, list, nullptr, gbuffer, 4, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), m_Layers, MinMaxAABB(),
                         false);
    EXPECT_FLOAT_EQ(Shader::GetGlobalVector(GetPropertyNameId("_LightColor")).x, 0.75f);
    mainEntry.lightData = nullptr;
}
// The cookie is a property of one material that all lights share, so each light has to set or
// clear it for itself. The test draws several orders of lights with and without a cookie and reads
// what the last one left on the material.
TEST_F(DeferredLightPassDrawTest, EachLightDrawsWithItsOwnCookieAcrossLightsAndPasses)
{
    Material* material = GetDeferredShadingMaterial();
    ASSERT_NE(material, nullptr);
    Texture2D* cookie = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Light->m_Type = kLightSpot;
    LightRenderData plain(kMemRenderer);
    plain.m_Type = kLightSpot;
    plain.m_Range = 5.0f;
    plain.m_CotanHalfSpotAngle = 1.0f;
    // Copying the prepared entry keeps the screen rectangle and the flags the same, so the two
    // lights differ in their light data alone.
    VisibleLightEntry plainEntry = m_Entry;
    plainEntry.lightData = &plain;
    const int32_t name = GetPropertyNameId("_LightTexture0");
    // Reads the material after the whole list was drawn, so it shows the state of the last light
    // and not of those before it.
    const auto bound = [&] { return material->GetProperties().GetTextureId(name); };
    const auto drawList = [&](std::vector<const VisibleLightEntry*> lights)
    {
        LightPassList list;
        for (const VisibleLightEntry* light : lights)
            list.items.push_back(LightPassItem{light, nullptr, nullptr});
        list.count = int32_t(list.items.size());
        RenderTexture* gbuffer[4] = {};
        RenderDeferredLights(m_Context, list, nullptr, gbuffer, 4, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), m_Layers,
                             MinMaxAABB(), false);
    };
    // The checks tell a bound cookie from an unbound one by its ID against 0, which works only if
    // the cookie's own ID is not 0.
    ASSERT_NE(cookie->GetTextureID(), 0);
    m_Light->m_Cookie = PPtr<Texture>(cookie);
    // The last light has no cookie: the one before must not stay bound.
    drawList({&m_Entry, &m_Entry, &plainEntry});
    EXPECT_EQ(bound(), 0);
    drawList({&plainEntry, &m_Entry});
    EXPECT_EQ(bound(), cookie->GetTextureID());
    // A pass sets the first light's cookie whatever the material held.
    material->SetTexture(name, nullptr);
    drawList({&m_Entry});
    EXPECT_EQ(bound(), cookie->GetTextureID());
    plainEntry.lightData = nullptr;
    // The light lives until TearDown, so its reference to the cookie is cleared before the texture
    // is destroyed.
    m_Light->m_Cookie = PPtr<Texture>();
    DestroyAndFreeObject(cookie);
}

TEST_F(DeferredLightPassDrawTest, ACachedMapIsBoundWithoutDrawingAndStaysInTheCache)
{
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // One quality level with shadows on, made the current one. The second half of the test turns
    // the same level's shadows to 0, so the setting is the only difference between the two draws.
    quality->m_QualitySettings.resize_initialized(1);
    quality->m_QualitySettings[0].shadows = 2;
    quality->m_CurrentQuality = 0;
    SetManagerInContext(kQualitySettingsSlot, quality);

    m_Light->m_Type = kLightSpot;
    m_Light->m_Shadows.type = 1;
    m_Light->m_Shadows.strength = 0.75f;
    // The owner's ID is the key of the shadow map cache: the map is added under 42 and the list
    // item below points at entry 42.
    m_Light->m_OwnerInstanceID = 42;
    ShadowMapCache cache;
    ShadowMapCacheEntry entry;
    entry.texture = GetRenderBufferManager().GetTempBuffer(64, 64, 1, 1);
    AddToShadowMapCache(&cache, entry, 42);
    m_Loop.cameraShadowCache = &cache;
    Material* material = GetDeferredShadingMaterial();
    ASSERT_NE(material, nullptr);

    LightPassList list;
    // The item carries a cached map and no job, so there is nothing to draw a map from. The pass
    // can only bind the texture that is already there.
    list.items.push_back(LightPassItem{&m_Entry, nullptr, &cache.entries[42]});
    list.count = 1;
    RenderTexture* gbuffer[4] = {};
    // Counted after the cache took its map, so the map is included. An unchanged count means that
    // the pass did not return it to the pool, and releasing the cache later lowers the count by
    // exactly one.
    const int32_t taken = TakenCount();
    RenderDeferredLights(m_Context, list, nullptr, gbuffer, 4, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), m_Layers, MinMaxAABB(),
                         true);
    EXPECT_EQ(material->GetProperties().GetTextureId(GetPropertyNameId("_ShadowMapTexture")),
              entry.texture->GetTextureID());
    // The first component is one minus the strength: 1 - 0.75 = 0.25.
    EXPECT_FLOAT_EQ(Shader::GetGlobalVector(GetPropertyNameId("_LightShadowData")).x, 0.25f);
    EXPECT_EQ(TakenCount(), taken) << "the cache still owns the map";
    EXPECT_FALSE(ShadingContext::GetGlobal()->keywords.IsEnabled(kKeywordShadowsDepth)) << "cleared at the end";

    // Shadows off in the quality level: the light draws unshadowed.
    quality->m_QualitySettings[0].shadows = 0;
    // The first draw left the map on the material, so it is removed by hand. A value of 0 after
    // the second draw then means that the map was not bound again, even though the item still
    // points at it.
    material->SetTexture(GetPropertyNameId("_ShadowMapTexture"), nullptr);
    RenderDeferredLights(m_Context, list, nullptr, gbuffer, 4, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), m_Layers, MinMaxAABB(),
                         true);
    EXPECT_EQ(material->GetProperties().GetTextureId(GetPropertyNameId("_ShadowMapTexture")), 0);

    ReleaseShadowMapCache(cache);
    EXPECT_EQ(TakenCount(), taken - 1);
    // The cache is a local of this test while the loop is a member, so the pointer must not
    // outlive the test body.
    m_Loop.cameraShadowCache = nullptr;
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroyAndFreeObject(quality);
}

TEST_F(DeferredLightPassDrawTest, AStereoCameraDrawsAMapWithItsCullingMatricesAndGetsItsEyeMatricesBack)
{
    QualitySettings* quality = static_cast<QualitySettings*>(
        Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    quality->m_QualitySettings.resize_initialized(1);
    quality->m_QualitySettings[0].shadows = 2;
    quality->m_CurrentQuality = 0;
    SetManagerInContext(kQualitySettingsSlot, quality);
    m_Light->m_Type = kLightSpot;
    m_Light->m_Shadows.type = 1;
    m_Light->m_OwnerInstanceID = 42;
    ShadowMapCache cache;
    m_Loop.cameraShadowCache = &cache;

    // The eye the camera renders, and the pair it was culled with.
    Matrix4x4f eyeView, eyeProjection, culledView, culledProjection;
    // Each matrix gets a number that can be recognized in the log: an x shift of 3 for the eye and
    // 11 for culling, a first element of 2 for the eye and 0.5 for culling. Whichever pair is in
    // force at the map's clear can be read off directly.
    eyeView.SetTranslate(Vector3f(3.0f, 0.0f, 0.0f));
    eyeProjection.Get(0, 0) = 2.0f;
    culledView.SetTranslate(Vector3f(11.0f, 0.0f, 0.0f));
    culledProjection.Get(0, 0) = 0.5f;
    m_Loop.worldToCameraMatrix = eyeView;
    m_Loop.cullingParameters.worldToCameraMatrix = culledView;
    m_Loop.cullingParameters.projectionMatrix = culledProjection;
    // Static so that the hook's lambda can read it without a capture, while the loop below
    // switches it between rounds.
    static bool stereo = false;
    m_Screen.isStereoscopic = [] { return stereo; };
    SetShellScreenHooks(m_Screen);
    for (bool on : {true, false})
    {
        stereo = on;
        // Both the camera and the device start each round with the eye's matrices, because the
        // pass has to give them back to both. This happens before the log is cleared, so these
        // calls are not mistaken for the pass's own.
        m_Camera->SetWorldToCameraMatrix(eyeView);
        m_Camera->SetProjectionMatrix(eyeProjection);
        m_Device.SetViewMatrix(eyeView);
        m_Device.SetProjectionMatrix(eyeProjection);
        ShadowJobData* job = ORVEX_NEW_ALIGNED(ShadowJobData, kMemTempJobAlloc, 16, nullptr, MinMaxAABB());
        job->width = job->height = 64;
        job->renderTextureFormat = 1;
        job->lightType = kLightSpot;
        job->tileWidth = job->tileHeight = 64;
        LightPassList list;
        list.items.push_back(LightPassItem{&m_Entry, job, nullptr});
        list.count = 1;
        RenderTexture* gbuffer[4] = {};
        m_Device.log.clear();
        RenderDeferredLights(m_Context, list, nullptr, gbuffer, 4, Vector4f(1.0f, 2.0f, 3.0f, 4.0f), m_Layers,
                             MinMaxAABB(), false);

        // In stereo the map is cleared under the culling pair, 11 and 0.5. Without stereo the view
        // set before the clear is the eye's own and no projection is set, hence the empty string.
        const shadowtest::MatricesAtMapClear seen = shadowtest::FindMatricesAtMapClear(m_Device.log);
        EXPECT_EQ(seen.view, on ? "SetViewMatrix(tx=11)" : "SetViewMatrix(tx=3)") << on;
        EXPECT_EQ(seen.projection, on ? "SetProjectionMatrix(m0=0.5)" : "") << on;
        EXPECT_EQ(cache.entries.size(), on ? 1u : 0u) << "stereo caches every map it draws";
        // The camera's own, on the device and on the camera, afterwards.
        EXPECT_EQ(m_Device.GetViewMatrix().Get(0, 3), 3.0f) << on;
        EXPECT_EQ(m_Device.GetProjectionMatrix().Get(0, 0), 2.0f) << on;
        EXPECT_EQ(m_Camera->GetWorldToCameraMatrix().Get(0, 3), 3.0f) << on;
        EXPECT_EQ(m_Camera->GetProjectionMatrix().Get(0, 0), 2.0f) << on;
        // Emptying the cache gives the next round a count that starts at 0, so the expected size
        // without stereo is not spoiled by the stereo round's map. The job made for this round is
        // released with it.
        ReleaseShadowMapCache(cache);
        job->Release();
    }
    m_Screen.isStereoscopic = nullptr;
    SetShellScreenHooks(m_Screen);
    m_Loop.cameraShadowCache = nullptr;
    SetManagerInContext(kQualitySettingsSlot, nullptr);
    DestroyAndFreeObject(quality);
}

// The loop over a camera stack and real nodes: forward-only objects (no
// deferred sub-shader, pass 1 their shadow caster) whose depth passes are
// recorded, and the combine shader of the depth-normals texture.
class DeferredForwardDepthTest : public DeferredShadingLoopTest
{
protected:
    void SetUp() override
    {
        DeferredShadingLoopTest::SetUp();
        UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 2);
        s_Combine = shadertest::MakeBuiltShader("Hidden/Internal-CombineDepthNormals", 1, "_Tex");
        m_Shaders.push_back(s_Combine);
        SetShaderLookupByName(
            [](const char* name)
            { return std::string(name) == "Hidden/Internal-CombineDepthNormals" ? s_Combine : nullptr; });
        // Drops any materials held from earlier, now that the lookup can answer for the combine
        // shader, so that they are made again from this test's shader. TearDown drops them once
        // more before the shaders go.
        ReleaseLegacyDeferredMaterials();
        m_Stack.SetupForSingleCamera(*m_Camera);
        GetRenderManager().SetCurrentCamera(m_Camera, &m_Stack);
        m_Loop.renderSceneData = ORVEX_NEW(RenderSceneData, kMemTempJobAlloc);
        m_Loop.renderNodeQueue = &m_Loop.renderSceneData->nodeQueue;
        // The base fixture's object names node 0. Nodes are really added here, so that object
        // would stop being a missing one and would count as a second user of a real node.
        m_Objects.clear();
        m_Sun.m_Type = kLightDirectional;
        m_Sun.m_Shadows.type = 1;
    }
    void TearDown() override
    {
        // The light entries point at lights owned by the test, so they are removed before the
        // scene data is released. The active target is dropped before the stack's temporaries for
        // a similar reason: one of them may still be bound. The queue lives inside the scene data,
        // so both pointers are cleared together.
        m_Loop.renderSceneData->visibleLights.entries.clear();
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
        m_Loop.renderSceneData->Release();
        m_Loop.renderSceneData = nullptr;
        m_Loop.renderNodeQueue = nullptr;
        ReleaseLegacyDeferredMaterials();
        DeferredShadingLoopTest::TearDown();
    }
    // A forward-only object with a shadow-caster pass.
    Shader* AddForwardObject(const char* name, bool receivesShadows)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, 2, "_Tex");
        m_Shaders.push_back(shader);
        // An index of -1 says that the shader has no sub-shader for the deferred path. This alone
        // makes the object forward-only; the caster pass added next gives the loop something to
        // draw its depth with.
        shader->GetRuntimeShader()->subShaderPerRenderPath[kRenderPathDeferred] = -1;
        deferredtest::AddCasterPass(shader);
        deferredtest::AddObjectOnNewNode(m_Loop.renderSceneData->nodeQueue, m_Objects, shader, 5.0f)
            .sceneRecord.SetReceiveShadows(receivesShadows);
        return shader;
    }

    static inline Shader* s_Combine = nullptr;
    CameraStackState m_Stack;
    LightRenderData m_Sun{kMemRenderer};
};

TEST_F(DeferredForwardDepthTest, ForwardObjectsGoIntoTheGBufferDepthForADepthTextureOrAShadowedSun)
{
    Shader* receiver = AddForwardObject("Test/Receiver", true);
    Shader* other = AddForwardObject("Test/Other", false);
    VisibleLightEntry sun;
    sun.lightData = &m_Sun;
    for (const deferredtest::ForwardDepthCase& c : deferredtest::ForwardDepthCases(receiver, other))
    {
        m_Camera->SetDepthTextureMode(c.depthTexture ? kDepthTextureDepth : 0);
        // Without a shadowed main light a null entry is set, which also removes the sun left by an
        // earlier case.
        deferredtest::UseMainLight(m_Loop.renderSceneData->visibleLights, c.shadowedMainLight ? &sun : nullptr);
        m_Device.log.clear();
        Run();
        EXPECT_EQ(m_Remaining.size(), 2u) << "both are drawn forward afterwards";
        const auto applied = deferredtest::CasterPassesApplied(m_Device, {receiver, other});
        EXPECT_EQ(deferredtest::ShadersOf(applied), c.drawn) << c.depthTexture << c.shadowedMainLight;
        // Drawn with G-buffer target 0 bound (its depth is the camera's).
        ASSERT_NE(m_Depth, nullptr);
        // The comma after the ID belongs to the pattern: without it, ID 1 would also match a bind
        // of ID 12.
        const std::string bound = "Bind(id=" + std::to_string(m_Depth->GetTextureID()) + ",";
        for (const auto& pass : applied)
        {
            std::string lastBind;
            // Walks the log up to the point where the pass was applied and keeps overwriting, so
            // what remains is the latest bind before the draw and therefore its target.
            for (size_t i = 0; i < pass.second && i < m_Device.log.size(); ++i)
                if (m_Device.log[i].rfind("Bind(", 0) == 0)
                    lastBind = m_Device.log[i];
            EXPECT_EQ(lastBind.rfind(bound, 0), 0u) << lastBind;
        }
        // The next case has to build its own targets, so the ones from this case are unbound first
        // and then returned.
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
    }
}

TEST_F(DeferredForwardDepthTest, TheDepthNormalsTextureOnlyWhenTheCameraAsksForIt)
{
    // Mode 0 must come first: it expects null, and m_DepthNormals has not been filled by any run
    // at that point.
    for (int32_t mode : {0, int32_t(kDepthTextureDepthNormals)})
    {
        m_Camera->SetDepthTextureMode(mode);
        Run();
        if (mode == 0)
        {
            EXPECT_EQ(m_DepthNormals, nullptr);
            continue;
        }
        ASSERT_NE(m_DepthNormals, nullptr);
        EXPECT_STREQ(m_DepthNormals->GetName(), "Camera DepthNormals");
        EXPECT_EQ(Global("_CameraDepthNormalsTexture"), m_DepthNormals->GetTextureID());
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
    }
}

} // namespace
