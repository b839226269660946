#pragma once

// The tables of the terrain module's internal-call entry (TerrainBindings.cpp),
// registered in this order: the first holds Terrain's and TerrainExtensions'
// calls (TerrainBindings.cpp), then Tree's (TreeBindings.cpp); the second is
// OrvexEngine.TerrainData's (TerrainDataBindings.cpp).
//
// Threading: main thread, during start-up.

void RegisterTreeInternalCalls();
void RegisterTerrainDataInternalCalls();
