// Frames per second of the Vulkan device's clear and present of an
// 800 x 600 swap chain (Mesa's software device on an X server, e.g. Xvfb),
// with the task executor direct (mode 0, graphics jobs off) and on its
// submission thread (mode 2): the difference is the submission thread's
// cost. Each frame folds a clear of the back buffer into its pass and
// presents. Needs DISPLAY; VK_ICD_FILENAMES picks the driver.

#include <benchmark/benchmark.h>

#include <cstdlib>

#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowClasses.h"
#include "Kits/Win32/Win32WindowSystem.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/vulkan/GfxDeviceVK.h"
#include "Runtime/GfxDevice/vulkan/VKRenderTargetBinding.h"
#include "Runtime/GfxDevice/vulkan/VKSwapChain.h"
#include "Runtime/GfxDevice/vulkan/VKTaskExecutor.h"

namespace
{
bool s_GraphicsJobs = false;

bool GraphicsJobs()
{
    return s_GraphicsJobs;
}

bool NativeXWindow(void* window, void** display, uint64_t* xWindow)
{
    return win32::GetNativeXWindow(static_cast<win32::WindowHandle>(window), display, xWindow);
}

intptr_t Procedure(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

void PumpMessages()
{
    win32::Message message;
    while (win32::PeekMessage(message, win32::kPmRemove))
        win32::DispatchMessage(message);
}

void ClearAndPresent(benchmark::State& state)
{
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == 0 || !win32::StartXWindowSystem())
    {
        state.SkipWithError("no X display (set DISPLAY, e.g. to an Xvfb server)");
        return;
    }
    s_GraphicsJobs = state.range(0) == 2;
    GfxDeviceHooks hooks = {};
    hooks.getGraphicsJobs = &GraphicsJobs;
    hooks.getNativeXWindow = &NativeXWindow;
    SetGfxDeviceHooks(&hooks);
    win32::WindowClassDesc windowClass;
    windowClass.name = "OrvexPresentBench";
    windowClass.procedure = &Procedure;
    static const bool s_Registered = win32::RegisterClass(windowClass, nullptr) != 0;
    (void)s_Registered;
    win32::CreateWindowDesc desc;
    desc.className = "OrvexPresentBench";
    desc.title = u"Vulkan Present Bench";
    desc.style = win32::kWsOverlapped;
    desc.x = 0;
    desc.y = 0;
    desc.width = 800;
    desc.height = 600;
    win32::WindowHandle window = win32::CreateWindowEx(desc, nullptr);
    win32::ShowWindow(window, win32::kSwShow);
    PumpMessages();

    GfxDevice* created = CreateGfxDeviceVK();
    GfxDeviceVK* device = GetCoreGfxDeviceVK();
    if (created == nullptr || device == nullptr ||
        !InitializeOrResetSwapChain(window, 800, 600, 800, 600, 0, false, false, 0, 1))
    {
        state.SkipWithError("no Vulkan device or no swap chain for the window");
    }
    else
    {
        const float colors[2][4] = {{0.8f, 0.2f, 0.1f, 1.0f}, {0.1f, 0.5f, 0.25f, 1.0f}};
        int32_t frame = 0;
        for (auto _ : state)
        {
            device->GetRenderTargetBinding().FoldClearIntoPass(kClearColor, colors[frame++ & 1], 1.0f, 0);
            device->PresentFrame();
        }
        state.counters["fps"] =
            benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
        state.counters["mode"] = device->GetTaskExecutor().GetMode();
        state.counters["width"] = device->GetSwapChain().GetWidth();
    }
    if (created != nullptr)
        ORVEX_DELETE(created, kMemGfxDevice);
    win32::DestroyWindow(window, nullptr);
    PumpMessages();
    // The X window system stays for the next run (one connection per process).
    SetGfxDeviceHooks(nullptr);
}
BENCHMARK(ClearAndPresent)->Arg(0)->Arg(2)->ArgName("mode")->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
