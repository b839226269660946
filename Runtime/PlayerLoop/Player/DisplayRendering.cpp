/*
 * Draws the active displays into the back buffer and decides when the finished frame reaches the
 * screen. RenderAllDisplays ends in FinishFrameRendering, which marks the frame as pending;
 * PresentFrameNow clears that mark after presenting. Depending on the device's timing, the call to
 * it comes from the end of the same frame or from PresentDeferredFrame in the next one. All
 * questions about displays and the window go through hooks that have defaults when null.
 */
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"

namespace
{
DisplayRenderingHooks g_Hooks;
// Counts dynamic geometry frames only while the device layer supplies no counter of its own.
uint32_t g_DynamicGeometryFrame = 0;

// Without the hook there is one display, which fits DisplayActive's default of index 0 alone being
// active.
int32_t DisplayCount()
{
    const ShellScreenHooks& screen = GetShellScreenHooks();
    return screen.getDisplayCount != nullptr ? screen.getDisplayCount() : 1;
}

bool DisplayActive(int32_t index)
{
    const ShellScreenHooks& screen = GetShellScreenHooks();
    return screen.isDisplayActive != nullptr ? screen.isDisplayActive(index) : index == 0;
}

bool StereoOutput()
{
    const ShellScreenHooks& screen = GetShellScreenHooks();
    return screen.isStereoscopic != nullptr && screen.isStereoscopic();
}

// A null hook counts as visible, so presenting is not blocked; for StereoOutput a null hook means
// off.
bool MainWindowVisible()
{
    const ShellScreenHooks& screen = GetShellScreenHooks();
    return screen.isMainWindowVisible == nullptr || screen.isMainWindowVisible();
}

// Runs after the off-screen cameras and again after the displays, so whatever targets those passes
// bound, later work goes to the back buffer.
void ActivateBackBuffer(GfxDevice& device)
{
    RenderSurfaceHandle color = device.GetBackBufferColorSurface();
    device.SetRenderTargets(1, &color, device.GetBackBufferDepthSurface(), 0, -1, 0);
}

} // namespace

void SetDisplayRenderingHooks(const DisplayRenderingHooks& hooks)
{
    g_Hooks = hooks;
}

const DisplayRenderingHooks& GetDisplayRenderingHooks()
{
    return g_Hooks;
}

// The -1 matches neither timing test in PresentAtFrameEnd nor the one in PresentDeferredFrame, so
// nothing is presented without a device.
int32_t GetDevicePresentTiming()
{
    if (!IsGfxDevice())
        return -1;
    const int32_t renderer = GetGfxDevice().GetRenderer();
    return renderer == kGfxRendererD3D9 || renderer == kGfxRendererD3D11 ? 1 : 0;
}

bool EnsureDeviceReady()
{
    GfxDevice& device = GetGfxDevice();
    // A successful restore is checked again before rendering continues; a failed one gives up for
    // this frame. Requires an existing device.
    while (!device.IsValidState())
    {
        if (!device.HandleInvalidState())
        {
            ORVEX_LOG("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return false;
        }
    }
    return true;
}

void RenderAllDisplays(bool presentNow)
{
    // The device test must come first, because EnsureDeviceReady uses the device at once.
    if (!IsGfxDevice() || !EnsureDeviceReady())
        return;
    GfxDevice& device = GetGfxDevice();
    RenderManager& cameras = GetRenderManager();
    cameras.RenderOffscreenCameras();
    ActivateBackBuffer(device);
    // The frame may already be open, and is then reused. It is closed by FinishFrameRendering when
    // `presentNow` is set, otherwise by EndAndPresentFrame.
    if (!device.IsInsideFrame())
        device.BeginFrame();
    for (int32_t i = 0; i < DisplayCount(); ++i)
    {
        if (!DisplayActive(i))
            continue;
        device.SetActiveDisplay(i);
        cameras.RenderCameras(i, nullptr);
        if (PlayerLoopDisplayFunction overlay = GetPlayerLoopHookTable().renderOverlaysHook)
            overlay(i);
        if (StereoOutput())
        {
            RenderStereoDisplayOverlays(i);
            // The stereo function has already run the GUI pass for both eyes, so the plain pass
            // below is skipped.
            continue;
        }
        RenderDisplayGUI(i);
    }
    FinishFrameRendering(presentNow);
}

void RenderDisplayGUI(int32_t displayIndex)
{
    GfxDevice& device = GetGfxDevice();
    // The previous sRGB setting is put back at the end, so cameras of the next display are not
    // affected by the GUI's setting.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    if (PlayerLoopDisplayFunction gui = GetPlayerLoopHookTable().displayGUIHook)
        gui(displayIndex);
    if (displayIndex == 0 && g_Hooks.drawSoftwareCursor != nullptr)
        g_Hooks.drawSoftwareCursor();
    device.SetSRGBWrite(srgb);
}

// The first pass draws to the eye already selected, and eye 0 is selected again at the end for
// whatever follows.
void RenderStereoDisplayOverlays(int32_t displayIndex)
{
    GfxDevice& device = GetGfxDevice();
    RenderDisplayGUI(displayIndex);
    device.SetStereoActiveEye(1);
    RenderDisplayGUI(displayIndex);
    device.SetStereoActiveEye(0);
}

void FinishFrameRendering(bool presentNow)
{
    GfxDevice& device = GetGfxDevice();
    // Buffer write jobs are ended before the dynamic geometry frame number moves on, so none from
    // this frame is still open afterwards.
    device.EndAllBufferWriteJobs();
    const GfxDeviceHooks& hooks = GetGfxDeviceHooks();
    device.AdvanceDynamicGeometryFrame(hooks.nextDynamicGeometryFrame != nullptr ? hooks.nextDynamicGeometryFrame()
                                                                                 : g_DynamicGeometryFrame++);
    ActivateBackBuffer(device);
    SetFramePendingPresent(true);
    if (presentNow)
    {
        device.EndFrame();
        PresentFrameNow();
    }
}

void PresentFrameNow()
{
    // A VR module that presents by itself ends the call here, before the pending mark is cleared.
    if (VRModuleInterface* vr = GetVRModuleInterface())
        if (vr->PresentsItself())
            return;
    if (IsGfxDevice())
        GetGfxDevice().PresentFrame();
    SetFramePendingPresent(false);
}

void PresentIfWindowVisible()
{
    if (MainWindowVisible())
        PresentFrameNow();
}

void PresentDeferredFrame()
{
    // The pending mark keeps a frame from being presented twice: PresentFrameNow clears it, and
    // only a newly rendered frame sets it again.
    if (GetDevicePresentTiming() == 0 && IsFramePendingPresent() && MainWindowVisible())
        PresentFrameNow();
}

void PresentAtFrameEnd(int32_t presentTiming)
{
    if (presentTiming == 0)
    {
        // Devices with timing 0 normally wait for the next frame, so they present here only on
        // request, as after a screen change.
        if (IsPresentRequested())
            PresentIfWindowVisible();
    }
    else if (presentTiming == 1)
    {
        if (MainWindowVisible())
            PresentFrameNow();
    }
    // The request is dropped whatever the timing, even when a hidden window kept it from being
    // served.
    SetPresentRequested(false);
}

void EndAndPresentFrame()
{
    const int32_t timing = GetDevicePresentTiming();
    if (IsGfxDevice())
        GetGfxDevice().EndFrame();
    PresentAtFrameEnd(timing);
}
