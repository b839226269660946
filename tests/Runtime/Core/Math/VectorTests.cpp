/*
 * Checks the vector helpers on ordinary input and on the degenerate input they must replace, such
 * as zero, parallel or coplanar vectors. Exact comparison is used where a fixed fallback or an
 * axis is expected, and a tolerance where only length and right angles matter.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Core/Math/Vector3.h"

TEST(VectorOps, NormalizeRobustHandlesTinyAndZeroComponents)
{
    float inv = -1.0f;
    // A zero vector falls back to the y axis, with an inverse length of 0 to mark that there was
    // no length.
    EXPECT_EQ(Vector3f(0, 1, 0), NormalizeRobust(Vector3f(0, 0, 0), inv));
    EXPECT_EQ(0.0f, inv);

    // A 3-4-5 triangle of length 5e6. The z part is below the threshold and becomes exactly zero.
    Vector3f n = NormalizeRobust(Vector3f(-3e6f, 4e6f, 1e-6f), inv);
    EXPECT_FLOAT_EQ(-0.6f, n.x);
    EXPECT_FLOAT_EQ(0.8f, n.y);
    EXPECT_EQ(0.0f, n.z);
    EXPECT_FLOAT_EQ(1.0f / 5e6f, inv);

    // Components at most 1e-5 count as zero even when all are small.
    EXPECT_EQ(Vector3f(0, 1, 0), NormalizeRobust(Vector3f(1e-5f, -1e-5f, 0), inv));
}

TEST(VectorOps, OrthoNormalVectorIsPerpendicularUnit)
{
    Vector3f inputs[] = {Vector3f(0, 0, 1), Vector3f(1, 0, 0), Vector3f(0.6f, 0.0f, 0.8f), Vector3f(0, 1, 0)};
    for (const Vector3f& n : inputs)
    {
        Vector3f o = OrthoNormalVectorFast(n);
        EXPECT_NEAR(0.0f, Dot(n, o), 1e-6f);
        EXPECT_NEAR(1.0f, Magnitude(o), 1e-6f);
    }
}

TEST(VectorOps, OrthoNormalizeReplacesDegenerateVectors)
{
    Vector3f a(0, 0, 0), b(0, 3, 0);
    OrthoNormalizeVectors(a, b);
    EXPECT_EQ(Vector3f(1, 0, 0), a);
    EXPECT_EQ(Vector3f(0, 1, 0), b);

    // q is parallel to p, so nothing is left once its part along p is removed, and a perpendicular
    // has to be supplied.
    Vector3f p(2, 0, 0), q(5, 0, 0), r(1, 1, 1);
    OrthoNormalizeVectors3(p, q, r);
    EXPECT_EQ(Vector3f(1, 0, 0), p);
    EXPECT_NEAR(0.0f, Dot(p, q), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(q), 1e-6f);
    EXPECT_NEAR(0.0f, Dot(p, r), 1e-6f);
    EXPECT_NEAR(0.0f, Dot(q, r), 1e-6f);
    EXPECT_NEAR(1.0f, Magnitude(r), 1e-6f);

    Vector3f x(1, 0, 0), y(0, 1, 0), z(1, 1, 0); // z lies in the x-y plane
    OrthoNormalizeVectors3(x, y, z);
    EXPECT_EQ(Vector3f(0, 0, 1), z);
}

TEST(VectorOps, MoveTowardsStopsAtTarget)
{
    EXPECT_EQ(Vector3f(1, 0, 0), MoveTowardsVector(Vector3f(0, 0, 0), Vector3f(10, 0, 0), 1.0f));
    // Only 0.5 remains, less than the step of 1, so the target itself is returned.
    EXPECT_EQ(Vector3f(10, 0, 0), MoveTowardsVector(Vector3f(9.5f, 0, 0), Vector3f(10, 0, 0), 1.0f));
    EXPECT_EQ(Vector3f(0, 3, 4), MoveTowardsVector(Vector3f(0, 0, 0), Vector3f(0, 3, 4), 5.0f));
}

TEST(VectorOps, CrossFollowsRightHandRule)
{
    EXPECT_EQ(Vector3f(0, 0, 1), Cross(Vector3f(1, 0, 0), Vector3f(0, 1, 0)));
    EXPECT_EQ(12u, sizeof(Vector3f));
}
