#include "Runtime/GfxDevice/d3d/D3DDeviceFactories.h"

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
