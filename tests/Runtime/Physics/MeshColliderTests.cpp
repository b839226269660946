// Mesh colliders over the real kit: the refusals (concave on a
// non-kinematic body, concave triggers), shared and cooked kit meshes under
// uniform, skewed and mirrored scales, the skin width's clamp and the
// recooks it causes, the extraction errors, and baked bytes read back.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include "Kits/PhysX/include/PxCooking.h"
#include "Runtime/GfxDevice/DynamicGeometryBuffer.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/ColliderDescription.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/MeshCooking.h"
#include "Runtime/Physics/PhysicsQuery.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PhysicsWiring.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace orvexpx;
using namespace physicstest;

namespace
{
// Each test builds meshes and game objects through the fixture's helpers, then reads the result
// back from three sides: the collider's own state, the kit shape behind it, and rays cast into the
// scene. A collider either shares the kit mesh its Mesh holds or cooks one of its own, and much of
// the checking tells the two apart by comparing kit pointers and reference counts. Log captures
// cover the refusals. The lower-level cooking functions are also called directly, without a
// collider, and two tests run a second thread against the main one.
constexpr uint32_t kAllLayers = 0xFFFFFFFFu;
// The list of component names ends at the nullptr, so a name added here has to go before it.
const char* const kTransformOnly[] = {"Transform", nullptr};

// Brings up the physics wiring and a manager around every test and supplies the small meshes and
// objects. Meshes come from Make and objects are passed to Root, which ties both to the base
// fixture.
class MeshColliderTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        // The base fixture comes first, then the wiring, then the manager; the tests rely on all
        // three being up before they add a collider.
        PhysicsFixture::SetUp();
        InstallPhysicsWiring();
        m_Manager = &MakeManager();
    }
    void TearDown() override
    {
        // Runs before the wiring is taken down, the reverse of SetUp, so the base fixture cleans
        // up while the wiring is still installed. A test that uninstalls the wiring itself has to
        // install it again before it ends.
        PhysicsFixture::TearDown();
        UninstallPhysicsWiring();
    }

    // A floor quad 10 x 10 at y = 0, facing up.
    Mesh& Floor()
    {
        Mesh& mesh = Make<Mesh>();
        mesh.SetName("Floor");
        const Vector3f corners[4] = {Vector3f(-5, 0, -5), Vector3f(5, 0, -5), Vector3f(5, 0, 5), Vector3f(-5, 0, 5)};
        mesh.SetVertices(corners, 4);
        // The order 0, 2, 1 is what makes the quad face up: the edges from corner 0 are (10, 0,
        // 10) and (10, 0, 0), and their cross product points along +y. Swapping two indices would
        // turn the face over, and the tests that look at the hit normal depend on it.
        const int32_t indices[6] = {0, 2, 1, 0, 3, 2};
        mesh.SetIndicesForSubMesh(indices, 6, -1, kPrimitiveTriangles, true);
        return mesh;
    }
    // A unit cube (corners at +-0.5) as 12 triangles.
    Mesh& Cube()
    {
        Mesh& mesh = Make<Mesh>();
        mesh.SetName("Cube");
        Vector3f corners[8];
        // The bits of i choose the signs: bit 0 is x, bit 1 is y and bit 2 is z. Corner 5 (binary
        // 101) is therefore (0.5, -0.5, 0.5), and corners 2, 3, 6 and 7 make up the top face.
        for (int i = 0; i < 8; ++i)
            corners[i] = Vector3f(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
        mesh.SetVertices(corners, 8);
        const int32_t indices[36] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                     2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
        mesh.SetIndicesForSubMesh(indices, 36, -1, kPrimitiveTriangles, true);
        return mesh;
    }

    // Makes a rooted object with nothing but a Transform and places it before the caller adds a
    // collider or body, so these are created at the final position.
    GameObject& Object(const char* name, const Vector3f& position = Vector3f(0, 0, 0))
    {
        GameObject* gameObject = CreateGameObject(CoreString(name), kTransformOnly);
        Root(gameObject);
        TransformOf(*gameObject).SetPosition(position);
        return *gameObject;
    }
    // Dereferences the result without a check, so it is only for objects that have a Transform.
    static Transform& TransformOf(GameObject& gameObject)
    {
        return *static_cast<Transform*>(gameObject.QueryTransform());
    }
    // Adds the collider with no mesh, sets the convex flag and only then hands over the mesh, so
    // the flag is already settled when the mesh arrives. Scale and parent should be set on the
    // object beforehand if the first shape is to reflect them.
    MeshCollider& Collider(GameObject& gameObject, Mesh* mesh, bool convex = false)
    {
        MeshCollider& collider = *static_cast<MeshCollider*>(
            AddComponentByType(gameObject, MeshCollider::GetTypeStatic(), nullptr, nullptr));
        collider.SetConvex(convex);
        collider.SetSharedMesh(mesh);
        return collider;
    }
    Rigidbody& Body(GameObject& gameObject)
    {
        return *static_cast<Rigidbody*>(AddComponentByType(gameObject, Rigidbody::GetTypeStatic(), nullptr, nullptr));
    }
    // Casts straight down for at most 100 units against all layers. The hit distance equals the
    // start height minus the surface height, which is how the expected distances in these tests
    // are worked out.
    static bool RayDown(const Vector3f& from, RaycastHit& hit)
    {
        return GetPhysicsQuery().Raycast(from, Vector3f(0, -1, 0), 100, &hit, kAllLayers, 0);
    }

    // Set anew in SetUp; tests use it to step the simulation.
    PhysicsManager* m_Manager = nullptr;
};

TEST_F(MeshColliderTest, AConcaveColliderOnAMovingBodyIsRefusedUntilTheBodyIsKinematic)
{
    Mesh& floor = Floor();
    GameObject& platform = Object("Platform");
    // The body has to exist before the collider is added, since the refusal depends on finding a
    // non-kinematic body at that moment. The log capture also starts before the collider, so that
    // a message logged too early would be counted.
    Rigidbody& body = Body(platform);
    LogCapture log;
    MeshCollider& collider = Collider(platform, &floor);
    EXPECT_EQ(collider.GetShape(), nullptr);
    EXPECT_STREQ(collider.GetRefusal(), MeshCollider::kNonKinematicMessage);
    EXPECT_EQ(log.Count("no longer supported"), 0) << "queued, not logged at once";
    m_Manager->Simulate(0.02f);
    // The second step shows that the queued message is reported once and not again on each step.
    m_Manager->Simulate(0.02f);
    EXPECT_EQ(log.Count(MeshCollider::kNonKinematicMessage), 1);
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Logs()[0].type, kLogTypeError);
    // Changing the body alone is enough to bring the shape back; the mesh is not assigned again.
    // The collider has to follow the body's kinematic flag in both directions.
    body.SetIsKinematic(true);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_EQ(collider.GetRefusal(), nullptr);
    body.SetIsKinematic(false);
    EXPECT_EQ(collider.GetShape(), nullptr) << "refused again when the body moves by itself";
}

TEST_F(MeshColliderTest, ConcaveCollidersAreNeverTriggers)
{
    Mesh& floor = Floor();
    GameObject& ground = Object("Ground");
    MeshCollider& concave = Collider(ground, &floor);
    LogCapture log;
    // The request is dropped and the flag stays false, with an error message in the log as the
    // only other effect.
    concave.SetIsTrigger(true);
    EXPECT_FALSE(concave.GetIsTrigger());
    EXPECT_EQ(log.Count("Triggers on concave MeshColliders are not supported"), 1);
    Mesh& cube = Cube();
    GameObject& box = Object("Box", Vector3f(0, 3, 0));
    MeshCollider& convex = Collider(box, &cube, true);
    convex.SetIsTrigger(true);
    // The same rule from the other side: a convex trigger may not become concave. The collider
    // keeps both flags as they were, and the message count goes from 1 to 2.
    convex.SetConvex(false);
    EXPECT_TRUE(convex.GetConvex());
    EXPECT_TRUE(convex.GetIsTrigger());
    EXPECT_EQ(log.Count("Triggers on concave MeshColliders are not supported"), 2);
}

TEST_F(MeshColliderTest, UniformScaleSharesTheMeshsKitMeshAndSkewedScaleNeedsAReadableMesh)
{
    Mesh& floor = Floor();
    // An unreadable mesh is enough for the uniform case because the collider takes the kit mesh
    // the Mesh already provides and puts the scale in the shape's geometry.
    floor.SetIsReadable(false);
    GameObject& ground = Object("Ground");
    TransformOf(ground).SetLocalScale(Vector3f(2, 2, 2));
    MeshCollider& collider = Collider(ground, &floor);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_TRUE(collider.UsesSharedMesh());
    PxTriangleMeshGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getTriangleMeshGeometry(geometry));
    // Handle equality is the proof of sharing: the shape points at the very kit mesh the Mesh
    // holds, not at an equal copy.
    EXPECT_EQ(KitMeshHandle(geometry.triangleMesh), floor.GetCollisionData().triangleMesh);
    EXPECT_FLOAT_EQ(geometry.scale.scale.x, 2.0f);
    RaycastHit hit;
    // At scale 2 the floor reaches from -10 to 10, so a ray at (9, 9) hits. The unscaled floor
    // ends at 5 and the ray would miss.
    ASSERT_TRUE(RayDown(Vector3f(9, 5, 9), hit)) << "the scale reaches the shared mesh";
    EXPECT_NEAR(hit.distance, 5.0f, 1e-4f);

    // A non-uniform scale under a rotated parent skews the child.
    GameObject& parent = Object("Parent");
    TransformOf(parent).SetLocalScale(Vector3f(1, 3, 1));
    GameObject& child = Object("Child");
    TransformOf(child).SetParent(&TransformOf(parent));
    // A rotation of 45 degrees about z: the sine and cosine of 22.5 degrees are 0.3827 and 0.9239.
    // Together with the parent's y scale of 3 it shears the child, which a scale along axes cannot
    // express, so the vertices themselves have to be transformed and must be readable.
    TransformOf(child).SetLocalRotation(Quaternionf(0.0f, 0.0f, 0.38268343f, 0.92387953f));
    LogCapture log;
    MeshCollider& skewed = Collider(child, &floor);
    EXPECT_EQ(skewed.GetShape(), nullptr);
    EXPECT_EQ(log.Count("requires the mesh to be marked as readable"), 1);
    floor.SetIsReadable(true);
    // Making the mesh readable is followed by detaching it and assigning it again, which gives the
    // collider a fresh attempt at the shape. This time it cooks a skewed mesh of its own.
    skewed.SetSharedMesh(nullptr);
    skewed.SetSharedMesh(&floor);
    ASSERT_NE(skewed.GetShape(), nullptr);
    EXPECT_FALSE(skewed.UsesSharedMesh());
}

TEST_F(MeshColliderTest, AZeroScaleAxisKeepsTheShapeWithAWarning)
{
    Mesh& floor = Floor();
    GameObject& ground = Object("Ground");
    MeshCollider& collider = Collider(ground, &floor);
    // Kept to compare later: the shape must be the same object after the refused scale, not one
    // rebuilt with equal contents.
    PxShape* shape = collider.GetShape();
    ASSERT_NE(shape, nullptr);
    LogCapture log;
    TransformOf(ground).SetLocalScale(Vector3f(0, 1, 1)); // the floor loses its area
    EXPECT_EQ(collider.GetShape(), shape);
    EXPECT_EQ(log.Count("Setting scale failed, ignoring request. Please check all scaling axes are non-zero."), 1);
    ASSERT_EQ(log.Logs().size(), 1u) << "nothing from the kit";
    EXPECT_EQ(log.Logs()[0].type, kLogTypeWarning);
    PxTriangleMeshGeometry geometry;
    ASSERT_TRUE(shape->getTriangleMeshGeometry(geometry));
    // The geometry still has the last valid scale of 1, so the Transform and the shape disagree on
    // x until a usable scale is set.
    EXPECT_FLOAT_EQ(geometry.scale.scale.x, 1.0f);
}

TEST_F(MeshColliderTest, AMirroredBakedFloorStillFacesUp)
{
    Mesh& floor = Floor();
    GameObject& ground = Object("Ground");
    // Mirroring along one axis reverses the winding of every triangle. When the scale is baked
    // into the vertices the index order has to be turned round as well, or the floor would face
    // down; the normal check below guards this.
    TransformOf(ground).SetLocalScale(Vector3f(-2, 1, 1));
    MeshCollider& collider = Collider(ground, &floor);
    ASSERT_NE(collider.GetShape(), nullptr);
    EXPECT_FALSE(collider.UsesSharedMesh()) << "a negative non-uniform scale is baked";
    RaycastHit hit;
    // x = 8 lies inside the scaled floor, which spans -10 to 10, but outside the original 5, so a
    // hit also proves that the factor of 2 was applied.
    ASSERT_TRUE(RayDown(Vector3f(8, 4, 1), hit));
    EXPECT_NEAR(hit.distance, 4.0f, 1e-4f);
    EXPECT_NEAR(hit.normal.y, 1.0f, 1e-4f);
}

TEST_F(MeshColliderTest, SkinWidthClampsAndRecooksOnlyAnInflatedHull)
{
    Mesh& cube = Cube();
    GameObject& box = Object("Box");
    MeshCollider& collider = Collider(box, &cube, true);
    // Zero and negative widths become the smallest stored value, about 1e-20, infinity becomes the
    // largest finite float, and ordinary values pass unchanged. The comparison is exact, so the
    // stored limits must match to the last bit.
    struct Case
    {
        float given, stored;
    } cases[] = {{0.0f, 1.00000005e-20f},
                 {-1.0f, 1.00000005e-20f},
                 {std::numeric_limits<float>::infinity(), 3.40282326e38f},
                 {0.05f, 0.05f}};
    for (const Case& c : cases)
    {
        collider.SetSkinWidth(c.given);
        EXPECT_EQ(collider.GetSkinWidth(), c.stored) << c.given;
    }
    // Fetches the hull from the current shape on each call. The shape is asked for again because a
    // recook may replace it, and a pointer kept from earlier would not show that.
    const auto hullOf = [&]()
    {
        PxConvexMeshGeometry hull;
        EXPECT_TRUE(collider.GetShape()->getConvexMeshGeometry(hull));
        return hull.convexMesh;
    };
    const PxConvexMesh* plain = hullOf();
    collider.SetSkinWidth(0.1f);
    EXPECT_EQ(hullOf(), plain) << "without inflation the skin width changes nothing";
    // Turning inflation on must cook another hull with the width set before it, so the order of
    // the two setters does not matter.
    collider.SetInflateMesh(true);
    const PxConvexMesh* inflated = hullOf();
    EXPECT_NE(inflated, plain);
    EXPECT_FLOAT_EQ(inflated->getMargin(), 0.1f);
    collider.SetSkinWidth(0.2f);
    EXPECT_FLOAT_EQ(hullOf()->getMargin(), 0.2f);
    RaycastHit hit;
    ASSERT_TRUE(RayDown(Vector3f(0, 3, 0), hit));
    // The top lies at 0.5 + 0.2 = 0.7, so a ray from height 3 travels 2.3. The tolerance is wider
    // than elsewhere because the inflated surface is computed by the cooker.
    EXPECT_NEAR(hit.distance, 3.0f - 0.5f - 0.2f, 1e-2f) << "the inflated hull's top";
}

TEST_F(MeshColliderTest, ExtractionRefusesWhatTheKitMustNotSee)
{
    // The three arrays are reused by all calls in this test, so the sizes checked at the end also
    // show that the successful extraction leaves nothing over from earlier ones.
    dynamic_array<Vector3f> vertices(kMemTempAlloc);
    dynamic_array<uint16_t> indices(kMemTempAlloc), remap(kMemTempAlloc);
    LogCapture log;

    Mesh& quads = Make<Mesh>();
    quads.SetName("Quads");
    const Vector3f corners[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(1, 0, 1), Vector3f(0, 0, 1)};
    quads.SetVertices(corners, 4);
    const int32_t quad[4] = {0, 1, 2, 3};
    quads.SetIndicesForSubMesh(quad, 4, -1, kPrimitiveQuads, true);
    EXPECT_FALSE(ExtractCollisionData(quads, vertices, indices, remap));
    ASSERT_EQ(log.Logs().size(), 1u);
    EXPECT_EQ(log.Count("Failed to extract collision data: Submesh 0 uses unsupported primitive type \"Quads\". "
                        "Please use either \"TriangleStrip\" or \"Triangles\". Please make sure you have unchecked "
                        "\"Keep Quads\" on your model's Import Settings. Mesh asset path \"\" Mesh name \"Quads\""),
              1);

    Mesh& bad = Floor();
    // Only the y of vertex 2 is NaN, so the message must name index 2; a check of x alone would
    // miss it.
    const Vector3f broken[4] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0),
                                Vector3f(1, std::numeric_limits<float>::quiet_NaN(), 1), Vector3f(0, 0, 1)};
    bad.SetVertices(broken, 4);
    EXPECT_FALSE(ExtractCollisionData(bad, vertices, indices, remap));
    EXPECT_EQ(log.Count("vertex at index 2 contains a non-finite value"), 1);

    // Loaded data may carry an index past the vertices.
    Mesh& outside = Floor();
    // The index is written straight into the buffer as a 16-bit value, past the checks of the
    // normal setter. Entry 4 was 3 and becomes 4, one more than the last valid index of a
    // four-vertex mesh.
    reinterpret_cast<uint16_t*>(outside.GetSharedMeshData().m_IndexBuffer.data())[4] = 4;
    EXPECT_FALSE(ExtractCollisionData(outside, vertices, indices, remap));
    EXPECT_EQ(log.Count("is not below the vertex count 4"), 1);

    // Strips become lists; equal positions are welded.
    Mesh& strip = Make<Mesh>();
    // Corners 1 and 4 share the position (1, 0, 0). The strip uses 4 and never 1, so the result
    // also shows that welding goes by position.
    const Vector3f stripCorners[5] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 0, 1), Vector3f(1, 0, 1),
                                      Vector3f(1, 0, 0)};
    strip.SetVertices(stripCorners, 5);
    const int32_t stripIndices[4] = {0, 4, 2, 3};
    strip.SetIndicesForSubMesh(stripIndices, 4, -1, kPrimitiveTriangleStrip, true);
    ASSERT_TRUE(ExtractCollisionData(strip, vertices, indices, remap));
    EXPECT_EQ(vertices.size(), 4u);
    // A strip of n indices gives n - 2 triangles: 4 indices make 2 triangles, hence 6 list
    // indices. The 5 vertices shrink to 4, and remap sends old vertices 1 and 4 to the same new
    // one.
    EXPECT_EQ(indices.size(), 6u);
    EXPECT_EQ(remap[4], remap[1]);
}

TEST_F(MeshColliderTest, BakedBytesReadBackIntoTheSameMesh)
{
    Mesh& cube = Cube();
    for (bool convex : {false, true})
    {
        // Declared inside the loop, so each kind starts with an empty buffer.
        dynamic_array<uint8_t> bytes(kMemTempAlloc);
        ASSERT_TRUE(BakeCollisionMesh(cube, convex, false, true, bytes));
        ASSERT_GT(bytes.size(), 8u);
        // The baked data opens with an eight-character tag. Changing the tag makes this check
        // fail, and data baked earlier would no longer carry the expected one.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes.data()), 8), "ORVXPXC1");
        void* readBack = CreateCookedMesh(convex, bytes.data(), bytes.size());
        // The reference for comparison: cooked directly from the same cube with an identity matrix
        // and no inflation.
        void* fresh = CreateCollisionMesh(cube, convex, false, Matrix4x4f(), 0, 0.0f);
        ASSERT_NE(readBack, nullptr);
        ASSERT_NE(fresh, nullptr);
        EXPECT_EQ(CreateCookedMesh(!convex, bytes.data(), bytes.size()), nullptr) << "the other kind is refused";
        EXPECT_EQ(CreateCookedMesh(convex, bytes.data(), bytes.size() - 1), nullptr) << "cut bytes are refused";
        // Both on shapes side by side: the same rays give the same hits.
        PxRigidStatic* actors[2];
        void* meshes[2] = {readBack, fresh};
        for (int k = 0; k < 2; ++k)
        {
            // The actors stand at x = 0 and x = 10, far enough apart for each ray to meet only its
            // own unit cube.
            actors[k] = GetPhysicsSDK()->createRigidStatic(PxTransform(PxVec3(k * 10.0f, 0, 0)));
            if (convex)
                actors[k]->createShape(PxConvexMeshGeometry(ConvexMeshOf(meshes[k])), *GetDefaultPhysicsMaterial());
            else
                actors[k]->createShape(PxTriangleMeshGeometry(TriangleMeshOf(meshes[k])), *GetDefaultPhysicsMaterial());
            GetPhysicsScene()->addActor(*actors[k]);
            // The shape holds its own reference to the kit mesh, so the one from creation can be
            // given back here. Released any earlier, before createShape, the mesh could be gone.
            ReleaseKitMesh(meshes[k]);
        }
        // On the top face the triangles 2, 6, 3 and 3, 6, 7 meet along x + z = 0. With z = 0.1 the
        // sums are -0.2, 0.1 and 0.31, so both triangles are hit and no ray lands on the shared
        // edge, where the face index would be ambiguous.
        for (float x : {-0.3f, 0.0f, 0.21f})
        {
            RaycastHit a, b;
            ASSERT_TRUE(RayDown(Vector3f(x, 4, 0.1f), a));
            ASSERT_TRUE(RayDown(Vector3f(x + 10, 4, 0.1f), b));
            EXPECT_FLOAT_EQ(a.distance, b.distance);
            EXPECT_EQ(a.faceIndex, b.faceIndex);
        }
        // Both actors leave the scene before the next pass, which places its own at the same two
        // positions.
        actors[0]->release();
        actors[1]->release();
    }
    dynamic_array<uint8_t> foreign(kMemTempAlloc);
    for (int i = 0; i < 64; ++i)
        foreign.push_back(uint8_t(i * 7));
    EXPECT_EQ(CreateCookedMesh(false, foreign.data(), foreign.size()), nullptr);
}

TEST_F(MeshColliderTest, CooksOnTwoThreadsKeepTheirOwnSkinWidths)
{
    // The loading thread cooks while the main thread does: each inflated
    // hull has the skin width it asked for and the parameters end as before.
    Mesh* cubes[2] = {&Cube(), &Cube()};
    const float skins[2] = {0.1f, 0.3f};
    const float before = GetPhysicsCooking()->getParams().skinWidth;
    // One counter per thread, so neither needs a lock. They are read only after the join.
    int wrong[2] = {0, 0};
    auto cook = [&](int k)
    {
        for (int i = 0; i < 300; ++i)
        {
            void* hull = CreateCollisionMesh(*cubes[k], true, true, Matrix4x4f(), 0, skins[k]);
            // The null test comes first so that getMargin is not called on a failed cook. The
            // margin is compared exactly: if one thread's width leaked into the other's cook, 0.1
            // would show up as 0.3 or the reverse.
            if (hull == nullptr || ConvexMeshOf(hull)->getMargin() != skins[k])
                ++wrong[k];
            ReleaseKitMesh(hull);
        }
    };
    // The main thread runs the same lambda as thread 0, so the cooks overlap. The join has to come
    // before the locals captured by reference go out of scope.
    std::thread loading(cook, 1);
    cook(0);
    loading.join();
    EXPECT_EQ(wrong[0], 0);
    EXPECT_EQ(wrong[1], 0);
    EXPECT_EQ(GetPhysicsCooking()->getParams().skinWidth, before);
}

TEST_F(MeshColliderTest, TheLoadingThreadsSharedMeshesMeetTheMainThreadsUnderALock)
{
    // The loading thread's awake cooks the shared meshes the usage flags ask
    // for while the main thread hands them back (as the module's shut-down
    // does) and asks for them again: each handle is made and released by one
    // thread at a time, so none is lost or released twice.
    Mesh& cube = Cube();
    // The flags request both kinds, so each awake on the loading thread has a convex and a
    // triangle mesh to provide.
    cube.SetMeshUsageFlags(kMeshUsageBakeConvexCollision | kMeshUsageBakeTriangleCollision);
    std::thread loading(
        [&]
        {
            for (int i = 0; i < 200; ++i)
                cube.AwakeAfterLoadOnLoadingThread();
        });
    int missing = 0;
    for (int i = 0; i < 200; ++i)
    {
        // Only this thread releases, so nothing can take a mesh away between here and the two
        // getters. Each getter must therefore return a mesh, whether it cooks one itself or finds
        // the loading thread's.
        cube.ReleaseCollisionMeshes();
        missing += cube.GetConvexCollisionMesh() == nullptr ? 1 : 0;
        missing += cube.GetTriangleCollisionMesh() == nullptr ? 1 : 0;
    }
    loading.join();
    EXPECT_EQ(missing, 0);
    void* hull = cube.GetConvexCollisionMesh();
    void* triangles = cube.GetTriangleCollisionMesh();
    ASSERT_NE(hull, nullptr);
    ASSERT_NE(triangles, nullptr);
    // No collider uses the cube, so a count of exactly 1 is expected. A higher count would mean a
    // reference taken and never returned.
    EXPECT_EQ(ConvexMeshOf(hull)->getReferenceCount(), 1u) << "the Mesh's alone";
    EXPECT_EQ(TriangleMeshOf(triangles)->getReferenceCount(), 1u) << "the Mesh's alone";
}

TEST_F(MeshColliderTest, AChangedMeshIsCookedByEachColliderAndADeletedOneLeavesNoShape)
{
    Mesh& floor = Floor();
    GameObject& ground = Object("Ground");
    MeshCollider& collider = Collider(ground, &floor);
    ASSERT_TRUE(collider.UsesSharedMesh());
    const Vector3f raised[4] = {Vector3f(-5, 1, -5), Vector3f(5, 1, -5), Vector3f(5, 1, 5), Vector3f(-5, 1, 5)};
    floor.SetVertices(raised, 4);
    // Changing the vertices only marks the collider's mesh as modified; the next assignment, even
    // of the same Mesh, is what brings the new vertices into the shape.
    EXPECT_TRUE(collider.IsMeshModified());
    collider.SetSharedMesh(&floor);
    ASSERT_NE(collider.GetShape(), nullptr);
    RaycastHit hit;
    // The floor now lies at y = 1, so the distance from 4 is 3. The old floor would give 4.
    ASSERT_TRUE(RayDown(Vector3f(0, 4, 0), hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f) << "the new vertices are in the shape";
    // The Mesh's shared kit mesh is stale now and stays as it was: each
    // collider cooks a mesh of its own from the current vertices.
    EXPECT_FALSE(collider.UsesSharedMesh());
    EXPECT_TRUE(floor.GetCollisionData().needsRebuild);
    // Placed at x = 20, this floor covers 15 to 25 and stays clear of the first, so the ray at 20
    // can only hit the second collider.
    MeshCollider& second = Collider(Object("Second", Vector3f(20, 0, 0)), &floor);
    EXPECT_FALSE(second.UsesSharedMesh());
    PxTriangleMeshGeometry a, b;
    ASSERT_TRUE(collider.GetShape()->getTriangleMeshGeometry(a));
    ASSERT_TRUE(second.GetShape()->getTriangleMeshGeometry(b));
    EXPECT_NE(a.triangleMesh, b.triangleMesh);
    EXPECT_NE(KitMeshHandle(a.triangleMesh), floor.GetCollisionData().triangleMesh);
    ASSERT_TRUE(RayDown(Vector3f(20, 4, 0), hit));
    EXPECT_NEAR(hit.distance, 3.0f, 1e-4f) << "the second collider has the new vertices too";

    // A mesh marked dynamic before it had shared meshes is not stale: its
    // colliders share.
    Mesh& cube = Cube();
    cube.MarkDynamic();
    MeshCollider& onCube = Collider(Object("OnCube", Vector3f(40, 0, 0)), &cube);
    EXPECT_TRUE(onCube.UsesSharedMesh());
    DestroyObjectHighLevel(&floor, true);
    // The floor was destroyed by hand, so its pointer is taken out of the fixture's list, which
    // would otherwise still name a deleted object.
    m_Objects.erase(std::find(m_Objects.begin(), m_Objects.end(), &floor));
    EXPECT_EQ(collider.GetShape(), nullptr);
}

TEST_F(MeshColliderTest, KitMeshesThatMeshesHoldAreFreedWhenTheModuleGoes)
{
    Mesh& floor = Floor();
    MeshCollider& collider = Collider(Object("Ground"), &floor);
    PxTriangleMeshGeometry geometry;
    ASSERT_TRUE(collider.GetShape()->getTriangleMeshGeometry(geometry));
    EXPECT_EQ(geometry.triangleMesh->getReferenceCount(), 2u) << "the Mesh's and the shape's";
    // This cube has a hull but no collider, so the Mesh is its only holder. The loop further down
    // covers this case by finding all meshes, as no reference to the cube is kept.
    ASSERT_NE(Cube().GetConvexCollisionMesh(), nullptr);
    UninstallPhysicsWiring();
    EXPECT_EQ(floor.GetCollisionData().triangleMesh, nullptr);
    // The pointer may still be read here because the shape's reference keeps the kit mesh alive:
    // the count drops from 2 to 1, not to 0.
    EXPECT_EQ(geometry.triangleMesh->getReferenceCount(), 1u) << "the Mesh's went back to the kit";
    dynamic_array<::Object*> meshes(kMemTempAlloc);
    ::Object::FindObjectsOfType(Mesh::GetTypeStatic(), meshes);
    for (::Object* mesh : meshes)
        EXPECT_EQ(static_cast<Mesh*>(mesh)->GetCollisionData().convexMesh, nullptr);
    // TearDown uninstalls the wiring once more, so it is put back first.
    InstallPhysicsWiring();
}

TEST_F(MeshColliderTest, ColliderQueriesTakeMeshes)
{
    Mesh& floor = Floor();
    GameObject& ground = Object("Ground", Vector3f(0, 1, 0));
    TransformOf(ground).SetLocalScale(Vector3f(2, 3, 4));
    MeshCollider& collider = Collider(ground, &floor);
    RaycastHit hit;
    // Scaled by (2, 3, 4) and raised by 1, the floor covers x up to 10 and z up to 20 at y = 1.
    // The ray from (9, 3, 19) is just inside both and travels 2. The infinite length must be
    // accepted as well.
    ASSERT_TRUE(
        RaycastCollider(collider, Vector3f(9, 3, 19), Vector3f(0, -1, 0), std::numeric_limits<float>::infinity(), hit));
    EXPECT_NEAR(hit.distance, 2.0f, 1e-4f);
    EXPECT_GE(hit.faceIndex, 0);
    LogCapture log;
    const Vector3f point(3, 7, 1);
    const Vector3f closest = ClosestPointOfColliderShape(collider, Vector3f(0, 1, 0), Quaternionf::Identity(), point);
    // For a concave mesh the query hands back the point it was given and logs a message, so a
    // caller cannot tell from the result alone that no closest point was found.
    EXPECT_EQ(closest, point);
    EXPECT_EQ(log.Count("Physics.ClosestPoint can only be used with a BoxCollider, SphereCollider, CapsuleCollider "
                        "and a convex MeshCollider."),
              1);
    ColliderPrimitiveDesc desc;
    ASSERT_TRUE(DescribeColliderPrimitive(&collider, desc));
    EXPECT_EQ(desc.kind, kColliderPrimitiveMesh);
    EXPECT_EQ(desc.mesh, &floor);
    // For a mesh the description's size field carries the object's scale, not the extents of the
    // mesh.
    EXPECT_EQ(desc.size, Vector3f(2, 3, 4));
}

TEST_F(MeshColliderTest, AddedBesideAMeshFilterItTakesTheFiltersMesh)
{
    Mesh& floor = Floor();
    const char* components[] = {"Transform", "MeshFilter", nullptr};
    GameObject& ground = Root(CreateGameObject(CoreString("Ground"), components));
    // The filter must have its mesh before the collider is added, because the collider picks the
    // mesh up when it is created.
    static_cast<MeshFilter*>(ground.QueryComponentByType(MeshFilter::GetTypeStatic()))->SetMesh(&floor);
    MeshCollider& collider =
        *static_cast<MeshCollider*>(AddComponentByType(ground, MeshCollider::GetTypeStatic(), nullptr, nullptr));
    EXPECT_EQ(collider.GetSharedMesh().Resolve(), &floor);
    ASSERT_NE(collider.GetShape(), nullptr);
    // The default width for a collider on which nobody has set one.
    EXPECT_FLOAT_EQ(collider.GetSkinWidth(), 0.01f);
}

TEST_F(MeshColliderTest, AConvexBodyFallsOntoAConcaveFloor)
{
    Mesh& floor = Floor();
    // The ground has no Rigidbody, which is what allows its concave mesh; the falling box has one
    // and so must be convex.
    Collider(Object("Ground"), &floor);
    Mesh& cube = Cube();
    GameObject& box = Object("Box", Vector3f(0, 2, 0));
    Collider(box, &cube, true);
    Body(box);
    for (int i = 0; i < 150; ++i)
        m_Manager->Simulate(0.02f);
    // After 150 steps of 0.02, or 3 seconds, the cube should rest with its centre half an edge
    // above the floor. The tolerance leaves room for contact offsets; a box that fell through
    // would be far below.
    EXPECT_NEAR(TransformOf(box).GetPosition().y, 0.5f, 0.06f);
}
} // namespace
