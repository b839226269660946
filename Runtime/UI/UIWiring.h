#pragma once

// The canvas runtime (orvex_ui, Runtime/UI): batch geometry, canvas batching,
// the least canvas, canvas renderers and groups, the UI render manager's
// canvas list and dirty sets, the screen tests of UI rectangles; over the
// player loop and rendering. The canvas UI module (kModuleUI) has only
// internal calls: Bindings/UIBindings.cpp registers the module and the
// CanvasGroup and CanvasRenderer calls, with empty initialise and clean-up.
// Until the canvas component exists, the least canvas (Canvas.h) is a native
// record bound by hand to a transform; canvas renderers find the nearest bound
// canvas through Canvas::FindInParents, and the component takes that lookup
// over.
//
// The library's one wiring entry ("ui" in the player's wiring list).
// Installing it makes the UI render manager (InitializeUIRenderManager) and
// writes the canvas hooks of the frame: the player-loop slots of orders 26 and
// 77 (UpdateRootCanvasTransforms) and the batch hook the frame's will-render
// step calls at order 78 (WillRenderCanvases); uninstalling clears them and
// frees the manager. The canvas component takes the manager's start-up and
// clean-up over once it has a class of its own; the camera fitting, camera
// preparation and overlay hooks stay empty until the canvas can do that work.
//
// Threading: main thread, outside any frame.

void InstallUIWiring();
void UninstallUIWiring();
