// The kit's collision meshes over the real library: cooking and the cooked
// form read back, the hull's vertex limit, winding flips, ray and sweep hits
// on triangle-mesh shapes, bodies resting on a mesh floor, and refused bytes.

#include "Kits/PhysX/include/PxCooking.h"
#include "Kits/PhysX/include/PxQuery.h"
#include "PhysXTestSupport.h"

#include <cmath>

namespace physxtest
{
namespace
{
using Bytes = PxMemoryStream;

// A floor quad of two triangles (y = 0, facing up) and a wall quad facing -x
// at x = 2: four source triangles.
const PxVec3 kLevel[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}, {2, 0, -5}, {2, 0, 5}, {2, 3, 5}, {2, 3, -5}};
const PxU16 kLevelTriangles[] = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7};

class PhysXMeshes : public PhysXFixture
{
public:
    void SetUp() override
    {
        PhysXFixture::SetUp();
        cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
        ASSERT_NE(cooking, nullptr);
    }
    void TearDown() override
    {
        cooking->release();
        PhysXFixture::TearDown();
    }

    PxTriangleMesh* Cook(const PxVec3* points, PxU32 count, const PxU16* triangles, PxU32 triangleCount,
                         PxU16 flags = 0)
    {
        PxTriangleMeshDesc desc;
        desc.points = {count, sizeof(PxVec3), points};
        desc.triangles = {triangleCount, 6, triangles};
        desc.flags = PxU16(PxMeshFlag::e16_BIT_INDICES | flags);
        Bytes bytes;
        if (!cooking->cookTriangleMesh(desc, bytes))
            return nullptr;
        return PxCreateTriangleMesh(*physics, bytes);
    }

    PxRigidStatic* StaticMesh(PxTriangleMesh* mesh, const PxMeshScale& scale = PxMeshScale())
    {
        PxRigidStatic* actor = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        EXPECT_NE(actor->createShape(PxTriangleMeshGeometry(mesh, scale), *material), nullptr);
        scene->addActor(*actor);
        actors.push_back(actor);
        return actor;
    }

    PxCooking* cooking = nullptr;
};

TEST_F(PhysXMeshes, RaysHitTheFrontFacesWithTheSourceFaceIndex)
{
    PxTriangleMesh* mesh = Cook(kLevel, 8, kLevelTriangles, 4);
    ASSERT_NE(mesh, nullptr);
    StaticMesh(mesh);
    mesh->release();
    PxHitBuffer<PxRaycastHit> down;
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(-1, 2, 1), PxVec3(0, -1, 0), 10, down));
    EXPECT_NEAR(down.block.distance, 2.0f, 1e-5f);
    EXPECT_NEAR(down.block.normal.y, 1.0f, 1e-5f);
    // (-1, 1) lies in the second source triangle (0, 3, 2).
    EXPECT_EQ(down.block.faceIndex, 1u);
    PxHitBuffer<PxRaycastHit> wall;
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(0, 1, 0), PxVec3(1, 0, 0), 10, wall));
    EXPECT_NEAR(wall.block.distance, 2.0f, 1e-5f);
    EXPECT_NEAR(wall.block.normal.x, -1.0f, 1e-5f);
    EXPECT_GE(wall.block.faceIndex, 2u);
    // From below the floor is a back face: missed unless both sides are asked.
    PxHitBuffer<PxRaycastHit> up;
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, PxVec3(-1, -1, 0), PxVec3(0, 1, 0), 10, up));
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(-1, -1, 0), PxVec3(0, 1, 0), 10, up,
                                      PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES));
    EXPECT_NEAR(up.block.normal.y, -1.0f, 1e-5f);
}

TEST_F(PhysXMeshes, ARayFromFarAlongANeedleTriangleMissesInsteadOfHittingAtNaN)
{
    // A needle: one corner 4e37 away along -x, the other two 1 apart. Its
    // area is finite, but a ray from the middle of its bounds, 2e37 from the
    // short side, overflows the crossing's products to infinities whose
    // sums are NaN.
    const PxVec3 needle[] = {{0, 0, 0}, {-4.2535293e37f, -16.0f, 0}, {1, 0, 0}};
    const PxU16 triangle[] = {0, 1, 2};
    PxTriangleMesh* mesh = Cook(needle, 3, triangle, 1);
    ASSERT_NE(mesh, nullptr);
    const PxBounds3 bounds = mesh->getLocalBounds();
    const PxVec3 centre = (bounds.minimum + bounds.maximum) * 0.5f;
    // Twelve rays from 1e6 away around the centre: where they cross the
    // needle cannot be told at float precision, and each misses rather than
    // hitting at NaN.
    for (int i = 0; i < 12; ++i)
    {
        const float a = float(i) * 0.5235988f, b = float(i % 4) * 0.7f - 1.05f;
        const PxVec3 dir(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
        const PxVec3 origin = centre - dir * 1e6f;
        PxRaycastHit hit;
        const PxU32 count =
            PxGeometryQuery::raycast(origin, dir, PxTriangleMeshGeometry(mesh), PxTransform(PxVec3(0, 0, 0)), 2e6f,
                                     PxHitFlag::eDEFAULT | PxHitFlag::eMESH_BOTH_SIDES, 1, &hit);
        EXPECT_EQ(count, 0u) << "ray " << i << " hits at " << hit.distance;
    }
    mesh->release();
}

TEST_F(PhysXMeshes, FlippedOrMirroredWindingStillFacesTheSameWay)
{
    // The floor cooked flipped faces down, and a mirrored scale (one
    // negative axis) keeps the facing it was cooked with.
    PxTriangleMesh* flipped = Cook(kLevel, 8, kLevelTriangles, 2, PxMeshFlag::eFLIPNORMALS);
    ASSERT_NE(flipped, nullptr);
    StaticMesh(flipped, PxMeshScale(PxVec3(-1, 1, 1)));
    flipped->release();
    PxHitBuffer<PxRaycastHit> down, up;
    EXPECT_FALSE(PxSceneQuery::raycast(*scene, PxVec3(1, 2, 1), PxVec3(0, -1, 0), 10, down));
    ASSERT_TRUE(PxSceneQuery::raycast(*scene, PxVec3(1, -2, 1), PxVec3(0, 1, 0), 10, up));
    EXPECT_NEAR(up.block.normal.y, -1.0f, 1e-5f);
}

TEST_F(PhysXMeshes, CapsuleSweepsStopAtTheWallAndBoxesRestOnTheFloor)
{
    PxTriangleMesh* mesh = Cook(kLevel, 8, kLevelTriangles, 4);
    ASSERT_NE(mesh, nullptr);
    StaticMesh(mesh);
    mesh->release();
    PxHitBuffer<PxSweepHit> hit;
    ASSERT_TRUE(PxSceneQuery::sweep(*scene, PxCapsuleGeometry(0.5f, 0.5f), PxTransform(PxVec3(0, 1.5f, 0)),
                                    PxVec3(1, 0, 0), 10, hit));
    EXPECT_NEAR(hit.block.distance, 2.0f - 1.0f, 1e-3f) << "capsule end (half height + radius) meets x = 2";
    EXPECT_NEAR(hit.block.normal.x, -1.0f, 1e-3f);
    PxRigidDynamic* box = Body(PxBoxGeometry(0.25f, 0.25f, 0.25f), PxVec3(0, 1, 0));
    Step(150);
    EXPECT_NEAR(box->getGlobalPose().p.y, 0.25f, 0.06f);
}

TEST_F(PhysXMeshes, PenetrationIntoAMeshIsItsDeepestTriangles)
{
    PxTriangleMesh* mesh = Cook(kLevel, 8, kLevelTriangles, 4);
    ASSERT_NE(mesh, nullptr);
    const PxTriangleMeshGeometry level(mesh);
    const PxSphereGeometry ball(0.5f);
    PxVec3 direction;
    float depth = 0;
    // Sunk 0.2 into the floor: pushed up by 0.2; the other way round down.
    ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, ball, PxTransform(PxVec3(-1, 0.3f, 0)), level,
                                                    PxTransform(PxVec3(0, 0, 0))));
    EXPECT_NEAR(depth, 0.2f, 1e-3f);
    EXPECT_NEAR(direction.y, 1.0f, 1e-3f);
    ASSERT_TRUE(PxGeometryQuery::computePenetration(direction, depth, level, PxTransform(PxVec3(0, 0, 0)), ball,
                                                    PxTransform(PxVec3(-1, 0.3f, 0))));
    EXPECT_NEAR(direction.y, -1.0f, 1e-3f);
    EXPECT_FALSE(PxGeometryQuery::computePenetration(direction, depth, ball, PxTransform(PxVec3(-1, 0.6f, 0)), level,
                                                     PxTransform(PxVec3(0, 0, 0))));
    mesh->release();
}

TEST_F(PhysXMeshes, HullsKeepAtMostTheLimitAndCoverTheSourceWithinTheSkin)
{
    std::vector<PxVec3> sphere;
    const float golden = 3.14159265f * (3 - std::sqrt(5.0f));
    for (int i = 0; i < 1000; ++i)
    {
        const float y = 1 - 2 * (i + 0.5f) / 1000, r = std::sqrt(1 - y * y);
        sphere.emplace_back(r * std::cos(golden * i), y, r * std::sin(golden * i));
    }
    PxCookingParams params;
    params.skinWidth = 0.025f;
    cooking->setParams(params);
    PxConvexMeshDesc desc;
    desc.points = {PxU32(sphere.size()), sizeof(PxVec3), sphere.data()};
    desc.flags = PxConvexFlag::eCOMPUTE_CONVEX | PxConvexFlag::eINFLATE_CONVEX;
    Bytes bytes;
    ASSERT_TRUE(cooking->cookConvexMesh(desc, bytes));
    PxConvexMesh* hull = PxCreateConvexMesh(*physics, bytes);
    ASSERT_NE(hull, nullptr);
    EXPECT_LE(hull->getNbVertices(), 256u);
    EXPECT_GE(hull->getNbVertices(), 200u);
    EXPECT_FLOAT_EQ(hull->getMargin(), 0.025f);
    PxRigidStatic* actor = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    ASSERT_NE(actor->createShape(PxConvexMeshGeometry(hull), *material), nullptr);
    hull->release();
    const PxGeometry& geometry = PxShapeGeometry(*FirstShape(actor));
    float worst = 0;
    for (const PxVec3& v : sphere)
        worst = std::max(worst, PxGeometryQuery::pointDistance(v, geometry, PxTransform(PxVec3(0, 0, 0))));
    EXPECT_EQ(worst, 0.0f) << "every source vertex lies in the inflated hull";
    actor->release();
}

TEST_F(PhysXMeshes, OnlyTheKitsOwnCookedBytesMakeAMesh)
{
    PxTriangleMeshDesc desc;
    desc.points = {8, sizeof(PxVec3), kLevel};
    desc.triangles = {4, 6, kLevelTriangles};
    desc.flags = PxMeshFlag::e16_BIT_INDICES;
    Bytes good;
    ASSERT_TRUE(cooking->cookTriangleMesh(desc, good));
    const size_t indicesAt = 8 + 24 + 8 * 12;
    struct Case
    {
        const char* name;
        size_t offset;
        std::vector<unsigned char> bytes; // written at offset; empty = cut there
    } cases[] = {
        {"another magic", 0, {'X'}},
        {"another version", 8, {2, 0, 0, 0}},
        {"another kind", 12, {1, 0, 0, 0}},
        {"a vertex count past the bytes", 16, {0xFF, 0xFF, 0xFF, 0x0F}},
        {"an index at the vertex count", indicesAt, {8, 0, 0, 0}},
        {"a non-finite vertex", 32, {0, 0, 0x80, 0x7F}},
        {"cut inside the remap", good.data.size() - 2, {}},
    };
    for (const Case& c : cases)
    {
        Bytes bad;
        bad.data = good.data;
        if (c.bytes.empty())
            bad.data.resize(c.offset);
        else
            std::copy(c.bytes.begin(), c.bytes.end(), bad.data.begin() + long(c.offset));
        EXPECT_EQ(PxCreateTriangleMesh(*physics, bad), nullptr) << c.name;
    }
    PxTriangleMesh* mesh = PxCreateTriangleMesh(*physics, good);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->getNbTriangles(), 4u);
    mesh->release();
    // A triangle index past the points is refused by the cooking itself.
    const PxU16 outside[] = {0, 1, 8};
    desc.triangles = {1, 6, outside};
    Bytes none;
    EXPECT_FALSE(cooking->cookTriangleMesh(desc, none));
}
} // namespace
} // namespace physxtest
