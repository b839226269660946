#pragma once

// The immediate-mode GUI's scripting side: the IMGUI module interface that
// script behaviours reach through the module slot (their display mask, the
// GUI list, the OnGUI call), and the GUI's managed entry points (the engine
// assembly's Event, GUIUtility, GUI and SendMouseEvents methods, looked up
// once through GUIScriptingClasses.h), which it installs in the dispatcher's
// GuiScriptEntryPoints. Each behaviour's control-id list belongs to the
// module, keyed by the behaviour's instance id; a list of a destroyed
// behaviour is freed when the next behaviour joins.
//
// Threading: main thread.
//
// Ownership: InitializeIMGUIScripting makes the interface (memory label
// EditorGui) and fills the slot and the entry points; ShutdownIMGUIScripting
// empties both and frees it.

void InitializeIMGUIScripting();
void ShutdownIMGUIScripting();
