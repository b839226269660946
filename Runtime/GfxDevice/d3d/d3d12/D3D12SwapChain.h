#pragma once

// The swap chain of one window: a DXGI flip-model swap chain of three
// R8G8B8A8 buffers, the colour and depth surfaces the engine renders into
// (two of each for stereo; each colour surface carries the sRGB and the
// linear view format and a flag choosing between them) and one
// D32_FLOAT_S8X24 depth buffer per surface, cleared to 0 (the reversed
// depth). The main window's record belongs to the core device (made empty
// at its construction; the screen code's resolution switch creates its DXGI
// swap chain); each extra display's belongs to the display manager.
//
// The back buffers and depth buffers are entered in the submission object's
// global state map as COMMON and leave it before every release. A resize
// waits for the GPU first.
//
// Presenting: the core device moves the current back buffer to PRESENT in
// its list, submits the list and hands Present to the submission thread;
// Advance then moves to the next buffer and rebinds the colour surfaces.
//
// Threading: the thread that owns the device, except Present (the
// submission thread, in submission order).

#include <cstdint>

#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d12/D3D12Interfaces.h"

class GfxDeviceD3D12;

namespace d3d12backend
{
class D3D12CommandList;

// Present1's flags: none with a sync interval; with none, ALLOW_TEARING in
// a window where tearing exists, else RESTART.
uint32_t SwapChainPresentFlags(int32_t syncInterval, bool tearingSupported, bool fullscreen);

class D3D12SwapChain
{
public:
    static constexpr uint32_t kBufferCount = 3;
    enum : uint32_t
    {
        kFlagMain = 1,
    };

    D3D12SwapChain(GfxDeviceD3D12& device, bool main);
    ~D3D12SwapChain();
    D3D12SwapChain(const D3D12SwapChain&) = delete;
    D3D12SwapChain& operator=(const D3D12SwapChain&) = delete;

    // True when the DXGI swap chain was made. Full screen only for the main
    // window, never on the software adapter.
    bool Create(void* window, int32_t width, int32_t height, bool fullscreen, d3d11::DxgiOutput* output);
    bool Reset(int32_t windowWidth, int32_t windowHeight, int32_t width, int32_t height, int32_t refreshRate,
               bool fullscreen, bool stereo, int32_t syncInterval, bool justCreated);
    // Nothing without a DXGI swap chain; only the colour space at the
    // current size.
    void Resize(int32_t width, int32_t height);
    void UpdateColorSpace(bool srgb);
    // The current back buffer to PRESENT in `list`.
    void PrepareForPresent(D3D12CommandList& list);
    // Present1 with the interval and flags (the submission thread's); a
    // failure is printed and nothing else happens.
    void Present(uint32_t syncInterval, uint32_t flags);
    // The submission object's present command over a swap chain record.
    static void PresentCommand(void* chain, uint32_t syncInterval, uint32_t flags);
    // The next buffer; the colour surfaces take it and become the device's
    // back buffer again (an extra display's present is followed by the main
    // window's, which leaves the main window's surfaces bound).
    void Advance();

    RenderSurfaceHandle GetColorSurface(int32_t eye) const { return m_Color[eye == 1 ? 1 : 0]; }
    RenderSurfaceHandle GetDepthSurface(int32_t eye) const { return m_Depth[eye == 1 ? 1 : 0]; }
    d3d11::DxgiSwapChain3* GetSwapChain() const { return m_SwapChain; }
    d3d12::Resource* GetBackBuffer(uint32_t index) const { return index < kBufferCount ? m_Buffers[index] : nullptr; }
    d3d12::Resource* GetDepthBuffer(int32_t eye) const { return m_DepthBuffers[eye == 1 ? 1 : 0]; }
    uint32_t GetCurrentIndex() const { return m_Index; }
    int32_t GetSyncInterval() const { return m_SyncInterval; }
    int32_t GetSurfaceCount() const { return m_SurfaceCount; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsMain() const { return (m_Flags & kFlagMain) != 0; }
    bool IsCreated() const { return m_Created != 0; }
    // The flags the next present hands over.
    uint32_t GetPresentFlags() const;
    // Whether the device's back-buffer record (a copy) holds one of this
    // swap chain's buffers.
    bool IsDeviceBackBuffer() const;

private:
    void GetBuffers();
    void ReleaseBuffers();
    void BuildSurfaces();
    void ReleaseDepthBuffers(bool deferred);
    void ResizeBuffers(int32_t width, int32_t height);

    GfxDeviceD3D12& m_Device;
    uint32_t m_Flags;
    uint32_t m_Created = 0;
    d3d11::DxgiSwapChain3* m_SwapChain = nullptr;
    d3d11::DxgiOutput* m_Output = nullptr;
    int32_t m_SyncInterval = 0;
    int32_t m_SurfaceCount = 1;
    uint32_t m_Index = 0;
    d3d12::Resource* m_Buffers[kBufferCount] = {};
    bool m_Fullscreen = false;
    bool m_SRGB = false;
    RenderSurfaceHandle m_Color[2] = {};
    RenderSurfaceHandle m_Depth[2] = {};
    d3d12::Resource* m_DepthBuffers[2] = {};
};

// The screen code's entries on the current core device (installed with
// the device factories): a switch creates the main DXGI swap chain when
// there is none and resets it; a resize resizes it.
bool SwitchResolutionOnD3D12(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
void ResizeMainSwapChainD3D12(int32_t width, int32_t height);
} // namespace d3d12backend
