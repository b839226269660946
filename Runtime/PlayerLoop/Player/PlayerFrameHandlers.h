#pragma once

// The player's own slots of the frame (PlayerLoop.h): time and frame pacing,
// the device's upload settings and frame statistics, the main-thread jobs,
// the cursor, preload integration, input, the script update phases, the
// render and present steps, the screen manager and the memory maintenance.
// The handlers test their guards (play, loop, batch mode, device), call the
// libraries below for their work, run the sub-hooks the modules write into
// the loop's table (the rendering library's frame steps among them) and ask
// the environment (PlayerLoopEnvironmentHooks) for what lives in the shell.
//
// Threading: main thread only.

#include <cstdint>

// Writes the player's own slots; called once by the engine's start-up.
void RegisterCorePlayerLoopHooks();

// Frames per second to pace to, or -1 for unlimited: with vSyncCount > 0 the
// screen's refresh rate (60 when not positive) / vSyncCount, else the target
// frame rate; <= 0 gives -1 and above 1000 gives 1000.
float GetEffectiveTargetFrameRate(int32_t vSyncCount);
// The vertical-sync count the graphics device honours: at most 1 for
// Direct3D 9 in a window, 0 for Direct3D 11 while minimised, else the
// device's count.
int32_t GetDeviceVSyncCount();
// Hands the screen manager whether the cursor is inside the window: in
// fullscreen inside the blit rectangle, in a window inside the screen size
// (left and top edges inside, right and bottom outside).
void UpdateCursorInsideWindow();

