#pragma once

// The terrain physics library's one wiring entry ("terrainphysics" in the
// player's wiring list, after "terrain"): installing puts the terrain
// physics module's interface object in its slot
// (TerrainPhysicsModuleInterface.h), through which the terrain adds
// colliders without depending on physics; uninstalling empties the slot.
// The object (label TerrainPhysics) is made by whichever comes first, this
// entry or the module's initialise entry (Bindings/TerrainColliderBindings.cpp),
// and freed by the module's clean-up entry.
//
// Threading: main thread, outside any frame.

void InstallTerrainPhysicsWiring();
void UninstallTerrainPhysicsWiring();

// The module's initialise and clean-up entries.
void CreateTerrainPhysicsModule();
void DestroyTerrainPhysicsModule();
