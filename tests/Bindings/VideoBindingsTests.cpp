// The video module's script calls through the scripting runtime: the
// player's events heard by a script's handlers in order, the player's and
// the clip's calls with their special rows, any call on a destroyed player,
// and the listener-list invocation that logs a throwing method and goes on.
// Driven from tests/Bindings/VideoBindingsFixture.cs.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Bindings/VideoBindings.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/Player/VideoPlayerManager.h"
#include "Runtime/Video/VideoClip.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"
#include "tests/Runtime/Video/ScriptedPlayerPlayback.h"
#include "tests/Support/LogCapture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// Runs the video module's bindings from a fixture assembly, whose scripts write what they hear or
// read to the log as prefixed lines that the tests compare. Each test builds players and clips
// natively, passes their script wrappers to a static probe method and then filters the captured
// log. Playback is scripted and time comes from a fake clock, so the event test advances decoding,
// player updates and time by hand. The openers, the conversion default and the clock are static
// settings, installed in SetUp and put back in TearDown. The fixture image is opened once and
// shared by the tests.
MonoImage* ProbeImage()
{
    static MonoImage* image =
        MonoTestSupport::EngineImage() != nullptr ? MonoTestSupport::OpenImage(ORVEX_VIDEO_FIXTURE_ASSEMBLY) : nullptr;
    return image;
}

// A failed ASSERT leaves only this function, and the calling test goes on. The objects must still
// be alive, because their wrappers are looked up here.
void Probe(const char* method, std::vector<Object*> objects = {})
{
    MonoClass* klass = g_MonoFunctions.mono_class_from_name(ProbeImage(), "OrvexBindingsFixture", "VideoProbe");
    ASSERT_NE(klass, nullptr);
    // The lookup includes the parameter count, so a probe given two objects has to be declared
    // with two parameters.
    MonoMethod* found = g_MonoFunctions.mono_class_get_method_from_name(klass, method, int(objects.size()));
    ASSERT_NE(found, nullptr) << method;
    std::vector<void*> arguments;
    for (Object* object : objects)
        arguments.push_back(Scripting::ScriptingWrapperFor(object));
    MonoObject* exception = nullptr;
    // The probes are static, hence the null instance. A script exception is caught in the out
    // argument and reported as a failure below.
    g_MonoFunctions.mono_runtime_invoke(found, nullptr, arguments.empty() ? nullptr : arguments.data(), &exception);
    EXPECT_EQ(exception, nullptr) << method;
}


// Time in seconds as the playback manager sees it; it moves only when a test changes it, and SetUp
// returns it to 0.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}

// The lines of the log that start with `prefix`, up to their first line end.
std::vector<std::string> Lines(const LogCapture& log, const std::string& prefix)
{
    // Matching entries keep their log order. An entry without a line end is kept whole, since
    // substr accepts npos as a length.
    std::vector<std::string> lines;
    for (const CapturedLog& entry : log.Logs())
        if (entry.text.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(entry.text.substr(0, entry.text.find('\n')));
    return lines;
}

class VideoBindingsTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NE(ProbeImage(), nullptr);
        // SetUp runs for every test, but the calls are registered once per process.
        // InitializeVideoBindings stays outside the guard because TearDown undoes it each time.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterVideoInternalCalls();
            GetCoreInternalCallRegistrar(kCallsApplication, "WeakListenerBindings")();
        }
        InitializeVideoBindings();
        // Starts from default settings so nothing carries over from an earlier test. Two frames
        // are why the event test expects frameReady 0 and 1 and no more.
        ScriptedPlaybacks() = ScriptedPlaybackSettings();
        ScriptedPlaybacks().frames = 2;
        VideoPlayer::SetPlaybackOpeners(&OpenScriptedClip, &OpenScriptedUrl);
        // The scripted playbacks hand over RGBA frames into a Texture2D.
        VideoPlayer::SetGpuConversionDefault(false);
        s_Now = 0.0;
        VideoPlaybackManager::SetRealtimeSource(&FakeNow);
    }
    void TearDown() override
    {
        // These settings belong to no single player, so leaving them in place would affect code
        // that runs after this fixture.
        VideoPlayer::SetPlaybackOpeners(nullptr, nullptr);
        VideoPlayer::SetGpuConversionDefault(true);
        VideoPlaybackManager::SetRealtimeSource(nullptr);
        CleanupVideoBindings();
        ScriptBehaviourTest::TearDown();
    }
    VideoPlayer& MakePlayer()
    {
        GameObject* gameObject = NewGameObject("Video");
        CoreString error;
        Component* player = AddComponentByClassName(*gameObject, "VideoPlayer", &error);
        EXPECT_NE(player, nullptr) << error.c_str();
        // Kept as an instance id, not a pointer, since a test may destroy its player itself.
        m_Made.push_back(player->GetInstanceID());
        // Playback then begins only at an explicit Play, after the test has attached its
        // listeners.
        static_cast<VideoPlayer*>(player)->SetPlayOnAwake(false);
        return *static_cast<VideoPlayer*>(player);
    }
    VideoClip& MakeClip()
    {
        // The clip's fields are filled in directly, with no media file read: 50 frames at 25 per
        // second are 2 seconds, with one two-channel audio track.
        VideoClip* clip = static_cast<VideoClip*>(
            Object::Produce(&VideoClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->m_OriginalPath = "Assets/intro.webm";
        clip->m_FrameRate = 25.0;
        clip->m_FrameCount = 50;
        clip->m_AudioChannelCount.push_back(2);
        clip->m_AudioLanguage.push_back(CoreString("en"));
        m_Made.push_back(clip->GetInstanceID());
        return *clip;
    }
};
} // namespace

TEST_F(VideoBindingsTest, EventsReachTheScriptsHandlersInOrder)
{
    LogCapture log;
    VideoPlayer& player = MakePlayer();
    // Listening starts before the first source is set, so that the error for old.ogv is heard as
    // well.
    Probe("Listen", {&player});
    player.SetUrl("old.ogv");
    player.SetClip(&MakeClip());
    player.SetSendFrameReadyEvents(true);
    player.Play();
    // Each round decodes, updates the players and then moves the clock by 0.04 seconds, one frame
    // at 25 per second. Four rounds leave room beyond the two frames, and the null check ends the
    // loop if the playback is released.
    for (int frame = 0; frame < 4 && player.GetPlayback() != nullptr; ++frame)
    {
        player.GetPlayback()->ServiceOnDecodeThread();
        GetVideoPlayerManager()->UpdatePlayers();
        s_Now += 0.04;
    }
    // The playback signals its loop point while it presents the last frame,
    // before the player reports that frame ready.
    EXPECT_EQ(Lines(log, "video heard"),
              (std::vector<std::string>{"video heard errorReceived Can't play movie [old.ogv]", "video heard started",
                                        "video heard prepareCompleted", "video heard frameReady 0",
                                        "video heard loopPointReached", "video heard frameReady 1"}));
    player.Stop();
}

TEST_F(VideoBindingsTest, CallsAnswerAsTheComponentAndTheirSpecialRows)
{
    LogCapture log;
    VideoPlayer& player = MakePlayer();
    VideoClip& clip = MakeClip();
    Probe("Calls", {&player, &clip});
    EXPECT_EQ(Lines(log, "video calls"),
              (std::vector<std::string>{
                  "video calls clip.webm,Url,0.001,Screen,True,False,GameTimeSource,64,"
                  "ArgumentException [Cannot control more than 64 tracks.],3,True,True,True,VideoClip,"
                  "Assets/intro.webm,2,2,en,"}));
    // With the clip the count follows the clip's one track.
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 1);

    // The script has to receive the player while it is alive. The later "Destroyed" probe takes no
    // arguments and uses the reference stored here.
    Probe("Keep", {&player});
    DestroyObjectHighLevel(&player, true);
    Probe("Destroyed");
    // The empty brackets stand for an exception without a message; the same text is expected from
    // all six calls.
    const std::string refused = "NullReferenceException []";
    const std::vector<std::string> lines = Lines(log, "video destroyed");
    // Fatal, because lines[0] is read next.
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "video destroyed " + refused + "," + refused + "," + refused + "," + refused + "," + refused +
                            "," + refused);
}

TEST_F(VideoBindingsTest, InvokeCallbacksLogsAThrowingListenerAndGoesOn)
{
    LogCapture log;
    Probe("InvokeThree");
    // The second listener throws and the third is still heard, so one exception does not end the
    // walk through the list.
    EXPECT_EQ(Lines(log, "listener heard"),
              (std::vector<std::string>{"listener heard first", "listener heard third"}));
    // Lines cuts an entry at its first line end, so any detail logged after that does not affect
    // the comparison.
    EXPECT_EQ(Lines(log, "Error Invoking OrvexEvent"), (std::vector<std::string>{"Error Invoking OrvexEvent"}));
}

// With the audio library linked, a new player finds the game object's
// audio source by class name: output mode 1 with the source as track 0's
// target.
TEST_F(VideoBindingsTest, ANewPlayerRoutesItsFirstTrackToTheGameObjectsAudioSource)
{
    GameObject* gameObject = NewGameObject("Speaker");
    CoreString error;
    // The source must be on the game object before the player is added, because the new player
    // looks for it as it is created.
    Component* source = AddComponentByClassName(*gameObject, "AudioSource", &error);
    ASSERT_NE(source, nullptr) << error.c_str();
    m_Made.push_back(source->GetInstanceID());
    Component* component = AddComponentByClassName(*gameObject, "VideoPlayer", &error);
    ASSERT_NE(component, nullptr) << error.c_str();
    m_Made.push_back(component->GetInstanceID());
    VideoPlayer& player = *static_cast<VideoPlayer*>(component);
    EXPECT_EQ(player.GetAudioOutputMode(), 1);
    EXPECT_EQ(player.GetTargetAudioSource(0), source);
    EXPECT_EQ(player.GetRenderMode(), 2);
}
