#pragma once

// Constant values that the object model and the math code fix at start-up
// and only read afterwards.
//
// kEulerOrderSignTable: for each Euler rotation order 0-5 (XYZ, XZY, YZX,
// YXZ, ZXY, ZYX) the two sign vectors A and B that the Euler-angle
// conversions apply; every unit that converts includes its own copy.
// kSHDirectionalLightWeights: the weight of each of the nine spherical
// harmonics basis functions, in basis order, with which a directional light
// is added.

#include <cstdint>

constexpr float kEulerOrderSignTable[6][2][4] = {
    {{1, 1, 1, 1}, {-1, 1, -1, 1}}, // XYZ
    {{1, 1, 1, 1}, {1, 1, -1, -1}}, // XZY
    {{1, -1, 1, 1}, {-1, 1, 1, 1}}, // YZX
    {{1, 1, 1, 1}, {-1, 1, 1, -1}}, // YXZ
    {{1, -1, 1, 1}, {1, 1, -1, 1}}, // ZXY
    {{1, -1, 1, 1}, {1, 1, 1, -1}}, // ZYX
};

constexpr float kSHDirectionalLightWeights[9] = {0.282094777f,  -0.325735003f, 0.325735003f,
                                                 -0.325735003f, 0.273137093f,  -0.273137093f,
                                                 0.0788478926f, -0.273137093f, 0.136568546f};
