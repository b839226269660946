/*
 * Runs a Direct3D 9 device from creation through frames, loss and reset to teardown. Initialize
 * creates the native device the first time and resets it on later calls, which is how a resolution
 * switch works. A present that reports loss sets a flag that makes BeginFrame and PresentFrame do
 * nothing until recovery, which goes from HandleInvalidState through HandleD3DDeviceLost and
 * FullResetD3DDevice to ResetD3DDevice. The native device, its present parameters and the
 * back-buffer surfaces sit in the shared D3D9Globals, and g_Current lets the free functions reach
 * the device object. Default-pool resources have to be released before a reset, since Direct3D 9
 * refuses to reset while they exist.
 */
#include "Runtime/GfxDevice/d3d/d3d9/GfxDeviceD3D9.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Caps.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Displays.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/Textures/RenderTexture.h"

namespace
{
// Set by the constructor and cleared by the destructor only if it still points at that object, so
// a newer device is not unhooked by the end of an older one.
GfxDeviceD3D9* g_Current = nullptr;

// Releases the back-buffer surfaces in the order a reset wants them gone.
void ReleaseBackBufferSurfaces()
{
    D3D9BackBufferSurfaces& surfaces = GetD3D9Globals().backBuffer;
    d3d9::ReleaseAndNull(surfaces.resolve);
    d3d9::ReleaseAndNull(surfaces.mainColor);
    d3d9::ReleaseAndNull(surfaces.presentation);
    d3d9::ReleaseAndNull(surfaces.mainDepth);
}

// An internal driver error from a present is handled like a loss: frames stop and the recovery
// path decides what to do.
bool IsDeviceLostAnswer(d3d9::HResult result)
{
    return result == d3d9::kErrDeviceLost || result == d3d9::kErrDriverInternalError;
}
} // namespace

GfxDeviceD3D9* GetGfxDeviceD3D9()
{
    return g_Current;
}

GfxDeviceD3D9::GfxDeviceD3D9() : GfxDeviceD3D9Operations(kMemGfxDevice)
{
    m_Renderer = kGfxRendererD3D9;
    m_RendererSubId = 0;
    m_MaxBufferedFrames = 2;
    m_UserBackfaceMode = 0;
    m_DeviceLost = false;
    // The placeholders and the device's own back-buffer records: colour
    // and depth, 2D, one sample; their size follows the render size.
    for (RenderSurfaceD3D9* record : {&m_ColorPlaceholder, &m_DepthPlaceholder, &m_MainColor, &m_MainDepth})
    {
        record->samples = 1;
        record->dimension = 2;
        record->backBuffer = 1;
    }
    m_ColorPlaceholder.colorSurface = m_MainColor.colorSurface = 1;
    // The bindings start at the placeholders, so they point at valid records before any native
    // surface has been created.
    m_BackBufferColor = &m_ColorPlaceholder;
    m_BackBufferDepth = &m_DepthPlaceholder;
    m_BoundColors[0] = &m_ColorPlaceholder;
    m_BoundDepth = &m_DepthPlaceholder;
    m_Displays = ORVEX_NEW(DisplayManagerD3D9, kMemGfxDevice, *this);
    SetDisplayManager(m_Displays);
    InvalidateState();
    g_Current = this;
    // Render textures live in the DEFAULT pool: their owner lets them go
    // before every reset.
    GetDirect3D9BeforeResetCallbacks().Register(&RenderTexture::ReleaseAllForDeviceReset);
}

bool GfxDeviceD3D9::ActivateDisplay(int32_t display)
{
    return m_Displays->ActivateDisplay(display);
}

bool GfxDeviceD3D9::SetActiveDisplay(int32_t display)
{
    return m_Displays->SetDisplayTarget(display);
}

// Teardown runs from dependents to the device: listeners hear of the shutdown first, then
// displays, buffers, textures, queries and declarations go, and only then the device and the
// Direct3D object.
GfxDeviceD3D9::~GfxDeviceD3D9()
{
    GetDirect3D9BeforeResetCallbacks().Unregister(&RenderTexture::ReleaseAllForDeviceReset);
    SendGraphicsDeviceEvent(kGfxDeviceEventShutdown, kGfxRendererD3D9);
    ORVEX_DELETE(m_Displays, kMemGfxDevice);
    m_Displays = nullptr;
    // What the base made goes while the device still exists.
    FinishDynamicGeometryJobs();
    EndAllBufferWriteJobs();
    ReleaseDefaultVertexBuffers();
    ReleaseDynamicGeometryBuffer();
    // begin() is read afresh on each pass, so the loop ends only because ForgetTexture takes the
    // entry out of the map.
    while (!m_Textures.empty())
        ForgetTexture(m_Textures.begin()->first);
    for (d3d9::Query*& query : m_LatencyQueries)
        d3d9::ReleaseAndNull(query);
    m_LatencyQueries.clear();
    m_VertexDeclarations.Clear();
    DestroyD3D9Device();
    CleanupD3D9();
    if (g_Current == this)
        g_Current = nullptr;
}

void* GfxDeviceD3D9::GetNativeGfxDevice()
{
    return GetD3D9Globals().device;
}

// Returns false when the display mode can't be read, creation fails, or a reset fails for a reason
// other than loss. A reset answered with "device lost" still returns true: the new parameters and
// sizes are kept, and the surfaces wait for a later successful reset.
bool GfxDeviceD3D9::Initialize(void* window, int32_t backBufferWidth, int32_t backBufferHeight, int32_t renderWidth,
                               int32_t renderHeight, int32_t refreshRate, bool fullscreen, int32_t vSyncCount,
                               int32_t& colorBytes, int32_t& desktopBytes, int32_t& depthBytes)
{
    D3D9Globals& g = GetD3D9Globals();
    colorBytes = desktopBytes = depthBytes = 4;
    renderWidth = renderWidth < 1 ? 1 : renderWidth;
    renderHeight = renderHeight < 1 ? 1 : renderHeight;
    // This flag still describes the mode before the call. In exclusive fullscreen the adapter
    // would report the fullscreen mode, so the desktop mode stored earlier is kept instead.
    if (g.presentationWindowed)
    {
        const d3d9::HResult result = g.d3d->GetAdapterDisplayMode(g.adapter, &g.desktopMode);
        if (!d3d9::Succeeded(result))
        {
            ConsolePrintf("d3d initialize: failed to get adapter display mode [%s]\n", GetD3D9ErrorString(result));
            return false;
        }
    }
    d3d9::PresentParameters& params = g.params;
    params = d3d9::PresentParameters();
    params.backBufferWidth = static_cast<uint32_t>(backBufferWidth);
    params.backBufferHeight = static_cast<uint32_t>(backBufferHeight);
    params.backBufferCount = 1;
    params.swapEffect = d3d9::kSwapEffectDiscard;
    params.deviceWindow = window;
    params.windowed = fullscreen ? 0 : 1;
    // Direct3D makes no depth buffer of its own here, yet autoDepthStencilFormat is still read
    // below as the chosen depth format.
    params.enableAutoDepthStencil = 0;
    // Direct3D 9 requires a refresh rate of 0 for a windowed device.
    params.fullScreenRefreshRate = fullscreen ? static_cast<uint32_t>(refreshRate) : 0;
    g.depthSurfaceBound = true;
    // A 1280x720 render size in a 1920x1080 back buffer sets this, and the image is then stretched
    // to the back buffer's size at present.
    g.separateRenderSize = renderWidth != backBufferWidth || renderHeight != backBufferHeight;
    g.info->ChoosePresentParams(g.desktopMode.format, !fullscreen, vSyncCount, params);

    // Bits to bytes: a 32-bit format gives 4, a 16-bit format gives 2.
    colorBytes = GetD3D9FormatBits(params.backBufferFormat) / 8;
    desktopBytes = GetD3D9FormatBits(g.desktopMode.format) / 8;
    depthBytes = GetD3D9FormatBits(params.autoDepthStencilFormat) / 8;
    g.boundDepthFormat = params.autoDepthStencilFormat;
    const int32_t depthBits = GetD3D9FormatBits(params.autoDepthStencilFormat);
    SetBackBufferDepthFormat(depthBits == 16 ? 1 : (depthBits == 32 ? 2 : 0));

    if (g.device == nullptr)
    {
        // The adapter and type are chosen in locals and reach the globals only after creation
        // succeeds, so a failed attempt leaves the globals as they were.
        uint32_t adapter = g.adapter;
        uint32_t type = g.deviceType;
        const uint32_t count = g.d3d->GetAdapterCount();
        if (count > 0)
        {
            d3d9::AdapterIdentifier last;
            if (d3d9::Succeeded(g.d3d->GetAdapterIdentifier(count - 1, 0, &last)))
            {
                // Forces a terminator so that strstr can't read past the array.
                last.description[sizeof(last.description) - 1] = 0;
                if (std::strstr(last.description, "PerfHUD") != nullptr)
                {
                    adapter = count - 1;
                    type = d3d9::kDevTypeRef;
                }
            }
        }
        const d3d9::Caps& caps = g.info->caps;
        // Hardware vertex processing needs both vertex shader 1.1 and hardware transform and
        // lighting; lacking either, vertices are processed in software.
        uint32_t flags = caps.vertexShaderVersion >= d3d9::ShaderVersion(1, 1) &&
                                 (caps.devCaps & d3d9::kDevCapsHwTransformAndLight) != 0
                             ? d3d9::kCreateHardwareVertexProcessing
                             : d3d9::kCreateSoftwareVertexProcessing;
        if (GetGfxThreadingMode() == 1)
            flags |= d3d9::kCreateMultithreaded;
        // Without this flag Direct3D 9 switches the calling thread's floating-point unit to single
        // precision, which would change double arithmetic elsewhere on that thread.
        flags |= d3d9::kCreateFpuPreserve;
        // CreateDevice may write into the parameters it is given, so it gets a copy and g.params
        // keeps the values as requested for later resets.
        d3d9::PresentParameters copy = params;
        const d3d9::HResult result = g.d3d->CreateDevice(adapter, type, window, flags, &copy, &g.device);
        if (!d3d9::Succeeded(result))
        {
            g.device = nullptr;
            ConsolePrintf("d3d: creation params: flags=%x swap=%i vsync=%x w=%i h=%i fmt=%i bbcount=%i dsformat=%i "
                          "pflags=%x\n",
                          flags & ~d3d9::kCreateFpuPreserve, static_cast<int>(params.swapEffect),
                          params.presentationInterval, static_cast<int>(params.backBufferWidth),
                          static_cast<int>(params.backBufferHeight), static_cast<int>(params.backBufferFormat),
                          static_cast<int>(params.backBufferCount), static_cast<int>(params.autoDepthStencilFormat),
                          params.flags);
            ConsolePrintf("d3d: failed to create device [%s]\n", GetD3D9ErrorString(result));
            if (type == d3d9::kDevTypeRef)
            {
                GetGfxDeviceHooks().printStartupError("Reference Rasterizer was requested but is not available.\n"
                                                      "Please make sure you have DirectX SDK installed.");
                GetD3D9PlatformHooks().endProcess("REFRAST not available");
            }
            return false;
        }
        g.adapter = adapter;
        g.deviceType = type;
        g.presentationWindowed = params.windowed != 0;
        // With a null output pointer CreateQuery creates nothing and only answers whether the
        // query type is supported.
        GetGraphicsCaps().hasTimerQuery =
            g.device->CreateQuery(d3d9::kQueryTypeTimestampFreq, nullptr) != d3d9::kErrNotAvailable &&
            g.device->CreateQuery(d3d9::kQueryTypeTimestamp, nullptr) != d3d9::kErrNotAvailable;
    }
    else
    {
        // An open scene is closed before the reset and opened again after it, so a switch in
        // mid-frame still leaves the caller's EndFrame with a matching BeginScene. If the device
        // is lost, the scene stays closed.
        const bool wasInsideFrame = m_InsideFrame;
        if (m_InsideFrame)
        {
            g.device->EndScene();
            m_InsideFrame = false;
        }
        ReleaseBackBufferSurfaces();
        SendGraphicsDeviceEvent(kGfxDeviceEventBeforeReset, kGfxRendererD3D9);
        d3d9::PresentParameters copy = params;
        const d3d9::HResult result = g.device->Reset(&copy);
        if (!d3d9::Succeeded(result))
        {
            if (result != d3d9::kErrDeviceLost)
            {
                ORVEX_ERROR("D3D device reset failed [%s]", GetD3D9ErrorString(result));
                return false;
            }
            m_DeviceLost = true;
        }
        SendGraphicsDeviceEvent(kGfxDeviceEventAfterReset, kGfxRendererD3D9);
        g.presentationWindowed = params.windowed != 0;
        if (wasInsideFrame && !m_DeviceLost)
        {
            g.device->BeginScene();
            m_InsideFrame = true;
        }
    }

    g.deviceWindow = window;
    D3D9BackBufferSurfaces& surfaces = g.backBuffer;
    if (g.separateRenderSize)
    {
        surfaces.presentationWidth = backBufferWidth;
        surfaces.presentationHeight = backBufferHeight;
    }
    surfaces.colorWidth = renderWidth;
    surfaces.colorHeight = renderHeight;
    for (RenderSurfaceD3D9* record : {&m_ColorPlaceholder, &m_DepthPlaceholder, &m_MainColor, &m_MainDepth})
    {
        record->width = renderWidth;
        record->height = renderHeight;
    }
    // On a lost device no surfaces can be made; ResetD3DDevice creates them when its own Reset
    // succeeds.
    if (!m_DeviceLost)
    {
        CreateD3D9BackBuffer(g.device);
        RecordBackBufferBound();
    }
    // A discard swap chain starts with undefined contents, so the cleared image is copied over
    // before the first frame is presented.
    if (g.separateRenderSize && g.device != nullptr)
    {
        g.device->Clear(0, nullptr, d3d9::kClearTarget, 0, 1.0f, 0);
        if (surfaces.mainColor != nullptr && surfaces.presentation != nullptr)
            g.device->StretchRect(surfaces.mainColor, nullptr, surfaces.presentation, nullptr, d3d9::kTexFilterLinear);
    }
    return true;
}

// When the device is lost m_InsideFrame stays false, which turns the matching EndFrame into a
// no-op as well.
void GfxDeviceD3D9::BeginFrame()
{
    if (m_DeviceLost)
        return;
    GetD3D9Globals().device->BeginScene();
    m_InsideFrame = true;
}

void GfxDeviceD3D9::EndFrame()
{
    if (!m_InsideFrame)
        return;
    GetD3D9Globals().device->EndScene();
    m_InsideFrame = false;
}

// Scales the offscreen colour surface into the given rectangle of the presentation surface. It
// does nothing if either surface is missing, so PresentFrame can call it unconditionally.
void BlitOffscreenBackBuffer(int32_t x, int32_t y, int32_t width, int32_t height)
{
    D3D9Globals& g = GetD3D9Globals();
    D3D9BackBufferSurfaces& surfaces = g.backBuffer;
    if (g.device == nullptr || surfaces.mainColor == nullptr || surfaces.presentation == nullptr)
        return;
    d3d9::Surface* source = surfaces.mainColor;
    d3d9::SurfaceDesc desc;
    source->GetDesc(&desc);
    // Values from 2 up are sample counts, so a 4-sample surface is first resolved and the filtered
    // scaling then reads the single-sample result.
    if (desc.multiSampleType >= 2 && surfaces.resolve != nullptr)
    {
        g.device->StretchRect(source, nullptr, surfaces.resolve, nullptr, 0);
        source = surfaces.resolve;
    }
    // The right and bottom edges are exclusive: x 100 with width 800 gives a right edge of 900.
    const d3d9::Rect dest = {x, y, x + width, y + height};
    g.device->StretchRect(source, nullptr, surfaces.presentation, &dest, d3d9::kTexFilterLinear);
}

void GfxDeviceD3D9::PresentFrame()
{
    if (m_DeviceLost)
        return;
    m_Displays->PresentDisplays();
    D3D9Globals& g = GetD3D9Globals();
    BlitOffscreenBackBuffer(0, 0, g.backBuffer.presentationWidth, g.backBuffer.presentationHeight);
    const d3d9::HResult result = g.device->Present(nullptr, nullptr, nullptr, nullptr);
    // Runs after Present so that the event query marks the end of the whole frame, present
    // included.
    FrameLatencyStep();
    if (IsDeviceLostAnswer(result))
        m_DeviceLost = true;
}

// Keeps the CPU from running too far ahead of the GPU. Each frame queues an event query, and the
// oldest ones are waited for until at most m_MaxBufferedFrames remain. With a limit of 2, the
// third present finds three queries and waits for the first frame. A limit of 0 waits for the
// frame just presented, and a negative one turns the step off.
void GfxDeviceD3D9::FrameLatencyStep()
{
    if (m_MaxBufferedFrames < 0)
        return;
    d3d9::Device* device = GetD3D9Globals().device;
    d3d9::Query* query = nullptr;
    if (d3d9::Succeeded(device->CreateQuery(d3d9::kQueryTypeEvent, &query)) && query != nullptr)
    {
        if (d3d9::Succeeded(query->Issue(d3d9::kIssueEnd)))
            m_LatencyQueries.push_back(query);
        else
            query->Release();
    }
    while (m_LatencyQueries.size() > static_cast<size_t>(m_MaxBufferedFrames))
    {
        d3d9::Query* oldest = m_LatencyQueries.front();
        // GetData answers 1 while the GPU has not reached the query, and the flush makes sure the
        // query is submitted at all. Any other answer, errors included, ends the wait, and the cap
        // of 1000 polls keeps a stuck GPU from hanging the thread forever.
        for (int32_t poll = 0; poll < 1000 && oldest->GetData(nullptr, 0, d3d9::kGetDataFlush) == 1; ++poll)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        oldest->Release();
        m_LatencyQueries.erase(m_LatencyQueries.begin());
    }
}

// Must run before a native Reset. It can run twice in one recovery, from HandleInvalidState and
// again from FullResetD3DDevice, so each step has to cope with resources that are already gone.
void GfxDeviceD3D9::ReleaseDefaultPoolResources()
{
    GetDirect3D9BeforeResetCallbacks().Invoke();
    // Its pooled buffers are dynamic; the next use makes it again.
    FinishDynamicGeometryJobs();
    ReleaseDynamicGeometryBuffer();
    for (d3d9::Query*& query : m_LatencyQueries)
        d3d9::ReleaseAndNull(query);
    m_LatencyQueries.clear();
    // The list is a ring around its head.
    const GfxBufferLink* head = GetLiveBufferHead();
    // The head is only a marker and not a buffer, so the walk starts after it and ends on coming
    // back to it.
    for (const GfxBufferLink* link = head->next; link != nullptr && link != head; link = link->next)
    {
        GfxBufferD3D9* buffer = static_cast<GfxBufferD3D9*>(static_cast<GfxBuffer*>(const_cast<GfxBufferLink*>(link)));
        // Only the native buffer goes; the object stays in the list, which keeps the link valid
        // for the next step.
        if (buffer->desc.usage == 1 || buffer->desc.usage == 2)
            buffer->ReleaseNative();
    }
}

// Returns true only when the device is usable again. Resources are released before the device is
// tested, so they go even if it turns out to be still lost.
bool GfxDeviceD3D9::HandleInvalidState()
{
    if (IsMainThread())
        ReloadGfxResources(1);
    ReleaseDefaultPoolResources();
    const bool result = HandleD3DDeviceLost();
    // A reset drops all device state, so cached values would otherwise suppress calls that are
    // needed again.
    InvalidateState();
    // What was released for the reset is made again on the reset device.
    if (result && IsMainThread())
        RenderTexture::RecreateAll();
    return result;
}

// Acts on the cooperative level: "lost" means a reset is not possible yet and the caller has to
// try again later, "not reset" runs the full reset, and "ok" just clears the flag. Any other
// answer counts as failure.
bool HandleD3DDeviceLost()
{
    GfxDeviceD3D9* device = g_Current;
    d3d9::Device* native = GetD3D9Globals().device;
    if (device == nullptr || native == nullptr)
        return false;
    ConsolePrintf("HandleD3DDeviceLost\n");
    const d3d9::HResult result = native->TestCooperativeLevel();
    if (result == d3d9::kErrDeviceLost)
    {
        ConsolePrintf("  HandleD3DDeviceLost: still lost\n");
        return false;
    }
    if (result == d3d9::kErrDeviceNotReset)
    {
        ConsolePrintf("  HandleD3DDeviceLost: needs reset, doing it\n");
        // The displays' swap chains do not survive the reset.
        device->GetDisplayManager().ReleaseSwapChains();
        if (!FullResetD3DDevice())
            return false;
    }
    else if (result != d3d9::kOk)
        return false;
    ConsolePrintf("D3Dwindow device not lost anymore\n");
    device->SetDeviceLost(false);
    return true;
}

// Releases the default-pool resources and then resets. Without a current device object the release
// is skipped but the reset is still tried.
bool FullResetD3DDevice()
{
    ConsolePrintf("FullResetD3DDevice\n");
    GfxDeviceD3D9* device = g_Current;
    if (device != nullptr)
        WithD3D9DeviceOwnership([device] { device->ReleaseDefaultPoolResources(); });
    const bool reset = ResetD3DDevice();
    if (reset && device != nullptr)
        device->SetDeviceLost(false);
    return reset;
}

// Resets with the stored g.params and rebuilds the back buffer. It releases only the back-buffer
// surfaces itself, so other default-pool resources must be gone already, which FullResetD3DDevice
// sees to. Needs a native device; a renewed loss sets the lost flag and returns false.
bool ResetD3DDevice()
{
    D3D9Globals& g = GetD3D9Globals();
    ConsolePrintf("ResetD3DDevice\n");
    ReleaseBackBufferSurfaces();
    ConsolePrintf("dev->Reset\n");
    SendGraphicsDeviceEvent(kGfxDeviceEventBeforeReset, kGfxRendererD3D9);
    // Reset may alter its argument, so the stored request is passed as a copy.
    d3d9::PresentParameters copy = g.params;
    const d3d9::HResult result = g.device->Reset(&copy);
    bool ok = false;
    if (result == d3d9::kErrDeviceLost)
    {
        ConsolePrintf("set device to lost\n");
        if (g_Current != nullptr)
            g_Current->SetDeviceLost(true);
    }
    else if (!d3d9::Succeeded(result))
    {
        ORVEX_ERROR("D3D device reset failed [%s]", GetD3D9ErrorString(result));
        return false;
    }
    else
    {
        SendGraphicsDeviceEvent(kGfxDeviceEventAfterReset, kGfxRendererD3D9);
        CreateD3D9BackBuffer(g.device);
        if (g_Current != nullptr)
            g_Current->RecordBackBufferBound();
        ok = true;
    }
    g.presentationWindowed = g.params.windowed != 0;
    return ok;
}

// With a native device present, Initialize takes its reset branch. byteCounts receives bytes per
// pixel for colour, desktop and depth, in that order, and is left untouched if there is no device.
bool SwitchResolutionOnD3D9(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    GfxDeviceD3D9* device = g_Current;
    if (device == nullptr || GetD3D9Globals().device == nullptr)
        return false;
    return device->Initialize(args.window, args.backBufferWidth, args.backBufferHeight, args.width, args.height,
                              args.refreshRate, args.exclusive, args.vSyncCount, byteCounts[0], byteCounts[1],
                              byteCounts[2]);
}

// Returns null if Direct3D or the device can't be set up. The capabilities are filled before the
// device is created, and Initialize then adds the timer query support.
GfxDevice* CreateGfxDeviceD3D9(bool reference)
{
    if (!InitializeD3D9(reference ? d3d9::kDevTypeRef : d3d9::kDevTypeHal))
    {
        CleanupD3D9();
        return nullptr;
    }
    FillD3D9Caps(GetGraphicsCaps());
    GfxDeviceD3D9* device = ORVEX_NEW_ALIGNED(GfxDeviceD3D9, kMemGfxDevice, 16);
    const D3D9PlatformHooks& hooks = GetD3D9PlatformHooks();
    int32_t width = 0, height = 0;
    hooks.mainWindowSize(&width, &height);
    int32_t colorBytes = 0, desktopBytes = 0, depthBytes = 0;
    GfxDevice* result = device;
    // Starts windowed, with the main window's size as both back-buffer and render size, so a
    // non-empty window needs no separate render surface.
    if (!device->Initialize(hooks.mainWindow(), width, height, width, height, 0, false, 0, colorBytes, desktopBytes,
                            depthBytes))
    {
        // The destructor also cleans up the Direct3D object and clears g_Current, so no further
        // cleanup is needed here.
        ORVEX_DELETE(device, kMemGfxDevice);
        result = nullptr;
    }
    SendGraphicsDeviceEvent(kGfxDeviceEventInitialize, kGfxRendererD3D9);
    return result;
}
