/*
 * Checks the solver's shapes directly, without a world: hull building, mass data, point tests,
 * bounds, cloning and the children of chains. Expected numbers are closed forms, or are worked out
 * again in double from the polygon's own vertices so that float rounding in the shape shows up as
 * a small difference. Two pieces of global state matter here. Shapes read polygonRadius from the
 * solver settings when constructed, and chains compare against it again later; the live allocation
 * count shows whether chains give their vertex arrays back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
constexpr double kPi = 3.14159265358979323846;

// Sets polygonRadius for one test and puts the initial value back.
class PolygonRadiusScope
{
public:
    // The destructor restores the initial setting and not the one found here, so scopes must not
    // be nested: the inner one would end the outer one's radius early. Shapes built before the
    // scope keep the radius they were built with.
    explicit PolygonRadiusScope(float radius) { b2GetSolverSettings().polygonRadius = radius; }
    ~PolygonRadiusScope() { b2GetSolverSettings().polygonRadius = kSolverSettingsInitial.polygonRadius; }
};

void ExpectVec(const b2Vec2& v, double x, double y, double tolerance = 1e-6)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
}

// The 2 x 2 box about the origin is what Set leaves behind when its points make no polygon. The
// count is asserted first because the vertex checks index up to 2; a failed assert leaves this
// helper, not the test that called it.
void ExpectUnitBox(const b2PolygonShape& p)
{
    ASSERT_EQ(p.m_count, 4);
    ExpectVec(p.m_vertices[0], -1, -1);
    ExpectVec(p.m_vertices[2], 1, 1);
    ExpectVec(p.m_centroid, 0, 0);
}

TEST(Physics2DPolygonTest, SquareInEitherWindingGivesTheSameCounterClockwiseHull)
{
    const b2Vec2 clockwise[] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
    const b2Vec2 counterClockwise[] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (const b2Vec2* points : {clockwise, counterClockwise})
    {
        b2PolygonShape p;
        p.Set(points, 4);
        ASSERT_EQ(p.m_count, 4);
        // The list starts at (1, 0): of the two points with the greatest x, the one with the lower
        // y. Both windings must start there, or the comparison by index would fail.
        const double vertices[4][2] = {{1, 0}, {1, 1}, {0, 1}, {0, 0}};
        // Normal i belongs to the edge from vertex i to vertex i + 1. From (1, 0) to (1, 1) the
        // edge is (0, 1), and (dy, -dx) gives the outward normal (1, 0).
        const double normals[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
        for (int i = 0; i < 4; ++i)
        {
            SCOPED_TRACE(i);
            ExpectVec(p.m_vertices[i], vertices[i][0], vertices[i][1]);
            ExpectVec(p.m_normals[i], normals[i][0], normals[i][1]);
        }
        ExpectVec(p.m_centroid, 0.5, 0.5);
    }

    // Points on an edge between two corners give way to the farther corner.
    const b2Vec2 withMidpoints[] = {{0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0, 1}};
    b2PolygonShape p;
    p.Set(withMidpoints, 6);
    // Of the six points, (0.5, 0) and (1, 0.5) lie on edges and drop out. Keeping them would leave
    // neighbouring edges with equal normals.
    ASSERT_EQ(p.m_count, 4);
    ExpectVec(p.m_vertices[0], 1, 0);
    ExpectVec(p.m_vertices[1], 1, 1);
}

TEST(Physics2DPolygonTest, WeldingLimitAndDegenerateInputs)
{
    // Two points 0.002 apart weld: a triangle.
    const b2Vec2 welded[] = {{0, 0}, {2, 0}, {2.002f, 0.0f}, {0, 2}};
    b2PolygonShape p;
    p.Set(welded, 4);
    EXPECT_EQ(p.m_count, 3);
    // The centroid tells which of the two points stays. With (2, 0) it is 2/3 in x; with (2.002,
    // 0) it would be about 0.66733, far outside the tolerance of 1e-6.
    ExpectVec(p.m_centroid, 2.0 / 3.0, 2.0 / 3.0);

    // Points 9 and 10 lie far out but are beyond the first 8.
    std::vector<b2Vec2> ten;
    // Eight points on the unit circle, 45 degrees apart, fill the polygon to its limit. If (50, 0)
    // or (0, 50) were taken into the hull, a vertex would have length 50; the 1.0001 below just
    // allows for rounding.
    for (int i = 0; i < 8; ++i)
        ten.push_back(b2Vec2(static_cast<float>(std::cos(i * kPi / 4)), static_cast<float>(std::sin(i * kPi / 4))));
    ten.push_back(b2Vec2(50, 0));
    ten.push_back(b2Vec2(0, 50));
    p.Set(ten.data(), 10);
    EXPECT_EQ(p.m_count, 8);
    for (int i = 0; i < p.m_count; ++i)
        EXPECT_LE(p.m_vertices[i].Length(), 1.0001f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        std::vector<b2Vec2> points;
    };
    // None of these leaves three usable corners. In the second welded case (0.001, 0.001) joins
    // (0, 0) and (3.001, 3) joins (3, 3), so two points remain of four.
    const Case fallbacks[] = {
        {"two points", {{0, 0}, {3, 0}}},
        {"welded to two", {{0, 0}, {3, 3}, {0.001f, 0.001f}, {3.001f, 3.0f}}},
        {"collinear", {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        {"nan", {{0, 0}, {2, 0}, {nan, 1}}},
        {"infinity", {{0, 0}, {2, 0}, {1, inf}}},
    };
    for (const Case& c : fallbacks)
    {
        SCOPED_TRACE(c.name);
        b2PolygonShape shape;
        shape.Set(c.points.data(), static_cast<int32_t>(c.points.size()));
        ExpectUnitBox(shape);
    }
}

TEST(Physics2DPolygonTest, RandomHullsHoldEveryPointAndTurnLeft)
{
    // The fixed seed makes a failing k repeatable. The standard fixes the engine's sequence but
    // not the distribution's, so another standard library may give other points for the same k.
    std::mt19937 random(126);
    std::uniform_real_distribution<float> unit(-3.0f, 3.0f);
    for (int k = 0; k < 500; ++k)
    {
        SCOPED_TRACE(k);
        // n runs from 3 to 8 as k % 6 runs from 0 to 5. A repeated point is added only below 8,
        // since a ninth point would be ignored. For k = 8, n is 5 and the set has 6 points.
        int n = 3 + k % 6;
        std::vector<b2Vec2> points;
        for (int i = 0; i < n; ++i)
            points.push_back(b2Vec2(unit(random), unit(random)));
        // Every few sets repeat a point.
        if (k % 4 == 0 && n < 8)
            points.push_back(points[0]);
        b2PolygonShape p;
        p.Set(points.data(), static_cast<int32_t>(points.size()));
        // The fallback box would pass this check as well. It is the search for each vertex among
        // the input points that tells a real hull from the fallback.
        ASSERT_GE(p.m_count, 3);
        double area = 0.0;
        for (int i = 0; i < p.m_count; ++i)
        {
            const b2Vec2& a = p.m_vertices[i];
            const b2Vec2& b = p.m_vertices[(i + 1) % p.m_count];
            const b2Vec2& c = p.m_vertices[(i + 2) % p.m_count];
            // Strictly left turns: convex, counter-clockwise, no collinear corner.
            double turn = (double(b.x) - a.x) * (double(c.y) - b.y) - (double(b.y) - a.y) * (double(c.x) - b.x);
            // The value is the cross product of the edges a-b and b-c. For (1, 0), (1, 1), (0, 1)
            // the edges are (0, 1) and (-1, 0), and it is 0·0 - 1·(-1) = 1, a left turn.
            EXPECT_GT(turn, 0.0);
            // The sum is twice the signed area, positive for a counter-clockwise hull. That is why
            // the centroid below divides by 3 · area where the usual formula has 6, and why the
            // mass is 0.5 · area.
            area += double(a.x) * b.y - double(b.x) * a.y;
            // Each hull vertex is an input point.
            EXPECT_TRUE(std::any_of(points.begin(), points.end(), [&](const b2Vec2& q) { return q == a; }));
            // Unit outward normal of the edge a-b.
            double ex = double(b.x) - a.x, ey = double(b.y) - a.y, len = std::hypot(ex, ey);
            EXPECT_NEAR(p.m_normals[i].x, ey / len, 1e-6);
            EXPECT_NEAR(p.m_normals[i].y, -ex / len, 1e-6);
        }
        // Every input point lies inside or on the hull.
        for (const b2Vec2& q : points)
        {
            for (int i = 0; i < p.m_count; ++i)
            {
                const b2Vec2& a = p.m_vertices[i];
                // The dot product is the signed distance of q from the line of edge i, positive
                // outside. Hull corners lie on their own edges, so the limit is a little above
                // zero to absorb float rounding.
                EXPECT_LE(b2Dot(p.m_normals[i], q - a), 1e-5f);
            }
        }
        // The centroid in double from the shoelace formula.
        double cx = 0.0, cy = 0.0;
        // For the unit square with corners at 0 and 1, area sums to 2 and cx to 3, so the
        // centroid's x is 3 / (3 · 2) = 0.5.
        for (int i = 0; i < p.m_count; ++i)
        {
            const b2Vec2& a = p.m_vertices[i];
            const b2Vec2& b = p.m_vertices[(i + 1) % p.m_count];
            double cross = double(a.x) * b.y - double(b.x) * a.y;
            cx += (double(a.x) + b.x) * cross;
            cy += (double(a.y) + b.y) * cross;
        }
        EXPECT_NEAR(p.m_centroid.x, cx / (3.0 * area), 1e-4);
        EXPECT_NEAR(p.m_centroid.y, cy / (3.0 * area), 1e-4);

        // Mass and the second moment about the origin from the shoelace
        // integrals over the polygon (density 1).
        double inertia = 0.0;
        for (int i = 0; i < p.m_count; ++i)
        {
            const b2Vec2& a = p.m_vertices[i];
            const b2Vec2& b = p.m_vertices[(i + 1) % p.m_count];
            double cross = double(a.x) * b.y - double(b.x) * a.y;
            inertia += cross * (double(a.x) * a.x + double(a.x) * b.x + double(b.x) * b.x + double(a.y) * a.y +
                                double(a.y) * b.y + double(b.y) * b.y);
        }
        // For the same unit square the edges sum to 8, and 8 / 12 = 2/3 is the second moment about
        // the corner at the origin, 1/3 from x² and 1/3 from y².
        inertia /= 12.0;
        b2MassData md;
        p.ComputeMass(&md, 1.0f);
        EXPECT_NEAR(md.mass, 0.5 * area, 1e-4);
        // The tolerance is relative for an inertia above 1 and absolute below it, because a large
        // polygon far from the origin loses more to float rounding than a small one.
        EXPECT_NEAR(md.I, inertia, 1e-3 * std::max(1.0, inertia));
        EXPECT_NEAR(md.center.x, cx / (3.0 * area), 1e-4);
    }
}

TEST(Physics2DShapeMassTest, ClosedFormMasses)
{
    b2CircleShape circle;
    circle.m_radius = 1.0f;
    circle.m_p.Set(2.0f, 0.0f);
    b2MassData md;
    circle.ComputeMass(&md, 1.0f);
    EXPECT_NEAR(md.mass, kPi, 1e-6);
    EXPECT_NEAR(md.I, kPi * 4.5, 1e-5);
    ExpectVec(md.center, 2, 0);

    b2CapsuleShape capsule;
    capsule.Set(0.5f, b2Vec2(0, -1), b2Vec2(0, 1));
    capsule.ComputeMass(&md, 1.0f);
    // The two end caps make one full circle of radius 0.5, area π/4, and the middle is a 1 x 2
    // rectangle.
    EXPECT_NEAR(md.area, kPi / 4 + 2, 1e-6);
    EXPECT_NEAR(md.mass, kPi / 4 + 2, 1e-6);
    ExpectVec(md.center, 0, 0);

    // A 2 x 1 box turned by 0.3 about its centre (3, 1), density 2: mass 4,
    // I = m·(w² + h²)/12 + m·|c|² about the body origin.
    b2PolygonShape box;
    box.SetAsBox(1.0f, 0.5f, b2Vec2(3, 1), 0.3f);
    box.ComputeMass(&md, 2.0f);
    EXPECT_NEAR(md.area, 2.0, 1e-5);
    EXPECT_NEAR(md.mass, 4.0, 1e-5);
    ExpectVec(md.center, 3, 1, 1e-5);
    // The turn by 0.3 does not enter the sum, as a second moment about a point does not change
    // when the box turns about its own centre. The terms are 20/12 and 4·10, about 41.67 together.
    EXPECT_NEAR(md.I, 4.0 * (4.0 + 1.0) / 12.0 + 4.0 * 10.0, 1e-4);

    // The right triangle (0,0), (3,0), (0,3): area 4.5, centroid (1, 1),
    // I about the origin = density·(a⁴/6) for legs a (∫∫ x² + y²).
    const b2Vec2 triangle[] = {{0, 0}, {3, 0}, {0, 3}};
    b2PolygonShape tri;
    tri.Set(triangle, 3);
    tri.ComputeMass(&md, 1.0f);
    EXPECT_NEAR(md.area, 4.5, 1e-5);
    ExpectVec(md.center, 1, 1, 1e-5);
    EXPECT_NEAR(md.I, 81.0 / 6.0, 1e-4);

    // A segment polygon has no area, hence no mass (and no division by it).
    b2PolygonShape segment;
    segment.SetAsSegment(b2Vec2(0, 0), b2Vec2(2, 2));
    // A segment polygon has two vertices, so its two edges run over the same line in opposite
    // directions and their normals are opposite too.
    ExpectVec(segment.m_normals[0], std::sqrt(0.5), -std::sqrt(0.5));
    ExpectVec(segment.m_normals[1], -std::sqrt(0.5), std::sqrt(0.5));
    segment.ComputeMass(&md, 5.0f);
    EXPECT_EQ(md.mass, 0.0f);
    EXPECT_EQ(md.I, 0.0f);
    ExpectVec(md.center, 1, 1);

    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(2, 2));
    edge.ComputeMass(&md, 5.0f);
    EXPECT_EQ(md.mass, 0.0f);
    EXPECT_EQ(md.I, 0.0f);
    ExpectVec(md.center, 1, 1);

    b2ChainShape chain;
    const b2Vec2 points[] = {{0, 0}, {1, 0}, {1, 1}};
    chain.CreateLoop(points, 3);
    chain.ComputeMass(&md, 5.0f);
    EXPECT_EQ(md.mass, 0.0f);
    EXPECT_EQ(md.area, 0.0f);
    // Unlike an edge, which reports its midpoint, a chain reports the origin as its centre.
    ExpectVec(md.center, 0, 0);
}

TEST(Physics2DShapeMassTest, ABoxTooThinForAFiniteReciprocalAreaHasNoMass)
{
    // Half-extents about the origin (an offset would round them away) whose
    // area 4 hx hy is below 1 / FLT_MAX: like a segment, no mass, centred
    // on its vertices, and every number finite. Ten times thicker the box
    // weighs its area.
    struct Case
    {
        float hx, hy;
        bool weighs;
    } cases[] = {{1e-40f, 1.0f, false}, {1.0f, 1e-44f, false}, {1e-20f, 1e-20f, false}, {1e-19f, 1e-19f, true}};
    // 1 / FLT_MAX is about 2.9e-39. The first and third boxes have area 4e-40 and the second
    // 4e-44, all below it; the last has 4e-38 and weighs 3 · 4e-38 = 1.2e-37.
    for (const Case& c : cases)
    {
        b2PolygonShape box;
        box.SetAsBox(c.hx, c.hy);
        b2MassData md;
        box.ComputeMass(&md, 3.0f);
        SCOPED_TRACE(testing::Message() << c.hx << " x " << c.hy);
        EXPECT_TRUE(std::isfinite(md.mass) && std::isfinite(md.I) && std::isfinite(md.area));
        ExpectVec(md.center, 0, 0);
        // The tolerance scales with the mass because a fixed one, such as 1e-6, would accept zero
        // in place of 1.2e-37.
        if (c.weighs)
            EXPECT_NEAR(md.mass, 3.0f * 4.0f * c.hx * c.hy, 1e-6 * md.mass);
        else
        {
            EXPECT_EQ(md.mass, 0.0f);
            EXPECT_EQ(md.I, 0.0f);
            EXPECT_EQ(md.area, 0.0f);
        }
    }
}

TEST(Physics2DShapePointTest, InsideRulesPerKind)
{
    // This pose takes a local point (x, y) to the world point (10 - y, x). The shapes below are
    // set in local coordinates while the points tested are in world coordinates.
    b2Transform xf(b2Vec2(10, 0), b2Rot(0.5f * b2_pi));
    b2EdgeShape edge;
    edge.Set(b2Vec2(-1, 0), b2Vec2(1, 0));
    // The world point (10, 0) is the middle of the edge. An edge encloses no area, so even a point
    // on it is not inside.
    EXPECT_FALSE(edge.TestPoint(xf, b2Vec2(10, 0)));

    // Unit box turned a quarter about (10, 0) with radius 0.5: the rounded
    // margin does not count.
    b2PolygonShape box;
    box.SetAsBox(1.0f, 1.0f);
    box.m_radius = 0.5f;
    // In local coordinates this is (0.9, -0.9), within the core box. The next point is (0, -1.2),
    // 0.2 past a face: the radius of 0.5 would cover it if it counted.
    EXPECT_TRUE(box.TestPoint(xf, b2Vec2(10.9f, 0.9f)));
    EXPECT_FALSE(box.TestPoint(xf, b2Vec2(11.2f, 0.0f)));

    b2CapsuleShape capsule;
    capsule.Set(0.5f, 2.0f);                                 // local y axis, turned onto the world -x axis
    EXPECT_TRUE(capsule.TestPoint(xf, b2Vec2(8.6f, 0.0f)));  // 0.4 beyond the end point (9, 0)
    EXPECT_FALSE(capsule.TestPoint(xf, b2Vec2(8.4f, 0.0f))); // 0.6 beyond
    EXPECT_TRUE(capsule.TestPoint(xf, b2Vec2(10.5f, 0.45f)));
    EXPECT_FALSE(capsule.TestPoint(xf, b2Vec2(10.0f, 0.55f)));

    b2CircleShape circle;
    circle.m_radius = 2.0f;
    circle.m_p.Set(1, 0); // world (10, 1)
    // The point is exactly 2 from the centre, on the rim, which counts as inside; the next one is
    // 2.01 away.
    EXPECT_TRUE(circle.TestPoint(xf, b2Vec2(10, 3)));
    EXPECT_FALSE(circle.TestPoint(xf, b2Vec2(10, 3.01f)));
}

TEST(Physics2DShapeTest, PolygonRadiusIsTakenAtConstructionAndComparedAtUse)
{
    const b2Vec2 points[] = {{0, 0}, {2, 0}, {2, 2}};
    b2Transform identity;
    b2ChainShape thin;
    thin.CreateChain(points, 3);
    // The radius equals polygonRadius here, which makes the chain thin: no point is inside it, not
    // even one on a segment, and its bounds stay unwidened although includeRadius is true. Child 1
    // runs from (2, 0) to (2, 2), so its box has no width.
    EXPECT_EQ(thin.m_radius, 0.01f);
    EXPECT_FALSE(thin.TestPoint(identity, b2Vec2(1, 0)));
    b2AABB box;
    thin.ComputeAABB(&box, identity, 1, true);
    ExpectVec(box.lowerBound, 2, 0);
    ExpectVec(box.upperBound, 2, 2);

    PolygonRadiusScope scope(0.1f);
    b2PolygonShape polygon;
    b2CapsuleShape capsule;
    b2EdgeShape edge;
    b2CircleShape circle;
    EXPECT_EQ(polygon.m_radius, 0.1f);
    EXPECT_EQ(capsule.m_radius, 0.1f);
    EXPECT_EQ(edge.m_radius, 0.1f);
    // A circle takes no default from the setting, so its radius has to be set before use.
    EXPECT_EQ(circle.m_radius, 0.0f);
    EXPECT_EQ(thin.m_radius, 0.01f);

    b2ChainShape thick;
    thick.CreateChain(points, 3);
    thick.m_radius = 0.2f;
    // Widened by the full radius once it exceeds polygonRadius.
    thick.ComputeAABB(&box, identity, 0, false);
    ExpectVec(box.lowerBound, -0.2, -0.2);
    ExpectVec(box.upperBound, 2.2, 0.2);
    // The point test covers the whole chain. This point lies 0.19 from the first segment and the
    // next one 0.19 from the second; (1, 0.5) is 0.5 and 1 away from them and so outside both.
    EXPECT_TRUE(thick.TestPoint(identity, b2Vec2(1.0f, -0.19f)));
    EXPECT_TRUE(thick.TestPoint(identity, b2Vec2(2.19f, 1.0f)));
    EXPECT_FALSE(thick.TestPoint(identity, b2Vec2(1.0f, -0.21f)));
    EXPECT_FALSE(thick.TestPoint(identity, b2Vec2(1.0f, 0.5f)));
    // At 0.1, equal to polygonRadius now, the chain is thin again.
    thick.m_radius = 0.1f;
    EXPECT_FALSE(thick.TestPoint(identity, b2Vec2(1.0f, 0.0f)));
}

TEST(Physics2DShapeTest, BoundsHonourIncludeRadiusOnlyForEdgesAndPolygons)
{
    b2Transform xf(b2Vec2(1, 2), b2Rot(0.25f * b2_pi));
    const float h = static_cast<float>(std::sqrt(0.5));
    b2PolygonShape box;
    box.SetAsBox(0.5f, 0.5f); // corners at distance √0.5 along the axes once turned
    b2AABB aabb;
    box.ComputeAABB(&aabb, xf, 0, false);
    ExpectVec(aabb.lowerBound, 1 - h, 2 - h);
    ExpectVec(aabb.upperBound, 1 + h, 2 + h);
    box.ComputeAABB(&aabb, xf, 0, true);
    ExpectVec(aabb.lowerBound, 1 - h - 0.01, 2 - h - 0.01);

    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 0), b2Vec2(1, 0));
    edge.ComputeAABB(&aabb, b2Transform(), 0, false);
    ExpectVec(aabb.lowerBound, 0, 0);
    edge.ComputeAABB(&aabb, b2Transform(), 0, true);
    ExpectVec(aabb.lowerBound, -0.01, -0.01);

    b2CapsuleShape capsule;
    // The 2 is the distance between the end points, not the full height, so the bounds reach 1 +
    // 0.5 = 1.5 along y. The radius is included even when includeRadius is false.
    capsule.Set(0.5f, 2.0f);
    capsule.ComputeAABB(&aabb, b2Transform(), 0, false);
    ExpectVec(aabb.lowerBound, -0.5, -1.5);
    ExpectVec(aabb.upperBound, 0.5, 1.5);
}

TEST(Physics2DShapeTest, ClonesCopyEveryFieldWhateverPolygonRadiusIsNow)
{
    b2CircleShape circle;
    circle.m_radius = 0.7f;
    circle.m_p.Set(1, 2);
    b2EdgeShape edge;
    edge.Set(b2Vec2(0, 1), b2Vec2(2, 3));
    edge.m_vertex0.Set(-1, 0);
    edge.m_hasVertex0 = true;
    b2CapsuleShape capsule;
    capsule.Set(0.3f, 2.0f, b2Vec2(1, 1), 0.5f * b2_pi);

    // A clone is built under another polygonRadius: the copied radius holds.
    PolygonRadiusScope scope(0.5f);
    b2BlockAllocator allocator;
    const b2Shape* originals[] = {&circle, &edge, &capsule};
    // The sizes must stand in the same order as the originals, because Free is told the size of
    // the block it gets back.
    const int32_t sizes[] = {sizeof(b2CircleShape), sizeof(b2EdgeShape), sizeof(b2CapsuleShape)};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        b2Shape* clone = originals[i]->Clone(&allocator);
        EXPECT_EQ(clone->GetType(), originals[i]->GetType());
        EXPECT_EQ(clone->m_radius, originals[i]->m_radius);
        b2AABB a, b;
        // Comparing bounds covers the geometry of all three kinds without casting. Exact equality
        // is right here, as both boxes come from the same arithmetic on the same values.
        originals[i]->ComputeAABB(&a, b2Transform(), 0, true);
        clone->ComputeAABB(&b, b2Transform(), 0, true);
        EXPECT_EQ(a.lowerBound, b.lowerBound);
        EXPECT_EQ(a.upperBound, b.upperBound);
        // The clone lives in memory from the block allocator, so it is destroyed in two steps: the
        // destructor by hand, then the block back with the size of the concrete type. A plain
        // delete would hand the block to the wrong heap.
        clone->~b2Shape();
        allocator.Free(clone, sizes[i]);
    }
    auto* edgeClone = static_cast<b2EdgeShape*>(edge.Clone(&allocator));
    EXPECT_TRUE(edgeClone->m_hasVertex0);
    ExpectVec(edgeClone->m_vertex0, -1, 0);
    // The capsule turned a quarter about (1, 1): from (2, 1) to (0, 1).
    auto* capsuleClone = static_cast<b2CapsuleShape*>(capsule.Clone(&allocator));
    // Before the turn the first end point is (0, -1) from the centre. A quarter turn makes it (1,
    // 0), and adding (1, 1) gives (2, 1).
    ExpectVec(capsuleClone->m_point1, 2, 1);
    ExpectVec(capsuleClone->m_point2, 0, 1);
}

TEST(Physics2DChainTest, ChildEdgesNeighboursAndRebuilding)
{
    // The count is compared again after the inner block closes, once the chains have been
    // destroyed and have released their vertex arrays.
    int64_t before = b2GetLiveAllocationCount();
    {
        const b2Vec2 points[] = {{0, 0}, {1, 0}, {2, 1}, {3, 1}};
        b2ChainShape open;
        open.CreateChain(points, 4);
        // The open chain gets a neighbour before its first vertex but none after its last, so
        // child 0 must report both neighbours and child 2 only the one before it.
        open.m_prevVertex.Set(-1, 0);
        open.m_hasPrevVertex = true;
        EXPECT_EQ(open.GetChildCount(), 3);
        b2EdgeShape edge;
        open.GetChildEdge(&edge, 0);
        EXPECT_EQ(edge.GetType(), b2Shape::e_edge);
        ExpectVec(edge.m_vertex0, -1, 0);
        EXPECT_TRUE(edge.m_hasVertex0);
        ExpectVec(edge.m_vertex3, 2, 1);
        EXPECT_TRUE(edge.m_hasVertex3);
        open.GetChildEdge(&edge, 2);
        EXPECT_FALSE(edge.m_hasVertex3);
        ExpectVec(edge.m_vertex0, 1, 0);

        b2ChainShape loop;
        loop.CreateLoop(points, 4);
        // A loop stores its first point again at the end, so 4 points become 5 vertices and 4
        // children. The neighbour before the first vertex is then (3, 1), the last distinct point.
        EXPECT_EQ(loop.m_count, 5);
        EXPECT_EQ(loop.GetChildCount(), 4);
        ExpectVec(loop.m_prevVertex, 3, 1);
        // Child 3 is the closing edge back to (0, 0). Its following neighbour is (1, 0), the
        // second point, because the first is already the edge's own end.
        loop.GetChildEdge(&edge, 3);
        ExpectVec(edge.m_vertex1, 3, 1);
        ExpectVec(edge.m_vertex2, 0, 0);
        ExpectVec(edge.m_vertex3, 1, 0);
        EXPECT_TRUE(edge.m_hasVertex3);

        // Too short: unchanged, never a chain of no children.
        loop.CreateLoop(points, 2);
        EXPECT_EQ(loop.m_count, 5);
        open.CreateChain(points, 1);
        EXPECT_EQ(open.GetChildCount(), 3);

        // Rebuilding frees the old array; a clone owns its own.
        EXPECT_EQ(b2GetLiveAllocationCount(), before + 2);
        open.CreateChain(points, 2);
        EXPECT_EQ(open.GetChildCount(), 1);
        EXPECT_EQ(b2GetLiveAllocationCount(), before + 2);

        b2BlockAllocator allocator;
        b2Shape* clone = loop.Clone(&allocator);
        auto* chainClone = static_cast<b2ChainShape*>(clone);
        EXPECT_NE(chainClone->m_vertices, loop.m_vertices);
        EXPECT_EQ(chainClone->m_count, 5);
        EXPECT_TRUE(chainClone->m_hasNextVertex);
        ExpectVec(chainClone->m_vertices[4], 0, 0);
        // The destructor releases the clone's own vertex array, which Free knows nothing about;
        // without this call the final count would be one too high.
        clone->~b2Shape();
        allocator.Free(clone, sizeof(b2ChainShape));

        b2PolygonShape rounded;
        rounded.SetAsBox(2.0f, 1.0f);
        rounded.m_radius = 0.3f;
        auto* polygonClone = static_cast<b2PolygonShape*>(rounded.Clone(&allocator));
        EXPECT_EQ(polygonClone->m_radius, 0.3f);
        EXPECT_EQ(polygonClone->m_count, 4);
        ExpectVec(polygonClone->m_vertices[2], 2, 1);
    }
    EXPECT_EQ(b2GetLiveAllocationCount(), before);
}
} // namespace
} // namespace orvex
