// The animation module's registration (kModuleAnimation): its initialise
// builds the human trait's name lists, its clean-up frees them, and its
// internal calls are the animation classes' tables, beginning with
// HumanTrait's ("OrvexEngine.HumanTrait::<method>"). Script bone numbers are
// mapped to the trait's bone numbers and back; anything outside 0-54 gives
// -1 (or false).

#include "Bindings/BindingHelpers.h"
#include "Bindings/Internal/BindingSupport.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Mono/InternalCallRegistration.h"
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

void RegisterAnimationInternalCalls()
{
    RegisterInternalCallTable(InternalCallTable{kHumanTraitNames, kHumanTraitFunctions});
}

ModuleEntryPoints AnimationEntryPoints()
{
    ModuleEntryPoints entries;
    entries.registerInternalCalls = &RegisterAnimationInternalCalls;
    entries.initialize = &HumanTrait::Initialize;
    entries.cleanup = &HumanTrait::Cleanup;
    return entries;
}

const ModuleRegistration s_AnimationModule(kModuleAnimation, AnimationEntryPoints());
} // namespace
