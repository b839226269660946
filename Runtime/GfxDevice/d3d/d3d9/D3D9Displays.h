#pragma once

// DisplayManagerD3D9: the Direct3D 9 device's additional displays. A
// display activated once gets a popup window (made by the shell through
// D3D9PlatformHooks), an additional swap chain of the display's size and a
// depth surface; it keeps them until the manager goes, or until a reset,
// which releases the swap chains and depth surfaces (they are not made
// again: a display released by a reset stays dark). Deactivation, resizing
// and handing out a display's surfaces are not offered on Direct3D 9: the
// base's refusals stand.
//
// Threading: the thread that owns the device.

#include <cstdint>
#include <vector>

#include "Runtime/GfxDevice/DisplayManager.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Interfaces.h"

class GfxDeviceD3D9;
struct RenderSurfaceD3D9;

class DisplayManagerD3D9 : public DisplayManager
{
public:
    static constexpr int32_t kMaxDisplays = 8;

    explicit DisplayManagerD3D9(GfxDeviceD3D9& device);
    ~DisplayManagerD3D9() override;
    DisplayManagerD3D9(const DisplayManagerD3D9&) = delete;
    DisplayManagerD3D9& operator=(const DisplayManagerD3D9&) = delete;

    // Refused for a display that does not exist, the primary one, one
    // without a monitor or one already active.
    bool ActivateDisplay(int32_t index) override;
    // The display's surfaces become the bound targets and the back buffer;
    // false for a display without a window.
    bool SetDisplayTarget(int32_t index) override;
    // Presents every display that has a swap chain while the device is not
    // lost, then binds the device's own back buffer again.
    void PresentDisplays() override;
    // Before a reset: every display's depth surface, colour record and swap
    // chain go (the windows stay).
    void ReleaseSwapChains();
    bool HasSwapChain(int32_t index) const;
    void* GetWindow(int32_t index) const;

private:
    struct Display
    {
        int32_t index = -1;
        int32_t width = 0, height = 0;
        void* window = nullptr;
        d3d9::SwapChain* swapChain = nullptr;
        d3d9::PresentParameters params;
        RenderSurfaceD3D9* color = nullptr;
        RenderSurfaceHandle depth = nullptr;
    };
    bool CreateSwapChain(Display& display, int32_t index);
    // The swap chain, its back buffer's record and the depth surface.
    bool CreateSwapChainSurfaces(Display& display);
    void ReleaseSurfaces(Display& display);

    GfxDeviceD3D9& m_Device;
    std::vector<Display> m_Displays;
};
