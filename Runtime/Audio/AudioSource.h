#pragma once

// The component that makes sound (class 82, version 4): so far its stored
// form, with the conversions of older data (version 1's legacy rolloff
// becomes a custom curve, version 2's curves over absolute distance are
// rescaled to the normalised distance) and the consistency rules that keep
// every field in range. A constructed source is 3D (spatial blend 1), a reset
// one 2D. The source's channel groups and their routing, and its filter
// chain, are built; playback and the 3D update come with the source's later
// parts, so until then a source plays nothing.
//
// Threading: main thread. Ownership: the references are resolved on use.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/PPtr.h"

class AudioClip;

inline constexpr char kAudioMixerGroupReferenceTypeName[] = "PPtr<AudioMixerGroup>";

class AudioSource : public AudioBehaviour
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioSource(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioSource, AudioBehaviour)

    void Reset() override;
    void CheckConsistency() override;
    void RegisterActive() override {}
    // Leaving the active state lets go of the source's groups and units.
    void UnregisterActive() override { ReleaseChannelGroups(); }
    void CleanupBeforeDestroy() override;

    // The source's own groups: its channels play into the dry group, a
    // child of the wet group (or, with "BypassEffects", of the output
    // group); the wet group carries the filters of the game object and
    // plays into the output group, one of the manager's four by the two
    // flags while mixer groups are not built.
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

    AnimationCurve& GetRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetSpatialBlendCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }

    ClassNamedPPtr<kAudioMixerGroupReferenceTypeName> m_OutputAudioMixerGroup;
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
    AnimationCurve m_RolloffCustomCurve;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    bool m_Legacy = false;
    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
};

// A curve made the single key (0, value) with zero slopes.
void SetSingleKeyCurve(AnimationCurve& curve, float value);
