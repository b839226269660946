#pragma once

// Keys of the particle collision cache: a CityHash64 of the cell coordinates
// with the normal's dominant axis and sign (0..5) XORed into the low bits.
// Cells are four times taller than wide.

#include <cstdint>

void CollisionCellCoords(const float position[3], float cellSize, int32_t out[3]);
uint64_t CollisionCellKey(const float position[3], const float normal[3], float cellSize);
