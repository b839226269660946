// Realtime reflection probe updates on the recording device: render ids and
// restarts, the time-sliced queue shared by all probes, the quality switch and
// the wait for realtime GI, the probe camera's settings and the cube-probe
// render count during a face render, reflection bounces, texture resolution
// limits, pooled targets and the render manager's per-frame calls.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "Runtime/Cameras/CameraLoopFixture.h"
#include "Runtime/Lighting/ReflectionProbe.h"
#include "Runtime/Lighting/ReflectionProbes.h"
#include "Runtime/Lighting/RenderSettings.h"
#include "Runtime/ObjectModel/ObjectModelHooks.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Textures/BuiltinTextures.h"
#include "Runtime/Textures/RenderTexture.h"
#include "tests/Support/LogCapture.h"
#include "tests/Support/TestManager.h"

namespace
{
// The hook is a plain function pointer, so the flag it reads has to be static. It therefore
// outlives a test, and SetUp sets it back to true so that a test which left it false cannot stall
// the next one.
struct GI
{
    static inline bool ready = true;
    static bool Ready() { return ready; }
};
const ReflectionProbeUpdateHooks kGIHooks = {&GI::Ready};

// What the probe camera saw when it was culled.
struct Cull
{
    // Reads 1 while a cube face renders and 0 for a card image.
    int32_t renderCount;
    Vector3f position;
    float nearClip, farClip, aspect;
    bool orthographic;
    float orthographicSize;
    Vector3f forward;
    uint32_t clearFlags, cullingMask;
    ColorRGBAf background;
    bool occlusionCulling;
    float shadowDistance;
    // One entry per probe record, in table order, so a probe's own entry is at its recordIndex.
    std::vector<TextureID> recordTextures;
};

// Tests request updates, step frames with Frame() and then read s_Culls, which gains one entry
// each time the probe camera is culled. A cube update thus adds six entries and a card update one,
// while the mip and publish steps add none.
class ReflectionProbeUpdateTest : public cameraloop::CameraLoopFixture
{
protected:
    void SetUp() override
    {
        CameraLoopFixture::SetUp();
        // An update's id is the frame count it starts in, so the count set here makes the first id
        // of every test 100.
        m_Time = std::make_unique<TestManager<TimeManager>>(kTimeManagerSlot);
        (*m_Time)->SetFrameCount(100);
        GI::ready = true;
        m_Lifecycle = &GetObjectLifecycleHooks();
        // Copies the installed record and replaces only object creation, so the other hooks keep
        // working. The copy is kept in a member because it is installed by address and has to last
        // until TearDown puts the old record back.
        ObjectLifecycleHooks hooks = *m_Lifecycle;
        hooks.createGameObject = &CreateWatchedGameObject;
        m_TestLifecycle = hooks;
        SetObjectLifecycleHooks(&m_TestLifecycle);
        SetReflectionProbeUpdateHooks(&kGIHooks);
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // A single quality level, selected as the current one, lets tests switch realtime probes
        // by writing entry 0. Its shadow distance of 40 is the value a face render must put back.
        m_Quality->m_QualitySettings.resize_initialized(1);
        m_Quality->m_QualitySettings[0].realtimeReflectionProbes = true;
        m_Quality->m_QualitySettings[0].shadowDistance = 40.0f;
        m_Quality->m_CurrentQuality = 0;
        SetManagerInContext(kQualitySettingsSlot, m_Quality);
        s_Culls.clear();
        cameraloop::PreCullProbe::onPreCull = &RecordCull;
    }
    void TearDown() override
    {
        // Only UseReflectionBounces creates the settings. The slot is emptied before the object is
        // freed, so no lookup in between can return a dead pointer.
        if (m_Settings != nullptr)
        {
            SetManagerInContext(kRenderSettingsSlot, nullptr);
            DestroyAndFreeObject(m_Settings);
        }
        // The probes go first because a probe may still hold targets from an unfinished update.
        // Only after they are handed back can the release below empty the pool; a target still in
        // use would stay listed and fail the check.
        for (GameObject* gameObject : m_Probes)
            DestroyObjectHighLevel(gameObject, true);
        m_Probes.clear();
        if (Camera* camera = Manager().GetProbeCamera())
            DestroyObjectHighLevel(camera->GetGameObjectPtr(), true);
        Manager().ReleaseFreeRealtimeTargets(true);
        EXPECT_TRUE(Manager().GetTargetPool().empty()) << "every target handed back";
        SetReflectionProbeUpdateHooks(nullptr);
        SetObjectLifecycleHooks(m_Lifecycle);
        m_Time.reset();
        CameraLoopFixture::TearDown();
    }

    static ReflectionProbes& Manager() { return *GetReflectionProbes(); }

    // The probe camera's game object, with a probe that sees its culls.
    static GameObject* CreateWatchedGameObject(const CoreString& name, const char* const*)
    {
        // The class list passed by the caller is ignored. PreCullProbe has to sit beside the
        // Camera, otherwise onPreCull would not fire for it and s_Culls would stay empty.
        const char* classes[] = {"Camera", "PreCullProbe", nullptr};
        return CreateGameObject(name, classes);
    }

    // Everything is copied during the cull because the render count, the shadow distance and the
    // record textures hold these values only while the probe renders and are put back afterwards.
    static void RecordCull(Camera& camera)
    {
        // The initialisers are positional and must follow the field order of Cull. The forward
        // vector is the local +Z axis taken through the camera's world matrix.
        Cull cull{GetCubeProbeRenderCount(),
                  camera.GetPosition(),
                  camera.GetSettings().nearClip,
                  camera.GetSettings().farClip,
                  camera.GetAspect(),
                  camera.GetSettings().orthographic,
                  camera.GetSettings().orthographicSize,
                  static_cast<Transform*>(camera.GetGameObjectPtr()->QueryTransform())
                      ->GetLocalToWorldMatrix()
                      .MultiplyVector3(Vector3f(0.0f, 0.0f, 1.0f)),
                  camera.GetSettings().clearFlags,
                  camera.GetSettings().cullingMask.m_Bits,
                  camera.GetSettings().backGroundColor,
                  camera.GetSettings().occlusionCulling,
                  GetQualitySettings()->GetShadowDistance(),
                  {}};
        for (const ReflectionProbeRecord& record : Manager().GetProbeRecords())
            cull.recordTextures.push_back(record.texture);
        s_Culls.push_back(cull);
    }

    // A listed realtime probe refreshing only when asked.
    ReflectionProbe& MakeRealtimeProbe(const Vector3f& position, int32_t timeSlicing = 0)
    {
        const char* classes[] = {"Transform", "ReflectionProbe", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Realtime Probe"), classes);
        m_Probes.push_back(gameObject);
        static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(position);
        ReflectionProbe& probe =
            *static_cast<ReflectionProbe*>(gameObject->QueryComponentByType(ReflectionProbe::GetTypeStatic()));
        // Scripted refresh is chosen before the probe turns realtime, because changing the refresh
        // mode of a realtime probe can itself queue an update. The tests count queued work from
        // zero and rely on this helper leaving none behind.
        probe.SetRefreshMode(kReflectionProbeRefreshViaScripting);
        probe.SetMode(kReflectionProbeModeRealtime);
        // This mode applies to updates the manager requests itself. A scripted RenderProbe call
        // passes its own: 0 queues three steps, 1 queues eight and 2 goes to the immediate
        // updates.
        probe.SetTimeSlicingMode(timeSlicing);
        probe.SetResolution(32);
        return probe;
    }

    // One frame of the probe work as the render manager runs it.
    void Frame()
    {
        (*m_Time)->SetFrameCount((*m_Time)->GetFrameCount() + 1);
        // The frame count has to move before this work, since a finished update is stamped with
        // the current count. The time-sliced queue is advanced once per call, so a request with
        // eight steps needs eight calls when nothing is queued ahead of it.
        Manager().RenderEveryFrameProbes();
        Manager().UpdateFrameProbeData();
        Manager().UpdateTimeSlicedProbes();
    }

    // Reset comes before the bounce count, since defaults written afterwards could replace it.
    // Call this at most once per test: TearDown frees only the object m_Settings points to.
    void UseReflectionBounces(int32_t bounces)
    {
        m_Settings = static_cast<RenderSettings*>(
            Object::Produce(&RenderSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Settings->Reset();
        m_Settings->SetReflectionBounces(bounces);
        SetManagerInContext(kRenderSettingsSlot, m_Settings);
    }

    // Static because RecordCull is installed as a plain function with no fixture to reach; SetUp
    // empties it for each test.
    static inline std::vector<Cull> s_Culls;
    RenderSettings* m_Settings = nullptr;
    std::vector<GameObject*> m_Probes;
    // The record installed before the test, put back after it.
    const ObjectLifecycleHooks* m_Lifecycle = nullptr;
    ObjectLifecycleHooks m_TestLifecycle{};
    std::unique_ptr<TestManager<TimeManager>> m_Time;
};

TEST_F(ReflectionProbeUpdateTest, RenderProbeKeepsAnUpdateUnderWayUnlessForcedAndIgnoresUnlistedProbes)
{
    ReflectionProbe& probe = MakeRealtimeProbe(Vector3f(0.0f, 0.0f, 0.0f));
    const int32_t id = probe.RenderProbe(0, nullptr, false);
    EXPECT_EQ(id, 100) << "the frame count it started in";
    EXPECT_TRUE(probe.updatePending);
    EXPECT_EQ(Manager().GetTimeSlicedStepCount(), 3) << "all faces, mip 1, the rest and publish";
    (*m_Time)->SetFrameCount(105);
    // The frame count is now 105 and the slicing mode differs, yet the unforced call returns 100
    // and adds no step.
    EXPECT_EQ(probe.RenderProbe(1, nullptr, false), id) << "the update under way";
    EXPECT_EQ(Manager().GetTimeSlicedStepCount(), 3);
    // Forcing starts a new update under id 105 without removing the steps of the old one: the
    // queue grows from 3 to 11.
    EXPECT_EQ(probe.RenderProbe(1, nullptr, true), 105);
    EXPECT_EQ(Manager().GetTimeSlicedStepCount(), 3 + 8) << "six faces, mip 1, the rest and publish";
    EXPECT_FALSE(probe.IsFinishedRendering(105));

    // Disabling unlists the probe and takes all eleven of its steps out of the queue. A refused
    // request then returns the last id, 105, and queues nothing in either the sliced or the
    // immediate list.
    probe.SetEnabled(false);
    LogCapture log;
    EXPECT_EQ(probe.RenderProbe(0, nullptr, false), 105);
    EXPECT_EQ(log.Count("Attempting to update a disabled Reflection Probe. Action will be ignored."), 1);
    EXPECT_FALSE(probe.updatePending);
    EXPECT_EQ(Manager().GetTimeSlicedStepCount(), 0) << "its steps left with it; none queued";
    probe.RenderProbe(2, nullptr, false);
    EXPECT_TRUE(Manager().GetImmediateUpdates().empty());
    EXPECT_FALSE(probe.updatePending);

    // Listed again, a request starts a new update.
    probe.SetEnabled(true);
    // The frame count still stands at 105, so the new update has the same id as the dropped one.
    // Only the pending flag and the three queued steps show that it started.
    EXPECT_EQ(probe.RenderProbe(0, nullptr, false), 105);
    EXPECT_TRUE(probe.updatePending);
    EXPECT_EQ(Manager().GetTimeSlicedStepCount(), 3);
}

TEST_F(ReflectionProbeUpdateTest, TimeSlicedUpdatesTakeOneStepPerFrameForAllProbes)
{
    ReflectionProbe& first = MakeRealtimeProbe(Vector3f(0.0f, 0.0f, 0.0f), 1);
    ReflectionProbe& second = MakeRealtimeProbe(Vector3f(5.0f, 0.0f, 0.0f), 1);
    // Both requests start in frame 100 and get the same id. That is harmless because each probe
    // answers IsFinishedRendering for itself.
    const int32_t firstId = first.RenderProbe(1, nullptr, false);
    const int32_t secondId = second.RenderProbe(1, nullptr, false);
    int32_t firstDone = 0, secondDone = 0;
    for (int32_t frame = 1; frame <= 16; ++frame)
    {
        Frame();
        if (firstDone == 0 && first.IsFinishedRendering(firstId))
            firstDone = frame;
        if (secondDone == 0 && second.IsFinishedRendering(secondId))
            secondDone = frame;
    }
    // The first probe's eight steps take frames 1 to 8 and the second's take 9 to 16. If the steps
    // alternated between the probes, the first would finish only in frame 15.
    EXPECT_EQ(firstDone, 8);
    EXPECT_EQ(secondDone, 16);
    EXPECT_EQ(s_Culls.size(), 12u) << "one face per render";
    EXPECT_FALSE(first.updatePending);
    EXPECT_FALSE(first.dirty);
    EXPECT_EQ(first.currentTargets, nullptr);
    // The first probe hands its targets back in frame 8, before the second renders its first face
    // in frame 9, so one set serves both. Overlapping updates would have needed two. A returned
    // set stays listed in the pool and is only marked free.
    ASSERT_EQ(Manager().GetTargetPool().size(), 1u) << "the second probe reused the first one's targets";
    EXPECT_TRUE(Manager().GetTargetPool()[0]->free);
    // The published texture is separate from the pooled targets, so it remains valid after
    // currentTargets is cleared, and the probe's record must carry its id.
    RenderTexture* published = first.realtimeTexture.Resolve();
    ASSERT_NE(published, nullptr);
    EXPECT_EQ(first.GetTexture(), published);
    EXPECT_EQ(Manager().GetProbeRecords()[uint32_t(first.recordIndex)].texture, published->GetTextureID());

    // Time slicing 0: all faces, then mip 1, then the rest and publish.
    const int32_t id = first.RenderProbe(0, nullptr, false);
    // Sixteen frames have passed, so this id is 116 and the earlier finish in frame 108 does not
    // satisfy it. The third step finishes it in frame 119.
    Frame();
    Frame();
    EXPECT_FALSE(first.IsFinishedRendering(id));
    Frame();
    EXPECT_TRUE(first.IsFinishedRendering(id));
}

TEST_F(ReflectionProbeUpdateTest, QueuedWorkWaitsForTheQualitySwitchAndProbesRefreshingOnceForRealtimeGI)
{
    ReflectionProbe& once = MakeRealtimeProbe(Vector3f(0.0f, 0.0f, 0.0f));
    ReflectionProbe& scripted = MakeRealtimeProbe(Vector3f(5.0f, 0.0f, 0.0f));
    // The change to this mode queues nothing here: the two immediate updates counted below are the
    // one scheduled by hand and the scripted one.
    once.SetRefreshMode(kReflectionProbeRefreshOnAwake);
    // As its load queues it.
    Manager().ScheduleProbeUpdate(kProbeStepWholeUpdate, once, kProbeAllFaces);
    const int32_t id = scripted.RenderProbe(2, nullptr, false);
    ASSERT_EQ(Manager().GetImmediateUpdates().size(), 2u);

    m_Quality->m_QualitySettings[0].realtimeReflectionProbes = false;
    // The manager picks up the quality switch during the frame. Turning it off keeps the queued
    // updates instead of dropping them, so they can run once it is on again.
    Frame();
    EXPECT_EQ(Manager().GetRealtimeProbesSetting(), 0);
    EXPECT_EQ(Manager().GetImmediateUpdates().size(), 2u) << "nothing runs";
    EXPECT_TRUE(s_Culls.empty());

    m_Quality->m_QualitySettings[0].realtimeReflectionProbes = true;
    GI::ready = false;
    Frame();
    // The blocked probe was queued first, so this also shows that a waiting entry is passed over
    // and does not hold up those behind it. The six culls belong to the scripted probe alone.
    ASSERT_EQ(Manager().GetImmediateUpdates().size(), 1u);
    EXPECT_EQ(Manager().GetImmediateUpdates()[0].probe, &once) << "waits for realtime GI";
    EXPECT_TRUE(scripted.IsFinishedRendering(id)) << "the later step ran in the frame it was executed";
    EXPECT_EQ(s_Culls.size(), 6u);

    GI::ready = true;
    Frame();
    EXPECT_TRUE(Manager().GetImmediateUpdates().empty());
    EXPECT_EQ(once.GetLastFinishedFrame(), (*m_Time)->GetFrameCount());
    EXPECT_FALSE(once.updatePending);
}

TEST_F(ReflectionProbeUpdateTest, FaceRendersUseTheProbeSettingsOnTheHiddenCameraAndRestoreTheShadowDistance)
{
    ReflectionProbe& probe = MakeRealtimeProbe(Vector3f(1.0f, 2.0f, 3.0f));
    ReflectionProbe& other = MakeRealtimeProbe(Vector3f(9.0f, 0.0f, 0.0f));
    probe.SetNearClip(0.5f);
    probe.SetFarClip(50.0f);
    probe.SetClearFlags(2);
    probe.SetCullingMask(0x5u);
    probe.SetShadowDistance(12.0f);
    probe.SetUseOcclusionCulling(false);
    probe.SetBackgroundColor(ColorRGBAf(0.3f, 1.7f, -0.2f, 0.25f));
    // The other probe shows a published image while the first one renders.
    other.RenderProbe(2, nullptr, false);
    Frame();
    // Drops the six culls of the other probe, so that index 0 below is the first face of the probe
    // under test.
    s_Culls.clear();

    probe.RenderProbe(2, nullptr, false);
    Frame();
    ASSERT_EQ(s_Culls.size(), 6u);
    const Cull& cull = s_Culls[0];
    EXPECT_EQ(cull.renderCount, 1) << "raised around the cube render";
    EXPECT_EQ(GetCubeProbeRenderCount(), 0);
    EXPECT_FLOAT_EQ(cull.position.x, 1.0f);
    EXPECT_FLOAT_EQ(cull.position.z, 3.0f);
    EXPECT_FLOAT_EQ(cull.nearClip, 0.5f);
    EXPECT_FLOAT_EQ(cull.farClip, 50.0f);
    EXPECT_FLOAT_EQ(cull.aspect, 1.0f);
    EXPECT_EQ(cull.clearFlags, 2u);
    EXPECT_EQ(cull.cullingMask, 0x5u);
    EXPECT_FALSE(cull.occlusionCulling);
    // The background is reduced to eight bits per channel: 0.3 becomes 77 / 255, about 0.302.
    // Out-of-range values are clamped, 1.7 to 1 and -0.2 to 0, and alpha reads 1 although 0.25 was
    // set.
    EXPECT_FLOAT_EQ(cull.background.r, float(int32_t(0.3f * 255.0f + 0.5f)) / 255.0f);
    EXPECT_FLOAT_EQ(cull.background.g, 1.0f);
    EXPECT_FLOAT_EQ(cull.background.b, 0.0f);
    EXPECT_FLOAT_EQ(cull.background.a, 1.0f);
    EXPECT_FLOAT_EQ(cull.shadowDistance, 12.0f);
    EXPECT_FLOAT_EQ(GetQualitySettings()->GetShadowDistance(), 40.0f) << "restored";
    // The other probe has a published image by now, so black entries here mean the table was
    // swapped for the render and not merely that it had nothing to show.
    for (TextureID texture : cull.recordTextures)
        EXPECT_EQ(texture, GetBlackCubeTextureID()) << "with one bounce no probe reflects another";
    EXPECT_NE(Manager().GetProbeRecords()[uint32_t(other.recordIndex)].texture, GetBlackCubeTextureID())
        << "the table restored afterwards";

    Camera* camera = Manager().GetProbeCamera();
    ASSERT_NE(camera, nullptr);
    // The camera is disabled and in neither camera list, so the ordinary camera loops do not draw
    // it; it renders only when the probe code asks.
    EXPECT_FALSE(camera->GetEnabled());
    EXPECT_STREQ(camera->GetGameObjectPtr()->GetName(), "Reflection Probes Camera");
    EXPECT_EQ(camera->GetGameObjectPtr()->GetHideFlags(), 61u);
    for (int32_t listed : GetRenderManager().GetOffscreenCameras())
        EXPECT_NE(listed, camera->GetInstanceID());
    for (int32_t listed : GetRenderManager().GetOnscreenCameras())
        EXPECT_NE(listed, camera->GetInstanceID());
}

TEST_F(ReflectionProbeUpdateTest, ACardProbeRendersOneOrthographicImageInFrontOfItself)
{
    ReflectionProbe& probe = MakeRealtimeProbe(Vector3f(1.0f, 0.0f, 0.0f));
    probe.SetProbeType(kReflectionProbeTypeCard);
    probe.SetNearClip(2.0f);
    Transform& transform = *static_cast<Transform*>(probe.GetGameObjectPtr()->QueryTransform());
    // The scale gives the image its shape: 4 wide by 2 high makes the aspect 2. The probe sits at
    // z = 0 facing +Z, so a near clip of 2 puts the camera at z = 2.
    transform.SetLocalScale(Vector3f(4.0f, 2.0f, 1.0f));
    probe.RenderProbe(2, nullptr, false);
    Frame();
    ASSERT_EQ(s_Culls.size(), 1u);
    const Cull& cull = s_Culls[0];
    EXPECT_EQ(cull.renderCount, 0) << "not a cube render";
    EXPECT_TRUE(cull.orthographic);
    EXPECT_FLOAT_EQ(cull.orthographicSize, 2.0f);
    EXPECT_FLOAT_EQ(cull.aspect, 2.0f);
    EXPECT_NEAR(cull.position.z, 2.0f, 1e-5f) << "the near clip along the probe's forward axis";
    EXPECT_NEAR(cull.forward.z, -1.0f, 1e-5f) << "looking back at the probe";
    ASSERT_NE(probe.realtimeTexture.Resolve(), nullptr);
    EXPECT_EQ(probe.realtimeTexture.Resolve()->GetDimension(), kTexDim2D);
}

TEST_F(ReflectionProbeUpdateTest, WithTwoBouncesAWholeUpdateRendersTwiceAndSeesItsFirstResult)
{
    UseReflectionBounces(2);
    ReflectionProbe& probe = MakeRealtimeProbe(Vector3f(0.0f, 0.0f, 0.0f));
    // Nothing is queued yet, so this frame adds no culls and all twelve below come from the
    // request.
    Frame();
    probe.RenderProbe(2, nullptr, false);
    Frame();
    // Two passes of six faces: entries 0 to 5 are the first bounce and 6 to 11 the second. The
    // first pass has to publish before the second starts, and both use the same texture object,
    // since entry 6 already shows the id that remains at the end.
    ASSERT_EQ(s_Culls.size(), 12u);
    EXPECT_EQ(s_Culls[0].recordTextures[0], GetBlackCubeTextureID()) << "nothing published yet";
    ASSERT_NE(probe.realtimeTexture.Resolve(), nullptr);
    EXPECT_EQ(s_Culls[6].recordTextures[0], probe.realtimeTexture.Resolve()->GetTextureID());
}

TEST_F(ReflectionProbeUpdateTest, RealtimeTexturesAreClampedToTheResolutionLimits)
{
    ReflectionProbe& probe = MakeRealtimeProbe(Vector3f(0.0f, 0.0f, 0.0f));
    const struct
    {
        int32_t resolution, made;
        const char* warning;
    } cases[] = {
        {8, 16,
         "The minimum cubemap resolution is 16. The reflection probe 'Realtime Probe' will use this resolution "
         "instead when baking the cubemap."},
        {4096, 2048,
         "The maximum cubemap resolution is 2048. The reflection probe 'Realtime Probe' will use this "
         "resolution instead when baking the cubemap."},
        {64, 64, nullptr},
    };
    for (const auto& c : cases)
    {
        probe.SetResolution(c.resolution);
        // A new capture for each case, so the count of one cannot include a message from an
        // earlier resolution.
        LogCapture log;
        RenderTexture* texture = Manager().CreateRealtimeProbeTexture(probe, true);
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetWidth(), c.made);
        EXPECT_EQ(texture->GetHeight(), c.made);
        EXPECT_EQ(texture->GetDimension(), kTexDimCube);
        EXPECT_TRUE(texture->GetMipMap());
        EXPECT_TRUE(texture->IsCreated());
        EXPECT_EQ(texture->GetHideFlags(), 61u);
        if (c.warning != nullptr)
        {
            EXPECT_EQ(log.Count(c.warning), 1) << c.resolution;
        }
        // The texture was made directly and is not in the target pool, so TearDown would not
        // release it.
        DestroyAndFreeObject(texture);
    }
}

TEST_F(ReflectionProbeUpdateTest, TheRenderManagerQueuesEveryFrameProbesAndRunsTheFramesWork)
{
    ReflectionProbe& probe = MakeRealtimeProbe(Vector3f(0.0f, 0.0f, 0.0f), 2);
    probe.SetRefreshMode(kReflectionProbeRefreshEveryFrame);
    ASSERT_EQ(Manager().GetImmediateUpdates().size(), 1u) << "the refresh-mode change requested one";
    for (int32_t frame = 0; frame < 3; ++frame)
    {
        (*m_Time)->SetFrameCount((*m_Time)->GetFrameCount() + 1);
        // This one call has to drive all the probe work, since Frame() is not used here.
        GetRenderManager().RenderOffscreenCameras();
        EXPECT_EQ(probe.GetLastFinishedFrame(), (*m_Time)->GetFrameCount());
    }
    // Three frames of six faces. The request left by the refresh-mode change and the one for the
    // first frame merge into a single update; run separately they would give 24 culls.
    EXPECT_EQ(s_Culls.size(), 18u);
    EXPECT_TRUE(Manager().GetImmediateUpdates().empty());
}
} // namespace
