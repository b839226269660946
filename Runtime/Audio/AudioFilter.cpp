/*
 * Keeps one kit effect unit in step with the fields of each built-in filter component, and finds
 * the units that a source or listener chains. The fields lead: Reset gives them defaults,
 * CheckConsistency clamps them and Update pushes them through SetParameter, which does nothing
 * while there is no unit. GetDSP and RegisterActive make a missing unit and push the fields
 * straight after, so a unit made late, or again after ReleaseDSP, gets the current values. The
 * low-pass filter differs: its cutoff lives in a curve and reaches the unit through
 * SetCutoffParameter, not through Update.
 */
#include "Runtime/Audio/AudioFilter.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioBehaviour.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"

// Kit calls of the filters are reported under their own file name.
#define ORVEX_FILTER_CHECK(call) CheckFMODResult((call), "Runtime/Audio/AudioFilter", __LINE__, #call)

ORVEX_IMPLEMENT_CLASS(AudioFilter, 181, .isAbstract = true)
ORVEX_IMPLEMENT_CLASS(AudioChorusFilter, 166)
ORVEX_IMPLEMENT_CLASS(AudioDistortionFilter, 170)
ORVEX_IMPLEMENT_CLASS(AudioEchoFilter, 168)
ORVEX_IMPLEMENT_CLASS(AudioHighPassFilter, 165)
ORVEX_IMPLEMENT_CLASS(AudioLowPassFilter, 169)
IMPLEMENT_OBJECT_SERIALIZE(AudioChorusFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioDistortionFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioEchoFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioHighPassFilter)
IMPLEMENT_OBJECT_SERIALIZE(AudioLowPassFilter)

namespace
{
// Below the range: the lower bound; above it or NaN: the upper bound when
// above, the lower when NaN.
float Clamp(float value, float low, float high)
{
    // The negated test is what catches NaN: a comparison with NaN is false, so the negation holds
    // and the lower bound is returned. Written as value < low, NaN would pass both tests and come
    // out unchanged.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// Level 0 stands for 10 Hz and level 1 for 21990 + 10 = 22000 Hz, the same range that
// SetCutoffParameter clamps to.
constexpr float kLowPassSpan = 21990.0f;
constexpr float kLowPassFloor = 10.0f;
} // namespace

void AudioFilter::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The load may have changed fields under a unit that already runs, so they are pushed again.
    // Without a unit this does nothing.
    Update();
}

void AudioFilter::CleanupBeforeDestroy()
{
    ReleaseDSP();
    Super::CleanupBeforeDestroy();
}

// Failure shows only as a null m_DSP, so callers test the pointer. An existing unit is kept, so a
// second call cannot lose the first, and a filter that sets no type gets no unit. The parameters
// are not pushed here: both callers follow with Update.
void AudioFilter::CreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr || m_DSP != nullptr || m_Type == FMOD::kDSPTypeNone)
        return;
    if (ORVEX_FILTER_CHECK(manager->GetFMODSystem()->createDSPByType(m_Type, &m_DSP)) != FMOD::kResultOK)
    {
        // Whatever the failed call left in the pointer is dropped, since the rest of the class
        // takes non-null as a live unit.
        m_DSP = nullptr;
        return;
    }
    // A unit made for a disabled filter starts bypassed and can sit in a chain without changing
    // the sound until RegisterActive lifts the bypass.
    ORVEX_FILTER_CHECK(m_DSP->setBypass(!GetEnabled()));
}

// When creation fails, Update finds no unit, null is returned and the next call tries again.
FMOD::DSP* AudioFilter::GetDSP()
{
    if (m_DSP == nullptr)
    {
        CreateDSP();
        Update();
    }
    return m_DSP;
}

void AudioFilter::ReleaseDSP()
{
    if (m_DSP == nullptr)
        return;
    // A kit system that closed first (the manager is gone) took its units
    // with it: there is nothing left to release.
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager != nullptr && manager->GetFMODSystem() != nullptr)
        ORVEX_FILTER_CHECK(m_DSP->release());
    // Cleared whatever release answered, so a later GetDSP makes a new unit instead of handing out
    // the old pointer.
    m_DSP = nullptr;
}

void AudioFilter::RegisterActive()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    if (m_DSP == nullptr)
        CreateDSP();
    // The fields go in before the bypass is lifted, so a unit that UnregisterActive had bypassed
    // does not come back with values from before it was disabled.
    Update();
    if (m_DSP != nullptr)
        ORVEX_FILTER_CHECK(m_DSP->setBypass(false));
}

// Bypasses rather than releases: the unit keeps its place in a chain, and enabling the filter
// again needs no new one.
void AudioFilter::UnregisterActive()
{
    if (m_DSP != nullptr)
        ORVEX_FILTER_CHECK(m_DSP->setBypass(true));
}

// The index is the kit's own parameter number for the effect type, so each Update must keep its
// pairs of index and field. A kit error is logged and not passed on.
void AudioFilter::SetParameter(int32_t index, float value)
{
    if (m_DSP != nullptr)
        CheckFMODResult(m_DSP->setParameter(index, value), "Runtime/Audio/AudioFilter", __LINE__,
                        "m_DSP->setParameter(index, value)");
}

// Chorus.

AudioChorusFilter::AudioChorusFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    // CreateDSP reads the type when it makes the unit, so it has to be set before the first
    // GetDSP.
    m_Type = FMOD::kDSPTypeChorus;
}

// Changes the fields only; a running unit hears them at the next Update. The same defaults stand
// as member initialisers in the header, so the two must change together.
void AudioChorusFilter::Reset()
{
    Super::Reset();
    m_DryMix = m_WetMix1 = m_WetMix2 = m_WetMix3 = 0.5f;
    m_Delay = 40.0f;
    m_Rate = 0.8f;
    m_Depth = 0.03f;
}

void AudioChorusFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryMix = Clamp(m_DryMix, 0.0f, 1.0f);
    m_WetMix1 = Clamp(m_WetMix1, 0.0f, 1.0f);
    m_WetMix2 = Clamp(m_WetMix2, 0.0f, 1.0f);
    m_WetMix3 = Clamp(m_WetMix3, 0.0f, 1.0f);
    // The lower bound is not zero: a delay of 0 becomes 0.1, and 250 becomes 100.
    m_Delay = Clamp(m_Delay, 0.1f, 100.0f);
    m_Rate = Clamp(m_Rate, 0.0f, 20.0f);
    m_Depth = Clamp(m_Depth, 0.0f, 1.0f);
}

void AudioChorusFilter::Update()
{
    SetParameter(0, m_DryMix);
    SetParameter(1, m_WetMix1);
    SetParameter(2, m_WetMix2);
    SetParameter(3, m_WetMix3);
    SetParameter(4, m_Delay);
    SetParameter(5, m_Rate);
    SetParameter(6, m_Depth);
}

// One template serves reading and writing, so the names and their order here are the stored layout
// in both directions.
template<class TransferFunction>
void AudioChorusFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryMix, "m_DryMix");
    transfer.Transfer(m_WetMix1, "m_WetMix1");
    transfer.Transfer(m_WetMix2, "m_WetMix2");
    transfer.Transfer(m_WetMix3, "m_WetMix3");
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_Rate, "m_Rate");
    transfer.Transfer(m_Depth, "m_Depth");
}

// Distortion.

AudioDistortionFilter::AudioDistortionFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD::kDSPTypeDistortion;
}

void AudioDistortionFilter::Reset()
{
    Super::Reset();
    m_DistortionLevel = 0.5f;
}

void AudioDistortionFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DistortionLevel = Clamp(m_DistortionLevel, 0.0f, 1.0f);
}

void AudioDistortionFilter::Update()
{
    SetParameter(0, m_DistortionLevel);
}

template<class TransferFunction>
void AudioDistortionFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DistortionLevel, "m_DistortionLevel");
}

// Echo.

AudioEchoFilter::AudioEchoFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD::kDSPTypeEcho;
}

void AudioEchoFilter::Reset()
{
    Super::Reset();
    m_Delay = 500;
    m_DecayRatio = 0.5f;
    m_DryMix = 1.0f;
    m_WetMix = 1.0f;
}

void AudioEchoFilter::CheckConsistency()
{
    Super::CheckConsistency();
    // The clamp works on the signed value: 6000 becomes 5000, while anything past 0x7FFFFFFF turns
    // negative and becomes 10. An unsigned clamp would send both to 5000.
    const int32_t delay = static_cast<int32_t>(m_Delay);
    m_Delay = static_cast<uint32_t>(std::clamp(delay, 10, 5000));
    m_DecayRatio = Clamp(m_DecayRatio, 0.0f, 1.0f);
    m_WetMix = Clamp(m_WetMix, 0.0f, 1.0f);
    m_DryMix = Clamp(m_DryMix, 0.0f, 1.0f);
}

void AudioEchoFilter::Update()
{
    SetParameter(0, static_cast<float>(m_Delay));
    SetParameter(1, m_DecayRatio);
    // Index 2 is skipped: in FMOD's echo effect it is the maximum channel count, which has no
    // field here and keeps the kit's own value.
    SetParameter(3, m_DryMix);
    SetParameter(4, m_WetMix);
}

template<class TransferFunction>
void AudioEchoFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Delay, "m_Delay");
    transfer.Transfer(m_DecayRatio, "m_DecayRatio");
    // The wet mix is stored before the dry mix, the reverse of the member order. The stored order
    // is the one to keep.
    transfer.Transfer(m_WetMix, "m_WetMix");
    transfer.Transfer(m_DryMix, "m_DryMix");
}

// High-pass.

AudioHighPassFilter::AudioHighPassFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD::kDSPTypeHighPass;
}

void AudioHighPassFilter::Reset()
{
    Super::Reset();
    m_CutoffFrequency = 5000.0f;
    m_HighpassResonanceQ = 1.0f;
}

void AudioHighPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_CutoffFrequency = Clamp(m_CutoffFrequency, 10.0f, 22000.0f);
    m_HighpassResonanceQ = Clamp(m_HighpassResonanceQ, 1.0f, 10.0f);
}

void AudioHighPassFilter::Update()
{
    SetParameter(0, m_CutoffFrequency);
    SetParameter(1, m_HighpassResonanceQ);
}

template<class TransferFunction>
void AudioHighPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_CutoffFrequency, "m_CutoffFrequency");
    transfer.Transfer(m_HighpassResonanceQ, "m_HighpassResonanceQ");
}

// Low-pass.

AudioLowPassFilter::AudioLowPassFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD::kDSPTypeLowPass;
    // The curve needs at least one key to give a cutoff. CheckConsistency and SetCustomCutoffCurve
    // put this default key back whenever the curve is empty.
    SetCurveToLevel(kDefaultLowPassLevel);
}

// For example, 5000 Hz gives (5000 - 10) / 21990 = 0.2269. 10 Hz or less gives 0, as does NaN, and
// 22000 Hz or more gives 1.
float AudioLowPassFilter::LevelOfFrequency(float hertz)
{
    return Clamp((hertz - kLowPassFloor) / kLowPassSpan, 0.0f, 1.0f);
}

// Clamping before scaling keeps the result within 10 to 22000 Hz. The default level gives
// 0.22727273 x 21990 + 10, about 5007.7 Hz.
float AudioLowPassFilter::FrequencyOfLevel(float level)
{
    return Clamp(level, 0.0f, 1.0f) * kLowPassSpan + kLowPassFloor;
}

void AudioLowPassFilter::Reset()
{
    Super::Reset();
    // The default curve is already in normalised distance, so a conversion still pending from
    // older data must not touch it.
    m_NeedsConversion = false;
    m_LowpassResonanceQ = 1.0f;
    // Emptying the curve is what makes CheckConsistency below put the single default key in.
    m_LowpassLevelCustomCurve.RemoveKeys(0, m_LowpassLevelCustomCurve.GetKeyCount());
    CheckConsistency();
}

void AudioLowPassFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_LowpassResonanceQ = Clamp(m_LowpassResonanceQ, 1.0f, 10.0f);
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        SetCurveToLevel(kDefaultLowPassLevel);
}

void AudioLowPassFilter::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (!m_NeedsConversion)
        return;
    // Older data gave the curve in world units of the source's distance.
    GameObject* gameObject = GetGameObjectPtr();
    const AudioBehaviour* user =
        gameObject != nullptr
            ? static_cast<const AudioBehaviour*>(gameObject->QueryComponentByType(AudioBehaviour::GetTypeStatic()))
            : nullptr;
    // A curve that runs from 0 to 50 world units, beside a user whose curve distance is 50, is
    // scaled by 1/50 and then runs from 0 to 1. With no such user, or a distance of 0 or infinity,
    // the times stay as loaded.
    const float distance = user != nullptr ? user->GetCurveDistance() : 0.0f;
    if (distance > 0.0f && std::isfinite(distance))
        m_LowpassLevelCustomCurve.ScaleTime(1.0f / distance);
}

void AudioLowPassFilter::Update()
{
    SetParameter(1, m_LowpassResonanceQ);
}

void AudioLowPassFilter::SetCurveToLevel(float level)
{
    // A single key at time 0 makes the level the same at every distance.
    const Keyframe key(0.0f, level);
    m_LowpassLevelCustomCurve.Assign(&key, &key + 1);
}

// Replaces a custom curve with a constant one. The unit does not hear it yet: the filter's user
// reads the cutoff and calls SetCutoffParameter, as the listener does in its update.
void AudioLowPassFilter::SetCutoffFrequency(float hertz)
{
    SetCurveToLevel(LevelOfFrequency(hertz));
}

float AudioLowPassFilter::GetCutoffFrequency() const
{
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        return FrequencyOfLevel(kDefaultLowPassLevel);
    // Reads the first key only, so for a curve with several keys this is the cutoff at the near
    // end. SetCutoffFrequency(1000) stores 990 / 21990 = 0.04502, which reads back as 1000 Hz.
    return FrequencyOfLevel(m_LowpassLevelCustomCurve.GetKey(0).value);
}

void AudioLowPassFilter::SetCustomCutoffCurve(const AnimationCurve& curve)
{
    AssignCurveEndingAtOne(m_LowpassLevelCustomCurve, curve);
    if (m_LowpassLevelCustomCurve.GetKeyCount() == 0)
        SetCurveToLevel(kDefaultLowPassLevel);
}

bool AssignCurveEndingAtOne(AnimationCurve& target, const AnimationCurve& curve)
{
    bool same = curve.GetKeyCount() == target.GetKeyCount() && curve.m_PreInfinity == target.m_PreInfinity &&
                curve.m_PostInfinity == target.m_PostInfinity && curve.m_RotationOrder == target.m_RotationOrder;
    // Stops at the first difference and compares exactly. The target holds rescaled times, so
    // giving it a curve that ends at 2 a second time counts as a change again and leads to the
    // same keys.
    for (int i = 0; same && i < curve.GetKeyCount(); ++i)
    {
        const Keyframe& a = curve.GetKey(i);
        const Keyframe& b = target.GetKey(i);
        same = a.time == b.time && a.value == b.value && a.inSlope == b.inSlope && a.outSlope == b.outSlope;
    }
    if (same)
        return false;
    target.Assign(curve.m_Curve.begin(), curve.m_Curve.end());
    target.m_PreInfinity = curve.m_PreInfinity;
    target.m_PostInfinity = curve.m_PostInfinity;
    target.m_RotationOrder = curve.m_RotationOrder;
    // A last key at time 0 (or before) keeps the times: no division.
    if (target.GetKeyCount() > 0)
    {
        // Keys at 0, 5 and 20 are scaled by 1/20 to 0, 0.25 and 1. An infinite end is left alone,
        // because its inverse is 0 and would pull the finite keys to time 0.
        const float end = target.GetKey(target.GetKeyCount() - 1).time;
        if (end > 0.0f && std::isfinite(end))
            target.ScaleTime(1.0f / end);
    }
    return true;
}

void AudioLowPassFilter::SetCutoffParameter(float hertz)
{
    SetParameter(0, Clamp(hertz, 10.0f, 22000.0f));
}

template<class TransferFunction>
void AudioLowPassFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    transfer.Transfer(m_LowpassResonanceQ, "m_LowpassResonanceQ");
    transfer.Transfer(m_LowpassLevelCustomCurve, "lowpassLevelCustomCurve");
    // Only a flag is set while reading, because the conversion needs the distance of another
    // component on the game object. AwakeAfterLoad does the work once loading is over.
    if constexpr (TransferFunction::IsReading())
        if (transfer.IsOldVersion(2) || transfer.IsOldVersion(1))
            m_NeedsConversion = true;
}

FMOD::DSP* GetComponentFilterDSP(Component& component, bool createScriptFilters)
{
    if (component.IsDerivedFrom(AudioFilter::GetTypeStatic()))
        return static_cast<AudioFilter&>(component).GetDSP();
    if (!component.IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        return nullptr;
    MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(component);
    if (!createScriptFilters)
        return static_cast<FMOD::DSP*>(behaviour.GetAudioFilterDSP());
    void* record = behaviour.GetAudioCustomFilter();
    // The behaviour hands its record over as an untyped pointer, so this cast holds only while
    // that record is an AudioCustomFilter.
    return record != nullptr ? static_cast<AudioCustomFilter*>(record)->GetDSP() : nullptr;
}

void ReleaseFilterDSPs(GameObject& gameObject)
{
    for (uint32_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Component* component = gameObject.GetComponentPtrAtIndex(i);
        if (component != nullptr && component->IsDerivedFrom(AudioFilter::GetTypeStatic()))
            static_cast<AudioFilter*>(component)->ReleaseDSP();
        else if (component != nullptr && component->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
        {
            // The record exists only when the behaviour filters audio.
            MonoBehaviour& behaviour = *static_cast<MonoBehaviour*>(component);
            // Testing for a unit first keeps a tear-down from asking for the record, the call that
            // GetComponentFilterDSP uses when units may be made.
            if (behaviour.GetAudioFilterDSP() != nullptr)
                static_cast<AudioCustomFilter*>(behaviour.GetAudioCustomFilter())->Release();
        }
    }
}

// The macros of this file end with it.
#undef ORVEX_FILTER_CHECK
