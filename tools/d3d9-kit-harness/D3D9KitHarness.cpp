// The Direct3D 9 back end on its kit, seen from outside.
//   d3d9-kit-harness --startup      creates the device on the kit's standard
//                                   adapter and prints every call the back
//                                   end made of the kit, one a line after
//                                   "call: ", for a reviewed list to be
//                                   compared with.
//   d3d9-kit-harness --device-loss  with strict resets on (a reset fails
//                                   while any DEFAULT-pool object lives):
//                                   presents a frame, loses the device at
//                                   the second present, runs the player's
//                                   frame step while the system keeps it
//                                   lost once and then asks for a reset, and
//                                   presents again; the back end's lines go
//                                   to the output with one line a frame.
// A render texture and a dynamic buffer live across the loss: the buffer is
// released by the device, the render texture by its owner's device-lost
// callback, so the strict reset succeeds only if nothing is missed.

#include <cstdio>
#include <string>

#include "Kits/D3D9/D3D9Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"

namespace
{
void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}

void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

void* Window()
{
    return reinterpret_cast<void*>(0x1000);
}

void WindowSize(int32_t* width, int32_t* height)
{
    *width = 320;
    *height = 240;
}

GfxDevice* g_Device = nullptr;
RenderSurfaceHandle g_RenderTexture = nullptr;

// The render texture's owner: it goes before a reset.
void ReleaseRenderTexture()
{
    if (g_Device != nullptr && g_RenderTexture != nullptr)
    {
        g_Device->DestroyRenderSurface(g_RenderTexture);
        std::printf("render texture released\n");
    }
}

int Startup()
{
    GfxDevice* device = CreateGfxDeviceD3D9(false);
    if (device == nullptr)
    {
        std::fprintf(stderr, "d3d9-kit-harness: no device on the kit\n");
        return 1;
    }
    for (const std::string& call : d3d9kit::GetCalls())
        std::printf("call: %s\n", call.c_str());
    ORVEX_DELETE(device, kMemGfxDevice);
    return 0;
}

// One frame as the player runs it: the device-state step, then the frame.
void Frame(GfxDevice& device, int32_t number)
{
    if (!EnsureDeviceReady())
    {
        std::printf("frame %d skipped\n", number);
        return;
    }
    device.BeginFrame();
    device.EndFrame();
    device.PresentFrame();
    std::printf("frame %d %s\n", number, device.IsValidState() ? "presented" : "lost at present");
}

int DeviceLoss()
{
    d3d9kit::DeviceProfile& profile = d3d9kit::GetDeviceProfile();
    profile.strictReset = true;
    profile.formats.insert({d3d9::kUsageRenderTarget, d3d9::kRTypeTexture, d3d9::kFmtA8R8G8B8});
    GfxDevice* device = CreateGfxDeviceD3D9(false);
    if (device == nullptr)
    {
        std::fprintf(stderr, "d3d9-kit-harness: no device on the kit\n");
        return 1;
    }
    g_Device = device;
    SetMainGfxDevice(device);
    SetRealGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
    GetDirect3D9BeforeResetCallbacks().Register(&ReleaseRenderTexture);
    TextureID id = 0;
    device->CreateTextureID(id);
    g_RenderTexture = device->CreateRenderColorSurface(id, 64, 64, 1, 1, 2, 0, 0);
    if (device->GetNativeTexturePointer(id) == nullptr)
    {
        std::fprintf(stderr, "d3d9-kit-harness: no render texture\n");
        return 1;
    }
    GfxBufferDesc desc;
    desc.target = 1;
    desc.usage = 1;
    desc.size = 4096;
    GfxBuffer* buffer = device->CreateBuffer(desc, nullptr, 0);

    d3d9kit::ScriptPresent({d3d9::kOk, d3d9::kErrDeviceLost});
    d3d9kit::ScriptCooperativeLevel({d3d9::kErrDeviceLost, d3d9::kErrDeviceNotReset});
    for (int32_t frame = 1; frame <= 5; ++frame)
        Frame(*device, frame);
    const bool resumed = device->IsValidState();
    std::printf("%s\n", resumed ? "frames resumed" : "still lost");
    std::printf("dynamic buffer %s\n", buffer->IsContentLost() ? "released for its owner" : "kept");

    GetDirect3D9BeforeResetCallbacks().Unregister(&ReleaseRenderTexture);
    device->DeleteBuffer(buffer);
    SetGfxDeviceForCurrentThread(nullptr);
    SetRealGfxDevice(nullptr);
    SetMainGfxDevice(nullptr);
    g_Device = nullptr;
    ORVEX_DELETE(device, kMemGfxDevice);
    return resumed ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc == 2 ? argv[1] : "";
    if (mode != "--startup" && mode != "--device-loss")
    {
        std::fprintf(stderr, "usage: d3d9-kit-harness --startup | --device-loss\n");
        return 2;
    }
    InitializeCore();
    ObjectModelStartupOptions options;
    int result = 1;
    if (InitializeObjectModel(options))
    {
        const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        const D3D9PlatformHooks hooks = {&Window, &WindowSize, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
        SetD3D9PlatformHooks(&hooks);
        d3d9kit::SetDeviceProfile(d3d9kit::MakeStandardProfile());
        d3d9kit::RegisterD3D9KitModules();
        d3d9kit::ClearCalls();
        result = mode == "--startup" ? Startup() : DeviceLoss();
        CleanupD3D9();
        d3d9kit::UnregisterD3D9KitModules();
        d3d9kit::ResetDeviceProfile();
        SetD3D9PlatformHooks(nullptr);
        SetD3DSystemModules(nullptr);
    }
    if (CleanupObjectModel() != 0)
        result = 1;
    return result;
}
