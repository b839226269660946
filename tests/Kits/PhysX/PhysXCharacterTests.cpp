// The kit's character controllers over the real library: standing on a
// mesh floor, climbing a step below the step offset, sliding along a wall,
// recovery from a start inside a box, the hit reports and the
// controller-versus-controller filter.

#include "Kits/PhysX/include/PxCharacter.h"
#include "Kits/PhysX/include/PxCooking.h"
#include "Kits/PhysX/include/PxHeightField.h"
#include "PhysXTestSupport.h"

#include <cmath>

namespace physxtest
{
namespace
{
// Keeps a copy of each hit in the order reported. Nothing clears the lists between moves, so a
// test that reads index 0 or an exact count sees the hits from its first move onward.
struct Hits : PxUserControllerHitReport
{
    void onShapeHit(const PxControllerShapeHit& hit) override { shapes.push_back(hit); }
    void onControllerHit(const PxControllersHit& hit) override { controllers.push_back(hit); }
    std::vector<PxControllerShapeHit> shapes;
    std::vector<PxControllersHit> controllers;
};

// Answers with one switch for any pair: true lets two controllers collide, false lets them pass
// through each other.
struct Refuse : PxControllerFilterCallback
{
    bool filter(const PxController&, const PxController&) override { return collide; }
    bool collide = true;
};

class PhysXCharacters : public PhysXFixture
{
public:
    void SetUp() override
    {
        PhysXFixture::SetUp();
        manager = PxCreateControllerManager(*scene);
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override
    {
        // The manager was made on the base's scene, so it goes before the base tears down.
        manager->release();
        PhysXFixture::TearDown();
    }

    // `centre` is the capsule's middle and `height` only the part between its end spheres: the
    // defaults stand 1.4 + 2 * 0.3 = 2 tall. A refused description comes back as null for the
    // caller to check.
    PxController* Character(const PxVec3& centre, float radius = 0.3f, float height = 1.4f)
    {
        PxCapsuleControllerDesc desc;
        desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
        desc.radius = radius;
        desc.height = height;
        desc.stepOffset = 0.3f;
        desc.contactOffset = 0.08f;
        // The slope limit is the cosine of the steepest angle, so 45 degrees is given as about
        // 0.707.
        desc.slopeLimit = std::cos(45.0f * 3.14159265f / 180.0f);
        desc.material = material;
        // Controllers made here share the fixture's one recorder.
        desc.reportCallback = &hits;
        return manager->createController(desc);
    }
    // The controller's position is in doubles; narrowing to float suits the small coordinates and
    // tolerances used here.
    static PxVec3 Centre(const PxController* c)
    {
        const PxExtendedVec3& p = c->getPosition();
        return PxVec3(float(p.x), float(p.y), float(p.z));
    }
    // `half` holds half extents, so a box that stands on the floor needs centre.y equal to half.y.
    void StaticBox(const PxVec3& centre, const PxVec3& half)
    {
        PxRigidStatic* box = physics->createRigidStatic(PxTransform(centre));
        box->createShape(PxBoxGeometry(half), *material);
        scene->addActor(*box);
        actors.push_back(box);
    }
    // A floor at y = 0 from x = -5 to 5 as a triangle mesh.
    void MeshFloor()
    {
        PxCooking* cooking = PxCreateCooking(PX_PHYSICS_VERSION, *foundation, PxCookingParams());
        const PxVec3 points[] = {{-5, 0, -5}, {5, 0, -5}, {5, 0, 5}, {-5, 0, 5}};
        // The winding makes both face normals point up: for 0, 2, 1 the edges (10, 0, 10) and (10,
        // 0, 0) have the cross product (0, 100, 0).
        const PxU16 triangles[] = {0, 2, 1, 0, 3, 2};
        PxTriangleMeshDesc desc;
        desc.points = {4, sizeof(PxVec3), points};
        // Two triangles of three 16-bit indices, 6 bytes apart; the 16-bit flag has to match this
        // stride.
        desc.triangles = {2, 6, triangles};
        desc.flags = PxMeshFlag::e16_BIT_INDICES;
        PxMemoryStream bytes;
        ASSERT_TRUE(cooking->cookTriangleMesh(desc, bytes));
        cooking->release();
        PxTriangleMesh* mesh = PxCreateTriangleMesh(*physics, bytes);
        PxRigidStatic* floor = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
        floor->createShape(PxTriangleMeshGeometry(mesh), *material);
        // The shape holds its own reference to the mesh, so the creator's can go.
        mesh->release();
        scene->addActor(*floor);
        actors.push_back(floor);
    }

    PxControllerManager* manager = nullptr;
    Hits hits;
    PxControllerFilters filters;
};

TEST_F(PhysXCharacters, StandsOnAMeshFloorAtTheContactOffset)
{
    MeshFloor();
    PxController* c = Character(PxVec3(0, 2, 0));
    ASSERT_NE(c, nullptr);
    // The request of 5 is longer than the drop of 0.92 to the resting height, so the floor ends
    // the move. The exact comparison below also rules out a side or up flag.
    const PxControllerCollisionFlags flags = c->move(PxVec3(0, -5, 0), 0.001f, 0, filters);
    EXPECT_EQ(flags, PxControllerCollisionFlag::eCOLLISION_DOWN);
    // Centre = half height + radius + contact offset (less the stop before).
    EXPECT_NEAR(Centre(c).y, 0.7f + 0.3f + 0.08f, 2e-3f);
    ASSERT_EQ(hits.shapes.size(), 1u);
    EXPECT_NEAR(hits.shapes[0].worldNormal.y, 1.0f, 1e-5f) << "the triangle's face normal";
    // The character comes down at x = z = 0, on the diagonal both triangles share, and the first
    // of them is the one expected.
    EXPECT_EQ(hits.shapes[0].triangleIndex, 0u);
}

TEST_F(PhysXCharacters, OnAHeightFieldRidgeTheHitCarriesTheTouchedTrianglesNormal)
{
    // Three rows rising to a ridge at x = 2 (height 1, rows 2 apart): the
    // faces on either side have the normals (-+0.447, 0.894, 0); the sweep
    // meets the ridge's edge, whose sweep normal points straight up.
    PxHeightFieldSample samples[9];
    for (PxU32 i = 0; i < 9; ++i)
    {
        // i / 3 is the row, so samples 3, 4 and 5 form the ridge.
        samples[i].height = PxI16(i / 3 == 1 ? 1000 : 0);
        samples[i].materialIndex0 = 0x80;
    }
    PxHeightFieldDesc desc;
    desc.nbRows = 3;
    desc.nbColumns = 3;
    desc.samples = {9, sizeof(PxHeightFieldSample), samples};
    PxHeightField* field = PxCreateHeightField(*physics, desc);
    ASSERT_NE(field, nullptr);
    PxRigidStatic* ground = physics->createRigidStatic(PxTransform(PxVec3(0, 0, 0)));
    // Height 1000 * 0.001 gives 1, and three samples 2 apart span 0 to 4 in x and z; the character
    // at (2, 3, 2) starts above the middle sample.
    ASSERT_NE(ground->createShape(PxHeightFieldGeometry(field, 0, 0.001f, 2.0f, 2.0f), *material), nullptr);
    field->release();
    scene->addActor(*ground);
    actors.push_back(ground);
    PxController* c = Character(PxVec3(2, 3, 2));
    ASSERT_NE(c, nullptr);
    c->move(PxVec3(0, -5, 0), 0.001f, 0, filters);
    ASSERT_FALSE(hits.shapes.empty());
    const PxVec3 normal = hits.shapes[0].worldNormal;
    // A rise of 1 over a run of 2 gives (-+1, 2, 0) / sqrt(5). Either side's face may be reported,
    // hence the absolute value.
    EXPECT_NEAR(std::fabs(normal.x), 1.0f / std::sqrt(5.0f), 1e-4f) << "a face's normal, not the sweep's";
    EXPECT_NEAR(normal.y, 2.0f / std::sqrt(5.0f), 1e-4f);
    EXPECT_NEAR(normal.z, 0.0f, 1e-4f);
}

TEST_F(PhysXCharacters, ClimbsAStepBelowTheOffsetAndSlidesAlongAWall)
{
    MeshFloor();
    StaticBox(PxVec3(2, 0.125f, 0), PxVec3(1, 0.125f, 5));   // a 0.25 step from x = 1
    StaticBox(PxVec3(-2, 0.25f, 0), PxVec3(0.5f, 0.25f, 5)); // a 0.5 wall from x = -1.5 down to -2.5
    PxController* c = Character(PxVec3(0, 1.08f, 0));
    // Settles the character first, so that later heights are measured from where it really rests.
    c->move(PxVec3(0, -0.1f, 0), 0.001f, 0, filters);
    const float standing = Centre(c).y;
    // Twenty moves of 0.1 end at x = 2, the middle of the step, which spans 1 to 3. The small
    // downward part keeps the character on the ground after the climb.
    for (int i = 0; i < 20; ++i)
        c->move(PxVec3(0.1f, -0.05f, 0), 0.001f, 0, filters);
    EXPECT_NEAR(Centre(c).y, standing + 0.25f, 3e-3f) << "on the step";
    EXPECT_NEAR(Centre(c).x, 2.0f, 1e-3f);
    // Back across the floor into the wall at an angle: x stops, z keeps going.
    c->setPosition(PxExtendedVec3(0, standing, 0));
    const float before = Centre(c).z;
    PxControllerCollisionFlags flags = 0;
    for (int i = 0; i < 20; ++i)
        flags = c->move(PxVec3(-0.1f, -0.05f, 0.05f), 0.001f, 0, filters);
    // `flags` holds the last move's result only, so the character is still pressing on the wall at
    // the end.
    EXPECT_NE(flags & PxControllerCollisionFlag::eCOLLISION_SIDES, 0);
    EXPECT_NEAR(Centre(c).x, -1.5f + 0.3f + 0.08f, 3e-3f) << "the wall less radius and contact offset";
    EXPECT_NEAR(Centre(c).z - before, 20 * 0.05f, 1e-4f) << "the tangential part is kept";
}

TEST_F(PhysXCharacters, RecoveryPushesAControllerOutOfABoxAndCanBeSwitchedOff)
{
    MeshFloor();
    StaticBox(PxVec3(0, 1, 0), PxVec3(0.5f, 0.5f, 0.5f));
    for (bool recovery : {false, true})
    {
        manager->setOverlapRecoveryModule(recovery);
        // The box's side is at x = 0.5 and the capsule reaches in to 0.6 - 0.3 = 0.3, an overlap
        // of 0.2. Clearing it takes the centre to at least 0.8.
        PxController* c = Character(PxVec3(0.6f, 1.1f, 0));
        c->move(PxVec3(0, 0, 0.01f), 0.001f, 0, filters);
        const float x = Centre(c).x;
        if (recovery)
            EXPECT_GE(x, 0.5f + 0.3f - 1e-3f) << "pushed out of the box along x";
        else
            EXPECT_NEAR(x, 0.6f, 1e-5f);
        // Released in each pass, so the next one's character does not start inside this one.
        c->release();
    }
}

TEST_F(PhysXCharacters, ControllersBlockEachOtherUnlessTheFilterSaysNo)
{
    MeshFloor();
    PxController* a = Character(PxVec3(0, 1.08f, 0));
    PxController* b = Character(PxVec3(1.5f, 1.08f, 0));
    Refuse refuse;
    // The filters keep a pointer, so `refuse` has to outlive the moves and can be switched between
    // them.
    filters.mCCTFilterCallback = &refuse;
    a->move(PxVec3(2, 0, 0), 0.001f, 0, filters);
    // Two radii and the contact offset stay between the centres: 1.5 - 0.6 - 0.08 = 0.82.
    EXPECT_NEAR(Centre(a).x, 1.5f - 2 * 0.3f - 0.08f, 3e-3f);
    ASSERT_EQ(hits.controllers.size(), 1u);
    EXPECT_EQ(hits.controllers[0].other, b);
    refuse.collide = false;
    a->move(PxVec3(2, 0, 0), 0.001f, 0.25f, filters);
    // From 0.82 a free move of 2 ends near 2.82, well beyond the other controller at 1.5.
    EXPECT_GT(Centre(a).x, 2.5f);
    EXPECT_FLOAT_EQ(a->getLastElapsedTime(), 0.25f);
    EXPECT_GE(a->getLastSweepCount(), 3u);
}

TEST_F(PhysXCharacters, BadCapsulesAreRefused)
{
    EXPECT_EQ(Character(PxVec3(0, 1, 0), 0.0f, 1.0f), nullptr);
    PxCapsuleControllerDesc desc;
    desc.radius = 0.3f;
    desc.height = 1.4f;
    desc.material = material;
    // The limit here is 2 * 0.3 + 1.4 = 2, so 3 is too high, while radius and height are the ones
    // that work elsewhere.
    desc.stepOffset = 3;
    EXPECT_EQ(manager->createController(desc), nullptr) << "a step above 2 r + h";
    // Drops the errors recorded for these expected refusals.
    errors.codes.clear();
}
} // namespace
} // namespace physxtest
