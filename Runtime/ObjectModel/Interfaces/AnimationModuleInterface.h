#pragma once

// The animation module as the object model sees it: an interface object that
// the module installs while it is loaded (null otherwise). Classes whose
// properties can be animated register their bindings with it during class
// initialisation.
//
// Threading: installed and used on the main thread during start-up and
// shut-down.

#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"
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

// A class's binding object in `slot`: made (label Animation) and registered
// under the class's type and kind when the animation module is installed and
// the slot is empty; released, and the slot emptied, at the class's
// clean-up.
template<class Binding, class... Arguments>
void RegisterClassAnimationBinding(Binding*& slot, const RuntimeTypeRecord& type, int32_t bindingKind,
                                   Arguments... arguments)
{
    AnimationModuleInterface* animation = GetAnimationModuleInterface();
    if (animation == nullptr || slot != nullptr)
        return;
    slot = ORVEX_NEW(Binding, kMemAnimation, arguments...);
    animation->RegisterGenericBinding(type, bindingKind, slot);
}
template<class Binding>
void ReleaseClassAnimationBinding(Binding*& slot)
{
    if (slot == nullptr)
        return;
    ORVEX_DELETE(slot, kMemAnimation);
    slot = nullptr;
}
