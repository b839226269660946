// The joint base, the joint records and the hinge, spring and fixed joints
// over the real kit: thresholds and frames as the kit receives them, the
// connected-body rule, break processing with "OnJointBreak", the hinge's
// limit, motor and spring conversions and its angle, the spring joint's
// distances and its settled stretch, and the checks of read values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Kits/PhysX/include/PxJoint.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/D6Joints.h"
#include "Runtime/Physics/JointRecords.h"
#include "Runtime/Physics/JointTestSupport.h"
#include "Runtime/Physics/Joints.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// --- records and conventions ----------------------------------------------------------------------

TEST(JointConventions, DegreesContactDistancesAndTheFixedPerpendicular)
{
    // Both conversions are compared for exact equality, so a change in the order or precision of
    // the arithmetic fails here. The 30 degree result, 0.5235988, comes back below as a contact
    // distance candidate.
    EXPECT_EQ(JointDegreesToRadians(-90.0f), -1.5707964f);
    EXPECT_EQ(JointDegreesToRadians(30.0f), 0.5235988f);
    struct Case
    {
        // With a bounciness above zero the candidate is ignored and the distance is 1e-5, even for
        // a candidate of 5. With zero bounciness the larger of the candidate and 0.2 is taken: 0.1
        // gives 0.2, while 0.5235988 stays as it is.
        float bounciness, candidate, expected;
    } cases[] = {{0.1f, 5.0f, 1e-5f}, {0.0f, 0.0f, 0.2f}, {0.0f, 0.5235988f, 0.5235988f}, {0.0f, 0.1f, 0.2f}};
    for (const Case& c : cases)
        EXPECT_EQ(LimitContactDistance(c.bounciness, c.candidate), c.expected) << c.bounciness << " " << c.candidate;
    // Past |z| > 0.70710677 the perpendicular is (0, -z, y), else (-y, x, 0).
    Vector3f axis(0.0f, 0.6f, 0.8f), normal(0.0f, 0.0f, 0.0f);
    // A zero normal gives no direction to project, which is what leads to the fallback. Here z is
    // 0.8, past the bound, so the result is (0, -0.8, 0.6), already of unit length.
    OrthoNormalizeVectors(axis, normal);
    EXPECT_NEAR(normal.y, -0.8f, 1e-6f);
    EXPECT_NEAR(normal.z, 0.6f, 1e-6f);
    // Now z is 0.6, below the bound, so the other form applies: (-0.8, 0, 0), which normalizes to
    // (-1, 0, 0).
    axis = Vector3f(0.0f, 0.8f, 0.6f), normal = Vector3f(0.0f, 0.0f, 0.0f);
    OrthoNormalizeVectors(axis, normal);
    EXPECT_NEAR(normal.x, -1.0f, 1e-6f);
    EXPECT_EQ(normal.z, 0.0f);
}

// A limits layout with one bounce value for each side. It stores itself under the current record's
// type name, and its two bounce values differ so that the test can tell which one the conversion
// keeps.
struct OldLimits
{
    float min = -10, max = 20, minBounce = 0.3f, maxBounce = 0.7f;
    static const char* GetTypeString() { return "JointLimits"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(min, "min");
        transfer.Transfer(max, "max");
        transfer.Transfer(minBounce, "minBounce");
        transfer.Transfer(maxBounce, "maxBounce");
    }
};

struct FirstDrive
{
    float positionSpring = 5, positionDamper = 1, maximumForce = 7;
    static const char* GetTypeString() { return "JointDrive"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The version goes into the stored layout before the fields. It is what marks this data as
        // the first layout, whose maximumForce of 7 must not be taken over on reading.
        transfer.SetVersion(1);
        transfer.Transfer(positionSpring, "positionSpring");
        transfer.Transfer(positionDamper, "positionDamper");
        transfer.Transfer(maximumForce, "maximumForce");
    }
};

TEST(JointRecordsRead, OlderLayoutsConvert)
{
    OldLimits old;
    StoredObject stored(old, "JointLimits");
    JointLimits limits;
    // ReadInto fills an existing record, so a field with no counterpart in the stored layout keeps
    // the value the record had before. bounceMinVelocity shows this with its 0.2.
    stored.ReadInto(limits, 0, "JointLimits");
    EXPECT_EQ(limits.min, -10.0f);
    EXPECT_EQ(limits.max, 20.0f);
    EXPECT_EQ(limits.bounciness, 0.7f) << "the larger of the two sides";
    EXPECT_EQ(limits.bounceMinVelocity, 0.2f) << "absent fields keep their values";

    FirstDrive first;
    StoredObject storedDrive(first, "JointDrive");
    JointDrive drive;
    // Set to 1 beforehand so that the expected largest float can come neither from the stored 7
    // nor from a value the record already held.
    drive.maximumForce = 1;
    storedDrive.ReadInto(drive, 0, "JointDrive");
    EXPECT_EQ(drive.positionSpring, 5.0f);
    EXPECT_EQ(drive.maximumForce, 3.4028235e38f) << "the first layout had no force bound";
}

TEST_F(JointTest, ClassesRegisterUnderTheirIdsInTheOrvexNamespace)
{
    struct Case
    {
        const RuntimeTypeRecord& type;
        int32_t id;
        bool isAbstract;
    } cases[] = {{Joint::GetTypeStatic(), 57, true},         {HingeJoint::GetTypeStatic(), 59, false},
                 {FixedJoint::GetTypeStatic(), 138, false},  {CharacterJoint::GetTypeStatic(), 144, false},
                 {SpringJoint::GetTypeStatic(), 145, false}, {ConfigurableJoint::GetTypeStatic(), 153, false}};
    // The shared base is the one abstract entry in the table. The tests reach a joint of any kind
    // through its type, but the components they create are of the derived classes.
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.type.persistentTypeID, c.id) << c.type.className;
        EXPECT_STREQ(c.type.classNamespace, "Orvex") << c.type.className;
        EXPECT_EQ(c.type.isAbstract, c.isAbstract) << c.type.className;
    }
}

// --- the joint base ----------------------------------------------------------------------------------

TEST_F(JointTest, BreakThresholdsReachTheKitWithInfinityAsTheLargestFloat)
{
    GameObject& door = Spawn("Door", {"Rigidbody", "FixedJoint"}, Vector3f(0, 2, 0));
    FixedJoint& joint = Get<FixedJoint>(door);
    ASSERT_NE(joint.GetKitJoint(), nullptr);
    float force = 0, torque = 0;
    // No threshold has been set yet, so this reads what the kit got when the joint was made.
    // Infinity is handed over as the largest finite float.
    joint.GetKitJoint()->getBreakForce(force, torque);
    EXPECT_EQ(force, 3.4028235e38f);
    EXPECT_EQ(torque, 3.4028235e38f);
    // Zero has to arrive as zero and not as "no threshold". The torque is one more than the force
    // so that exchanged arguments would show.
    for (float value : {0.0f, 12.5f})
    {
        joint.SetBreakForce(value);
        joint.SetBreakTorque(value + 1);
        joint.GetKitJoint()->getBreakForce(force, torque);
        EXPECT_EQ(force, value);
        EXPECT_EQ(torque, value + 1);
    }
}

TEST_F(JointTest, FramesComeFromAnchorAndAxesAndTheAutomaticConnectedAnchorFollows)
{
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(1, 2, 3));
    // The quaternion holds the half angle, so 0.25 here is a turn of 0.5 radians about y. The turn
    // is made before the setters below, which recompute the frames from the new pose.
    TransformOf(door).SetRotation(Quaternionf(0.0f, std::sin(0.25f), 0.0f, std::cos(0.25f)));
    HingeJoint& hinge = Get<HingeJoint>(door);
    hinge.SetAxis(Vector3f(0, 0, 0));
    hinge.SetAnchor(Vector3f(0, 0, 0));
    PxJoint* kit = hinge.GetKitJoint();
    // Axis (0, 0, 0) acts as x; the anchor at the origin leaves the normal to
    // the fixed perpendicular (0, 1, 0) of x: the own frame is the identity.
    const PxTransform own = kit->getLocalPose(PxJointActorIndex::eACTOR0);
    EXPECT_NEAR(own.q.w, 1.0f, 1e-6f);
    EXPECT_NEAR(own.p.magnitude(), 0.0f, 1e-6f);
    // Without a connected body the connected anchor is the anchor's world
    // position, and the world frame carries the body's rotation.
    EXPECT_NEAR(Magnitude(hinge.GetConnectedAnchor() - Vector3f(1, 2, 3)), 0.0f, 1e-5f);
    const PxTransform world = kit->getLocalPose(PxJointActorIndex::eACTOR1);
    EXPECT_NEAR(world.p.x, 1.0f, 1e-5f);
    // A quaternion and its negation are the same rotation, so the sign of the y component carries
    // no meaning and the absolute value is compared.
    EXPECT_NEAR(std::fabs(world.q.y), std::sin(0.25f), 1e-5f);

    // Moving the body and changing only the axis still rewrites the
    // automatic anchor; the kit's connected position waits for flag 2.
    TransformOf(door).SetPosition(Vector3f(4, 2, 3));
    hinge.SetAxis(Vector3f(0, 1, 0));
    EXPECT_NEAR(hinge.GetConnectedAnchor().x, 4.0f, 1e-5f);
    EXPECT_NEAR(kit->getLocalPose(PxJointActorIndex::eACTOR1).p.x, 1.0f, 1e-5f);
    // Changing the anchor sends both positions to the kit. The world end, left at x 1 by the axis
    // change, catches up to 4, and the own end takes the new height of 0.5.
    hinge.SetAnchor(Vector3f(0, 0.5f, 0));
    EXPECT_NEAR(kit->getLocalPose(PxJointActorIndex::eACTOR1).p.x, 4.0f, 1e-5f);
    EXPECT_NEAR(kit->getLocalPose(PxJointActorIndex::eACTOR0).p.y, 0.5f, 1e-5f);
}

TEST_F(JointTest, AResetAnchorSitsOnTopOfTheRenderersBounds)
{
    // The renderers' bounds come with the rendering library's wiring.
    InstallRenderingWiring();
    Mesh& mesh = Make<Mesh>();
    const Vector3f positions[3] = {Vector3f(0, 0, 0), Vector3f(2, 0, 0), Vector3f(0, 4, 0)};
    mesh.SetVertices(positions, 3);
    const int32_t indices[3] = {0, 1, 2};
    mesh.SetIndicesForSubMesh(indices, 3, -1, kPrimitiveTriangles, true);
    // The rock is spawned without a joint. The anchor is chosen when a joint is added, so the mesh
    // has to be on the filter before that for its bounds to count.
    GameObject& rock = Spawn("Rock", {"MeshFilter", "MeshRenderer", "Rigidbody"}, Vector3f(0, 0, 0));
    static_cast<MeshFilter*>(rock.QueryComponentByType(MeshFilter::GetTypeStatic()))->SetMesh(&mesh);
    CoreString error;
    Joint* hinge = static_cast<Joint*>(AddComponentByClassName(rock, "HingeJoint", &error));
    ASSERT_NE(hinge, nullptr) << error.c_str();
    // The mesh's box: centre (1, 2, 0), extents (1, 2, 0); its top is y 4.
    EXPECT_EQ(hinge->GetAnchor(), Vector3f(0, 4, 0));
    FixedJoint* fixedJoint = static_cast<FixedJoint*>(AddComponentByClassName(rock, "FixedJoint", &error));
    ASSERT_NE(fixedJoint, nullptr) << error.c_str();
    EXPECT_EQ(fixedJoint->GetAnchor(), Vector3f(0, 0, 0)) << "the fixed joint keeps the origin";
    UninstallRenderingWiring();
}

TEST_F(JointTest, AJointCannotConnectItsOwnBodyAndAStoredSelfConnectionIsCleared)
{
    GameObject& frame = Spawn("Frame", {"Rigidbody"}, Vector3f(0, 2, 0));
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(1, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(door);
    hinge.SetConnectedBody(&Get<Rigidbody>(frame));
    // Capturing starts after the valid connection, so the count covers the refused call alone.
    // That call must leave the earlier connection to the frame in place, both in the component and
    // in the kit.
    LogCapture log;
    hinge.SetConnectedBody(&Get<Rigidbody>(door));
    EXPECT_EQ(log.Count("A joint can't connect the body to itself."), 1);
    EXPECT_EQ(hinge.GetConnectedRigidbody(), &Get<Rigidbody>(frame));
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    hinge.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor1, Get<Rigidbody>(frame).GetActor());

    // Through the connected-anchor rule: the connected anchor is local to
    // the frame body.
    EXPECT_NEAR(Magnitude(hinge.GetConnectedAnchor() - Vector3f(1, -2, 0)), 0.0f, 1e-5f);
    // No connected body: the world at once, the anchor a world position.
    hinge.SetConnectedBody(PPtr<Rigidbody>());
    hinge.GetKitJoint()->getActors(actor0, actor1);
    EXPECT_EQ(actor0, Get<Rigidbody>(door).GetActor());
    // A null second actor is how the kit joint stands for the world. The door stays the first
    // actor whatever it is connected to.
    EXPECT_EQ(actor1, nullptr);
    EXPECT_NEAR(Magnitude(hinge.GetConnectedAnchor() - Vector3f(1, 0, 0)), 0.0f, 1e-5f);
}

TEST_F(JointTest, TheCurrentForceIsWhatTheKitJointAppliedInTheLastStep)
{
    GameObject& weight = Spawn("Weight", {"Rigidbody", "FixedJoint"}, Vector3f(0, 5, 0));
    Vector3f force, torque;
    // Both results are written even before a step has run. The joint exists by then but has
    // applied nothing, so the force reads as zero.
    Get<FixedJoint>(weight).GetCurrentForceAndTorque(force, torque);
    EXPECT_EQ(force, Vector3f(0, 0, 0)) << "before the first step";
    Steps(3);
    Get<FixedJoint>(weight).GetCurrentForceAndTorque(force, torque);
    // The body does not move, so the joint's force balances gravity: 1 kg x 9.81 = 9.81.
    EXPECT_NEAR(Magnitude(force), 9.81f, 0.1f) << "it carries the 1 kg body";
    EXPECT_NEAR(Magnitude(torque), 0.0f, 0.05f) << "about the body's own origin";
}

TEST_F(JointTest, AFixedJointHoldingTooMuchBreaksInItsFirstStepAndIsDestroyed)
{
    GameObject& weight = Spawn("Weight", {"Rigidbody", "FixedJoint", "BreakProbe"}, Vector3f(0, 5, 0));
    // Holding 10 kg takes 10 x 9.81 = 98.1, far above the threshold of 10, so the first step is
    // enough to break the joint.
    Get<Rigidbody>(weight).SetMass(10.0f);
    Get<FixedJoint>(weight).SetBreakForce(10.0f);
    Steps(1);
    ASSERT_EQ(s_Breaks.size(), 1u);
    EXPECT_EQ(s_Breaks[0].receiver, "Weight");
    EXPECT_NEAR(s_Breaks[0].force, 98.1f, 2.0f) << "the force the joint applied holding 10 kg";
    // The flag was recorded inside the message callback, while the query on the next line runs
    // after the step. Together they pin the order: message first, then destruction.
    EXPECT_TRUE(s_Breaks[0].jointStillThere) << "the message comes before the destruction";
    EXPECT_EQ(weight.QueryComponentByType(Joint::GetTypeStatic()), nullptr);
    // Further steps must not report the same break again.
    Steps(3);
    EXPECT_EQ(s_Breaks.size(), 1u);
}

TEST_F(JointTest, AJointWhoseGameObjectWentInactiveGetsNoMessageButIsStillDestroyed)
{
    // The spawn order matters. Second's joint is made first and so is reported first, which gives
    // its probe the chance to switch First off before First's turn comes.
    GameObject& second = Spawn("Second", {"Rigidbody", "FixedJoint", "BreakProbe"}, Vector3f(3, 5, 0));
    GameObject& first = Spawn("First", {"Rigidbody", "FixedJoint", "BreakProbe"}, Vector3f(0, 5, 0));
    // The kit reports in the order the joints were made: the second's first.
    for (GameObject* gameObject : {&first, &second})
    {
        Get<Rigidbody>(*gameObject).SetMass(10.0f);
        Get<FixedJoint>(*gameObject).SetBreakForce(1.0f);
    }
    // Both joints break in the same step. While Second's message is handled, First goes inactive,
    // so its own break is still waiting when it can no longer receive a message.
    Get<BreakProbe>(second).deactivateOnBreak = &first;
    Steps(1);
    ASSERT_EQ(s_Breaks.size(), 1u);
    EXPECT_EQ(s_Breaks[0].receiver, "Second");
    // Losing the message does not save the joint: the component is removed from the inactive game
    // object as well.
    EXPECT_EQ(first.QueryComponentByType(Joint::GetTypeStatic()), nullptr);
    EXPECT_EQ(second.QueryComponentByType(Joint::GetTypeStatic()), nullptr);
}

TEST_F(JointTest, DeactivatingReleasesTheKitJointAndActivatingMakesANewOne)
{
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(door);
    Vector3f force, torque;
    // The component outlives its kit joint. While the object is inactive GetKitJoint returns null,
    // and the force and angle queries have to answer zero instead of reaching into the kit.
    door.SetActive(false);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    hinge.GetCurrentForceAndTorque(force, torque);
    EXPECT_EQ(force, Vector3f(0, 0, 0));
    EXPECT_EQ(hinge.GetAngle(), 0.0f);
    door.SetActive(true);
    ASSERT_NE(hinge.GetKitJoint(), nullptr);
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    hinge.GetKitJoint()->getActors(actor0, actor1);
    // The new kit joint must be tied to the actor the body has now, so the actor is asked for
    // again after activation.
    EXPECT_EQ(actor0, Get<Rigidbody>(door).GetActor());
}

// --- the hinge --------------------------------------------------------------------------------------

TEST_F(JointTest, HingeLimitsMotorAndSpringReachTheKitConverted)
{
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(door);
    JointLimits limits;
    // The limits are given in the wrong order on purpose, and the setter stores them exchanged, as
    // [-30, 60].
    limits.min = 60.0f, limits.max = -30.0f, limits.contactDistance = 30.0f;
    hinge.SetLimits(limits);
    EXPECT_EQ(hinge.GetLimits().min, -30.0f) << "exchanged";
    EXPECT_EQ(hinge.GetLimits().max, 60.0f);
    hinge.SetUseLimits(true);
    auto* revolute = static_cast<PxRevoluteJoint*>(hinge.GetKitJoint());
    EXPECT_EQ(revolute->getConcreteType(), PxJointType::eREVOLUTE);
    // The kit's angle runs opposite to the hinge's, so the limits change sign and also swap sides:
    // [-30, 60] degrees becomes [-60, 30].
    EXPECT_EQ(revolute->getLimit().lower, Radians(-60.0f));
    EXPECT_EQ(revolute->getLimit().upper, Radians(30.0f));
    EXPECT_EQ(revolute->getLimit().contactDistance, 0.5235988f) << "within the 90 degrees of the range";
    EXPECT_TRUE(revolute->getRevoluteJointFlags() & PxRevoluteJointFlag::eLIMIT_ENABLED);
    // Both values lie outside the range the kit gets. After negation 200 becomes the lower limit
    // and -400 the upper one, and each is cut to 177 degrees on its side.
    limits.min = -400.0f, limits.max = 200.0f;
    hinge.SetLimits(limits);
    EXPECT_EQ(revolute->getLimit().lower, Radians(-177.0f));
    EXPECT_EQ(revolute->getLimit().upper, Radians(177.0f));

    JointMotor motor;
    // Three rules in one record: the velocity changes sign and becomes radians (90 gives
    // -1.5707964), a negative force is raised to 0, and any non-zero freeSpin, such as 7, counts
    // as on.
    motor.targetVelocity = 90.0f, motor.force = -5.0f, motor.freeSpin = 7;
    hinge.SetMotor(motor);
    EXPECT_EQ(revolute->getDriveVelocity(), -1.5707964f);
    EXPECT_EQ(hinge.GetMotor().force, 0.0f);
    EXPECT_TRUE(revolute->getRevoluteJointFlags() & PxRevoluteJointFlag::eDRIVE_FREESPIN);

    JointSpring spring;
    // The target is clamped and not wrapped: 270 becomes 180, not the equivalent angle of -90.
    spring.targetPosition = 270.0f;
    hinge.SetSpring(spring);
    EXPECT_EQ(hinge.GetSpring().targetPosition, 180.0f);
}

TEST_F(JointTest, HingeKindFollowsSpringAndMotor)
{
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(door);
    JointSpring spring;
    spring.spring = 10.0f, spring.damper = 1.0f, spring.targetPosition = 45.0f;
    hinge.SetSpring(spring);
    hinge.SetUseSpring(true);
    ASSERT_TRUE(hinge.UsesSpringKind()) << "the spring alone takes the six-degree kind";
    // The cast is unchecked, so it holds only because the assertion above has established the
    // six-degree kind. Changing the spring or motor switches can change the kind, so the kit joint
    // is fetched again each time.
    auto* d6 = static_cast<PxD6Joint*>(hinge.GetKitJoint());
    EXPECT_EQ(d6->getDrive(PxD6Drive::eTWIST).stiffness, 10.0f);
    const float a = Radians(-45.0f);
    // The target is negated like the limits, and the drive's quaternion takes half the angle:
    // sin(-22.5 degrees) is about -0.3827 in x.
    EXPECT_NEAR(d6->getDrivePosition().q.x, std::sin(a * 0.5f), 1e-6f);
    // With the twist free and the swing locked, the six-degree joint turns about its x axis like a
    // hinge.
    EXPECT_EQ(d6->getMotion(PxD6Axis::eTWIST), PxD6Motion::eFREE);
    EXPECT_EQ(d6->getMotion(PxD6Axis::eSWING1), PxD6Motion::eLOCKED);
    hinge.SetUseMotor(true);
    EXPECT_FALSE(hinge.UsesSpringKind()) << "motor and spring together take the revolute kind";
    EXPECT_TRUE(static_cast<PxRevoluteJoint*>(hinge.GetKitJoint())->getRevoluteJointFlags() &
                PxRevoluteJointFlag::eDRIVE_ENABLED);
    // Equal limits lock the twist of a spring-kind hinge.
    hinge.SetUseMotor(false);
    ASSERT_TRUE(hinge.UsesSpringKind());
    JointLimits limits;
    // A range of no width leaves nothing to turn through, so the twist goes from free to locked
    // instead of becoming limited.
    limits.min = limits.max = 10.0f;
    hinge.SetLimits(limits);
    hinge.SetUseLimits(true);
    EXPECT_EQ(static_cast<PxD6Joint*>(hinge.GetKitJoint())->getMotion(PxD6Axis::eTWIST), PxD6Motion::eLOCKED);
}

TEST_F(JointTest, HingeAngleIsZeroAfterCreationAndAQuarterTurnEitherWay)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(door);
    hinge.SetAxis(Vector3f(0, 1, 0));
    EXPECT_NEAR(hinge.GetAngle(), 0.0f, 1e-4f);
    PxRigidDynamic* actor = Get<Rigidbody>(door).GetActor();
    for (float turn : {90.0f, -90.0f})
    {
        const float a = Radians(turn);
        // The pose is set on the kit actor directly, with no step in between, so the angle must
        // come from the actors' present poses. A positive turn about the axis reads as a positive
        // angle, although the kit's own angle has the opposite sign.
        actor->setGlobalPose(PxTransform(PxQuat(a, PxVec3(0, 1, 0))));
        EXPECT_NEAR(hinge.GetAngle(), turn, 1e-3f);
    }
    actor->setGlobalPose(PxTransform());
    actor->setAngularVelocity(PxVec3(0, 0.5f, 0));
    // The kit works in radians per second and the hinge reports degrees: 0.5 gives about 28.65.
    EXPECT_NEAR(hinge.GetVelocity(), 0.5f * 180.0f / 3.1415927f, 1e-3f);
}

TEST_F(JointTest, AHingeMotorTurnsTheBodyTheWayItsVelocitySays)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    GameObject& wheel = Spawn("Wheel", {"Rigidbody", "HingeJoint"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(wheel);
    JointMotor motor;
    motor.targetVelocity = 90.0f, motor.force = 100.0f;
    hinge.SetMotor(motor);
    hinge.SetUseMotor(true);
    // 25 steps of 0.02 make half a second. At the full 90 degrees per second that would be 45
    // degrees, so the bound of 20 leaves room for spinning up.
    Steps(25);
    EXPECT_NEAR(hinge.GetVelocity(), 90.0f, 2.0f);
    EXPECT_GT(hinge.GetAngle(), 20.0f);
}

TEST_F(JointTest, AHingeSpringTurnsTheBodyToItsTargetAngleAndTheLimitsHoldIt)
{
    m_Manager->SetGravity(Vector3f(0, 0, 0));
    // A threshold of zero keeps the slow last part of the approach from putting the body to sleep
    // before it reaches the target.
    m_Manager->SetSleepThreshold(0.0f);
    GameObject& door = Spawn("Door", {"Rigidbody", "HingeJoint"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Get<HingeJoint>(door);
    JointSpring spring;
    spring.spring = 20.0f, spring.damper = 2.0f, spring.targetPosition = 45.0f;
    hinge.SetSpring(spring);
    hinge.SetUseSpring(true);
    Steps(300);
    EXPECT_NEAR(hinge.GetAngle(), 45.0f, 0.5f);
    // Limits of [-10, 30] stop the spring short of its target, at 30.
    JointLimits limits;
    limits.min = -10.0f, limits.max = 30.0f;
    hinge.SetLimits(limits);
    // The body rests at 45 when the limits come on, so it starts outside them. They have to bring
    // it back to 30 while the spring still pulls towards 45.
    hinge.SetUseLimits(true);
    Steps(200);
    EXPECT_NEAR(hinge.GetAngle(), 30.0f, 0.5f);
}

// --- the spring joint ---------------------------------------------------------------------------------

TEST_F(JointTest, SpringJointDistancesAndToleranceAreClampedAndOrdered)
{
    GameObject& bob = Spawn("Bob", {"Rigidbody", "SpringJoint"}, Vector3f(0, 0, 0));
    SpringJoint& spring = Get<SpringJoint>(bob);
    // Between the two calls, and after them, the minimum may exceed the maximum in the component.
    // The kit gets the smaller value as its minimum, here 1 and 2.
    spring.SetMinDistance(2.0f);
    spring.SetMaxDistance(1.0f);
    auto* distance = static_cast<PxDistanceJoint*>(spring.GetKitJoint());
    EXPECT_EQ(distance->getMinDistance(), 1.0f);
    EXPECT_EQ(distance->getMaxDistance(), 2.0f);
    // Made anew with the same fields, the kit joint gets them ordered too.
    bob.SetActive(false);
    bob.SetActive(true);
    // Deactivating released the earlier kit joint, so the old pointer must not be used past this
    // point.
    distance = static_cast<PxDistanceJoint*>(spring.GetKitJoint());
    EXPECT_EQ(distance->getMinDistance(), 1.0f);
    EXPECT_EQ(distance->getMaxDistance(), 2.0f);
    spring.SetTolerance(0.0f);
    // Zero is raised to a tiny positive tolerance.
    EXPECT_EQ(spring.GetTolerance(), 1e-20f);
    spring.SetMaxDistance(1e38f);
    // The cap is a hundredth of the largest float, so 1e38 comes back as 3.4028236e36.
    EXPECT_EQ(spring.GetMaxDistance(), 3.4028236e36f);
    spring.SetSpring(-1.0f);
    EXPECT_EQ(distance->getStiffness(), 0.0f);
}

TEST_F(JointTest, ABodyHangingOnASpringJointSettlesWhereTheSpringCarriesItsWeight)
{
    m_Manager->SetSleepThreshold(0.0f);
    GameObject& bob = Spawn("Bob", {"Rigidbody", "SpringJoint"}, Vector3f(0, -1, 0));
    SpringJoint& spring = Get<SpringJoint>(bob);
    // The world end sits 1 m above the bob.
    spring.SetAutoConfigureConnectedAnchor(false);
    spring.SetConnectedAnchor(Vector3f(0, 0, 0));
    spring.SetMaxDistance(1.0f);
    spring.SetSpring(100.0f);
    spring.SetDamper(5.0f);
    Steps(400);
    // The bob hangs straight below the origin, so its distance is -y. What exceeds the 1 m maximum
    // distance is the spring's stretch.
    const float stretch = -TransformOf(bob).GetPosition().y - 1.0f;
    // At rest the spring carries the weight: 1 kg x 9.81 / 100 = 0.0981 m, so the bob settles near
    // y -1.0981. The tolerance is two percent of that stretch.
    EXPECT_NEAR(stretch, 1.0f * 9.81f / 100.0f, 0.02f * 0.0981f);
}

// --- read values ----------------------------------------------------------------------------------------

struct BadHinge
{
    // The fields follow the hinge's stored layout. By default the break force is not a number, so
    // a test that wants a clean read must replace it.
    StoredJointHead head;
    bool m_UseSpring = false;
    JointSpring m_Spring;
    bool m_UseMotor = false;
    JointMotor m_Motor;
    bool m_UseLimits = true;
    JointLimits m_Limits;
    float m_BreakForce = NAN;
    float m_BreakTorque = INFINITY;
    bool m_EnableCollision = false;
    bool m_EnablePreprocessing = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The head's Transfer is called directly, without a name of its own, so its fields lie at
        // the top level of the layout and not inside a nested record.
        head.Transfer(transfer);
        transfer.Transfer(m_UseSpring, "m_UseSpring");
        // A lone bool takes one byte, so the stream is padded before the record of larger values
        // that follows. The same goes for the other two switches.
        transfer.Align();
        transfer.Transfer(m_Spring, "m_Spring");
        transfer.Transfer(m_UseMotor, "m_UseMotor");
        transfer.Align();
        transfer.Transfer(m_Motor, "m_Motor");
        transfer.Transfer(m_UseLimits, "m_UseLimits");
        transfer.Align();
        transfer.Transfer(m_Limits, "m_Limits");
        transfer.Transfer(m_BreakForce, "m_BreakForce");
        transfer.Transfer(m_BreakTorque, "m_BreakTorque");
        transfer.Transfer(m_EnableCollision, "m_EnableCollision");
        transfer.Transfer(m_EnablePreprocessing, "m_EnablePreprocessing");
    }
};

TEST_F(JointTest, NonFiniteReadValuesAreResetWithOneErrorAndRangesClamped)
{
    BadHinge bad;
    bad.head.m_Anchor = Vector3f(NAN, 0, 0);
    bad.head.m_Axis = Vector3f(0, INFINITY, 0);
    // The order of the checks shows in this pair: the maximum is first reset to 0, and only then
    // are 50 and 0 exchanged, giving [0, 50].
    bad.m_Limits.min = 50.0f, bad.m_Limits.max = NAN;
    bad.m_Motor.force = -3.0f;
    StoredObject stored(bad, "HingeJoint");
    HingeJoint& hinge = Make<HingeJoint>();
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { hinge.TransferMatchingRead(reader); });
    // The anchor, the axis, the upper limit and the break force are all bad, yet one message
    // covers them. The negative motor force is finite, so it is clamped without a message.
    EXPECT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(
        log.Count("HingeJoint 'HingeJoint' in 'MemoryStream' has values that are not finite numbers; they are reset"),
        1);
    EXPECT_EQ(hinge.GetAnchor(), Vector3f(0, 0, 0));
    EXPECT_EQ(hinge.GetAxis(), Vector3f(1, 0, 0));
    // A break force that is not a number falls back to infinity, so the joint does not break,
    // instead of to zero.
    EXPECT_TRUE(std::isinf(hinge.GetBreakForce()));
    EXPECT_TRUE(std::isinf(hinge.GetBreakTorque())) << "infinity is a valid threshold";
    EXPECT_EQ(hinge.GetLimits().min, 0.0f) << "the reset max 0 and min 50 exchanged";
    EXPECT_EQ(hinge.GetLimits().max, 50.0f);
    EXPECT_EQ(hinge.GetMotor().force, 0.0f);
    EXPECT_TRUE(hinge.GetUseLimits());
}

TEST_F(JointTest, AStoredConnectionToTheOwnBodyIsClearedSilently)
{
    GameObject& door = Spawn("Door", {"Rigidbody"}, Vector3f(0, 0, 0));
    BadHinge stored;
    stored.head.m_GameObject = PPtr<Object>(&door);
    stored.head.m_ConnectedBody = PPtr<Object>(&Get<Rigidbody>(door));
    // Replaces the default that is not a number, so that the reset of bad values plays no part in
    // this test.
    stored.m_BreakForce = 3.0f;
    StoredObject bytes(stored, "HingeJoint");
    HingeJoint& hinge = Make<HingeJoint>();
    LogCapture log;
    // The read resolves the stored game object and body, finds that the connection points to the
    // hinge's own body, and clears it. Unlike SetConnectedBody, it does so without the message.
    bytes.Read([&](TypeTreeMatchingReader& reader) { hinge.TransferMatchingRead(reader); });
    EXPECT_TRUE(hinge.GetConnectedBody().IsNull());
    EXPECT_EQ(log.Count("A joint can't connect the body to itself."), 0);
    EXPECT_EQ(log.Count("[Physics.PhysX]"), 0) << "no kit joint between the body and itself";
    // The consistency check attached the joint to its game object, which
    // now owns it.
    ASSERT_EQ(door.QueryComponentByType(Joint::GetTypeStatic()), &hinge);
    // Door is in m_Roots, so TearDown destroys it together with the hinge. The hinge has to leave
    // the fixture's own list or it would be destroyed a second time.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &hinge));
}

TEST_F(JointTest, AJointWithoutARigidbodyLogsAndMakesNoKitJoint)
{
    GameObject& door = Spawn("Door", {"Transform"}, Vector3f(0, 0, 0));
    HingeJoint& hinge = Make<HingeJoint>();
    LogCapture log;
    // The component is attached directly after it was made, so the missing body is first noticed
    // here, with the capture already running. The message can name the game object, since the
    // hinge belongs to it by then.
    door.AddComponentInternal(&hinge);
    EXPECT_EQ(log.Count("HingeJoint 'Door' in '' has no Rigidbody on its game object; it makes no joint"), 1);
    EXPECT_EQ(hinge.GetKitJoint(), nullptr);
    // Stepping with a joint component that has no kit joint must simply work.
    Steps(2);
    // As above, the game object now owns the hinge, so the fixture's list gives it up.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &hinge));
}
} // namespace
