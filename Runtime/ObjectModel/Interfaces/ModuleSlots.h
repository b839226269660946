#pragma once

// The module interface slots that the object model reads. A module fills its
// slot while it is loaded; an empty slot (null, the default) means the module
// is absent, and every reader tolerates that. The storage lives here, in the
// lowest library that reads a slot, so lower code never includes a module.
//
// Threading: filled and read on the main thread during start-up and
// shut-down.

class AnimationModuleInterface;

// Null while no animation module is installed.
AnimationModuleInterface* GetAnimationModuleInterface();
// Null empties the slot. The object must outlive its installation.
void SetAnimationModuleInterface(AnimationModuleInterface* moduleInterface);
