#pragma once

// The graphics device layer as far as it exists: the renderer numbering, the
// device-event hand-off and the native object getters that the plug-in
// interfaces reach through the core's GfxDevicePluginHooks (CoreHooks.h).
// With no device every getter answers null (or 0) and the renderer stays
// kGfxRendererNull.

#include <cstdint>

#include "Runtime/Core/CoreHooks.h"

enum GfxDeviceRenderer : int32_t
{
    kGfxRendererNull = 4,
};

enum GfxDeviceEventType : int32_t
{
    kGfxDeviceEventInitialize = 0,
};

// Called by the graphics device layer for each device event: records the
// renderer at an initialise event, then calls GlobalCallbacks::
// graphicsDeviceEvent with the event type.
void SendGraphicsDeviceEvent(int32_t eventType, GfxDeviceRenderer renderer);
// The renderer recorded at the last initialise event; kGfxRendererNull before.
GfxDeviceRenderer GetRecordedGfxRenderer();
void ResetRecordedGfxRenderer();

// Direct3D 9 back end.
void* GetD3D9Object();
void* GetD3D9Device();

// Direct3D 12 back end.
void* GetD3D12Device();
void* GetD3D12FrameFence();
uint64_t GetD3D12NextFrameFenceValue();
uint64_t ExecuteD3D12CommandList(void* commandList, int32_t stateCount, D3D12ResourceState* states);
void SetD3D12VideoMemoryControlValues(const uint64_t* values);
// The values of the last SetD3D12VideoMemoryControlValues (three words).
const uint64_t* GetD3D12VideoMemoryControlValues();
void* GetD3D12CommandQueue();

// Points the core's plug-in hooks at this layer (start-up); uninstalling
// restores the core's defaults.
void InstallGfxDeviceHooks();
void UninstallGfxDeviceHooks();
