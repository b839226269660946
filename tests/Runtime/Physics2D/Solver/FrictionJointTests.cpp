/*
 * Steps friction, motor and mouse joints by hand and checks their impulses, the velocities they
 * leave and which setters wake a body. Where a step is solved, body velocities are set first, then
 * Load copies them into the solver arrays, so a later change to a body would not reach the solver.
 * InitVelocityConstraints prepares the joint from those arrays, and SolveVelocityConstraints,
 * often repeated so the result settles, changes the velocities in place. Array slots follow the
 * order of Add, so index 1 is body B.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "tests/Runtime/Physics2D/Solver/JointRig.h"

namespace orvex
{
namespace
{
using namespace solvertest;

// The cap on an impulse is the force or torque times the step: 10 / 50 = 0.2 and 5 / 50 = 0.1.
TEST(FrictionJointTest, TheForceAndTorqueCapsBoundTheImpulsesWhateverTheSpeed)
{
    for (float speed : {0.01f, 1.0f, 100.0f, 1e6f})
    {
        JointRig rig;
        b2Body* a = rig.Add(b2_dynamicBody, b2Vec2(0, 0));
        b2Body* b = rig.Add(b2_dynamicBody, b2Vec2(3, 0));
        b2FrictionJointDef def;
        def.bodyA = a;
        def.bodyB = b;
        // Away from B's centre, so the linear impulse also turns B and the two constraints disturb
        // each other.
        def.localAnchorB.Set(-1.0f, 0.5f);
        def.maxForce = 10.0f;
        def.maxTorque = 5.0f;
        auto* joint = rig.Create<b2FrictionJoint>(def);
        b->linearVelocity.Set(speed, -0.5f * speed);
        b->angularVelocity = speed;
        b2SolverData& data = rig.Load();
        // Replaces the 1/60 s set by Load, so it has to come after Load and before the joint reads
        // the step; at 1/60 s the linear cap would be about 0.167. inv_dt stays at 60.
        data.step.dt = 1.0f / 50.0f;
        joint->InitVelocityConstraints(data);
        for (int i = 0; i < 8; ++i)
        {
            joint->SolveVelocityConstraints(data);
            // Checked after each iteration, because the cap applies to the accumulated impulse and
            // not to a single increment. The factor only absorbs float rounding.
            EXPECT_LE(joint->linearImpulse.Length(), 0.2f * (1.0f + 1e-6f)) << speed;
            EXPECT_LE(std::fabs(joint->angularImpulse), 0.1f * (1.0f + 1e-6f)) << speed;
        }
        // Two masses of 4 act like one of 2, so, leaving the anchor offset aside, stopping a speed
        // of 1 takes an impulse near 2, well over the cap. At 0.01 it takes about 0.02 and the cap
        // is not reached.
        if (speed >= 1.0f)
        {
            EXPECT_NEAR(joint->linearImpulse.Length(), 0.2f, 1e-6f) << speed;
            EXPECT_FLOAT_EQ(std::fabs(joint->angularImpulse), 0.1f) << speed;
        }
        else
        {
            // Small motions are stopped outright.
            EXPECT_NEAR(data.velocities[1].w - data.velocities[0].w, 0.0f, 1e-5f) << speed;
        }
    }
}

// The summed inverse masses are zero here, so inverting them would give infinity. The angular mass
// has to stay 0 and the impulse exactly zero, although B moves at 1.
TEST(FrictionJointTest, BodiesWithoutInverseMassApplyNothing)
{
    JointRig rig;
    b2Body* a = rig.Add(b2_staticBody, b2Vec2(0, 0));
    b2Body* b = rig.Add(b2_kinematicBody, b2Vec2(1, 0));
    b2FrictionJointDef def;
    def.bodyA = a;
    def.bodyB = b;
    def.maxForce = 10.0f;
    def.maxTorque = 10.0f;
    auto* joint = rig.Create<b2FrictionJoint>(def);
    b->linearVelocity.Set(1.0f, 0.0f);
    b2SolverData& data = rig.Load();
    joint->InitVelocityConstraints(data);
    joint->SolveVelocityConstraints(data);
    EXPECT_EQ(joint->linearImpulse, b2Vec2(0, 0));
    EXPECT_EQ(joint->angularMass, 0.0f);
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
}

// Body B offset by (1, 0.5) and 0.3 rad from where the motor joint wants it
// (at body A's origin with no angle).
struct MotorRig
{
    // The default cap is out of reach: removing an error of 1 in one step takes 4 * 60 = 240,
    // against 1e6 / 60, about 16667.
    explicit MotorRig(float correction, float maxForce = 1e6f)
    {
        a = rig.Add(b2_staticBody, b2Vec2(0, 0));
        b = rig.Add(b2_dynamicBody, b2Vec2(1, 0.5f), 0.3f);
        def.bodyA = a;
        def.bodyB = b;
        def.maxForce = maxForce;
        def.maxTorque = maxForce;
        def.correctionFactor = correction;
        joint = rig.Create<b2MotorJoint>(def);
    }
    JointRig rig;
    b2Body* a;
    b2Body* b;
    b2MotorJointDef def;
    b2MotorJoint* joint;
};

TEST(MotorJointTest, TheCorrectionFactorSetsTheShareOfTheErrorAskedForInAStep)
{
    {
        MotorRig m(0.0f);
        m.b->linearVelocity.Set(2.0f, 1.0f);
        m.b->angularVelocity = -1.0f;
        b2SolverData& data = m.rig.Load();
        m.joint->InitVelocityConstraints(data);
        for (int i = 0; i < 4; ++i)
            m.joint->SolveVelocityConstraints(data);
        // Only the motion is stopped; nothing moves the body back.
        EXPECT_NEAR(data.velocities[1].v.Length(), 0.0f, 1e-4f);
        EXPECT_NEAR(data.velocities[1].w, 0.0f, 1e-5f);
    }
    {
        // Errors of 1, 0.5 and 0.3 times 60 steps per second give speeds of 60, 30 and 18,
        // negative because B has to go back towards A.
        MotorRig m(1.0f);
        b2SolverData& data = m.rig.Load();
        m.joint->InitVelocityConstraints(data);
        EXPECT_NEAR(m.joint->linearError.x, 1.0f, 1e-6f);
        EXPECT_NEAR(m.joint->angularError, 0.3f, 1e-6f);
        for (int i = 0; i < 4; ++i)
            m.joint->SolveVelocityConstraints(data);
        // The whole error within one step.
        EXPECT_NEAR(data.velocities[1].v.x, -60.0f, 1e-2f);
        EXPECT_NEAR(data.velocities[1].v.y, -30.0f, 1e-2f);
        EXPECT_NEAR(data.velocities[1].w, -18.0f, 1e-3f);
        EXPECT_TRUE(m.joint->SolvePositionConstraints(data));
    }
    {
        // Still within the caps: 1 N at 1/60 s.
        MotorRig m(1.0f, 1.0f);
        b2SolverData& data = m.rig.Load();
        m.joint->InitVelocityConstraints(data);
        for (int i = 0; i < 4; ++i)
            m.joint->SolveVelocityConstraints(data);
        EXPECT_NEAR(m.joint->linearImpulse.Length(), 1.0f / 60.0f, 1e-6f);
        // The rig uses maxForce for the torque cap too, hence the same bound.
        EXPECT_NEAR(std::fabs(m.joint->angularImpulse), 1.0f / 60.0f, 1e-6f);
    }
}

TEST(MotorJointTest, OffsetSettersWakeOnlyOnChange)
{
    MotorRig m(0.5f);
    m.b->SetAwake(false);
    m.joint->SetLinearOffset(b2Vec2(0, 0));
    m.joint->SetAngularOffset(0.0f);
    m.joint->SetCorrectionFactor(0.25f);
    m.joint->SetMaxForce(3.0f);
    EXPECT_FALSE(m.b->IsAwake());
    m.joint->SetLinearOffset(b2Vec2(0, 1));
    EXPECT_TRUE(m.b->IsAwake());
    // Asleep again, or the wake-up by the linear setter would hide a missing one in the angular
    // setter.
    m.b->SetAwake(false);
    m.joint->SetAngularOffset(0.5f);
    EXPECT_TRUE(m.b->IsAwake());
    EXPECT_EQ(m.joint->GetAnchorB(), m.b->GetPosition());
}

// A box (mass 4) pulled by a mouse joint from a static ground.
struct MouseRig
{
    MouseRig()
    {
        ground = rig.Add(b2_staticBody, b2Vec2(0, 0));
        box = rig.Add(b2_dynamicBody, b2Vec2(1, 1));
        def.bodyA = ground;
        def.bodyB = box;
        def.target.Set(1, 1);
        def.maxForce = 1000.0f;
        def.frequencyHz = 5.0f;
        def.dampingRatio = 0.7f;
    }
    // Builds the joint from def as it stands, so a test has to edit def before calling this.
    b2MouseJoint* Create() { return rig.Create<b2MouseJoint>(def); }
    JointRig rig;
    b2Body* ground;
    b2Body* box;
    b2MouseJointDef def;
};

// Each InitVelocityConstraints scales the spin by 0.98, so from 2 the first step gives 1.96.
TEST(MouseJointTest, TheSpinIsDampedEveryStepEvenAtTheTarget)
{
    MouseRig m;
    b2MouseJoint* joint = m.Create();
    m.box->angularVelocity = 2.0f;
    b2SolverData& data = m.rig.Load();
    float w = 2.0f;
    for (int step = 0; step < 3; ++step)
    {
        joint->InitVelocityConstraints(data);
        w *= 0.98f;
        EXPECT_FLOAT_EQ(data.velocities[1].w, w) << step;
        joint->SolveVelocityConstraints(data);
        // The arrays are not reloaded between steps, so the next expected value starts from what
        // the solver left.
        w = data.velocities[1].w;
    }
    EXPECT_EQ(joint->GetReactionTorque(60.0f), 0.0f);
    EXPECT_EQ(joint->GetAnchorA(), b2Vec2(1, 1));
    EXPECT_TRUE(joint->SolvePositionConstraints(data));
}

TEST(MouseJointTest, LowOrUndefinedFrequenciesActAsTheFloor)
{
    float floorGamma = 0.0f;
    // The first entry supplies the reference gamma. NaN fails every ordered comparison, so a plain
    // "less than the floor" check would let it through.
    for (float hz : {0.0001f, 0.0f, -3.0f, std::numeric_limits<float>::quiet_NaN(), 0.00005f})
    {
        MouseRig m;
        m.def.frequencyHz = hz;
        b2MouseJoint* joint = m.Create();
        b2SolverData& data = m.rig.Load();
        joint->InitVelocityConstraints(data);
        if (floorGamma == 0.0f)
            floorGamma = joint->gamma;
        EXPECT_EQ(joint->gamma, floorGamma) << hz;
    }
    EXPECT_GT(floorGamma, 0.0f);
    EXPECT_TRUE(std::isfinite(floorGamma));
}

// With zero mass, a spring scaled by mass has no stiffness or damping, and a gamma obtained by
// inverting them would not be finite.
TEST(MouseJointTest, AMasslessBodyStillGetsAFinitePositiveGamma)
{
    MouseRig m;
    m.box->SetType(b2_kinematicBody);
    ASSERT_EQ(m.box->mass, 0.0f);
    m.def.target.Set(2, 3);
    b2MouseJoint* joint = m.Create();
    b2SolverData& data = m.rig.Load();
    joint->InitVelocityConstraints(data);
    EXPECT_GT(joint->gamma, 0.0f);
    EXPECT_TRUE(std::isfinite(joint->gamma));
    EXPECT_TRUE(std::isfinite(joint->beta));
    joint->SolveVelocityConstraints(data);
    EXPECT_TRUE(joint->impulse.IsValid());
}

// The cap is 30 / 60 = 0.5, and the target at x = 100 puts the pull on the +x side.
TEST(MouseJointTest, ThePullIsCappedAndSetTargetWakesOnlyASleepingBody)
{
    MouseRig m;
    m.def.target.Set(100, 1);
    m.def.maxForce = 30.0f;
    b2MouseJoint* joint = m.Create();
    b2SolverData& data = m.rig.Load();
    joint->InitVelocityConstraints(data);
    for (int i = 0; i < 8; ++i)
        joint->SolveVelocityConstraints(data);
    EXPECT_NEAR(joint->impulse.Length(), 0.5f, 1e-6f);
    EXPECT_GT(data.velocities[1].v.x, 0.0f);

    // A nonzero timer shows whether SetTarget touches a body that is already awake.
    m.box->sleepTime = 0.5f;
    joint->SetTarget(b2Vec2(2, 2));
    EXPECT_EQ(m.box->sleepTime, 0.5f);
    m.box->SetAwake(false);
    joint->SetTarget(b2Vec2(3, 3));
    EXPECT_TRUE(m.box->IsAwake());
    EXPECT_EQ(joint->GetTarget(), b2Vec2(3, 3));
    // The shift is subtracted from the target: (3, 3) - (1, 2) = (2, 1).
    joint->ShiftOrigin(b2Vec2(1, 2));
    EXPECT_EQ(joint->GetAnchorA(), b2Vec2(2, 1));
}
} // namespace
} // namespace orvex
