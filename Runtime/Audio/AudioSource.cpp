/*
 * Keeps a source's stored settings in range and turns them into what the kit needs: gain, pitch
 * and reverb send by distance, and a pair of channel groups with the effect units on them.
 * Transfer upgrades older data, and CheckConsistency then sets the ranges the 3D arithmetic builds
 * on. SetupChannelGroups makes the groups and the spatializer, ApplyOutputRouting hangs them under
 * the output, and ApplyFilters places the units; repeating them brings the chain in line with the
 * current flags. ReleaseChannelGroups nulls the pointers, so a later setup starts afresh.
 */
#include "Runtime/Audio/AudioSource.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioCustomFilter.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/NativeEffectHost.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CurveSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(AudioSource, 82, .postInitCallback = AudioSource::PostInitializeClass)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

namespace
{
// A component added to the game object may be a filter of the chain.
void HandleDidAddComponent(Object* receiver, int32_t, MessageData&)
{
    // Does nothing until the wet group exists; SetupChannelGroups then collects the components
    // added before it.
    static_cast<AudioSource*>(receiver)->ApplyFilters();
}

// Below the range (or NaN): the lower bound; above it: the upper bound.
float Clamp(float value, float low, float high)
{
    // The negated test is what catches NaN, since a comparison with NaN is false; written as value
    // < low it would let NaN through.
    if (!(value >= low))
        return low;
    return value > high ? high : value;
}

// No keys: `fallback` as the single key; one key: its value clamped.
void KeepCurve(AnimationCurve& curve, float fallback, float high)
{
    // A single key is also moved to time 0 with zero slopes. Curves of two or more keys are kept
    // as they are, so their values are not clamped here and readers must clamp where it matters.
    if (curve.GetKeyCount() == 0)
        SetSingleKeyCurve(curve, fallback);
    else if (curve.GetKeyCount() == 1)
        SetSingleKeyCurve(curve, Clamp(curve.GetKey(0).value, 0.0f, high));
}
} // namespace

void SetSingleKeyCurve(AnimationCurve& curve, float value)
{
    const Keyframe key(0.0f, value, 0.0f, 0.0f);
    curve.Assign(&key, &key + 1);
    curve.RemoveInvalidKeys();
    // Cached evaluation state would still belong to the old keys.
    curve.InvalidateCache();
}

AudioSource::AudioSource(MemoryLabel label, ObjectCreationMode mode) : AudioBehaviour(label, mode)
{
    // Constructed fully 3D.
    SetSingleKeyCurve(m_PanLevelCustomCurve, 1.0f);
    // The rolloff curve is not set here; CheckConsistency gives it its default keys when it has
    // none.
    SetSingleKeyCurve(m_SpreadCustomCurve, 0.0f);
    SetSingleKeyCurve(m_ReverbZoneMixCustomCurve, 1.0f);
}

void AudioSource::PostInitializeClass()
{
    if (kOnDidAddComponent.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(AudioSource::GetTypeStatic(), kOnDidAddComponent,
                                                    HandleDidAddComponent, kOnDidAddComponent.GetParameterType());
}

void AudioSource::AwakeAfterLoad(int32_t awakeMode)
{
    const GameObject* gameObject = GetGameObjectPtr();
    // An inactive or disabled source skips this.
    if (gameObject != nullptr && gameObject->IsActive() && GetEnabled())
        ApplyParameters();
    // Loaded or made anew: the first velocity is not a jump from the origin.
    if ((awakeMode & (0x1 | 0x4 | 0x8)) != 0)
        m_LastPosition = GetPosition();
    Super::AwakeAfterLoad(awakeMode);
}

void AudioSource::Reset()
{
    Super::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = 0;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    // Emptied: the consistency check makes a reset source 2D.
    for (AnimationCurve* curve :
         {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve, &m_ReverbZoneMixCustomCurve})
        curve->RemoveKeys(0, curve->GetKeyCount());
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = Clamp(m_Volume, 0.0f, 1.0f);
    m_Pitch = Clamp(m_Pitch, -3.0f, 3.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_DopplerLevel = Clamp(m_DopplerLevel, 0.0f, 5.0f);
    // Negated so that NaN is caught along with negative values; positive infinity passes this test
    // and is caught by the next one.
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    if (!std::isfinite(m_MinDistance))
        m_MinDistance = 0.0f;
    // Also catches a NaN maximum. The step is lost for larger values: a minimum of 1 gives about
    // 1.000001, but at 500 the sum rounds back to 500 as a float. The two distances can therefore
    // be equal, and the linear rolloff has to guard its division.
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = static_cast<float>(static_cast<double>(m_MinDistance) + 0.000001);
    if (!std::isfinite(m_Pan2D))
        m_Pan2D = 0.0f;
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
    {
        // Time is distance / m_MaxDistance, so this runs from full gain at the source to silence
        // at the maximum; the zero slopes ease both ends, with 0.5 halfway.
        const Keyframe keys[] = {Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, 0.0f, 0.0f, 0.0f)};
        m_RolloffCustomCurve.Assign(keys, keys + 2);
    }
    else if (m_RolloffCustomCurve.GetKeyCount() == 1)
        SetSingleKeyCurve(m_RolloffCustomCurve, Clamp(m_RolloffCustomCurve.GetKey(0).value, 0.0f, 1.0f));
    // The fallback of 0 is what turns the curve emptied by Reset into a 2D blend, while the
    // constructor's single key of 1 passes unchanged.
    KeepCurve(m_PanLevelCustomCurve, 0.0f, 1.0f);
    KeepCurve(m_SpreadCustomCurve, 0.0f, 1.0f);
    // 1.1 is the top of the mix range, where ReverbZoneMixToMillibels reaches +1000 millibels.
    KeepCurve(m_ReverbZoneMixCustomCurve, 1.0f, 1.1f);
    // An old 2D clip: a 2D source without a reverb-zone send.
    if (m_Legacy && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        // A clip that does not resolve leaves the loaded blend alone. So does a blend curve with
        // several keys, which the test above excludes.
        const AudioClip* clip = m_AudioClip;
        if (clip != nullptr && !clip->m_Legacy3D)
        {
            SetSingleKeyCurve(m_PanLevelCustomCurve, 0.0f);
            SetSingleKeyCurve(m_ReverbZoneMixCustomCurve, 0.0f);
        }
    }
}

// Samples the old formula, volume / (1 + (d - 1) * factor), into keys. With volume 1 and factor
// 0.1 a distance of 11 gives 1 / 2 = 0.5. It reads m_Volume and m_MaxDistance, so both must be
// loaded before the call.
void AudioSource::ConvertLegacyRolloff(float factor, float minVolume, float maxVolume)
{
    const float volume = m_Volume;
    auto gain = [&](float d)
    {
        // f can reach zero or below close to the source: factor 2 at distance 0 gives -1. The
        // plain volume is used there instead of an infinite or negative gain.
        const float f = (d - 1.0f) * factor + 1.0f;
        float g = volume * (f > 0.0f ? 1.0f / f : 1.0f);
        // The minimum is applied last, so it wins if the two bounds cross. NaN passes through both
        // steps, which is why the finite test comes after them.
        g = std::min(g, maxVolume);
        g = std::max(g, minVolume);
        return std::isfinite(g) ? g : 0.0f;
    };
    m_RolloffCustomCurve.RemoveKeys(0, m_RolloffCustomCurve.GetKeyCount());
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, gain(0.0f), 0.0f, 0.0f));
    const float maxDistance = m_MaxDistance;
    // Doubling from 0.1: at most about 130 keys before a float overflows.
    if (maxDistance > 0.1f && std::isfinite(maxDistance))
        for (float d = 0.1f; d < maxDistance; d *= 2.0f)
        {
            // The slopes are differences over a tenth of the distance, one to each side, so a key
            // sitting where a volume bound cuts in can have a kink. A maximum of 500 gives 13 keys
            // here, from 0.1 to 409.6, and 15 with the two end keys.
            const float h = d / 10.0f;
            const float g = gain(d);
            m_RolloffCustomCurve.AddKey(Keyframe(d, g, (g - gain(d - h)) / h, (gain(d + h) - g) / h));
        }
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
        m_RolloffCustomCurve.AddKey(Keyframe(maxDistance, gain(maxDistance), 0.0f, 0.0f));
    // Keys at absolute distances, read at distance / MaxDistance: rescaled
    // here so the two agree.
    if (maxDistance > 0.0f && std::isfinite(maxDistance))
        m_RolloffCustomCurve.ScaleTime(1.0f / maxDistance);
    // Mode 2 makes CalculateRolloff read the curve just built.
    m_RolloffMode = 2;
}

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // Set before the version questions below, which compare the data's version with this one.
    transfer.SetVersion(4);
    // The order of these calls, with the Align after each run of bools, is the layout of the
    // stored data; moving a line changes how existing data is read.
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    bool versionOne = false;
    float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
    if constexpr (TransferFunction::IsReading())
    {
        // The old bounds have no member, so they wait in locals until the volume, the maximum
        // distance and the curves have been read. They are read at this point because version 1
        // stores them between the pitch and the loop flag.
        versionOne = transfer.IsOldVersion(1);
        if (versionOne)
        {
            transfer.Transfer(minVolume, "m_MinVolume");
            transfer.Transfer(maxVolume, "m_MaxVolume");
            transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        }
    }
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if constexpr (TransferFunction::IsReading())
    {
        // Kept for CheckConsistency, which uses it to make a source with an old 2D clip 2D.
        if (!transfer.IsCurrentVersion())
            m_Legacy = true;
        // Must follow the curve reads, since the conversion replaces the rolloff curve. Version 2
        // only needs its key times divided by the maximum: with a maximum of 500 a key at 250
        // moves to 0.5. The maximum is as stored and not yet range-checked, hence the tests on it.
        if (versionOne)
            ConvertLegacyRolloff(rolloffFactor, minVolume, maxVolume);
        else if (transfer.IsOldVersion(2) && m_MaxDistance > 0.0f && std::isfinite(m_MaxDistance))
            for (AnimationCurve* curve : {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve})
                curve->ScaleTime(1.0f / m_MaxDistance);
    }
}

float AudioSource::EvaluateCurve(AnimationCurve& curve, float distance) const
{
    if (curve.GetKeyCount() == 0)
        return 0.0f;
    if (curve.GetKeyCount() == 1 || !(m_MaxDistance > 0.0f))
        return curve.GetKey(0).value;
    // Distance 125 with a maximum of 500 reads the curve at 0.25. Past the maximum the time
    // exceeds 1, and the curve's own behaviour beyond its last key decides.
    return curve.Evaluate(distance / m_MaxDistance);
}

float AudioSource::CalculateRolloff(float distance)
{
    const float minimum = m_MinDistance;
    const float maximum = m_MaxDistance;
    const AudioManager* manager = GetAudioManagerPtr();
    const float scale = manager != nullptr ? manager->m_RolloffScale : 1.0f;
    float gain = 1.0f;
    switch (m_RolloffMode)
    {
    case 0:
        // The scale stretches only the part beyond the minimum, so the gain stays 1 up to there.
        // With minimum 1 and distance 4 the gain is 1/4; a scale of 2 makes the distance 7 and the
        // gain 1/7.
        if (distance > minimum && scale != 1.0f)
            distance = (distance - minimum) * scale + minimum;
        // The lower limit avoids a division by zero at the source. Inside the minimum the quotient
        // exceeds 1 and the final clamp brings it back; a minimum of 0 gives silence at every
        // distance. The maximum distance plays no part in this mode.
        gain = minimum / std::max(distance, 0.000001f);
        break;
    case 1:
        // With bounds 1 and 500 a distance of 250.5 gives 0.5. Equal bounds have no slope to
        // follow and give full gain.
        gain = maximum - minimum <= 0.0f ? 1.0f : (maximum - distance) / (maximum - minimum);
        break;
    case 2:
        gain = maximum > 0.0f ? m_RolloffCustomCurve.Evaluate(distance / maximum) : 1.0f;
        break;
    default:
        break;
    }
    // Brings the modes' raw results into range and turns NaN into silence.
    return Clamp(gain, 0.0f, 1.0f);
}

int32_t AudioSource::ReverbZoneMixToMillibels(float mix)
{
    // Returns before the logarithm, which has no finite value at 0.
    if (!(mix > 0.0f))
        return -10000;
    mix = std::min(mix, 1.1f);
    // Above 1 the scale is linear, so 1.1 gives +1000 millibels; up to 1 it is logarithmic, so 0.5
    // gives -602 after truncation. Both meet at 0 for a mix of 1.
    if (mix > 1.0f)
        return static_cast<int32_t>((mix - 1.0f) * 10000.0f);
    return static_cast<int32_t>(2000.0f * std::log10(mix));
}

int32_t AudioSource::GetReverbSendLevel(float distance)
{
    if (m_BypassReverbZones)
        return -10000;
    return ReverbZoneMixToMillibels(EvaluateCurve(m_ReverbZoneMixCustomCurve, distance));
}

float AudioSource::CalculateDopplerPitch(float distance, const Vector3f& position, const Vector3f& velocity,
                                         bool hasListener, const Vector3f& listenerPosition,
                                         const Vector3f& listenerVelocity)
{
    const float blend = Clamp(EvaluateCurve(m_PanLevelCustomCurve, distance), 0.0f, 1.0f);
    // 1 leaves the pitch unchanged. A purely 2D source gets no Doppler, however fast it moves.
    if (!hasListener || !(m_DopplerLevel > 0.0f) || !(blend > 0.0f))
        return 1.0f;
    const double rx = double(velocity.x) - listenerVelocity.x, ry = double(velocity.y) - listenerVelocity.y,
                 rz = double(velocity.z) - listenerVelocity.z;
    const double dx = double(position.x) - listenerPosition.x, dy = double(position.y) - listenerPosition.y,
                 dz = double(position.z) - listenerPosition.z;
    const double length = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The relative speed along the line from listener to source, positive while they move apart.
    // At the same spot there is no direction, so the speed counts as 0.
    const double v = length > 0.0 ? (dx * rx + dy * ry + dz * rz) / length : 0.0;
    const AudioManager* manager = GetAudioManagerPtr();
    const double k = double(manager != nullptr ? manager->m_DopplerFactor : 1.0f) * m_DopplerLevel;
    // Moving apart at 34 with both factors at 1 gives 306 / 340 = 0.9, and approaching at 34 gives
    // 1.1. A blend of 0.5 then halves the shift, to 0.95 and 1.05.
    double pitch = (340.0 - v * k) / 340.0;
    // Moving apart at the speed of sound or faster would give a zero or negative pitch; the
    // negated test replaces NaN too.
    if (!(pitch >= 0.000001))
        pitch = 0.000001;
    return static_cast<float>(pitch * blend + (1.0 - blend));
}

AnimationCurve* AudioSource::GetCurveOfType(int32_t type)
{
    switch (type)
    {
    case 0:
        return &m_RolloffCustomCurve;
    case 1:
        return &m_PanLevelCustomCurve;
    // The type numbers do not follow the member order: reverb-zone mix is 2 and spread is 3, while
    // the members and the stored data have spread first.
    case 2:
        return &m_ReverbZoneMixCustomCurve;
    case 3:
        return &m_SpreadCustomCurve;
    default:
        return nullptr;
    }
}

void AudioSource::SetCustomCurve(int32_t type, const AnimationCurve& curve)
{
    if (AnimationCurve* target = GetCurveOfType(type))
        AssignCurveEndingAtOne(*target, curve);
    // The kit gets the rolloff through a callback, so it has to be made to recompute. The other
    // curves are read by the source's own 3D update.
    if (type == 0)
        ReapplyConeOrientation();
}

AnimationCurve* AudioSource::GetCustomCurve(int32_t type, MemoryLabel label)
{
    const AnimationCurve* source = GetCurveOfType(type);
    if (source == nullptr)
        return nullptr;
    AnimationCurve* copy = ORVEX_NEW(AnimationCurve, label);
    // The caller gets separate keys, so editing the copy does not change the source.
    copy->Assign(source->m_Curve.begin(), source->m_Curve.end());
    copy->RemoveInvalidKeys();
    copy->InvalidateCache();
    return copy;
}

namespace
{
// Hands the result back, so a caller can both check a call and branch on it, as SetupChannelGroups
// does.
FMOD::Result SourceCheck(FMOD::Result result, int32_t line, const char* text)
{
    return CheckFMODResult(result, "Runtime/Audio/AudioSource", line, text);
}

// `child` under `parent` unless it is there already.
void MoveUnder(FMOD::ChannelGroup* parent, FMOD::ChannelGroup* child, const char* readText, const char* addText)
{
    FMOD::ChannelGroup* current = nullptr;
    SourceCheck(child->getParentGroup(&current), __LINE__, readText);
    // Skipping a child already in place matters because routing is reapplied often. If the parent
    // could not be read, current stays null and the child is added anyway.
    if (current != parent)
        SourceCheck(parent->addGroup(child), __LINE__, addText);
}
} // namespace

void AudioSource::CleanupBeforeDestroy()
{
    // The video tracks are let go first, while the groups still exist. The base class comes last
    // because releasing the filter units still needs the game object.
    DetachVideoAudioChannels();
    ReleaseChannelGroups();
    Super::CleanupBeforeDestroy();
}

// Can be called repeatedly: it makes just what is missing. Without a manager or a kit system it
// leaves everything untouched.
void AudioSource::SetupChannelGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
        return;
    // A failed creation leaves null, so the next call tries again. ApplyOutputRouting does nothing
    // until both groups exist.
    if (m_DryGroup == nullptr &&
        SourceCheck(manager->GetFMODSystem()->createChannelGroup("ASrcDryGroup", &m_DryGroup), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)") !=
            FMOD::kResultOK)
        m_DryGroup = nullptr;
    if (m_WetGroup == nullptr &&
        SourceCheck(manager->GetFMODSystem()->createChannelGroup("ASrcWetGroup", &m_WetGroup), __LINE__,
                    "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)") !=
            FMOD::kResultOK)
        m_WetGroup = nullptr;
    // Comes after the groups, because SetupSpatializer ends by placing its unit on one of them.
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && manager->IsSpatializerEnabled())
        SetupSpatializer();
    ApplyOutputRouting();
    Update3DAllChannels();
}

// On failure it warns and leaves the unit null; the source goes on without one, and a later
// SetupChannelGroups tries again while spatializing is wanted and enabled.
void AudioSource::SetupSpatializer()
{
    AudioManager* manager = GetAudioManagerPtr();
    NativeEffectHandle* definition = manager != nullptr ? manager->GetSpatializerDefinition() : nullptr;
    if (definition == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "Audio source failed to initialize audio spatializer. An audio spatializer is specified in "
                          "the audio project settings, but the associated plugin was not found or initialized "
                          "properly. Please make sure that the selected spatializer is compatible with the target.");
        return;
    }
    // Fills m_SpatializerData along with the unit; the two are set and cleared together.
    m_SpatializerDSP = definition->CreateDSP(manager->GetFMODSystem(), nullptr, nullptr, &m_SpatializerData);
    if (m_SpatializerDSP == nullptr)
    {
        m_SpatializerData = nullptr;
        ORVEX_REPORT_TEXT(kLogModeWarning, GetInstanceID(),
                          "Audio source failed to initialize audio spatializer. Please check that the project audio "
                          "settings and make sure that the selected spatializer is compatible with the target.");
        return;
    }
    ApplyFilters();
}

void AudioSource::ReleaseSpatializer()
{
    // The data block came with the unit, so the pointer must not be kept once the unit is
    // released.
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
        SourceCheck(m_SpatializerDSP->release(), __LINE__, "m_SpatializerDSP->release()");
    m_SpatializerDSP = nullptr;
}

FMOD::ChannelGroup* AudioSource::GetOutputGroup() const
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return nullptr;
    // A mixer group that resolves gives its mixer's channel group (its
    // "MuteGroup" while muted); else one of the manager's four groups by the
    // two flags.
    if (AudioMixerGroup* group = m_OutputAudioMixerGroup.Resolve())
        if (AudioMixer* mixer = group->GetAudioMixer())
            if (FMOD::ChannelGroup* channelGroup = mixer->GetGroupChannelGroup(group->m_GroupID))
                return channelGroup;
    if (m_BypassListenerEffects)
        return m_IgnoreListenerVolume ? manager->GetChannelGroup_NoFX_IgnoreVolume()
                                      : manager->GetChannelGroup_NoFX_UseVolume();
    return m_IgnoreListenerVolume ? manager->GetChannelGroup_FX_IgnoreVolume()
                                  : manager->GetChannelGroup_FX_UseVolume();
}

void AudioSource::ApplyOutputRouting()
{
    FMOD::ChannelGroup* output = GetOutputGroup();
    if (m_DryGroup == nullptr || m_WetGroup == nullptr || output == nullptr)
        return;
    // With the effects bypassed the dry group goes straight to the output, past the wet group and
    // the filters on it. The wet group stays under the output either way, so switching back only
    // moves the dry group.
    if (m_BypassEffects)
        MoveUnder(output, m_DryGroup, "m_dryGroup->getParentGroup(&parentGroup)",
                  "newParentGroup->addGroup(m_dryGroup)");
    else
        MoveUnder(m_WetGroup, m_DryGroup, "m_dryGroup->getParentGroup(&parentGroup)",
                  "m_wetGroup->addGroup(m_dryGroup)");
    MoveUnder(output, m_WetGroup, "m_wetGroup->getParentGroup(&parentGroup)", "newParentGroup->addGroup(m_wetGroup)");
    // The units are placed again after the groups have moved, because the bypass flag also decides
    // which group takes the spatializer. Their active state is settled last, once they are in the
    // chain.
    ApplyFilters();
    UpdateDSPActiveState(false);
}

bool AudioSource::GetFilterDSPs(dynamic_array<FMOD::DSP*>& out, bool createScriptFilters)
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return false;
    for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentPtrAtIndex(i);
        FMOD::DSP* dsp = component != nullptr ? GetComponentFilterDSP(*component, createScriptFilters) : nullptr;
        if (dsp != nullptr)
            out.push_back(dsp);
    }
    // Units are appended to what the caller passed in, so the answer is about this object only if
    // the array was empty.
    return !out.empty();
}

void AudioSource::ApplyFilters()
{
    if (m_WetGroup == nullptr)
        return;
    dynamic_array<FMOD::DSP*> dsps(kMemTempAlloc);
    GetFilterDSPs(dsps, true);
    for (FMOD::DSP* dsp : dsps)
    {
        // A script filter the listener took first stays with the listener.
        if (AudioCustomFilter* filter = GetCustomFilterOfDSP(dsp))
        {
            // Skipped before the remove below, which would pull the unit out of the listener's
            // chain.
            if (filter->GetListenerUser() != nullptr)
                continue;
            filter->SetSourceUser(this);
        }
        // Each unit is taken out and added again in component order. That keeps a unit from being
        // in the chain twice when this runs again, and gives a newly added filter its place among
        // the others.
        SourceCheck(dsp->remove(), __LINE__, "dsp->remove()");
        SourceCheck(m_WetGroup->addDSP(dsp, nullptr), __LINE__, "m_wetGroup->addDSP(dsp, 0)");
    }
    if (m_SpatializerDSP == nullptr)
        return;
    // Under bypassed effects nothing flows through the wet group, so the spatializer goes on the
    // dry group whatever m_SpatializePostEffects says.
    SourceCheck(m_SpatializerDSP->remove(), __LINE__, "m_SpatializerDSP->remove()");
    // After the filters, or before them on the dry group.
    if (m_SpatializePostEffects && !m_BypassEffects)
        SourceCheck(m_WetGroup->addDSP(m_SpatializerDSP, nullptr), __LINE__,
                    "m_wetGroup->addDSP (m_SpatializerDSP, NULL)");
    else if (m_DryGroup != nullptr)
        SourceCheck(m_DryGroup->addDSP(m_SpatializerDSP, nullptr), __LINE__,
                    "m_dryGroup->addDSP (m_SpatializerDSP, NULL)");
}

void AudioSource::ReleaseChannelGroups()
{
    // Everything is stopped first, one-shots included, because the channels play into the dry
    // group released below.
    Stop(true);
    // The kit system went first (the manager is gone): its groups and units
    // went with it, so there is nothing left to release.
    const AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->GetFMODSystem() == nullptr)
    {
        m_DryGroup = m_WetGroup = nullptr;
        m_SpatializerDSP = nullptr;
        m_SpatializerData = nullptr;
        return;
    }
    // The units go before the groups that carry them, and the dry group before the wet group, its
    // usual parent. Nulling each pointer lets SetupChannelGroups make the groups again.
    if (GameObject* gameObject = GetGameObjectPtr())
        ReleaseFilterDSPs(*gameObject);
    ReleaseSpatializer();
    if (m_DryGroup != nullptr)
        SourceCheck(m_DryGroup->release(), __LINE__, "m_dryGroup->release()");
    m_DryGroup = nullptr;
    if (m_WetGroup != nullptr)
        SourceCheck(m_WetGroup->release(), __LINE__, "m_wetGroup->release()");
    m_WetGroup = nullptr;
}

void AudioSource::GetOutputData(float* samples, int32_t count, int32_t channelOffset)
{
    // The dry group comes before the wet group, so these samples do not include the game object's
    // filters.
    if (m_DryGroup != nullptr)
        SourceCheck(m_DryGroup->getWaveData(samples, count, channelOffset), __LINE__,
                    "m_dryGroup->getWaveData (samples, numSamples, channelOffset)");
    else
        std::fill(samples, samples + std::max(count, 0), 0.0f);
}

void AudioSource::GetSpectrumData(float* samples, int32_t count, int32_t channelOffset, FMOD::FFTWindow window)
{
    if (m_DryGroup != nullptr)
        SourceCheck(m_DryGroup->getSpectrum(samples, count, channelOffset, window), __LINE__,
                    "m_dryGroup->getSpectrum (samples, numSamples, channelOffset, windowType)");
    else
        std::fill(samples, samples + std::max(count, 0), 0.0f);
}
