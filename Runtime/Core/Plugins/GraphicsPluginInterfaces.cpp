#include "Runtime/Core/Plugins/GraphicsPluginInterfaces.h"

#include "Runtime/Core/Plugins/PluginInterfaceRegistry.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
int32_t DefaultRenderer()
{
    // The null device's renderer number.
    return 4;
}

void* NoDeviceObject()
{
    return nullptr;
}

uint64_t DefaultNextFrameFenceValue()
{
    return 1;
}

uint64_t ExecuteNothing(void*, int32_t, D3D12ResourceState*)
{
    return 0;
}

void DropVideoMemoryControlValues(const uint64_t*) {}

const GfxDevicePluginHooks kDefaultDeviceHooks = {
    &DefaultRenderer, &NoDeviceObject, &NoDeviceObject, &NoDeviceObject, &NoDeviceObject,
    &DefaultNextFrameFenceValue, &ExecuteNothing, &DropVideoMemoryControlValues, &NoDeviceObject};
const GfxDevicePluginHooks* s_DeviceHooks = &kDefaultDeviceHooks;

// The tables are registered before the device layer installs its hooks, so
// every entry reads the hooks when called.
int32_t GetRenderer()
{
    return s_DeviceHooks->getRenderer();
}

void* GetD3D9Object()
{
    return s_DeviceHooks->getD3D9Object();
}

void* GetD3D9Device()
{
    return s_DeviceHooks->getD3D9Device();
}

void* GetD3D12Device()
{
    return s_DeviceHooks->getD3D12Device();
}

void* GetD3D12FrameFence()
{
    return s_DeviceHooks->getD3D12FrameFence();
}

uint64_t GetD3D12NextFrameFenceValue()
{
    return s_DeviceHooks->getD3D12NextFrameFenceValue();
}

uint64_t ExecuteD3D12CommandList(void* commandList, int32_t stateCount, D3D12ResourceState* states)
{
    return s_DeviceHooks->executeD3D12CommandList(commandList, stateCount, states);
}

void SetD3D12VideoMemoryControlValues(const uint64_t* values)
{
    s_DeviceHooks->setD3D12VideoMemoryControlValues(values);
}

void* GetD3D12CommandQueue()
{
    return s_DeviceHooks->getD3D12CommandQueue();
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

void SetGfxDevicePluginHooks(const GfxDevicePluginHooks* hooks)
{
    s_DeviceHooks = hooks != nullptr ? hooks : &kDefaultDeviceHooks;
}

const GfxDevicePluginHooks& GetGfxDevicePluginHooks()
{
    return *s_DeviceHooks;
}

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
