/*
 * Checks point, distance and ray queries on an axis-aligned box against tables of worked cases.
 * The tests share one constant box, built from a centre and half sizes, so 1 ± 2 gives its x range
 * of -1 to 3. Functions that answer the same question are run on the same case and have to agree.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Core/Math/AABB.h"

namespace
{
// The box from (-1, -2, -3) to (3, 2, 3).
const AABB kBox(Vector3f(1, 0, 0), Vector3f(2, 2, 3));
} // namespace

TEST(AABBQueries, PointContainmentDistanceAndClosestPoint)
{
    const struct
    {
        Vector3f point;
        bool inside;
        // Sum of the squared overshoots per axis. The point (-2, 4, 0) is 1 outside in x and 2
        // outside in y, which gives 1 + 4 = 5.
        float sqrDistance;
        Vector3f closest;
    } cases[] = {
        {Vector3f(0, 0, 0), true, 0.0f, Vector3f(0, 0, 0)},
        {Vector3f(3, 2, -3), true, 0.0f, Vector3f(3, 2, -3)}, // a corner is inside
        {Vector3f(5, 0, 0), false, 4.0f, Vector3f(3, 0, 0)},
        {Vector3f(-2, 4, 0), false, 5.0f, Vector3f(-1, 2, 0)},
        {Vector3f(4, -3, 7), false, 1.0f + 1.0f + 16.0f, Vector3f(3, -2, 3)},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.inside, kBox.Contains(c.point)) << c.point.x << " " << c.point.y << " " << c.point.z;
        EXPECT_FLOAT_EQ(c.sqrDistance, CalculateSqrDistance(c.point, kBox));
        Vector3f closest;
        // No squared distance is negative, so an output that was never written would fail the
        // check.
        float sqrDistance = -1.0f;
        CalculateClosestPoint(c.point, kBox, closest, sqrDistance);
        EXPECT_EQ(c.closest, closest);
        EXPECT_FLOAT_EQ(c.sqrDistance, sqrDistance);
    }
}

TEST(AABBQueries, RaySlabsGiveEntryAndExitAndRefuseBoxesBehind)
{
    // Marks a miss in the table. NaN is needed because a negative entry is a valid hit from inside
    // the box.
    const float kNoHit = std::numeric_limits<float>::quiet_NaN();
    const struct
    {
        Ray ray;
        float enter;
        float exit;
    } cases[] = {
        {Ray(Vector3f(-5, 0, 0), Vector3f(1, 0, 0)), 4.0f, 8.0f},
        {Ray(Vector3f(-5, 0, 0), Vector3f(2, 0, 0)), 2.0f, 4.0f},     // parameters in direction lengths
        {Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 1)), -3.0f, 3.0f},     // from inside: negative entry
        {Ray(Vector3f(5, 0, 0), Vector3f(1, 0, 0)), kNoHit, kNoHit},  // box behind
        {Ray(Vector3f(-5, 5, 0), Vector3f(1, 0, 0)), kNoHit, kNoHit}, // passes above
    };
    for (const auto& c : cases)
    {
        float enter = 0.0f;
        float exit = 0.0f;
        const bool hit = IntersectRayAABB(c.ray, kBox, &enter, &exit);
        ASSERT_EQ(!std::isnan(c.enter), hit) << c.ray.m_Origin.x << " " << c.ray.m_Origin.y;
        float distance = 0.0f;
        EXPECT_EQ(hit, kBox.IntersectRay(c.ray, distance));
        // After a miss the table holds NaN, which equals nothing, so there are no distances to
        // compare.
        if (!hit)
            continue;
        EXPECT_FLOAT_EQ(c.enter, enter);
        EXPECT_FLOAT_EQ(c.exit, exit);
        // The member function reports the entry and not the exit, so from inside the box its
        // distance is negative too.
        EXPECT_FLOAT_EQ(c.enter, distance);
    }
}

TEST(AABBQueries, NaNAndInfiniteInputAnswerWithoutFault)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    EXPECT_FALSE(kBox.Contains(Vector3f(inf, 0, 0)));
    EXPECT_EQ(inf, CalculateSqrDistance(Vector3f(-inf, 0, 0), kBox));
    float distance = 0.0f;
    // The slabs compare NaN as false: the test answers, whatever it answers.
    kBox.IntersectRay(Ray(Vector3f(0, 0, 0), Vector3f(nan, nan, nan)), distance);
    Vector3f closest;
    float sqrDistance = 0.0f;
    CalculateClosestPoint(Vector3f(nan, 0, 0), kBox, closest, sqrDistance);
    // A NaN coordinate has to show in the distance instead of passing for a point inside the box.
    EXPECT_TRUE(std::isnan(sqrDistance));
}
