#pragma once

// The splash screen's test world: the shader fixture's objects and GUI
// texture shader, the splash recording device as main device (OpenGL core
// unless a test changes the renderer), a 1920 x 1080 screen, the built-in
// resource table over ids that load nothing (the engine logo sprite is made
// under its id when a test wants it), player settings in their slot (no
// zoom animation), an injected clock and colour space, and helpers that
// make logo sprites and draw one frame at a time.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/BuiltinResourceManager.h"
#include "Runtime/PlayerLoop/Player/SplashScreen.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"
#include "Runtime/Textures/Texture2D.h"
#include "Support/NeutralVRModule.h"
#include "tests/Runtime/Cameras/ShaderDrawFixture.h"
#include "tests/Runtime/PlayerLoop/SplashRecordingDevice.h"

namespace splashtest
{
inline double s_Now = 0.0;
inline double Clock()
{
    return s_Now;
}
inline int32_t s_ColorSpace = 0;
inline int ColorSpace()
{
    return s_ColorSpace;
}
inline void ScreenSize(int32_t& width, int32_t& height)
{
    width = 1920;
    height = 1080;
}

inline std::vector<Shader*> s_Shaders;
inline Shader* Lookup(const char* name)
{
    if (std::strcmp(name, "Hidden/Internal-GUITexture") != 0)
        return nullptr;
    for (Shader* shader : s_Shaders)
        if (std::strcmp(shader->GetName(), name) == 0)
            return shader;
    s_Shaders.push_back(shadertest::MakeBuiltShader(name, 1, "_MainTex"));
    return s_Shaders.back();
}

// The built-in resource file: every row gets an id, nothing loads.
class ResourceIDs : public PersistentObjectStore
{
public:
    int32_t AssignInstanceIDToFileObject(const char*, int64_t) override { return m_Next += 2; }
    Object* LoadObjectByInstanceID(int32_t) override { return nullptr; }

private:
    int32_t m_Next = 900000;
};

struct SplashDrawingVR : NeutralVRModule
{
    bool IsSplashScreenActive() override { return true; }
};

class SplashScreenFixture : public camerastest::ShaderDrawFixture
{
protected:
    void SetUp() override
    {
        StartDrawing(&Lookup);
        SetMainGfxDevice(&m_Splash);
        SetGfxDeviceForCurrentThread(&m_Splash);
        m_Screen.getScreenSize = &ScreenSize;
        SetShellScreenHooks(m_Screen);
        m_PreviousStore = SetPersistentObjectStore(&m_Store);
        InitializeBuiltinResourceManager();
        InitializeBuiltinResources();
        s_Now = 0.0;
        s_ColorSpace = 0;
        SetActiveColorSpaceProvider(&ColorSpace);
        SetSplashScreenClock(&Clock);
        ResetSplashScreen();
        m_Settings = static_cast<PlayerSettings*>(
            Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPlayerSettingsSlot, m_Settings);
        Splash().m_SplashScreenAnimation = kSplashScreenAnimationNone;
    }
    void TearDown() override
    {
        ResetSplashScreen();
        SetSplashScreenClock(nullptr);
        SetActiveColorSpaceProvider(nullptr);
        SetManagerInContext(kPlayerSettingsSlot, nullptr);
        DestroyAndFreeObject(m_Settings);
        for (Object* object : m_Made)
            DestroyAndFreeObject(object);
        GetBuiltinResourceManager()->DestroyAllResources();
        CleanupBuiltinResourceManager();
        SetPersistentObjectStore(m_PreviousStore);
        SetShellScreenHooks(ShellScreenHooks());
        SetVRModuleInterface(nullptr);
        SetMainGfxDevice(&m_Device);
        SetGfxDeviceForCurrentThread(&m_Device);
        StopDrawing(s_Shaders);
    }
    SplashScreenSettings& Splash() { return m_Settings->m_SplashScreen; }

    Texture2D* MakeImage(int32_t width, int32_t height)
    {
        Texture2D* texture = MakeTexture<Texture2D>();
        EXPECT_TRUE(texture->InitTexture(width, height, kTexFormatRGBA32, 0u));
        return texture;
    }
    // A sprite over (x, y, width, height) pixels of a 256 x 128 image; the
    // engine logo under its built-in id.
    Sprite* MakeSprite(float width, float height, int32_t instanceID = 0)
    {
        Sprite* sprite = static_cast<Sprite*>(
            Object::Produce(&Sprite::GetTypeStatic(), instanceID, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Made.push_back(sprite);
        sprite->SetRect(Rectf(0.0f, 0.0f, width, height));
        sprite->GetRenderData().texture = MakeImage(256, 128);
        sprite->GetRenderData().textureRect = Rectf(64.0f, 32.0f, width, height);
        return sprite;
    }
    Sprite* MakeEngineLogo()
    {
        const int32_t id =
            GetBuiltinResourceManager()->FindInstanceID(&Sprite::GetTypeStatic(), "OrvexSplash-cube.png");
        return MakeSprite(128.0f, 32.0f, id);
    }
    void AddLogo(Sprite* sprite, float duration)
    {
        SplashScreenLogo logo;
        logo.logo = sprite;
        logo.duration = duration;
        Splash().m_SplashScreenLogos.push_back(logo);
    }
    // One frame at `time`; the quads it drew.
    std::vector<splashtest::SplashQuad> DrawAt(double time)
    {
        s_Now = time;
        m_Splash.Forget();
        DrawSplashScreen(!IsSplashFadingOut());
        return m_Splash.quads;
    }

    splashtest::SplashRecordingDevice m_Splash{kGfxRendererOpenGLCore};
    ShellScreenHooks m_Screen;
    ResourceIDs m_Store;
    PersistentObjectStore* m_PreviousStore = nullptr;
    PlayerSettings* m_Settings = nullptr;
    std::vector<Object*> m_Made;
};

inline void ExpectRect(const Rectf& rect, float x, float y, float width, float height)
{
    EXPECT_FLOAT_EQ(rect.x, x);
    EXPECT_FLOAT_EQ(rect.y, y);
    EXPECT_FLOAT_EQ(rect.width, width);
    EXPECT_FLOAT_EQ(rect.height, height);
}
// Drawn alpha of a quad (the device gets halved colours).
inline float Alpha(const splashtest::SplashQuad& quad)
{
    return quad.color[3] * 2.0f;
}
// Lower-left corner and size.
inline Rectf RectOf(const splashtest::SplashQuad& quad)
{
    return Rectf(quad.vertices[0][2], quad.vertices[0][3], quad.vertices[2][2] - quad.vertices[0][2],
                 quad.vertices[2][3] - quad.vertices[0][3]);
}
} // namespace splashtest
