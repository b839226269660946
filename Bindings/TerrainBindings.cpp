// The terrain module's registration (kModuleTerrain). Its classes register
// from their own files (TerrainData, then Terrain). The internal calls of the
// terrain tables are not bound yet: the internal-call entry is empty. The
// initialise entry makes the module's interface object (TerrainModule.h),
// which the "terrain" wiring entry puts in the terrain slot; the clean-up
// entry destroys it.

#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Terrain/TerrainModule.h"

namespace
{
void RegisterTerrainInternalCalls() {}

ModuleEntryPoints TerrainEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterTerrainInternalCalls;
    entries.initialize = &CreateTerrainModule;
    entries.cleanup = &DestroyTerrainModule;
    return entries;
}

const ModuleRegistration s_TerrainModule(kModuleTerrain, TerrainEntryPoints());
} // namespace
