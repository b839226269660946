#pragma once

// The terrain library's one wiring entry ("terrain" in the player's wiring
// list): installing puts the terrain module's interface object
// (TerrainModule.h; made by whichever comes first, this entry or the
// module's initialise entry, and destroyed by the module's clean-up entry)
// in the terrain slot and the tree winds' update (SpeedTreeWindManager.h)
// in player-loop slot 57, and the collector that enters each drawn terrain's
// tree LOD-group manager in a camera's table (LODGroupManager.h);
// uninstalling empties all three again.
//
// Threading: main thread, outside any frame.

void InstallTerrainWiring();
void UninstallTerrainWiring();
