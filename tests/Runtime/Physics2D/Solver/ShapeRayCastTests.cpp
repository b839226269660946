#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "Runtime/Physics2D/Solver/Shapes.h"

namespace orvex
{
namespace
{
std::unique_ptr<b2Shape> Capsule(float radius, b2Vec2 a, b2Vec2 b)
{
    auto capsule = std::make_unique<b2CapsuleShape>();
    capsule->Set(radius, a, b);
    return capsule;
}

std::unique_ptr<b2Shape> Box(float h, float radius)
{
    auto box = std::make_unique<b2PolygonShape>();
    box->SetAsBox(h, h);
    box->m_radius = radius;
    return box;
}

std::unique_ptr<b2Shape> Circle(float radius, b2Vec2 center)
{
    auto circle = std::make_unique<b2CircleShape>();
    circle->m_radius = radius;
    circle->m_p = center;
    return circle;
}

std::unique_ptr<b2Shape> Edge(b2Vec2 a, b2Vec2 b)
{
    auto edge = std::make_unique<b2EdgeShape>();
    edge->Set(a, b);
    return edge;
}

// Expected fractions are worked by hand from the geometry: the distance to
// the first surface met over the ray's length.
TEST(Physics2DRayCastTest, HitsAndMissesPerKind)
{
    struct Case
    {
        const char* name;
        std::unique_ptr<b2Shape> shape;
        b2Transform xf;
        b2Vec2 p1, p2;
        float maxFraction;
        bool hit;
        float fraction;
        b2Vec2 normal;
    };
    const b2Transform identity;
    // A quarter turn about (2, 0): the local y axis points along world -x.
    const b2Transform turned(b2Vec2(2, 0), b2Rot(0.5f * b2_pi));
    Case cases[] = {
        {"capsule flat side", Capsule(0.5f, {0, -1}, {0, 1}), identity, {-5, 0}, {5, 0}, 1, true, 0.45f, {-1, 0}},
        {"capsule from the right", Capsule(0.5f, {0, -1}, {0, 1}), identity, {5, 0}, {-5, 0}, 1, true, 0.45f, {1, 0}},
        {"capsule end cap", Capsule(0.5f, {0, -1}, {0, 1}), identity, {0, -5}, {0, 5}, 1, true, 0.35f, {0, -1}},
        {"capsule turned", Capsule(0.5f, {0, -1}, {0, 1}), turned, {2, -5}, {2, 5}, 1, true, 0.45f, {0, -1}},
        {"capsule clipped", Capsule(0.5f, {0, -1}, {0, 1}), identity, {-5, 0}, {5, 0}, 0.44f, false, 0, {}},
        {"capsule from inside", Capsule(0.5f, {0, -1}, {0, 1}), identity, {0.2f, 0.5f}, {5, 0}, 1, false, 0, {}},
        // Along the flat side at exactly the radius: only the end cap at
        // (0, -1) is met, tangentially at y = -1.
        {"capsule tangent", Capsule(0.5f, {0, -1}, {0, 1}), identity, {-0.5f, -5}, {-0.5f, 5}, 1, true, 0.4f, {-1, 0}},
        {"sharp box", Box(1, 0.01f), identity, {-5, 0}, {5, 0}, 1, true, 0.4f, {-1, 0}},
        {"rounded box", Box(1, 0.11f), identity, {-5, 0}, {5, 0}, 1, true, 0.39f, {-1, 0}},
        // Towards the corner (1, 1) of the rounded box: the circle of radius
        // 0.1 around it, met at distance 4√2 - 0.1 along a ray of 10√2.
        {"rounded box corner",
         Box(1, 0.11f),
         identity,
         {5, 5},
         {-5, -5},
         1,
         true,
         static_cast<float>((4.0 * std::sqrt(2.0) - 0.1) / (10.0 * std::sqrt(2.0))),
         {static_cast<float>(std::sqrt(0.5)), static_cast<float>(std::sqrt(0.5))}},
        {"box from inside", Box(1, 0.01f), identity, {0, 0}, {5, 0}, 1, false, 0, {}},
        // Inside the rounded box, in its core or its skin: no hit, not the
        // inside of a face's capsule.
        {"rounded box from its core", Box(1, 0.11f), identity, {0, 0}, {5, 0}, 1, false, 0, {}},
        {"rounded box from its skin", Box(1, 0.11f), identity, {1.05f, 0}, {-5, 0}, 1, false, 0, {}},
        // The box turned by 45 degrees is the diamond |x| + |y| <= √2; at
        // y = 0.2 the ray meets its upper-left face.
        {"box turned",
         Box(1, 0.01f),
         b2Transform(b2Vec2(0, 0), b2Rot(0.25f * b2_pi)),
         {-5, 0.2f},
         {5, 0.2f},
         1,
         true,
         static_cast<float>((5.0 - (std::sqrt(2.0) - 0.2)) / 10.0),
         {static_cast<float>(-std::sqrt(0.5)), static_cast<float>(std::sqrt(0.5))}},
        {"circle", Circle(1, {1, 2}), identity, {1, -3}, {1, 7}, 1, true, 0.4f, {0, -1}},
        {"circle offset chord", Circle(1, {0, 0}), identity, {-5, 0.6f}, {5, 0.6f}, 1, true, 0.42f, {-0.8f, 0.6f}},
        {"circle from inside", Circle(1, {0, 0}), identity, {0.5f, 0}, {5, 0}, 1, false, 0, {}},
        {"edge", Edge({0, -1}, {0, 1}), identity, {-4, 0.5f}, {4, 0.5f}, 1, true, 0.5f, {-1, 0}},
        {"edge from behind", Edge({0, -1}, {0, 1}), identity, {4, 0.5f}, {-4, 0.5f}, 1, true, 0.5f, {1, 0}},
        {"edge parallel", Edge({0, -1}, {0, 1}), identity, {0, -5}, {0, 5}, 1, false, 0, {}},
        {"edge beside", Edge({0, -1}, {0, 1}), identity, {-4, 1.5f}, {4, 1.5f}, 1, false, 0, {}},
    };
    for (Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        b2RayCastInput input;
        input.p1 = c.p1;
        input.p2 = c.p2;
        input.maxFraction = c.maxFraction;
        b2RayCastOutput output;
        ASSERT_EQ(c.shape->RayCast(&output, input, c.xf, 0), c.hit);
        if (!c.hit)
            continue;
        EXPECT_NEAR(output.fraction, c.fraction, 2e-6f);
        EXPECT_NEAR(output.normal.x, c.normal.x, 1e-5f);
        EXPECT_NEAR(output.normal.y, c.normal.y, 1e-5f);
    }
}

TEST(Physics2DRayCastTest, ChainCastsOnlyTheChildGiven)
{
    const b2Vec2 points[] = {{0, 0}, {2, 0}, {2, 2}};
    b2ChainShape chain;
    chain.CreateChain(points, 3);
    b2RayCastInput input;
    input.p1.Set(1, 5);
    input.p2.Set(1, -5);
    input.maxFraction = 1;
    b2RayCastOutput output;
    b2Transform identity;
    ASSERT_TRUE(chain.RayCast(&output, input, identity, 0));
    EXPECT_FLOAT_EQ(output.fraction, 0.5f);
    EXPECT_FALSE(chain.RayCast(&output, input, identity, 1));

    // Rounded: a capsule of radius 0.3 - 0.01 around each segment.
    chain.m_radius = 0.3f;
    ASSERT_TRUE(chain.RayCast(&output, input, identity, 0));
    EXPECT_NEAR(output.fraction, (5.0 - 0.29) / 10.0, 1e-6);
    input.p1.Set(5, 1);
    input.p2.Set(-5, 1);
    ASSERT_TRUE(chain.RayCast(&output, input, identity, 1));
    EXPECT_NEAR(output.fraction, (3.0 - 0.29) / 10.0, 1e-6);
    EXPECT_FALSE(chain.RayCast(&output, input, identity, 0));
}

TEST(Physics2DRayCastTest, OneSidedSegmentIgnoresRaysFromBehindAndParallel)
{
    // Face from (0, 1) to (0, -1): its normal (f.y, -f.x) = (-2, 0) faces -x.
    b2RayCastInput input;
    input.p1.Set(-3, 0);
    input.p2.Set(1, 0);
    input.maxFraction = 1;
    b2RayCastOutput output;
    ASSERT_TRUE(b2TestSegment(&output, input, b2Vec2(0, 1), b2Vec2(0, -1)));
    EXPECT_FLOAT_EQ(output.fraction, 0.75f);
    EXPECT_FLOAT_EQ(output.normal.x, -1.0f);
    EXPECT_FALSE(b2TestSegment(&output, input, b2Vec2(0, -1), b2Vec2(0, 1)));
    input.p1.Set(0, -3);
    input.p2.Set(0, 3);
    EXPECT_FALSE(b2TestSegment(&output, input, b2Vec2(0, 1), b2Vec2(0, -1)));
}
} // namespace
} // namespace orvex
