#pragma once

// The swap chain of a window: its DXGI swap chain, the colour surfaces of
// its back buffers (one an eye), the intermediate colour surfaces the scene
// renders into when the render size differs from the window's (or in
// stereo), and the depth surfaces. The main window's record belongs to the
// device; the screen code's resolution switch creates its swap chain and
// resets it (SwitchResolutionOnD3D11).
//
// Threading: the thread that owns the device.

#include <cstdint>

#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Interfaces.h"

class GfxDeviceD3D11;
struct RenderColorSurfaceD3D11;
struct RenderDepthSurfaceD3D11;

class SwapChainD3D11
{
public:
    // `main`: the main window's record (its surfaces stand for the device's
    // back buffers).
    SwapChainD3D11(GfxDeviceD3D11& device, bool main);
    ~SwapChainD3D11();
    SwapChainD3D11(const SwapChainD3D11&) = delete;
    SwapChainD3D11& operator=(const SwapChainD3D11&) = delete;

    // 28 (29 in linear colour space) buffers of the window's size; through
    // the later factory when there is one (stereo needs it).
    bool Create(void* window, int32_t width, int32_t height, int32_t refreshRate, bool stereo,
                d3d11::DxgiOutput* output);
    // Always true.
    bool Reset(int32_t renderWidth, int32_t renderHeight, int32_t windowWidth, int32_t windowHeight,
               int32_t refreshRate, bool fullscreen, bool stereo, int32_t syncInterval);
    void SetupBackBuffers(int32_t renderWidth, int32_t renderHeight, int32_t windowWidth, int32_t windowHeight,
                          bool sRGB);
    void ReleaseBackBuffers();

    // The surface the scene of an eye renders into: the intermediate with a
    // separate render size, else the back buffer.
    RenderSurfaceHandle GetColorSurface(int32_t eye) const;
    RenderSurfaceHandle GetBackBuffer(int32_t eye) const;
    RenderSurfaceHandle GetDepthSurface(int32_t eye) const;
    d3d11::DxgiSwapChain* GetSwapChain() const { return m_SwapChain; }
    int32_t GetSyncInterval() const { return m_SyncInterval; }
    int32_t GetEyeCount() const { return m_EyeCount; }
    bool HasSeparateRenderSize() const { return m_SeparateRenderSize; }
    bool IsFullscreen() const { return m_Fullscreen; }
    bool IsCreated() const { return m_Created; }
    d3d11::DxgiOutput* GetOutput() const { return m_Output; }

private:
    void MakeBackBufferViews(RenderColorSurfaceD3D11& surface, int32_t eye, bool sRGB, int32_t width, int32_t height);

    GfxDeviceD3D11& m_Device;
    bool m_Main;
    RenderSurfaceHandle m_BackBuffers[2] = {};
    RenderSurfaceHandle m_Intermediates[2] = {};
    RenderSurfaceHandle m_Depths[2] = {};
    d3d11::DxgiSwapChain* m_SwapChain = nullptr;
    d3d11::DxgiSwapChain1* m_SwapChain1 = nullptr;
    d3d11::DxgiOutput* m_Output = nullptr;
    int32_t m_SyncInterval = 0;
    int32_t m_EyeCount = 1;
    bool m_SeparateRenderSize = false;
    bool m_Fullscreen = false;
    bool m_Created = false;
};

// The screen code's entries on the current Direct3D 11 device (installed
// with the device factories): a switch creates the main swap chain when it
// has none and resets it; a resize sets its back buffers up again; a
// restore puts a full-screen swap chain that DXGI made windowed back.
bool SwitchResolutionOnD3D11(const SwitchResolutionArgs& args, int32_t byteCounts[3]);
void ResizeMainSwapChainD3D11(int32_t width, int32_t height);
void RestoreFullscreenD3D11();
