#pragma once

// Converts one vertex channel between component formats, walking a strided
// source and a strided destination. Float converts to and from each compact
// format (Float16, Color, SNorm8); every other pair (Packed32 with anything,
// compact to compact) is refused. Equal formats never come here: VertexData
// copies their bytes.
//
// Per vertex, min(source, destination) components are converted; the
// destination's further components are filled with zero, except component 3,
// which gets `defaultW` in the destination format (1 for positions, so a
// widened position is a point).
//
// Float to Float16 truncates (FloatToHalfFast, Runtime/Core/Math/Half.h);
// Float to Color and SNorm8 clamp, scale and round half up.
//
// Pure function: any thread.

#include <cstdint>

// Returns false, logs "Unsupported conversion of vertex formats" and writes
// nothing for a pair it does not convert.
bool ConvertVertexComponents(uint32_t sourceFormat, uint32_t destinationFormat, uint32_t vertexCount,
                             const void* source, uint32_t sourceStride, uint32_t sourceDimension, void* destination,
                             uint32_t destinationStride, uint32_t destinationDimension, float defaultW);
