// The splash screen drawn by the Vulkan device into the player's main window
// on a real X server, run from outside by vk_splash_pixel_check.py under
// Xvfb. The data folder of -probe-data (the sample's Sample_Data) gives the
// object store its built-in resource files: the engine logo sprite of the
// default resources and "Hidden/Internal-GUITexture" of the extra resources
// (local id 10302, with its Vulkan program), found by name through the
// shader lookup. The splash settings are those of the splash harness's
// fixture: one 1-second logo (a 100 x 50 sprite at (64, 32) of an opaque
// white 256 x 128 texture), logo style 1, the engine logo on, the dolly
// animation, background (0.8, 0.6, 0.4, 1) at overlay opacity 1 and the
// linear colour space. The splash runs on an injected clock: for each value
// of -probe-times (comma-separated seconds) it draws and presents the frame
// at that time three times, then prints "shown <time> <width>x<height>"
// and waits for a line on stdin before the next. After the last one (and
// its line) the engine is cleaned up and "device destroyed" printed.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ScreenServices.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Meshes/Sprite.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/Player/SplashScreen.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Textures/Texture2D.h"
#include "tests/Support/VulkanProbeWindow.h"

namespace
{
constexpr char kGUITextureShader[] = "Hidden/Internal-GUITexture";
constexpr int64_t kGUITextureShaderID = 10302;

double s_Now = 0.0;
Shader* s_GUITextureShader = nullptr;
int32_t s_Width = 0;
int32_t s_Height = 0;

// The splash draws over the whole window.
void WindowSize(int32_t& width, int32_t& height)
{
    width = s_Width;
    height = s_Height;
}

double Clock()
{
    return s_Now;
}

int LinearColorSpace()
{
    return kLinearColorSpace;
}

Shader* FindHiddenShader(const char* name)
{
    return std::strcmp(name, kGUITextureShader) == 0 ? s_GUITextureShader : nullptr;
}

std::vector<double> Times(const char* text)
{
    std::vector<double> times;
    while (text != nullptr && *text != 0)
    {
        char* end = nullptr;
        times.push_back(std::strtod(text, &end));
        if (end == text)
            break;
        text = *end == ',' ? end + 1 : end;
    }
    return times;
}

// The game's logo: a 100 x 50 sprite over an opaque white 256 x 128 texture.
Sprite* MakeLogo(std::vector<Object*>& made)
{
    Texture2D* texture = static_cast<Texture2D*>(
        Object::Produce(&Texture2D::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    made.push_back(texture);
    if (!texture->InitTexture(256, 128, kTexFormatRGBA32, 0u))
        return nullptr;
    SharedTextureData* data = texture->GetTextureData();
    std::memset(data->data.data(), 255, 256 * 128 * 4);
    texture->UploadTexture(false);
    Sprite* sprite =
        static_cast<Sprite*>(Object::Produce(&Sprite::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    made.push_back(sprite);
    sprite->SetRect(Rectf(0.0f, 0.0f, 100.0f, 50.0f));
    sprite->GetRenderData().texture = texture;
    sprite->GetRenderData().textureRect = Rectf(64.0f, 32.0f, 100.0f, 50.0f);
    return sprite;
}
} // namespace

int main(int argc, char** argv)
{
    if (const int failed = StartProbePlayer(argc, argv))
        return failed;
    const char* data = GetFirstValueForCommandLineArgument("probe-data");
    const std::vector<double> times = Times(GetFirstValueForCommandLineArgument("probe-times"));
    if (data[0] == 0 || times.empty())
    {
        std::printf("no -probe-data folder or -probe-times\n");
        return 2;
    }
    PlayerSettings* settings = StartProbeEngine(data, "Vulkan Splash Probe");
    // Before the device starts: the back buffer is made for the linear
    // colour space (an sRGB format: writes are encoded).
    settings->m_ActiveColorSpace = kLinearColorSpace;
    SetActiveColorSpaceProvider(&LinearColorSpace);
    GfxDeviceVK* started = StartProbeVulkanGraphics();
    if (started == nullptr)
        return 5;
    GfxDeviceVK& device = *started;
    if (const int failed = OpenProbeSwapChainWindow(device))
        return failed;
    const int32_t width = int32_t(device.GetSwapChain().GetWidth());
    const int32_t height = int32_t(device.GetSwapChain().GetHeight());

    const int32_t shaderID = GetPlayerPersistentObjectStore()->GetInstanceIDFromPathAndPathID(
        "resources/orvex_builtin_extra", kGUITextureShaderID);
    s_GUITextureShader = dynamic_cast<Shader*>(LoadObjectByInstanceID(shaderID));
    if (s_GUITextureShader == nullptr || !s_GUITextureShader->IsSupported())
    {
        std::printf("no supported %s\n", kGUITextureShader);
        return 7;
    }
    SetShaderLookupByName(&FindHiddenShader);
    s_Width = width;
    s_Height = height;
    const ShellScreenHooks shellScreen = GetShellScreenHooks();
    ShellScreenHooks screen = shellScreen;
    screen.getScreenSize = &WindowSize;
    SetShellScreenHooks(screen);

    std::vector<Object*> made;
    Sprite* logo = MakeLogo(made);
    if (logo == nullptr)
    {
        std::printf("no logo texture\n");
        return 8;
    }
    SplashScreenSettings& splash = settings->m_SplashScreen;
    SplashScreenLogo entry;
    entry.logo = logo;
    entry.duration = 1.0f;
    splash.m_SplashScreenLogos.push_back(entry);
    splash.m_ShowOrvexSplashLogo = true;
    splash.m_SplashScreenAnimation = kSplashScreenAnimationFixed;
    splash.m_SplashScreenLogoStyle = 1;
    splash.m_SplashScreenOverlayOpacity = 1.0f;
    splash.m_SplashScreenBackgroundColor = ColorRGBAf(0.8f, 0.6f, 0.4f, 1.0f);

    SetSplashScreenClock(&Clock);
    ResetSplashScreen();
    s_Now = times.front();
    BeginSplashScreen();
    char line[64];
    for (double time : times)
    {
        s_Now = time;
        for (int i = 0; i < 3; ++i)
        {
            device.SetViewport(Rectf(0.0f, 0.0f, float(width), float(height)));
            DrawSplashScreen(!IsSplashFadingOut());
            PumpProbeWindowMessages();
        }
        device.FinishRendering();
        std::printf("shown %.17g %dx%d\n", time, width, height);
        std::fflush(stdout);
        if (std::fgets(line, sizeof(line), stdin) == nullptr)
            break;
    }
    device.FinishRendering();
    ResetSplashScreen();
    SetSplashScreenClock(nullptr);
    SetShaderLookupByName(nullptr);
    SetShellScreenHooks(shellScreen);
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        DestroyAndFreeObject(*it);
    CleanupEngine();
    std::printf("device destroyed\n");
    // Out now: a leak report at exit ends the process without flushing stdio,
    // and the check tells a teardown that ran from one that did not by this line.
    std::fflush(stdout);
    return 0;
}
