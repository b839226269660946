// The cloth component and its module over the real kit: creation failures,
// coefficients and welding, the collider sphere lists, the setter ranges,
// the random generator, re-adding on enable, and a pinned grid
// hanging within its stretch limit beside a collision sphere, the skinned
// renderer drawing the simulated vertices inside the cloth's box, and fixed
// particles following the bones of a skinned strip.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Meshes/BoneWeights.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ClothModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/Cloth/Cloth.h"
#include "Runtime/Physics/Cloth/ClothModule.h"
#include "Runtime/Physics/PhysicsTestSupport.h"
#include "Runtime/Physics/PrimitiveColliders.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/SkinnedMeshRenderer.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Serialization/Transfer/StoredObject.h"
#include "Support/TestManager.h"

using namespace physicstest;

namespace
{
// The fixture clears the cloth module's state around each test, because the scene and the smoothed
// delta live in the module and would otherwise carry over from one test to the next. Tests advance
// a cloth in one of two ways: Frame() runs input, step and write-back by hand on one cloth, while
// StartClothFrame() with its matching finish call goes through the module's job. Objects come from
// Object() and Grid(), and ClothOn() joins them into a renderer with a cloth.
class ClothTest : public PhysicsFixture
{
protected:
    void SetUp() override
    {
        PhysicsFixture::SetUp();
        MakeManager();
        ResetClothModuleState();
    }
    void TearDown() override
    {
        // The order matters. The slot goes back first, then the objects die while the module still
        // holds the scene their kit cloths may be in, and only then is the module's state reset.
        if (m_SlotInstalled)
            SetClothModuleInterface(m_PreviousSlot);
        DestroyRoots();
        ResetClothModuleState();
        PhysicsFixture::TearDown();
    }
    // The renderers hand their skinned vertices to the cloths through the
    // module slot; the fixture puts the slot back at the end.
    void InstallClothSlot()
    {
        // Call this at most once per test: a second call would save the test's own module as the
        // previous one, and TearDown would then leave it installed.
        m_PreviousSlot = GetClothModuleInterface();
        m_SlotInstalled = true;
        SetClothModuleInterface(&GetClothModule());
    }
    ClothModuleInterface* m_PreviousSlot = nullptr;
    bool m_SlotInstalled = false;
    template<class T>
    static T& Add(GameObject& gameObject)
    {
        // The component is created from T's own type, which is what makes the downcast valid.
        return *static_cast<T*>(AddComponentByType(gameObject, T::GetTypeStatic(), nullptr, nullptr));
    }
    GameObject& Object(const char* name)
    {
        // The component list ends at the null entry. Root() hands the object to the fixture, so a
        // test that destroys it itself must also take it out of m_Roots.
        const char* components[] = {"Transform", nullptr};
        return Root(CreateGameObject(CoreString(name), components));
    }
    // An n × n grid in the xz plane, spacing s; `duplicateFirst` repeats
    // vertex 0 at the end (an unwelded seam) in a degenerate triangle.
    Mesh& Grid(int n, float s, bool duplicateFirst = false)
    {
        // Vertex r * n + c sits at (c * s, 0, r * s), so the first n vertices are row 0 at z = 0.
        // The pinning helper and the index checks in the tests count on this order.
        Mesh& mesh = Make<Mesh>();
        std::vector<Vector3f> vertices;
        std::vector<uint16_t> indices;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                vertices.push_back(Vector3f(c * s, 0.0f, r * s));
        for (int r = 0; r + 1 < n; ++r)
            for (int c = 0; c + 1 < n; ++c)
            {
                // With n = 3 the first cell has a = 0, b = 1, d = 3, e = 4 and gives the triangles
                // 0,4,1 and 0,3,4. Both wind the same way, with (second - first) × (third - first)
                // pointing to +y. Indices are 16 bit, so n * n must stay within that range.
                const uint16_t a = uint16_t(r * n + c), b = uint16_t(a + 1), d = uint16_t(a + n), e = uint16_t(d + 1);
                indices.insert(indices.end(), {a, e, b, a, d, e});
            }
        if (duplicateFirst)
        {
            // For n = 3 the copy becomes vertex 9 and the extra triangle is 9,0,1. Once 9 and 0
            // are welded, two of its corners are the same particle and it has no area.
            vertices.push_back(vertices[0]);
            indices.insert(indices.end(), {uint16_t(vertices.size() - 1), 0, 1});
        }
        mesh.SetVertices(vertices.data(), uint32_t(vertices.size()));
        mesh.SetIndicesForSubMesh16(indices.data(), uint32_t(indices.size()), -1, 0, true);
        return mesh;
    }
    // A skinned renderer with the mesh, then the cloth.
    Cloth& ClothOn(GameObject& gameObject, Mesh* mesh)
    {
        // The renderer and its mesh come first, so that the cloth has a mesh to be built on.
        Add<SkinnedMeshRenderer>(gameObject).SetSharedMesh(mesh);
        return Add<Cloth>(gameObject);
    }
    // Pins row 0 of an n × n grid (maxDistance 0) and rebuilds.
    // One frame as the job runs it: input, step, write-back.
    static void Frame(Cloth& cloth)
    {
        // The skinned input has to be in place before the step, and the write-back has to come
        // after it. The scene must exist, since its pointer is used unchecked. The step moves
        // every cloth in the scene, but only the one passed in is prepared and written back.
        cloth.PrepareFrame();
        cloth.UpdateFromSkinnedInput();
        GetClothScenePtr()->simulate(1.0f / 60.0f);
        // Passing true blocks until the step is done, so WriteBack() reads finished particles. A
        // failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_TRUE(GetClothScenePtr()->fetchResults(true));
        cloth.WriteBack();
    }
    static void PinFirstRow(Cloth& cloth, int n)
    {
        // SetCoefficients() takes the whole array or nothing, so the current values are copied and
        // only the first n changed. Coefficients are indexed by particle, and row 0 of a Grid()
        // gives particles 0 to n - 1. The cloth must already have its coefficients, or c[i] would
        // run past the end.
        std::vector<ClothConstrainCoefficients> c(cloth.GetCoefficients().begin(), cloth.GetCoefficients().end());
        for (int i = 0; i < n; ++i)
            c[i].maxDistance = 0.0f;
        ASSERT_TRUE(cloth.SetCoefficients(c.data(), c.size()));
        // The rebuild makes the kit cloth from the new coefficients. A kit cloth pointer fetched
        // before this call must be fetched again.
        cloth.Cleanup();
        cloth.Create();
    }
};

// Three reasons to refuse a build are tried in turn, and after each one the kit cloth must be null
// rather than half made.
TEST_F(ClothTest, CreationFailuresAreReportedAndBuildNothing)
{
    LogCapture log;
    // Added to a game object the cloth brings its renderer along.
    Cloth& alone = Make<Cloth>();
    // Make() creates the component without a game object, so there is no renderer to be found.
    alone.Create();
    EXPECT_GE(log.Count("Cannot initialize Cloth: Missing SkinnedMeshRenderer component"), 1);
    EXPECT_EQ(alone.GetKitCloth(), nullptr);

    GameObject& flat = Object("Flat");
    // The scale is zeroed before the cloth is added, so no build can see a usable scale.
    static_cast<Transform*>(flat.QueryTransform())->SetLocalScale(Vector3f(0, 0, 0));
    Cloth& zero = ClothOn(flat, &Grid(3, 1.0f));
    zero.Create();
    EXPECT_GE(log.Count("Cannot initialise Cloth: scale is zero!"), 1);
    EXPECT_EQ(zero.GetKitCloth(), nullptr);

    GameObject& pinned = Object("Pinned");
    Cloth& fixed = ClothOn(pinned, &Grid(3, 1.0f));
    // Nine entries match the 3 × 3 grid. A maxDistance of 0 fixes a particle, so here nothing is
    // left to simulate.
    std::vector<ClothConstrainCoefficients> c(9);
    for (ClothConstrainCoefficients& each : c)
        each.maxDistance = 0.0f;
    ASSERT_TRUE(fixed.SetCoefficients(c.data(), c.size()));
    fixed.Cleanup();
    fixed.Create();
    EXPECT_EQ(log.Count("All cloth particles are fixed so the Cloth component is not initialized"), 1);
    EXPECT_EQ(fixed.GetKitCloth(), nullptr);
}

TEST_F(ClothTest, CoefficientsFollowTheWeldedParticlesAndANewMeshClearsThem)
{
    GameObject& gameObject = Object("Cloth");
    // The grid has 3 × 3 vertices plus the seam copy, so 10 vertices map onto 9 particles. Its 4
    // cells give 8 triangles, or 24 indices, and the ninth triangle collapses in the weld.
    // Coefficients are counted per particle, so there are 9 and not 10.
    Cloth& cloth = ClothOn(gameObject, &Grid(3, 1.0f, true));
    cloth.Create();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    EXPECT_EQ(cloth.GetVertexToParticle().size(), 10u);
    EXPECT_EQ(cloth.GetParticlePositions().size(), 9u) << "the seam vertex shares particle 0";
    EXPECT_EQ(cloth.GetVertexToParticle()[9], cloth.GetVertexToParticle()[0]);
    EXPECT_EQ(cloth.GetParticleTriangles().size(), 8u * 3) << "the degenerate triangle is gone";
    ASSERT_EQ(cloth.GetCoefficients().size(), 9u);
    for (const ClothConstrainCoefficients& c : cloth.GetCoefficients())
    {
        // The largest finite float stands for no constraint, and it is what a cloth starts with.
        EXPECT_EQ(c.maxDistance, 3.4028235e38f);
        EXPECT_EQ(c.collisionSphereDistance, 3.4028235e38f);
    }
    LogCapture log;
    // One entry against 9 particles is refused as a whole, with a message, whatever the entry
    // holds.
    ClothConstrainCoefficients one[1];
    EXPECT_FALSE(cloth.SetCoefficients(one, 1));
    EXPECT_EQ(log.Count("Number of coefficients must match number of vertices!"), 1);

    PinFirstRow(cloth, 3);
    EXPECT_TRUE(cloth.HasFixedParticle());
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, 0.0f) << "the same mesh keeps them";

    // Setting the mesh on the renderer does not rebuild the cloth in this test.
    // RecreateIfMeshChanged() does so on its first call, giving 4 × 4 = 16 default coefficients,
    // and returns false on the second because the mesh is then the one it was built on.
    static_cast<SkinnedMeshRenderer*>(gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()))
        ->SetSharedMesh(&Grid(4, 1.0f));
    EXPECT_TRUE(cloth.RecreateIfMeshChanged());
    ASSERT_EQ(cloth.GetCoefficients().size(), 16u);
    EXPECT_EQ(cloth.GetCoefficients()[0].maxDistance, 3.4028235e38f) << "a new mesh clears them";
    EXPECT_FALSE(cloth.RecreateIfMeshChanged());
}

TEST_F(ClothTest, NonFiniteStoredCoefficientsBecomeUnconstrainedWithOneError)
{
    Cloth& source = ClothOn(Object("Source"), &Grid(2, 1.0f));
    source.Create();
    // Entries 1 and 2 each hold one non-finite value, hence the count of 2 in the message. The
    // setter accepts them as they are; it is the read that replaces them. Entry 3 shows that a
    // finite neighbour is left alone.
    std::vector<ClothConstrainCoefficients> c(4);
    c[1].maxDistance = NAN;
    c[2].collisionSphereDistance = -INFINITY;
    c[3].maxDistance = 0.25f;
    ASSERT_TRUE(source.SetCoefficients(c.data(), c.size()));
    source.SetDamping(0.5f);
    // The object is stored after the setters have run, so the stream carries the bad values and
    // the damping of 0.5. The log capture starts later, just before the read.
    StoredObject stored(source, "Cloth");
    Cloth& read = Make<Cloth>();
    LogCapture log;
    stored.Read([&](TypeTreeMatchingReader& reader) { read.TransferMatchingRead(reader); });
    // The stored owner is the source's game object, which does not list the
    // copy.
    read.SetGameObjectInternal(nullptr);
    EXPECT_EQ(log.Count("corrupt cloth 'Source' in 'MemoryStream': 2 coefficients are not finite; they are "
                        "unconstrained"),
              1);
    ASSERT_EQ(read.GetCoefficients().size(), 4u);
    EXPECT_EQ(read.GetCoefficients()[1].maxDistance, 3.4028235e38f);
    EXPECT_EQ(read.GetCoefficients()[2].collisionSphereDistance, 3.4028235e38f);
    EXPECT_EQ(read.GetCoefficients()[3].maxDistance, 0.25f) << "finite values stay";
    EXPECT_EQ(read.GetDamping(), 0.5f);
}

TEST_F(ClothTest, ColliderListsGiveDistinctSpheresAndCapsuleEnds)
{
    GameObject& gameObject = Object("Cloth");
    Cloth& cloth = ClothOn(gameObject, &Grid(3, 1.0f));
    cloth.Create();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    GameObject& a = Object("A");
    static_cast<Transform*>(a.QueryTransform())->SetPosition(Vector3f(1, 2, 3));
    SphereCollider& sa = Add<SphereCollider>(a);
    sa.SetRadius(0.25f);
    SphereCollider& sb = Add<SphereCollider>(Object("B"));
    GameObject& c = Object("C");
    static_cast<Transform*>(c.QueryTransform())->SetPosition(Vector3f(0, 5, 0));
    // With height 3 and radius 0.5 the cap centres lie 3 / 2 - 0.5 = 1 from the middle at y = 5,
    // which puts them at y = 4 and y = 6.
    CapsuleCollider& capsule = Add<CapsuleCollider>(c);
    capsule.SetRadius(0.5f);
    capsule.SetHeight(3.0f);

    // Each case gives the sphere pairs to set and the number of kit spheres and kit capsules
    // expected from them.
    struct Case
    {
        const char* name;
        std::vector<std::pair<SphereCollider*, SphereCollider*>> pairs;
        size_t spheres, capsules;
    };
    // Spheres are listed once per collider, while a capsule is made for each pair of two different
    // spheres. In the last case the reversed pair adds no sphere but still adds a second capsule
    // between the same two.
    const Case cases[] = {
        {"same collider twice", {{&sa, &sa}}, 1, 0},
        {"second only", {{nullptr, &sb}}, 1, 0},
        {"two spheres", {{&sa, &sb}}, 2, 1},
        {"shared sphere listed once", {{&sa, &sb}, {&sb, &sa}}, 2, 2},
    };
    for (const Case& test : cases)
    {
        dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
        for (const auto& p : test.pairs)
            pairs.push_back({PPtr<SphereCollider>(p.first), PPtr<SphereCollider>(p.second)});
        // The call replaces the whole list, so the cases do not add up and their order does not
        // matter.
        cloth.SetSphereColliders(pairs);
        EXPECT_EQ(cloth.GetSphereColliderList().size(), test.spheres) << test.name;
        EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), test.spheres) << test.name;
        EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), test.capsules) << test.name;
    }
    // References to other colliders are dropped.
    BoxCollider& box = Add<BoxCollider>(Object("Box"));
    dynamic_array<ClothSphereColliderPair> wrong(kMemTempAlloc);
    // Building the reference from an instance ID gets past the compile-time type, so a box really
    // does arrive where a sphere collider is expected.
    wrong.push_back({PPtr<SphereCollider>::FromInstanceID(box.GetInstanceID()), PPtr<SphereCollider>()});
    cloth.SetSphereColliders(wrong);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 0u) << "a box is no sphere";
    dynamic_array<PPtr<CapsuleCollider>> wrongCapsule(kMemTempAlloc);
    wrongCapsule.push_back(PPtr<CapsuleCollider>::FromInstanceID(box.GetInstanceID()));
    cloth.SetCapsuleColliders(wrongCapsule);
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionSpheres(), 0u) << "nor a capsule";
    // The capsule list is emptied again so that the counts below come only from what is set next.
    cloth.SetCapsuleColliders(dynamic_array<PPtr<CapsuleCollider>>(kMemTempAlloc));

    dynamic_array<ClothSphereColliderPair> one(kMemTempAlloc);
    // A pair with one empty side gives a single sphere and no capsule.
    one.push_back({PPtr<SphereCollider>(&sa), PPtr<SphereCollider>()});
    cloth.SetSphereColliders(one);
    const orvexpx::PxClothCollisionSphere s = cloth.GetCollisionSpheres()[0];
    EXPECT_EQ(s.pos, orvexpx::PxVec3(1, 2, 3)) << "cloth space of an untransformed root is the world";
    EXPECT_EQ(s.radius, 0.25f);

    dynamic_array<PPtr<CapsuleCollider>> capsules(kMemTempAlloc);
    capsules.push_back(PPtr<CapsuleCollider>(&capsule));
    capsules.push_back(PPtr<CapsuleCollider>());
    cloth.SetCapsuleColliders(capsules);
    // Spheres from the sphere pairs come first and capsule ends after them: index 0 is the sphere
    // of A, indices 1 and 2 are the two caps.
    ASSERT_EQ(cloth.GetCollisionSpheres().size(), 3u) << "a capsule gives two spheres; a null entry none";
    const orvexpx::PxClothCollisionSphere top = cloth.GetCollisionSpheres()[1];
    const orvexpx::PxClothCollisionSphere bottom = cloth.GetCollisionSpheres()[2];
    EXPECT_EQ(top.radius, 0.5f);
    // The absolute value leaves open which cap is listed first. Together with the sum of 10 on the
    // next line, one cap must be at y = 6 and the other at y = 4.
    EXPECT_NEAR(std::fabs(top.pos.y - 5.0f), 1.0f, 1e-5f) << "cap centres at half height minus radius";
    EXPECT_NEAR(top.pos.y + bottom.pos.y, 10.0f, 1e-5f);
    // The one kit capsule joins the two caps; the lone sphere at index 0 takes no part in it.
    EXPECT_EQ(cloth.GetKitCloth()->getNbCollisionCapsules(), 1u);
}

TEST_F(ClothTest, SettersClampWithTheirMessages)
{
    Cloth& cloth = Add<Cloth>(Object("Cloth"));
    // Pointers to the setter and its getter let one loop check each range: value goes in, stored
    // must come out, and message is the error expected, or null if the value is within range.
    struct Case
    {
        void (Cloth::*set)(float);
        float (Cloth::*get)() const;
        float value, stored;
        const char* message;
    };
    // A value out of range is stored as the nearest bound, not ignored. Stretching stiffness is
    // the odd one: its message asks for more than 0, yet 0 is what gets stored. NaN compares false
    // with any number and ends at the lower bound with that bound's message.
    const Case cases[] = {
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, 1.5f, 1.0f, "value must be smaller than or equal to 1"},
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, -1.0f, 0.0f,
         "value must be greater than or equal to 0"},
        {&Cloth::SetSolverFrequency, &Cloth::GetSolverFrequency, 0.0f, 1.0f, "value must be greater than or equal to 1"},
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, 0.0f, 0.0f, "value must be greater than 0"},
        {&Cloth::SetDamping, &Cloth::GetDamping, 2.0f, 1.0f, "value must be smaller than or equal to 1"},
        {&Cloth::SetFriction, &Cloth::GetFriction, -0.5f, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetCollisionMassScale, &Cloth::GetCollisionMassScale, -2.0f, 0.0f,
         "value must be greater than or equal to 0"},
        {&Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, -2.0f, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetSleepThreshold, &Cloth::GetSleepThreshold, 0.5f, 0.5f, nullptr},
        // NaN is out of every range.
        {&Cloth::SetBendingStiffness, &Cloth::GetBendingStiffness, NAN, 0.0f, "value must be greater than or equal to 0"},
        {&Cloth::SetStretchingStiffness, &Cloth::GetStretchingStiffness, NAN, 0.0f, "value must be greater than 0"},
    };
    for (const Case& test : cases)
    {
        // A fresh capture per case makes the count of 1 belong to this call alone, although the
        // cloth is shared by the cases and keeps its values between them.
        LogCapture log;
        (cloth.*test.set)(test.value);
        EXPECT_EQ((cloth.*test.get)(), test.stored) << test.value;
        if (test.message != nullptr)
            EXPECT_EQ(log.Count(test.message), 1) << test.message;
        else
            EXPECT_TRUE(log.Logs().empty());
    }
    // The default is read from a new cloth, because the one above had its frequency set to 1 in
    // the loop.
    EXPECT_EQ(Add<Cloth>(Object("Default")).GetSolverFrequency(), 120.0f);
}

TEST_F(ClothTest, RandomVectorDrawsMatchTheCommittedValuesOfSeedOne)
{
    // Computed once by tests/Runtime/Physics/cloth_random_reference.py.
    Random random(1);
    // The two draws are separate statements because they share one generator and b continues where
    // a stopped. Each component lies between minus and plus its range, as in -2.998 for the range
    // 3. A change in the order or number of draws shifts the values and fails the test.
    const Vector3f a = RandomVector3InRange(random, Vector3f(1, 2, 3));
    const Vector3f b = RandomVector3InRange(random, Vector3f(1, 2, 3));
    const float expected[6] = {-0.361967683f, -1.09705114f, -2.99810791f, -0.569578886f, -0.377709627f, 0.237262726f};
    EXPECT_FLOAT_EQ(a.x, expected[0]);
    EXPECT_FLOAT_EQ(a.y, expected[1]);
    EXPECT_FLOAT_EQ(a.z, expected[2]);
    EXPECT_FLOAT_EQ(b.x, expected[3]);
    EXPECT_FLOAT_EQ(b.y, expected[4]);
    EXPECT_FLOAT_EQ(b.z, expected[5]);
}

TEST_F(ClothTest, PinnedGridHangsWithinItsStretchLimitOutsideASphere)
{
    // The cloth is 7 × 0.1 = 0.7 long from the pinned row to the free edge. After 120 steps of
    // 1/60 s, which is 2 s, its lowest point must lie between -0.35 and -0.714.
    const int n = 8;
    const float s = 0.1f;
    GameObject& gameObject = Object("Cloth");
    Cloth& cloth = ClothOn(gameObject, &Grid(n, s));
    cloth.Create();
    PinFirstRow(cloth, n);
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    SphereCollider& ball = Add<SphereCollider>(Object("Ball"));
    ball.SetRadius(0.15f);
    // The ball sits under the middle of the cloth's width. Its top is at y = -0.3 + 0.15 = -0.15,
    // below the flat sheet at y = 0, so no particle starts inside it.
    static_cast<Transform*>(ball.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(0.35f, -0.3f, 0.1f));
    dynamic_array<ClothSphereColliderPair> pairs(kMemTempAlloc);
    pairs.push_back({PPtr<SphereCollider>(&ball), PPtr<SphereCollider>()});
    cloth.SetSphereColliders(pairs);
    orvexpx::PxClothScene* scene = GetClothScenePtr();
    ASSERT_NE(scene, nullptr);
    // Faded in at once (a fade time of 0 reaches the target in one update).
    cloth.SetEnabledFading(true, 0.0f);
    // The late update is what carries the fade out. Full weight is needed for the check near the
    // end of the test, where the output must equal the particle itself.
    cloth.LateUpdateHook();
    ASSERT_EQ(cloth.GetFadeWeight(), 1.0f);
    for (int frame = 0; frame < 120; ++frame)
        Frame(cloth);
    const dynamic_array<Vector3f>& p = cloth.GetParticlePositions();
    const float hanging = (n - 1) * s;
    float lowest = 0.0f;
    for (const Vector3f& each : p)
    {
        lowest = std::min(lowest, each.y);
        // The root is not moved, turned or scaled, so cloth space is world space and the ball's
        // world position can be used directly. The 1% slack lets a particle come as near as
        // 0.1485.
        const Vector3f d = each - Vector3f(0.35f, -0.3f, 0.1f);
        EXPECT_GE(Magnitude(d), 0.15f * 0.99f) << "outside the sphere";
    }
    EXPECT_LT(lowest, -0.5f * hanging) << "the cloth hangs";
    EXPECT_GT(lowest, -hanging * 1.02f) << "within its stretch limit";
    // Exact equality is meant: a fixed particle stays where the skinned input puts it, with no
    // drift from the solver.
    for (int c = 0; c < n; ++c)
        EXPECT_EQ(p[c].y, 0.0f) << "the pinned row stays";
    EXPECT_EQ(cloth.GetOutputPositions()[n * n - 1], p[cloth.GetVertexToParticle()[n * n - 1]]);
    EXPECT_TRUE(std::isfinite(cloth.GetBoundsCenter().y));
}

TEST_F(ClothTest, SmoothedDeltaStartsAtTheFirstFrameAndBlends)
{
    // The first delta after a reset is taken as it is, not blended with a zero start. The second
    // moves 0.7 of the way to the new value: 0.02 + 0.7 × (0.04 - 0.02) = 0.034.
    AdvanceClothSmoothedDelta(0.02f);
    EXPECT_EQ(GetClothSmoothedDeltaTime(), 0.02f);
    AdvanceClothSmoothedDelta(0.04f);
    EXPECT_FLOAT_EQ(GetClothSmoothedDeltaTime(), 0.034f);
}

// The frames through the module: the job on two workers gives the same
// particles as the job run inline.
TEST_F(ClothTest, TheClothJobOnWorkersMatchesTheInlineJob)
{
    const int n = 6;
    // Each run builds the same cloth from nothing and takes down all it made, so the two results
    // differ only in where the job ran. Without a job system the job runs inline.
    auto run = [&](bool workers) {
        if (workers)
            CreateJobSystem("Cloth Jobs", "Worker Thread", 2);
        GameObject& gameObject = Object("Cloth");
        Cloth& cloth = ClothOn(gameObject, &Grid(n, 0.1f));
        cloth.Create();
        PinFirstRow(cloth, n);
        cloth.SetEnabledFading(true, 0.0f);
        // With a fade time of 0 even a step of 0 seconds reaches full weight, so no late update is
        // needed.
        cloth.AdvanceFade(0.0f);
        for (int frame = 0; frame < 30; ++frame)
        {
            StartClothFrame(1.0f / 60.0f);
            // The job has to be complete before the next frame starts and before the output is
            // read.
            CompleteClothJobsIfRunning();
        }
        // The output is copied because the cloth that owns it is destroyed next.
        std::vector<Vector3f> out(cloth.GetOutputPositions().begin(), cloth.GetOutputPositions().end());
        DestroyObjectHighLevel(&gameObject, true);
        // The object is already gone, so it is taken off the root list; otherwise DestroyRoots()
        // would destroy it a second time. The module reset that follows gives the next run a new
        // scene and an unset smoothed delta.
        m_Roots.erase(std::find(m_Roots.begin(), m_Roots.end(), &gameObject));
        ResetClothModuleState();
        // The workers stop last, once neither a cloth nor module state is left for a job to use.
        if (workers)
            ShutdownJobSystem();
        return out;
    };
    const std::vector<Vector3f> inline_ = run(false);
    const std::vector<Vector3f> threaded = run(true);
    ASSERT_EQ(inline_.size(), size_t(n * n));
    // Without this check two runs that never moved a vertex would also compare equal. The
    // comparison below is exact, with no tolerance.
    EXPECT_LT(inline_.back().y, -0.1f) << "the frames simulated";
    for (size_t i = 0; i < inline_.size(); ++i)
        EXPECT_EQ(inline_[i], threaded[i]) << i;
}

TEST_F(ClothTest, FadingOutBlendsLinearlyToSkinnedThenDisables)
{
    const int n = 4;
    Cloth& cloth = ClothOn(Object("Cloth"), &Grid(n, 0.2f));
    cloth.Create();
    PinFirstRow(cloth, n);
    cloth.SetEnabledFading(true, 0.0f);
    cloth.AdvanceFade(0.0f);
    for (int frame = 0; frame < 30; ++frame)
        Frame(cloth);
    // Fading out over 1 second in steps of 0.25 gives the weights 0.75, 0.5, 0.25 and 0.
    cloth.SetEnabledFading(false, 1.0f);
    const size_t last = n * n - 1;
    for (int quarter = 1; quarter <= 4; ++quarter)
    {
        cloth.AdvanceFade(0.25f);
        const float w = 1.0f - 0.25f * quarter;
        EXPECT_FLOAT_EQ(cloth.GetFadeWeight(), w);
        Frame(cloth);
        // The skinned place of the last vertex is its rest place.
        orvexpx::PxClothParticleData* data = cloth.GetKitCloth()->lockParticleData();
        const orvexpx::PxVec3 simulated = data->particles[cloth.GetVertexToParticle()[last]].pos;
        data->unlock();
        const Vector3f skinned(0.2f * (n - 1), 0.0f, 0.2f * (n - 1));
        // The written place is simulated × w + skinned × (1 - w). At w = 0.75 a particle at y =
        // -0.4 over a skinned y of 0 is written at -0.3. The blend touches the output alone and
        // leaves the particle where it was.
        const Vector3f expected = Vector3f(simulated.x, simulated.y, simulated.z) * w + skinned * (1.0f - w);
        const Vector3f written = cloth.GetOutputPositions()[last];
        EXPECT_NEAR(written.x, expected.x, 1e-5f) << quarter;
        EXPECT_NEAR(written.y, expected.y, 1e-5f) << quarter;
        EXPECT_NEAR(written.z, expected.z, 1e-5f) << quarter;
        EXPECT_LT(simulated.y, -0.1f) << "the particles themselves still hang";
    }
    // Weight 0 is reached in the fourth step but the cloth is still enabled, so one frame at the
    // pure skinned pose is written. The next AdvanceFade() is what turns it off.
    EXPECT_TRUE(cloth.GetEnabled());
    cloth.AdvanceFade(0.25f);
    EXPECT_FALSE(cloth.GetEnabled()) << "a finished fade to 0 disables";

    cloth.SetEnabled(true);
    // Only the input half of a frame runs here, without a step, so the particles are seen just as
    // re-enabling placed them. Equal current and previous positions mean no velocity, so the old
    // hanging shape does not whip the cloth when it starts again.
    cloth.PrepareFrame();
    cloth.UpdateFromSkinnedInput();
    orvexpx::PxClothParticleData* data = cloth.GetKitCloth()->lockParticleData();
    for (int i = 0; i < n * n; ++i)
    {
        EXPECT_EQ(data->particles[i].pos, data->previousParticles[i].pos) << "teleported without velocity";
        EXPECT_EQ(data->particles[i].pos.y, 0.0f) << "onto the skinned surface";
    }
    data->unlock();
}

TEST_F(ClothTest, RootMotionDragsOnlyAClothWithAFixedParticle)
{
    TestManager<TimeManager> time(kTimeManagerSlot);
    // A step of 0.1 s is set before any late update, since the root's speed is its movement
    // divided by this time.
    time->SetDeltaTime(0.1f, 0.1f);
    GameObject& pinnedObject = Object("Pinned");
    Cloth& pinned = ClothOn(pinnedObject, &Grid(3, 1.0f));
    pinned.Create();
    PinFirstRow(pinned, 3);
    GameObject& freeObject = Object("Free");
    Cloth& free = ClothOn(freeObject, &Grid(3, 1.0f));
    free.Create();
    ASSERT_TRUE(pinned.HasFixedParticle());
    ASSERT_FALSE(free.HasFixedParticle());
    // Both roots move after their cloths were built, by the same distance, so the fixed particle
    // is the one difference between them.
    for (GameObject* g : {&pinnedObject, &freeObject})
        static_cast<Transform*>(g->QueryTransform())->SetPosition(Vector3f(1, 0, 0));
    pinned.LateUpdateHook();
    free.LateUpdateHook();
    // v = (previous - current) / dt = (-10, 0, 0); v |v| × 0.5.
    EXPECT_EQ(pinned.GetKitCloth()->getExternalAcceleration(), orvexpx::PxVec3(-50, 0, 0));
    EXPECT_EQ(free.GetKitCloth()->getExternalAcceleration(), orvexpx::PxVec3(0, 0, 0));
    // No movement happened since the last call, so the acceleration returns to zero and does not
    // linger.
    pinned.LateUpdateHook();
    EXPECT_EQ(pinned.GetKitCloth()->getExternalAcceleration(), orvexpx::PxVec3(0, 0, 0))
        << "the root's place is remembered";
}

TEST_F(ClothTest, DisablingTheLastClothReleasesTheSceneAtTheNextJob)
{
    GameObject& gameObject = Object("Cloth");
    Cloth& cloth = ClothOn(gameObject, &Grid(3, 1.0f));
    cloth.Create();
    ASSERT_NE(GetClothScenePtr(), nullptr);
    // Disabling takes the kit cloth out of the scene at once, but the empty scene stays until the
    // next cloth job runs.
    cloth.SetEnabled(false);
    EXPECT_EQ(GetClothScenePtr()->getNbActors(), 0u);
    StartClothFrame(1.0f / 60.0f);
    CompleteClothJobsIfRunning();
    EXPECT_EQ(GetClothScenePtr(), nullptr) << "the job released the empty scene";
    // Enabling makes a new scene for the kit cloth. A scene pointer held from before the release
    // is no longer valid, which is why the test asks for it afresh each time.
    cloth.SetEnabled(true);
    ASSERT_NE(GetClothScenePtr(), nullptr);
    EXPECT_EQ(GetClothScenePtr()->getNbActors(), 1u) << "enabling adds the kit cloth again";

    SkinnedMeshRenderer* renderer = static_cast<SkinnedMeshRenderer*>(
        gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    EXPECT_EQ(renderer->GetCloth(), &cloth) << "the renderer carries its cloth";
    // The cloth reference is dead after this line; only the renderer may still be used.
    DestroyObjectHighLevel(&cloth, true);
    EXPECT_EQ(renderer->GetCloth(), nullptr) << "and lets it go with the component";
}

TEST_F(ClothTest, ARemadePhysicsSceneTakesTheEnabledClothsBack)
{
    // A level unload with no rigid body left makes the physics scene again,
    // which releases the cloth scene: the cloths that were in it go into a
    // new one and go on simulating; a disabled cloth stays out.
    InstallClothSlot();
    GameObject& hanging = Object("Hanging");
    Cloth& cloth = ClothOn(hanging, &Grid(4, 0.1f));
    cloth.Create();
    PinFirstRow(cloth, 4);
    Cloth& idle = ClothOn(Object("Idle"), &Grid(3, 0.1f));
    idle.Create();
    idle.SetEnabled(false);
    ASSERT_NE(GetClothScenePtr(), nullptr);
    ASSERT_EQ(GetClothScenePtr()->getNbActors(), 1u);

    // The test made no rigid body, so the physics scene counts as empty even though a cloth is
    // being simulated.
    GetPhysicsManager().ResetSceneIfEmpty();
    // The pointer is fetched again after the reset, because the earlier cloth scene has been
    // released.
    orvexpx::PxClothScene* scene = GetClothScenePtr();
    ASSERT_NE(scene, nullptr) << "the cloth has a scene again";
    EXPECT_EQ(cloth.GetKitCloth()->getScene(), scene);
    EXPECT_EQ(scene->getNbActors(), 1u);
    // The disabled cloth keeps its kit cloth, which simply belongs to no scene.
    EXPECT_EQ(idle.GetKitCloth()->getScene(), nullptr);
    cloth.SetEnabledFading(true, 0.0f);
    cloth.LateUpdateHook();
    for (int frame = 0; frame < 30; ++frame)
        Frame(cloth);
    // Particle 15 is the last of the 4 × 4 grid, at the end of the row farthest from the pinned
    // one.
    EXPECT_LT(cloth.GetParticlePositions()[15].y, -0.05f) << "the free corner falls";
}

// The drawn vertices are the simulated ones: after frames through the
// module, the renderer's vertex copy holds the cloth's written-back
// positions and normals, drawn with the root's unscaled matrix, so the pinned row lands
// on the scaled and moved mesh row; the cloth's box is the renderer's.
TEST_F(ClothTest, TheRendererDrawsTheSimulatedVerticesInsideTheClothBox)
{
    const int n = 6;
    const float s = 0.1f;
    GameObject& gameObject = Object("Cloth");
    Transform& root = *static_cast<Transform*>(gameObject.QueryTransform());
    root.SetPosition(Vector3f(1.0f, 2.0f, 3.0f));
    root.SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));
    // The mesh has no skin: the renderer hands over its rest shape with the
    // root's scale.
    InstallClothSlot();
    Mesh& mesh = Grid(n, s);
    // Grid() sets no normals, so they are added here; the vertex copy has a place for the cloth's
    // normals only if the mesh has that channel.
    const std::vector<Vector3f> up(size_t(n * n), Vector3f(0.0f, 1.0f, 0.0f));
    mesh.SetNormals(up.data(), uint32_t(up.size()));
    Cloth& cloth = ClothOn(gameObject, &mesh);
    cloth.Create();
    PinFirstRow(cloth, n);
    cloth.SetEnabledFading(true, 0.0f);
    cloth.AdvanceFade(0.0f);
    SkinnedMeshRenderer& renderer =
        *static_cast<SkinnedMeshRenderer*>(gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    ASSERT_NE(GetSkinnedMeshRendererManager(), nullptr);
    // A negative index means the renderer is not registered yet. The test keeps it from being
    // added twice.
    if (renderer.GetManagerIndex() < 0)
        GetSkinnedMeshRendererManager()->AddRenderer(renderer);
    EXPECT_FALSE(renderer.DrawsClothVertices()) << "skinned until the first write-back";
    for (int frame = 0; frame < 40; ++frame)
    {
        StartClothFrame(1.0f / 60.0f);
        // Finishing the frame also hands the written-back vertices to the renderer, which is what
        // the checks below look at.
        FinishClothFrame();
    }
    ASSERT_TRUE(renderer.DrawsClothVertices());
    // The renderer's copy uses the mesh's own layout in stream 0: vertex i starts at i * stride,
    // and each channel lies at its offset from there.
    const VertexData& data = renderer.GetMesh()->GetVertexData();
    const size_t stride = data.GetStream(0).stride;
    const size_t offset = data.GetChannel(kVertexChannelPosition).offset;
    const size_t normalOffset = data.GetChannel(kVertexChannelNormal).offset;
    ASSERT_TRUE(data.HasChannel(kVertexChannelNormal));
    ASSERT_EQ(renderer.GetClothVertices().size(), stride * n * n);
    // The matrix and the box are brought up to date before they are read, since no render loop
    // does that here.
    renderer.UpdateTransformInfoNow();
    const Matrix4x4f world = renderer.GetRenderingWorldMatrix();
    const AABB worldBox = renderer.GetWorldAABB();
    // Five cells of 0.1 at scale 2 make a length of 1.0, so with 2% slack no vertex may be drawn
    // below y = 2 - 1.02 = 0.98.
    const float hanging = (n - 1) * s * 2.0f;
    for (int i = 0; i < n * n; ++i)
    {
        Vector3f local;
        // The vertices are raw bytes with interleaved channels, so each value is copied out and
        // not read through a cast pointer.
        std::memcpy(&local, renderer.GetClothVertices().data() + i * stride + offset, sizeof(Vector3f));
        EXPECT_EQ(local, cloth.GetOutputPositions()[i]) << i;
        Vector3f normal;
        std::memcpy(&normal, renderer.GetClothVertices().data() + i * stride + normalOffset, sizeof(Vector3f));
        // Normals are kept per particle and positions per vertex, so the normal has to be looked
        // up through the vertex-to-particle map.
        EXPECT_EQ(normal, cloth.GetParticleNormals()[cloth.GetVertexToParticle()[i]]) << i;
        EXPECT_NEAR(Magnitude(normal), 1.0f, 1e-4f) << i;
        // The written vertices already carry the root's scale. A matrix that scaled as well would
        // apply it twice.
        const Vector3f drawn = world.MultiplyPoint3(local);
        if (i < n)
        {
            // Pinned vertex 5, for example, must be drawn at x = 1 + 2 × 0.1 × 5 = 2, with the
            // root's y and z.
            const Vector3f pinned(1.0f + 2.0f * s * i, 2.0f, 3.0f);
            EXPECT_LT(Magnitude(drawn - pinned), 1e-5f) << "pinned vertex " << i;
        }
        else
            EXPECT_LT(drawn.y, 2.0f) << "hangs below the pinned row: " << i;
        EXPECT_GT(drawn.y, 2.0f - hanging * 1.02f) << "within its stretch limit: " << i;
        // The box is given as centre and half size, so on each axis the distance from the centre
        // may not exceed the extent.
        for (int k = 0; k < 3; ++k)
            EXPECT_LE(std::fabs(drawn[k] - worldBox.m_Center[k]), worldBox.m_Extent[k] + 1e-4f)
                << "inside the renderer's box: " << i << " axis " << k;
    }
    EXPECT_LT(Magnitude(worldBox.m_Center - cloth.GetBoundsCenter()), 1e-4f) << "the cloth's box";
    EXPECT_LT(Magnitude(worldBox.m_Extent - cloth.GetBoundsExtent()), 1e-4f);

    // The cloth reference is dead from here on; the renderer must have let go of both the cloth
    // and its vertices.
    DestroyObjectHighLevel(&cloth, true);
    EXPECT_FALSE(renderer.DrawsClothVertices()) << "without its cloth the renderer skins again";
    EXPECT_TRUE(renderer.GetClothVertices().empty());
}

// A mesh replaced on the renderer rebuilds the cloth on the spot: the next
// draw shows the new mesh's vertices (the rest shape at the root's scale),
// not the old simulation.
TEST_F(ClothTest, ReplacingTheMeshRebuildsSkinsAndWritesBackAtOnce)
{
    const float s = 0.1f, scale = 2.0f;
    GameObject& gameObject = Object("Cloth");
    Transform& root = *static_cast<Transform*>(gameObject.QueryTransform());
    root.SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    root.SetLocalScale(Vector3f(scale, scale, scale));
    InstallClothSlot();
    Cloth& cloth = ClothOn(gameObject, &Grid(4, s));
    cloth.Create();
    PinFirstRow(cloth, 4);
    cloth.SetEnabledFading(true, 0.0f);
    cloth.AdvanceFade(0.0f);
    SkinnedMeshRenderer& renderer =
        *static_cast<SkinnedMeshRenderer*>(gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    if (renderer.GetManagerIndex() < 0)
        GetSkinnedMeshRendererManager()->AddRenderer(renderer);
    for (int frame = 0; frame < 10; ++frame)
    {
        StartClothFrame(1.0f / 60.0f);
        FinishClothFrame();
    }
    ASSERT_TRUE(renderer.DrawsClothVertices());

    const int n = 5;
    Mesh& replacement = Grid(n, s);
    // No frame is started after this call, so what the checks below find was done inside it. The
    // grid goes from 16 to 25 vertices, and a buffer left from the old mesh would fail the size
    // check.
    renderer.SetSharedMesh(&replacement);
    ASSERT_EQ(renderer.GetCloth(), &cloth);
    ASSERT_EQ(cloth.GetVertexToParticle().size(), size_t(n * n)) << "rebuilt on the new mesh";
    ASSERT_TRUE(renderer.DrawsClothVertices()) << "written back without waiting for a frame";
    const VertexData& data = replacement.GetVertexData();
    const size_t stride = data.GetStream(0).stride;
    const size_t offset = data.GetChannel(kVertexChannelPosition).offset;
    ASSERT_EQ(renderer.GetClothVertices().size(), stride * n * n);
    for (int i = 0; i < n * n; ++i)
    {
        Vector3f drawn;
        std::memcpy(&drawn, renderer.GetClothVertices().data() + i * stride + offset, sizeof(Vector3f));
        // Vertex 7 of the 5 × 5 grid is column 2 of row 1, so it is expected at (0.4, 0, 0.2). The
        // root's position is absent because the vertices are relative to it. The new mesh has no
        // pins, but nothing has moved since no step was run.
        const Vector3f rest(scale * s * (i % n), 0.0f, scale * s * (i / n));
        EXPECT_LT(Magnitude(drawn - rest), 1e-5f) << i;
    }

    // A mesh the cloth cannot be built on leaves nothing of the old one drawn.
    renderer.SetSharedMesh(nullptr);
    EXPECT_FALSE(renderer.DrawsClothVertices());
}

// Cloth output that does not fit the mesh is refused and taken nowhere.
TEST_F(ClothTest, RendererRefusesClothOutputThatDoesNotFitItsMesh)
{
    GameObject& gameObject = Object("Cloth");
    ClothOn(gameObject, &Grid(3, 1.0f)).Create();
    SkinnedMeshRenderer& renderer =
        *static_cast<SkinnedMeshRenderer*>(gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    // The mesh has 9 vertices. Ten positions are allocated so that the case with count 10 is too
    // long for the mesh but still within the array.
    std::vector<Vector3f> positions(10, Vector3f(0, 0, 0));
    const AABB box(Vector3f(0, 0, 0), Vector3f(1, 1, 1));
    struct Case
    {
        const Vector3f* positions;
        size_t count;
    } cases[] = {{positions.data(), 8}, {positions.data(), 10}, {nullptr, 9}, {positions.data(), 0}};
    // One vertex short, one too many, a null array with the right count and an empty output are
    // each refused, and the renderer keeps no vertices from them.
    for (const Case& c : cases)
    {
        EXPECT_FALSE(renderer.SetClothOutput(c.positions, nullptr, c.count, box)) << c.count;
        EXPECT_TRUE(renderer.GetClothVertices().empty()) << c.count;
    }
    // Normals are optional: a null normal array is accepted as long as the positions match the
    // mesh.
    EXPECT_TRUE(renderer.SetClothOutput(positions.data(), nullptr, 9, box));
    EXPECT_TRUE(renderer.DrawsClothVertices());
}
} // namespace

// A cloth on a strip skinned by two bones: once the second bone turns, the
// particles fixed to it land where the bones put the skinned vertices
// (cloth space: relative to the root's position and rotation, carrying its
// scale), not on the rest mesh; the renderer draws them there.
TEST_F(ClothTest, FixedParticlesFollowTheBonesOfTheSkinnedMesh)
{
    InstallClothSlot();
    // Columns along x at 0.25 spacing, two rows along z; x < 0.5 on bone 0,
    // the rest on bone 1, which sits at x = 0.5.
    const int columns = 5;
    const float spacing = 0.25f, rowStep = 0.2f, hinge = 0.5f;
    const Vector3f rootPosition(0.3f, 1.0f, -0.2f);
    const float rootScale = 2.0f;
    std::vector<Vector3f> vertices;
    std::vector<BoneWeights4> weights;
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < columns; ++c)
        {
            vertices.push_back(Vector3f(c * spacing, 0.0f, r * rowStep));
            BoneWeights4 w;
            // Each vertex hangs on one bone with full weight, so skinning with a single bone per
            // vertex, as set below, loses nothing.
            w.weight[0] = 1.0f;
            w.boneIndex[0] = c * spacing < hinge ? 0 : 1;
            weights.push_back(w);
        }
    std::vector<uint16_t> indices;
    for (int c = 0; c + 1 < columns; ++c)
    {
        const uint16_t a = uint16_t(c), b = uint16_t(c + 1), d = uint16_t(c + columns), e = uint16_t(d + 1);
        indices.insert(indices.end(), {a, e, b, a, d, e});
    }
    Mesh& mesh = Make<Mesh>();
    mesh.SetVertices(vertices.data(), uint32_t(vertices.size()));
    mesh.SetIndicesForSubMesh16(indices.data(), uint32_t(indices.size()), -1, 0, true);
    ASSERT_TRUE(mesh.SetBoneWeights(weights.data(), uint32_t(weights.size())));
    // Bind poses: each bone's world-to-local at bind time times the root's
    // local-to-world, i.e. minus the bone's offset from the root.
    Matrix4x4f binds[2];
    // This takes a vertex at x = 0.5 to 0 in the space of bone 1. Bone 0 sits at the root, so its
    // bind pose needs no offset.
    binds[1].Get(0, 3) = -hinge;
    mesh.SetBindposes(binds, 2);

    GameObject& gameObject = Object("Strip");
    Transform& root = *static_cast<Transform*>(gameObject.QueryTransform());
    root.SetPosition(rootPosition);
    root.SetLocalScale(Vector3f(rootScale, rootScale, rootScale));
    GameObject& first = Object("Bone0");
    GameObject& second = Object("Bone1");
    Transform& bone0 = *static_cast<Transform*>(first.QueryTransform());
    Transform& bone1 = *static_cast<Transform*>(second.QueryTransform());
    // Keeping the local pose lets the bones inherit the root's position and scale. The local
    // offset of 0.5 then puts bone 1 at world x = 0.3 + 2 × 0.5 = 1.3.
    bone0.SetParent(&root, kTransformKeepLocalPose);
    bone0.SetLocalPosition(Vector3f(0.0f, 0.0f, 0.0f));
    bone1.SetParent(&bone0, kTransformKeepLocalPose);
    bone1.SetLocalPosition(Vector3f(hinge, 0.0f, 0.0f));
    SkinnedMeshRenderer& renderer = Add<SkinnedMeshRenderer>(gameObject);
    renderer.SetSharedMesh(&mesh);
    renderer.SetQuality(1);
    dynamic_array<PPtr<Transform>> bones(kMemTempAlloc);
    bones.push_back(PPtr<Transform>(&bone0));
    bones.push_back(PPtr<Transform>(&bone1));
    renderer.SetBones(bones);
    Cloth& cloth = Add<Cloth>(gameObject);
    // This first build supplies the vertex-to-particle map and the coefficient array that the
    // pinning below needs. The second build then makes the kit cloth with the fixed particles in
    // it.
    cloth.Create();
    ASSERT_NE(cloth.GetKitCloth(), nullptr);
    // Fixed: column 0 and every vertex on bone 1.
    std::vector<ClothConstrainCoefficients> c(cloth.GetCoefficients().begin(), cloth.GetCoefficients().end());
    ASSERT_EQ(c.size(), vertices.size());
    // Only the column at x = 0.25 stays free, vertices 1 and 6. At least one free particle is
    // needed, since a cloth with none is not built.
    auto fixed = [&](size_t i) { return vertices[i].x == 0.0f || vertices[i].x >= hinge; };
    for (size_t i = 0; i < c.size(); ++i)
        if (fixed(i))
            c[cloth.GetVertexToParticle()[i]].maxDistance = 0.0f;
    ASSERT_TRUE(cloth.SetCoefficients(c.data(), c.size()));
    cloth.Cleanup();
    cloth.Create();
    cloth.SetEnabledFading(true, 0.0f);
    cloth.AdvanceFade(0.0f);
    if (renderer.GetManagerIndex() < 0)
        GetSkinnedMeshRendererManager()->AddRenderer(renderer);

    const float degrees = 60.0f;
    const float angle = degrees * 3.14159265f / 180.0f;
    // A turn about z by 60 degrees has the quaternion (0, 0, sin 30°, cos 30°). It is set after
    // the build, so the cloth was made on the straight strip and has to follow the bone
    // afterwards.
    bone1.SetLocalRotation(Quaternionf(0.0f, 0.0f, std::sin(angle / 2.0f), std::cos(angle / 2.0f)));
    for (int frame = 0; frame < 20; ++frame)
    {
        StartClothFrame(1.0f / 60.0f);
        FinishClothFrame();
    }
    // The bone formula: the root's unscaled inverse × bone1 × bind1 × v,
    // with bone1 the root's translation and scale, then the hinge, then the
    // turn about z; what is left is the scale times the bone-local place.
    const float cs = std::cos(angle), sn = std::sin(angle);
    ASSERT_TRUE(renderer.DrawsClothVertices());
    const VertexData& data = mesh.GetVertexData();
    const size_t stride = data.GetStream(0).stride;
    const size_t offset = data.GetChannel(kVertexChannelPosition).offset;
    for (size_t i = 0; i < vertices.size(); ++i)
    {
        // The free column is placed by the solver, so no exact position can be expected for it.
        if (!fixed(i))
            continue;
        const Vector3f v = vertices[i];
        // Column 0 follows bone 0, which did not turn, so its expected place is the rest place
        // times the scale.
        Vector3f expected = v;
        if (v.x >= hinge)
        {
            const float x = v.x - hinge;
            // The corner v = (1, 0, 0) has x = 0.5 past the hinge. The turn takes it to (0.5 +
            // 0.25, 0.433, 0), and the scale of 2 makes that (1.5, 0.866, 0). The rest place would
            // be (2, 0, 0), so a cloth that ignored the bones fails clearly.
            expected = Vector3f(hinge + cs * x - sn * v.y, sn * x + cs * v.y, v.z);
        }
        expected = expected * rootScale;
        const Vector3f written = cloth.GetOutputPositions()[i];
        EXPECT_LT(Magnitude(written - expected), 1e-4f)
            << "fixed vertex " << i << " at " << written.x << ", " << written.y << ", " << written.z;
        Vector3f drawn;
        std::memcpy(&drawn, renderer.GetClothVertices().data() + i * stride + offset, sizeof(Vector3f));
        // The renderer's copy must match the cloth's output exactly; the tolerance above is only
        // for the bone arithmetic.
        EXPECT_EQ(drawn, written) << i;
    }
}
