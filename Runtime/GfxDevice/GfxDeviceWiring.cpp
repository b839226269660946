/*
 * Gives the core one constant table of plug-in callbacks at install and null at uninstall; the
 * table is static, so its address stays valid for as long as the core holds it.
 */
#include "Runtime/GfxDevice/GfxDeviceWiring.h"

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"

namespace
{
int32_t PluginRenderer()
{
    // Looked up on each call, so the answer follows the device being created or destroyed.
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr ? device->GetRenderer() : GetRecordedGfxRenderer();
}

const GfxDevicePluginHooks kPluginHooks = {&PluginRenderer,          &GetD3D9Object,
                                           &GetD3D9Device,           &GetD3D12Device,
                                           &GetD3D12FrameFence,      &GetD3D12NextFrameFenceValue,
                                           &ExecuteD3D12CommandList, &SetD3D12VideoMemoryControlValues,
                                           &GetD3D12CommandQueue};
} // namespace

void InstallGfxDeviceWiring()
{
    SetGfxDevicePluginHooks(&kPluginHooks);
}

void UninstallGfxDeviceWiring()
{
    SetGfxDevicePluginHooks(nullptr);
}
