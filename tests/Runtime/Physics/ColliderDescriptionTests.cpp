// The collider descriptions other subsystems get: each primitive's kind,
// world pose and full size under a scaled and turned Transform, refusals,
// and the gathering of a hierarchy's colliders without the disabled ones.

#include <gtest/gtest.h>

#include <cmath>

#include "Runtime/Physics/ColliderDescription.h"
#include "Runtime/Physics/JointTestSupport.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace physicstest;

namespace
{
// Compares each component with an absolute tolerance of 1e-5 and prints the label on a mismatch.
// The checks are non-fatal, so one call can report all three components.
void ExpectNear(const Vector3f& got, const Vector3f& expected, const char* what)
{
    EXPECT_NEAR(got.x, expected.x, 1e-5f) << what;
    EXPECT_NEAR(got.y, expected.y, 1e-5f) << what;
    EXPECT_NEAR(got.z, expected.z, 1e-5f) << what;
}

TEST_F(JointTest, PrimitivesAreDescribedInWorldSizesAndPoses)
{
    // Scale (2, 1, 3), a quarter turn about Y, at (1, 2, 3).
    const Quaternionf turn(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
    // The three colliders share one Transform, so the results below differ just by how each kind
    // applies the same scale and turn.
    GameObject& crate = Spawn("Crate", {"BoxCollider", "SphereCollider", "CapsuleCollider"}, Vector3f(1, 2, 3));
    TransformOf(crate).SetRotation(turn);
    TransformOf(crate).SetLocalScale(Vector3f(2, 1, 3));
    // Each local edge takes the scale of its own axis: 1 x 2 and 2 x 1 both give 2. The third edge
    // is 0, which no scale can widen, so the description puts a tiny positive size in its place.
    Get<BoxCollider>(crate).SetSize(Vector3f(1, 2, 0));
    // The offset lies along the turn's own axis and the Y scale is 1, so it stays (0, 1, 0); added
    // to the position (1, 2, 3) it gives (1, 3, 3).
    Get<BoxCollider>(crate).SetCenter(Vector3f(0, 1, 0));
    // A negative radius counts by its absolute value: 2 x 0.5 x 3, the largest scale, gives 3 on
    // every axis.
    Get<SphereCollider>(crate).SetRadius(-0.5f);
    Get<CapsuleCollider>(crate).SetHeight(4.0f);
    Get<CapsuleCollider>(crate).SetRadius(0.25f);
    // Direction 0 lays the length along X. The height includes both caps: 8 in all with a radius
    // of 0.75 leaves a cylinder of 6.5.
    Get<CapsuleCollider>(crate).SetDirection(0);

    ColliderPrimitiveDesc box;
    ASSERT_TRUE(DescribeColliderPrimitive(&Get<BoxCollider>(crate), box));
    EXPECT_EQ(box.kind, kColliderPrimitiveBox);
    ExpectNear(box.size, Vector3f(2, 2, 2 * 1.1920929e-07f), "box edges: scaled, the flat one at the epsilon");
    ExpectNear(box.position, Vector3f(1, 3, 3), "the centre's world position");
    EXPECT_EQ(box.mesh, nullptr);

    ColliderPrimitiveDesc sphere;
    ASSERT_TRUE(DescribeColliderPrimitive(&Get<SphereCollider>(crate), sphere));
    EXPECT_EQ(sphere.kind, kColliderPrimitiveSphere);
    ExpectNear(sphere.size, Vector3f(3, 3, 3), "2 |r| times the largest scale");

    // Along X the capsule's length takes the X scale (2 x 4), its radius the
    // larger other scale (3 x 0.25); the rotation turns Y onto world X's
    // image under the turn.
    ColliderPrimitiveDesc capsule;
    ASSERT_TRUE(DescribeColliderPrimitive(&Get<CapsuleCollider>(crate), capsule));
    EXPECT_EQ(capsule.kind, kColliderPrimitiveCapsule);
    ExpectNear(capsule.size, Vector3f(1.5f, 8.0f, 1.5f), "(2r, c + 2r, 2r)");
    // A described capsule has its length along its own Y, so its rotation must carry Y to where
    // the turn carries X, here (0, 0, -1). The opposite direction would fail, while a roll about
    // the length would not show.
    ExpectNear(RotateVectorByQuat(capsule.rotation, Vector3f(0, 1, 0)), RotateVectorByQuat(turn, Vector3f(1, 0, 0)),
               "the capsule's length axis");

    EXPECT_FALSE(DescribeColliderPrimitive(&crate, capsule)) << "not a collider";
    EXPECT_FALSE(DescribeColliderPrimitive(nullptr, capsule));
}

// The shape is placed at the pose passed in. All three objects stand at the origin while the pose
// is at x = 10, so an answer taken from the Transform would be off by 10. A point inside the shape
// comes back unchanged, as the second box case shows. For the sphere, (3, 4, 0) from the centre
// has length 5, and the radius 0.5 along it gives (0.3, 0.4, 0).
TEST_F(JointTest, ClosestPointsOnTheShapesAtTheGivenPose)
{
    GameObject& crate = Spawn("Crate", {"BoxCollider"}, Vector3f(0, 0, 0));
    GameObject& ball = Spawn("Ball", {"SphereCollider"}, Vector3f(0, 0, 0));
    GameObject& pill = Spawn("Pill", {"CapsuleCollider"}, Vector3f(0, 0, 0));
    Get<BoxCollider>(crate).SetCenter(Vector3f(0, 1, 0));
    Get<CapsuleCollider>(pill).SetDirection(2);
    // With a radius of 0.5 the height of 3 leaves a cylinder of length 2, so the caps end 1.5 from
    // the centre.
    Get<CapsuleCollider>(pill).SetHeight(3.0f);
    const Quaternionf aboutX(std::sqrt(0.5f), 0.0f, 0.0f, std::sqrt(0.5f));
    const Vector3f at(10, 0, 0);
    struct Case
    {
        const Collider* collider;
        Quaternionf rotation;
        Vector3f point, expected;
    } cases[] = {
        // The centre is added unrotated: the box spans y 0.5 .. 1.5 about
        // (10, 1, 0) although the rotation turns about X.
        {&Get<BoxCollider>(crate), aboutX, Vector3f(10, 5, 0), Vector3f(10, 1.5f, 0)},
        {&Get<BoxCollider>(crate), aboutX, Vector3f(10.2f, 1.1f, 0.1f), Vector3f(10.2f, 1.1f, 0.1f)},
        {&Get<SphereCollider>(ball), Quaternionf::Identity(), Vector3f(13, 4, 0), Vector3f(10.3f, 0.4f, 0)},
        // Along Z, turned about X onto -Y: cylinder from y -1 to 1.
        {&Get<CapsuleCollider>(pill), aboutX, Vector3f(12, 0.5f, 0), Vector3f(10.5f, 0.5f, 0)},
        {&Get<CapsuleCollider>(pill), aboutX, Vector3f(10, -5, 0), Vector3f(10, -1.5f, 0)},
    };
    for (const Case& c : cases)
        ExpectNear(ClosestPointOfColliderShape(*c.collider, at, c.rotation, c.point), c.expected,
                   c.collider->GetType()->className);
}

TEST_F(JointTest, AColliderRayTestHitsOnlyItsOwnShape)
{
    GameObject& crate = Spawn("Crate", {"BoxCollider"}, Vector3f(0, 0, 5));
    // The wall spans z 1.5 to 2.5, in front of the crate's near face at 4.5, so a query over the
    // whole scene would meet it first.
    Spawn("Wall", {"BoxCollider"}, Vector3f(0, 0, 2));
    const BoxCollider& box = Get<BoxCollider>(crate);
    RaycastHit hit;
    // The direction has length 2, yet the distance must come back as 4.5 world units and not as
    // 2.25 multiples of the direction.
    ASSERT_TRUE(RaycastCollider(box, Vector3f(0, 0, 0), Vector3f(0, 0, 2), INFINITY, hit)) << "the wall is not asked";
    EXPECT_NEAR(hit.distance, 4.5f, 1e-4f);
    ExpectNear(hit.point, Vector3f(0, 0, 4.5f), "entry point");
    ExpectNear(hit.normal, Vector3f(0, 0, -1), "entry normal");
    EXPECT_EQ(hit.collider, &box);
    EXPECT_FALSE(RaycastCollider(box, Vector3f(0, 0, 0), Vector3f(0, 0, 1), 4.0f, hit)) << "too short";
    EXPECT_FALSE(RaycastCollider(box, Vector3f(0, 0, 0), Vector3f(0, 0, -1), INFINITY, hit)) << "away";
    EXPECT_FALSE(RaycastCollider(box, Vector3f(0, 0, 5), Vector3f(0, 0, 1), INFINITY, hit)) << "from inside";
}

TEST_F(JointTest, GatheringLeavesOutDisabledAndInactiveColliders)
{
    GameObject& root = Spawn("Root", {"BoxCollider", "SphereCollider"}, Vector3f(0, 0, 0));
    // The list of component names ends with a null pointer.
    const char* const components[] = {"Transform", "CapsuleCollider", nullptr};
    GameObject* child = CreateGameObject(CoreString("Child"), components);
    static_cast<Transform*>(child->QueryTransform())->SetParent(&TransformOf(root));
    GameObject* hidden = CreateGameObject(CoreString("Hidden"), components);
    static_cast<Transform*>(hidden->QueryTransform())->SetParent(&TransformOf(root));
    // The two ways of being left out are both covered: an inactive object with an enabled collider
    // here, and a disabled collider on an active object below.
    hidden->SetActive(false);
    Get<BoxCollider>(root).SetEnabled(false);

    dynamic_array<Component*> all(kMemTempAlloc);
    // With both flags true everything counts: two colliders on the root and one on each child.
    GatherColliders(root, true, true, all);
    EXPECT_EQ(all.size(), 4u);
    dynamic_array<Component*> active(kMemTempAlloc);
    GatherColliders(root, false, false, active);
    // This check is fatal because the lines after it index the array.
    ASSERT_EQ(active.size(), 2u);
    // The disabled box, first, took the last one's place.
    EXPECT_EQ(active[0], &Get<CapsuleCollider>(*child));
    // The order is not that of the hierarchy: box, sphere, capsule becomes capsule, sphere once
    // the box is replaced by the last entry.
    EXPECT_EQ(active[1], &Get<SphereCollider>(root));
}
} // namespace
