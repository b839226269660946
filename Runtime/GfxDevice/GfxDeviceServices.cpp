/*
 * Stands between native plug-ins and whichever Direct3D back end is running. A back end installs
 * function pointers through the Set...PluginGetters calls, and each getter forwards to the
 * installed pointer, or answers null or a fixed fallback while none is installed. Device events go
 * through SendGraphicsDeviceEvent, which notes the renderer before it calls the listeners. All
 * state is plain file-level data without locks.
 */
#include "Runtime/GfxDevice/GfxDeviceServices.h"

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
// Changes only at an initialise event or a reset, so it still names the renderer after a shutdown
// event.
GfxDeviceRenderer g_Renderer = kGfxRendererNull;
uint64_t g_FrameFenceValue = 0;
uint64_t g_VideoMemoryControlValues[3] = {};

// Registered by address, so it must outlive the registry's use of it. Its entries are the
// forwarding functions below, which lets a back end install or drop its getters after
// registration.
PluginD3D11Interface g_D3D11;

void InitD3D11Interface(void*)
{
    RegisterD3D11PluginInterface();
}

StaticRegistration s_D3D11InterfaceRegistration("D3D11PluginInterface", &InitD3D11Interface, nullptr, 0);
} // namespace

Direct3D9BeforeResetCallbacks& GetDirect3D9BeforeResetCallbacks()
{
    // Constant-initialised, so other static initialisers can register here whatever order they run
    // in.
    static constinit Direct3D9BeforeResetCallbacks s_Callbacks;
    return s_Callbacks;
}

void SendGraphicsDeviceEvent(int32_t eventType, GfxDeviceRenderer renderer)
{
    // Recorded before the callbacks run, so a listener that asks for the renderer during the event
    // gets the new one.
    if (eventType == kGfxDeviceEventInitialize)
        g_Renderer = renderer;
    GetGlobalCallbacks().graphicsDeviceEvent.Invoke(eventType);
}

GfxDeviceRenderer GetRecordedGfxRenderer()
{
    return g_Renderer;
}

void ResetRecordedGfxRenderer()
{
    g_Renderer = kGfxRendererNull;
}

namespace
{
void* (*g_D3D9Object)() = nullptr;
void* (*g_D3D9Device)() = nullptr;
} // namespace

void* GetD3D9Object()
{
    return g_D3D9Object != nullptr ? g_D3D9Object() : nullptr;
}

void* GetD3D9Device()
{
    return g_D3D9Device != nullptr ? g_D3D9Device() : nullptr;
}

void SetD3D9PluginGetters(void* (*object)(), void* (*device)())
{
    g_D3D9Object = object;
    g_D3D9Device = device;
}

namespace
{
// The back end's own functions, kept apart from g_D3D11: that table points at the forwarders,
// which would call themselves if both were one.
PluginD3D11Interface g_D3D11Getters = {nullptr, nullptr};
} // namespace

void* GetPluginD3D11Device()
{
    return g_D3D11Getters.GetDevice != nullptr ? g_D3D11Getters.GetDevice() : nullptr;
}

void* GetPluginD3D11TextureFromRenderSurface(void* renderSurface)
{
    // Only Direct3D 11 surfaces hold a native texture.
    return g_D3D11Getters.TextureFromRenderBuffer != nullptr ? g_D3D11Getters.TextureFromRenderBuffer(renderSurface)
                                                             : nullptr;
}

void SetD3D11PluginGetters(const PluginD3D11Interface* getters)
{
    // The record is copied, so the caller's need not outlive the call.
    g_D3D11Getters = getters != nullptr ? *getters : PluginD3D11Interface{nullptr, nullptr};
}

void RegisterD3D11PluginInterface()
{
    g_D3D11.GetDevice = &GetPluginD3D11Device;
    g_D3D11.TextureFromRenderBuffer = &GetPluginD3D11TextureFromRenderSurface;
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry != nullptr && registry->RegisterInterface != nullptr)
        registry->RegisterInterface(kD3D11InterfaceGUID, &g_D3D11);
}

namespace
{
PluginD3D12Getters g_D3D12Getters = {};
} // namespace

void SetD3D12PluginGetters(const PluginD3D12Getters* getters)
{
    g_D3D12Getters = getters != nullptr ? *getters : PluginD3D12Getters{};
}

void* GetD3D12Device()
{
    return g_D3D12Getters.device != nullptr ? g_D3D12Getters.device() : nullptr;
}

void* GetD3D12FrameFence()
{
    return g_D3D12Getters.frameFence != nullptr ? g_D3D12Getters.frameFence() : nullptr;
}

uint64_t GetD3D12NextFrameFenceValue()
{
    if (g_D3D12Getters.nextFrameFenceValue != nullptr)
        return g_D3D12Getters.nextFrameFenceValue();
    return g_FrameFenceValue + 1;
}

uint64_t ExecuteD3D12CommandList(void* commandList, int32_t stateCount, D3D12ResourceState* states)
{
    if (g_D3D12Getters.executeCommandList != nullptr)
        return g_D3D12Getters.executeCommandList(commandList, stateCount, states);
    // No queue to submit to: nothing is executed and the fence does not move.
    return 0;
}

void SetD3D12VideoMemoryControlValues(const uint64_t* values)
{
    if (values == nullptr)
        return;
    // Kept even without a back end, so the getter answers with the last values either way. A null
    // pointer leaves the earlier ones.
    for (int i = 0; i < 3; ++i)
        g_VideoMemoryControlValues[i] = values[i];
    if (g_D3D12Getters.setMemorySettings != nullptr)
        g_D3D12Getters.setMemorySettings(values);
}

const uint64_t* GetD3D12VideoMemoryControlValues()
{
    return g_VideoMemoryControlValues;
}

void* GetD3D12CommandQueue()
{
    return g_D3D12Getters.commandQueue != nullptr ? g_D3D12Getters.commandQueue() : nullptr;
}
