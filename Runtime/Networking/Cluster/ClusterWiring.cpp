/*
 * Fills process-wide slots from objects that must already exist: a missing renderer module or
 * device registry leaves its slots as they were, so install has to run again after they are made.
 */
#include "Runtime/Networking/Cluster/ClusterWiring.h"

#include "Runtime/Networking/Cluster/ClusterDevices.h"
#include "Runtime/Networking/Cluster/ClusterRenderer.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"

void InstallClusterWiring()
{
    PlayerLoopHookTable& hooks = GetPlayerLoopHookTable();
    if (ClusterRendererModule* module = GetClusterRendererModule())
    {
        SetClusterRendererModuleInterface(module);
        hooks[PlayerLoopSlot::ClusterRendererSync] = &ClusterRendererSync;
    }
    if (GetClusterDeviceRegistry() != nullptr)
        hooks[PlayerLoopSlot::ClusterInputUpdate] = &ClusterInputUpdate;
}

void UninstallClusterWiring()
{
    // Emptied without asking for the modules, so it also works when install filled nothing.
    PlayerLoopHookTable& hooks = GetPlayerLoopHookTable();
    SetClusterRendererModuleInterface(nullptr);
    hooks[PlayerLoopSlot::ClusterRendererSync] = nullptr;
    hooks[PlayerLoopSlot::ClusterInputUpdate] = nullptr;
}
