// The device over the recording runtime on a direct device: the frame's
// events and fences per fence mode, the frame index, the loop hooks, the
// pause and background handling, presence, audio, the graphics thread's
// flushes and the shut-down.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/Interfaces/AudioModuleInterface.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/VR/VRTestSupport.h"

namespace
{
using namespace vrtest;

const std::string kOneBits = std::to_string(0x3F800000); // 1.0f

std::string Line(const char* side, int32_t code, int64_t data)
{
    return std::string(side) + " " + std::to_string(code) + " " + std::to_string(data);
}

// One frame's timeline as the device layer's order gives it, from the
// formulas: `fence` is the number of the fence a mode inserts this frame
// (and, in mode 2, `pending` the one inserted after the previous present).
std::vector<std::string> ExpectedFrame(int32_t frame, int32_t mode, uint32_t fence, uint32_t pending)
{
    std::vector<std::string> lines = {Line("main", 0, frame), Line("main", 1, 0)};
    if (mode == 2)
    {
        if (pending != 0)
            lines.push_back("wait " + std::to_string(pending));
        lines.push_back(Line("main", 2, 0));
    }
    const std::vector<std::string> rest = {Line("render", 0, frame), Line("main", 3, frame), Line("main", 6, 0),
                                           "main 4 " + kOneBits,     Line("main", 5, frame), "render 7 " + kOneBits,
                                           Line("render", 8, frame), Line("render", 1, 0),   Line("render", 1, 1),
                                           Line("render", 2, frame)};
    lines.insert(lines.end(), rest.begin(), rest.end());
    if (mode == 1)
    {
        lines.push_back("insert " + std::to_string(fence));
        lines.push_back("wait " + std::to_string(fence));
        lines.push_back(Line("main", 2, 0));
    }
    lines.push_back(Line("main", 8, frame));
    lines.push_back(Line("render", 3, frame));
    lines.push_back(Line("main", 9, frame));
    if (mode == 2)
        lines.push_back("insert " + std::to_string(fence));
    return lines;
}

class VRDeviceTest : public VRFixture
{
protected:
    void SetUp() override
    {
        VRFixture::SetUp();
        m_Camera = m_Cameras.Make();
    }
    void TearDown() override
    {
        VRDeviceManager::UnloadDevice();
        SetAudioModuleInterface(nullptr);
        SetPlayModeActiveThisFrame(false);
        SetPlayerLoopActive(false);
        m_Cameras.DestroyAll();
        VRFixture::TearDown();
    }
    // The loop's VR steps of one frame, two eyes.
    void RunFrame()
    {
        PlayerLoopHookTable& table = GetPlayerLoopHookTable();
        table[PlayerLoopSlot::VRPreUpdate]();
        table[PlayerLoopSlot::VRFixedUpdate]();
        table.vrLateUpdateHook();
        VRDevice* device = GetVRDevice();
        for (int32_t eye = 0; eye < 2; ++eye)
        {
            device->BeginEyeRender(*m_Camera, eye, 0);
            device->EndEyeRender(*m_Camera, eye);
        }
        table.vrEndOfFrameHook();
        table.vrPostPresentHook();
    }

    // The device's flush and finish calls (the plug-in event brackets
    // re-read its state around them).
    std::vector<std::string> Flushes() const
    {
        std::vector<std::string> out;
        for (const std::string& call : m_Device.log)
        {
            if (call != "InvalidateState()")
                out.push_back(call);
        }
        return out;
    }

    settingstest::ProducedObjects<Camera> m_Cameras;
    Camera* m_Camera = nullptr;
};

TEST_F(VRDeviceTest, EachFenceModePlacesItsFenceAndTheFrameIndexIsOneValuePerFrame)
{
    for (int32_t mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        Configured().fenceMode = mode;
        ASSERT_NE(nullptr, StartRecorder());
        SetPlayModeActiveThisFrame(true);
        std::vector<std::string> expected;
        uint32_t pending = 0;
        for (int32_t frame = 0; frame < 3; ++frame)
        {
            const uint32_t fence = mode == 0 ? 0 : static_cast<uint32_t>(frame + 1);
            const std::vector<std::string> lines = ExpectedFrame(frame, mode, fence, pending);
            expected.insert(expected.end(), lines.begin(), lines.end());
            pending = mode == 2 ? fence : 0;
            RunFrame();
        }
        EXPECT_EQ(expected, Events().Take());
        // A new activation starts at frame 0.
        GetVRDevice()->Deactivate();
        GetVRDevice()->Activate();
        Events().Take();
        GetVRDevice()->PreUpdate();
        EXPECT_EQ((std::vector<std::string>{"main 0 0"}), Events().Take());
    }
}

TEST_F(VRDeviceTest, TheFixedStepRunsOnlyInPlayModeAndTheHooksGoWithTheDevice)
{
    StartRecorder();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    SetPlayModeActiveThisFrame(false);
    table[PlayerLoopSlot::VRFixedUpdate]();
    EXPECT_TRUE(Events().Take().empty());
    SetPlayModeActiveThisFrame(true);
    table[PlayerLoopSlot::VRFixedUpdate]();
    EXPECT_EQ((std::vector<std::string>{"main 1 0"}), Events().Take());
    VRDeviceManager::UnloadDevice();
    EXPECT_EQ(nullptr, table[PlayerLoopSlot::VRPreUpdate]);
    EXPECT_EQ(nullptr, table[PlayerLoopSlot::VRFixedUpdate]);
    EXPECT_EQ(nullptr, table.vrLateUpdateHook);
    EXPECT_EQ(nullptr, table.vrEndOfFrameHook);
    EXPECT_EQ(nullptr, table.vrPostPresentHook);
}

TEST_F(VRDeviceTest, InactiveStepsSendNothing)
{
    StartRecorder();
    VRDevice* device = GetVRDevice();
    device->Deactivate();
    Events().Take();
    RunFrame();
    device->SetPaused(true);
    device->Recenter();
    device->BeginCameraRender(*m_Camera, true);
    EXPECT_TRUE(Events().Take().empty());
    EXPECT_FALSE(device->HandlesFramePacing());
    EXPECT_EQ(nullptr, device->GetStatsProvider().record);
    EXPECT_FLOAT_EQ(0.0f, device->GetRefreshRate());
}

TEST_F(VRDeviceTest, ShutdownSendsTheRenderShutdownOnlyToARuntimeWithARenderCallback)
{
    for (bool render : {true, false})
    {
        SCOPED_TRACE(render);
        Configured().hasRenderCallback = render;
        StartRecorder();
        VRDeviceManager::UnloadDevice();
        std::vector<std::string> expected;
        if (render)
            expected = {"render 5 0", "insert 1", "wait 1", "main 2 0", "main 11 0",
                        "render 9 0", "insert 2", "wait 2", "main 2 0", "main 15 0"};
        else
            expected = {"insert 1", "wait 1", "main 2 0", "main 11 0", "insert 2", "wait 2", "main 2 0", "main 15 0"};
        EXPECT_EQ(expected, Events().Take());
    }
}

TEST_F(VRDeviceTest, InTheBackgroundAPauseWishStopsStereoInsteadOfPausing)
{
    Configured().hasShouldPause = true;
    VRDevice* device = StartRecorder();
    s_RunInBackground = true;
    Configured().pauseWish = true;
    VRDeviceManager::BeginFrame();
    EXPECT_FALSE(device->IsStereoRenderingAllowed());
    EXPECT_EQ((std::vector<std::string>{"clear 7"}), Events().Take());
    VRDeviceManager::BeginFrame();
    EXPECT_TRUE(Events().Take().empty());
    Configured().pauseWish = false;
    VRDeviceManager::BeginFrame();
    EXPECT_TRUE(device->IsStereoRenderingAllowed());
    EXPECT_FALSE(device->IsPausedByDevice());
}

TEST_F(VRDeviceTest, APauseWishPausesThePlayerUntilItEnds)
{
    for (bool background : {false, true})
    {
        SCOPED_TRACE(background);
        Configured().hasShouldPause = true;
        Configured().pauseWhileInBackground = background;
        VRDevice* device = StartRecorder();
        s_RunInBackground = background;
        Events().whilePausedCalls = 0;
        Configured().pauseWish = true;
        VRDeviceManager::BeginFrame();
        EXPECT_TRUE(device->IsPausedByDevice());
        EXPECT_EQ((std::vector<std::string>{"pause 1 messages"}), Events().Take());
        EXPECT_FALSE(device->CanChangePauseState(0));
        EXPECT_TRUE(device->CanChangePauseState(2));
        VRDeviceManager::HandleQuitAndPause();
        EXPECT_EQ(2, Events().whilePausedCalls);
        Configured().pauseWish = false;
        EXPECT_TRUE(device->CanChangePauseState(0));
        VRDeviceManager::BeginFrame();
        EXPECT_EQ((std::vector<std::string>{"pause 0 messages"}), Events().Take());
        EXPECT_FALSE(device->IsPausedByDevice());
    }
}

TEST_F(VRDeviceTest, ARuntimeWithoutAPauseWishNeverRefusesAndNeverOwnsTheBackground)
{
    VRDevice* device = StartRecorder();
    EXPECT_FALSE(device->KeepsRunningInBackground());
    for (int32_t state : {0, 1, 2})
        EXPECT_TRUE(device->CanChangePauseState(state));
    VRDeviceManager::BeginFrame();
    EXPECT_TRUE(Events().Take().empty());
}

TEST_F(VRDeviceTest, ResumingOnALostDeviceLogsAndStillSendsBothEvents)
{
    VRDevice* device = StartRecorder();
    m_Device.lost = true;
    LogCapture log;
    device->SetPaused(false);
    EXPECT_EQ(1, log.Count("Could not recreate VR window because GfxDevice is in an invalid state (device lost)"));
    EXPECT_EQ((std::vector<std::string>{"main 16 0", "render 6 0"}), Events().Take());
    device->SetPaused(true);
    EXPECT_EQ(1, log.Count("Could not recreate VR window"));
    EXPECT_EQ((std::vector<std::string>{"main 16 1", "render 6 1"}), Events().Take());
    m_Device.lost = false;
}

TEST_F(VRDeviceTest, ALossDeactivatesAndAReturnReloadsTheDeviceByItsName)
{
    VRDevice* device = StartRecorder();
    EXPECT_STREQ("Recorder Model", device->GetDeviceModel());
    Configured().present = false;
    VRDeviceManager::BeginFrame();
    EXPECT_FALSE(device->IsActive());
    EXPECT_STREQ("", device->GetDeviceModel());
    EXPECT_EQ(device, GetVRDevice());
    Configured().present = true;
    VRDeviceManager::BeginFrame();
    VRDevice* reloaded = GetVRDevice();
    ASSERT_NE(nullptr, reloaded);
    EXPECT_STREQ("recorder", reloaded->GetDeviceName());
    EXPECT_TRUE(reloaded->IsActive());
}

TEST_F(VRDeviceTest, ARestartRequestDeactivatesAndActivates)
{
    StartRecorder();
    Configured().needsRestart = true;
    VRDeviceManager::BeginFrame();
    EXPECT_EQ((std::vector<std::string>{"render 5 0", "insert 1", "wait 1", "main 2 0", "main 11 0", "render 4 0",
                                        "insert 2", "wait 2", "main 2 0", "main 10 0"}),
              Events().Take());
    EXPECT_TRUE(GetVRDevice()->IsActive());
}

// An audio module that records the output switches and may refuse them.
class SwitchingAudio : public AudioModuleInterface
{
public:
    bool SetOutputDevice(const void* identifier) override
    {
        outputs.push_back(identifier == nullptr ? "default" : std::string(static_cast<const char*>(identifier), 16));
        return accept;
    }
    void SetPreferredRecordDevice(const void* identifier) override
    {
        inputs.push_back(identifier == nullptr ? "default" : std::string(static_cast<const char*>(identifier), 16));
    }
    int32_t GetOutputDriverCount() override { return 1; }
    bool IsAudioDisabled() override { return false; }

    bool accept = true;
    std::vector<std::string> outputs;
    std::vector<std::string> inputs;
};

TEST_F(VRDeviceTest, AudioFollowsTheHeadsetAndARefusedSwitchKeepsTheRememberedOutput)
{
    static uint8_t output[16];
    static uint8_t input[16];
    std::memcpy(output, "headset-output-1", 16);
    std::memcpy(input, "headset-micro-01", 16);
    SwitchingAudio audio;
    SetAudioModuleInterface(&audio);
    Configured().hasAudioEntries = true;
    Configured().audioOutput = output;
    Configured().audioInput = input;
    VRDevice* device = StartRecorder();
    EXPECT_EQ((std::vector<std::string>{"headset-output-1"}), audio.outputs);
    EXPECT_EQ((std::vector<std::string>{"headset-micro-01"}), audio.inputs);
    EXPECT_FALSE(device->AudioDevicesChanged());

    std::memcpy(output, "headset-output-2", 16);
    audio.accept = false;
    LogCapture log;
    device->PreUpdate();
    EXPECT_EQ(1, log.Count("VR: Error setting active audio output driver.  Falling back to default."));
    // The remembered identifier stays the first one: the change is still seen.
    EXPECT_TRUE(device->AudioDevicesChanged());
    audio.accept = true;
    device->PreUpdate();
    EXPECT_FALSE(device->AudioDevicesChanged());

    // The raised start of the audio output applies them again.
    audio.outputs.clear();
    GetGlobalCallbacks().audioOutputStarting.Invoke();
    EXPECT_EQ((std::vector<std::string>{"headset-output-2"}), audio.outputs);
    audio.outputs.clear();
    VRDeviceManager::UnloadDevice();
    EXPECT_EQ((std::vector<std::string>{"default"}), audio.outputs);
}

int32_t g_Requested = 0;
int32_t g_Current = 1;
std::vector<int32_t> g_Orientations;

TEST_F(VRDeviceTest, TheDeviceAsksForLandscapeAndGivesTheSavedOrientationBack)
{
    VRPlayerServices services = GetVRPlayerServices();
    services.getRequestedOrientation = [] { return g_Requested; };
    services.getOrientation = [] { return g_Current; };
    services.requestOrientation = [](int32_t orientation)
    {
        g_Orientations.push_back(orientation);
        g_Requested = orientation;
    };
    SetVRPlayerServices(services);
    g_Requested = 0;
    g_Current = 1;
    g_Orientations.clear();
    StartRecorder();
    EXPECT_EQ((std::vector<int32_t>{3}), g_Orientations);
    VRDeviceManager::UnloadDevice();
    EXPECT_EQ((std::vector<int32_t>{3, 1}), g_Orientations);
}

TEST_F(VRDeviceTest, TheGraphicsThreadFlushesAroundTheRuntimePerFlushMode)
{
    struct Case
    {
        int32_t flushMode;
        std::vector<std::string> endOfFrame;
        std::vector<std::string> postPresent;
    };
    const Case cases[] = {
        {0, {}, {}},
        {1, {"FinishRendering()"}, {"Flush()"}},
        {2, {}, {"Flush()"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.flushMode);
        Configured().gpuFlushMode = c.flushMode;
        VRDevice* device = StartRecorder();
        m_Device.log.clear();
        EXPECT_EQ(102, device->OnRenderThreadEvent(kVRRenderEndOfFrame, 4));
        EXPECT_EQ(c.endOfFrame, Flushes());
        m_Device.log.clear();
        EXPECT_EQ(103, device->OnRenderThreadEvent(kVRRenderPostPresent, 4));
        EXPECT_EQ(c.postPresent, Flushes());
        EXPECT_EQ((std::vector<std::string>{"render 2 4", "render 3 4"}), Events().Take());
    }
}

TEST_F(VRDeviceTest, TheRuntimesRecordAnswersOnlyWhileActive)
{
    Configured().renderScaleOffset = 0.5f;
    VRDevice* device = StartRecorder();
    EXPECT_FLOAT_EQ(1.5f, device->GetRenderScale());
    EXPECT_FLOAT_EQ(90.0f, device->GetRefreshRate());
    EXPECT_EQ(&device->GetRecord(), device->GetStatsProvider().record);
    device->SetRenderScale(2.0f);
    device->SetShowDeviceView(false);
    device->Recenter();
    EXPECT_EQ((std::vector<std::string>{"main 12 " + std::to_string(0x40000000), "main 13 0", "main 14 0"}),
              Events().Take());
    // The device view change clears the back buffer at the next late update.
    device->LateUpdate();
    EXPECT_EQ("clear 7", Events().Take().front());
    // The viewport scale is clamped and refused while cameras render.
    device->SetRenderViewportScale(3.0f);
    EXPECT_FLOAT_EQ(1.0f, device->GetRenderViewportScale());
    device->BeginEyeRender(*m_Camera, 0, 0);
    LogCapture log;
    device->SetRenderViewportScale(0.5f);
    EXPECT_EQ(1, log.Count("Cannot change renderViewportScale while cameras are rendering!"));
    EXPECT_FLOAT_EQ(1.0f, device->GetRenderViewportScale());
}
} // namespace
