// The video module: its registration (the internal calls of
// OrvexEngine.Video.VideoClip, then of OrvexEngine.Video.VideoPlayer, and the
// player's event sink, which calls the managed class's static
// Invoke*Callback_Internal methods). Every shim takes the native object from
// its wrapper and raises NullReferenceException for a null wrapper or a
// destroyed object; strings travel as UTF-8 copies, objects as wrappers,
// enumerations as 32-bit values, booleans as bytes and track indices as
// 16-bit values. The player and the clip: Runtime/Video/Player/VideoPlayer.h,
// Runtime/Video/VideoClip.h.
//
// Threading: the script's thread (main).

#include "Bindings/VideoBindings.h"

#include <cstdint>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ModuleScriptingClasses.h"
#include "Runtime/Cameras/Camera.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ManagedMethodCall.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Textures/RenderTexture.h"
#include "Runtime/Video/Player/VideoPlayer.h"
#include "Runtime/Video/VideoClip.h"

namespace
{
using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;
using ObjectBindingSupport::RegisterBindings;

// Keeps a null object null on the managed side instead of asking for a wrapper for it. The getters
// below rely on this for targets that aren't set.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// ---- shapes shared by many rows ----------------------------------------------------------

template<class C, class T, T (C::*Getter)() const>
T Get(MonoObject* self)
{
    // A null result means the exception has already been raised, but this function still runs on
    // and has to return something. T() is that filler, 0 for the numeric types used in the tables.
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr ? (object->*Getter)() : T();
}

// The value goes to the setter as it came; range checks, where there are any, are the object's
// own. Enumerations arrive as plain 32-bit numbers, so a number outside the enumeration gets this
// far too.
template<class C, class T, void (C::*Setter)(T)>
void Set(MonoObject* self, T value)
{
    if (C* object = NativeObjectOrRaise<C>(self))
        (object->*Setter)(value);
}

// A managed boolean travels as one byte, so the result is put down as exactly 1 or 0. The && binds
// tighter than the ?:, so a missing object gives 0 without calling the getter.
template<class C, bool (C::*Getter)() const>
uint8_t GetFlag(MonoObject* self)
{
    const C* object = NativeObjectOrRaise<C>(self);
    return object != nullptr && (object->*Getter)() ? 1 : 0;
}

// Any byte other than 0 counts as true: 2 reaches the setter as true, just as 1 does.
template<class C, void (C::*Setter)(bool)>
void SetFlag(MonoObject* self, uint8_t value)
{
    if (C* object = NativeObjectOrRaise<C>(self))
        (object->*Setter)(value != 0);
}

template<void (VideoPlayer::*Operation)()>
void Run(MonoObject* self)
{
    if (VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self))
        (player->*Operation)();
}

// Null is returned only after the lookup has raised; a player whose text is empty still gets a
// string object.
template<const CoreString& (VideoPlayer::*Getter)() const>
MonoString* GetText(MonoObject* self)
{
    const VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    return player != nullptr ? Bindings::NewString((player->*Getter)()) : nullptr;
}

// The player is looked up before the text is converted, so a bad wrapper costs no conversion and
// the exception about it comes first.
template<void (VideoPlayer::*Setter)(const char*)>
void SetText(MonoObject* self, MonoString* value)
{
    VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    if (player == nullptr)
        return;
    Bindings::StringArgument text(value);
    // The setter gets a pointer into this local copy, valid only until the function returns. A
    // setter that wants to keep the text has to copy it.
    const CoreString copy(text.Get());
    (player->*Setter)(copy.c_str());
}

template<class T, T* (VideoPlayer::*Getter)() const>
MonoObject* GetObject(MonoObject* self)
{
    const VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    return player != nullptr ? WrapperOf((player->*Getter)()) : nullptr;
}

// Only self goes through the lookup that raises. A null value is an ordinary request, handed to
// the player as null, which is how a script takes a clip, camera, texture or renderer away again.
template<class T, void (VideoPlayer::*Setter)(T*)>
void SetObject(MonoObject* self, MonoObject* value)
{
    if (VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self))
        (player->*Setter)(value != nullptr ? NativeObjectOf<T>(value) : nullptr);
}

// The track index is passed on unchecked, so what an index beyond the last track gives is decided
// by the player's getter.
template<class T, T (VideoPlayer::*Getter)(uint16_t) const>
T GetTrack(MonoObject* self, uint16_t track)
{
    const VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    return player != nullptr ? (player->*Getter)(track) : T();
}

template<class T, void (VideoPlayer::*Setter)(uint16_t, T)>
void SetTrack(MonoObject* self, uint16_t track, T value)
{
    if (VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self))
        (player->*Setter)(track, value);
}

// Separate from SetTrack because the managed side sends a byte while the player's setter takes a
// bool; the comparison with 0 makes the change.
template<void (VideoPlayer::*Setter)(uint16_t, bool)>
void SetTrackFlag(MonoObject* self, uint16_t track, uint8_t value)
{
    if (VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self))
        (player->*Setter)(track, value != 0);
}

template<bool (VideoPlayer::*Getter)(uint16_t) const>
uint8_t GetTrackFlag(MonoObject* self, uint16_t track)
{
    const VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    return player != nullptr && (player->*Getter)(track) ? 1 : 0;
}

// ---- the clip ----------------------------------------------------------------------------

MonoString* ClipOriginalPath(MonoObject* self)
{
    const VideoClip* clip = NativeObjectOrRaise<VideoClip>(self);
    return clip != nullptr ? Bindings::NewString(clip->GetOriginalPath()) : nullptr;
}

// Written out because the shared shapes don't fit: Get takes getters without arguments, and
// GetTrack is tied to the player. The uint16_t(0) gives both branches one type, so the result
// isn't widened to int and narrowed again.
uint16_t ClipChannelCount(MonoObject* self, uint16_t track)
{
    const VideoClip* clip = NativeObjectOrRaise<VideoClip>(self);
    return clip != nullptr ? clip->GetAudioChannelCount(track) : uint16_t(0);
}

uint32_t ClipSampleRate(MonoObject* self, uint16_t track)
{
    const VideoClip* clip = NativeObjectOrRaise<VideoClip>(self);
    return clip != nullptr ? clip->GetAudioSampleRate(track) : 0u;
}

// As with the texts of the player, null here only accompanies an exception.
MonoString* ClipLanguage(MonoObject* self, uint16_t track)
{
    const VideoClip* clip = NativeObjectOrRaise<VideoClip>(self);
    return clip != nullptr ? Bindings::NewString(clip->GetAudioLanguage(track)) : nullptr;
}

// ---- the player's rows that do more than forward -----------------------------------------

uint8_t ReturnTrueChecked(MonoObject* self)
{
    return NativeObjectOrRaise<VideoPlayer>(self) != nullptr ? 1 : 0;
}

// The lookup's result is thrown away on purpose: the call is there for the exception it raises.
// Dropping it would let a destroyed player answer.
uint8_t ReturnFalseChecked(MonoObject* self)
{
    NativeObjectOrRaise<VideoPlayer>(self);
    return 0;
}

// The time source is fixed at 1 for a live player, in step with get_canSetTimeSource, which
// answers false.
int32_t GetTimeSource(MonoObject* self)
{
    return NativeObjectOrRaise<VideoPlayer>(self) != nullptr ? 1 : 0;
}

// The new value is ignored, not refused: after setting 0 the getter still returns 1 and no
// exception is raised. Only a bad wrapper raises.
void SetTimeSource(MonoObject* self, int32_t)
{
    NativeObjectOrRaise<VideoPlayer>(self);
}

// Takes no wrapper, so nothing can raise. It returns the same constant SetControlledTrackCount
// checks against, so a script that stays within this number is never turned down there.
uint16_t GetMaxTrackCount()
{
    return kVideoMaxControlledTracks;
}

void SetControlledTrackCount(MonoObject* self, uint16_t count)
{
    VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    if (player == nullptr)
        return;
    // The limit itself is allowed; one more raises ArgumentException and leaves the player's count
    // as it was. The check comes after the lookup, so a bad wrapper with too high a count raises
    // the null reference and not this.
    if (count > kVideoMaxControlledTracks)
    {
        // The cast makes sure that the variable argument has the type %d reads, whatever type the
        // constant is declared with.
        Scripting::RaiseArgumentException("Cannot control more than %d tracks.", int(kVideoMaxControlledTracks));
        return;
    }
    player->SetControlledAudioTrackCount(count);
}

MonoString* GetLanguageCode(MonoObject* self, uint16_t track)
{
    const VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    return player != nullptr ? Bindings::NewString(player->GetAudioLanguageCode(track)) : nullptr;
}

MonoObject* GetTargetAudioSource(MonoObject* self, uint16_t track)
{
    const VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self);
    return player != nullptr ? WrapperOf(player->GetTargetAudioSource(track)) : nullptr;
}

// Needs its own shim because SetObject has no track index. The source is looked up as a plain
// Object; null is passed on and takes the track's source away.
void SetTargetAudioSource(MonoObject* self, uint16_t track, MonoObject* source)
{
    if (VideoPlayer* player = NativeObjectOrRaise<VideoPlayer>(self))
        player->SetTargetAudioSource(track, source != nullptr ? NativeObjectOf<Object>(source) : nullptr);
}

// ---- events ------------------------------------------------------------------------------

// The managed callback of each event (the module's class cache, built
// again after a reload).
const ScriptingMethod& EventMethod(int32_t event)
{
    // Fetched for each event and not kept in a static: the addresses below point into this cache,
    // which is built again after a reload.
    const VideoScriptingClasses& classes = GetVideoScriptingClasses();
    // The event number is the index, so the order here has to be that of the kVideoEvent
    // constants. If the count grows without a new entry, the last places are null pointers, and
    // the return below would dereference one.
    const ScriptingMethod* const methods[kVideoEventCount] = {
        &classes.invokeErrorReceivedCallback_Internal,    &classes.invokeFrameDroppedCallback_Internal,
        &classes.invokeFrameReadyCallback_Internal,       &classes.invokeLoopPointReachedCallback_Internal,
        &classes.invokePrepareCompletedCallback_Internal, &classes.invokeSeekCompletedCallback_Internal,
        &classes.invokeStartedCallback_Internal,
    };
    // The index isn't checked here; RaiseManagedEvent has done so before it calls.
    return *methods[event];
}

// The one way from the player to managed code. The player calls it through the event sink; it
// finds the static managed method for the event, passes the player's wrapper as first argument and
// adds a second for two of the events. Frame and message are ignored for the others.
void RaiseManagedEvent(VideoPlayer& player, int32_t event, int64_t frame, const char* message)
{
    // Guards the array index in EventMethod; a number out of range is dropped silently.
    if (event < 0 || event >= kVideoEventCount)
        return;
    const ScriptingMethod& method = EventMethod(event);
    // The managed class may lack this callback, in which case the event has nowhere to go and is
    // dropped before a wrapper is asked for.
    if (!method)
        return;
    MonoObject* wrapper = Scripting::ScriptingWrapperFor(&player);
    if (wrapper == nullptr)
        return;
    ManagedMethodCall call(method);
    call.AddObject(wrapper);
    // The arguments must match the managed method's parameters in number and order. The frame is
    // split into low and high halves: 4294967301 becomes 5 and 1. It is made unsigned first, so
    // that -1 splits into two halves with all bits set and the shift brings in no sign.
    if (event == kVideoEventErrorReceived)
        call.AddString(message);
    else if (event == kVideoEventFrameReady)
        call.AddValue64(uint32_t(uint64_t(frame)), uint32_t(uint64_t(frame) >> 32));
    call.SetContext(player.GetInstanceID());
    MonoObject* exception = nullptr;
    call.Invoke(&exception);
}
} // namespace

void RegisterVideoInternalCalls()
{
    // The rows hold bare method names, and the class name is given once when the table is
    // registered. Unlike the VR tables there is no null row at the end, so one mustn't be added;
    // it would count as a row.
    const BindingEntry clip[] = {
        {"get_originalPath", BindingFunction(&ClipOriginalPath)},
        {"get_frameCount", BindingFunction(&Get<VideoClip, uint64_t, &VideoClip::GetFrameCount>)},
        {"get_frameRate", BindingFunction(&Get<VideoClip, double, &VideoClip::GetFrameRate>)},
        {"get_length", BindingFunction(&Get<VideoClip, double, &VideoClip::GetLength>)},
        {"get_audioTrackCount", BindingFunction(&Get<VideoClip, uint16_t, &VideoClip::GetAudioTrackCount>)},
        {"INTERNAL_CALL_GetAudioChannelCount", BindingFunction(&ClipChannelCount)},
        {"INTERNAL_CALL_GetAudioSampleRate", BindingFunction(&ClipSampleRate)},
        {"GetAudioLanguage", BindingFunction(&ClipLanguage)},
        {"get_width", BindingFunction(&Get<VideoClip, uint32_t, &VideoClip::GetWidth>)},
        {"get_height", BindingFunction(&Get<VideoClip, uint32_t, &VideoClip::GetHeight>)},
    };
    RegisterBindings("OrvexEngine.Video.VideoClip", clip);

    using P = VideoPlayer;
    // Most rows only pick a shared shape and a member function, so a new plain property needs a
    // row and no new function. A shape has to fit the managed type: GetFlag and SetFlag for
    // booleans, Get and Set for numbers and enumerations, GetText and GetObject for references.
    const BindingEntry player[] = {
        {"get_source", BindingFunction(&Get<P, int32_t, &P::GetSource>)},
        {"set_source", BindingFunction(&Set<P, int32_t, &P::SetSource>)},
        {"get_url", BindingFunction(&GetText<&P::GetUrl>)},
        {"set_url", BindingFunction(&SetText<&P::SetUrl>)},
        {"get_clip", BindingFunction(&GetObject<VideoClip, &P::GetClip>)},
        {"set_clip", BindingFunction(&SetObject<VideoClip, &P::SetClip>)},
        {"get_renderMode", BindingFunction(&Get<P, int32_t, &P::GetRenderMode>)},
        {"set_renderMode", BindingFunction(&Set<P, int32_t, &P::SetRenderMode>)},
        {"get_targetCamera", BindingFunction(&GetObject<Camera, &P::GetTargetCamera>)},
        {"set_targetCamera", BindingFunction(&SetObject<Camera, &P::SetTargetCamera>)},
        {"get_targetTexture", BindingFunction(&GetObject<RenderTexture, &P::GetTargetTexture>)},
        {"set_targetTexture", BindingFunction(&SetObject<RenderTexture, &P::SetTargetTexture>)},
        {"get_targetMaterialRenderer", BindingFunction(&GetObject<Renderer, &P::GetTargetMaterialRenderer>)},
        {"set_targetMaterialRenderer", BindingFunction(&SetObject<Renderer, &P::SetTargetMaterialRenderer>)},
        {"get_targetMaterialName", BindingFunction(&GetText<&P::GetTargetMaterialName>)},
        {"set_targetMaterialName", BindingFunction(&SetText<&P::SetTargetMaterialName>)},
        {"get_targetMaterialProperty", BindingFunction(&GetText<&P::GetTargetMaterialProperty>)},
        {"set_targetMaterialProperty", BindingFunction(&SetText<&P::SetTargetMaterialProperty>)},
        {"get_aspectRatio", BindingFunction(&Get<P, int32_t, &P::GetAspectRatio>)},
        {"set_aspectRatio", BindingFunction(&Set<P, int32_t, &P::SetAspectRatio>)},
        {"get_targetCameraAlpha", BindingFunction(&Get<P, float, &P::GetTargetCameraAlpha>)},
        {"set_targetCameraAlpha", BindingFunction(&Set<P, float, &P::SetTargetCameraAlpha>)},
        {"get_texture", BindingFunction(&GetObject<Texture, &P::GetTexture>)},
        {"INTERNAL_CALL_Prepare", BindingFunction(&Run<&P::Prepare>)},
        {"get_isPrepared", BindingFunction(&GetFlag<P, &P::IsPrepared>)},
        {"get_waitForFirstFrame", BindingFunction(&GetFlag<P, &P::GetWaitForFirstFrame>)},
        {"set_waitForFirstFrame", BindingFunction(&SetFlag<P, &P::SetWaitForFirstFrame>)},
        {"get_playOnAwake", BindingFunction(&GetFlag<P, &P::GetPlayOnAwake>)},
        {"set_playOnAwake", BindingFunction(&SetFlag<P, &P::SetPlayOnAwake>)},
        {"INTERNAL_CALL_Play", BindingFunction(&Run<&P::Play>)},
        {"INTERNAL_CALL_Pause", BindingFunction(&Run<&P::Pause>)},
        {"INTERNAL_CALL_Stop", BindingFunction(&Run<&P::Stop>)},
        {"get_isPlaying", BindingFunction(&GetFlag<P, &P::IsPlaying>)},
        {"get_canSetTime", BindingFunction(&GetFlag<P, &P::CanSetTime>)},
        {"get_time", BindingFunction(&Get<P, double, &P::GetTime>)},
        {"set_time", BindingFunction(&Set<P, double, &P::SetTime>)},
        {"get_frame", BindingFunction(&Get<P, int64_t, &P::GetFrame>)},
        {"set_frame", BindingFunction(&Set<P, int64_t, &P::SetFrame>)},
        {"get_canStep", BindingFunction(&GetFlag<P, &P::CanStep>)},
        {"StepForward", BindingFunction(&Run<&P::StepForward>)},
        {"get_canSetPlaybackSpeed", BindingFunction(&ReturnTrueChecked)},
        {"get_playbackSpeed", BindingFunction(&Get<P, float, &P::GetPlaybackSpeed>)},
        {"set_playbackSpeed", BindingFunction(&Set<P, float, &P::SetPlaybackSpeed>)},
        {"get_isLooping", BindingFunction(&GetFlag<P, &P::IsLooping>)},
        {"set_isLooping", BindingFunction(&SetFlag<P, &P::SetLooping>)},
        {"get_canSetTimeSource", BindingFunction(&ReturnFalseChecked)},
        {"get_timeSource", BindingFunction(&GetTimeSource)},
        {"set_timeSource", BindingFunction(&SetTimeSource)},
        {"get_canSetSkipOnDrop", BindingFunction(&GetFlag<P, &P::CanSetSkipOnDrop>)},
        {"get_skipOnDrop", BindingFunction(&GetFlag<P, &P::GetSkipOnDrop>)},
        {"set_skipOnDrop", BindingFunction(&SetFlag<P, &P::SetSkipOnDrop>)},
        {"get_frameCount", BindingFunction(&Get<P, uint64_t, &P::GetFrameCount>)},
        {"get_frameRate", BindingFunction(&Get<P, float, &P::GetFrameRate>)},
        {"get_audioTrackCount", BindingFunction(&Get<P, uint16_t, &P::GetAudioTrackCount>)},
        {"GetAudioLanguageCode", BindingFunction(&GetLanguageCode)},
        {"INTERNAL_CALL_GetAudioChannelCount", BindingFunction(&GetTrack<uint16_t, &P::GetAudioChannelCount>)},
        {"get_controlledAudioTrackMaxCount", BindingFunction(&GetMaxTrackCount)},
        {"get_controlledAudioTrackCount", BindingFunction(&Get<P, uint16_t, &P::GetControlledAudioTrackCount>)},
        {"set_controlledAudioTrackCount", BindingFunction(&SetControlledTrackCount)},
        {"INTERNAL_CALL_EnableAudioTrack", BindingFunction(&SetTrackFlag<&P::EnableAudioTrack>)},
        {"INTERNAL_CALL_IsAudioTrackEnabled", BindingFunction(&GetTrackFlag<&P::IsAudioTrackEnabled>)},
        {"get_audioOutputMode", BindingFunction(&Get<P, int32_t, &P::GetAudioOutputMode>)},
        {"set_audioOutputMode", BindingFunction(&Set<P, int32_t, &P::SetAudioOutputMode>)},
        {"get_canSetDirectAudioVolume", BindingFunction(&GetFlag<P, &P::CanSetDirectAudioVolume>)},
        {"INTERNAL_CALL_GetDirectAudioVolume", BindingFunction(&GetTrack<float, &P::GetDirectAudioVolume>)},
        {"INTERNAL_CALL_SetDirectAudioVolume", BindingFunction(&SetTrack<float, &P::SetDirectAudioVolume>)},
        {"INTERNAL_CALL_GetDirectAudioMute", BindingFunction(&GetTrackFlag<&P::GetDirectAudioMute>)},
        {"INTERNAL_CALL_SetDirectAudioMute", BindingFunction(&SetTrackFlag<&P::SetDirectAudioMute>)},
        {"GetTargetAudioSource", BindingFunction(&GetTargetAudioSource)},
        {"INTERNAL_CALL_SetTargetAudioSource", BindingFunction(&SetTargetAudioSource)},
        {"get_sendFrameReadyEvents", BindingFunction(&GetFlag<P, &P::GetSendFrameReadyEvents>)},
        {"set_sendFrameReadyEvents", BindingFunction(&SetFlag<P, &P::SetSendFrameReadyEvents>)},
    };
    // Adding or removing a row stops the build until the number is changed too, which catches a
    // row lost by accident. The checks only count: a misspelt name or a wrong function still
    // compiles.
    static_assert(sizeof(clip) / sizeof(clip[0]) == 10, "the clip table");
    static_assert(sizeof(player) / sizeof(player[0]) == 72, "the player table");
    RegisterBindings("OrvexEngine.Video.VideoPlayer", player);
}

// The sink is static, one for all players, which is why the player comes along as an argument.
// Events can't reach scripts until this has run.
void InitializeVideoBindings()
{
    VideoPlayer::SetEventSink(&RaiseManagedEvent);
}

// Cleared only if it is still this module's function, so that a sink someone else has set in the
// meantime stays in place.
void CleanupVideoBindings()
{
    if (VideoPlayer::GetEventSink() == &RaiseManagedEvent)
        VideoPlayer::SetEventSink(nullptr);
}

namespace
{
// In a second unnamed namespace because it needs the three functions above, which have external
// linkage and so stand outside the first one.
ModuleEntryPoints VideoEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterVideoInternalCalls;
    entries.initialize = &InitializeVideoBindings;
    entries.cleanup = &CleanupVideoBindings;
    return entries;
}

// Its constructor, run during static initialisation, is what makes the module known; no other code
// here refers to the object, so it must not be taken for a leftover.
const ModuleRegistration s_VideoModule(kModuleVideo, VideoEntryPoints());
} // namespace
