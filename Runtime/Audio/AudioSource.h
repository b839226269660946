#pragma once

// The component that makes sound (class 82, version 4): so far its stored
// form, with the conversions of older data (version 1's legacy rolloff
// becomes a custom curve, version 2's curves over absolute distance are
// rescaled to the normalised distance) and the consistency rules that keep
// every field in range. A constructed source is 3D (spatial blend 1), a reset
// one 2D. It plays its clip on a main channel and any number of one-shots,
// all into its own dry group, and places every channel in 3D at each update
// (rolloff through the kit's callback, the curves, Doppler, reverb send).
//
// Threading: main thread. Ownership: the references are resolved on use; the
// source holds its channels and is their owner, so a channel that ends tells
// the source, which forgets it.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioListMembers.h"
#include "Runtime/Audio/VideoAudioChannel.h"
#include "Runtime/Audio/sound/SoundChannel.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

#include <vector>

class AudioClip;
class AudioMixerGroup;
struct NativeEffectSpatializerData;

class AudioSource : public AudioBehaviour, public AudioSourceMember, public SoundChannelOwner
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ~AudioSource() override;
    ORVEX_DECLARE_CLASS(AudioSource, AudioBehaviour)

    // Adding a component to the game object rebuilds the filter chain.
    static void PostInitializeClass();
    void Reset() override;
    void CheckConsistency() override;
    // Re-applies the parameters of an active source and starts the velocity
    // from where it stands.
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Becoming active plays the clip when "m_PlayOnAwake" is set in play
    // mode; leaving the active state stops everything and lets go of the
    // source's groups and units.
    void RegisterActive() override;
    void UnregisterActive() override;
    void CleanupBeforeDestroy() override;

    // A video's audio track played through this source (null when the
    // ring or the kit's unit or channel cannot be had); destroying it stops
    // and frees it. Disabling mutes the tracks, enabling re-routes them with
    // "Mute"; before the source goes it lets go of them, marked detached.
    VideoAudioChannel* CreateVideoAudioChannel(int32_t channels, int32_t sampleRate);
    void DestroyVideoAudioChannel(VideoAudioChannel* record);
    void ReattachVideoAudioChannels();
    void MuteVideoAudioChannels();
    void DetachVideoAudioChannels();
    size_t GetVideoAudioChannelCount() const;

    // Playing. A start value of 0 plays at the manager's next update, a
    // negative one |value| seconds after it, a positive one at that DSP
    // time. Play on a paused source resumes it; on a playing one it
    // restarts the main channel while one-shots go on.
    void Play(double startValue = 0.0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    void UnPause();
    void UpdatePauseState();
    bool IsPlaying();
    bool IsVirtual();
    bool IsPausedByItself() const { return m_Paused; }
    // Positions: with a channel its own, else where the next play starts.
    float GetTime();
    void SetTime(float seconds);
    uint32_t GetTimeSamples();
    void SetTimeSamples(uint32_t samples);
    void SetScheduledStartTime(double seconds);
    void SetScheduledEndTime(double seconds);
    void ShiftScheduledTimes(uint64_t delta);
    // Another clip stops everything; the same clip changes nothing.
    void SetAudioClip(AudioClip* clip);
    const SoundChannel& GetChannel() const { return m_Channel; }
    size_t GetOneShotCount() const { return m_OneShots.size(); }

    // The setters store a changed value and hand it to every channel.
    void SetVolume(float volume);
    void SetPitch(float pitch);
    void SetLoop(bool loop);
    void SetMute(bool mute);
    void SetPriority(int32_t priority);
    void SetDopplerLevel(float level);
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    void SetStereoPan(float pan);
    // The three curve setters make their curve the single key (0, value):
    // spatial blend in [0, 1], reverb-zone mix in [0, 1.1], spread in
    // degrees [0, 360] kept as degrees / 360.
    void SetSpatialBlend(float blend);
    void SetReverbZoneMix(float mix);
    void SetSpread(float degrees);
    // Spatializing makes or releases the spatializer unit (with the groups);
    // the bypass flags re-route every time, ignoring the listener's volume
    // only when it changed, its pause re-evaluates the pause state.
    void SetSpatialize(bool spatialize);
    void SetSpatializePostEffects(bool postEffects);
    void SetBypassEffects(bool bypass);
    void SetBypassListenerEffects(bool bypass);
    void SetBypassReverbZones(bool bypass);
    void SetIgnoreListenerVolume(bool ignore);
    void SetIgnoreListenerPause(bool ignore);
    void SetRolloffMode(int32_t mode) { m_RolloffMode = mode; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    void SetOutputAudioMixerGroup(AudioMixerGroup* group);
    // The spatializer unit's parameters; false without a unit or when the
    // kit refuses.
    bool SetSpatializerFloat(int32_t index, float value);
    bool GetSpatializerFloat(int32_t index, float* value);
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const NativeEffectSpatializerData* GetSpatializerData() const { return m_SpatializerData; }
    // Each channel's cone orientation written back as it reads, so the kit
    // recomputes the channel's 3D state.
    void ReapplyConeOrientation();
    void ApplyParameters();

    // The 3D update: every frame, or in the fixed step for a source under
    // a body (decided at the first update).
    void Update();
    void FixedUpdate();
    void Update3DAllChannels();
    void Update3DChannel(SoundChannel channel);
    // The gain the kit's rolloff callback answers for this source.
    float GetAttenuation();
    static float RolloffCallback(void* channel, float distance);
    int32_t m_VelocityUpdateMode = 0;

    // The source's own groups: its channels play into the dry group, a
    // child of the wet group (or, with "BypassEffects", of the output
    // group); the wet group carries the filters of the game object and
    // plays into the output group, one of the manager's four by the two
    // flags, or the channel group of the mixer group named as its output.
    void SetupChannelGroups();
    void ApplyOutputRouting();
    FMOD::ChannelGroup* GetOutputGroup() const;
    // The filter units of the game object in component order (script
    // filters made when asked and the object is active); false when none.
    bool GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool createScriptFilters);
    void ApplyFilters();
    void ReleaseChannelGroups();
    // The last mixed samples and their spectrum of the dry group; zeros
    // before the first play made the groups.
    void GetOutputData(float* samples, int32_t count, int32_t channelOffset);
    void GetSpectrumData(float* samples, int32_t count, int32_t channelOffset, FMOD::FFTWindow window);
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    bool m_IgnoreListenerVolume = false;
    bool m_IgnoreListenerPause = false;
    float GetCurveDistance() const override { return m_MaxDistance; }

    // Version-1 data: the custom rolloff curve from the old rolloff factor
    // and volume bounds, its keys at distance / MaxDistance.
    void ConvertLegacyRolloff(float factor, float minVolume, float maxVolume);
    bool IsLegacy() const { return m_Legacy; }

    // The 3D arithmetic of the source's update: the curves are read at
    // distance / MaxDistance (a one-key curve, or a non-positive maximum,
    // reads its first key), the rolloff by mode (0 logarithmic with the
    // settings' rolloff scale, 1 linear, 2 the custom curve) clamped to
    // [0, 1], the reverb send in millibels from the reverb-zone mix (-10000
    // with "BypassReverbZones"), and the Doppler pitch blended by the
    // spatial blend (speed of sound 340, at least 0.000001).
    float EvaluateCurve(AnimationCurve& curve, float distance) const;
    float CalculateRolloff(float distance);
    static int32_t ReverbZoneMixToMillibels(float mix);
    int32_t GetReverbSendLevel(float distance);
    float CalculateDopplerPitch(float distance, const Vector3f& position, const Vector3f& velocity, bool hasListener,
                                const Vector3f& listenerPosition, const Vector3f& listenerVelocity);
    // Curves by type: 0 rolloff, 1 spatial blend, 2 reverb-zone mix, 3
    // spread. Setting copies a curve that differs and rescales it to end at
    // 1 (a curve ending at 0 keeps its times); null for another type.
    AnimationCurve* GetCurveOfType(int32_t type);
    void SetCustomCurve(int32_t type, const AnimationCurve& curve);
    // A new copy of the curve of that type under `label` (the caller owns
    // it); null for another type.
    AnimationCurve* GetCustomCurve(int32_t type, MemoryLabel label);

    AnimationCurve& GetRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetSpatialBlendCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }

    PPtr<AudioMixerGroup> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Volume = 1.0f;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Mute = false;
    bool m_Spatialize = false;
    bool m_SpatializePostEffects = false;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int32_t m_RolloffMode = 0;
    bool m_BypassEffects = false;
    bool m_BypassListenerEffects = false;
    bool m_BypassReverbZones = false;

private:
    // The manager's lists and the sound layer call in here.
    void AudioUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }
    void ApplyPauseState() override { UpdatePauseState(); }
    // Before the kit system closes: the channels stop and the groups and
    // units go (the next play makes them again). The main channel is kept
    // in m_Rebuild: after the rebuild an active source plays its clip again
    // from where it was (paused when it was paused, still waiting for a
    // start delay it had not reached); one-shots do not come back.
    void ReleaseKitObjects() override;
    void RebuildKitObjects() override;
    void StartScheduled(uint64_t startClock, bool delayed) override;
    void OnChannelFinished(SoundLink* link) override;
    // A channel ended, turned virtual or real, or got its kit channel.
    void OnDSPActivity(bool) override { UpdateDSPActiveState(false); }
    // The units run only while the source is heard when the settings
    // virtualise effects ("m_VirtualizeEffects"); `force` applies the rule
    // also when they do not (all active).
    void UpdateDSPActiveState(bool force) override;
    // A sibling low-pass filter's cutoff from its curve at the distance.
    void ApplyLowPassCurve(float distance);
    bool IsActiveForPlay();
    // The 3D update when the velocity update mode (decided first) is `mode`.
    void UpdateInMode(int32_t mode);
    // Hands `apply` every live channel: one-shots, then the main channel.
    template<class Function>
    void ForEachChannel(Function apply);
    // Only with no main channel, no one-shot, and no video track unless
    // they are ignored.
    void DetachFiltersIfIdle(bool ignoreVideoAudioChannels = false);
    // Hands `apply` every video track's live channel.
    template<class Function>
    void ForEachVideoChannel(Function apply);
    void SetScheduledTime(FMOD::DelayType type, double seconds);
    Vector3f GetPosition() const;
    // Play with the main channel starting at `position` (Play starts it at
    // the stored sample position).
    void PlayAt(double startValue, uint32_t position);

    struct RebuildState
    {
        bool play = false;
        bool paused = false;
        uint32_t position = 0;
        // Play's start value: the one a start not made yet waited with, or
        // what is left of a start delay on the DSP clock (negative).
        double startValue = 0.0;
    };
    RebuildState KeepForRebuild();
    RebuildState m_Rebuild;

    SoundChannel m_Channel;
    std::vector<SoundChannel> m_OneShots;
    bool m_Paused = true;
    bool m_ScheduledStart = false;
    bool m_ScheduledEnd = false;
    uint64_t m_PauseStartClock = 0;
    uint32_t m_SamplePosition = 0;
    Vector3f m_LastPosition = Vector3f(0, 0, 0);
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    bool m_Legacy = false;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    // While "Spatialize" is set and a spatializer plug-in is configured.
    List<VideoAudioChannel> m_VideoAudioChannels;
    FMOD::DSP* m_SpatializerDSP = nullptr;
    NativeEffectSpatializerData* m_SpatializerData = nullptr;
    void SetupSpatializer();
    void ReleaseSpatializer();
    // The spatializer's input mix (its attenuation after the filters).
    void SetSpatializerMix(float gain);
    // The data block's source and listener matrices (the source's again
    // without a listener).
    void UpdateSpatializerData();
};

// A curve made the single key (0, value) with zero slopes.
void SetSingleKeyCurve(AnimationCurve& curve, float value);
