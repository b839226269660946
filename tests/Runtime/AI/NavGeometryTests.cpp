// The navigation geometry helpers against hand-worked cases.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
// Edge i runs from vertex i to the next: 0 is -x, 1 is +z, 2 is +x and 3 is -z. The expected entry
// and exit numbers depend on this order.
const Vector3f kSquare[4] = {Vector3f(0, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1), Vector3f(1, 0, 0)};

TEST(NavGeometry, ClipSegmentToPolygonGivesEntryAndExit)
{
    float tmin, tmax;
    int entry, exit;
    // The segment is 4 long from x -1: it meets x = 0 after 1/4 and x = 1 after 2/4.
    ASSERT_TRUE(
        IntersectSegmentPoly2D(tmin, tmax, entry, exit, Vector3f(-1, 0, 0.5f), Vector3f(3, 0, 0.5f), kSquare, 4));
    EXPECT_FLOAT_EQ(tmin, 0.25f);
    EXPECT_FLOAT_EQ(tmax, 0.5f);
    EXPECT_EQ(entry, 0) << "the -x edge runs from vertex 0";
    EXPECT_EQ(exit, 2);
    ASSERT_TRUE(
        IntersectSegmentPoly2D(tmin, tmax, entry, exit, Vector3f(0.2f, 0, 0.2f), Vector3f(0.8f, 0, 0.8f), kSquare, 4));
    EXPECT_EQ(exit, -1) << "ends inside";
    EXPECT_EQ(tmax, 1.0f);
    EXPECT_FALSE(IntersectSegmentPoly2D(tmin, tmax, entry, exit, Vector3f(2, 0, 0), Vector3f(3, 0, 1), kSquare, 4));
    ASSERT_TRUE(
        IntersectSegmentPoly2D(tmin, tmax, entry, exit, Vector3f(0.2f, 0, 0.5f), Vector3f(0.7f, 0, 0.5f), kSquare, 4));
    EXPECT_EQ(tmin, 0.0f) << "inside from end to end";
    EXPECT_EQ(tmax, 1.0f);
    EXPECT_EQ(entry, -1);
    EXPECT_EQ(exit, -1);
}

TEST(NavGeometry, ConvexHullIsClockwiseWithoutCollinearPoints)
{
    struct Case
    {
        const char* name;
        std::vector<Vector2f> points;
        std::vector<Vector2f> hull;
    };
    // Hulls are compared point by point, so the start matters too: (0, 0) comes first, then +y
    // before +x. Collinear input leaves its two extremes, and a single point leaves an empty hull.
    const Case cases[] = {
        {"triangle", {{0, 0}, {1, 0}, {0, 1}}, {{0, 0}, {0, 1}, {1, 0}}},
        {"square with edge midpoints, a repeat and an inner point",
         {{1, 1}, {0.5f, 0}, {0, 0}, {1, 0.5f}, {0, 1}, {1, 0}, {0.5f, 0.5f}, {0, 0}, {0.5f, 1}},
         {{0, 0}, {0, 1}, {1, 1}, {1, 0}}},
        {"collinear only", {{0, 0}, {2, 0}, {1, 0}}, {{0, 0}, {2, 0}}},
        {"one point", {{3, 4}}, {}},
        {"none", {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<Vector2f> points = c.points;
        dynamic_array<Vector2f> hull(kMemTempAlloc);
        hull.push_back(Vector2f(9, 9)); // emptied first
        ComputeConvexHull2D(hull, points.data(), int(points.size()));
        ASSERT_EQ(hull.size(), c.hull.size());
        for (size_t i = 0; i < hull.size(); ++i)
            EXPECT_EQ(hull[i], c.hull[i]) << i;
        // Two points have no corner to test. The index wraps so that the corners at the seam are
        // checked too.
        for (size_t i = 0; hull.size() >= 3 && i < hull.size(); ++i)
        {
            const Vector2f& a = hull[i];
            const Vector2f& b = hull[(i + 1) % hull.size()];
            const Vector2f& p = hull[(i + 2) % hull.size()];
            // For (0, 0), (0, 1), (1, 1) this is 1 * 1 - 1 * 0 = 1. Collinear points would give 0,
            // which is why the comparison is strict.
            EXPECT_GT((b.y - a.y) * (p.x - a.x) - (p.y - a.y) * (b.x - a.x), 0.0f) << "strictly right turn at " << i;
        }
    }
}

TEST(NavGeometry, PointOnAnEdgeHasAHeightAndNegatedRotationsAreEqual)
{
    float h = -1.0f;
    const Vector3f a(0, 1, 0), b(0, 1, 1), c(1, 1, 0);
    // u + v = 1.00005 lies within the 0.0001 margin of the edge b-c.
    EXPECT_TRUE(ClosestHeightPointTriangle(h, Vector3f(0.500025f, 0, 0.500025f), a, b, c));
    EXPECT_EQ(h, 1.0f);
    // Here u + v = 1.0002, past the margin.
    EXPECT_FALSE(ClosestHeightPointTriangle(h, Vector3f(0.5001f, 0, 0.5001f), a, b, c));
    h = -1.0f;
    // All three points have z 0, so the triangle has no area seen from above. The -1 set before
    // shows that a refusal does not write h.
    EXPECT_FALSE(ClosestHeightPointTriangle(h, Vector3f(0, 0, 0), a, Vector3f(0.5f, 1, 0), c)) << "collinear";
    EXPECT_EQ(h, -1.0f) << "untouched";

    const Quaternionf q = Normalize(Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
    // q and -q are the same rotation, and a tolerance of 0 still accepts them.
    EXPECT_TRUE(QuaternionNearlyEqual(q, -q, 0.0f));
    EXPECT_TRUE(QuaternionNearlyEqual(q, q, 0.0f));
    EXPECT_FALSE(QuaternionNearlyEqual(q, Quaternionf::Identity(), 0.1f));
    // Combines both: opposite sign and 5e-6 off in z, within 1e-5.
    EXPECT_TRUE(QuaternionNearlyEqual(Quaternionf(0, 0, 0, 1), Quaternionf(0, 0, 5e-6f, -1), 1e-5f));
}

TEST(NavGeometry, TriangleHeightAndOverlap)
{
    float h = 0.0f;
    const Vector3f a(0, 1, 0), b(0, 3, 1), c(1, 2, 0);
    ASSERT_TRUE(ClosestHeightPointTriangle(h, Vector3f(0.25f, 0, 0.25f), a, b, c));
    // Height at a, plus 0.25 of the rise of 1 towards c along x, plus 0.25 of the rise of 2
    // towards b along z: 1.75. The query's own y of 0 plays no part.
    EXPECT_FLOAT_EQ(h, 1.0f + 0.25f * 1.0f + 0.25f * 2.0f);
    EXPECT_FALSE(ClosestHeightPointTriangle(h, Vector3f(0.8f, 0, 0.8f), a, b, c));
    EXPECT_FALSE(ClosestHeightPointTriangle(h, Vector3f(0, 0, 0), a, a, a)) << "degenerate";

    const Vector3f shifted[4] = {Vector3f(0.5f, 5, 0.5f), Vector3f(0.5f, 5, 1.5f), Vector3f(1.5f, 5, 1.5f),
                                 Vector3f(1.5f, 5, 0.5f)};
    EXPECT_TRUE(PolygonsOverlap2D(kSquare, 4, shifted, 4)) << "heights do not matter";
    const Vector3f touching[4] = {Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(2, 0, 1), Vector3f(2, 0, 0)};
    EXPECT_FALSE(PolygonsOverlap2D(kSquare, 4, touching, 4)) << "a shared edge is within the tolerance";
}
} // namespace
} // namespace orvex
