#pragma once

// GfxDeviceD3D9: renderer 1, the graphics device over Direct3D 9.
// CreateGfxDeviceD3D9 loads and enumerates (D3D9Startup.h), fills the
// capabilities (D3D9Caps.h), constructs the device and creates the native
// device through Initialize; it answers null when any step fails, so the
// device selection tries its next renderer. Later Initialize calls (a
// resolution or full-screen switch) reset the same native device.
//
// A Direct3D 9 device can be lost: a present that answers DEVICELOST or
// DRIVERINTERNALERROR marks it, IsValidState is then false and the player
// loop calls HandleInvalidState before each frame, which releases what
// lives in the DEFAULT pool (modules register their release with
// GetD3D9DeviceLostCallbacks) and resets the device once the system
// allows it.
//
// The operations this back end does not implement yet keep the null
// device's behaviour.
//
// Threading: created and destroyed on the main thread; afterwards used by
// the thread that owns the device.

#include <vector>

#include "Runtime/Core/Utilities/CallbackArray.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

class GfxDeviceD3D9 : public NullGfxDevice
{
public:
    GfxDeviceD3D9();
    ~GfxDeviceD3D9() override;

    bool Initialize(void* window, int32_t backBufferWidth, int32_t backBufferHeight, int32_t renderWidth,
                    int32_t renderHeight, int32_t refreshRate, bool fullscreen, int32_t vSyncCount, int32_t& colorBytes,
                    int32_t& desktopBytes, int32_t& depthBytes);

    void* GetNativeGfxDevice() override;
    int32_t GetSwapChainBufferCount() const override { return 1; }
    int32_t GetPresentMode() const override { return 1; }
    void BeginFrame() override;
    void EndFrame() override;
    void PresentFrame() override;
    bool IsValidState() override { return !m_DeviceLost; }
    bool HandleInvalidState() override;
    void PrepareForResolutionSwitch() override { ReleaseDefaultPoolResources(); }

    // Runs right before a reset: the device-lost callbacks, the dynamic
    // geometry buffer and the frame-latency queries.
    void ReleaseDefaultPoolResources();

    bool IsDeviceLost() const { return m_DeviceLost; }
    void SetDeviceLost(bool lost) { m_DeviceLost = lost; }
    size_t GetFrameLatencyQueryCount() const { return m_LatencyQueries.size(); }

private:
    void FrameLatencyStep();

    std::vector<d3d9::Query*> m_LatencyQueries;
    bool m_DeviceLost = false;
};

// What releases DEFAULT-pool objects before a reset.
CallbackArray<>& GetD3D9DeviceLostCallbacks();

bool HandleD3DDeviceLost();
bool FullResetD3DDevice();
bool ResetD3DDevice();
// Stretches the offscreen render-size surface into the window's back buffer
// (nothing when the render size is the window's).
void BlitOffscreenBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height);

GfxDevice* CreateGfxDeviceD3D9(bool reference);
// The device of the running back end, null when none.
GfxDeviceD3D9* GetGfxDeviceD3D9();
