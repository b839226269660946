#pragma once

// Merges vertices that share a position, in place, before a mesh becomes
// collision data. Positions are compared as numbers (negative zero equals
// positive zero; a NaN coordinate never matches), found through a hash of
// their bit patterns with the sign of the hash input cleared.
//
// Threading: pure; any thread.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// `remap` receives, for every input vertex, its index in the welded array.
// True when a vertex was merged (positions shrunk, indices rewritten); false
// when all positions were distinct (both unchanged, remap the identity).
bool WeldVertices(dynamic_array<Vector3f>& positions, dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
// The same with a second per-vertex array of 8 floats compacted along with
// the positions (empty, or 8 floats per vertex).
bool WeldVerticesWithAttributes(dynamic_array<Vector3f>& positions, dynamic_array<float>& attributes,
                                dynamic_array<uint16_t>& indices, dynamic_array<uint16_t>& remap);
