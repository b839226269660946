/*
 * Tests the 2D joint components against the solver joints that they create. The fixture spawns
 * GameObjects with a Rigidbody2D, a joint and a probe, and a message callback on the probe adds
 * broken joints to the list s_Broken, which SetUp empties. The tests change a joint through its
 * component and then look behind GetSolverJoint() to tell three outcomes apart: the value was just
 * stored, it was written into the live solver joint, or the solver joint was replaced. The last
 * group feeds handwritten stored layouts to the components to check version conversions and clamps
 * on load.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/Physics2D/Joints2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace physics2dtest;

namespace
{
// As a break limit, infinity means that this quantity cannot break the joint; with both limits
// infinite the joint is not breakable.
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kPi = 3.14159265f;
// 1/64 s: its inverse is exact, so an impulse gives an exact reaction.
constexpr float kExactStep = 0.015625f;

// A component that records "OnJointBreak2D" with the breaking joint.
class JointProbe2D : public Component
{
public:
    JointProbe2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode) {}
    ORVEX_DECLARE_CLASS(JointProbe2D, Component)
};
ORVEX_IMPLEMENT_UNLISTED_CLASS(JointProbe2D, 96251)

std::vector<const Joint2D*> s_Broken;

void OnJointBreak(Object*, int32_t, MessageData& data)
{
    // data.data holds the joint's address. The joint is destroyed by the break, so tests may
    // compare the recorded pointers but must not dereference them.
    s_Broken.push_back(reinterpret_cast<const Joint2D*>(data.data));
}

// Runs without gravity, so bodies stay where a test puts them; tests that need a weight set
// gravity themselves.
class Joint2DTest : public Physics2DFixture
{
protected:
    // Joint() adds the probe by its class name, so the class has to be registered before anything
    // is spawned.
    void RegisterTestClasses(TypeRegistry& registry) override { JointProbe2D::RegisterClass(registry); }
    void RegisterMessageCallbacks(MessageHandler& handler) override
    {
        // The callback is bound to the probe's class, so a break is recorded for objects that
        // carry a JointProbe2D, as those made by Joint() do.
        handler.RegisterMessageCallback(JointProbe2D::GetTypeStatic(), kOnJointBreak2D, &OnJointBreak,
                                        &BuiltinMessageClassTypes::Joint2D);
    }
    void SetUp() override
    {
        // m_Settings belongs to the base fixture, so the base SetUp has to run before gravity is
        // changed.
        Physics2DFixture::SetUp();
        m_Settings->SetGravity(Vector2f(0, 0));
        s_Broken.clear();
    }

    // A body carrying a joint of class T at `position`, connected to
    // `connected` (none: the ground body).
    template<class T>
    T& Joint(const char* name, const Vector3f& position, GameObject* connected = nullptr)
    {
        // The connection is made after the spawn, so a joint with a connected body exists without
        // one for a moment and measures its anchors, distance or angles again in SetConnectedBody.
        GameObject& gameObject = Spawn(name, {"Rigidbody2D", T::GetTypeStatic().className, "JointProbe2D"}, position);
        T& joint = Get<T>(gameObject);
        if (connected != nullptr)
            joint.SetConnectedBody(BodyOf(*connected).GetInstanceID());
        return joint;
    }

    GameObject& Body(const char* name, const Vector3f& position) { return Spawn(name, {"Rigidbody2D"}, position); }

    // The cast is unchecked and needs a hinge with a live solver joint. Call it again after a
    // setter instead of keeping the reference, since many setters replace the solver joint.
    static orvex::b2RevoluteJoint& Revolute(const Joint2D& joint)
    {
        return *static_cast<orvex::b2RevoluteJoint*>(joint.GetSolverJoint());
    }
};

// --- Breaking ---

TEST_F(Joint2DTest, AJointBreaksOnlyAboveItsForceOrSignedTorqueOnceAndIsDestroyed)
{
    struct Case
    {
        const char* what;
        float breakForce, breakTorque;
        // x and y are the linear impulse and z is the angular one. The reaction is the impulse
        // divided by the step, so with a step of 1/64 s an entry of 10.0f / 64 gives a force of
        // exactly 10.
        orvex::b2Vec3 impulse;
        bool breaks;
    };
    // The limits are exclusive: 10 against 10 holds, 10.01 breaks. The torque keeps its sign, so
    // -50 passes a limit of 5 while 6 does not. In the last row the force is 1 of 100, and the
    // torque of 6 must still be looked at.
    const Case cases[] = {
        {"force at the limit holds", 10.0f, kInf, {10.0f / 64, 0, 0}, false},
        {"force above the limit breaks", 10.0f, kInf, {0, 10.01f / 64, 0}, true},
        {"a large negative torque holds", kInf, 5.0f, {0, 0, -50.0f / 64}, false},
        {"a torque above the limit breaks", kInf, 5.0f, {0, 0, 6.0f / 64}, true},
        {"the torque is checked after a holding force", 100.0f, 5.0f, {1.0f / 64, 0, 6.0f / 64}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        s_Broken.clear();
        GameObject& other = Body("Other", Vector3f(1, 0, 0));
        HingeJoint2D& joint = Joint<HingeJoint2D>("Hinge", Vector3f(0, 0, 0), &other);
        // Fetched now because the joint may be destroyed further down, and its owner is still
        // needed to check that the component is gone.
        GameObject& owner = *joint.GetGameObjectPtr();
        joint.SetBreakForce(c.breakForce);
        joint.SetBreakTorque(c.breakTorque);
        ASSERT_NE(joint.GetSolverJoint(), nullptr);
        // Written straight into the solver joint with no simulation step between, so BreakJoints2D
        // sees exactly the impulse of this row.
        Revolute(joint).impulse = c.impulse;
        BreakJoints2D(kExactStep);
        EXPECT_EQ(s_Broken.size(), c.breaks ? 1u : 0u);
        // Compares addresses alone; the joint no longer exists here.
        if (c.breaks)
            EXPECT_EQ(s_Broken[0], &joint);
        EXPECT_EQ(owner.QueryComponentByType(HingeJoint2D::GetTypeStatic()) == nullptr, c.breaks);
        // The second pass must not report the same joint again.
        BreakJoints2D(kExactStep);
        EXPECT_EQ(s_Broken.size(), c.breaks ? 1u : 0u) << "a broken joint is gone from the list";
    }
}

TEST_F(Joint2DTest, BreakValuesClampAndDecideTheBreakableListAndReactionsNeedAStep)
{
    GameObject& other = Body("Other", Vector3f(1, 0, 0));
    HingeJoint2D& joint = Joint<HingeJoint2D>("Hinge", Vector3f(0, 0, 0), &other);
    // Counted while both limits still have their defaults, to be compared once the limits are
    // infinite again.
    const int32_t before = CountBreakableJoints2D();
    // A negative limit clamps to 0, which is finite and therefore makes the joint breakable.
    joint.SetBreakForce(-3.0f);
    EXPECT_EQ(joint.GetBreakForce(), 0.0f);
    EXPECT_TRUE(joint.IsBreakable());
    // The refused value leaves the limit at its default, infinity, so the force limit alone
    // decides about IsBreakable() below.
    joint.SetBreakTorque(NAN);
    EXPECT_EQ(joint.GetBreakTorque(), kInf) << "a NaN is refused";
    joint.SetBreakForce(kInf);
    EXPECT_FALSE(joint.IsBreakable());
    EXPECT_EQ(CountBreakableJoints2D(), before);

    // A step of 0.00005 is treated as no step and gives zero, where a plain division would give 1
    // / 0.00005 = 20000. The 1/64 s step gives 1 * 64 = 64 with no rounding.
    Revolute(joint).impulse = orvex::b2Vec3(1, 1, 1);
    EXPECT_EQ(joint.GetReactionForce(0.00005f), Vector2f(0, 0));
    EXPECT_EQ(joint.GetReactionTorque(0.00005f), 0.0f);
    EXPECT_EQ(joint.GetReactionForce(kExactStep), Vector2f(64, 64));
    EXPECT_EQ(joint.GetReactionTorque(kExactStep), 64.0f);
}

TEST_F(Joint2DTest, AHangingWeightBreaksItsJointInTheFixedStep)
{
    m_Settings->SetGravity(Vector2f(0, -10));
    GameObject& weight =
        Spawn("Weight", {"Rigidbody2D", "CircleCollider2D", "DistanceJoint2D", "JointProbe2D"}, Vector3f(0, -1, 0));
    // The distance joint does not configure its connected anchor by default, so the anchor stays
    // at the world origin and the weight hangs one unit below it.
    DistanceJoint2D& rope = Get<DistanceJoint2D>(weight);
    // The weight of mass 1 pulls with about 10 on the joint.
    BodyOf(weight).SetMass(1.0f);
    rope.SetBreakForce(5.0f);
    // BreakJoints2D is not called by hand here: the fixed step itself must break the joint, and
    // over five steps it must do so once.
    Steps(5);
    EXPECT_EQ(s_Broken.size(), 1u);
    EXPECT_EQ(weight.QueryComponentByType(DistanceJoint2D::GetTypeStatic()), nullptr);
}

// --- Anchors, connection, warnings ---

TEST_F(Joint2DTest, TheConnectedAnchorIsConfiguredFromTheBodiesPosesAndScale)
{
    GameObject& other = Body("Other", Vector3f(2, 0, 0));
    // Scale and rotation are set before the joint connects, because the connected anchor is
    // measured at that moment.
    TransformOf(other)->SetLocalScale(Vector3f(2, 4, 1));
    BodyOf(other).SetRotation(90.0f);
    HingeJoint2D& hinge = Joint<HingeJoint2D>("Hinge", Vector3f(2, 1, 0), &other);
    // Own anchor at world (2, 1): (0, 1) from the other body, (1, 0) in its
    // frame turned by 90 degrees, then divided by its scale.
    EXPECT_NEAR(hinge.GetConnectedAnchor().x, 0.5f, 1e-5f);
    EXPECT_NEAR(hinge.GetConnectedAnchor().y, 0.0f, 1e-5f);

    // Without a connected body the connected anchor is the own anchor in the
    // world; an anchor change re-creates the joint and measures again.
    HingeJoint2D& ground = Joint<HingeJoint2D>("Ground", Vector3f(3, 4, 0));
    EXPECT_EQ(ground.GetConnectedAnchor(), Vector2f(3, 4));
    // The own anchor moves to (3, 4) + (1, -1) = (4, 3) in the world, and the connected anchor
    // follows.
    ground.SetAnchor(Vector2f(1, -1));
    EXPECT_EQ(ground.GetConnectedAnchor(), Vector2f(4, 3));
    ground.SetAnchor(Vector2f(NAN, 0));
    EXPECT_EQ(ground.GetAnchor(), Vector2f(1, -1)) << "a non-finite anchor is refused";
}

TEST_F(Joint2DTest, AnchoredSettersStoreAndReplaceALiveJointEvenWithTheStoredValue)
{
    // Reset: the anchored base's defaults first, then each joint's own.
    HingeJoint2D& hinge = Joint<HingeJoint2D>("Hinge", Vector3f(0, 0, 0));
    DistanceJoint2D& distance = Joint<DistanceJoint2D>("Distance", Vector3f(5, 0, 0));
    for (AnchoredJoint2D* joint : {static_cast<AnchoredJoint2D*>(&hinge), static_cast<AnchoredJoint2D*>(&distance)})
    {
        joint->SetAnchor(Vector2f(1, 2));
        joint->SetConnectedAnchor(Vector2f(3, 4));
        joint->Reset();
        EXPECT_EQ(joint->GetAnchor(), Vector2f(0, 0));
        EXPECT_EQ(joint->GetConnectedAnchor(), Vector2f(0, 0));
    }
    EXPECT_TRUE(hinge.GetAutoConfigureConnectedAnchor());
    EXPECT_FALSE(distance.GetAutoConfigureConnectedAnchor()) << "the distance joint's own default follows";

    // Without a solver joint a setter only stores.
    hinge.SetEnabled(false);
    hinge.SetAnchor(Vector2f(0.5f, 0));
    // This also keeps the connected anchor from being measured again when the joint is re-created
    // below, so passing back the value read there is a true repeat.
    hinge.SetAutoConfigureConnectedAnchor(false);
    EXPECT_EQ(hinge.GetAnchor(), Vector2f(0.5f, 0));
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);

    // On a live joint the same value still replaces the solver joint: a
    // speed set on the solver joint alone is gone after each call.
    hinge.SetEnabled(true);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    const Vector2f connected = hinge.GetConnectedAnchor();
    for (int round = 0; round < 2; ++round)
    {
        // The speed serves as a marker: the component knows nothing of it, so a rebuilt solver
        // joint starts from the component's own motor speed, 0. A setter that returned early on an
        // equal value would leave 5 here.
        Revolute(hinge).SetMotorSpeed(5.0f);
        hinge.SetConnectedAnchor(connected);
        ASSERT_NE(hinge.GetSolverJoint(), nullptr);
        EXPECT_EQ(Revolute(hinge).motorSpeed, 0.0f) << round;
    }
    Revolute(hinge).SetMotorSpeed(5.0f);
    // The flag is already false, so this repeats a stored value too.
    hinge.SetAutoConfigureConnectedAnchor(false);
    EXPECT_EQ(Revolute(hinge).motorSpeed, 0.0f);
}

TEST_F(Joint2DTest, ConnectionsThatCannotBeMadeWarnAndMakeNoJoint)
{
    LogCapture log;
    HingeJoint2D& self = Joint<HingeJoint2D>("Selfish", Vector3f(0, 0, 0));
    // With both ends on one body there is nothing to constrain, so the component keeps the
    // reference, warns and makes no solver joint.
    self.SetConnectedBody(BodyOf(*self.GetGameObjectPtr()).GetInstanceID());
    EXPECT_EQ(self.GetSolverJoint(), nullptr);
    EXPECT_EQ(log.Count("Cannot create 2D joint on 'Selfish' as it connects to itself.\n"), 1);

    // A reference to an object of another class stores none.
    self.SetConnectedBody(self.GetGameObjectPtr()->QueryTransform()->GetInstanceID());
    EXPECT_EQ(self.GetConnectedBodyInstanceID(), 0);
    // With no connection left the hinge is joined to the ground body, so the earlier self
    // connection no longer stands in the way.
    EXPECT_NE(self.GetSolverJoint(), nullptr);

    GameObject& other = Body("Other", Vector3f(1, 0, 0));
    TargetJoint2D& target = Joint<TargetJoint2D>("Target", Vector3f(0, 0, 0));
    // The target joint refuses both setters with one warning each and keeps its state: no
    // connected body, and collision enabled.
    target.SetConnectedBody(BodyOf(other).GetInstanceID());
    target.SetEnableCollision(false);
    EXPECT_EQ(log.Count("The connected body for the 'TargetJoint2D' type cannot be set."), 1);
    EXPECT_EQ(log.Count("The enable collision flag for the 'TargetJoint2D' type cannot be changed."), 1);
    EXPECT_EQ(target.GetConnectedBodyInstanceID(), 0);
    EXPECT_TRUE(target.GetEnableCollision());
}

TEST_F(Joint2DTest, TheSolverJointFollowsBothGameObjectsActivity)
{
    GameObject& other = Body("Other", Vector3f(1, 0, 0));
    HingeJoint2D& hinge = Joint<HingeJoint2D>("Hinge", Vector3f(0, 0, 0), &other);
    ASSERT_NE(hinge.GetSolverJoint(), nullptr);
    hinge.SetEnabled(false);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    hinge.SetEnabled(true);
    EXPECT_NE(hinge.GetSolverJoint(), nullptr);

    // The connected body going away takes the solver joint with it.
    other.SetActive(false);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    // Stepping with the connected body inactive shows that the component does without a solver
    // joint; RecreateJoint must then decline while that body is still inactive.
    Steps(2);
    hinge.RecreateJoint(false);
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr) << "an inactive connected body makes no joint";
    other.SetActive(true);
    // The test asks for the joint itself and does not rely on the reactivation to rebuild it.
    hinge.RecreateJoint(false);
    EXPECT_NE(hinge.GetSolverJoint(), nullptr);
    DestroyObjectHighLevel(&other, true);
    // The object is already destroyed, so its pointer has to leave the fixture's list of roots;
    // only the address is compared in the search.
    m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &other));
    EXPECT_EQ(hinge.GetSolverJoint(), nullptr);
    // The hinge is still there and its connected body is gone for good; the steps must get by
    // without it.
    Steps(2);
}

// --- Distance, spring, fixed, friction ---

TEST_F(Joint2DTest, AutoDistanceMeasuresTheAnchorsAndMaxDistanceOnlyMakesARope)
{
    GameObject& other = Body("Other", Vector3f(3, 0, 0));
    DistanceJoint2D& distance = Joint<DistanceJoint2D>("Distance", Vector3f(0, 0, 0), &other);
    // Measured between the anchors, from (0, 0) to (3, 0).
    EXPECT_FLOAT_EQ(distance.GetDistance(), 3.0f);
    ASSERT_NE(distance.GetSolverJoint(), nullptr);
    EXPECT_EQ(distance.GetSolverJoint()->type, orvex::e_distanceJoint);

    // A rope is another type of solver joint, so this switch has to re-create the joint. The
    // measured distance of 3 becomes the rope's maximum length.
    distance.SetMaxDistanceOnly(true);
    ASSERT_NE(distance.GetSolverJoint(), nullptr);
    EXPECT_EQ(distance.GetSolverJoint()->type, orvex::e_ropeJoint);
    EXPECT_FLOAT_EQ(static_cast<orvex::b2RopeJoint*>(distance.GetSolverJoint())->GetMaxLength(), 3.0f);
    // The kept address is compared below: an unchanged pointer shows that this setter, unlike the
    // anchor setters, returns early on an equal value.
    const orvex::b2Joint* rope = distance.GetSolverJoint();
    distance.SetMaxDistanceOnly(true);
    EXPECT_EQ(distance.GetSolverJoint(), rope) << "the same value does nothing";

    GameObject& near = Body("Near", Vector3f(10.001f, 0, 0));
    // The anchors are 0.001 apart, which is under the minimum distance of 0.005, so the measured
    // value is raised to it.
    DistanceJoint2D& tiny = Joint<DistanceJoint2D>("Tiny", Vector3f(10, 0, 0), &near);
    EXPECT_EQ(tiny.GetDistance(), 0.005f);

    SpringJoint2D& spring = Joint<SpringJoint2D>("Spring", Vector3f(0, 5, 0), &other);
    const orvex::b2Joint* live = spring.GetSolverJoint();
    // A distance of 0 is raised to 0.005 and a frequency of -5 to 0; both the component and the
    // live solver joint must show the clamped values.
    spring.SetDistance(0);
    spring.SetFrequency(-5);
    EXPECT_EQ(spring.GetDistance(), 0.005f);
    EXPECT_EQ(spring.GetSolverJoint(), live) << "written into the live joint, not re-created";
    EXPECT_EQ(static_cast<const orvex::b2DistanceJoint*>(live)->GetLength(), 0.005f);
    EXPECT_EQ(static_cast<const orvex::b2DistanceJoint*>(live)->GetFrequency(), 0.0f);
}

// The reference angle is measured when the connection is made and then kept by the component,
// because the solver joint that uses it may be replaced at any time.
TEST_F(Joint2DTest, AWeldKeepsItsAngleAcrossRecreationUntilItsConnectionChanges)
{
    GameObject& other = Body("Other", Vector3f(1, 0, 0));
    BodyOf(other).SetRotation(30.0f);
    FixedJoint2D& weld = Joint<FixedJoint2D>("Weld", Vector3f(0, 0, 0), &other);
    EXPECT_NEAR(weld.GetReferenceAngle(), 30.0f, 1e-4f);
    // The other body now stands at 50 degrees. The anchor change re-creates the joint, and a fresh
    // measurement would give 50 instead of the 30 from the time of connection.
    BodyOf(other).SetRotation(50.0f);
    weld.SetAnchor(Vector2f(0.5f, 0));
    EXPECT_NEAR(weld.GetReferenceAngle(), 30.0f, 1e-4f);
    weld.SetEnabled(false);
    // Without a solver joint the getter reports 0, but the kept angle is not lost: enabling the
    // joint brings the 30 degrees back.
    EXPECT_EQ(weld.GetReferenceAngle(), 0.0f);
    weld.SetEnabled(true);
    EXPECT_NEAR(weld.GetReferenceAngle(), 30.0f, 1e-4f);

    GameObject& third = Body("Third", Vector3f(-1, 0, 0));
    BodyOf(third).SetRotation(-20.0f);
    // A change of connection drops the kept angle and measures again: the third body stands at -20
    // degrees and the own body at 0.
    weld.SetConnectedBody(BodyOf(third).GetInstanceID());
    EXPECT_NEAR(weld.GetReferenceAngle(), -20.0f, 1e-4f);

    FrictionJoint2D& friction = Joint<FrictionJoint2D>("Friction", Vector3f(0, 3, 0), &other);
    // The limits clamp to the range from 0 to 1000000, so -1 becomes 0 and 5e6 becomes 1000000.
    friction.SetMaxForce(-1);
    friction.SetMaxTorque(5e6f);
    const auto* live = static_cast<const orvex::b2FrictionJoint*>(friction.GetSolverJoint());
    EXPECT_EQ(live->GetMaxForce(), 0.0f);
    EXPECT_EQ(live->GetMaxTorque(), 1000000.0f);
}

// --- Relative and target ---

TEST_F(Joint2DTest, TheRelativeJointsOffsetComesFromThePosesAndSurvivesRecreation)
{
    GameObject& other = Body("Other", Vector3f(3, 4, 0));
    BodyOf(other).SetRotation(30.0f);
    GameObject& own = Spawn("Relative", {"Rigidbody2D"}, Vector3f(1, 1, 0));
    BodyOf(own).SetRotation(90.0f);
    // Added after the rotation was set, so the component finds the own body in its final pose.
    RelativeJoint2D& relative =
        *static_cast<RelativeJoint2D*>(AddComponentByClassName(own, "RelativeJoint2D", nullptr));
    // Without a solver joint the target reads (0, 0). The connection is also made in this state,
    // so the offsets checked below are measured when the joint is enabled.
    relative.SetEnabled(false);
    EXPECT_EQ(relative.GetTarget(), Vector2f(0, 0));
    relative.SetConnectedBody(BodyOf(other).GetInstanceID());
    relative.SetEnabled(true);
    // The other body is (2, 3) away in the world, which is (3, -2) in the own frame turned by 90
    // degrees. The angle is 30 - 90 = -60 degrees.
    EXPECT_NEAR(relative.GetLinearOffset().x, 3.0f, 1e-5f);
    EXPECT_NEAR(relative.GetLinearOffset().y, -2.0f, 1e-5f);
    EXPECT_NEAR(relative.GetAngularOffset(), -60.0f, 1e-4f);
    // The target is where the own body is driven: here, where it stands.
    EXPECT_NEAR(relative.GetTarget().x, 1.0f, 1e-5f);
    EXPECT_NEAR(relative.GetTarget().y, 1.0f, 1e-5f);

    // With the automatic offset off, the angle set by hand must survive the disable and enable
    // below; the solver gets it in radians, 45 * pi / 180 = 0.7853982.
    relative.SetAutoConfigureOffset(false);
    relative.SetAngularOffset(45);
    relative.SetEnabled(false);
    relative.SetEnabled(true);
    const auto* live = static_cast<const orvex::b2MotorJoint*>(relative.GetSolverJoint());
    EXPECT_FLOAT_EQ(live->GetAngularOffset(), 0.7853982f);
    // The correction scale clamps to an upper limit of 1.
    relative.SetCorrectionScale(2);
    EXPECT_EQ(relative.GetCorrectionScale(), 1.0f);

    GameObject& dragged = Spawn("Dragged", {"Rigidbody2D"}, Vector3f(5, 2, 7));
    TargetJoint2D& target = *static_cast<TargetJoint2D*>(AddComponentByClassName(dragged, "TargetJoint2D", nullptr));
    // A new target joint aims at the place where its body stands; z is dropped.
    EXPECT_EQ(target.GetTarget(), Vector2f(5, 2));
    ASSERT_NE(target.GetSolverJoint(), nullptr);
    // The target joint always has the ground body on its first side, which fits its refusal of a
    // connected body.
    EXPECT_EQ(target.GetSolverJoint()->bodyA, GetPhysics2DGroundBody());
    EXPECT_TRUE(target.GetSolverJoint()->collideConnected);
}

// --- Hinge, slider, wheel ---

TEST_F(Joint2DTest, HingeLimitsAndMotorReachTheSolverInRadians)
{
    GameObject& other = Body("Other", Vector3f(1, 0, 0));
    HingeJoint2D& hinge = Joint<HingeJoint2D>("Hinge", Vector3f(0, 0, 0), &other);
    JointAngleLimits2D limits;
    // The limits are given in the wrong order on purpose. The solver must receive them swapped,
    // -90 and 90 degrees as -pi/2 and pi/2, and SetLimits must turn the limits on.
    limits.m_LowerAngle = 90;
    limits.m_UpperAngle = -90;
    hinge.SetLimits(limits);
    EXPECT_TRUE(hinge.GetUseLimits());
    EXPECT_FLOAT_EQ(Revolute(hinge).lowerAngle, -kPi / 2);
    EXPECT_FLOAT_EQ(Revolute(hinge).upperAngle, kPi / 2);
    hinge.RecreateJoint(false);
    EXPECT_FLOAT_EQ(Revolute(hinge).lowerAngle, -kPi / 2) << "swapped at creation too";

    JointMotor2D motor;
    motor.m_MotorSpeed = 90;
    // Setting a motor turns it on as well. The speed of 90 degrees per second becomes pi/2 radians
    // per second in the solver.
    hinge.SetMotor(motor);
    EXPECT_TRUE(hinge.GetUseMotor());
    EXPECT_TRUE(Revolute(hinge).enableMotor);
    EXPECT_EQ(Revolute(hinge).motorSpeed, 1.5707964f);
    // A zero step gives 0 instead of a division by zero.
    EXPECT_EQ(hinge.GetMotorTorque(0), 0.0f);

    // Disable and enable keep the reference angle; a new body measures again.
    BodyOf(other).SetRotation(40.0f);
    hinge.SetEnabled(false);
    hinge.SetEnabled(true);
    EXPECT_NEAR(hinge.GetReferenceAngle(), 0.0f, 1e-4f);
    // The body is the same as before; the call alone makes the joint measure again, and 40 - 0
    // gives 40 degrees.
    hinge.SetConnectedBody(BodyOf(other).GetInstanceID());
    EXPECT_NEAR(hinge.GetReferenceAngle(), 40.0f, 1e-4f);
}

TEST_F(Joint2DTest, SliderLimitsOrderAndTheAutoAngleFollowsTheAnchors)
{
    GameObject& other = Body("Other", Vector3f(0, 2, 0));
    SliderJoint2D& slider = Joint<SliderJoint2D>("Slider", Vector3f(0, 0, 0));
    slider.SetConnectedBody(BodyOf(other).GetInstanceID());
    // The direction from the own anchor (0, 0) to the connected one at (0, 2) is 90 degrees, so
    // the solver's axis is (cos 90, sin 90) = (0, 1).
    EXPECT_FLOAT_EQ(slider.GetAngle(), 90.0f);
    const auto& live = *static_cast<orvex::b2PrismaticJoint*>(slider.GetSolverJoint());
    EXPECT_NEAR(live.localXAxisA.x, 0.0f, 1e-6f);
    EXPECT_NEAR(live.localXAxisA.y, 1.0f, 1e-6f);

    JointTranslationLimits2D limits;
    // The bounds are reversed; the component orders them to 2 and 5, so the upper one reads back
    // as 5.
    limits.m_LowerTranslation = 5;
    limits.m_UpperTranslation = 2;
    slider.SetLimits(limits);
    EXPECT_EQ(slider.GetLimits().m_UpperTranslation, 5.0f);
    EXPECT_EQ(slider.GetMotorForce(0), 0.0f);

    // Turning the body changes nothing in the joint yet; the 15 degrees enter the reference angle
    // when SetAngle measures.
    BodyOf(other).SetRotation(15.0f);
    slider.SetAngle(0);
    EXPECT_NEAR(slider.GetReferenceAngle(), 15.0f, 1e-4f) << "a new angle measures the reference again";
}

TEST_F(Joint2DTest, AWheelNeedsAConnectedBodyAndTakesItsAxisFromTheSuspension)
{
    // Unlike the hinge, a wheel does not fall back to the ground body. Its getters must cope with
    // the missing solver joint and return 0.
    WheelJoint2D& alone = Joint<WheelJoint2D>("Alone", Vector3f(0, 0, 0));
    EXPECT_EQ(alone.GetSolverJoint(), nullptr);
    EXPECT_EQ(alone.GetJointTranslation(), 0.0f);
    EXPECT_EQ(alone.GetJointAngle(), 0.0f);
    EXPECT_EQ(alone.GetMotorTorque(0.02f), 0.0f);

    GameObject& car = Body("Car", Vector3f(0, 1, 0));
    WheelJoint2D& wheel = Joint<WheelJoint2D>("Wheel", Vector3f(0, 0, 0), &car);
    ASSERT_NE(wheel.GetSolverJoint(), nullptr);
    const auto& live = *static_cast<orvex::b2WheelJoint*>(wheel.GetSolverJoint());
    // The default suspension angle is 90 degrees, which gives the axis (0, 1).
    EXPECT_NEAR(live.localXAxisA.x, 0.0f, 1e-6f);
    EXPECT_NEAR(live.localXAxisA.y, 1.0f, 1e-6f);
    EXPECT_EQ(wheel.GetMotorTorque(0), 0.0f);
}

TEST_F(Joint2DTest, APendulumOnALimitedHingeSwingsWithinItsLimits)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& pivot = Spawn("Pivot", {"Rigidbody2D"}, Vector3f(0, 0, 0));
    BodyOf(pivot).SetBodyType(RigidbodyType2D::Static);
    GameObject& bob = Spawn("Bob", {"Rigidbody2D", "CircleCollider2D"}, Vector3f(1, 0, 0));
    HingeJoint2D& hinge = *static_cast<HingeJoint2D*>(AddComponentByClassName(bob, "HingeJoint2D", nullptr));
    // The anchor (-1, 0) on a bob at (1, 0) is the world origin, where the static pivot stands, so
    // the bob moves on a circle of radius 1.
    hinge.SetAnchor(Vector2f(-1, 0));
    hinge.SetConnectedBody(BodyOf(pivot).GetInstanceID());
    JointAngleLimits2D limits;
    limits.m_LowerAngle = -30;
    limits.m_UpperAngle = 30;
    hinge.SetLimits(limits);
    // The bounds in the loop would also hold for a bob that did not move, so the widest swing is
    // recorded to show that it reached a limit.
    float widest = 0;
    for (int i = 0; i < 100; ++i)
    {
        Steps(1);
        const Vector2f p = BodyOf(bob).GetPosition();
        EXPECT_NEAR(std::sqrt(p.x * p.x + p.y * p.y), 1.0f, 0.01f) << "the bob stays on its circle";
        // The half degree beyond 30 leaves room for the solver, which corrects a limit
        // approximately.
        EXPECT_GE(hinge.GetJointAngle(), -30.5f);
        EXPECT_LE(hinge.GetJointAngle(), 30.5f);
        widest = std::max(widest, std::fabs(hinge.GetJointAngle()));
    }
    EXPECT_GT(widest, 29.0f) << "the bob fell to a limit";
}

// --- Stored forms ---

struct AnchoredVersionThree
{
    // The collision flag is stored under its former name; the component reads it into its enable
    // collision value.
    bool m_CollideConnected = true;
    bool m_AutoConfigureConnectedAnchor = true;
    bool m_AutoConfigureDistance = true;
    // A negative limit in stored data must clamp to 0, as in the setter.
    float m_BreakForce = -3.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // For this version the load turns both automatic flags off, although they are stored as
        // true.
        transfer.SetVersion(3);
        transfer.Transfer(m_CollideConnected, "m_CollideConnected");
        transfer.Transfer(m_BreakForce, "m_BreakForce");
        transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
        transfer.Transfer(m_AutoConfigureDistance, "m_AutoConfigureDistance");
    }
};

struct SliderStored
{
    // Chosen by each test case, so the same field values can be loaded under two versions and
    // their conversions compared.
    int32_t version;
    float m_Angle = 90.0f;
    bool m_AutoConfigureAngle = true;
    JointMotor2D m_Motor{100.0f, 10000.0f};
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(version);
        transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
        transfer.Transfer(m_Angle, "m_Angle");
        transfer.Transfer(m_Motor, "m_Motor");
    }
};

struct WheelStored
{
    struct Suspension
    {
        // The suspension is written without an angle, to show what a load does with a field that
        // is not in the data.
        float m_DampingRatio = 0.2f;
        float m_Frequency = 3.0f;
        // Gives the nested struct the type name of the component's own suspension, so the stored
        // type tree describes it as that type.
        static const char* GetTypeString() { return "JointSuspension2D"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_DampingRatio, "m_DampingRatio");
            transfer.Transfer(m_Frequency, "m_Frequency");
        }
    } m_Suspension;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_Suspension, "m_Suspension");
    }
};

// Writes `stored` through its Transfer under the given class name and reads the result into the
// joint by field name. Fields that the stored struct lacks keep the joint's value, so callers
// reset the joint first or set it up by other means.
template<class T, class Stored>
void ReadStored(T& joint, Stored& stored, const char* className)
{
    StoredObject object(stored, className);
    object.Read([&](TypeTreeMatchingReader& reader) { joint.TransferMatchingRead(reader); });
}

TEST_F(Joint2DTest, OlderStoredJointsLoadWithTheirConversions)
{
    AnchoredVersionThree three;
    SpringJoint2D& spring = Make<SpringJoint2D>();
    spring.Reset();
    ReadStored(spring, three, "SpringJoint2D");
    EXPECT_FALSE(spring.GetAutoConfigureConnectedAnchor());
    EXPECT_FALSE(spring.GetAutoConfigureDistance());
    EXPECT_TRUE(spring.GetEnableCollision()) << "read under its former name";
    EXPECT_EQ(spring.GetBreakForce(), 0.0f);

    SliderJoint2D& slider = Make<SliderJoint2D>();
    slider.Reset();
    // Under version 1 the stored angle of 90 is discarded for 0, while the automatic flag and the
    // motor speed of 100 load unchanged.
    SliderStored one{1};
    ReadStored(slider, one, "SliderJoint2D");
    EXPECT_EQ(slider.GetAngle(), 0.0f);
    EXPECT_TRUE(slider.GetAutoConfigureAngle());
    EXPECT_EQ(slider.GetMotor().m_MotorSpeed, 100.0f);
    // Under version 3 the angle of 90 is kept, the automatic flag is turned off, and the motor
    // speed is converted: 100 * pi / 180 = 1.7453293.
    SliderStored versionThree{3};
    ReadStored(slider, versionThree, "SliderJoint2D");
    EXPECT_EQ(slider.GetAngle(), 90.0f);
    EXPECT_FALSE(slider.GetAutoConfigureAngle());
    EXPECT_EQ(slider.GetMotor().m_MotorSpeed, 1.7453293f);

    WheelJoint2D& wheel = Make<WheelJoint2D>();
    wheel.Reset();
    WheelStored noAngle;
    ReadStored(wheel, noAngle, "WheelJoint2D");
    EXPECT_EQ(wheel.GetSuspension().m_DampingRatio, 0.2f);
    EXPECT_EQ(wheel.GetSuspension().m_Angle, 90.0f) << "a missing field keeps its value";
}

struct AnimatedSpring
{
    // Out of range on purpose: it must arrive in the solver as 0.
    float m_Frequency = -5.0f;
    float m_DampingRatio = 0.5f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_Frequency, "m_Frequency");
        transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    }
};

TEST_F(Joint2DTest, AnimatedValuesReachTheLiveJointClampedWithoutRecreatingIt)
{
    GameObject& other = Body("Other", Vector3f(2, 0, 0));
    SpringJoint2D& spring = Joint<SpringJoint2D>("Spring", Vector3f(0, 0, 0), &other);
    const orvex::b2Joint* live = spring.GetSolverJoint();
    ASSERT_NE(live, nullptr);
    AnimatedSpring animated;
    ReadStored(spring, animated, "SpringJoint2D");
    // Follows the read so that it sees the new field values. The solver joint must stay the same
    // object and take over the frequency and the damping ratio.
    spring.AwakeAfterLoad(0x10);
    EXPECT_EQ(spring.GetSolverJoint(), live);
    EXPECT_EQ(static_cast<const orvex::b2DistanceJoint*>(live)->GetFrequency(), 0.0f);
    EXPECT_EQ(static_cast<const orvex::b2DistanceJoint*>(live)->GetDampingRatio(), 0.5f);
}

TEST_F(Joint2DTest, TheStoredFormsRoundTripThroughTheirClamps)
{
    HingeJoint2D& hinge = Make<HingeJoint2D>();
    hinge.Reset();
    JointAngleLimits2D limits;
    limits.m_LowerAngle = -30;
    limits.m_UpperAngle = 45;
    hinge.SetLimits(limits);
    hinge.SetBreakTorque(7);
    hinge.SetAnchor(Vector2f(0.25f, -1));
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(hinge);
    // The copy is not reset, so the values checked below have to come from the bytes.
    HingeJoint2D& copy = Make<HingeJoint2D>();
    // The read must consume the whole buffer; a different count would mean that writing and
    // reading disagree about the layout.
    EXPECT_EQ(settingstest::ReadObject(bytes, copy), bytes.size());
    EXPECT_EQ(copy.GetLimits().m_LowerAngle, -30.0f);
    EXPECT_EQ(copy.GetLimits().m_UpperAngle, 45.0f);
    EXPECT_TRUE(copy.GetUseLimits());
    EXPECT_EQ(copy.GetBreakTorque(), 7.0f);
    EXPECT_EQ(copy.GetAnchor(), Vector2f(0.25f, -1));
    // Comparing the bytes of a second write also covers fields that have no check of their own
    // above.
    const dynamic_array<uint8_t> again = settingstest::WriteObject(copy);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
}
} // namespace
