// The internal calls of OrvexEngine.Audio.AudioMixer, AudioMixerGroup and
// AudioMixerSnapshot (three tables the audio module registers after its
// audio table: the mixer's, the snapshot's, then the group's):
// exposed values by name, groups by path, snapshots by name and their
// transitions (one or weighted several), the update mode, the mixer's
// output group, and a group's and a snapshot's mixer. A null wrapper or one
// without a native object raises NullReferenceException and does nothing
// else. Main thread.

#include <vector>

#include "Bindings/AudioBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;

// False has two sources here, a missing native mixer and a refusal by the mixer itself, and the
// caller can't tell them apart.
bool AudioMixer_SetFloat(MonoObject* self, MonoString* name, float value)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    // The converted name is held by this local, so the pointer from c_str() stays good for the
    // whole call below.
    Bindings::StringArgument text(name);
    return mixer != nullptr && mixer->SetFloat(text.c_str(), value);
}

bool AudioMixer_ClearFloat(MonoObject* self, MonoString* name)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    Bindings::StringArgument text(name);
    return mixer != nullptr && mixer->ClearFloat(text.c_str());
}

// The mixer writes through `value` directly. With no native mixer the pointer isn't touched, so
// false is the only sign that the caller's float was not filled in here.
bool AudioMixer_GetFloat(MonoObject* self, MonoString* name, float* value)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    Bindings::StringArgument text(name);
    return mixer != nullptr && mixer->GetFloat(text.c_str(), value);
}

MonoObject* AudioMixer_FindSnapshot(MonoObject* self, MonoString* name)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    Bindings::StringArgument text(name);
    // The mixer answers with a reference, not an object, so it is resolved first and the wrapper
    // is then looked up for the resolved snapshot.
    return mixer != nullptr ? Scripting::ScriptingWrapperFor(mixer->FindSnapshot(text.c_str()).Resolve()) : nullptr;
}

MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    return mixer != nullptr ? Scripting::ScriptingWrapperFor(mixer->m_OutputGroup.Resolve()) : nullptr;
}

// Only `self` is tested here. Whatever native pointer the group argument yields is passed on, null
// included, so a script can hand over null as the output group.
void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    if (AudioMixer* mixer = GetRef<AudioMixer>(self))
        mixer->SetOutputAudioMixerGroup(NativeObjectOf<AudioMixerGroup>(group));
}

// The wrappers of objects by instance identifier, in list order, as an
// array of the engine class `className`.
MonoArray* WrapperArrayOf(const dynamic_array<int32_t>& instanceIDs, const char* className)
{
    std::vector<MonoObject*> wrappers;
    wrappers.reserve(instanceIDs.size());
    // Each identifier gives one element, so positions carry over: identifiers {12, 40} give the
    // wrapper of 12 at index 0 and that of 40 at index 1.
    for (int32_t instanceID : instanceIDs)
        wrappers.push_back(Scripting::ScriptingWrapperForInstanceID(instanceID));
    // The element class comes from the name and not from the elements, so an empty list still
    // gives an array of the right type.
    return Scripting::NewObjectArray(wrappers.data(), wrappers.size(), Scripting::FindEngineClass(className));
}

MonoArray* AudioMixer_FindMatchingGroups(MonoObject* self, MonoString* subPath)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    // A missing mixer answers null, whereas a search that matches nothing goes on to
    // WrapperArrayOf with an empty list. The two results are different for a script.
    if (mixer == nullptr)
        return nullptr;
    Bindings::StringArgument text(subPath);
    dynamic_array<int32_t> groups;
    mixer->FindMatchingGroups(text.c_str(), groups);
    return WrapperArrayOf(groups, "AudioMixerGroup");
}

// Every snapshot is checked (null, then of another mixer) before the
// weights' count.
void AudioMixer_TransitionToSnapshots(MonoObject* self, MonoArray* snapshots, MonoArray* weights, float timeToReach)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    if (mixer == nullptr)
        return;
    // A null array counts as length 0. Null snapshots together with null weights therefore pass
    // every check, and the mixer is called with a count of 0.
    const uintptr_t count = snapshots != nullptr ? Scripting::GetArrayLength(snapshots) : 0;
    // The list gets its full length at once, so the loop can assign by index and the mixer later
    // receives one contiguous block.
    std::vector<PPtr<AudioMixerSnapshot>> references(count);
    for (uintptr_t i = 0; i < count; ++i)
    {
        MonoObject* element = Scripting::GetArrayElementObject(snapshots, i);
        const AudioMixerSnapshot* snapshot = NativeObjectOf<AudioMixerSnapshot>(element);
        // This must come before the mixer comparison, which reads the snapshot's fields. One bad
        // element ends the call with the mixer untouched, even if earlier elements were good,
        // because the transition starts only after the loop and the weight check.
        if (snapshot == nullptr)
        {
            Scripting::RaiseArgumentException(
                "null Snapshot passed to AudioMixer.TransitionToSnapshots of AudioMixer '%s'", mixer->GetName());
            return;
        }
        // Ownership is compared by instance identifier, so the snapshot's mixer reference needn't
        // be resolved for the test.
        if (snapshot->m_AudioMixer.GetInstanceID() != mixer->GetInstanceID())
        {
            Scripting::RaiseArgumentException(
                "Snapshot '%s' passed to AudioMixer.TransitionToSnapshots is not a snapshot from AudioMixer '%s'",
                snapshot->GetName(), mixer->GetName());
            return;
        }
        references[i] = PPtr<AudioMixerSnapshot>(snapshot);
    }
    const uintptr_t weightCount = weights != nullptr ? Scripting::GetArrayLength(weights) : 0;
    // Three snapshots with two weights, or with a null weights array, end here. Past this point
    // both arrays have `count` elements, which the pointer below relies on.
    if (weightCount != count)
    {
        Scripting::RaiseArgumentException("Number of items in name and weight lists don't match!");
        return;
    }
    // Element 0 exists only when count is above zero, and then the equal lengths also prove that
    // `weights` isn't null. With no elements the mixer gets a null pointer and a zero count.
    const float* values =
        count != 0 ? reinterpret_cast<const float*>(Scripting::GetArrayElementPtr(weights, 0, sizeof(float))) : nullptr;
    // `references` is destroyed when this function returns, so the pointer passed here is good
    // only during the call.
    mixer->TransitionToSnapshots(references.data(), values, uint32_t(count), timeToReach);
}

int32_t AudioMixer_get_updateMode(MonoObject* self)
{
    const AudioMixer* mixer = GetRef<AudioMixer>(self);
    return mixer != nullptr ? mixer->m_UpdateMode : 0;
}

// The mode goes straight into the field that the getter reads, with no setter in between, so the
// next read gives back the same number.
void AudioMixer_set_updateMode(MonoObject* self, int32_t mode)
{
    if (AudioMixer* mixer = GetRef<AudioMixer>(self))
        mixer->m_UpdateMode = mode;
}

MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self)
{
    AudioMixerGroup* group = GetRef<AudioMixerGroup>(self);
    // The group answers with a mixer pointer through its own method. The snapshot's version below
    // resolves a stored reference instead.
    return group != nullptr ? Scripting::ScriptingWrapperFor(group->GetAudioMixer()) : nullptr;
}

MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self)
{
    AudioMixerSnapshot* snapshot = GetRef<AudioMixerSnapshot>(self);
    return snapshot != nullptr ? Scripting::ScriptingWrapperFor(snapshot->m_AudioMixer.Resolve()) : nullptr;
}

// A snapshot whose mixer does not resolve has nothing to act on: nothing
// happens and nothing is said.
void AudioMixerSnapshot_TransitionTo(MonoObject* self, float duration)
{
    AudioMixerSnapshot* snapshot = GetRef<AudioMixerSnapshot>(self);
    if (snapshot == nullptr)
        return;
    if (AudioMixer* mixer = snapshot->m_AudioMixer.Resolve())
        mixer->TransitionToSnapshot(snapshot, duration);
}

// Names and functions are paired by position, and a null closes each list. A new call must be
// added at the same index in both arrays, ahead of the null, or a script method would reach the
// wrong function.
const char* const kMixerNames[] = {
    "OrvexEngine.Audio.AudioMixer::get_outputAudioMixerGroup",
    "OrvexEngine.Audio.AudioMixer::set_outputAudioMixerGroup",
    "OrvexEngine.Audio.AudioMixer::FindMatchingGroups",
    "OrvexEngine.Audio.AudioMixer::FindSnapshot",
    "OrvexEngine.Audio.AudioMixer::TransitionToSnapshots",
    "OrvexEngine.Audio.AudioMixer::get_updateMode",
    "OrvexEngine.Audio.AudioMixer::set_updateMode",
    "OrvexEngine.Audio.AudioMixer::SetFloat",
    "OrvexEngine.Audio.AudioMixer::ClearFloat",
    "OrvexEngine.Audio.AudioMixer::GetFloat",
    nullptr,
};
const void* const kMixerFunctions[] = {
    BindingFunction(&AudioMixer_get_outputAudioMixerGroup),
    BindingFunction(&AudioMixer_set_outputAudioMixerGroup),
    BindingFunction(&AudioMixer_FindMatchingGroups),
    BindingFunction(&AudioMixer_FindSnapshot),
    BindingFunction(&AudioMixer_TransitionToSnapshots),
    BindingFunction(&AudioMixer_get_updateMode),
    BindingFunction(&AudioMixer_set_updateMode),
    BindingFunction(&AudioMixer_SetFloat),
    BindingFunction(&AudioMixer_ClearFloat),
    BindingFunction(&AudioMixer_GetFloat),
    nullptr,
};
// Both arrays hold pointers of equal size, so equal byte sizes mean equal lengths: ten calls and
// the closing null, eleven entries on each side. A missing entry stops the build, but two swapped
// entries do not, so the order has to be checked by eye.
static_assert(sizeof(kMixerNames) == sizeof(kMixerFunctions), "one function for each name");

// The size check above covers the mixer's pair only. Here and in the group's pair, length and
// order are both kept by hand.
const char* const kSnapshotNames[] = {
    "OrvexEngine.Audio.AudioMixerSnapshot::get_audioMixer",
    "OrvexEngine.Audio.AudioMixerSnapshot::TransitionTo",
    nullptr,
};
const void* const kSnapshotFunctions[] = {
    BindingFunction(&AudioMixerSnapshot_get_audioMixer),
    BindingFunction(&AudioMixerSnapshot_TransitionTo),
    nullptr,
};

const char* const kGroupNames[] = {"OrvexEngine.Audio.AudioMixerGroup::get_audioMixer", nullptr};
const void* const kGroupFunctions[] = {BindingFunction(&AudioMixerGroup_get_audioMixer), nullptr};
} // namespace

// The arrays have static storage, so the pointers in the returned table stay good for the whole
// run. The same holds for the two functions below.
InternalCallTable GetAudioMixerCalls()
{
    return InternalCallTable{kMixerNames, kMixerFunctions};
}

InternalCallTable GetAudioMixerSnapshotCalls()
{
    return InternalCallTable{kSnapshotNames, kSnapshotFunctions};
}

InternalCallTable GetAudioMixerGroupCalls()
{
    return InternalCallTable{kGroupNames, kGroupFunctions};
}
