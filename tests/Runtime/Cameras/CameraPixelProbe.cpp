// The camera-rendering scene (CameraRenderScene.h) rendered by the Vulkan
// device into the player's main window on a real X server, run from outside
// by camera_pixel_check.py under Xvfb. The engine starts as the player does
// (the command line forces Vulkan), in the linear colour space, so the swap
// chain has an sRGB format; the main window takes the start-up resolution of
// the command line (-screen-width, -screen-height, windowed). The built-in
// resources come from -probe-resources (the sample's data folder); the scene
// is written into -probe-folder and loaded from there as the first scene. Each
// frame clears the whole back buffer to black (what a screen shows where no
// camera draws), renders the off-screen cameras, then the screen cameras
// through the render manager, and presents. After 5 frames it prints
// "rendered <width>x<height>" and goes on rendering until a signal ends it:
// the scene is unloaded, the engine cleaned up and "device destroyed"
// printed.

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenServices.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "tests/Runtime/Cameras/CameraRenderScene.h"
#include "tests/Support/VulkanProbeWindow.h"
#include "tools/scene-harness/SceneHarnessSupport.h"

namespace
{
volatile std::sig_atomic_t s_Stop = 0;

void OnSignal(int)
{
    s_Stop = 1;
}

void RenderFrame(GfxDeviceVK& device, int32_t width, int32_t height)
{
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    device.SetViewport(Rectf(0.0f, 0.0f, float(width), float(height)));
    device.Clear(kClearColor | kClearDepth | kClearStencil, black, 1.0f, 0);
    GetRenderManager().RenderOffscreenCameras();
    GetRenderManager().RenderCameras(0, nullptr);
    device.PresentFrame();
    PumpProbeWindowMessages();
}
} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, &OnSignal);
    std::signal(SIGINT, &OnSignal);
    if (const int failed = StartProbePlayer(argc, argv))
        return failed;
    const std::string folder = GetFirstValueForCommandLineArgument("probe-folder");
    if (folder.empty() || (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST))
    {
        std::printf("no -probe-folder to write the scene into\n");
        return 2;
    }
    // The built-in resources of -probe-resources (the sample's data folder),
    // as the player's start-up names them: from that folder.
    const char* resources = GetFirstValueForCommandLineArgument("probe-resources");
    PlayerSettings* settings = StartProbeEngine(resources[0] != 0 ? resources : folder.c_str(), "Camera Pixel Probe");
    settings->m_ActiveColorSpace = 1;
    settings->AwakeAfterLoad(0);
    GfxDeviceVK* started = StartProbeVulkanGraphics();
    if (started == nullptr)
        return 5;
    GfxDeviceVK& device = *started;

    if (const int failed = OpenProbeSwapChainWindow(device))
        return failed;
    const int32_t width = int32_t(device.GetSwapChain().GetWidth());
    const int32_t height = int32_t(device.GetSwapChain().GetHeight());

    if (!WriteCameraRenderScene(folder + "/level0"))
    {
        std::printf("cannot write the scene into %s\n", folder.c_str());
        return 7;
    }
    SetFileSystemCurrentDirectory(folder.c_str());
    InstallSceneLoading();
    InstallTwoSceneList();
    Scene* level = GetSceneManager().LoadFirstScene(false);
    if (level == nullptr || level->GetLoadState() != kSceneLoaded || AllCameraObjects().size() != 3)
    {
        std::printf("the scene did not load with its three cameras\n");
        return 8;
    }
    for (int32_t i = 0; i < 5; ++i)
        RenderFrame(device, width, height);
    device.FinishRendering();
    std::printf("rendered %dx%d\n", width, height);
    std::fflush(stdout);
    while (s_Stop == 0)
    {
        RenderFrame(device, width, height);
        usleep(20000);
    }
    device.FinishRendering();
    CleanupSceneLoading();
    UnloadScenesAndDestroyObjects();
    CleanupEngine();
    std::printf("device destroyed\n");
    // Out now: a leak report at exit ends the process without flushing stdio,
    // and the check tells a teardown that ran from one that did not by this line.
    std::fflush(stdout);
    return 0;
}
