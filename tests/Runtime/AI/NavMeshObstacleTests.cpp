// The navigation obstacle component: its stored form and older versions,
// the load-time clamps, setters and fitting (to renderer bounds too), the movement state that
// decides between carving and the crowd, its world shape, and the
// manager's obstacle registry and hand-over.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/NavMeshCarving.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/Transform/TransformChangeMessages.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Renderers/RenderingWiring.h"
#include "Support/EngineFixture.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Serialization/Transfer/StoredObject.h"
#include "tests/Support/NavMeshObstacleForms.h"

namespace
{
// Fixture that owns the objects its tests create. NewObstacle records each GameObject in m_Objects
// and hands back only a reference to the component, so a test must not destroy the object itself.
// TearDown destroys them all.
class NavMeshObstacleTest : public EngineFixture
{
protected:
    void TearDown() override
    {
        // The objects go before EngineFixture::TearDown, while the engine state that an obstacle
        // unregisters from still exists.
        for (GameObject* gameObject : m_Objects)
            DestroyObjectHighLevel(gameObject, true);
        m_Objects.clear();
        EngineFixture::TearDown();
    }
    NavMeshObstacle& NewObstacle(const char* name = "Obstacle")
    {
        // The class list ends with nullptr, and the component lookup below is dereferenced
        // unchecked, so "NavMeshObstacle" has to stay in it.
        const char* const classes[] = {"Transform", "NavMeshObstacle", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString(name), classes);
        m_Objects.push_back(gameObject);
        return *static_cast<NavMeshObstacle*>(gameObject->QueryComponentByType(NavMeshObstacle::GetTypeStatic()));
    }
    static Transform& TransformOf(NavMeshObstacle& obstacle)
    {
        return *static_cast<Transform*>(obstacle.GetGameObjectPtr()->QueryTransform());
    }
    std::vector<GameObject*> m_Objects;
};

// Older forms hold full sizes, the component holds half extents. In both capsule cases the
// expected centre y equals the half height (1 and 1, 2 and 2), which lifts a shape that stood on
// its origin; the box keeps its centre at 0.
TEST_F(NavMeshObstacleTest, OlderVersionsConvertToExtentsAndCentre)
{
    struct Case
    {
        const char* name;
        OlderObstacleForm old;
        int32_t shape;
        Vector3f extents;
        float centreY;
    };
    OlderObstacleForm v1;
    OlderObstacleForm capsule2;
    capsule2.version = 2;
    OlderObstacleForm box2 = capsule2;
    box2.shape = 1;
    // Halved on load: (2, 4, 6) becomes extents (1, 2, 3).
    box2.size = Vector3f(2, 4, 6);
    const Case cases[] = {
        {"version 1", v1, 0, Vector3f(0.4f, 1, 0.4f), 1.0f},
        {"version 2 capsule", capsule2, 0, Vector3f(1, 2, 1), 2.0f},
        {"version 2 box", box2, 1, Vector3f(1, 2, 3), 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        NavMeshObstacle& obstacle = NewObstacle();
        OlderObstacleForm old = c.old;
        StoredObject stored(old, "NavMeshObstacle");
        stored.Read([&](TypeTreeMatchingReader& reader) { obstacle.TransferMatchingRead(reader); });
        EXPECT_EQ(obstacle.GetShape(), c.shape);
        EXPECT_EQ(obstacle.GetExtents(), c.extents);
        EXPECT_EQ(obstacle.GetCenter().y, c.centreY);
        // SettersAndFitting finds this flag true without ever setting it, so false here has to
        // come from reading the older form.
        EXPECT_FALSE(obstacle.GetCarveOnlyStationary());
    }
}

// The bad values go in through the setters, then CheckConsistency runs on the result, so what is
// compared is the combined outcome of both.
TEST_F(NavMeshObstacleTest, LoadingClampsShapeSizesAndTimes)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case
    {
        int32_t shape;
        Vector3f extents;
        float threshold;
        float time;
        int32_t shapeAfter;
        Vector3f extentsAfter;
        float thresholdAfter;
        float timeAfter;
    };
    // Extents have a floor of 1e-5 per axis, so NaN, -1, 0 and 1e-6 all end there while a good
    // axis such as 1 is kept. A NaN or negative threshold or time becomes 0, and a shape other
    // than 0 or 1 becomes 0. NaN has rows of its own because every ordered comparison with it is
    // false, so a simple "less than the minimum" test would let it through.
    const Case cases[] = {
        {1, Vector3f(1, 2, 3), 0.2f, 1.0f, 1, Vector3f(1, 2, 3), 0.2f, 1.0f},
        {7, Vector3f(nan, -1, 1e-6f), nan, -2.0f, 0, Vector3f(1e-5f, 1e-5f, 1e-5f), 0.0f, 0.0f},
        {-1, Vector3f(0, 1, 0), 0.0f, nan, 0, Vector3f(1e-5f, 1, 1e-5f), 0.0f, 0.0f},
    };
    // One obstacle runs through all rows. Row two therefore starts from shape 1, left by row one,
    // and its expected 0 is a real change.
    NavMeshObstacle& obstacle = NewObstacle();
    LogCapture log;
    for (const Case& c : cases)
    {
        // The shape goes first because changing it refits the extents and would overwrite values
        // set earlier.
        obstacle.SetShape(c.shape);
        obstacle.SetExtents(c.extents);
        obstacle.SetMoveThreshold(c.threshold);
        obstacle.SetTimeToStationary(c.time);
        obstacle.CheckConsistency();
        EXPECT_EQ(obstacle.GetShape(), c.shapeAfter);
        EXPECT_EQ(obstacle.GetExtents(), c.extentsAfter);
        // NaN never equals anything, so a NaN that survived the clamps would fail this comparison
        // as well.
        EXPECT_EQ(obstacle.GetMoveThreshold(), c.thresholdAfter);
        EXPECT_EQ(obstacle.GetTimeToStationary(), c.timeAfter);
    }
}

// Follows one obstacle through a chain of setters, where each check depends on the state left by
// the earlier ones, and ends by storing it and reading it into a second component.
TEST_F(NavMeshObstacleTest, SettersAndFitting)
{
    NavMeshObstacle& obstacle = NewObstacle();
    // Height is the full size and extents are halves: 3 is stored as 1.5 and read back as 3.
    obstacle.SetHeight(3.0f);
    EXPECT_EQ(obstacle.GetExtents().y, 1.5f);
    EXPECT_EQ(obstacle.GetHeight(), 3.0f);
    // The radius drives both x and z, and the negative value is raised to the 1e-5 floor on each.
    obstacle.SetRadius(-1.0f);
    EXPECT_EQ(obstacle.GetExtents().x, 1e-5f);
    EXPECT_EQ(obstacle.GetExtents().z, 1e-5f);
    // The same shape does not refit; another one fits (no renderer: the
    // shape's defaults).
    obstacle.SetExtents(Vector3f(2, 2, 2));
    // A new obstacle is already a box, so this is the call that must leave (2, 2, 2) alone.
    obstacle.SetShape(NavMeshObstacle::kShapeBox);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(2, 2, 2));
    obstacle.SetShape(NavMeshObstacle::kShapeCapsule);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));
    LogCapture log;
    // An unknown shape is reported once and leaves the extents as they were.
    obstacle.SetShape(5);
    EXPECT_EQ(log.Count("Unknown NavMeshObstacle shape"), 1);
    EXPECT_EQ(obstacle.GetExtents(), Vector3f(0.5f, 1.0f, 0.5f));

    // Round trip of the current form.
    obstacle.SetShape(NavMeshObstacle::kShapeBox);
    obstacle.SetCenter(Vector3f(1, 2, 3));
    obstacle.SetCarving(true);
    obstacle.SetTimeToStationary(0.25f);
    // The stored form is taken here, so setters meant to take part in the round trip must come
    // before this line.
    StoredObject stored(obstacle, "NavMeshObstacle");
    NavMeshObstacle& copy = NewObstacle("Copy");
    stored.Read([&](TypeTreeMatchingReader& reader) { copy.TransferMatchingRead(reader); });
    EXPECT_EQ(copy.GetCenter(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetExtents(), obstacle.GetExtents());
    EXPECT_TRUE(copy.GetCarving());
    // Not set in this test: the value is the component's default, carried through the stored form.
    EXPECT_TRUE(copy.GetCarveOnlyStationary());
    EXPECT_EQ(copy.GetTimeToStationary(), 0.25f);
}

// Frames of one obstacle: a move (applied before the frame) and the frame's
// delta time, then the expected moving state and version.
TEST_F(NavMeshObstacleTest, MovementStateAndVersion)
{
    // One step of the simulation. The moving state and version are those expected after
    // UpdateMovementState has run.
    struct Frame
    {
        float move;
        float deltaTime;
        bool moving;
        // The version counts changes that others must pick up. It stays the same over frames in
        // which nothing relevant happened.
        uint32_t version;
    };
    struct Case
    {
        const char* name;
        bool onlyStationary;
        std::vector<Frame> frames;
    };
    // In the first case the version rises when motion starts and again when it ends, but not in
    // between. The 0.05 move restarts the still time, after which 0.3 s is not enough and 0.6 s
    // is. In the second case there is no moving state: each move beyond 0.1 raises the version
    // directly, so 0.2 gives 2, 0.05 leaves it at 2 and the next 0.2 gives 3.
    const Case cases[] = {
        {"only stationary",
         true,
         {{0.0f, 0.1f, false, 1},  // the settings change of registration
          {0.2f, 0.1f, true, 2},   // beyond 0.1: moving
          {0.0f, 0.3f, true, 2},   //
          {0.05f, 0.3f, true, 2},  // beyond 0.01: the still time restarts
          {0.005f, 0.3f, true, 2}, // not beyond 0.01
          {0.0f, 0.3f, false, 3}}}, // 0.6 s still: stationary again
        {"every move",
         false,
         {{0.0f, 0.1f, false, 1}, {0.2f, 0.1f, false, 2}, {0.05f, 0.1f, false, 2}, {0.2f, 0.1f, false, 3}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A fresh obstacle for each case, so version, still time and last position start over.
        NavMeshObstacle& obstacle = NewObstacle();
        obstacle.SetCarveOnlyStationary(c.onlyStationary);
        Transform& transform = TransformOf(obstacle);
        int frame = 0;
        for (const Frame& f : c.frames)
        {
            SCOPED_TRACE(frame++);
            if (f.move != 0.0f)
            {
                // The move and its change message come before UpdateMovementState, which is to
                // judge the new position in this same frame.
                transform.SetPosition(transform.GetPosition() + Vector3f(f.move, 0, 0));
                obstacle.OnTransformChanged(kTransformChangedPosition);
            }
            obstacle.UpdateMovementState(f.deltaTime);
            EXPECT_EQ(obstacle.IsMoving(), f.moving);
            EXPECT_EQ(obstacle.GetVersion(), c.frames.front().version - 1 + f.version);
        }
    }
}

// Extents are local half sizes; the world shape multiplies them by the transform's scale, and the
// carve data adds position and rotation.
TEST_F(NavMeshObstacleTest, WorldShapeFollowsScaleAndRotation)
{
    NavMeshObstacle& obstacle = NewObstacle();
    Transform& transform = TransformOf(obstacle);
    transform.SetLocalScale(Vector3f(2, 3, -4));
    transform.SetPosition(Vector3f(1, 0, 0));
    obstacle.SetExtents(Vector3f(0.5f, 1, 0.25f));
    obstacle.SetCenter(Vector3f(0, 1, 0));
    // Each axis is scaled by itself and the sign dropped: 0.5 * 2 = 1, 1 * 3 = 3, 0.25 * |-4| = 1.
    EXPECT_EQ(obstacle.GetWorldExtents(), Vector3f(1, 3, 1));
    obstacle.SetShape(NavMeshObstacle::kShapeCapsule);
    obstacle.SetExtents(Vector3f(0.5f, 1, 0.5f));
    // A capsule stays round, so its radius takes the larger horizontal scale: 0.5 * max(2, |-4|) =
    // 2 on both x and z. The half height is 1 * 3 = 3.
    EXPECT_EQ(obstacle.GetWorldExtents(), Vector3f(2, 3, 2));

    // A box turned 90 degrees about z: its bounds swap x and y.
    transform.SetLocalScale(Vector3f(1, 1, 1));
    // The angles are in radians; this is a quarter turn.
    transform.SetRotation(EulerToQuaternion(Vector3f(0, 0, 1.5707964f)));
    obstacle.SetShape(NavMeshObstacle::kShapeBox);
    obstacle.SetExtents(Vector3f(2, 1, 0.5f));
    obstacle.SetCenter(Vector3f(0, 0, 0));
    orvex::CarveObstacleData data;
    obstacle.FillCarveData(data);
    EXPECT_EQ(data.shape, 1);
    // The local half height 1 now lies along world x, giving a width of 2, and the local half
    // width 2 lies along y, giving 4. The tolerance absorbs the rounding of the rotation.
    EXPECT_NEAR(data.bounds.m_Max.x - data.bounds.m_Min.x, 2.0f, 1e-5f);
    EXPECT_NEAR(data.bounds.m_Max.y - data.bounds.m_Min.y, 4.0f, 1e-5f);
    // The local centre is zero, so this is the transform's own x position, 1.
    EXPECT_NEAR(data.bounds.GetCenter().x, 1.0f, 1e-5f);
    EXPECT_NEAR(data.axisX.y, 1.0f, 1e-5f);
    // A capsule standing: radius around, half height plus nothing more.
    transform.SetRotation(Quaternionf::Identity());
    obstacle.SetShape(NavMeshObstacle::kShapeCapsule);
    // Set after the shape, since the change to a capsule has just refitted the extents.
    obstacle.SetExtents(Vector3f(0.5f, 2, 0.5f));
    obstacle.FillCarveData(data);
    EXPECT_EQ(data.bounds.m_Max - data.bounds.m_Min, Vector3f(1, 4, 1));
}

// An obstacle is held either by carving or by the crowd. The two kinds of handle mark "none"
// differently: kNoHandle for carving, 0 for the crowd.
TEST_F(NavMeshObstacleTest, TheManagerHandsObstaclesToCarvingOrTheCrowd)
{
    NavMeshManager* manager = GetNavMeshManager();
    ASSERT_NE(manager, nullptr);
    NavMeshObstacle& a = NewObstacle("A");
    NavMeshObstacle& b = NewObstacle("B");
    // Creating the components is enough to register them, in creation order.
    ASSERT_EQ(manager->GetObstacleCount(), 2);
    ASSERT_NE(manager->GetCarving(), nullptr);
    ASSERT_NE(manager->GetCrowdManager(), nullptr);
    EXPECT_EQ(a.GetManagerIndex(), 0);
    EXPECT_EQ(b.GetManagerIndex(), 1);
    // Only A asks to carve. B keeps the default and so belongs to the crowd.
    a.SetCarving(true);
    manager->UpdateObstacles();
    EXPECT_NE(manager->GetObstacleCarveHandle(0), orvex::NavMeshCarving::kNoHandle);
    EXPECT_EQ(manager->GetObstacleCrowdHandle(0), 0u);
    EXPECT_EQ(manager->GetObstacleCarveHandle(1), orvex::NavMeshCarving::kNoHandle);
    EXPECT_NE(manager->GetObstacleCrowdHandle(1), 0u);
    EXPECT_EQ(manager->GetCrowdManager()->GetObstacleCount(), 1);

    // A moves (the Transform's change message reaches it): the crowd takes
    // it in the same frame.
    Transform& transform = TransformOf(a);
    transform.SetPosition(Vector3f(1, 0, 0));
    // Nothing but SetPosition was called, so the flag proves that the transform's message arrived.
    // UpdateObstacles then acts on it.
    EXPECT_EQ(a.GetChangeFlags(), uint32_t(NavMeshObstacle::kChangedPosition));
    manager->UpdateObstacles();
    // A move of 1 is beyond the 0.1 threshold, and A carves only while stationary, so its carve
    // handle is given up.
    EXPECT_EQ(manager->GetObstacleCarveHandle(0), orvex::NavMeshCarving::kNoHandle);
    EXPECT_NE(manager->GetObstacleCrowdHandle(0), 0u);
    EXPECT_EQ(manager->GetCrowdManager()->GetObstacleCount(), 2);

    // Disabling A swaps B into its entry.
    a.SetEnabled(false);
    EXPECT_EQ(a.GetManagerIndex(), -1);
    // Removal fills the gap with the last entry, so an index is valid only until the next removal
    // and must be read again from the component.
    EXPECT_EQ(b.GetManagerIndex(), 0);
    EXPECT_EQ(manager->GetObstacleCount(), 1);
    EXPECT_EQ(manager->GetCrowdManager()->GetObstacleCount(), 1);
}
} // namespace

namespace
{
// Fitting to the renderers' local bounds.
class NavMeshObstacleFitTest : public meshtest::MeshFixture
{
protected:
    // The rendering wiring goes in after the base fixture and comes out before it.
    void SetUp() override
    {
        MeshFixture::SetUp();
        InstallRenderingWiring();
    }
    void TearDown() override
    {
        // Still null if a test stopped before creating its object. The object is destroyed while
        // the wiring is installed, because it carries a MeshRenderer.
        if (m_Object != nullptr)
            DestroyObjectHighLevel(m_Object, true);
        UninstallRenderingWiring();
        MeshFixture::TearDown();
    }
    GameObject* m_Object = nullptr;
};

TEST_F(NavMeshObstacleFitTest, ExtentsRoundToTheMillimetre)
{
    const char* const classes[] = {"Transform", "MeshFilter", "MeshRenderer", "NavMeshObstacle", nullptr};
    m_Object = CreateGameObject(CoreString("Fitted"), classes);
    Mesh* mesh = MakeMesh("Rock");
    // These corners span x ±0.3001, y ±1 and z ±0.7004, so the unrounded half sizes miss whole
    // millimetres by 0.0001 and 0.0004, far more than the 1e-6 tolerance below.
    const Vector3f positions[3] = {Vector3f(-0.3001f, -1, -0.7004f), Vector3f(0.3001f, 1, 0.7004f),
                                   Vector3f(0.3001f, 1, -0.7004f)};
    mesh->SetVertices(positions, 3);
    const int32_t indices[3] = {0, 1, 2};
    mesh->SetIndicesForSubMesh(indices, 3, -1, kPrimitiveTriangles, true);
    // The mesh must be in place before SetShape, which fits only at the moment the shape changes.
    static_cast<MeshFilter*>(m_Object->QueryComponentByType(MeshFilter::GetTypeStatic()))->SetMesh(mesh);
    NavMeshObstacle& obstacle =
        *static_cast<NavMeshObstacle*>(m_Object->QueryComponentByType(NavMeshObstacle::GetTypeStatic()));
    // The new obstacle is a box, so this is a change and fits. The radius takes the larger
    // horizontal half size: max(0.3001, 0.7004) = 0.7004, rounded to 0.7.
    obstacle.SetShape(NavMeshObstacle::kShapeCapsule);
    EXPECT_NEAR(obstacle.GetRadius(), 0.7f, 1e-6f);
    EXPECT_NEAR(obstacle.GetExtents().z, 0.7f, 1e-6f);
    EXPECT_NEAR(obstacle.GetExtents().y, 1.0f, 1e-6f);
    // Changing back fits again from the bounds, not from the capsule, so x returns to its own 0.3
    // instead of keeping 0.7.
    obstacle.SetShape(NavMeshObstacle::kShapeBox);
    EXPECT_NEAR(obstacle.GetExtents().x, 0.3f, 1e-6f);
    EXPECT_NEAR(obstacle.GetExtents().z, 0.7f, 1e-6f);
    EXPECT_NEAR(obstacle.GetCenter().x, 0.0f, 1e-6f);
}
} // namespace
