#pragma once

// The fixed-value rules of the hierarchy math: the sign vector of a scale, the
// safe reciprocal, the rotation mirrored by scale signs, the polynomial sine
// and cosine of a half angle, and the Euler sign table.

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"

// Per component -1 when the sign bit is set (-0 included), else +1.
Vector3f ScaleSignVector(const Vector3f& scale);
// Per component 1 / s from the processor's reciprocal estimate refined by two
// Newton steps; 1 when |s| < 1e-9, the estimate when the refined value is NaN.
float SafeReciprocal(float s);
Vector3f SafeReciprocal(const Vector3f& s);
// (x * sy * sz, y * sx * sz, z * sx * sy, w): its own inverse.
Quaternionf MirrorRotationBySigns(const Quaternionf& q, const Vector3f& signs);
// q / |q| when |q|^2 > 1e-30, otherwise the identity.
Quaternionf NormalizeRotationSafe(const Quaternionf& q);

// P(h) = h (6.283185 - 41.34166 h^2 + 81.60182 h^4 - 76.56862 h^6 + 39.657032 h^8),
// close to sin(2 pi h) on [-0.25, 0.25].
float SineTurnsPolynomial(float h);
// Cosine and sine of half the angle, through the polynomial.
void HalfAngleCosSin(float radians, float& cosine, float& sine);

// Rows A and B per Euler order 0..5 (each as x, y, z, w).
struct EulerOrderSigns
{
    Vector4f a;
    Vector4f b;
};
extern const EulerOrderSigns EulerOrderSignTable[6];
// The quaternion of Euler angles in degrees and an order, through the
// polynomial half angles and the sign table (not normalised). An order outside
// 0..5 gives the identity.
Quaternionf EulerDegreesToQuaternionPolynomial(const Vector3f& degrees, int order);
// Unit axis through the refined reciprocal square root (0 for a tiny axis)
// times the angle, as a quaternion built with the polynomial.
Quaternionf AxisAngleToQuaternionPolynomial(const Vector3f& axis, float radians);
