#include "Runtime/Terrain/TerrainWiring.h"

#include "Runtime/Terrain/TerrainModule.h"

void InstallTerrainWiring()
{
    // The player wires before the modules' initialise entries run: the
    // object is made here then, and the initialise entry finds it.
    CreateTerrainModule();
    WireTerrainModule(true);
}

void UninstallTerrainWiring()
{
    WireTerrainModule(false);
}
