#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"

#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

GfxDevice* CreateD3D9GfxDevice(uint32_t)
{
    return nullptr;
}

GfxDevice* CreateD3D11GfxDevice()
{
    return nullptr;
}

GfxDevice* CreateD3D12GfxDevice()
{
    return nullptr;
}

namespace
{
GfxDevice* FactoryD3D9(int32_t, uint32_t flags)
{
    return CreateD3D9GfxDevice(flags);
}
GfxDevice* FactoryD3D11(int32_t, uint32_t)
{
    return CreateD3D11GfxDevice();
}
GfxDevice* FactoryD3D12(int32_t, uint32_t)
{
    return CreateD3D12GfxDevice();
}
} // namespace

void InstallD3DGfxDeviceFactories()
{
    SetGfxDeviceFactory(kGfxRendererD3D9, &FactoryD3D9);
    SetGfxDeviceFactory(kGfxRendererD3D11, &FactoryD3D11);
    SetGfxDeviceFactory(kGfxRendererD3D12, &FactoryD3D12);
}

void UninstallD3DGfxDeviceFactories()
{
    SetGfxDeviceFactory(kGfxRendererD3D9, nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D11, nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D12, nullptr);
}
