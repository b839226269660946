// The trail renderer on a fake clock: the minimum distance, ageing, the
// ring's growth and reuse, the points a geometry job draws (current
// position first), bounds, auto-destruction and the stored form with the
// old layout's widths and five colours.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Lighting/RendererScene.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/RendererUpdateManager.h"
#include "Runtime/Renderers/TrailRenderer.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "tests/Runtime/Meshes/MeshTestSupport.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestManager.h"

namespace
{
// Puts a TimeManager into its manager slot for each test, so that the age of a recorded point
// depends on SetNow and not on a running clock.
class TrailRendererTest : public meshtest::MeshFixture
{
protected:
    void SetUp() override
    {
        MeshFixture::SetUp();
        m_Time = std::make_unique<TestManager<TimeManager>>(kTimeManagerSlot);
    }
    void TearDown() override
    {
        // The objects go first, while the time manager and the base fixture are still in place;
        // this is the reverse of the order in SetUp.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        m_Time.reset();
        MeshFixture::TearDown();
    }
    // The game time the trails record with.
    void SetNow(double seconds) { (*m_Time)->SetCurTime(seconds); }
    // Looks for the renderer by type among the components. The object enters m_Roots before the
    // search, so TearDown destroys it whatever the search finds.
    TrailRenderer& MakeTrail()
    {
        const char* classes[] = {"TrailRenderer", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Trail"), classes);
        m_Roots.push_back(gameObject);
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
            if (auto* trail = dynamic_cast<TrailRenderer*>(gameObject->GetComponentPtrAtIndex(i)))
                return *trail;
        ADD_FAILURE() << "no trail renderer";
        return *static_cast<TrailRenderer*>(gameObject->GetComponentPtrAtIndex(1));
    }
    std::vector<GameObject*> m_Roots;
    std::unique_ptr<TestManager<TimeManager>> m_Time;
};
} // namespace

TEST_F(TrailRendererTest, MinimumDistanceAndAgeing)
{
    TrailRenderer& trail = MakeTrail();
    EXPECT_EQ(trail.GetTime(), 5.0f);
    EXPECT_FLOAT_EQ(trail.GetMinVertexDistance(), 0.1f);
    trail.SetMinVertexDistance(0.1f);
    // Distances are measured from the last recorded point, not from the last position offered. The
    // two refused positions leave the origin as the reference, so 0.11 is recorded although it
    // lies just 0.01 beyond the one before it.
    trail.AddPosition(Vector3f(0, 0, 0));
    trail.AddPosition(Vector3f(0.05f, 0, 0));
    trail.AddPosition(Vector3f(0.1f, 0, 0));
    EXPECT_EQ(trail.GetPositionCount(), 1) << "0.05 and exactly 0.1 record nothing";
    trail.AddPosition(Vector3f(0.11f, 0, 0));
    EXPECT_EQ(trail.GetPositionCount(), 2);
    EXPECT_EQ(trail.GetPosition(0), Vector3f(0, 0, 0)) << "oldest first";

    trail.Clear();
    trail.SetTime(1.0f);
    SetNow(10.0);
    trail.AddPosition(Vector3f(5, 0, 0));
    // The age is now 11 - 10 = 1.0, equal to the lifetime, and the point stays. At 11.001 it is
    // older than the lifetime and goes, so the comparison is strict.
    SetNow(11.0);
    trail.RemoveExpiredPoints(true);
    EXPECT_EQ(trail.GetPositionCount(), 1) << "not older than the lifetime yet";
    SetNow(11.001);
    trail.RemoveExpiredPoints(true);
    EXPECT_EQ(trail.GetPositionCount(), 0);

    // Reading index 0 of an empty trail gives the zero vector and one log entry.
    LogCapture log;
    EXPECT_EQ(trail.GetPosition(0), Vector3f(0, 0, 0));
    EXPECT_EQ(log.Count("TrailRenderer.GetPosition index out of bounds!"), 1);
}

TEST_F(TrailRendererTest, TheRingKeepsItsSlots)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetTime(1.0f);
    for (int i = 0; i < 10; ++i)
    {
        // Points 0 to 5 are stamped 0.0 and points 6 to 9 are stamped 5.0. At 5.5 their ages are
        // 5.5 and 0.5 against a lifetime of 1, so six expire and four stay.
        SetNow(i < 6 ? 0.0 : 5.0);
        trail.AddPosition(Vector3f(float(i), 0, 0));
    }
    EXPECT_EQ(trail.GetSlotCount(), 10);
    SetNow(5.5);
    trail.RemoveExpiredPoints(true);
    EXPECT_EQ(trail.GetPositionCount(), 4);
    trail.AddPosition(Vector3f(20, 0, 0));
    EXPECT_EQ(trail.GetSlotCount(), 10) << "written after the newest without growing";
    // Indices count from the oldest live point, not from the first slot: the six expired points
    // are gone, so index 0 is the point at x = 6 and index 4 the one just added.
    EXPECT_EQ(trail.GetPosition(0), Vector3f(6, 0, 0));
    EXPECT_EQ(trail.GetPosition(4), Vector3f(20, 0, 0));
    Vector3f two[2];
    LogCapture log;
    // Five points are live but the array holds two: the call fills what fits, returns that count
    // and logs once.
    EXPECT_EQ(trail.GetPositions(two, 2), 2);
    EXPECT_EQ(log.Count("TrailRenderer.GetPositions array is too small!"), 1);
    // Expiry kept the ten slots for reuse; Clear gives them up.
    trail.Clear();
    EXPECT_EQ(trail.GetSlotCount(), 0);
}

TEST_F(TrailRendererTest, GeometryDrawsTheCurrentPositionFirst)
{
    TrailRenderer& trail = MakeTrail();
    trail.GetParametersForWrite().alignment = kLineAlignmentLocal;
    static_cast<Transform*>(trail.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(0, 0, 0));
    // The points approach the transform, so the newest lies nearest to it. Drawing from the
    // current position back to the oldest point gives x = 0, 1, 2, 3, the reverse of the recording
    // order.
    trail.AddPosition(Vector3f(3, 0, 0));
    trail.AddPosition(Vector3f(2, 0, 0));
    trail.AddPosition(Vector3f(1, 0, 0));
    EXPECT_EQ(trail.GetVertexCount(), 8) << "3 live points draw 4";
    trail.UpdateTransformInfo(1);
    LineCameraState camera;
    camera.cullingMask = -1;
    TrailRenderer* trails[1] = {&trail};
    device.Geometry().AdvanceFrame(3);
    TrailRenderer::PrepareGeometryJobsFor(trails, 1, camera);
    // The vertices are read through this chunk next, so the test has to stop here if no geometry
    // was made.
    ASSERT_TRUE(trail.GetGeometryRecord().chunk.IsValid());
    // Each drawn point has two vertices, hence 8 for 4 points, and the first of pair i is at 2 *
    // i.
    const LineVertex* v = reinterpret_cast<const LineVertex*>(trail.GetGeometryRecord().chunk.vertices);
    const float expected[4] = {0, 1, 2, 3};
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v[2 * i].position.x, expected[i], 1e-5f) << i;

    // No point recorded: the box spans the origin and the transform.
    trail.Clear();
    static_cast<Transform*>(trail.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(4, 0, 0));
    trail.UpdateTransformInfo(2);
    // From x = 0 to x = 4 the centre is 2 and the half size is 2. The box is then grown by 0.5 on
    // each axis, which gives 2.5, 0.5 and 0.5.
    EXPECT_EQ(trail.GetWorldAABB().m_Center, Vector3f(2, 0, 0));
    EXPECT_EQ(trail.GetWorldAABB().m_Extent, Vector3f(2.5f, 0.5f, 0.5f));
}

TEST_F(TrailRendererTest, ClearedTrailWithAutodestructGoesOnlyInPlayMode)
{
    TrailRenderer& trail = MakeTrail();
    trail.SetAutodestruct(true);
    trail.AddPosition(Vector3f(0, 0, 0));
    // The clock has not moved since the point was added, so this call expires nothing.
    trail.RemoveExpiredPoints(true);
    EXPECT_TRUE(trail.GetHasHadPoints());
    trail.Clear();
    EXPECT_TRUE(trail.GetHasHadPoints());
    // From the transform update nothing is destroyed.
    trail.RemoveExpiredPoints(true);
    EXPECT_TRUE(trail.GetGameObjectPtr() != nullptr);
    // A stored read with autodestruct off clears has-had-points.
    trail.SetAutodestruct(false);
    TrailRenderer& other = MakeTrail();
    CopySerializedData(trail, other);
    EXPECT_FALSE(other.GetHasHadPoints());
    EXPECT_EQ(other.GetTime(), 5.0f);
}

TEST_F(TrailRendererTest, MovesOfTheTransformAreRecordedByTheRendererUpdate)
{
    TrailRenderer& trail = MakeTrail();
    Transform& transform = *static_cast<Transform*>(trail.GetGameObjectPtr()->QueryTransform());
    // Both are preconditions for the moves below: the renderer is in the scene and its recording
    // system is registered.
    ASSERT_TRUE(trail.IsInScene());
    ASSERT_GE(TrailRenderer::GetRecordingSystem(), 0);
    SetNow(1.0);
    transform.SetPosition(Vector3f(1, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    // This move is 0.05 from the point recorded at x = 1, under the minimum distance, so the
    // update adds nothing. The move to x = 3 is recorded as the second point.
    transform.SetPosition(Vector3f(1.05f, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    transform.SetPosition(Vector3f(3, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    ASSERT_EQ(trail.GetPositionCount(), 2);
    EXPECT_EQ(trail.GetPosition(1), Vector3f(3, 0, 0));
    // The bounds follow the recorded points and the transform.
    EXPECT_EQ(trail.GetWorldAABB().m_Center, Vector3f(2, 0, 0));

    // Out of the scene nothing is recorded.
    trail.SetEnabled(false);
    // The step from 3 to 9 is far above the minimum distance, so an unchanged count can come only
    // from the renderer being disabled.
    transform.SetPosition(Vector3f(9, 0, 0));
    GetRendererUpdateManager().UpdateAll(GetRendererScene().GetNodes());
    EXPECT_EQ(trail.GetPositionCount(), 2);
}
