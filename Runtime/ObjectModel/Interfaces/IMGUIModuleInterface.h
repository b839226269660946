#pragma once

// The immediate-mode GUI module as script behaviours see it: a behaviour
// whose script has OnGUI asks the module for its class's display mask
// (stored in the behaviour) and joins the module's GUI list while it is
// active and enabled; the module's GUI pass calls the behaviour, which hands
// its OnGUI method back to the module's CallBehaviourOnGUI. The module
// installs it in its slot (ModuleSlots.h); without it OnGUI never runs.
// The operations keep this order.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

struct BehaviourListNode;

class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() {}
    // Runs the managed OnGUI method (a method handle) of the behaviour's
    // instance with the pass's layout kind and arguments; `guiState` is the
    // behaviour's state record, which the module may make. Whether the event
    // ended as used.
    virtual bool CallBehaviourOnGUI(int32_t layoutKind, void* arguments, void*& guiState, void* method, void* instance,
                                    int32_t instanceID) = 0;
    // Links the behaviour's node into the GUI list; the behaviour unlinks it
    // itself.
    virtual void AddGuiBehaviour(BehaviourListNode& node) = 0;
    // The managed class "GUIStyle"; null when the engine assembly lacks it.
    virtual void* GetGUIStyleScriptingClass() = 0;
    // The developer console (the scripts' Debug class); a module without
    // one keeps these: nothing to clear or show, and hidden.
    virtual void ClearDeveloperConsole() {}
    virtual void SetDeveloperConsoleVisible(bool) {}
    virtual bool GetDeveloperConsoleVisible() const { return false; }
    // The displays whose events reach the script class's OnGUI (bit d for
    // display d; 1 when the class names none).
    virtual uint32_t GetGuiTargetDisplayMask(void* scriptClass) = 0;
};
