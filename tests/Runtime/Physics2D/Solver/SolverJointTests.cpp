/*
 * Tests joints at two levels. Tests with JointWorld go through the world, which links joints to
 * bodies, refuses bad requests, and filters contacts and wakes bodies as joints come and go. Tests
 * with LineRig call the solver phases of one joint by hand on arrays they own, in the order the
 * solver needs: InitVelocityConstraints first, since it prepares what the later phases use. The
 * pendulum test joins both levels with full steps, and the last test compares the text a joint
 * dumps.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "tests/Runtime/Core/Log/LogTestSupport.h"
#include "tests/Runtime/Physics2D/Solver/WorldTestSupport.h"

namespace orvex
{
namespace
{
using namespace solvertest;

constexpr float kDt = 1.0f / 60.0f;

// Two circles of radius 0.5 placed 0.9 apart overlap by 0.1, so the tests start with one contact
// between a and b. Gravity is zero, so nothing else moves the bodies.
struct JointWorld
{
    JointWorld()
    {
        world.SetContactListener(&listener);
        a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
        b = MakeBody(&world, b2_dynamicBody, b2Vec2(0.9f, 0));
        AddShape(a, circle, "a");
        AddShape(b, circle, "b");
        // The order matters: the first call creates the contact and the second finds that it
        // touches. A contact that had not begun to touch would give no end event when it is
        // removed later.
        world.contactManager.FindNewContacts();
        world.contactManager.Collide();
    }
    b2DistanceJointDef Def(bool collideConnected = false)
    {
        b2DistanceJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        def.collideConnected = collideConnected;
        // The length matches the distance between the bodies, so with the default anchors at their
        // origins the joint starts at rest.
        def.length = 0.9f;
        return def;
    }

    b2World world{b2Vec2(0, 0)};
    RecordingListener listener;
    b2CircleShape circle = Circle(0.5f);
    b2Body* a;
    b2Body* b;
};

TEST(SolverJointTest, UnknownKindsGiveNoJoint)
{
    JointWorld w;
    // These values name no joint kind. The refusal must also leave nothing behind, so the world's
    // count and the body's list are checked as well as the result.
    for (int32_t kind : {0, 12, -1})
    {
        b2JointDef def;
        def.type = b2JointType(kind);
        def.bodyA = w.a;
        def.bodyB = w.b;
        EXPECT_EQ(w.world.CreateJoint(&def), nullptr) << kind;
    }
    EXPECT_EQ(w.world.jointCount, 0);
    EXPECT_EQ(w.a->jointList, nullptr);
}

TEST(SolverJointTest, TheNewestJointComesFirstEverywhere)
{
    JointWorld w;
    b2DistanceJointDef def = w.Def(true);
    b2Joint* first = w.world.CreateJoint(&def);
    b2RopeJointDef rope;
    // The rope takes the bodies in the opposite order to the first joint, so the list checks hold
    // for a body in either role.
    rope.bodyA = w.b;
    rope.bodyB = w.a;
    rope.collideConnected = true;
    b2Joint* second = w.world.CreateJoint(&rope);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(w.world.jointCount, 2);
    EXPECT_EQ(w.world.jointList, second);
    EXPECT_EQ(second->next, first);
    EXPECT_EQ(w.a->jointList->joint, second);
    EXPECT_EQ(w.b->jointList->joint, second);
    EXPECT_EQ(w.a->jointList->other, w.b);
    w.world.DestroyJoint(second);
    // Removing the head must restore the state before it was added: the first joint leads all
    // three lists again, and b's has nothing after it.
    EXPECT_EQ(w.world.jointList, first);
    EXPECT_EQ(w.a->jointList->joint, first);
    EXPECT_EQ(w.b->jointList->next, nullptr);
}

TEST(SolverJointTest, CollideConnectedFalseRemovesTheirContactsAtTheNextCollide)
{
    JointWorld w;
    ASSERT_EQ(w.world.GetContactCount(), 1);
    b2DistanceJointDef def = w.Def(false);
    b2Joint* joint = w.world.CreateJoint(&def);
    // Creating the joint only flags the contact for filtering. The contact stays until Collide
    // looks at the flag, which is when the listener hears of its end.
    EXPECT_EQ(w.world.GetContactCount(), 1);
    w.world.contactManager.Collide();
    EXPECT_EQ(w.world.GetContactCount(), 0);
    EXPECT_EQ(w.listener.events.back(), "end a b");
    // New pairs are refused while the joint exists.
    w.b->SetTransform(w.b->GetPosition(), 0.1f);
    // Refilter puts the shape up for pairing again. Without it the pair might not be looked at,
    // and a count of zero would not show that the joint refused it.
    w.b->fixtureList->Refilter();
    w.world.contactManager.FindNewContacts();
    EXPECT_EQ(w.world.GetContactCount(), 0);
    w.world.DestroyJoint(joint);
    w.b->fixtureList->Refilter();
    w.world.contactManager.FindNewContacts();
    EXPECT_EQ(w.world.GetContactCount(), 1);
}

TEST(SolverJointTest, DestroyingAJointFlagsTheContactsThatRemain)
{
    JointWorld w;
    b2Contact* contact = w.world.contactManager.contactList;
    b2DistanceJointDef def = w.Def(false);
    b2Joint* joint = w.world.CreateJoint(&def);
    EXPECT_NE(contact->flags & b2Contact::e_filterFlag, 0u);
    // Filtered again before the next collide, the pair is allowed once more.
    contact->flags &= ~uint32_t(b2Contact::e_filterFlag);
    w.world.DestroyJoint(joint);
    EXPECT_NE(contact->flags & b2Contact::e_filterFlag, 0u);
    // The joint is gone by the time the flag is examined, so the pair passes the filter, the
    // contact stays and the flag is cleared.
    w.world.contactManager.Collide();
    EXPECT_EQ(w.world.GetContactCount(), 1);
    EXPECT_EQ(contact->flags & b2Contact::e_filterFlag, 0u);
}

TEST(SolverJointTest, CreatingWakesNothingAndDestroyingWakesBoth)
{
    JointWorld w;
    b2Body* ground = MakeBody(&w.world, b2_staticBody, b2Vec2(0, -3));
    w.a->SetAwake(false);
    w.b->SetAwake(false);
    b2DistanceJointDef def = w.Def(true);
    // The first joint ties a to the static ground and the second ties a to b. Destroying the first
    // must wake a but not the ground, and b is left for the second to wake.
    def.bodyB = ground;
    b2Joint* toGround = w.world.CreateJoint(&def);
    def = w.Def(true);
    b2Joint* between = w.world.CreateJoint(&def);
    EXPECT_FALSE(w.a->IsAwake());
    EXPECT_FALSE(w.b->IsAwake());
    w.world.DestroyJoint(toGround);
    EXPECT_TRUE(w.a->IsAwake());
    EXPECT_FALSE(ground->IsAwake());
    EXPECT_EQ(ground->linearVelocity, b2Vec2(0, 0));
    w.world.DestroyJoint(between);
    EXPECT_TRUE(w.b->IsAwake());
    EXPECT_EQ(w.world.jointCount, 0);
}

TEST(SolverJointTest, DestroyingABodyDestroysItsJoints)
{
    JointWorld w;
    b2Body* c = MakeBody(&w.world, b2_dynamicBody, b2Vec2(5, 0));
    b2DistanceJointDef def = w.Def(true);
    w.world.CreateJoint(&def);
    def.bodyB = c;
    w.world.CreateJoint(&def);
    def.bodyA = w.b;
    w.world.CreateJoint(&def);
    // The three joints form a triangle: a-b, a-c and b-c. Two of them hang on a, so one remains,
    // and the lists of b and c must hold that one alone, with no entry left for a.
    w.world.DestroyBody(w.a);
    EXPECT_EQ(w.world.jointCount, 1);
    EXPECT_EQ(w.b->jointList->other, c);
    EXPECT_EQ(w.b->jointList->next, nullptr);
    EXPECT_EQ(c->jointList->next, nullptr);
}

TEST(SolverJointTest, JointsFromACallbackAreRefused)
{
    JointWorld w;
    struct Creating : b2ContactListener
    {
        // The world calls this in the middle of a step, while it is walking its contacts and
        // bodies. Changing the joint lists then would pull them from under the solver, so both
        // calls must do nothing.
        void PreSolve(b2Contact*, const b2Manifold*) override
        {
            logtest::ScopedEntryCapture capture;
            b2DistanceJointDef def = w->Def(true);
            created = w->world.CreateJoint(&def);
            w->world.DestroyJoint(existing);
            ++calls;
        }
        JointWorld* w;
        b2Joint* existing;
        b2Joint* created = nullptr;
        int calls = 0;
    } creating;
    // The joint has to let its bodies collide. With collideConnected false the contact would be
    // dropped at the start of the step and PreSolve would not be called for it.
    b2DistanceJointDef def = w.Def(true);
    creating.w = &w;
    creating.existing = w.world.CreateJoint(&def);
    w.world.SetContactListener(&creating);
    w.world.Step(kDt, 8, 3);
    // created starts as null, so the check after this one means something only if the callback did
    // run.
    EXPECT_GT(creating.calls, 0);
    EXPECT_EQ(creating.created, nullptr);
    EXPECT_EQ(w.world.jointCount, 1);
}

TEST(SolverJointTest, ANullOrForeignBodyIsRefused)
{
    JointWorld w;
    b2World other(b2Vec2(0, 0));
    b2Body* foreign = MakeBody(&other, b2_dynamicBody, b2Vec2());
    logtest::ScopedEntryCapture capture;
    b2DistanceJointDef def = w.Def(true);
    def.bodyB = nullptr;
    EXPECT_EQ(w.world.CreateJoint(&def), nullptr);
    // This body belongs to another world. A joint to it would link the lists of two worlds that
    // are stepped and destroyed separately.
    def.bodyB = foreign;
    EXPECT_EQ(w.world.CreateJoint(&def), nullptr);
    EXPECT_EQ(w.world.jointCount, 0);
}

// Two bodies held by a line joint; returns the solver data of one island
// with both in it.
struct LineRig
{
    // The island index tells a joint which slot of the position and velocity arrays belongs to a
    // body: 0 for a and 1 for b. A dtRatio of 1 stands for a step as long as the last, so a stored
    // impulse is not rescaled.
    LineRig(float distance)
    {
        a = MakeBody(&world, b2_dynamicBody, b2Vec2(0, 0));
        b = MakeBody(&world, b2_dynamicBody, b2Vec2(distance, 0));
        AddShape(a, circle, "a");
        AddShape(b, circle, "b");
        a->islandIndex = 0;
        b->islandIndex = 1;
        positions[0] = {a->sweep.c, 0.0f};
        positions[1] = {b->sweep.c, 0.0f};
        data.step.dt = kDt;
        data.step.inv_dt = 1.0f / kDt;
        data.step.dtRatio = 1.0f;
        // The solver data points into this rig's own arrays, so a copy of the rig would still work
        // on the original's.
        data.positions = positions;
        data.velocities = velocities;
    }
    // Measured from the solver's array and not from the bodies, because nothing copies the
    // corrected positions back to them here.
    float Distance() const { return b2Distance(positions[0].c, positions[1].c); }

    b2World world{b2Vec2(0, 0)};
    b2CircleShape circle = Circle(0.1f);
    b2Body* a;
    b2Body* b;
    b2Position positions[2];
    b2Velocity velocities[2];
    b2SolverData data;
};

TEST(DistanceJointTest, ARigidJointCorrectsAtMostTheMaximumPerIteration)
{
    LineRig rig(3.0f);
    b2DistanceJointDef def;
    def.bodyA = rig.a;
    def.bodyB = rig.b;
    def.length = 1.0f;
    auto* joint = static_cast<b2DistanceJoint*>(rig.world.CreateJoint(&def));
    joint->InitVelocityConstraints(rig.data);
    float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    float before = rig.Distance();
    // The joint is 2 too long, more than one pass may correct, so the distance shrinks by exactly
    // the maximum and the result is false: not yet within tolerance. The passes below work off the
    // rest.
    EXPECT_FALSE(joint->SolvePositionConstraints(rig.data));
    EXPECT_NEAR(before - rig.Distance(), maxCorrection, 1e-5f);
    for (int i = 0; i < 20; ++i)
        joint->SolvePositionConstraints(rig.data);
    EXPECT_TRUE(joint->SolvePositionConstraints(rig.data));
    EXPECT_NEAR(rig.Distance(), 1.0f, 0.005f);
    // The force acts along the line between the anchors, which leaves no torque to report.
    EXPECT_EQ(joint->GetReactionTorque(60.0f), 0.0f);
}

TEST(DistanceJointTest, ASpringNeverCorrectsPositions)
{
    LineRig rig(3.0f);
    b2DistanceJointDef def;
    def.bodyA = rig.a;
    def.bodyB = rig.b;
    // A frequency above zero turns the rigid joint into a spring. Its position phase reports
    // success at once and leaves the stretch to the velocity phase, where a soft force belongs.
    def.frequencyHz = 2.0f;
    def.dampingRatio = 0.5f;
    b2Joint* joint = rig.world.CreateJoint(&def);
    joint->InitVelocityConstraints(rig.data);
    EXPECT_TRUE(joint->SolvePositionConstraints(rig.data));
    EXPECT_FLOAT_EQ(rig.Distance(), 3.0f);
    // The spring pulls the bodies together through the velocities.
    joint->SolveVelocityConstraints(rig.data);
    // a is on the left and b on the right, so being pulled together means a positive speed for a
    // and a negative one for b.
    EXPECT_GT(rig.velocities[0].v.x, 0.0f);
    EXPECT_LT(rig.velocities[1].v.x, 0.0f);
}

TEST(DistanceJointTest, CoincidentAnchorsKeepTheImpulseAndDoNothing)
{
    // The anchors are so close that the line between them gives no usable direction, and the joint
    // counts them as coincident.
    LineRig rig(0.001f);
    b2DistanceJointDef def;
    def.bodyA = rig.a;
    def.bodyB = rig.b;
    auto* joint = static_cast<b2DistanceJoint*>(rig.world.CreateJoint(&def));
    // With warm starting on, a stored impulse of 4 would show in the velocities if it were
    // applied. It has to be neither applied nor cleared.
    joint->impulse = 4.0f;
    rig.data.step.warmStarting = true;
    joint->InitVelocityConstraints(rig.data);
    joint->SolveVelocityConstraints(rig.data);
    EXPECT_EQ(joint->impulse, 4.0f);
    EXPECT_EQ(rig.velocities[0].v, b2Vec2(0, 0));
    EXPECT_EQ(rig.velocities[1].v, b2Vec2(0, 0));
}

TEST(RopeJointTest, ASlackRopePullsNothingAndAStretchedOneIsPulledBack)
{
    {
        LineRig rig(1.0f);
        b2RopeJointDef def;
        def.bodyA = rig.a;
        def.bodyB = rig.b;
        // The default anchors of a rope are (-1, 0) and (1, 0), which would change the distance
        // measured between the bodies. Zero puts both at the body origins.
        def.localAnchorA.SetZero();
        def.localAnchorB.SetZero();
        def.maxLength = 2.0f;
        auto* rope = static_cast<b2RopeJoint*>(rig.world.CreateJoint(&def));
        rope->InitVelocityConstraints(rig.data);
        rope->SolveVelocityConstraints(rig.data);
        // At distance 1 the rope is 1 short of its maximum length. A rope can pull but not push,
        // so it has no impulse and no position error.
        EXPECT_EQ(rope->impulse, 0.0f);
        EXPECT_TRUE(rope->SolvePositionConstraints(rig.data));
        EXPECT_FLOAT_EQ(rig.Distance(), 1.0f);
    }
    {
        LineRig rig(3.0f);
        b2RopeJointDef def;
        def.bodyA = rig.a;
        def.bodyB = rig.b;
        def.localAnchorA.SetZero();
        def.localAnchorB.SetZero();
        def.maxLength = 1.0f;
        auto* rope = static_cast<b2RopeJoint*>(rig.world.CreateJoint(&def));
        rope->InitVelocityConstraints(rig.data);
        float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
        for (int i = 1; i <= 3; ++i)
        {
            EXPECT_FALSE(rope->SolvePositionConstraints(rig.data));
            // The rope starts 2 too long, and each of these passes removes the full maximum
            // correction, so the distance falls in equal steps.
            EXPECT_NEAR(rig.Distance(), 3.0f - i * maxCorrection, 1e-5f) << i;
        }
        EXPECT_EQ(rope->GetReactionTorque(60.0f), 0.0f);
    }
}

TEST(DistanceJointTest, APendulumKeepsItsLengthInARealStep)
{
    b2World world(b2Vec2(0, -10));
    b2Body* pivot = MakeBody(&world, b2_staticBody, b2Vec2(0, 0));
    b2Body* bob = MakeBody(&world, b2_dynamicBody, b2Vec2(2, 0));
    b2CircleShape circle = Circle(0.1f);
    AddShape(bob, circle);
    b2DistanceJointDef def;
    def.bodyA = pivot;
    def.bodyB = bob;
    def.length = 2.0f;
    b2Joint* joint = world.CreateJoint(&def);
    float lowest = 0.0f;
    // 180 steps are 3 seconds. Released level with the pivot, the bob needs less than one second
    // to reach the bottom at y = -2, so the lowest point seen must lie close to it.
    for (int i = 0; i < 180; ++i)
    {
        world.Step(kDt, 8, 3);
        EXPECT_NEAR(b2Distance(joint->GetAnchorA(), joint->GetAnchorB()), 2.0f, 0.005f) << i;
        lowest = std::fmin(lowest, bob->GetPosition().y);
    }
    EXPECT_LT(lowest, -1.9f);
}

// The log sink is a plain function pointer and can carry no state, so the text is gathered in a
// global. It is appended to, as one dump may arrive in several calls, and must be cleared before
// each use.
std::string g_Dumped;
void Capture(const char* text)
{
    g_Dumped += text;
}

TEST(JointDumpTest, DistanceAndRopeJointsWriteTheirDefinitions)
{
    JointWorld w;
    // The dump names bodies by their island index and the joint by its own index, so these are set
    // to values that can be told apart in the text: bodies[3], bodies[4] and joints[7].
    w.a->islandIndex = 3;
    w.b->islandIndex = 4;
    b2DistanceJointDef def = w.Def(true);
    // The numbers used here are exact in binary, so printing them with 15 decimals shows only
    // zeros after the leading digits.
    def.localAnchorA.Set(0.5f, -0.25f);
    def.length = 1.0f;
    def.frequencyHz = 2.0f;
    def.dampingRatio = 0.5f;
    b2Joint* distance = w.world.CreateJoint(&def);
    distance->index = 7;
    g_Dumped.clear();
    b2LogSink previous = b2SetLogSink(&Capture);
    distance->Dump();
    b2SetLogSink(previous);
    EXPECT_EQ(g_Dumped, "  b2DistanceJointDef jd;\n"
                        "  jd.bodyA = bodies[3];\n"
                        "  jd.bodyB = bodies[4];\n"
                        "  jd.collideConnected = bool(1);\n"
                        "  jd.localAnchorA.Set(5.000000000000000e-01f, -2.500000000000000e-01f);\n"
                        "  jd.localAnchorB.Set(0.000000000000000e+00f, 0.000000000000000e+00f);\n"
                        "  jd.length = 1.000000000000000e+00f;\n"
                        "  jd.frequencyHz = 2.000000000000000e+00f;\n"
                        "  jd.dampingRatio = 5.000000000000000e-01f;\n"
                        "  joints[7] = m_world->CreateJoint(&jd);\n");

    b2RopeJointDef rope;
    rope.bodyA = w.b;
    rope.bodyB = w.a;
    rope.maxLength = 3.0f;
    b2Joint* ropeJoint = w.world.CreateJoint(&rope);
    g_Dumped.clear();
    previous = b2SetLogSink(&Capture);
    ropeJoint->Dump();
    // The qualified name bypasses virtual dispatch and reaches the base version, which a joint
    // kind without a dump of its own would use. It adds the last expected line.
    ropeJoint->b2Joint::Dump();
    b2SetLogSink(previous);
    // The rope's index is not set, so it appears as joints[0], and its anchors show the defaults
    // of its definition.
    EXPECT_EQ(g_Dumped, "  b2RopeJointDef jd;\n"
                        "  jd.bodyA = bodies[4];\n"
                        "  jd.bodyB = bodies[3];\n"
                        "  jd.collideConnected = bool(0);\n"
                        "  jd.localAnchorA.Set(-1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                        "  jd.localAnchorB.Set(1.000000000000000e+00f, 0.000000000000000e+00f);\n"
                        "  jd.maxLength = 3.000000000000000e+00f;\n"
                        "  joints[0] = m_world->CreateJoint(&jd);\n"
                        "// Dump is not supported for this joint type.\n");
}
} // namespace
} // namespace orvex
