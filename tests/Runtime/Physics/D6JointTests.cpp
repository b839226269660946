// The character and configurable joints over the real kit: the setters'
// clamps and their order, what the kit's six-degree joint receives (motions,
// limits with their contact distances, drives, projection), swapped bodies,
// a locked axis that holds, and the version-1 soft limits.

#include <gtest/gtest.h>

#include <cmath>

#include "Support/LogCapture.h"

#include "Kits/PhysX/include/PxJoint.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/JointTestSupport.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// The cast is unchecked, so pass just joints whose kit joint is a six-degree one, here the
// character and configurable joints, and not a hinge or spring. The tests ask again for each check
// instead of keeping the reference, so they read whatever kit joint the component holds at that
// moment.
PxD6Joint& Kit(Joint& joint)
{
    return *static_cast<PxD6Joint*>(joint.GetKitJoint());
}

// Angular limits and their contact distances are given in degrees, linear ones in world units; the
// kit's angles checked below are in radians.
SoftJointLimit Limit(float limit, float bounciness = 0.0f, float contactDistance = 0.0f)
{
    return SoftJointLimit{limit, bounciness, contactDistance};
}

// Each setter clamps against the other limit as it is stored at that moment and leaves that other
// one alone, so the same two values can end differently when their order changes. With high at 20,
// a low of 30 becomes 20; with low at -10, a high of -30 becomes -10.
TEST_F(JointTest, CharacterTwistLimitsStoreByTheirSettingOrder)
{
    GameObject& arm = Spawn("Arm", {"Rigidbody", "CharacterJoint"}, Vector3f(0, 0, 0));
    CharacterJoint& joint = Get<CharacterJoint>(arm);
    joint.SetHighTwistLimit(Limit(20.0f));
    joint.SetLowTwistLimit(Limit(30.0f));
    EXPECT_EQ(joint.GetLowTwistLimit().limit, 20.0f) << "capped by the high limit set before";
    joint.SetLowTwistLimit(Limit(-10.0f));
    joint.SetHighTwistLimit(Limit(-30.0f));
    EXPECT_EQ(joint.GetHighTwistLimit().limit, -10.0f) << "raised to the low limit set before";
    // Two clamps in one call: the angle stops at 177 degrees and the bounciness at 1.
    joint.SetHighTwistLimit(Limit(500.0f, 3.0f));
    EXPECT_EQ(joint.GetHighTwistLimit().limit, 177.0f);
    EXPECT_EQ(joint.GetHighTwistLimit().bounciness, 1.0f);
    EXPECT_EQ(Kit(joint).getTwistLimit().upper, Radians(177.0f));
    EXPECT_EQ(Kit(joint).getTwistLimit().lower, Radians(-10.0f));
}

TEST_F(JointTest, CharacterSwingLimitsOfZeroLockAndSmallOnesBecomeThree)
{
    GameObject& arm = Spawn("Arm", {"Rigidbody", "CharacterJoint"}, Vector3f(0, 0, 0));
    CharacterJoint& joint = Get<CharacterJoint>(arm);
    // A small positive value and a negative one both end at the minimum of 3 degrees. Zero is the
    // exception, handled below: it means a locked axis.
    for (float given : {1.0f, -10.0f})
    {
        joint.SetSwing1Limit(Limit(given));
        EXPECT_EQ(joint.GetSwing1Limit().limit, 3.0f) << given;
    }
    EXPECT_EQ(Kit(joint).getSwingLimit().yAngle, Radians(3.0f));
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eSWING1), PxD6Motion::eLIMITED);
    // Swing 1 maps to the kit's y angle and swing 2 to its z angle. Both sit in one limit
    // structure, so the locked axis still needs a valid angle there and gets a quarter turn.
    joint.SetSwing2Limit(Limit(0.0f));
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eSWING2), PxD6Motion::eLOCKED);
    EXPECT_EQ(Kit(joint).getSwingLimit().zAngle, 1.5707964f);
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED);
}

// The kit's twist limit is a pair with one restitution and one contact distance for both ends, so
// the low and high limits compete for them. Low has a bounce of 0.5 and high has 0; after the
// object is switched off and on the high limit's 0 must be what remains, with the wider contact
// distance of a limit without bounce.
TEST_F(JointTest, CharacterTwistEndsWithTheHighLimitsBounceAfterCreation)
{
    GameObject& arm = Spawn("Arm", {"Rigidbody", "CharacterJoint"}, Vector3f(0, 0, 0));
    CharacterJoint& joint = Get<CharacterJoint>(arm);
    joint.SetLowTwistLimit(Limit(-20.0f, 0.5f));
    EXPECT_EQ(Kit(joint).getTwistLimit().contactDistance, 1e-5f) << "a bouncy limit";
    joint.SetHighTwistLimit(Limit(70.0f, 0.0f));
    arm.SetActive(false);
    arm.SetActive(true);
    const PxJointAngularLimitPair pair = Kit(joint).getTwistLimit();
    EXPECT_EQ(pair.restitution, 0.0f);
    EXPECT_GE(pair.contactDistance, 0.2f);
    // 400 degrees is capped at 180, which the kit receives as pi radians.
    joint.SetProjectionAngle(400.0f);
    EXPECT_EQ(joint.GetProjectionAngle(), 180.0f);
    EXPECT_EQ(Kit(joint).getProjectionAngularTolerance(), 3.1415927f);
    joint.SetEnableProjection(true);
    EXPECT_EQ(Kit(joint).getConstraintFlags() & PxConstraintFlag::ePROJECTION, PxConstraintFlag::ePROJECTION);
}

TEST_F(JointTest, ACharacterJointsTwistStopsAtItsLimits)
{
    // The twist is the connected side's turn relative to the own body: the
    // own body turns within [-high, -low] about the axis.
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    // A threshold of 0 keeps a slow body from falling asleep before it reaches its limit.
    m_Manager->SetSleepThreshold(0.0f);
    // One spin for each end of the range, each with a fresh arm at rest in the middle.
    for (float spin : {3.0f, -3.0f})
    {
        GameObject& arm = Spawn("Arm", {"Rigidbody", "CharacterJoint"}, Vector3f(0, 0, 0));
        CharacterJoint& joint = Get<CharacterJoint>(arm);
        joint.SetHighTwistLimit(Limit(70.0f));
        joint.SetLowTwistLimit(Limit(-20.0f));
        PxRigidDynamic* actor = Get<Rigidbody>(arm).GetActor();
        actor->setAngularVelocity(PxVec3(spin, 0, 0));
        // The steps must cover the longer way: 70 degrees is about 1.22 rad, or some 0.41 seconds
        // at 3 rad/s.
        Steps(60);
        const PxQuat q = actor->getGlobalPose().q;
        // The body turns about x alone, so half its angle is atan2(x, w), and the sign tells the
        // direction.
        const float degrees = 2.0f * std::atan2(q.x, q.w) * 180.0f / 3.1415927f;
        // The signs are crossed: an own turn of +20 is a twist of -20, the low limit, and an own
        // turn of -70 is a twist of 70, the high one.
        EXPECT_NEAR(degrees, spin > 0 ? 20.0f : -70.0f, 1.0f) << spin;
        DestroyObjectHighLevel(&arm, true);
        // The arm destroyed above was the last one spawned, so its entry has to leave the list
        // too, or the list would keep a dead object.
        m_Roots.pop_back();
    }
}

TEST_F(JointTest, ACharacterTwistLimitSpringGivesWayUnderASteadyTorque)
{
    // Turning the own body by +x drives the twist below its low limit of
    // -20 degrees; the limit's spring of 10 gives 0.5 / 10 rad more.
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    m_Manager->SetSleepThreshold(0.0f);
    GameObject& arm = Spawn("Arm", {"Rigidbody", "CharacterJoint"}, Vector3f(0, 0, 0));
    CharacterJoint& joint = Get<CharacterJoint>(arm);
    joint.SetHighTwistLimit(Limit(70.0f));
    joint.SetLowTwistLimit(Limit(-20.0f));
    joint.SetTwistLimitSpring(SoftJointLimitSpring{10.0f, 2.0f});
    PxRigidDynamic* actor = Get<Rigidbody>(arm).GetActor();
    // The kit clears an applied torque after each step, so it is added again before every one. The
    // many steps let the damped spring come to rest.
    for (int step = 0; step < 500; ++step)
    {
        actor->addTorque(PxVec3(0.5f, 0, 0));
        Steps(1);
    }
    const PxQuat q = actor->getGlobalPose().q;
    // At rest the spring balances the torque: 10 x 0.05 rad = 0.5. The body therefore stands at 20
    // degrees plus about 2.9.
    EXPECT_NEAR(2.0f * std::atan2(q.x, q.w), Radians(20.0f) + 0.05f, 0.005f);
}

// Limited is a request: the kit gets a locked axis when the limits leave no room, and the motion
// is worked out again when a limit changes, without another call to SetMotion.
TEST_F(JointTest, ConfigurableLimitsLockWhatTheySay)
{
    GameObject& slider = Spawn("Slider", {"Rigidbody", "ConfigurableJoint"}, Vector3f(0, 0, 0));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(slider);
    joint.SetMotion(ConfigurableJoint::kX, kJointMotionLimited);
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eX), PxD6Motion::eLOCKED) << "a linear limit of 0 locks";
    // A negative limit does not count as 0: it is raised to 0.001, which leaves the axis limited
    // and no longer locked.
    joint.SetLinearLimit(Limit(-2.0f));
    EXPECT_EQ(joint.GetLinearLimit().limit, 0.001f);
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eX), PxD6Motion::eLIMITED);
    joint.SetMotion(ConfigurableJoint::kAngularX, kJointMotionLimited);
    joint.SetHighAngularXLimit(Limit(15.0f));
    joint.SetLowAngularXLimit(Limit(15.0f));
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED) << "equal twist limits";
    joint.SetMotion(ConfigurableJoint::kAngularY, kJointMotionFree);
    EXPECT_EQ(Kit(joint).getMotion(PxD6Axis::eSWING1), PxD6Motion::eFREE);
    // A free swing axis still fills its slot in the shared swing limit, with a quarter turn.
    EXPECT_EQ(Kit(joint).getSwingLimit().yAngle, 1.5707964f);
    joint.SetAngularZLimit(Limit(30.0f));
    EXPECT_EQ(Kit(joint).getSwingLimit().zAngle, Radians(30.0f));
    // A contact distance of 0 is replaced by a default of 0.2 rad.
    EXPECT_EQ(Kit(joint).getSwingLimit().contactDistance, 0.2f);
    joint.SetAngularYLimit(Limit(30.0f, 0.0f, 30.0f));
    // The swing pair has one contact distance for both axes. The 30 degrees given for Y, 0.5235988
    // rad, take the place of the default although Z still has 0.
    EXPECT_EQ(Kit(joint).getSwingLimit().contactDistance, 0.5235988f);
}

TEST_F(JointTest, ConfigurableDrivesTargetsAndProjectionReachTheKit)
{
    GameObject& arm = Spawn("Arm", {"Rigidbody", "ConfigurableJoint"}, Vector3f(0, 0, 0));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(arm);
    // The negative damper is raised to 0 while the spring passes unchanged.
    joint.SetDrive(ConfigurableJoint::kYDrive, JointDrive{50.0f, -1.0f, 10.0f});
    EXPECT_EQ(Kit(joint).getDrive(PxD6Drive::eY).stiffness, 50.0f);
    EXPECT_EQ(Kit(joint).getDrive(PxD6Drive::eY).damping, 0.0f);
    joint.SetDrive(ConfigurableJoint::kSlerpDrive, JointDrive{7.0f, 1.0f, 2.0f});
    EXPECT_EQ(Kit(joint).getDrive(PxD6Drive::eSLERP).stiffness, 0.0f) << "twist and swing mode";
    // The slerp drive set above was stored but held back from the kit. Changing the mode must send
    // it without the drive being set again.
    joint.SetRotationDriveMode(1);
    EXPECT_EQ(Kit(joint).getDrive(PxD6Drive::eSLERP).stiffness, 7.0f);
    // A rotation with a NaN in it is replaced by the identity, so the kit gets a valid target.
    joint.SetTargetRotation(Quaternionf(NAN, 0, 0, 1));
    EXPECT_EQ(joint.GetTargetRotation(), Quaternionf::Identity());
    joint.SetTargetPosition(Vector3f(1, 2, 3));
    EXPECT_EQ(Kit(joint).getDrivePosition().p, PxVec3(1, 2, 3));
    joint.SetTargetAngularVelocity(Vector3f(0, 4, 0));
    // The kit returns both velocities through these arguments; the angular one is compared.
    PxVec3 linear, angular;
    Kit(joint).getDriveVelocity(linear, angular);
    EXPECT_EQ(angular, PxVec3(0, 4, 0));
    // Projection is on in mode 1 alone. Starting with 1 makes the later modes prove that the flag
    // is cleared again.
    for (int32_t mode : {1, 2, 0})
    {
        joint.SetProjectionMode(mode);
        EXPECT_EQ((Kit(joint).getConstraintFlags() & PxConstraintFlag::ePROJECTION) != 0, mode == 1) << mode;
    }
}

// The same axis (1, 0, 0) is set twice. Read in the body's space it stays as it is; read in world
// space it must be turned back by the body's quarter turn, which gives (0, -1, 0) on the body.
TEST_F(JointTest, AxesConfiguredInWorldSpaceAreWorldDirections)
{
    GameObject& arm = Spawn("Arm", {"Rigidbody", "ConfigurableJoint"}, Vector3f(0, 0, 0));
    // A quarter turn about Z: the body's x axis is the world's y.
    TransformOf(arm).SetRotation(Quaternionf(0.0f, 0.0f, std::sqrt(0.5f), std::sqrt(0.5f)));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(arm);
    struct Case
    {
        bool worldSpace;
        PxVec3 localAxis;
    } cases[] = {{false, PxVec3(1, 0, 0)}, {true, PxVec3(0, -1, 0)}};
    for (const Case& c : cases)
    {
        joint.SetConfiguredInWorldSpace(c.worldSpace);
        joint.SetAxis(Vector3f(1, 0, 0));
        // The joint's axis is the x direction of its frame on the own body, which is the first
        // actor as long as the bodies are not swapped.
        const PxVec3 axis = Kit(joint).getLocalPose(PxJointActorIndex::eACTOR0).q.rotate(PxVec3(1, 0, 0));
        EXPECT_NEAR((axis - c.localAxis).magnitude(), 0.0f, 1e-5f) << c.worldSpace;
    }
}

TEST_F(JointTest, ADriveTargetPlacesTheConnectedFrameRelativeToTheOwnOne)
{
    // The target is the second actor's frame (the world's, here) seen from
    // the own body's: a target of +1 on x leaves the own body at -1.
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    m_Manager->SetSleepThreshold(0.0f);
    GameObject& sled = Spawn("Sled", {"Rigidbody", "ConfigurableJoint"}, Vector3f(0, 0, 0));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(sled);
    // Every axis but X is locked, so the drive can move the sled along x and nowhere else.
    for (ConfigurableJoint::MotionAxis axis :
         {ConfigurableJoint::kY, ConfigurableJoint::kZ, ConfigurableJoint::kAngularX, ConfigurableJoint::kAngularY,
          ConfigurableJoint::kAngularZ})
        joint.SetMotion(axis, kJointMotionLocked);
    // The force cap is the largest float, so the spring and damper alone decide how the sled
    // settles within the steps below.
    joint.SetDrive(ConfigurableJoint::kXDrive, JointDrive{50.0f, 10.0f, kLargestFloat});
    joint.SetTargetPosition(Vector3f(1, 0, 0));
    Steps(200);
    EXPECT_NEAR(TransformOf(sled).GetPosition().x, -1.0f, 0.01f);
    EXPECT_NEAR(TransformOf(sled).GetPosition().y, 0.0f, 1e-3f);
}

// Swapping exchanges the actors' places in the kit joint, so the frames have to change places with
// them. The anchor 0.5 on an arm at x = 2 is the world point 2.5, and with the base at the origin
// that is also its place seen from the base.
TEST_F(JointTest, SwappedBodiesKeepEachFrameOnItsOwnActor)
{
    GameObject& base = Spawn("Base", {"Rigidbody"}, Vector3f(0, 0, 0));
    GameObject& arm = Spawn("Arm", {"Rigidbody", "ConfigurableJoint"}, Vector3f(2, 0, 0));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(arm);
    joint.SetConnectedBody(&Get<Rigidbody>(base));
    joint.SetSwapBodies(true);
    joint.SetAnchor(Vector3f(0.5f, 0, 0));
    // The second pass follows a repeated SetSwapBodies(true), which must not swap the bodies back
    // or move a frame.
    for (int pass = 0; pass < 2; ++pass)
    {
        PxRigidActor* actor0 = nullptr;
        PxRigidActor* actor1 = nullptr;
        Kit(joint).getActors(actor0, actor1);
        EXPECT_EQ(actor1, Get<Rigidbody>(arm).GetActor());
        EXPECT_EQ(actor0, Get<Rigidbody>(base).GetActor());
        // The own frame sits at the anchor, the connected one at the same
        // world point seen from the base body.
        EXPECT_NEAR(Kit(joint).getLocalPose(PxJointActorIndex::eACTOR1).p.x, 0.5f, 1e-5f) << pass;
        EXPECT_NEAR(Kit(joint).getLocalPose(PxJointActorIndex::eACTOR0).p.x, 2.5f, 1e-5f) << pass;
        joint.SetSwapBodies(true);
    }
}

TEST_F(JointTest, AConfigurableJointLockedOnXHoldsItsBodyThere)
{
    GameObject& bob = Spawn("Bob", {"Rigidbody", "ConfigurableJoint"}, Vector3f(0, 3, 0));
    ConfigurableJoint& joint = Get<ConfigurableJoint>(bob);
    joint.SetMotion(ConfigurableJoint::kX, kJointMotionLimited);
    // The push along x tests the lock, while gravity, left on in this test, shows that y can still
    // move.
    Get<Rigidbody>(bob).SetVelocity(Vector3f(2, 0, 0));
    Steps(25);
    const Vector3f p = TransformOf(bob).GetPosition();
    EXPECT_NEAR(p.x, 0.0f, 0.01f) << "limit 0 on a limited axis locks it";
    EXPECT_LT(p.y, 2.0f) << "y stays free";
}

TEST_F(JointTest, SettersTakeAnyNumberWithoutALogAndTheKitRefusesNothing)
{
    const float nan = NAN, inf = INFINITY;
    GameObject& arm = Spawn("Arm", {"Rigidbody", "CharacterJoint"}, Vector3f(0, 0, 0));
    GameObject& slider = Spawn("Slider", {"Rigidbody", "ConfigurableJoint"}, Vector3f(5, 0, 0));
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(10, 0, 0));
    GameObject& bob = Spawn("Bob", {"Rigidbody", "SpringJoint"}, Vector3f(15, 0, 0));
    // The capture begins after the objects are made, so it holds what the setters and the
    // simulation steps log.
    LogCapture log;
    // The bad values pile up, since the same joints go through every pass. A NaN compares false
    // with 0, so NaN and +infinity reach the break thresholds while -infinity and -1 are kept from
    // them.
    for (float bad : {nan, inf, -inf, -1.0f})
    {
        CharacterJoint& character = Get<CharacterJoint>(arm);
        character.SetLowTwistLimit(Limit(bad, bad, bad));
        character.SetHighTwistLimit(Limit(bad, bad, bad));
        character.SetSwing1Limit(Limit(bad, bad, bad));
        character.SetTwistLimitSpring(SoftJointLimitSpring{bad, bad});
        character.SetProjectionDistance(bad);
        character.SetProjectionAngle(bad);
        // A negative threshold breaks the joint at once (and so ends it).
        if (!(bad < 0.0f))
            character.SetBreakForce(bad), character.SetBreakTorque(bad);
        ConfigurableJoint& configurable = Get<ConfigurableJoint>(slider);
        configurable.SetLinearLimit(Limit(bad, bad, bad));
        configurable.SetLowAngularXLimit(Limit(bad, bad, bad));
        configurable.SetAngularYLimit(Limit(bad, bad, bad));
        configurable.SetDrive(ConfigurableJoint::kSlerpDrive, JointDrive{bad, bad, bad});
        configurable.SetTargetPosition(Vector3f(bad, bad, bad));
        configurable.SetTargetVelocity(Vector3f(bad, 0, 0));
        configurable.SetTargetRotation(Quaternionf(bad, 0, 0, 1));
        configurable.SetMotion(ConfigurableJoint::kAngularX, 7);
        HingeJoint& hinge = Get<HingeJoint>(door);
        hinge.SetLimits(JointLimits{bad, bad, bad, bad, bad});
        hinge.SetMotor(JointMotor{bad, bad, 1});
        hinge.SetSpring(JointSpring{bad, bad, bad});
        // The flags go on after the numbers in the first pass. In later passes they are already
        // on, so the bad limits and motor values meet an active limit and motor.
        hinge.SetUseLimits(true);
        hinge.SetUseMotor(true);
        // The casts give both pointers the one type the list needs; the setters called here belong
        // to the common base class.
        for (Joint* joint : {static_cast<Joint*>(&hinge), static_cast<Joint*>(&configurable)})
        {
            joint->SetAxis(Vector3f(bad, 0, 0));
            joint->SetAnchor(Vector3f(0, bad, 0));
            joint->SetConnectedAnchor(Vector3f(0, 0, bad));
            joint->SetAutoConfigureConnectedAnchor(false);
        }
        character.SetSwingAxis(Vector3f(bad, bad, 0));
        SpringJoint& spring = Get<SpringJoint>(bob);
        spring.SetMinDistance(bad);
        spring.SetMaxDistance(bad);
        spring.SetTolerance(bad);
        spring.SetSpring(bad);
        spring.SetDamper(bad);
        // Stepping within the loop makes the solver run on each bad value before the next one
        // replaces it.
        Steps(2);
    }
    // Each captured line becomes a failure of its own, so all the messages are shown.
    for (const CapturedLog& line : log.Logs())
        ADD_FAILURE() << line.text;
}

// Writes a character joint in the version 1 layout, where each limit carries its own spring and
// damper. The member defaults are the test's input, and the names given to Transfer are the stored
// field names that the reader matches.
struct OldCharacter
{
    StoredJointHead head;
    Vector3f m_SwingAxis = Vector3f(0, 1, 0);
    // The four values are limit, bounciness, spring and damper.
    SoftJointLimit_Orvex4 m_LowTwistLimit{-20, 0.1f, 10, 1}, m_HighTwistLimit{70, 0, 30, 4};
    SoftJointLimit_Orvex4 m_Swing1Limit{40, 0, 5, 0}, m_Swing2Limit{45, 0, 0, 2};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        head.Transfer(transfer);
        transfer.Transfer(m_SwingAxis, "m_SwingAxis");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
};

// Each pair of old limits becomes one spring setting, with the larger spring and the larger damper
// picked separately. The twist pair gives max(10, 30) = 30 and max(1, 4) = 4, both from the high
// limit. The swing pair gives 5 from the first limit and 2 from the second, so copying one limit's
// spring setting whole would fail.
TEST_F(JointTest, VersionOneCharacterLimitsShareTheirLargerSprings)
{
    OldCharacter old;
    StoredObject stored(old, "CharacterJoint");
    CharacterJoint& joint = Make<CharacterJoint>();
    // The stored type description drives this read, so old fields are found by name and the
    // version can trigger the conversion.
    stored.Read([&](TypeTreeMatchingReader& reader) { joint.TransferMatchingRead(reader); });
    EXPECT_EQ(joint.GetTwistLimitSpring().spring, 30.0f);
    EXPECT_EQ(joint.GetTwistLimitSpring().damper, 4.0f);
    EXPECT_EQ(joint.GetSwingLimitSpring().spring, 5.0f);
    EXPECT_EQ(joint.GetSwingLimitSpring().damper, 2.0f);
    // The angles and bounciness must come through the conversion unchanged.
    EXPECT_EQ(joint.GetLowTwistLimit().limit, -20.0f);
    EXPECT_EQ(joint.GetLowTwistLimit().bounciness, 0.1f);
    EXPECT_EQ(joint.GetSwing2Limit().limit, 45.0f);
}
} // namespace
