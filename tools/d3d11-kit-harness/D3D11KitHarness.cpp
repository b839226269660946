// The Direct3D 11 back end on its kit, seen from outside: uploads a 32-bit
// RGBA texture, copies it into a render texture, reads the render texture
// back through a staging texture and writes both images to the folder given:
// "source.rgba" (the uploaded bytes, top row first) and "readback.ppm" (the
// read-back pixels as a binary PPM, top row first). A reader of its own
// (tools/d3d11-kit-harness/compare_readback.py) checks that they agree.
// With --present (and an X display) it shows a 64 x 48 window, clears its
// swap chain's back buffer to (0.25, 0.5, 1, 1) and presents it, prints
// "window <X window id>" and keeps presenting until its input closes.
//   d3d11-kit-harness <folder>
//   d3d11-kit-harness --present

#include <sys/select.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "Kits/D3D11/D3D11Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Kits/Win32/Win32User.h"
#include "Kits/Win32/Win32WindowClasses.h"
#include "Kits/Win32/Win32WindowSystem.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
constexpr int32_t kWidth = 24;
constexpr int32_t kHeight = 10;

void* KitLoad(const char* name)
{
    return win32::LoadLibrary(name, nullptr);
}

void* KitExport(void* module, const char* name)
{
    return win32::GetProcAddress(module, name, nullptr);
}

bool WriteFile(const std::string& path, const std::string& head, const std::vector<uint8_t>& bytes)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return false;
    const bool written = std::fwrite(head.data(), 1, head.size(), file) == head.size() &&
                         std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && written;
}

int Run(const std::string& folder)
{
    GfxDevice* device = CreateGfxDeviceD3D11();
    if (device == nullptr)
    {
        std::fprintf(stderr, "d3d11-kit-harness: no device on the kit\n");
        return 1;
    }
    GfxDeviceD3D11& d3d = *static_cast<GfxDeviceD3D11*>(device);
    std::vector<uint8_t> source(static_cast<size_t>(kWidth) * kHeight * 4);
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
        {
            uint8_t* pixel = &source[(static_cast<size_t>(y) * kWidth + x) * 4];
            pixel[0] = static_cast<uint8_t>(x * 10);
            pixel[1] = static_cast<uint8_t>(y * 25);
            pixel[2] = static_cast<uint8_t>((x * 7 + y * 13) & 0xFF);
            pixel[3] = 255;
        }
    TextureID textureId = 0;
    TextureID targetId = 0;
    device->CreateTextureID(textureId);
    device->CreateTextureID(targetId);
    device->UploadTexture2D(textureId, 2, source.data(), source.size(), kWidth, kHeight, kTexFormatRGBA32, 1, 0);
    RenderSurfaceHandle target = device->CreateRenderColorSurface(targetId, kWidth, kHeight, 1, 1, 2, 0, 0);
    int result = 1;
    std::vector<uint8_t> image(source.size());
    if (d3d.CopyTextureD3D11(textureId, targetId))
    {
        device->SetRenderTargets(1, &target, nullptr, 0, 0, 0);
        if (device->ReadbackImage(0, 0, kWidth, kHeight, image.data(), kWidth * 4, kTexFormatRGBA32))
            result = 0;
    }
    RenderSurfaceHandle back = device->GetBackBufferColorSurface();
    device->SetRenderTargets(1, &back, device->GetBackBufferDepthSurface(), 0, 0, 0);
    device->DestroyRenderSurface(target);
    device->DeleteTexture(textureId);
    ORVEX_DELETE(device, kMemGfxDevice);
    if (result != 0)
    {
        std::fprintf(stderr, "d3d11-kit-harness: the copy or the read-back failed\n");
        return result;
    }
    // The read-back image is bottom row first; the PPM is top row first.
    std::vector<uint8_t> rgb;
    for (int32_t row = kHeight - 1; row >= 0; --row)
        for (int32_t x = 0; x < kWidth; ++x)
            for (int32_t channel = 0; channel < 3; ++channel)
                rgb.push_back(image[(static_cast<size_t>(row) * kWidth + x) * 4 + channel]);
    const std::string head = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
    if (!WriteFile(folder + "/source.rgba", "", source) || !WriteFile(folder + "/readback.ppm", head, rgb))
    {
        std::fprintf(stderr, "d3d11-kit-harness: cannot write into %s\n", folder.c_str());
        return 1;
    }
    std::printf("d3d11-kit-harness: %dx%d read back\n", kWidth, kHeight);
    return 0;
}
intptr_t Procedure(void* window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    return win32::DefWindowProc(window, message, wParam, lParam);
}

void PumpMessages()
{
    // A bounded round: painting messages come back until validated.
    win32::Message message;
    for (int32_t i = 0; i < 64 && win32::PeekMessage(message, 1); ++i)
        win32::DispatchMessage(message);
}

// Waits up to 50 ms for the input; false once it is closed.
bool InputOpen()
{
    fd_set read;
    FD_ZERO(&read);
    FD_SET(0, &read);
    timeval wait = {0, 50000};
    if (select(1, &read, nullptr, nullptr, &wait) <= 0)
        return true;
    char byte;
    return ::read(0, &byte, 1) > 0;
}

int Present()
{
    if (!win32::StartXWindowSystem())
    {
        std::fprintf(stderr, "d3d11-kit-harness: no X display\n");
        return 1;
    }
    win32::WindowClassDesc windowClass;
    windowClass.name = "D3D11KitHarness";
    windowClass.procedure = &Procedure;
    int32_t error = 0;
    win32::RegisterClass(windowClass, &error);
    win32::CreateWindowDesc desc;
    desc.className = windowClass.name;
    desc.title = u"D3D11 kit harness";
    desc.style = win32::kWsPopup | win32::kWsVisible;
    desc.x = 0;
    desc.y = 0;
    desc.width = 64;
    desc.height = 48;
    win32::WindowHandle window = win32::CreateWindowEx(desc, &error);
    GfxDevice* device = window != nullptr ? CreateGfxDeviceD3D11() : nullptr;
    void* display = nullptr;
    uint64_t xWindow = 0;
    SwitchResolutionArgs mode;
    mode.window = window;
    mode.backBufferWidth = mode.width = 64;
    mode.backBufferHeight = mode.height = 48;
    mode.refreshRate = 60;
    int32_t counts[3] = {};
    int result = 1;
    if (device != nullptr && win32::GetNativeXWindow(window, &display, &xWindow) &&
        SwitchResolutionOnD3D11(mode, counts))
    {
        const float color[4] = {0.25f, 0.5f, 1.0f, 1.0f};
        device->Clear(1, color, 1.0f, 0);
        PumpMessages();
        device->PresentFrame();
        std::printf("window 0x%llx\n", static_cast<unsigned long long>(xWindow));
        std::fflush(stdout);
        // Shown again whenever the server may have dropped the contents.
        while (InputOpen())
        {
            PumpMessages();
            device->PresentFrame();
        }
        result = 0;
    }
    else
        std::fprintf(stderr, "d3d11-kit-harness: no window or swap chain\n");
    if (device != nullptr)
        ORVEX_DELETE(device, kMemGfxDevice);
    if (window != nullptr)
        win32::DestroyWindow(window, &error);
    win32::StopXWindowSystem();
    return result;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: d3d11-kit-harness <folder> | --present\n");
        return 2;
    }
    InitializeCore();
    ObjectModelStartupOptions options;
    int result = 1;
    if (InitializeObjectModel(options))
    {
        CreateTextureIdMap();
        const D3DSystemModules modules = {&KitLoad, &KitExport};
        SetD3DSystemModules(&modules);
        d3d11kit::DeviceProfile profile;
        profile.factory.adapters.resize(1);
        d3d11kit::SetDeviceProfile(profile);
        d3d11kit::RegisterD3D11KitModules();
        result = std::string(argv[1]) == "--present" ? Present() : Run(argv[1]);
        CleanupD3D11Device();
        ForgetD3D11Libraries();
        d3d11kit::UnregisterD3D11KitModules();
        d3d11kit::ResetDeviceProfile();
        SetD3DSystemModules(nullptr);
        ReleaseTextureIdMap();
    }
    if (CleanupObjectModel() != 0)
        result = 1;
    return result;
}
