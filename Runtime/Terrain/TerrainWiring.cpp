#include "Runtime/Terrain/TerrainWiring.h"

#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Terrain/TerrainModule.h"
#include "Runtime/Terrain/Wind/SpeedTreeWindManager.h"

void InstallTerrainWiring()
{
    // The player wires before the modules' initialise entries run: the
    // object is made here then, and the initialise entry finds it.
    CreateTerrainModule();
    WireTerrainModule(true);
    // The tree winds advance once per frame from the wind zones.
    GetPlayerLoopHookTable()[PlayerLoopSlot::WindZonesUpdate] = &UpdateTreeWinds;
}

void UninstallTerrainWiring()
{
    WireTerrainModule(false);
    GetPlayerLoopHookTable()[PlayerLoopSlot::WindZonesUpdate] = nullptr;
}
