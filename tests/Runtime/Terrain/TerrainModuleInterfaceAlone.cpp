// The terrain slot's header on its own: it compiles with nothing else
// included (engine classes forward-declared, its lists of complete types).
#include "Runtime/ObjectModel/Interfaces/TerrainModuleInterface.h"

static_assert(sizeof(TerrainPatchGeometry) > 0 && sizeof(TerrainShaderPropertyIds) == 20,
              "the slot's records are complete");
