#pragma once

// GfxDeviceD3D11: renderer 2, the graphics device over Direct3D 11.
// CreateGfxDeviceD3D11 runs the start-up (D3D11Startup.h), fills the
// capabilities (D3D11Caps.h) and constructs the device object; it answers
// null when any step fails, so the device selection tries its next
// renderer. The device object owns nothing of the start-up's objects; its
// destruction releases them all (CleanupD3D11Device).
//
// The operations this back end does not implement yet keep the null
// device's behaviour (every creation succeeds with a small record, draws do
// nothing), so the engine runs on it while the back end grows.
//
// Threading: created and destroyed on the main thread; afterwards used by
// the thread that owns the device.

#include "Runtime/GfxDevice/NullGfxDevice.h"

class GfxDeviceD3D11 : public NullGfxDevice
{
public:
    GfxDeviceD3D11();
    ~GfxDeviceD3D11() override;

    void* GetNativeGfxDevice() override;

    // 1..4: the "force-multigpu" count.
    int32_t GetMultiGpuCount() const { return m_MultiGpuCount; }
    int32_t GetCurrentBufferIndex() const { return m_CurrentBufferIndex; }

private:
    int32_t m_MultiGpuCount = 1;
    int32_t m_CurrentBufferIndex = 0;
};

GfxDevice* CreateGfxDeviceD3D11();
