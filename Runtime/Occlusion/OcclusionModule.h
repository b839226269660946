#pragma once

// The occlusion module: the OcclusionModuleInterface over this runtime,
// which the module's registration (kModuleCulling, OcclusionModule.cpp)
// creates when the engine initialises its modules and installs in the
// occlusion slot, and releases at the engine's clean-up. The module
// registers no script calls and writes no player-loop slot.
//
// The operations the later parts of the runtime fill answer as the runtime
// does without results, so that the engine keeps culling by the frustum:
// the camera query reports that occlusion is not in effect, the depth-record
// tests keep every box and flag every sphere, the merge only takes the main
// object list's size, the light spheres stay as they are, the caster
// preparation answers 7 and the caster culling keeps its whole range.
//
// Threading: creation and release on the main thread.

#include <cstdint>

struct OcclusionDataHeader;

// Allocates the interface ("Culling", alignment 16) and installs it; a
// failed allocation installs null.
void CreateOcclusionCullingInterface();
// Frees the installed interface and installs null.
void ReleaseOcclusionCullingInterface();

// The baked bytes as a usable, validated block; null for no bytes, and, with
// the one message "Loading deprecated Occlusion Culling is not supported.
// Please rebake the occlusion culling data." (a warning), for a block of
// another version, a bad magic, too few bytes or a failed validation.
OcclusionDataHeader* LoadOcclusionData(const uint8_t* bytes, int32_t size);
