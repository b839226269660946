/*
 * Drives a window's DXGI swap chain and keeps the engine's colour and depth surface records
 * pointed at its current buffer. SwitchResolutionOnD3D12 calls Create when there is no DXGI chain
 * and then Reset, which either fetches the first buffers or changes mode and resizes. GetBuffers
 * and BuildSurfaces run as a pair in that order, because the surfaces take their resource from the
 * buffer array and the current index. Per frame, PrepareForPresent, the queued present and Advance
 * follow one another. The buffers, the index and the surface records are shared by these steps, so
 * whatever replaces buffers must also refresh the records and the device's copy of them.
 */
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SwapChain.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12CommandList.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12DeviceState.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Startup.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12SubmissionQueue.h"
#include "Runtime/GfxDevice/d3d/d3d12/GfxDeviceD3D12.h"

namespace d3d12backend
{
namespace
{
constexpr uint32_t kFormatRGBA8 = 28;
constexpr uint32_t kFormatRGBA8SRGB = 29;
constexpr uint32_t kFormatDepth32Stencil8 = 20;
constexpr uint32_t kRtvDimensionTexture2D = 4;
constexpr uint32_t kDsvDimensionTexture2D = 3;
constexpr uint32_t kScalingStretch = 0;

// The hook may be absent, in which case the colour space counts as gamma, not linear.
bool LinearColorSpace()
{
    bool (*linear)() = GetGfxDeviceHooks().isLinearColorSpace;
    return linear != nullptr && linear();
}

D3D12RenderSurface* Record(RenderSurfaceHandle surface)
{
    return static_cast<D3D12RenderSurface*>(surface);
}

// Both view formats are stored whatever the colour space and only srgbWrite changes, so switching
// between gamma and linear needs neither new buffers nor a resize.
void SetViewFormats(D3D12RenderSurface& surface, bool srgb)
{
    surface.format = kFormatRGBA8SRGB;
    surface.linearFormat = kFormatRGBA8;
    surface.srgbWrite = srgb ? 1 : 0;
}
} // namespace

uint32_t SwapChainPresentFlags(int32_t syncInterval, bool tearingSupported, bool fullscreen)
{
    // DXGI accepts the tearing flag only with a sync interval of 0 and outside exclusive full
    // screen. So interval 1 gives 0, interval 0 in a window with tearing support gives the tearing
    // flag, and interval 0 in full screen gives the restart flag.
    if (syncInterval > 0)
        return 0;
    return tearingSupported && !fullscreen ? static_cast<uint32_t>(d3d11::kPresentAllowTearing)
                                           : static_cast<uint32_t>(d3d11::kPresentRestart);
}

D3D12SwapChain::D3D12SwapChain(GfxDeviceD3D12& device, bool main) : m_Device(device), m_Flags(main ? static_cast<uint32_t>(kFlagMain) : 0u)
{
    // Records for both eyes are made up front even without stereo, so Reset can change
    // m_SurfaceCount without allocating. The loops that free or clear records therefore run over
    // two, not over m_SurfaceCount.
    for (int32_t i = 0; i < 2; ++i)
    {
        m_Color[i] = device.AllocRenderSurface(true);
        m_Depth[i] = device.AllocRenderSurface(false);
        for (RenderSurfaceHandle surface : {m_Color[i], m_Depth[i]})
        {
            surface->samples = 1;
            surface->backBuffer = 1;
            surface->dimension = 2; // 2D
            Record(surface)->cubeFace = -1;
            Record(surface)->depthSlice = -1;
        }
        Record(m_Color[i])->viewDimension = kRtvDimensionTexture2D;
        SetViewFormats(*Record(m_Color[i]), false);
        Record(m_Depth[i])->viewDimension = kDsvDimensionTexture2D;
        Record(m_Depth[i])->format = kFormatDepth32Stencil8;
        Record(m_Depth[i])->linearFormat = kFormatDepth32Stencil8;
    }
}

D3D12SwapChain::~D3D12SwapChain()
{
    if (m_SwapChain != nullptr)
    {
        // A present still queued names this object.
        m_Device.FinishRendering();
        // DXGI requires a swap chain to be windowed before its last reference goes, so full screen
        // is left first.
        if (m_Fullscreen)
            m_SwapChain->SetFullscreenState(false, nullptr);
    }
    // Both calls write to the surface records, so they must come before the records are
    // deallocated below. The depth buffers can go at once instead of deferred, because they exist
    // only after a DXGI chain did, and then the wait above has run.
    ReleaseBuffers();
    ReleaseDepthBuffers(false);
    for (int32_t i = 0; i < 2; ++i)
    {
        m_Device.DeallocRenderSurface(m_Color[i]);
        m_Device.DeallocRenderSurface(m_Depth[i]);
    }
    d3d11::ReleaseAndNull(m_SwapChain);
    d3d11::ReleaseAndNull(m_Output);
}

bool D3D12SwapChain::Create(void* window, int32_t width, int32_t height, bool fullscreen, d3d11::DxgiOutput* output)
{
    d3d11::DxgiFactory4* factory = GetDXGIFactory();
    d3d12::CommandQueue* queue = GetD3D12DirectQueue();
    m_Fullscreen = IsMain() && !IsD3D12Warp() && fullscreen;
    // Set before anything can fail: this tells that creation was attempted, while a non-null
    // m_SwapChain tells that it succeeded.
    m_Created = 1;
    // The new output is referenced before the old one is released, so passing the output already
    // held cannot destroy it in between.
    if (output != nullptr)
        output->AddRef();
    d3d11::ReleaseAndNull(m_Output);
    m_Output = output;
    if (factory == nullptr || queue == nullptr || width <= 0 || height <= 0)
        return false;
    d3d11::SwapChainDesc1 desc;
    desc.width = static_cast<uint32_t>(width);
    desc.height = static_cast<uint32_t>(height);
    // Flip-model chains do not take sRGB buffer formats, so the buffers are plain RGBA8 and sRGB
    // comes from the view format that SetViewFormats stores.
    desc.format = kFormatRGBA8;
    desc.stereo = false;
    desc.bufferUsage = d3d11::kDxgiUsageShaderInput | d3d11::kDxgiUsageRenderTargetOutput;
    desc.bufferCount = kBufferCount;
    desc.scaling = kScalingStretch;
    desc.swapEffect = d3d11::kSwapEffectFlipSequential;
    // Presenting with the tearing flag requires the chain to have been created with its
    // counterpart. ResizeBuffers later passes these flags on unchanged.
    desc.flags = d3d11::kSwapChainFlagAllowModeSwitch | (IsTearingSupported() ? d3d11::kSwapChainFlagAllowTearing : 0u);
    d3d11::SwapChainFullscreenDesc fullscreenDesc;
    fullscreenDesc.windowed = false;
    // The factory takes the queue: the buffers belong to its device. The
    // factory's interface family has its own root, so the queue travels as
    // an untyped address that the kit's maker recognises.
    d3d11::DxgiSwapChain1* first = nullptr;
    const d3d11::HResult made = factory->CreateSwapChainForHwnd(
        reinterpret_cast<d3d11::Unknown*>(queue), window, &desc, m_Fullscreen ? &fullscreenDesc : nullptr, output, &first);
    if (!d3d11::Succeeded(made) || first == nullptr)
    {
        ConsolePrintf("d3d12: swapchain creation failed (%x).\n", static_cast<uint32_t>(made));
        return false;
    }
    void* chain = nullptr;
    // The version 3 interface is needed for GetCurrentBackBufferIndex. The query adds its own
    // reference, so the first one is released whether or not the query succeeds.
    const d3d11::HResult asked = first->QueryInterface(d3d11::kIidDxgiSwapChain3, &chain);
    first->Release();
    if (!d3d11::Succeeded(asked) || chain == nullptr)
        return false;
    d3d11::ReleaseAndNull(m_SwapChain);
    m_SwapChain = static_cast<d3d11::DxgiSwapChain3*>(chain);
    // Turns off DXGI's own window monitoring and Alt+Enter handling, which leaves mode changes to
    // Reset.
    factory->MakeWindowAssociation(window, d3d11::kMwaNoWindowChanges | d3d11::kMwaNoAltEnter);
    if (m_Fullscreen)
        m_SwapChain->SetFullscreenState(true, output);
    return true;
}

bool D3D12SwapChain::Reset(int32_t windowWidth, int32_t windowHeight, int32_t width, int32_t height,
                           int32_t refreshRate, bool fullscreen, bool stereo, int32_t syncInterval, bool justCreated)
{
    // The settings are stored before the chain is tested, so a Reset without a DXGI chain still
    // records them and reports success.
    m_SRGB = LinearColorSpace();
    m_SyncInterval = syncInterval;
    m_SurfaceCount = stereo ? 2 : 1;
    m_Fullscreen = IsMain() && !IsD3D12Warp() && fullscreen;
    if (m_SwapChain == nullptr)
        return true;
    // A chain fresh from Create already has the requested size and mode, so its buffers are only
    // fetched and wrapped.
    if (justCreated)
    {
        GetBuffers();
        BuildSurfaces();
        // The main window's surfaces are the device's back buffer from the
        // start; an extra display's only once it is the target.
        if (IsMain())
            m_Device.SetBackBufferColorDepthSurface(m_Color[0], m_Depth[0]);
        return true;
    }
    d3d11::SwapChainDesc current;
    m_SwapChain->GetDesc(&current);
    // Only the main window changes display mode. The window size goes to ResizeTarget, while the
    // back buffer size, which may differ, is applied by ResizeBuffers further down.
    if (IsMain() && m_Created != 0 && !IsD3D12Warp())
    {
        d3d11::SwapChainModeDesc mode;
        mode.width = static_cast<uint32_t>(windowWidth);
        mode.height = static_cast<uint32_t>(windowHeight);
        mode.refreshNumerator = static_cast<uint32_t>(refreshRate);
        mode.refreshDenominator = 1;
        mode.format = current.mode.format;
        m_SwapChain->ResizeTarget(&mode);
        m_SwapChain->SetFullscreenState(m_Fullscreen, m_Fullscreen ? m_Output : nullptr);
        // After the switch to full screen the target is set again with a zero refresh rate, as
        // DXGI advises, which leaves the rate to DXGI.
        if (m_Fullscreen)
        {
            mode.refreshNumerator = 0;
            mode.refreshDenominator = 0;
            m_SwapChain->ResizeTarget(&mode);
        }
    }
    // This has to follow the full-screen change: a flip-model chain needs its buffers resized
    // after such a transition before it can present again.
    ResizeBuffers(width, height);
    UpdateColorSpace(m_SRGB);
    m_Device.SetBackBufferColorDepthSurface(m_Color[0], m_Depth[0]);
    return true;
}

void D3D12SwapChain::Resize(int32_t width, int32_t height)
{
    if (m_SwapChain == nullptr)
        return;
    d3d11::SwapChainDesc current;
    m_SwapChain->GetDesc(&current);
    m_SRGB = LinearColorSpace();
    // An unchanged size skips the GPU wait and the rebuilding of buffers; only the sRGB flag is
    // refreshed. With a new size, BuildSurfaces applies m_SRGB instead.
    if (static_cast<int32_t>(current.mode.width) == width && static_cast<int32_t>(current.mode.height) == height)
    {
        UpdateColorSpace(m_SRGB);
        return;
    }
    ResizeBuffers(width, height);
}

// DXGI refuses to resize while a reference to a buffer is left, so the GPU is drained and the
// buffers are released before the call. The caller must have checked that m_SwapChain is not null.
void D3D12SwapChain::ResizeBuffers(int32_t width, int32_t height)
{
    m_Device.FinishRendering();
    // Asked before ReleaseBuffers, which clears the resource pointers this test compares;
    // afterwards the answer would be false and the device would not be rebound.
    const bool bound = IsDeviceBackBuffer();
    ReleaseBuffers();
    d3d11::SwapChainDesc current;
    m_SwapChain->GetDesc(&current);
    const d3d11::HResult resized = m_SwapChain->ResizeBuffers(kBufferCount, static_cast<uint32_t>(width),
                                                              static_cast<uint32_t>(height), current.mode.format,
                                                              current.flags);
    if (!d3d11::Succeeded(resized))
        ConsolePrintf("d3d12: swapchain resize failed (%x).\n", static_cast<uint32_t>(resized));
    // Runs after a failed resize too: the chain then hands back the buffers it has, and
    // BuildSurfaces reads the size from the chain, not from the arguments, so records and buffers
    // agree.
    GetBuffers();
    BuildSurfaces();
    if (bound)
        m_Device.SetBackBufferColorDepthSurface(m_Color[0], m_Depth[0]);
}

void D3D12SwapChain::UpdateColorSpace(bool srgb)
{
    m_SRGB = srgb;
    for (int32_t i = 0; i < m_SurfaceCount; ++i)
        SetViewFormats(*Record(m_Color[i]), srgb);
}

// Each successful GetBuffer adds a reference that ReleaseBuffers gives back. A buffer that cannot
// be had leaves a null entry, which the other methods skip or pass on as a null resource.
void D3D12SwapChain::GetBuffers()
{
    D3D12SubmissionQueue& submission = m_Device.GetSubmissionQueue();
    for (uint32_t i = 0; i < kBufferCount; ++i)
    {
        void* buffer = nullptr;
        if (!d3d11::Succeeded(m_SwapChain->GetBuffer(i, d3d12::kIidResource, &buffer)))
            buffer = nullptr;
        m_Buffers[i] = static_cast<d3d12::Resource*>(buffer);
        if (m_Buffers[i] != nullptr)
        {
            m_Buffers[i]->SetName(u"BackBuffer");
            submission.SetResourceState(m_Buffers[i], kD3D12StateCommon);
        }
    }
    // DXGI is asked for the index only here, after creation or a resize; from then on Advance
    // counts it.
    m_Index = m_SwapChain->GetCurrentBackBufferIndex() % kBufferCount;
}

bool D3D12SwapChain::IsDeviceBackBuffer() const
{
    const D3D12RenderSurface* bound = Record(m_Device.GetBackBufferColorSurface());
    // Without the null test, a bound record with no resource would match an empty entry of
    // m_Buffers.
    if (bound == nullptr || bound->resource == nullptr)
        return false;
    for (d3d12::Resource* buffer : m_Buffers)
        if (buffer == bound->resource)
            return true;
    return false;
}

void D3D12SwapChain::ReleaseBuffers()
{
    // The device's back-buffer records are copies: they keep no buffer that
    // goes.
    if (IsDeviceBackBuffer())
    {
        Record(m_Device.GetBackBufferColorSurface())->resource = nullptr;
        if (D3D12RenderSurface* depth = Record(m_Device.GetBackBufferDepthSurface()))
            depth->resource = nullptr;
    }
    for (d3d12::Resource*& buffer : m_Buffers)
    {
        if (buffer == nullptr)
            continue;
        // The state map is keyed by the resource's address, which a later resource may reuse, so
        // the entry is dropped while the address is still this buffer's.
        m_Device.GetSubmissionQueue().ForgetResourceState(buffer);
        buffer->Release();
        buffer = nullptr;
    }
    for (RenderSurfaceHandle surface : m_Color)
        Record(surface)->resource = nullptr;
}

// The surface record loses its pointer in every case. Deferred hands the reference to the device
// for a later release; otherwise the state entry and the reference go at once, which requires an
// idle GPU.
void D3D12SwapChain::ReleaseDepthBuffers(bool deferred)
{
    for (int32_t i = 0; i < 2; ++i)
    {
        d3d12::Resource*& buffer = m_DepthBuffers[i];
        Record(m_Depth[i])->resource = nullptr;
        if (buffer == nullptr)
            continue;
        if (deferred)
            m_Device.DeferredRelease(kReleaseObject, buffer);
        else
        {
            m_Device.GetSubmissionQueue().ForgetResourceState(buffer);
            buffer->Release();
        }
        buffer = nullptr;
    }
}

void D3D12SwapChain::BuildSurfaces()
{
    ReleaseDepthBuffers(true);
    d3d11::SwapChainDesc current;
    m_SwapChain->GetDesc(&current);
    const int32_t width = static_cast<int32_t>(current.mode.width);
    const int32_t height = static_cast<int32_t>(current.mode.height);
    d3d12::Device* device = GetD3D12Device();
    for (int32_t i = 0; i < m_SurfaceCount; ++i)
    {
        D3D12RenderSurface& color = *Record(m_Color[i]);
        SetViewFormats(color, m_SRGB);
        color.viewDimension = kRtvDimensionTexture2D;
        color.width = width;
        color.height = height;
        color.samples = 1;
        color.backBuffer = 1;
        // With stereo both eyes' colour records name the same back buffer; only the depth buffers
        // are separate.
        color.resource = m_Buffers[m_Index];
        D3D12RenderSurface& depth = *Record(m_Depth[i]);
        depth.width = width;
        depth.height = height;
        depth.samples = 1;
        depth.backBuffer = 1;
        // Without a device the surfaces still get their sizes, but no depth buffer.
        if (device == nullptr)
            continue;
        d3d12::HeapProperties heap;
        std::memset(&heap, 0, sizeof heap);
        heap.type = d3d12::kHeapTypeDefault;
        d3d12::ResourceDesc desc;
        std::memset(&desc, 0, sizeof desc);
        desc.dimension = d3d12::kDimensionTexture2D;
        desc.width = static_cast<uint64_t>(width);
        desc.height = static_cast<uint32_t>(height);
        desc.depthOrArraySize = 1;
        desc.mipLevels = 1;
        desc.format = kFormatDepth32Stencil8;
        desc.sampleDesc.count = 1;
        desc.flags = d3d12::kResourceFlagAllowDepthStencil;
        // D3D12 clears fastest when the clear value matches the one given at creation: depth 0 and
        // stencil 0 here, from the memset.
        d3d12::ClearValue clear;
        std::memset(&clear, 0, sizeof clear);
        clear.format = kFormatDepth32Stencil8;
        void* made = nullptr;
        // The result is not examined: a surface without its buffer draws
        // without depth.
        device->CreateCommittedResource(&heap, d3d12::kHeapFlagNone, &desc, kD3D12StateCommon, &clear,
                                        d3d12::kIidResource, &made);
        m_DepthBuffers[i] = static_cast<d3d12::Resource*>(made);
        depth.resource = m_DepthBuffers[i];
        if (m_DepthBuffers[i] != nullptr)
        {
            m_DepthBuffers[i]->SetName(u"BackBufferDepth");
            m_Device.GetSubmissionQueue().SetResourceState(m_DepthBuffers[i], kD3D12StateCommon);
        }
    }
}

void D3D12SwapChain::PrepareForPresent(D3D12CommandList& list)
{
    if (m_Buffers[m_Index] != nullptr)
        list.SetResourceState(m_Buffers[m_Index], d3d12::kStatePresent);
}

uint32_t D3D12SwapChain::GetPresentFlags() const
{
    return SwapChainPresentFlags(m_SyncInterval, IsTearingSupported(), m_Fullscreen);
}

void D3D12SwapChain::Present(uint32_t syncInterval, uint32_t flags)
{
    if (m_SwapChain == nullptr)
        return;
    const d3d11::PresentParameters parameters;
    const d3d11::HResult result = m_SwapChain->Present1(syncInterval, flags, &parameters);
    if (!d3d11::Succeeded(result))
        ConsolePrintf("d3d12: swapchain present failed (%x).\n", static_cast<uint32_t>(result));
}

// The untyped pointer must be a D3D12SwapChain that is still alive when the submission thread gets
// here; the destructor's wait ensures this for queued presents.
void D3D12SwapChain::PresentCommand(void* chain, uint32_t syncInterval, uint32_t flags)
{
    static_cast<D3D12SwapChain*>(chain)->Present(syncInterval, flags);
}

void D3D12SwapChain::Advance()
{
    // Counted here instead of asked of DXGI, because the present may still be queued and DXGI's
    // own index not yet moved. The buffers are used in turn: 0, 1, 2, then 0 again.
    m_Index = (m_Index + 1) % kBufferCount;
    for (int32_t i = 0; i < m_SurfaceCount; ++i)
        Record(m_Color[i])->resource = m_Buffers[m_Index];
    m_Device.SetBackBufferColorDepthSurface(m_Color[0], m_Depth[0]);
}

bool SwitchResolutionOnD3D12(const SwitchResolutionArgs& args, int32_t byteCounts[3])
{
    // The counts are written before any early return, so the caller gets them even when the switch
    // fails; a null array is skipped.
    for (int32_t i = 0; i < 3 && byteCounts != nullptr; ++i)
        byteCounts[i] = 4;
    GfxDeviceD3D12* device = GetGfxDeviceD3D12();
    if (device == nullptr || device->GetMainSwapChain() == nullptr)
        return false;
    D3D12SwapChain& chain = *device->GetMainSwapChain();
    // A back buffer size of zero or less means the window's size: backBufferWidth 0 with width
    // 1280 gives 1280. Each dimension falls back on its own.
    const int32_t width = args.backBufferWidth > 0 ? args.backBufferWidth : args.width;
    const int32_t height = args.backBufferHeight > 0 ? args.backBufferHeight : args.height;
    bool created = false;
    if (chain.GetSwapChain() == nullptr)
    {
        if (!chain.Create(args.window, width, height, args.exclusive, GetDXGIOutput()))
            return false;
        created = true;
    }
    return chain.Reset(args.width, args.height, width, height, args.refreshRate, args.exclusive, args.stereo,
                       args.vSyncCount, created);
}

void ResizeMainSwapChainD3D12(int32_t width, int32_t height)
{
    GfxDeviceD3D12* device = GetGfxDeviceD3D12();
    if (device != nullptr && device->GetMainSwapChain() != nullptr)
        device->GetMainSwapChain()->Resize(width, height);
}
} // namespace d3d12backend
