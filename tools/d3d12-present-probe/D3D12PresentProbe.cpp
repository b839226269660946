// The Direct3D 12 device presenting into the player's main window on a real
// X server, run from outside by d3d12_present_check.py under Xvfb. The
// player's start as far as the window system (which registers the kit over
// the system's vkd3d), the engine without data, player settings with
// product "Direct3D 12 Present Probe", the device made as the player makes
// it (the command line forces Direct3D 12), then the main window at the
// command line's start-up resolution through the screen manager, which makes
// the swap chain. Every frame clears the back buffer and draws one triangle
// through DrawNullGeometry: a vertex program placing its three vertices from
// a constant buffer by SV_VertexID, a pixel program returning a constant
// buffer's colour. After 30 frames, with -probe-outside-width and
// -probe-outside-height, the X window is resized from outside the player
// (as a window manager does) and frames go on until the back buffer has the
// new size (the window's configure event reaches the swap chain through the
// kit and the screen manager), then 10 more. Then it prints
// "presented <width>x<height> window 0x<id> triangle <x0> <y0> <x1> <y1> <x2>
// <y2> color <r> <g> <b> clear <r> <g> <b>" (the vertices in clip space,
// the colours 0..1), then goes on presenting until a signal ends it: the
// device is destroyed and "device destroyed" printed.

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <vector>

#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "tests/Support/ProbeWindow.h"
#include "tools/dxbc-writer/DxbcWriter.h"

// Last: Xlib's macros must not reach the headers above.
#include <X11/Xlib.h>

namespace
{
volatile std::sig_atomic_t s_Stop = 0;

void OnSignal(int)
{
    s_Stop = 1;
}

constexpr int32_t kPositionsName = 7101;
constexpr int32_t kColorName = 7102;
const float kPositions[12] = {-0.75f, -0.7f, 0, 1, 0.8f, -0.45f, 0, 1, -0.1f, 0.85f, 0, 1};
const float kColor[4] = {1.0f, 0.5f, 0.0f, 1.0f};
const float kClear[4] = {0.0f, 0.2f, 0.4f, 1.0f};

void AddBuffer(GpuProgramParamLayout& layout, int32_t name, int32_t size)
{
    ConstantBufferParameter buffer;
    buffer.name = name;
    buffer.size = size;
    buffer.bindIndex = 0;
    layout.constantBuffers.push_back(buffer);
}

int32_t IntOption(const char* name)
{
    const char* value = GetFirstValueForCommandLineArgument(name);
    return value[0] == 0 ? 0 : std::atoi(value);
}

struct ProbePrograms
{
    GpuProgram* programs[6];
    const GpuProgramParamLayout* layouts[6];
};

// As the engine does before its draws: the programs are set for the frame
// (a resolution change invalidates the device's state, programs included).
void DrawFrame(GfxDeviceD3D12& device, const ProbePrograms& set, int32_t width, int32_t height)
{
    device.SetShadersMainThread(set.programs, set.layouts);
    RenderSurfaceHandle back = device.GetBackBufferColorSurface();
    device.SetRenderTargets(1, &back, device.GetBackBufferDepthSurface(), 0, -1, 0);
    device.SetViewport(Rectf(0, 0, static_cast<float>(width), static_cast<float>(height)));
    device.Clear(1 | 2, kClear, 1.0f, 0);
    device.DrawNullGeometry(kPrimitiveTriangles, 3, 1);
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
    settings->productName = "Direct3D 12 Present Probe";
    SetManagerInContext(kPlayerSettingsSlot, settings);
    InstallD3DWiring();
    ParseGfxDeviceArgs();
    GfxDevice* created = InitializeGfxDevice(0);
    if (created == nullptr || GetGfxDeviceD3D12() == nullptr)
    {
        std::printf("no Direct3D 12 device\n");
        return 5;
    }
    GfxDeviceD3D12& device = *GetGfxDeviceD3D12();
    if (!OpenProbeMainWindow())
        return 4;
    PumpProbeWindowMessages();
    d3d12backend::D3D12SwapChain* chain = device.GetMainSwapChain();
    if (chain == nullptr || chain->GetSwapChain() == nullptr)
    {
        std::printf("no swap chain\n");
        return 6;
    }

    const uint8_t counts[5] = {0, 1, 0, 0, 0};
    const std::vector<uint8_t> vertexBlob =
        dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteVertexIdTriangleProgram(), counts);
    const std::vector<uint8_t> pixelBlob =
        dxbcwriter::WriteD3D12Blob(dxbcwriter::WriteConstantColorPixelProgram(), counts);
    GpuProgram* vertex = device.CreateGpuProgram(16, vertexBlob.data(), vertexBlob.size(), nullptr);
    GpuProgram* pixel = device.CreateGpuProgram(18, pixelBlob.data(), pixelBlob.size(), nullptr);
    if (vertex == nullptr || pixel == nullptr)
    {
        std::printf("the programs were refused\n");
        return 7;
    }
    GpuProgramParamLayout vertexLayout, pixelLayout;
    AddBuffer(vertexLayout, kPositionsName, 48);
    AddBuffer(pixelLayout, kColorName, 16);
    device.RegisterConstantBuffer(kPositionsName, 48, kPositions);
    device.RegisterConstantBuffer(kColorName, 16, kColor);
    const ProbePrograms set = {{nullptr, vertex, pixel, nullptr, nullptr, nullptr},
                               {nullptr, &vertexLayout, &pixelLayout, nullptr, nullptr, nullptr}};

    int32_t width = chain->GetColorSurface(0)->width;
    int32_t height = chain->GetColorSurface(0)->height;
    for (int32_t frame = 0; frame < 30; ++frame)
        DrawFrame(device, set, width, height);
    void* display = nullptr;
    uint64_t window = 0;
    win32::GetNativeXWindow(GetPlayerShellState().mainWindow, &display, &window);
    const int32_t outsideWidth = IntOption("probe-outside-width");
    const int32_t outsideHeight = IntOption("probe-outside-height");
    if (outsideWidth > 0 && outsideHeight > 0 && display != nullptr)
    {
        XResizeWindow(static_cast<Display*>(display), static_cast<Window>(window), outsideWidth, outsideHeight);
        XSync(static_cast<Display*>(display), False);
        for (int32_t i = 0; i < 1000 && (width != outsideWidth || height != outsideHeight); ++i)
        {
            DrawFrame(device, set, width, height);
            usleep(5000);
            width = chain->GetColorSurface(0)->width;
            height = chain->GetColorSurface(0)->height;
        }
        for (int32_t i = 0; i < 10; ++i)
            DrawFrame(device, set, width, height);
    }
    // Everything presented has reached the window before it is looked at.
    device.FinishRendering();
    std::printf("presented %dx%d window 0x%llx triangle", width, height, static_cast<unsigned long long>(window));
    for (int i = 0; i < 3; ++i)
        std::printf(" %.6f %.6f", kPositions[4 * i], kPositions[4 * i + 1]);
    std::printf(" color %.6f %.6f %.6f clear %.6f %.6f %.6f\n", kColor[0], kColor[1], kColor[2], kClear[0],
                kClear[1], kClear[2]);
    std::fflush(stdout);
    while (s_Stop == 0)
    {
        DrawFrame(device, set, width, height);
        usleep(20000);
    }
    device.FinishRendering();
    device.SetShadersMainThread(nullptr, nullptr);
    device.DestroyGpuProgram(vertex);
    device.DestroyGpuProgram(pixel);
    DestroyGfxDevice();
    std::printf("device destroyed\n");
    std::fflush(stdout);
    return 0;
}
