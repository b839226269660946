#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/EulerFloat4.h"
#include "Runtime/Core/Math/Quaternion.h"

namespace
{
// qY(angle) as (x, y, z, w).
Vector4f AboutY(float angle)
{
    return Vector4f(0.0f, std::sin(angle / 2.0f), 0.0f, std::cos(angle / 2.0f));
}
} // namespace

TEST(EulerFloat4, IdentityGivesZeroForEveryOrder)
{
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const Vector4f angles = QuaternionToEulerFloat4(order, Vector4f(0.0f, 0.0f, 0.0f, 1.0f));
        EXPECT_EQ(angles.x, 0.0f) << order;
        EXPECT_EQ(angles.y, 0.0f) << order;
        EXPECT_EQ(angles.z, 0.0f) << order;
    }
}

TEST(EulerFloat4, SwizzleMovesEachOrdersComponents)
{
    const Vector4f v(1.0f, 2.0f, 3.0f, 4.0f);
    const Vector4f expected[] = {{1, 2, 3, 4}, {1, 3, 2, 1}, {3, 1, 2, 3}, {2, 1, 3, 2}, {2, 3, 1, 2}, {3, 2, 1, 3}};
    for (int order = 0; order < kRotationOrderCount; ++order)
        EXPECT_EQ(SwizzleByRotationOrder(order, v), expected[order]) << order;
    EXPECT_EQ(SwizzleByRotationOrder(9, v), v);
}

TEST(EulerFloat4, GimbalBranchStartsAtTheThreshold)
{
    // Order 0 (first factor Z, last X) with a small X turn on top of a Y turn
    // whose sine squared lies on either side of 0.999996.
    const float belowAngle = std::asin(std::sqrt(0.99999f));
    const Vector4f q = AboutY(belowAngle);
    const Vector4f tilt(std::sin(0.05f), 0.0f, 0.0f, std::cos(0.05f));
    // q·tilt: the product of two unit quaternions (right factor first).
    auto mul = [](const Vector4f& p, const Vector4f& r)
    {
        return Vector4f(p.w * r.x + p.x * r.w + p.y * r.z - p.z * r.y, p.w * r.y - p.x * r.z + p.y * r.w + p.z * r.x,
                        p.w * r.z + p.x * r.y - p.y * r.x + p.z * r.w, p.w * r.w - p.x * r.x - p.y * r.y - p.z * r.z);
    };
    const Vector4f zTurn(0.0f, 0.0f, std::sin(0.2f), std::cos(0.2f));
    const Vector4f regular = QuaternionToEulerFloat4(kOrderXYZ, mul(mul(zTurn, q), tilt));
    EXPECT_NEAR(regular.z, 0.4f, 1e-4f);
    EXPECT_NEAR(regular.x, 0.1f, 1e-4f);

    const Vector4f locked = QuaternionToEulerFloat4(kOrderXYZ, mul(mul(zTurn, AboutY(1.5707963f)), tilt));
    EXPECT_EQ(locked.z, 0.0f);
    EXPECT_NEAR(locked.y, 1.5707963f, 2e-3f);
    // At +90 degrees with parity -1 the last angle takes c - a.
    EXPECT_NEAR(locked.x, 0.1f - 0.4f, 1e-4f);
}

TEST(EulerFloat4, ScaledQuaternionKeepsItsOuterAngles)
{
    const Vector4f unit(0.1f, 0.2f, 0.3f, std::sqrt(1.0f - 0.14f));
    const float k = 1.05f;
    const Vector4f scaled(unit.x * k, unit.y * k, unit.z * k, unit.w * k);
    for (int order = 0; order < kRotationOrderCount; ++order)
    {
        const Vector4f a = QuaternionToEulerFloat4(order, unit);
        const Vector4f b = QuaternionToEulerFloat4(order, scaled);
        // The middle angle's sine grows by k²; the atan2 angles do not move.
        const int middleAxis[] = {1, 2, 2, 0, 0, 1};
        for (int axis = 0; axis < 3; ++axis)
            if (axis != middleAxis[order])
                EXPECT_NEAR(a[axis], b[axis], 1e-6f) << order << " axis " << axis;
    }
}
