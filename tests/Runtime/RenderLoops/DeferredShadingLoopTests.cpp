// The deferred shading loop over the recording device with built test
// shaders: nothing rendered without the deferred shading shader (and a
// shader short of passes reported), the G-buffer targets and their globals
// without any light, the shadow-mask target, the keyword and transform-sign
// restore, every temporary back in the pool, and the blending of the
// reflections composite.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CullResults.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/RenderLoops/DeferredShading.h"
#include "Runtime/RenderLoops/RenderLoop.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"

namespace
{
class DeferredShadingLoopTest : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        // The loop sorts and classifies in jobs.
        CreateJobSystem("Deferred Jobs", "Worker Thread", 2);
        StartDrawing(nullptr);
        m_Device.activeStages = 1u << 1;
        m_Services.getScreenSize = [](int32_t& width, int32_t& height)
        {
            width = 320;
            height = 200;
        };
        SetCameraServices(&m_Services);
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        const char* classes[] = {"Camera", nullptr};
        m_CameraObject = CreateGameObject(CoreString("Camera"), classes);
        m_Camera = static_cast<Camera*>(m_CameraObject->QueryComponentByType(Camera::GetTypeStatic()));
        GetRenderManager().SetCurrentCameraOnly(m_Camera);
        m_Loop.camera = m_Camera;
        m_Loop.worldToCameraMatrix.SetIdentity();
        RenderObjectData object;
        object.nodeIndex = 0;
        m_Objects.push_back(object);
    }
    void TearDown() override
    {
        GetRenderManager().Clear();
        DestroyObjectHighLevel(m_CameraObject, true);
        SetManagerInContext(kGraphicsSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Graphics);
        SetCameraServices(nullptr);
        StopDrawing(m_Shaders);
        ShutdownJobSystem();
    }
    Shader* UseShader(BuiltinShaderSettings& setting, const char* name, int32_t passes)
    {
        Shader* shader = shadertest::MakeBuiltShader(name, passes, "_Tex");
        m_Shaders.push_back(shader);
        setting.m_Shader = PPtr<Shader>::FromInstanceID(shader->GetInstanceID());
        return shader;
    }
    void Run()
    {
        m_Remaining.clear();
        DoDeferredShadingLoop(m_Loop, m_Objects, m_Remaining, m_Results, m_Depth, m_DepthNormals, m_Prepass);
    }
    int32_t TakenCount() const
    {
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

    CameraServices m_Services;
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
    m_Device.log.clear();
    Run();
    EXPECT_TRUE(m_Remaining.empty());
    EXPECT_EQ(m_Depth, nullptr);
    EXPECT_TRUE(Lines("Clear(").empty());
    EXPECT_EQ(TakenCount(), 0);

    // A shader short of passes is reported and renders nothing either.
    UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 1);
    LogCapture log;
    Run();
    bool reported = false;
    for (const std::string& text : log.Get())
        reported = reported || text.find("This custom render path shader needs to have at least 2 passes.") !=
                                   std::string::npos;
    EXPECT_TRUE(reported) << ::testing::PrintToString(log.Get());
    EXPECT_TRUE(m_Remaining.empty());
    EXPECT_TRUE(Lines("Clear(").empty());
}

TEST_F(DeferredShadingLoopTest, WithoutLightsTheGBufferIsFilledAndEverythingIsPutBack)
{
    UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 2);
    UseShader(m_Graphics->m_DeferredReflections, "Hidden/DeferredReflections", 2);
    ShadingContext& shading = *ShadingContext::GetGlobal();
    shading.keywords.Enable(kKeywordShadowsSoft);
    const ShaderKeywordBits before = shading.keywords;
    Shader::SetGlobalVector(GetPropertyNameId("orvex_WorldTransformParams"), Vector4f(0.0f, 0.0f, 0.0f, -1.0f));
    m_Device.log.clear();
    Run();

    EXPECT_TRUE(shading.keywords == before) << "the saved keywords come back";
    EXPECT_TRUE(shading.passStencil);
    EXPECT_FLOAT_EQ(Shader::GetGlobalVector(GetPropertyNameId("orvex_WorldTransformParams")).w, 1.0f);
    ASSERT_NE(m_Depth, nullptr) << "G-buffer target 0 is the depth texture without a copy";
    EXPECT_STREQ(m_Depth->GetName(), "Deferred GBuffer");
    EXPECT_FALSE(m_Prepass);
    for (const char* name : {"_CameraGBufferTexture0", "_CameraGBufferTexture1", "_CameraGBufferTexture2",
                             "_CameraGBufferTexture3"})
        EXPECT_NE(Global(name), 0) << name;
    EXPECT_EQ(Global("_CameraGBufferTexture4"), 0) << "no shadow mask target without mask lights";
    EXPECT_NE(Global("_CameraReflectionsTexture"), 0) << "reflections run without lights";
    const std::vector<std::string> clears = Lines("Clear(");
    EXPECT_NE(std::find(clears.begin(), clears.end(), "Clear(flags=7, r=0, depth=1, stencil=0)"), clears.end());
    EXPECT_EQ(TakenCount(), 0) << "every temporary is back in the pool";
    EXPECT_TRUE(m_Remaining.empty()) << "the node does not exist: nothing to hand back";
}

TEST_F(DeferredShadingLoopTest, AShadowMaskTargetOnlyWithMoreThanFourTargetsClearedToWhite)
{
    UseShader(m_Graphics->m_Deferred, "Hidden/Deferred", 2);
    m_Results.visibleLights.anyDirectionalFlag8 = true;
    for (int32_t mrts : {4, 8})
    {
        GetGraphicsCaps().maxMRTs = mrts;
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
    ASSERT_NE(material, nullptr);
    ASSERT_EQ(material->GetShader(), shader);
    RenderTexture* reflections = GetRenderBufferManager().GetTempBuffer(32, 32, 0, 0);
    RenderTexture* light = GetRenderBufferManager().GetTempBuffer(32, 32, 0, 0);
    DeferredShadingContext context;
    m_Loop.AddRef();
    context.renderLoopContext = &m_Loop;
    for (bool hdr : {true, false})
    {
        context.hdr = hdr;
        CompositeDeferredReflections(context, reflections, light, *material);
        EXPECT_FLOAT_EQ(material->GetFloat(GetPropertyNameId("_SrcBlend")), hdr ? 1.0f : 2.0f);
        EXPECT_FLOAT_EQ(material->GetFloat(GetPropertyNameId("_DstBlend")), hdr ? 1.0f : 0.0f);
    }
    RenderTexture::SetActive(nullptr);
    GetRenderBufferManager().ReleaseTempBuffer(reflections);
    GetRenderBufferManager().ReleaseTempBuffer(light);
}
} // namespace
