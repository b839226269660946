// The Direct3D 11 back end on its kit, seen from outside: uploads a 32-bit
// RGBA texture, copies it into a render texture, reads the render texture
// back through a staging texture and writes both images to the folder given:
// "source.rgba" (the uploaded bytes, top row first) and "readback.ppm" (the
// read-back pixels as a binary PPM, top row first). A reader of its own
// (tools/d3d11-kit-harness/compare_readback.py) checks that they agree.
//   d3d11-kit-harness <folder>

#include <cstdio>
#include <string>
#include <vector>

#include "Kits/D3D11/D3D11Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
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
} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf(stderr, "usage: d3d11-kit-harness <folder>\n");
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
        result = Run(argv[1]);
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
