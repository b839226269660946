/*
 * Static registrations copy each module's entry points into a fixed table, and InitializeModules
 * later walks that table into the callback lists. The table index, not the order in which static
 * objects are constructed, decides a module's place in every list. A registration constructed
 * after that walk is stored but does not reach the lists.
 */
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
// Constant-initialised, so registrations from any static initializer land.
struct ModuleTable
{
    ModuleEntryPoints entryPoints[kModuleCount];
    bool claimed[kModuleCount];
};
constinit ModuleTable s_Modules = {};

void EmptyModuleFunction()
{
}

void (*OrEmpty(void (*function)()))()
{
    return function != nullptr ? function : &EmptyModuleFunction;
}
} // namespace

ModuleRegistration::ModuleRegistration(ModuleIndex index, const ModuleEntryPoints& entryPoints)
{
    // The claimed test comes last so that the range tests guard its array read: 31 passes, 32
    // (kModuleCount) is refused.
    if (index < 0 || index >= kModuleCount || s_Modules.claimed[index])
    {
        ORVEX_ERROR("Module registration %d refused: the index is out of range or taken.", static_cast<int>(index));
        return;
    }
    s_Modules.entryPoints[index] = entryPoints;
    s_Modules.claimed[index] = true;
}

ModuleCallbacks& GetModuleCallbacks()
{
    static ModuleCallbacks s_Callbacks;
    return s_Callbacks;
}

void RegisterModules(ModuleCallbacks& callbacks)
{
    // Walks unclaimed places too, their null entries becoming the empty function.
    for (const ModuleEntryPoints& module : s_Modules.entryPoints)
    {
        callbacks.registerInternalCalls.Register(OrEmpty(module.registerInternalCalls));
        callbacks.initialize.Register(OrEmpty(module.initialize));
        callbacks.cleanup.Register(OrEmpty(module.cleanup));
    }
}

void InitializeModules()
{
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    if (callbacks.initialized)
        return;
    RegisterModules(callbacks);
    RunInitCallbacks();
    callbacks.postRegistration.Invoke(callbacks);
    callbacks.initialized = true;
}
