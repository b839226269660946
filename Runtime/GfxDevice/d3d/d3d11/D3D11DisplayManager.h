#pragma once

// DisplayManagerD3D11: the Direct3D 11 device's additional displays. Eight
// slots, one a display index; slot 0 stands for the main window's swap
// chain, each other active slot holds a borderless pop-up window of its own
// (class "OrvexWndClass", title "Orvex Secondary Display", made by the
// shell through D3D11Modules.h) and a swap chain over it. A display is
// switched on when the shell's table has it attached and neither active
// nor reserved, and its monitor is one of the adapters' outputs.
//
// The device makes the manager with its main swap chain, registers it
// (SetDisplayManager) and deletes it before that swap chain; deleting it
// destroys every secondary swap chain and window. After a secondary swap
// chain's back buffers are set up (activation, resize) and before one goes,
// rendering returns to the main window's surfaces: the device's back buffer
// stays the main window's until a display target is chosen, and the device
// never keeps views of a display that left.
//
// Threading: the thread that owns the device (the windows are made there).

#include <cstdint>

#include "Runtime/GfxDevice/DisplayManager.h"

class GfxDeviceD3D11;
class SwapChainD3D11;
namespace d3d11
{
class DxgiFactory;
}

class DisplayManagerD3D11 : public DisplayManager
{
public:
    static constexpr int32_t kSlotCount = 8;
    struct Slot
    {
        int32_t display = -1;
        int32_t width = 0;
        int32_t height = 0;
        void* window = nullptr;
        SwapChainD3D11* swapChain = nullptr;
    };

    DisplayManagerD3D11(GfxDeviceD3D11& device, SwapChainD3D11& mainSwapChain);
    ~DisplayManagerD3D11() override;

    // The display's current colour surface (its intermediate with a
    // separate render size, else its back buffer) and eye-0 depth surface
    // become the render target and the device's back buffer.
    bool SetDisplayTarget(int32_t index) override;
    bool ActivateDisplay(int32_t index) override;
    bool DeactivateDisplay(int32_t index) override;
    // Every secondary swap chain with its own sync interval; then the main
    // window's surfaces are bound again.
    void PresentDisplays() override;
    // A secondary display's back buffers at the new size; false for the
    // main display (index 0) or a slot without swap chain.
    bool ResizeDisplay(int32_t index, int32_t width, int32_t height) override;
    bool GetDisplaySurfaces(int32_t index, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) override;

    // The slot of a display index (an empty slot past the range).
    const Slot& GetSlot(int32_t index) const;

private:
    SwapChainD3D11* SwapChainOf(int32_t index) const;
    // Destroys the slot's swap chain (rendering back on the main window's
    // surfaces first) and window.
    void ReleaseSlot(Slot& slot);

    GfxDeviceD3D11& m_D3D11;
    Slot m_Slots[kSlotCount];
};

// Whether output `monitor`, counted over the outputs of every adapter of
// `factory` in order, exists (false without a factory); the Direct3D 11
// form asks the device's factory.
bool FindMonitorOutput(d3d11::DxgiFactory* factory, int32_t monitor);
bool FindD3D11MonitorOutput(int32_t monitor);
