#pragma once

// The arithmetic of the animation runtime's pose, muscle and limb routines
// on 4-wide float values (math::float4, and the float3 slots of xform read
// with their fourth lane): component-wise operators, three-component dot,
// cross and length, Hamilton quaternion products (a * b applies b first),
// rotation through the expanded matrix form, the approximate normalisation
// and reciprocal with their refinement steps, the runtime's own polynomial
// sine, cosine and arctangent, and the approximate log2 / exp2 of the limb
// weight.
//
// The reciprocal and reciprocal-square-root estimates are computed in
// software by one function each (RcpEstimate, RsqrtEstimate), so every call
// gives the same bits on every machine; the refinements keep their constants
// (0.9999998, 3.0000002, 2.0000005) as the runtime defines them, so results
// match a double-precision reference within tolerances, not exactly.
//
// Threading: pure functions on values.

#include <cmath>
#include <cstdint>
#include <cstring>

#include "Runtime/Animation/Core/AnimationMath.h"

namespace math
{
constexpr float kPi = 3.14159274f;
constexpr float kHalfPi = 1.57079637f;
constexpr float kTwoPi = 6.2831855f;

// Column-major 4x4 matrix: four columns of four floats.
struct alignas(16) float4x4
{
    float4 c[4];
};

inline float4 operator+(const float4& a, const float4& b)
{
    return float4(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
}
inline float4 operator-(const float4& a, const float4& b)
{
    return float4(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
}
inline float4 operator*(const float4& a, const float4& b)
{
    return float4(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w);
}
inline float4 operator*(const float4& a, float s)
{
    return float4(a.x * s, a.y * s, a.z * s, a.w * s);
}
inline float4 operator-(const float4& a)
{
    return float4(-a.x, -a.y, -a.z, -a.w);
}

// A float3 slot with its fourth lane, and back.
inline float4 Load(const float3& v)
{
    return float4(v.x, v.y, v.z, v.unused);
}
inline float3 Store3(const float4& v)
{
    float3 r(v.x, v.y, v.z);
    r.unused = v.w;
    return r;
}

inline float Dot3(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
inline float Dot4(const float4& a, const float4& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// w of the result is 0.
inline float4 Cross(const float4& a, const float4& b)
{
    return float4(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x, 0.0f);
}
inline float Length3(const float4& v)
{
    return std::sqrt(Dot3(v, v));
}

// The estimates every refinement starts from.
inline float RsqrtEstimate(float n)
{
    return 1.0f / std::sqrt(n);
}
inline float RcpEstimate(float s)
{
    return 1.0f / s;
}

// u = min(0.9999998 * estimate(n), FLT_MAX), one step: (3.0000002 - u n u) * 0.5u.
// The scale by `value` comes before the step's factor, so n = 0 gives 0.
inline float4 NormalizeBy(const float4& value, float n)
{
    float u = 0.9999998f * RsqrtEstimate(n);
    u = u < 3.4028235e38f ? u : 3.4028235e38f;
    return (value * (0.5f * u)) * (3.0000002f - u * n * u);
}
inline float4 Normalize4(const float4& q)
{
    return NormalizeBy(q, Dot4(q, q));
}
inline float4 Normalize3(const float4& v)
{
    return NormalizeBy(v, Dot3(v, v));
}

// The estimate refined twice (2.0000005, then 2); the estimate itself when
// the refinement is not a number.
inline float RcpRefined(float s)
{
    const float r = RcpEstimate(s);
    const float r1 = (2.0000005f - r * s) * r;
    const float r2 = (2.0f - r1 * s) * r1;
    return std::isnan(r2) ? r : r2;
}
// The reciprocal of a scale: components below 1e-9 in magnitude count as 1.
inline float4 ScaleReciprocal(const float4& s)
{
    auto one = [](float v) { return RcpRefined(std::fabs(v) < 1e-9f ? 1.0f : v); };
    return float4(one(s.x), one(s.y), one(s.z), one(s.w));
}

// Hamilton product: a * b applies b first.
inline float4 QuatMul(const float4& a, const float4& b)
{
    return float4(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                  a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}
inline float4 QuatConj(const float4& q)
{
    return float4(-q.x, -q.y, -q.z, q.w);
}

// The columns of q's rotation matrix (fourth components 0).
inline void QuatToColumns(const float4& q, float4& c0, float4& c1, float4& c2)
{
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    c0 = float4(1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f);
    c1 = float4(2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f);
    c2 = float4(2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f);
}
// rotate(q, v) through the matrix form; v's fourth lane is kept.
inline float4 QuatRotate(const float4& q, const float4& v)
{
    float4 c0, c1, c2;
    QuatToColumns(q, c0, c1, c2);
    float4 r = c0 * v.x + c1 * v.y + c2 * v.z;
    r.w = v.w;
    return r;
}

// The nearest integer (ties to even) without the system library, for
// |x| below 2^22.
inline float NearestInt(float x)
{
    const float kShift = 12582912.0f;
    return (x + kShift) - kShift;
}

// P(u) ~ sin(2 pi u) for u in [-1/4, 1/4].
inline float SinTurnPolynomial(float u)
{
    const float u2 = u * u;
    return u * (6.283185f + u2 * (-41.34166f + u2 * (81.60182f + u2 * (-76.56862f + u2 * 39.657032f))));
}
inline float PolySin(float a)
{
    const float f = a * 0.15915494f - 0.25f;
    return SinTurnPolynomial(0.25f - std::fabs(f - NearestInt(f)));
}
inline float PolyCos(float a)
{
    const float f = a * 0.15915494f;
    return SinTurnPolynomial(0.25f - std::fabs(f - NearestInt(f)));
}

// The arctangent polynomial for |t| <= 1, beyond that pi/2 - atan(1/|t|)
// with the sign of t.
inline float PolyAtan(float t)
{
    auto inner = [](float v)
    {
        const float v2 = v * v;
        return v * (0.99999946f +
                    v2 * (-0.3332646f +
                          v2 * (0.19881524f +
                                v2 * (-0.13487266f + v2 * (0.08387136f + v2 * (-0.037013143f + v2 * 0.007862508f))))));
    };
    const float a = std::fabs(t);
    if (a <= 1.0f)
        return inner(t);
    return std::copysign(kHalfPi - inner(RcpRefined(a)), t);
}
// atan(|n / d|), pi minus that when d < 0, with the sign of n; (0, 0) gives
// 0 rather than the not-a-number of 0 / 0.
inline float PolyAtan2(float n, float d)
{
    if (n == 0.0f && d == 0.0f)
        return 0.0f;
    float a = PolyAtan(std::fabs(n / d));
    if (d < 0.0f)
        a = kPi - a;
    return std::copysign(a, n);
}

// log2 v ~ e - 127 + 1.4379071 m + (0.19438113 m - 0.6322882) m^2 with e the
// biased exponent and m the mantissa minus 1.
inline float Log2Approx(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof(bits));
    const float e = float(int32_t((bits >> 23) & 0xFFu)) - 127.0f;
    const uint32_t mantissaBits = (bits & 0x007FFFFFu) | 0x3F800000u;
    float m;
    std::memcpy(&m, &mantissaBits, sizeof(m));
    m -= 1.0f;
    return e + 1.4379071f * m + (0.19438113f * m - 0.6322882f) * m * m;
}
// 2^y ~ (1 + 0.6822701 f + 0.31772992 f^2) 2^i, i = floor(y); y at or below
// -127 gives 0.
inline float Exp2Approx(float y)
{
    if (y <= -127.0f)
        return 0.0f;
    const float i = std::floor(y);
    const float f = y - i;
    return (1.0f + 0.6822701f * f + 0.31772992f * f * f) * std::ldexp(1.0f, int(i));
}
} // namespace math
