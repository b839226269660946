#pragma once

// Skeletons, poses and double-precision quaternion references for the pose,
// muscle and limb tests.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "Runtime/Animation/Core/Skeleton.h"

namespace skeletontest
{
// A skeleton of the given parents; node i's ID is 100 + i; axesIds (when
// given) name each node's axes, the axes count being one past the largest.
inline Skeleton* MakeSkeleton(BlobAllocator& arena, const std::vector<int32_t>& parents,
                              const std::vector<int32_t>& axesIds = {})
{
    int32_t axesCount = 0;
    for (int32_t id : axesIds)
        axesCount = id + 1 > axesCount ? id + 1 : axesCount;
    Skeleton* skeleton = CreateSkeleton(uint32_t(parents.size()), uint32_t(axesCount), arena);
    for (size_t i = 0; i < parents.size(); ++i)
    {
        skeleton->m_Node[i].m_ParentId = parents[i];
        skeleton->m_Node[i].m_AxesId = i < axesIds.size() ? axesIds[i] : -1;
        skeleton->m_ID[i] = uint32_t(100 + i);
    }
    return skeleton;
}

// Double-precision quaternions (x, y, z, w); Mul applies b first.
struct Quat
{
    double x = 0, y = 0, z = 0, w = 1;
};

inline Quat Mul(const Quat& a, const Quat& b)
{
    return Quat{a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y + a.y * b.w + a.z * b.x - a.x * b.z,
                a.w * b.z + a.z * b.w + a.x * b.y - a.y * b.x, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quat AxisAngle(double ax, double ay, double az, double angle)
{
    const double n = std::sqrt(ax * ax + ay * ay + az * az);
    const double s = std::sin(angle / 2) / n;
    return Quat{ax * s, ay * s, az * s, std::cos(angle / 2)};
}
inline math::float4 ToFloat4(const Quat& q)
{
    return math::float4(float(q.x), float(q.y), float(q.z), float(q.w));
}
inline Quat FromFloat4(const math::float4& q)
{
    return Quat{q.x, q.y, q.z, q.w};
}
// Rotates (x, y, z) by the unit quaternion q.
inline void Rotate(const Quat& q, double v[3])
{
    const Quat p = Mul(Mul(q, Quat{v[0], v[1], v[2], 0}), Quat{-q.x, -q.y, -q.z, q.w});
    v[0] = p.x;
    v[1] = p.y;
    v[2] = p.z;
}

inline Quat RandomRotation(std::mt19937& random)
{
    std::normal_distribution<double> normal;
    Quat q{normal(random), normal(random), normal(random), normal(random)};
    const double n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    return Quat{q.x / n, q.y / n, q.z / n, q.w / n};
}

// The same rotation when q and r agree up to sign.
inline void ExpectSameRotation(const math::float4& q, const Quat& r, double tolerance)
{
    const double dot = q.x * r.x + q.y * r.y + q.z * r.z + q.w * r.w;
    EXPECT_NEAR(std::fabs(dot), 1.0, tolerance) << q.x << " " << q.y << " " << q.z << " " << q.w;
}

inline void ExpectNear(const math::float4& a, const math::float4& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
    EXPECT_NEAR(a.w, b.w, tolerance);
}
inline void ExpectNear(const math::float3& a, const math::float3& b, float tolerance)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}
} // namespace skeletontest
