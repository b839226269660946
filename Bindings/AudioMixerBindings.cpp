// The internal calls of OrvexEngine.AudioMixer, AudioMixerGroup and
// AudioMixerSnapshot (registered with the audio module's calls): exposed
// values by name, snapshots by name and their transitions, the mixer's
// output group, and a group's and a snapshot's mixer. Calls on a wrapper
// without a native object do nothing and answer zero. Main thread.

#include "Bindings/AudioBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

bool AudioMixer_SetFloat(MonoObject* self, MonoString* name, float value)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    Bindings::StringArgument text(name);
    return mixer != nullptr && mixer->SetFloat(text.c_str(), value);
}

bool AudioMixer_ClearFloat(MonoObject* self, MonoString* name)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    Bindings::StringArgument text(name);
    return mixer != nullptr && mixer->ClearFloat(text.c_str());
}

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
    return mixer != nullptr ? Scripting::ScriptingWrapperFor(mixer->FindSnapshot(text.c_str()).Resolve()) : nullptr;
}

MonoObject* AudioMixer_get_outputAudioMixerGroup(MonoObject* self)
{
    AudioMixer* mixer = GetRef<AudioMixer>(self);
    return mixer != nullptr ? Scripting::ScriptingWrapperFor(mixer->m_OutputGroup.Resolve()) : nullptr;
}

void AudioMixer_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    if (AudioMixer* mixer = GetRef<AudioMixer>(self))
        mixer->SetOutputAudioMixerGroup(NativeObjectOf<AudioMixerGroup>(group));
}

MonoObject* AudioMixerGroup_get_audioMixer(MonoObject* self)
{
    AudioMixerGroup* group = GetRef<AudioMixerGroup>(self);
    return group != nullptr ? Scripting::ScriptingWrapperFor(group->GetAudioMixer()) : nullptr;
}

MonoObject* AudioMixerSnapshot_get_audioMixer(MonoObject* self)
{
    AudioMixerSnapshot* snapshot = GetRef<AudioMixerSnapshot>(self);
    return snapshot != nullptr ? Scripting::ScriptingWrapperFor(snapshot->m_AudioMixer.Resolve()) : nullptr;
}

void AudioMixerSnapshot_TransitionTo(MonoObject* self, float duration)
{
    AudioMixerSnapshot* snapshot = GetRef<AudioMixerSnapshot>(self);
    if (snapshot == nullptr)
        return;
    if (AudioMixer* mixer = snapshot->m_AudioMixer.Resolve())
        mixer->TransitionToSnapshot(snapshot, duration);
}
} // namespace

void RegisterAudioMixerBindings()
{
    const BindingEntry mixer[] = {
        {"SetFloat", BindingFunction(&AudioMixer_SetFloat)},
        {"ClearFloat", BindingFunction(&AudioMixer_ClearFloat)},
        {"GetFloat", BindingFunction(&AudioMixer_GetFloat)},
        {"FindSnapshot", BindingFunction(&AudioMixer_FindSnapshot)},
        {"get_outputAudioMixerGroup", BindingFunction(&AudioMixer_get_outputAudioMixerGroup)},
        {"set_outputAudioMixerGroup", BindingFunction(&AudioMixer_set_outputAudioMixerGroup)},
    };
    RegisterBindings("OrvexEngine.AudioMixer", mixer);
    const BindingEntry group[] = {{"get_audioMixer", BindingFunction(&AudioMixerGroup_get_audioMixer)}};
    RegisterBindings("OrvexEngine.AudioMixerGroup", group);
    const BindingEntry snapshot[] = {
        {"get_audioMixer", BindingFunction(&AudioMixerSnapshot_get_audioMixer)},
        {"TransitionTo", BindingFunction(&AudioMixerSnapshot_TransitionTo)},
    };
    RegisterBindings("OrvexEngine.AudioMixerSnapshot", snapshot);
}
