// Direct3D 9 GPU programs as the shader data brings them in: a program made
// from its stored tokens (types 9 and 10 vertex, 11 and 12 pixel; 10 and 12
// are shader model 3.0) on the Direct3D 9 device over its kit (Kits/D3D9,
// the standard profile), then a packed value stream applied to its
// registers through a parameter layout. The first byte picks the type (mod
// 4), the next two (little-endian) the token byte count that follows; then
// a layout: a count of entries (mod 17) of six bytes each (kind: vector or
// matrix; register; array size mod 8; base type mod 3; rows and columns mod
// 5); the rest is the value stream. Properties: a program is supported
// exactly when it has tokens (the standard device runs shader model 3.0);
// a stream is applied or passed over (under the address sanitizer nothing
// is read or written outside the stream, the layout or the registers).

#include <cstdlib>
#include <vector>

#include "Kits/D3D9/D3D9Kit.h"
#include "Kits/Win32/Win32System.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GpuProgramParamLayout.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/D3DWiring.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShadersWiring.h"
#include "fuzz/FuzzSupport.h"

namespace
{
GfxDeviceD3D9* s_Device = nullptr;

// What the shell gives the back end: the kit's module, one 800 x 600 window
// and a gigabyte of video memory, no further displays.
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
    return reinterpret_cast<void*>(0x1234);
}
void WindowSize(int32_t* width, int32_t* height)
{
    *width = 800;
    *height = 600;
}
int32_t VideoMemory(void*, const char** method)
{
    *method = "fuzz";
    return 1024;
}
bool NoDisplay(int32_t, D3D9DisplayInfo*)
{
    return false;
}

void Setup()
{
    FuzzInitialize();
    if (!HasShaderPropertyNameMap())
        FastPropertyName::StaticInitialize();
    InstallShadersWiring();
    InstallD3DWiring();
    static const D3DSystemModules modules = {&KitLoad, &KitExport};
    SetD3DSystemModules(&modules);
    static const D3D9PlatformHooks hooks = {&Window,    &WindowSize, &VideoMemory, nullptr,
                                            &NoDisplay, nullptr,     nullptr,      nullptr};
    SetD3D9PlatformHooks(&hooks);
    d3d9kit::SetDeviceProfile(d3d9kit::MakeStandardProfile());
    d3d9kit::RegisterD3D9KitModules();
    s_Device = static_cast<GfxDeviceD3D9*>(CreateGfxDeviceD3D9(false));
    if (s_Device == nullptr)
        std::abort();
}
} // namespace

FUZZ_INITIALIZER(Setup())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const int32_t type = 9 + input.Take<uint8_t>() % 4;
    const uint16_t codeBytes = input.Take<uint16_t>();
    std::vector<uint8_t> code;
    for (uint16_t i = 0; i < codeBytes && !input.Empty(); ++i)
        code.push_back(input.Take<uint8_t>());

    GpuProgramParamLayout layout;
    const int entries = input.Take<uint8_t>() % 17;
    for (int i = 0; i < entries && !input.Empty(); ++i)
    {
        const bool matrix = (input.Take<uint8_t>() & 1) != 0;
        const int32_t index = input.Take<uint8_t>();
        const int32_t arraySize = input.Take<uint8_t>() % 8;
        const int32_t baseType = input.Take<uint8_t>() % 3;
        const int32_t rows = input.Take<uint8_t>() % 5;
        const int32_t columns = input.Take<uint8_t>() % 5;
        if (matrix)
            layout.AddMatrixParam("_M", index, arraySize, baseType, rows, columns, -1, nullptr);
        else
            layout.AddVectorParam("_V", index, arraySize, baseType, columns, -1, nullptr);
    }
    layout.CalculateValuesBufferSize();
    const std::vector<uint8_t> values = input.TakeRest();

    GpuProgram* program =
        CreateGpuProgramOfType(kGfxRendererD3D9, type, code.empty() ? nullptr : code.data(), code.size(), nullptr);
    GpuProgramD3D9* d3d9 = dynamic_cast<GpuProgramD3D9*>(program);
    FUZZ_CHECK(d3d9 != nullptr);
    FUZZ_CHECK(d3d9->IsSupported() == !code.empty());
    d3d9->ApplyGpuProgram(*s_Device, layout, values.empty() ? nullptr : values.data(), values.size());
    s_Device->DestroyGpuProgram(program);
    return 0;
}
