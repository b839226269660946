// Culling groups: the setters' refusals (count beyond the array, erase out
// of bounds, unsorted or too many distances), QueryIndices, the state bytes
// a cull computes in jobs (bands, visibility, the last finite distance, a
// group of another camera) and the two event reports after a cull.

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Cameras/CullingParameters.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/RenderLoops/CullingGroup.h"
#include "Support/EngineFixture.h"
#include "tests/Support/LogCapture.h"

namespace
{
// Installed as the shell's screen size hook in SetUp, so the tests see a fixed 400 by 200 screen
// instead of asking a real window.
void ScreenSize(int32_t& width, int32_t& height)
{
    width = 400;
    height = 200;
}

// A box "frustum" looking along +z: |x|, |y| <= 10 and 0.3 <= z <= 100.
CullingSceneParams BoxParams()
{
    CullingSceneParams params;
    // A plane is a normal n and a distance d, and a point p is inside while n.p + d >= 0. This
    // first one gives x + 10 >= 0, the second -x + 10 >= 0, and together they bound x to -10..10.
    params.cullingPlanes[0] = Plane(Vector3f(1, 0, 0), 10.0f);
    params.cullingPlanes[1] = Plane(Vector3f(-1, 0, 0), 10.0f);
    params.cullingPlanes[2] = Plane(Vector3f(0, 1, 0), 10.0f);
    params.cullingPlanes[3] = Plane(Vector3f(0, -1, 0), 10.0f);
    // Near and far use the same form: z - 0.3 >= 0, then -z + 100 >= 0.
    params.cullingPlanes[4] = Plane(Vector3f(0, 0, 1), -0.3f);
    params.cullingPlanes[5] = Plane(Vector3f(0, 0, -1), 100.0f);
    // Has to match the number of planes filled in above.
    params.cullingPlaneCount = 6;
    return params;
}

// Gives each test a job system, a null graphics device and a fixed screen size, and destroys the
// game objects that MakeCamera created. Groups are made by the tests themselves.
class CullingGroupJobTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        // The job system comes up before the engine fixture and goes down after it, so it is there
        // for the engine's whole lifetime in a test.
        CreateJobSystem("Culling Group Jobs", "Worker Thread", 2);
        EngineFixture::SetUp();
        // The current device is saved before it is replaced, so that TearDown can put it back.
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        m_Screen.getScreenSize = ScreenSize;
        SetShellScreenHooks(m_Screen);
    }
    void TearDown() override
    {
        // The objects go first, while the device, the screen hooks and the job system they may
        // rely on are still in place. The rest is then undone, ending with the job system that was
        // started first.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        SetShellScreenHooks(ShellScreenHooks());
        GetRenderManager().Clear();
        SetGfxDeviceForCurrentThread(m_Previous);
        EngineFixture::TearDown();
        ShutdownJobSystem();
    }
    Camera& MakeCamera()
    {
        const char* classes[] = {"Camera", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Camera"), classes);
        // Recording the object hands it to TearDown, so a test must not destroy it. The returned
        // reference stays good until then.
        m_Roots.push_back(gameObject);
        return *static_cast<Camera*>(gameObject->QueryComponentByType(Camera::GetTypeStatic()));
    }
    void Cull(int32_t cameraID)
    {
        // The planes are the fixed box, not derived from the camera. The camera counts through its
        // ID alone, so tests change visibility by moving spheres.
        const CullingSceneParams params = BoxParams();
        GetCullingGroupManager().CullGroups(params, cameraID, nullptr, JobFence());
    }

    // The fixture owns the device, because the engine is given just its address and uses it until
    // TearDown restores the previous one.
    NullGfxDevice m_Device;
    GfxDevice* m_Previous = nullptr;
    ShellScreenHooks m_Screen;
    std::vector<GameObject*> m_Roots;
};

// Turns the events into plain {index, previous, current} triples so that a whole report, including
// its order, can be compared in one expectation. An empty result means nothing was reported.
std::vector<std::vector<int32_t>> Events(CullingGroup& group, bool visibleOnly)
{
    dynamic_array<CullingGroupEvent> events(kMemTempAlloc);
    group.CollectStateChanges(visibleOnly, events);
    std::vector<std::vector<int32_t>> out;
    for (const CullingGroupEvent& e : events)
        out.push_back({e.index, e.previousState, e.currentState});
    return out;
}
} // namespace

TEST_F(CullingGroupJobTest, SettersRefuseBadArgumentsAndKeepTheirState)
{
    CullingGroup group;
    // The group works on this array in place and does not copy it: EraseSwapBack below changes
    // spheres[0] itself. The array must therefore stay alive while the group uses it.
    Vector4f spheres[4] = {};
    group.SetBoundingSpheres(nullptr, spheres, 4);
    EXPECT_EQ(group.GetBoundingSphereCount(), 4);
    {
        LogCapture log;
        // One past the array's 4 spheres and a negative count are both refused with the same
        // message, hence two log entries and an unchanged count.
        group.SetBoundingSphereCount(5);
        group.SetBoundingSphereCount(-1);
        EXPECT_EQ(log.Count("Bounding sphere count must be less or equal to the bounding sphere array."), 2);
        EXPECT_EQ(group.GetBoundingSphereCount(), 4);
    }
    // A state byte holds visibility in its top bit and the distance band in the low seven, so 0x81
    // is visible in band 1. It is written by hand here to have something recognisable to follow.
    group.GetCurrentStates()[0] = 0x81;
    group.SetBoundingSphereCount(2);
    group.SetBoundingSphereCount(3);
    EXPECT_EQ(group.GetCurrentStates()[0], 0x81) << "shrinking keeps the first states";
    EXPECT_EQ(group.GetCurrentStates()[2], 0) << "growing adds zero states";

    // Three spheres are in use, so index 2 is the last. Erasing index 0 must move both its sphere
    // and its state byte, or the two arrays would no longer describe the same sphere.
    spheres[2] = Vector4f(2, 2, 2, 2);
    group.GetCurrentStates()[2] = 0x03;
    group.EraseSwapBack(0);
    EXPECT_EQ(group.GetBoundingSphereCount(), 2);
    EXPECT_EQ(spheres[0].x, 2.0f) << "the last sphere moves into the hole";
    EXPECT_EQ(group.GetCurrentStates()[0], 0x03);
    group.EraseSwapBack(1);
    EXPECT_EQ(group.GetBoundingSphereCount(), 1) << "erasing the last only shortens";
    {
        LogCapture log;
        // With one sphere left, index 1 is the first one out of range; -1 covers the other side.
        group.EraseSwapBack(1);
        group.EraseSwapBack(-1);
        EXPECT_EQ(log.Count("CullingGroup index is out of bounds"), 2);
        EXPECT_EQ(group.GetBoundingSphereCount(), 1);
    }

    // Equal neighbours are accepted, so the order check is not strict. Distances are stored
    // squared: 7 becomes 49.
    const float accepted[] = {5.0f, 5.0f, 7.0f};
    group.SetBoundingDistances(accepted, 3);
    ASSERT_EQ(group.GetSquaredDistances().size(), 3u);
    EXPECT_EQ(group.GetSquaredDistances()[2], 49.0f);
    {
        LogCapture log;
        const float unsorted[] = {7.0f, 5.0f};
        group.SetBoundingDistances(unsorted, 2);
        // The 128 values are all equal and so pass the order check, which leaves the count as the
        // single reason for refusal. That is why each message is expected once.
        std::vector<float> many(128, 1.0f);
        group.SetBoundingDistances(many.data(), 128);
        EXPECT_EQ(log.Count("CullingGroup bounding distances must be sorted in ascending order."), 1);
        EXPECT_EQ(log.Count("CullingGroup only supports a maximum of 127 bounding distances."), 1);
        EXPECT_EQ(group.GetSquaredDistances().size(), 3u) << "the previous distances stay";
    }
    // The limit fits the state byte: 127 distances separate bands 0 to 127, which is all that
    // seven bits can hold.
    std::vector<float> most(127, 1.0f);
    group.SetBoundingDistances(most.data(), 127);
    EXPECT_EQ(group.GetSquaredDistances().size(), 127u);
    // The null pointer wins over the count of 3 and clears the list, unlike the refusals above,
    // which keep it.
    group.SetBoundingDistances(nullptr, 3);
    EXPECT_EQ(group.GetSquaredDistances().size(), 0u) << "a null list is no distances";
}

TEST_F(CullingGroupJobTest, QueryIndicesMatchesVisibilityAndBand)
{
    CullingGroup group;
    Vector4f spheres[5] = {};
    group.SetBoundingSpheres(nullptr, spheres, 5);
    // In order: visible in band 0, hidden in band 1, visible in band 1, hidden in band 0, visible
    // in band 1.
    const uint8_t states[5] = {0x80, 0x01, 0x81, 0x00, 0x81};
    for (int32_t i = 0; i < 5; ++i)
        group.GetCurrentStates()[i] = states[i];
    int32_t result[5] = {};
    // With options 0 both the visibility and the band have to match, which leaves indices 2 and 4.
    EXPECT_EQ(group.QueryIndices(true, 1, 0, result, 0, 5), 2);
    EXPECT_EQ(result[0], 2);
    EXPECT_EQ(result[1], 4);
    // A null result with length 0 just counts the matches: the hidden spheres 1 and 3.
    EXPECT_EQ(group.QueryIndices(false, 0, 2, nullptr, 0, 0), 2) << "invisible, any band";
    // The search starts at index 1 and stops once the three result slots are full, so index 4 is
    // not reached.
    EXPECT_EQ(group.QueryIndices(false, 0, 3, result, 1, 3), 3) << "options 3: every index up to the length";
    EXPECT_EQ(result[0], 1);
    EXPECT_EQ(result[2], 3);
    EXPECT_EQ(group.QueryIndices(false, 0, 3, nullptr, 2, 0), 3) << "without a result: to the end";
    EXPECT_TRUE(group.IsVisible(2));
    EXPECT_EQ(group.GetDistance(2), 1);
}

TEST_F(CullingGroupJobTest, CullsComputeBandsAndVisibilityAndReportInTwoCalls)
{
    Camera& camera = MakeCamera();
    const int32_t cameraID = camera.GetInstanceID();
    CullingGroup group;
    group.SetTargetCamera(&camera);
    EXPECT_EQ(group.GetTargetCamera(), &camera);
    // Distances are measured from the origin until a reference is set. The spheres at 5, 50 and 25
    // fall in bands 0, 2 and 2 for limits of 10 and 20, and the second lies behind the near plane.
    Vector4f spheres[3] = {Vector4f(0, 0, 5, 1), Vector4f(0, 0, -50, 1), Vector4f(0, 0, 25, 1)};
    group.SetBoundingSpheres(nullptr, spheres, 3);
    const float infinity = std::numeric_limits<float>::infinity();
    const float open[] = {10.0f, 20.0f, infinity};
    group.SetBoundingDistances(open, 3);

    Cull(cameraID);
    EXPECT_EQ(group.GetCurrentStates()[0], 0x80);
    EXPECT_EQ(group.GetCurrentStates()[1], 0x02) << "behind: invisible, beyond 20 (not beyond infinity)";
    EXPECT_EQ(group.GetCurrentStates()[2], 0x82) << "band 2 stays visible with an infinite last distance";
    // New states start at zero, so each sphere has changed after its first cull. The first call
    // reports those visible now, the second the rest, including sphere 1 which was not visible
    // before either.
    EXPECT_EQ(Events(group, true), (std::vector<std::vector<int32_t>>{{0, 0x00, 0x80}, {2, 0x00, 0x82}}));
    EXPECT_EQ(Events(group, false), (std::vector<std::vector<int32_t>>{{1, 0x00, 0x02}}));

    // Band 0 to band 2 while visible: one event in the first call.
    spheres[0] = Vector4f(0, 0, 24, 1);
    Cull(cameraID);
    EXPECT_EQ(Events(group, true), (std::vector<std::vector<int32_t>>{{0, 0x80, 0x82}}));
    EXPECT_TRUE(Events(group, false).empty());
    // Leaving the view: reported in the second call.
    spheres[0] = Vector4f(0, 0, -24, 1);
    Cull(cameraID);
    EXPECT_TRUE(Events(group, true).empty());
    EXPECT_EQ(Events(group, false), (std::vector<std::vector<int32_t>>{{0, 0x82, 0x02}}));

    // A finite last distance: band 2 is invisible even inside the frustum.
    const float closed[] = {10.0f, 20.0f};
    // Sphere 2 has not moved; dropping the infinite entry is what hides it, as it now lies beyond
    // the last limit of 20.
    group.SetBoundingDistances(closed, 2);
    Cull(cameraID);
    EXPECT_EQ(group.GetCurrentStates()[2], 0x02);

    // Without distances only the visible bit changes (the band bits stay as
    // the last band cull left them); another camera's cull clears it.
    group.SetBoundingDistances(nullptr, 0);
    // The previous cull left 0x02, and adding the visible bit 0x80 gives 0x82. The band bits are
    // stale here and mean nothing without distances.
    Cull(cameraID);
    EXPECT_EQ(group.GetCurrentStates()[2], 0x82);
    // No camera needs to exist for this ID; it just has to differ from the group's target.
    Cull(cameraID + 1);
    EXPECT_EQ(group.GetCurrentStates()[2], 0x02);

    // The reference transform's position is read at each cull.
    group.SetBoundingDistances(open, 3);
    // The transform belongs to the camera, but moving it leaves the culling box alone. Sphere 2 at
    // z = 25 is now 5 away, which is band 0.
    Transform* transform = static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform());
    transform->SetPosition(Vector3f(0, 0, 20));
    group.SetDistanceReferenceTransform(transform);
    Cull(cameraID);
    EXPECT_EQ(group.GetCurrentStates()[2], 0x80) << "5 from the transform";
    group.SetDistanceReferencePoint(Vector3f(0, 0, 0));
    Cull(cameraID);
    EXPECT_EQ(group.GetCurrentStates()[2], 0x82) << "a point drops the transform";
}

TEST_F(CullingGroupJobTest, ManyGroupsAreCutIntoPiecesAcrossJobs)
{
    Camera& camera = MakeCamera();
    std::vector<Vector4f> spheres(3000);
    // Even spheres sit inside the box and odd ones behind its near plane, so the expected
    // visibility follows from the index alone.
    for (size_t i = 0; i < spheres.size(); ++i)
        spheres[i] = Vector4f(0, 0, i % 2 == 0 ? 5.0f : -5.0f, 1);
    std::vector<CullingGroup*> groups;
    // The sizes add up to the 3000 spheres and include an empty group and a single sphere. The
    // groups start at 0, 1, 701, 701 and 2000, so some begin on an odd index, and states written
    // one place off would fail the check.
    const int32_t sizes[] = {1, 700, 0, 1299, 1000};
    int32_t offset = 0;
    for (int32_t size : sizes)
    {
        CullingGroup* group = ORVEX_NEW(CullingGroup, kMemCulling);
        group->SetTargetCamera(&camera);
        group->SetBoundingSpheres(nullptr, spheres.data() + offset, size);
        offset += size;
        groups.push_back(group);
    }
    // The manager's count covers enabled groups: five exist, one is switched off, four remain. It
    // is enabled again before the cull so that its states are computed too.
    groups[1]->SetEnabled(false);
    EXPECT_EQ(GetCullingGroupManager().GetGroupCount(), 4);
    groups[1]->SetEnabled(true);
    Cull(camera.GetInstanceID());
    offset = 0;
    for (size_t g = 0; g < groups.size(); ++g)
    {
        // Parity is taken from the position in the shared array, not within the group: sphere 0 of
        // the second group is number 1 overall and must be hidden.
        for (int32_t i = 0; i < sizes[g]; ++i)
            ASSERT_EQ(groups[g]->IsVisible(i), (offset + i) % 2 == 0) << g << " " << i;
        offset += sizes[g];
    }
    // Deletion uses the same memory label as the allocation and also takes the group off the
    // manager's list, which the final count confirms.
    for (CullingGroup* group : groups)
        ORVEX_DELETE(group, kMemCulling);
    EXPECT_EQ(GetCullingGroupManager().GetGroupCount(), 0);
}
