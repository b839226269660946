// The VideoPlayer component over scripted playbacks: its setters' rules,
// preparation and the pending seek, the events, the context reset, the
// manager's frame and the application pause, and the display targets (the
// camera hook stages, the aspect rules, the quad depths on a recording
// device through the decode shader's composite pass, the GPU conversion into
// the output texture and the material binding).

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "Runtime/Cameras/Blit.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/VideoModuleInterface.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/SerializedShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShadingContext.h"
#include "Runtime/Textures/RenderBufferManager.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Video/Playback/VideoDecodeMaterial.h"
#include "Runtime/Video/Playback/VideoPlayback.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/Player/VideoPlayerManager.h"
#include "Runtime/Video/VideoClip.h"
#include "Runtime/Video/VideoWiring.h"
#include "Runtime/Shaders/ShaderTestSupport.h"
#include "ScriptedPlayerPlayback.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"
#include "fuzz/ObjectFuzzSupport.h"

namespace
{
// Every immediate vertex's place and depth, and every clear.
class RecordingDevice : public NullGfxDevice
{
public:
    // The place is kept as text, so two quads can be compared as strings, while the depth stays a
    // float so that it can be matched bit for bit.
    void ImmediateVertex(float x, float y, float z) override
    {
        corners.push_back(std::to_string(x) + "," + std::to_string(y));
        depths.push_back(z);
    }
    // One clear becomes one string of flags, depth and stencil, such as "7 1.000000 0". The colour
    // is not recorded.
    void Clear(uint32_t flags, const float[4], float depth, uint32_t stencil) override
    {
        clears.push_back(std::to_string(flags) + " " + std::to_string(depth) + " " + std::to_string(stencil));
        // The colour surface active at the moment of the clear tells which texture the clear went
        // into, which the flags alone would not show.
        clearedSurfaces.push_back(GetActiveRenderColorSurface(0));
    }
    void DestroyGpuProgram(GpuProgram* program) override
    {
        // The device takes ownership of the program it is handed here, so it has to free it. Null
        // is let through as nothing to do.
        if (program != nullptr)
            DeleteGenericGpuProgram(program);
    }
    std::vector<std::string> corners;
    std::vector<float> depths;
    std::vector<std::string> clears;
    std::vector<RenderSurfaceHandle> clearedSurfaces;
};

// The decode shader the players draw and convert with: every conversion pass
// and the composite pass, found by its name.
Shader* s_DecodeShader = nullptr;

Shader* MakeDecodeShader()
{
    Shader* shader = shadertest::ProduceReadShader(kVideoDecodeShaderName);
    SerializedSubShader& subShader = shader->GetParsedForm()->m_SubShaders.emplace_back();
    // The conversion passes are added in the order of their indices and the composite pass comes
    // after the last of them.
    for (int32_t pass = 0; pass < kVideoDecodePassCount; ++pass)
        shadertest::AddPass(subShader, GetVideoDecodePassName(pass));
    shadertest::AddPass(subShader, "Composite_RGBA_TO_RGBA");
    // Whatever AwakeAfterLoad prints is captured and dropped, so that it does not mix with the
    // test's own output.
    testing::internal::CaptureStdout();
    shader->AwakeAfterLoad(0);
    testing::internal::GetCapturedStdout();
    return shader;
}

// Filled while a test has RecordBlit installed as the blit listener; SetUp empties it.
std::vector<BlitCall> s_Blits;
void RecordBlit(const BlitCall& call)
{
    s_Blits.push_back(call);
}

struct HeardEvent
{
    // Held for its identity: EventsOf compares the pointer and does not read through it.
    const VideoPlayer* player;
    int32_t event;
    int64_t frame;
    std::string message;
};
std::vector<HeardEvent> s_Events;

void RecordEvent(VideoPlayer& player, int32_t event, int64_t frame, const char* message)
{
    // A null message is stored as an empty string, because a std::string must not be built from a
    // null pointer.
    s_Events.push_back({&player, event, frame, message != nullptr ? message : ""});
}


// The time the playbacks see in place of the real clock. It moves only in Frame and goes back to
// zero in SetUp, so the timing does not depend on how fast the test runs.
double s_Now = 0.0;
double FakeNow()
{
    return s_Now;
}

// The event codes heard from one player, in the order they were raised, so that a test with
// several players can check one by itself.
std::vector<int32_t> EventsOf(const VideoPlayer& player)
{
    std::vector<int32_t> out;
    for (const HeardEvent& heard : s_Events)
        if (heard.player == &player)
            out.push_back(heard.event);
    return out;
}

// Puts the recording device, open caps, the decode shader, the fake clock and the scripted openers
// in place for a test, and takes them down again. Nearly all of these are process-wide settings,
// so what SetUp installs, TearDown has to put back or clear.
class VideoPlayerTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        m_Previous = GetGfxDevicePointer();
        SetGfxDeviceForCurrentThread(&m_Device);
        // A full copy is taken before the caps are changed below; TearDown assigns it back.
        m_Caps = GetGraphicsCaps();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.npotRenderTextureSupport = 1;
        caps.maxRenderTextureSize = 4096;
        for (bool& supported : caps.supportsRenderTextureFormat)
            supported = true;
        m_Names = std::make_unique<shadertest::ScopedPropertyNames>();
        m_ShaderModule = std::make_unique<shadertest::ScopedShaderModule>();
        // The global context is created only when there is none, and the flag makes TearDown
        // destroy only one that was created here.
        m_OwnShadingContext = ShadingContext::GetGlobal() == nullptr;
        if (m_OwnShadingContext)
            ShadingContext::CreateGlobal(false);
        s_DecodeShader = MakeDecodeShader();
        // The lambda captures nothing and reads s_DecodeShader at each call, so the lookup follows
        // the current test's shader. Any other name finds null.
        SetShaderLookupByName([](const char* name)
                              { return std::string(name) == kVideoDecodeShaderName ? s_DecodeShader : nullptr; });
        // Forgets a decode material kept from before, so that the next one is built on the shader
        // just made.
        ResetVideoDecodeMaterial();
        // Most cases run over the scripted RGBA media, which the players
        // copy on the CPU.
        VideoPlayer::SetGpuConversionDefault(false);
        s_Blits.clear();
        s_Events.clear();
        // The scripted settings are shared by the whole process. Assigning a fresh value resets
        // the frame count, the conversion switch and the count of opens that tests change or read.
        ScriptedPlaybacks() = ScriptedPlaybackSettings();
        s_Now = 0.0;
        VideoPlaybackManager::SetRealtimeSource(&FakeNow);
        VideoPlayer::SetEventSink(&RecordEvent);
        VideoPlayer::SetPlaybackOpeners(&OpenScriptedClip, &OpenScriptedUrl);
    }
    void TearDown() override
    {
        // The game objects go first: their players still point at the clips, textures and
        // materials in m_Objects, which are freed further down.
        for (GameObject* gameObject : m_Roots)
            DestroyObjectHighLevel(gameObject, true);
        m_Roots.clear();
        // The GPU-converting players gave their output back to the pool.
        GetRenderBufferManager().Cleanup();
        for (Object* object : m_Objects)
            DestroyAndFreeObject(object);
        m_Objects.clear();
        // The sink is taken away after the players are gone, so events raised by their destruction
        // still reach RecordEvent.
        VideoPlayer::SetEventSink(nullptr);
        VideoPlayer::SetPlaybackOpeners(nullptr, nullptr);
        VideoPlayer::SetGpuConversionDefault(true);
        SetBlitListener(nullptr);
        // The material is destroyed before the shader it uses, and the reset after it keeps a
        // later call from getting the freed pointer.
        if (Material* material = GetVideoDecodeMaterial())
            DestroyAndFreeObject(material);
        ResetVideoDecodeMaterial();
        SetShaderLookupByName(nullptr);
        DestroyAndFreeObject(s_DecodeShader);
        s_DecodeShader = nullptr;
        if (m_OwnShadingContext)
            ShadingContext::DestroyGlobal();
        m_ShaderModule.reset();
        m_Names.reset();
        VideoPlaybackManager::SetRealtimeSource(nullptr);
        GetGraphicsCaps() = m_Caps;
        SetGfxDeviceForCurrentThread(m_Previous);
        // Checked after the roots are destroyed. The playback manager is expected to be gone
        // together with the last playback, so a pointer here means that a player did not release
        // its own.
        EXPECT_EQ(GetVideoPlaybackManager(), nullptr) << "a playback outlived its player";
        EngineFixture::TearDown();
    }

    GameObject& MakeObject(std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names(classes);
        // CreateGameObject reads the class names up to a null entry, so the list has to end with
        // one.
        names.push_back(nullptr);
        GameObject* gameObject = CreateGameObject(CoreString("Video"), names.data());
        m_Roots.push_back(gameObject);
        return *gameObject;
    }
    // The component must be there: the result of the query is dereferenced without a check.
    template<class T>
    static T& ComponentOf(GameObject& gameObject)
    {
        return *static_cast<T*>(gameObject.QueryComponentByType(T::GetTypeStatic()));
    }
    // A player with a clip source on its own game object (render mode 2).
    VideoPlayer& MakePlayer(std::initializer_list<const char*> others = {})
    {
        std::vector<const char*> names(others);
        // The player is added last, because it picks its render mode and targets from the
        // components already on the object. With "MeshRenderer" before it, it starts in mode 3 and
        // not in mode 2.
        names.push_back("VideoPlayer");
        GameObject* gameObject = CreateGameObject(CoreString("Video"), nullptr);
        m_Roots.push_back(gameObject);
        for (const char* name : names)
            AddComponentByClassName(*gameObject, name, nullptr);
        VideoPlayer& player = ComponentOf<VideoPlayer>(*gameObject);
        // With play on awake set, a later SetClip would prepare the player by itself; turning it
        // off leaves that moment to the test.
        player.SetPlayOnAwake(false);
        return player;
    }
    // The number of entries in m_AudioChannelCount is the clip's track count, so MakeClip(5) gives
    // five tracks of two channels. TearDown frees the clip.
    VideoClip& MakeClip(uint16_t tracks = 0)
    {
        VideoClip* clip = static_cast<VideoClip*>(
            Object::Produce(&VideoClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        for (uint16_t i = 0; i < tracks; ++i)
            clip->m_AudioChannelCount.push_back(2);
        m_Objects.push_back(clip);
        return *clip;
    }
    // The object belongs to m_Objects and is freed in TearDown, so a test must not destroy it as
    // well.
    template<class T>
    T& Make()
    {
        T* object = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Objects.push_back(object);
        return *object;
    }
    // Decodes `frames` frames of the player's playback on this thread.
    static void Decode(VideoPlayer& player, int frames)
    {
        for (int i = 0; i < frames && player.GetPlayback() != nullptr; ++i)
            player.GetPlayback()->ServiceOnDecodeThread();
    }
    static void Frame(double seconds)
    {
        // The clock moves before the update, so the players see the new time in the same frame.
        // Frame(0.0) is an update in which no time passes.
        s_Now += seconds;
        GetVideoPlayerManager()->UpdatePlayers();
    }

    RecordingDevice m_Device;
    std::unique_ptr<shadertest::ScopedPropertyNames> m_Names;
    std::unique_ptr<shadertest::ScopedShaderModule> m_ShaderModule;
    bool m_OwnShadingContext = false;
    GfxDevice* m_Previous = nullptr;
    GraphicsCaps m_Caps;
    // Destroyed in TearDown. A test that destroys one of these itself has to take it out of the
    // list first.
    std::vector<GameObject*> m_Roots;
    std::vector<Object*> m_Objects;
};

TEST_F(VideoPlayerTest, SettersKeepTheirRules)
{
    VideoPlayer& player = MakePlayer();
    // Each pair is the speed set and the speed read back. 0.001 is the lowest value kept: zero, a
    // negative speed and NaN all end there, while 2.5 comes back unchanged.
    const float speeds[][2] = {{0.0f, 0.001f}, {-1.0f, 0.001f}, {std::nanf(""), 0.001f}, {0.001f, 0.001f},
                               {2.5f, 2.5f}};
    for (const auto& speed : speeds)
    {
        player.SetPlaybackSpeed(speed[0]);
        EXPECT_EQ(player.GetPlaybackSpeed(), speed[1]) << speed[0];
    }

    // A refused URL raises the error and keeps the old one.
    player.SetUrl("movie.webm");
    // Setting a URL also switches the source to 1, just as SetClip below switches it back to 0.
    EXPECT_EQ(player.GetSource(), 1);
    player.SetUrl("Assets/old.ogv");
    EXPECT_STREQ(player.GetUrl().c_str(), "movie.webm");
    ASSERT_EQ(s_Events.size(), 1u);
    EXPECT_EQ(s_Events[0].event, kVideoEventErrorReceived);
    EXPECT_EQ(s_Events[0].message, "Can't play movie [Assets/old.ogv]");

    // The URL source keeps a count of its own (at most 64); a clip's count
    // follows the clip.
    player.SetControlledAudioTrackCount(65);
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 64);
    EXPECT_EQ(player.GetEnabledTrackListSize(), 64u);
    // Lowering the count shortens the lists too, from 64 entries to 2.
    player.SetControlledAudioTrackCount(2);
    EXPECT_EQ(player.GetTargetAudioSourceListSize(), 2u);
    // With the clip as source the count is its five tracks, and the 3 asked for below is ignored.
    player.SetClip(&MakeClip(5));
    EXPECT_EQ(player.GetSource(), 0);
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 5);
    player.SetControlledAudioTrackCount(3);
    EXPECT_EQ(player.GetControlledAudioTrackCount(), 5);

    // One source is the target of one track.
    VideoClip& stand = MakeClip();
    player.SetTargetAudioSource(1, &stand);
    // Giving the source to track 3 takes it away from track 1, which then reads null.
    player.SetTargetAudioSource(3, &stand);
    EXPECT_EQ(player.GetTargetAudioSource(1), nullptr);
    EXPECT_EQ(player.GetTargetAudioSource(3), &stand);
    // Index 40 is past the five tracks. The getters answer null, false and 0 for it and do not
    // read beyond their lists.
    EXPECT_EQ(player.GetTargetAudioSource(40), nullptr);
    EXPECT_FALSE(player.IsAudioTrackEnabled(40));
    EXPECT_EQ(player.GetDirectAudioVolume(40), 0.0f);
}

TEST_F(VideoPlayerTest, ContextChoosesTheRenderModeAndTheAudioOutput)
{
    struct Case
    {
        std::vector<const char*> others;
        int32_t mode;
        bool cameraTarget;
        bool rendererTarget;
    };
    // The third row settles the order: with both a camera and a renderer on the object, the
    // renderer wins and the camera is not taken as a target.
    const Case cases[] = {{{"MeshRenderer"}, 3, false, true},
                          {{"Camera"}, 0, true, false},
                          {{"Camera", "MeshRenderer"}, 3, false, true},
                          {{}, 2, false, false}};
    for (const Case& c : cases)
    {
        GameObject* gameObject = CreateGameObject(CoreString("Context"), nullptr);
        m_Roots.push_back(gameObject);
        // The neighbours have to exist before the player, which looks for them while it is being
        // added.
        for (const char* name : c.others)
            AddComponentByClassName(*gameObject, name, nullptr);
        VideoPlayer& player = *static_cast<VideoPlayer*>(AddComponentByClassName(*gameObject, "VideoPlayer", nullptr));
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(player.GetRenderMode(), c.mode);
        EXPECT_EQ(player.GetTargetCamera() != nullptr, c.cameraTarget);
        EXPECT_EQ(player.GetTargetMaterialRenderer() != nullptr, c.rendererTarget);
        // No audio source here: direct output, one track.
        EXPECT_EQ(player.GetAudioOutputMode(), 2);
        EXPECT_EQ(player.GetControlledAudioTrackCount(), 1);
        EXPECT_TRUE(player.IsAudioTrackEnabled(0));
        EXPECT_EQ(player.GetDirectAudioVolume(0), 1.0f);
    }
}

TEST_F(VideoPlayerTest, PreparePlayAndThePendingSeek)
{
    VideoPlayer& player = MakePlayer();
    // Nothing to open: nothing happens.
    player.Prepare();
    EXPECT_EQ(ScriptedPlaybacks().opens, 0);
    EXPECT_TRUE(s_Events.empty());
    // A stored URL is classified before it opens.
    player.m_DataSource = 1;
    player.m_Url = "stored.ogv";
    player.Prepare();
    EXPECT_EQ(ScriptedPlaybacks().opens, 0);
    ASSERT_EQ(s_Events.size(), 1u);
    EXPECT_EQ(s_Events[0].message, "Can't play movie [stored.ogv]");
    s_Events.clear();
    player.m_Url.clear();

    player.SetClip(&MakeClip());
    // There is no playback yet, so the player keeps the seek itself. Play then opens the playback
    // and hands the seek over, 0.2 seconds as frame 5, after which the player holds none.
    player.SetTime(0.2);
    EXPECT_TRUE(player.HasPendingSeek());
    player.SetSendFrameReadyEvents(true);
    player.Play();
    ASSERT_NE(player.GetPlayback(), nullptr);
    EXPECT_EQ(player.GetPlayback()->GetPendingSeek(), 5);
    EXPECT_FALSE(player.HasPendingSeek());
    EXPECT_TRUE(player.IsPlaying());
    // The decode steps come before the update, so that a single update finds the sought frame
    // ready and presents it.
    Decode(player, 8);
    Frame(0.0);
    // Started, then the first frame; the seek of the preparation is silent.
    EXPECT_EQ(EventsOf(player),
              (std::vector<int32_t>{kVideoEventStarted, kVideoEventPrepareCompleted, kVideoEventFrameReady}));
    // The frame reported is the one sought, not frame 0.
    EXPECT_EQ(s_Events.back().frame, 5);
    EXPECT_TRUE(player.IsPrepared());
    EXPECT_NE(player.GetTexture(), nullptr);

    // A seek of a script completes once.
    s_Events.clear();
    // The playback is open now, so this seek is one of the script's own and has to be announced.
    // The second update checks that the announcement is not repeated.
    player.SetFrame(2);
    Decode(player, 1);
    Frame(0.0);
    Frame(0.0);
    int seeks = 0;
    for (int32_t event : EventsOf(player))
        seeks += event == kVideoEventSeekCompleted;
    EXPECT_EQ(seeks, 1);

    // Stop closes the playback, and the texture, the prepared state and the time go with it.
    player.Stop();
    EXPECT_EQ(player.GetPlayback(), nullptr);
    EXPECT_FALSE(player.IsPrepared());
    EXPECT_EQ(player.GetTexture(), nullptr);
    EXPECT_EQ(player.GetTime(), 0.0);
}

TEST_F(VideoPlayerTest, WaitingForTheFirstFrameStartsTheClockWithIt)
{
    VideoPlayer& player = MakePlayer();
    // Both settings have to be in place before SetClip, because the change of clip is what opens
    // the playback.
    player.SetWaitForFirstFrame(true);
    player.SetPlayOnAwake(true);
    player.SetClip(&MakeClip());
    // The source change of play mode prepares only.
    ASSERT_NE(player.GetPlayback(), nullptr);
    EXPECT_FALSE(player.IsPlaying());
    EXPECT_TRUE(EventsOf(player).empty());
    // Half a second passes with no frame decoded. The clock must stay at 0, or playback would
    // begin by skipping the start of the clip.
    Frame(0.5);
    EXPECT_EQ(player.GetPlayback()->GetClock(), 0.0);
    Decode(player, 4);
    // No time passes in this update: the arrival of the first frame alone starts the player, and
    // the started event comes with it.
    Frame(0.0);
    EXPECT_TRUE(player.IsPlaying());
    EXPECT_EQ(EventsOf(player), (std::vector<int32_t>{kVideoEventStarted, kVideoEventPrepareCompleted}));
}

TEST_F(VideoPlayerTest, ANonLoopingClipReachesItsLoopPointOnceAndStaysOnItsLastFrame)
{
    // Set before Play, so that it is in place when the playback opens.
    ScriptedPlaybacks().frames = 3;
    VideoPlayer& player = MakePlayer();
    player.SetClip(&MakeClip());
    player.Play();
    // Ten updates of 0.04 seconds make 0.4 seconds, well past the end of three frames, so a loop
    // point raised again on later updates would be counted.
    for (int i = 0; i < 10; ++i)
    {
        Decode(player, 1);
        Frame(0.04);
    }
    int loops = 0;
    for (int32_t event : EventsOf(player))
        loops += event == kVideoEventLoopPointReached;
    EXPECT_EQ(loops, 1);
    EXPECT_FALSE(player.IsPlaying());
    // Frames count from zero, so the last of three is frame 2.
    EXPECT_EQ(player.GetFrame(), 2);
    // No frame-ready events without the setting.
    for (int32_t event : EventsOf(player))
        EXPECT_NE(event, kVideoEventFrameReady);
}

TEST_F(VideoPlayerTest, TheManagerUpdatesActivePlayersAndResumesExactlyThosePausedByTheApplication)
{
    VideoPlayer& playing = MakePlayer();
    VideoPlayer& paused = MakePlayer();
    VideoPlayer& disabled = MakePlayer();
    for (VideoPlayer* player : {&playing, &paused, &disabled})
        player->SetClip(&MakeClip());
    playing.Play();
    paused.Play();
    // The three players now differ: one is playing, one was paused by the script and one is about
    // to be disabled.
    paused.Pause();
    // Disabling closes the playback and takes the player off the manager's active list, which
    // leaves two of the three.
    disabled.SetEnabled(false);
    VideoPlayerManager& manager = *GetVideoPlayerManager();
    EXPECT_EQ(manager.GetActivePlayers().size(), 2u);
    EXPECT_EQ(disabled.GetPlayback(), nullptr);

    // The manager notes the players that were running when it paused them. The one already paused
    // is not noted, so resuming does not start it against the script's wish.
    manager.SetPause(true);
    EXPECT_FALSE(playing.IsPlaying());
    ASSERT_EQ(manager.GetApplicationPausedPlayers().size(), 1u);
    EXPECT_EQ(manager.GetApplicationPausedPlayers()[0], &playing);
    manager.SetPause(false);
    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_FALSE(paused.IsPlaying());
    EXPECT_TRUE(manager.GetApplicationPausedPlayers().empty());

    // Order 58 is the manager's update.
    InstallVideoWiring();
    EXPECT_EQ(GetVideoModuleInterface(), &manager);
    s_Events.clear();
    playing.SetSendFrameReadyEvents(true);
    paused.SetSendFrameReadyEvents(true);
    // Both active players are running from here, so one update should give a frame-ready event
    // from each, two in all.
    paused.Play();
    Decode(playing, 2);
    Decode(paused, 2);
    // The slot is called directly, not through Frame, so the test fails if the wiring did not put
    // the manager's update there.
    GetPlayerLoopHookTable()[PlayerLoopSlot::VideoPlayersUpdate]();
    int ready = 0;
    for (const HeardEvent& heard : s_Events)
        ready += heard.event == kVideoEventFrameReady;
    EXPECT_EQ(ready, 2);
    UninstallVideoWiring();
    EXPECT_EQ(GetVideoModuleInterface(), nullptr);
    EXPECT_EQ(GetPlayerLoopHookTable()[PlayerLoopSlot::VideoUpdate], nullptr);
}

TEST_F(VideoPlayerTest, AspectRulesGiveTheCentredRectangle)
{
    struct Case
    {
        int32_t rule;
        // W and H are the target's size, w and h the picture's.
        float W, H, w, h;
        // The result is in fractions of the target, so a side above 1 or a negative corner means
        // that the picture reaches past its edges.
        float x, y, width, height;
    };
    // Rule 3 fits inside: 1920x1080 on a 1024 square scales to 1024x576, so the height is 576/1024
    // = 0.5625 and y is half the rest, 0.21875. Rule 0 keeps the picture's own size, rule 1 fits
    // the height and rule 2 the width. Rule 4 covers the target: 100x100 on 400x100 grows to
    // 400x400, a height of 4 with y at -1.5. Unknown rules, 9 and -1 here, give the whole target.
    const Case cases[] = {
        {3, 1024, 1024, 1920, 1080, 0.0f, 0.21875f, 1.0f, 0.5625f},
        {0, 640, 480, 320, 240, 0.25f, 0.25f, 0.5f, 0.5f},
        {1, 640, 480, 320, 320, 0.125f, 0.0f, 0.75f, 1.0f},
        {2, 640, 480, 640, 240, 0.0f, 0.25f, 1.0f, 0.5f},
        {4, 1024, 1024, 1920, 1080, -0.38888889f, 0.0f, 1.7777778f, 1.0f},
        {4, 400, 100, 100, 100, 0.0f, -1.5f, 1.0f, 4.0f},
        // h = 0 is taken as 1.
        {1, 100, 100, 10, 0, -4.5f, 0.0f, 10.0f, 1.0f},
        {9, 640, 480, 10, 10, 0.0f, 0.0f, 1.0f, 1.0f},
        {-1, 640, 480, 10, 10, 0.0f, 0.0f, 1.0f, 1.0f},
    };
    for (const Case& c : cases)
    {
        const Rectf r = VideoPlayer::ComputeAspectRect(c.rule, c.W, c.H, c.w, c.h);
        SCOPED_TRACE(testing::Message() << "rule " << c.rule << " " << c.w << "x" << c.h);
        // Compared with float tolerance, since results such as 1.7777778 are rounded quotients.
        EXPECT_FLOAT_EQ(r.x, c.x);
        EXPECT_FLOAT_EQ(r.y, c.y);
        EXPECT_FLOAT_EQ(r.width, c.width);
        EXPECT_FLOAT_EQ(r.height, c.height);
    }
}

TEST_F(VideoPlayerTest, CameraModesHookTheirStageAndDrawAtTheirDepth)
{
    GameObject& cameraObject = MakeObject({"Camera"});
    Camera& camera = ComponentOf<Camera>(cameraObject);
    VideoPlayer& player = MakePlayer();
    player.SetClip(&MakeClip());
    player.SetTargetCamera(&camera);
    struct Case
    {
        int32_t mode;
        float alpha;
        int32_t stage;
    };
    // Mode 1 changes its stage with the opacity, 1 when opaque and 2 below that, while mode 0
    // stays at stage 0 for both. The last two modes do not draw on a camera and must leave no
    // hook.
    const Case cases[] = {{0, 1.0f, 0}, {1, 1.0f, 1}, {1, 0.5f, 2}, {0, 0.5f, 0}, {2, 1.0f, kVideoNoCameraHook},
                          {5, 1.0f, kVideoNoCameraHook}};
    for (const Case& c : cases)
    {
        player.SetTargetCameraAlpha(c.alpha);
        // Another mode is set first, so that the next call is a real change of mode and the hook
        // is worked out anew with the opacity just set.
        player.SetRenderMode(c.mode == 0 ? 4 : 0);
        player.SetRenderMode(c.mode);
        EXPECT_EQ(player.GetHookedStage(), c.stage) << c.mode << " " << c.alpha;
        EXPECT_EQ(player.GetHookedCamera(), c.stage == kVideoNoCameraHook ? nullptr : &camera);
    }

    player.SetTargetCameraAlpha(1.0f);
    player.Play();
    Decode(player, 2);
    Frame(0.0);
    ASSERT_TRUE(player.IsPrepared());
    uint32_t nearBits = 0;
    const float nearDepth = 0.99999899f;
    // Checks that the literal rounds to the intended float, 17 steps below 1.0. The bits are
    // copied with memcpy because reading a float through an integer pointer is undefined in C++.
    std::memcpy(&nearBits, &nearDepth, 4);
    EXPECT_EQ(nearBits, 0x3F7FFFEFu);
    const std::pair<int32_t, float> depths[] = {{0, -100.0f}, {1, nearDepth}};
    for (const auto& depth : depths)
    {
        player.SetRenderMode(depth.first);
        // Emptied for each mode, so the four depths found below are the corners of one quad from
        // this draw.
        m_Device.depths.clear();
        VideoPlayer::CameraDrawCallback(camera, &player);
        ASSERT_EQ(m_Device.depths.size(), 4u);
        EXPECT_EQ(m_Device.depths[0], depth.second);
    }
    // Drawing on a camera goes over or under what the camera renders, so it must not clear the
    // target.
    EXPECT_TRUE(m_Device.clears.empty());
    // The quad is the decode material's composite at the player's opacity.
    player.SetTargetCameraAlpha(0.25f);
    // The opacity reaches the material during the draw, so the callback has to run before the
    // value is read.
    VideoPlayer::CameraDrawCallback(camera, &player);
    ASSERT_NE(GetVideoDecodeMaterial(), nullptr);
    EXPECT_EQ(GetVideoDecodeMaterial()->GetFloat(InternShaderPropertyName("_AlphaParam")), 0.25f);
    player.SetTargetCameraAlpha(1.0f);
    // A disabled player draws nothing, and unregistering removes the hook.
    player.SetEnabled(false);
    m_Device.depths.clear();
    // The callback is called by hand although the hook is gone, to show that it checks the
    // player's state itself.
    VideoPlayer::CameraDrawCallback(camera, &player);
    EXPECT_TRUE(m_Device.depths.empty());
    EXPECT_EQ(player.GetHookedCamera(), nullptr);
    player.SetEnabled(true);
    player.SetRenderMode(0);
    EXPECT_EQ(player.GetHookedCamera(), &camera);
    // Losing the camera removes the hook at once, with no change of mode needed.
    player.SetTargetCamera(nullptr);
    EXPECT_EQ(player.GetHookedCamera(), nullptr);
    EXPECT_EQ(player.GetHookedStage(), kVideoNoCameraHook);
}

TEST_F(VideoPlayerTest, RenderTextureTargetsClearAndDrawPreparedPlayers)
{
    RenderTexture& target = Make<RenderTexture>();
    target.Reset();
    target.SetWidth(64);
    target.SetHeight(32);
    // The texture is created up front, so that its surfaces exist when the manager draws into it.
    ASSERT_TRUE(target.Create());
    VideoPlayer& player = MakePlayer();
    player.SetRenderMode(2);
    player.SetTargetTexture(&target);
    player.SetClip(&MakeClip());
    VideoPlayerManager& manager = *GetVideoPlayerManager();
    // Not prepared yet: the matrices are set up, nothing cleared or drawn.
    player.Play();
    manager.RenderTextureTargets();
    EXPECT_TRUE(m_Device.clears.empty());
    Decode(player, 2);
    Frame(0.0);
    // The same call as before, but the player now has a frame to show: the target is cleared once
    // and one quad of four corners is drawn.
    manager.RenderTextureTargets();
    ASSERT_EQ(m_Device.clears.size(), 1u);
    EXPECT_EQ(m_Device.clears[0], "7 1.000000 0");
    EXPECT_EQ(m_Device.depths.size(), 4u);
    // Unknown modes draw nothing.
    player.SetRenderMode(7);
    // DrawInto is called directly on a prepared player, so it is the mode alone that stops the
    // draw; the count stays at the four corners from before.
    player.DrawInto(Rectf(0.0f, 0.0f, 10.0f, 10.0f));
    EXPECT_EQ(m_Device.depths.size(), 4u);
    player.Stop();
}

// Every render-texture player of a frame clears and draws into its own
// texture (the third shares the first's, after the second's); the target and
// the matrices active before come back after the last.
TEST_F(VideoPlayerTest, RenderTextureTargetsDrawEachIntoItsOwnAndPutTheTargetAndMatricesBack)
{
    RenderTexture* targets[3];
    for (RenderTexture*& target : targets)
    {
        target = &Make<RenderTexture>();
        target->Reset();
        target->SetWidth(64);
        target->SetHeight(32);
        ASSERT_TRUE(target->Create());
    }
    VideoPlayer* players[3];
    for (int i = 0; i < 3; ++i)
    {
        players[i] = &MakePlayer();
        players[i]->SetRenderMode(2);
        // The players get targets 0, 1 and 0. targets[2] is nobody's target and serves as the
        // active texture that has to come back.
        players[i]->SetTargetTexture(targets[i % 2]);
        players[i]->SetClip(&MakeClip());
        players[i]->Play();
        Decode(*players[i], 2);
    }
    Frame(0.0);
    // Set after the update and right before the draw, so that nothing but RenderTextureTargets can
    // change it before the checks.
    RenderTexture::SetActive(targets[2]);
    Matrix4x4f projection;
    projection.SetPerspective(60.0f, 2.0f, 0.5f, 40.0f);
    m_Device.SetProjectionMatrix(projection);
    // Read back from the device, so that both sides of the comparison below are the device's own
    // form of the matrix.
    const Matrix4x4f before = m_Device.GetProjectionMatrix();
    GetVideoPlayerManager()->RenderTextureTargets();
    ASSERT_EQ(m_Device.clearedSurfaces.size(), 3u);
    EXPECT_EQ(m_Device.clearedSurfaces[0], targets[0]->GetColorSurface());
    EXPECT_EQ(m_Device.clearedSurfaces[1], targets[1]->GetColorSurface());
    EXPECT_EQ(m_Device.clearedSurfaces[2], targets[0]->GetColorSurface());
    // Three players with four corners each.
    EXPECT_EQ(m_Device.depths.size(), 12u);
    EXPECT_EQ(GetActiveRenderTexture(), targets[2]);
    EXPECT_EQ(m_Device.GetActiveRenderColorSurface(0), targets[2]->GetColorSurface());
    EXPECT_EQ(std::memcmp(m_Device.GetProjectionMatrix().m_Data, before.m_Data, sizeof(before.m_Data)), 0);
    for (VideoPlayer* player : players)
        player->Stop();
    // The active texture is released before TearDown frees it.
    RenderTexture::SetActive(nullptr);
}

// The quad follows the aspect rule, the target's size and a retargeting
// from one frame to the next.
TEST_F(VideoPlayerTest, RenderTextureQuadsFollowTheRuleTheTargetAndItsSize)
{
    RenderTexture* targets[2];
    for (int i = 0; i < 2; ++i)
    {
        targets[i] = &Make<RenderTexture>();
        targets[i]->Reset();
        // The targets are 64x32 and 128x32. The same picture covers a different share of each, so
        // its corners have to differ.
        targets[i]->SetWidth(64 * (i + 1));
        targets[i]->SetHeight(32);
        ASSERT_TRUE(targets[i]->Create());
    }
    VideoPlayer& player = MakePlayer();
    player.SetRenderMode(2);
    player.SetTargetTexture(targets[0]);
    player.SetClip(&MakeClip());
    player.Play();
    Decode(player, 2);
    Frame(0.0);
    // Runs the manager's draw once and joins the corners it produced into one string. An empty
    // string means that nothing was drawn.
    const auto quad = [&]()
    {
        m_Device.corners.clear();
        GetVideoPlayerManager()->RenderTextureTargets();
        std::string corners;
        for (const std::string& corner : m_Device.corners)
            corners += corner + " ";
        return corners;
    };
    player.SetAspectRatio(0);
    const std::string ownSize = quad();
    player.SetAspectRatio(2);
    const std::string fitWidth = quad();
    EXPECT_NE(ownSize, fitWidth);
    player.SetAspectRatio(0);
    // Going back to the first rule must give the first quad again, so nothing of the other rule
    // may be left over from the frame between.
    EXPECT_EQ(ownSize, quad());
    player.SetTargetTexture(targets[1]);
    const std::string wider = quad();
    EXPECT_NE(ownSize, wider);
    ASSERT_FALSE(m_Device.clearedSurfaces.empty());
    EXPECT_EQ(m_Device.clearedSurfaces.back(), targets[1]->GetColorSurface());
    player.SetTargetTexture(targets[0]);
    EXPECT_EQ(ownSize, quad());
    // A target destroyed after a draw into it is not drawn into again.
    RenderTexture* gone = static_cast<RenderTexture*>(
        Object::Produce(&RenderTexture::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    gone->Reset();
    gone->SetWidth(64);
    gone->SetHeight(32);
    ASSERT_TRUE(gone->Create());
    player.SetTargetTexture(gone);
    // The new target has the size of the first one, so the quad is the same, and it shows that the
    // texture was really drawn into before it goes.
    EXPECT_EQ(ownSize, quad());
    // The texture must not be the active one while it is destroyed.
    RenderTexture::SetActive(nullptr);
    DestroyAndFreeObject(gone);
    // The player holds a reference that reads null once the object is gone, and the next draw
    // skips the player.
    EXPECT_EQ(nullptr, player.GetTargetTexture());
    EXPECT_EQ("", quad());
    player.Stop();
    RenderTexture::SetActive(nullptr);
}

TEST_F(VideoPlayerTest, MaterialTargetsBindByNameAndUnbindOnModeChange)
{
    // Turned on before the player is made. The output is then a render texture, which is checked
    // below before the bindings.
    VideoPlayer::SetGpuConversionDefault(true);
    // The name map is set up only if there is none, and the same flag decides whether it is taken
    // down at the end.
    const bool ownNames = !HasShaderPropertyNameMap();
    if (ownNames)
        FastPropertyName::StaticInitialize();
    Shader& shader = Make<Shader>();
    for (const char* name : {"_Tint", "_MainTex", "_DetailTex"})
    {
        SerializedProperty& property = shader.GetParsedForm()->m_PropInfo.m_Props.emplace_back();
        property.m_Name = name;
        // "_Tint" is a colour and comes first in the list, so an empty property name has to pass
        // over it to reach the first texture, "_MainTex".
        property.m_Type = std::strcmp(name, "_Tint") == 0 ? kSerializedPropertyColor : kSerializedPropertyTexture;
    }
    Material& first = Make<Material>();
    first.SetName("First");
    first.SetShader(&shader);
    Material& second = Make<Material>();
    second.SetName("Second");
    second.SetShader(&shader);

    VideoPlayer& player = MakePlayer({"MeshRenderer"});
    Renderer& renderer = ComponentOf<Renderer>(*player.GetGameObjectPtr());
    // Slot 0 is left without a material, so the search has to step over an empty slot before it
    // finds "First" in slot 1.
    renderer.SetMaterialCount(3);
    renderer.SetMaterial(1, &first);
    renderer.SetMaterial(2, &second);
    player.SetClip(&MakeClip());
    player.Play();
    Decode(player, 2);
    Frame(0.0);
    ASSERT_NE(player.GetOutputTexture(), nullptr);
    EXPECT_TRUE(player.GetOutputTexture()->IsDerivedFrom(RenderTexture::GetTypeStatic()));

    struct Case
    {
        const char* material;
        const char* property;
        const Material* bound;
        const char* boundProperty;
    };
    // An empty material name takes the first material and an empty property its first texture. An
    // unknown material or a property that is not a texture binds nothing. The last row shows that
    // a binding comes back after such a miss.
    const Case cases[] = {{"", "", &first, "_MainTex"},
                          {"Second", "_DetailTex", &second, "_DetailTex"},
                          {"Nobody", "", nullptr, nullptr},
                          {"First", "_Tint", nullptr, nullptr},
                          {"First", "", &first, "_MainTex"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.material << " " << c.property);
        player.SetTargetMaterialName(c.material);
        player.SetTargetMaterialProperty(c.property);
        // Checked after both setters, since between them the new material is still paired with the
        // property of the row before.
        EXPECT_EQ(player.GetBoundMaterial(), c.bound);
        EXPECT_EQ(player.GetBoundProperty(),
                  c.boundProperty != nullptr ? InternShaderPropertyName(c.boundProperty) : -1);
    }
    // Leaving the material mode drops the binding at once, without waiting for an update.
    player.SetRenderMode(4);
    EXPECT_EQ(player.GetBoundMaterial(), nullptr);
    EXPECT_EQ(player.GetBoundProperty(), -1);
    player.Stop();
    // The player is destroyed here and not in TearDown, so that it goes while the property names
    // still exist. Its root is then taken off the list, which would otherwise destroy it again.
    DestroyObjectHighLevel(player.GetGameObjectPtr(), true);
    m_Roots.clear();
    GetRenderBufferManager().Cleanup();
    if (ownNames)
        FastPropertyName::StaticDestroy();
}
} // namespace

namespace
{
// The player that DisableOnFrameReady switches off; null outside the test that uses it.
VideoPlayer* s_Leaving = nullptr;
// Disables the player from inside its own event, which changes the manager's list of active
// players while the manager is still going through it.
void DisableOnFrameReady(VideoPlayer& player, int32_t event, int64_t frame, const char* message)
{
    // Recorded first, so that the leaving player's event is counted like the others.
    RecordEvent(player, event, frame, message);
    if (event == kVideoEventFrameReady && &player == s_Leaving)
        player.SetEnabled(false);
}

TEST_F(VideoPlayerTest, GpuConversionConvertsEachPresentedFrameIntoThePointSampledOutput)
{
    VideoPlayer::SetGpuConversionDefault(true);
    // Has to be set before Play, which opens the playback.
    ScriptedPlaybacks().gpuConversion = true;
    SetBlitListener(&RecordBlit);
    VideoPlayer& player = MakePlayer();
    player.SetClip(&MakeClip());
    player.Play();
    Decode(player, 3);
    Frame(0.0);
    // The first update presents the first frame and this one, 0.04 seconds later, the next, so two
    // conversions are expected.
    Frame(0.04);
    // Taken off before the checks, so that no later blit is added to the list under test.
    SetBlitListener(nullptr);
    ASSERT_TRUE(player.IsPrepared());
    Texture* output = player.GetOutputTexture();
    ASSERT_NE(output, nullptr);
    ASSERT_TRUE(output->IsDerivedFrom(RenderTexture::GetTypeStatic()));
    EXPECT_EQ(output->GetSettings().m_FilterMode, 0) << "bilinear sampling blurs the frame's edges";
    ASSERT_EQ(s_Blits.size(), 2u) << "one conversion per presented frame";
    for (const BlitCall& blit : s_Blits)
    {
        // Both frames are converted into the same output texture through the shared decode
        // material.
        EXPECT_EQ(blit.destination, output);
        EXPECT_EQ(blit.material, GetVideoDecodeMaterial());
        EXPECT_EQ(blit.pass, GetVideoDecodePass(kVideoDecodeYCbCrToRGB1));
    }
    player.Stop();
}

TEST_F(VideoPlayerTest, APlayerLeavingDuringTheFrameDoesNotCostTheNextOneItsUpdate)
{
    std::vector<VideoPlayer*> players;
    for (int i = 0; i < 3; ++i)
    {
        VideoPlayer& player = MakePlayer();
        player.SetClip(&MakeClip());
        player.SetSendFrameReadyEvents(true);
        player.Play();
        Decode(player, 2);
        players.push_back(&player);
    }
    s_Leaving = players[0];
    // Installed after the players have started, so that the disabling happens inside the update
    // below.
    VideoPlayer::SetEventSink(&DisableOnFrameReady);
    Frame(0.0);
    for (VideoPlayer* player : players)
    {
        // A loop that lost its place when the first player left would skip the second one, whose
        // count would then be 0.
        int ready = 0;
        for (int32_t event : EventsOf(*player))
            ready += event == kVideoEventFrameReady;
        EXPECT_EQ(ready, 1);
    }
    // The leaving player is off the list by now and the other two remain.
    EXPECT_EQ(GetVideoPlayerManager()->GetActivePlayers().size(), 2u);
    s_Leaving = nullptr;
}
} // namespace

namespace
{
TEST_F(VideoPlayerTest, TheStoredFormKeepsItsFieldsInOrderAndCutsTheTrackCountWithOneWarning)
{
    VideoPlayer& player = MakePlayer();
    TypeTree tree;
    GenerateTypeTreeForObject(player, tree, 0);
    // The order matters as much as the names and types, because the walk below compares field by
    // field in sequence.
    const std::pair<const char*, const char*> fields[] = {
        {"m_VideoClip", "PPtr<VideoClip>"},
        {"m_TargetCameraAlpha", "float"},
        {"m_TargetCamera", "PPtr<Camera>"},
        {"m_TargetTexture", "PPtr<RenderTexture>"},
        {"m_TargetMaterialRenderer", "PPtr<Renderer>"},
        {"m_RenderMode", "int"},
        {"m_AspectRatio", "int"},
        {"m_DataSource", "int"},
        {"m_PlaybackSpeed", "float"},
        {"m_AudioOutputMode", "int"},
        {"m_TargetAudioSources", "vector"},
        {"m_DirectAudioVolumes", "vector"},
        {"m_Url", "string"},
        {"m_TargetMaterialName", "string"},
        {"m_TargetMaterialProperty", "string"},
        {"m_EnabledAudioTracks", "vector"},
        {"m_DirectAudioMutes", "vector"},
        {"m_ControlledAudioTrackCount", "UInt16"},
        {"m_PlayOnAwake", "bool"},
        {"m_SkipOnDrop", "bool"},
        {"m_Looping", "bool"},
        {"m_WaitForFirstFrame", "bool"},
        {"m_FrameReadyEventEnabled", "bool"},
    };
    TypeTreeIterator field = tree.Root().Children();
    // Steps over the fields that come before the player's own.
    while (!field.IsNull() && std::strcmp(field.GetFieldName(), "m_VideoClip") != 0)
        field = field.Next();
    for (const auto& expected : fields)
    {
        ASSERT_FALSE(field.IsNull()) << expected.first;
        EXPECT_STREQ(field.GetFieldName(), expected.first);
        EXPECT_STREQ(field.GetTypeName(), expected.second);
        field = field.Next();
    }
    // Nothing may follow the last expected field, so a field added at the end fails here.
    EXPECT_TRUE(field.IsNull());
    // The path goes from the list to its array node, then past the first child to the second,
    // which describes one element.
    EXPECT_STREQ(tree.Root().FindByPath("m_TargetAudioSources").Children().Children().Next().GetTypeName(),
                 "PPtr<AudioSource>");
    // The entries are single-byte flags, so the list has to be padded for the field after it to
    // start aligned.
    EXPECT_NE(tree.Root().FindByPath("m_EnabledAudioTracks").GetNode().m_MetaFlag & kTypeTreeAlignBytesFlag, 0u);

    // A stored count above 64 with lists of their own lengths.
    player.m_DataSource = 1;
    // The white space is stored on purpose; by the end the URL has to read "movie.webm".
    player.m_Url = "\t movie.webm ";
    player.m_ControlledAudioTrackCount = 900;
    // The lists disagree with the count and with each other: three tracks switched off here and 70
    // volumes below, against a count of 900.
    player.m_EnabledAudioTracks.resize_with_value(3, false);
    player.m_DirectAudioVolumes.resize_with_value(70, 0.25f);
    const std::vector<uint8_t> bytes = fuzzobjects::Write(player);
    VideoPlayer& read = Make<VideoPlayer>();
    {
        // The capture covers the read alone: it has to log one message, the warning about the
        // count, and nothing else.
        LogCapture log;
        ASSERT_TRUE(fuzzobjects::Read(read, bytes, false));
        EXPECT_EQ(log.Count("The video player"), 1);
        EXPECT_EQ(int(log.Logs().size()), 1);
    }
    // Reading warns but keeps the stored values: the count is still 900 and the 70th volume is
    // there. Track 3 is past the three stored entries and reads as disabled.
    EXPECT_EQ(read.GetControlledAudioTrackCount(), 900);
    EXPECT_FALSE(read.IsAudioTrackEnabled(2));
    EXPECT_FALSE(read.IsAudioTrackEnabled(3));
    EXPECT_EQ(read.GetDirectAudioVolume(69), 0.25f);
    // The copy names the original's game object, which does not hold it: it
    // stays off it, so the game object's destruction does not free it too.
    read.SetGameObjectInternal(nullptr);
    // This is the step that cuts 900 to 64 and sizes the lists to match. The entries added to the
    // enabled tracks are on, so track 3, disabled a moment ago, now reads enabled.
    read.CheckConsistency();
    EXPECT_EQ(read.GetControlledAudioTrackCount(), 64);
    EXPECT_EQ(read.GetEnabledTrackListSize(), 64u);
    EXPECT_EQ(read.GetTargetAudioSourceListSize(), 64u);
    EXPECT_TRUE(read.IsAudioTrackEnabled(3));
    EXPECT_STREQ(read.GetUrl().c_str(), "movie.webm");
}
} // namespace
