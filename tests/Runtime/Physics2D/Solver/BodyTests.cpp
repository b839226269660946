/*
 * Checks that a solver body keeps its mass data, velocities, contacts and broad-phase proxies
 * consistent while shapes, owner settings, type, activity and transform change. The mass tests tie
 * a body to a TestOwner, add shapes through AddShape and compare the body's fields, in some cases
 * also what was written back to the owner. The contact tests start from TouchingPair, whose
 * constructor runs FindNewContacts and then Collide, so a contact and its events exist before the
 * change under test. New contacts come from the first call and stale ones go in the second, so
 * several tests check the count between the two.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "tests/Runtime/Core/Log/LogTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// A sensor adds nothing to the sum even at density 4, so the mass must come from elsewhere: 3 from
// the owner, or 1 under auto mass, which is then also the owner's value. The inertia is 1 unless
// the owner supplies its own, 2.5 here.
TEST(BodyMassTest, SensorOnlyBodiesTakeTheOwnersMassAndUnitInertia)
{
    b2World world(b2Vec2(0, -10));
    b2CircleShape circle = Circle(0.5f);
    struct Case
    {
        bool autoMass;
        bool customInertia;
        float expectedMass;
        float expectedI;
    } cases[] = {{false, false, 3.0f, 1.0f}, {false, true, 3.0f, 2.5f}, {true, false, 1.0f, 1.0f}};
    for (const Case& c : cases)
    {
        // Auto mass writes to owner.mass, so a shared owner would carry one case's result into the
        // next.
        TestOwner owner;
        owner.mass = 3.0f;
        owner.useAutoMass = c.autoMass;
        owner.hasInertia = c.customInertia;
        owner.inertia = 2.5f;
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(), 0.0f, &owner);
        AddShape(body, circle, "sensor", 4.0f, true);
        body->ResetMassData();
        EXPECT_FLOAT_EQ(body->mass, c.expectedMass);
        EXPECT_FLOAT_EQ(body->invMass, 1.0f / c.expectedMass);
        EXPECT_FLOAT_EQ(body->I, c.expectedI);
        EXPECT_FLOAT_EQ(owner.mass, c.expectedMass);
        EXPECT_EQ(body->fixtureList->massData.mass, 0.0f) << "sensors carry no mass";
    }
}

// The circle weighs 5e-6, below the floor of 0.0001, so body and owner both get the floor. The
// fixture keeps its unclamped mass: the clamp acts on the body's total.
TEST(BodyMassTest, AutoMassClampsTinyMassesAndWritesThemBack)
{
    b2World world(b2Vec2(0, 0));
    TestOwner owner;
    owner.useAutoMass = true;
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(), 0.0f, &owner);
    b2CircleShape circle = Circle(0.01f);
    // Density chosen so that pi r^2 d = 5e-6.
    float density = 5e-6f / (b2_pi * 0.01f * 0.01f);
    AddShape(body, circle, "c", density);
    EXPECT_FLOAT_EQ(body->mass, 0.0001f);
    EXPECT_FLOAT_EQ(owner.mass, 0.0001f);
    // Calling back() on an empty vector is undefined, so this check has to stop the test.
    ASSERT_FALSE(owner.autoMassWrites.empty());
    EXPECT_FLOAT_EQ(owner.autoMassWrites.back(), 0.0001f);
    EXPECT_NEAR(body->fixtureList->massData.mass, 5e-6f, 1e-9f);
}

TEST(BodyMassTest, OwnerMassScalesInertiaAndFixedRotationDropsIt)
{
    b2World world(b2Vec2(0, 0));
    TestOwner owner;
    owner.mass = 10.0f;
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(), 0.0f, &owner);
    b2PolygonShape box = Box(1.0f, 0.5f);
    AddShape(body, box, "box", 2.0f);
    // A 2 x 1 box of density 2: mass 4, I = m (w^2 + h^2) / 12 = 5/3 about
    // its centre, scaled by 10 / 4.
    EXPECT_FLOAT_EQ(body->mass, 10.0f);
    EXPECT_NEAR(body->I, (4.0 * 5.0 / 12.0) * 2.5, 1e-4);
    // With invI at zero no torque or off-centre impulse can spin the body; its mass is not
    // affected.
    body->SetFixedRotation(true);
    EXPECT_EQ(body->I, 0.0f);
    EXPECT_EQ(body->invI, 0.0f);
    EXPECT_FLOAT_EQ(body->mass, 10.0f);
}

// The circle's own centre, (-1, 0), must not show up anywhere: the owner's local centre wins, and
// the world centre follows from it through the body's position and angle.
TEST(BodyMassTest, TheOwnersCentreOfMassReplacesTheComputedOne)
{
    b2World world(b2Vec2(0, 0));
    TestOwner owner;
    owner.hasCenter = true;
    owner.center = b2Vec2(0.5f, -0.25f);
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(2, 3), b2_pi / 2.0f, &owner);
    b2CircleShape circle = Circle(0.5f, b2Vec2(-1, 0));
    AddShape(body, circle, "c");
    EXPECT_EQ(body->sweep.localCenter, b2Vec2(0.5f, -0.25f));
    // Turned a quarter: (0.5, -0.25) in the body is (0.25, 0.5) in the world.
    EXPECT_NEAR(body->sweep.c.x, 2.25f, 1e-6f);
    EXPECT_NEAR(body->sweep.c.y, 3.5f, 1e-6f);
    // Start and end of the sweep must agree, or the next step would see a movement that never took
    // place.
    EXPECT_EQ(body->sweep.c0, body->sweep.c);
}

// AddShape with density 1 resets the mass once and the explicit call does so again, so a dynamic
// body notifies its owner twice. Static and kinematic bodies send nothing and keep mass 0.
TEST(BodyMassTest, NotificationsRunOncePerDynamicReset)
{
    b2World world(b2Vec2(0, 0));
    b2CircleShape circle = Circle(0.5f);
    for (b2BodyType type : {b2_staticBody, b2_kinematicBody, b2_dynamicBody})
    {
        TestOwner owner;
        b2Body* body = MakeBody(&world, type, b2Vec2(), 0.0f, &owner);
        AddShape(body, circle, "c", 1.0f);
        body->ResetMassData();
        size_t expected = type == b2_dynamicBody ? 2u : 0u;
        ASSERT_EQ(owner.notifications.size(), expected) << type;
        for (bool recreate : owner.notifications)
            EXPECT_FALSE(recreate);
        if (type != b2_dynamicBody)
        {
            EXPECT_EQ(body->mass, 0.0f);
        }
    }
}

TEST(BodyMassTest, AMassChangeKeepsTheOriginsVelocity)
{
    b2World world(b2Vec2(0, 0));
    b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(3, 1), 0.0f);
    b2CircleShape right = Circle(0.5f, b2Vec2(1, 0));
    b2CircleShape left = Circle(0.5f, b2Vec2(-1, 0));
    AddShape(body, right, "right");
    // Set after the first shape, so that this is the velocity of the centre at (4, 1).
    body->linearVelocity = b2Vec2(0.5f, 0.25f);
    body->angularVelocity = 2.0f;
    // The origin's velocity is v + w x (origin - centre).
    auto originVelocity = [body]
    { return body->linearVelocity + b2Cross(body->angularVelocity, body->xf.p - body->sweep.c); };
    b2Vec2 before = originVelocity();
    EXPECT_NEAR(before.x, 0.5f, 1e-6f);
    EXPECT_NEAR(before.y, 0.25f - 2.0f, 1e-6f);
    AddShape(body, left, "left");
    EXPECT_NEAR(body->sweep.c.x, 3.0f, 1e-6f);
    b2Vec2 after = originVelocity();
    EXPECT_NEAR(after.x, before.x, 1e-5f);
    EXPECT_NEAR(after.y, before.y, 1e-5f);
}

// Zero would give an infinite inverse, -2 a negative mass, and NaN makes ordered comparisons
// false, so a test such as mass <= 0 does not catch it. The finite fallback must hold with asserts
// compiled out too; the log check alone depends on the build setting.
TEST(BodyMassTest, ABadOwnerMassIsAssertedAndNeverDividedBy)
{
    b2World world(b2Vec2(0, 0));
    b2CircleShape circle = Circle(0.5f);
    for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        TestOwner owner;
        owner.mass = bad;
        b2Body* body = MakeBody(&world, b2_dynamicBody, b2Vec2(), 0.0f, &owner);
        // Capturing starts after MakeBody, so the entries come from AddShape and the mass reset it
        // triggers.
        logtest::ScopedEntryCapture capture;
        AddShape(body, circle, "c", 1.0f);
        EXPECT_TRUE(std::isfinite(body->invMass)) << bad;
        EXPECT_GT(body->mass, 0.0f) << bad;
        EXPECT_TRUE(std::isfinite(body->invI)) << bad;
#if ORVEX_ASSERTS_ENABLED
        EXPECT_FALSE(logtest::ScopedEntryCapture::Entries().empty()) << bad;
#endif
    }
}

// Sleeping clears the velocity and waking resets the timer, since a value left at 3 could send the
// body straight back to sleep. A static body stays asleep even when told to wake.
TEST(BodyTest, SetAwakeFollowsTheStaticRule)
{
    b2World world(b2Vec2(0, 0));
    b2Body* dynamic = MakeBody(&world, b2_dynamicBody, b2Vec2());
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2());
    dynamic->linearVelocity = b2Vec2(1, 2);
    dynamic->SetAwake(false);
    EXPECT_FALSE(dynamic->IsAwake());
    EXPECT_EQ(dynamic->linearVelocity, b2Vec2(0, 0));
    dynamic->sleepTime = 3.0f;
    dynamic->SetAwake(true);
    EXPECT_TRUE(dynamic->IsAwake());
    EXPECT_EQ(dynamic->sleepTime, 0.0f);
    ground->SetAwake(true);
    EXPECT_FALSE(ground->IsAwake());
}

TEST(BodyTest, SweepAdvanceMovesTheStartAlongTheStep)
{
    b2Sweep sweep;
    sweep.c0 = b2Vec2(0, 0);
    sweep.c = b2Vec2(4, 2);
    sweep.a0 = 0.0f;
    sweep.a = 1.0f;
    sweep.alpha0 = 0.5f;
    sweep.Advance(0.75f);
    // beta = (0.75 - 0.5) / (1 - 0.5) = 0.5
    EXPECT_FLOAT_EQ(sweep.c0.x, 2.0f);
    EXPECT_FLOAT_EQ(sweep.c0.y, 1.0f);
    EXPECT_FLOAT_EQ(sweep.a0, 0.5f);
    EXPECT_FLOAT_EQ(sweep.alpha0, 0.75f);
}

// Two overlapping boxes, one dynamic, with their contact made.
struct TouchingPair
{
    // The boxes are 1 wide and 0.9 apart, so they overlap by 0.1. The last two calls depend on
    // their order: FindNewContacts creates the contact, and Collide then finds it touching and
    // sends the begin and presolve events. The default member initialisers, box among them, have
    // already run when this body starts.
    TouchingPair()
    {
        // Set before a contact exists, so that the begin event is recorded as well.
        world.SetContactListener(&listener);
        a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
        b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0));
        fa = AddShape(a, box, "a");
        fb = AddShape(b, box, "b");
        world.contactManager.FindNewContacts();
        world.contactManager.Collide();
    }

    b2World world{b2Vec2(0, 0)};
    RecordingListener listener;
    b2PolygonShape box = Box(0.5f, 0.5f);
    b2Body* a;
    b2Body* b;
    b2Fixture* fa;
    b2Fixture* fb;
};

// The type change destroys the contact at once and sends its end event. b is still dynamic, so the
// pair may meet again, but the new contact has to wait for FindNewContacts.
TEST(BodyTest, SetTypeStaticDropsContactsUntilThePairUpdate)
{
    TouchingPair pair;
    ASSERT_EQ(pair.world.GetContactCount(), 1);
    pair.a->linearVelocity = b2Vec2(3, 0);
    pair.a->angularVelocity = 1.0f;
    pair.a->SetType(b2_staticBody);
    EXPECT_EQ(pair.a->linearVelocity, b2Vec2(0, 0));
    EXPECT_EQ(pair.a->angularVelocity, 0.0f);
    EXPECT_FALSE(pair.a->IsAwake());
    EXPECT_EQ(pair.world.GetContactCount(), 0);
    EXPECT_EQ(pair.a->contactList, nullptr);
    EXPECT_EQ(pair.listener.events.back(), "end a b");
    pair.world.contactManager.FindNewContacts();
    EXPECT_EQ(pair.world.GetContactCount(), 1);
}

// Deactivation takes b's proxy out of the broad phase, leaving a's as the one counted, and the
// contact goes with it. Activation restores the proxy but creates no contact by itself.
TEST(BodyTest, ReactivatedBodiesGetTheirContactsAtThePairUpdate)
{
    TouchingPair pair;
    pair.b->SetActive(false);
    EXPECT_EQ(pair.fb->proxyCount, 0);
    EXPECT_EQ(pair.world.GetContactCount(), 0);
    EXPECT_EQ(pair.world.contactManager.broadPhase.GetProxyCount(), 1);
    pair.b->SetActive(true);
    EXPECT_EQ(pair.fb->proxyCount, 1);
    EXPECT_EQ(pair.world.GetContactCount(), 0);
    pair.world.contactManager.FindNewContacts();
    EXPECT_EQ(pair.world.GetContactCount(), 1);
}

// Refilter asks for a new filter check and does not destroy the contact itself, which is why the
// count stays 1 until Collide.
TEST(BodyTest, RefilterRemovesRefusedContactsAtTheNextCollide)
{
    TouchingPair pair;
    pair.fb->filter.maskBits = 0x0002;
    pair.fb->Refilter();
    EXPECT_EQ(pair.world.GetContactCount(), 1);
    pair.world.contactManager.Collide();
    EXPECT_EQ(pair.world.GetContactCount(), 0);
    EXPECT_EQ(pair.listener.events, (std::vector<std::string>{"begin a b", "presolve a b", "end a b"}));
    // The pair update asks the filter again and still refuses.
    pair.world.contactManager.FindNewContacts();
    EXPECT_EQ(pair.world.GetContactCount(), 0);
}

// Turned by 0.5, the box reaches 0.5 * (cos 0.5 + sin 0.5), about 0.68, from its centre, so its
// lower x is near 4.32, less any margin. Losing the contact takes no pair update: Collide drops it
// because the bounds no longer overlap.
TEST(BodyTest, SetTransformMovesTheProxiesAndKeepsVelocities)
{
    TouchingPair pair;
    pair.b->linearVelocity = b2Vec2(1, 1);
    pair.b->SetTransform(b2Vec2(5, 0), 0.5f);
    EXPECT_EQ(pair.b->linearVelocity, b2Vec2(1, 1));
    EXPECT_FLOAT_EQ(pair.b->GetAngle(), 0.5f);
    EXPECT_GT(pair.fb->proxies[0].aabb.lowerBound.x, 4.0f);
    pair.world.contactManager.Collide();
    EXPECT_EQ(pair.world.GetContactCount(), 0);
}

// The first call passes b's fixture to a, which must change nothing and log one assert. The second
// goes through the real owner and must take the contact out of both bodies' lists.
TEST(BodyTest, DestroyFixtureUnlinksItsContactsAndIgnoresOtherBodiesFixtures)
{
    TouchingPair pair;
    // Taken ahead of both calls, so neither the refused nor the real destruction may raise the
    // number of live allocations.
    int64_t live = b2GetLiveAllocationCount();
    {
        logtest::ScopedEntryCapture capture;
        pair.a->DestroyFixture(pair.fb);
#if ORVEX_ASSERTS_ENABLED
        EXPECT_EQ(logtest::ScopedEntryCapture::Entries().size(), 1u);
#endif
    }
    EXPECT_EQ(pair.b->fixtureCount, 1);
    EXPECT_EQ(pair.a->fixtureCount, 1);
    EXPECT_EQ(pair.world.GetContactCount(), 1);
    pair.b->DestroyFixture(pair.fb);
    EXPECT_EQ(pair.b->fixtureCount, 0);
    EXPECT_EQ(pair.world.GetContactCount(), 0);
    EXPECT_EQ(pair.b->contactList, nullptr);
    EXPECT_EQ(pair.a->contactList, nullptr);
    EXPECT_EQ(pair.listener.events.back(), "end a b");
    EXPECT_LE(b2GetLiveAllocationCount(), live);
}
} // namespace
} // namespace orvex
