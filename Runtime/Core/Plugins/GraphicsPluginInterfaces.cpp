#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
int32_t GetRenderer()
{
    return GetRecordedGfxRenderer();
}

void RegisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    GetGlobalCallbacks().graphicsDeviceEvent.Register(callback);
}

void UnregisterDeviceEventCallback(GraphicsDeviceEventCallback callback)
{
    GetGlobalCallbacks().graphicsDeviceEvent.Unregister(callback);
}

PluginGraphicsInterface g_Graphics;
PluginD3D9Interface g_D3D9;
PluginD3D12Interface g_D3D12;
PluginD3D12Interface2 g_D3D12v2;
PluginD3D12Interface3 g_D3D12v3;

void Register(const PluginGUID& guid, void* table)
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry->RegisterInterface != nullptr)
        registry->RegisterInterface(guid, table);
}

void InitGraphicsInterfaces(void*)
{
    RegisterGraphicsPluginInterface();
    RegisterD3D9PluginInterface();
    RegisterD3D12PluginInterfaces();
}

StaticRegistration s_GraphicsInterfacesRegistration("GraphicsPluginInterfaces", &InitGraphicsInterfaces, nullptr, 0);
} // namespace

void RegisterGraphicsPluginInterface()
{
    g_Graphics.GetRenderer = &GetRenderer;
    g_Graphics.RegisterDeviceEventCallback = &RegisterDeviceEventCallback;
    g_Graphics.UnregisterDeviceEventCallback = &UnregisterDeviceEventCallback;
    Register(kGraphicsInterfaceGUID, &g_Graphics);
}

void RegisterD3D9PluginInterface()
{
    g_D3D9.GetDevice9Object = &GetD3D9Object;
    g_D3D9.GetDevice = &GetD3D9Device;
    Register(kD3D9InterfaceGUID, &g_D3D9);
}

void RegisterD3D12PluginInterfaces()
{
    g_D3D12 = PluginD3D12Interface{&GetD3D12Device, &GetD3D12FrameFence, &GetD3D12NextFrameFenceValue,
                                   &ExecuteD3D12CommandList};
    g_D3D12v2 = PluginD3D12Interface2{&GetD3D12Device, &GetD3D12FrameFence, &GetD3D12NextFrameFenceValue,
                                      &ExecuteD3D12CommandList, &SetD3D12VideoMemoryControlValues};
    g_D3D12v3 = PluginD3D12Interface3{&GetD3D12Device,
                                      &GetD3D12FrameFence,
                                      &GetD3D12NextFrameFenceValue,
                                      &ExecuteD3D12CommandList,
                                      &SetD3D12VideoMemoryControlValues,
                                      &GetD3D12CommandQueue};
    Register(kD3D12InterfaceGUID, &g_D3D12);
    Register(kD3D12v2InterfaceGUID, &g_D3D12v2);
    Register(kD3D12v3InterfaceGUID, &g_D3D12v3);
}
