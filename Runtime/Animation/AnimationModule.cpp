/*
 * Connects the animation code to the engine at start-up and takes the connections down again. A
 * static registration object leads to the class table; the module's initialise entry then
 * publishes the interface object and the skinning hook, and the class callbacks of Animator and
 * Animation add their own handlers, tables and network sync object. The module object, the sync
 * object and the two global callbacks are guarded, so a repeated initialise does not install them
 * twice. The sync class reads and writes legacy states by their position in the component's list.
 */
#include "Runtime/Animation/AnimationModule.h"

#include <algorithm>

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationState.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Core/AnimationScriptingClasses.h"
#include "Runtime/Animation/Core/HumanCurveNames.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/StateMachineRecords.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/Motion.h"
#include "Runtime/Animation/Playables/AnimatorBehaviourScripting.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/AnimationNetworkSyncInterface.h"
#include "Runtime/ObjectModel/StaticTypeRegistration.h"
#include "Runtime/Serialization/Transfer/SerializedFieldRenames.h"

namespace
{
// The array size is fixed by the header's constant. A row too many does not compile, but a row too
// few leaves a null function that RegisterAnimationModule would call, so change the table and the
// constant together.
constexpr AnimationModuleClass kClasses[kAnimationModuleClassCount] = {
    {111, Animation::RegisterClass},
    {74, AnimationClip::RegisterClass},
    {93, RuntimeAnimatorController::RegisterClass},
    {91, AnimatorController::RegisterClass},
    {95, Animator::RegisterClass},
    {90, Avatar::RegisterClass},
    {319, AvatarMask::RegisterClass},
    {207, Motion::RegisterClass},
    {221, AnimatorOverrideController::RegisterClass},
};

// The module's classes are one entry of the static class list.
StaticTypeRegistration s_AnimationModuleRegistration(RegisterAnimationModule);

// The behaviour flags of a script class cache this module sets.
constexpr int32_t kStateMachineBehaviourFlag = 0;
// These are indices into behaviourFlags, not bit masks: each flag has an element of its own.
constexpr int32_t kSharedBetweenAnimatorsFlag = 1;

// The object in the animation slot: the generic bindings of other classes
// go to the binding registry.
class AnimationModule : public AnimationModuleInterface
{
public:
    void RegisterGenericBinding(const RuntimeTypeRecord& type, int32_t bindingKind, AnimationBinding* binding) override
    {
        GetGenericAnimationBindingRegistry().RegisterGenericBinding(type, bindingKind, binding);
    }
    void UnregisterGenericBinding(AnimationBinding* binding) override
    {
        GetGenericAnimationBindingRegistry().UnregisterGenericBinding(binding);
    }
    // The skinned meshes' view of the Animators (AnimatorSkinning.cpp).
    bool GetSkeletonBoneIndices(Object& animator, const uint32_t* boneIDs, int32_t count, uint16_t* nodes) override
    {
        return GetAnimatorSkeletonBoneIndices(animator, boneIDs, count, nodes);
    }
    bool CaptureAnimatorPose(Object& animator, SkinnedMeshAnimatorJobData& data) override
    {
        // The leading :: selects the free function; without it the name would find this member and
        // call itself without end.
        return ::CaptureAnimatorPose(animator, data);
    }
};

// Null while the module is not initialised. It guards against a second set-up and lets the
// clean-up tell whether the interface slot still holds this module's object.
AnimationModule* s_Module = nullptr;

// Records match states by position alone and carry no name, so they make sense only between
// components that have the same states in the same order.
class AnimationNetworkSync : public AnimationNetworkSyncInterface
{
public:
    int32_t GetStateCount(Animation& animation) override
    {
        // Builds the states before they are counted. The other two methods get here through
        // Clamped, so the list is ready when they read it.
        animation.BuildStates();
        return int32_t(animation.GetStates().size());
    }

    int32_t GetStates(Animation& animation, AnimationStateSyncRecord* out, int32_t count) override
    {
        // Must come before the list is read, because it builds the states. With 3 states a count
        // of 10 gives 3, and a negative count gives 0.
        const int32_t n = Clamped(animation, count);
        const std::vector<AnimationState*>& states = animation.GetStates();
        for (int32_t i = 0; i < n; ++i)
        {
            // Bytes 1 to 3 keep what the caller had there.
            out[i].enabled = states[i]->IsEnabled() ? 1 : 0;
            out[i].weight = states[i]->weight;
            // The state keeps its time as a double; the record carries it as a float.
            out[i].time = float(states[i]->time);
        }
        return n;
    }

    int32_t SetStates(Animation& animation, const AnimationStateSyncRecord* records, int32_t count) override
    {
        const int32_t n = Clamped(animation, count);
        const std::vector<AnimationState*>& states = animation.GetStates();
        for (int32_t i = 0; i < n; ++i)
        {
            AnimationState& state = *states[i];
            // A state that becomes enabled takes the current time as its
            // enable time; one already enabled keeps its own.
            state.SetEnabled(records[i].enabled != 0);
            // Written straight to the field, so a running fade is not cancelled and goes on from
            // this weight.
            state.weight = records[i].weight;
            // Also wraps the time and restarts the event search there, so events between the old
            // and the new time are not fired.
            state.SetTime(records[i].time);
            state.dirtyMask |= 1;
        }
        return n;
    }

private:
    // The peer's (or caller's) count cut to the states the component has.
    int32_t Clamped(Animation& animation, int32_t count) { return std::clamp(count, 0, GetStateCount(animation)); }
};

// The cast relies on the registration in AnimatorClassInitialize, which ties this handler to the
// Animator type and to an integer message; the integer is handed on as unsigned.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Animator*>(receiver)->OnTransformChanged(uint32_t(data.data));
}

// After a script reload every Animator binds anew.
void ClearAllAnimatorBindings()
{
    // Gathers the Animators into a list first, then clears them one by one.
    dynamic_array<Object*> animators(kMemTempAlloc);
    Object::FindObjectsOfType(Animator::GetTypeStatic(), animators);
    for (Object* animator : animators)
        static_cast<Animator*>(animator)->ClearBindings();
}

// Leaves an interface that is already in the slot alone, so repeated calls neither replace nor
// leak it.
void CreateNetworkSyncInterface()
{
    if (GetAnimationNetworkSyncInterface() == nullptr)
        SetAnimationNetworkSyncInterface(ORVEX_NEW(AnimationNetworkSync, kMemAnimation));
}

void DestroyNetworkSyncInterface()
{
    AnimationNetworkSyncInterface* sync = GetAnimationNetworkSyncInterface();
    // The slot is emptied before the object is deleted, so nothing can fetch a dangling pointer
    // from it.
    SetAnimationNetworkSyncInterface(nullptr);
    ORVEX_DELETE(sync, kMemAnimation);
}
} // namespace

// The table has no end mark: callers must stop at kAnimationModuleClassCount.
const AnimationModuleClass* GetAnimationModuleClasses()
{
    return kClasses;
}

void RegisterAnimationModule(TypeRegistry& registry)
{
    for (const AnimationModuleClass& entry : kClasses)
        entry.registerClass(registry);
}

void AnimationModuleInitialize()
{
    if (s_Module == nullptr)
    {
        s_Module = ORVEX_NEW(AnimationModule, kMemAnimation);
        // The bindings classes made when they started.
        InstallGenericAnimationBindings();
        // Published after the generic bindings are installed, so code that finds the interface
        // finds them in place too.
        SetAnimationModuleInterface(s_Module);
        // Skinned meshes without bone transforms take an Animator's pose.
        SetSkinnedMeshAnimationFunction(AnimatorSkinningJob);
    }
    CallbackArray<void*>& loaded = GetGlobalCallbacks().scriptCacheEntryCreated;
    // Checked apart from the module object. Without the test a second initialise would run the
    // callback twice for each script class.
    if (!loaded.IsRegistered(AnimationScriptClassLoaded))
        loaded.Register(AnimationScriptClassLoaded);
}

void AnimationModuleCleanup()
{
    // Done before the early return, so the callback is removed even when no module object exists.
    GetGlobalCallbacks().scriptCacheEntryCreated.Unregister(AnimationScriptClassLoaded);
    if (s_Module == nullptr)
        return;
    // Cleared only while it still holds this object; an interface that someone else has put there
    // since stays.
    if (GetAnimationModuleInterface() == s_Module)
        SetAnimationModuleInterface(nullptr);
    SetSkinnedMeshAnimationFunction(nullptr);
    UninstallGenericAnimationBindings();
    ORVEX_DELETE(s_Module, kMemAnimation);
    // Back to null, so that a later initialise builds a new module object.
    s_Module = nullptr;
}

// The void pointer is fixed by the callback list's type; what arrives must be a MonoScriptCache,
// since the cast cannot check it.
void AnimationScriptClassLoaded(void* scriptCache)
{
    MonoScriptCache* cache = static_cast<MonoScriptCache*>(scriptCache);
    if (cache == nullptr || cache->scriptClass == nullptr)
        return;
    const AnimationScriptingClasses& classes = GetAnimationScriptingClasses();
    // Both flags are written on each run, and a scripting class that was not found gives false, so
    // no earlier value survives in the cache.
    cache->behaviourFlags[kStateMachineBehaviourFlag] =
        classes.stateMachineBehaviour != nullptr &&
        Scripting::IsSubclassOf(cache->scriptClass, classes.stateMachineBehaviour);
    cache->behaviourFlags[kSharedBetweenAnimatorsFlag] =
        classes.sharedBetweenAnimatorsAttribute != nullptr &&
        Scripting::ClassHasAttribute(cache->scriptClass, classes.sharedBetweenAnimatorsAttribute);
}

void AnimatorClassInitialize()
{
    // The Animator's message handlers (the messages are numbered by now):
    // the transform change here, the asset and component changes with the
    // class's own.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Animator::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
    Animator::InitializeClass();
    // Older blob records stored under former names. The CRC-32 table is a
    // compile-time constant of the core: nothing to build for it.
    RegisterSerializedFieldRename("ControllerConstant", "m_HumanLayerCount", "m_LayerCount");
    RegisterControllerConstantConversions();
    RegisterSerializedFieldRename("AvatarConstant", "m_Skeleton", "m_AvatarSkeleton");
    RegisterSerializedFieldRename("AvatarConstant", "m_SkeletonPose", "m_AvatarSkeletonPose");
    InitializeHumanCurveNames();
    HumanTrait::Initialize();
    // The state-machine behaviour messages, slots 22 to 28.
    InstallAnimatorBehaviourScripting();
    CallbackArray<>& reloaded = GetGlobalCallbacks().scriptAssembliesReloaded;
    // Class initialisation can run again without adding a second call per reload.
    if (!reloaded.IsRegistered(ClearAllAnimatorBindings))
        reloaded.Register(ClearAllAnimatorBindings);
}

void AnimatorClassCleanup()
{
    // The trait tables go before the curve names, the reverse of the order in which they were
    // built.
    HumanTrait::Cleanup();
    ReleaseHumanCurveNames();
    GetGlobalCallbacks().scriptAssembliesReloaded.Unregister(ClearAllAnimatorBindings);
    UninstallAnimatorBehaviourScripting();
}

void AnimationClassInitialize()
{
    Animation::InitializeClass();
    CreateNetworkSyncInterface();
}

void AnimationClassCleanup()
{
    // The sync object works on Animation components, so it goes before the class itself is cleaned
    // up.
    DestroyNetworkSyncInterface();
    Animation::CleanupClass();
}
