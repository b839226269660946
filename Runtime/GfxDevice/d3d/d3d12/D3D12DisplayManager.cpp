/*
 * Gives each extra monitor its own window and swap chain and lets the device render into and
 * present them. ActivateDisplay checks the shell's entry for the display, then fills that
 * display's record; SetDisplayTarget, ResizeDisplay and the surface queries work from the record's
 * swap chain until DeactivateDisplay empties it again. Record 0 only borrows the main swap chain,
 * so the paths that create, resize or release a display refuse index 0 or start at 1. A query on a
 * record without a swap chain returns false and leaves its outputs untouched.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DisplayManager.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kPopupWindowStyle = 0x80000000u;   // WS_POPUP
constexpr uint32_t kVisibleWindowStyle = 0x10000000u; // WS_VISIBLE

bool InRecords(int32_t index)
{
    return index >= 0 && index < D3D12DisplayManager::kRecordCount;
}
} // namespace

D3D12DisplayManager::D3D12DisplayManager(GfxDeviceD3D12& device, D3D12SwapChain* mainSwapChain)
    : DisplayManager(device), m_D3D12(device)
{
    m_Records[0].swapChain = mainSwapChain;
}

D3D12DisplayManager::~D3D12DisplayManager()
{
    // Starts at 1 because record 0's swap chain belongs to the core device, which deletes it
    // itself.
    for (int32_t i = 1; i < kRecordCount; ++i)
        ReleaseRecord(m_Records[i]);
}

// An index outside the table gets a shared empty record, so the reference is valid for any index
// and its null swapChain tells the caller there is nothing there.
const D3D12DisplayManager::DisplayRecord& D3D12DisplayManager::GetRecord(int32_t index) const
{
    static const DisplayRecord kNone;
    return InRecords(index) ? m_Records[index] : kNone;
}

// The swap chain goes before its window, since it presents into that window. Resetting the record
// to defaults clears both pointers, so releasing it again does nothing.
void D3D12DisplayManager::ReleaseRecord(DisplayRecord& record)
{
    if (record.swapChain != nullptr)
        ORVEX_DELETE(record.swapChain, kMemGfxDevice);
    if (record.window != nullptr)
        GetD3DSystemModules().destroyWindow(record.window);
    record = DisplayRecord();
}

bool D3D12DisplayManager::SetDisplayTarget(int32_t index)
{
    if (!InRecords(index) || m_Records[index].swapChain == nullptr)
        return false;
    D3D12SwapChain& chain = *m_Records[index].swapChain;
    RenderSurfaceHandle color = chain.GetColorSurface(0);
    RenderSurfaceHandle depth = chain.GetDepthSurface(0);
    // The device's back buffer pair is replaced as well as the bound targets, so later work aimed
    // at the back buffer also lands on this display.
    m_D3D12.SetBackBufferColorDepthSurface(color, depth);
    m_D3D12.SetRenderTargets(1, &color, depth, 0, -1, 0);
    return true;
}

bool D3D12DisplayManager::ActivateDisplay(int32_t index)
{
    const D3DSystemModules& shell = GetD3DSystemModules();
    D3DDisplayRecord display;
    // The order matters: the index is checked before the shell is asked, and the fields of display
    // are read only after getDisplay has succeeded.
    if (index <= 0 || !InRecords(index) || !shell.getDisplay(index, &display) || !display.attached ||
        display.active || display.reserved)
        return false;
    DisplayRecord& record = m_Records[index];
    // What a failed activation left goes first.
    ReleaseRecord(record);
    record.width = display.width;
    record.height = display.height;
    d3d11::DxgiFactory* factory = GetDXGIFactory();
    // Checked before anything is created, so a monitor without an output leaves nothing but a size
    // in the record. Failures further down return with the swap chain or window still in the
    // record, for the next activation or the destructor to release.
    if (!FindMonitorOutput(factory, display.monitor))
        return false;
    record.swapChain = ORVEX_NEW_ALIGNED(D3D12SwapChain, kMemGfxDevice, 16, m_D3D12, false);
    D3DWindowRequest request;
    request.className = "OrvexWndClass";
    request.title = "Orvex Secondary Display";
    request.style = kPopupWindowStyle | kVisibleWindowStyle;
    request.x = display.left;
    request.y = display.top;
    request.width = display.width;
    request.height = display.height;
    record.window = shell.createWindow(request);
    if (record.window == nullptr)
        return false;
    shell.setDisplayWindow(index, record.window);
    const D3D12SwapChain* main = m_Records[0].swapChain;
    // Reset runs only if Create succeeded. The display takes over the main chain's sync interval,
    // or 0 when there is no main chain.
    if (!record.swapChain->Create(record.window, display.width, display.height, false, nullptr) ||
        !record.swapChain->Reset(display.width, display.height, display.width, display.height, display.refreshRate,
                                 false, false, main != nullptr ? main->GetSyncInterval() : 0, true))
        return false;
    // Set only after every step has succeeded; until then the record keeps the default 0.
    record.display = index;
    shell.showWindow(record.window);
    return true;
}

bool D3D12DisplayManager::DeactivateDisplay(int32_t index)
{
    const D3DSystemModules& shell = GetD3DSystemModules();
    D3DDisplayRecord display;
    if (index <= 0 || !InRecords(index) || !shell.getDisplay(index, &display) || !display.attached ||
        !display.active || display.reserved)
        return false;
    // Works on the record even if its swap chain is null: the switch to the main window is skipped
    // and the release still runs.
    DisplayRecord& record = m_Records[index];
    // Rendering goes back to the main window before the surfaces go.
    if (record.swapChain != nullptr && record.swapChain->IsDeviceBackBuffer() && m_Records[0].swapChain != nullptr)
        SetDisplayTarget(0);
    ReleaseRecord(record);
    shell.setDisplayWindow(index, nullptr);
    return true;
}

void D3D12DisplayManager::PresentDisplays()
{
    for (int32_t i = 0; i < kRecordCount; ++i)
    {
        D3D12SwapChain* chain = m_Records[i].swapChain;
        // Passes over empty records, the main chain, and chain objects that hold no underlying
        // swap chain to present.
        if (chain == nullptr || chain == m_Records[0].swapChain || chain->GetSwapChain() == nullptr)
            continue;
        m_D3D12.PresentSwapChain(*chain, false);
    }
}

bool D3D12DisplayManager::ResizeDisplay(int32_t index, int32_t width, int32_t height)
{
    if (index <= 0 || !InRecords(index))
        return false;
    DisplayRecord& record = m_Records[index];
    if (record.width == width && record.height == height)
        return true;
    if (record.swapChain == nullptr)
        return false;
    record.width = width;
    record.height = height;
    record.swapChain->Resize(width, height);
    return true;
}

bool D3D12DisplayManager::GetDisplaySurfaces(int32_t index, RenderSurfaceHandle& color, RenderSurfaceHandle& depth)
{
    if (!InRecords(index) || m_Records[index].swapChain == nullptr)
        return false;
    // The caller receives the display base's surfaces after the copy, not the swap chain's own
    // handles.
    CopySurfaces(m_Records[index].swapChain->GetColorSurface(0), m_Records[index].swapChain->GetDepthSurface(0));
    color = GetColorSurface();
    depth = GetDepthSurface();
    return true;
}

bool D3D12DisplayManager::GetDisplaySize(int32_t index, int32_t& width, int32_t& height)
{
    RenderSurfaceHandle color = nullptr;
    RenderSurfaceHandle depth = nullptr;
    // Asking for the size therefore also copies the display's surfaces into the base, as
    // GetDisplaySurfaces does.
    if (!GetDisplaySurfaces(index, color, depth))
        return false;
    width = color->width;
    height = color->height;
    return true;
}
} // namespace d3d12backend
