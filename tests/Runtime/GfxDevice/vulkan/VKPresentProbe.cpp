// The Vulkan device presenting into the player's main window on a real X
// server, run from outside by vk_present_check.py under Xvfb: the engine
// without data, player settings with product "Vulkan Present Probe", the X
// window system, the Vulkan device made by its factory, the main window and
// the start-up resolution of the command line (-screen-width,
// -screen-height, windowed) applied through the screen manager, which makes
// the swap chain. It presents 30 frames whose back buffer is cleared by the
// clear folded into the pass, alternating two colours, switches the window
// to the size of -probe-resize-width x -probe-resize-height through the
// screen manager (a windowed resolution switch: the window is resized, then
// the swap chain reset), presents 10 more frames (with -probe-outside-width
// and -probe-outside-height the X window is then resized from outside and
// frames go on until the swap chain has the new size, then 10 more) and
// prints
// "presented <width>x<height> last <r> <g> <b>" with the swap chain's size
// and the last clear colour (linear, 0..1); it goes on presenting that
// colour until a signal ends it: the device is destroyed and "device
// destroyed" printed. With -probe-graphics-jobs the
// device has graphics jobs, so the submission thread presents. Then it waits for a signal,
// pumping the window's messages.
//
// The colour space is linear, so the swap chain's format is an sRGB one and
// the pixels on screen are the sRGB encoding of the clear colours.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ScreenServices.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"
#include "Runtime/GfxDevice/vulkan/VulkanWiring.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "tests/Support/VulkanProbeWindow.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace
{
volatile std::sig_atomic_t s_Stop = 0;

void OnSignal(int)
{
    s_Stop = 1;
}

bool Linear()
{
    return true;
}

bool GraphicsJobs()
{
    return HasCommandLineArgument("probe-graphics-jobs");
}

int32_t IntOption(const char* name, int32_t fallback)
{
    const char* value = GetFirstValueForCommandLineArgument(name);
    return value[0] == 0 ? fallback : std::atoi(value);
}

void PresentCleared(GfxDeviceVK& device, const float color[4])
{
    device.GetRenderTargetBinding().FoldClearIntoPass(kClearColor, color, 1.0f, 0);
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
    InitializeEngine();
    PlayerSettings* settings = static_cast<PlayerSettings*>(
        Object::Produce(&PlayerSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    settings->companyName = "Orvex Probe";
    settings->productName = "Vulkan Present Probe";
    SetManagerInContext(kPlayerSettingsSlot, settings);

    GfxDeviceHooks hooks = {};
    hooks.isLinearColorSpace = &Linear;
    hooks.getGraphicsJobs = &GraphicsJobs;
    SetGfxDeviceHooks(&hooks);
    InstallVulkanWiring();
    GfxDevice* created = CreateGfxDeviceVK();
    if (created == nullptr)
    {
        std::printf("no Vulkan device\n");
        return 5;
    }
    SetMainGfxDevice(created);
    SetGfxDeviceForCurrentThread(created);
    GfxDeviceVK& device = *GetCoreGfxDeviceVK();

    if (const int failed = OpenProbeSwapChainWindow(device))
        return failed;
    std::printf("executor mode %d\n", device.GetTaskExecutor().GetMode());
    std::printf("swap chain %ux%u format %u images %u\n", device.GetSwapChain().GetWidth(),
                device.GetSwapChain().GetHeight(), device.GetSwapChain().GetFormat(),
                device.GetSwapChain().GetImageCount());

    const float colors[2][4] = {{0.8f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.5f, 0.25f, 1.0f}};
    int32_t frame = 0;
    for (; frame < 30; ++frame)
        PresentCleared(device, colors[frame % 2]);

    const int32_t width = IntOption("probe-resize-width", 480);
    const int32_t height = IntOption("probe-resize-height", 360);
    if (!EnsurePlayerScreenManager().SetResolution(width, height, false, 0))
    {
        std::printf("the resolution switch failed\n");
        return 7;
    }
    PumpProbeWindowMessages();
    for (int32_t i = 0; i < 10; ++i, ++frame)
        PresentCleared(device, colors[frame % 2]);
    // Resized from outside the player (as a window manager or the user
    // does): the X server's configure event becomes the kit's WM_SIZE, the
    // screen manager's resize and ResizeSwapChainVK, while frames go on.
    const int32_t outsideWidth = IntOption("probe-outside-width", 0);
    const int32_t outsideHeight = IntOption("probe-outside-height", 0);
    if (outsideWidth > 0 && outsideHeight > 0)
    {
        void* display = nullptr;
        uint64_t xWindow = 0;
        if (!win32::GetNativeXWindow(GetPlayerShellState().mainWindow, &display, &xWindow))
            return 8;
        XResizeWindow(static_cast<Display*>(display), static_cast<Window>(xWindow), outsideWidth, outsideHeight);
        XSync(static_cast<Display*>(display), False);
        const VKSwapChain& chain = device.GetSwapChain();
        for (int32_t i = 0; i < 1000; ++i)
        {
            if (chain.GetWidth() == static_cast<uint32_t>(outsideWidth) &&
                chain.GetHeight() == static_cast<uint32_t>(outsideHeight))
                break;
            PresentCleared(device, colors[frame++ % 2]);
            usleep(5000);
        }
        for (int32_t i = 0; i < 10; ++i, ++frame)
            PresentCleared(device, colors[frame % 2]);
    }
    // Everything presented has reached the window before it is looked at.
    device.FinishRendering();
    const float* last = colors[(frame - 1) % 2];
    std::printf("presented %ux%u last %.6f %.6f %.6f\n", device.GetSwapChain().GetWidth(),
                device.GetSwapChain().GetHeight(), last[0], last[1], last[2]);
    std::fflush(stdout);
    // Frames of the last colour go on until the signal, so the teardown
    // meets work in flight as a player's does.
    while (s_Stop == 0)
    {
        PresentCleared(device, last);
        usleep(20000);
    }
    // The device's teardown runs under the validation layer too.
    DestroyGfxDevice();
    std::printf("device destroyed\n");
    // Out now: a leak report at exit ends the process without flushing stdio,
    // and the check tells a teardown that ran from one that did not by this line.
    std::fflush(stdout);
    return 0;
}
