#pragma once

// Reverberation: the 27 reverb presets (row 0 the off preset, rows 1 to 26
// the environments; any other preset value means the component's own
// fields), the reverb zone (class 167) that owns one 3D reverb of the kit
// placed at its game object with a minimum and a maximum distance, and the
// reverb filter (class 164), a built-in filter that runs the kit's SFX
// reverb unit on the chain of its source or listener. A selected preset
// wins over the fields: the zone hands the kit the preset's record, the
// filter copies the preset over its fields (all but the dry level and the
// reflections delay) before it pushes them.
//
// Threading: main thread. Ownership: the zone owns its kit reverb, the
// filter its unit (AudioFilter).

#include <cstdint>

#include "Kits/FMOD/FMODApi.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioListMembers.h"
#include "Runtime/ObjectModel/Behaviour.h"

constexpr int32_t kReverbPresetCount = 27;
constexpr int32_t kReverbPresetUser = 27;

// The preset's record; null outside 0..26.
const FMOD::ReverbProperties* GetReverbPreset(int32_t preset);

class AudioReverbZone : public Behaviour, public AudioReverbZoneMember
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioReverbZone(MemoryLabel label, ObjectCreationMode mode);
    ~AudioReverbZone() override;
    ORVEX_DECLARE_CLASS(AudioReverbZone, Behaviour)

    void Reset() override;
    void CheckConsistency() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;
    void RegisterActive() override;
    void UnregisterActive() override;
    // The manager's calls: every frame, after a kit reload, before a
    // tear-down.
    void Update() override;
    void Init() override;
    void ReleaseReverb() override;

    void ValidateProperties();
    FMOD::ReverbProperties GetReverbProperties(int32_t preset) const;
    void SetReverbPreset(int32_t preset);
    void UpdateReverb();
    void SetMinDistance(float distance);
    void SetMaxDistance(float distance);
    FMOD::Reverb* GetKitReverb() const { return m_KitReverb; }

    float m_MinDistance = 10.0f;
    float m_MaxDistance = 15.0f;
    int32_t m_ReverbPreset = 1;
    int32_t m_Room = -1000;
    int32_t m_RoomHF = -100;
    float m_DecayTime = 1.49f;
    float m_DecayHFRatio = 0.83f;
    int32_t m_Reflections = -2602;
    float m_ReflectionsDelay = 0.007f;
    int32_t m_Reverb = 200;
    float m_ReverbDelay = 0.011f;
    float m_HFReference = 5000.0f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_LFReference = 250.0f;
    int32_t m_RoomLF = 0;

private:
    void CopyPresetToFields();
    void Place();

    FMOD::Reverb* m_KitReverb = nullptr;
};

class AudioReverbFilter : public AudioFilter
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioReverbFilter(MemoryLabel label, ObjectCreationMode mode);
    ORVEX_DECLARE_CLASS(AudioReverbFilter, AudioFilter)
    void Reset() override;
    void CheckConsistency() override;
    // Copies a selected preset over the fields, then pushes all fourteen.
    void Update() override;
    void SetReverbPreset(int32_t preset);

    float m_DryLevel = 0.0f;
    float m_Room = 0.0f;
    float m_RoomHF = 0.0f;
    float m_DecayTime = 1.0f;
    float m_DecayHFRatio = 0.5f;
    float m_ReflectionsLevel = -10000.0f;
    float m_ReverbLevel = 0.0f;
    float m_ReverbDelay = 0.04f;
    float m_Diffusion = 100.0f;
    float m_Density = 100.0f;
    float m_HFReference = 5000.0f;
    float m_RoomLF = 0.0f;
    float m_LFReference = 250.0f;
    float m_ReflectionsDelay = 0.0f;
    int32_t m_ReverbPreset = kReverbPresetUser;

private:
    void CopyPresetToFields();
};
