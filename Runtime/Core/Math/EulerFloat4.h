#pragma once

// Quaternion to Euler angles in the four-float arithmetic of the animation
// runtime, for the six rotation orders of Quaternion.h (`RotationOrder`),
// in single precision with its own atan, atan2 and asin approximations.
//
// Order o is the product A·B·C of three axis rotations (the right-hand factor
// applied to a vector first); the middle angle's sine is s = 2(w·qB + e·qA·qC)
// with the order's parity e. While s² < 0.999996 the three angles follow from
// atan2, asin, atan2; at or above it (gimbal lock) the first angle is exactly
// 0 and the last one takes the whole rotation about the outer axes. The
// result holds the angles about X, Y and Z (radians) in x, y and z whatever
// the order; its w repeats one of them and means nothing.
//
// Threading: pure functions.

#include "Runtime/Core/Math/Vector4.h"

// Euler angles of the unit quaternion (x, y, z, w) for `order` (0..5).
Vector4f QuaternionToEulerFloat4(int order, const Vector4f& quaternion);

// Moves the angles from their factor positions, held in the order the axes
// apply (C, B, A), to their axis positions (x, y, z); any other order copies
// the vector.
Vector4f SwizzleByRotationOrder(int order, const Vector4f& angles);

// The single-precision functions of the conversion.
float EulerAtan(float t);
float EulerAtan2(float y, float x);
float EulerAsin(float s);
