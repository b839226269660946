/*
 * Checks the queries that read contacts already recorded by the world: touching, contact points
 * and the colliders in contact. Scenes are stepped first so that pairs exist, then the same pair
 * is asked about from both sides, since filters and normals depend on which collider asks. Some
 * tests change a layer or a pair record after the last step, and the queries are expected to
 * notice that without another one.
 */
#include <gtest/gtest.h>

#include "Runtime/Physics2D/PathColliders2D.h"
#include "Runtime/Physics2D/Physics2DContactQueries.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DQueryTestSupport.h"

using namespace physics2dtest;

namespace
{
class Physics2DContactQueriesTest : public Physics2DQueryFixture
{
protected:
    void SetUp() override
    {
        Physics2DQueryFixture::SetUp();
        // Gravity presses the dropped boxes onto the ground, which gives their contact points a
        // normal impulse above 0.
        m_Settings->SetGravity(Vector2f(0, -9.81f));
    }

    // A unit box resting on `ground`'s top at y = 0.
    BoxCollider2D& DropBox(const char* name, float x = 0.0f)
    {
        // The box starts 0.02 above the ground (0.52 less half its height), and the steps let it
        // settle. The ground must be spawned before this call.
        GameObject& box = Spawn(name, {"Rigidbody2D", "BoxCollider2D"}, Vector3f(x, 0.52f, 0));
        Steps(30);
        return Get<BoxCollider2D>(box);
    }

    // The pair is put in a fixed order first, so either argument may come first. at() throws when
    // the two colliders have no record.
    ContactPairRecord2D& RecordOf(Collider2D& a, Collider2D& b)
    {
        return GetPhysics2DWorldState()->contactListener.GetPairs().at(OrderColliderPair(&a, &b));
    }
};

TEST_F(Physics2DContactQueriesTest, FilteredTouchingLooksAtTheOtherCollider)
{
    BoxCollider2D& ground = Box("Ground", Vector3f(0, -0.5f, 0), Vector2f(10, 1));
    BoxCollider2D& box = DropBox("Box");
    box.GetGameObjectPtr()->SetLayer(9);
    EXPECT_TRUE(Physics2D::IsTouching(&ground, &box));
    EXPECT_TRUE(Physics2D::IsTouching(&box, &ground));
    EXPECT_FALSE(Physics2D::IsTouching(&box, &box));
    EXPECT_FALSE(Physics2D::IsTouching(nullptr, &box));

    // The filter judges the second collider. The box is on layer 9, so asking from the ground
    // fails, while asking from the box looks at the ground and passes.
    QueryFilter2D notNine;
    notNine.filterByLayer = true;
    notNine.layerMask = ~(1 << 9);
    EXPECT_FALSE(Physics2D::IsTouching(&ground, &box, notNine));
    EXPECT_TRUE(Physics2D::IsTouching(&box, &ground, notNine));
    EXPECT_TRUE(Physics2D::IsTouching(&box, notNine));
    EXPECT_FALSE(Physics2D::IsTouching(&ground, notNine));
    EXPECT_TRUE(Physics2D::IsTouchingLayers(&ground, 1 << 9));
    EXPECT_FALSE(Physics2D::IsTouchingLayers(&ground, 1));

    // The normal seen from the box points up (from the ground toward it).
    QueryFilter2D up;
    // Straight up is 90 degrees, within the range of 80 to 100. Seen from the ground the same
    // contact points straight down and falls outside it.
    up.filterByNormalAngle = true;
    up.normalAngleMin = 80.0f;
    up.normalAngleMax = 100.0f;
    EXPECT_TRUE(Physics2D::IsTouching(&box, &ground, up));
    EXPECT_FALSE(Physics2D::IsTouching(&ground, &box, up));

    // A disabled contact is listed, not touching.
    RecordOf(ground, box).enabled = false;
    EXPECT_FALSE(Physics2D::IsTouching(&ground, &box));
    ContactPoint2D points[4];
    // Both points of the box's edge are still returned although the pair no longer counts as
    // touching.
    EXPECT_EQ(Physics2D::GetContacts(ground, QueryFilter2D(), points, 4), 2);
}

TEST_F(Physics2DContactQueriesTest, ContactPointsAreSeenFromTheOwnSide)
{
    // Ground of two separate squares under one collider: two manifolds in one record.
    PolygonCollider2D& ground = Get<PolygonCollider2D>(Spawn("Ground", {"PolygonCollider2D"}));
    // Both squares lie under the box, which spans x = -0.5 to 0.5, and each supports it with two
    // points, four in all.
    const Vector2f left[] = {{-0.45f, -1}, {-0.05f, -1}, {-0.05f, 0}, {-0.45f, 0}};
    const Vector2f right[] = {{0.05f, -1}, {0.45f, -1}, {0.45f, 0}, {0.05f, 0}};
    ground.SetPathCount(2);
    ground.SetPath(0, left, 4);
    ground.SetPath(1, right, 4);
    ASSERT_EQ(ground.GetShapes().size(), 2u);
    BoxCollider2D& box = DropBox("Box");
    Rigidbody2D& body = BodyOf(*box.GetGameObjectPtr());
    ASSERT_EQ(RecordOf(ground, box).manifolds.size(), 2u);

    ContactPoint2D points[4];
    ASSERT_EQ(Physics2D::GetContacts(box, QueryFilter2D(), points, 4), 4);
    for (const ContactPoint2D& point : points)
    {
        EXPECT_NEAR(point.normal.y, 1.0f, 1e-4f);
        EXPECT_EQ(point.colliderID, box.GetInstanceID());
        EXPECT_EQ(point.otherColliderID, ground.GetInstanceID());
        EXPECT_EQ(point.rigidbodyID, body.GetInstanceID());
        // The ground has no Rigidbody2D, and the contact point reports that as 0.
        EXPECT_EQ(point.otherRigidbodyID, 0);
        EXPECT_EQ(point.enabled, 1);
        EXPECT_GT(point.normalImpulse, 0.0f);
    }
    ContactPoint2D fromGround[4];
    ASSERT_EQ(Physics2D::GetContacts(ground, QueryFilter2D(), fromGround, 4), 4);
    EXPECT_NEAR(fromGround[0].normal.y, -1.0f, 1e-4f);
    EXPECT_EQ(fromGround[0].colliderID, ground.GetInstanceID());
    // Whole manifolds only.
    EXPECT_EQ(Physics2D::GetContacts(box, QueryFilter2D(), points, 3), 2);
    EXPECT_EQ(Physics2D::GetContacts(body, QueryFilter2D(), points, 4), 4);
    EXPECT_EQ(Physics2D::GetContacts(box, QueryFilter2D(), points, 0), 0);

    Colliders2D others(kMemTempAlloc);
    // Two manifolds with four points still count as one collider.
    EXPECT_EQ(Physics2D::GetContactColliders(box, QueryFilter2D(), others), 1);
    // The list is passed on without clearing. The ground is already in it, so the body's query
    // adds nothing and the size stays at 1.
    EXPECT_EQ(Physics2D::GetContactColliders(body, QueryFilter2D(), others), 0);
    ASSERT_EQ(others.size(), 1u);
    EXPECT_EQ(others[0], &ground);
}

TEST_F(Physics2DContactQueriesTest, TriggersTouchButHaveNoContactPoints)
{
    BoxCollider2D& zone = Box("Zone", Vector3f(0, 0, 0), Vector2f(4, 4));
    zone.SetIsTrigger(true);
    GameObject& mover = Spawn("Mover", {"Rigidbody2D", "BoxCollider2D"});
    BodyOf(mover).SetGravityScale(0.0f);
    Steps(2);
    BoxCollider2D& box = Get<BoxCollider2D>(mover);
    EXPECT_TRUE(Physics2D::IsTouching(&zone, &box));
    QueryFilter2D noTriggers;
    noTriggers.acceptTriggers = false;
    // The box itself is no trigger, yet the pair is rejected: one trigger in it is enough, unlike
    // the layer filter, which looks at the other collider alone.
    EXPECT_FALSE(Physics2D::IsTouching(&zone, &box, noTriggers));
    EXPECT_TRUE(Physics2D::IsTouching(&zone, &box, QueryFilter2D()));
    EXPECT_FALSE(Physics2D::IsTouching(&box, noTriggers));
    EXPECT_TRUE(Physics2D::IsTouchingLayers(&box, -1));
    ContactPoint2D points[4];
    EXPECT_EQ(Physics2D::GetContacts(box, QueryFilter2D(), points, 4), 0);
    Colliders2D others(kMemTempAlloc);
    EXPECT_EQ(Physics2D::GetContactColliders(box, noTriggers, others), 0);
    // The zone is listed as a collider in contact even though the pair has no points to report.
    EXPECT_EQ(Physics2D::GetContactColliders(box, QueryFilter2D(), others), 1);
}
} // namespace
