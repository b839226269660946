/*
 * Connects the device layer to the Direct3D 9, 11 and 12 back ends through function pointers.
 * Installing registers plug-in getters, program factories, device factories and screen entries;
 * uninstalling passes null for the same slots. The small adapters in between look up the current
 * device or globals at each call, so they can be registered before a device exists.
 */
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
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Fence.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"
#include "Runtime/GfxDevice/d3d/d3d9/GpuProgramD3D9.h"

namespace
{
// The factory signature's two arguments are unused here; the reference-device choice comes from
// the global device arguments instead.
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

// The Direct3D 12 answers of the plug-in interface.
void* PluginD3D12Device()
{
    return d3d12backend::GetD3D12Device();
}
void* PluginD3D12FrameFence()
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    // Without a Direct3D 12 device the plug-in gets a null fence.
    return core != nullptr ? core->GetFrameFence().GetFence() : nullptr;
}
uint64_t PluginD3D12NextFrameFenceValue()
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    // With no device the answer is 1, not 0, which PluginD3D12Execute returns for a refused call.
    return core != nullptr ? core->GetNextFrameFenceValue() : 1;
}
uint64_t PluginD3D12Execute(void* commandList, int32_t stateCount, D3D12ResourceState* states)
{
    GfxDeviceD3D12* core = GetGfxDeviceD3D12();
    // A null states pointer is accepted only with a count of 0; a negative count is refused even
    // when the pointer is valid.
    if (core == nullptr || commandList == nullptr || stateCount < 0 || (stateCount > 0 && states == nullptr))
        return 0;
    // Read once before submitting, so the value the list is submitted with is the one the caller
    // gets back.
    const uint64_t value = core->GetNextFrameFenceValue();
    core->GetSubmissionQueue().ExecuteExternalCommandList(value, static_cast<d3d12::GraphicsCommandList*>(commandList),
                                                          stateCount, states);
    return value;
}
void PluginD3D12MemorySettings(const uint64_t* values)
{
    if (values == nullptr)
        return;
    // Reads exactly three values in this order, so the caller's array must hold at least three
    // 64-bit entries.
    const d3d12backend::D3D12MemorySettings settings = {values[0], values[1], values[2]};
    d3d12backend::SetD3D12MemorySettings(&settings);
}
void* PluginD3D12Queue()
{
    return d3d12backend::GetD3D12DirectQueue();
}

// The screen entries are registered by address, so they have static storage and outlive the
// install call.
const D3D11ScreenEntry kD3D11ScreenEntry = {&SwitchResolutionOnD3D11, &ResizeMainSwapChainD3D11,
                                            &RestoreFullscreenD3D11};
const D3D9ScreenEntry kD3D9ScreenEntry = {&SwitchResolutionOnD3D9};
const D3D12ScreenEntry kD3D12ScreenEntry = {&d3d12backend::SwitchResolutionOnD3D12,
                                            &d3d12backend::ResizeMainSwapChainD3D12};
} // namespace

void InstallD3DGfxDeviceFactories()
{
    // The second slot stays null: only the device getter is supplied for Direct3D 11.
    const PluginD3D11Interface getters = {&PluginD3D11Device, nullptr};
    SetD3D11PluginGetters(&getters);
    SetD3D9PluginGetters(&PluginD3D9Object, &PluginD3D9Device);
    const PluginD3D12Getters d3d12 = {&PluginD3D12Device,  &PluginD3D12FrameFence,     &PluginD3D12NextFrameFenceValue,
                                      &PluginD3D12Execute, &PluginD3D12MemorySettings, &PluginD3D12Queue};
    SetD3D12PluginGetters(&d3d12);
    InstallD3D11GpuProgramFactories();
    InstallD3D9GpuProgramFactories();
    SetGfxDeviceFactory(kGfxRendererD3D9, &FactoryD3D9);
    SetGfxDeviceFactory(kGfxRendererD3D11, &FactoryD3D11);
    SetGfxDeviceFactory(kGfxRendererD3D12, &FactoryD3D12);
    SetD3D11ScreenEntry(&kD3D11ScreenEntry);
    SetD3D12ScreenEntry(&kD3D12ScreenEntry);
    SetD3D9ScreenEntry(&kD3D9ScreenEntry);
}

void UninstallD3DGfxDeviceFactories()
{
    // Mirrors the install step by step; a registration added there needs its null counterpart
    // here, or a pointer into this back end stays registered.
    SetD3D11PluginGetters(nullptr);
    SetD3D9PluginGetters(nullptr, nullptr);
    SetD3D12PluginGetters(nullptr);
    UninstallD3D11GpuProgramFactories();
    UninstallD3D9GpuProgramFactories();
    SetGfxDeviceFactory(kGfxRendererD3D9, nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D11, nullptr);
    SetGfxDeviceFactory(kGfxRendererD3D12, nullptr);
    SetD3D11ScreenEntry(nullptr);
    SetD3D12ScreenEntry(nullptr);
    SetD3D9ScreenEntry(nullptr);
}
