// The component rows of the audio module's table: the internal calls of
// OrvexEngine.AudioSource, AudioReverbZone and the built-in filters
// (AudioLowPassFilter, AudioHighPassFilter, AudioDistortionFilter,
// AudioEchoFilter, AudioChorusFilter, AudioReverbFilter), which
// AudioBindings.cpp places between the listener's rows and the
// microphone's. Every call is an instance call: a null wrapper or one
// without a native component raises NullReferenceException and does nothing
// else. Most calls read a stored value or hand the value to the
// component's setter, which clamps it and applies it to the channels or the
// kit unit; the filters' setters store the value unchanged and push it with
// the filter's update. Main thread.

#include <cmath>
#include <cstring>
#include <limits>

#include "Bindings/AudioBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioFilter.h"
#include "Runtime/Audio/AudioMixer.h"
#include "Runtime/Audio/AudioReverb.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Core/Log/LogMessage.h"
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

// ---- shapes shared by many rows ----------------------------------------------------------

template<class C, class T, T C::*Field>
T GetField(MonoObject* self)
{
    // Reads the member straight from the native component, with no setter or conversion between. T
    // has to be the member's exact declared type, since a pointer to member of another type does
    // not compile. Rows whose value must be computed, such as the curve-backed ones, have
    // functions of their own.
    const C* component = GetRef<C>(self);
    // T() is the zero of the row's type: 0.0f, 0 or false. It gives the call something to return
    // when GetRef found no component.
    return component != nullptr ? component->*Field : T();
}

// Binds a one-argument setter as a free function. The setter is a template argument, so each row
// gets its own plain function and no object has to carry the member pointer. The setter must
// return void and take exactly T; the boolean setters go through SetFlag because their script
// argument is a byte.
template<class C, class T, void (C::*Setter)(T)>
void SetWith(MonoObject* self, T value)
{
    // The value is passed on untested, so whatever range rules apply are the setter's. A row that
    // must filter its input first needs its own function, as the pitch setter has.
    if (C* component = GetRef<C>(self))
        (component->*Setter)(value);
}

// A script's boolean is a byte; any value but 0 is true.
template<class C, void (C::*Setter)(bool)>
void SetFlag(MonoObject* self, uint8_t value)
{
    // Comparing with 0 makes a true bool out of any non-zero byte: 1, 2 and 255 all arrive as
    // true. Declaring the parameter as bool would leave a byte such as 2 without a valid C++
    // value.
    if (C* component = GetRef<C>(self))
        (component->*Setter)(value != 0);
}

// For member calls without arguments or result; the tables use it for Pause and UnPause. Stop
// takes an argument and so has its own wrapper.
template<class C, void (C::*Call)()>
void Act(MonoObject* self)
{
    // The call is skipped when GetRef gives null, which leaves the raised exception as the row's
    // sole effect.
    if (C* component = GetRef<C>(self))
        (component->*Call)();
}

// A filter's float stored as given, then pushed to its unit.
template<class C, float C::*Field>
void StoreAndUpdate(MonoObject* self, float value)
{
    // One reference serves both steps: if there is no component, neither the store nor the update
    // happens.
    if (C* filter = GetRef<C>(self))
    {
        // The store has to come first. Update takes no argument, so the new value can reach it
        // solely through the filter's own fields.
        filter->*Field = value;
        filter->Update();
    }
}

// A zone's property stored, every property clamped, the kit reverb updated.
template<class T, T AudioReverbZone::*Field>
void StoreZoneProperty(MonoObject* self, T value)
{
    // T is int32_t for the level properties, such as m_Room, and float for the times, ratios and
    // frequencies. The distances and the preset do not come through here; they use the zone's own
    // setters through SetWith.
    if (AudioReverbZone* zone = GetRef<AudioReverbZone>(self))
    {
        // The raw value sits in the field just until the next statement. Because the clamping
        // works on the stored fields, the matching getter later returns the corrected value and
        // not necessarily the one the script passed.
        zone->*Field = value;
        // This must stand between the store and the update. Swapped with UpdateReverb, the reverb
        // would be updated while the field still held the unclamped value.
        zone->ValidateProperties();
        zone->UpdateReverb();
    }
}

// Gives the single number a script sees for a source property that is kept as a curve. With
// several keys the value of the first one stands for the whole curve, so the result is not an
// average or the value at the listener's current distance.
float FirstKeyValue(const AnimationCurve& curve)
{
    // The count is tested before GetKey(0), which needs a key to exist. A curve without keys reads
    // as 0.
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}

// Gives the array's own element storage, so native code that fills it writes directly into the
// script's array and nothing has to be copied back.
float* FloatElements(MonoArray* array)
{
    // The caller must have excluded a null array before this point; SamplesOf does so by raising
    // an exception and returning early.
    const uint64_t length = Scripting::GetArrayLength(array);
    // The helper hands out a pointer to const, and the cast drops that because the two data calls
    // use the buffer as their output. The element size passed is that of float, so the array must
    // be a float array.
    return static_cast<float*>(const_cast<void*>(Bindings::ValueArrayElements(array, length, sizeof(float))));
}

// A managed AnimationCurve that owns `curve` (null gives null).
MonoObject* NewManagedCurve(AnimationCurve* curve)
{
    // Ownership of the curve passes to this function on entry. Callers must neither delete nor use
    // it afterwards, whether they get an object back or null.
    if (curve == nullptr)
        return nullptr;
    // The managed class is looked up by name on each call, and the object is created before it is
    // tied to the curve.
    MonoObject* managed = Scripting::NewObject(Scripting::FindEngineClass("AnimationCurve"));
    if (managed == nullptr)
    {
        // No managed object exists to take the curve over, so it is freed here or it would leak.
        // The label has to be the one it was allocated with, which is why both callers allocate
        // under kMemMono.
        ORVEX_DELETE(curve, kMemMono);
        return nullptr;
    }
    // From here on the managed object holds the pointer. Until this store it has no native curve
    // behind it, so it must not reach script code earlier.
    Scripting::SetCachedNativePointer(managed, curve);
    return managed;
}

// The native curve of a managed one with at least one key; null otherwise.
const AnimationCurve* CurveWithKeys(MonoObject* curve)
{
    // The null test comes before GetNativePointer, so a null argument is turned into a null result
    // here. The native curve stays the property of the managed object; callers pass it on by
    // reference during the call and keep no pointer.
    const AnimationCurve* native =
        curve != nullptr ? static_cast<const AnimationCurve*>(Bindings::GetNativePointer(curve)) : nullptr;
    // Null argument, missing native curve and empty curve all end in the same null, so the callers
    // report them with one message. A non-null result guarantees that GetKey(0) is valid.
    return native != nullptr && native->GetKeyCount() > 0 ? native : nullptr;
}

// ---- AudioSource -------------------------------------------------------------------------

void AudioSource_set_pitch(MonoObject* self, float pitch)
{
    // The source is fetched before the pitch is examined, because the warning below needs its
    // instance ID.
    AudioSource* source = GetRef<AudioSource>(self);
    if (source == nullptr)
        return;
    // The float is examined as an integer: bit 31 is the sign, the next 8 bits the exponent and
    // the low 23 the mantissa. 1.0f is 0x3F800000 and passes, while 0x7F800000 (infinity) and
    // 0x7FC00000 (a NaN) are caught. The sign bit is outside the mask, so negative infinity,
    // 0xFF800000, is caught too.
    uint32_t bits = 0;
    // Copying the bytes is the well-defined way to read a float's bits; reading through a cast
    // pointer would break the aliasing rules.
    std::memcpy(&bits, &pitch, sizeof(bits));
    // All exponent bits set: an infinity or a NaN.
    if ((bits & 0x7F800000u) == 0x7F800000u)
    {
        // With the exponent all ones, a zero mantissa means infinity and any other mantissa a NaN,
        // which selects the text.
        ORVEX_REPORT_TEXT(kLogModeWarning, source->GetInstanceID(),
                          (bits & 0x007FFFFFu) == 0 ? "Attempt to set pitch to infinite value from script ignored!"
                                                    : "Attempt to set pitch to NaN value from script ignored!");
        // Leaving here keeps the pitch the source already had; the bad value reaches neither the
        // field nor the setter.
        return;
    }
    // Any finite value gets this far, zero and negative ones included.
    source->SetPitch(pitch);
}

// Asks the source for its position at the time of the call instead of reading a stored member, so
// GetField does not fit this row.
float AudioSource_get_time(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? source->GetTime() : 0.0f;
}

int32_t AudioSource_get_timeSamples(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    // The native position is unsigned while the script property is a signed int, hence the cast.
    return source != nullptr ? static_cast<int32_t>(source->GetTimeSamples()) : 0;
}

// A negative position starts at the beginning.
void AudioSource_set_timeSamples(MonoObject* self, int32_t samples)
{
    // The sign is tested before the cast. Converted directly, -1 would become 4294967295, a
    // position near the end of the unsigned range; here it becomes 0.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->SetTimeSamples(samples > 0 ? static_cast<uint32_t>(samples) : 0u);
}

MonoObject* AudioSource_get_clip(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    // The member is a reference that has to be resolved to a native object first; the script then
    // gets the wrapper that belongs to that object.
    return source != nullptr ? Scripting::ScriptingWrapperFor(source->m_AudioClip.Resolve()) : nullptr;
}

void AudioSource_set_clip(MonoObject* self, MonoObject* clip)
{
    // The source goes through GetRef, as self must be a live component, but the clip goes through
    // NativeObjectOf, whose result may be null. That null is handed on to SetAudioClip without a
    // test here.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->SetAudioClip(NativeObjectOf<AudioClip>(clip));
}

// Works like the clip getter: resolve the stored reference, then hand out the wrapper of the group
// found.
MonoObject* AudioSource_get_outputAudioMixerGroup(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? Scripting::ScriptingWrapperFor(source->m_OutputAudioMixerGroup.Resolve()) : nullptr;
}

void AudioSource_set_outputAudioMixerGroup(MonoObject* self, MonoObject* group)
{
    // As with the clip, the group is an argument and not the instance, so a missing one is passed
    // to the source's setter and not rejected here.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->SetOutputAudioMixerGroup(NativeObjectOf<AudioMixerGroup>(group));
}

// The delay counts samples at 44,100 Hz; a negative start value is that many
// seconds from now.
void AudioSource_Play(MonoObject* self, uint64_t delay)
{
    AudioSource* source = GetRef<AudioSource>(self);
    if (source == nullptr)
        return;
    // The warning does not stop the call: a non-zero delay is still honoured below.
    if (delay != 0)
        ORVEX_REPORT_TEXT(kLogModeWarning, source->GetInstanceID(),
                          "Delayed playback via the optional argument of Play is deprecated. Use PlayDelayed instead!");
    // The sign selects the meaning of the start value, so the delay is negated: 22050 samples
    // become -0.5, half a second from now. A positive result would be taken as an absolute DSP
    // time. The conversion uses 44,100 whatever the clip's own rate is.
    source->Play(delay != 0 ? -(static_cast<double>(delay) / 44100.0) : 0.0);
}

void AudioSource_PlayDelayed(MonoObject* self, float delay)
{
    // Takes seconds and uses the same negative convention: 1.5 becomes -1.5. Zero, a negative
    // delay and a NaN all fail the comparison and start with 0.0; without that test a negative
    // delay would be negated into a positive number and read as a DSP time.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->Play(delay > 0.0f ? -static_cast<double>(delay) : 0.0);
}

// A positive start value is an absolute DSP time.
void AudioSource_PlayScheduled(MonoObject* self, double time)
{
    // Zero and negative times become 0.0. Passed through unchanged, -2.0 would be read as a delay
    // of two seconds instead of a point in time.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->Play(time > 0.0 ? time : 0.0);
}

void AudioSource_Stop(MonoObject* self)
{
    // Act cannot serve this row because Stop takes an argument, which scripts have no say in: it
    // is fixed to true here.
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->Stop(true);
}

bool AudioSource_get_isPlaying(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    // The left operand guards the right one: without a source, IsPlaying is not called and the
    // answer is false.
    return source != nullptr && source->IsPlaying();
}

// A state worked out by the source, read through a method and not from a field; false when there
// is no source.
bool AudioSource_get_isVirtual(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr && source->IsVirtual();
}

// A missing clip is tested first: nothing happens, whatever the source.
void AudioSource_PlayOneShot(MonoObject* self, MonoObject* clip, float volumeScale)
{
    // NativeObjectOf yields null for a missing clip without ending the call, so the test below is
    // needed: PlayOneShot takes the clip by reference and a null pointer must not be dereferenced.
    // Because of this order a call with no clip returns before GetRef has looked at self.
    AudioClip* native = NativeObjectOf<AudioClip>(clip);
    if (native == nullptr)
        return;
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->PlayOneShot(*native, volumeScale);
}

float AudioSource_get_spatialBlend(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    // The blend is kept as a curve, so a source with a custom multi-key curve reports just the
    // first key's value.
    return source != nullptr ? FirstKeyValue(source->GetSpatialBlendCurve()) : 0.0f;
}

// Same scheme as the spatial blend: the property is a curve and its first key stands for it.
float AudioSource_get_reverbZoneMix(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr ? FirstKeyValue(source->GetReverbZoneMixCurve()) : 0.0f;
}

float AudioSource_get_spread(MonoObject* self)
{
    AudioSource* source = GetRef<AudioSource>(self);
    // The curve holds the spread as a fraction of a full circle and scripts see degrees: a first
    // key of 0.25 reads as 90, and 1 reads as 360.
    return source != nullptr ? FirstKeyValue(source->GetSpreadCurve()) * 360.0f : 0.0f;
}

// Checks in a fixed order: the source, then the curve, then the type. When both arguments are bad,
// the curve's message is the one logged. Each failure leaves the source's curves as they were.
void AudioSource_SetCustomCurve(MonoObject* self, int32_t type, MonoObject* curve)
{
    AudioSource* source = GetRef<AudioSource>(self);
    if (source == nullptr)
        return;
    const AnimationCurve* native = CurveWithKeys(curve);
    if (native == nullptr)
    {
        // Logged as an error against the source's instance, not raised as an exception, so the
        // calling script carries on.
        ORVEX_REPORT_TEXT(kLogModeError, source->GetInstanceID(),
                          "AudioSource.SetCustomCurve must be passed an AnimationCurve with at least 1 element.");
        return;
    }
    // Here GetCurveOfType serves as the test for a valid type: null means that no curve belongs to
    // the number. The type comes from the script as a plain integer, so it has to be checked
    // before it is used.
    if (source->GetCurveOfType(type) == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, source->GetInstanceID(),
                          "Unknown AudioSourceCurveType passed to AudioSource.SetCustomCurve.");
        return;
    }
    // Both arguments are known to be good by now. The curve goes by reference and its managed
    // object stays its owner.
    source->SetCustomCurve(type, *native);
}

MonoObject* AudioSource_GetCustomCurve(MonoObject* self, int32_t type)
{
    AudioSource* source = GetRef<AudioSource>(self);
    if (source == nullptr)
        return nullptr;
    // The type is checked first so that an unknown one gives a logged error and null, and the
    // curve request below is made with a known type.
    if (source->GetCurveOfType(type) == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, source->GetInstanceID(),
                          "Unknown AudioSourceCurveType passed to AudioSource.GetCustomCurve.");
        return nullptr;
    }
    // The label matters: the curve is requested under kMemMono because NewManagedCurve takes it
    // over and frees it under that label if no managed object can be made.
    return NewManagedCurve(source->GetCustomCurve(type, kMemMono));
}

// The samples array of the data helpers; null (raised) for none.
float* SamplesOf(MonoArray* samples, int32_t& count)
{
    // On this path count is left untouched, so callers set it to 0 beforehand and test the
    // returned pointer before using either value.
    if (samples == nullptr)
    {
        // Raising only records the exception for the script, so the native function must still
        // return. The text is the parameter name the script will see.
        Scripting::RaiseArgumentNullException("samples");
        return nullptr;
    }
    // The array length is 64-bit and the audio calls take an int. The minimum is applied before
    // the cast, so a longer array is cut to 2147483647 elements and cannot turn into a negative
    // count.
    count = static_cast<int32_t>(std::min<uint64_t>(Scripting::GetArrayLength(samples), INT32_MAX));
    return FloatElements(samples);
}

void AudioSource_GetOutputDataHelper(MonoObject* self, MonoArray* samples, int32_t channel)
{
    AudioSource* source = GetRef<AudioSource>(self);
    int32_t count = 0;
    // SamplesOf runs just when a source was found. A call with neither source nor array therefore
    // raises the exception for the source alone and not a second one for the array.
    float* data = source != nullptr ? SamplesOf(samples, count) : nullptr;
    // A null here means that there was no source or no usable array; in both cases the audio call
    // is skipped.
    if (data != nullptr)
        source->GetOutputData(data, count, channel);
}

// Follows the same steps as the output data call: source first, then the array, then the fill in
// place.
void AudioSource_GetSpectrumDataHelper(MonoObject* self, MonoArray* samples, int32_t channel, int32_t window)
{
    AudioSource* source = GetRef<AudioSource>(self);
    int32_t count = 0;
    float* data = source != nullptr ? SamplesOf(samples, count) : nullptr;
    // The script's integer becomes the FMOD window of the same number, so the managed enumeration
    // has to keep FMOD's numbering.
    if (data != nullptr)
        source->GetSpectrumData(data, count, channel, FMOD::FFTWindow(window));
}

// The calls of settings that no longer exist: each logs its text, the
// getters answer 0.
template<const char* Text>
float Unsupported_get(MonoObject* self)
{
    // Text is a template argument, so each message produces a separate function with the plain
    // getter signature the table needs. Logging needs the source's ID, so without a source no
    // message is written.
    if (AudioSource* source = GetRef<AudioSource>(self))
        ORVEX_REPORT_TEXT(kLogModeError, source->GetInstanceID(), Text);
    // Reached with and without a source, which gives the script a defined number in both cases.
    return 0.0f;
}

// The value is left unnamed because it is discarded: after the message nothing in the source has
// changed.
template<const char* Text>
void Unsupported_set(MonoObject* self, float)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        ORVEX_REPORT_TEXT(kLogModeError, source->GetInstanceID(), Text);
}

// The texts are named arrays because a string literal cannot be a template argument. Each one
// serves a getter and setter pair in the function table.
constexpr char kMinVolumeText[] = "minVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr char kMaxVolumeText[] = "maxVolume is not supported anymore. Use min-, maxDistance and rolloffMode instead.";
constexpr char kRolloffFactorText[] =
    "rolloffFactor is not supported anymore. Use min-, maxDistance and rolloffMode instead.";

// The result is false both when there is no source and when the source itself refuses the index or
// value.
bool AudioSource_SetSpatializerFloat(MonoObject* self, int32_t index, float value)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr && source->SetSpatializerFloat(index, value);
}

// The number comes back through the pointer and the return value tells whether the call succeeded.
// Without a source the right-hand side is not evaluated, so nothing is written to *value.
bool AudioSource_GetSpatializerFloat(MonoObject* self, int32_t index, float* value)
{
    AudioSource* source = GetRef<AudioSource>(self);
    return source != nullptr && source->GetSpatializerFloat(index, value);
}

// Stores the mode directly in the member that the GetField row reads; unlike the rolloff mode,
// which goes through a setter, nothing else happens at this point.
void AudioSource_set_velocityUpdateMode(MonoObject* self, int32_t mode)
{
    if (AudioSource* source = GetRef<AudioSource>(self))
        source->m_VelocityUpdateMode = mode;
}

// ---- filters -----------------------------------------------------------------------------

// The float at the same place in the high-pass, distortion, chorus and
// reverb filters: the first property of each.
float AudioFilter_GetFirstFloat(MonoObject* self)
{
    // Fetched as the base class because four rows share this function: the high-pass cutoff, the
    // distortion level, the chorus dry mix and the reverb dry level. Which row was called is not
    // known here, so the object's own type decides which member is read.
    AudioFilter* filter = GetRef<AudioFilter>(self);
    if (filter == nullptr)
        return 0.0f;
    // The type test is what makes the downcast valid; the same pair of steps follows for the other
    // three. Another filter that shares this getter needs its own branch, or it will read as 0.
    if (filter->IsDerivedFrom(AudioHighPassFilter::GetTypeStatic()))
        return static_cast<AudioHighPassFilter*>(filter)->m_CutoffFrequency;
    if (filter->IsDerivedFrom(AudioDistortionFilter::GetTypeStatic()))
        return static_cast<AudioDistortionFilter*>(filter)->m_DistortionLevel;
    if (filter->IsDerivedFrom(AudioChorusFilter::GetTypeStatic()))
        return static_cast<AudioChorusFilter*>(filter)->m_DryMix;
    if (filter->IsDerivedFrom(AudioReverbFilter::GetTypeStatic()))
        return static_cast<AudioReverbFilter*>(filter)->m_DryLevel;
    // Filters of other types end here, for example an echo or a low-pass, whose values have
    // separate getters.
    return 0.0f;
}

// "OrvexEngine.AudioChorusFilter::set_feedback": the chorus has no feedback.
void DoNothingWithFloat(MonoObject*, float) {}

float AudioChorusFilter_get_feedback(MonoObject* self)
{
    // The result is dropped on purpose: the call is made for its check of self, so a missing
    // component still raises its exception although the answer is the constant 0.
    GetRef<AudioChorusFilter>(self);
    return 0.0f;
}

// Milliseconds as an unsigned integer: truncated towards zero, saturating,
// NaN as 0.
void AudioEchoFilter_set_delay(MonoObject* self, float delay)
{
    // StoreAndUpdate does not fit this row because the member is an unsigned integer while the
    // script passes a float.
    AudioEchoFilter* filter = GetRef<AudioEchoFilter>(self);
    if (filter == nullptr)
        return;
    // Written as a negated comparison so that a NaN, for which every ordered comparison is false,
    // lands here together with zero and the negatives. The upper limit is 2 to the power 32, which
    // a float holds exactly, while 4294967295 has no float of its own. Both limits are needed
    // because converting an out-of-range float to an integer is undefined. Examples: -3 gives 0,
    // 500.9 gives 500 and 5e9 gives 4294967295.
    if (!(delay > 0.0f))
        filter->m_Delay = 0;
    else if (delay >= 4294967296.0f)
        filter->m_Delay = std::numeric_limits<uint32_t>::max();
    else
        filter->m_Delay = static_cast<uint32_t>(delay);
    // Runs for all three cases, after the delay has been stored, since Update takes its values
    // from the filter.
    filter->Update();
}

float AudioEchoFilter_get_delay(MonoObject* self)
{
    const AudioEchoFilter* filter = GetRef<AudioEchoFilter>(self);
    // Returns the stored whole number, so a delay set as 500.9 reads back as 500. A float holds
    // integers exactly up to 16777216; larger delays may come back rounded.
    return filter != nullptr ? static_cast<float>(filter->m_Delay) : 0.0f;
}

// From the first key's level of the custom cutoff curve.
float AudioLowPassFilter_get_cutoffFrequency(MonoObject* self)
{
    const AudioLowPassFilter* filter = GetRef<AudioLowPassFilter>(self);
    if (filter == nullptr)
        return 0.0f;
    // Taken by reference from the filter, so it is just read here; no copy is made for this
    // getter.
    const AnimationCurve& curve = filter->GetCustomCutoffCurve();
    // Without keys there is no level to convert, and the filter's plain cutoff frequency is the
    // answer. The test also protects GetKey(0) below.
    if (curve.GetKeyCount() == 0)
        return filter->GetCutoffFrequency();
    const float level = curve.GetKey(0).value;
    // Levels outside 0 to 1 are pinned to the ends of the range, so -0.2 reads as 10 and 1.3 as
    // 22000.
    if (level < 0.0f)
        return 10.0f;
    if (level > 1.0f)
        return 22000.0f;
    // Maps 0 to 1 linearly onto 10 to 22000, the width being 21990: level 0 gives 10, level 0.5
    // gives 11005 and level 1 gives 22000. The two limits returned above must be changed together
    // with these constants.
    return level * 21990.0f + 10.0f;
}

MonoObject* AudioLowPassFilter_get_customCutoffCurve(MonoObject* self)
{
    const AudioLowPassFilter* filter = GetRef<AudioLowPassFilter>(self);
    if (filter == nullptr)
        return nullptr;
    const AnimationCurve& curve = filter->GetCustomCutoffCurve();
    // A separate curve is needed because the managed object becomes the owner of what it is given;
    // with the filter's own curve there would be two owners. It also means that a script which
    // edits the returned curve has to assign it back to change the filter.
    AnimationCurve* copy = ORVEX_NEW(AnimationCurve, kMemMono);
    // The keys are carried over first, then the two modes that govern the curve before its first
    // and after its last key. Without those the copy could evaluate differently outside its keys.
    copy->Assign(curve.m_Curve.begin(), curve.m_Curve.end());
    copy->m_PreInfinity = curve.m_PreInfinity;
    copy->m_PostInfinity = curve.m_PostInfinity;
    // Hands over ownership of the copy, including the duty to free it if no managed object can be
    // created.
    return NewManagedCurve(copy);
}

void AudioLowPassFilter_set_customCutoffCurve(MonoObject* self, MonoObject* curve)
{
    AudioLowPassFilter* filter = GetRef<AudioLowPassFilter>(self);
    if (filter == nullptr)
        return;
    // Null, a curve without a native part and an empty curve are treated alike, so a script cannot
    // clear the custom curve by assigning one of these.
    const AnimationCurve* native = CurveWithKeys(curve);
    if (native == nullptr)
    {
        ORVEX_REPORT_TEXT(kLogModeError, filter->GetInstanceID(),
                          "AudioLowPassFilter.customCutoffCurve must be passed an AnimationCurve with at least 1 "
                          "element.");
        // The filter keeps its current curve after the error.
        return;
    }
    // The filter receives a reference; the managed curve still belongs to the script's object.
    filter->SetCustomCutoffCurve(*native);
}

// Class prefixes that the compiler joins with the literal following them: ORVEX_SOURCE "Play"
// becomes "OrvexEngine.AudioSource::Play". Mono looks internal calls up by this namespace, class
// and method form, so a prefix must match the managed class exactly.
#define ORVEX_SOURCE "OrvexEngine.AudioSource::"
#define ORVEX_ZONE "OrvexEngine.AudioReverbZone::"
#define ORVEX_LOWPASS "OrvexEngine.AudioLowPassFilter::"
#define ORVEX_HIGHPASS "OrvexEngine.AudioHighPassFilter::"
#define ORVEX_DISTORTION "OrvexEngine.AudioDistortionFilter::"
#define ORVEX_ECHO "OrvexEngine.AudioEchoFilter::"
#define ORVEX_CHORUS "OrvexEngine.AudioChorusFilter::"
#define ORVEX_REVERB "OrvexEngine.AudioReverbFilter::"

using S = AudioSource;
using Z = AudioReverbZone;
using RF = AudioReverbFilter;
using CF = AudioChorusFilter;

// The position in this array is the sole link to the function: entry i here belongs to entry i of
// kComponentFunctions. To add a call, insert the name and its function at the same index in both
// arrays and raise the count asserted below. The closing null marks the end of the table and must
// stay last.
const char* const kComponentNames[] = {
    ORVEX_SOURCE "get_volume",
    ORVEX_SOURCE "set_volume",
    ORVEX_SOURCE "get_pitch",
    ORVEX_SOURCE "set_pitch",
    ORVEX_SOURCE "get_time",
    ORVEX_SOURCE "set_time",
    ORVEX_SOURCE "get_timeSamples",
    ORVEX_SOURCE "set_timeSamples",
    ORVEX_SOURCE "get_clip",
    ORVEX_SOURCE "set_clip",
    ORVEX_SOURCE "get_outputAudioMixerGroup",
    ORVEX_SOURCE "set_outputAudioMixerGroup",
    ORVEX_SOURCE "Play",
    ORVEX_SOURCE "PlayDelayed",
    ORVEX_SOURCE "PlayScheduled",
    ORVEX_SOURCE "SetScheduledStartTime",
    ORVEX_SOURCE "SetScheduledEndTime",
    ORVEX_SOURCE "Stop",
    ORVEX_SOURCE "INTERNAL_CALL_Pause",
    ORVEX_SOURCE "INTERNAL_CALL_UnPause",
    ORVEX_SOURCE "get_isPlaying",
    ORVEX_SOURCE "get_isVirtual",
    ORVEX_SOURCE "PlayOneShot",
    ORVEX_SOURCE "get_loop",
    ORVEX_SOURCE "set_loop",
    ORVEX_SOURCE "get_ignoreListenerVolume",
    ORVEX_SOURCE "set_ignoreListenerVolume",
    ORVEX_SOURCE "get_playOnAwake",
    ORVEX_SOURCE "set_playOnAwake",
    ORVEX_SOURCE "get_ignoreListenerPause",
    ORVEX_SOURCE "set_ignoreListenerPause",
    ORVEX_SOURCE "get_velocityUpdateMode",
    ORVEX_SOURCE "set_velocityUpdateMode",
    ORVEX_SOURCE "get_panStereo",
    ORVEX_SOURCE "set_panStereo",
    ORVEX_SOURCE "get_spatialBlend",
    ORVEX_SOURCE "set_spatialBlend",
    ORVEX_SOURCE "get_spatialize",
    ORVEX_SOURCE "set_spatialize",
    ORVEX_SOURCE "get_spatializePostEffects",
    ORVEX_SOURCE "set_spatializePostEffects",
    ORVEX_SOURCE "SetCustomCurve",
    ORVEX_SOURCE "GetCustomCurve",
    ORVEX_SOURCE "get_reverbZoneMix",
    ORVEX_SOURCE "set_reverbZoneMix",
    ORVEX_SOURCE "get_bypassEffects",
    ORVEX_SOURCE "set_bypassEffects",
    ORVEX_SOURCE "get_bypassListenerEffects",
    ORVEX_SOURCE "set_bypassListenerEffects",
    ORVEX_SOURCE "get_bypassReverbZones",
    ORVEX_SOURCE "set_bypassReverbZones",
    ORVEX_SOURCE "get_dopplerLevel",
    ORVEX_SOURCE "set_dopplerLevel",
    ORVEX_SOURCE "get_spread",
    ORVEX_SOURCE "set_spread",
    ORVEX_SOURCE "get_priority",
    ORVEX_SOURCE "set_priority",
    ORVEX_SOURCE "get_mute",
    ORVEX_SOURCE "set_mute",
    ORVEX_SOURCE "get_minDistance",
    ORVEX_SOURCE "set_minDistance",
    ORVEX_SOURCE "get_maxDistance",
    ORVEX_SOURCE "set_maxDistance",
    ORVEX_SOURCE "get_rolloffMode",
    ORVEX_SOURCE "set_rolloffMode",
    ORVEX_SOURCE "GetOutputDataHelper",
    ORVEX_SOURCE "GetSpectrumDataHelper",
    ORVEX_SOURCE "get_minVolume",
    ORVEX_SOURCE "set_minVolume",
    ORVEX_SOURCE "get_maxVolume",
    ORVEX_SOURCE "set_maxVolume",
    ORVEX_SOURCE "get_rolloffFactor",
    ORVEX_SOURCE "set_rolloffFactor",
    ORVEX_SOURCE "SetSpatializerFloat",
    ORVEX_SOURCE "GetSpatializerFloat",
    // AudioReverbZone
    ORVEX_ZONE "get_minDistance",
    ORVEX_ZONE "set_minDistance",
    ORVEX_ZONE "get_maxDistance",
    ORVEX_ZONE "set_maxDistance",
    ORVEX_ZONE "get_reverbPreset",
    ORVEX_ZONE "set_reverbPreset",
    ORVEX_ZONE "get_room",
    ORVEX_ZONE "set_room",
    ORVEX_ZONE "get_roomHF",
    ORVEX_ZONE "set_roomHF",
    ORVEX_ZONE "get_roomLF",
    ORVEX_ZONE "set_roomLF",
    ORVEX_ZONE "get_decayTime",
    ORVEX_ZONE "set_decayTime",
    ORVEX_ZONE "get_decayHFRatio",
    ORVEX_ZONE "set_decayHFRatio",
    ORVEX_ZONE "get_reflections",
    ORVEX_ZONE "set_reflections",
    ORVEX_ZONE "get_reflectionsDelay",
    ORVEX_ZONE "set_reflectionsDelay",
    ORVEX_ZONE "get_reverb",
    ORVEX_ZONE "set_reverb",
    ORVEX_ZONE "get_reverbDelay",
    ORVEX_ZONE "set_reverbDelay",
    ORVEX_ZONE "get_HFReference",
    ORVEX_ZONE "set_HFReference",
    ORVEX_ZONE "get_LFReference",
    ORVEX_ZONE "set_LFReference",
    ORVEX_ZONE "get_diffusion",
    ORVEX_ZONE "set_diffusion",
    ORVEX_ZONE "get_density",
    ORVEX_ZONE "set_density",
    // AudioLowPassFilter
    ORVEX_LOWPASS "get_cutoffFrequency",
    ORVEX_LOWPASS "set_cutoffFrequency",
    ORVEX_LOWPASS "get_customCutoffCurve",
    ORVEX_LOWPASS "set_customCutoffCurve",
    ORVEX_LOWPASS "get_lowpassResonanceQ",
    ORVEX_LOWPASS "set_lowpassResonanceQ",
    // AudioHighPassFilter
    ORVEX_HIGHPASS "get_cutoffFrequency",
    ORVEX_HIGHPASS "set_cutoffFrequency",
    ORVEX_HIGHPASS "get_highpassResonanceQ",
    ORVEX_HIGHPASS "set_highpassResonanceQ",
    // AudioDistortionFilter
    ORVEX_DISTORTION "get_distortionLevel",
    ORVEX_DISTORTION "set_distortionLevel",
    // AudioEchoFilter
    ORVEX_ECHO "get_delay",
    ORVEX_ECHO "set_delay",
    ORVEX_ECHO "get_decayRatio",
    ORVEX_ECHO "set_decayRatio",
    ORVEX_ECHO "get_dryMix",
    ORVEX_ECHO "set_dryMix",
    ORVEX_ECHO "get_wetMix",
    ORVEX_ECHO "set_wetMix",
    // AudioChorusFilter
    ORVEX_CHORUS "get_dryMix",
    ORVEX_CHORUS "set_dryMix",
    ORVEX_CHORUS "get_wetMix1",
    ORVEX_CHORUS "set_wetMix1",
    ORVEX_CHORUS "get_wetMix2",
    ORVEX_CHORUS "set_wetMix2",
    ORVEX_CHORUS "get_wetMix3",
    ORVEX_CHORUS "set_wetMix3",
    ORVEX_CHORUS "get_delay",
    ORVEX_CHORUS "set_delay",
    ORVEX_CHORUS "get_rate",
    ORVEX_CHORUS "set_rate",
    ORVEX_CHORUS "get_depth",
    ORVEX_CHORUS "set_depth",
    ORVEX_CHORUS "get_feedback",
    ORVEX_CHORUS "set_feedback",
    // AudioReverbFilter
    ORVEX_REVERB "get_reverbPreset",
    ORVEX_REVERB "set_reverbPreset",
    ORVEX_REVERB "get_dryLevel",
    ORVEX_REVERB "set_dryLevel",
    ORVEX_REVERB "get_room",
    ORVEX_REVERB "set_room",
    ORVEX_REVERB "get_roomHF",
    ORVEX_REVERB "set_roomHF",
    ORVEX_REVERB "get_decayTime",
    ORVEX_REVERB "set_decayTime",
    ORVEX_REVERB "get_decayHFRatio",
    ORVEX_REVERB "set_decayHFRatio",
    ORVEX_REVERB "get_reflectionsLevel",
    ORVEX_REVERB "set_reflectionsLevel",
    ORVEX_REVERB "get_reflectionsDelay",
    ORVEX_REVERB "set_reflectionsDelay",
    ORVEX_REVERB "get_reverbLevel",
    ORVEX_REVERB "set_reverbLevel",
    ORVEX_REVERB "get_reverbDelay",
    ORVEX_REVERB "set_reverbDelay",
    ORVEX_REVERB "get_diffusion",
    ORVEX_REVERB "set_diffusion",
    ORVEX_REVERB "get_density",
    ORVEX_REVERB "set_density",
    ORVEX_REVERB "get_hfReference",
    ORVEX_REVERB "set_hfReference",
    ORVEX_REVERB "get_roomLF",
    ORVEX_REVERB "set_roomLF",
    ORVEX_REVERB "get_lfReference",
    ORVEX_REVERB "set_lfReference",
    nullptr,
};

// Runs parallel to the names: entry 2, get_pitch, is the GetField row for m_Pitch, and entry 3,
// set_pitch, is AudioSource_set_pitch. As untyped pointers the entries no longer carry their
// signatures, so the compiler cannot compare them with the managed declarations; parameter and
// return types have to be matched by hand. One function may stand in several rows, as
// AudioFilter_GetFirstFloat does.
const void* const kComponentFunctions[] = {
    // AudioSource
    BindingFunction(&GetField<S, float, &S::m_Volume>),
    BindingFunction(&SetWith<S, float, &S::SetVolume>),
    BindingFunction(&GetField<S, float, &S::m_Pitch>),
    BindingFunction(&AudioSource_set_pitch),
    BindingFunction(&AudioSource_get_time),
    BindingFunction(&SetWith<S, float, &S::SetTime>),
    BindingFunction(&AudioSource_get_timeSamples),
    BindingFunction(&AudioSource_set_timeSamples),
    BindingFunction(&AudioSource_get_clip),
    BindingFunction(&AudioSource_set_clip),
    BindingFunction(&AudioSource_get_outputAudioMixerGroup),
    BindingFunction(&AudioSource_set_outputAudioMixerGroup),
    BindingFunction(&AudioSource_Play),
    BindingFunction(&AudioSource_PlayDelayed),
    BindingFunction(&AudioSource_PlayScheduled),
    BindingFunction(&SetWith<S, double, &S::SetScheduledStartTime>),
    BindingFunction(&SetWith<S, double, &S::SetScheduledEndTime>),
    BindingFunction(&AudioSource_Stop),
    BindingFunction(&Act<S, &S::Pause>),
    BindingFunction(&Act<S, &S::UnPause>),
    BindingFunction(&AudioSource_get_isPlaying),
    BindingFunction(&AudioSource_get_isVirtual),
    BindingFunction(&AudioSource_PlayOneShot),
    BindingFunction(&GetField<S, bool, &S::m_Loop>),
    BindingFunction(&SetFlag<S, &S::SetLoop>),
    BindingFunction(&GetField<S, bool, &S::m_IgnoreListenerVolume>),
    BindingFunction(&SetFlag<S, &S::SetIgnoreListenerVolume>),
    BindingFunction(&GetField<S, bool, &S::m_PlayOnAwake>),
    BindingFunction(&SetFlag<S, &S::SetPlayOnAwake>),
    BindingFunction(&GetField<S, bool, &S::m_IgnoreListenerPause>),
    BindingFunction(&SetFlag<S, &S::SetIgnoreListenerPause>),
    BindingFunction(&GetField<S, int32_t, &S::m_VelocityUpdateMode>),
    BindingFunction(&AudioSource_set_velocityUpdateMode),
    BindingFunction(&GetField<S, float, &S::m_Pan2D>),
    BindingFunction(&SetWith<S, float, &S::SetStereoPan>),
    BindingFunction(&AudioSource_get_spatialBlend),
    BindingFunction(&SetWith<S, float, &S::SetSpatialBlend>),
    BindingFunction(&GetField<S, bool, &S::m_Spatialize>),
    BindingFunction(&SetFlag<S, &S::SetSpatialize>),
    BindingFunction(&GetField<S, bool, &S::m_SpatializePostEffects>),
    BindingFunction(&SetFlag<S, &S::SetSpatializePostEffects>),
    BindingFunction(&AudioSource_SetCustomCurve),
    BindingFunction(&AudioSource_GetCustomCurve),
    BindingFunction(&AudioSource_get_reverbZoneMix),
    BindingFunction(&SetWith<S, float, &S::SetReverbZoneMix>),
    BindingFunction(&GetField<S, bool, &S::m_BypassEffects>),
    BindingFunction(&SetFlag<S, &S::SetBypassEffects>),
    BindingFunction(&GetField<S, bool, &S::m_BypassListenerEffects>),
    BindingFunction(&SetFlag<S, &S::SetBypassListenerEffects>),
    BindingFunction(&GetField<S, bool, &S::m_BypassReverbZones>),
    BindingFunction(&SetFlag<S, &S::SetBypassReverbZones>),
    BindingFunction(&GetField<S, float, &S::m_DopplerLevel>),
    BindingFunction(&SetWith<S, float, &S::SetDopplerLevel>),
    BindingFunction(&AudioSource_get_spread),
    BindingFunction(&SetWith<S, float, &S::SetSpread>),
    BindingFunction(&GetField<S, int32_t, &S::m_Priority>),
    BindingFunction(&SetWith<S, int32_t, &S::SetPriority>),
    BindingFunction(&GetField<S, bool, &S::m_Mute>),
    BindingFunction(&SetFlag<S, &S::SetMute>),
    BindingFunction(&GetField<S, float, &S::m_MinDistance>),
    BindingFunction(&SetWith<S, float, &S::SetMinDistance>),
    BindingFunction(&GetField<S, float, &S::m_MaxDistance>),
    BindingFunction(&SetWith<S, float, &S::SetMaxDistance>),
    BindingFunction(&GetField<S, int32_t, &S::m_RolloffMode>),
    BindingFunction(&SetWith<S, int32_t, &S::SetRolloffMode>),
    BindingFunction(&AudioSource_GetOutputDataHelper),
    BindingFunction(&AudioSource_GetSpectrumDataHelper),
    BindingFunction(&Unsupported_get<kMinVolumeText>),
    BindingFunction(&Unsupported_set<kMinVolumeText>),
    BindingFunction(&Unsupported_get<kMaxVolumeText>),
    BindingFunction(&Unsupported_set<kMaxVolumeText>),
    BindingFunction(&Unsupported_get<kRolloffFactorText>),
    BindingFunction(&Unsupported_set<kRolloffFactorText>),
    BindingFunction(&AudioSource_SetSpatializerFloat),
    BindingFunction(&AudioSource_GetSpatializerFloat),
    // AudioReverbZone
    BindingFunction(&GetField<Z, float, &Z::m_MinDistance>),
    BindingFunction(&SetWith<Z, float, &Z::SetMinDistance>),
    BindingFunction(&GetField<Z, float, &Z::m_MaxDistance>),
    BindingFunction(&SetWith<Z, float, &Z::SetMaxDistance>),
    BindingFunction(&GetField<Z, int32_t, &Z::m_ReverbPreset>),
    BindingFunction(&SetWith<Z, int32_t, &Z::SetReverbPreset>),
    BindingFunction(&GetField<Z, int32_t, &Z::m_Room>),
    BindingFunction(&StoreZoneProperty<int32_t, &Z::m_Room>),
    BindingFunction(&GetField<Z, int32_t, &Z::m_RoomHF>),
    BindingFunction(&StoreZoneProperty<int32_t, &Z::m_RoomHF>),
    BindingFunction(&GetField<Z, int32_t, &Z::m_RoomLF>),
    BindingFunction(&StoreZoneProperty<int32_t, &Z::m_RoomLF>),
    BindingFunction(&GetField<Z, float, &Z::m_DecayTime>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_DecayTime>),
    BindingFunction(&GetField<Z, float, &Z::m_DecayHFRatio>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_DecayHFRatio>),
    BindingFunction(&GetField<Z, int32_t, &Z::m_Reflections>),
    BindingFunction(&StoreZoneProperty<int32_t, &Z::m_Reflections>),
    BindingFunction(&GetField<Z, float, &Z::m_ReflectionsDelay>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_ReflectionsDelay>),
    BindingFunction(&GetField<Z, int32_t, &Z::m_Reverb>),
    BindingFunction(&StoreZoneProperty<int32_t, &Z::m_Reverb>),
    BindingFunction(&GetField<Z, float, &Z::m_ReverbDelay>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_ReverbDelay>),
    BindingFunction(&GetField<Z, float, &Z::m_HFReference>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_HFReference>),
    BindingFunction(&GetField<Z, float, &Z::m_LFReference>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_LFReference>),
    BindingFunction(&GetField<Z, float, &Z::m_Diffusion>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_Diffusion>),
    BindingFunction(&GetField<Z, float, &Z::m_Density>),
    BindingFunction(&StoreZoneProperty<float, &Z::m_Density>),
    // AudioLowPassFilter
    BindingFunction(&AudioLowPassFilter_get_cutoffFrequency),
    BindingFunction(&SetWith<AudioLowPassFilter, float, &AudioLowPassFilter::SetCutoffFrequency>),
    BindingFunction(&AudioLowPassFilter_get_customCutoffCurve),
    BindingFunction(&AudioLowPassFilter_set_customCutoffCurve),
    BindingFunction(&GetField<AudioLowPassFilter, float, &AudioLowPassFilter::m_LowpassResonanceQ>),
    BindingFunction(&StoreAndUpdate<AudioLowPassFilter, &AudioLowPassFilter::m_LowpassResonanceQ>),
    // AudioHighPassFilter
    BindingFunction(&AudioFilter_GetFirstFloat),
    BindingFunction(&StoreAndUpdate<AudioHighPassFilter, &AudioHighPassFilter::m_CutoffFrequency>),
    BindingFunction(&GetField<AudioHighPassFilter, float, &AudioHighPassFilter::m_HighpassResonanceQ>),
    BindingFunction(&StoreAndUpdate<AudioHighPassFilter, &AudioHighPassFilter::m_HighpassResonanceQ>),
    // AudioDistortionFilter
    BindingFunction(&AudioFilter_GetFirstFloat),
    BindingFunction(&StoreAndUpdate<AudioDistortionFilter, &AudioDistortionFilter::m_DistortionLevel>),
    // AudioEchoFilter
    BindingFunction(&AudioEchoFilter_get_delay),
    BindingFunction(&AudioEchoFilter_set_delay),
    BindingFunction(&GetField<AudioEchoFilter, float, &AudioEchoFilter::m_DecayRatio>),
    BindingFunction(&StoreAndUpdate<AudioEchoFilter, &AudioEchoFilter::m_DecayRatio>),
    BindingFunction(&GetField<AudioEchoFilter, float, &AudioEchoFilter::m_DryMix>),
    BindingFunction(&StoreAndUpdate<AudioEchoFilter, &AudioEchoFilter::m_DryMix>),
    BindingFunction(&GetField<AudioEchoFilter, float, &AudioEchoFilter::m_WetMix>),
    BindingFunction(&StoreAndUpdate<AudioEchoFilter, &AudioEchoFilter::m_WetMix>),
    // AudioChorusFilter
    BindingFunction(&AudioFilter_GetFirstFloat),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_DryMix>),
    BindingFunction(&GetField<CF, float, &CF::m_WetMix1>),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_WetMix1>),
    BindingFunction(&GetField<CF, float, &CF::m_WetMix2>),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_WetMix2>),
    BindingFunction(&GetField<CF, float, &CF::m_WetMix3>),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_WetMix3>),
    BindingFunction(&GetField<CF, float, &CF::m_Delay>),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_Delay>),
    BindingFunction(&GetField<CF, float, &CF::m_Rate>),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_Rate>),
    BindingFunction(&GetField<CF, float, &CF::m_Depth>),
    BindingFunction(&StoreAndUpdate<CF, &CF::m_Depth>),
    BindingFunction(&AudioChorusFilter_get_feedback),
    BindingFunction(&DoNothingWithFloat),
    // AudioReverbFilter
    BindingFunction(&GetField<RF, int32_t, &RF::m_ReverbPreset>),
    BindingFunction(&SetWith<RF, int32_t, &RF::SetReverbPreset>),
    BindingFunction(&AudioFilter_GetFirstFloat),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_DryLevel>),
    BindingFunction(&GetField<RF, float, &RF::m_Room>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_Room>),
    BindingFunction(&GetField<RF, float, &RF::m_RoomHF>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_RoomHF>),
    BindingFunction(&GetField<RF, float, &RF::m_DecayTime>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_DecayTime>),
    BindingFunction(&GetField<RF, float, &RF::m_DecayHFRatio>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_DecayHFRatio>),
    BindingFunction(&GetField<RF, float, &RF::m_ReflectionsLevel>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_ReflectionsLevel>),
    BindingFunction(&GetField<RF, float, &RF::m_ReflectionsDelay>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_ReflectionsDelay>),
    BindingFunction(&GetField<RF, float, &RF::m_ReverbLevel>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_ReverbLevel>),
    BindingFunction(&GetField<RF, float, &RF::m_ReverbDelay>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_ReverbDelay>),
    BindingFunction(&GetField<RF, float, &RF::m_Diffusion>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_Diffusion>),
    BindingFunction(&GetField<RF, float, &RF::m_Density>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_Density>),
    BindingFunction(&GetField<RF, float, &RF::m_HFReference>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_HFReference>),
    BindingFunction(&GetField<RF, float, &RF::m_RoomLF>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_RoomLF>),
    BindingFunction(&GetField<RF, float, &RF::m_LFReference>),
    BindingFunction(&StoreAndUpdate<RF, &RF::m_LFReference>),
    nullptr,
};
// Both arrays hold pointers of one size, so equal byte sizes mean equal lengths. This catches a
// row added to just one array, but not two rows in a different order, which must be compared by
// eye.
static_assert(sizeof(kComponentNames) == sizeof(kComponentFunctions), "one function for each name");
// The 173 rows are 75 for the source, 32 for the reverb zone, 6 low-pass, 4 high-pass, 2
// distortion, 8 echo, 16 chorus and 30 reverb filter; the extra one is the closing null.
static_assert(sizeof(kComponentNames) / sizeof(kComponentNames[0]) == 173 + 1, "the Part's component rows");
} // namespace

InternalCallTable GetAudioComponentCalls()
{
    // Hands out pointers to the two constant arrays above, which last as long as the program, so
    // the caller has nothing to free and may keep the result. The rows stop at the null name and
    // not at a stored length.
    return InternalCallTable{kComponentNames, kComponentFunctions};
}

// The macros of this file end with it.
#undef ORVEX_CHORUS
#undef ORVEX_DISTORTION
#undef ORVEX_ECHO
#undef ORVEX_HIGHPASS
#undef ORVEX_LOWPASS
#undef ORVEX_REVERB
#undef ORVEX_SOURCE
#undef ORVEX_ZONE
