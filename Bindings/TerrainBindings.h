#pragma once

// The terrain module's second table, OrvexEngine.TerrainData's calls
// (TerrainDataBindings.cpp), registered by the module's internal-call entry
// after the first (TerrainBindings.cpp).
//
// Threading: main thread, during start-up.

void RegisterTerrainDataInternalCalls();
