// The audio source's playback on the step-mode kit: play, resume and restart,
// one-shots, stop, scheduled starts, pause, positions, the clip rule, the
// pitch warnings, the 3D update of a playing channel with a listener, and
// the spatializer unit of a test plug-in.

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListener.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Audio/AudioWiring.h"
#include "Runtime/Audio/NativeEffectHost.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"
#include "Runtime/PlayerLoop/NativePlugins.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Video/Textures/MoviePlayback.h"
#include "Runtime/Video/VideoAudioHooks.h"
#include "tools/ogg-writer/OggWriter.h"
#include "SoundTestSupport.h"

namespace
{
using namespace soundtest;

// Plays audio sources on a kit that the tests advance by hand with FMODKitStep, so channels can be
// examined between exact amounts of mixing. Clip loads a sine clip and waits for its sound to
// open, Made builds a game object around one component, and Source puts the two together. A test
// then drives the source, usually runs audio->Update() to release the starts that Play leaves
// waiting, and reads the kit's channel through Kit. Game objects and clips are kept in two lists
// that TearDown destroys, so a test that destroys its object itself must first take it off the
// list.
class AudioSourcePlaybackTest : public SoundLayerFixture
{
protected:
    void TearDown() override
    {
        // Objects go before clips because their sources refer to the clips, and both go before the
        // base fixture takes the sound layer down.
        for (GameObject* object : m_Objects)
            DestroyObjectHighLevel(object, false);
        m_Objects.clear();
        for (AudioClip* clip : m_AudioClips)
            DestroyAndFreeObject(clip);
        m_AudioClips.clear();
        SoundLayerFixture::TearDown();
    }
    AudioClip& Clip(const char* name, double seconds = 0.5)
    {
        AudioClip* clip = static_cast<AudioClip*>(
            Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        clip->Reset();
        // Listed before anything below can fail, so TearDown frees the clip even when it does not
        // load.
        m_AudioClips.push_back(clip);
        clip->m_Resource = SineResource(name, seconds);
        clip->m_Channels = 1;
        // Positions are converted with this rate: 0.25 s becomes sample 11025 in the position
        // test.
        clip->m_Frequency = 44100;
        clip->m_Length = static_cast<float>(seconds);
        clip->m_SubsoundIndex = -1;
        // These are EXPECTs because a fatal assertion can't be used in a function that returns a
        // value. A failed load marks the test, which then goes on with the clip.
        EXPECT_TRUE(clip->Reload());
        EXPECT_TRUE(FramesUntilOpened(clip->GetSound()));
        return *clip;
    }
    template<class T>
    T& Made(const char* name, const char* componentClass)
    {
        // The class list ends with a null pointer. componentClass must name the same component as
        // T, since the lookup result is cast and dereferenced without a check.
        const char* const classes[] = {"Transform", componentClass, nullptr};
        GameObject* object = CreateGameObject(CoreString(name), classes);
        m_Objects.push_back(object);
        return *static_cast<T*>(object->QueryComponentByType(T::GetTypeStatic()));
    }
    AudioSource& Source(AudioClip* clip)
    {
        // Each call builds a new game object, so several sources in one test can share a clip.
        AudioSource& source = Made<AudioSource>("Speaker", "AudioSource");
        source.CheckConsistency();
        source.SetAudioClip(clip);
        return source;
    }
    // Gives null once the handle is no longer valid. KitPaused does not check for that and needs a
    // live channel.
    FMOD::Channel* Kit(const SoundChannel& channel) { return channel.IsValid() ? channel->GetFMODChannel() : nullptr; }
    bool KitPaused(const SoundChannel& channel)
    {
        bool paused = false;
        Kit(channel)->getPaused(&paused);
        return paused;
    }
    std::vector<GameObject*> m_Objects;
    std::vector<AudioClip*> m_AudioClips;
};

TEST_F(AudioSourcePlaybackTest, PlayStartsAtTheNextUpdatePauseKeepsTheChannelAndPlayRestartsIt)
{
    AudioClip& clip = Clip("tone.wav");
    AudioSource& source = Source(&clip);
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(source.IsVirtual()) << "no channels";
    source.Play();
    ASSERT_TRUE(source.GetChannel().IsValid());
    // A source counts as playing from the call to Play, although its kit channel stays paused
    // until the manager's next update.
    EXPECT_TRUE(source.IsPlaying()) << "scheduled";
    EXPECT_TRUE(KitPaused(source.GetChannel())) << "the start waits for the manager";
    audio->Update();
    EXPECT_FALSE(KitPaused(source.GetChannel()));
    EXPECT_TRUE(source.IsPlaying());

    // The link identifies the channel, so comparing it later tells a resumed channel from a new
    // one.
    const SoundLink* first = source.GetChannel().GetLink();
    source.Pause();
    EXPECT_FALSE(source.IsPlaying());
    EXPECT_TRUE(KitPaused(source.GetChannel()));
    source.Play();
    EXPECT_EQ(source.GetChannel().GetLink(), first) << "resumed, no new channel";
    // Resuming takes effect at once; unlike the first start it needs no manager update.
    EXPECT_FALSE(KitPaused(source.GetChannel()));

    // The one-shot is added here to show the difference between the two calls below: Play replaces
    // the main channel only, while Stop(true) clears the one-shots as well.
    source.PlayOneShot(clip, 0.5f);
    ASSERT_EQ(source.GetOneShotCount(), 1u);
    source.Play();
    EXPECT_NE(source.GetChannel().GetLink(), first) << "a playing source restarts";
    EXPECT_EQ(source.GetOneShotCount(), 1u) << "one-shots go on";
    source.Stop(true);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 0u) << "the script's stop ends the one-shots too";
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, AManagerShuttingDownStopsItsSourcesWhileTheKitStillRuns)
{
    AudioClip& clip = Clip("long.wav", 1.0);
    AudioSource& source = Source(&clip);
    // Looping keeps the channel from ending by itself, so only the shutdown can make it invalid.
    source.m_Loop = true;
    source.Play();
    audio->Update();
    ASSERT_TRUE(source.GetChannel().IsValid());
    ASSERT_NE(source.GetDryGroup(), nullptr);
    // The capture covers both the shutdown and the later Stop, so an error logged by either shows
    // up in the count at the end.
    LogCapture log;
    audio->Shutdown();
    // The shut-down manager took its sound layer with it.
    sounds = nullptr;
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetDryGroup(), nullptr);
    EXPECT_EQ(source.GetWetGroup(), nullptr);
    // Destroying the source and its clip later finds nothing of the kit's.
    source.Stop(true);
    EXPECT_EQ(log.Count("Error executing"), 0);
}

// A rebuild of the kit system (a new configuration, a lost device) brings
// the main channels back: a playing source plays on from where it was, a
// paused one comes back paused there, one still waiting for its start delay
// waits for what is left of it; a stopped one stays stopped and one-shots end.
TEST_F(AudioSourcePlaybackTest, ARebuildPlaysTheSourcesOnFromWhereTheyWere)
{
    AudioClip& clip = Clip("rebuild.wav", 1.0);
    // The mixer's rate turns the one second of delay into DSP clocks further down.
    int32_t rate = 0;
    audio->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    AudioSource& playing = Source(&clip);
    AudioSource& paused = Source(&clip);
    AudioSource& waiting = Source(&clip);
    AudioSource& stopped = Source(&clip);
    AudioSource& shooting = Source(&clip);
    for (AudioSource* source : {&playing, &paused, &stopped})
    {
        source->m_Loop = true;
        source->Play();
    }
    // A negative start is a delay counted from the clock at scheduling, here one second, so this
    // source is still waiting when the rebuild comes.
    waiting.Play(-1.0);
    shooting.PlayOneShot(clip, 1.0f);
    audio->Update();
    // Taken right after the update that scheduled the delay, so the difference read before the
    // rebuild is the part of the wait already used up.
    const uint64_t delayFrom = audio->GetDSPClock();
    constexpr uint32_t kMixed = 4096;
    FMODKitStep(audio->GetFMODSystem(), kMixed);
    // Paused only after some mixing, so it too has a position to come back to.
    paused.Pause();
    stopped.Stop(true);
    uint32_t playingAt = 0, pausedAt = 0;
    playing.GetChannel()->GetPositionPCM(&playingAt);
    paused.GetChannel()->GetPositionPCM(&pausedAt);
    // At position zero, playing on could not be told from starting over.
    ASSERT_GT(playingAt, 0u);
    const uint64_t mixedBefore = audio->GetDSPClock() - delayFrom;

    sounds->SetFMODSystem(audio->GetFMODSystem());
    audio->ReloadAfterDeviceChange();
    // The fixture's pointer is fetched anew because the reload may leave a different sound manager
    // behind.
    sounds = GetSoundManager();
    ASSERT_NE(sounds, nullptr);
    ASSERT_TRUE(FramesUntilOpened(clip.GetSound()));

    EXPECT_TRUE(playing.IsPlaying());
    EXPECT_TRUE(waiting.IsPlaying()) << "scheduled again";
    EXPECT_FALSE(paused.IsPlaying());
    EXPECT_FALSE(stopped.IsPlaying());
    EXPECT_FALSE(stopped.GetChannel().IsValid());
    // This source had nothing but its one-shot, so once that has ended it no longer counts as
    // playing.
    EXPECT_EQ(shooting.GetOneShotCount(), 0u);
    EXPECT_FALSE(shooting.IsPlaying());
    ASSERT_TRUE(playing.GetChannel().IsValid());
    ASSERT_TRUE(paused.GetChannel().IsValid());
    EXPECT_EQ(playing.GetTimeSamples(), playingAt);
    EXPECT_EQ(paused.GetTimeSamples(), pausedAt);

    // Read before the update because that is where the remaining wait is scheduled, and nothing is
    // mixed in between.
    const uint64_t now = audio->GetDSPClock();
    audio->Update();
    EXPECT_FALSE(KitPaused(playing.GetChannel()));
    EXPECT_TRUE(KitPaused(paused.GetChannel()));
    uint32_t high = 0, low = 0;
    Kit(waiting.GetChannel())->getDelay(FMOD::kDelayDSPClockStart, &high, &low);
    // At a rate of 48000, for example, 4096 frames mixed before the rebuild leave 43904 to wait.
    const uint64_t left = static_cast<uint64_t>(rate) - mixedBefore;
    // The kit returns the 64-bit clock in two halves. The high one is widened before the shift, as
    // shifting a 32-bit value by 32 is undefined. One clock of tolerance covers the rounding of
    // the remaining time.
    EXPECT_NEAR(static_cast<double>((uint64_t(high) << 32) | low), static_cast<double>(now + left), 1.0)
        << "the second of delay less what was mixed before the rebuild";
    FMODKitStep(audio->GetFMODSystem(), kMixed);
    EXPECT_GT(playing.GetTimeSamples(), playingAt) << "plays on";
    EXPECT_EQ(paused.GetTimeSamples(), pausedAt);
    // Up to here the paused position must not have moved, even across a mix; UnPause then lets the
    // same channel run on from it.
    paused.UnPause();
    FMODKitStep(audio->GetFMODSystem(), kMixed);
    EXPECT_GT(paused.GetTimeSamples(), pausedAt);
}

TEST_F(AudioSourcePlaybackTest, ASpatializedSourcePlaysThroughThePluginsUnitWhichPansAndAttenuates)
{
    // The probe library supplies the spatializer selected by name below; it has to be registered
    // before the source looks for it.
    void* module = LoadNativePluginLibrary(ORVEX_EFFECT_PROBE_A);
    ASSERT_NE(module, nullptr);
    RegisterNativePlugin(module);
    AudioClip& clip = Clip("spatial.wav", 1.0);
    AudioSource& source = Source(&clip);
    source.SetSpatialBlend(1.0f);
    {
        LogCapture log;
        // A name without a registered plug-in leaves the source without a unit and logs the
        // message once. The capture ends with this block.
        audio->m_SpatializerPlugin = "Missing";
        source.SetSpatialize(true);
        EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
        EXPECT_EQ(log.Count("An audio spatializer is specified in the audio project settings, but the associated "
                            "plugin was not found"),
                  1);
    }
    audio->m_SpatializerPlugin = "ProbeSpatializer";
    // The flag is still set from the failed attempt, so it is cleared first to make the next call
    // a real change.
    source.SetSpatialize(false);
    source.SetSpatialize(true);
    FMOD::DSP* unit = source.GetSpatializerDSP();
    ASSERT_NE(unit, nullptr);
    // The head of a group's unit chain shows where the spatializer sits.
    auto head = [](FMOD::ChannelGroup* group)
    {
        FMOD::DSP* dsp = nullptr;
        group->getDSPHead(&dsp);
        return dsp;
    };
    EXPECT_EQ(head(source.GetDryGroup()), unit) << "before the filters";
    // The same unit moves from the dry group to the wet group; comparing with the pointer taken
    // earlier shows that it is not replaced by a second one.
    source.SetSpatializePostEffects(true);
    EXPECT_EQ(head(source.GetWetGroup()), unit) << "after the filters";
    float value = 0.0f;
    EXPECT_FALSE(source.SetSpatializerFloat(0, 1.0f)) << "the probe has no parameters";
    EXPECT_FALSE(source.GetSpatializerFloat(0, &value));

    source.Play();
    audio->Update();
    FMOD::Channel* kit = Kit(source.GetChannel());
    ASSERT_NE(kit, nullptr);
    // Starts outside the valid range so that an untouched value can't pass for the expected zero.
    float panLevel = -1.0f;
    kit->get3DPanLevel(&panLevel);
    EXPECT_EQ(panLevel, 0.0f) << "the plug-in pans";
    FMOD::ReverbChannelProperties properties = {};
    kit->getReverbProperties(&properties);
    // The room level is in hundredths of a decibel, so -10000 shuts the channel's own reverb send.
    EXPECT_EQ(properties.room, -10000);
    // A factor of 1 at 10 units means the kit takes nothing off for distance, which would
    // otherwise be attenuated twice.
    EXPECT_EQ(AudioSource::RolloffCallback(kit, 10.0f), 1.0f) << "the plug-in attenuates";
    // The data block follows the source: its blend, and its matrix placed
    // where the source stands.
    const NativeEffectSpatializerData* data = source.GetSpatializerData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->spatialBlend, 1.0f);
    // The data pointer was fetched before the move and is read after it: Update3DAllChannels
    // writes into the same block. Elements 12 and 14 are the x and z of the position.
    static_cast<Transform*>(source.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(3, 0, 4));
    source.Update3DAllChannels();
    EXPECT_EQ(data->sourceMatrix[12], 3.0f);
    EXPECT_EQ(data->sourceMatrix[14], 4.0f);
    source.SetSpatialize(false);
    EXPECT_EQ(source.GetSpatializerDSP(), nullptr);
    // Taking the unit away is not enough; this update gives the panning back to the kit, with the
    // source's blend of 1 as the level.
    source.Update3DAllChannels();
    kit->get3DPanLevel(&panLevel);
    EXPECT_EQ(panLevel, 1.0f);
}

TEST_F(AudioSourcePlaybackTest, ASiblingLowPassTakesItsCutoffFromItsCurveAtTheDistance)
{
    // The listener stays at the origin, so the source's z is its distance.
    Made<AudioListener>("Ears", "AudioListener");
    AudioClip& clip = Clip("muffled.wav", 1.0);
    AudioSource& source = Source(&clip);
    source.SetMaxDistance(10.0f);
    CoreString error;
    AudioLowPassFilter* filter = static_cast<AudioLowPassFilter*>(
        AddComponentByClassName(*source.GetGameObjectPtr(), "AudioLowPassFilter", &error));
    ASSERT_NE(filter, nullptr) << error.c_str();
    // Both keys have slope -1, the slope of the line from (0, 1) to (1, 0), so the curve is
    // straight and its level is one minus distance over maximum.
    const Keyframe keys[] = {Keyframe(0.0f, 1.0f, -1.0f, -1.0f), Keyframe(1.0f, 0.0f, -1.0f, -1.0f)};
    AnimationCurve curve;
    curve.Assign(keys, keys + 2);
    filter->SetCustomCutoffCurve(curve);
    static_cast<Transform*>(source.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(0, 0, 5));
    source.Play();
    audio->Update();
    FMOD::DSP* unit = filter->GetDSPIfAny();
    ASSERT_NE(unit, nullptr);
    float cutoff = 0.0f;
    unit->getParameter(0, &cutoff, nullptr, 0);
    // Half way to the maximum distance on a falling line: level 0.5.
    EXPECT_NEAR(cutoff, 10.0f + 21990.0f * 0.5f, 0.5f);
    // The curve drives the unit's parameter only. Keeping the component's own cutoff here shows
    // after the second update that it was not overwritten.
    const float stored = filter->GetCutoffFrequency();
    static_cast<Transform*>(source.GetGameObjectPtr()->QueryTransform())->SetPosition(Vector3f(0, 0, 10));
    source.Update3DAllChannels();
    unit->getParameter(0, &cutoff, nullptr, 0);
    // At 10 of 10 units the level is 0, and only the lower end of the range, 10, is left.
    EXPECT_NEAR(cutoff, 10.0f, 0.5f);
    EXPECT_EQ(filter->GetCutoffFrequency(), stored) << "the stored cutoff stays";
}

TEST_F(AudioSourcePlaybackTest, WithEffectsVirtualisedTheFiltersRunOnlyWhileTheSourceIsHeard)
{
    AudioClip& clip = Clip("heard.wav", 1.0);
    AudioSource& source = Source(&clip);
    CoreString error;
    AudioEchoFilter* echo =
        static_cast<AudioEchoFilter*>(AddComponentByClassName(*source.GetGameObjectPtr(), "AudioEchoFilter", &error));
    ASSERT_NE(echo, nullptr) << error.c_str();
    FMOD::DSP* unit = echo->GetDSP();
    ASSERT_NE(unit, nullptr);
    // Asks the unit itself, since the component stays enabled while its unit is switched off.
    auto active = [unit]
    {
        bool value = false;
        unit->getActive(&value);
        return value;
    };
    AudioSourceMember& member = source;
    audio->m_VirtualizeEffects = true;
    member.UpdateDSPActiveState(false);
    EXPECT_FALSE(active()) << "a source without channels is virtual";
    source.Play();
    // The update starts the channel, so the source is heard and no longer virtual when the state
    // is worked out again.
    audio->Update();
    member.UpdateDSPActiveState(false);
    EXPECT_TRUE(active());
    // Bypass switches the unit off although the source is heard, so being audible is not
    // sufficient.
    source.SetBypassEffects(true);
    member.UpdateDSPActiveState(true);
    EXPECT_FALSE(active()) << "bypassed";
    // The source is also stopped below, which would switch the unit off if virtualisation were
    // still on.
    audio->m_VirtualizeEffects = false;
    source.SetBypassEffects(false);
    source.Stop(true);
    member.UpdateDSPActiveState(true);
    EXPECT_TRUE(active()) << "without virtualisation every unit runs";
}

TEST_F(AudioSourcePlaybackTest, AVideoTrackPlaysInTheDryGroupAndIgnoresStopAndPause)
{
    AudioClip& clip = Clip("beside.wav", 1.0);
    AudioSource& source = Source(&clip);
    VideoAudioChannel* track = source.CreateVideoAudioChannel(2, 48000);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(track->ring.capacity, 524288u);
    EXPECT_EQ(source.GetVideoAudioChannelCount(), 1u);
    FMOD::Channel* kit = Kit(track->channel);
    ASSERT_NE(kit, nullptr);
    FMOD::ChannelGroup* group = nullptr;
    kit->getChannelGroup(&group);
    EXPECT_EQ(group, source.GetDryGroup());
    // A track does not wait for the manager's update as a clip's start does.
    EXPECT_FALSE(KitPaused(track->channel)) << "plays at once";
    source.Play();
    audio->Update();
    // Pause and Stop act on the source's clip channel; the track has to stay both valid and
    // unpaused through the two calls.
    source.Pause();
    source.Stop(true);
    ASSERT_TRUE(track->channel.IsValid()) << "the source's stop leaves the track";
    EXPECT_FALSE(KitPaused(track->channel));
    source.SetMute(true);
    bool muted = false;
    kit->getMute(&muted);
    EXPECT_TRUE(muted) << "mute follows the source";
    source.SetMute(false);
    // What the video side writes is what the source's group hears.
    std::vector<float> samples(2048, 0.25f);
    // 2048 samples in two channels are 1024 frames, exactly what the next step mixes. The clip's
    // channel was stopped above, so the group carries the track alone, and a constant 0.25 reads
    // the same at every frame.
    ASSERT_EQ(track->ring.Write(samples.data(), 2048, 2), 2048u);
    ASSERT_EQ(FMODKitStep(audio->GetFMODSystem(), 1024), FMOD::kResultOK);
    float heard[256] = {};
    source.GetOutputData(heard, 256, 0);
    EXPECT_FLOAT_EQ(heard[0], 0.25f);
    EXPECT_FLOAT_EQ(heard[255], 0.25f);
    source.DestroyVideoAudioChannel(track);
    EXPECT_EQ(source.GetVideoAudioChannelCount(), 0u);
}

TEST_F(AudioSourcePlaybackTest, DisablingMutesTheTracksEnablingRestoresMuteAndDestroyingDetachesThem)
{
    AudioClip& clip = Clip("film.wav", 1.0);
    AudioSource& source = Source(&clip);
    VideoAudioChannel* track = source.CreateVideoAudioChannel(1, 44100);
    ASSERT_NE(track, nullptr);
    // A channel that is gone reads as not muted, so the first check below also needs the channel
    // to have survived the disabling.
    auto muted = [track]
    {
        bool value = false;
        FMOD::Channel* kit = track->channel.IsValid() ? track->channel->GetFMODChannel() : nullptr;
        if (kit != nullptr)
            kit->getMute(&value);
        return value;
    };
    source.SetEnabled(false);
    EXPECT_TRUE(muted());
    source.SetEnabled(true);
    EXPECT_FALSE(muted()) << "the source's own Mute";
    GameObject* object = source.GetGameObjectPtr();
    // Taken off the fixture's list first, or TearDown would destroy the object a second time.
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
    DestroyObjectHighLevel(object, false);
    // A source that is destroyed lets go of the track without freeing it. The flag tells the video
    // side that it now owns the memory, so the test frees it at the end in that role.
    EXPECT_TRUE(track->detached) << "the video side frees it";
    EXPECT_FALSE(track->channel.IsValid());
    VideoAudioChannel::Free(track, kMemVideo);
}

TEST_F(AudioSourcePlaybackTest, TheVideoHooksMakeHandBackAndFreeTheSourcesTracks)
{
    InstallAudioWiring();
    const VideoAudioHooks& hooks = GetVideoAudioHooks();
    ASSERT_NE(hooks.createVideoAudioChannel, nullptr);
    AudioClip& clip = Clip("hooked.wav", 1.0);
    AudioSource& source = Source(&clip);
    // The hooks name a source by its instance ID, so one that has been destroyed is simply not
    // found; no pointer to it is kept. ID 0 finds no source.
    const int32_t id = source.GetInstanceID();
    EXPECT_TRUE(hooks.isAudioSourceAlive(id));
    EXPECT_FALSE(hooks.isAudioSourceAlive(0));
    VideoAudioChannelView view;
    EXPECT_FALSE(hooks.createVideoAudioChannel(0, 2, 48000, view));
    ASSERT_TRUE(hooks.createVideoAudioChannel(id, 2, 48000, view));
    EXPECT_EQ(view.ring->capacity, 524288u);
    EXPECT_EQ(view.channelCount, 2);
    EXPECT_EQ(source.GetVideoAudioChannelCount(), 1u);
    // The same hook serves two cases. Here the source is alive and takes the channel off its own
    // list; at the end of the test the source is gone and the hook frees the detached channel.
    hooks.destroyVideoAudioChannel(id, view);
    EXPECT_EQ(source.GetVideoAudioChannelCount(), 0u) << "a live channel goes back to its source";

    // A source that goes detaches the channel; the hand-back frees it.
    ASSERT_TRUE(hooks.createVideoAudioChannel(id, 1, 44100, view));
    GameObject* object = source.GetGameObjectPtr();
    m_Objects.erase(std::remove(m_Objects.begin(), m_Objects.end(), object), m_Objects.end());
    DestroyObjectHighLevel(object, false);
    // The view points at the flag inside the channel. It can still be read after the source has
    // gone, but not after the hand-back below has freed the channel.
    EXPECT_TRUE(*view.detached);
    EXPECT_FALSE(hooks.isAudioSourceAlive(id));
    hooks.destroyVideoAudioChannel(id, view);
    // The hooks are shared by the whole process, so they are taken out again and don't stay for
    // later tests.
    UninstallAudioWiring();
    EXPECT_EQ(GetVideoAudioHooks().createVideoAudioChannel, nullptr);
}

TEST_F(AudioSourcePlaybackTest, ATrackWhoseRingWouldPassSixtyFourMebibytesIsRefused)
{
    AudioClip& clip = Clip("huge.wav");
    AudioSource& source = Source(&clip);
    LogCapture log;
    // 128 channels at 192000 make 24576000 samples a second. As four-byte floats that is 98304000
    // bytes for a single second, above the limit of 67108864.
    EXPECT_EQ(source.CreateVideoAudioChannel(128, 192000), nullptr);
    EXPECT_EQ(log.Count("asks for a sample ring too large to play"), 1);
    EXPECT_EQ(source.GetVideoAudioChannelCount(), 0u);
}

TEST_F(AudioSourcePlaybackTest, AnAddedFilterJoinsTheChainAndALoadedSourceStartsWithoutAVelocityJump)
{
    AudioClip& clip = Clip("chain.wav", 1.0);
    AudioSource& source = Source(&clip);
    Transform& transform = *static_cast<Transform*>(source.GetGameObjectPtr()->QueryTransform());
    transform.SetPosition(Vector3f(10, 0, 0));
    // Loading records the current position as the last one. Otherwise the first update would take
    // the 10 units from the origin for movement and give the channel a velocity, and with it a
    // Doppler shift.
    source.AwakeAfterLoad(1);
    source.Play();
    audio->Update();
    FMOD::Vector position{}, velocity{};
    Kit(source.GetChannel())->get3DAttributes(&position, &velocity);
    EXPECT_EQ(position.x, 10.0f);
    EXPECT_EQ(velocity.x, 0.0f) << "the last position is where it was loaded";

    CoreString error;
    AudioEchoFilter* echo =
        static_cast<AudioEchoFilter*>(AddComponentByClassName(*source.GetGameObjectPtr(), "AudioEchoFilter", &error));
    ASSERT_NE(echo, nullptr) << error.c_str();
    ASSERT_NE(echo->GetDSPIfAny(), nullptr);
    // Nothing is played or updated after the filter is added, so adding it must itself have put
    // its unit into the wet group.
    FMOD::DSP* head = nullptr;
    source.GetWetGroup()->getDSPHead(&head);
    EXPECT_EQ(head, echo->GetDSPIfAny()) << "in the source's chain at once";
}

TEST_F(AudioSourcePlaybackTest, OneShotsKeepTheSourcePlayingAndNeverLoop)
{
    AudioClip& clip = Clip("shot.wav", 0.05);
    AudioSource& source = Source(&clip);
    source.PlayOneShot(clip, 1.0f);
    EXPECT_TRUE(source.IsPlaying()) << "a one-shot alone";
    // A one-shot has a channel of its own, so the source counts as playing while its main channel
    // stays empty.
    EXPECT_FALSE(source.GetChannel().IsValid());
    // Set while the one-shot sounds, to check that the source's loop flag does not reach it.
    source.SetLoop(true);
    ASSERT_EQ(source.GetOneShotCount(), 1u);
    // The one-shot ends by itself: the step mix runs past its 50 ms.
    for (int i = 0; i < 20 && source.GetOneShotCount() > 0; ++i)
    {
        // At 48000 frames a second the clip lasts 2400 frames, so three blocks pass its end. The
        // limit of 20 makes a one-shot that never ends fail the test and not hang it. Frame lets
        // the manager drop the ended channel from the list.
        FMODKitStep(audio->GetFMODSystem(), 1024);
        Frame();
    }
    EXPECT_EQ(source.GetOneShotCount(), 0u) << "a one-shot does not loop and leaves the list when it ends";
    EXPECT_FALSE(source.IsPlaying());
}

TEST_F(AudioSourcePlaybackTest, StartValuesScheduleRelativeAndAbsoluteDelays)
{
    AudioClip& clip = Clip("later.wav");
    int32_t rate = 0;
    audio->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    struct Case
    {
        double start;
        bool relative;
    };
    // The sign selects the meaning: -1.0 is one second from now, 2.0 is a fixed point on the
    // clock.
    for (const Case& c : {Case{-1.0, true}, Case{2.0, false}})
    {
        AudioSource& source = Source(&clip);
        source.Play(c.start);
        // Nothing is mixed between this read and the update, so the clock here is the one the
        // scheduling sees.
        const uint64_t now = audio->GetDSPClock();
        audio->Update();
        uint32_t high = 0, low = 0;
        Kit(source.GetChannel())->getDelay(FMOD::kDelayDSPClockStart, &high, &low);
        // At a rate of 48000, -1.0 gives now plus 48000, and 2.0 gives 96000 plus the clocks spent
        // paused, because absolute times don't count a pause.
        const uint64_t expected =
            static_cast<uint64_t>(rate * std::fabs(c.start)) + (c.relative ? now : audio->GetTotalPausedDSPClock());
        EXPECT_EQ((uint64_t(high) << 32) | low, expected) << c.start;
        EXPECT_TRUE(source.IsPlaying());
        source.Stop(true);
    }
}

TEST_F(AudioSourcePlaybackTest, TheSameClipIsANoOpAnotherClipStopsEverything)
{
    AudioClip& clip = Clip("a.wav");
    AudioClip& other = Clip("b.wav");
    AudioSource& source = Source(&clip);
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    // Setting the clip already in place must leave the main channel and the one-shot running; the
    // different clip below ends both.
    source.SetAudioClip(&clip);
    EXPECT_TRUE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 1u);
    source.SetAudioClip(&other);
    EXPECT_FALSE(source.GetChannel().IsValid());
    EXPECT_EQ(source.GetOneShotCount(), 0u);
    EXPECT_EQ(static_cast<AudioClip*>(source.m_AudioClip), &other);
}

TEST_F(AudioSourcePlaybackTest, PositionsAreStoredUntilAChannelPlaysAndSaturate)
{
    AudioClip& clip = Clip("pos.wav");
    AudioSource& source = Source(&clip);
    // With no channel yet, the position is only stored. At 44100 samples a second 22050 reads back
    // as 0.5 s.
    source.SetTimeSamples(22050);
    EXPECT_EQ(source.GetTimeSamples(), 22050u);
    EXPECT_FLOAT_EQ(source.GetTime(), 0.5f);
    source.SetTime(NAN);
    EXPECT_EQ(source.GetTimeSamples(), 0u) << "NaN seconds are sample 0";
    // The product is far beyond 32 bits, and converting such a float to an integer is undefined in
    // C++, so the value has to be limited before the conversion.
    source.SetTime(1e30f);
    EXPECT_EQ(source.GetTimeSamples(), 0xFFFFFFFFu) << "saturated";
    source.SetTime(0.25f);
    source.Play();
    audio->Update();
    // Nothing has been mixed since the update, so the channel still stands exactly at its start,
    // 0.25 times 44100.
    EXPECT_EQ(source.GetTimeSamples(), 11025u) << "the play starts at the stored position";
    source.SetAudioClip(nullptr);
    // Without a clip there is no rate to convert with, so three seconds become sample 0.
    source.SetTime(3.0f);
    EXPECT_EQ(source.GetTimeSamples(), 0u) << "without a clip";
}

TEST_F(AudioSourcePlaybackTest, BadPitchesAreRefusedAndADisabledSourceDoesNotPlay)
{
    AudioClip& clip = Clip("pitch.wav");
    AudioSource& source = Source(&clip);
    LogCapture log;
    source.SetPitch(INFINITY);
    source.SetPitch(NAN);
    EXPECT_EQ(source.m_Pitch, 1.0f);
    // The same negative pitch is tried twice with only the load type changed, so that setting
    // alone decides between refusal and acceptance.
    clip.m_CompressionFormat = 1;
    clip.m_LoadType = 1;
    source.SetPitch(-1.0f);
    EXPECT_EQ(source.m_Pitch, 1.0f);
    clip.m_LoadType = 0;
    source.SetPitch(-1.0f);
    EXPECT_EQ(source.m_Pitch, -1.0f) << "decompressed at load";
    source.SetEnabled(false);
    source.Play();
    source.PlayOneShot(clip, 1.0f);
    EXPECT_FALSE(source.IsPlaying());
    std::vector<std::string> texts;
    for (const CapturedLog& entry : log.Logs())
        texts.push_back(entry.text);
    // Three refused pitches and two refused plays. The accepted -1 must not have logged anything.
    ASSERT_EQ(texts.size(), 5u) << ::testing::PrintToString(texts);
    EXPECT_NE(texts[0].find("infinite value"), std::string::npos);
    EXPECT_NE(texts[1].find("NaN value"), std::string::npos);
    EXPECT_NE(texts[2].find("negative value"), std::string::npos);
    // rfind with position 0 matches only at the beginning of the text, so this is a starts-with
    // check.
    EXPECT_EQ(texts[3].rfind("Can not play a disabled audio source", 0), 0u);
    EXPECT_EQ(texts[4].rfind("Can not play a disabled audio source", 0), 0u);
}

TEST_F(AudioSourcePlaybackTest, TheUpdatePlacesTheChannelAndSetsItsDopplerPitchAndReverbSend)
{
    Made<AudioListener>("Ears", "AudioListener");
    AudioClip& clip = Clip("move.wav");
    AudioSource& source = Source(&clip);
    // A blend of 1 makes the source fully 3D, so the Doppler shift applies in full.
    SetSingleKeyCurve(source.GetSpatialBlendCurve(), 1.0f);
    SetSingleKeyCurve(source.GetReverbZoneMixCurve(), 0.5f);
    Transform& transform = *static_cast<Transform*>(source.GetGameObjectPtr()->QueryTransform());
    transform.SetPosition(Vector3f(10, 0, 0));
    source.Play();
    audio->Update();
    float base = 0.0f;
    // The frequency before any movement; dividing by it later leaves the Doppler factor alone.
    Kit(source.GetChannel())->getFrequency(&base);
    // One frame later 34 units further away: 34 units per step of the time
    // manager's inverse delta.
    const float inverseDelta = GetTimeManagerPtr() != nullptr ? GetTimeManagerPtr()->GetInvDeltaTime() : 1.0f;
    // The velocity is the distance moved times the inverse delta, so a step of 34 divided by that
    // inverse comes out as 34 units a second whatever the frame time is.
    transform.SetPosition(Vector3f(10 + 34.0f / inverseDelta, 0, 0));
    source.Update3DAllChannels();
    FMOD::Vector position{}, velocity{};
    Kit(source.GetChannel())->get3DAttributes(&position, &velocity);
    EXPECT_FLOAT_EQ(position.x, 10 + 34.0f / inverseDelta);
    EXPECT_NEAR(velocity.x, 34.0f, 1e-3f);
    float receding = 0.0f;
    Kit(source.GetChannel())->getFrequency(&receding);
    EXPECT_NEAR(receding / base, 0.9f, 1e-4f) << "(340 - 34) / 340";
    FMOD::ReverbChannelProperties send{};
    Kit(source.GetChannel())->getReverbProperties(&send);
    // The mix of 0.5 becomes hundredths of a decibel: 2000 * log10(0.5) is about -602.
    EXPECT_EQ(send.room, -602);
}
} // namespace

namespace
{
// RMS of one output channel over the last `frames` mixed frames.
double OutputRMS(AudioManager& audio, int32_t channel, int32_t frames = 8192)
{
    std::vector<float> wave(static_cast<size_t>(frames));
    audio.GetMasterChannelGroup()->getWaveData(wave.data(), frames, channel);
    double sum = 0.0;
    for (float value : wave)
        sum += double(value) * value;
    return std::sqrt(sum / frames);
}

TEST_F(AudioSourcePlaybackTest, TheMixHearsTheSourcesLinearRolloffAndItsSide)
{
    Made<AudioListener>("Ears", "AudioListener");
    AudioClip& clip = Clip("loop.wav");
    AudioSource& source = Source(&clip);
    SetSingleKeyCurve(source.GetSpatialBlendCurve(), 1.0f);
    source.m_RolloffMode = 1;
    source.m_MinDistance = 1.0f;
    source.m_MaxDistance = 11.0f;
    // Doppler is off because the test jumps between positions, which would otherwise bend the
    // pitch and disturb the levels.
    source.m_DopplerLevel = 0.0f;
    // The eight measurements below mix 98304 frames in all, far more than the half-second clip
    // holds, so it has to loop.
    source.m_Loop = true;
    Transform& transform = *static_cast<Transform*>(source.GetGameObjectPtr()->QueryTransform());
    source.Play();
    audio->Update();
    // Where the source is, then enough mixing to fill the read-back window.
    auto heard = [&](const Vector3f& position, int32_t channel)
    {
        transform.SetPosition(position);
        source.Update3DAllChannels();
        audio->GetFMODSystem()->update();
        // Twelve blocks are 12288 frames and the window reads the last 8192, so it holds only
        // sound mixed after the move, with 4096 frames for the levels to settle.
        for (int block = 0; block < 12; ++block)
            FMODKitStep(audio->GetFMODSystem(), 1024);
        return OutputRMS(*audio, channel);
    };
    // Taken at the minimum distance, where the rolloff is still 1. Dividing by it cancels the
    // clip's own level and the panning.
    const double near = heard(Vector3f(0, 0, 1), 0);
    // Also guards the divisions below, since a silent mix would make the ratios meaningless.
    ASSERT_GT(near, 0.01);
    // Linear rolloff: (11 - 6) / (11 - 1) = 0.5 straight ahead, both sides alike.
    EXPECT_NEAR(heard(Vector3f(0, 0, 6), 0) / near, 0.5, 0.01);
    EXPECT_NEAR(heard(Vector3f(0, 0, 6), 1) / near, 0.5, 0.01);
    EXPECT_NEAR(heard(Vector3f(0, 0, 20), 0), 0.0, 1e-6) << "beyond the maximum";
    // At the listener's right (+x, facing +z) the right channel is louder,
    // and the left side mirrors it.
    const double leftOfRight = heard(Vector3f(3, 0, 0), 0), rightOfRight = heard(Vector3f(3, 0, 0), 1);
    const double leftOfLeft = heard(Vector3f(-3, 0, 0), 0), rightOfLeft = heard(Vector3f(-3, 0, 0), 1);
    // The margin makes the right side clearly louder, and the mirrored pairs show that neither
    // side is favoured.
    EXPECT_GT(rightOfRight, leftOfRight + 0.01);
    EXPECT_NEAR(leftOfRight, rightOfLeft, 1e-3);
    EXPECT_NEAR(rightOfRight, leftOfLeft, 1e-3);
}

TEST_F(AudioSourcePlaybackTest, ASourcePlayingAMoviesClipHandsItsChannelToThePlayback)
{
    OggWriterOptions options;
    options.video = false;
    options.audioChannels = 2;
    options.audioSeconds = 1.0;
    const std::vector<uint8_t> bytes = WriteOgg(options);
    MoviePlayback playback;
    ASSERT_TRUE(playback.LoadMovieData(bytes.data(), uint32_t(bytes.size())));
    // Neither the source nor the clip is set to loop, so the loop flag found on the channel later
    // can only come from the playback.
    playback.SetLoop(true);
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->Reset();
    m_AudioClips.push_back(clip);
    // Clip and playback are tied in both directions: the clip streams from the playback, and the
    // playback is told which clip it feeds.
    ASSERT_TRUE(clip->InitStream(nullptr, nullptr, &playback, false, false, FMOD::kSoundTypeUnknown));
    playback.SetAudioClip(clip);
    ASSERT_TRUE(FramesUntilOpened(clip->GetSound()));
    AudioSource& source = Source(clip);
    source.Play();
    ASSERT_TRUE(source.GetChannel().IsValid());
    // Play on the source has already handed its channel over; the playback holds it before any
    // manager update.
    MovieAudioChannel* held = playback.GetAudioChannel();
    ASSERT_NE(held, nullptr);
    EXPECT_TRUE(source.GetChannel()->GetParameterBuffer().loop) << "the playback's loop flag reached the channel";
    audio->Update();
    EXPECT_TRUE(held->IsPlaying());

    // Pausing and resuming the playback acts directly on the source's channel, with no update in
    // between.
    playback.Pause();
    EXPECT_TRUE(source.GetChannel()->GetPaused());
    playback.Play();
    EXPECT_FALSE(source.GetChannel()->GetPaused());
    // The playback's stop ends the source's channel and lets go of it.
    playback.Stop();
    EXPECT_EQ(playback.GetAudioChannel(), nullptr);
    // The kit runs an update before the source is asked, so that the end of the channel has been
    // dealt with.
    audio->GetFMODSystem()->update();
    EXPECT_FALSE(source.IsPlaying());
    // The playback is a local and dies at the end of this test, while the clip lives on until
    // TearDown. Both links are cut here so that neither points at the other afterwards.
    playback.SetAudioClip(nullptr);
    clip->InitMovie(nullptr);
}
} // namespace
