#pragma once

// The Direct3D 12 device's extra displays: eight records, record 0 the main
// window (its swap chain the core device's), each other active one a
// borderless pop-up window of its own (class "OrvexWndClass", title "Orvex
// Secondary Display", made by the shell through D3D11Modules.h) with a swap
// chain over it. A display is switched on when the shell's table has it
// attached and neither active nor reserved, and its monitor is one of the
// adapters' outputs (counted as the Direct3D 11 manager counts them).
//
// The core device makes the manager after its main swap chain, registers
// it (SetDisplayManager), presents its displays before the main window
// every frame and deletes it before the main swap chain; deleting it
// destroys every extra swap chain and window.
//
// Threading: the thread that owns the device (the windows are made there).

#include <cstdint>

#include "Runtime/GfxDevice/DisplayManager.h"

class GfxDeviceD3D12;

namespace d3d12backend
{
class D3D12SwapChain;

class D3D12DisplayManager : public DisplayManager
{
public:
    static constexpr int32_t kRecordCount = 8;
    struct DisplayRecord
    {
        int32_t display = 0;
        int32_t width = 0;
        int32_t height = 0;
        void* window = nullptr;
        D3D12SwapChain* swapChain = nullptr;
    };

    D3D12DisplayManager(GfxDeviceD3D12& device, D3D12SwapChain* mainSwapChain);
    ~D3D12DisplayManager() override;

    // The display's first colour and depth surfaces become the device's
    // back buffer and the render target.
    bool SetDisplayTarget(int32_t index) override;
    bool ActivateDisplay(int32_t index) override;
    bool DeactivateDisplay(int32_t index) override;
    // Every extra display's swap chain, in record order (the main one is
    // the core device's to present).
    void PresentDisplays() override;
    // False for display 0 or a record without a swap chain; an unchanged
    // size is true and touches nothing.
    bool ResizeDisplay(int32_t index, int32_t width, int32_t height) override;
    bool GetDisplaySurfaces(int32_t index, RenderSurfaceHandle& color, RenderSurfaceHandle& depth) override;
    // The size the display base holds once it has the display's surfaces.
    bool GetDisplaySize(int32_t index, int32_t& width, int32_t& height);

    const DisplayRecord& GetRecord(int32_t index) const;

private:
    void ReleaseRecord(DisplayRecord& record);

    GfxDeviceD3D12& m_D3D12;
    DisplayRecord m_Records[kRecordCount];
};
} // namespace d3d12backend
