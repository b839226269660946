// The navigation geometry helpers against hand-worked cases.

#include <gtest/gtest.h>

#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
const Vector3f kSquare[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};

TEST(NavGeometry, ClipSegmentToPolygonGivesEntryAndExit)
{
    float tmin, tmax;
    int entry, exit;
    ASSERT_TRUE(
        ClipSegmentToPolygon2D(tmin, tmax, entry, exit, Vector3f(-1, 0, 0.5f), Vector3f(3, 0, 0.5f), kSquare, 4));
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.5f);
    EXPECT_EQ(entry, 0) << "the -x edge runs from vertex 0";
    EXPECT_EQ(exit, 2);
    ASSERT_TRUE(
        ClipSegmentToPolygon2D(tmin, tmax, entry, exit, Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.8f), kSquare, 4));
    EXPECT_EQ(exit, -1) << "ends inside";
    EXPECT_EQ(tmax, 1.0f);
    EXPECT_FALSE(ClipSegmentToPolygon2D(tmin, tmax, entry, exit, Vector3f(2, 0, 0), Vector3f(3, 0, 1), kSquare, 4));
}

TEST(NavGeometry, TriangleHeightAndOverlap)
{
    float h = 0.0f;
    const Vector3f a(0, 1, 0), b(0, 3, 1), c(1, 2, 0);
    ASSERT_TRUE(TriangleHeightAt(h, Vector3f(0.25f, 0, 0.25f), a, b, c));
    EXPECT_FLOAT_EQ(h, 1.0f + 0.25f * 1.0f + 0.25f * 2.0f);
    EXPECT_FALSE(TriangleHeightAt(h, Vector3f(0.8f, 0, 0.8f), a, b, c));
    EXPECT_FALSE(TriangleHeightAt(h, Vector3f(0, 0, 0), a, a, a)) << "degenerate";

    const Vector3f shifted[4] = {Vector3f(0.5f, 5, 0.5f), Vector3f(0.5f, 5, 1.5f), Vector3f(1.5f, 5, 1.5f),
                                 Vector3f(1.5f, 5, 0.5f)};
    EXPECT_TRUE(PolygonsOverlap2D(kSquare, 4, shifted, 4)) << "heights do not matter";
    const Vector3f touching[4] = {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)};
    EXPECT_FALSE(PolygonsOverlap2D(kSquare, 4, touching, 4)) << "a shared edge is within the tolerance";
}
} // namespace
} // namespace orvex
