#pragma once

// The immediate-mode GUI library's one wiring entry ("imgui" in the player's
// wiring list) and the GUI module's start-up and clean-up. The module's
// initialisation (InitializeIMGUIModule, the module registration's
// initialise in Bindings/IMGUIBindings.cpp) makes the GUI manager and the
// eight display states; its clean-up (ShutdownIMGUIModule) frees them.
// Installing the wiring writes the player-loop slot of order 53
// (ProcessGuiInputEvents) and the per-display GUI hook that display rendering
// calls after each display's cameras (RepaintGuiForDisplay), and points the
// clip stack's repaint set-up at the graphics device; uninstalling clears
// them. The IMGUI module slot stays empty until the scripting side's GUI
// calls are built, so scripts with OnGUI keep their "stripped" notice.
//
// Threading: main thread, outside any frame.

void InstallIMGUIWiring();
void UninstallIMGUIWiring();

void InitializeIMGUIModule();
void ShutdownIMGUIModule();
