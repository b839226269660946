#pragma once

// The occlusion module: the OcclusionModuleInterface over this runtime,
// which the module's registration (kModuleCulling, OcclusionModule.cpp)
// creates when the engine initialises its modules and installs in the
// occlusion slot, and releases at the engine's clean-up. The module
// registers no script calls and writes no player-loop slot.
//
// Every operation of the interface is the runtime's own: the camera query
// per culling job, the merge of the jobs, the depth-record tests of boxes and
// spheres, the light spheres through the clusters, and the shadow-caster
// preparation and culling of each light.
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
