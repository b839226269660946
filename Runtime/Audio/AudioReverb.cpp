/*
 * Turns reverb presets and hand-set values into FMOD reverb settings, for a zone placed in the 3D
 * scene and for a DSP filter. Both draw on one table: a preset inside it overwrites the object's
 * own fields, while a preset outside it leaves the fields as the source. The zone owns a kit
 * reverb that it creates when registered, switches off when unregistered and releases on cleanup,
 * and it pushes position and properties separately. The filter holds its values as floats and
 * sends them as numbered DSP parameters on every update. The manager keeps the list of zones and
 * is told when one joins or leaves.
 */
#include "Runtime/Audio/AudioReverb.h"

#include <cmath>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

ORVEX_IMPLEMENT_CLASS(AudioReverbZone, 167)
ORVEX_IMPLEMENT_CLASS(AudioReverbFilter, 164)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbZone)
IMPLEMENT_OBJECT_SERIALIZE(AudioReverbFilter)

namespace
{
// Instance, environment, environment diffusion, room, room HF, room LF,
// decay time, decay HF ratio, decay LF ratio, reflections, reflections
// delay, reverb, reverb delay, modulation time and depth, HF and LF
// reference, diffusion, density, flags.
const FMOD::ReverbProperties kPresets[kReverbPresetCount] = {
    // 0
    {0,      -1,  1.0f,   -10000, -10000, 0,       1.0f,   1.0f, 1.0f, -2602,
     0.007f, 200, 0.011f, 0.25f,  0.0f,   5000.0f, 250.0f, 0.0f, 0.0f, 0x33F},
    // 1
    {0,      0,   1.0f,   -1000, -100, 0,       1.49f,  0.83f,  1.0f,   -2602,
     0.007f, 200, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 2
    {0,      1,   1.0f,   -1000, -6000, 0,       0.17f,  0.1f,   1.0f,   -1204,
     0.001f, 207, 0.002f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 3
    {0,      2,  1.0f,   -1000, -454, 0,       0.4f,   0.83f,  1.0f,   -1646,
     0.002f, 53, 0.003f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 4
    {0,      3,    1.0f,   -1000, -1200, 0,       1.49f,  0.54f,  1.0f,  -370,
     0.007f, 1030, 0.011f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 60.0f, 0x3F},
    // 5
    {0,      4,     1.0f,   -1000, -6000, 0,       0.5f,   0.1f,   1.0f,   -1376,
     0.003f, -1104, 0.004f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 6
    {0,      5,  1.0f,   -1000, -300, 0,       2.31f,  0.64f,  1.0f,   -711,
     0.012f, 83, 0.017f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 7
    {0,     6,    1.0f,  -1000, -476, 0,       4.32f,  0.59f,  1.0f,   -789,
     0.02f, -289, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 8
    {0,     7,  1.0f,   -1000, -500, 0,       3.92f,  0.7f,   1.0f,   -1230,
     0.02f, -2, 0.029f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 9
    {0,      8,    1.0f,   -1000, 0,    0,       2.91f,  1.3f,   1.0f,   -602,
     0.015f, -302, 0.022f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    // 10
    {0,     9,  1.0f,  -1000, -698, 0,       7.24f,  0.33f,  1.0f,   -1166,
     0.02f, 16, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 11
    {0,     10,  1.0f,  -1000, -1000, 0,       10.05f, 0.23f,  1.0f,   -602,
     0.02f, 198, 0.03f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 12
    {0,      11,    1.0f,  -1000, -4000, 0,       0.3f,   0.1f,   1.0f,   -1831,
     0.002f, -1630, 0.03f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 13
    {0,      12,  1.0f,   -1000, -300, 0,       1.49f,  0.59f,  1.0f,   -1219,
     0.007f, 441, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 14
    {0,      13,  1.0f,  -1000, -237, 0,       2.7f,   0.79f,  1.0f,   -1214,
     0.013f, 395, 0.02f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 15
    {0,      14, 0.3f,   -1000, -270, 0,       1.49f,  0.86f,  1.0f,   -1204,
     0.007f, -4, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 16
    {0,      15,   0.3f,   -1000, -3300, 0,       1.49f,  0.54f, 1.0f,   -2560,
     0.162f, -229, 0.088f, 0.25f, 0.0f,  5000.0f, 250.0f, 79.0f, 100.0f, 0x3F},
    // 17
    {0,      16,    0.5f,   -1000, -800, 0,       1.49f,  0.67f, 1.0f,   -2273,
     0.007f, -1691, 0.011f, 0.25f, 0.0f, 5000.0f, 250.0f, 50.0f, 100.0f, 0x3F},
    // 18
    {0,    17,    0.27f, -1000, -2500, 0,       1.49f,  0.21f, 1.0f,   -2780,
     0.3f, -1434, 0.1f,  0.25f, 0.0f,  5000.0f, 250.0f, 27.0f, 100.0f, 0x1F},
    // 19
    {0,      18,  1.0f,   -1000, -1000, 0,       1.49f,  0.83f,  1.0f,   -10000,
     0.061f, 500, 0.025f, 0.25f, 0.0f,  5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 20
    {0,      19,    0.21f, -1000, -2000, 0,       1.49f,  0.5f,  1.0f,   -2466,
     0.179f, -1926, 0.1f,  0.25f, 0.0f,  5000.0f, 250.0f, 21.0f, 100.0f, 0x3F},
    // 21
    {0,      20,    1.0f,   -1000, 0,    0,       1.65f,  1.5f,   1.0f,   -1363,
     0.008f, -1153, 0.012f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    // 22
    {0,      21,   0.8f,   -1000, -1000, 0,       2.81f,  0.14f, 1.0f,  429,
     0.014f, 1023, 0.021f, 0.25f, 0.0f,  5000.0f, 250.0f, 80.0f, 60.0f, 0x3F},
    // 23
    {0,      22,   1.0f,   -1000, -4000,  0,       1.49f,  0.1f,   1.0f,   -449,
     0.007f, 1700, 0.011f, 1.18f, 0.348f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x3F},
    // 24
    {0,      23,  0.5f,  -1000, 0,    0,       8.39f,  1.39f,  1.0f,   -115,
     0.002f, 985, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    // 25
    {0,     24,   0.6f,  -1000, -400,  0,       17.23f, 0.56f,  1.0f,   -1713,
     0.02f, -613, 0.03f, 0.25f, 0.31f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
    // 26
    {0,     25,  0.5f,  -1000, -151, 0,       7.56f,  0.91f,  1.0f,   -626,
     0.02f, 774, 0.03f, 0.25f, 0.0f, 5000.0f, 250.0f, 100.0f, 100.0f, 0x1F},
};

// Below the range (or NaN): the lower bound; above it: the upper bound. The
// bounds are compared in double precision.
float Clamp(float value, double low, double high)
{
    // The negated test is what catches NaN, since a NaN comparison is false: Clamp(NaN, 0.1f,
    // 20.0) gives 0.1f. Written as value < low, NaN would pass both tests and come back unchanged.
    if (!(static_cast<double>(value) >= low))
        return static_cast<float>(low);
    return static_cast<double>(value) > high ? static_cast<float>(high) : value;
}

int32_t ClampInt(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}

// True only when the manager exists, audio is not disabled and the FMOD system is up. Init relies
// on all three, because it then uses the manager and its system without further null checks.
bool AudioOn()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}
} // namespace

// Returns the table row, or null for a negative or too large index. Callers take null to mean that
// the object's own fields hold the settings, so a stored preset number from outside the table is
// not an error.
const FMOD::ReverbProperties* GetReverbPreset(int32_t preset)
{
    return preset >= 0 && preset < kReverbPresetCount ? &kPresets[preset] : nullptr;
}

// Zone.

AudioReverbZone::AudioReverbZone(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode)
{
    // Makes the acoustic fields agree with the initial m_ReverbPreset. Nothing is sent to the kit
    // here, as its reverb is first created in Init.
    CopyPresetToFields();
}

AudioReverbZone::~AudioReverbZone()
{
    // Unlinks a zone that is still in a list when it dies, so that the list is not left pointing
    // at freed memory.
    m_Node.RemoveFromList();
}

void AudioReverbZone::Reset()
{
    Super::Reset();
    m_MinDistance = 10.0f;
    m_MaxDistance = 15.0f;
    // Must be set before the copy below, which reads it. Row 1 then gives, for example, m_Room
    // -1000, m_RoomHF -100 and m_DecayTime 1.49.
    m_ReverbPreset = 1;
    CopyPresetToFields();
}

void AudioReverbZone::CheckConsistency()
{
    Super::CheckConsistency();
    ValidateProperties();
}

// Forces the distances and acoustic fields into range; NaN floats end at their lower bound. The
// table rows already lie inside these limits, so values copied from a preset pass unchanged: row
// 18 sits exactly on both delay limits, 0.3f and 0.1f.
void AudioReverbZone::ValidateProperties()
{
    if (!(m_MinDistance >= 0.0f))
        m_MinDistance = 0.0f;
    // Runs after the minimum is corrected, because it compares against it. The maximum is the one
    // that gives way: with 10 and 15, setting the minimum to 20 moves the maximum to 20, and
    // setting the maximum to 5 leaves it at 10.
    if (!(m_MaxDistance >= m_MinDistance))
        m_MaxDistance = m_MinDistance;
    m_Room = ClampInt(m_Room, -10000, 0);
    m_RoomHF = ClampInt(m_RoomHF, -10000, 0);
    m_DecayTime = Clamp(m_DecayTime, 0.1f, 20.0);
    m_DecayHFRatio = Clamp(m_DecayHFRatio, 0.1f, 2.0);
    m_Reflections = ClampInt(m_Reflections, -10000, 1000);
    m_ReflectionsDelay = Clamp(m_ReflectionsDelay, 0.0, 0.3f);
    m_Reverb = ClampInt(m_Reverb, -10000, 2000);
    m_ReverbDelay = Clamp(m_ReverbDelay, 0.0, 0.1f);
    m_HFReference = Clamp(m_HFReference, 1000.0, 20000.0);
    m_Diffusion = Clamp(m_Diffusion, 0.0, 100.0);
    m_Density = Clamp(m_Density, 0.0, 100.0);
    m_LFReference = Clamp(m_LFReference, 20.0, 1000.0);
    m_RoomLF = ClampInt(m_RoomLF, -10000, 0);
}

FMOD::ReverbProperties AudioReverbZone::GetReverbProperties(int32_t preset) const
{
    // A table row is returned whole, not rebuilt from the fields, so values that have no field
    // survive. Row 23, for example, keeps its modulation time of 1.18 and depth of 0.348, which
    // the custom path below would replace with 0.25 and 0.
    if (const FMOD::ReverbProperties* row = GetReverbPreset(preset))
        return *row;
    FMOD::ReverbProperties p = {};
    // Custom settings: what the zone has no field for gets a constant, namely the environment, its
    // diffusion, the decay LF ratio, the modulation and the flags. The instance stays 0 from the
    // initialiser.
    p.environment = -1;
    p.environmentDiffusion = 1.0f;
    p.room = m_Room;
    p.roomHF = m_RoomHF;
    p.roomLF = m_RoomLF;
    p.decayTime = m_DecayTime;
    p.decayHFRatio = m_DecayHFRatio;
    p.decayLFRatio = 1.0f;
    p.reflections = m_Reflections;
    p.reflectionsDelay = m_ReflectionsDelay;
    p.reverb = m_Reverb;
    p.reverbDelay = m_ReverbDelay;
    p.modulationTime = 0.25f;
    p.modulationDepth = 0.0f;
    p.hfReference = m_HFReference;
    p.lfReference = m_LFReference;
    p.diffusion = m_Diffusion;
    p.density = m_Density;
    p.flags = 0x33F;
    return p;
}

// Loads the fields from the current preset. With a preset outside the table GetReverbProperties
// builds its result from these same fields, so each is written back to itself and custom values
// are kept.
void AudioReverbZone::CopyPresetToFields()
{
    const FMOD::ReverbProperties p = GetReverbProperties(m_ReverbPreset);
    m_Room = p.room;
    m_RoomHF = p.roomHF;
    m_RoomLF = p.roomLF;
    m_DecayTime = p.decayTime;
    m_DecayHFRatio = p.decayHFRatio;
    m_Reflections = p.reflections;
    m_ReflectionsDelay = p.reflectionsDelay;
    m_Reverb = p.reverb;
    m_ReverbDelay = p.reverbDelay;
    m_HFReference = p.hfReference;
    m_LFReference = p.lfReference;
    m_Diffusion = p.diffusion;
    m_Density = p.density;
}

void AudioReverbZone::SetReverbPreset(int32_t preset)
{
    // The kit hears of it at the next push of the properties.
    if (preset == m_ReverbPreset)
        return;
    m_ReverbPreset = preset;
    CopyPresetToFields();
}

// Sends position and distances to the kit. Callers must have checked m_KitReverb, as it is used
// here without a test. A zone without a game object or transform is placed at the origin.
void AudioReverbZone::Place()
{
    const GameObject* gameObject = GetGameObjectPtr();
    const Transform* transform =
        gameObject != nullptr ? static_cast<const Transform*>(gameObject->QueryTransform()) : nullptr;
    const Vector3f at = transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    const FMOD::Vector position = {at.x, at.y, at.z};
    m_KitReverb->set3DAttributes(&position, m_MinDistance, m_MaxDistance);
}

// Pushes placement and properties together. It does nothing while there is no kit reverb, so
// setters and loading may call it before Init, which pushes the current state itself once the
// reverb exists.
void AudioReverbZone::UpdateReverb()
{
    if (m_KitReverb == nullptr)
        return;
    Place();
    const FMOD::ReverbProperties properties = GetReverbProperties(m_ReverbPreset);
    m_KitReverb->setProperties(&properties);
}

void AudioReverbZone::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    // Validation comes before the push so that the kit gets a minimum no larger than the maximum.
    // It may change m_MaxDistance as well.
    ValidateProperties();
    UpdateReverb();
}

void AudioReverbZone::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    ValidateProperties();
    UpdateReverb();
}

void AudioReverbZone::Update()
{
    // Refreshes placement only, so a zone follows its transform. Changed properties do not go out
    // from here; they need UpdateReverb.
    if (m_KitReverb != nullptr && AudioOn())
        Place();
}

// Creates the kit reverb if there is none, then activates it and pushes the zone's state. One left
// over from an earlier registration is reused, which is why it is switched on even when it was not
// just created.
void AudioReverbZone::Init()
{
    if (!AudioOn())
        return;
    AudioManager& manager = GetAudioManager();
    if (m_KitReverb == nullptr)
    {
        const FMOD::Result result = manager.GetFMODSystem()->createReverb(&m_KitReverb);
        if (result != FMOD::kResultOK)
        {
            ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", FMODResultText(result));
            // Null is the mark of having no kit reverb that the other methods test, so a failed
            // creation turns their kit calls into no-ops and lets a later Init try again.
            m_KitReverb = nullptr;
            return;
        }
    }
    m_KitReverb->setActive(true);
    manager.RerouteReverbDSPs();
    UpdateReverb();
    // Runs the kit's update at once, so the new reverb need not wait for the next regular one.
    manager.GetFMODSystem()->update();
}

void AudioReverbZone::RegisterActive()
{
    Init();
    // The zone joins the manager's list even if Init returned early, so a listed zone may have no
    // kit reverb.
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddReverbZone(*this);
}

void AudioReverbZone::UnregisterActive()
{
    // The reverb is only silenced, not released, and stays ready for the next RegisterActive.
    if (m_KitReverb != nullptr)
        m_KitReverb->setActive(false);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveReverbZone(*this);
    else
        m_Node.RemoveFromList();
}

// Clearing the pointer makes a second call harmless and keeps later pushes away from the released
// object. A following Init creates a new reverb.
void AudioReverbZone::ReleaseReverb()
{
    if (m_KitReverb != nullptr)
        m_KitReverb->release();
    m_KitReverb = nullptr;
}

void AudioReverbZone::CleanupBeforeDestroy()
{
    ReleaseReverb();
    // The zone may have been unregistered already, so the manager is told only if it is still
    // linked. Without a manager the node unlinks itself.
    if (m_Node.IsInList())
    {
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->RemoveReverbZone(*this);
        else
            m_Node.RemoveFromList();
    }
    Super::CleanupBeforeDestroy();
}

void AudioReverbZone::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // A preset inside the table wins over the acoustic values just loaded; with one outside it the
    // loaded values stand. The copy must come before the push.
    CopyPresetToFields();
    UpdateReverb();
}

template<class TransferFunction>
void AudioReverbZone::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_Reflections, "m_Reflections");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_Reverb, "m_Reverb");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
}

// Filter.

AudioReverbFilter::AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode) : AudioFilter(label, mode)
{
    m_Type = FMOD::kDSPTypeSFXReverb;
}

void AudioReverbFilter::Reset()
{
    Super::Reset();
    m_DryLevel = 0.0f;
    m_Room = 0.0f;
    m_RoomHF = 0.0f;
    m_DecayTime = 1.0f;
    m_DecayHFRatio = 0.5f;
    m_ReflectionsLevel = -10000.0f;
    m_ReverbLevel = 0.0f;
    m_ReverbDelay = 0.04f;
    m_Diffusion = 100.0f;
    m_Density = 100.0f;
    m_HFReference = 5000.0f;
    m_RoomLF = 0.0f;
    m_LFReference = 250.0f;
    m_ReflectionsDelay = 0.0f;
    // Later calls of CopyPresetToFields keep the defaults above only as long as GetReverbPreset
    // has no row for this preset.
    m_ReverbPreset = kReverbPresetUser;
}

// Limits the float levels and times, with NaN going to the lower bound, so a NaN dry level becomes
// -10000. The reference frequencies have wider ranges than in the zone: HF starts at 20 instead of
// 1000, and LF ends at 10000 instead of 1000.
void AudioReverbFilter::CheckConsistency()
{
    Super::CheckConsistency();
    m_DryLevel = Clamp(m_DryLevel, -10000.0, 0.0);
    m_Room = Clamp(m_Room, -10000.0, 0.0);
    m_RoomHF = Clamp(m_RoomHF, -10000.0, 0.0);
    m_DecayTime = Clamp(m_DecayTime, 0.1f, 20.0);
    m_DecayHFRatio = Clamp(m_DecayHFRatio, 0.1f, 2.0);
    m_ReflectionsLevel = Clamp(m_ReflectionsLevel, -10000.0, 1000.0);
    m_ReverbLevel = Clamp(m_ReverbLevel, -10000.0, 2000.0);
    m_ReverbDelay = Clamp(m_ReverbDelay, 0.0, 0.1f);
    m_Diffusion = Clamp(m_Diffusion, 0.0, 100.0);
    m_Density = Clamp(m_Density, 0.0, 100.0);
    m_HFReference = Clamp(m_HFReference, 20.0, 20000.0);
    m_RoomLF = Clamp(m_RoomLF, -10000.0, 0.0);
    m_LFReference = Clamp(m_LFReference, 20.0, 10000.0);
    // The reflections delay is kept as stored but for values the kit cannot
    // take at all (NaN, infinities).
    if (!std::isfinite(m_ReflectionsDelay))
        m_ReflectionsDelay = 0.0f;
}

// Converts the row's integer levels to floats. m_DryLevel and m_ReflectionsDelay are not written
// here and keep their own values under any preset.
void AudioReverbFilter::CopyPresetToFields()
{
    const FMOD::ReverbProperties* row = GetReverbPreset(m_ReverbPreset);
    if (row == nullptr)
        return;
    m_Room = static_cast<float>(row->room);
    m_RoomHF = static_cast<float>(row->roomHF);
    m_RoomLF = static_cast<float>(row->roomLF);
    m_ReflectionsLevel = static_cast<float>(row->reflections);
    m_ReverbLevel = static_cast<float>(row->reverb);
    m_DecayTime = row->decayTime;
    m_DecayHFRatio = row->decayHFRatio;
    m_ReverbDelay = row->reverbDelay;
    m_HFReference = row->hfReference;
    m_LFReference = row->lfReference;
    m_Diffusion = row->diffusion;
    m_Density = row->density;
}

void AudioReverbFilter::Update()
{
    // Runs first so that the preset decides what is sent: under a table preset, a field changed by
    // hand is overwritten here before it reaches the DSP.
    CopyPresetToFields();
    // The position in this array is the DSP parameter index, so the order must match that of
    // FMOD's SFX reverb parameters. Under preset 1, for example, index 1 carries the room level
    // -1000 and index 3 the decay time 1.49. A new entry also needs the array size and the loop
    // bound changed.
    const float values[14] = {
        m_DryLevel,    m_Room,        m_RoomHF,    m_DecayTime, m_DecayHFRatio, m_ReflectionsLevel, m_ReflectionsDelay,
        m_ReverbLevel, m_ReverbDelay, m_Diffusion, m_Density,   m_HFReference,  m_RoomLF,           m_LFReference};
    for (int32_t i = 0; i < 14; ++i)
        SetParameter(i, values[i]);
}

// Unlike the zone's setter, this one pushes to the DSP at once and does so even when the preset is
// unchanged.
void AudioReverbFilter::SetReverbPreset(int32_t preset)
{
    m_ReverbPreset = preset;
    CopyPresetToFields();
    Update();
}

// The acoustic values are transferred along with the preset, but under a table preset the next
// Update replaces them, apart from the dry level and the reflections delay.
template<class TransferFunction>
void AudioReverbFilter::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_DryLevel, "m_DryLevel");
    transfer.Transfer(m_Room, "m_Room");
    transfer.Transfer(m_RoomHF, "m_RoomHF");
    transfer.Transfer(m_DecayTime, "m_DecayTime");
    transfer.Transfer(m_DecayHFRatio, "m_DecayHFRatio");
    transfer.Transfer(m_ReflectionsLevel, "m_ReflectionsLevel");
    transfer.Transfer(m_ReverbLevel, "m_ReverbLevel");
    transfer.Transfer(m_ReverbDelay, "m_ReverbDelay");
    transfer.Transfer(m_Diffusion, "m_Diffusion");
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_HFReference, "m_HFReference");
    transfer.Transfer(m_RoomLF, "m_RoomLF");
    transfer.Transfer(m_LFReference, "m_LFReference");
    transfer.Transfer(m_ReflectionsDelay, "m_ReflectionsDelay");
    transfer.Transfer(m_ReverbPreset, "m_ReverbPreset");
}
