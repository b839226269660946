// The scene queries over colliders in a real kit scene: the filter (layers,
// triggers, bodies that detect no collisions), the result conventions, the
// degenerate and non-finite arguments, the geometries built from script
// arguments, penetration and closest point.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// One bit for each of the 32 layers; clearing bit n in a query's mask hides layer n from it.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
const float kInf = std::numeric_limits<float>::infinity();
// A list of component names ended by a null pointer; each test object starts with a Transform and
// gets its collider afterwards.
const char* const kTransformOnly[] = {"Transform", nullptr};

class PhysicsQueryTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        // Made after the fixture's own set-up. The tests keep the pointer to change the global
        // trigger setting that queries fall back on.
        m_Manager = &MakeManager();
    }
    // A unit box collider at the position on the layer.
    BoxCollider& Box(const char* name, const Vector3f& position, uint32_t layer = 0, bool trigger = false)
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), kTransformOnly);
        Root(gameObject);
        // Layer and position are set before the collider is added, so its shape starts out with
        // both.
        gameObject->SetLayer(layer);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        BoxCollider& box =
            *static_cast<BoxCollider*>(AddComponentByType(*gameObject, BoxCollider::GetTypeStatic(), nullptr, nullptr));
        box.SetIsTrigger(trigger);
        return box;
    }
    static const char* NameOf(const Collider* collider)
    {
        // A miss leaves the collider null; the empty name lets the string comparison fail with a
        // readable message where a null would crash.
        return collider != nullptr ? collider->GetGameObjectPtr()->GetName() : "";
    }

    PhysicsManager* m_Manager = nullptr;
};

TEST_F(PhysicsQueryTest, ARaycastFindsTheNearestColliderButNotTheOneItStartsIn)
{
    Box("Start", Vector3f(0, 0, 0));
    Box("Near", Vector3f(0, 0, 3));
    Box("Far", Vector3f(0, 0, 6));
    RaycastHit hit;
    // The direction has length 2 and is normalised first: the front face of "Near" lies at 3 - 0.5
    // = 2.5, and that is the distance reported, not 1.25. The origin lies inside "Start", which is
    // therefore passed over.
    ASSERT_TRUE(GetPhysicsQuery().Raycast(Vector3f(0, 0.1f, 0), Vector3f(0, 0, 2), kInf, &hit, kAllLayers, 0));
    EXPECT_STREQ(NameOf(hit.collider), "Near");
    EXPECT_NEAR(hit.distance, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.point.z, 2.5f, 1e-4f);
    EXPECT_NEAR(hit.normal.z, -1.0f, 1e-4f);
    // A box has no triangles to number, so the index stays at -1.
    EXPECT_EQ(hit.faceIndex, -1);
    // The limit of 2.4 ends just short of the face at 2.5. The hit still holds the previous
    // result, which makes the clearing visible.
    EXPECT_FALSE(GetPhysicsQuery().Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 2.4f, &hit, kAllLayers, 0));
    EXPECT_EQ(hit.collider, nullptr) << "a miss clears the hit's collider";
    EXPECT_TRUE(GetPhysicsQuery().RaycastTest(Vector3f(0, 0, -5), Vector3f(0, 0, 1), kInf, kAllLayers, 0));
}

TEST_F(PhysicsQueryTest, LayersTriggersAndCollisionFreeBodiesAreFilteredOut)
{
    Box("Layer5", Vector3f(0, 0, 2), 5);
    Box("Trigger", Vector3f(0, 0, 4), 0, true);
    BoxCollider& moving = Box("Body", Vector3f(0, 0, 6));
    Rigidbody& body = *static_cast<Rigidbody*>(
        AddComponentByType(*moving.GetGameObjectPtr(), Rigidbody::GetTypeStatic(), nullptr, nullptr));
    // Collects the names of all colliders along the ray. They are sorted because the order of the
    // hits is not part of what is tested.
    const auto names = [&](uint32_t mask, int32_t interaction)
    {
        std::vector<std::string> out;
        for (const RaycastHit& hit :
             GetPhysicsQuery().RaycastAll(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100, mask, interaction))
            out.emplace_back(NameOf(hit.collider));
        std::sort(out.begin(), out.end());
        return out;
    };
    using Names = std::vector<std::string>;
    // The global setting starts with triggers included, so all three boxes are found.
    EXPECT_EQ(names(kAllLayers, kQueryTriggerUseGlobal), (Names{"Body", "Layer5", "Trigger"}));
    EXPECT_EQ(names(~(1u << 5), kQueryTriggerUseGlobal), (Names{"Body", "Trigger"}));
    m_Manager->SetQueriesHitTriggers(false);
    EXPECT_EQ(names(kAllLayers, kQueryTriggerUseGlobal), (Names{"Body", "Layer5"}));
    // An explicit choice in the call overrides the manager's setting, here turning triggers on and
    // two lines further down turning them off.
    EXPECT_EQ(names(kAllLayers, kQueryTriggerCollide), (Names{"Body", "Layer5", "Trigger"}));
    m_Manager->SetQueriesHitTriggers(true);
    EXPECT_EQ(names(kAllLayers, kQueryTriggerIgnore), (Names{"Body", "Layer5"}));
    // With collision detection off, the body's shapes vanish from queries as well as from
    // contacts, although the collider itself stays in place.
    body.SetDetectCollisions(false);
    EXPECT_EQ(names(kAllLayers, kQueryTriggerIgnore), (Names{"Layer5"}));
}

TEST_F(PhysicsQueryTest, NonAllocQueriesStopAtTheirCapacity)
{
    for (int i = 1; i <= 5; ++i)
        Box("Row", Vector3f(0, 0, 2.0f * i));
    RaycastHit hits[2];
    EXPECT_EQ(GetPhysicsQuery().RaycastNonAlloc(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100, hits, 2, kAllLayers, 0), 2);
    // A capacity of 0 is valid and yields 0 hits, so nothing may be written to the array.
    EXPECT_EQ(GetPhysicsQuery().RaycastNonAlloc(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100, hits, 0, kAllLayers, 0), 0);
    EXPECT_EQ(GetPhysicsQuery().RaycastAll(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 100, kAllLayers, 0).size(), 5u);
    Collider* colliders[3];
    const PxSphereGeometry sphere(ClampQueryRadius(100));
    // The sphere covers all five boxes, the farthest centred at z = 10, so only the capacity
    // limits the result to 3.
    EXPECT_EQ(GetPhysicsQuery().OverlapNonAlloc(sphere, PxTransform(PxVec3(0, 0, 0)), colliders, 3, kAllLayers, 0), 3);
    EXPECT_EQ(GetPhysicsQuery().Overlap(sphere, PxTransform(PxVec3(0, 0, 0)), kAllLayers, 0).size(), 5u);
}

TEST_F(PhysicsQueryTest, DegenerateAndNonFiniteArgumentsNeverReachTheKit)
{
    Box("Box", Vector3f(0, 0, 2));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        Vector3f origin, direction;
        float distance;
    };
    // Each case spoils one argument: a direction too short to normalise, a NaN direction, a NaN or
    // infinite origin, and a NaN or negative distance. An infinite distance is not among them,
    // because it is a valid way to ask for no limit.
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 0.00001f}, 100}, {{0, 0, 0}, {0, 0, nan}, 100}, {{nan, 0, 0}, {0, 0, 1}, 100},
        {{0, 0, kInf}, {0, 0, 1}, 100},     {{0, 0, 0}, {0, 0, 1}, nan},   {{0, 0, 0}, {0, 0, 1}, -1},
    };
    for (const Case& c : cases)
    {
        RaycastHit hit;
        // A false pointer that is never followed. It shows that a rejected query clears the
        // collider too, so a caller cannot take an old hit for a new one.
        hit.collider = reinterpret_cast<Collider*>(&hit);
        EXPECT_FALSE(GetPhysicsQuery().Raycast(c.origin, c.direction, c.distance, &hit, kAllLayers, 0));
        EXPECT_EQ(hit.collider, nullptr);
        EXPECT_TRUE(GetPhysicsQuery().RaycastAll(c.origin, c.direction, c.distance, kAllLayers, 0).empty());
        EXPECT_FALSE(GetPhysicsQuery().Cast(PxSphereGeometry(0.5f), PxTransform(ToPxVec3(c.origin)), c.direction,
                                            c.distance, &hit, kAllLayers, 0));
    }
    // A length of 0.00002 is accepted while 0.00001 is refused, so the limit lies between them.
    // The null hit pointer shows that a caller may ask for the answer alone.
    EXPECT_TRUE(GetPhysicsQuery().Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 0.00002f), 100, nullptr, kAllLayers, 0));
    // The centre lies inside the box, so the NaN radius is the only reason for the answer to be
    // false.
    EXPECT_FALSE(GetPhysicsQuery().Check(PxSphereGeometry(nan), PxTransform(PxVec3(0, 0, 2)), kAllLayers, 0));
}

TEST_F(PhysicsQueryTest, CastsAndChecksMoveAndPlaceTheScriptGeometries)
{
    Box("Box", Vector3f(0, 0, 5));
    RaycastHit hit;
    // The capsule lies along x and is swept sideways along z, so only its radius shortens the way:
    // 5 - 0.5 - 0.25 = 4.25.
    const QueryCapsule capsule = MakeQueryCapsule(Vector3f(-1, 0, 0), Vector3f(1, 0, 0), 0.25f);
    ASSERT_TRUE(GetPhysicsQuery().Cast(capsule.geometry, capsule.pose, Vector3f(0, 0, 1), kInf, &hit, kAllLayers, 0))
        << "an infinite cast distance reaches the box";
    EXPECT_NEAR(hit.distance, 5 - 0.5f - 0.25f, 2e-3f);
    EXPECT_EQ(hit.u, 0.0f);
    // The box under test reaches to 4.2 + 0.5 = 4.7, past the face at 4.5. Placed at 3.8 it ends
    // at 4.3 and leaves a gap of 0.2.
    EXPECT_TRUE(
        GetPhysicsQuery().Check(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 0, 4.2f)), kAllLayers, 0));
    EXPECT_FALSE(
        GetPhysicsQuery().Check(PxBoxGeometry(0.5f, 0.5f, 0.5f), PxTransform(PxVec3(0, 0, 3.8f)), kAllLayers, 0));
}

TEST(QueryCapsule, EqualPointsMakeASphereAndTheAxisFollowsThePoints)
{
    // Equal points give no direction to normalise. The half height becomes 0, which leaves a
    // sphere of the same radius.
    const QueryCapsule point = MakeQueryCapsule(Vector3f(1, 2, 3), Vector3f(1, 2, 3), 0.5f);
    EXPECT_EQ(point.geometry.halfHeight, 0.0f);
    EXPECT_EQ(point.geometry.radius, 0.5f);
    // This is a half turn about z, a valid rotation that makes no difference to a sphere; dividing
    // by the zero length would have given NaN.
    EXPECT_EQ(point.pose.q, PxQuat(0, 0, 1, 0));
    const QueryCapsule up = MakeQueryCapsule(Vector3f(0, 0, 0), Vector3f(0, 2, 0), 0.5f);
    // The points lie 2 apart, so the half height is 1 without the round ends, and the pose sits at
    // their midpoint.
    EXPECT_EQ(up.geometry.halfHeight, 1.0f);
    EXPECT_EQ(up.pose.p, PxVec3(0, 1, 0));
    // The kit's capsule extends along its own x axis, so the rotation must turn x towards the
    // second point, here to +y.
    const PxVec3 axis = up.pose.q.rotate(PxVec3(1, 0, 0));
    EXPECT_NEAR(axis.y, 1.0f, 1e-6f);
    // Floats of this size lie up to about 1e12 apart, so the tolerance, large as it looks, allows
    // only a few steps.
    EXPECT_NEAR(ClampQueryRadius(1e30f), 9.223372e18f, 1e13f);
}

TEST_F(PhysicsQueryTest, PenetrationSeparatesTheBoxesAndClosestPointInsideIsThePoint)
{
    BoxCollider& a = Box("A", Vector3f(0, 0, 0));
    // The box stands 5 away from A, so an overlap can be found only if the poses passed as
    // arguments are used and not those of the transforms.
    BoxCollider& b = Box("B", Vector3f(5, 0, 0));
    Vector3f direction;
    float distance = 0;
    const Vector3f positionA(0.7f, 0.2f, 0), positionB(0, 0, 0);
    // The unit boxes overlap by 0.3 in x, 0.8 in y and 1 in z. The shortest way out is taken,
    // which is 0.3 along x.
    ASSERT_TRUE(ComputeColliderPenetration(a, positionA, Quaternionf::Identity(), b, positionB, Quaternionf::Identity(),
                                           direction, distance));
    EXPECT_NEAR(distance, 0.3f, 1e-3f);
    // Moved by it, A only touches B.
    Vector3f separated;
    float left = 1;
    // The extra 1e-4 moves A just past touching, so rounding cannot leave a sliver of overlap. It
    // also shows that the direction moves the first collider away from the second.
    EXPECT_FALSE(ComputeColliderPenetration(a, positionA + direction * (distance + 1e-4f), Quaternionf::Identity(), b,
                                            positionB, Quaternionf::Identity(), separated, left));

    GameObject* ball = CreateGameObject(CoreString("Ball"), kTransformOnly);
    Root(ball);
    SphereCollider& sphere =
        *static_cast<SphereCollider*>(AddComponentByType(*ball, SphereCollider::GetTypeStatic(), nullptr, nullptr));
    // A point inside the shape is its own closest point and is returned exactly, hence the
    // comparison without a tolerance.
    EXPECT_EQ(ClosestPointOfColliderShape(sphere, Vector3f(0, 0, 0), Quaternionf::Identity(), Vector3f(0.1f, 0.2f, 0)),
              Vector3f(0.1f, 0.2f, 0));
    // From 13 towards the centre at 10, the surface of the sphere with radius 0.5 is met at 10.5.
    const Vector3f outside =
        ClosestPointOfColliderShape(sphere, Vector3f(0, 10, 0), Quaternionf::Identity(), Vector3f(0, 13, 0));
    EXPECT_NEAR(outside.y, 10.5f, 1e-4f);
}
} // namespace

namespace
{
TEST_F(PhysicsQueryTest, TheModuleInterfacesRayCastNamesTheColliderAndItsBody)
{
    BoxCollider& box = Box("Box", Vector3f(0, 0, 4));
    Rigidbody& body = *static_cast<Rigidbody*>(AddComponentByType(*Box("Moving", Vector3f(3, 0, 4)).GetGameObjectPtr(),
                                                                  Rigidbody::GetTypeStatic(), nullptr, nullptr));
    PhysicsRaycastHit hit;
    // The interface fills its own hit type, which names the body besides the collider; this box
    // has none, so the body stays null.
    ASSERT_TRUE(GetPhysicsModule().Raycast(Vector3f(0, 0, 0), Vector3f(0, 0, 1), 10, kAllLayers, 0, &hit));
    EXPECT_EQ(hit.collider, &box);
    EXPECT_EQ(hit.rigidbody, nullptr);
    EXPECT_NEAR(hit.distance, 3.5f, 1e-4f);
    ASSERT_TRUE(GetPhysicsModule().Raycast(Vector3f(3, 0, 0), Vector3f(0, 0, 1), 10, kAllLayers, 0, &hit));
    EXPECT_EQ(hit.rigidbody, &body);
    dynamic_array<PhysicsRaycastHit> all(kMemTempAlloc);
    // An empty hit is put in first to show that the call appends and does not clear the caller's
    // array.
    all.push_back(PhysicsRaycastHit());
    GetPhysicsModule().RaycastAll(Vector3f(-10, 0, 4), Vector3f(1, 0, 0), 100, kAllLayers, 0, all);
    // The ray along x at z = 4 passes through both boxes, which with the earlier entry makes
    // three.
    ASSERT_EQ(all.size(), 3u) << "appended after what the array held";
    // The two hits may come in either order, so the box is looked for in both places.
    EXPECT_TRUE(GetPhysicsModule().GetHitGameObject(all[1]) == box.GetGameObjectPtr() ||
                GetPhysicsModule().GetHitGameObject(all[2]) == box.GetGameObjectPtr());
    // A hit without a collider gives null, so callers can ask for the object without testing the
    // hit first.
    EXPECT_EQ(GetPhysicsModule().GetHitGameObject(all[0]), nullptr);
}

TEST_F(PhysicsQueryTest, IgnoredPairsAreKeptOnBothSidesAndNeverTheColliderItself)
{
    BoxCollider& a = Box("A", Vector3f(0, 0, 0));
    BoxCollider& b = Box("B", Vector3f(0, 0, 3));
    // A collider never meets itself, so the request is dropped and leaves no entry behind.
    IgnoreCollision(a, a, true);
    EXPECT_FALSE(a.IgnoresCollider(a));
    IgnoreCollision(a, b, true);
    EXPECT_TRUE(a.IgnoresCollider(b));
    EXPECT_TRUE(b.IgnoresCollider(a));
    // The pair is given in the opposite order here, yet both sides forget each other. An entry
    // left on one side would make the answer depend on which collider is asked.
    IgnoreCollision(b, a, false);
    EXPECT_FALSE(a.IgnoresCollider(b));
    EXPECT_FALSE(b.IgnoresCollider(a));
}
} // namespace

namespace
{
TEST_F(PhysicsQueryTest, ABodysSweepSkipsItsOwnShapesAndReportsStartOverlapsWithoutAPoint)
{
    BoxCollider& moving = Box("Moving", Vector3f(0, 0, 0));
    Rigidbody& body = *static_cast<Rigidbody*>(
        AddComponentByType(*moving.GetGameObjectPtr(), Rigidbody::GetTypeStatic(), nullptr, nullptr));
    Box("Wall", Vector3f(0, 0, 4));
    RaycastHit hit;
    // The sweep starts where the body's own box is, so its shapes must be skipped or they would be
    // hit at once. The face at 0.5 travels to the wall's face at 3.5, a distance of 3 although the
    // direction has length 2.
    ASSERT_TRUE(GetPhysicsQuery().SweepRigidbody(body, Vector3f(0, 0, 2), kInf, 0, &hit));
    EXPECT_STREQ(NameOf(hit.collider), "Wall");
    EXPECT_NEAR(hit.distance, 3.0f, 2e-3f);
    // A zero direction cannot be normalised, so the sweep is refused, and the wall from the
    // earlier hit is cleared.
    EXPECT_FALSE(GetPhysicsQuery().SweepRigidbody(body, Vector3f(0, 0, 0), kInf, 0, &hit)) << "no direction";
    EXPECT_EQ(hit.collider, nullptr);
    EXPECT_FALSE(GetPhysicsQuery().SweepRigidbody(body, Vector3f(0, 0, -1), kInf, 0, &hit)) << "nothing behind";

    // Half overlaps the moving box from the start, which the sweep must report and not leave out.
    Box("Inside", Vector3f(0.5f, 0, 0));
    const dynamic_array<RaycastHit>& all = GetPhysicsQuery().SweepRigidbodyAll(body, Vector3f(0, 0, 1), 10, 0);
    // "Inside" and "Wall" are found; the body's own box is not counted.
    ASSERT_EQ(all.size(), 2u);
    for (const RaycastHit& each : all)
        if (std::string(NameOf(each.collider)) == "Inside")
        {
            // The shapes already overlap, so there is no distance to travel and no first point of
            // contact. The point is therefore left at zero and must not be read as a place in the
            // world.
            EXPECT_EQ(each.distance, 0.0f);
            EXPECT_EQ(each.point, Vector3f(0, 0, 0));
        }
}
} // namespace
