#pragma once

// The immediate-mode GUI runtime (orvex_imgui, Runtime/IMGUI without
// Records/): per-display state and event dispatch, the clip stack, windows,
// control ids and keyboard focus, the IMGUI module interface and the managed
// entry points with their class record, style drawing and sizing, the label,
// button and toggle; over the player loop, the object model, the renderers'
// GUI texture drawing and the scripting runtime. Its style records are a
// library of their own far below (orvex_imgui_records, Records/GUIStyle.h),
// since the scripting runtime's script fields and JSON convert them.
//
// The module interface and its managed entry points live here
// (GUIScripting.cpp, over orvex_mono), not in Bindings/: the dispatcher
// (GUIManager.h) calls C++ entry points (GUIScriptEntryPoints.h) that the
// module fills, so its suites run with C++ behaviours and no scripting
// runtime. Script behaviours keep their own behaviour-list node and join the
// manager's script list; the module describes them (call, id list, layout
// flag, display mask) when the list is read. Bindings/IMGUIBindings.cpp
// registers the module (kModuleIMGUI) and its internal calls and gives the GUI
// the shell's cursor lock. The text rendering module is reached only through
// its interface
// (Runtime/ObjectModel/Interfaces/TextRenderingModuleInterface.h), which also
// answers a font's line spacing, size and texture; while its slot is empty the
// GUI draws no text and measures text as empty.
//
// Start-up: the module's initialise (Bindings/IMGUIBindings.cpp) first fills
// the IMGUI module slot and the script entry points (InitializeIMGUIScripting,
// GUIScripting.h), then makes the GUI manager and the eight display states
// (InitializeIMGUIModule); its clean-up (ShutdownIMGUIModule, then
// ShutdownIMGUIScripting) frees them and empties the slot. The library's one
// wiring entry ("imgui" in the player's wiring list) writes the player-loop
// slot of order 53 (ProcessGuiInputEvents) and the per-display GUI hook that
// display rendering calls after each display's cameras (RepaintGuiForDisplay),
// and points the clip stack's repaint set-up at the graphics device;
// uninstalling clears them.
//
// Threading: main thread, outside any frame.

void InstallIMGUIWiring();
void UninstallIMGUIWiring();

void InitializeIMGUIModule();
void ShutdownIMGUIModule();
