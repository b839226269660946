#pragma once

// A fixture for the render manager's loops and the cameras' renders outside
// them, on the recording test device (render textures allowed, a 400 x 200
// screen). Cameras carry a probe component that runs the test's reaction to
// "OnPreCull", which every cull of the camera sends: what the render manager
// points at while a camera renders is read there, before the camera's render.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CameraServices.h"
#include "Runtime/Cameras/CameraStack.h"
#include "Runtime/Cameras/GraphicsSettings.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Support/EngineFixture.h"

namespace cameraloop
{
inline RuntimeTypeRecord& ProbeType()
{
    static RuntimeTypeRecord type;
    return type;
}

class PreCullProbe : public Component
{
public:
    PreCullProbe(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    const RuntimeTypeRecord* GetType() const override { return &ProbeType(); }
    static Object* Create(MemoryLabel label, ObjectCreationMode mode)
    {
        return ORVEX_NEW(PreCullProbe, label, label, mode);
    }
    // The camera being culled.
    static inline std::function<void(Camera&)> onPreCull;
};

inline void ProbeMessage(Object* receiver, int32_t, MessageData&)
{
    Component* probe = static_cast<Component*>(receiver);
    Camera* camera = static_cast<Camera*>(probe->GetGameObjectPtr()->QueryComponentByType(Camera::GetTypeStatic()));
    if (PreCullProbe::onPreCull && camera != nullptr)
        PreCullProbe::onPreCull(*camera);
}

struct Screen
{
    static void Size(int32_t& width, int32_t& height)
    {
        width = 400;
        height = 200;
    }
    static inline bool stereo = false;
    static bool Stereoscopic() { return stereo; }
};

// The recording device keeping the viewport and the user backface mode that
// renders set, so restoring them can be read back, and logging grabs.
class LoopDevice : public gfxtest::TestGfxDevice
{
public:
    void SetViewport(const Rectf& rect) override
    {
        TestGfxDevice::SetViewport(rect);
        m_Viewport = rect;
    }
    Rectf GetViewport() const override { return m_Viewport; }
    void SetUserBackfaceMode(bool enable) override
    {
        TestGfxDevice::SetUserBackfaceMode(enable);
        m_UserBackfaceMode = enable ? 1 : 0;
    }
    void GrabIntoRenderTexture(RenderSurfaceHandle color, RenderSurfaceHandle, int32_t x, int32_t y, int32_t width,
                               int32_t height) override
    {
        Log("GrabIntoRenderTexture(%s, %d, %d, %d, %d)", Describe(color).c_str(), x, y, width, height);
    }

private:
    Rectf m_Viewport{0.0f, 0.0f, 400.0f, 200.0f};
};

class CameraLoopFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        // Culling schedules jobs.
        CreateJobSystem("Culling Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        gfxtest::AllowRenderTextures(GetGraphicsCaps());
        Screen::stereo = false;
        ShellScreenHooks screen;
        screen.getScreenSize = &Screen::Size;
        screen.isStereoscopic = &Screen::Stereoscopic;
        SetShellScreenHooks(screen);
        SetCameraServices(&m_Services);
        PreCullProbe::onPreCull = nullptr;
    }
    void TearDown() override
    {
        PreCullProbe::onPreCull = nullptr;
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        for (RenderTexture* texture : m_Textures)
            DestroyAndFreeObject(texture);
        m_Textures.clear();
        GetRenderBufferManager().Cleanup();
        if (m_Graphics != nullptr)
        {
            SetManagerInContext(kGraphicsSettingsSlot, nullptr);
            DestroyAndFreeObject(m_Graphics);
        }
        if (m_Quality != nullptr)
        {
            SetManagerInContext(kQualitySettingsSlot, nullptr);
            DestroyAndFreeObject(m_Quality);
        }
        SetShellScreenHooks(ShellScreenHooks());
        SetCameraServices(nullptr);
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }
    void RegisterTestClasses(TypeRegistry& registry) override
    {
        registry.RegisterObjectClass(&ProbeType(), &Component::GetTypeStatic(), "PreCullProbe", 1197,
                                     sizeof(PreCullProbe), PreCullProbe::Create);
    }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        handler.RegisterMessageCallback(ProbeType(), kOnPreCull, ProbeMessage, kOnPreCull.GetParameterType());
    }

    // An active camera with a probe at the given depth.
    Camera& MakeCamera(float depth = 0.0f)
    {
        const char* classes[] = {"Camera", "PreCullProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        m_Roots.push_back(gameObject);
        Camera& camera = *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
        camera.SetDepth(depth);
        return camera;
    }
    RenderTexture& MakeTexture(int32_t width, int32_t height, int32_t dimension = kTexDim2D)
    {
        RenderTexture* texture = static_cast<RenderTexture*>(
            Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        texture->Reset();
        texture->SetWidth(width);
        texture->SetHeight(height);
        texture->SetDimension(dimension);
        EXPECT_TRUE(texture->Create());
        m_Textures.push_back(texture);
        return *texture;
    }
    // Tier settings with HDR (hdrMode 1) and a quality level with 4 samples.
    void UseHDRAndMSAA()
    {
        m_Graphics = static_cast<GraphicsSettings*>(
            Object::Produce(&GraphicsSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        for (TierGraphicsSettings& tier : m_Graphics->m_TierSettings)
        {
            tier.useHDR = true;
            tier.hdrMode = 1;
            tier.renderingPath = 1;
        }
        SetManagerInContext(kGraphicsSettingsSlot, m_Graphics);
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Quality->m_QualitySettings.resize_initialized(1);
        m_Quality->m_QualitySettings[0].antiAliasing = 4;
        m_Quality->m_CurrentQuality = 0;
        SetManagerInContext(kQualitySettingsSlot, m_Quality);
    }

    LoopDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    // The VR device the tests install.
    CameraServices m_Services;
    std::vector<GameObject*> m_Roots;
    std::vector<RenderTexture*> m_Textures;
    GraphicsSettings* m_Graphics = nullptr;
    QualitySettings* m_Quality = nullptr;
};
} // namespace cameraloop
