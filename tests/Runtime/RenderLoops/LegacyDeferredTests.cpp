// Legacy deferred lighting over the recording device: the textures of the
// path by renderer (the normals prepass, the OpenGL ES 2 base-pass depth,
// the depth copy), the fake light buffer and the final pass's light buffer
// without a legacy material, the lights drawn into the "Light Buffer" with
// the stencil of their bake mode, the prepass's light-layer bits, the
// forward objects' depth before the depth copy, the hand-back of objects
// without a prepass sub-shader, the camera events, the depth-normals
// texture, and that the keywords, the transform sign and the pool are left
// as found.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraEvents.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Cameras/RenderNode.h"
#include "Runtime/Cameras/RenderNodeQueue.h"
#include "Runtime/Cameras/RenderSceneData.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/Light.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/DeferredRendering.h"
#include "Runtime/RenderLoops/DepthTextures.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/RenderLoops/DeferredTestSupport.h"
#include "tests/Runtime/Renderers/RangeFiveLightmapScene.h"

namespace
{
// The recording device with a chosen renderer.
struct RendererDevice : SliceRecordingDevice
{
    // The path picks its depth textures by this value. Shaders whose programs must apply are built
    // before the renderer is changed, as they are made for the null renderer.
    void SetRenderer(int32_t renderer) { m_Renderer = renderer; }
    // Copies nothing and leaves a line in the log, so a test can compare the position of the depth
    // copy with that of the draws.
    void ResolveDepthIntoTexture(RenderSurfaceHandle, RenderSurfaceHandle) override { Log("ResolveDepthIntoTexture"); }
    // Kept as handles instead of log lines, so a test can look into the surface and compare it
    // with others. The list grows over runs until a test clears it.
    void MarkSurfaceRestoreExpected(RenderSurfaceHandle surface) override
    {
        restoreExpected.push_back(surface);
    }
    // Logged first and then passed on, so the base device still does its own part.
    void SetGlobalDepthBias(float bias, float slopeBias) override
    {
        Log("SetGlobalDepthBias(%g, %g)", bias, slopeBias);
        SliceRecordingDevice::SetGlobalDepthBias(bias, slopeBias);
    }
    std::vector<RenderSurfaceHandle> restoreExpected;
};

// The camera event hook is a plain function without access to the test object, so the events go
// into a static list. It outlives a test and Run does not clear it; SetUp does, and so do tests
// that check it after several runs.
std::vector<int32_t>& Events()
{
    static std::vector<int32_t> events;
    return events;
}

void RecordEvent(Camera&, int32_t event)
{
    Events().push_back(event);
}

// Sets up one camera with a one-camera stack and a render loop context, and runs the whole legacy
// deferred loop on the recording device. AddObject fills m_Queue and m_Objects, AddLight fills the
// scene's visible lights, and Run hands them to the loop. The textures made stay in m_Stack for
// the test to look at. A test that runs more than once unbinds the active target and releases
// these temporaries in between.
class LegacyDeferredTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(nullptr);
        // Takes the place of the base class's m_Device, for the main device and for this thread.
        // TearDown puts m_Device back before StopDrawing.
        SetMainGfxDevice(&m_Renderer);
        SetGfxDeviceForCurrentThread(&m_Renderer);
        // The legacy materials are kept outside this class. Dropping them here and in TearDown
        // prevents a test from using a material made from another test's shader.
        ReleaseLegacyDeferredMaterials();
        m_Screen.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 800;
            height = 400;
        };
        SetShellScreenHooks(m_Screen);
        SetCameraEventHook(&RecordEvent);
        Events().clear();
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        m_Stack.SetupForSingleCamera(*m_Camera);
        // The loop needs both the camera and the stack: without a current stack it draws nothing
        // and hands its objects back, which a later test checks.
        GetRenderManager().SetCurrentCamera(m_Camera, &m_Stack);

        // Made with ORVEX_NEW because TearDown gives the context up through Release. The scene
        // data is attached to it and has no release of its own there.
        m_Context = ORVEX_NEW(RenderLoopContext, kMemTempJobAlloc);
        m_Context->camera = m_Camera;
        m_Context->renderSceneData = ORVEX_NEW(RenderSceneData, kMemTempJobAlloc);
        m_Context->renderNodeQueue = &m_Queue;
        m_Context->commandBufferNodeQueue = &m_CommandNodes;
        // Objects whose bounds stay beyond 50 along the view get an extra stencil bit in the
        // prepass. The usual test depth of 5 is well inside.
        m_Context->shadowCullingInput.shadowDistance = 50.0f;

        m_Prepass = MakeObjectShader("Test/Prepass", true);
        m_ForwardOnly = MakeObjectShader("Test/ForwardOnly", false);
    }
    void TearDown() override
    {
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
        // The lights belong to m_Lights or to a test, not to the scene data. The pointers are
        // cleared so that releasing the context does not reach them.
        for (VisibleLightEntry& entry : m_Context->renderSceneData->visibleLights.entries)
            entry.lightData = nullptr;
        m_Context->Release();
        GetRenderManager().Clear();
        DestroyObjectHighLevel(m_CameraObject, true);
        ReleaseLegacyDeferredMaterials();
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        SetCameraEventHook(nullptr);
        SetShellScreenHooks(ShellScreenHooks());
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        // Ends the queue while the shaders behind its materials still exist, since StopDrawing
        // below gets the shader list. An empty queue is built in the same place because the
        // member's destructor still runs later.
        m_Queue.~RenderNodeQueue();
        new (&m_Queue) RenderNodeQueue(kMemRenderer);
        StopDrawing(m_Shaders);
    }

    // One sub-shader; with `prepass` its two passes are PREPASSBASE and
    // PREPASSFINAL and it is the shader's legacy deferred sub-shader.
    Shader* MakeObjectShader(const char* name, bool prepass)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, 2, "_Tex");
        m_Shaders.push_back(shader);
        RuntimeShader& runtime = *shader->GetRuntimeShader();
        if (prepass)
        {
            runtime.GetActiveSubShader().GetPass(0)->lightMode = kLightModePrepassBase;
            runtime.GetActiveSubShader().GetPass(1)->lightMode = kLightModePrepassFinal;
            // This entry decides who draws the object: an index keeps it in the legacy path, while
            // -1 below makes the loop hand it back.
            runtime.subShaderPerRenderPath[kRenderPathLegacyDeferred] = runtime.activeSubShader;
        }
        else
            runtime.subShaderPerRenderPath[kRenderPathLegacyDeferred] = -1;
        return shader;
    }
    // Points the settings at a legacy shader with the given number of passes and must run before
    // Run. Two passes are enough for the light pass, while one leaves it out just as if no shader
    // were set.
    void UseLegacyMaterial(int32_t passes)
    {
        Shader* shader = shadertest::MakeBuiltShader("Hidden/LegacyDeferred", passes, "_Tex");
        m_Shaders.push_back(shader);
        m_Graphics->m_LegacyDeferred.m_Shader = shader;
    }
    // An on-screen directional light of a bake mode and culling mask.
    void AddLight(int32_t bakeMode, uint32_t cullingMask = ~0u)
    {
        // Held through unique_ptr so that each light keeps its address when the vector grows, as
        // the entry below stores the bare pointer.
        m_Lights.push_back(std::make_unique<LightRenderData>(kMemRenderer));
        m_Lights.back()->m_Type = kLightDirectional;
        VisibleLightEntry entry;
        entry.lightData = m_Lights.back().get();
        entry.onScreen = 1;
        entry.bakeMode = bakeMode;
        entry.cullingMask = cullingMask;
        entry.screenRects[0] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
        VisibleLights& lights = m_Context->renderSceneData->visibleLights;
        lights.entries.push_back(entry);
        // The count covers the whole list, which holds because this method adds nothing but
        // directional lights.
        lights.directionalCount = int32_t(lights.entries.size());
    }
    // The nodes again in the scene's own queue, which the depth passes read.
    // Each copy gets its own material pairs in that queue's pages: a queue
    // clears the pairs it releases, so two queues must not share them.
    void QueueNodesInScene()
    {
        RenderNodeQueue& scene = m_Context->renderSceneData->nodeQueue;
        for (int32_t n = 0; n < m_Queue.GetNodeCount(); ++n)
        {
            RenderNode node = m_Queue.GetNodes()[n];
            auto* pairs = static_cast<RenderNodeMaterial*>(
                scene.AllocateNodeData(sizeof(RenderNodeMaterial) * size_t(node.materialCount)));
            for (int32_t m = 0; m < node.materialCount; ++m)
            {
                pairs[m] = node.materials[m];
                // Both queues hold this shared data and each lets go of its own reference, so the
                // copy needs one more.
                pairs[m].shared->AddRef();
            }
            node.materials = pairs;
            scene.AddNode(node);
        }
    }
    // An object over a new node at view depth `depth`; the node (valid
    // until the next object).
    RenderNode& AddObject(Shader* shader, float depth)
    {
        return deferredtest::AddObjectOnNewNode(m_Queue, m_Objects, shader, depth);
    }
    // The defaults mean that nothing was made. If the loop returns early without writing its
    // outputs, a test sees null and false.
    struct Output
    {
        RenderTexture* depth = nullptr;
        RenderTexture* depthNormals = nullptr;
        bool depthPrepass = false;
    };
    Output Run()
    {
        Output out;
        // Only the result list is emptied. m_Objects stays, so a test can run the same objects
        // several times, and one that needs others clears it itself.
        m_Remaining.clear();
        CullResults results;
        DoLegacyDeferredLoop(*m_Context, m_Objects, m_Remaining, results, out.depth, out.depthNormals,
                             out.depthPrepass);
        return out;
    }
    TextureID Global(const char* name) const
    {
        return ShadingContext::GetGlobal()->values.GetTextureId(FastPropertyName(name).index);
    }
    RenderTexture* Temporary(int32_t type) const { return m_Stack.builtinTemporaries.entries[type]; }
    // Textures of the pool that are still held. The stack's temporaries count too, so a test
    // expects 0 only after ReleaseTemporaries.
    int32_t TakenCount() const
    {
        return GetRenderBufferManager().GetTextureCount() - GetRenderBufferManager().GetFreeCount();
    }

    RendererDevice m_Renderer;
    ShellScreenHooks m_Screen;
    std::vector<Shader*> m_Shaders;
    GraphicsSettings* m_Graphics = nullptr;
    GameObject* m_CameraObject = nullptr;
    Camera* m_Camera = nullptr;
    CameraStackState m_Stack;
    RenderLoopContext* m_Context = nullptr;
    RenderNodeQueue m_Queue{kMemRenderer};
    RenderNodeQueue m_CommandNodes{kMemRenderer};
    Shader* m_Prepass = nullptr;
    Shader* m_ForwardOnly = nullptr;
    std::vector<std::unique_ptr<LightRenderData>> m_Lights;
    dynamic_array<RenderObjectData> m_Objects{kMemTempJobAlloc};
    dynamic_array<RenderObjectData> m_Remaining{kMemTempJobAlloc};
};

TEST(LegacyDeferredDepthCopyTest, TheRendererTableCopiesOnTheListedTypesAndDirect3D9WithCapabilities)
{
    GraphicsCaps none;
    GraphicsCaps d3d9 = none;
    d3d9.hasDepthRenderTexture = true;
    d3d9.hasSampledDepthStencil = true;
    d3d9.supportsRawShadowDepthSampling = true;
    // The listed types copy even with no capability at all, and the second list does not copy even
    // with all three. Type 1 alone depends on them, and the last check shows that losing one of
    // the three is enough to stop the copy.
    for (int32_t renderer : {2, 11, 14, 17, 18, 21})
        EXPECT_TRUE(RendererCopiesDeferredDepth(renderer, none)) << renderer;
    for (int32_t renderer : {0, 4, 8, 22})
        EXPECT_FALSE(RendererCopiesDeferredDepth(renderer, d3d9)) << renderer;
    EXPECT_FALSE(RendererCopiesDeferredDepth(1, none));
    EXPECT_TRUE(RendererCopiesDeferredDepth(1, d3d9));
    GraphicsCaps partial = d3d9;
    partial.supportsRawShadowDepthSampling = false;
    EXPECT_FALSE(RendererCopiesDeferredDepth(1, partial));
}

TEST_F(LegacyDeferredTest, TheDepthOutputByRenderer)
{
    struct Case
    {
        int32_t renderer;
        const char* depthName;
        bool depthPrepass;
    };
    // Three outcomes: a base-pass depth of its own, a copy of the depth buffer, or no depth
    // texture. In the last case the normals texture is returned as the depth output and
    // depthPrepass stays false.
    const Case cases[] = {
        {kGfxRendererOpenGLES20, "Deferred BasePassDepth", true},
        {kGfxRendererOpenGLCore, "Deferred Depth", true},
        {kGfxRendererVulkan, "Deferred Depth", true},
        {kGfxRendererOpenGL, "Deferred NormalsSpec", false},
    };
    AddObject(m_Prepass, 5.0f);
    for (const Case& c : cases)
    {
        m_Renderer.SetRenderer(c.renderer);
        const Output out = Run();
        ASSERT_NE(out.depth, nullptr) << c.renderer;
        EXPECT_STREQ(out.depth->GetName(), c.depthName) << c.renderer;
        EXPECT_EQ(out.depthPrepass, c.depthPrepass) << c.renderer;
        // The slot must be filled for the two copying renderers and empty for the others, so a
        // texture made but not returned would be noticed.
        EXPECT_EQ(Temporary(kBuiltinRTDeferredDepth) != nullptr,
                  c.renderer == kGfxRendererOpenGLCore || c.renderer == kGfxRendererVulkan)
            << c.renderer;
        EXPECT_EQ(Temporary(kBuiltinRTBasePassDepth) != nullptr, c.renderer == kGfxRendererOpenGLES20) << c.renderer;
        EXPECT_EQ(out.depthNormals, nullptr);
        RenderTexture::SetActive(nullptr);
        // Without this the \"Deferred Depth\" of the Vulkan case would still be in its slot when
        // the OpenGL case expects it empty.
        m_Stack.ReleaseTemporaries();
    }
}

TEST_F(LegacyDeferredTest, WithoutLightsTheFakeLightBufferIsWhiteInLDRAndBlackInHDR)
{
    UseLegacyMaterial(2);
    AddObject(m_Prepass, 5.0f);
    m_Renderer.SetRenderer(kGfxRendererVulkan);
    // Colour format 2: half-float ARGB.
    RenderTexture* hdrTarget = GetRenderBufferManager().GetTempBuffer(64, 32, 2, 2);
    for (bool hdr : {false, true})
    {
        // The camera renders HDR into a float target.
        m_Camera->SetActiveTexture(hdr ? hdrTarget : nullptr);
        m_Camera->SetCameraShaderProps(*ShadingContext::GetGlobal(), 0);
        // Guards the premise of the round: if the camera did not follow its target's format, the
        // clear colours below would prove nothing.
        ASSERT_EQ(m_Camera->IsRenderingHDR(), hdr);
        m_Renderer.log.clear();
        m_Renderer.restoreExpected.clear();
        Events().clear();
        Run();
        RenderTexture* fake = Temporary(kBuiltinRTLightBuffer);
        ASSERT_NE(fake, nullptr);
        EXPECT_STREQ(fake->GetName(), "Fake Light Buffer");
        EXPECT_EQ(fake->GetWidth(), 16);
        EXPECT_EQ(fake->GetHeight(), 16);
        EXPECT_EQ(Global("_LightBuffer"), fake->GetTextureID());
        // The clear right after the fake buffer is bound.
        const std::string bound = "Bind(id=" + std::to_string(fake->GetTextureID()) + ",";
        std::string clear;
        for (size_t i = 0; i < m_Renderer.log.size() && clear.empty(); ++i)
            if (m_Renderer.log[i].rfind(bound, 0) == 0)
                for (size_t j = i + 1; j < m_Renderer.log.size() && clear.empty(); ++j)
                    if (m_Renderer.log[j].rfind("Clear(", 0) == 0)
                        clear = m_Renderer.log[j];
        EXPECT_EQ(clear, hdr ? "Clear(flags=1, r=0, depth=1, stencil=0)" : "Clear(flags=1, r=1, depth=1, stencil=0)");
        // The camera target's depth is kept for the final pass.
        ASSERT_EQ(m_Renderer.restoreExpected.size(), 1u);
        ASSERT_NE(m_Renderer.restoreExpected[0], nullptr);
        // A colour surface of 0 identifies a depth surface, and it must not be the fake buffer's
        // own: the 16 x 16 buffer is bound in between, and the final pass still needs the camera's
        // depth afterwards.
        EXPECT_EQ(m_Renderer.restoreExpected[0]->colorSurface, 0) << "a depth surface";
        EXPECT_NE(m_Renderer.restoreExpected[0], fake->GetDepthSurface());
        // Events 6 and 7 belong to the light pass. They run here although there are no lights,
        // because the two-pass legacy material is usable.
        EXPECT_EQ(Events(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
    }
    // The camera lets go of the target before the pool gets it back.
    m_Camera->SetActiveTexture(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(hdrTarget);
}

TEST_F(LegacyDeferredTest, WithoutAUsableLegacyMaterialNoLightBufferIsMadeAndTheLightPassDoesNotRun)
{
    AddObject(m_Prepass, 5.0f);
    // 0 stands for no legacy shader in the settings, and 1 for a shader with too few passes. Both
    // must end the same way.
    for (int32_t passes : {0, 1})
    {
        if (passes == 1)
            UseLegacyMaterial(1);
        Run();
        EXPECT_EQ(Temporary(kBuiltinRTLightBuffer), nullptr);
        // The final pass binds the white texture (none exists in this
        // fixture) rather than a light buffer.
        Texture2D* white = GetWhiteTexture();
        EXPECT_EQ(Global("_LightBuffer"), white != nullptr ? white->GetTextureID() : 0) << passes;
        // No light pass: its events do not run.
        EXPECT_EQ(Events(), (std::vector<int32_t>{4, 5, 8, 9}));
        Events().clear();
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
    }
}

TEST_F(LegacyDeferredTest, TheFinalPassDrawsWithTheScenesLightmapDecodeValues)
{
    // The hook cannot capture, so it hands the value out through a static. It is read when the
    // final pass has just ended, while the pass's values are still in place.
    static Vector4f s_Decode;
    SetCameraEventHook([](Camera&, int32_t event) {
        if (event == kCameraEventAfterFinalPass)
            s_Decode = RangeFiveLightmapScene::In(*ShadingContext::GetGlobal());
    });
    AddObject(m_Prepass, 5.0f);
    {
        // The lightmap scene lives only around Run, so the value compared below must have been
        // caught during the pass.
        RangeFiveLightmapScene lightmaps;
        Run();
    }
    SetCameraEventHook(&RecordEvent);
    EXPECT_EQ(s_Decode, RangeFiveLightmapScene::Decode());
}

TEST_F(LegacyDeferredTest, ObjectsWithoutAPrepassSubShaderAreHandedBack)
{
    AddObject(m_Prepass, 5.0f);
    AddObject(m_ForwardOnly, 6.0f);
    // Depth 500 lies far beyond the shadow distance, and the object is handed back all the same.
    // The expected size of 2 also shows that the prepass object is not among them.
    AddObject(m_ForwardOnly, 500.0f);
    Run();
    ASSERT_EQ(m_Remaining.size(), 2u);
    for (const RenderObjectData& object : m_Remaining)
        EXPECT_EQ(object.shader, m_ForwardOnly);
    EXPECT_STREQ(Temporary(kBuiltinRTNormalsSpec)->GetName(), "Deferred NormalsSpec");
}

TEST_F(LegacyDeferredTest, KeywordsTransformSignAndThePoolAreLeftAsFound)
{
    UseLegacyMaterial(2);
    AddObject(m_Prepass, 5.0f);
    ShadingContext& shading = *ShadingContext::GetGlobal();
    // Switched on beforehand because a pass that simply cleared its keywords at the end would
    // leave it off.
    shading.keywords.Enable(kKeywordShadowsScreen);
    shading.keywords.Disable(kKeywordInstancingOn);
    int32_t index = -1;
    ASSERT_TRUE(FindBuiltinVectorParam("orvex_WorldTransformParams", index));
    // 5 is not a value a sign would have, so a loop that wrote a sign and did not put the old
    // value back would be noticed.
    m_Renderer.GetBuiltinParamValues().vectors[index] = Vector4f(0.0f, 0.0f, 0.0f, 5.0f);
    m_Camera->SetDepthTextureMode(kDepthTextureDepthNormals);
    for (int32_t renderer : {kGfxRendererOpenGLES20, kGfxRendererOpenGLCore})
    {
        m_Renderer.SetRenderer(renderer);
        const Output out = Run();
        // No combine shader: no depth-normals texture.
        EXPECT_EQ(out.depthNormals, nullptr);
        // Checked inside the loop, so the second renderer starts from what the first run left
        // behind.
        EXPECT_TRUE(shading.keywords.IsEnabled(kKeywordShadowsScreen));
        EXPECT_EQ(m_Renderer.GetBuiltinParamValues().vectors[index].w, 5.0f);
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
        EXPECT_EQ(TakenCount(), 0);
    }
}

TEST_F(LegacyDeferredTest, WithoutACameraStackEverythingGoesForward)
{
    AddObject(m_Prepass, 5.0f);
    GetRenderManager().SetCurrentCamera(m_Camera, nullptr);
    const Output out = Run();
    // The object has a prepass sub-shader and would be drawn here with a stack. Handing it back
    // leaves it to the forward path, and no camera event runs.
    EXPECT_EQ(m_Remaining.size(), 1u);
    EXPECT_EQ(out.depth, nullptr);
    EXPECT_TRUE(Events().empty());
}
TEST_F(LegacyDeferredTest, LightsAreDrawnIntoTheLightBufferWithTheStencilOfTheirBakeMode)
{
    // The light passes' programs apply (on the null renderer they are made
    // for, which copies no depth).
    m_Renderer.activeStages = 1u << 1;
    UseLegacyMaterial(2);
    AddObject(m_Prepass, 5.0f);
    AddLight(0);
    AddLight(1);
    AddLight(2);
    m_Renderer.log.clear();
    // Marks where the list of stencil states stands now, so that states made before the run are
    // not taken for those of the lights.
    const size_t firstState = m_Renderer.stencilStates.size();
    Run();

    RenderTexture* lightBuffer = Temporary(kBuiltinRTLightBuffer);
    ASSERT_NE(lightBuffer, nullptr);
    EXPECT_STREQ(lightBuffer->GetName(), "Light Buffer") << "no fake buffer once a light is drawn";
    EXPECT_EQ(lightBuffer->GetWidth(), 800);
    EXPECT_EQ(lightBuffer->GetHeight(), 400);
    EXPECT_EQ(Global("_LightBuffer"), lightBuffer->GetTextureID());
    // Made, bound and cleared white (LDR) once, on the first light.
    const std::string bound = "Bind(id=" + std::to_string(lightBuffer->GetTextureID()) + ",";
    // Every bind of the buffer is counted, but the clear is searched only after the first:
    // `binds++ == 0` is true once. A buffer bound again for each light would give 3 or more here.
    size_t binds = 0;
    std::string clear;
    for (size_t i = 0; i < m_Renderer.log.size(); ++i)
        if (m_Renderer.log[i].rfind(bound, 0) == 0 && binds++ == 0)
            for (size_t j = i + 1; j < m_Renderer.log.size() && clear.empty(); ++j)
                if (m_Renderer.log[j].rfind("Clear(", 0) == 0)
                    clear = m_Renderer.log[j];
    EXPECT_EQ(binds, 1u);
    EXPECT_EQ(clear, "Clear(flags=1, r=1, depth=1, stencil=0)");

    // Realtime, mixed, then baked in two passes: read mask and reference.
    std::vector<std::pair<int32_t, int32_t>> seen;
    for (const deferredtest::StencilUse& use : deferredtest::StencilUsesSince(m_Renderer, firstState))
    {
        seen.emplace_back(use.readMask, use.reference);
        EXPECT_EQ(use.func, 3) << "Equal";
    }
    // With Equal, the reference and the stored stencil are both masked before they are compared.
    // The realtime light needs bit 0x80, the mixed one also 0x40, which marks objects without
    // lightmap or probes. For the baked light's first pass 0xC0 & 0x80 = 0x80, so its comparison
    // accepts the same pixels as its second.
    const std::vector<std::pair<int32_t, int32_t>> expected = {{0x80, 0x80}, {0xC0, 0xC0}, {0x80, 0xC0}, {0x80, 0x80}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(Events(), (std::vector<int32_t>{4, 5, 6, 7, 8, 9}));
    // The legacy material's passes blend as they are written.
    Material* material = GetLegacyDeferredMaterial();
    ASSERT_NE(material, nullptr);
    EXPECT_FALSE(material->HasProperty(GetPropertyNameId("_SrcBlend")));
}

TEST_F(LegacyDeferredTest, ThePrepassWritesTheLightLayerBitOfEachObjectsLayer)
{
    m_Renderer.activeStages = 1u << 1;
    UseLegacyMaterial(2);
    // Layer 4 is left out by the only light: it gets stencil bit 3.
    AddLight(0, ~(1u << 4));
    AddObject(m_Prepass, 5.0f).layer = 4;
    AddObject(m_Prepass, 6.0f).layer = 0;
    m_Renderer.log.clear();
    const size_t firstState = m_Renderer.stencilStates.size();
    Run();
    // Deferred object, no lightmap nor probes, plus the layer bit.
    const auto logged = [this](const char* line)
    { return std::find(m_Renderer.log.begin(), m_Renderer.log.end(), line) != m_Renderer.log.end(); };
    // 128 + 64 + 8 = 200 for the object on the left-out layer 4, and 128 + 64 = 192 for layer 0.
    EXPECT_TRUE(logged("SetStencilState(enabled=1, ref=200)")) << "0x80 | 0x40 | 0x08";
    EXPECT_TRUE(logged("SetStencilState(enabled=1, ref=192)")) << "layer 0 has no bit";
    // The light tests the layer bit it leaves out.
    const std::vector<deferredtest::StencilUse> uses = deferredtest::StencilUsesSince(m_Renderer, firstState);
    ASSERT_FALSE(uses.empty());
    // The mask keeps the object bit and the layer bit. A pixel stamped 200 gives 0x88 and one
    // stamped 192 gives 0x80, so the light can tell the two layers apart.
    EXPECT_EQ(uses.back().readMask, 0x88);
}

TEST_F(LegacyDeferredTest, ForwardObjectsGoIntoTheDepthBeforeTheDepthCopy)
{
    CreateJobSystem("Depth Jobs", "Worker Thread", 2);
    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global, so the whole set is saved and put back at the end. Otherwise
    // later tests would run with this test's depth support and bias setting.
    const GraphicsCaps savedCaps = caps;
    caps.hasDepthRenderTexture = true;

    Shader* receiverShader = MakeObjectShader("Test/ForwardReceiver", false);
    Shader* otherShader = MakeObjectShader("Test/ForwardOther", false);
    // A renderer that copies the depth (the shaders are built first, for
    // the null renderer).
    m_Renderer.SetRenderer(kGfxRendererOpenGLCore);
    deferredtest::AddCasterPass(receiverShader);
    deferredtest::AddCasterPass(otherShader);
    AddObject(m_Prepass, 5.0f);
    AddObject(receiverShader, 6.0f).sceneRecord.SetReceiveShadows(true);
    AddObject(otherShader, 7.0f);
    // Must follow the last AddObject, because it copies the nodes present now and later ones would
    // be unknown to the depth passes.
    QueueNodesInScene();
    // Lives on the test's stack, with mainEntry pointing to it. The visible lights are therefore
    // emptied before the test ends.
    LightRenderData sun(kMemRenderer);
    sun.m_Type = kLightDirectional;
    sun.m_Shadows.type = 1;
    VisibleLightEntry mainEntry;
    mainEntry.lightData = &sun;

    for (const deferredtest::ForwardDepthCase& c : deferredtest::ForwardDepthCases(receiverShader, otherShader))
    for (bool biased : {false, true})
    {
        // A device may ask for a depth bias on the forward objects' depth.
        caps.biasesForwardDepthInDeferred = biased;
        m_Camera->SetDepthTextureMode(c.depthTexture ? kDepthTextureDepth : 0);
        deferredtest::UseMainLight(m_Context->renderSceneData->visibleLights,
                                   c.shadowedMainLight ? &mainEntry : nullptr);
        m_Renderer.log.clear();
        const Output out = Run();
        ASSERT_NE(out.depth, nullptr);
        EXPECT_STREQ(out.depth->GetName(), "Deferred Depth");
        const auto applied = deferredtest::CasterPassesApplied(m_Renderer, {receiverShader, otherShader});
        EXPECT_EQ(deferredtest::ShadersOf(applied), c.drawn) << c.depthTexture << c.shadowedMainLight;
        // Every depth draw lands before the copy of the depth buffer.
        const auto copy = std::find(m_Renderer.log.begin(), m_Renderer.log.end(), "ResolveDepthIntoTexture");
        // Checked first because the positions below are measured up to this line, and without a
        // copy they would pass for the wrong reason.
        ASSERT_NE(copy, m_Renderer.log.end());
        for (const auto& pass : applied)
            EXPECT_LE(pass.second, size_t(copy - m_Renderer.log.begin()));
        std::vector<size_t> biases;
        for (size_t i = 0; i < m_Renderer.log.size(); ++i)
            if (m_Renderer.log[i].rfind("SetGlobalDepthBias(", 0) == 0)
                biases.push_back(i);
        // No bias may be set when the device does not ask for one, nor when there is nothing to
        // draw. Otherwise exactly two calls are expected, 1 to start and 0 to end, so the bias
        // does not leak into later draws.
        if (!biased || c.drawn.empty())
            EXPECT_TRUE(biases.empty()) << c.depthTexture << c.shadowedMainLight;
        else
        {
            ASSERT_EQ(biases.size(), 2u) << c.depthTexture << c.shadowedMainLight;
            EXPECT_EQ(m_Renderer.log[biases[0]], "SetGlobalDepthBias(1, 0)");
            EXPECT_EQ(m_Renderer.log[biases[1]], "SetGlobalDepthBias(0, 0)");
            for (const auto& pass : applied)
            {
                // The positions in the log must lie strictly between the two calls, so each of
                // these draws is made with the bias on.
                EXPECT_GT(pass.second, biases[0]);
                EXPECT_LT(pass.second, biases[1]);
            }
        }
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
    }
    m_Context->renderSceneData->visibleLights.entries.clear();
    caps = savedCaps;
    ShutdownJobSystem();
}

TEST_F(LegacyDeferredTest, BeyondTheShadowDistanceByTheReachAlongTheView)
{
    // Shadow distance 50, looking down +z: a box 3 wide across the view
    // but flat along it reaches no closer than its centre.
    m_Context->worldToCameraMatrix.SetIdentity();
    // Both boxes have their centre at 52 and are 3 wide in some direction. The first has no depth,
    // so its nearest point is 52 - 0 = 52, beyond 50, and it gets 0x20. The second reaches 52 - 3
    // = 49 and does not. Using the largest extent in any direction would give 49 for both.
    const struct
    {
        float depth;
        Vector3f extent;
        const char* stencil;
    } cases[] = {
        {52.0f, Vector3f(3.0f, 3.0f, 0.0f), "SetStencilState(enabled=1, ref=224)"}, // 0x80 | 0x40 | 0x20
        {52.0f, Vector3f(0.0f, 0.0f, 3.0f), "SetStencilState(enabled=1, ref=192)"}, // reaches to 49
    };
    for (const auto& c : cases)
    {
        // AddObject appends, so the first case's box would otherwise be drawn again and put its
        // own stencil line into the second log.
        m_Objects.clear();
        AddObject(m_Prepass, c.depth).sceneRecord.worldBounds = AABB(Vector3f(0.0f, 0.0f, c.depth), c.extent);
        m_Renderer.log.clear();
        Run();
        EXPECT_NE(std::find(m_Renderer.log.begin(), m_Renderer.log.end(), c.stencil), m_Renderer.log.end())
            << c.stencil;
        RenderTexture::SetActive(nullptr);
        m_Stack.ReleaseTemporaries();
    }
}

} // namespace
