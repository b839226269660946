#include "Runtime/Core/Math/EulerFloat4.h"

#include <cfloat>
#include <cmath>

#include "Runtime/Core/Math/Quaternion.h"

namespace
{
constexpr float kHalfPi = 1.57079637f;
constexpr float kPi = 3.14159274f;
// s² at or above this is treated as gimbal lock.
constexpr float kGimbalThreshold = 0.999996f;

struct OrderAxes
{
    int a, b, c; // component index (0 x, 1 y, 2 z) of the first, middle and last factor's axis
    float parity;
};

// The factors and parity of each order, kOrderXYZ .. kOrderZYX.
constexpr OrderAxes kOrderAxes[kRotationOrderCount] = {
    {2, 1, 0, -1.0f}, {1, 2, 0, 1.0f}, {0, 2, 1, -1.0f}, {2, 0, 1, 1.0f}, {1, 0, 2, -1.0f}, {0, 1, 2, 1.0f},
};

float Component(const Vector4f& v, int index)
{
    return index == 0 ? v.x : index == 1 ? v.y : index == 2 ? v.z : v.w;
}

// 1 / sqrt(value) from a scaled estimate refined by one Newton step; the
// estimate is limited to the largest finite float, so 0 gives infinity.
float InverseSqrt(float value)
{
    float r = value > 0.0f ? 0.9999998f / std::sqrt(value) : FLT_MAX;
    if (r > FLT_MAX)
        r = FLT_MAX;
    return 0.5f * r * (3.0000002f - (value * r) * r);
}
} // namespace

float EulerAtan(float t)
{
    if (std::fabs(t) > 1.0f)
        return std::copysign(kHalfPi, t) - EulerAtan(1.0f / t);
    const float t2 = t * t;
    return t * (0.999999464f +
                t2 * (-0.333264589f +
                      t2 * (0.198815241f +
                            t2 * (-0.13487266f + t2 * (0.0838713571f + t2 * (-0.0370131433f + t2 * 0.0078625083f))))));
}

float EulerAtan2(float y, float x)
{
    if (x == 0.0f && y == 0.0f)
        return 0.0f;
    const float angle = EulerAtan(y / x);
    return x < 0.0f ? angle + std::copysign(kPi, y) : angle;
}

float EulerAsin(float s)
{
    return EulerAtan(s * InverseSqrt(1.0f - s * s));
}

Vector4f SwizzleByRotationOrder(int order, const Vector4f& v)
{
    switch (order)
    {
    case kOrderXYZ:
        return v;
    case kOrderXZY:
        return Vector4f(v.x, v.z, v.y, v.x);
    case kOrderYZX:
        return Vector4f(v.z, v.x, v.y, v.z);
    case kOrderYXZ:
        return Vector4f(v.y, v.x, v.z, v.y);
    case kOrderZXY:
        return Vector4f(v.y, v.z, v.x, v.y);
    case kOrderZYX:
        return Vector4f(v.z, v.y, v.x, v.z);
    default:
        return v;
    }
}

Vector4f QuaternionToEulerFloat4(int order, const Vector4f& q)
{
    if (order < 0 || order >= kRotationOrderCount)
        order = kOrderXYZ;
    const OrderAxes& axes = kOrderAxes[order];
    const float qa = Component(q, axes.a);
    const float qb = Component(q, axes.b);
    const float qc = Component(q, axes.c);
    const float w = q.w;
    const float e = axes.parity;

    const float s = 2.0f * (w * qb + e * qa * qc);
    float first, middle, last;
    if (s * s < kGimbalThreshold)
    {
        first = EulerAtan2(2.0f * (w * qa - e * qb * qc), w * w - qa * qa - qb * qb + qc * qc);
        middle = EulerAsin(s);
        last = EulerAtan2(2.0f * (w * qc - e * qa * qb), w * w + qa * qa - qb * qb - qc * qc);
    }
    else
    {
        first = 0.0f;
        middle = EulerAsin(s < -1.0f ? -1.0f : (s > 1.0f ? 1.0f : s));
        last = EulerAtan2(2.0f * w * qc, w * w - qc * qc);
    }
    // The angles in the order their axes apply: last, middle, first.
    return SwizzleByRotationOrder(order, Vector4f(last, middle, first, last));
}
