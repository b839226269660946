/*
 * Fills one heap record with managed class handles and hands it out through the pointer
 * s_AnimationClasses. GetAnimationScriptingClasses builds the record when the pointer is null and
 * then registers the build and clear pair, while FindAnimationScriptingClasses only reads the
 * pointer. A build clears the old record first and publishes the new one last, so the pointer is
 * either null or names a record whose lookups have all run. Single handles in it can still be
 * null.
 */
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"

namespace
{
AnimationScriptingClasses* s_AnimationClasses = nullptr;

constexpr const char* kEngineAssembly = "OrvexEngine.dll";
constexpr const char* kEngineNamespace = "OrvexEngine";
constexpr const char* kDirectorNamespace = "OrvexEngine.Experimental.Director";

// Takes the namespace as a parameter because its rows come from both the engine and the director
// namespace; the rows of Silent all lie in the engine namespace.
MonoClass* Reported(const char* nameSpace, const char* name)
{
    return Scripting::FindClassOrLog(kEngineAssembly, nameSpace, name);
}

MonoClass* Silent(const char* name)
{
    return Scripting::FindClass(kEngineAssembly, kEngineNamespace, name);
}
} // namespace

void BuildAnimationScriptingClasses()
{
    // A rebuild without a clear before it replaces the record.
    ClearAnimationScriptingClasses();
    AnimationScriptingClasses* record = ORVEX_NEW_ALIGNED(AnimationScriptingClasses, kMemScriptManager, 16);
    // The struct holds nothing but pointers, so zero bytes make null handles. A field added
    // without a lookup row below then reads as null, not as an indeterminate pointer.
    std::memset(record, 0, sizeof(*record));
    record->animationEvent = Reported(kEngineNamespace, "AnimationEvent");
    record->animationState = Silent("AnimationState");
    record->animator = Silent("Animator");
    record->animatorClipInfo = Silent("AnimatorClipInfo");
    record->animatorControllerParameter = Silent("AnimatorControllerParameter");
    record->animatorStateInfo = Reported(kEngineNamespace, "AnimatorStateInfo");
    record->animatorTransitionInfo = Reported(kEngineNamespace, "AnimatorTransitionInfo");
    record->animationClipPlayable = Reported(kDirectorNamespace, "AnimationClipPlayable");
    record->animationLayerMixerPlayable = Reported(kDirectorNamespace, "AnimationLayerMixerPlayable");
    record->animationMixerPlayable = Reported(kDirectorNamespace, "AnimationMixerPlayable");
    record->animationOffsetPlayable = Reported(kDirectorNamespace, "AnimationOffsetPlayable");
    record->animationPlayable = Reported(kDirectorNamespace, "AnimationPlayable");
    record->animatorControllerPlayable = Reported(kDirectorNamespace, "AnimatorControllerPlayable");
    record->humanBone = Reported(kEngineNamespace, "HumanBone");
    record->sharedBetweenAnimatorsAttribute = Reported(kEngineNamespace, "SharedBetweenAnimatorsAttribute");
    record->skeletonBone = Reported(kEngineNamespace, "SkeletonBone");
    record->stateMachineBehaviour = Reported(kEngineNamespace, "StateMachineBehaviour");
    s_AnimationClasses = record;
}

void ClearAnimationScriptingClasses()
{
    ORVEX_DELETE(s_AnimationClasses, kMemScriptManager);
    // Without this reset the next build would delete the same record again, and
    // GetAnimationScriptingClasses would return freed memory instead of building.
    s_AnimationClasses = nullptr;
}

const AnimationScriptingClasses& GetAnimationScriptingClasses()
{
    ORVEX_ASSERT(IsMainThread(), "the animation class cache is read off the main thread");
    if (s_AnimationClasses == nullptr)
    {
        // Built directly, so the record exists for the return below whatever the registration
        // does.
        BuildAnimationScriptingClasses();
        Scripting::RegisterClassCache(&BuildAnimationScriptingClasses, &ClearAnimationScriptingClasses);
    }
    return *s_AnimationClasses;
}

const AnimationScriptingClasses* FindAnimationScriptingClasses()
{
    return s_AnimationClasses;
}
