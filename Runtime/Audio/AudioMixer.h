#pragma once

// The mixer assets: the mixer (class 240) with its constant and its lazily
// built runtime, the group (273) that sources name as their output and
// that finds its kit channel group through "m_GroupID", and the snapshot
// (272) that scripts name as a transition target and that finds its value
// set through its name. A mixer routes its master group into its output
// group (another mixer's group) or the manager's "FX_UseVol" group, refuses
// an output that closes a cycle, applies mute and solo, takes script values
// for its exposed parameters and is updated once per frame by the manager.
//
// Every walk along output chains (routing, the cycle test, the wake) takes
// at most as many steps as there are mixers in the manager's list, and a
// group whose mixer does not resolve ends the walk as if it were the
// device output, so data routed A -> B -> A cannot loop.
//
// Threading: main thread. Ownership: the mixer owns its constant and its
// runtime (both from its label allocator); groups and snapshots only name
// their mixer.

#include <cstdint>
#include <vector>

#include "Runtime/Audio/AudioListMembers.h"
#include "Runtime/Audio/mixer/AudioMixerConstant.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"

class AudioMixer;

class AudioMixerGroup : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixerGroup(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(AudioMixerGroup, NamedObject)

    void AwakeAfterLoad(int32_t awakeMode) override;
    AudioMixer* GetAudioMixer() const { return m_AudioMixer.Resolve(); }
    // Appends this group's instance id when its GUID is in the list, then
    // recurses into the children in order; a group met again (children
    // that lead back up in loaded data) is not visited twice.
    void CollectMatchingGroups(const std::vector<GUID>& guids, dynamic_array<int32_t>& out) const;

    dynamic_array<PPtr<AudioMixerGroup>> m_Children{kMemAudio};
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;

private:
    void CollectMatchingGroups(const std::vector<GUID>& guids, dynamic_array<int32_t>& out,
                               std::vector<const AudioMixerGroup*>& visited) const;
};

class AudioMixerSnapshot : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixerSnapshot(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}
    ORVEX_DECLARE_CLASS(AudioMixerSnapshot, NamedObject)

    void AwakeAfterLoad(int32_t awakeMode) override;

    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};

class AudioMixer : public NamedObject, public AudioMixerMember
{
    DECLARE_OBJECT_SERIALIZE()

public:
    AudioMixer(MemoryLabel label, ObjectCreationMode mode);
    ~AudioMixer() override;
    ORVEX_DECLARE_CLASS(AudioMixer, NamedObject)

    void CleanupBeforeDestroy() override;
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CheckConsistency() override;
    void Reset() override;

    // The manager's calls.
    void Update(float deltaTime) override;
    bool UsesUnscaledTime() const override { return m_UpdateMode != 0; }
    // The kit goes away: the runtime is destroyed, the constant kept.
    void ReleaseRuntime() override;

    bool EnsureRuntime();
    void UnloadRuntime();
    void RouteToOutput();
    void SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group);
    static bool CreatesRoutingCycle(const AudioMixer* mixer, const AudioMixerGroup* group);
    void UpdateMuteSolo();
    void UpdateBypass();
    FMOD::ChannelGroup* GetGroupChannelGroup(const GUID& guid);
    void ResumeProcessing();
    bool SetFloat(const char* name, float value);
    bool ClearFloat(const char* name);
    bool GetFloat(const char* name, float* value);
    void ClearExposedValues();
    int32_t GetSnapshotIndex(const AudioMixerSnapshot* snapshot);
    int32_t GetStartSnapshotIndex();
    void TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float duration);
    void TransitionToSnapshots(const PPtr<AudioMixerSnapshot>* snapshots, const float* weights, uint32_t count,
                               float duration);
    PPtr<AudioMixerSnapshot> FindSnapshot(const char* name) const;
    void FindMatchingGroups(const char* subPath, dynamic_array<int32_t>& out);
    void ResetToStartSnapshot();
    // The constant comes only from loading: always null.
    AudioMixerConstant* GenerateConstant() { return nullptr; }

    const AudioMixerConstant* GetConstant() const { return m_Constant; }
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    MixerLabelAllocator& GetAllocator() { return m_Allocator; }
    // Takes a constant made elsewhere (tests, builders); the mixer owns it.
    void SetConstant(AudioMixerConstant* constant);
    // The first rule the last read's constant broke, or null.
    const char* GetLoadFailure() const { return m_LoadFailure; }
    AudioMixer* GetOutputMixer() const;

    PPtr<AudioMixerGroup> m_OutputGroup;
    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots{kMemAudio};
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;

private:
    void ReportNotInitialized() const;
    int32_t FindExposed(const char* name) const;

    MixerLabelAllocator m_Allocator{kMemAudio};
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    const char* m_LoadFailure = nullptr;
};

// The manager's walks over its mixers and sources for one mixer.
void UnloadDependentMixers(AudioMixer& mixer);
// Re-applies the output routing of every playing source routed into the
// mixer (every playing source when null).
void RerouteMixerSources(AudioMixer* mixer);
