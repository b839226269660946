// The animation module's registration (kModuleAnimation): its initialise
// and clean-up are the module's own (AnimationModule.h), and its internal
// calls are the animation classes' tables in their fixed order
// (Bindings/AnimationBindings.h), the avatar mask's after them; HumanTrait's
// ("OrvexEngine.HumanTrait::<method>") follow the Avatar's. Script bone
// numbers are mapped to the trait's bone numbers and back; anything outside
// 0-54 gives -1 (or false). AnimatorUtility's calls optimise and deoptimise
// a character's Transform hierarchy. The legacy Animation's calls play,
// cross-fade, blend, queue, rewind, stop and add clips by name and hand out
// its states; an AnimationState is a tracked reference (the state holds the
// handle of its one script object, whose native pointer is cleared when the
// state goes). The AnimationClip's create a clip, sample it and edit its
// curves, events and settings; Motion's read the motion queries. A
// controller hands out the clips it uses; an override controller made by a
// script wraps the plain controller below its argument and gets and sets
// overrides by original clip or name. Calls on a wrapper without a native
// object raise NullReferenceException ("GetRef" for a state).

#include <vector>

#include "Bindings/AnimationBindings.h"
#include "Bindings/AnimationPlayableBindings.h"
#include "Bindings/AnimatorBindings.h"
#include "Bindings/AvatarBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimatorUtility.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/ClipSampling.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"
#include "Runtime/ObjectModel/Transform/Transform.h"

namespace
{
int32_t GetMuscleCount()
{
    return HumanTrait::kMuscleCount;
}

MonoArray* GetMuscleNames()
{
    return Bindings::NewStringArray(HumanTrait::GetMuscleName());
}

int32_t GetBoneCount()
{
    return HumanTrait::kBoneCount;
}

MonoArray* GetBoneNames()
{
    return Bindings::NewStringArray(HumanTrait::GetBoneName());
}

int32_t MuscleFromScriptBone(int32_t scriptBone, int32_t axis)
{
    // Scripts and the trait number the bones differently, so the script's number is translated
    // before the lookup. The axis is passed on as it came.
    return HumanTrait::MuscleFromBone(HumanTrait::ScriptToBone(scriptBone), axis);
}

int32_t ScriptBoneFromMuscle(int32_t muscle)
{
    // The reverse direction: the trait answers in its own numbering, and the result must be
    // translated before a script may see it.
    return HumanTrait::BoneToScript(HumanTrait::BoneFromMuscle(muscle));
}

bool RequiredScriptBone(int32_t scriptBone)
{
    return HumanTrait::RequiredBone(HumanTrait::ScriptToBone(scriptBone));
}

// A null avatar (or one whose native object is gone) raises the
// null-reference error.
bool HasCollider(MonoObject* avatar, int32_t scriptBone)
{
    // The avatar is resolved first because its asset is needed for the lookup. After the exception
    // native is null, and the && keeps GetAsset from being reached.
    const Avatar* native = ObjectBindingSupport::NativeObjectOrRaise<Avatar>(avatar);
    return native != nullptr && HumanTrait::HasCollider(native->GetAsset(), HumanTrait::ScriptToBone(scriptBone));
}

int32_t GetRequiredBoneCount()
{
    return HumanTrait::GetRequiredBoneCount();
}

float GetMuscleDefaultMin(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMin(muscle);
}

float GetMuscleDefaultMax(int32_t muscle)
{
    return HumanTrait::GetMuscleDefaultMax(muscle);
}

int32_t GetParentScriptBone(int32_t scriptBone)
{
    // Two translations around one lookup: script number to trait number, parent within the trait's
    // numbering, then back. Leaving out either one would mix the two numberings.
    return HumanTrait::BoneToScript(HumanTrait::GetParentBone(HumanTrait::ScriptToBone(scriptBone)));
}

// Joins two string literals at compile time, so the argument must itself be a literal and not a
// variable.
#define ORVEX_HUMAN_TRAIT(method) "OrvexEngine.HumanTrait::" method

// Paired by position with kHumanTraitFunctions: the fifth name, MuscleFromBone, belongs to the
// fifth function, MuscleFromScriptBone. A row must be added, moved or removed in both arrays
// together.
const char* const kHumanTraitNames[] = {
    ORVEX_HUMAN_TRAIT("get_MuscleCount"),
    ORVEX_HUMAN_TRAIT("get_MuscleName"),
    ORVEX_HUMAN_TRAIT("get_BoneCount"),
    ORVEX_HUMAN_TRAIT("get_BoneName"),
    ORVEX_HUMAN_TRAIT("MuscleFromBone"),
    ORVEX_HUMAN_TRAIT("BoneFromMuscle"),
    ORVEX_HUMAN_TRAIT("RequiredBone"),
    ORVEX_HUMAN_TRAIT("get_RequiredBoneCount"),
    ORVEX_HUMAN_TRAIT("HasCollider"),
    ORVEX_HUMAN_TRAIT("GetMuscleDefaultMin"),
    ORVEX_HUMAN_TRAIT("GetMuscleDefaultMax"),
    ORVEX_HUMAN_TRAIT("GetParentBone"),
    nullptr,
};
// Same order as the names above. The functions have different signatures, which the cast hides, so
// nothing but this order ties a method to its implementation.
const void* const kHumanTraitFunctions[] = {
    reinterpret_cast<const void*>(&GetMuscleCount),
    reinterpret_cast<const void*>(&GetMuscleNames),
    reinterpret_cast<const void*>(&GetBoneCount),
    reinterpret_cast<const void*>(&GetBoneNames),
    reinterpret_cast<const void*>(&MuscleFromScriptBone),
    reinterpret_cast<const void*>(&ScriptBoneFromMuscle),
    reinterpret_cast<const void*>(&RequiredScriptBone),
    reinterpret_cast<const void*>(&GetRequiredBoneCount),
    reinterpret_cast<const void*>(&HasCollider),
    reinterpret_cast<const void*>(&GetMuscleDefaultMin),
    reinterpret_cast<const void*>(&GetMuscleDefaultMax),
    reinterpret_cast<const void*>(&GetParentScriptBone),
    nullptr,
};
// Both arrays hold pointers of one size, so equal byte sizes mean equal lengths, here 12 calls and
// a terminator each. A forgotten row stops the build; two swapped rows do not.
static_assert(sizeof(kHumanTraitNames) == sizeof(kHumanTraitFunctions), "one function per name");

#undef ORVEX_HUMAN_TRAIT

// --- Legacy Animation ---------------------------------------------------------

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOf;
using ObjectBindingSupport::NativeObjectOrRaise;

// A null name is handled as an empty one, so the calls by name below raise for a missing receiver
// but not for a null string.
CoreString Text(MonoString* text)
{
    return text != nullptr ? Scripting::StringToUTF8(text) : CoreString();
}

// Lets a getter pass on a native null, such as an animation without a clip, as a managed null
// without raising.
MonoObject* WrapperOf(Object* object)
{
    return object != nullptr ? Scripting::ScriptingWrapperFor(object) : nullptr;
}

// A state's one script object (a tracked reference: the state holds its
// handle); null for no state.
MonoObject* StateWrapper(AnimationState* state)
{
    if (state == nullptr)
        return nullptr;
    // Goes through the handle stored in the state, so that asking twice for one state gives the
    // same script object. Scripts can then compare states by reference.
    return Scripting::GetOrCreateWrapperForHandle(state->scriptObject, state,
                                                  GetAnimationScriptingClasses().animationState);
}

MonoObject* Animation_get_clip(MonoObject* self)
{
    // The pattern of the calls below: NativeObjectOrRaise raises for a wrapper without a native
    // object and then returns null. The null test that follows is still needed, and the value
    // returned after it is a mere placeholder beside the exception.
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr ? WrapperOf(animation->GetClip()) : nullptr;
}

void Animation_set_clip(MonoObject* self, MonoObject* clip)
{
    // The receiver must exist, but the clip is looked up without raising, so a script can assign
    // null to take the default clip away.
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SetClip(NativeObjectOf<AnimationClip>(clip));
}

bool Animation_get_playAutomatically(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr && animation->GetPlayAutomatically();
}

void Animation_set_playAutomatically(MonoObject* self, bool value)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SetPlayAutomatically(value);
}

int32_t Animation_get_wrapMode(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr ? animation->GetWrapMode() : 0;
}

void Animation_set_wrapMode(MonoObject* self, int32_t mode)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SetWrapMode(mode);
}

void Animation_Stop(MonoObject* self)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->Stop();
}

void Animation_StopNamed(MonoObject* self, MonoString* name)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->StopNamed(Text(name));
}

void Animation_RewindNamed(MonoObject* self, MonoString* name)
{
    // A name without a state is ignored silently. A found state just has its time set to zero;
    // this call does not start, stop or disable it.
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        if (AnimationState* state = animation->GetState(Text(name)))
            state->SetTime(0.0f);
}

void Animation_Rewind(MonoObject* self)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->Rewind();
}

void Animation_Sample(MonoObject* self)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->Sample();
}

bool Animation_get_isPlaying(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr && animation->IsPlaying();
}

bool Animation_IsPlayingNamed(MonoObject* self, MonoString* name)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    if (animation == nullptr)
        return false;
    // Brings the state list up to date before the name is looked up in it. The call can change the
    // component, which is why the receiver is not const here as it is in Animation_get_isPlaying.
    animation->BuildStates();
    return animation->IsPlaying(Text(name));
}

bool Animation_PlayNamed(MonoObject* self, MonoString* name, int32_t mode)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    // The && does two things: it skips Play after an exception, and otherwise it runs Play for its
    // effect and hands its success to the script.
    return animation != nullptr && animation->Play(Text(name), mode);
}

void Animation_CrossFadeNamed(MonoObject* self, MonoString* name, float fadeLength, int32_t mode)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->CrossFade(Text(name), fadeLength, mode);
}

void Animation_Blend(MonoObject* self, MonoString* name, float targetWeight, float fadeLength)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->Blend(Text(name), targetWeight, fadeLength);
}

MonoObject* Animation_CrossFadeQueued(MonoObject* self, MonoString* name, float fadeLength, int32_t queueMode,
                                      int32_t playMode)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    // The script gets the queued state itself and can go on to adjust it. If PlayQueued yields no
    // state, StateWrapper turns that into a managed null.
    return animation != nullptr ? StateWrapper(animation->PlayQueued(Text(name), fadeLength, queueMode, playMode))
                                : nullptr;
}

MonoObject* Animation_PlayQueued(MonoObject* self, MonoString* name, int32_t queueMode, int32_t playMode)
{
    // Playing queued is a queued cross-fade with a fade length of zero. The receiver check and the
    // wrapping of the state happen in that call.
    return Animation_CrossFadeQueued(self, name, 0.0f, queueMode, playMode);
}

// The clip is checked before the receiver.
void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int32_t firstFrame, int32_t lastFrame,
                       bool addLoopFrame)
{
    AnimationClip* native = NativeObjectOrRaise<AnimationClip>(clip);
    if (native == nullptr)
        return;
    // The clip is known to exist by now, so it can go in by reference. With both clip and receiver
    // missing, the script has already been given the clip's exception and this lookup is not made.
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->AddClip(*native, Text(name), firstFrame, lastFrame, addLoopFrame);
}

void Animation_RemoveClip(MonoObject* self, MonoObject* clip)
{
    // Same order as in Animation_AddClip: the clip first, then the receiver, so one call raises at
    // most one of the two errors.
    AnimationClip* native = NativeObjectOrRaise<AnimationClip>(clip);
    if (native == nullptr)
        return;
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->RemoveClip(*native);
}

int32_t Animation_GetClipCount(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr ? animation->GetClipCount() : 0;
}

void Animation_RemoveClipNamed(MonoObject* self, MonoString* name)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->RemoveClipNamed(Text(name));
}

bool Animation_PlayDefaultAnimation(MonoObject* self, int32_t mode)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr && animation->PlayDefault(mode);
}

void Animation_SyncLayer(MonoObject* self, int32_t layer)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SyncLayer(layer);
}

MonoObject* Animation_GetState(MonoObject* self, MonoString* name)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr ? StateWrapper(animation->GetState(Text(name))) : nullptr;
}

MonoObject* Animation_GetStateAtIndex(MonoObject* self, int32_t index)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    if (animation == nullptr)
        return nullptr;
    // Must come before GetStates, as the reference taken next reads the list that this call
    // builds.
    animation->BuildStates();
    const std::vector<AnimationState*>& states = animation->GetStates();
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    // With three states, 0 to 2 are valid and 3 raises.
    if (index < 0 || size_t(index) >= states.size())
    {
        Scripting::RaiseOrvexException("Animation State out of bounds!");
        return nullptr;
    }
    return StateWrapper(states[index]);
}

int32_t Animation_GetStateCount(MonoObject* self)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    if (animation == nullptr)
        return 0;
    // Builds the states just as Animation_GetStateAtIndex does, so the count and the indices refer
    // to the same list. A script can loop from 0 to count - 1, as long as it leaves the states
    // unchanged meanwhile.
    animation->BuildStates();
    return int32_t(animation->GetStates().size());
}

bool Animation_get_animatePhysics(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr && animation->GetAnimatePhysics();
}

void Animation_set_animatePhysics(MonoObject* self, bool value)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SetAnimatePhysics(value);
}

bool Animation_get_animateOnlyIfVisible(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    // A two-valued view of the culling type: just the value 1 reads as true, and any other type
    // reads as false.
    return animation != nullptr && animation->GetCullingType() == 1;
}

void Animation_set_animateOnlyIfVisible(MonoObject* self, bool value)
{
    // Overwrites the whole culling type with 1 or 0. If the type was 2, the getter reads false,
    // and writing that false back stores 0, so the 2 is lost.
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SetCullingType(value ? 1 : 0);
}

int32_t Animation_get_cullingType(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr ? animation->GetCullingType() : 0;
}

void Animation_set_cullingType(MonoObject* self, int32_t type)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SetCullingType(type);
}

// The component keeps no bounds: they read as zero whatever was set.
void Animation_get_localBounds(MonoObject* self, AABB* out)
{
    // After the exception nothing is written, and the script's struct keeps whatever it held.
    if (NativeObjectOrRaise<Animation>(self) != nullptr)
        Bindings::WriteStruct(AABB(Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)), out);
}

void Animation_set_localBounds(MonoObject* self, const AABB*)
{
    // Called for its exception alone: the result is not used and the bounds parameter has no name
    // because its value is dropped.
    NativeObjectOrRaise<Animation>(self);
}

// --- AnimationState (tracked references) ---------------------------------------

// A null wrapper, or one whose state is gone, raises the null-reference
// error "GetRef".
AnimationState* StateOrRaise(MonoObject* self)
{
    // States are reached through their own cached pointer and not through NativeObjectOrRaise,
    // which serves the component, clip and Transform wrappers. The pointer is cleared when the
    // state goes, so a script that kept the wrapper gets an exception and not a dangling state.
    AnimationState* state = static_cast<AnimationState*>(Scripting::GetCachedNativePointer(self));
    if (state == nullptr)
        Scripting::RaiseNullExceptionFormatted("GetRef");
    return state;
}

bool AnimationState_get_enabled(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr && state->IsEnabled();
}

void AnimationState_set_enabled(MonoObject* self, bool enabled)
{
    // Enabling goes through the state's method, whereas weight and blend mode are written straight
    // to their fields. Keep to the method where there is one, since it can do more than store the
    // value.
    if (AnimationState* state = StateOrRaise(self))
        state->SetEnabled(enabled);
}

float AnimationState_get_weight(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? state->weight : 0.0f;
}

void AnimationState_set_weight(MonoObject* self, float weight)
{
    if (AnimationState* state = StateOrRaise(self))
        state->weight = weight;
}

int32_t AnimationState_get_wrapMode(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? state->wrapMode : 0;
}

void AnimationState_set_wrapMode(MonoObject* self, int32_t mode)
{
    if (AnimationState* state = StateOrRaise(self))
        state->SetWrapMode(mode);
}

float AnimationState_get_time(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? float(state->time) : 0.0f;
}

void AnimationState_set_time(MonoObject* self, float time)
{
    if (AnimationState* state = StateOrRaise(self))
        state->SetTime(time);
}

float AnimationState_get_normalizedTime(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    // The time is divided by the length without being wrapped: at 3 seconds in a clip of 2 seconds
    // this gives 1.5, so values above 1 are to be expected.
    return state != nullptr ? float(state->time) / state->GetLength() : 0.0f;
}

void AnimationState_set_normalizedTime(MonoObject* self, float value)
{
    if (AnimationState* state = StateOrRaise(self))
        state->SetTime(value * state->GetLength());
}

float AnimationState_get_speed(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? state->speed : 0.0f;
}

void AnimationState_set_speed(MonoObject* self, float speed)
{
    if (AnimationState* state = StateOrRaise(self))
        state->SetSpeed(speed);
}

float AnimationState_get_normalizedSpeed(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    // Speed in relation to the length: speed 1 on a clip of 2 seconds reads as 0.5.
    return state != nullptr ? state->speed / state->GetLength() : 0.0f;
}

// Both speed copies, without the speed setter's event and stop-bound
// updates.
void AnimationState_set_normalizedSpeed(MonoObject* self, float value)
{
    if (AnimationState* state = StateOrRaise(self))
        state->speed = state->effectiveSpeed = value * state->GetLength();
}

float AnimationState_get_length(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? state->GetLength() : 0.0f;
}

int32_t AnimationState_get_layer(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? state->layer : 0;
}

// The component sorts its states again at its next update.
void AnimationState_set_layer(MonoObject* self, int32_t layer)
{
    if (AnimationState* state = StateOrRaise(self))
    {
        // The bit is added with |=, so other work already pending in the mask is kept. A change of
        // layer without this bit would leave the states in their old order.
        state->dirtyMask |= Animation::kResort;
        state->layer = layer;
    }
}

MonoObject* AnimationState_get_clip(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? WrapperOf(state->GetClip()) : nullptr;
}

// The Transform is checked before the state.
void AnimationState_AddMixingTransform(MonoObject* self, MonoObject* mix, bool recursive)
{
    Transform* transform = NativeObjectOrRaise<Transform>(mix);
    if (transform == nullptr)
        return;
    // Reached with a valid Transform, which is passed by reference. If both were missing, the
    // script would see the Transform's exception and not "GetRef".
    if (AnimationState* state = StateOrRaise(self))
        state->AddMixingTransform(*transform, recursive);
}

void AnimationState_RemoveMixingTransform(MonoObject* self, MonoObject* mix)
{
    Transform* transform = NativeObjectOrRaise<Transform>(mix);
    if (transform == nullptr)
        return;
    // Follows the same order of checks as AnimationState_AddMixingTransform, so a matching pair of
    // calls fails in the same way.
    if (AnimationState* state = StateOrRaise(self))
        state->RemoveMixingTransform(*transform);
}

MonoString* AnimationState_get_name(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? Bindings::NewString(state->GetName()) : nullptr;
}

void AnimationState_set_name(MonoObject* self, MonoString* name)
{
    if (AnimationState* state = StateOrRaise(self))
        state->name = Text(name);
}

int32_t AnimationState_get_blendMode(MonoObject* self)
{
    const AnimationState* state = StateOrRaise(self);
    return state != nullptr ? state->blendMode : 0;
}

void AnimationState_set_blendMode(MonoObject* self, int32_t mode)
{
    if (AnimationState* state = StateOrRaise(self))
        state->blendMode = mode;
}

// --- AnimationClip -------------------------------------------------------------

// The game object is checked before the receiver.
void AnimationClip_SampleAnimation(MonoObject* self, MonoObject* gameObject, float time)
{
    GameObject* target = NativeObjectOrRaise<GameObject>(gameObject);
    if (target == nullptr)
        return;
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        SampleAnimation(*target, *clip, time, clip->m_WrapMode);
}

// A script constructor's native object: made under "BaseObject", reset,
// bound to the managed object being constructed, then awake.
template<class T>
T* CreateForScript(MonoObject* self)
{
    // The steps below depend on their order: produce, reset to defaults, bind to the managed
    // object, then awake. The type comes from T, so clips and override controllers are built in
    // the same way.
    T* created = static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    // Without a native object the managed one stays unbound, and the caller must test for null
    // before it goes on with the set-up.
    if (created == nullptr)
        return nullptr;
    created->Reset();
    // Bound before the awake, so that whatever the awake does already finds the managed object
    // that is being constructed.
    Scripting::ConnectScriptingWrapperToObject(self, created);
    created->AwakeAfterLoad(Bindings::kAwakeFromScript);
    return created;
}

void AnimationClip_Internal_Create(MonoObject* self)
{
    // The result can be dropped, since the link between the two objects is kept by the wrapper and
    // not by this call.
    CreateForScript<AnimationClip>(self);
}

float AnimationClip_get_length(MonoObject* self)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr ? clip->GetLength() : 0.0f;
}

float AnimationClip_get_startTime(MonoObject* self)
{
    // GetRange fills both ends at once, so each getter asks for the pair and returns one of them.
    // The zeros are what a script's call falls back to when the lookup raises.
    float start = 0.0f, stop = 0.0f;
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->GetRange(start, stop);
    return start;
}

float AnimationClip_get_stopTime(MonoObject* self)
{
    float start = 0.0f, stop = 0.0f;
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->GetRange(start, stop);
    return stop;
}

float AnimationClip_get_frameRate(MonoObject* self)
{
    const AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr ? clip->m_SampleRate : 0.0f;
}

void AnimationClip_set_frameRate(MonoObject* self, float rate)
{
    // Setting goes through SetFrameRate although the getter reads m_SampleRate directly, so don't
    // replace it with a plain assignment to that field.
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->SetFrameRate(rate);
}

void AnimationClip_SetCurve(MonoObject* self, MonoString* path, MonoObject* type, MonoString* property,
                            MonoObject* curve)
{
    // The managed arguments are resolved in stages: the receiver, the type, the script behind a
    // script class, then the curve. The clip is touched in the last line alone, so an early return
    // leaves its curves as they were.
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    if (clip == nullptr)
        return;
    if (type == nullptr)
    {
        Scripting::RaiseNullExceptionFormatted("(null)");
        return;
    }
    MonoClass* klass = Scripting::ClassFromSystemType(type);
    // Either step can come up empty, and native is then null. The test below allows for that
    // before it asks for the base type.
    const RuntimeTypeRecord* native = klass != nullptr ? Scripting::NativeTypeForManagedClass(klass) : nullptr;
    // A script class's property is a field of that script's behaviours.
    PPtr<Object> script;
    // The native type names the behaviour kind but not which script it is, so a curve on a
    // script's field also needs the MonoScript. For other types, such as Transform, script stays
    // an empty reference.
    if (native != nullptr && native->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoScript* found = manager != nullptr ? manager->FindScript(klass) : nullptr;
        // A missing manager and an unknown class end alike: an error in the log, no exception, and
        // no curve set.
        if (found == nullptr)
        {
            ORVEX_REPORT(kLogModeError, 0, "The script class couldn't be found");
            return;
        }
        script = PPtr<Object>(found);
    }
    // The curve may be null, and that null is passed on to SetCurve as its own case; just a null
    // type or a missing clip raises.
    const AnimationCurve* nativeCurve =
        curve != nullptr ? static_cast<const AnimationCurve*>(Bindings::GetNativePointer(curve)) : nullptr;
    // The string made by Text(property) lives until the end of this whole statement, so its
    // c_str() stays valid during the call. SetCurve must not be given a pointer taken from such a
    // temporary in an earlier statement.
    clip->SetCurve(Text(path), native, script, Text(property).c_str(), nativeCurve, true);
}

void AnimationClip_EnsureQuaternionContinuity(MonoObject* self)
{
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->EnsureQuaternionContinuity();
}

void AnimationClip_ClearCurves(MonoObject* self)
{
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->ClearCurves();
}

int32_t AnimationClip_get_wrapMode(MonoObject* self)
{
    const AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr ? clip->m_WrapMode : 0;
}

void AnimationClip_set_wrapMode(MonoObject* self, int32_t mode)
{
    // Writes the clip's field alone. States have a wrap mode of their own, set by
    // AnimationState_set_wrapMode, which this call does not touch.
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->m_WrapMode = mode;
}

void AnimationClip_get_localBounds(MonoObject* self, AABB* out)
{
    if (const AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        Bindings::WriteStruct(clip->m_Bounds, out);
}

void AnimationClip_set_localBounds(MonoObject* self, const AABB* value)
{
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->m_Bounds = Bindings::ReadStruct(value);
}

bool AnimationClip_get_legacy(MonoObject* self)
{
    const AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr && clip->IsLegacy();
}

void AnimationClip_set_legacy(MonoObject* self, bool legacy)
{
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->SetLegacy(legacy);
}

bool AnimationClip_get_humanMotion(MonoObject* self)
{
    const AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr && clip->IsHumanMotion();
}

bool AnimationClip_get_empty(MonoObject* self)
{
    const AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr && clip->IsEmpty();
}

void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* managed)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    if (clip == nullptr)
        return;
    AnimationEvent event;
    // The event is converted into a local first and reaches the clip just when that succeeded, so
    // a bad managed event leaves the clip's list unchanged.
    if (!AnimationEventFromScript(managed, event))
    {
        Scripting::RaiseNullException();
        return;
    }
    clip->AddEvent(event);
}

// A null array sets no events.
void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* events)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    if (clip == nullptr)
        return;
    // The count also sizes the native list, so each list[i] below exists before it is filled.
    const uintptr_t count = Scripting::GetArrayLength(events);
    std::vector<AnimationEvent> list(count);
    for (uintptr_t i = 0; i < count; ++i)
        if (!AnimationEventFromScript(Scripting::GetArrayElementObject(events, i), list[i]))
        {
            // Conversion stops at the first bad element: with the third one null the text is
            // "Element 2 is null". The clip has not been touched yet, so it keeps its old events;
            // there is no partly replaced list.
            Scripting::RaiseNullExceptionFormatted("Element %d is null", int(i));
            return;
        }
    // One call replaces the events as a whole, after the full array has been converted. An empty
    // list is passed with size 0.
    clip->SetEvents(list.data(), list.size());
}

MonoArray* AnimationClip_GetEventsInternal(MonoObject* self)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    MonoClass* eventClass = GetAnimationScriptingClasses().animationEvent;
    // Either lack gives a null array, but just the missing clip has raised; without the script
    // class of events the script simply gets null.
    if (clip == nullptr || eventClass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(eventClass, clip->m_Events.size());
    // Keeps the clip's order: element i is made from m_Events[i], and the array was created with
    // exactly that many places.
    for (size_t i = 0; i < clip->m_Events.size(); ++i)
        Scripting::SetArrayElementObject(array, i, AnimationEventToScript(clip->m_Events[i]));
    return array;
}

// --- Motion ----------------------------------------------------------------------

float Motion_get_averageDuration(MonoObject* self)
{
    const Motion* motion = NativeObjectOrRaise<Motion>(self);
    return motion != nullptr ? motion->GetAverageDuration() : 0.0f;
}

float Motion_get_averageAngularSpeed(MonoObject* self)
{
    const Motion* motion = NativeObjectOrRaise<Motion>(self);
    return motion != nullptr ? motion->GetAverageAngularSpeed() : 0.0f;
}

void Motion_get_averageSpeed(MonoObject* self, Vector3f* out)
{
    if (const Motion* motion = NativeObjectOrRaise<Motion>(self))
        Bindings::WriteStruct(motion->GetAverageSpeed(), out);
}

float Motion_get_apparentSpeed(MonoObject* self)
{
    const Motion* motion = NativeObjectOrRaise<Motion>(self);
    return motion != nullptr ? motion->GetApparentSpeed() : 0.0f;
}

bool Motion_get_isHumanMotion(MonoObject* self)
{
    const Motion* motion = NativeObjectOrRaise<Motion>(self);
    return motion != nullptr && motion->IsHumanMotion();
}

bool Motion_get_isLooping(MonoObject* self)
{
    const Motion* motion = NativeObjectOrRaise<Motion>(self);
    return motion != nullptr && motion->IsLooping();
}

bool Motion_get_legacy(MonoObject* self)
{
    const Motion* motion = NativeObjectOrRaise<Motion>(self);
    return motion != nullptr && motion->IsLegacy();
}

// Neither looks at the motion.
bool Motion_ValidateIfRetargetable(MonoObject*, bool)
{
    // As the receiver is not resolved, this is one of the two Motion calls that raise nothing for
    // a wrapper without a native object.
    return false;
}

bool Motion_get_isAnimatorMotion(MonoObject*)
{
    return false;
}

void RegisterLegacyAnimationBindings()
{
    // Each name must match the managed method it serves, including prefixes such as INTERNAL_get_,
    // whose functions here take the struct by pointer. The class name is given once, in the
    // RegisterBindings call after the table.
    const BindingEntry clip[] = {
        {"SampleAnimation", BindingFunction(&AnimationClip_SampleAnimation)},
        {"Internal_CreateAnimationClip", BindingFunction(&AnimationClip_Internal_Create)},
        {"get_length", BindingFunction(&AnimationClip_get_length)},
        {"get_startTime", BindingFunction(&AnimationClip_get_startTime)},
        {"get_stopTime", BindingFunction(&AnimationClip_get_stopTime)},
        {"get_frameRate", BindingFunction(&AnimationClip_get_frameRate)},
        {"set_frameRate", BindingFunction(&AnimationClip_set_frameRate)},
        {"SetCurve", BindingFunction(&AnimationClip_SetCurve)},
        {"INTERNAL_CALL_EnsureQuaternionContinuity", BindingFunction(&AnimationClip_EnsureQuaternionContinuity)},
        {"INTERNAL_CALL_ClearCurves", BindingFunction(&AnimationClip_ClearCurves)},
        {"get_wrapMode", BindingFunction(&AnimationClip_get_wrapMode)},
        {"set_wrapMode", BindingFunction(&AnimationClip_set_wrapMode)},
        {"INTERNAL_get_localBounds", BindingFunction(&AnimationClip_get_localBounds)},
        {"INTERNAL_set_localBounds", BindingFunction(&AnimationClip_set_localBounds)},
        {"get_legacy", BindingFunction(&AnimationClip_get_legacy)},
        {"set_legacy", BindingFunction(&AnimationClip_set_legacy)},
        {"get_humanMotion", BindingFunction(&AnimationClip_get_humanMotion)},
        {"get_empty", BindingFunction(&AnimationClip_get_empty)},
        {"AddEventInternal", BindingFunction(&AnimationClip_AddEventInternal)},
        {"SetEventsInternal", BindingFunction(&AnimationClip_SetEventsInternal)},
        {"GetEventsInternal", BindingFunction(&AnimationClip_GetEventsInternal)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AnimationClip", clip);
    // A table has one row per name and no signatures, so variants of one method need names of
    // their own: Stop goes with Internal_StopByName, and RemoveClip with RemoveClip2 for removal
    // by name.
    const BindingEntry animation[] = {
        {"get_clip", BindingFunction(&Animation_get_clip)},
        {"set_clip", BindingFunction(&Animation_set_clip)},
        {"get_playAutomatically", BindingFunction(&Animation_get_playAutomatically)},
        {"set_playAutomatically", BindingFunction(&Animation_set_playAutomatically)},
        {"get_wrapMode", BindingFunction(&Animation_get_wrapMode)},
        {"set_wrapMode", BindingFunction(&Animation_set_wrapMode)},
        {"INTERNAL_CALL_Stop", BindingFunction(&Animation_Stop)},
        {"Internal_StopByName", BindingFunction(&Animation_StopNamed)},
        {"Internal_RewindByName", BindingFunction(&Animation_RewindNamed)},
        {"INTERNAL_CALL_Rewind", BindingFunction(&Animation_Rewind)},
        {"INTERNAL_CALL_Sample", BindingFunction(&Animation_Sample)},
        {"get_isPlaying", BindingFunction(&Animation_get_isPlaying)},
        {"IsPlaying", BindingFunction(&Animation_IsPlayingNamed)},
        {"Play", BindingFunction(&Animation_PlayNamed)},
        {"CrossFade", BindingFunction(&Animation_CrossFadeNamed)},
        {"Blend", BindingFunction(&Animation_Blend)},
        {"CrossFadeQueued", BindingFunction(&Animation_CrossFadeQueued)},
        {"PlayQueued", BindingFunction(&Animation_PlayQueued)},
        {"AddClip", BindingFunction(&Animation_AddClip)},
        {"RemoveClip", BindingFunction(&Animation_RemoveClip)},
        {"GetClipCount", BindingFunction(&Animation_GetClipCount)},
        {"RemoveClip2", BindingFunction(&Animation_RemoveClipNamed)},
        {"PlayDefaultAnimation", BindingFunction(&Animation_PlayDefaultAnimation)},
        {"INTERNAL_CALL_SyncLayer", BindingFunction(&Animation_SyncLayer)},
        {"GetState", BindingFunction(&Animation_GetState)},
        {"GetStateAtIndex", BindingFunction(&Animation_GetStateAtIndex)},
        {"GetStateCount", BindingFunction(&Animation_GetStateCount)},
        {"get_animatePhysics", BindingFunction(&Animation_get_animatePhysics)},
        {"set_animatePhysics", BindingFunction(&Animation_set_animatePhysics)},
        {"get_animateOnlyIfVisible", BindingFunction(&Animation_get_animateOnlyIfVisible)},
        {"set_animateOnlyIfVisible", BindingFunction(&Animation_set_animateOnlyIfVisible)},
        {"get_cullingType", BindingFunction(&Animation_get_cullingType)},
        {"set_cullingType", BindingFunction(&Animation_set_cullingType)},
        {"INTERNAL_get_localBounds", BindingFunction(&Animation_get_localBounds)},
        {"INTERNAL_set_localBounds", BindingFunction(&Animation_set_localBounds)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.Animation", animation);
    // The functions in this table go through StateOrRaise, so they must be paired with methods of
    // AnimationState alone: a wrapper of another class would have its pointer read as a state.
    const BindingEntry state[] = {
        {"get_enabled", BindingFunction(&AnimationState_get_enabled)},
        {"set_enabled", BindingFunction(&AnimationState_set_enabled)},
        {"get_weight", BindingFunction(&AnimationState_get_weight)},
        {"set_weight", BindingFunction(&AnimationState_set_weight)},
        {"get_wrapMode", BindingFunction(&AnimationState_get_wrapMode)},
        {"set_wrapMode", BindingFunction(&AnimationState_set_wrapMode)},
        {"get_time", BindingFunction(&AnimationState_get_time)},
        {"set_time", BindingFunction(&AnimationState_set_time)},
        {"get_normalizedTime", BindingFunction(&AnimationState_get_normalizedTime)},
        {"set_normalizedTime", BindingFunction(&AnimationState_set_normalizedTime)},
        {"get_speed", BindingFunction(&AnimationState_get_speed)},
        {"set_speed", BindingFunction(&AnimationState_set_speed)},
        {"get_normalizedSpeed", BindingFunction(&AnimationState_get_normalizedSpeed)},
        {"set_normalizedSpeed", BindingFunction(&AnimationState_set_normalizedSpeed)},
        {"get_length", BindingFunction(&AnimationState_get_length)},
        {"get_layer", BindingFunction(&AnimationState_get_layer)},
        {"set_layer", BindingFunction(&AnimationState_set_layer)},
        {"get_clip", BindingFunction(&AnimationState_get_clip)},
        {"AddMixingTransform", BindingFunction(&AnimationState_AddMixingTransform)},
        {"RemoveMixingTransform", BindingFunction(&AnimationState_RemoveMixingTransform)},
        {"get_name", BindingFunction(&AnimationState_get_name)},
        {"set_name", BindingFunction(&AnimationState_set_name)},
        {"get_blendMode", BindingFunction(&AnimationState_get_blendMode)},
        {"set_blendMode", BindingFunction(&AnimationState_set_blendMode)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AnimationState", state);
}

void RegisterMotionBindings()
{
    // The last two rows answer false without looking at the motion; the rest resolve the receiver
    // first.
    const BindingEntry motion[] = {
        {"get_averageDuration", BindingFunction(&Motion_get_averageDuration)},
        {"get_averageAngularSpeed", BindingFunction(&Motion_get_averageAngularSpeed)},
        {"INTERNAL_get_averageSpeed", BindingFunction(&Motion_get_averageSpeed)},
        {"get_apparentSpeed", BindingFunction(&Motion_get_apparentSpeed)},
        {"get_isHumanMotion", BindingFunction(&Motion_get_isHumanMotion)},
        {"get_isLooping", BindingFunction(&Motion_get_isLooping)},
        {"get_legacy", BindingFunction(&Motion_get_legacy)},
        {"ValidateIfRetargetable", BindingFunction(&Motion_ValidateIfRetargetable)},
        {"get_isAnimatorMotion", BindingFunction(&Motion_get_isAnimatorMotion)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.Motion", motion);
}

// --- AnimatorUtility -------------------------------------------------------------

// The game object is checked like a receiver.
void AnimatorUtility_OptimizeTransformHierarchy(MonoObject* gameObject, MonoArray* exposedTransforms)
{
    GameObject* native = NativeObjectOrRaise<GameObject>(gameObject);
    if (native == nullptr)
        return;
    // The names are copied out of the managed array into temporary memory, which is released when
    // this function returns. OptimizeTransformHierarchy must therefore be finished with them by
    // then.
    dynamic_array<CoreString> exposed(kMemTempAlloc);
    Bindings::ScriptingStringArrayToVector(exposedTransforms, exposed);
    AnimatorUtility::OptimizeTransformHierarchy(*native, exposed);
}

void AnimatorUtility_DeoptimizeTransformHierarchy(MonoObject* gameObject)
{
    if (GameObject* native = NativeObjectOrRaise<GameObject>(gameObject))
        AnimatorUtility::DeoptimizeTransformHierarchy(*native);
}

void RegisterAnimatorUtilityBindings()
{
    const BindingEntry utility[] = {
        {"OptimizeTransformHierarchy", BindingFunction(&AnimatorUtility_OptimizeTransformHierarchy)},
        {"DeoptimizeTransformHierarchy", BindingFunction(&AnimatorUtility_DeoptimizeTransformHierarchy)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AnimatorUtility", utility);
}

// --- RuntimeAnimatorController and AnimatorOverrideController ------------------

// The clips the controller uses, in an array of the script class of clips.
MonoArray* RuntimeAnimatorController_get_animationClips(MonoObject* self)
{
    RuntimeAnimatorController* controller = NativeObjectOrRaise<RuntimeAnimatorController>(self);
    if (controller == nullptr)
        return nullptr;
    const dynamic_array<PPtr<AnimationClip>>& clips = controller->GetAnimationClips();
    // The element type is the managed class that stands for native clips, so the script receives
    // an array of that class and not one of plain objects. Its length is fixed from the clip list
    // before it is filled.
    MonoArray* array =
        Scripting::NewArray(Scripting::ClassForNativeType(&AnimationClip::GetTypeStatic()), clips.size());
    // Filling is skipped if the array could not be made, and the script then gets null.
    if (array != nullptr)
        Bindings::ScriptingObjectArrayFromPPtrs(array, clips, 0);
    return array;
}

PPtr<AnimationClip> ClipReference(MonoObject* clip)
{
    // Built from the instance ID, without resolving the native clip. The override calls can thus
    // pass a reference on without raising for the clip argument, unlike calls that use
    // NativeObjectOrRaise on it.
    return PPtr<AnimationClip>::FromInstanceID(Scripting::GetInstanceIDFromWrapper(clip));
}

MonoObject* ClipWrapper(PPtr<AnimationClip> clip)
{
    return Scripting::ScriptingWrapperForPPtr(clip);
}

// The script constructor: the new controller is bound to the managed object
// before its awake, then wraps the argument's plain controller (never an
// override controller).
void AnimatorOverrideController_Internal_Create(MonoObject* self, MonoObject* controller)
{
    AnimatorOverrideController* created = CreateForScript<AnimatorOverrideController>(self);
    if (created == nullptr)
        return;
    // If the script passes an override controller, the plain one below it is taken. Given B, which
    // wraps the plain A, the new controller wraps A, so overrides are not stacked. The argument is
    // looked up without raising and may thus be missing.
    RuntimeAnimatorController* effective =
        AnimatorOverrideController::GetEffectiveController(NativeObjectOf<RuntimeAnimatorController>(controller));
    created->SetController(PPtr<RuntimeAnimatorController>(effective));
}

MonoObject* AnimatorOverrideController_get_runtimeAnimatorController(MonoObject* self)
{
    const AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self);
    return native != nullptr ? Scripting::ScriptingWrapperForPPtr(native->GetController()) : nullptr;
}

void AnimatorOverrideController_set_runtimeAnimatorController(MonoObject* self, MonoObject* controller)
{
    if (AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self))
        native->SetController(
            PPtr<RuntimeAnimatorController>::FromInstanceID(Scripting::GetInstanceIDFromWrapper(controller)));
}

MonoObject* AnimatorOverrideController_GetClipByName(MonoObject* self, MonoString* name, bool effective)
{
    AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self);
    // The temporary string outlives the lookup because it lasts to the end of the statement. The
    // effective flag is left for the controller to interpret.
    return native != nullptr ? ClipWrapper(native->GetClipByName(Text(name).c_str(), effective)) : nullptr;
}

void AnimatorOverrideController_SetClipByName(MonoObject* self, MonoString* name, MonoObject* clip)
{
    if (AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self))
        native->SetClipByName(Text(name).c_str(), ClipReference(clip), true);
}

MonoObject* AnimatorOverrideController_GetClip(MonoObject* self, MonoObject* original, bool effective)
{
    AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self);
    return native != nullptr ? ClipWrapper(native->GetClip(ClipReference(original), effective)) : nullptr;
}

void AnimatorOverrideController_SetClip(MonoObject* self, MonoObject* original, MonoObject* replacement, bool notify)
{
    if (AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self))
        native->SetClip(ClipReference(original), ClipReference(replacement), notify);
}

MonoObject* AnimatorOverrideController_GetOriginalClip(MonoObject* self, int32_t index)
{
    AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self);
    // The index is handed over unchecked; the upper bound for a script's loop is the number from
    // AnimatorOverrideController_get_overridesCount.
    return native != nullptr ? ClipWrapper(native->GetOriginalClip(index)) : nullptr;
}

// The override stored in the first pair naming the clip as its original,
// as stored: the clip need not belong to the wrapped controller.
MonoObject* AnimatorOverrideController_GetOverrideClip(MonoObject* self, MonoObject* original)
{
    const AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self);
    if (native == nullptr)
        return nullptr;
    // The search compares instance IDs, so no clip has to be resolved to find its pair.
    const int32_t id = Scripting::GetInstanceIDFromWrapper(original);
    // Filled in by GetClipOverrides on the next line; the loop must not run past it, as the pairs
    // are returned as a bare pointer.
    uint32_t count = 0;
    const AnimationClipOverride* pairs = native->GetClipOverrides(count);
    // The first match wins: with the pairs A to X and A to Y stored in that order, asking for A
    // gives X.
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].m_OriginalClip.GetInstanceID() == id)
            return ClipWrapper(pairs[i].m_OverrideClip);
    // Reached when no pair names the clip. Unlike the GetClip calls, this one takes no effective
    // flag and reads the stored pairs alone.
    return nullptr;
}

void AnimatorOverrideController_SendNotification(MonoObject* self)
{
    if (AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self))
        native->SendNotification();
}

int32_t AnimatorOverrideController_get_overridesCount(MonoObject* self)
{
    AnimatorOverrideController* native = NativeObjectOrRaise<AnimatorOverrideController>(self);
    return native != nullptr ? int32_t(native->GetOverridesCount()) : 0;
}

void RegisterRuntimeAnimatorControllerBindings()
{
    const BindingEntry controller[] = {
        {"get_animationClips", BindingFunction(&RuntimeAnimatorController_get_animationClips)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.RuntimeAnimatorController", controller);
}

void RegisterAnimatorOverrideControllerBindings()
{
    // The Internal_ names are part of the match with the managed side, so a C++ function here may
    // be renamed freely, but the text beside it may not.
    const BindingEntry overrides[] = {
        {"Internal_CreateAnimatorOverrideController", BindingFunction(&AnimatorOverrideController_Internal_Create)},
        {"get_runtimeAnimatorController", BindingFunction(&AnimatorOverrideController_get_runtimeAnimatorController)},
        {"set_runtimeAnimatorController", BindingFunction(&AnimatorOverrideController_set_runtimeAnimatorController)},
        {"Internal_GetClipByName", BindingFunction(&AnimatorOverrideController_GetClipByName)},
        {"Internal_SetClipByName", BindingFunction(&AnimatorOverrideController_SetClipByName)},
        {"Internal_GetClip", BindingFunction(&AnimatorOverrideController_GetClip)},
        {"Internal_SetClip", BindingFunction(&AnimatorOverrideController_SetClip)},
        {"Internal_GetOriginalClip", BindingFunction(&AnimatorOverrideController_GetOriginalClip)},
        {"Internal_GetOverrideClip", BindingFunction(&AnimatorOverrideController_GetOverrideClip)},
        {"SendNotification", BindingFunction(&AnimatorOverrideController_SendNotification)},
        {"get_overridesCount", BindingFunction(&AnimatorOverrideController_get_overridesCount)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AnimatorOverrideController", overrides);
}

// --- The module's tables -----------------------------------------------------------

void RegisterHumanTraitTable()
{
    // The two arrays are passed without a length, so their closing null entries are what marks the
    // end of the table.
    RegisterInternalCallTable(InternalCallTable{kHumanTraitNames, kHumanTraitFunctions});
}

// The Avatar's calls, then the human trait's.
void RegisterAvatarAndHumanTraitTable()
{
    // The fixed order of the module's calls is kept by these two lines; the pair fills a single
    // row of kAnimationCallTables.
    RegisterAvatarBindings();
    RegisterHumanTraitTable();
}

// A table that holds only its terminator.
void RegisterNoCalls() {}

// The director animation playables' six tables (the graph extensions with
// the animation output, two that hold only their terminator, then the clip,
// controller and offset playables' tables) register in this place.
void RegisterDirectorPlayableTables()
{
    RegisterAnimationPlayableBindings();
}

// Rows run from top to bottom when the module registers its calls. The bound is a constant from
// the header: with more rows than that the build fails, with fewer the rest would hold null
// functions, which the loop in RegisterAnimationCallTables would call. The empty-named rows keep
// their places in the order.
const AnimationCallTable kAnimationCallTables[kAnimationCallTableCount] = {
    {"RuntimeAnimatorController", &RegisterRuntimeAnimatorControllerBindings},
    {"AnimatorClipInfo, Animator", &RegisterAnimatorBindings},
    {"AnimatorUtility", &RegisterAnimatorUtilityBindings},
    {"", &RegisterNoCalls},
    {"AnimationClip, Animation, AnimationState", &RegisterLegacyAnimationBindings},
    {"AvatarBuilder", &RegisterAvatarBuilderBindings},
    {"Avatar, HumanTrait", &RegisterAvatarAndHumanTraitTable},
    {"AnimatorOverrideController", &RegisterAnimatorOverrideControllerBindings},
    {"", &RegisterNoCalls},
    {"director animation playables", &RegisterDirectorPlayableTables},
    {"HumanPoseHandler", &RegisterHumanPoseHandlerBindings},
    {"Motion", &RegisterMotionBindings},
};
} // namespace

// Returns the first row without a length, so a reader must stop at kAnimationCallTableCount. The
// avatar mask's calls are not among these rows.
const AnimationCallTable* AnimationCallTables()
{
    return kAnimationCallTables;
}

void RegisterAnimationCallTables()
{
    // Taken before the first table runs, since the counter also covers calls that other modules
    // registered. If it stood at 500 and ends at 700, the log line reports 200.
    const size_t before = Scripting::GetRegisteredInternalCallCount();
    for (const AnimationCallTable& table : kAnimationCallTables)
        table.registerCalls();
    // Registered by hand after the loop, because it has no row in the table, and before the count
    // is printed, so that its calls are included.
    RegisterAvatarMaskBindings();
    // A start-up diagnostic: the calls scripts reach through the module.
    ConsolePrintf("Animation module: %zu internal calls registered\n",
                  Scripting::GetRegisteredInternalCallCount() - before);
}

namespace
{

ModuleEntryPoints AnimationEntryPoints()
{
    // Starts from the struct's defaults and sets three entries, so an entry point not named here
    // keeps its default value.
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterAnimationCallTables;
    entries.initialize = &AnimationModuleInitialize;
    entries.cleanup = &AnimationModuleCleanup;
    return entries;
}

// Nothing refers to this object by name; constructing it during static initialisation is its whole
// use. The entries it receives are plain function pointers, which are not called in this
// statement.
const ModuleRegistration s_AnimationModule(kModuleAnimation, AnimationEntryPoints());
} // namespace
