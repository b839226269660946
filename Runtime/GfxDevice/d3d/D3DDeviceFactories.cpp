#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"

#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/GfxDevice/d3d/d3d11/GpuProgramD3D11.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"

namespace
{
GfxDevice* FactoryD3D9(int32_t, uint32_t)
{
    return CreateGfxDeviceD3D9(GetGfxDeviceArgs().referenceDevice);
}
GfxDevice* FactoryD3D11(int32_t, uint32_t)
{
    return CreateGfxDeviceD3D11();
}
GfxDevice* FactoryD3D12(int32_t, uint32_t)
{
    return CreateGfxDeviceD3D12();
}
void* PluginD3D11Device()
{
    return GetD3D11Device();
}
void* PluginD3D9Object()
{
    return GetD3D9Globals().d3d;
}
void* PluginD3D9Device()
{
    return GetD3D9Globals().device;
}

const D3D11ScreenEntry kD3D11ScreenEntry = {&SwitchResolutionOnD3D11, &ResizeMainSwapChainD3D11,
                                            &RestoreFullscreenD3D11};
const D3D9ScreenEntry kD3D9ScreenEntry = {&SwitchResolutionOnD3D9};
} // namespace

void InstallD3DGfxDeviceFactories()
{
    const PluginD3D11Interface getters = {&PluginD3D11Device, nullptr};
    SetD3D11PluginGetters(&getters);
    SetD3D9PluginGetters(&PluginD3D9Object, &PluginD3D9Device);
    InstallD3D11GpuProgramFactories();
    InstallD3D9GpuProgramFactories();
    SetGfxDeviceFactory(kGfxRendererD3D9, &FactoryD3D9);
    SetGfxDeviceFactory(kGfxRendererD3D11, &FactoryD3D11);
    SetGfxDeviceFactory(kGfxRendererD3D12, &FactoryD3D12);
    SetD3D11ScreenEntry(&kD3D11ScreenEntry);
    SetD3D9ScreenEntry(&kD3D9ScreenEntry);
}

void UninstallD3DGfxDeviceFactories()
{
    SetD3D11PluginGetters(nullptr);
    SetD3D9PluginGetters(nullptr, nullptr);
    UninstallD3D11GpuProgramFactories();
    UninstallD3D9GpuProgramFactories();
    SetGfxDeviceFactory(kGfxRendererD3D9, nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D11, nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D12, nullptr);
    SetD3D11ScreenEntry(nullptr);
    SetD3D9ScreenEntry(nullptr);
}
