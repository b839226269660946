/*
 * Checks the revolute and weld joints: when limits and motors act, which setters wake the bodies,
 * and what remains when a body cannot rotate. Apart from one test that steps a real world, the
 * solver phases are called by hand on the data from Load, where index 1 is the box, or the second
 * body of a pair. Body state has to be set before Load, and InitVelocityConstraints has to run
 * before either solve. Several tests plant an impulse or a position error first, so that clearing
 * or correcting it can be seen.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/JointRig.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// A dynamic box hinged at its centre to a static ground at the origin.
struct Hinge
{
    // The reference angle stays 0, so angleB is also the joint angle at the start.
    explicit Hinge(float angleB = 0.0f)
    {
        ground = rig.Add(b2_staticBody, b2Vec2(0, 0));
        box = rig.Add(b2_dynamicBody, b2Vec2(0, 0), angleB);
        def.bodyA = ground;
        def.bodyB = box;
    }
    b2RevoluteJoint* Create() { return rig.Create<b2RevoluteJoint>(def); }

    JointRig rig;
    b2Body* ground;
    b2Body* box;
    b2RevoluteJointDef def;
};

TEST(RevoluteJointTest, LimitsCloserThanFourDegreesLockTheAngleAndIgnoreTheMotor)
{
    // An upper limit, the state it should lead to with the lower limit at 0, and whether the angle
    // is then locked.
    struct Case
    {
        float upper;
        b2LimitState state;
        bool locked;
    };
    // Four degrees are 0.06981 radians, so the middle two values fall just below and just above
    // the threshold.
    for (Case c : {Case{0.06f, e_equalLimits, true}, Case{0.0698f, e_equalLimits, true},
                   Case{0.0699f, e_atLowerLimit, false}, Case{0.5f, e_atLowerLimit, false}})
    {
        Hinge h;
        h.def.enableLimit = true;
        h.def.upperAngle = c.upper;
        h.def.enableMotor = true;
        h.def.motorSpeed = 5.0f;
        // Leaves the motor room to reach its speed in one step: 1000 / 60 = 16.7 of impulse is
        // available, and an inertia of 8/3 needs 13.3 for speed 5.
        h.def.maxMotorTorque = 1000.0f;
        b2RevoluteJoint* joint = h.Create();
        b2SolverData& data = h.rig.Load();
        joint->InitVelocityConstraints(data);
        EXPECT_EQ(joint->limitState, c.state) << c.upper;
        for (int i = 0; i < 8; ++i)
            joint->SolveVelocityConstraints(data);
        if (c.locked)
        {
            // An exact zero shows that the motor was skipped, not that the lock merely outweighed
            // it.
            EXPECT_EQ(joint->motorImpulse, 0.0f) << c.upper;
            EXPECT_NEAR(data.velocities[1].w, 0.0f, 1e-5f) << c.upper;
        }
        else
        {
            // At the lower limit the motor turns the box away from it.
            EXPECT_GT(joint->motorImpulse, 0.0f) << c.upper;
            EXPECT_NEAR(data.velocities[1].w, 5.0f, 1e-3f) << c.upper;
        }
    }
}

TEST(RevoluteJointTest, TheLowerLimitPushesButNeverPulls)
{
    // w < 0 drives into the lower limit, w > 0 leaves it.
    for (float w : {-3.0f, 3.0f})
    {
        // The box starts exactly on the lower limit, so both directions of spin begin in the same
        // limit state.
        Hinge h(-0.5f);
        h.def.enableLimit = true;
        h.def.lowerAngle = -0.5f;
        h.def.upperAngle = 0.5f;
        b2RevoluteJoint* joint = h.Create();
        h.box->angularVelocity = w;
        // Unrelated to the limit: this gives the point constraint something to remove in both
        // cases.
        h.box->linearVelocity.Set(0.25f, 0.0f);
        b2SolverData& data = h.rig.Load();
        joint->InitVelocityConstraints(data);
        ASSERT_EQ(joint->limitState, e_atLowerLimit);
        for (int i = 0; i < 8; ++i)
        {
            joint->SolveVelocityConstraints(data);
            // Checked in each iteration because the accumulated impulse may shrink again but must
            // not go below zero at any point.
            EXPECT_GE(joint->impulse.z, 0.0f) << w << " " << i;
        }
        if (w < 0.0f)
        {
            EXPECT_GT(joint->impulse.z, 0.0f);
            EXPECT_NEAR(data.velocities[1].w, 0.0f, 1e-5f);
        }
        else
        {
            // Turning away from the limit must cost no speed at all, so both the impulse and the
            // spin are compared with their exact values.
            EXPECT_EQ(joint->impulse.z, 0.0f);
            EXPECT_FLOAT_EQ(data.velocities[1].w, w);
        }
        // The point constraint acts either way.
        EXPECT_NEAR(data.velocities[1].v.Length(), 0.0f, 1e-5f) << w;
    }
}

TEST(RevoluteJointTest, ANegativeTorqueBudgetClampsToItsUpperBound)
{
    // Clamp(x, lo, hi) is min(max(x, lo), hi): with lo above hi every
    // step's motor impulse is hi, here -h · 10, whatever the speed asked.
    for (float speed : {-5.0f, 0.0f, 5.0f})
    {
        Hinge h;
        h.def.enableMotor = true;
        h.def.motorSpeed = speed;
        h.def.maxMotorTorque = -10.0f;
        b2RevoluteJoint* joint = h.Create();
        b2SolverData& data = h.rig.Load();
        joint->InitVelocityConstraints(data);
        joint->SolveVelocityConstraints(data);
        // For speed 5 the motor asks for 13.3. The bounds are lo = 0.167 and hi = -0.167, so max
        // leaves 13.3 and min then gives -0.167. The other two speeds end at the same value.
        EXPECT_FLOAT_EQ(joint->motorImpulse, -10.0f * JointRig::kDt) << speed;
        EXPECT_TRUE(std::isfinite(data.velocities[1].w));
    }
}

TEST(RevoluteJointTest, LimitSettersWakeOnlyOnChangeAndMotorSettersAlways)
{
    Hinge h;
    // The static ground is replaced by a second dynamic body so that waking can be observed on
    // both sides of the joint.
    b2Body* other = h.rig.Add(b2_dynamicBody, b2Vec2(0, 0));
    h.def.bodyA = other;
    h.def.lowerAngle = -1.0f;
    h.def.upperAngle = 1.0f;
    b2RevoluteJoint* joint = h.Create();
    // Run before each setter, so that a body found awake was woken by that setter and not by an
    // earlier one.
    auto sleep = [&]
    {
        other->SetAwake(false);
        h.box->SetAwake(false);
    };
    auto bothAwake = [&] { return other->IsAwake() && h.box->IsAwake(); };

    sleep();
    // A planted limit impulse shows whether a setter resets it. Calls that change nothing must
    // keep it, or the next warm start would lose its starting value.
    joint->impulse.z = 2.0f;
    joint->SetLimits(-1.0f, 1.0f);
    // The limit is already off by default, so this call changes nothing either.
    joint->EnableLimit(false);
    EXPECT_FALSE(other->IsAwake() || h.box->IsAwake());
    EXPECT_EQ(joint->impulse.z, 2.0f);
    joint->SetLimits(-1.0f, 0.5f);
    EXPECT_TRUE(bothAwake());
    // The old impulse belonged to the old limits. Carried over, it would push against a limit that
    // has moved.
    EXPECT_EQ(joint->impulse.z, 0.0f);
    EXPECT_EQ(joint->upperAngle, 0.5f);

    sleep();
    joint->impulse.z = 2.0f;
    joint->EnableLimit(true);
    EXPECT_TRUE(bothAwake());
    EXPECT_EQ(joint->impulse.z, 0.0f);

    sleep();
    // Passing the current value back is deliberate: unlike the limit setters, the motor setters do
    // not compare before waking.
    joint->SetMotorSpeed(joint->motorSpeed);
    EXPECT_TRUE(bothAwake());
    sleep();
    joint->SetMaxMotorTorque(joint->maxMotorTorque);
    EXPECT_TRUE(bothAwake());
    sleep();
    joint->EnableMotor(false);
    EXPECT_TRUE(bothAwake());
}

TEST(RevoluteJointTest, BodiesThatCannotRotateKeepOnlyThePointConstraint)
{
    // The angle of 2 lies far beyond the upper limit of 0.5 set below, so the limit would act here
    // if rotation were possible.
    Hinge h(2.0f);
    h.box->SetFixedRotation(true);
    ASSERT_EQ(h.box->invI, 0.0f);
    h.def.enableLimit = true;
    h.def.upperAngle = 0.5f;
    h.def.enableMotor = true;
    h.def.motorSpeed = 3.0f;
    h.def.maxMotorTorque = 100.0f;
    b2RevoluteJoint* joint = h.Create();
    // A leftover impulse that has to be dropped, since a motor cannot turn two bodies without
    // inverse inertia.
    joint->motorImpulse = 7.0f;
    h.box->linearVelocity.Set(1.0f, -2.0f);
    b2SolverData& data = h.rig.Load(true);
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(joint->limitState, e_inactiveLimit);
    EXPECT_EQ(joint->motorImpulse, 0.0f);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(joint->motorImpulse, 0.0f);
    EXPECT_NEAR(data.velocities[1].v.Length(), 0.0f, 1e-5f);
    EXPECT_EQ(data.velocities[1].w, 0.0f);
    // The position solve moves the anchor back and leaves the angle alone.
    data.positions[1].c.Set(0.1f, 0.0f);
    // The result describes the error found before the correction, so the first call reports 0.1
    // and only the second reports success. The violated angle limit does not count, or neither
    // call could succeed.
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(data.positions[1].c.x, 0.0f, 1e-6f);
    EXPECT_EQ(data.positions[1].a, 2.0f);
}

TEST(RevoluteJointTest, ThePositionSolveHoldsTheUpperLimitWithinTheSlop)
{
    Hinge h(0.9f);
    h.def.enableLimit = true;
    h.def.lowerAngle = -0.5f;
    h.def.upperAngle = 0.5f;
    b2RevoluteJoint* joint = h.Create();
    b2SolverData& data = h.rig.Load();
    joint->InitVelocityConstraints(data);
    ASSERT_EQ(joint->limitState, e_atUpperLimit);
    // With a maximum of 0.14 radians the angle would go from 0.9 to 0.76 and 0.62 before the last,
    // smaller correction. The ten extra passes below leave ample room.
    const float maxCorrection = b2GetSolverSettings().maxAngularCorrection;
    EXPECT_FALSE(joint->SolvePositionConstraints(data));
    EXPECT_NEAR(data.positions[1].a, 0.9f - maxCorrection, 1e-6f);
    for (int i = 0; i < 10; ++i)
        joint->SolvePositionConstraints(data);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
    // Corrected to the limit less the slop it leaves.
    EXPECT_NEAR(data.positions[1].a, 0.5f + b2_jointAngularSlop, 1e-5f);
}

TEST(RevoluteJointTest, AHingedBoxInAWorldStepKeepsItsPivot)
{
    b2World world(b2Vec2(0, -10));
    b2Body* ground = MakeBody(&world, b2_staticBody, b2Vec2(0, 0));
    b2Body* box = MakeBody(&world, b2_dynamicBody, b2Vec2(2, 0));
    b2PolygonShape shape = Box(0.5f, 0.1f);
    AddShape(box, shape);
    b2RevoluteJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    // The box sits at (2, 0), so this anchor puts its pivot at the origin, where the ground's
    // default anchor lies.
    def.localAnchorB.Set(-2.0f, 0.0f);
    auto* joint = static_cast<b2RevoluteJoint*>(world.CreateJoint(&def));
    float lowest = 0.0f;
    for (int i = 0; i < 120; ++i)
    {
        world.Step(JointRig::kDt, 8, 3);
        EXPECT_LT(b2Distance(joint->GetAnchorA(), joint->GetAnchorB()), 0.01f) << i;
        // Keeps the lowest angle seen, because the box swings and its final angle alone would not
        // show how far it went.
        lowest = std::fmin(lowest, joint->GetJointAngle());
    }
    // Hanging straight down is -1.571, so the box has swung through about a quarter turn. A frozen
    // hinge would pass the distance check but not this one.
    EXPECT_LT(lowest, -1.5f);
    // The ground does not turn, so the joint's speed is exactly the box's own.
    EXPECT_EQ(joint->GetJointSpeed(), box->angularVelocity);
    EXPECT_NE(joint->GetReactionForce(60.0f), b2Vec2(0, 0));
}

// A box welded at its centre to a static ground.
TEST(WeldJointTest, ASoftWeldCorrectsOnlyThePoint)
{
    JointRig rig;
    b2Body* ground = rig.Add(b2_staticBody, b2Vec2(0, 0));
    b2Body* box = rig.Add(b2_dynamicBody, b2Vec2(0.3f, 0), 0.5f);
    b2WeldJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    // A frequency above zero makes the angular part a spring, which gives a nonzero gamma. The
    // point stays rigid.
    def.frequencyHz = 2.0f;
    def.dampingRatio = 0.5f;
    auto* weld = rig.Create<b2WeldJoint>(def);
    b2SolverData& data = rig.Load();
    weld->InitVelocityConstraints(data);
    EXPECT_GT(weld->gamma, 0.0f);
    // The first call finds the offset of 0.3 and removes it, and the second finds none. The angle
    // error of 0.5 is not reported, as it is left to the spring.
    EXPECT_FALSE(weld->SolvePositionConstraints(data));
    EXPECT_TRUE(weld->SolvePositionConstraints(data));
    EXPECT_NEAR(data.positions[1].c.x, 0.0f, 1e-6f);
    EXPECT_EQ(data.positions[1].a, 0.5f);
    // The spring turns the box back through its velocity.
    weld->SolveVelocityConstraints(data);
    EXPECT_LT(data.velocities[1].w, 0.0f);
}

TEST(WeldJointTest, WithoutRotationalInertiaARigidWeldSolvesThePointAlone)
{
    JointRig rig;
    b2Body* ground = rig.Add(b2_staticBody, b2Vec2(0, 0));
    b2Body* box = rig.Add(b2_dynamicBody, b2Vec2(0.3f, 0), 0.5f);
    box->SetFixedRotation(true);
    b2WeldJointDef def;
    def.bodyA = ground;
    def.bodyB = box;
    auto* weld = rig.Create<b2WeldJoint>(def);
    box->linearVelocity.Set(1.0f, 2.0f);
    b2SolverData& data = rig.Load();
    weld->InitVelocityConstraints(data);
    // Only the upper two-by-two part can be inverted, giving the box's mass of 4 on the diagonal.
    // The zero here keeps the angular row from producing an impulse.
    EXPECT_EQ(weld->mass.ez.z, 0.0f);
    EXPECT_FLOAT_EQ(weld->mass.ex.x, 4.0f);
    weld->SolveVelocityConstraints(data);
    EXPECT_NEAR(data.velocities[1].v.Length(), 0.0f, 1e-6f);
    // The angle error stays: the solve reports it and leaves it.
    EXPECT_FALSE(weld->SolvePositionConstraints(data));
    EXPECT_NEAR(data.positions[1].c.x, 0.0f, 1e-6f);
    EXPECT_EQ(data.positions[1].a, 0.5f);
    EXPECT_TRUE(std::isfinite(weld->impulse.z));
}

TEST(WeldJointTest, ARigidWeldLocksPointAndAngle)
{
    JointRig rig;
    b2Body* a = rig.Add(b2_dynamicBody, b2Vec2(0, 0));
    b2Body* b = rig.Add(b2_dynamicBody, b2Vec2(2, 0));
    b2WeldJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    // The anchors of the two bodies meet at (1, 0), so the point starts without error. The bodies
    // are parallel while the reference angle is 0.25, so the whole position error is in the angle.
    def.localAnchorA.Set(1.0f, 0.0f);
    def.localAnchorB.Set(-1.0f, 0.0f);
    def.referenceAngle = 0.25f;
    auto* weld = rig.Create<b2WeldJoint>(def);
    b->angularVelocity = 2.0f;
    b2SolverData& data = rig.Load();
    weld->InitVelocityConstraints(data);
    // One call is enough to match the spins, although the off-centre anchors couple rotation with
    // movement, because the point and the angle are solved together.
    weld->SolveVelocityConstraints(data);
    EXPECT_NEAR(data.velocities[1].w - data.velocities[0].w, 0.0f, 1e-5f);
    bool solved = false;
    // Turning the bodies moves their off-centre anchors, so a pass that corrects the angle can
    // leave a small point error for the next one.
    for (int i = 0; i < 20 && !solved; ++i)
        solved = weld->SolvePositionConstraints(data);
    EXPECT_TRUE(solved);
    // The solve accepts an angle error up to the slop, so a tighter tolerance would demand more
    // than it promises.
    EXPECT_NEAR(data.positions[1].a - data.positions[0].a, 0.25f, b2_jointAngularSlop);
}
} // namespace
} // namespace orvex
