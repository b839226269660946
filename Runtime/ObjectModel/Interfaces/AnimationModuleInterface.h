#pragma once

// The animation module as the object model sees it: an interface object that
// the module installs while it is loaded (null otherwise). Classes whose
// properties can be animated register their bindings with it during class
// initialisation.
//
// Threading: installed and used on the main thread during start-up and
// shut-down.

#include <cstdint>

// The slot that holds the installed interface.
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"

class AnimationBinding;
struct RuntimeTypeRecord;

class AnimationModuleInterface
{
public:
    virtual ~AnimationModuleInterface() {}
    // Registers the binding of a class's generic properties under a binding
    // kind. The binding belongs to the class and stays alive until the
    // class's clean-up.
    virtual void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind,
                                        AnimationBinding* binding) = 0;
};
