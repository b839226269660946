#pragma once

// Putting a one-node blend tree together as an authoring tool compiles it:
// a root of one kind over one leaf per child (clip ids alternating 0 and 1),
// its 1D thresholds or 2D positions and, for the 2D kinds, the magnitudes,
// the pair tables (polar: angle between the two directions and their
// magnitudes' step over the mean magnitude; cartesian: the vector between
// the positions over its squared length) and every other child as a
// neighbour. The controller tool, the benchmarks and the tests build trees
// this way.
//
// Threading: one call on one thread. Ownership: the tree lives in the
// allocator passed in.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// `kind` 0 reads each position's x as a threshold; `x` and `y` name the
// parameters (y unused for kind 0). Null without memory.
BlendTreeConstant* BuildBlendTree(uint32_t kind, const Vector2fRecord* positions, uint32_t count, uint32_t x,
                                  uint32_t y, BlobAllocator& arena);
