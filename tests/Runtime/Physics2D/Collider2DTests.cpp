/*
 * Builds small scenes of bodies and colliders and inspects the solver fixtures they produce: the
 * body they belong to, their placement, sizes, materials and sensor flag. Tests act through the
 * component setters and then read GetShapes again, because a rebuild replaces the fixtures and
 * leaves earlier pointers stale. A friction written straight into a live fixture serves as a
 * marker that disappears with such a rebuild. The polygon acceptance check needs no scene, and the
 * last test steps the simulation to see contact between two boxes.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Physics2DTestSupport.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/PrimitiveColliders2D.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace physics2dtest;

namespace
{
class Collider2DTest : public Physics2DFixture
{
protected:
    // The world points of a polygon fixture's vertices.
    static std::vector<Vector2f> WorldVertices(const orvex::b2Fixture& fixture)
    {
        // The cast is unchecked, so callers may pass only fixtures whose shape is a polygon, such
        // as those of a box.
        const orvex::b2PolygonShape& polygon = static_cast<const orvex::b2PolygonShape&>(*fixture.shape);
        std::vector<Vector2f> points;
        for (int32_t i = 0; i < polygon.m_count; ++i)
        {
            // The vertices are stored relative to the body, so the body's current transform takes
            // them to world space.
            const orvex::b2Vec2 p = orvex::b2Mul(fixture.body->xf, polygon.m_vertices[i]);
            points.emplace_back(p.x, p.y);
        }
        return points;
    }
};

TEST(Physics2DPolygonAcceptance, WeldsTinyEdgesAndRefusesDegenerateOutlines)
{
    const Vector2f square[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    EXPECT_TRUE(IsAcceptablePolygon(square, 4, 0.0025f));
    // The sides are 0.01 long and still weld under 0.0025, so the third argument is no limit on
    // plain length. The squared distances, 0.0001 along a side and 0.0002 across, do lie below it.
    const Vector2f tiny[4] = {{0, 0}, {0.01f, 0}, {0.01f, 0.01f}, {0, 0.01f}};
    EXPECT_FALSE(IsAcceptablePolygon(tiny, 4, 0.0025f)) << "every corner welds to the first";
    // The corners are a full unit apart, so none of them weld. The outline is refused because it
    // encloses no area.
    const Vector2f collinear[3] = {{0, 0}, {1, 0}, {2, 0}};
    EXPECT_FALSE(IsAcceptablePolygon(collinear, 3, 0.0025f));
    // Nine points on the unit circle, 0.7 radians apart, reach 5.6 radians and so do not wrap
    // round. They are convex and well separated, which leaves their number as the reason for the
    // refusal.
    Vector2f nine[9];
    for (int i = 0; i < 9; ++i)
        nine[i] = Vector2f(std::cos(i * 0.7f), std::sin(i * 0.7f));
    EXPECT_FALSE(IsAcceptablePolygon(nine, 9, 0.0025f));
}

TEST_F(Collider2DTest, ACollidersShapesAreBuiltInItsBodysSpace)
{
    // A body at (10, 0) turned 90 degrees: the box's corners in body space
    // are the plain corners, so in world space they turn with the body.
    GameObject& body = Spawn("Body", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(10, 0, 0));
    // A quaternion holds the sine and cosine of half the angle: 0.7853982 is a quarter of pi, so
    // the turn about z is 90 degrees.
    TransformOf(body)->SetRotation(Quaternionf(0, 0, std::sin(0.7853982f), std::cos(0.7853982f)));
    BoxCollider2D& box = Get<BoxCollider2D>(body);
    box.SetSize(Vector2f(2, 1));
    ASSERT_EQ(box.GetShapes().size(), 1u);
    EXPECT_EQ(box.GetShapes()[0]->body, BodyOf(body).GetBody());
    const std::vector<Vector2f> corners = WorldVertices(*box.GetShapes()[0]);
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vector2f& p : corners)
    {
        minX = std::fmin(minX, p.x), maxX = std::fmax(maxX, p.x);
        minY = std::fmin(minY, p.y), maxY = std::fmax(maxY, p.y);
    }
    // Turned by 90 degrees, the 2 × 1 box is 1 wide and 2 high in the world, so about (10, 0) it
    // spans x 9.5 to 10.5 and y -1 to 1.
    EXPECT_NEAR(minX, 9.5f, 1e-5f);
    EXPECT_NEAR(maxX, 10.5f, 1e-5f);
    EXPECT_NEAR(minY, -1.0f, 1e-5f);
    EXPECT_NEAR(maxY, 1.0f, 1e-5f);
    EXPECT_NEAR(box.GetBodyMatrix()[12], 0.0f, 1e-6f) << "the body carries the position";

    // A child collider bakes its placement relative to the body.
    GameObject& child = Spawn("Child", {"CircleCollider2D"}, Vector3f(10, 3, 0), TransformOf(body));
    // The child lies 3 above the body in the world. Undoing the body's 90 degree turn puts the
    // centre at (3, 0) in body space, and the transform below brings it back to (10, 3).
    const orvex::b2Fixture* circle = Get<CircleCollider2D>(child).GetShapes()[0];
    EXPECT_EQ(circle->body, BodyOf(body).GetBody());
    const orvex::b2Vec2 centre = orvex::b2Mul(circle->body->xf, static_cast<orvex::b2CircleShape*>(circle->shape)->m_p);
    EXPECT_NEAR(centre.x, 10.0f, 1e-5f);
    EXPECT_NEAR(centre.y, 3.0f, 1e-5f);

    // Without any body the world placement goes onto the ground body.
    GameObject& loose = Spawn("Loose", {"CircleCollider2D"}, Vector3f(-4, 2, 0));
    const orvex::b2Fixture* ground = Get<CircleCollider2D>(loose).GetShapes()[0];
    EXPECT_EQ(ground->body, GetPhysics2DGroundBody());
    EXPECT_NEAR(static_cast<orvex::b2CircleShape*>(ground->shape)->m_p.x, -4.0f, 1e-6f);
}

TEST_F(Collider2DTest, PrimitiveSizesFollowTheScaleAndTheirClamps)
{
    GameObject& round = Spawn("Round", {"CircleCollider2D"});
    // A circle cannot stretch, so the larger scale axis counts: 1.5 × max(2, 0.5) = 3. The
    // mirrored scale of -2 further down must give the same radius, since only the magnitude
    // matters.
    TransformOf(round)->SetLocalScale(Vector3f(2, 0.5f, 1));
    Get<CircleCollider2D>(round).SetRadius(1.5f);
    EXPECT_FLOAT_EQ(Get<CircleCollider2D>(round).GetShapes()[0]->shape->m_radius, 3.0f);
    TransformOf(round)->SetLocalScale(Vector3f(-2, 0.5f, 1));
    EXPECT_FLOAT_EQ(Get<CircleCollider2D>(round).GetShapes()[0]->shape->m_radius, 3.0f);

    GameObject& pill = Spawn("Pill", {"CapsuleCollider2D"});
    CapsuleCollider2D& capsule = Get<CapsuleCollider2D>(pill);
    capsule.SetSize(Vector2f(2, 1));
    // This reference belongs to the current fixture, which the next SetSize discards, so it is not
    // used after that call.
    const orvex::b2CapsuleShape& shape = static_cast<const orvex::b2CapsuleShape&>(*capsule.GetShapes()[0]->shape);
    // The width of 2 gives the radius of 1, which already exceeds the height of 1 and leaves no
    // straight part. The two centres are then held 0.0001 apart instead of meeting or crossing.
    EXPECT_FLOAT_EQ(shape.m_radius, 1.0f);
    EXPECT_NEAR(shape.m_point1.y, -0.00005f, 1e-7f);
    EXPECT_NEAR(shape.m_point2.y, 0.00005f, 1e-7f);
    capsule.SetSize(Vector2f(0.004f, 1));
    EXPECT_TRUE(capsule.GetShapes().empty());
    EXPECT_EQ(capsule.GetErrorState(), kCollider2DNoShapes);

    GameObject& crate = Spawn("Crate", {"BoxCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(crate);
    box.SetEdgeRadius(0.5f);
    // The solver's polygon skin of 0.01 is added to the edge radius of 0.5.
    EXPECT_FLOAT_EQ(box.GetShapes()[0]->shape->m_radius, 0.51f);
    box.SetSize(Vector2f(0, -3));
    // Zero and negative sizes are both raised to 0.0001. The collider keeps this clamped size even
    // though no shape can be built from it.
    EXPECT_EQ(box.GetSize().x, 0.0001f);
    EXPECT_EQ(box.GetSize().y, 0.0001f);
    EXPECT_TRUE(box.GetShapes().empty()) << "corners that weld give no shape";
    EXPECT_EQ(box.GetErrorState(), kCollider2DNoShapes);
}

TEST_F(Collider2DTest, SettersRebuildOnlyOnARealChange)
{
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D", "CircleCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(crate);
    // A mark on the live fixture survives until a rebuild copies the
    // material in again.
    box.GetShapes()[0]->friction = 7.0f;
    // An offset of 0.000005 is too small to count as a change, and the trigger flag is set to the
    // value it already has.
    box.SetOffset(Vector2f(0.000005f, 0));
    box.SetIsTrigger(false);
    EXPECT_EQ(box.GetShapes()[0]->friction, 7.0f) << "no rebuild";
    box.SetUsedByComposite(false);
    EXPECT_EQ(box.GetShapes()[0]->friction, 0.4f) << "usedByComposite rebuilds a capable collider";
    box.SetIsTrigger(true);
    EXPECT_TRUE(box.GetShapes()[0]->IsSensor());

    // Capturing starts here, so the counts cover only the two refused calls below. A refused call
    // logs once and leaves the old value in place.
    LogCapture log;
    Get<CircleCollider2D>(crate).SetUsedByComposite(true);
    EXPECT_FALSE(Get<CircleCollider2D>(crate).GetUsedByComposite());
    EXPECT_EQ(log.Count("CircleCollider2D.usedByComposite assign attempt for 'Crate' is not valid as collider is not "
                        "capable of being composited."),
              1);
    box.SetDensity(3.0f);
    EXPECT_EQ(log.Count("Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is "
                        "using auto-mass."),
              1);
    EXPECT_EQ(box.GetDensity(), 1.0f);
    // Auto-mass was the one condition missing, so the same density call now succeeds and reaches
    // the fixture.
    BodyOf(crate).SetUseAutoMass(true);
    box.SetDensity(3.0f);
    EXPECT_EQ(box.GetShapes()[0]->density, 3.0f);
}

TEST_F(Collider2DTest, MaterialsResolveFromColliderThenBodyThenSettings)
{
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D"});
    BoxCollider2D& box = Get<BoxCollider2D>(crate);
    EXPECT_EQ(box.GetFriction(), 0.4f);
    EXPECT_EQ(box.GetBounciness(), 0.0f);

    PhysicsMaterial2D& fallback = Make<PhysicsMaterial2D>();
    fallback.SetFriction(0.1f);
    m_Settings->SetDefaultMaterial(&fallback);
    PhysicsMaterial2D& bodyMaterial = Make<PhysicsMaterial2D>();
    bodyMaterial.SetBounciness(0.5f);
    PhysicsMaterial2D& own = Make<PhysicsMaterial2D>();
    own.SetFriction(0.9f);

    // The new default in the settings is followed by an explicit refresh of the fixtures. The
    // calls that assign a material to the body or the collider below need no such step.
    box.UpdateFixtureMaterials();
    EXPECT_EQ(box.GetFriction(), 0.1f);
    // Each material sets a value of its own, so the number read back tells which one won: friction
    // 0.1 for the settings, bounciness 0.5 for the body, friction 0.9 for the collider.
    BodyOf(crate).SetSharedMaterial(&bodyMaterial);
    EXPECT_EQ(box.GetBounciness(), 0.5f);
    box.SetSharedMaterial(&own);
    EXPECT_EQ(box.GetFriction(), 0.9f);
    // A changed material reaches the fixtures only when copied again.
    own.SetFriction(0.2f);
    EXPECT_EQ(box.GetFriction(), 0.9f);
    // Clears the default again, so the settings do not go on referring to a material made for this
    // test.
    m_Settings->SetDefaultMaterial(nullptr);
}

TEST_F(Collider2DTest, RemovingABodyMovesItsCollidersToTheNextOneUp)
{
    GameObject& parent = Spawn("Parent", {"Rigidbody2D"});
    GameObject& child = Spawn("Child", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 0, 0), TransformOf(parent));
    BoxCollider2D& box = Get<BoxCollider2D>(child);
    ASSERT_EQ(box.GetShapes()[0]->body, BodyOf(child).GetBody());
    DestroyObjectHighLevel(&BodyOf(child), true);
    // Exactly one fixture must remain: the collider is rebuilt on the parent's body, neither lost
    // nor doubled.
    ASSERT_EQ(box.GetShapes().size(), 1u);
    EXPECT_EQ(box.GetShapes()[0]->body, BodyOf(parent).GetBody());
    DestroyObjectHighLevel(&BodyOf(parent), true);
    EXPECT_EQ(box.GetShapes()[0]->body, GetPhysics2DGroundBody());

    // A body added later takes the collider over.
    GameObject& late = Spawn("Late", {"CircleCollider2D"});
    ASSERT_EQ(Get<CircleCollider2D>(late).GetShapes()[0]->body, GetPhysics2DGroundBody());
    // The list of names ends with a null pointer, which marks where it stops.
    std::vector<const char*> names{"Rigidbody2D", nullptr};
    AddComponentsByName(late, names.data());
    EXPECT_EQ(Get<CircleCollider2D>(late).GetShapes()[0]->body, BodyOf(late).GetBody());

    Get<CircleCollider2D>(late).SetEnabled(false);
    EXPECT_TRUE(Get<CircleCollider2D>(late).GetShapes().empty());
}

TEST_F(Collider2DTest, ABoxDroppedOnAGroundBoxComesToRestOnIt)
{
    m_Settings->SetGravity(Vector2f(0, -9.81f));
    // A height of 1 centred on y = -0.5 puts the top at 0. Having no Rigidbody2D, the ground box
    // sits on the ground body and does not fall.
    GameObject& ground = Spawn("Ground", {"BoxCollider2D"}, Vector3f(0, -0.5f, 0));
    Get<BoxCollider2D>(ground).SetSize(Vector2f(20, 1));
    GameObject& crate = Spawn("Crate", {"Rigidbody2D", "BoxCollider2D"}, Vector3f(0, 3, 0));
    // Falling 2.5 units under 9.81 takes about 0.71 seconds, the square root of 2 × 2.5 / 9.81.
    // The remaining steps let the crate settle.
    Steps(150);
    // Resting on the ground's top at 0 with half its height above, within
    // the two skins and the solver's slop.
    EXPECT_NEAR(TransformOf(crate)->GetPosition().y, 0.5f, 0.03f);
    // The height alone could match while the crate is still moving, so the speed has to be near
    // zero as well.
    EXPECT_NEAR(BodyOf(crate).GetVelocity().y, 0.0f, 1e-3f);
}
} // namespace
