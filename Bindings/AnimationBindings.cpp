// The animation module's registration (kModuleAnimation): its initialise
// and clean-up are the module's own (AnimationModule.h), and its internal
// calls are the animation classes' tables, beginning with
// HumanTrait's ("OrvexEngine.HumanTrait::<method>"). Script bone numbers are
// mapped to the trait's bone numbers and back; anything outside 0-54 gives
// -1 (or false). The legacy Animation's calls play, cross-fade, stop and add
// clips by name; the AnimationClip's create a clip and edit its curves and
// events. Calls on a wrapper without a native object raise
// NullReferenceException.

#include <vector>

#include "Bindings/AvatarBindings.h"
#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationEventDelivery.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/Interfaces/ModuleRegistry.h"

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
    return HumanTrait::MuscleFromBone(HumanTrait::ScriptToBone(scriptBone), axis);
}

int32_t ScriptBoneFromMuscle(int32_t muscle)
{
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
    return HumanTrait::BoneToScript(HumanTrait::GetParentBone(HumanTrait::ScriptToBone(scriptBone)));
}

#define ORVEX_HUMAN_TRAIT(method) "OrvexEngine.HumanTrait::" method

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
static_assert(sizeof(kHumanTraitNames) == sizeof(kHumanTraitFunctions), "one function per name");

#undef ORVEX_HUMAN_TRAIT

// --- Legacy Animation ---------------------------------------------------------

using ObjectBindingSupport::BindingEntry;
using ObjectBindingSupport::BindingFunction;
using ObjectBindingSupport::NativeObjectOrRaise;

CoreString Text(MonoString* text)
{
    return text != nullptr ? Scripting::StringToUTF8(text) : CoreString();
}

bool Animation_PlayNamed(MonoObject* self, MonoString* name, int32_t mode)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr && animation->Play(Text(name), mode);
}

void Animation_CrossFadeNamed(MonoObject* self, MonoString* name, float fadeLength, int32_t mode)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->CrossFade(Text(name), fadeLength, mode);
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
    animation->BuildStates();
    return animation->IsPlaying(Text(name));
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

int32_t Animation_GetClipCount(MonoObject* self)
{
    const Animation* animation = NativeObjectOrRaise<Animation>(self);
    return animation != nullptr ? animation->GetClipCount() : 0;
}

void Animation_AddClip(MonoObject* self, MonoObject* clip, MonoString* name, int32_t firstFrame, int32_t lastFrame,
                       bool addLoopFrame)
{
    Animation* animation = NativeObjectOrRaise<Animation>(self);
    AnimationClip* native = NativeObjectOrRaise<AnimationClip>(clip);
    if (animation != nullptr && native != nullptr)
        animation->AddClip(*native, Text(name), firstFrame, lastFrame, addLoopFrame);
}

void Animation_SyncLayer(MonoObject* self, int32_t layer)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->SyncLayer(layer);
}

void Animation_Sample(MonoObject* self)
{
    if (Animation* animation = NativeObjectOrRaise<Animation>(self))
        animation->Sample();
}

// --- AnimationClip -------------------------------------------------------------

void AnimationClip_Internal_Create(MonoObject* self)
{
    AnimationClip* clip = static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    if (clip == nullptr)
        return;
    clip->AwakeAfterLoad(kAwakeModeAddComponent);
    Scripting::ConnectScriptingWrapperToObject(self, clip);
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

float AnimationClip_get_length(MonoObject* self)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    return clip != nullptr ? clip->GetLength() : 0.0f;
}

void AnimationClip_SetCurve(MonoObject* self, MonoString* path, MonoObject* type, MonoString* property,
                            MonoObject* curve)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    if (clip == nullptr)
        return;
    MonoClass* klass = type != nullptr ? Scripting::ClassFromSystemType(type) : nullptr;
    const RuntimeTypeRecord* native = klass != nullptr ? Scripting::NativeTypeForManagedClass(klass) : nullptr;
    // A script class's property is a field of that script's behaviours.
    PPtr<Object> script;
    if (native != nullptr && native->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        MonoManager* manager = GetMonoManagerPtr();
        MonoScript* found = manager != nullptr ? manager->FindScript(klass) : nullptr;
        if (found == nullptr)
        {
            ORVEX_REPORT(kLogModeError, 0, "The script class couldn't be found");
            return;
        }
        script = PPtr<Object>(found);
    }
    const AnimationCurve* nativeCurve =
        curve != nullptr ? static_cast<const AnimationCurve*>(Bindings::GetNativePointer(curve)) : nullptr;
    clip->SetCurve(Text(path), native, script, Text(property).c_str(), nativeCurve, true);
}

void AnimationClip_ClearCurves(MonoObject* self)
{
    if (AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self))
        clip->ClearCurves();
}

void AnimationClip_AddEventInternal(MonoObject* self, MonoObject* managed)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    if (clip == nullptr)
        return;
    AnimationEvent event;
    if (!AnimationEventFromScript(managed, event))
    {
        Scripting::RaiseNullException();
        return;
    }
    clip->AddEvent(event);
}

void AnimationClip_SetEventsInternal(MonoObject* self, MonoArray* events)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    if (clip == nullptr)
        return;
    const uintptr_t count = Scripting::GetArrayLength(events);
    std::vector<AnimationEvent> list(count);
    for (uintptr_t i = 0; i < count; ++i)
        if (!AnimationEventFromScript(Scripting::GetArrayElementObject(events, i), list[i]))
        {
            Scripting::RaiseNullExceptionFormatted("Element %d is null", int(i));
            return;
        }
    clip->SetEvents(list.data(), list.size());
}

MonoArray* AnimationClip_GetEventsInternal(MonoObject* self)
{
    AnimationClip* clip = NativeObjectOrRaise<AnimationClip>(self);
    MonoClass* eventClass = GetAnimationScriptingClasses().animationEvent;
    if (clip == nullptr || eventClass == nullptr)
        return nullptr;
    MonoArray* array = Scripting::NewArray(eventClass, clip->m_Events.size());
    for (size_t i = 0; i < clip->m_Events.size(); ++i)
        Scripting::SetArrayElementObject(array, i, AnimationEventToScript(clip->m_Events[i]));
    return array;
}

void RegisterLegacyAnimationBindings()
{
    const BindingEntry animation[] = {
        {"PlayNamed", BindingFunction(&Animation_PlayNamed)},
        {"CrossFadeNamed", BindingFunction(&Animation_CrossFadeNamed)},
        {"Stop", BindingFunction(&Animation_Stop)},
        {"StopNamed", BindingFunction(&Animation_StopNamed)},
        {"get_isPlaying", BindingFunction(&Animation_get_isPlaying)},
        {"IsPlayingNamed", BindingFunction(&Animation_IsPlayingNamed)},
        {"GetWrapModeValue", BindingFunction(&Animation_get_wrapMode)},
        {"SetWrapModeValue", BindingFunction(&Animation_set_wrapMode)},
        {"get_animatePhysics", BindingFunction(&Animation_get_animatePhysics)},
        {"set_animatePhysics", BindingFunction(&Animation_set_animatePhysics)},
        {"GetCullingTypeValue", BindingFunction(&Animation_get_cullingType)},
        {"SetCullingTypeValue", BindingFunction(&Animation_set_cullingType)},
        {"GetClipCount", BindingFunction(&Animation_GetClipCount)},
        {"AddClip", BindingFunction(&Animation_AddClip)},
        {"SyncLayer", BindingFunction(&Animation_SyncLayer)},
        {"Sample", BindingFunction(&Animation_Sample)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.Animation", animation);
    const BindingEntry clip[] = {
        {"Internal_Create", BindingFunction(&AnimationClip_Internal_Create)},
        {"get_legacy", BindingFunction(&AnimationClip_get_legacy)},
        {"set_legacy", BindingFunction(&AnimationClip_set_legacy)},
        {"get_length", BindingFunction(&AnimationClip_get_length)},
        {"SetCurve", BindingFunction(&AnimationClip_SetCurve)},
        {"INTERNAL_CALL_ClearCurves", BindingFunction(&AnimationClip_ClearCurves)},
        {"AddEventInternal", BindingFunction(&AnimationClip_AddEventInternal)},
        {"SetEventsInternal", BindingFunction(&AnimationClip_SetEventsInternal)},
        {"GetEventsInternal", BindingFunction(&AnimationClip_GetEventsInternal)},
    };
    ObjectBindingSupport::RegisterBindings("OrvexEngine.AnimationClip", clip);
}

void RegisterAnimationInternalCalls()
{
    RegisterInternalCallTable(InternalCallTable{kHumanTraitNames, kHumanTraitFunctions});
    RegisterLegacyAnimationBindings();
    RegisterAvatarMaskBindings();
    RegisterAvatarBindings();
}

ModuleEntryPoints AnimationEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterAnimationInternalCalls;
    entries.initialize = &AnimationModuleInitialize;
    entries.cleanup = &AnimationModuleCleanup;
    return entries;
}

const ModuleRegistration s_AnimationModule(kModuleAnimation, AnimationEntryPoints());
} // namespace
