// The kit's joints on the real rigid-body library: what each kind holds,
// breaking with its report and force, detaching from released actors, and
// the refusals.

#include "Kits/PhysX/include/PxJoint.h"
#include "PhysXTestSupport.h"

#include <cmath>

namespace physxtest
{
namespace
{
// Creates joints between bodies, or between a body and the world, steps the scene and compares
// poses, angles, distances and forces with values from simple statics. A null actor stands for the
// world, and its local pose is then a world pose. Tests that measure a balance turn off sleeping,
// and often damping and gravity too, so that only the joint and the known load act. The last two
// tests cover a joint that outlives one of its actors and arguments that must be refused.
constexpr float kPi = 3.14159265f;

// The default mass of 1 keeps the sums short: the weight is 9.81, and a spring of stiffness 100
// stretches by 0.0981 under it.
class PhysXJointTest : public PhysXFixture
{
protected:
    // A small sphere of `mass` kg.
    PxRigidDynamic* Bob(const PxVec3& at, float mass = 1) { return Body(PxSphereGeometry(0.1f), at, mass); }
};

TEST_F(PhysXJointTest, FixedJointHoldsItsBodyAgainstGravity)
{
    PxRigidDynamic* bob = Bob(PxVec3(0, 5, 0));
    // The body's own frame and the world frame at (0, 5, 0) coincide at the start, so the joint
    // has no error to correct and carries only the weight.
    PxFixedJoint* joint = PxFixedJointCreate(*physics, bob, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
    ASSERT_NE(joint, nullptr);
    Step(50);
    EXPECT_NEAR(bob->getGlobalPose().p.y, 5.0f, 1e-3f);
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_NEAR(force.magnitude(), 9.81f, 0.1f) << "the joint carries the weight";
    EXPECT_TRUE(recorder.breaks.empty());
    joint->release();
}

TEST_F(PhysXJointTest, JointBreaksInTheStepItsForcePassesTheThresholdAndIsReported)
{
    PxRigidDynamic* bob = Bob(PxVec3(0, 5, 0), 10);
    PxFixedJoint* joint = PxFixedJointCreate(*physics, bob, PxTransform(), nullptr, PxTransform(PxVec3(0, 5, 0)));
    // The body weighs 98.1, well over the force limit of 10, so the first step must break the
    // joint. The torque limit is out of reach, which leaves force as the only cause.
    joint->setBreakForce(10, PX_MAX_F32);
    Step();
    ASSERT_EQ(recorder.breaks.size(), 1u);
    EXPECT_EQ(recorder.breaks[0].externalReference, joint);
    // The joint and its constraint stay valid after the break and are still read below; the test
    // releases the joint itself.
    EXPECT_EQ(recorder.breaks[0].constraint, joint->getConstraint());
    EXPECT_TRUE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN);
    PxVec3 force, torque;
    joint->getConstraint()->getForce(force, torque);
    EXPECT_GT(force.magnitude(), 10.0f) << "the force of the breaking step stays readable";
    const float y = bob->getGlobalPose().p.y;
    Step(10);
    EXPECT_LT(bob->getGlobalPose().p.y, y - 0.1f) << "a broken joint no longer holds";
    EXPECT_EQ(recorder.breaks.size(), 1u) << "a break is reported once";
    // A caller's attempt to clear the flag has no effect, so a broken joint cannot be revived this
    // way.
    joint->setConstraintFlag(PxConstraintFlag::eBROKEN, false);
    EXPECT_TRUE(joint->getConstraintFlags() & PxConstraintFlag::eBROKEN) << "the broken flag is the kit's";
    joint->release();
}

TEST_F(PhysXJointTest, RevoluteJointSwingsAboutItsXAxisWithinItsLimits)
{
    // Pivot at the origin, the bob 1 m out along +z, hinge axis world x.
    PxRigidDynamic* bob = Bob(PxVec3(0, 0, 1));
    // The world is actor 0 and the bob actor 1. The bob's local frame at (0, 0, -1) puts its pivot
    // at the world origin, where the world's frame is.
    PxRevoluteJoint* hinge =
        PxRevoluteJointCreate(*physics, nullptr, PxTransform(), bob, PxTransform(PxVec3(0, 0, -1)));
    ASSERT_NE(hinge, nullptr);
    EXPECT_NEAR(hinge->getAngle(), 0.0f, 1e-6f);
    hinge->setLimit(PxJointAngularLimitPair(-0.2f, 0.5f));
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, true);
    float lowest = 0, highest = 0;
    // Checked after every step, since a bob that overshoots a limit or leaves its arc for a moment
    // could look right again at the end.
    for (int i = 0; i < 100; ++i)
    {
        Step();
        lowest = std::min(lowest, hinge->getAngle());
        highest = std::max(highest, hinge->getAngle());
        const PxVec3 p = bob->getGlobalPose().p;
        EXPECT_NEAR(p.magnitude(), 1.0f, 0.01f) << "the bob keeps its arm";
        EXPECT_NEAR(p.x, 0.0f, 1e-3f) << "it turns about x only";
    }
    // Gravity turns the bob down (-y): about +x that is a positive turn of
    // actor 1 relative to the world.
    EXPECT_NEAR(highest, 0.5f, 0.04f) << "the upper limit stops it";
    // The bob starts at angle 0 and is pulled towards the upper limit, so it should stay well away
    // from the lower limit of -0.2.
    EXPECT_GT(lowest, -0.02f);
    hinge->release();
}

TEST_F(PhysXJointTest, RevoluteDriveTurnsAtItsVelocityInTheAngleSense)
{
    // Without gravity the drive is the only thing that turns the wheel.
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* wheel = Bob(PxVec3(0, 0, 0));
    PxRevoluteJoint* hinge = PxRevoluteJointCreate(*physics, nullptr, PxTransform(), wheel, PxTransform());
    hinge->setDriveVelocity(2.0f);
    hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
    Step(20);
    EXPECT_NEAR(hinge->getVelocity(), 2.0f, 0.05f);
    // The velocity alone would not show that the angle grows in the same direction, so its sign is
    // checked too.
    EXPECT_GT(hinge->getAngle(), 0.5f);
    hinge->release();
}

TEST_F(PhysXJointTest, AFreeSpinningDriveLetsAFasterJointGoOn)
{
    scene->setGravity(PxVec3(0, 0, 0));
    for (bool freeSpin : {false, true})
    {
        PxRigidDynamic* wheel = Bob(PxVec3(0, 0, 0));
        // Damping would slow the wheel from 5 on its own and spoil the free-spin case, which
        // expects the speed to be kept.
        wheel->setAngularDamping(0);
        wheel->setSleepThreshold(0);
        PxRevoluteJoint* hinge = PxRevoluteJointCreate(*physics, nullptr, PxTransform(), wheel, PxTransform());
        hinge->setDriveVelocity(2.0f);
        hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        hinge->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, freeSpin);
        // Starts above the drive's target of 2: a plain drive brakes the wheel to 2, while a
        // free-spinning one leaves it at 5.
        wheel->setAngularVelocity(PxVec3(5, 0, 0));
        Step(20);
        EXPECT_NEAR(hinge->getVelocity(), freeSpin ? 5.0f : 2.0f, 0.05f) << freeSpin;
        hinge->release();
        // Both passes place their wheel at the origin, so the first must be gone before the second
        // is made.
        Release(wheel);
    }
}

TEST_F(PhysXJointTest, D6LockedAxesHoldAndFreeOnesMove)
{
    // Free along y only: the bob falls straight down, x and z stay.
    PxRigidDynamic* bob = Bob(PxVec3(1, 5, 2));
    PxD6Joint* d6 = PxD6JointCreate(*physics, nullptr, PxTransform(PxVec3(1, 5, 2)), bob, PxTransform());
    // The other axes keep the joint's initial locked motion, which the x and z checks below depend
    // on.
    d6->setMotion(PxD6Axis::eY, PxD6Motion::eFREE);
    // The sideways speed gives the locks something to resist; a bob that only fell would pass even
    // with x and z free.
    bob->setLinearVelocity(PxVec3(3, 0, 3));
    Step(25);
    const PxVec3 p = bob->getGlobalPose().p;
    EXPECT_NEAR(p.x, 1.0f, 0.01f);
    EXPECT_NEAR(p.z, 2.0f, 0.01f);
    EXPECT_LT(p.y, 4.0f);
    // A limited y stops at the linear limit.
    d6->setMotion(PxD6Axis::eY, PxD6Motion::eLIMITED);
    d6->setLinearLimit(PxJointLinearLimit(0.5f));
    // The bob has fallen more than 1 below the joint frame by now, far past the new limit of 0.5.
    // Putting it back at rest makes this a fresh drop that ends at 5 - 0.5 = 4.5.
    bob->setGlobalPose(PxTransform(PxVec3(1, 5, 2)));
    bob->setLinearVelocity(PxVec3(0, 0, 0));
    Step(50);
    EXPECT_NEAR(bob->getGlobalPose().p.y, 4.5f, 0.02f);
    d6->release();
}

TEST_F(PhysXJointTest, D6SoftLinearLimitSettlesWhereItsSpringCarriesTheWeight)
{
    PxRigidDynamic* bob = Bob(PxVec3(0, 0, 0));
    // A sleeping body stops moving, so a slow settle could otherwise freeze short of the balance
    // point.
    bob->setSleepThreshold(0);
    bob->setLinearDamping(0);
    PxD6Joint* d6 = PxD6JointCreate(*physics, nullptr, PxTransform(), bob, PxTransform());
    d6->setMotion(PxD6Axis::eY, PxD6Motion::eLIMITED);
    PxJointLinearLimit limit(0.5f);
    limit.stiffness = 100.0f;
    limit.damping = 5.0f;
    d6->setLinearLimit(limit);
    Step(400);
    const PxVec3 p = bob->getGlobalPose().p;
    // The spring acts only beyond the limit of 0.5: 100 * 0.0981 = 9.81 carries the weight, so the
    // bob rests at -0.5981. The tolerance is one percent of that stretch.
    EXPECT_NEAR(p.y, -(0.5f + 9.81f / 100.0f), 0.01f * 0.0981f);
    EXPECT_NEAR(p.x, 0.0f, 1e-4f) << "the locked axes stay";
    d6->release();
}

TEST_F(PhysXJointTest, D6SoftTwistLimitHoldsATorqueWhereItsSpringBalancesIt)
{
    // A steady torque of 0.5 about x against a soft twist limit of stiffness
    // 10 past the upper angle 0.2 (the twist of actor 1, the body).
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* wheel = Bob(PxVec3(0, 0, 0));
    wheel->setSleepThreshold(0);
    wheel->setAngularDamping(0);
    PxD6Joint* d6 = PxD6JointCreate(*physics, nullptr, PxTransform(), wheel, PxTransform());
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    PxJointAngularLimitPair limit(-0.2f, 0.2f);
    limit.stiffness = 10.0f;
    limit.damping = 0.1f;
    d6->setTwistLimit(limit);
    for (int i = 0; i < 500; ++i)
    {
        // An applied torque lasts for one step, so it is added again before each to act as a
        // steady load.
        wheel->addTorque(PxVec3(0.5f, 0, 0));
        Step();
    }
    const PxQuat q = wheel->getGlobalPose().q;
    // A turn of a about x has q.x = sin(a / 2) and q.w = cos(a / 2), so doubling the arctangent
    // recovers a. The expected angle is 0.25: 0.05 past the limit, where 10 * 0.05 balances the
    // torque of 0.5.
    EXPECT_NEAR(2 * std::atan2(q.x, q.w), 0.2f + 0.5f / 10.0f, 0.005f);
    d6->release();
}

TEST_F(PhysXJointTest, D6SoftSwingLimitHoldsATorqueWhereItsSpringBalancesIt)
{
    // A steady torque of 0.5 about z swings the body's x axis towards y,
    // past the cone's z angle 0.3, against its stiffness 10.
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* wheel = Bob(PxVec3(0, 0, 0));
    wheel->setSleepThreshold(0);
    wheel->setAngularDamping(0);
    PxD6Joint* d6 = PxD6JointCreate(*physics, nullptr, PxTransform(), wheel, PxTransform());
    // Both swing axes are limited so that the cone applies to them together; the twist stays
    // locked.
    d6->setMotion(PxD6Axis::eSWING1, PxD6Motion::eLIMITED);
    d6->setMotion(PxD6Axis::eSWING2, PxD6Motion::eLIMITED);
    PxJointLimitCone cone(0.3f, 0.3f);
    cone.stiffness = 10.0f;
    cone.damping = 0.1f;
    d6->setSwingLimit(cone);
    for (int i = 0; i < 500; ++i)
    {
        wheel->addTorque(PxVec3(0, 0, 0.5f));
        Step();
    }
    const PxVec3 x = wheel->getGlobalPose().q.rotate(PxVec3(1, 0, 0));
    // The angle is read from where the body's x axis points. At the expected 0.35 it is about
    // (0.94, 0.34, 0), and a z component would mean that the swing had drifted sideways.
    EXPECT_NEAR(std::atan2(x.y, x.x), 0.3f + 0.5f / 10.0f, 0.005f);
    EXPECT_NEAR(x.z, 0.0f, 1e-3f);
    d6->release();
}

TEST_F(PhysXJointTest, D6TwistDriveTurnsToItsTarget)
{
    scene->setGravity(PxVec3(0, 0, 0));
    PxRigidDynamic* wheel = Bob(PxVec3(0, 0, 0));
    wheel->setAngularDamping(0);
    wheel->setSleepThreshold(0);
    PxD6Joint* d6 = PxD6JointCreate(*physics, nullptr, PxTransform(), wheel, PxTransform());
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eFREE);
    // Stiffness 1, damping 0.1 and no effective force limit. With no other load, the spring comes
    // to rest on the target itself.
    d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(1.0f, 0.1f, PX_MAX_F32));
    d6->setDrivePosition(PxTransform(PxQuat(0.6f, PxVec3(1, 0, 0))));
    Step(250);
    PxQuat q = wheel->getGlobalPose().q;
    EXPECT_NEAR(2 * std::atan2(q.x, q.w), 0.6f, 0.01f);
    // A twist limit short of the target holds the turn at its upper angle.
    d6->setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    // The drive stays on and keeps pulling towards 0.6, so the wheel ends pressed against the
    // upper limit of 0.3.
    d6->setTwistLimit(PxJointAngularLimitPair(-0.1f, 0.3f));
    Step(150);
    q = wheel->getGlobalPose().q;
    EXPECT_NEAR(2 * std::atan2(q.x, q.w), 0.3f, 0.01f);
    d6->release();
}

TEST_F(PhysXJointTest, DistanceSpringSettlesWhereItCarriesTheWeight)
{
    PxRigidDynamic* bob = Bob(PxVec3(0, -1, 0));
    bob->setLinearDamping(0);
    bob->setSleepThreshold(0);
    PxDistanceJoint* spring = PxDistanceJointCreate(*physics, nullptr, PxTransform(), bob, PxTransform());
    spring->setMaxDistance(1.0f);
    spring->setStiffness(100.0f);
    spring->setDamping(2.0f);
    // This call replaces the whole flag set. The spring works on the distance beyond the maximum,
    // so both flags are needed: it settles at 1.0981, where the stretch carries the weight.
    spring->setDistanceJointFlags(PxDistanceJointFlag::eMAX_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED);
    Step(300);
    EXPECT_NEAR(spring->getDistance(), 1.0f + 9.81f / 100.0f, 0.002f);
    // Without the spring the maximum is hard.
    spring->setDistanceJointFlag(PxDistanceJointFlag::eSPRING_ENABLED, false);
    Step(50);
    EXPECT_NEAR(spring->getDistance(), 1.0f, 0.01f);
    spring->release();
}

TEST_F(PhysXJointTest, ReleasedActorLeavesItsJointsWithoutCrashing)
{
    PxRigidDynamic* a = Bob(PxVec3(0, 5, 0));
    PxRigidDynamic* b = Bob(PxVec3(1, 5, 0));
    // The frame at (-1, 0, 0) in b meets the centre of a, so the joint starts without error at the
    // bodies' distance of 1.
    PxFixedJoint* joint = PxFixedJointCreate(*physics, a, PxTransform(), b, PxTransform(PxVec3(-1, 0, 0)));
    Step(2);
    // Taking a body out of the scene is not releasing it: the joint keeps its actor and must come
    // through steps with one side absent, then with it back.
    scene->removeActor(*b);
    Step(2);
    scene->addActor(*b);
    Step(2);
    Release(b);
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    joint->getActors(actor0, actor1);
    EXPECT_EQ(actor0, a);
    EXPECT_EQ(actor1, nullptr) << "the released side becomes the world";
    // Stepping after the release shows that the joint no longer reaches for the released body.
    Step(5);
    joint->release();
}

TEST_F(PhysXJointTest, RefusesWhatTheLibraryMustNotSee)
{
    PxRigidDynamic* bob = Bob(PxVec3(0, 0, 0));
    // A joint needs at least one body, two different sides and finite poses; each of these three
    // calls breaks one of those rules and gets null.
    EXPECT_EQ(PxFixedJointCreate(*physics, nullptr, PxTransform(), nullptr, PxTransform()), nullptr);
    EXPECT_EQ(PxFixedJointCreate(*physics, bob, PxTransform(), bob, PxTransform()), nullptr);
    EXPECT_EQ(PxFixedJointCreate(*physics, bob, PxTransform(PxVec3(NAN, 0, 0)), nullptr, PxTransform()), nullptr);
    PxDistanceJoint* joint = PxDistanceJointCreate(*physics, bob, PxTransform(), nullptr, PxTransform());
    // Taken after the refused creations, so that only reports from the three setters are counted.
    const size_t before = errors.Count();
    joint->setBreakForce(-1, 1);
    joint->setMaxDistance(INFINITY);
    // A quaternion of length 2 is not a rotation.
    joint->setLocalPose(PxJointActorIndex::eACTOR0, PxTransform(PxQuat(0, 0, 0, 2)));
    EXPECT_EQ(errors.Count(), before + 3);
    float force = 0, torque = 0;
    joint->getBreakForce(force, torque);
    // The refused setters left the earlier values in place: an unreachable break force and a
    // maximum distance of 0.
    EXPECT_EQ(force, PX_MAX_F32);
    EXPECT_EQ(joint->getMaxDistance(), 0.0f);
    joint->release();
}
} // namespace
} // namespace physxtest
