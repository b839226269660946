#pragma once

// The built-in audio filters: components beside a source or a listener that
// each own one kit effect unit of a built-in type, which the source or the
// listener puts into its signal chain. `AudioFilter` (class 181, abstract)
// creates the unit by type on first use, bypasses it while the filter is
// disabled and releases it at clean-up (or when the kit is torn down, after
// which the next request makes it again); each filter class keeps its
// serialized fields within their ranges and pushes them to the unit's
// parameters whenever they change. The low-pass filter's cutoff follows a
// curve of the normalised distance, which the filter's user evaluates and
// writes (SetCutoffParameter).
//
// Threading: main thread. Ownership: each filter owns its kit unit.

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/ObjectModel/Behaviour.h"

class GameObject;

class AudioFilter : public Behaviour
{
public:
    AudioFilter(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode) {}

    ORVEX_DECLARE_CLASS(AudioFilter, Behaviour)

    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;

    void CreateDSP();
    // Created when missing (null while audio is off).
    FMOD::DSP* GetDSP();
    FMOD::DSP* GetDSPIfAny() const { return m_DSP; }
    void ReleaseDSP();
    FMOD::DSPType GetDSPType() const { return m_Type; }

    // Pushes the fields to the unit (when it exists).
    virtual void Update() {}

protected:
    void SetParameter(int32_t index, float value);

    FMOD::DSPType m_Type = FMOD::kDSPTypeNone;
    FMOD::DSP* m_DSP = nullptr;
};

class AudioChorusFilter : public AudioFilter
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioChorusFilter, AudioFilter)
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DryMix = 0.5f;
    float m_WetMix1 = 0.5f;
    float m_WetMix2 = 0.5f;
    float m_WetMix3 = 0.5f;
    float m_Delay = 40.0f;
    float m_Rate = 0.8f;
    float m_Depth = 0.03f;
};

class AudioDistortionFilter : public AudioFilter
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioDistortionFilter, AudioFilter)
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_DistortionLevel = 0.5f;
};

class AudioEchoFilter : public AudioFilter
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioEchoFilter, AudioFilter)
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    // Milliseconds; stored unsigned, kept in range as a signed number (a
    // stored 0xFFFFFFFF reads as -1 and becomes the lower bound).
    uint32_t m_Delay = 500;
    float m_DecayRatio = 0.5f;
    float m_DryMix = 1.0f;
    float m_WetMix = 1.0f;
};

class AudioHighPassFilter : public AudioFilter
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioHighPassFilter, AudioFilter)
    void Reset() override;
    void CheckConsistency() override;
    void Update() override;

    float m_CutoffFrequency = 5000.0f;
    float m_HighpassResonanceQ = 1.0f;
};

class AudioLowPassFilter : public AudioFilter
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioLowPassFilter, AudioFilter)
    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    // Only the resonance: the cutoff depends on the distance to the user.
    void Update() override;

    // The normalised level of a cutoff and back (level x 21990 + 10 Hz).
    static float LevelOfFrequency(float hertz);
    static float FrequencyOfLevel(float level);
    void SetCutoffFrequency(float hertz);
    float GetCutoffFrequency() const;
    void SetCurveToLevel(float level);
    const AnimationCurve& GetCustomCutoffCurve() const { return m_LowpassLevelCustomCurve; }
    AnimationCurve& GetCustomCutoffCurveForEvaluation() { return m_LowpassLevelCustomCurve; }
    // Replaced when it differs, then its keys are rescaled to span [0, 1].
    void SetCustomCutoffCurve(const AnimationCurve& curve);
    void SetCutoffParameter(float hertz);
    bool NeedsCurveConversion() const { return m_NeedsConversion; }

    float m_LowpassResonanceQ = 1.0f;

private:
    AnimationCurve m_LowpassLevelCustomCurve;
    bool m_NeedsConversion = false;
};

// The default cutoff as a level (5000 Hz of 22000).
constexpr float kDefaultLowPassLevel = 0.22727273f;

// Copies `curve` into `target` when it differs (keys, wrap modes, rotation
// order) and rescales its times to end at 1, unless its last key is at 0 or
// before; false when they were the same.
bool AssignCurveEndingAtOne(AnimationCurve& target, const AnimationCurve& curve);

// The filter unit a component gives its source or listener: a built-in
// filter's (made when missing), a script behaviour's script filter unit
// (made when asked and the behaviour filters audio, else only an existing
// one); null for other components.
FMOD::DSP* GetComponentFilterDSP(Component& component, bool createScriptFilters);

// Releases the units of every built-in filter of the game object.
void ReleaseFilterDSPs(GameObject& gameObject);
