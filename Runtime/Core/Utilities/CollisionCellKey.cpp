/*
 * Builds a 64-bit key by hashing the 12 bytes of the integer cell coordinates and folding in which
 * way the normal mainly faces.
 */
#include "Runtime/Core/Utilities/CollisionCellKey.h"

#include <cmath>

#include "Runtime/Core/Utilities/CityHash.h"

void CollisionCellCoords(const float position[3], float cellSize, int32_t out[3])
{
    // Each quotient is rounded to single precision before the floor.
    float qx = position[0] / cellSize;
    float qy = position[1] / (4.0f * cellSize);
    float qz = position[2] / cellSize;
    // Floor, not truncation, keeps the cells on either side of zero apart: -0.5 gives -1, 0.5
    // gives 0.
    out[0] = static_cast<int32_t>(std::floor(qx));
    out[1] = static_cast<int32_t>(std::floor(qy));
    out[2] = static_cast<int32_t>(std::floor(qz));
}

uint64_t CollisionCellKey(const float position[3], const float normal[3], float cellSize)
{
    int32_t cell[3];
    CollisionCellCoords(position, cellSize, cell);
    uint64_t h = CityHash64(cell, sizeof(cell));

    float ax = std::fabs(normal[0]), ay = std::fabs(normal[1]), az = std::fabs(normal[2]);
    uint32_t axis;
    // Ties go to the earlier axis and zero counts as negative, so a zero normal gives 1.
    if (ax >= ay && ax >= az)
        axis = normal[0] > 0.0f ? 0 : 1;
    else if (ay >= az)
        axis = normal[1] > 0.0f ? 2 : 3;
    else
        axis = normal[2] > 0.0f ? 4 : 5;
    return h ^ axis;
}
