#pragma once

// The 4 x 4 matrix helpers of the occlusion runtime. Matrices here are
// sixteen floats stored row after row (the engine's Matrix4x4f stores
// column after column).
//
// The core's InvertMatrix4x4Full (Runtime/Core/Math/Matrix4x4.h) is not used:
// it refuses a singular matrix and works on columns, while the queries
// need an inverse of every matrix they are given, in row order, computed
// the same way each time: an affine matrix inverts its 3 x 3 block only,
// and a determinant of exactly 1 is not divided by. A singular matrix gives
// infinities or NaNs, which the queries (running with every floating-point
// exception masked) turn into more visibility, never less.
//
// Threading: pure functions.

// Inverts `m` in place; never refuses.
void InvertMatrix4x4InPlace(float m[16]);
float Determinant4x4(const float m[16]);
// out = a x b (row order; `out` may not alias either).
void MultiplyMatrix4x4Rows(const float a[16], const float b[16], float out[16]);

// Three-vectors of the view and the shadow volume.
inline float OcclusionDot3(const float a[3], const float b[3])
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}
inline void OcclusionCross3(const float a[3], const float b[3], float out[3])
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}
