// The VR module's registration (kModuleVR): its creation makes the VR device
// manager (Runtime/VR/VRDeviceManager.h), its clean-up unloads the device
// and deletes the manager; its internal-call registration binds no script
// call yet. Main thread.

#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/VR/VRDeviceManager.h"

namespace
{
void RegisterVRInternalCalls() {}

void CreateVRModule()
{
    VRDeviceManager::Create();
}

void DestroyVRModule()
{
    VRDeviceManager::Destroy();
}

ModuleEntryPoints VREntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterVRInternalCalls;
    entries.initialize = &CreateVRModule;
    entries.cleanup = &DestroyVRModule;
    return entries;
}

const ModuleRegistration s_VRModule(kModuleVR, VREntryPoints());
} // namespace
