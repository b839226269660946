// The internal calls of OrvexEngine.Experimental.Director's animation
// playables: the graph extensions that create animation outputs and
// animation playables, the animation output's target, and the clip, offset
// and controller playables' own calls. Every call checks the graph, output
// or playable handle it works on first (Bindings/PlayableChecks.h) and
// returns at once with the check's exception pending; a playable handle of
// another kind than the call's raises InvalidOperationException. Handles
// travel by reference as {node, version}; a create call writes its handle
// only when the playable or output exists.
//
// The controller playable's parameter calls report a failed status as the
// playable's warnings ("Parameter '%s' does not exist.", or with "Hash %d"
// for the id forms); its state, transition and clip records hold no
// references and are copied raw, never past the managed record's size.
//
// Threading: main thread (script calls between director phases).
// Ownership: the graph owns what the create calls make (label "Director");
// clip and controller playables keep a counted reference to their asset.

#include "Bindings/AnimationPlayableBindings.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Bindings/ManagedValueLists.h"
#include "Bindings/PlayableChecks.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"
#include "Runtime/Animation/Playables/AnimationPlayableOutput.h"
#include "Runtime/Animation/Playables/AnimatorControllerPlayable.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingStrings.h"
#include "Runtime/Mono/ScriptingWrappers.h"

namespace
{
using Bindings::CheckedGraph;
using Bindings::CheckedOutput;
using Bindings::CheckedPlayable;

// The playable of the handle when it passes its check and is of `kind`.
template<class T>
T* CheckedAnimationPlayable(const PlayableHandle* handle, AnimationPlayableKind kind)
{
    // The handle check comes first: on null its exception is already pending, so the kind check is
    // skipped and no second exception is raised over it.
    Playable* playable = CheckedPlayable(handle);
    if (playable == nullptr)
        return nullptr;
    // The output type is tested before the cast. GetKind belongs to AnimationPlayable, so the left
    // side of the || has to rule out playables of other output types before the right side may
    // treat the pointer as one.
    if (playable->GetOutputType() != kAnimationPlayableOutputType ||
        static_cast<AnimationPlayable*>(playable)->GetKind() != kind)
    {
        // A wrong kind gives script an exception and the caller a null, the same result as a
        // failed handle check, so callers need only one null test for both cases.
        Scripting::RaiseInvalidOperationException("The playable passed as an argument is of another kind.");
        return nullptr;
    }
    // This downcast has no runtime check. It holds only because the kind was matched above, so T
    // and `kind` must name the same class at each call.
    return static_cast<T*>(playable);
}

// This wrapper and the two after it fix the pairing of class and kind constant that the cast in
// CheckedAnimationPlayable relies on. A call for a new playable kind should get its own wrapper,
// so the pair is written once.
AnimationClipPlayable* ClipPlayable(const PlayableHandle* handle)
{
    return CheckedAnimationPlayable<AnimationClipPlayable>(handle, kAnimationPlayableClip);
}

// Null means an exception is already pending, so the offset calls simply skip their work and leave
// by-reference results as they were.
AnimationOffsetPlayable* OffsetPlayable(const PlayableHandle* handle)
{
    return CheckedAnimationPlayable<AnimationOffsetPlayable>(handle, kAnimationPlayableOffset);
}

// All the controller calls that take a handle pass through here, either directly or by way of
// StateInfo, ClipInfos, GotoState or the parameter templates.
AnimatorControllerPlayable* ControllerPlayable(const PlayableHandle* handle)
{
    return CheckedAnimationPlayable<AnimatorControllerPlayable>(handle, kAnimationPlayableController);
}

// Copies a reference-free record into the managed one, at most as many
// bytes as the managed value type holds (nothing without its class).
template<class T>
void WriteRecord(MonoClass* managedClass, const T& value, T* out)
{
    // Without the managed class the size of the destination is unknown, so nothing is written and
    // the caller's record keeps its former contents.
    if (out == nullptr || managedClass == nullptr)
        return;
    // The instance size counts the object header that a boxed value would carry, while `out`
    // points at the bare fields, so the header is taken off. With a 16-byte header and an instance
    // size of 52, for example, at most 36 bytes are copied. The result stays signed so that the
    // test below can catch zero or less; as a size_t, a negative value would turn huge and the min
    // would choose sizeof(T).
    const int32_t managedSize = Scripting::GetClassInstanceSize(managedClass) - int32_t(kMonoObjectHeaderSize);
    if (managedSize > 0)
        std::memcpy(out, &value, std::min(size_t(managedSize), sizeof(T)));
}

// --- AnimationPlayableGraphExtensions and AnimationPlayableOutput -----------

// Adds a playable made under "Director" to the graph and writes its handle.
template<class T>
T* AddToGraph(PlayableGraph& graph, PlayableHandle* out)
{
    // The playable is allocated with 16-byte alignment under the director label. The create calls
    // go through this template so that their playables share one label and alignment.
    T* playable = ORVEX_NEW_ALIGNED(T, kMemDirector, 16);
    // The graph takes the playable before its handle is read, so the handle given to script
    // belongs to a playable that is already part of the graph. The native pointer is returned as
    // well, for the caller to finish the setup.
    graph.AddPlayable(playable);
    *out = playable->GetHandle();
    return playable;
}

// False comes back both for a failed graph check, which leaves an exception pending, and for an
// output that could not be created, where this function raises nothing itself. In both cases `out`
// is left untouched.
bool CreateAnimationOutput(PlayableHandle* graph, MonoString* name, PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    // The managed name is converted only after the graph has passed its check. The text lives as
    // long as this local, which spans the Create call that reads it.
    Bindings::StringArgument text(name);
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*target, text.c_str());
    if (output == nullptr)
        return false;
    *out = output->GetHandle();
    return true;
}

// Both handles must pass. The output is checked first, so when both are bad the output's exception
// is the pending one and the graph is not looked at.
void DestroyOutput(PlayableHandle* graph, PlayableHandle* output)
{
    PlayableOutput* target = CheckedOutput(output);
    if (target == nullptr)
        return;
    if (PlayableGraph* owner = CheckedGraph(graph))
        owner->DestroyOutput(target);
}

// Only outputs of the animation type are counted, which matches the indexing of
// GetAnimationOutput: script can walk from 0 to this count minus one even when the graph also
// holds outputs of other types.
int32_t AnimationOutputCount(PlayableHandle* graph)
{
    PlayableGraph* target = CheckedGraph(graph);
    return target != nullptr ? int32_t(target->GetOutputCountOfType(kAnimationPlayableOutputType)) : 0;
}

// The index counts animation outputs only, not all outputs of the graph.
bool GetAnimationOutput(PlayableHandle* graph, int32_t index, PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    // A negative index is refused before the cast to unsigned, where -1 would become 4294967295.
    // The graph test comes first in the chain, so a failed check never reaches the lookup.
    PlayableOutput* output = target != nullptr && index >= 0
                                 ? target->GetOutputOfType(kAnimationPlayableOutputType, uint32_t(index))
                                 : nullptr;
    // A failed graph check, a negative index and a lookup that finds nothing all end here as
    // false, with `out` unchanged. Only the first of them has an exception pending.
    if (output == nullptr)
        return false;
    *out = output->GetHandle();
    return true;
}

// The graph follows the Animator's update mode: unscaled time for mode 2,
// the fixed-step phase for animate physics (mode 1).
void SyncUpdateAndTimeMode(PlayableHandle* graph, MonoObject* animator)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return;
    // The Animator is only read here, and its mode is copied once: the graph keeps no link to it,
    // so script has to call this again after changing the update mode.
    const Animator* native = ObjectBindingSupport::NativeObjectOrRaise<Animator>(animator);
    if (native == nullptr)
        return;
    // The clock and the phase are chosen independently from the one mode. Unscaled time changes
    // only the clock, animate physics changes only the phase, and any other mode gets game time
    // with phase 3.
    const int32_t mode = native->GetUpdateMode();
    target->SetTimeUpdateMode(mode == Animator::kUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime
                                                                    : kDirectorUpdateGameTime);
    target->SetUpdatePhase(mode == Animator::kUpdateAnimatePhysics ? 0 : 3);
}

// Returns true whenever the graph passes its check, because the result speaks of the playable and
// not of the clip: the clip pointer is handed on as it was found.
bool CreateClipPlayable(PlayableHandle* graph, MonoObject* clip, PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    AnimationClip* native = static_cast<AnimationClip*>(Bindings::GetNativePointer(clip));
    AnimationClipPlayable* playable = AddToGraph<AnimationClipPlayable>(*target, out);
    // The clip is set for playback and then again as the asset reference. The second call is what
    // holds the counted reference, so dropping it would leave the playable with a clip it does not
    // keep alive.
    playable->SetClip(native);
    playable->SetAssetReference(native);
    return true;
}

// Follows the same steps as CreateClipPlayable, with the controller in place of the clip: check
// the graph, add the playable, set the asset, then take the counted reference.
bool CreateControllerPlayable(PlayableHandle* graph, MonoObject* controller, PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    // The cast goes to the RuntimeAnimatorController base, so the call does not depend on which
    // kind of controller asset script passed.
    RuntimeAnimatorController* native = static_cast<RuntimeAnimatorController*>(Bindings::GetNativePointer(controller));
    AnimatorControllerPlayable* playable = AddToGraph<AnimatorControllerPlayable>(*target, out);
    playable->SetController(native);
    playable->SetAssetReference(native);
    return true;
}

// The playable's handle is already written when the flag and the inputs are set. That is not
// visible to script, which gets control back only after the call returns.
bool CreateMixerPlayable(PlayableHandle* graph, int32_t inputCount, bool normalizeWeights, PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    AnimationMixerPlayable* playable = AddToGraph<AnimationMixerPlayable>(*target, out);
    playable->m_NormalizeWeights = normalizeWeights;
    // The inputs are made up front, so script can connect sources to the mixer's ports without
    // first growing it.
    playable->SetInputCount(inputCount);
    return true;
}

// For playables that need no setup beyond being added to the graph. The table below instantiates
// it for the layer mixer and for the motion-to-delta playable, and each instantiation has its own
// address to register.
template<class T>
bool CreatePlain(PlayableHandle* graph, PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    AddToGraph<T>(*target, out);
    return true;
}

// Position and rotation arrive by reference and are read only after the graph check, so a bad
// graph handle returns before either is touched.
bool CreateOffsetPlayable(PlayableHandle* graph, const Vector3f* position, const Quaternionf* rotation,
                          PlayableHandle* out)
{
    PlayableGraph* target = CheckedGraph(graph);
    if (target == nullptr)
        return false;
    AnimationOffsetPlayable* playable = AddToGraph<AnimationOffsetPlayable>(*target, out);
    // The scripting vector types are converted to the math types component by component, x, y, z
    // and then w for the rotation. The offset setters do the same, and the getters do the reverse.
    playable->SetPosition(math::float3(position->x, position->y, position->z));
    playable->SetRotation(math::float4(rotation->x, rotation->y, rotation->z, rotation->w));
    return true;
}

// The counterpart of CheckedAnimationPlayable for outputs. The output type alone decides here, as
// outputs have no further kind to compare.
AnimationPlayableOutput* CheckedAnimationOutput(PlayableHandle* output)
{
    PlayableOutput* target = CheckedOutput(output);
    if (target == nullptr)
        return nullptr;
    if (target->GetOutputType() != kAnimationPlayableOutputType)
    {
        // Raised only for a live output of another type; a handle that fails its own check has
        // returned above with that check's exception.
        Scripting::RaiseInvalidOperationException("The output passed as an argument is of another kind.");
        return nullptr;
    }
    return static_cast<AnimationPlayableOutput*>(target);
}

// The live target only: a destroyed Animator reads as null.
MonoObject* OutputGetTarget(PlayableHandle* output)
{
    // The target pointer is used only to see whether the object is still there. The wrapper itself
    // is looked up by instance id, so the Animator's address is not needed.
    AnimationPlayableOutput* target = CheckedAnimationOutput(output);
    return target != nullptr && target->GetTarget() != nullptr
               ? Scripting::ScriptingWrapperForInstanceID(target->GetTargetInstanceID())
               : nullptr;
}

// The output receives an instance id rather than a pointer, which is what lets OutputGetTarget
// notice later that the Animator has been destroyed.
void OutputSetTarget(PlayableHandle* output, MonoObject* animator)
{
    if (AnimationPlayableOutput* target = CheckedAnimationOutput(output))
        target->SetTarget(Scripting::GetInstanceIDFromWrapper(animator));
}

// --- AnimationClipPlayable ---------------------------------------------------

MonoObject* Clip_GetAnimationClip(PlayableHandle* handle)
{
    // Null is returned for a failed check, with the exception pending. Otherwise the playable's
    // clip pointer goes to the wrapper lookup as it is.
    AnimationClipPlayable* playable = ClipPlayable(handle);
    return playable != nullptr ? Scripting::ScriptingWrapperFor(playable->GetAnimationClip()) : nullptr;
}

// The native speed is a double and script sees a float. A value set by Clip_SetSpeed survives the
// round trip exactly, since each float has an exact double: 0.1f widens to about 0.10000000149 and
// narrows back to 0.1f. A speed set natively with more precision is rounded here.
float Clip_GetSpeed(PlayableHandle* handle)
{
    AnimationClipPlayable* playable = ClipPlayable(handle);
    return playable != nullptr ? float(playable->GetSpeed()) : 0.0f;
}

void Clip_SetSpeed(PlayableHandle* handle, float speed)
{
    if (AnimationClipPlayable* playable = ClipPlayable(handle))
        playable->SetSpeed(double(speed));
}

// The member pointer is a template argument, not a parameter, so each flag yields a function whose
// only parameter is the handle. That is the signature the call table needs.
template<bool AnimationClipPlayable::*Flag>
bool Clip_GetFlag(PlayableHandle* handle)
{
    AnimationClipPlayable* playable = ClipPlayable(handle);
    return playable != nullptr && playable->*Flag;
}

// Writes the member directly, with no setter in between, so nothing else in the playable is told
// of the change.
template<bool AnimationClipPlayable::*Flag>
void Clip_SetFlag(PlayableHandle* handle, bool value)
{
    if (AnimationClipPlayable* playable = ClipPlayable(handle))
        playable->*Flag = value;
}

// --- AnimationOffsetPlayable -------------------------------------------------

void Offset_GetPosition(PlayableHandle* handle, Vector3f* out)
{
    // On a failed check `out` is not written, so the managed variable keeps what it held before
    // the call while the exception is pending.
    if (AnimationOffsetPlayable* playable = OffsetPlayable(handle))
    {
        const math::float3 position = playable->GetPosition();
        *out = Vector3f(position.x, position.y, position.z);
    }
}

void Offset_SetPosition(PlayableHandle* handle, const Vector3f* position)
{
    if (AnimationOffsetPlayable* playable = OffsetPlayable(handle))
        playable->SetPosition(math::float3(position->x, position->y, position->z));
}

// The quaternion is handed over as stored; nothing is normalised here or in Offset_SetRotation.
void Offset_GetRotation(PlayableHandle* handle, Quaternionf* out)
{
    if (AnimationOffsetPlayable* playable = OffsetPlayable(handle))
    {
        const math::float4 rotation = playable->GetRotation();
        *out = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
    }
}

void Offset_SetRotation(PlayableHandle* handle, const Quaternionf* rotation)
{
    if (AnimationOffsetPlayable* playable = OffsetPlayable(handle))
        playable->SetRotation(math::float4(rotation->x, rotation->y, rotation->z, rotation->w));
}

// --- AnimatorControllerPlayable ----------------------------------------------

// The managed clip record: the clip's instance id and its weight.
struct ScriptClipInfo
{
    // The id is 0 when the record's clip pointer was null; see ClipInfos.
    int32_t clipInstanceID;
    // The weight is copied even for a record without a clip, so weights and record count agree
    // with what the playable reported.
    float weight;
};
// The records are copied to managed memory as raw elements of sizeof(ScriptClipInfo), so padding
// or an added field would shift each element after the first. A change here needs the same change
// in the managed struct.
static_assert(sizeof(ScriptClipInfo) == 8, "the managed clip record is two words");

// Takes no handle, unlike the other controller calls, as the hash depends on the text alone. It
// uses the same CRC as ParameterID, so an id stored by script finds the same parameter as the name
// does. The cast to signed keeps the bits: a CRC of 0xFFFFFFFF reaches script as -1, and the id
// calls cast it back to 0xFFFFFFFF.
int32_t StringToHash(MonoString* name)
{
    return int32_t(ScriptingStringCRC32(name));
}

MonoObject* Controller_GetAnimatorController(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr ? Scripting::ScriptingWrapperFor(playable->GetController()) : nullptr;
}

int32_t Controller_GetLayerCount(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr ? playable->GetLayerCount() : 0;
}

// The layer's name is copied into a new managed string on each call, so script code that needs it
// often does better to keep the result.
MonoString* Controller_GetLayerName(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr ? Scripting::NewStringUTF8(playable->GetLayerName(layer)) : nullptr;
}

// A failed check gives -1 rather than the 0 other integer calls return, because 0 would be a valid
// layer index.
int32_t Controller_GetLayerIndex(PlayableHandle* handle, MonoString* name)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    if (playable == nullptr)
        return -1;
    Bindings::StringArgument text(name);
    return playable->GetLayerIndex(text.c_str());
}

// A failed check returns 0, which is also a possible weight; only the pending exception tells the
// two apart.
float Controller_GetLayerWeight(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr ? playable->GetLayerWeight(layer) : 0.0f;
}

void Controller_SetLayerWeight(PlayableHandle* handle, int32_t layer, float weight)
{
    if (AnimatorControllerPlayable* playable = ControllerPlayable(handle))
        playable->SetLayerWeight(layer, weight);
}

// Shared by the current and next state calls, which differ only in the slot they pass.
void StateInfo(PlayableHandle* handle, int32_t layer, int32_t slot, AnimatorStateInfo* out)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    if (playable == nullptr)
        return;
    // The native record is filled in a local first and then copied with the managed size as a
    // limit. Passing `out` straight to the playable would let it write a full native record into
    // managed storage that may be smaller.
    AnimatorStateInfo info;
    playable->GetAnimatorStateInfo(layer, slot, info);
    WriteRecord(GetAnimationScriptingClasses().animatorStateInfo, info, out);
}

void Controller_GetCurrentStateInfo(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* out)
{
    StateInfo(handle, layer, kStateSlotCurrent, out);
}

void Controller_GetNextStateInfo(PlayableHandle* handle, int32_t layer, AnimatorStateInfo* out)
{
    StateInfo(handle, layer, kStateSlotNext, out);
}

void Controller_GetTransitionInfo(PlayableHandle* handle, int32_t layer, AnimatorTransitionInfo* out)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    if (playable == nullptr)
        return;
    // Goes through a local for the same reason as StateInfo, with the transition class giving the
    // size limit.
    AnimatorTransitionInfo info;
    playable->GetAnimatorTransitionInfo(layer, info);
    WriteRecord(GetAnimationScriptingClasses().animatorTransitionInfo, info, out);
}

// The clip records of a layer's current (or next) state; false when the
// handle failed its check.
bool ClipInfos(PlayableHandle* handle, int32_t layer, bool current, dynamic_array<ScriptClipInfo>& records)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    if (playable == nullptr)
        return false;
    dynamic_array<AnimatorClipInfo> clips(kMemTempAlloc);
    // The playable's flag asks for the next state, so `current` is inverted: a request for the
    // current clips passes false.
    playable->GetAnimatorClipInfo(layer, !current, clips);
    // Each native record becomes one script record in the same order. A null clip keeps its place
    // with id 0 instead of being dropped, so three native records always give three script
    // records.
    for (const AnimatorClipInfo& clip : clips)
        records.push_back(ScriptClipInfo{clip.m_Clip != nullptr ? clip.m_Clip->GetInstanceID() : 0, clip.m_Weight});
    return true;
}

// Null means that the check failed and an exception is pending. A layer without clips still goes
// on to the array call with a length of zero.
MonoArray* ClipInfoArray(PlayableHandle* handle, int32_t layer, bool current)
{
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    if (!ClipInfos(handle, layer, current, records))
        return nullptr;
    return Bindings::NewValueArrayOf(GetAnimationScriptingClasses().animatorClipInfo, records.data(),
                                     uint32_t(records.size()), sizeof(ScriptClipInfo));
}

MonoArray* Controller_GetCurrentClipInfo(PlayableHandle* handle, int32_t layer)
{
    return ClipInfoArray(handle, layer, true);
}

MonoArray* Controller_GetNextClipInfo(PlayableHandle* handle, int32_t layer)
{
    return ClipInfoArray(handle, layer, false);
}

// One function serves both states through `isCurrent`, whereas the array form has a separate entry
// for each.
void Controller_GetClipInfoList(PlayableHandle* handle, int32_t layer, bool isCurrent, MonoObject* list)
{
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    if (!ClipInfos(handle, layer, isCurrent, records))
        return;
    // The list is tested after the handle, so when both are bad the handle's exception is the
    // pending one. The exception carries the parameter name "clips".
    if (list == nullptr)
    {
        Scripting::RaiseArgumentNullException("clips");
        return;
    }
    Bindings::FillValueList(list, records.data(), uint32_t(records.size()), sizeof(ScriptClipInfo));
}

// The records are built just to be counted, which keeps the count equal to the length of the array
// or list script would get for the same state.
int32_t Controller_GetClipInfoCount(PlayableHandle* handle, int32_t layer, bool isCurrent)
{
    dynamic_array<ScriptClipInfo> records(kMemTempAlloc);
    // The result can be ignored because a failed check leaves the records empty, and the count is
    // then 0.
    ClipInfos(handle, layer, isCurrent, records);
    return int32_t(records.size());
}

// The signed hash from script is cast back to unsigned, undoing the cast made by StringToHash.
MonoString* Controller_ResolveHash(PlayableHandle* handle, int32_t hash)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr ? Scripting::NewStringUTF8(playable->ResolveHash(uint32_t(hash))) : nullptr;
}

// The handle test comes first in the &&, so a failed check answers false without using the
// playable.
bool Controller_IsInTransition(PlayableHandle* handle, int32_t layer)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr && playable->IsInTransition(layer);
}

int32_t Controller_GetParameterCount(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    if (playable == nullptr)
        return 0;
    // The whole parameter list is copied into temporary memory just to read its size, so this is
    // not a cheap call to use as a loop condition.
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    return int32_t(parameters.size());
}

// One new AnimatorControllerParameter per parameter, its fields found by
// name in the managed class (a field the class lacks is left alone).
MonoArray* Controller_GetParametersArray(PlayableHandle* handle)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    // One null test covers two cases: a failed check, with its exception pending, and a managed
    // class that was not found, where this function returns null without raising anything.
    MonoClass* klass = playable != nullptr ? GetAnimationScriptingClasses().animatorControllerParameter : nullptr;
    if (klass == nullptr)
        return nullptr;
    dynamic_array<AnimatorControllerParameter> parameters(kMemTempAlloc);
    playable->GetParameters(parameters);
    // The order here must match that of `values` below, since field f takes value f. A new field
    // needs an entry in both arrays and a larger count in the loops.
    const char* const names[5] = {"m_Name", "m_Type", "m_DefaultFloat", "m_DefaultInt", "m_DefaultBool"};
    MonoClassField* fields[5];
    for (int f = 0; f < 5; ++f)
        fields[f] = g_MonoFunctions.mono_class_get_field_from_name(klass, names[f]);
    // The fields are looked up once before this point, not once per element. If the array cannot
    // be made, the loop condition stops at once and the null is returned.
    MonoArray* array = Scripting::NewArray(klass, parameters.size());
    for (size_t i = 0; array != nullptr && i < parameters.size(); ++i)
    {
        const AnimatorControllerParameter& parameter = parameters[i];
        MonoObject* element = Scripting::NewObject(klass);
        // A failed allocation gives up the whole result rather than returning an array with empty
        // slots.
        if (element == nullptr)
            return nullptr;
        // The values are copied into locals of exactly the width the managed fields have, because
        // Mono copies the field's size from the address it is given.
        int32_t type = int32_t(parameter.m_Type);
        float defaultFloat = parameter.m_DefaultFloat;
        int32_t defaultInt = parameter.m_DefaultInt;
        bool defaultBool = parameter.m_DefaultBool;
        // mono_field_set_value expects the object itself for a reference field and the address of
        // the data for a value field. That is why the string is passed directly and the other four
        // with &.
        void* const values[5] = {Scripting::NewStringUTF8(parameter.m_Name.c_str()), &type, &defaultFloat, &defaultInt,
                                 &defaultBool};
        for (int f = 0; f < 5; ++f)
            if (fields[f] != nullptr)
                g_MonoFunctions.mono_field_set_value(element, fields[f], values[f]);
        // The element is stored only after its fields are set, so each filled slot holds a
        // complete parameter.
        Scripting::SetArrayElementObject(array, i, element);
    }
    return array;
}

// The common end of the four play and cross-fade calls. Note the order of arguments: script sends
// the hash first, while the playable wants the layer first, and both are integers, so the compiler
// would not catch a swap.
void GotoState(PlayableHandle* handle, int32_t hash, int32_t layer, float time, float duration, bool fixed)
{
    if (AnimatorControllerPlayable* playable = ControllerPlayable(handle))
        playable->GotoState(layer, uint32_t(hash), time, duration, 0.0f, fixed);
}

// The managed signature puts the duration before the layer and the time last. This function only
// reorders them for GotoState and sets the fixed-time flag.
void Controller_CrossFadeInFixedTime(PlayableHandle* handle, int32_t hash, float duration, int32_t layer, float time)
{
    GotoState(handle, hash, layer, time, duration, true);
}

void Controller_CrossFade(PlayableHandle* handle, int32_t hash, float duration, int32_t layer, float time)
{
    GotoState(handle, hash, layer, time, duration, false);
}

// Playing a state is a cross-fade with a duration of 0, so it takes the same path as
// Controller_CrossFadeInFixedTime.
void Controller_PlayInFixedTime(PlayableHandle* handle, int32_t hash, int32_t layer, float time)
{
    GotoState(handle, hash, layer, time, 0.0f, true);
}

// With hash h, layer 1 and time 0.5, the playable receives GotoState(1, h, 0.5, 0, 0, false).
void Controller_Play(PlayableHandle* handle, int32_t hash, int32_t layer, float time)
{
    GotoState(handle, hash, layer, time, 0.0f, false);
}

// Here the layer comes before the hash, the reverse of the play calls, so take care when copying
// from one to the other.
bool Controller_HasState(PlayableHandle* handle, int32_t layer, int32_t hash)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    return playable != nullptr && playable->HasState(layer, uint32_t(hash));
}

// A parameter call's status, reported unless it is "done": the id forms
// name the parameter "Hash <id>", the name forms by its text.
bool Reported(const AnimatorControllerPlayable& playable, uint32_t status, int32_t id)
{
    if (status != kParameterDone)
        playable.ReportParameterErrorById(status, uint32_t(id));
    return status == kParameterDone;
}

// The name is converted to text only when there is something to report, so a successful call by
// name pays for the hash but not for a string conversion.
bool Reported(const AnimatorControllerPlayable& playable, uint32_t status, MonoString* name)
{
    if (status != kParameterDone)
    {
        Bindings::StringArgument text(name);
        playable.ReportParameterError(status, text.c_str());
    }
    return status == kParameterDone;
}

// The id is already a hash, and only its sign is changed. Together with the overload below, this
// turns either form of key into the id the playable works with.
uint32_t ParameterID(int32_t id)
{
    return uint32_t(id);
}

// Parameters are found by the hash of their name, never by comparing text.
uint32_t ParameterID(MonoString* name)
{
    return ScriptingStringCRC32(name);
}

// The setters and getters of one parameter type, in the id (Key int32_t)
// and the name (Key MonoString*) form.
template<class Key, class T, uint32_t (AnimatorControllerPlayable::*Set)(uint32_t, T)>
void SetParameter(PlayableHandle* handle, Key key, T value)
{
    if (AnimatorControllerPlayable* playable = ControllerPlayable(handle))
        Reported(*playable, (playable->*Set)(ParameterID(key), value), key);
}

template<class Key, class T, uint32_t (AnimatorControllerPlayable::*Get)(uint32_t, T&) const>
T GetParameter(PlayableHandle* handle, Key key)
{
    // The value starts as 0 or false, so a failed handle check, or a getter that fails without
    // writing, still returns something defined. Script cannot tell that from a real 0 by the
    // result alone.
    T value = T();
    if (AnimatorControllerPlayable* playable = ControllerPlayable(handle))
        Reported(*playable, (playable->*Get)(ParameterID(key), value), key);
    return value;
}

// Serves both setting and resetting a trigger: the two share a signature without a value, and only
// the member pointer differs.
template<class Key, uint32_t (AnimatorControllerPlayable::*Trigger)(uint32_t)>
void TriggerParameter(PlayableHandle* handle, Key key)
{
    if (AnimatorControllerPlayable* playable = ControllerPlayable(handle))
        Reported(*playable, (playable->*Trigger)(ParameterID(key)), key);
}

// 16 (controlled by a curve) is the true answer, 1 the false one; any other
// status is reported.
template<class Key>
bool IsParameterControlledByCurve(PlayableHandle* handle, Key key)
{
    AnimatorControllerPlayable* playable = ControllerPlayable(handle);
    if (playable == nullptr)
        return false;
    // Unlike the other parameter calls, this one carries its answer in the status itself, so the
    // status has to be examined here before it goes to Reported.
    const uint32_t status = playable->IsParameterControlledByCurve(ParameterID(key));
    // This must come before Reported, which accepts only "done" and would give a warning for a
    // parameter that is merely driven by a curve.
    if (status == kParameterControlledByCurve)
        return true;
    Reported(*playable, status, key);
    return false;
}

using P = AnimatorControllerPlayable;

// Builds the full name by joining adjacent string literals, so both arguments must be literals.
// For example, "AnimationPlayableOutput" and "InternalGetTarget" give
// "OrvexEngine.Experimental.Director.AnimationPlayableOutput::InternalGetTarget".
#define ORVEX_ANIMATION_DIRECTOR(CLASS, NAME) "OrvexEngine.Experimental.Director." CLASS "::" NAME
// The cast discards the function's type, so the compiler no longer checks it against the managed
// declaration: parameter order and widths have to be matched by hand. Template arguments that
// contain a comma need an extra pair of parentheses, or the preprocessor would split them into
// several macro arguments.
#define ORVEX_FUNCTION(FUNCTION) reinterpret_cast<const void*>(&FUNCTION)

// Each name belongs to the function at the same position in the array below, so entries must be
// added, moved or removed in both. The closing nullptr marks the end.
const char* const kGraphExtensionNames[] = {
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "InternalCreateAnimationOutput"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "InternalDestroyOutput"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "InternalAnimationOutputCount"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "InternalGetAnimationOutput"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "InternalSyncUpdateAndTimeMode"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "INTERNAL_CALL_InternalCreateAnimationClipPlayable"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions",
                             "INTERNAL_CALL_InternalCreateAnimatorControllerPlayable"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "INTERNAL_CALL_InternalCreateAnimationMixerPlayable"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions",
                             "INTERNAL_CALL_InternalCreateAnimationLayerMixerPlayable"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions", "INTERNAL_CALL_InternalCreateAnimationOffsetPlayable"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableGraphExtensions",
                             "INTERNAL_CALL_InternalCreateAnimationMotionXToDeltaPlayable"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableOutput", "InternalGetTarget"),
    ORVEX_ANIMATION_DIRECTOR("AnimationPlayableOutput", "InternalSetTarget"),
    nullptr,
};
// The two CreatePlain entries stand at the ninth and eleventh places, opposite the layer mixer and
// motion-to-delta names.
const void* const kGraphExtensionFunctions[] = {
    ORVEX_FUNCTION(CreateAnimationOutput),
    ORVEX_FUNCTION(DestroyOutput),
    ORVEX_FUNCTION(AnimationOutputCount),
    ORVEX_FUNCTION(GetAnimationOutput),
    ORVEX_FUNCTION(SyncUpdateAndTimeMode),
    ORVEX_FUNCTION(CreateClipPlayable),
    ORVEX_FUNCTION(CreateControllerPlayable),
    ORVEX_FUNCTION(CreateMixerPlayable),
    ORVEX_FUNCTION(CreatePlain<AnimationLayerMixerPlayable>),
    ORVEX_FUNCTION(CreateOffsetPlayable),
    ORVEX_FUNCTION(CreatePlain<AnimationMotionXToDeltaPlayable>),
    ORVEX_FUNCTION(OutputGetTarget),
    ORVEX_FUNCTION(OutputSetTarget),
    nullptr,
};
// Compares the sizes in bytes, which works because both arrays hold pointers: 13 entries and the
// terminator make 112 bytes each with 8-byte pointers. It catches a missing entry but not two
// entries in the wrong order.
static_assert(sizeof(kGraphExtensionNames) == sizeof(kGraphExtensionFunctions), "one function per name");

// The two tables that follow the output's in the module's order hold only
// their terminator.
const char* const kEmptyNames[] = {nullptr};
// One pair of empty arrays is enough for both places, as neither holds anything of its own.
const void* const kEmptyFunctions[] = {nullptr};

// The getter and setter of each property sit next to each other, and the functions below follow
// the same pattern.
const char* const kClipPlayableNames[] = {
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_GetAnimationClip"),
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_GetSpeed"),
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_SetSpeed"),
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_GetApplyFootIK"),
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_SetApplyFootIK"),
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_GetRemoveStartOffset"),
    ORVEX_ANIMATION_DIRECTOR("AnimationClipPlayable", "INTERNAL_CALL_SetRemoveStartOffset"),
    nullptr,
};
// The managed ApplyFootIK property is stored in the native m_IKOnFeet member, so the names differ
// on the two sides.
const void* const kClipPlayableFunctions[] = {
    ORVEX_FUNCTION(Clip_GetAnimationClip),
    ORVEX_FUNCTION(Clip_GetSpeed),
    ORVEX_FUNCTION(Clip_SetSpeed),
    ORVEX_FUNCTION(Clip_GetFlag<&AnimationClipPlayable::m_IKOnFeet>),
    ORVEX_FUNCTION(Clip_SetFlag<&AnimationClipPlayable::m_IKOnFeet>),
    ORVEX_FUNCTION(Clip_GetFlag<&AnimationClipPlayable::m_RemoveStartOffset>),
    ORVEX_FUNCTION(Clip_SetFlag<&AnimationClipPlayable::m_RemoveStartOffset>),
    nullptr,
};
// Guards the count of the clip table only; the pairing of names and functions still has to be
// checked by eye.
static_assert(sizeof(kClipPlayableNames) == sizeof(kClipPlayableFunctions), "one function per name");

// Shortens the long table below by fixing the class name; the argument must still be a string
// literal.
#define ORVEX_CONTROLLER(NAME) ORVEX_ANIMATION_DIRECTOR("AnimatorControllerPlayable", NAME)

// The next-state clip array comes after the list and count calls, not beside the current-state
// one. In the parameter part, the String form stands before the ID form each time.
const char* const kControllerPlayableNames[] = {
    ORVEX_CONTROLLER("INTERNAL_CALL_GetAnimatorControllerInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetLayerCountInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetLayerNameInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetLayerIndexInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetLayerWeightInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetLayerWeightInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetCurrentAnimatorStateInfoInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetNextAnimatorStateInfoInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetAnimatorTransitionInfoInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetCurrentAnimatorClipInfoInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetAnimatorClipInfoInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetAnimatorClipInfoCountInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetNextAnimatorClipInfoInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_ResolveHashInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_IsInTransitionInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetParameterCountInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetParametersArrayInternal"),
    ORVEX_CONTROLLER("StringToHash"),
    ORVEX_CONTROLLER("INTERNAL_CALL_CrossFadeInFixedTimeInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_CrossFadeInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_PlayInFixedTimeInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_PlayInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_HasStateInternal"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetFloatString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetFloatID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetFloatString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetFloatID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetBoolString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetBoolID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetBoolString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetBoolID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetIntegerString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetIntegerID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetIntegerString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_GetIntegerID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetTriggerString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_SetTriggerID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_ResetTriggerString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_ResetTriggerID"),
    ORVEX_CONTROLLER("INTERNAL_CALL_IsParameterControlledByCurveString"),
    ORVEX_CONTROLLER("INTERNAL_CALL_IsParameterControlledByCurveID"),
    nullptr,
};
// The key type must follow the name opposite: MonoString* for a String entry and int32_t for an ID
// entry. A mix-up would still compile, since the macro drops the signature, and would read a
// string pointer as an id or the reverse.
const void* const kControllerPlayableFunctions[] = {
    ORVEX_FUNCTION(Controller_GetAnimatorController),
    ORVEX_FUNCTION(Controller_GetLayerCount),
    ORVEX_FUNCTION(Controller_GetLayerName),
    ORVEX_FUNCTION(Controller_GetLayerIndex),
    ORVEX_FUNCTION(Controller_GetLayerWeight),
    ORVEX_FUNCTION(Controller_SetLayerWeight),
    ORVEX_FUNCTION(Controller_GetCurrentStateInfo),
    ORVEX_FUNCTION(Controller_GetNextStateInfo),
    ORVEX_FUNCTION(Controller_GetTransitionInfo),
    ORVEX_FUNCTION(Controller_GetCurrentClipInfo),
    ORVEX_FUNCTION(Controller_GetClipInfoList),
    ORVEX_FUNCTION(Controller_GetClipInfoCount),
    ORVEX_FUNCTION(Controller_GetNextClipInfo),
    ORVEX_FUNCTION(Controller_ResolveHash),
    ORVEX_FUNCTION(Controller_IsInTransition),
    ORVEX_FUNCTION(Controller_GetParameterCount),
    ORVEX_FUNCTION(Controller_GetParametersArray),
    ORVEX_FUNCTION(StringToHash),
    ORVEX_FUNCTION(Controller_CrossFadeInFixedTime),
    ORVEX_FUNCTION(Controller_CrossFade),
    ORVEX_FUNCTION(Controller_PlayInFixedTime),
    ORVEX_FUNCTION(Controller_Play),
    ORVEX_FUNCTION(Controller_HasState),
    ORVEX_FUNCTION((SetParameter<MonoString*, float, &P::SetFloat>)),
    ORVEX_FUNCTION((SetParameter<int32_t, float, &P::SetFloat>)),
    ORVEX_FUNCTION((GetParameter<MonoString*, float, &P::GetFloat>)),
    ORVEX_FUNCTION((GetParameter<int32_t, float, &P::GetFloat>)),
    ORVEX_FUNCTION((SetParameter<MonoString*, bool, &P::SetBool>)),
    ORVEX_FUNCTION((SetParameter<int32_t, bool, &P::SetBool>)),
    ORVEX_FUNCTION((GetParameter<MonoString*, bool, &P::GetBool>)),
    ORVEX_FUNCTION((GetParameter<int32_t, bool, &P::GetBool>)),
    ORVEX_FUNCTION((SetParameter<MonoString*, int32_t, &P::SetInteger>)),
    ORVEX_FUNCTION((SetParameter<int32_t, int32_t, &P::SetInteger>)),
    ORVEX_FUNCTION((GetParameter<MonoString*, int32_t, &P::GetInteger>)),
    ORVEX_FUNCTION((GetParameter<int32_t, int32_t, &P::GetInteger>)),
    ORVEX_FUNCTION((TriggerParameter<MonoString*, &P::SetTrigger>)),
    ORVEX_FUNCTION((TriggerParameter<int32_t, &P::SetTrigger>)),
    ORVEX_FUNCTION((TriggerParameter<MonoString*, &P::ResetTrigger>)),
    ORVEX_FUNCTION((TriggerParameter<int32_t, &P::ResetTrigger>)),
    ORVEX_FUNCTION(IsParameterControlledByCurve<MonoString*>),
    ORVEX_FUNCTION(IsParameterControlledByCurve<int32_t>),
    nullptr,
};
// The longest table, with 41 calls and the terminator on each side, is where a forgotten entry is
// easiest to miss and this check helps most.
static_assert(sizeof(kControllerPlayableNames) == sizeof(kControllerPlayableFunctions), "one function per name");

// The values travel by reference in both directions, so the getters return nothing and fill the
// managed variable instead.
const char* const kOffsetPlayableNames[] = {
    ORVEX_ANIMATION_DIRECTOR("AnimationOffsetPlayable", "INTERNAL_CALL_GetPosition"),
    ORVEX_ANIMATION_DIRECTOR("AnimationOffsetPlayable", "INTERNAL_CALL_SetPosition"),
    ORVEX_ANIMATION_DIRECTOR("AnimationOffsetPlayable", "INTERNAL_CALL_GetRotation"),
    ORVEX_ANIMATION_DIRECTOR("AnimationOffsetPlayable", "INTERNAL_CALL_SetRotation"),
    nullptr,
};
// All four functions return void; a failed check shows only as the pending exception.
const void* const kOffsetPlayableFunctions[] = {
    ORVEX_FUNCTION(Offset_GetPosition),
    ORVEX_FUNCTION(Offset_SetPosition),
    ORVEX_FUNCTION(Offset_GetRotation),
    ORVEX_FUNCTION(Offset_SetRotation),
    nullptr,
};
// Adding a property means two names above and two functions here, or this no longer compiles.
static_assert(sizeof(kOffsetPlayableNames) == sizeof(kOffsetPlayableFunctions), "one function per name");

#undef ORVEX_CONTROLLER
#undef ORVEX_FUNCTION
#undef ORVEX_ANIMATION_DIRECTOR
} // namespace

// Runs the tables in a fixed order: graph extensions with the output, two empty ones, then clip,
// controller and offset.
void RegisterAnimationPlayableBindings()
{
    // The InternalCallTable is a temporary that holds just the two array pointers; the arrays
    // themselves are static and outlive the call.
    RegisterInternalCallTable(InternalCallTable{kGraphExtensionNames, kGraphExtensionFunctions});
    // This call and the next keep the two empty places in the sequence. Their first entry is the
    // terminator, so they add no calls.
    RegisterInternalCallTable(InternalCallTable{kEmptyNames, kEmptyFunctions});
    RegisterInternalCallTable(InternalCallTable{kEmptyNames, kEmptyFunctions});
    RegisterInternalCallTable(InternalCallTable{kClipPlayableNames, kClipPlayableFunctions});
    RegisterInternalCallTable(InternalCallTable{kControllerPlayableNames, kControllerPlayableFunctions});
    RegisterInternalCallTable(InternalCallTable{kOffsetPlayableNames, kOffsetPlayableFunctions});
}
