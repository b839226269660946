/*
 * Drives the prismatic and wheel joints one solver phase at a time and checks the impulses,
 * velocities and positions left behind. A solver test fills in the fixture's definition, creates
 * the joint, puts the bodies in their starting state and then calls Load, whose data holds the
 * moving body at index 1. InitVelocityConstraints comes before the solve calls because it chooses
 * the limit state and prepares the masses and impulses they use. No world step runs here, so a
 * result can be traced to a single call.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"
#include "tests/Runtime/Physics2D/Solver/JointRig.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// A dynamic box (mass 4) on a static ground, sliding along x.
struct Slider
{
    explicit Slider(float x = 0.0f)
    {
        ground = rig.Add(b2_staticBody, b2Vec2(0, 0));
        box = rig.Add(b2_dynamicBody, b2Vec2(x, 0));
        def.bodyA = ground;
        def.bodyB = box;
    }
    b2PrismaticJoint* Create() { return rig.Create<b2PrismaticJoint>(def); }

    JointRig rig;
    b2Body* ground;
    b2Body* box;
    b2PrismaticJointDef def;
};

TEST(PrismaticJointTest, LimitsCloserThanTwiceTheSlopLockTheSlideAndStopTheMotor)
{
    // The lower limit stays at 0, so these values are also the gap between the limits. The middle
    // two sit just either side of 0.01, twice the slop, to pin where the joint switches from
    // locked to limited.
    for (float upper : {0.005f, 0.0099f, 0.0101f, 1.0f})
    {
        Slider s;
        s.def.enableLimit = true;
        s.def.upperTranslation = upper;
        s.def.enableMotor = true;
        s.def.motorSpeed = 2.0f;
        // Large enough not to be the deciding factor: one step allows 1000 / 60 = 16.7 of impulse,
        // while bringing mass 4 to speed 2 takes 8.
        s.def.maxMotorForce = 1000.0f;
        b2PrismaticJoint* joint = s.Create();
        b2SolverData& data = s.rig.Load();
        joint->InitVelocityConstraints(data);
        for (int i = 0; i < 8; ++i)
            joint->SolveVelocityConstraints(data);
        if (upper < 0.01f)
        {
            EXPECT_EQ(joint->limitState, e_equalLimits) << upper;
            // Exactly zero, not just small: a locked slide must skip the motor altogether, or
            // motor and limit would work against each other in every iteration.
            EXPECT_EQ(joint->motorImpulse, 0.0f) << upper;
            EXPECT_NEAR(data.velocities[1].v.x, 0.0f, 1e-5f) << upper;
        }
        else
        {
            // The box starts at translation 0, which is the lower limit itself. The motor drives
            // it in the positive direction, away from that limit, so the limit does not hold it
            // back.
            EXPECT_EQ(joint->limitState, e_atLowerLimit) << upper;
            EXPECT_NEAR(data.velocities[1].v.x, 2.0f, 1e-4f) << upper;
        }
    }
}

TEST(PrismaticJointTest, LimitImpulsesOnlyPushAwayFromTheirLimit)
{
    // One start at a limit: the position x, the speed v along the axis, and the limit state
    // expected from them.
    struct Case
    {
        float x;
        float v;
        b2LimitState state;
        float sign; // of the accumulated limit impulse when driven into the limit
    };
    // Each limit is tried twice, once moving into it and once moving away, because the state is
    // the same in both cases and only the impulse differs.
    for (Case c : {Case{-1.0f, -1.0f, e_atLowerLimit, 1.0f}, Case{-1.0f, 1.0f, e_atLowerLimit, 0.0f},
                   Case{1.0f, 1.0f, e_atUpperLimit, -1.0f}, Case{1.0f, -1.0f, e_atUpperLimit, 0.0f}})
    {
        Slider s(c.x);
        s.def.enableLimit = true;
        s.def.lowerTranslation = -1.0f;
        s.def.upperTranslation = 1.0f;
        b2PrismaticJoint* joint = s.Create();
        // The 0.5 across the axis has to vanish in all four cases, which shows that the line
        // constraint works whether or not the limit pushes.
        s.box->linearVelocity.Set(c.v, 0.5f);
        b2SolverData& data = s.rig.Load();
        joint->InitVelocityConstraints(data);
        ASSERT_EQ(joint->limitState, c.state);
        for (int i = 0; i < 8; ++i)
        {
            // The sign is checked after every iteration, since the accumulated impulse must stay
            // on its side throughout and not merely end there.
            joint->SolveVelocityConstraints(data);
            if (c.state == e_atLowerLimit)
                EXPECT_GE(joint->impulse.z, 0.0f) << c.x << " " << c.v;
            else
                EXPECT_LE(joint->impulse.z, 0.0f) << c.x << " " << c.v;
        }
        EXPECT_NEAR(data.velocities[1].v.y, 0.0f, 1e-5f);
        if (c.sign == 0.0f)
        {
            // Leaving the limit, the box keeps its full speed: an impulse of the wrong sign must
            // be dropped entirely, not reduced.
            EXPECT_EQ(joint->impulse.z, 0.0f);
            EXPECT_FLOAT_EQ(data.velocities[1].v.x, c.v);
        }
        else
        {
            EXPECT_GT(c.sign * joint->impulse.z, 0.0f);
            EXPECT_NEAR(data.velocities[1].v.x, 0.0f, 1e-5f);
        }
    }
}

TEST(PrismaticJointTest, ThePositionSolveCorrectsAtMostTheMaximumAlongTheAxis)
{
    Slider s(1.5f);
    s.def.enableLimit = true;
    s.def.lowerTranslation = -1.0f;
    s.def.upperTranslation = 1.0f;
    b2PrismaticJoint* joint = s.Create();
    b2SolverData& data = s.rig.Load();
    joint->InitVelocityConstraints(data);
    // Read from the settings so that the expected steps follow the configured maximum.
    const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    float x = 1.5f;
    // The solve aims at the limit plus the slop, 1.005. With a maximum of 0.2 the box would go
    // 1.5, 1.3, 1.1, 1.005. The bound is slightly above the slop so that rounding at the target
    // cannot cause another pass.
    while (x - 1.0f > 0.0051f)
    {
        // A pass reports the error it found, not the one it leaves, so even the pass that reaches
        // the target returns false.
        EXPECT_FALSE(joint->SolvePositionConstraints(data)) << x;
        float moved = x - data.positions[1].c.x;
        EXPECT_NEAR(moved, std::fmin(maxCorrection, x - 1.005f), 1e-5f) << x;
        x = data.positions[1].c.x;
    }
    EXPECT_NEAR(x, 1.005f, 1e-5f);
    EXPECT_EQ(data.positions[1].c.y, 0.0f);
}

TEST(PrismaticJointTest, BodiesThatCannotRotateGetAUnitAngularDiagonal)
{
    Slider s;
    s.box->SetFixedRotation(true);
    // Length 5 on purpose: the joint has to normalise it to (0.6, 0.8), with the perpendicular
    // axis (-0.8, 0.6).
    s.def.localAxisA.Set(3.0f, 4.0f);
    b2PrismaticJoint* joint = s.Create();
    EXPECT_FLOAT_EQ(joint->localXAxisA.x, 0.6f);
    EXPECT_FLOAT_EQ(joint->localYAxisA.x, -0.8f);
    s.box->linearVelocity.Set(1.0f, 1.0f);
    b2SolverData& data = s.rig.Load();
    joint->InitVelocityConstraints(data);
    // Neither body has an inverse inertia, so the sum on this diagonal is zero and the block would
    // be singular. The joint puts 1 there instead.
    EXPECT_EQ(joint->K.ey.y, 1.0f);
    joint->SolveVelocityConstraints(data);
    // Only the motion along the axis is left.
    b2Vec2 v = data.velocities[1].v;
    EXPECT_NEAR(b2Cross(b2Vec2(0.6f, 0.8f), v), 0.0f, 1e-5f);
    // The starting velocity (1, 1) has 0.6 + 0.8 = 1.4 along the axis, and that part must survive
    // the solve unchanged.
    EXPECT_NEAR(b2Dot(b2Vec2(0.6f, 0.8f), v), 1.4f, 1e-5f);
    EXPECT_TRUE(std::isfinite(joint->impulse.y));
}

TEST(PrismaticJointTest, TranslationAndSpeedFollowTheBodies)
{
    Slider s(0.5f);
    // An axis of length 2 must not double the readings: the translation is 1.25, not 2.5, and the
    // sideways offset and speed do not count.
    s.def.localAxisA.Set(0.0f, 2.0f);
    b2PrismaticJoint* joint = s.Create();
    s.box->SetTransform(b2Vec2(0.5f, 1.25f), 0.0f);
    s.box->linearVelocity.Set(3.0f, -2.0f);
    EXPECT_FLOAT_EQ(joint->GetJointTranslation(), 1.25f);
    EXPECT_FLOAT_EQ(joint->GetJointSpeed(), -2.0f);
    s.box->SetAwake(false);
    // These are the limits the joint already has, so the call changes nothing and must leave the
    // box asleep. The motor setter below wakes it even for an unchanged value.
    joint->SetLimits(0.0f, 0.0f);
    EXPECT_FALSE(s.box->IsAwake());
    joint->SetMaxMotorForce(joint->maxMotorForce);
    EXPECT_TRUE(s.box->IsAwake());
}

// A wheel (mass 4) on a static chassis, the suspension along x.
struct Wheel
{
    Wheel()
    {
        chassis = rig.Add(b2_staticBody, b2Vec2(0, 0));
        wheel = rig.Add(b2_dynamicBody, b2Vec2(0, 0));
        def.bodyA = chassis;
        def.bodyB = wheel;
    }
    b2WheelJoint* Create() { return rig.Create<b2WheelJoint>(def); }

    JointRig rig;
    b2Body* chassis;
    b2Body* wheel;
    b2WheelJointDef def;
};

TEST(WheelJointTest, WithNeitherSpringNorMotorNoImpulseCarriesOver)
{
    Wheel w;
    b2WheelJoint* joint = w.Create();
    // Planted by hand as if left over from an earlier step, so that clearing them is visible.
    joint->impulse = 5.0f;
    joint->springImpulse = 1.0f;
    joint->motorImpulse = 2.0f;
    w.wheel->linearVelocity.Set(0.0f, 1.0f);
    b2SolverData& data = w.rig.Load(true);
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(joint->impulse, 0.0f);
    EXPECT_EQ(joint->springImpulse, 0.0f);
    EXPECT_EQ(joint->motorImpulse, 0.0f);
    // An unchanged velocity shows that none of the planted impulses was applied before being
    // cleared.
    EXPECT_EQ(data.velocities[1].v, b2Vec2(0.0f, 1.0f));
    joint->SolveVelocityConstraints(data);
    // Stopping mass 4 at speed 1 takes an impulse of -4, and the force is that times 60 steps per
    // second, -240.
    EXPECT_FLOAT_EQ(joint->impulse, -4.0f);
    EXPECT_EQ(joint->GetReactionForce(60.0f), b2Vec2(0.0f, -240.0f));
    EXPECT_NEAR(data.velocities[1].v.y, 0.0f, 1e-6f);

    // With a motor the impulses carry over, scaled by the step ratio.
    joint->enableMotor = true;
    data.step.dtRatio = 0.5f;
    joint->InitVelocityConstraints(data);
    EXPECT_FLOAT_EQ(joint->impulse, -2.0f);
}

TEST(WheelJointTest, ANonUnitAxisScalesItsRows)
{
    for (float length : {1.0f, 2.0f})
    {
        Wheel w;
        w.def.localAxisA.Set(length, 0.0f);
        // The spring is on, but the wheel sits at its rest position with no speed along the axis,
        // so it adds no impulse.
        w.def.frequencyHz = 1.0f;
        b2WheelJoint* joint = w.Create();
        EXPECT_EQ(joint->localXAxisA, b2Vec2(length, 0.0f));
        EXPECT_EQ(joint->localYAxisA, b2Vec2(0.0f, length));
        w.wheel->linearVelocity.Set(0.0f, 1.0f);
        b2SolverData& data = w.rig.Load();
        joint->InitVelocityConstraints(data);
        EXPECT_EQ(joint->ax, b2Vec2(length, 0.0f));
        // The mass leaves the axis length out; the speed and the impulse
        // direction each carry it, so a longer axis overshoots.
        EXPECT_FLOAT_EQ(joint->mass, 4.0f);
        joint->SolveVelocityConstraints(data);
        // For length 2 the row sees speed 2, gives impulse -8 and changes the velocity by -8 * 2 /
        // 4 = -4, from 1 to -3. For length 1 the wheel stops.
        EXPECT_FLOAT_EQ(data.velocities[1].v.y, 1.0f - length * length);
    }
}

TEST(WheelJointTest, ZeroSpringMassLeavesTheSpringInactive)
{
    Wheel w;
    // A kinematic wheel on a static chassis leaves no inverse mass along the axis, so there is
    // nothing to invert for the spring. It has to stay at zero rather than divide.
    w.wheel->SetType(b2_kinematicBody);
    w.def.frequencyHz = 4.0f;
    b2WheelJoint* joint = w.Create();
    b2SolverData& data = w.rig.Load();
    joint->InitVelocityConstraints(data);
    EXPECT_EQ(joint->springMass, 0.0f);
    EXPECT_EQ(joint->gamma, 0.0f);
    EXPECT_EQ(joint->bias, 0.0f);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(joint->springImpulse, 0.0f);
}

TEST(WheelJointTest, ASpringPullsTheWheelBackAlongTheAxis)
{
    Wheel w;
    w.wheel->SetTransform(b2Vec2(0.5f, 0.0f), 0.0f);
    w.def.frequencyHz = 4.0f;
    w.def.dampingRatio = 0.7f;
    b2WheelJoint* joint = w.Create();
    b2SolverData& data = w.rig.Load();
    joint->InitVelocityConstraints(data);
    EXPECT_GT(joint->springMass, 0.0f);
    joint->SolveVelocityConstraints(data);
    EXPECT_LT(data.velocities[1].v.x, 0.0f);
    EXPECT_LT(joint->springImpulse, 0.0f);
    // The spring does not hold the position solve back: only the line does.
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
}

TEST(WheelJointTest, InitializeExpressesAnchorAndAxisInTheBodies)
{
    JointRig rig;
    b2Body* a = rig.Add(b2_staticBody, b2Vec2(1, 2));
    b2Body* b = rig.Add(b2_dynamicBody, b2Vec2(3, 4));
    b2WheelJointDef def;
    def.Initialize(a, b, b->GetWorldCenter(), b2Vec2(0, 1));
    EXPECT_EQ(def.bodyA, a);
    EXPECT_EQ(def.bodyB, b);
    EXPECT_EQ(def.localAxisA, b2Vec2(0, 1));
    EXPECT_EQ(def.localAnchorA, b2Vec2(2, 2));
    EXPECT_EQ(def.localAnchorB, b2Vec2(0, 0));
    EXPECT_EQ(def.dampingRatio, 0.7f);

    // With body A turned a quarter turn, the world offset (0, 1) from its origin reads as (1, 0)
    // in its own frame, and so does the axis. The sine and cosine of the rounded angle are
    // inexact, hence the tolerances.
    a->SetTransform(b2Vec2(1, 2), 0.5f * b2_pi);
    def.Initialize(a, b, b2Vec2(1, 3), b2Vec2(0, 1));
    EXPECT_NEAR(def.localAxisA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(def.localAxisA.y, 0.0f, 1e-6f);
    EXPECT_NEAR(def.localAnchorA.x, 1.0f, 1e-6f);
    EXPECT_NEAR(def.localAnchorA.y, 0.0f, 1e-6f);
}

TEST(WheelJointTest, AMotorDrivenWheelReachesItsSpeedWithinTheTorqueBudget)
{
    Wheel w;
    w.def.enableMotor = true;
    w.def.motorSpeed = -10.0f;
    w.def.maxMotorTorque = 60.0f;
    b2WheelJoint* joint = w.Create();
    b2SolverData& data = w.rig.Load();
    joint->InitVelocityConstraints(data);
    // A single solve does not reach the motor speed: that would take 8/3 * 10 = 26.7 of impulse,
    // so the torque limit decides the result.
    joint->SolveVelocityConstraints(data);
    // One step's budget is h · 60 = 1: the spin of I = 8/3 grows by 3/8.
    EXPECT_FLOAT_EQ(joint->motorImpulse, -1.0f);
    EXPECT_FLOAT_EQ(data.velocities[1].w, -0.375f);
    EXPECT_FLOAT_EQ(joint->GetMotorTorque(60.0f), -60.0f);
}
} // namespace
} // namespace orvex
