#pragma once

// The managed classes the animation runtime creates and recognises (events
// passed to scripts, state and clip information, the playable wrappers,
// human bone descriptions, the state-machine behaviour base), looked up once
// in "OrvexEngine.dll" rather than by name at every use.
//
// GetAnimationScriptingClasses builds the record on its first call and
// registers the build and clear pair as a scripting class cache, so that the
// record is freed before the assemblies are reloaded and built again for the
// new ones without a further call. A missing class leaves its handle null
// (callers test it); most rows log "Unable to find type [...]" once per
// build, the Animator, AnimationState, AnimatorClipInfo and
// AnimatorControllerParameter rows are looked up without a message.
//
// Threading: main thread only (managed class lookups). Ownership: the record
// is allocated under the ScriptManager label (alignment 16) and freed by
// ClearAnimationScriptingClasses.

typedef struct _MonoClass MonoClass;

struct AnimationScriptingClasses
{
    MonoClass* animationEvent;
    MonoClass* animationState;
    MonoClass* animator;
    MonoClass* animatorClipInfo;
    MonoClass* animatorControllerParameter;
    MonoClass* animatorStateInfo;
    MonoClass* animatorTransitionInfo;
    MonoClass* animationClipPlayable;
    MonoClass* animationLayerMixerPlayable;
    MonoClass* animationMixerPlayable;
    MonoClass* animationOffsetPlayable;
    MonoClass* animationPlayable;
    MonoClass* animatorControllerPlayable;
    MonoClass* humanBone;
    MonoClass* sharedBetweenAnimatorsAttribute;
    MonoClass* skeletonBone;
    MonoClass* stateMachineBehaviour;
};

const AnimationScriptingClasses& GetAnimationScriptingClasses();
// The record when it is built, else null (nothing is built).
const AnimationScriptingClasses* FindAnimationScriptingClasses();
void BuildAnimationScriptingClasses();
void ClearAnimationScriptingClasses();
