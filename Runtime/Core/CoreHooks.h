#pragma once

// Every upward hook of the core in one place, and the test seams. Higher
// libraries fill the hooks from their install functions; until then each
// keeps the safe default named next to it, so the core runs alone.
//
// Installers: InstallGfxDeviceHooks (Runtime/GfxDevice/GfxDeviceServices.h).
//
// Threading: installed on the main thread during start-up.

#include <cstdint>

// --- The graphics device as the plug-in interfaces see it --------------------
// One resource transition handed to a D3D12 command-list submission.
struct D3D12ResourceState
{
    void* resource;
    int32_t expected;
    int32_t current;
};

// Default (no device layer): renderer 4 (null device), every device object
// null, next frame fence value 1, submissions execute nothing and return 0,
// video-memory control values are dropped.
struct GfxDevicePluginHooks
{
    int32_t (*getRenderer)();
    void* (*getD3D9Object)();
    void* (*getD3D9Device)();
    void* (*getD3D12Device)();
    void* (*getD3D12FrameFence)();
    uint64_t (*getD3D12NextFrameFenceValue)();
    uint64_t (*executeD3D12CommandList)(void* commandList, int32_t stateCount, D3D12ResourceState* states);
    void (*setD3D12VideoMemoryControlValues)(const uint64_t* values);
    void* (*getD3D12CommandQueue)();
};
// Null restores the default.
void SetGfxDevicePluginHooks(const GfxDevicePluginHooks* hooks);
const GfxDevicePluginHooks& GetGfxDevicePluginHooks();
