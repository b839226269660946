// The 2D physics module's registration: its initialise makes the manager
// (the 2D module interface) and its clean-up frees it. The 2D classes
// register through their own declarations, and the world comes up with the
// 2D settings' class (Runtime/Physics2D). The module's internal calls join
// this entry when the 2D script surface arrives.

#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Physics2D/Physics2DManager.h"

namespace
{
ModuleEntryPoints Physics2DEntryPoints()
{
    ModuleEntryPoints entries;
    entries.initialize = &CreatePhysics2DManager;
    entries.cleanup = &DestroyPhysics2DManager;
    return entries;
}

const ModuleRegistration s_Physics2DModule(kModulePhysics2D, Physics2DEntryPoints());
} // namespace
