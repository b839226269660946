#pragma once

// The canvas library's one wiring entry ("ui" in the player's wiring list).
// Installing it makes the UI render manager (InitializeUIRenderManager) and
// writes the canvas hooks of the frame: the player-loop slots of orders 26
// and 77 (UpdateRootCanvasTransforms) and the batch hook the frame's
// will-render step calls at order 78 (WillRenderCanvases); uninstalling
// clears them and frees the manager. The canvas component takes the
// manager's start-up and clean-up over once it has a class of its own; the
// camera fitting, camera preparation and overlay hooks stay empty until the
// canvas can do that work.
//
// Threading: main thread, outside any frame.

void InstallUIWiring();
void UninstallUIWiring();
