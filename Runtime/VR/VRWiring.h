#pragma once

// The VR library's one wiring entry ("vr" in the player's wiring list).
// Installing it gives the graphics device layer its VR hook: a render-thread
// event reaches the current device's OnRenderThreadEvent on the graphics
// thread (0 without a device); uninstalling restores the default (no VR,
// events answer 0). It also fills the cameras' VR member of the camera
// services (VRCameraQueries.h), leaving the other members as they are, and
// clears it again on uninstall. The device writes its own player-loop slots when it
// initialises, the manager its frame start when it is made.
//
// Threading: main thread, outside any frame.

void InstallVRWiring();
void UninstallVRWiring();
