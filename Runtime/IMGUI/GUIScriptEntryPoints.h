#pragma once

// The managed methods the immediate-mode GUI calls by name ("Event"
// "Internal_MakeMasterEventCurrent"; "GUIUtility" "BeginGUI", "EndGUI",
// "EndGUIFromException"; "GUI" "CallWindowDelegate"; "SendMouseEvents"
// "SetMouseMoved") and the strong references a window keeps to its managed
// function, skin and style, as plain entry points. The scripting side fills
// them (GUIScripting.cpp once the scripting runtime is up); tests put C++
// functions in their place. A null entry is skipped: a window function or
// OnGUI that cannot be called does nothing.
//
// Threading: main thread; the record is a process-wide value.

#include <cstdint>

class Behaviour;
struct GUIStyle;
struct GuiBehaviourEntry;
struct GuiWindow;

struct GuiScriptEntryPoints
{
    void (*makeMasterEventCurrent)(int32_t display) = nullptr;
    void (*beginGUI)(int32_t skinMode, int32_t instanceId, int32_t layoutMode) = nullptr;
    void (*endGUI)(int32_t layoutMode) = nullptr;
    // Whether the managed side handled the exception (false: it is logged).
    bool (*endGUIFromException)(void* exception) = nullptr;
    // Runs the window's managed function with (function, id, callerId, skin,
    // forceRect, width, height, style); an escaping exception is returned,
    // else null.
    void* (*callWindowDelegate)(const GuiWindow& window) = nullptr;
    void (*setMouseMoved)() = nullptr;
    // Logs an exception with its stack trace and the context instance id.
    void (*logException)(void* exception, int32_t instanceId) = nullptr;
    // A strong reference to a managed object, and its release (0 = none).
    uint32_t (*acquireStrong)(void* object) = nullptr;
    void (*releaseStrong)(uint32_t handle) = nullptr;
    // Whether the screen reports the cursor as locked (lock state 1).
    bool (*isCursorLocked)() = nullptr;
    // A script behaviour of the GUI list as the dispatcher calls it: its
    // entry (behaviour, instance id, call, id list getter), whether it takes
    // the layout pass and its display mask; false skips it.
    bool (*describeScriptBehaviour)(Behaviour& behaviour, GuiBehaviourEntry& entry, bool& useGUILayout,
                                    uint32_t& displayMask) = nullptr;
    // The native record of a managed style (a window's), or null.
    const GUIStyle* (*styleRecord)(void* style) = nullptr;
};

GuiScriptEntryPoints& GetGuiScriptEntryPoints();
