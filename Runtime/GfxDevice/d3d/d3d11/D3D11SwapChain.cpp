/*
 * Creates, sizes, presents and releases the window's swap chain together with the color and depth
 * surfaces drawn for it. When the render size differs from the window's, or in stereo, the scene
 * goes to intermediate textures that are copied to the back buffers before presenting; otherwise
 * it is drawn straight into the back buffer. A mode change runs Create once, then Reset, which
 * releases the old buffers before SetupBackBuffers resizes the chain and builds new views. The
 * device keeps copies of the main chain's surface pointers, so ForgetTargetsD3D11 has to clear
 * them before those surfaces are released. Each presented frame can also add an event query that
 * bounds how far the CPU runs ahead of the GPU.
 */
#include "Runtime/GfxDevice/d3d/d3d11/D3D11SwapChain.h"

#include <algorithm>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11DisplayManager.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11RenderSurfaces.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Startup.h"
#include "Runtime/GfxDevice/d3d/d3d11/GfxDeviceD3D11.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"

namespace
{
// The hook is optional; without it the color space counts as gamma and the back buffers get the
// plain format.
bool LinearColorSpace()
{
    bool (*linear)() = GetGfxDeviceHooks().isLinearColorSpace;
    return linear != nullptr && linear();
}

uint32_t BackBufferFormat(bool sRGB)
{
    return sRGB ? static_cast<uint32_t>(d3d11::kFormatR8G8B8A8UnormSrgb)
                : static_cast<uint32_t>(d3d11::kFormatR8G8B8A8Unorm);
}

// Views one texture, or one slice of a texture array, where stereo keeps eye 0 in slice 0 and eye
// 1 in slice 1. A failed creation gives null, which callers store as it is, so users of the view
// must test it.
d3d11::RenderTargetView* MakeTargetView(d3d11::Unknown* texture, uint32_t format, bool array, int32_t slice)
{
    d3d11::RenderTargetViewDesc desc;
    desc.format = format;
    desc.viewDimension = array ? d3d11::kRtvDimensionTexture2DArray : d3d11::kRtvDimensionTexture2D;
    desc.firstArraySlice = array ? static_cast<uint32_t>(slice) : 0u;
    d3d11::RenderTargetView* view = nullptr;
    if (!d3d11::Succeeded(GetD3D11Device()->CreateRenderTargetView(texture, &desc, &view)))
        d3d11::ReleaseAndNull(view);
    return view;
}
} // namespace

// Surface records for both eyes are allocated even for mono, so a later switch to stereo finds its
// handles ready. They hold no GPU objects until SetupBackBuffers fills them.
SwapChainD3D11::SwapChainD3D11(GfxDeviceD3D11& device, bool main) : m_Device(device), m_Main(main)
{
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        m_BackBuffers[eye] = device.AllocRenderSurface(true);
        m_Intermediates[eye] = device.AllocRenderSurface(true);
        m_Depths[eye] = device.AllocRenderSurface(false);
        for (RenderSurfaceHandle surface : {m_BackBuffers[eye], m_Intermediates[eye], m_Depths[eye]})
        {
            surface->samples = 1;
            surface->dimension = kSurfaceDimension2D;
        }
    }
}

SwapChainD3D11::~SwapChainD3D11()
{
    // The views and textures hold references to the chain's buffers, so they go before the chain
    // itself.
    if (m_Created)
        ReleaseBackBuffers();
    // DXGI does not allow a swap chain to be released while it is fullscreen, so it returns to
    // windowed mode first.
    if (m_SwapChain != nullptr)
        m_SwapChain->SetFullscreenState(false, nullptr);
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        m_Device.DeallocRenderSurface(m_BackBuffers[eye]);
        m_Device.DeallocRenderSurface(m_Intermediates[eye]);
        m_Device.DeallocRenderSurface(m_Depths[eye]);
    }
    d3d11::ReleaseAndNull(m_SwapChain1);
    d3d11::ReleaseAndNull(m_SwapChain);
    d3d11::ReleaseAndNull(m_Output);
}

// Gives the surface the scene is drawn into, which is the window's own buffer only when both sizes
// agree. An eye index other than 1 means eye 0.
RenderSurfaceHandle SwapChainD3D11::GetColorSurface(int32_t eye) const
{
    const int32_t at = eye == 1 ? 1 : 0;
    return m_SeparateRenderSize ? m_Intermediates[at] : m_BackBuffers[at];
}

RenderSurfaceHandle SwapChainD3D11::GetBackBuffer(int32_t eye) const
{
    return m_BackBuffers[eye == 1 ? 1 : 0];
}

RenderSurfaceHandle SwapChainD3D11::GetDepthSurface(int32_t eye) const
{
    return m_Depths[eye == 1 ? 1 : 0];
}

// Makes the chain but no surfaces; Reset or SetupBackBuffers must follow before anything can be
// drawn. Fails without a factory or device, or when a size is zero or negative.
bool SwapChainD3D11::Create(void* window, int32_t width, int32_t height, int32_t refreshRate, bool stereo,
                            d3d11::DxgiOutput* output)
{
    const D3D11Globals& globals = GetD3D11Globals();
    if (globals.factory == nullptr || globals.device == nullptr || width <= 0 || height <= 0)
        return false;
    const uint32_t format = BackBufferFormat(LinearColorSpace());
    // The shader-input usage allows the shader resource view that MakeBackBufferViews creates
    // under the same feature-level condition.
    const uint32_t usage = d3d11::kDxgiUsageRenderTargetOutput |
                           (globals.featureLevel >= d3d11::kFeatureLevel10_0 ? d3d11::kDxgiUsageShaderInput : 0u);
    bool made = false;
    if (globals.factory2 != nullptr)
    {
        d3d11::SwapChainDesc1 desc;
        desc.width = static_cast<uint32_t>(width);
        desc.height = static_cast<uint32_t>(height);
        desc.format = format;
        desc.stereo = stereo;
        desc.bufferUsage = usage;
        // DXGI offers stereo only with the flip model, which needs at least two buffers. Mono uses
        // the discard model with a single one.
        desc.bufferCount = stereo ? 2 : 1;
        desc.swapEffect = stereo ? d3d11::kSwapEffectFlipSequential : d3d11::kSwapEffectDiscard;
        desc.flags = d3d11::kSwapChainFlagAllowModeSwitch;
        d3d11::SwapChainFullscreenDesc fullscreen;
        fullscreen.refreshNumerator = static_cast<uint32_t>(std::max(0, refreshRate));
        fullscreen.refreshDenominator = 1;
        d3d11::DxgiSwapChain1* chain1 = nullptr;
        if (d3d11::Succeeded(globals.factory2->CreateSwapChainForHwnd(globals.device, window, &desc, &fullscreen,
                                                                      nullptr, &chain1)) &&
            chain1 != nullptr)
        {
            d3d11::ReleaseAndNull(m_SwapChain1);
            d3d11::ReleaseAndNull(m_SwapChain);
            m_SwapChain1 = chain1;
            void* plain = nullptr;
            // The rest of the class works through the base interface. The query adds a second
            // reference to the same chain, so both members are released separately.
            if (d3d11::Succeeded(chain1->QueryInterface(d3d11::kIidDxgiSwapChain, &plain)))
                m_SwapChain = static_cast<d3d11::DxgiSwapChain*>(plain);
            made = m_SwapChain != nullptr;
        }
    }
    // Reached when factory2 is absent or its creation failed. The older description has no stereo
    // field, so a stereo request ends here instead of silently becoming mono.
    if (!made)
    {
        if (stereo)
            return false;
        d3d11::SwapChainDesc desc;
        desc.mode.width = static_cast<uint32_t>(width);
        desc.mode.height = static_cast<uint32_t>(height);
        desc.mode.refreshNumerator = static_cast<uint32_t>(std::max(0, refreshRate));
        desc.mode.refreshDenominator = 1;
        desc.mode.format = format;
        desc.bufferUsage = usage;
        desc.bufferCount = 1;
        desc.window = window;
        desc.windowed = true;
        desc.swapEffect = d3d11::kSwapEffectDiscard;
        desc.flags = d3d11::kSwapChainFlagAllowModeSwitch;
        d3d11::DxgiSwapChain* chain = nullptr;
        if (!d3d11::Succeeded(globals.factory->CreateSwapChain(globals.device, &desc, &chain)) || chain == nullptr)
            return false;
        d3d11::ReleaseAndNull(m_SwapChain);
        m_SwapChain = chain;
    }
    // Keeps DXGI from watching the window's messages and from switching modes on Alt+Enter, which
    // leaves fullscreen changes to Reset and RestoreFullscreenD3D11.
    globals.factory->MakeWindowAssociation(window, d3d11::kMwaNoWindowChanges | d3d11::kMwaNoAltEnter);
    if (m_Fullscreen)
        m_SwapChain->SetFullscreenState(true, output);
    // The new output is referenced before the old one is released, so passing the output already
    // held cannot destroy it in between.
    if (output != nullptr)
        output->AddRef();
    d3d11::ReleaseAndNull(m_Output);
    m_Output = output;
    m_Created = true;
    return true;
}

// Records the new mode, switches the window or display to it, then rebuilds the surfaces. Without
// a chain the settings are still recorded, and SetupBackBuffers stops once it has updated the
// sizes.
bool SwapChainD3D11::Reset(int32_t renderWidth, int32_t renderHeight, int32_t windowWidth, int32_t windowHeight,
                           int32_t refreshRate, bool fullscreen, bool stereo, int32_t syncInterval)
{
    m_SyncInterval = syncInterval;
    m_Fullscreen = fullscreen;
    m_EyeCount = stereo ? 2 : 1;
    // Rendering 1280x720 into a 1920x1080 window needs the intermediate textures; 1920x1080 into
    // the same window does not. Stereo uses them at any size.
    m_SeparateRenderSize = renderWidth != windowWidth || renderHeight != windowHeight || stereo;
    if (m_Created && m_SwapChain != nullptr)
    {
        d3d11::SwapChainDesc desc;
        m_SwapChain->GetDesc(&desc);
        d3d11::SwapChainModeDesc mode;
        mode.width = static_cast<uint32_t>(windowWidth);
        mode.height = static_cast<uint32_t>(windowHeight);
        mode.refreshNumerator = static_cast<uint32_t>(std::max(0, refreshRate));
        mode.refreshDenominator = 1;
        // The chain's present format is kept, so the mode switch changes size and refresh rate
        // only.
        mode.format = desc.mode.format;
        m_SwapChain->ResizeTarget(&mode);
        m_SwapChain->SetFullscreenState(fullscreen, fullscreen ? m_Output : nullptr);
        if (fullscreen)
        {
            // After entering fullscreen, a second ResizeTarget with the refresh rate zeroed lets
            // DXGI keep the current rate, which avoids a mismatch that would make it copy instead
            // of flip.
            mode.refreshNumerator = mode.refreshDenominator = 0;
            m_SwapChain->ResizeTarget(&mode);
        }
    }
    // ResizeBuffers fails while references to the old buffers remain, so the release has to come
    // before the setup.
    ReleaseBackBuffers();
    SetupBackBuffers(renderWidth, renderHeight, windowWidth, windowHeight, LinearColorSpace());
    return true;
}

// Overwrites the surface's view array without freeing it, so the surface must come in released.
void SwapChainD3D11::MakeBackBufferViews(RenderColorSurfaceD3D11& surface, int32_t eye, bool sRGB, int32_t width,
                                         int32_t height)
{
    const bool stereo = m_EyeCount == 2;
    const uint32_t primary = BackBufferFormat(sRGB);
    // Two views of the same pixels. With sRGB on, the first encodes linear values as they are
    // written and the second stores them unchanged; with sRGB off both have the same format. The
    // boolean in the keys below tells them apart.
    d3d11::RenderTargetView* views[2] = {MakeTargetView(surface.texture, primary, stereo, eye),
                                         MakeTargetView(surface.texture, d3d11::kFormatR8G8B8A8Unorm, stereo, eye)};
    SetD3D11DebugName(views[0], "SwapChain-BackBuffer-RTV-%dx%d", width, height);
    SetD3D11DebugName(views[1], "SwapChain-BackBuffer-RTVSec-%dx%d", width, height);
    surface.targetViews = static_cast<RenderTargetViewEntryD3D11*>(
        ORVEX_MALLOC(kMemDynamicArray, sizeof(RenderTargetViewEntryD3D11) * 2));
    surface.targetViews[0] = {RenderTargetViewKeyD3D11(0, false, 0, 0), views[0]};
    surface.targetViews[1] = {RenderTargetViewKeyD3D11(0, true, 0, 0), views[1]};
    surface.targetViewCount = 2;
    if (GetD3D11Globals().featureLevel >= d3d11::kFeatureLevel10_0 && (!stereo || m_SeparateRenderSize))
    {
        d3d11::ShaderResourceViewDesc desc;
        desc.format = primary;
        desc.viewDimension = stereo ? d3d11::kSrvDimensionTexture2DArray : d3d11::kSrvDimensionTexture2D;
        desc.firstArraySlice = stereo ? static_cast<uint32_t>(eye) : 0u;
        if (!d3d11::Succeeded(GetD3D11Device()->CreateShaderResourceView(surface.texture, &desc, &surface.view)))
            d3d11::ReleaseAndNull(surface.view);
        SetD3D11DebugName(surface.view, "SwapChain-BackBuffer-SRV-%dx%d", width, height);
    }
}

// Expects ReleaseBackBuffers to have run if surfaces existed. Builds window-sized back buffers,
// render-sized intermediates when the sizes are separate, and render-sized depth surfaces, then
// binds eye 0.
void SwapChainD3D11::SetupBackBuffers(int32_t renderWidth, int32_t renderHeight, int32_t windowWidth,
                                      int32_t windowHeight, bool sRGB)
{
    // Without separate sizes the render size decides, so the color and depth surfaces bound
    // together have equal dimensions.
    if (!m_SeparateRenderSize)
    {
        windowWidth = renderWidth;
        windowHeight = renderHeight;
    }
    // The device's own records take the render size even when there is no chain yet, so size
    // queries on them already answer correctly.
    if (m_Main)
    {
        for (RenderSurfaceHandle own : {m_Device.GetBackBufferColorSurface(), m_Device.GetBackBufferDepthSurface()})
        {
            own->width = renderWidth;
            own->height = renderHeight;
        }
    }
    if (m_SwapChain == nullptr)
        return;
    m_SwapChain->ResizeBuffers(static_cast<uint32_t>(std::max(m_EyeCount, 1)), static_cast<uint32_t>(windowWidth),
                               static_cast<uint32_t>(windowHeight), BackBufferFormat(sRGB), 0);
    for (int32_t eye = 0; eye < m_EyeCount; ++eye)
    {
        RenderColorSurfaceD3D11& back = *static_cast<RenderColorSurfaceD3D11*>(m_BackBuffers[eye]);
        back.flags = sRGB ? (back.flags | kSurfaceFlagSRGB) : (back.flags & ~kSurfaceFlagSRGB);
        back.width = windowWidth;
        back.height = windowHeight;
        back.samples = 1;
        // Only the main chain's buffer that the scene draws into directly counts as a back buffer.
        // With separate sizes that role passes to the intermediate, and this one is just the
        // target of the final copy.
        back.backBuffer = !m_SeparateRenderSize && m_Main ? 1 : 0;
        void* buffer = nullptr;
        // Both eyes take buffer 0, each with its own reference, and differ only in the slice their
        // views select. If the buffer cannot be had, that eye is left without texture and views.
        if (!d3d11::Succeeded(m_SwapChain->GetBuffer(0, d3d11::kIidTexture2D, &buffer)) || buffer == nullptr)
            continue;
        back.texture = static_cast<d3d11::Texture2D*>(buffer);
        SetD3D11DebugName(back.texture, "SwapChain-BackBuffer-Texture-%dx%d", windowWidth, windowHeight);
        MakeBackBufferViews(back, eye, sRGB, windowWidth, windowHeight);
    }
    if (m_SeparateRenderSize)
    {
        for (int32_t eye = 0; eye < m_EyeCount; ++eye)
        {
            RenderSurfaceHandle intermediate = m_Intermediates[eye];
            intermediate->flags =
                sRGB ? (intermediate->flags | kSurfaceFlagSRGB) : (intermediate->flags & ~kSurfaceFlagSRGB);
            intermediate->width = renderWidth;
            intermediate->height = renderHeight;
            intermediate->samples = 1;
            intermediate->backBuffer = m_Main ? 1 : 0;
            // The texture ID is what the copy pass later binds to sample the scene. One that is
            // already there is kept.
            if (intermediate->textureId == 0)
                m_Device.CreateTextureID(intermediate->textureId);
            // Created as a render texture, then marked a back buffer.
            intermediate->backBuffer = 0;
            m_Device.CreateColorRenderSurfacePlatform(intermediate, 0);
            const int32_t clamp[3] = {1, 1, 1};
            m_Device.SetTextureParams(intermediate->textureId, 2, 1, clamp, 0, 0.0f, false, 0, 2);
            intermediate->backBuffer = 1;
        }
    }
    // The eye textures' depth format when a VR module is there.
    VRModuleInterface* vr = GetVRModuleInterface();
    // Depth format 1 is chosen only when a VR module reports 1; without a module, or with another
    // answer, it is 2.
    m_Device.SetBackBufferDepthFormat(vr != nullptr && vr->GetDepthBufferFormat() == 1 ? 1 : 2);
    for (int32_t eye = 0; eye < m_EyeCount; ++eye)
    {
        RenderSurfaceHandle depth = m_Depths[eye];
        depth->width = renderWidth;
        depth->height = renderHeight;
        depth->samples = 1;
        depth->dimension = kSurfaceDimension2D;
        depth->backBuffer = m_Main ? 1 : 0;
        m_Device.CreateDepthRenderSurfacePlatform(depth, m_Device.GetBackBufferDepthFormat());
    }
    // Leaves the device drawing into the scene surface of eye 0, which is the intermediate when
    // sizes are separate. The same pair is registered as the current back buffer, replacing the
    // pointers ForgetTargetsD3D11 reset.
    RenderSurfaceHandle color = GetColorSurface(0);
    RenderSurfaceHandle depth = m_Depths[0];
    m_Device.SetRenderTargets(1, &color, depth, 0, 0, 16);
    m_Device.SetBackBufferColorDepthSurface(color, depth);
}

void SwapChainD3D11::ReleaseBackBuffers()
{
    // Nothing stays bound to what goes.
    if (m_Main)
        m_Device.ForgetTargetsD3D11();
    for (int32_t eye = 0; eye < m_EyeCount; ++eye)
    {
        RenderSurfaceHandle intermediate = m_Intermediates[eye];
        // An ID of 0 means the intermediate was never created. The back-buffer mark is lifted
        // around the call so that the surface is destroyed as the render texture it was created
        // as.
        if (intermediate->textureId != 0)
        {
            intermediate->backBuffer = 0;
            m_Device.DestroyRenderSurfacePlatform(intermediate);
            intermediate->backBuffer = 1;
        }
        ReleaseD3D11RenderDepthSurface(*static_cast<RenderDepthSurfaceD3D11*>(m_Depths[eye]));
        ReleaseD3D11RenderColorSurface(*static_cast<RenderColorSurfaceD3D11*>(m_BackBuffers[eye]));
        ReleaseD3D11RenderColorSurface(*static_cast<RenderColorSurfaceD3D11*>(intermediate));
    }
    // The context can still hold the released views as bound targets. Unbinding drops those
    // references, and Flush makes the driver carry out deferred destruction, without which a
    // following ResizeBuffers could fail.
    if (d3d11::DeviceContext* context = GetD3D11Globals().context)
    {
        context->OMSetRenderTargets(0, nullptr, nullptr);
        context->Flush();
    }
}

// --- The screen code's entries -------------------------------------------------

bool SwitchResolutionOnD3D11(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    // Filled in before the first possible failure, so the caller gets the values whatever the
    // result; a null array is skipped.
    for (int32_t i = 0; i < 3 && byteCounts != nullptr; ++i)
        byteCounts[i] = 4;
    GfxDeviceD3D11* device = GfxDeviceD3D11::GetCurrent();
    if (device == nullptr)
        return false;
    SwapChainD3D11& chain = device->GetMainSwapChain();
    // The chain is created on the first switch only; later ones reuse it and go straight to Reset,
    // which also applies the window size that Create does not receive.
    if (chain.GetSwapChain() == nullptr &&
        !chain.Create(args.window, args.width, args.height, args.refreshRate, args.stereo, GetD3D11Globals().output))
        return false;
    return chain.Reset(args.width, args.height, args.backBufferWidth, args.backBufferHeight, args.refreshRate,
                       args.exclusive, args.stereo, args.vSyncCount);
}

// Handles a plain window resize: the render and window sizes become equal, while the fullscreen
// state, eye count and sync interval stay as the last Reset left them.
void ResizeMainSwapChainD3D11(int32_t width, int32_t height)
{
    GfxDeviceD3D11* device = GfxDeviceD3D11::GetCurrent();
    if (device == nullptr)
        return;
    SwapChainD3D11& chain = device->GetMainSwapChain();
    const RenderDepthSurfaceD3D11& depth = *static_cast<RenderDepthSurfaceD3D11*>(chain.GetDepthSurface(0));
    // A depth texture shows that an earlier setup ran and that there are surfaces to release
    // before the buffers are resized.
    if (depth.texture != nullptr)
        chain.ReleaseBackBuffers();
    chain.SetupBackBuffers(width, height, width, height, LinearColorSpace());
}

void RestoreFullscreenD3D11()
{
    GfxDeviceD3D11* device = GfxDeviceD3D11::GetCurrent();
    if (device == nullptr)
        return;
    SwapChainD3D11& chain = device->GetMainSwapChain();
    bool fullscreen = false;
    // DXGI can drop out of fullscreen by itself, for example when the window loses focus. The
    // switch is repeated only when fullscreen was asked for and the chain reports windowed, so
    // calling this in any other state changes nothing.
    if (chain.GetSwapChain() != nullptr && chain.IsFullscreen() &&
        d3d11::Succeeded(chain.GetSwapChain()->GetFullscreenState(&fullscreen, nullptr)) && !fullscreen)
        chain.GetSwapChain()->SetFullscreenState(true, chain.GetOutput());
}

// --- Presenting ----------------------------------------------------------------

void GfxDeviceD3D11::PresentFrame()
{
    d3d11::DxgiSwapChain* chain = m_MainSwapChain != nullptr ? m_MainSwapChain->GetSwapChain() : nullptr;
    // The hook that prepares the copy pass runs only when a copy is needed; otherwise the scene
    // already lies in the back buffer.
    if (chain != nullptr && m_MainSwapChain->HasSeparateRenderSize())
        BlitAndPresentFrameD3D11(GetGfxDeviceHooks().prepareScreenCopyPass());
    else
        PresentFrameD3D11();
}

// Secondary displays are presented first, and also when there is no main chain. In that case the
// buffer index and the frame queries stay untouched.
void GfxDeviceD3D11::PresentFrameD3D11()
{
    m_DisplayManager->PresentDisplays();
    VRModuleInterface* vr = GetVRModuleInterface();
    const bool vrPresents = vr != nullptr && vr->PresentsItself();
    d3d11::DxgiSwapChain* chain = m_MainSwapChain != nullptr ? m_MainSwapChain->GetSwapChain() : nullptr;
    if (chain == nullptr)
        return;
    // When the VR module presents by itself, an interval of 0 keeps the monitor's refresh from
    // holding up the headset. Otherwise the interval from Reset applies, with negative values
    // raised to 0.
    chain->Present(vrPresents ? 0u : static_cast<uint32_t>(std::max(0, m_MainSwapChain->GetSyncInterval())), 0);
    // Cycles through the GPUs: with a count of 2 the index runs 0, 1, 0. The lower bound of 1
    // prevents a division by zero when the count is 0.
    m_CurrentBufferIndex = (m_CurrentBufferIndex + 1) % std::max(1, m_MultiGpuCount);
    if (!vrPresents)
        LimitFramesInFlight();
}

// Ends an event query behind each frame's commands and waits for the oldest while too many are
// pending. With a limit of 2, the third query makes the CPU wait for the first frame; with 0 it
// waits for the frame just presented. A negative limit turns this off.
void GfxDeviceD3D11::LimitFramesInFlight()
{
    const D3D11Globals& globals = GetD3D11Globals();
    if (m_MaxBufferedFrames < 0 || globals.device == nullptr || globals.context == nullptr)
        return;
    d3d11::QueryDesc desc;
    desc.query = d3d11::kQueryEvent;
    d3d11::Query* query = nullptr;
    if (d3d11::Succeeded(globals.device->CreateQuery(&desc, &query)) && query != nullptr)
    {
        globals.context->End(query);
        m_FrameQueries.push_back(query);
    }
    // The oldest frame is waited for, a millisecond a poll, 1000 polls at
    // the most.
    while (m_FrameQueries.size() > static_cast<size_t>(m_MaxBufferedFrames))
    {
        d3d11::Query* oldest = m_FrameQueries.front();
        for (int32_t poll = 0; poll < 1000; ++poll)
        {
            // Anything but "not ready" ends the wait, errors included, so a lost device does not
            // use up the polls. With flags of 0, GetData also flushes pending commands, so the
            // query can complete.
            if (globals.context->GetData(oldest, nullptr, 0, 0) != d3d11::kStatusFalse)
                break;
            ThreadSleep(0.001);
        }
        // Released even if the polls ran out, so a stalled GPU delays a frame but cannot make the
        // queue grow without bound.
        oldest->Release();
        m_FrameQueries.pop_front();
    }
}

// Drops the pending queries without waiting for the GPU to reach them.
void GfxDeviceD3D11::ReleaseFrameQueries()
{
    for (d3d11::Query* query : m_FrameQueries)
        query->Release();
    m_FrameQueries.clear();
}

// Reports the format of the surface the scene is drawn into, so with separate sizes it is the
// intermediate's; 0 without a main chain.
int32_t GfxDeviceD3D11::GetDefaultRenderTextureFormat() const
{
    if (m_MainSwapChain == nullptr)
        return 0;
    const RenderSurfaceHandle color = m_MainSwapChain->GetColorSurface(0);
    return static_cast<const RenderColorSurfaceD3D11*>(color)->format;
}

// Clears the cached bindings, so that the next SetRenderTargets is not compared with views that no
// longer exist, and points the current back buffer at the device's own records again.
void GfxDeviceD3D11::ForgetTargetsD3D11()
{
    std::fill(m_ActiveColors, m_ActiveColors + 8, nullptr);
    m_ActiveDepth = nullptr;
    std::fill(m_AppliedViews, m_AppliedViews + 8, nullptr);
    m_AppliedViewCount = 0;
    m_AppliedDepthView = nullptr;
    m_TargetsBound = false;
    m_CurrentBackBufferColor = m_OwnBackBufferColor;
    m_CurrentBackBufferDepth = m_OwnBackBufferDepth;
    // The own records held copies of what the swap chain releases.
    if (m_OwnBackBufferColor != nullptr)
    {
        RenderColorSurfaceD3D11& color = *static_cast<RenderColorSurfaceD3D11*>(m_OwnBackBufferColor);
        // The array is this record's own allocation and is freed, but the views in it, like the
        // pointers below, are borrowed. Releasing them here as well would drop the swap chain's
        // references twice.
        ORVEX_FREE(kMemDynamicArray, color.targetViews);
        color.targetViews = nullptr;
        color.targetViewCount = 0;
        color.texture = nullptr;
        color.view = color.mipView = nullptr;
        color.uav = nullptr;
    }
    if (m_OwnBackBufferDepth != nullptr)
    {
        RenderDepthSurfaceD3D11& depth = *static_cast<RenderDepthSurfaceD3D11*>(m_OwnBackBufferDepth);
        depth.texture = nullptr;
        depth.view = nullptr;
        depth.depthView = nullptr;
    }
}

// Starts from the whole window and takes the hook's rectangle only if it is not empty. A 4:3
// picture centered in a 1920x1080 window would be {240, 0, 1440, 1080}, as left, top, width and
// height.
void GfxDeviceD3D11::GetScreenDestinationD3D11(int32_t width, int32_t height, int32_t rect[4]) const
{
    rect[0] = rect[1] = 0;
    rect[2] = width;
    rect[3] = height;
    int32_t screen[4] = {};
    if (!GetGfxDeviceHooks().getScreenDestinationRect(screen) || screen[2] <= 0 || screen[3] <= 0)
        return;
    std::copy(screen, screen + 4, rect);
}

void GfxDeviceD3D11::BindSwapChainEyeD3D11(SwapChainD3D11& chain, int32_t eye)
{
    RenderSurfaceHandle color = chain.GetColorSurface(eye);
    RenderSurfaceHandle depth = chain.GetDepthSurface(eye);
    SetRenderTargets(1, &color, depth, 0, -1, 0);
    SetBackBufferColorDepthSurface(color, depth);
}

// Copies each eye's scene into its back buffer and then presents. A pass of -1 selects the
// internal blit programs. When nothing needs copying, the frame is still presented.
void GfxDeviceD3D11::BlitAndPresentFrameD3D11(int32_t blitPass)
{
    d3d11::DeviceContext* context = GetD3D11Globals().context;
    if (context != nullptr && m_MainSwapChain != nullptr && m_MainSwapChain->HasSeparateRenderSize())
    {
        // The copy sets its own viewport for each eye, so the caller's is saved here and put back
        // after the loop.
        const Rectf viewport = GetViewport();
        for (int32_t eye = 0; eye < m_MainSwapChain->GetEyeCount(); ++eye)
        {
            RenderSurfaceHandle back = m_MainSwapChain->GetBackBuffer(eye);
            const RenderColorSurfaceD3D11& backColor = *static_cast<const RenderColorSurfaceD3D11*>(back);
            const RenderColorSurfaceD3D11& scene =
                *static_cast<const RenderColorSurfaceD3D11*>(m_MainSwapChain->GetColorSurface(eye));
            int32_t rect[4];
            GetScreenDestinationD3D11(back->width, back->height, rect);
            // What the scene leaves of the window is black.
            if (rect[0] != 0 || rect[1] != 0 || rect[2] != back->width || rect[3] != back->height)
            {
                const float black[4] = {0.0f, 0.0f, 0.0f, 0.0f};
                // Clearing a target view ignores the viewport, so the whole buffer turns black,
                // bars included, before the scene is drawn over its rectangle. Views that failed
                // to be created are null and are skipped.
                for (uint32_t i = 0; i < backColor.targetViewCount; ++i)
                {
                    if (backColor.targetViews[i].view != nullptr)
                        context->ClearRenderTargetView(backColor.targetViews[i].view, black);
                }
            }
            GfxDeviceMatricesScope matrices(*this);
            SetRenderTargets(1, &back, nullptr, 0, -1, 0);
            // The back buffer of a separate render size is no back-buffer
            // target, so the rectangle's rows (from the top) apply as given.
            SetViewport(Rectf(static_cast<float>(rect[0]), static_cast<float>(rect[1]), static_cast<float>(rect[2]),
                              static_cast<float>(rect[3])));
            if (blitPass != -1)
            {
                TextureBinding binding;
                binding.textureId = scene.textureId;
                binding.textureUnit = 0;
                binding.samplerUnit = 0;
                binding.samplerState = 0;
                SetTextures(2, 1, &binding);
                LoadFullScreenOrthoMatrix(-1.0f, 100.0f, *this);
                // The unit square, texture rows from the top (flipped), as a
                // strip of two triangles.
                ImmediateBegin(kPrimitiveTriangleStrip, blitPass);
                const float corners[4][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}};
                for (const float* corner : corners)
                {
                    ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
                    // The vertical texture coordinate is 1 - y: the corner (0, 0) samples (0, 1)
                    // and the corner (0, 1) samples (0, 0).
                    ImmediateTexCoord(0, corner[0], 1.0f - corner[1], 0.0f);
                    ImmediateVertex(corner[0], corner[1], 0.1f);
                }
                ImmediateEnd();
            }
            else if (scene.view != nullptr)
            {
                // No copy pass: the internal blit programs draw the scene.
                const float whole[4] = {0.0f, 1.0f, 1.0f, 0.0f};
                BlitTextureD3D11(whole, scene.view);
            }
            // Returns to eye 0's scene surface after each copy, so that later drawing does not
            // land in the window's buffer and the scene is no longer bound as a source alone.
            BindSwapChainEyeD3D11(*m_MainSwapChain, 0);
        }
        SetViewport(viewport);
    }
    PresentFrameD3D11();
}
