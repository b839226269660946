#pragma once

// The animation module's start-up and shut-down. Its nine classes register
// in one block, in a fixed order (Animation, AnimationClip,
// RuntimeAnimatorController, AnimatorController, Animator, Avatar,
// AvatarMask, Motion, AnimatorOverrideController), from the static class
// list. The module's initialise entry installs the skinning hook of the
// skinned meshes bound to an Animator's pose, publishes the module
// interface object (class bindings go to the generic binding cache; bone
// lookups and the pose's job fence come from the Animators) and marks the
// script classes of state-machine behaviours as they are set up; its
// clean-up undoes all three. The Animator's class initialisation registers
// its seven message handlers, the stored field renames of the blob
// records, builds the human curve names and the human trait tables, fills
// the seven state-machine behaviour message slots and has every script
// reload clear the bindings of all Animators; the Animation class's first
// initialisation installs the network sync interface of the legacy
// networking.
//
// Threading: main thread, during start-up and shut-down. Ownership: the two
// interface objects belong to this module (label Animation) and live in
// their slots from their installation to their clean-up.

#include <cstdint>

class TypeRegistry;
typedef void (*TypeRegistrationFunction)(TypeRegistry& registry);

// The module's classes in registration order: the persistent id and the
// class's registration.
struct AnimationModuleClass
{
    int32_t persistentTypeID;
    TypeRegistrationFunction registerClass;
};
constexpr int32_t kAnimationModuleClassCount = 9;
const AnimationModuleClass* GetAnimationModuleClasses();
void RegisterAnimationModule(TypeRegistry& registry);

// The module's initialise and clean-up entries.
void AnimationModuleInitialize();
void AnimationModuleCleanup();
// Run for each script class cache as it is built (a MonoScriptCache):
// whether the class derives from StateMachineBehaviour goes into its first
// behaviour flag (such a behaviour gets no update calls or messages of its
// own), whether it carries SharedBetweenAnimatorsAttribute into its second.
void AnimationScriptClassLoaded(void* scriptCache);

// The class callbacks of Animator and Animation.
void AnimatorClassInitialize();
void AnimatorClassCleanup();
void AnimationClassInitialize();
void AnimationClassCleanup();
