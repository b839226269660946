/*
 * Runs the extra displays: each swap chain is created over its own pop-up window, presented,
 * resized and torn down through the slot table. Activation fills a slot step by step and may stop
 * halfway, so the slot can hold partial state that ReleaseSlot clears on the next attempt or in
 * the destructor. Setting up, presenting or releasing a secondary chain disturbs what the device
 * has bound, which is why these paths end or begin by binding slot 0's chain again. Slot 0 is
 * borrowed from the device and must outlive this object.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11DisplayManager.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"

namespace
{
constexpr uint32_t kPopupWindowStyle = 0x80000000u;   // WS_POPUP
constexpr uint32_t kVisibleWindowStyle = 0x10000000u; // WS_VISIBLE

bool LinearColorSpace()
{
    // The hook is optional; without it the answer is false and back buffers are set up as not
    // linear.
    bool (*linear)() = GetGfxDeviceHooks().isLinearColorSpace;
    return linear != nullptr && linear();
}

bool InSlots(int32_t index)
{
    return index >= 0 && index < DisplayManagerD3D11::kSlotCount;
}
} // namespace

bool FindD3D11MonitorOutput(int32_t monitor)
{
    return FindMonitorOutput(GetD3D11Globals().factory, monitor);
}

bool FindMonitorOutput(d3d11::DxgiFactory* factory, int32_t monitor)
{
    if (factory == nullptr || monitor < 0)
        return false;
    // The count runs on across adapters instead of restarting. With two outputs on the first
    // adapter and one on the second, monitor 2 is the second adapter's output 0.
    int32_t counted = 0;
    for (uint32_t a = 0;; ++a)
    {
        d3d11::DxgiAdapter* adapter = nullptr;
        // Running out of adapters is what ends the outer loop, so a monitor number past the last
        // output answers false here.
        if (!d3d11::Succeeded(factory->EnumAdapters(a, &adapter)) || adapter == nullptr)
            return false;
        for (uint32_t o = 0;; ++o)
        {
            d3d11::DxgiOutput* output = nullptr;
            if (!d3d11::Succeeded(adapter->EnumOutputs(o, &output)) || output == nullptr)
                break;
            // Existence is all that matters, so the output's reference is dropped before the
            // comparison; the adapter's is dropped on both ways out of the inner loop.
            output->Release();
            if (counted++ == monitor)
            {
                adapter->Release();
                return true;
            }
        }
        adapter->Release();
    }
}

DisplayManagerD3D11::DisplayManagerD3D11(GfxDeviceD3D11& device, SwapChainD3D11& mainSwapChain)
    : DisplayManager(device), m_D3D11(device)
{
    // Width, height and window of slot 0 keep their defaults, since the main window is not managed
    // here.
    m_Slots[0].display = 0;
    m_Slots[0].swapChain = &mainSwapChain;
}

DisplayManagerD3D11::~DisplayManagerD3D11()
{
    // Starts at 1 because slot 0's swap chain belongs to the device and must not be deleted here.
    for (int32_t i = 1; i < kSlotCount; ++i)
        ReleaseSlot(m_Slots[i]);
}

const DisplayManagerD3D11::Slot& DisplayManagerD3D11::GetSlot(int32_t index) const
{
    // Static so that the returned reference stays valid after the call.
    static const Slot kNone;
    return InSlots(index) ? m_Slots[index] : kNone;
}

SwapChainD3D11* DisplayManagerD3D11::SwapChainOf(int32_t index) const
{
    return InSlots(index) ? m_Slots[index].swapChain : nullptr;
}

void DisplayManagerD3D11::ReleaseSlot(Slot& slot)
{
    if (slot.swapChain != nullptr)
    {
        // The main surfaces are bound before the delete, so the device does not go on using
        // surfaces of a chain that is gone. The window goes after the chain that presents to it.
        m_D3D11.BindSwapChainEyeD3D11(*m_Slots[0].swapChain, 0);
        ORVEX_DELETE(slot.swapChain, kMemGfxDevice);
        slot.swapChain = nullptr;
    }
    if (slot.window != nullptr)
        GetD3DSystemModules().destroyWindow(slot.window);
    // Resetting the sizes too keeps a later ResizeDisplay from matching the old size and reporting
    // success for an empty slot.
    slot = Slot();
}

bool DisplayManagerD3D11::SetDisplayTarget(int32_t index)
{
    SwapChainD3D11* chain = SwapChainOf(index);
    if (chain == nullptr)
        return false;
    m_D3D11.BindSwapChainEyeD3D11(*chain, 0);
    return true;
}

bool DisplayManagerD3D11::ActivateDisplay(int32_t index)
{
    const D3DSystemModules& shell = GetD3DSystemModules();
    D3DDisplayRecord display;
    if (!InSlots(index) || !shell.getDisplay(index, &display) || !display.attached || display.active ||
        display.reserved)
        return false;
    Slot& slot = m_Slots[index];
    // What a failed activation left goes first.
    ReleaseSlot(slot);
    slot.width = display.width;
    slot.height = display.height;
    if (!FindD3D11MonitorOutput(display.monitor))
        return false;
    // From here on a failure returns without undoing earlier steps; what was made stays in the
    // slot for ReleaseSlot.
    slot.swapChain = ORVEX_NEW_ALIGNED(SwapChainD3D11, kMemGfxDevice, 16, m_D3D11, false);
    if (slot.swapChain == nullptr)
        return false;
    D3DWindowRequest request;
    request.className = "OrvexWndClass";
    request.title = "Orvex Secondary Display";
    request.style = kPopupWindowStyle | kVisibleWindowStyle;
    request.x = display.left;
    request.y = display.top;
    request.width = display.width;
    request.height = display.height;
    slot.window = shell.createWindow(request);
    if (slot.window == nullptr)
        return false;
    shell.setDisplayWindow(index, slot.window);
    // Render size and window size are passed as the same values, and the sync interval is taken
    // from the main chain at this moment.
    if (!slot.swapChain->Create(slot.window, display.width, display.height, 0, false, nullptr) ||
        !slot.swapChain->Reset(display.width, display.height, display.width, display.height, display.refreshRate, false,
                               false, m_Slots[0].swapChain->GetSyncInterval()))
        return false;
    // Set once everything has succeeded, so a half-made slot still reads -1.
    slot.display = index;
    shell.showWindow(slot.window);
    // The set-up bound the display's surfaces: the main window's are the
    // device's back buffer until a display target is chosen.
    m_D3D11.BindSwapChainEyeD3D11(*m_Slots[0].swapChain, 0);
    return true;
}

bool DisplayManagerD3D11::DeactivateDisplay(int32_t index)
{
    const D3DSystemModules& shell = GetD3DSystemModules();
    D3DDisplayRecord display;
    if (index <= 0 || !InSlots(index) || !shell.getDisplay(index, &display) || !display.attached || display.reserved ||
        !display.active)
        return false;
    ReleaseSlot(m_Slots[index]);
    shell.setDisplayWindow(index, nullptr);
    return true;
}

void DisplayManagerD3D11::PresentDisplays()
{
    bool presented = false;
    for (int32_t i = 1; i < kSlotCount; ++i)
    {
        SwapChainD3D11* chain = m_Slots[i].swapChain;
        if (chain == nullptr || chain->GetSwapChain() == nullptr)
            continue;
        // A negative interval would turn into a huge unsigned value, so it is raised to 0, which
        // presents without waiting for vertical sync.
        chain->GetSwapChain()->Present(static_cast<uint32_t>(std::max(0, chain->GetSyncInterval())), 0);
        presented = true;
    }
    if (presented)
        m_D3D11.BindSwapChainEyeD3D11(*m_Slots[0].swapChain, 0);
}

bool DisplayManagerD3D11::ResizeDisplay(int32_t index, int32_t width, int32_t height)
{
    if (index <= 0 || !InSlots(index))
        return false;
    Slot& slot = m_Slots[index];
    // An unchanged size succeeds without touching the back buffers, and this test comes before the
    // one for a missing swap chain.
    if (slot.width == width && slot.height == height)
        return true;
    if (slot.swapChain == nullptr || width <= 0 || height <= 0)
        return false;
    slot.width = width;
    slot.height = height;
    const RenderDepthSurfaceD3D11& depth =
        *static_cast<const RenderDepthSurfaceD3D11*>(slot.swapChain->GetDepthSurface(0));
    // Existing back buffers are released first; a depth surface without a texture is taken to mean
    // there are none yet.
    if (depth.texture != nullptr)
        slot.swapChain->ReleaseBackBuffers();
    slot.swapChain->SetupBackBuffers(width, height, width, height, LinearColorSpace());
    m_D3D11.BindSwapChainEyeD3D11(*m_Slots[0].swapChain, 0);
    return true;
}

bool DisplayManagerD3D11::GetDisplaySurfaces(int32_t index, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    SwapChainD3D11* chain = SwapChainOf(index);
    if (chain == nullptr)
        return false;
    // The chain's eye-0 surfaces are copied into the manager's own pair, and the caller receives
    // handles to that pair, not to the chain's surfaces.
    CopySurfaces(chain->GetColorSurface(0), chain->GetDepthSurface(0));
    color = GetColorSurface();
    depth = GetDepthSurface();
    return true;
}

// --- The device's display operations ----------------------------------------------

bool GfxDeviceD3D11::ActivateDisplay(int32_t display)
{
    return m_DisplayManager->ActivateDisplay(display);
}

bool GfxDeviceD3D11::SetActiveDisplay(int32_t display)
{
    return m_DisplayManager->SetDisplayTarget(display);
}
