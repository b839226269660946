#pragma once

// Choosing and creating the graphics device at start-up, and destroying it.
//
// ParseGfxDeviceArgs reads the graphics options once (from the player's
// command-line parsing); InitializeGfxDevice(0) then selects: the forced
// renderer, the build's list of graphics APIs in order, the platform
// fallbacks (Vulkan, then OpenGL core), then Direct3D 11 and Direct3D 9,
// whose factories answer null on this platform so a forced Direct3D fails
// honestly. Vulkan answers with a device once its library's factory is
// installed (Runtime/GfxDevice/vulkan/GfxDeviceVK.h) and a loader and driver
// are present, else null and the selection goes on. The order is the one table kFallbackRenderers in the .cpp.
// "-nographics" forces the null device and leaves the other options unread.
//
// On success the device becomes the main and the calling thread's device,
// the capabilities are derived, the texture identifier map and table exist,
// the back buffer is active and the frame-sync function is installed; with
// flag 0x20 (a graphics-jobs device) none of these. DestroyGfxDevice releases
// the job devices, the main device, the shader device data, the map and the
// table, in this order.
//
// Threading: main thread, before any other graphics work.
//
// Without installed player settings there is no build list: only a forced
// null device or "-force-gfx-without-build" creates a device. Every factory is
// behind SetGfxDeviceFactory: back ends (Runtime/GfxDevice/d3d, later others)
// register theirs from the player's wiring list and this layer never includes
// a back end; fakes use the same seam. CreateClientGfxDevice records the
// (renderer, flags) it was called with.

#include <cstdint>

class GfxDevice;

enum GfxDeviceCreationFlags : uint32_t
{
    kGfxCreateThreaded = 1,
    kGfxCreateReferenceDevice = 2,
    kGfxCreateNoClient = 4,
    kGfxCreateJobsDevice = 0x20,
};

enum GfxThreadingOption : int32_t
{
    kGfxThreadingOptionDirect = 0,
    kGfxThreadingOptionThreaded = 1,
    kGfxThreadingOptionNoWorker = 2,
    kGfxThreadingOptionAuto = 3,
};

// What ParseGfxDeviceArgs found.
struct GfxDeviceArgs
{
    int32_t forcedRenderer = -1;
    int32_t threadingOption = kGfxThreadingOptionAuto;
    bool referenceDevice = false;
    int32_t glLevel = 0;
    int32_t gpuIndex = 0;
    // The Direct3D 11 options: forced feature levels ("force-feature-level-
    // 10-0", "-10-1", "-11-0", "-11-1") and the multi-GPU count
    // ("force-multigpu" N: clamped to 1..4; 1 without a value).
    bool forceFeatureLevel10_0 = false;
    bool forceFeatureLevel10_1 = false;
    bool forceFeatureLevel11_0 = false;
    bool forceFeatureLevel11_1 = false;
    int32_t multiGpuCount = 1;
};

void ParseGfxDeviceArgs();
const GfxDeviceArgs& GetGfxDeviceArgs();
// The player forces the null device this way too; resets to the initial
// values with ResetGfxDeviceArgs.
void SetGfxDeviceForcedRenderer(int32_t renderer);
void ResetGfxDeviceArgs();

// The creation flags of step "threading": exposed for the flag rules.
uint32_t ComputeGfxDeviceCreationFlags();
// The client rule for one renderer.
uint32_t ApplyGfxClientRule(int32_t renderer, uint32_t flags);

GfxDevice* InitializeGfxDevice(uint32_t flags);
GfxDevice* CreateRealGfxDevice(int32_t renderer, uint32_t flags);
GfxDevice* CreateClientGfxDevice(int32_t renderer, uint32_t flags);
void DestroyGfxDevice();
