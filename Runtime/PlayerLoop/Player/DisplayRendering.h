#pragma once

// Rendering every active display once per frame and presenting the frame.
//
// RenderAllDisplays (order 95): off-screen cameras, then for each active
// display its cameras, its screen-space overlays (the loop's
// renderOverlaysHook) and its immediate-mode GUI (displayGUIHook, sRGB writes
// off around it, the software cursor on display 0); in stereo output the GUI
// passes run once per eye. A device in an invalid state that cannot be
// restored skips the frame's rendering with "Skipped rendering frame because
// GfxDevice is in invalid state (device lost)".
//
// When the frame is presented follows the device's present timing: 0
// presents at order 19 of the next frame, 1 at order 99 of this one, any
// other value never by itself. A hidden or minimised main window renders but
// never presents. The present is one call, the device's PresentFrame: a
// device whose scene renders into a surface of another size than the window
// draws it into the back buffer there (Direct3D 11, with the screen
// manager's copy pass).
//
// The cameras are the render manager's (its off-screen loop, then each
// display's); what this asks of the displays, the screen manager and the
// main window, which the shell owns, goes through ShellScreenHooks
// (Runtime/PlayerLoop/ShellScreenHooks.h), and the software cursor's drawing
// through DisplayRenderingHooks; every member may stay null (named default
// beside it). The player's handlers of orders 19, 95 and 99 call PresentDeferredFrame,
// RenderAllDisplays and EndAndPresentFrame.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct DisplayRenderingHooks
{
    // Draws the software cursor when one is set and the screen manager shows
    // the cursor. Null: nothing.
    void (*drawSoftwareCursor)() = nullptr;
};
void SetDisplayRenderingHooks(const DisplayRenderingHooks& hooks);
const DisplayRenderingHooks& GetDisplayRenderingHooks();
ORVEX_HOOK_PROVIDERS(DisplayRenderingHooks, "the shell's displays (orvex_platform)")
ORVEX_HOOK_MEMBERS(DisplayRenderingHooks, drawSoftwareCursor)

// 0 present at the next frame's start, 1 at the frame's end: Direct3D 9 and
// 11 report 1, every other device 0; no device -1.
int32_t GetDevicePresentTiming();

bool EnsureDeviceReady();
void RenderAllDisplays(bool presentNow);
// One display's GUI pass: sRGB writes off around the repaint, the software
// cursor on display 0.
void RenderDisplayGUI(int32_t displayIndex);
void RenderStereoDisplayOverlays(int32_t displayIndex);
void FinishFrameRendering(bool presentNow);
void PresentFrameNow();
void PresentIfWindowVisible();
void PresentDeferredFrame();
void PresentAtFrameEnd(int32_t presentTiming);
// The frame's end at order 99: the device's EndFrame, then the present its
// timing asks for (PresentAtFrameEnd).
void EndAndPresentFrame();
