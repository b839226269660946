#include <gtest/gtest.h>

#include "Runtime/Physics2D/Solver/Collision.h"
#include "tests/Runtime/Physics2D/Solver/ShapeTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

b2EdgeShape Connected(b2Vec2 v0, b2Vec2 v1, b2Vec2 v2, b2Vec2 v3)
{
    b2EdgeShape e = Edge(v1, v2);
    e.m_vertex0 = v0;
    e.m_vertex3 = v3;
    e.m_hasVertex0 = e.m_hasVertex3 = true;
    return e;
}

TEST(EdgeCollisionTest, CirclePastASharedVertexTouchesOnlyTheNextSegment)
{
    // Two collinear segments meeting at the origin; the circle's centre is
    // just past the joint, over the second one.
    b2CircleShape circle = Circle(0.5f);
    b2Transform at = Pose(0.1f, 0.4f);
    b2EdgeShape first = Connected(b2Vec2(-4, 0), b2Vec2(-2, 0), b2Vec2(0, 0), b2Vec2(2, 0));
    b2EdgeShape second = Connected(b2Vec2(-2, 0), b2Vec2(0, 0), b2Vec2(2, 0), b2Vec2(4, 0));

    b2Manifold m;
    b2CollideEdgeAndCircle(&m, &first, Pose(0, 0), &circle, at);
    EXPECT_EQ(m.pointCount, 0);

    b2CollideEdgeAndCircle(&m, &second, Pose(0, 0), &circle, at);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_FLOAT_EQ(m.localNormal.x, 0.0f);
    EXPECT_FLOAT_EQ(m.localNormal.y, 1.0f);
    EXPECT_EQ(m.points[0].id.cf.typeA, b2ContactFeature::e_face);
    EXPECT_EQ(m.points[0].id.cf.typeB, b2ContactFeature::e_vertex);

    // Without the neighbour the first segment's end vertex would catch it.
    b2EdgeShape lone = Edge(b2Vec2(-2, 0), b2Vec2(0, 0));
    b2CollideEdgeAndCircle(&m, &lone, Pose(0, 0), &circle, at);
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_circles);
}

TEST(EdgeCollisionTest, OpenEndsGiveVertexContacts)
{
    b2EdgeShape edge = Edge(b2Vec2(0, 0), b2Vec2(2, 0));
    b2CircleShape circle = Circle(0.5f);
    struct Case
    {
        float x;
        int index;
        b2Vec2 vertex;
    } cases[] = {{-0.3f, 0, b2Vec2(0, 0)}, {2.3f, 1, b2Vec2(2, 0)}};
    for (const Case& c : cases)
    {
        b2Manifold m;
        b2CollideEdgeAndCircle(&m, &edge, Pose(0, 0), &circle, Pose(c.x, 0.1f));
        ASSERT_EQ(m.pointCount, 1) << c.x;
        EXPECT_EQ(m.type, b2Manifold::e_circles);
        EXPECT_EQ(m.points[0].id.cf.indexA, c.index);
        EXPECT_EQ(m.points[0].id.cf.typeA, b2ContactFeature::e_vertex);
        EXPECT_EQ(m.localPoint, c.vertex);
    }
    // Beyond the summed radii (0.51) nothing.
    b2Manifold m;
    b2CollideEdgeAndCircle(&m, &edge, Pose(0, 0), &circle, Pose(-0.52f, 0.0f));
    EXPECT_EQ(m.pointCount, 0);
}

TEST(EdgeCollisionTest, ABoxOverTheJointKeepsTheEdgeNormal)
{
    // The run goes right to left so that its normal is +y. The box rests
    // mostly on the previous segment, 0.1 deep, and reaches 0.02 past the
    // joint: its left face separates less than the edge, but that face's
    // normal lies outside the admissible range.
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Transform at = Pose(0.48f, 0.4f);
    b2EdgeShape connected = Connected(b2Vec2(2, 0), b2Vec2(0, 0), b2Vec2(-2, 0), b2Vec2(-4, 0));
    b2Manifold m;
    b2CollideEdgeAndPolygon(&m, &connected, Pose(0, 0), &box, at);
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_FLOAT_EQ(m.localNormal.y, 1.0f);

    // The same segment alone catches on the face.
    b2EdgeShape lone = Edge(b2Vec2(0, 0), b2Vec2(-2, 0));
    b2CollideEdgeAndPolygon(&m, &lone, Pose(0, 0), &box, at);
    ASSERT_GT(m.pointCount, 0);
    EXPECT_EQ(m.type, b2Manifold::e_faceB);
}

TEST(EdgeCollisionTest, APolygonBehindALoneEdgeUsesTheReversedFace)
{
    // The edge's own normal is -y; the box lies above it, hanging past the
    // end at x = 2.
    b2EdgeShape edge = Edge(b2Vec2(0, 0), b2Vec2(2, 0));
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Manifold m;
    b2CollideEdgeAndPolygon(&m, &edge, Pose(0, 0), &box, Pose(2.2f, 0.4f));
    ASSERT_EQ(m.pointCount, 2);
    EXPECT_EQ(m.type, b2Manifold::e_faceA);
    EXPECT_EQ(m.localNormal, b2Vec2(0, 1));
    EXPECT_EQ(m.localPoint, b2Vec2(2, 0));
    // The point clipped at the reference face's first side carries i1 = 1.
    int clipped = 0;
    for (int i = 0; i < m.pointCount; ++i)
    {
        const b2ContactFeature& cf = m.points[i].id.cf;
        if (cf.typeA == b2ContactFeature::e_vertex)
        {
            ++clipped;
            EXPECT_EQ(cf.indexA, 1);
            EXPECT_NEAR(b2Mul(Pose(2.2f, 0.4f), m.points[i].localPoint).x, 2.0f, 1e-5f);
        }
    }
    EXPECT_EQ(clipped, 1);
}

TEST(EdgeCollisionTest, TheToleranceIsTheSumOfBothRadii)
{
    b2EdgeShape edge = Edge(b2Vec2(2, 0), b2Vec2(-2, 0));
    b2PolygonShape box = Box(0.5f, 0.5f);
    struct Case
    {
        float gap;
        int points;
    } cases[] = {{0.019f, 2}, {0.0f, 2}, {0.021f, 0}};
    for (const Case& c : cases)
    {
        b2Manifold m;
        b2CollideEdgeAndPolygon(&m, &edge, Pose(0, 0), &box, Pose(0.0f, 0.5f + c.gap));
        EXPECT_EQ(m.pointCount, c.points) << c.gap;
    }
}

TEST(EdgeCollisionTest, TheEdgeAxisWinsWithinTheHysteresis)
{
    // The box reaches d past the edge's end at x = 0 and lies 0.1 deep: the
    // polygon axis separates by -d, the edge axis by -0.1; the polygon axis
    // needs more than 0.98 * -0.1 + 0.001 = -0.097.
    b2EdgeShape edge = Edge(b2Vec2(2, 0), b2Vec2(0, 0));
    b2PolygonShape box = Box(0.5f, 0.5f);
    struct Case
    {
        float d;
        int32_t type;
    } cases[] = {{0.098f, b2Manifold::e_faceA}, {0.09f, b2Manifold::e_faceB}};
    for (const Case& c : cases)
    {
        b2Manifold m;
        b2CollideEdgeAndPolygon(&m, &edge, Pose(0, 0), &box, Pose(-0.5f + c.d, 0.4f));
        ASSERT_GT(m.pointCount, 0) << c.d;
        EXPECT_EQ(m.type, c.type) << c.d;
    }
}

TEST(EdgeCollisionTest, DegenerateEdgesReportWithoutFaults)
{
    b2EdgeShape point = Edge(b2Vec2(1, 1), b2Vec2(1, 1));
    b2CircleShape circle = Circle(0.5f);
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Manifold m;
    b2CollideEdgeAndCircle(&m, &point, Pose(0, 0), &circle, Pose(1.2f, 1.0f));
    ASSERT_EQ(m.pointCount, 1);
    EXPECT_EQ(m.type, b2Manifold::e_circles);
    b2CollideEdgeAndPolygon(&m, &point, Pose(0, 0), &box, Pose(1.2f, 1.0f));
    EXPECT_LE(m.pointCount, 2);
}
} // namespace
} // namespace orvex
