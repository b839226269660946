#include "Runtime/Terrain/TerrainWiring.h"

#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Renderers/LODGroupManager.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

namespace
{
// The drawn terrains' own LOD-group managers, at their slots.
void CollectTerrainLODGroupManagers(Camera& camera, dynamic_array<LODGroupManager*>& out)
{
    if (TerrainModuleInterface* terrain = GetTerrainModuleInterface())
        terrain->RegisterTreeRenderNodes(camera, out);
}
} // namespace

void InstallTerrainWiring()
{
    // The player wires before the modules' initialise entries run: the
    // object is made here then, and the initialise entry finds it.
    CreateTerrainModule();
    WireTerrainModule(true);
    // The tree winds advance once per frame from the wind zones.
    GetPlayerLoopHookTable()[PlayerLoopSlot::WindZonesUpdate] = &UpdateTreeWinds;
    SetLODGroupManagerCollector(&CollectTerrainLODGroupManagers);
}

void UninstallTerrainWiring()
{
    WireTerrainModule(false);
    SetLODGroupManagerCollector(nullptr);
    GetPlayerLoopHookTable()[PlayerLoopSlot::WindZonesUpdate] = nullptr;
}
