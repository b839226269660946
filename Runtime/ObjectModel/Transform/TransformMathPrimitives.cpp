/*
 * Approximates reciprocals, sines and Euler or axis-angle rotations with fixed arithmetic instead
 * of library trigonometry. Rough hardware estimates are refined by Newton steps before use, and
 * both quaternion builders take their half-angle cosine and sine from the same polynomial.
 * Degenerate scales and rotations get a neutral result instead of a division by zero.
 */
#include "Runtime/ObjectModel/Transform/Internal/TransformMathPrimitives.h"

#include <cfloat>
#include <cmath>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{
float ReciprocalEstimate(float s)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(s)));
#else
    return 1.0f / s;
#endif
}

float ReciprocalSqrtEstimate(float s)
{
#if defined(__SSE__)
    return _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(s)));
#else
    return 1.0f / std::sqrt(s);
#endif
}

// Distance of t from the nearest integer (ties to even), folded to [0, 0.5].
float DistanceToNearestInteger(float t)
{
    return std::fabs(t - std::nearbyint(t));
}
} // namespace

// Indexed by order; a signs the first product of each quaternion component and b the second. The
// terms left by a turn about a single axis have sign +1 in each row, so such a turn is the same in
// every order.
const EulerOrderSigns EulerOrderSignTable[6] = {
    {Vector4f(1, 1, 1, 1), Vector4f(-1, 1, -1, 1)}, {Vector4f(1, 1, 1, 1), Vector4f(1, 1, -1, -1)},
    {Vector4f(1, -1, 1, 1), Vector4f(-1, 1, 1, 1)}, {Vector4f(1, 1, 1, 1), Vector4f(-1, 1, 1, -1)},
    {Vector4f(1, -1, 1, 1), Vector4f(1, 1, -1, 1)}, {Vector4f(1, -1, 1, 1), Vector4f(1, 1, 1, -1)},
};

// Negative zero counts as negative, and no component is ever 0.
Vector3f ScaleSignVector(const Vector3f& s)
{
    return Vector3f(std::signbit(s.x) ? -1.0f : 1.0f, std::signbit(s.y) ? -1.0f : 1.0f,
                    std::signbit(s.z) ? -1.0f : 1.0f);
}

float SafeReciprocal(float s)
{
    if (std::fabs(s) < 1e-9f)
        return 1.0f;
    // Each Newton step roughly squares the relative error, from about 4e-4 to 1.6e-7. An infinite
    // s makes the steps NaN (infinity times 0), so the estimate 0 is returned.
    const float estimate = ReciprocalEstimate(s);
    float x = estimate * (2.0000005f - s * estimate);
    x = x * (2.0f - s * x);
    return std::isnan(x) ? estimate : x;
}

Vector3f SafeReciprocal(const Vector3f& s)
{
    return Vector3f(SafeReciprocal(s.x), SafeReciprocal(s.y), SafeReciprocal(s.z));
}

Quaternionf MirrorRotationBySigns(const Quaternionf& q, const Vector3f& g)
{
    // With g = (-1, 1, 1) x stays while y and z flip.
    return Quaternionf(q.x * g.y * g.z, q.y * g.x * g.z, q.z * g.x * g.y, q.w);
}

Quaternionf NormalizeRotationSafe(const Quaternionf& q)
{
    const float l = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
    // Written negated so that a NaN length also gives identity.
    if (!(l > 1e-30f))
        return Quaternionf::Identity();
    return q * (1.0f / std::sqrt(l));
}

float SineTurnsPolynomial(float h)
{
    // Approximates sin(2*pi*h) for h within [-0.25, 0.25]; h = 0.25 gives 1.
    const float h2 = h * h;
    return h * (6.283185f + h2 * (-41.34166f + h2 * (81.60182f + h2 * (-76.56862f + h2 * 39.657032f))));
}

void HalfAngleCosSin(float radians, float& cosine, float& sine)
{
    // t is the half angle in turns. For radians = pi, t = 0.25: the cosine is the polynomial at 0,
    // the sine at 0.25, so 0 and 1.
    const float t = radians * 0.5f * 0.15915494f;
    cosine = SineTurnsPolynomial(0.25f - DistanceToNearestInteger(t));
    sine = SineTurnsPolynomial(0.25f - DistanceToNearestInteger(t - 0.25f));
}

Quaternionf EulerDegreesToQuaternionPolynomial(const Vector3f& degrees, int order)
{
    if (order < 0 || order > 5)
        return Quaternionf::Identity();
    float cx, sx, cy, sy, cz, sz;
    HalfAngleCosSin(degrees.x * 0.017453292f, cx, sx);
    HalfAngleCosSin(degrees.y * 0.017453292f, cy, sy);
    HalfAngleCosSin(degrees.z * 0.017453292f, cz, sz);
    const Vector4f& a = EulerOrderSignTable[order].a;
    const Vector4f& b = EulerOrderSignTable[order].b;
    return Quaternionf(cy * sx * cz * a.x + sy * cx * sz * b.x, cy * sx * sz * a.y + sy * cx * cz * b.y,
                       cy * cx * sz * a.z + sy * sx * cz * b.z, cy * cx * cz * a.w + sy * sx * sz * b.w);
}

Quaternionf AxisAngleToQuaternionPolynomial(const Vector3f& axis, float radians)
{
    const float l = Dot(axis, axis);
    Vector3f unit;
    if (l > 1e-30f)
    {
        float y = ReciprocalSqrtEstimate(l) * 0.9999998f;
        if (y > FLT_MAX)
            y = FLT_MAX;
        y = y * (3.0000002f - l * y * y) * 0.5f;
        unit = axis * y;
    }
    const Vector3f v = unit * radians;
    // theta is never negative; the sign of the angle stays in v.
    const float theta = Magnitude(v);
    if (theta == 0.0f)
        return Quaternionf::Identity();
    float c, s;
    HalfAngleCosSin(theta, c, s);
    const Vector3f imaginary = v * (s / theta);
    return Quaternionf(imaginary.x, imaginary.y, imaginary.z, c);
}
