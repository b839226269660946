// The internal calls of OrvexEngine.AudioSource (registered with the audio
// module's calls): play with a start value, one-shots, stop (one-shots too),
// pause, the playing state, the position in seconds and samples, the clip,
// the settings that reach the channels and the output mixer group. Calls on
// a wrapper without a native component do nothing and answer zero. Main
// thread.

#include "Bindings/AudioBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingClasses.h"

namespace
{
using Bindings::GetRef;
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::RegisterBindings;

// The method is a template argument and not a runtime one, so each use is an ordinary function
// with its own address that can go into the binding table. Action<&AudioSource::Pause>, for
// example, calls Pause() on the native source.
template<void (AudioSource::*Call)()>
void Action(MonoObject* self)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        (source->*Call)();
}

// Getters made from this template read the component's field directly. Properties that the
// component has to compute, such as the time, have their own functions below.
template<float AudioSource::*Field>
float GetFloat(MonoObject* self)
{
    const AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? source->*Field : 0.0f;
}

// The null test must stand first, since the field is read through the same pointer. A missing
// source reads as false.
template<bool AudioSource::*Field>
bool GetBool(MonoObject* self)
{
    const AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr && source->*Field;
}

// Writes go through the component's setter and not into the field, so the setter's own work is
// done too. T has to be the setter's exact parameter type, as in Set<float,
// &AudioSource::SetVolume>, or the instantiation does not compile.
template<class T, void (AudioSource::*Setter)(T)>
void Set(MonoObject* self, T value)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        (source->*Setter)(value);
}

void AudioSource_Play(MonoObject* self, double startValue)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->Play(startValue);
}

void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    AudioSource* source = GetRef<AudioSource>(self);
    AudioClip* native = NativeObjectOf<AudioClip>(clip);
    // The clip is passed by reference, so it must be known to exist before it is dereferenced. A
    // missing clip drops the request without any message.
    if (source != nullptr && native != nullptr)
        source->PlayOneShot(*native, volumeScale);
}

// Stop takes an argument, so it doesn't fit the Action template, which accepts only methods
// without parameters.
void AudioSource_Stop(MonoObject* self)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->Stop(true);
}

bool AudioSource_get_isPlaying(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr && source->IsPlaying();
}

float AudioSource_get_time(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? source->GetTime() : 0.0f;
}

// The script's property is a signed 32-bit number, so the component's position is cast to that
// type on the way out.
int32_t AudioSource_get_timeSamples(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? static_cast<int32_t>(source->GetTimeSamples()) : 0;
}

// The sign is tested before the cast because a negative number would wrap: -5 would turn into
// 4294967291, a position far past the start. With the test, -5 and 0 both become 0, and 4800 stays
// 4800.
void AudioSource_set_timeSamples(MonoObject* self, int32_t samples)
{
    // A negative position starts at the beginning.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->SetTimeSamples(samples > 0 ? static_cast<uint32_t>(samples) : 0u);
}

MonoObject* AudioSource_get_clip(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    // The cast turns the stored field into a plain clip pointer, which is what the wrapper lookup
    // is given.
    return source != nullptr ? Scripting::ScriptingWrapperFor(static_cast<AudioClip*>(source->m_AudioClip)) : nullptr;
}

// Unlike in PlayOneShot, a null clip is passed on here, so a script can set the clip to null.
void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->SetAudioClip(NativeObjectOf<AudioClip>(clip));
}
MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? Scripting::ScriptingWrapperFor(source->m_OutputAudioMixerGroup.Resolve()) : nullptr;
}

void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
    {
        // The field is assigned first because ApplyOutputRouting takes no argument and can learn
        // of the new group only from the source. In the reverse order it would still see the
        // previous group.
        source->m_OutputAudioMixerGroup = NativeObjectOf<AudioMixerGroup>(group);
        source->ApplyOutputRouting();
    }
}
} // namespace

void RegisterAudioSourceBindings()
{
    // Each entry pairs a bare method name with its function, and the class name is given once in
    // the call below. The names must match the script methods exactly. Pairs of get and set
    // entries are independent, and a read-only property such as isPlaying simply has no set entry.
    const BindingEntry entries[] = {
        {"INTERNAL_Play", BindingFunction(&AudioSource_Play)},
        {"PlayOneShot", BindingFunction(&AudioSource_PlayOneShot)},
        {"Stop", BindingFunction(&AudioSource_Stop)},
        {"Pause", BindingFunction(&Action<&AudioSource::Pause>)},
        {"UnPause", BindingFunction(&Action<&AudioSource::UnPause>)},
        {"get_isPlaying", BindingFunction(&AudioSource_get_isPlaying)},
        {"get_time", BindingFunction(&AudioSource_get_time)},
        {"set_time", BindingFunction(&Set<float, &AudioSource::SetTime>)},
        {"get_timeSamples", BindingFunction(&AudioSource_get_timeSamples)},
        {"set_timeSamples", BindingFunction(&AudioSource_set_timeSamples)},
        {"get_clip", BindingFunction(&AudioSource_get_clip)},
        {"set_clip", BindingFunction(&AudioSource_set_clip)},
        {"get_volume", BindingFunction(&GetFloat<&AudioSource::m_Volume>)},
        {"set_volume", BindingFunction(&Set<float, &AudioSource::SetVolume>)},
        {"get_pitch", BindingFunction(&GetFloat<&AudioSource::m_Pitch>)},
        {"set_pitch", BindingFunction(&Set<float, &AudioSource::SetPitch>)},
        {"get_loop", BindingFunction(&GetBool<&AudioSource::m_Loop>)},
        {"set_loop", BindingFunction(&Set<bool, &AudioSource::SetLoop>)},
        {"get_mute", BindingFunction(&GetBool<&AudioSource::m_Mute>)},
        {"set_mute", BindingFunction(&Set<bool, &AudioSource::SetMute>)},
        {"get_outputAudioMixerGroup", BindingFunction(&AudioSource_get_outputAudioMixerGroup)},
        {"set_outputAudioMixerGroup", BindingFunction(&AudioSource_set_outputAudioMixerGroup)},
    };
    RegisterBindings("OrvexEngine.AudioSource", entries);
}
