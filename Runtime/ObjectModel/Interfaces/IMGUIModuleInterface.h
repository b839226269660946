#pragma once

// The immediate-mode GUI module as script behaviours see it: a behaviour
// whose script has OnGUI registers its class (the module's registration
// value) and joins the module's GUI list while it is active and enabled; the
// module's GUI pass calls the behaviour, which hands its OnGUI method back
// to the module's GUI entry. The module installs it in its slot
// (ModuleSlots.h); without it OnGUI never runs.
//
// Threading: main thread.

#include <cstdint>

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

struct BehaviourListNode;

class IMGUIModuleInterface
{
public:
    virtual ~IMGUIModuleInterface() {}
    // The module's registration value for a script class (a managed class
    // pointer).
    virtual uint32_t RegisterGUIScriptClass(void* scriptClass) = 0;
    // Links the behaviour's node into the GUI list; the behaviour unlinks it
    // itself.
    virtual void AddGUIBehaviour(BehaviourListNode& node) = 0;
    // Runs the managed OnGUI method (a method handle) of the behaviour's
    // instance with the pass's layout kind and arguments; `guiState` is the
    // behaviour's state record, which the module may make. The module's
    // result.
    virtual bool CallOnGUI(int32_t layoutKind, void* arguments, void*& guiState, void* method, void* instance,
                           int32_t instanceID) = 0;
    // The developer console (the scripts' Debug class); a module without
    // one keeps these: hidden, and nothing to clear or show.
    virtual void ClearDeveloperConsole() {}
    virtual bool GetDeveloperConsoleVisible() const { return false; }
    virtual void SetDeveloperConsoleVisible(bool) {}
};
