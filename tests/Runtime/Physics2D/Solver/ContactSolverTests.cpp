#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Physics2D/Solver/ContactSolver.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

constexpr float kDt = 1.0f / 60.0f;

// Records the impulses of every post-solve and lets a pre-solve set the
// contact's tangent speed.
struct ImpulseListener : b2ContactListener
{
    void PreSolve(b2Contact* c, const b2Manifold*) override { c->tangentSpeed = tangentSpeed; }
    void PostSolve(b2Contact*, const b2ContactImpulse* impulse) override { impulses.push_back(*impulse); }
    float tangentSpeed = 0.0f;
    std::vector<b2ContactImpulse> impulses;
};

struct GroundWorld
{
    GroundWorld()
    {
        world.SetContactListener(&listener);
        ground = MakeBody(&world, b2_staticBody, b2Vec2(0, -0.5f));
        floor = AddShape(ground, floorBox, "floor");
    }
    b2World world{b2Vec2(0, -10)};
    ImpulseListener listener;
    b2PolygonShape floorBox = Box(20, 0.5f);
    b2Body* ground;
    b2Fixture* floor;
};

// The ball's upward speed right after it leaves the floor, dropped from
// `height` with restitution 0.5.
float ReboundSpeed(float height, float* approach)
{
    GroundWorld w;
    w.floor->restitution = 0.5f;
    b2Body* ball = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, height + 0.5f));
    b2CircleShape circle = Circle(0.5f);
    b2Fixture* f = AddShape(ball, circle, "ball");
    f->restitution = 0.0f;
    // The first step with a solved contact is the impact.
    for (int i = 0; i < 240; ++i)
    {
        float before = ball->linearVelocity.y;
        w.world.Step(kDt, 8, 3);
        if (!w.listener.impulses.empty())
        {
            *approach = -before;
            return ball->linearVelocity.y;
        }
    }
    *approach = 0.0f;
    return 0.0f;
}

// Two boxes, A and B 0.99 above it, with their two-point contact made, and
// a contact solver definition over it with A at island index 0, B at 1.
struct StackedPair
{
    explicit StackedPair(b2BodyType typeA)
    {
        a = MakeBody(&world, typeA, b2Vec2(0, 0));
        b = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0.99f));
        AddShape(a, shape, "a");
        AddShape(b, shape, "b");
        world.contactManager.FindNewContacts();
        world.contactManager.Collide();
        contact = world.contactManager.contactList;
        a->islandIndex = 0;
        b->islandIndex = 1;
        positions[0] = {a->sweep.c, 0.0f};
        positions[1] = {b->sweep.c, 0.0f};
        def.step.dt = kDt;
        def.contacts = &contact;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &world.stackAllocator;
    }

    b2World world{b2Vec2(0, 0)};
    b2PolygonShape shape = Box(0.5f, 0.5f);
    b2Body* a;
    b2Body* b;
    b2Contact* contact;
    b2Position positions[2];
    b2Velocity velocities[2];
    b2ContactSolverDef def;
};

// The pair over a static A with B sliding at 50 along x, warm started from
// normal impulses of 0.3 and 0.1 at the two points.
struct SlidingPair : StackedPair
{
    SlidingPair() : StackedPair(b2_staticBody)
    {
        contact->manifold.points[0].normalImpulse = 0.3f;
        contact->manifold.points[1].normalImpulse = 0.1f;
        velocities[1].v = b2Vec2(50.0f, 0.0f);
        def.step.dtRatio = 1.0f;
        def.step.warmStarting = true;
    }
};

TEST(ContactSolverTest, RestitutionActsOnlyAboveTheVelocityThreshold)
{
    float approach = 0.0f;
    // From 2 m the ball arrives at about 6.3 m/s and leaves at about half.
    float rebound = ReboundSpeed(2.0f, &approach);
    ASSERT_GT(approach, 5.0f);
    EXPECT_NEAR(rebound, 0.5f * approach, 0.05f * approach);
    // From 1 cm it arrives below 1 m/s and stays.
    rebound = ReboundSpeed(0.01f, &approach);
    EXPECT_LT(approach, b2GetSolverSettings().velocityThreshold);
    EXPECT_LT(rebound, 0.05f);
}

TEST(ContactSolverTest, ARestingBoxKeepsTwoPointsAndSlidesToRest)
{
    GroundWorld w;
    b2Body* box = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0.5f));
    b2PolygonShape shape = Box(0.5f, 0.5f);
    AddShape(box, shape, "box");
    box->linearVelocity = b2Vec2(1.0f, 0.0f);
    for (int i = 0; i < 120; ++i)
        w.world.Step(kDt, 8, 3);
    EXPECT_NEAR(box->GetAngle(), 0.0f, 1e-4f);
    EXPECT_NEAR(box->GetPosition().y, 0.5f, 0.02f);
    ASSERT_FALSE(w.listener.impulses.empty());
    EXPECT_EQ(w.listener.impulses.back().count, 2);
    // Sliding from 1 m/s with friction 0.2 stops within 0.5 s.
    EXPECT_NEAR(box->linearVelocity.x, 0.0f, 1e-3f);
}

TEST(ContactSolverTest, FrictionIsBoundedByTheNormalImpulseOfTheIteration)
{
    SlidingPair pair;
    ASSERT_EQ(pair.contact->manifold.pointCount, 2);
    // B slides fast: friction saturates at friction * normal impulse.
    b2ContactSolver solver(&pair.def);
    solver.InitializeVelocityConstraints();
    solver.SolveVelocityConstraints();
    const b2ContactVelocityConstraint& vc = solver.velocityConstraints[0];
    // friction sqrt(0.2 * 0.2) = 0.2 of the impulses the iteration began with
    EXPECT_FLOAT_EQ(std::fabs(vc.points[0].tangentImpulse), 0.2f * 0.3f);
    EXPECT_FLOAT_EQ(std::fabs(vc.points[1].tangentImpulse), 0.2f * 0.1f);
    EXPECT_LT(pair.velocities[1].v.x, 50.0f);
}

TEST(ContactSolverTest, ANegativeOrNaNFrictionActsAsNone)
{
    for (float friction : {-0.5f, -std::numeric_limits<float>::infinity(), std::nanf("")})
    {
        SlidingPair pair;
        ASSERT_EQ(pair.contact->manifold.pointCount, 2);
        pair.contact->friction = friction;
        b2ContactSolver solver(&pair.def);
        solver.InitializeVelocityConstraints();
        solver.SolveVelocityConstraints();
        const b2ContactVelocityConstraint& vc = solver.velocityConstraints[0];
        EXPECT_EQ(vc.friction, 0.0f) << friction;
        EXPECT_EQ(vc.points[0].tangentImpulse, 0.0f) << friction;
        EXPECT_EQ(vc.points[1].tangentImpulse, 0.0f) << friction;
        // No tangent impulse: the slide along x keeps its speed.
        EXPECT_EQ(pair.velocities[1].v.x, 50.0f) << friction;
    }
}

TEST(ContactSolverTest, AnIllConditionedPairOfPointsIsSolvedAsOne)
{
    StackedPair pair(b2_dynamicBody);
    ASSERT_EQ(pair.contact->manifold.pointCount, 2);
    {
        b2ContactSolver solver(&pair.def);
        solver.InitializeVelocityConstraints();
        EXPECT_EQ(solver.velocityConstraints[0].pointCount, 2);
    }
    // The same point twice: K is singular.
    pair.contact->manifold.points[1] = pair.contact->manifold.points[0];
    {
        b2ContactSolver solver(&pair.def);
        solver.InitializeVelocityConstraints();
        EXPECT_EQ(solver.velocityConstraints[0].pointCount, 1);
    }
    EXPECT_EQ(pair.world.stackAllocator.GetIndex(), 0);
}

TEST(ContactSolverTest, PositionCorrectionIgnoresTheSlopAndIsCapped)
{
    b2World world(b2Vec2(0, 0));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0, -2.0f));
    b2PolygonShape floor = Box(5, 2.0f, 0.0f);
    AddShape(ground, floor, "floor");
    b2CircleShape circle = Circle(0.5f);
    struct Case
    {
        float depth;
        float expectedMove;
    } cases[] = {
        // Within the slop: no correction.
        {0.004f, 0.0f},
        // 0.2 * (0.1 - 0.005)
        {0.1f, 0.2f * (0.1f - 0.005f)},
        // 0.2 * (1.4 - 0.005) is capped at maxLinearCorrection (0.2).
        {1.4f, 0.2f},
    };
    for (const Case& c : cases)
    {
        b2Body* ball = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0.5f - c.depth));
        AddShape(ball, circle, "ball");
        world.contactManager.FindNewContacts();
        world.contactManager.Collide();
        b2Contact* contact = ball->contactList->contact;
        ASSERT_TRUE(contact->IsTouching());
        b2Position positions[2] = {{ground->sweep.c, 0.0f}, {ball->sweep.c, 0.0f}};
        b2Velocity velocities[2];
        ground->islandIndex = 0;
        ball->islandIndex = 1;
        b2ContactSolverDef def;
        def.contacts = &contact;
        def.count = 1;
        def.positions = positions;
        def.velocities = velocities;
        def.allocator = &world.stackAllocator;
        b2ContactSolver solver(&def);
        bool solved = solver.SolvePositionConstraints();
        EXPECT_NEAR(positions[1].c.y - ball->sweep.c.y, c.expectedMove, 1e-5f) << c.depth;
        EXPECT_EQ(positions[0].c, ground->sweep.c);
        EXPECT_EQ(solved, c.depth <= 0.015f) << c.depth;
        world.DestroyBody(ball);
    }
}

TEST(ContactSolverTest, TangentSpeedCarriesABodyLikeAConveyor)
{
    GroundWorld w;
    w.floor->friction = 1.0f;
    w.listener.tangentSpeed = 2.0f;
    b2Body* box = MakeBody(&w.world, b2_dynamicBody, b2Vec2(0, 0.5f));
    b2PolygonShape shape = Box(0.5f, 0.5f);
    b2Fixture* f = AddShape(box, shape, "box");
    f->friction = 1.0f;
    for (int i = 0; i < 60; ++i)
        w.world.Step(kDt, 8, 3);
    // The floor's surface moves at 2 along its tangent (1, 0) seen from B:
    // the box is dragged to -2 along the world's x.
    EXPECT_NEAR(std::fabs(box->linearVelocity.x), 2.0f, 0.05f);
    EXPECT_NEAR(box->linearVelocity.y, 0.0f, 0.05f);
}
} // namespace
} // namespace orvex
