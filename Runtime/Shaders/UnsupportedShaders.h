#pragma once

// The two lists of shaders that pass application found unusable, kept until
// the main thread deals with them once per frame (the player loop's
// pending-shader slot, and before a camera renders):
// - the purge list: shaders that met unsupported variants; their sub-shaders
//   without a supported pass are removed, and a shader left with none moves
//   to the replace list;
// - the replace list: shaders switched to the error shader's runtime form.
// Shader::MarkForPurge, MarkForReplacement and ProcessUnsupportedShaders
// (Shader.h) are defined here; entries are instance ids, so a shader
// destroyed in between is skipped.
//
// Threading: marks come from whatever thread applies passes; both lists are
// guarded by the global shader lock (a re-entrant mutex), and are processed
// on the main thread under it.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

// Copies of the two lists, in marking order (tests).
dynamic_array<int32_t> GetShadersMarkedForPurge();
dynamic_array<int32_t> GetShadersMarkedForReplacement();
// Empties both lists without processing them (engine shut-down).
void ClearUnsupportedShaderLists();
