/*
 * Checks the rigid body component against the solver body it drives. Most tests spawn a body,
 * change it through the component and compare its getters with the fields of GetBody(); the two
 * may differ on purpose, as while a move is pending. Gravity is off unless a test turns it on, so
 * motion comes from the test's own calls. The stored-form tests use components made without a game
 * object and look at the getters and bytes. The final test covers the clamps of the 2D material.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace physics2dtest;

namespace
{
class Rigidbody2DTest : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        // Has to follow the base SetUp, which resets the settings and with them the gravity.
        m_Settings->SetGravity(Vector2f(0, 0));
    }

    Rigidbody2D& MakeBody(const Vector3f& position = Vector3f(0, 0, 0))
    {
        return BodyOf(Spawn("Body", {"Rigidbody2D"}, position));
    }

    // A circle of radius 0.5 and density 1 straight on the solver body, as a
    // collider will put it there.
    static void AddCircle(Rigidbody2D& body, const orvex::b2Vec2& centre)
    {
        // The shape and the definition live on the stack, so the fixture must keep its own copy of
        // the shape, as Box2D does.
        orvex::b2CircleShape circle;
        circle.m_radius = 0.5f;
        circle.m_p = centre;
        orvex::b2FixtureDef def;
        def.shape = &circle;
        def.density = 1.0f;
        body.GetBody()->CreateFixture(&def, false);
        // Recomputes the body's mass data with the new circle included, which the inertia checks
        // build on.
        body.GetBody()->ResetMassData();
    }
};

TEST_F(Rigidbody2DTest, TheBodyMassIsAlwaysTheComponentsAndScalesTheInertia)
{
    Rigidbody2D& body = MakeBody();
    AddCircle(body, orvex::b2Vec2(0, 0));
    // The circle weighs pi / 4 with inertia m r^2 / 2; a mass of 2 scales it.
    const float computedMass = 3.14159265f * 0.25f;
    // The circle gives a mass of about 0.785 and an inertia of about 0.098. Scaling by 2 / 0.785
    // yields 0.25, which is m r^2 / 2 for a mass of 2.
    const float computedInertia = computedMass * 0.25f * 0.5f;
    body.SetMass(2.0f);
    EXPECT_EQ(body.GetBody()->mass, 2.0f);
    EXPECT_NEAR(body.GetInertia(), computedInertia * (2.0f / computedMass), 1e-6f);

    // Zero rises to the floor of 0.0001, so a dynamic body never ends up without mass by this
    // route. The NaN leaves that value standing.
    body.SetMass(0.0f);
    EXPECT_EQ(body.GetMass(), 0.0001f);
    body.SetMass(NAN);
    EXPECT_EQ(body.GetMass(), 0.0001f) << "a NaN is refused";

    // An inertia set by hand is taken as it is, with no scaling by mass.
    body.SetInertia(3.0f);
    EXPECT_EQ(body.GetInertia(), 3.0f);
    EXPECT_EQ(body.GetBody()->I, 3.0f);

    // Auto mass replaces the mass set by hand with density times area: 1 * pi * 0.25, about 0.785.
    body.SetUseAutoMass(true);
    EXPECT_NEAR(body.GetMass(), computedMass, 1e-6f) << "auto mass writes the computed mass back";
    LogCapture log;
    // While auto mass is on, the setter only logs and the computed mass stays.
    body.SetMass(5.0f);
    EXPECT_NEAR(body.GetMass(), computedMass, 1e-6f);
    EXPECT_EQ(log.Count("Mass cannot be set on the rigid-body when it is using auto-mass."), 1);

    // The override holds while the body is dynamic. Once static it reports no inertia and a centre
    // at its own origin, which is the world origin here.
    body.SetCenterOfMass(Vector2f(0.25f, 0));
    EXPECT_EQ(body.GetCenterOfMass().x, 0.25f);
    body.SetBodyType(RigidbodyType2D::Static);
    EXPECT_EQ(body.GetInertia(), 0.0f);
    EXPECT_EQ(body.GetCenterOfMass().x, 0.0f);
    EXPECT_EQ(body.GetWorldCenterOfMass().x, 0.0f);
}

TEST_F(Rigidbody2DTest, FreezingAPositionAxisAddsAGroundWheelJointAndStaticBodiesRefuse)
{
    Rigidbody2D& body = MakeBody(Vector3f(2, 3, 0));
    body.SetConstraints(kFreezePositionX2D);
    orvex::b2Joint* joint = body.GetFreezeXJoint();
    ASSERT_NE(joint, nullptr);
    EXPECT_EQ(joint->type, orvex::e_wheelJoint);
    // The ground body does not move, so an axis given in its frame is fixed in the world.
    // Colliding stays allowed between the two, as the joint is only there to constrain.
    EXPECT_EQ(joint->bodyA, GetPhysics2DGroundBody());
    EXPECT_EQ(joint->bodyB, body.GetBody());
    EXPECT_TRUE(joint->GetCollideConnected());
    const orvex::b2WheelJoint* wheel = static_cast<const orvex::b2WheelJoint*>(joint);
    // A wheel joint lets its body slide along the axis and holds it across. Freezing x therefore
    // needs the y axis, (0, 1).
    EXPECT_EQ(wheel->localXAxisA.x, 0.0f);
    EXPECT_EQ(wheel->localXAxisA.y, 1.0f);
    EXPECT_EQ(wheel->dampingRatio, 0.7f);
    // A frequency of 0 switches the joint's spring off, so nothing pulls the body back along the
    // free axis.
    EXPECT_EQ(wheel->frequencyHz, 0.0f);
    EXPECT_EQ(body.GetFreezeYJoint(), nullptr);

    // The body then moves along y only.
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    // Unfrozen, 4 units per second over 20 steps of 0.02 s would carry the body 1.6 along x. In
    // the same 0.4 s it falls about 0.8, well past the 2.9 checked below.
    body.SetVelocity(Vector2f(4, 0));
    Steps(20);
    EXPECT_NEAR(body.GetPosition().x, 2.0f, 1e-3f);
    EXPECT_LT(body.GetPosition().y, 2.9f);

    LogCapture log;
    // Going static with a constraint set removes the joint and warns once.
    body.SetBodyType(RigidbodyType2D::Static);
    EXPECT_EQ(body.GetFreezeXJoint(), nullptr);
    EXPECT_EQ(log.Count("Cannot use 'constraints' on a static body."), 1);
    // The count is cumulative, so 2 means one more warning. The rotation flag still reaches the
    // solver body, even though the call warns.
    body.SetConstraints(kFreezeRotation2D);
    EXPECT_EQ(log.Count("Cannot use 'constraints' on a static body."), 2);
    EXPECT_TRUE(body.GetBody()->IsFixedRotation());
}

TEST_F(Rigidbody2DTest, MoveRotationTakesTheShortWayAndRotationIsNotWrapped)
{
    Rigidbody2D& body = MakeBody();
    body.SetRotation(10.0f);
    // From 10 to 350 is 340 degrees one way and -20 the other. The body gets the speed that covers
    // -20 in one step, -1000 degrees per second, and so ends at -10 and not at 350.
    body.MoveRotation(350.0f);
    EXPECT_NEAR(body.GetBody()->angularVelocity * kFixedStep * kPhysics2DRadiansToDegrees, -20.0f, 1e-3f);
    Steps(1);
    EXPECT_NEAR(body.GetRotation(), -10.0f, 1e-3f);

    // Three full turns stay 1080 and are not brought back to 0.
    body.SetRotation(1080.0f);
    EXPECT_NEAR(body.GetRotation(), 1080.0f, 1e-3f);
}

TEST_F(Rigidbody2DTest, MovesWithinOneStepReachTheLastTargetThenRestoreTheFirstSavedVelocity)
{
    Rigidbody2D& body = MakeBody();
    body.SetDrag(3.0f);
    body.SetVelocity(Vector2f(0.5f, 0));
    // A move works by giving the solver body the speed that reaches the target in one step, here 1
    // / 0.02 = 50 on each axis. The velocity of 0.5 is saved first, and the second call must not
    // overwrite it with that 50.
    body.MovePosition(Vector2f(1, 1));
    body.MovePosition(Vector2f(2, -1));
    // Damping would slow the body and leave it short of the target.
    EXPECT_EQ(body.GetBody()->linearDamping, 0.0f) << "no drag during the move";
    EXPECT_EQ(body.GetVelocity().x, 0.5f) << "the saved velocity is read";
    // Set while the move is pending, this replaces the saved velocity and leaves the solver's
    // alone, so the target is still reached.
    body.SetVelocity(Vector2f(0, 3));
    Steps(1);
    EXPECT_NEAR(body.GetPosition().x, 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetPosition().y, -1.0f, 1e-5f);
    EXPECT_FALSE(body.IsMovePositionPending());
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
    EXPECT_EQ(body.GetVelocity().y, 3.0f) << "the velocity set during the move applies afterwards";
    EXPECT_EQ(body.GetBody()->linearDamping, 3.0f);

    // The same rule for rotation: 90 degrees per second replaces the saved speed and, after the
    // step, is back on the solver body as about 1.571 radians per second.
    body.MoveRotation(45.0f);
    body.SetAngularVelocity(90.0f);
    Steps(1);
    EXPECT_NEAR(body.GetAngularVelocity(), 90.0f, 1e-3f);
    EXPECT_NEAR(body.GetBody()->angularVelocity, 90.0f * 0.017453292f, 1e-6f);
}

TEST_F(Rigidbody2DTest, StaticBodiesRefuseMotionWithAWarningAndForcesNeedADynamicBody)
{
    Rigidbody2D& body = MakeBody();
    body.SetBodyType(RigidbodyType2D::Static);
    LogCapture log;
    body.SetVelocity(Vector2f(1, 0));
    body.SetAngularVelocity(1.0f);
    body.MovePosition(Vector2f(1, 0));
    body.MoveRotation(1.0f);
    // Each refused call warns once, under the name of the member that was used.
    for (const char* text :
         {"Cannot use 'velocity' on a static body.", "Cannot use 'angularVelocity' on a static body.",
          "Cannot use 'MovePosition' on a static body.", "Cannot use 'MoveRotation' on a static body."})
        EXPECT_EQ(log.Count(text), 1) << text;
    body.AddForce(Vector2f(10, 0), kForceMode2DImpulse);
    EXPECT_EQ(body.GetBody()->linearVelocity.x, 0.0f);

    body.SetBodyType(RigidbodyType2D::Kinematic);
    // A kinematic body has a velocity of its own but does not respond to forces or impulses.
    body.AddForce(Vector2f(10, 0), kForceMode2DImpulse);
    EXPECT_EQ(body.GetBody()->linearVelocity.x, 0.0f);

    body.SetBodyType(RigidbodyType2D::Dynamic);
    body.SetMass(2.0f);
    body.SetSleeping(true);
    // An impulse changes the velocity at once by impulse over mass: 10 / 2 = 5.
    body.AddForce(Vector2f(10, 0), kForceMode2DImpulse);
    EXPECT_FALSE(body.IsSleeping()) << "an impulse wakes the body";
    EXPECT_EQ(body.GetVelocity().x, 5.0f);
    // Without a mode the call adds a continuous force. It waits in the solver body's force field
    // and would change the velocity only in a step.
    body.AddForce(Vector2f(4, 0));
    EXPECT_EQ(body.GetBody()->force.x, 4.0f);
    // Putting the body to sleep drops both the waiting force and the velocity, so neither comes
    // back on waking.
    body.SetSleeping(true);
    EXPECT_EQ(body.GetBody()->force.x, 0.0f);
    EXPECT_EQ(body.GetVelocity().x, 0.0f);
}

TEST_F(Rigidbody2DTest, PointAndVectorConversionsAreInverseAndPointVelocityAddsTheSpin)
{
    Rigidbody2D& body = MakeBody(Vector3f(3, -2, 0));
    body.SetRotation(30.0f);
    const Vector2f p(1.5f, 0.25f);
    // Rotates first and then adds the body's position. For p = (1.5, 0.25) at 30 degrees x is
    // 1.299 - 0.125 + 3, about 4.174, and y is 0.75 + 0.217 - 2, about -1.033.
    const Vector2f world = body.GetRelativePoint(p);
    const float c = std::cos(30.0f * 0.017453292f);
    const float s = std::sin(30.0f * 0.017453292f);
    EXPECT_NEAR(world.x, c * p.x - s * p.y + 3.0f, 1e-5f);
    EXPECT_NEAR(world.y, s * p.x + c * p.y - 2.0f, 1e-5f);
    EXPECT_NEAR(body.GetPoint(world).x, p.x, 1e-5f);
    EXPECT_NEAR(body.GetPoint(world).y, p.y, 1e-5f);
    // A vector is rotated but not shifted, so the body's position must not enter here.
    EXPECT_NEAR(body.GetVector(body.GetRelativeVector(p)).x, p.x, 1e-5f);

    body.SetVelocity(Vector2f(1, 2));
    // This many degrees per second is 1 radian per second, so a point one unit above the centre
    // gains -1 along x, which cancels the linear 1.
    body.SetAngularVelocity(kPhysics2DRadiansToDegrees);
    const Vector2f centre = body.GetWorldCenterOfMass();
    EXPECT_NEAR(body.GetPointVelocity(centre).x, 1.0f, 1e-5f);
    // omega x r with r = (0, 1): (-1, 0).
    EXPECT_NEAR(body.GetPointVelocity(Vector2f(centre.x, centre.y + 1)).x, 0.0f, 1e-4f);
}

// Older stored forms: version 1 with the fixed-angle and kinematic flags,
// and a current one with a body type out of range.
struct RigidbodyVersionOne
{
    int32_t m_BodyType = 3;
    // The zero mass and the drag of -2 are finite and only need clamping, to 0.0001 and 0.
    float m_Mass = 0.0f;
    float m_LinearDrag = -2.0f;
    // The one non-finite value here, and so the cause of the single log message. It takes the
    // default of 1.
    float m_GravityScale = NAN;
    // Neither this nor the interpolation of 9 names a known mode. They load as kStartAwake and
    // kInterpolateNone.
    int32_t m_SleepingMode = 7;
    int32_t m_Interpolate = 9;
    // Has no field of its own in the component any more and loads as the kFreezeRotation2D
    // constraint.
    bool m_FixedAngle = true;
    // Decides the type in this version: the result is kinematic, although the stored body type is
    // 3.
    bool m_IsKinematic = true;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_BodyType, "m_BodyType");
        transfer.Transfer(m_Mass, "m_Mass");
        transfer.Transfer(m_LinearDrag, "m_LinearDrag");
        transfer.Transfer(m_GravityScale, "m_GravityScale");
        transfer.Transfer(m_SleepingMode, "m_SleepingMode");
        transfer.Transfer(m_Interpolate, "m_Interpolate");
        transfer.Transfer(m_FixedAngle, "m_FixedAngle");
        transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    }
};

struct RigidbodyVersionFour
{
    int32_t m_BodyType = 3;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(4);
        transfer.Transfer(m_BodyType, "m_BodyType");
    }
};

TEST_F(Rigidbody2DTest, OldDataLoadsIntoTheNewFieldsAndEveryValueIntoItsClamp)
{
    RigidbodyVersionOne older;
    StoredObject stored(older, "Rigidbody2D");
    Rigidbody2D& body = Make<Rigidbody2D>();
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { body.TransferMatchingRead(reader); });
    EXPECT_EQ(body.GetConstraints(), kFreezeRotation2D);
    EXPECT_EQ(body.GetBodyType(), RigidbodyType2D::Kinematic) << "version 1 is also at most 3";
    EXPECT_EQ(body.GetMass(), 0.0001f);
    EXPECT_EQ(body.GetDrag(), 0.0f);
    EXPECT_EQ(body.GetGravityScale(), 1.0f);
    EXPECT_EQ(body.GetSleepMode(), kStartAwake);
    EXPECT_EQ(body.GetInterpolation(), kInterpolateNone);
    EXPECT_EQ(log.Count("has non-finite stored values"), 1);

    // A current body type of 3 becomes dynamic.
    RigidbodyVersionFour current;
    StoredObject storedCurrent(current, "Rigidbody2D");
    // Reads into the same component, which is kinematic from the first load, so finding it dynamic
    // shows that the stored 3 was handled and not skipped.
    storedCurrent.Read([&](TypeTreeMatchingReader& reader) { body.TransferMatchingRead(reader); });
    EXPECT_EQ(body.GetBodyType(), RigidbodyType2D::Dynamic);
}

TEST_F(Rigidbody2DTest, TheStoredFormRoundTrips)
{
    Rigidbody2D& body = Make<Rigidbody2D>();
    body.SetBodyType(RigidbodyType2D::Kinematic);
    body.SetMass(3.5f);
    body.SetGravityScale(-2.0f);
    body.SetInterpolation(kExtrapolate);
    body.SetConstraints(kFreezePositionY2D);
    // The values written differ from what a new component reports for body type, gravity scale or
    // interpolation, so a field that is skipped on reading shows up in the copy.
    dynamic_array<uint8_t> bytes = settingstest::WriteObject(body);
    Rigidbody2D& copy = Make<Rigidbody2D>();
    EXPECT_EQ(settingstest::ReadObject(bytes, copy), bytes.size());
    EXPECT_EQ(copy.GetBodyType(), RigidbodyType2D::Kinematic);
    EXPECT_EQ(copy.GetMass(), 3.5f);
    EXPECT_EQ(copy.GetGravityScale(), -2.0f);
    EXPECT_EQ(copy.GetInterpolation(), kExtrapolate);
    EXPECT_EQ(copy.GetConstraints(), kFreezePositionY2D);
    // A second write compared byte for byte also covers the stored fields that have no check
    // above.
    const dynamic_array<uint8_t> again = settingstest::WriteObject(copy);
    EXPECT_TRUE(std::equal(again.begin(), again.end(), bytes.begin(), bytes.end()));
}

TEST_F(Rigidbody2DTest, AKinematicChildFollowsItsWrittenParentAndASmallMoveDoesNotTeleport)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& parent = Spawn("Parent", {"Rigidbody2D"}, Vector3f(0, 5, 0));
    GameObject& child = Spawn("Child", {"Rigidbody2D"}, Vector3f(1, 5, 0), TransformOf(parent));
    // Gravity does not move a kinematic body, so the child can only fall by following its parent's
    // transform. In 10 steps the parent drops by about 0.2.
    BodyOf(child).SetBodyType(RigidbodyType2D::Kinematic);
    Steps(10);
    const float parentY = TransformOf(parent)->GetPosition().y;
    EXPECT_LT(parentY, 5.0f);
    EXPECT_FLOAT_EQ(BodyOf(child).GetPosition().y, parentY) << "the child's solver body follows its transform";

    // Interpolated body: a move within 0.0001 of the rendered pose is the
    // manager's own and keeps the solver body where it is.
    Rigidbody2D& body = BodyOf(parent);
    body.SetInterpolation(kInterpolate);
    // Steps give the interpolated body an earlier pose to blend from, so the rendered pose can lag
    // behind the solver's position.
    Steps(2);
    const Vector2f before = body.GetPosition();
    const Vector3f rendered = body.GetRenderedPose().position;
    // 0.00005 lies within the tolerance. Taken as a teleport, this write would pull the solver
    // body back to the lagging rendered pose.
    TransformOf(parent)->SetPosition(Vector3f(rendered.x + 0.00005f, rendered.y, rendered.z));
    EXPECT_EQ(body.GetPosition().x, before.x);
    // A shift of 1 is a real teleport: the solver body goes to the new place, and the earlier pose
    // is dropped so that rendering does not blend across the jump.
    TransformOf(parent)->SetPosition(Vector3f(rendered.x + 1.0f, rendered.y, rendered.z));
    EXPECT_FLOAT_EQ(body.GetPosition().x, rendered.x + 1.0f);
    EXPECT_FALSE(body.HasPreviousPose());
}

TEST_F(Rigidbody2DTest, DestroyingTheComponentFreesItsBodyAndLeavesTheLists)
{
    GameObject& gameObject = Spawn("Body", {"Rigidbody2D"});
    BodyOf(gameObject).SetConstraints(kFreezePositionX2D | kFreezePositionY2D);
    orvex::b2World* world = GetPhysics2DWorld();
    // The ground body counts too, so one spawned body makes 2. The two joints are one for each
    // frozen axis.
    EXPECT_EQ(world->GetBodyCount(), 2);
    EXPECT_EQ(world->jointCount, 2);
    DestroyObjectHighLevel(&gameObject, true);
    // Keeps TearDown from destroying the same root again.
    m_Roots.clear();
    EXPECT_EQ(world->GetBodyCount(), 1);
    EXPECT_EQ(world->jointCount, 0);
    EXPECT_TRUE(Manager().GetDepthList(0).IsEmpty());
    // Has no check after it: the step runs the manager and the world once more, where an entry
    // left behind for the freed component would be used.
    Steps(1);
}

TEST_F(Rigidbody2DTest, MaterialFrictionAndBouncinessAreClamped)
{
    struct Case
    {
        float given;
        float stored;
    };
    PhysicsMaterial2D& material = Make<PhysicsMaterial2D>();
    EXPECT_EQ(material.GetFriction(), 0.4f);
    EXPECT_EQ(material.GetBounciness(), 0.0f);
    // Both values share the range 0 to 100000, so a bounciness above 1 is accepted.
    for (const Case& c : {Case{-1.0f, 0.0f}, Case{200000.0f, 100000.0f}, Case{0.7f, 0.7f}})
    {
        material.SetFriction(c.given);
        material.SetBounciness(c.given);
        EXPECT_EQ(material.GetFriction(), c.stored) << c.given;
        EXPECT_EQ(material.GetBounciness(), c.stored) << c.given;
    }
    material.SetFriction(NAN);
    // The NaN leaves the 0.7 of the last case in place and does not bring back the default of 0.4.
    EXPECT_EQ(material.GetFriction(), 0.7f);
}
} // namespace
