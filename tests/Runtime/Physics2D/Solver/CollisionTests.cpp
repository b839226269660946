#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "Runtime/Physics2D/Solver/Collision.h"
#include "tests/Runtime/Physics2D/Solver/ShapeTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// Distance between two segments, in double: the least of the four
// point-to-segment distances (the segments do not cross in these scenes).
double PointSegment(double px, double py, double ax, double ay, double bx, double by)
{
    double ex = bx - ax, ey = by - ay;
    double t = std::clamp(((px - ax) * ex + (py - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0);
    return std::hypot(px - (ax + t * ex), py - (ay + t * ey));
}

TEST(Physics2DManifolds, CirclesTouchWithinTheSummedRadii)
{
    struct Case
    {
        float distance;
        bool touching;
    };
    const Case cases[] = {{0.5f, true}, {1.49f, true}, {1.51f, false}, {3.0f, false}};
    b2CircleShape a = Circle(1.0f, b2Vec2(0.25f, 0.0f));
    b2CircleShape b = Circle(0.5f, b2Vec2(0.0f, -0.5f));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.distance);
        // A's centre ends at (0, 0) in the world, B's at (distance·cos 30°, distance·sin 30°).
        const float angle = 0.5235988f;
        b2Transform xfA = Pose(-0.25f, 0.0f);
        b2Transform xfB = Pose(c.distance * std::cos(angle), c.distance * std::sin(angle) + 0.5f);
        b2Manifold m;
        b2CollideCircles(&m, &a, xfA, &b, xfB);
        ASSERT_EQ(m.pointCount, c.touching ? 1 : 0);
        if (!c.touching)
            continue;
        EXPECT_EQ(m.type, b2Manifold::e_circles);
        EXPECT_EQ(m.points[0].id.Key(), 0u);
        b2WorldManifold wm;
        wm.Initialize(&m, xfA, a.m_radius, xfB, b.m_radius);
        EXPECT_NEAR(wm.normal.x, std::cos(angle), 1e-5);
        EXPECT_NEAR(wm.normal.y, std::sin(angle), 1e-5);
        EXPECT_NEAR(wm.separations[0], c.distance - 1.5f, 1e-5);
        // Midway between the two surfaces along the normal.
        double mid = 0.5 * (1.0 + c.distance - 0.5);
        EXPECT_NEAR(wm.points[0].x, mid * std::cos(angle), 1e-5);
        EXPECT_NEAR(wm.points[0].y, mid * std::sin(angle), 1e-5);
    }
}

TEST(Physics2DManifolds, CoincidentCircleCentresGiveTheFixedNormal)
{
    b2CircleShape a = Circle(0.5f), b = Circle(0.25f);
    b2Manifold m;
    b2CollideCircles(&m, &a, Pose(2.0f, 3.0f), &b, Pose(2.0f, 3.0f));
    ASSERT_EQ(m.pointCount, 1);
    b2WorldManifold wm;
    wm.Initialize(&m, Pose(2.0f, 3.0f), 0.5f, Pose(2.0f, 3.0f), 0.25f);
    EXPECT_EQ(wm.normal, b2Vec2(1.0f, 0.0f));
    EXPECT_FLOAT_EQ(wm.separations[0], -0.75f);
    EXPECT_FLOAT_EQ(wm.points[0].x, 2.125f);
}

TEST(Physics2DManifolds, PolygonAndCircleRegions)
{
    // Unit box (half-extent 1, radius 0.01) at the origin, rotated by 90° so
    // the frames differ; circles of radius 0.5.
    b2PolygonShape box = Box(1.0f, 1.0f);
    b2CircleShape circle = Circle(0.5f);
    b2Transform xfA = Pose(0.0f, 0.0f, 1.5707964f);
    struct Case
    {
        const char* name;
        b2Vec2 centre;
        int32_t points;
        double separation; // world separation from the closed form
    };
    const Case cases[] = {
        {"face region", b2Vec2(1.3f, 0.2f), 1, 0.3 - 0.51},
        {"vertex region", b2Vec2(1.3f, 1.4f), 1, 0.5 - 0.51},
        {"out of the vertex's reach", b2Vec2(1.4f, 1.4f), 0, 0.0},
        {"out of the face's reach", b2Vec2(0.0f, -1.52f), 0, 0.0},
        {"centre inside", b2Vec2(0.2f, 0.7f), 1, -0.3 - 0.51},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2Transform xfB = Pose(c.centre.x, c.centre.y);
        b2Manifold m;
        b2CollidePolygonAndCircle(&m, &box, xfA, &circle, xfB);
        ASSERT_EQ(m.pointCount, c.points);
        if (c.points == 0)
            continue;
        EXPECT_EQ(m.type, b2Manifold::e_faceA);
        b2WorldManifold wm;
        wm.Initialize(&m, xfA, box.m_radius, xfB, circle.m_radius);
        EXPECT_NEAR(wm.separations[0], c.separation, 1e-5);
    }

    // Centre inside: the face of greatest separation (world +y, here the
    // box's -x face after the 90° turn) and that face's midpoint.
    b2Manifold m;
    b2CollidePolygonAndCircle(&m, &box, xfA, &circle, Pose(0.2f, 0.7f));
    b2Vec2 n = b2Mul(xfA.q, m.localNormal);
    EXPECT_NEAR(n.x, 0.0f, 1e-6);
    EXPECT_NEAR(n.y, 1.0f, 1e-6);
    b2Vec2 p = b2Mul(xfA, m.localPoint);
    EXPECT_NEAR(p.x, 0.0f, 1e-6);
    EXPECT_NEAR(p.y, 1.0f, 1e-6);
}

TEST(Physics2DManifolds, BoxesSideBySideTouchWithinTheirRadii)
{
    b2PolygonShape a = Box(1.0f, 1.0f), b = Box(1.0f, 1.0f);
    b2Manifold m;
    b2CollidePolygons(&m, &a, Pose(0.0f, 0.0f), &b, Pose(2.03f, 0.0f));
    EXPECT_EQ(m.pointCount, 0);

    b2CollidePolygons(&m, &a, Pose(0.0f, 0.0f), &b, Pose(2.015f, 0.0f));
    ASSERT_EQ(m.pointCount, 2);
    // Equal separations on both sides: A keeps the reference face.
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    b2WorldManifold wm;
    wm.Initialize(&m, Pose(0.0f, 0.0f), 0.01f, Pose(2.015f, 0.0f), 0.01f);
    EXPECT_NEAR(wm.normal.x, 1.0f, 1e-6);
    float ys[2];
    for (int i = 0; i < 2; ++i)
    {
        // Core gap 0.015 less the two radii; the point midway between the
        // surfaces at x = 1.01 and x = 1.005.
        EXPECT_NEAR(wm.separations[i], -0.005f, 1e-5);
        EXPECT_NEAR(wm.points[i].x, 1.0075f, 1e-5);
        ys[i] = wm.points[i].y;
    }
    EXPECT_NEAR(std::min(ys[0], ys[1]), -1.0f, 1e-5);
    EXPECT_NEAR(std::max(ys[0], ys[1]), 1.0f, 1e-5);
    EXPECT_NE(m.points[0].id.Key(), m.points[1].id.Key());
}

TEST(Physics2DManifolds, AFlippedContactKeepsItsFeatureKeys)
{
    // A diamond's corner pressed 0.1 into the top face of a wide box: the
    // box's face is the reference whichever shape is A.
    b2PolygonShape diamond = Box(0.5f, 0.5f), ground = Box(3.0f, 0.5f);
    const float h = 0.5f * std::sqrt(2.0f);
    b2Transform xfDiamond = Pose(0.3f, 0.5f + h - 0.1f, 0.7853982f);
    b2Transform xfGround = Pose(0.0f, 0.0f);

    b2Manifold flipped, direct;
    b2CollidePolygons(&flipped, &diamond, xfDiamond, &ground, xfGround);
    b2CollidePolygons(&direct, &ground, xfGround, &diamond, xfDiamond);
    ASSERT_EQ(flipped.type, b2Manifold::e_faceB);
    ASSERT_EQ(direct.type, b2Manifold::e_faceA);
    ASSERT_EQ(flipped.pointCount, direct.pointCount);
    ASSERT_GE(flipped.pointCount, 1);

    b2WorldManifold wf, wd;
    wf.Initialize(&flipped, xfDiamond, 0.01f, xfGround, 0.01f);
    wd.Initialize(&direct, xfGround, 0.01f, xfDiamond, 0.01f);
    // From A to B: down from the diamond, up from the ground.
    EXPECT_NEAR(wf.normal.y, -1.0f, 1e-6);
    EXPECT_NEAR(wd.normal.y, 1.0f, 1e-6);
    for (int32_t i = 0; i < flipped.pointCount; ++i)
    {
        // Penetration 0.1 plus the two radii, measured from A's surface.
        EXPECT_NEAR(wf.separations[i], -0.12f, 1e-5);
        EXPECT_NEAR(wd.separations[i], -0.12f, 1e-5);
        EXPECT_NEAR(wf.points[i].x, wd.points[i].x, 1e-6);
        EXPECT_NEAR(wf.points[i].y, wd.points[i].y, 1e-6);
        const b2ContactFeature f = flipped.points[i].id.cf, d = direct.points[i].id.cf;
        EXPECT_EQ(f.indexA, d.indexB);
        EXPECT_EQ(f.indexB, d.indexA);
        EXPECT_EQ(f.typeA, d.typeB);
        EXPECT_EQ(f.typeB, d.typeA);
    }
}

TEST(Physics2DManifolds, ClipSegmentToLine)
{
    b2ClipVertex in[2];
    in[0].v = b2Vec2(-1.0f, 0.0f);
    in[0].id.cf = {3, 4, b2ContactFeature::e_face, b2ContactFeature::e_vertex};
    in[1].v = b2Vec2(3.0f, 0.0f);
    in[1].id.cf = {3, 5, b2ContactFeature::e_face, b2ContactFeature::e_vertex};
    const b2Vec2 normal(1.0f, 0.0f);
    struct Case
    {
        float offset;
        int32_t count;
    };
    const Case cases[] = {{5.0f, 2}, {1.0f, 2}, {-2.0f, 0}, {3.0f, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.offset);
        b2ClipVertex out[2];
        ASSERT_EQ(b2ClipSegmentToLine(out, in, normal, c.offset, 7), c.count);
        if (c.offset == 1.0f)
        {
            EXPECT_EQ(out[0].id.Key(), in[0].id.Key());
            EXPECT_FLOAT_EQ(out[1].v.x, 1.0f);
            EXPECT_EQ(out[1].id.cf.indexA, 7);
            EXPECT_EQ(out[1].id.cf.indexB, 4);
            EXPECT_EQ(out[1].id.cf.typeA, b2ContactFeature::e_vertex);
            EXPECT_EQ(out[1].id.cf.typeB, b2ContactFeature::e_face);
        }
    }
}

TEST(Physics2DManifolds, ContactKeyIsTheFourFeatureBytes)
{
    b2ContactID id;
    id.cf = {1, 2, 1, 0};
    b2ContactID copy;
    copy.SetKey(id.Key());
    EXPECT_EQ(copy.cf.indexA, 1);
    EXPECT_EQ(copy.cf.indexB, 2);
    EXPECT_EQ(copy.cf.typeA, 1);
    EXPECT_EQ(copy.cf.typeB, 0);
    b2ContactID other = id;
    other.cf.typeB = 1;
    EXPECT_NE(other.Key(), id.Key());
}

// Random rounded segments (capsule cores): where the sharp routine keeps
// points both routines agree, and a touching pair the rounded routine finds
// is never missed by it: whenever the true distance between the two
// segments (brute force, double) is clearly within the summed radii, it
// reports a contact. A vertex-pair fallback is never farther apart than the
// summed radii nor nearer than the true distance.
TEST(Physics2DManifolds, RoundedPolygonsAgreeWithTheTrueDistance)
{
    std::mt19937 rng(127);
    std::uniform_real_distribution<float> pos(-1.5f, 1.5f), ang(-3.14159f, 3.14159f);
    int separated = 0;
    for (int n = 0; n < 20000; ++n)
    {
        const float radius = 0.25f;
        b2PolygonShape a, b;
        a.SetAsSegment(b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f));
        b.SetAsSegment(b2Vec2(-0.5f, 0.0f), b2Vec2(0.5f, 0.0f));
        a.m_radius = b.m_radius = radius;
        b2Transform xfA = Pose(0.0f, 0.0f, ang(rng));
        b2Transform xfB = Pose(pos(rng), pos(rng), ang(rng));

        b2Manifold sharp, rounded;
        b2CollidePolygons(&sharp, &a, xfA, &b, xfB);
        b2CollideRoundedPolygons(&rounded, &a, xfA, &b, xfB);
        if (sharp.pointCount > 0)
        {
            // With points to keep both routines agree.
            ASSERT_EQ(rounded.pointCount, sharp.pointCount);
            ASSERT_EQ(rounded.type, sharp.type);
            continue;
        }
        b2Vec2 a0 = b2Mul(xfA, a.m_vertices[0]), a1 = b2Mul(xfA, a.m_vertices[1]);
        b2Vec2 b0 = b2Mul(xfB, b.m_vertices[0]), b1 = b2Mul(xfB, b.m_vertices[1]);
        double d = std::min(
            {PointSegment(a0.x, a0.y, b0.x, b0.y, b1.x, b1.y), PointSegment(a1.x, a1.y, b0.x, b0.y, b1.x, b1.y),
             PointSegment(b0.x, b0.y, a0.x, a0.y, a1.x, a1.y), PointSegment(b1.x, b1.y, a0.x, a0.y, a1.x, a1.y)});
        if (rounded.pointCount == 0)
        {
            ++separated;
            EXPECT_GT(d, 2.0 * radius - 1e-4);
            continue;
        }
        ASSERT_EQ(rounded.type, b2Manifold::e_circles);
        ASSERT_EQ(rounded.pointCount, 1);
        b2Vec2 pA = b2Mul(xfA, rounded.localPoint), pB = b2Mul(xfB, rounded.points[0].localPoint);
        double gap = std::hypot(double(pB.x) - pA.x, double(pB.y) - pA.y);
        EXPECT_LE(gap, 2.0 * radius + 1e-5);
        EXPECT_GE(gap, d - 1e-5);

        b2WorldManifold wm;
        wm.Initialize(&rounded, xfA, radius, xfB, radius);
        EXPECT_NEAR(wm.separations[0], gap - 2.0 * radius, 1e-5);
    }
    EXPECT_GT(separated, 0);
}
} // namespace
} // namespace orvex
