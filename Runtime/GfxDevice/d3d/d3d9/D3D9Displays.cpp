/*
 * Gives additional monitors their own window, swap chain and depth surface on the one shared
 * Direct3D 9 device. ActivateDisplay fills a slot of m_Displays, SetDisplayTarget puts the slot's
 * surfaces in the back buffer's place, and PresentDisplays shows the swap chains and hands the
 * target back to the device. ReleaseSurfaces undoes CreateSwapChainSurfaces after a failed
 * activation, before a reset and at destruction. Window and swap chain have separate lifetimes: a
 * slot with a window is taken, and only one with a swap chain is presented.
 */
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Displays.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"

// The vector is sized here once and never grows, so a display index is directly its slot.
DisplayManagerD3D9::DisplayManagerD3D9(GfxDeviceD3D9& device)
    : DisplayManager(device), m_Device(device), m_Displays(kMaxDisplays)
{
}

DisplayManagerD3D9::~DisplayManagerD3D9()
{
    for (Display& display : m_Displays)
    {
        // Surfaces go before the window, because the swap chain presents into it.
        ReleaseSurfaces(display);
        if (display.window != nullptr)
            GetD3D9PlatformHooks().destroyDisplayWindow(display.window);
        display.window = nullptr;
    }
}

// Null members are skipped, so this also serves slots that were never activated or whose setup
// stopped halfway. The window is left to the caller.
void DisplayManagerD3D9::ReleaseSurfaces(Display& display)
{
    // A display that stands behind the back buffer gives it back first.
    if (display.color != nullptr && m_Device.GetRealBackBufferColor() == display.color)
        m_Device.BindOwnBackBuffer();
    if (display.depth != nullptr)
    {
        // Marked as a back buffer for the binding; destroyed as the
        // display's own surface.
        display.depth->backBuffer = 0;
        m_Device.DestroyRenderSurface(display.depth);
    }
    // The colour surface is the swap chain's: only the record goes.
    if (display.color != nullptr)
        ORVEX_FREE(kMemRenderer, display.color);
    display.color = nullptr;
    // Comes after the colour record is gone: that record's surface pointer holds no reference of
    // its own and relies on the swap chain's.
    d3d9::ReleaseAndNull(display.swapChain);
}

bool DisplayManagerD3D9::ActivateDisplay(int32_t index)
{
    D3D9DisplayInfo info;
    // The range test comes first because it guards the slot access at the end. The window test
    // also refuses a slot whose swap chain a reset has released.
    if (index < 0 || index >= kMaxDisplays || !GetD3D9PlatformHooks().displayInfo(index, &info) || info.primary ||
        !info.available || info.active || m_Displays[index].window != nullptr)
        return false;
    Display& display = m_Displays[index];
    display.width = info.width;
    display.height = info.height;
    // Made before the swap chain, which needs the handle as its device window.
    display.window = GetD3D9PlatformHooks().createDisplayWindow(index, info.x, info.y, info.width, info.height);
    if (display.window == nullptr)
        return false;
    if (CreateSwapChain(display, index))
    {
        display.index = index;
        GetD3D9PlatformHooks().showDisplayWindow(display.window);
        return true;
    }
    // A failed depth surface leaves a swap chain and a colour record behind; they go before the
    // window does. Nulling the window then lets a later call try this index again.
    ReleaseSurfaces(display);
    GetD3D9PlatformHooks().destroyDisplayWindow(display.window);
    display.window = nullptr;
    return false;
}

bool DisplayManagerD3D9::CreateSwapChain(Display& display, int32_t index)
{
    D3D9Globals& g = GetD3D9Globals();
    if (g.d3d == nullptr || g.device == nullptr || g.info == nullptr)
        return false;
    // The display index is the adapter's.
    d3d9::DisplayMode mode;
    if (!d3d9::Succeeded(g.d3d->GetAdapterDisplayMode(static_cast<uint32_t>(index), &mode)))
        return false;
    d3d9::PresentParameters& params = display.params;
    params = d3d9::PresentParameters();
    params.backBufferWidth = static_cast<uint32_t>(display.width);
    params.backBufferHeight = static_cast<uint32_t>(display.height);
    params.deviceWindow = display.window;
    params.backBufferCount = 1;
    params.windowed = 1;
    params.swapEffect = d3d9::kSwapEffectDiscard;
    params.backBufferFormat = d3d9::kFmtA8R8G8B8;
    params.presentationInterval = d3d9::kPresentIntervalImmediate;
    g.info->ChoosePresentParams(mode.format, true, 0, params);
    bool made = false;
    WithD3D9DeviceOwnership([&] { made = CreateSwapChainSurfaces(display); });
    return made;
}

bool DisplayManagerD3D9::CreateSwapChainSurfaces(Display& display)
{
    D3D9Globals& g = GetD3D9Globals();
    d3d9::PresentParameters& params = display.params;
    // Direct3D may write the values it settled on into the structure it is given, so it gets a
    // copy and display.params keeps the requested ones.
    d3d9::PresentParameters copy = params;
    if (!d3d9::Succeeded(g.device->CreateAdditionalSwapChain(&copy, &display.swapChain)) ||
        display.swapChain == nullptr)
    {
        display.swapChain = nullptr;
        return false;
    }
    d3d9::Surface* backBuffer = nullptr;
    display.swapChain->GetBackBuffer(0, d3d9::kBackBufferTypeMono, &backBuffer);
    RenderSurfaceD3D9* color =
        static_cast<RenderSurfaceD3D9*>(ORVEX_MALLOC_ALIGNED(kMemRenderer, sizeof(RenderSurfaceD3D9), 16));
    *color = RenderSurfaceD3D9();
    color->width = display.width;
    color->height = display.height;
    color->samples = 1;
    color->dimension = 2;
    color->colorSurface = 1;
    color->surface = backBuffer;
    color->backBuffer = backBuffer != nullptr ? 1 : 0;
    // Stored before the depth surface is tried, so that ReleaseSurfaces finds the record if that
    // step fails.
    display.color = color;
    display.depth = m_Device.CreateRenderDepthSurface(0, display.width, display.height,
                                                      static_cast<int32_t>(params.multiSampleType), 0, 2, 2, 0);
    // A depth record can exist without a surface behind it, and that counts as failure too.
    const bool made = display.depth != nullptr && static_cast<RenderSurfaceD3D9*>(display.depth)->surface != nullptr;
    if (display.depth != nullptr)
        display.depth->backBuffer = made ? 1 : 0;
    // The swap chain keeps its back buffer.
    if (backBuffer != nullptr)
        backBuffer->Release();
    return made;
}

bool DisplayManagerD3D9::SetDisplayTarget(int32_t index)
{
    if (index < 0 || index >= kMaxDisplays || m_Displays[index].window == nullptr)
        return false;
    Display& display = m_Displays[index];
    RenderSurfaceHandle color = display.color;
    m_Device.SetRenderTargets(1, &color, display.depth, 0, -1, 0);
    m_Device.SetBackBufferColorDepthSurface(display.color, display.depth);
    return true;
}

void DisplayManagerD3D9::PresentDisplays()
{
    bool presented = false;
    for (Display& display : m_Displays)
    {
        // Tested for each display, so a loss met while presenting one keeps the following ones
        // from being presented.
        if (display.swapChain == nullptr || m_Device.IsDeviceLost())
            continue;
        // Null rectangles and window mean the whole back buffer, shown in the chain's own window.
        const d3d9::HResult result = display.swapChain->Present(nullptr, nullptr, nullptr, nullptr, 0);
        m_Device.FrameLatencyStep();
        if (result == d3d9::kErrDeviceLost || result == d3d9::kErrDriverInternalError)
            m_Device.SetDeviceLost(true);
        presented = true;
    }
    // The device's own back buffer is the target again (only after a
    // display took it, so frames without displays bind nothing).
    if (presented)
        m_Device.BindOwnBackBuffer();
}

// Direct3D 9 refuses a reset while additional swap chains exist, so this has to run first.
void DisplayManagerD3D9::ReleaseSwapChains()
{
    for (Display& display : m_Displays)
        ReleaseSurfaces(display);
}

bool DisplayManagerD3D9::HasSwapChain(int32_t index) const
{
    return index >= 0 && index < kMaxDisplays && m_Displays[index].swapChain != nullptr;
}

void* DisplayManagerD3D9::GetWindow(int32_t index) const
{
    return index >= 0 && index < kMaxDisplays ? m_Displays[index].window : nullptr;
}
