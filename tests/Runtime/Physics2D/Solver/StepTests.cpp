/*
 * Runs whole world steps and checks what comes out: integration, clamping, sleeping, continuous
 * collision and the order of listener callbacks. The tests build their own world with helpers from
 * the support header, step it at 60 Hz or with a zero step, and then read bodies, contacts or
 * recorded events. Listeners are plain local objects that must outlive the steps in which the
 * world calls them. Several starting positions are chosen so that shapes touch, or just miss, at a
 * known moment.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

constexpr float kDt = 1.0f / 60.0f;

TEST(WorldStepTest, AnEmptyWorldKeepsTheInverseStep)
{
    b2World world(b2Vec2(0, -10));
    world.Step(kDt, 8, 3);
    EXPECT_FLOAT_EQ(world.inv_dt0, 60.0f);
    // A step of zero length has no inverse, so the stored 60 from the last real step must survive
    // it.
    world.Step(0.0f, 8, 3);
    EXPECT_FLOAT_EQ(world.inv_dt0, 60.0f);
    EXPECT_FALSE(world.IsLocked());
}

TEST(WorldStepTest, AZeroStepMovesNothingButClearsForces)
{
    b2World world(b2Vec2(0, -10));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(1, 2));
    b2CircleShape circle = Circle(0.5f);
    AddShape(body, circle);
    body->linearVelocity = b2Vec2(3, 0);
    body->force = b2Vec2(5, 5);
    body->torque = 2.0f;
    // Velocity stays (3, 0) and gravity adds nothing, yet the accumulated force and torque are
    // cleared, so they do not carry over into the next step.
    world.Step(0.0f, 8, 3);
    EXPECT_EQ(body->GetPosition(), b2Vec2(1, 2));
    EXPECT_EQ(body->linearVelocity, b2Vec2(3, 0));
    EXPECT_EQ(body->force, b2Vec2(0, 0));
    EXPECT_EQ(body->torque, 0.0f);
}

TEST(WorldStepTest, FreeFallFollowsTheSemiImplicitEulerRule)
{
    b2World world(b2Vec2(0, -9.81f));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 100));
    b2CircleShape circle = Circle(0.5f);
    AddShape(body, circle);
    double v = 0.0, y = 100.0;
    for (int n = 1; n <= 120; ++n)
    {
        world.Step(kDt, 8, 3);
        // Velocity is updated first and the position then uses the new velocity. After 120 steps y
        // is about 80.216, while the exact parabola gives 80.38, so the tolerance tells the two
        // apart.
        v += double(kDt) * -9.81;
        y += double(kDt) * v;
    }
    EXPECT_NEAR(body->linearVelocity.y, v, 1e-4);
    EXPECT_NEAR(body->GetPosition().y, y, 1e-3);
}

TEST(WorldStepTest, TheStepTranslationIsClamped)
{
    b2World world(b2Vec2(0, 0));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
    b2CircleShape circle = Circle(0.5f);
    AddShape(body, circle);
    // Unclamped, this would move about 1667 units in one step. The move is cut to maxTranslation,
    // and the velocity is scaled down with it: 100 / (1/60) = 6000.
    body->linearVelocity = b2Vec2(1e5f, 0);
    world.Step(kDt, 8, 3);
    float maxTranslation = b2GetSolverSettings().maxTranslation;
    EXPECT_NEAR(body->GetPosition().x, maxTranslation, 1e-2f);
    EXPECT_NEAR(body->linearVelocity.x, maxTranslation / kDt, 1.0f);
}

// A box resting on a static floor, stepped until it sleeps or 3 s pass;
// the step count at which it slept, or -1.
int StepsUntilAsleep(int positionIterations, bool allowSleep)
{
    b2World world(b2Vec2(0, -10));
    b2PolygonShape floor = Box(5, 0.5f);
    // The floor's top lies at y = 0, where the box's bottom starts, so the box rests from the
    // first step and does not have to fall.
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0, -0.5f)), floor);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2(0, 0.5f);
    def.allowSleep = allowSleep;
    b2Body* box = world.CreateBody(&def);
    b2PolygonShape shape = Box(0.5f, 0.5f);
    AddShape(box, shape);
    for (int i = 1; i <= 180; ++i)
    {
        world.Step(kDt, 8, positionIterations);
        if (!box->IsAwake())
            return i;
    }
    return -1;
}

TEST(WorldStepTest, IslandsSleepOnlyAfterConvergedSteps)
{
    int steps = StepsUntilAsleep(3, true);
    // At least timeToSleep (0.5 s, 30 steps) at rest.
    EXPECT_GE(steps, 30);
    EXPECT_LT(steps, 60);
    // With no position iterations the solver never finds the positions converged, so the island
    // stays awake although the box is at rest.
    EXPECT_EQ(StepsUntilAsleep(0, true), -1);
    // One body that may not sleep keeps its island awake.
    EXPECT_EQ(StepsUntilAsleep(3, false), -1);
}

TEST(WorldStepTest, SleepingContactsAndStaticSensorsAreLeftAlone)
{
    b2World world(b2Vec2(0, 0));
    RecordingListener listener;
    world.SetContactListener(&listener);
    b2PolygonShape zone = Box(2, 2);
    // The zone covers both circles, and the circles overlap each other by 0.1, which makes the
    // three contacts expected below: zone with a, zone with b, and a with b.
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0, 0)), zone, "zone", 1.0f, true);
    b2CircleShape circle = Circle(0.5f);
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0));
    AddShape(a, circle, "a");
    AddShape(b, circle, "b");
    // The first step makes the contacts and reports them; then both bodies
    // sleep.
    world.Step(kDt, 8, 3);
    ASSERT_EQ(world.GetContactCount(), 3);
    ASSERT_FALSE(listener.events.empty());
    a->SetAwake(false);
    b->SetAwake(false);
    listener.events.clear();
    // The flags are gathered in list order, so the later comparison also catches contacts that
    // were added, removed or reordered.
    std::vector<uint32_t> flags;
    for (b2Contact* c = world.contactManager.contactList; c; c = c->next)
        flags.push_back(c->flags);
    // Neither contact between a sleeping body and the static sensor, nor the one between two
    // sleeping bodies, may be updated: no events, no changed flags, nobody woken.
    for (int i = 0; i < 3; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_TRUE(listener.events.empty());
    std::vector<uint32_t> after;
    for (b2Contact* c = world.contactManager.contactList; c; c = c->next)
        after.push_back(c->flags);
    EXPECT_EQ(after, flags);
    EXPECT_FALSE(a->IsAwake());
}

// A fast circle at a thin static wall, as a bullet or not.
bool PassesTheWall(bool bullet)
{
    b2World world(b2Vec2(0, 0));
    b2PolygonShape wall = Box(0.05f, 2);
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0, 0)), wall);
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.position = b2Vec2(-3, 0);
    def.bullet = bullet;
    // 300 / 60 = 5 units per step takes the ball from x = -3 to 2 at once, past a wall only 0.1
    // thick. No end position overlaps the wall, so finding it takes a time-of-impact test.
    def.linearVelocity = b2Vec2(300, 0);
    b2Body* ball = world.CreateBody(&def);
    b2CircleShape circle = Circle(0.1f);
    AddShape(ball, circle);
    for (int i = 0; i < 10; ++i)
        world.Step(kDt, 8, 3);
    return ball->GetPosition().x > 0.0f;
}

TEST(WorldStepTest, OnlyBulletsStopAtAThinWall)
{
    EXPECT_TRUE(PassesTheWall(false));
    EXPECT_FALSE(PassesTheWall(true));
}

struct CountingListener : RecordingListener
{
    // Counts solver reports, while the events list still comes from the base class.
    void PostSolve(b2Contact*, const b2ContactImpulse*) override { ++postSolves; }
    int postSolves = 0;
};

// Admits a pair even when neither body is dynamic, which the kinematic against static test depends
// on.
struct AllowAll : b2ContactFilter
{
    bool ShouldCollide(b2Fixture*, b2Fixture*) override { return true; }
};

TEST(WorldStepTest, AKinematicBodyThroughAStaticOneReportsWithoutImpulses)
{
    b2World world(b2Vec2(0, 0));
    CountingListener listener;
    AllowAll filter;
    world.SetContactListener(&listener);
    world.SetContactFilter(&filter);
    b2PolygonShape block = Box(0.5f, 0.5f);
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0, 0)), block, "block");
    b2Body* mover = MakeBody(&world, b2_kinematicBody, b2Vec2(-3, 0));
    AddShape(mover, block, "mover");
    // 60 steps at 6 units per second carry the mover from -3 to 3, so it enters the block, crosses
    // it and leaves again.
    mover->linearVelocity = b2Vec2(6, 0);
    for (int i = 0; i < 60; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_NEAR(mover->GetPosition().x, 3.0f, 1e-3f);
    // Neither body can be pushed, so there is no impulse to solve for and PostSolve must stay
    // silent although the shapes overlap.
    EXPECT_EQ(listener.postSolves, 0);
    ASSERT_GE(listener.events.size(), 2u);
    EXPECT_EQ(listener.events.front(), "begin block mover");
    EXPECT_EQ(listener.events.back(), "end block mover");
}

// Logs the callbacks of steps in one list.
struct OrderListener : b2ContactListener
{
    void BeginContact(b2Contact* c) override { Log("begin", c); }
    void EndContact(b2Contact* c) override { Log("end", c); }
    void PreSolve(b2Contact* c, const b2Manifold*) override { Log("presolve", c); }
    void PostSolve(b2Contact* c, const b2ContactImpulse*) override { Log("postsolve", c); }
    // The text keeps the contact's own fixture order, so the expected strings depend on which
    // fixture is A and which is B.
    void Log(const char* what, b2Contact* c)
    {
        events.push_back(std::string(what) + " " + RecordingListener::Name(c->fixtureA) + " " +
                         RecordingListener::Name(c->fixtureB));
    }
    std::vector<std::string> events;
};

TEST(WorldStepTest, CallbacksComeInTheStepsOrder)
{
    b2World world(b2Vec2(0, 0));
    OrderListener listener;
    world.SetContactListener(&listener);
    b2CircleShape circle = Circle(0.5f);
    b2PolygonShape zone = Box(0.5f, 0.5f);
    // Two separate islands; the newer body comes first in the body list.
    b2Body* a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
    AddShape(a, circle, "a");
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0.95f, 0)), circle, "wallA");
    b2Body* b = MakeBody(&world, b2_dynamicBody, b2Vec2(10, 0));
    AddShape(b, circle, "b");
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(10.95f, 0)), circle, "wallB");
    // A sensor that the body reaches only by moving this step.
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(20.0f, 1.05f)), zone, "zone", 1.0f, true);
    b2Body* c = MakeBody(&world, b2_dynamicBody, b2Vec2(20.0f, 0));
    AddShape(c, circle, "c");
    // The circle's top is at 0.5 and the zone's lower edge at 0.55. This speed covers 0.05 in one
    // step, so the contact is not touching at the start and begins only after the move.
    c->linearVelocity = b2Vec2(0, 3.0f);
    // A bullet that reaches a thin wall within the step: one impact event.
    b2PolygonShape thin = Box(0.05f, 1.0f);
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(32.0f, 0)), thin, "wallD");
    b2BodyDef bulletDef;
    bulletDef.type = b2_dynamicBody;
    bulletDef.bullet = true;
    bulletDef.position = b2Vec2(30.0f, 0);
    // The full step would end at x = 35, beyond the wall at 32. The circle meets the wall's near
    // face with its centre close to 31.45, about 0.29 of the way through the step.
    bulletDef.linearVelocity = b2Vec2(300.0f, 0);
    AddShape(world.CreateBody(&bulletDef), circle, "d");
    world.Step(kDt, 8, 3);
    // The sensor contact has a begin and nothing else, because sensors are not solved. The whole
    // list is compared, so a missing, extra or moved callback fails.
    std::vector<std::string> expected = {
        // Collide, newest contact first.
        "begin b wallB",
        "presolve b wallB",
        "begin a wallA",
        "presolve a wallA",
        // Islands in the order of their seeds: d and c (alone), then b,
        // then a.
        "postsolve b wallB",
        "postsolve a wallA",
        // The impact event's update and its mini island.
        "begin wallD d",
        "presolve wallD d",
        "postsolve wallD d",
        // The sensor pass last.
        "begin zone c",
    };
    EXPECT_EQ(listener.events, expected);
}

TEST(WorldStepTest, DeactivatingTheOtherBodyFromBeginContactInAStepIsRefused)
{
    b2World world(b2Vec2(0, -10));
    struct Deactivating : b2ContactListener
    {
        void BeginContact(b2Contact* c) override
        {
            // Which of the two fixtures is the ball is not assumed, so both bodies are tried. The
            // world is in the middle of a step here, and deactivation would destroy contacts that
            // the step is still walking.
            c->fixtureB->body->SetActive(false);
            c->fixtureA->body->SetActive(false);
            ++begins;
        }
        int begins = 0;
    } listener;
    world.SetContactListener(&listener);
    b2PolygonShape floor = Box(5, 0.5f);
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0, -0.5f)), floor, "floor");
    b2CircleShape circle = Circle(0.5f);
    std::vector<b2Body*> balls;
    for (int i = 0; i < 4; ++i)
    {
        // Neighbours stand 0.9 apart with radius 0.5 and are sunk 0.01 into the floor, so several
        // contacts begin in the first step.
        balls.push_back(MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f * i - 1.5f, 0.49f)));
        AddShape(balls.back(), circle, "ball");
    }
    for (int i = 0; i < 30; ++i)
        world.Step(kDt, 8, 3);
    EXPECT_GT(listener.begins, 0);
    for (b2Body* ball : balls)
        EXPECT_TRUE(ball->IsActive());
    // The linked list and the stored count must still agree after the refused calls.
    EXPECT_EQ(CountContactList(world), world.GetContactCount());
}
TEST(WorldStepTest, AContactWithTooManyImpactEventsIsLeftOutForTheStep)
{
    // A bouncing bullet between two close walls meets them again and again
    // within one step; each contact takes at most 9 events.
    b2World world(b2Vec2(0, 0));
    b2PolygonShape wall = Box(0.05f, 1);
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(-0.3f, 0)), wall, "left");
    AddShape(MakeBody(&world, b2_staticBody, b2Vec2(0.3f, 0)), wall, "right");
    b2BodyDef def;
    def.type = b2_dynamicBody;
    def.bullet = true;
    // 5000 / 60 is about 83 units, under the translation limit of 100. The centre has only 0.3
    // units of room between the walls, so the path would need hundreds of bounces.
    def.linearVelocity = b2Vec2(5000, 0);
    b2Body* ball = world.CreateBody(&def);
    b2CircleShape circle = Circle(0.1f);
    // Full restitution keeps the ball from losing its speed at the first hit.
    AddShape(ball, circle, "ball")->restitution = 1.0f;
    world.Step(kDt, 8, 3);
    int most = 0;
    for (b2Contact* c = world.contactManager.contactList; c; c = c->next)
        most = std::max(most, c->toiCount);
    // Reaching exactly 9 shows that the cap was hit and not passed.
    EXPECT_EQ(most, 9);
    // Dropping the contact must let the step run to its end instead of leaving it half done.
    EXPECT_TRUE(world.stepComplete);
}
} // namespace
} // namespace orvex
