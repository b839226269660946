#pragma once

// What native plug-ins reach of the graphics device layer: the device-event
// hand-off and the native object getters behind the core's plug-in tables
// (GfxDevicePluginHooks, CoreHooks.h, which the layer's wiring entry fills,
// GfxDeviceWiring.h), and the Direct3D 11 table, which this layer registers
// itself. The renderer the tables report is the main
// device's, else the one recorded at the last initialise event
// (kGfxRendererNull before). The native getters answer null (or 0) unless a
// back end fills them (the Direct3D 11 one does).

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/Core/Plugins/PluginGUID.h"
#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
    kGfxDeviceEventShutdown = 1,
    // Around a Direct3D 9 device reset.
    kGfxDeviceEventBeforeReset = 2,
    kGfxDeviceEventAfterReset = 3,
};

// Called by the graphics device layer for each device event: records the
// renderer at an initialise event, then calls GlobalCallbacks::
// graphicsDeviceEvent with the event type.
void SendGraphicsDeviceEvent(int32_t eventType, GfxDeviceRenderer renderer);
// The renderer recorded at the last initialise event; kGfxRendererNull before.
GfxDeviceRenderer GetRecordedGfxRenderer();
void ResetRecordedGfxRenderer();

// Direct3D 9 back end: its object and device once it installs its getters
// (null getters restore the answers of null).
void* GetD3D9Object();
void* GetD3D9Device();
void SetD3D9PluginGetters(void* (*object)(), void* (*device)());
// What the Direct3D 9 device calls before it releases its default-pool
// resources for a reset (a display-mode change or a lost device): render
// textures and anything drawn from them let go here. It lives in this layer
// so that libraries above the device layer but beside the back end (the
// render manager) can register.
typedef CallbackArray<> Direct3D9BeforeResetCallbacks;
Direct3D9BeforeResetCallbacks& GetDirect3D9BeforeResetCallbacks();

// Direct3D 11 back end, and its plug-in table (registered at start-up under
// kD3D11InterfaceGUID, the words 0x7A87D748, 0xAAB37EF8, 0x07EFB177,
// 0xBF76967F in memory order): the device, and the native texture of a
// render surface.
constexpr PluginGUID kD3D11InterfaceGUID = {0xAAB37EF87A87D748ull, 0xBF76967F07EFB177ull};
struct PluginD3D11Interface
{
    void* (*GetDevice)();
    void* (*TextureFromRenderBuffer)(void* renderSurface);
};
// The table's answers: the Direct3D 11 back end's getters once it installs
// them (SetD3D11PluginGetters), null before.
void* GetPluginD3D11Device();
void* GetPluginD3D11TextureFromRenderSurface(void* renderSurface);
// Null members (or a null record) restore the answers of null.
void SetD3D11PluginGetters(const PluginD3D11Interface* getters);
void RegisterD3D11PluginInterface();

// Direct3D 12 back end: the plug-in interface's answers, the back end's
// once it installs them (SetD3D12PluginGetters; null members or a null
// record restore the answers without a device: null objects, next frame
// fence value 1 past the last recorded, nothing executed).
struct PluginD3D12Getters
{
    void* (*device)();
    void* (*frameFence)();
    uint64_t (*nextFrameFenceValue)();
    uint64_t (*executeCommandList)(void* commandList, int32_t stateCount, D3D12ResourceState* states);
    void (*setMemorySettings)(const uint64_t* values);
    void* (*commandQueue)();
};
void SetD3D12PluginGetters(const PluginD3D12Getters* getters);
void* GetD3D12Device();
void* GetD3D12FrameFence();
uint64_t GetD3D12NextFrameFenceValue();
uint64_t ExecuteD3D12CommandList(void* commandList, int32_t stateCount, D3D12ResourceState* states);
void SetD3D12VideoMemoryControlValues(const uint64_t* values);
// The values of the last SetD3D12VideoMemoryControlValues (three words).
const uint64_t* GetD3D12VideoMemoryControlValues();
void* GetD3D12CommandQueue();
