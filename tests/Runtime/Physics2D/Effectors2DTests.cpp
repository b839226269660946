// The 2D effectors and constant forces: the collider mask, the records and
// the update list, the area, point, buoyancy, platform and surface effectors'
// forces and contact decisions, and ConstantForce2D in the fixed list.

#include <algorithm>
#include <cmath>

#include "Physics2DTestSupport.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Physics2D/ConstantForce2D.h"
#include "Runtime/Physics2D/Effectors2D.h"
#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/PlayerLoop/SettingsTestSupport.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"

using namespace physics2dtest;
using namespace orvex;

namespace
{
constexpr float kPi = 3.1415927f;

class Effectors2DTest : public Physics2DFixture
{
protected:
    void SetUp() override
    {
        Physics2DFixture::SetUp();
        // Without gravity, the force and torque read from a solver body come from the effector
        // alone. Tests about floating, falling or resting set their own gravity.
        m_Settings->SetGravity(Vector2f(0, 0));
    }

    // A trigger box of `size` at `position` used by an effector of class
    // `effector`.
    GameObject& Field(const char* effector, const Vector3f& position, const Vector2f& size, bool trigger = true)
    {
        // The effector sits on the same object as its collider. Platform and surface tests, and
        // the one for the mask, pass false for `trigger` because their bodies must really collide.
        GameObject& field = Spawn("Field", {"BoxCollider2D", effector}, position);
        BoxCollider2D& box = Get<BoxCollider2D>(field);
        box.SetSize(size);
        box.SetIsTrigger(trigger);
        box.SetUsedByEffector(true);
        return field;
    }

    GameObject& Ball(const Vector3f& position, float radius = 0.5f)
    {
        GameObject& ball = Spawn("Ball", {"Rigidbody2D", "CircleCollider2D"}, position);
        Get<CircleCollider2D>(ball).SetRadius(radius);
        return ball;
    }

    // A root made by Spawn, destroyed before the fixture's tear-down.
    void DestroyRoot(GameObject& root)
    {
        // The root has to be in m_Roots: erasing the end iterator is undefined, so an object may
        // be passed here only once and must come from Spawn.
        m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &root));
        DestroyObjectHighLevel(&root, true);
    }

    // Force and torque are still readable here after Steps returns, and they do not pile up: the
    // area test reads (0, 5) in its second step, not the sum with the (-5, 0) before it.
    static b2Body& SolverOf(GameObject& gameObject) { return *BodyOf(gameObject).GetBody(); }
    static void SetAngle(GameObject& gameObject, float degrees)
    {
        // The factor is pi / 180, turning degrees into radians: 90 becomes about 1.5708.
        TransformOf(gameObject)->SetRotation(EulerToQuaternion(Vector3f(0, 0, degrees * 0.017453292f)));
    }
};
} // namespace

// --- The base ---

TEST_F(Effectors2DTest, TheGeneratorStartsFromSeedZeroAndDrawsTheKnownValues)
{
    Random random(0);
    EXPECT_EQ(random.x, 0u);
    EXPECT_EQ(random.y, 1u);
    EXPECT_EQ(random.z, 0x6C078966u);
    EXPECT_EQ(random.w, 0x714ACB3Fu);
    // Each draw advances the state, so the three values are only right in this order.
    for (float expected : {0.5841396f, 0.5840824f, 0.6736069f})
        EXPECT_NEAR(EffectorRandom::Next(random), expected, 1e-6f);
}

TEST_F(Effectors2DTest, TheColliderMaskReplacesTheLayerMatrix)
{
    GameObject& field = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(4, 4), false);
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    effector.SetColliderMask(1u << 8);
    // No push, so whether a ball stops or passes depends on the collision decision alone.
    effector.SetForceMagnitude(0);
    // The matrix would let layer 9 touch and keep layer 8 away.
    m_Settings->IgnoreLayerCollision(8, 0, true);
    GameObject& on8 = Ball(Vector3f(-1, 2.45f, 0));
    GameObject& on9 = Ball(Vector3f(1, 2.45f, 0));
    on8.SetLayer(8);
    on9.SetLayer(9);
    BodyOf(on8).SetVelocity(Vector2f(0, -1));
    BodyOf(on9).SetVelocity(Vector2f(0, -1));
    // A step is 0.02 seconds, so in 40 steps at speed 1 a ball moves about 0.8. Layer 9 gets from
    // 2.45 to about 1.65, while layer 8 is stopped by the top at y = 2.
    Steps(40);
    EXPECT_GT(TransformOf(on8)->GetPosition().y, 2.3f) << "layer 8 rests on the solid effector";
    EXPECT_LT(TransformOf(on9)->GetPosition().y, 2.0f) << "layer 9 passes through";
    ASSERT_EQ(effector.GetContacts().size(), 1u);
    EXPECT_EQ(effector.GetContacts()[0].otherCollider, &Get<CircleCollider2D>(on8));

    // Without the mask on the effector's side the matrix decides alone.
    effector.SetUseColliderMask(false);
    GameObject& late = Ball(Vector3f(-1, 6.0f, 0));
    late.SetLayer(8);
    BodyOf(late).SetVelocity(Vector2f(0, -5));
    // At speed 5 the ball covers about 6 units in 60 steps, enough to pass right through the field
    // if nothing holds it.
    Steps(60);
    EXPECT_LT(TransformOf(late)->GetPosition().y, 2.0f);
}

TEST_F(Effectors2DTest, StaticAndPlainKinematicBodiesNeverBecomeRecords)
{
    GameObject& field = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(4, 4));
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    GameObject& wall = Spawn("Wall", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0, 0));
    BodyOf(wall).SetBodyType(RigidbodyType2D::Static);
    GameObject& mover = Ball(Vector3f(1, 0, 0));
    BodyOf(mover).SetBodyType(RigidbodyType2D::Kinematic);
    Steps(2);
    EXPECT_TRUE(effector.GetContacts().empty());
    // Full kinematic contacts are what lets a kinematic body be recorded. The wall stays static,
    // so the single record below belongs to the mover.
    BodyOf(mover).SetUseFullKinematicContacts(true);
    Steps(2);
    EXPECT_EQ(effector.GetContacts().size(), 1u);
    // A kinematic body gets no force even when recorded.
    EXPECT_FLOAT_EQ(SolverOf(mover).force.x, 0.0f);
}

TEST_F(Effectors2DTest, TheUpdateListHoldsEnabledStepEffectorsOnly)
{
    // Counts are compared with this starting value, so effectors already in the list do not upset
    // the test.
    const int32_t before = CountUpdatedEffectors2D();
    GameObject& area = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(1, 1));
    GameObject& platform = Field("PlatformEffector2D", Vector3f(5, 0, 0), Vector2f(1, 1), false);
    EXPECT_EQ(CountUpdatedEffectors2D(), before + 1);
    // A platform acts when contacts are decided and has no work per step, so it is never linked.
    EXPECT_FALSE(Get<PlatformEffector2D>(platform).GetUpdateLink().IsLinked());
    Get<AreaEffector2D>(area).SetEnabled(false);
    EXPECT_EQ(CountUpdatedEffectors2D(), before);
    Get<AreaEffector2D>(area).SetEnabled(true);
    EXPECT_EQ(CountUpdatedEffectors2D(), before + 1);
    // The effector is destroyed while enabled, so destruction itself has to take it off the list.
    DestroyObjectHighLevel(&Get<AreaEffector2D>(area), true);
    EXPECT_EQ(CountUpdatedEffectors2D(), before);
}

TEST_F(Effectors2DTest, EachFixtureContactIsOneRecordAndEndingOneRemovesOnlyIt)
{
    GameObject& field = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(4, 4));
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    effector.SetForceMagnitude(0);
    GameObject& pair = Spawn("Pair", {"Rigidbody2D", "CircleCollider2D", "BoxCollider2D"}, Vector3f(0, 0, 0));
    Steps(1);
    // Two fixtures of one body give two records; the records are kept per contact, not per body.
    EXPECT_EQ(effector.GetContacts().size(), 2u);
    // Ends the contact of this one fixture; the circle's record has to survive it.
    Get<BoxCollider2D>(pair).SetEnabled(false);
    Steps(1);
    ASSERT_EQ(effector.GetContacts().size(), 1u);
    EXPECT_EQ(effector.GetContacts()[0].otherCollider, &Get<CircleCollider2D>(pair));
    // A record whose other collider is gone is dropped before anything is
    // applied.
    DestroyRoot(pair);
    Steps(1);
    EXPECT_TRUE(effector.GetContacts().empty());
}

TEST_F(Effectors2DTest, TheRecordsGoWithTheWorldThatHeldTheirContacts)
{
    // The field on a body of its own: the ground body's removal, which ends
    // the contacts of fixtures on it, does not reach it.
    GameObject& field = Spawn("Field", {"Rigidbody2D", "BoxCollider2D", "AreaEffector2D"}, Vector3f(0, 0, 0));
    BodyOf(field).SetBodyType(RigidbodyType2D::Static);
    BoxCollider2D& box = Get<BoxCollider2D>(field);
    box.SetSize(Vector2f(4, 4));
    box.SetIsTrigger(true);
    box.SetUsedByEffector(true);
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    GameObject& ball = Ball(Vector3f(0, 0, 0));
    Steps(1);
    ASSERT_EQ(effector.GetContacts().size(), 1u);
    // A disabled effector is out of the update list and still holds its
    // records. Both colliders outlive the world, so the records would still
    // resolve while naming its bodies, fixtures and contact.
    effector.SetEnabled(false);
    // Takes the world down while the effector still holds a record, so the clearing has to come
    // from the clean-up and not from the effector's update.
    CleanupPhysics2DHooks();
    EXPECT_TRUE(effector.GetContacts().empty());
    InitializePhysics2DHooks();
    effector.SetEnabled(true);
    Steps(2);
    EXPECT_TRUE(effector.GetContacts().empty());
    // Starting the hooks again does not rebuild the old fixtures. The ball has no shapes, so the
    // enabled effector finds nothing to record.
    EXPECT_TRUE(Get<CircleCollider2D>(ball).GetShapes().empty());
}

// --- Area and point ---

TEST_F(Effectors2DTest, AnAreaEffectorPushesAlongItsTurnedAngleOncePerBody)
{
    GameObject& field = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(6, 6));
    SetAngle(field, 90);
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    effector.SetForceAngle(90);
    effector.SetForceMagnitude(5);
    // Three fixtures of one body.
    GameObject& body =
        Spawn("Body", {"Rigidbody2D", "CircleCollider2D", "BoxCollider2D", "CapsuleCollider2D"}, Vector3f(0, 0, 0));
    Steps(1);
    // Three records but one push: the force below is 5, not 15, because the body is served once
    // however many of its fixtures touch.
    EXPECT_EQ(effector.GetContacts().size(), 3u);
    // The object's 90 degrees and the force angle's 90 add up to 180, which points along -x.
    EXPECT_NEAR(SolverOf(body).force.x, -5.0f, 1e-4f);
    EXPECT_NEAR(SolverOf(body).force.y, 0.0f, 1e-4f);

    // The global angle ignores the object's turn.
    effector.SetUseGlobalAngle(true);
    Steps(1);
    EXPECT_NEAR(SolverOf(body).force.x, 0.0f, 1e-4f);
    EXPECT_NEAR(SolverOf(body).force.y, 5.0f, 1e-4f);
}

TEST_F(Effectors2DTest, TargetingTheColliderAppliesAtTheBoundsCentre)
{
    GameObject& field = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(10, 10));
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    effector.SetUseGlobalAngle(true);
    effector.SetForceMagnitude(2);
    // Target 1 applies the force at the collider and not at the body's centre of mass.
    effector.SetForceTarget(1);
    GameObject& body = Spawn("Body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(1, 1, 0));
    // Moves the centre of mass away from the box's centre. Were the two the same, the lever arm
    // and the torque would be zero for either target.
    BodyOf(body).SetCenterOfMass(Vector2f(-0.5f, -0.5f));
    Get<BoxCollider2D>(body).SetSize(Vector2f(2, 2));
    Steps(1);
    // Force (2, 0) at the box's centre (1, 1), a centre of mass at (0.5, 0.5):
    // torque = cross((0.5, 0.5), (2, 0)) = -1.
    EXPECT_NEAR(SolverOf(body).torque, -1.0f, 1e-3f);
}

TEST_F(Effectors2DTest, DragScalesVelocityEveryStep)
{
    GameObject& field = Field("AreaEffector2D", Vector3f(0, 0, 0), Vector2f(100, 100));
    AreaEffector2D& effector = Get<AreaEffector2D>(field);
    effector.SetForceMagnitude(0);
    effector.SetDrag(1);
    effector.SetAngularDrag(1);
    GameObject& ball = Ball(Vector3f(0, 0, 0));
    // Removes the body's own damping, so that the loss of spin comes from the effector alone.
    BodyOf(ball).SetAngularDrag(0);
    BodyOf(ball).SetVelocity(Vector2f(1, 0));
    SolverOf(ball).angularVelocity = 2.0f;
    Steps(1);
    // Drag divides the velocity by 1 + step × drag, here 1 + 0.02 × 1. Speed 1 becomes about
    // 0.9804, and about 0.9612 after the second step.
    EXPECT_NEAR(SolverOf(ball).linearVelocity.x, 1.0f / 1.02f, 1e-6f);
    EXPECT_NEAR(SolverOf(ball).angularVelocity, 2.0f / 1.02f, 1e-5f);
    Steps(1);
    EXPECT_NEAR(SolverOf(ball).linearVelocity.x, 1.0f / (1.02f * 1.02f), 1e-6f);
}

TEST_F(Effectors2DTest, APointEffectorFallsOffWithTheSquaredScaledDistance)
{
    struct Case
    {
        float distance;
        float expected;
    };
    // The force is 8 / d²: 8 / 4 = 2 at distance 2 and 8 / 16 = 0.5 at distance 4. Distances below
    // 1 count as 1, so 0.5 gives 8 and not 32.
    for (const Case& c : {Case{0.5f, 8.0f}, Case{2.0f, 2.0f}, Case{4.0f, 0.5f}})
    {
        GameObject& field = Field("PointEffector2D", Vector3f(0, 0, 0), Vector2f(20, 20));
        PointEffector2D& effector = Get<PointEffector2D>(field);
        effector.SetForceMagnitude(8);
        // Mode 2 selects the fall-off with the square of the distance.
        effector.SetForceMode(2);
        GameObject& ball = Ball(Vector3f(c.distance, 0, 0), 0.1f);
        Steps(1);
        // Pushed away from the source (the field's position) along +x.
        EXPECT_NEAR(SolverOf(ball).force.x, c.expected, 1e-4f) << "distance " << c.distance;
        EXPECT_NEAR(SolverOf(ball).force.y, 0.0f, 1e-5f);
        // Both objects go before the next case, or the next ball would be pushed by two fields at
        // once.
        DestroyRoot(field);
        DestroyRoot(ball);
    }
}

TEST_F(Effectors2DTest, StoredValuesPassTheSettersClamps)
{
    GameObject& field = Field("PointEffector2D", Vector3f(0, 0, 0), Vector2f(1, 1));
    PointEffector2D& point = Get<PointEffector2D>(field);
    point.SetDistanceScale(0);
    // Zero is raised to a small positive scale, so the stored scale stays above zero.
    EXPECT_FLOAT_EQ(point.GetDistanceScale(), 0.0001f);
    point.SetForceMagnitude(NAN);
    // The refused value leaves the default of -10 in place; it is neither stored nor turned into
    // zero.
    EXPECT_FLOAT_EQ(point.GetForceMagnitude(), -10.0f) << "a NaN is refused";
    GameObject& area = Field("AreaEffector2D", Vector3f(5, 0, 0), Vector2f(1, 1));
    AreaEffector2D& effector = Get<AreaEffector2D>(area);
    effector.SetForceAngle(720);
    // An angle beyond the range is clamped, not wrapped: 720 ends just under 360 and not at 0.
    EXPECT_FLOAT_EQ(effector.GetForceAngle(), 359.9999f);
    effector.SetDrag(-3);
    EXPECT_FLOAT_EQ(effector.GetDrag(), 0.0f);
    effector.SetForceTarget(7);
    effector.CheckConsistency();
    // After CheckConsistency an unknown target falls back to 0; it is not clamped to the nearest
    // known one.
    EXPECT_EQ(effector.GetForceTarget(), 0);
}

// --- Buoyancy ---

TEST_F(Effectors2DTest, SubmergedCircleAreasAndCentroids)
{
    b2Transform xf;
    xf.SetIdentity();
    b2Vec2 centroid(9, 9);
    // The circle's lowest point is at y = 1, above the surface at 0. A dry circle returns zero and
    // does not write the centroid, so callers must not use it then.
    EXPECT_EQ(BuoyancyEffector2D::SubmergedCircle(xf, b2Vec2(0, 2), 1.0f, 0.0f, centroid), 0.0f);
    EXPECT_EQ(centroid.x, 9.0f) << "left alone above the surface";
    EXPECT_NEAR(BuoyancyEffector2D::SubmergedCircle(xf, b2Vec2(0, -2), 1.0f, 0.0f, centroid), kPi, 1e-6f);
    EXPECT_NEAR(centroid.y, -2.0f, 1e-6f);
    // With the centre half a radius under the surface, the area is asin(h) + pi / 2 + h × sqrt(1 -
    // h²) for h = 0.5: 0.5236 + 1.5708 + 0.4330 = 2.5274.
    const float expected = std::asin(0.5f) + 1.5707964f + 0.5f * std::sqrt(0.75f);
    EXPECT_NEAR(BuoyancyEffector2D::SubmergedCircle(xf, b2Vec2(0, -0.5f), 1.0f, 0.0f, centroid), expected, 1e-5f);
    EXPECT_NEAR(expected, 2.5274f, 1e-4f);
    // The missing cap is cut from the top, which moves the centroid below the circle's own centre.
    EXPECT_LT(centroid.y, -0.5f);
}

TEST_F(Effectors2DTest, SubmergedPolygonCutsAtTheSurfaceAndUsesTheCachedAreaBelowIt)
{
    GameObject& box = Spawn("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0, 0));
    Get<BoxCollider2D>(box).SetSize(Vector2f(2, 2));
    const b2Fixture& fixture = *Get<BoxCollider2D>(box).GetShapes()[0];
    const b2PolygonShape& polygon = static_cast<const b2PolygonShape&>(*fixture.shape);
    b2Transform xf;
    xf.SetIdentity();
    b2Vec2 centroid;
    // Half under water: the lower half's area and centre.
    EXPECT_NEAR(BuoyancyEffector2D::SubmergedPolygon(xf, polygon.m_count, polygon.m_vertices, fixture, 0.0f, centroid),
                2.0f, 1e-4f);
    // The part under water spans y from -1 to 0, so its area is 2 × 1 and its centre lies at -0.5.
    EXPECT_NEAR(centroid.y, -0.5f, 1e-4f);
    // Wholly under water: the fixture's cached values, not a new sum.
    const float cached = fixture.massData.area;
    // Compared exactly: a sum worked out again from the vertices could differ from the cached area
    // by rounding.
    EXPECT_EQ(BuoyancyEffector2D::SubmergedPolygon(xf, polygon.m_count, polygon.m_vertices, fixture, 5.0f, centroid),
              cached);
    // The surface lies below the whole box, so nothing is submerged.
    EXPECT_EQ(BuoyancyEffector2D::SubmergedPolygon(xf, polygon.m_count, polygon.m_vertices, fixture, -5.0f, centroid),
              0.0f);
}

TEST_F(Effectors2DTest, ACircleFloatsWhereBuoyancyEqualsWeightAndEdgesGetNothing)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& water = Field("BuoyancyEffector2D", Vector3f(0, -5, 0), Vector2f(20, 10));
    // The surface at the top of the water box (local y 5 at scale 1).
    Get<BuoyancyEffector2D>(water).SetSurfaceLevel(5);
    GameObject& ball = Ball(Vector3f(0, 1, 0), 0.5f);
    BodyOf(ball).SetUseAutoMass(true);
    Get<CircleCollider2D>(ball).SetDensity(1);
    GameObject& edge = Spawn("Edge", {"Rigidbody2D", "EdgeCollider2D"}, Vector3f(5, -1, 0));
    // The edge has no weight, so any force or movement it shows would have to come from the water.
    BodyOf(edge).SetGravityScale(0);
    // Eight seconds of simulated time, so that the bobbing has died down to within the 0.05
    // allowed below.
    Steps(400);
    // Mass = density 1 × area; the fluid of density 2 holds it with half the
    // area under water: the centre at the surface.
    EXPECT_NEAR(TransformOf(ball)->GetPosition().y, 0.0f, 0.05f);
    EXPECT_FLOAT_EQ(SolverOf(edge).force.y, 0.0f);
    EXPECT_NEAR(TransformOf(edge)->GetPosition().y, -1.0f, 1e-5f);
}

TEST_F(Effectors2DTest, TheSurfaceFollowsTheObjectsScale)
{
    m_Settings->SetGravity(Vector2f(0, -10));
    GameObject& water = Field("BuoyancyEffector2D", Vector3f(0, 0, 0), Vector2f(20, 20));
    TransformOf(water)->SetLocalScale(Vector3f(1, 2, 1));
    BuoyancyEffector2D& effector = Get<BuoyancyEffector2D>(water);
    // The level is in local units: 1 × the vertical scale of 2 puts the surface at y = 2.
    effector.SetSurfaceLevel(1);
    // Both drags are off, so the vertical force on the ball is buoyancy alone.
    effector.SetLinearDrag(0);
    effector.SetAngularDrag(0);
    // A small ball just below y = 2 is wholly under water, one just above it
    // is dry.
    GameObject& wet = Ball(Vector3f(-2, 1.8f, 0), 0.1f);
    GameObject& dry = Ball(Vector3f(2, 2.2f, 0), 0.1f);
    Steps(1);
    const float area = Get<CircleCollider2D>(wet).GetShapes()[0]->massData.area;
    // Fluid density 2 × area × gravity 10. The area is about 0.0314 for a radius of 0.1, so the
    // lift is about 0.63.
    EXPECT_NEAR(SolverOf(wet).force.y, 2.0f * area * 10.0f, 1e-3f);
    EXPECT_FLOAT_EQ(SolverOf(dry).force.y, 0.0f);
}

// --- Platform and surface ---

TEST_F(Effectors2DTest, APlatformLetsABodyThroughFromBelowAndHoldsItFromAbove)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& platform = Field("PlatformEffector2D", Vector3f(0, 0, 0), Vector2f(6, 0.5f), false);
    GameObject& ball = Ball(Vector3f(0, -1.5f, 0), 0.25f);
    // Speed 8 against this gravity rises 64 / 19.62, about 3.26, so a free ball peaks near y =
    // 1.76, well clear of the platform.
    BodyOf(ball).SetVelocity(Vector2f(0, 8));
    Steps(200);
    // Up through the platform, then back down onto its top.
    EXPECT_NEAR(TransformOf(ball)->GetPosition().y, 0.5f, 0.02f);
    EXPECT_TRUE(Get<PlatformEffector2D>(platform).GetContacts().empty()) << "a platform keeps no records";
}

TEST_F(Effectors2DTest, ArcZeroDisablesEveryContactAndOffset180TurnsThePlatform)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    GameObject& closed = Field("PlatformEffector2D", Vector3f(0, 0, 0), Vector2f(2, 0.5f), false);
    // An arc of zero leaves no direction from which the platform holds a body.
    Get<PlatformEffector2D>(closed).SetSurfaceArc(0);
    GameObject& turned = Field("PlatformEffector2D", Vector3f(10, 0, 0), Vector2f(2, 0.5f), false);
    Get<PlatformEffector2D>(turned).SetRotationalOffset(180);
    GameObject& first = Ball(Vector3f(0, 1, 0), 0.25f);
    GameObject& second = Ball(Vector3f(10, 1, 0), 0.25f);
    // In 1.2 seconds a free ball falls about 7 units, whereas one held by its platform would rest
    // near 0.5. The limit of -1 tells the two apart clearly.
    Steps(60);
    EXPECT_LT(TransformOf(first)->GetPosition().y, -1.0f);
    EXPECT_LT(TransformOf(second)->GetPosition().y, -1.0f) << "from above is from below when upside down";
}

TEST_F(Effectors2DTest, ASurfaceDrivesTheTangentialSpeed)
{
    struct Case
    {
        float scale;
        float expected;
    };
    for (const Case& c : {Case{1.0f, 2.0f}, Case{0.1f, 0.2f}})
    {
        // The belt's top is at y = 0 and the box's bottom at -0.01, so they overlap from the start
        // and the contact exists after one step, without gravity.
        GameObject& belt = Field("SurfaceEffector2D", Vector3f(0, -0.5f, 0), Vector2f(20, 1), false);
        SurfaceEffector2D& surface = Get<SurfaceEffector2D>(belt);
        surface.SetSpeed(2);
        surface.SetForceScale(c.scale);
        GameObject& box = Spawn("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.49f, 0));
        // Keeps a push at the contact from turning the box, so it shows up only as linear speed.
        BodyOf(box).SetFreezeRotation(true);
        Steps(1);
        ASSERT_EQ(surface.GetContacts().size(), 1u);
        // One contact, at rest: the update moves the speed the scale's share
        // of the way to 2.
        EXPECT_NEAR(SolverOf(box).linearVelocity.x, c.expected, 1e-3f) << "scale " << c.scale;
        DestroyRoot(belt);
        DestroyRoot(box);
    }
}

TEST_F(Effectors2DTest, TheSurfaceFrictionSwitchReachesNewAndExistingContacts)
{
    GameObject& belt = Field("SurfaceEffector2D", Vector3f(0, -0.5f, 0), Vector2f(20, 1), false);
    SurfaceEffector2D& surface = Get<SurfaceEffector2D>(belt);
    // Switched off before the box exists, which covers a contact made later; switching it on again
    // below covers one that is already there.
    surface.SetUseFriction(false);
    Spawn("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0.49f, 0));
    Steps(1);
    ASSERT_EQ(surface.GetContacts().size(), 1u);
    // A reference to the live contact: no step runs between the setter and the checks, so the
    // setter itself has to update the friction.
    const b2Contact& contact = *surface.GetContacts()[0].contact;
    EXPECT_EQ(contact.friction, 0.0f);
    surface.SetUseFriction(true);
    EXPECT_NEAR(contact.friction, b2MixFriction(contact.fixtureA->friction, contact.fixtureB->friction), 1e-7f);
    EXPECT_GT(contact.friction, 0.0f);
}

// --- ConstantForce2D ---

TEST_F(Effectors2DTest, AConstantForceAddsItsForcesThroughTheBody)
{
    GameObject& body = Spawn("Body", {"Rigidbody2D", "BoxCollider2D", "ConstantForce2D"}, Vector3f(0, 0, 0));
    SetAngle(body, 90);
    ConstantForce2D& constant = Get<ConstantForce2D>(body);
    // In the body's own axes: with the body turned by 90 degrees, (1, 0) becomes (0, 1) in the
    // world.
    constant.SetRelativeForce(Vector2f(1, 0));
    // The torque is given in degrees and reaches the solver in radians, so 180 arrives as pi.
    constant.SetTorque(180);
    constant.SetForce(Vector2f(NAN, 0));
    EXPECT_EQ(constant.GetForce().x, 0.0f) << "a non-finite force is refused";
    // Called directly and not through a step, so the forces are read just as the component added
    // them.
    constant.FixedUpdateHook();
    EXPECT_NEAR(SolverOf(body).force.x, 0.0f, 1e-6f);
    EXPECT_NEAR(SolverOf(body).force.y, 1.0f, 1e-6f);
    EXPECT_FLOAT_EQ(SolverOf(body).torque, 3.1415927f);
}

TEST_F(Effectors2DTest, AConstantForceIsInTheFixedListOnlyWhileEnabled)
{
    GameObject& body = Spawn("Body", {"Rigidbody2D", "ConstantForce2D"});
    ConstantForce2D& constant = Get<ConstantForce2D>(body);
    // No step is needed: an enabled component is in the list as soon as it is spawned.
    EXPECT_TRUE(constant.IsInFixedList());
    constant.SetEnabled(false);
    EXPECT_FALSE(constant.IsInFixedList());
    constant.SetEnabled(true);
    EXPECT_TRUE(constant.IsInFixedList());
}

// --- Stored forms ---

struct AreaVersionOne
{
    // Stored as false while the test expects true after loading, so the result can only come from
    // the conversion of version 1.
    bool m_UseGlobalAngle = false;
    float m_ForceDirection = 45.0f;
    // Far above the limit of 1000000, so the loaded value shows whether the clamp ran.
    float m_ForceMagnitude = 3.0e7f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(m_UseGlobalAngle, "m_UseGlobalAngle");
        // Pads after the single-byte flag, so the floats that follow start on an aligned offset.
        transfer.Align();
        transfer.Transfer(m_ForceDirection, "m_ForceDirection");
        transfer.Transfer(m_ForceMagnitude, "m_ForceMagnitude");
    }
};

// The platform's older layout: the fields keep their former names and no version is set, so the
// reader has to recognise them by name.
struct PlatformFormer
{
    bool m_OneWay = false;
    bool m_SideFriction = true;
    // Out of range on purpose; loading has to bring it down to a side arc of 180.
    float m_SideAngleVariance = 400.0f;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_OneWay, "m_OneWay");
        transfer.Transfer(m_SideFriction, "m_SideFriction");
        transfer.Align();
        transfer.Transfer(m_SideAngleVariance, "m_SideAngleVariance");
    }
};

// Writes `stored` out under the effector's class name, then lets the effector read it by matching
// field names. Reading can leave values out of range, so CheckConsistency has to follow before the
// getters are compared.
template<class T, class Stored>
void ReadStored(T& effector, Stored& stored, const char* className)
{
    StoredObject object(stored, className);
    object.Read([&](TypeTreeMatchingReader& reader) { effector.TransferMatchingRead(reader); });
    effector.CheckConsistency();
}

TEST_F(Effectors2DTest, OlderStoredEffectorsLoadWithTheirConversionsAndClamps)
{
    AreaEffector2D& area = Make<AreaEffector2D>();
    // Reset comes before the read, so fields that the old layout does not have hold their
    // defaults.
    area.Reset();
    AreaVersionOne one;
    ReadStored(area, one, "AreaEffector2D");
    EXPECT_TRUE(area.GetUseGlobalAngle()) << "version 1 pushed along a global angle";
    EXPECT_EQ(area.GetForceAngle(), 45.0f) << "read under its former name";
    EXPECT_EQ(area.GetForceMagnitude(), 1000000.0f);

    PlatformEffector2D& platform = Make<PlatformEffector2D>();
    platform.Reset();
    PlatformFormer former;
    ReadStored(platform, former, "PlatformEffector2D");
    EXPECT_FALSE(platform.GetUseOneWay());
    EXPECT_TRUE(platform.GetUseSideFriction());
    EXPECT_EQ(platform.GetSideArc(), 180.0f);
}

TEST_F(Effectors2DTest, GroupingKeepsALaterContactDisabledWhileTheFirstLives)
{
    for (bool grouping : {true, false})
    {
        GameObject& platform = Field("PlatformEffector2D", Vector3f(0, 0, 0), Vector2f(6, 0.5f), false);
        // The same scene runs with grouping on and off, which shows that the disabled box contact
        // is due to grouping and not to the layout.
        Get<PlatformEffector2D>(platform).SetUseOneWayGrouping(grouping);
        // The circle touches the platform from below; the box, enabled a
        // step later, overlaps its top.
        GameObject& pair = Spawn("Pair", {"Rigidbody2D", "CircleCollider2D", "BoxCollider2D"}, Vector3f(0, 0, 0));
        CircleCollider2D& circle = Get<CircleCollider2D>(pair);
        circle.SetRadius(0.2f);
        // The circle spans y from -0.55 to -0.15 and so reaches 0.1 into the platform, whose
        // bottom is at -0.25.
        circle.SetOffset(Vector2f(0, -0.35f));
        BoxCollider2D& box = Get<BoxCollider2D>(pair);
        box.SetSize(Vector2f(0.4f, 0.4f));
        // The box spans 0.15 to 0.55 and overlaps the top at 0.25. On its own, this contact from
        // above would stay enabled.
        box.SetOffset(Vector2f(0, 0.35f));
        // The circle's contact has to come first, since the later contact takes over its disabled
        // state. Enabling both at once would leave the order open.
        box.SetEnabled(false);
        Steps(1);
        box.SetEnabled(true);
        Steps(1);
        bool boxDisabled = false;
        // A platform keeps no records, so the contact is looked up in the body's own list.
        for (const b2ContactEdge* edge = SolverOf(pair).contactList; edge != nullptr; edge = edge->next)
        {
            const b2Contact& c = *edge->contact;
            // A fixture's userData is its collider, and the box may be on either side of the
            // contact.
            if (c.fixtureA->userData == &box || c.fixtureB->userData == &box)
                boxDisabled = (c.flags & b2Contact::e_persistentDisableFlag) != 0;
        }
        // With grouping the box follows the circle and is disabled; without it the box is judged
        // by itself and holds.
        EXPECT_EQ(boxDisabled, grouping) << "grouping " << grouping;
        DestroyRoot(platform);
        DestroyRoot(pair);
    }
}

TEST_F(Effectors2DTest, SideContactsLoseTheirFrictionUnlessSideFrictionIsOn)
{
    GameObject& platform = Field("PlatformEffector2D", Vector3f(0, 0, 0), Vector2f(2, 2), false);
    PlatformEffector2D& effector = Get<PlatformEffector2D>(platform);
    // One-way handling is off, so the contact cannot be disabled and its friction depends on the
    // side rule alone.
    effector.SetUseOneWay(false);
    effector.SetSideArc(180);
    // The box's bottom is at 0.99, just under the platform's top at 1, so one step is enough to
    // make the contact.
    GameObject& box = Spawn("Box", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 1.49f, 0));
    (void)box;
    Steps(1);
    // The platform keeps no records; find the contact on the box's body.
    const b2ContactEdge* edge = SolverOf(box).contactList;
    // Fatal on purpose, since the next line dereferences the edge.
    ASSERT_NE(edge, nullptr);
    EXPECT_EQ(edge->contact->friction, 0.0f) << "side arc 180 makes every contact a side contact";
}
