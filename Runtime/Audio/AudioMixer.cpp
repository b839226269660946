/*
 * Runs audio mixers: it builds a live network from a constant description, routes it to an output,
 * and changes snapshots and exposed parameters while it plays. m_Constant holds the description
 * and m_Runtime the network made from it on first use by EnsureRuntime; destroying the runtime
 * reads the constant, so the runtime has to go first. AwakeAfterLoad links a mixer into the audio
 * manager's list, which cycle checks and the unloading of dependants rely on. A mixer feeds either
 * a group of another mixer or the manager's FX_UseVolume group, so changing one mixer also reaches
 * the mixers and playing sources routed into it.
 */
#include "Runtime/Audio/AudioMixer.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/CoreTypeSerializeTraits.h"

ORVEX_IMPLEMENT_CLASS(AudioMixer, 240)
ORVEX_IMPLEMENT_CLASS(AudioMixerSnapshot, 272)
ORVEX_IMPLEMENT_CLASS(AudioMixerGroup, 273)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

namespace
{
// Awake mode bit 2: the object is new and takes a GUID of its own.
constexpr int32_t kAwakeNewIdentity = 4;

// The longest chain an output walk may take: one step per live mixer.
uint32_t MixerChainBound()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The extra one leaves slack for a mixer that takes part in a walk but is not linked into the
    // list. Without a manager the bound is 1.
    return manager != nullptr ? static_cast<uint32_t>(manager->GetMixerList().size()) + 1 : 1;
}

// Calls the function for each listed member that really is an AudioMixer; other kinds of member
// are skipped. Without a manager nothing is called.
template<class F>
void ForEachMixer(F&& function)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->GetMixerList().ForEach(
        [&](AudioMixerMember& member)
        {
            if (AudioMixer* mixer = dynamic_cast<AudioMixer*>(&member))
                function(*mixer);
        });
}
} // namespace

template<class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
}

void AudioMixerGroup::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // Without a GUID of its own, a new group would share an identifier with its source, and
    // lookups by GUID could not tell them apart.
    if ((awakeMode & kAwakeNewIdentity) != 0)
        GenerateGUID(m_GroupID);
}

void AudioMixerGroup::CollectMatchingGroups(const std::vector<GUID>& guids, dynamic_array<int32_t>& out) const
{
    std::vector<const AudioMixerGroup*> visited;
    CollectMatchingGroups(guids, out, visited);
}

// Walks the group tree depth first, parents before children, and appends the instance identifiers
// of groups whose GUID is wanted. The visited list is shared by the whole walk, so a group
// reachable twice is reported once and a loop in the child references ends.
void AudioMixerGroup::CollectMatchingGroups(const std::vector<GUID>& guids, dynamic_array<int32_t>& out,
                                            std::vector<const AudioMixerGroup*>& visited) const
{
    if (std::find(visited.begin(), visited.end(), this) != visited.end())
        return;
    visited.push_back(this);
    for (const GUID& guid : guids)
        if (guid == m_GroupID)
        {
            out.push_back(GetInstanceID());
            // One match is enough; going on would add the group again if the wanted list repeats
            // its GUID.
            break;
        }
    for (const PPtr<AudioMixerGroup>& child : m_Children)
        if (AudioMixerGroup* group = child.Resolve())
            group->CollectMatchingGroups(guids, out, visited);
}

template<class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}

void AudioMixerSnapshot::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    // The same new-object rule as for groups, applied to the snapshot's identifier.
    if ((awakeMode & kAwakeNewIdentity) != 0)
        GenerateGUID(m_SnapshotID);
}

AudioMixer::AudioMixer(MemoryLabel label, ObjectCreationMode mode) : NamedObject(label, mode) {}

AudioMixer::~AudioMixer()
{
    // Destroy needs the constant, so this step comes before the constant is freed below. A missing
    // manager passes a null kit system. Mixers that output into this one are not unloaded here;
    // CleanupBeforeDestroy does that through UnloadRuntime.
    if (m_Runtime != nullptr && m_Constant != nullptr)
    {
        AudioManager* manager = GetAudioManagerPtr();
        AudioMixerRuntime::Destroy(m_Runtime, *m_Constant, manager != nullptr ? manager->GetFMODSystem() : nullptr,
                                   m_Allocator);
    }
    m_Runtime = nullptr;
    AudioMixerConstant::Free(m_Constant, m_Allocator);
    m_Node.RemoveFromList();
}

template<class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    if constexpr (TransferFunction::IsWriting())
    {
        // The error does not stop the write: the null constant is still handed to
        // TransferMixerConstant.
        if (m_Constant == nullptr)
            ORVEX_ERROR("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName());
    }
    if constexpr (TransferFunction::IsReading())
    {
        // A new read replaces the live network built from the old constant.
        if (m_Runtime != nullptr)
            ReleaseRuntime();
        // Cleared before the read so that a failure left by an earlier one is not reported again.
        m_LoadFailure = nullptr;
        TransferMixerConstant(m_Constant, m_Allocator, transfer, &m_LoadFailure);
        if (m_LoadFailure != nullptr)
            ORVEX_ERROR("The audio mixer '%s' read from '%s' holds invalid data: %s", GetName(),
                        transfer.GetCachedReader().GetPathName(), m_LoadFailure);
    }
    else
        TransferMixerConstant(m_Constant, m_Allocator, transfer, nullptr);
    transfer.Align();
}

// Takes ownership of the constant, which is later freed through m_Allocator. Unloading first drops
// the old network and constant and unloads the mixers that output into this one. An invalid
// constant is freed at once, leaving the mixer without one and the reason in m_LoadFailure.
void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    UnloadRuntime();
    m_Constant = constant;
    m_LoadFailure = constant != nullptr ? AudioMixerConstant::Validate(*constant) : nullptr;
    if (m_LoadFailure != nullptr)
    {
        AudioMixerConstant::Free(m_Constant, m_Allocator);
        m_Constant = nullptr;
    }
}

void AudioMixer::Reset()
{
    Super::Reset();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::AwakeAfterLoad(int32_t awakeMode)
{
    Super::AwakeAfterLoad(awakeMode);
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        manager->AddMixer(*this);
    }
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    // Without any snapshot there is nothing to fall back to: the start stays
    // unresolved and the mixer builds no runtime.
    if (m_StartSnapshot.Resolve() == nullptr && !m_Snapshots.empty())
        m_StartSnapshot = m_Snapshots[0];
}

// Unloading runs while the mixer is still linked and its references still resolve, so that its
// dependants can be found and release their networks too.
void AudioMixer::CleanupBeforeDestroy()
{
    UnloadRuntime();
    m_Node.RemoveFromList();
    Super::CleanupBeforeDestroy();
}

// Destroys the live network but keeps the constant, so the next EnsureRuntime can rebuild from it.
// It must run before m_Constant is freed or replaced.
void AudioMixer::ReleaseRuntime()
{
    if (m_Runtime == nullptr || m_Constant == nullptr)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    AudioMixerRuntime::Destroy(m_Runtime, *m_Constant, manager != nullptr ? manager->GetFMODSystem() : nullptr,
                               m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::ReportNotInitialized() const
{
    ORVEX_ERROR("Mixer is not initialized");
}

// Builds the network on first need and answers whether one is usable. It answers false while audio
// is disabled even if a runtime exists. A missing constant is generated first, and one that was
// generated stays for the next attempt if the creation fails.
bool AudioMixer::EnsureRuntime()
{
    if (IsAudioDisabled())
        return false;
    if (m_Runtime != nullptr)
        return true;
    if (m_Constant == nullptr)
    {
        m_Constant = GenerateConstant();
        if (m_Constant == nullptr)
            return false;
    }
    AudioManager& manager = GetAudioManager();
    // A start snapshot that does not resolve with no snapshot to fall back
    // to builds no runtime.
    if (m_StartSnapshot.Resolve() == nullptr && m_Snapshots.empty())
        return false;
    m_Runtime = AudioMixerRuntime::Create(*m_Constant, manager.GetFMODSystem(), m_Allocator, GetStartSnapshotIndex(),
                                          m_EnableSuspend);
    if (m_Runtime == nullptr)
        return false;
    // m_Runtime has to be set by now: UpdateMuteSolo does nothing without it, and the
    // RouteToOutput it ends with calls EnsureRuntime again, which then answers true at once
    // instead of building a second network.
    UpdateMuteSolo();
    UpdateBypass();
    return true;
}

void AudioMixer::UnloadRuntime()
{
    ReleaseRuntime();
    if (m_Constant != nullptr)
    {
        AudioMixerConstant::Free(m_Constant, m_Allocator);
        // Set to null before the dependants are walked, because the null constant is what marks
        // this mixer as already unloaded if the outputs form a loop.
        m_Constant = nullptr;
    }
    UnloadDependentMixers(*this);
}

void UnloadDependentMixers(AudioMixer& mixer)
{
    // Collect first: unloading a dependant walks the list again. The
    // dependants' own dependants follow through their UnloadRuntime; a
    // mixer already without a constant is not visited again, so a loaded
    // cycle ends.
    std::vector<AudioMixer*> dependants;
    ForEachMixer(
        [&](AudioMixer& other)
        {
            // With C feeding B and B feeding A, unloading A collects only B; B's own UnloadRuntime
            // then finds C.
            if (&other != &mixer && other.GetOutputMixer() == &mixer && other.GetConstant() != nullptr)
                dependants.push_back(&other);
        });
    for (AudioMixer* dependant : dependants)
        dependant->UnloadRuntime();
}

AudioMixer* AudioMixer::GetOutputMixer() const
{
    AudioMixerGroup* group = m_OutputGroup.Resolve();
    return group != nullptr ? group->GetAudioMixer() : nullptr;
}

void AudioMixer::Update(float deltaTime)
{
    if (IsAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    // Converts decibels to a power ratio: the default of -80 gives 10^(-80 * 0.1) = 10^-8. With
    // suspending off the threshold is 0.
    const float threshold = m_EnableSuspend ? FastPow(10.0f, m_SuspendThreshold * 0.1f) : 0.0f;
    AudioMixerRuntime::Update(*m_Constant, *m_Runtime, deltaTime, GetAudioManager().GetFMODSystem(), threshold);
}

// Connects the network to its output and then re-routes the playing sources that use this mixer.
// The target starts as FX_UseVolume and is replaced only when the output group yields a channel
// group, so an unresolved, cyclic or invalid output still leaves the mixer connected.
void AudioMixer::RouteToOutput()
{
    if (IsAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    FMOD::ChannelGroup* target = GetAudioManager().GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup.Resolve())
    {
        AudioMixer* outputMixer = group->GetAudioMixer();
        // A loaded output that closes a cycle is refused like a set one.
        if (outputMixer != nullptr && CreatesRoutingCycle(this, group))
            ORVEX_ERROR("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        else if (outputMixer != nullptr)
        {
            // This may build the output mixer's runtime, since GetGroupChannelGroup calls
            // EnsureRuntime on it.
            FMOD::ChannelGroup* channelGroup = outputMixer->GetGroupChannelGroup(group->m_GroupID);
            if (channelGroup != nullptr)
                target = channelGroup;
            else
                ORVEX_ERROR("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.",
                            GetName());
        }
    }
    if (m_Runtime != nullptr)
        AudioMixerRuntime::ConnectToOutput(*m_Runtime, target);
    RerouteMixerSources(this);
}

// Follows the outputs from the group upwards and answers true when they lead back to the mixer. If
// A outputs into B, offering A's group to B walks from A to B and is refused. A null group, or one
// without a mixer, ends the chain and is no cycle.
bool AudioMixer::CreatesRoutingCycle(const AudioMixer* mixer, const AudioMixerGroup* group)
{
    const uint32_t bound = MixerChainBound();
    for (uint32_t steps = 0; group != nullptr; ++steps)
    {
        const AudioMixer* owner = group->GetAudioMixer();
        if (owner == nullptr)
            return false;
        if (owner == mixer)
            return true;
        // A chain longer than the mixer count already loops elsewhere.
        if (steps > bound)
            return true;
        group = owner->m_OutputGroup.Resolve();
    }
    return false;
}

// A refused group leaves the current output untouched. A null group passes the cycle check and
// sends the mixer to the default output.
void AudioMixer::SetOutputAudioMixerGroup(PPtr<AudioMixerGroup> group)
{
    if (IsAudioDisabled() || group == m_OutputGroup)
        return;
    if (CreatesRoutingCycle(this, group.Resolve()))
    {
        ORVEX_ERROR("Cannot set Output Mixer for AudioMixer: %s, creates curcular routing.", GetName());
        return;
    }
    m_OutputGroup = group;
    RouteToOutput();
}

// Works out the muted state of each group from the solo and mute flags, then renews the routing.
// One solo anywhere switches the whole mixer to solo rules, under which the mute flags are
// ignored.
void AudioMixer::UpdateMuteSolo()
{
    if (IsAudioDisabled() || m_Runtime == nullptr)
        return;
    const AudioMixerConstant& c = *m_Constant;
    bool anySolo = false;
    for (uint32_t g = 0; g < c.groupCount; ++g)
        anySolo = anySolo || c.groups[g].solo;
    for (uint32_t g = 0; g < c.groupCount; ++g)
    {
        // The validated tree reaches the master within groupCount steps.
        uint32_t at = g;
        for (uint32_t steps = 0; at != 0 && steps < c.groupCount; ++steps)
        {
            // The walk stops at the nearest group, starting with g itself, that carries the
            // deciding flag, or at the master, index 0. With group 1 under the master soloed, its
            // child 2 stops at 1 and is not muted, while a sibling 3 reaches the unsoloed master
            // and is muted.
            if (anySolo ? c.groups[at].solo : c.groups[at].mute)
                break;
            at = static_cast<uint32_t>(c.groups[at].parentConstantIndex);
        }
        const bool muted = anySolo ? !c.groups[at].solo : c.groups[at].mute;
        AudioMixerRuntime::SetGroupMuted(c, *m_Runtime, g, muted);
    }
    if (!m_OutputGroup.IsNull())
    {
        AudioMixer* outputMixer = GetOutputMixer();
        if (outputMixer == nullptr || CreatesRoutingCycle(this, m_OutputGroup.Resolve()))
        {
            RouteToOutput();
            return;
        }
        // The output mixer is routed first, which also makes sure its runtime exists before this
        // mixer asks it for a channel group.
        outputMixer->RouteToOutput();
    }
    RouteToOutput();
}

void AudioMixer::UpdateBypass()
{
    if (m_Runtime != nullptr)
        AudioMixerRuntime::UpdateBypassStates(*m_Constant, *m_Runtime);
}

FMOD::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& guid)
{
    if (IsAudioDisabled())
        return nullptr;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return nullptr;
    }
    return AudioMixerRuntime::GetGroupChannelGroup(*m_Constant, *m_Runtime, guid);
}

// Resumes this mixer and then the mixers it feeds, one after the other, since a resumed mixer is
// not heard through a suspended output. The step bound ends the walk when loaded outputs form a
// loop.
void AudioMixer::ResumeProcessing()
{
    AudioMixer* mixer = this;
    const uint32_t bound = MixerChainBound();
    for (uint32_t steps = 0; mixer != nullptr && steps <= bound && !IsAudioDisabled(); ++steps)
    {
        if (!mixer->EnsureRuntime())
        {
            ReportNotInitialized();
            return;
        }
        AudioMixerRuntime::Resume(*mixer->m_Runtime);
        mixer = mixer->GetOutputMixer();
    }
}

// Reads m_Constant without a check, so callers need a successful EnsureRuntime first. An unknown
// name is logged as a warning and answers a negative index.
int32_t AudioMixer::FindExposed(const char* name) const
{
    const int32_t index = AudioMixerConstant::FindExposedParameterIndex(*m_Constant, name);
    if (index < 0)
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Exposed name does not exist: %s", name);
    return index;
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (IsAudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return false;
    }
    const int32_t index = FindExposed(name);
    if (index < 0)
        return false;
    AudioMixerRuntime::SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (IsAudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return false;
    }
    const int32_t index = FindExposed(name);
    if (index < 0)
        return false;
    AudioMixerRuntime::ClearExposedParameter(*m_Runtime, index);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (IsAudioDisabled() || value == nullptr)
        return false;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return false;
    }
    const int32_t index = FindExposed(name);
    if (index < 0)
        return false;
    const float v = AudioMixerRuntime::GetExposedParameterValue(*m_Constant, *m_Runtime, index);
    // Negative infinity is treated as no value: the call fails and the caller's variable keeps its
    // content.
    if (v == -INFINITY)
        return false;
    *value = v;
    return true;
}

void AudioMixer::ClearExposedValues()
{
    if (m_Runtime != nullptr)
        AudioMixerRuntime::ClearAllExposedParameters(*m_Constant, *m_Runtime);
}

// Snapshots are matched by name, not by GUID. An unknown name is logged and falls back to index 0,
// as does a constant that cannot be generated, so callers receive no negative index.
int32_t AudioMixer::GetSnapshotIndex(const AudioMixerSnapshot* snapshot)
{
    if (m_Constant == nullptr)
    {
        m_Constant = GenerateConstant();
        if (m_Constant == nullptr)
            return 0;
    }
    // No snapshot object (an unresolved start) is the first snapshot.
    if (snapshot == nullptr)
        return 0;
    const char* name = snapshot->GetName();
    const int32_t index = AudioMixerConstant::FindSnapshotIndexByName(*m_Constant, name);
    if (index < 0)
    {
        ORVEX_ERROR("Snapshot name does not exist: %s", name);
        return 0;
    }
    return index;
}

int32_t AudioMixer::GetStartSnapshotIndex()
{
    return GetSnapshotIndex(m_StartSnapshot.Resolve());
}

void AudioMixer::TransitionToSnapshot(PPtr<AudioMixerSnapshot> snapshot, float duration)
{
    if (IsAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, GetSnapshotIndex(snapshot.Resolve()), duration);
}

void AudioMixer::TransitionToSnapshots(const PPtr<AudioMixerSnapshot>* snapshots, const float* weights, uint32_t count,
                                       float duration)
{
    if (IsAudioDisabled())
        return;
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    // All names are looked up before the transition starts, so one unknown snapshot cancels the
    // whole blend. This is stricter than TransitionToSnapshot, which falls back to the first
    // snapshot.
    std::vector<int32_t> indices(count);
    for (uint32_t i = 0; i < count; ++i)
    {
        const AudioMixerSnapshot* snapshot = snapshots[i].Resolve();
        const char* name = snapshot != nullptr ? snapshot->GetName() : "";
        indices[i] = AudioMixerConstant::FindSnapshotIndexByName(*m_Constant, name);
        if (indices[i] < 0)
        {
            ORVEX_ERROR("Snapshot name does not exist: %s", name);
            return;
        }
    }
    AudioMixerRuntime::TransitionToSnapshots(*m_Constant, *m_Runtime, indices.data(), weights, count, duration);
}

PPtr<AudioMixerSnapshot> AudioMixer::FindSnapshot(const char* name) const
{
    for (const PPtr<AudioMixerSnapshot>& reference : m_Snapshots)
    {
        const AudioMixerSnapshot* snapshot = reference.Resolve();
        if (snapshot != nullptr && std::strcmp(snapshot->GetName(), name) == 0)
            return reference;
    }
    return PPtr<AudioMixerSnapshot>();
}

// Turns the path into GUIDs through the constant, then into instance identifiers by walking the
// loaded groups under the master. The result is empty when no runtime can be built or the master
// group does not resolve.
void AudioMixer::FindMatchingGroups(const char* subPath, dynamic_array<int32_t>& out)
{
    out.clear();
    if (!EnsureRuntime())
        return;
    std::vector<GUID> guids;
    AudioMixerConstant::FindGroupGUIDsByPath(*m_Constant, subPath, guids);
    if (AudioMixerGroup* master = m_MasterGroup.Resolve())
        master->CollectMatchingGroups(guids, out);
}

void AudioMixer::ResetToStartSnapshot()
{
    // Exposed values are cleared first so that they do not keep overriding the snapshot; the zero
    // duration asks for the change without a blend.
    if (m_Runtime != nullptr)
        AudioMixerRuntime::ClearAllExposedParameters(*m_Constant, *m_Runtime);
    if (!EnsureRuntime())
    {
        ReportNotInitialized();
        return;
    }
    AudioMixerRuntime::TransitionToSnapshot(*m_Runtime, GetStartSnapshotIndex(), 0.0f);
}

// Re-applies the output routing of playing sources. A given mixer limits this to sources whose
// output group belongs to it; a null mixer re-routes all playing sources, including those without
// an output group.
void RerouteMixerSources(AudioMixer* mixer)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    manager->GetPlayingSourceList().ForEach(
        [&](AudioSourceMember& member)
        {
            AudioSource* source = dynamic_cast<AudioSource*>(&member);
            if (source == nullptr)
                return;
            if (mixer != nullptr)
            {
                AudioMixerGroup* group = source->m_OutputAudioMixerGroup.Resolve();
                if (group == nullptr || group->GetAudioMixer() != mixer)
                    return;
            }
            source->ApplyOutputRouting();
        });
}
