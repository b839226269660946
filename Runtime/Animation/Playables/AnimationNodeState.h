#pragma once

// What an animation playable evaluates into and what it is evaluated with:
// the node state (the animated values with the mask of the slots written,
// the root motion and up to two human poses), the Animator's per-step avatar
// input, the evaluation constant, the evaluation input and the node output,
// and the binding set a playable's memory is allocated for. The Animator
// fills these records; until it exists the tests fill them from a small
// value description of their own.
//
// Threading: plain records; a node state is used by the one evaluation job
// of the Animator that owns it. Ownership: a node state lives in the blob
// arena passed to CreateAnimationNodeState (a playable's arena or an
// evaluation's temporary buffer) and its memory comes back with the arena.

#include <cstdint>

#include "Runtime/Animation/Core/ClipMotion.h"
#include "Runtime/Animation/Core/SkeletonPoseValues.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

class AnimationClip;
class RuntimeAnimatorController;

// The Animator's per-step parameters of its evaluation.
struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    // The target-matching goal (0 motion, 1 body, 2-5 the IK goals), -1
    // for none, and the normalized time it is matched at.
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_Unused = 1.0f;
    bool m_Flag0 = false;
    bool m_LayersAffectMassCenter = false;
    // Set: the mixers blend velocities as they are; clear: the clips turn
    // velocities into per-step deltas and the finish turns them back.
    bool m_LinearVelocityBlending = false;
};

// The evaluation result of one playable.
struct AnimationNodeState
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_Mask = nullptr;
    MotionOutput* m_Motion = nullptr;
    // Non-zero once root motion was written into this state.
    int32_t m_RootMotionWritten = 0;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPose2 = nullptr;
    // Non-zero once a human pose was written into this state.
    int32_t m_HumanWritten = 0;
};

// Values and mask for the constant; a motion output (identity transforms,
// step 0) with the root-motion or human flag; a human pose with the human
// flag and a second one unless singlePose. Null without memory.
AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant& constant, bool rootMotion, bool human,
                                             bool singlePose, BlobAllocator& allocator);
// Ends the state's use (null is accepted); the arena keeps the memory.
void DestroyAnimationNodeState(AnimationNodeState* state, BlobAllocator& allocator);
// Nothing without a motion output; otherwise the motion and (human) poses
// reset and both written counters 0.
void ResetAnimationNodeState(AnimationNodeState& state, bool human);
void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool rootMotion,
                            bool human, const HumanPoseMask& mask);

struct AnimationEvaluationConstant
{
    const ValueArrayConstant* m_ValueConstant = nullptr;
    const ValueArray* m_DefaultValues = nullptr;
    const AvatarConstant* m_Avatar = nullptr;
    bool m_HasRootMotion = false;
    bool m_IsHuman = false;
    bool m_SinglePose = false;
    // Every layer's root motion counts, whatever its mask says.
    bool m_RootMotionOverride = false;
    // The slot of the gravity-weight value, -1 for none.
    int32_t m_GravityWeightIndex = -1;
};

struct AnimationEvaluationInput
{
    AvatarInput* m_AvatarInput = nullptr;
    bool m_Additive = false;
    bool m_AccumulateCycles = false;
    HumanPoseMask m_BodyMask;
    const ValueArray* m_DefaultValues = nullptr;
    const ValueArray* m_FallbackValues = nullptr;
};

struct AnimationNodeOutput
{
    AnimationNodeState* m_State = nullptr;
    bool m_FootIK = false;
};

// One clip of the Animator's animation set: its slot tables and the number
// of curves it is evaluated with.
struct AnimationSetClip
{
    AnimationClip* m_Clip = nullptr;
    const ClipBindings* m_Bindings = nullptr;
    uint32_t m_CurveCount = 0;
    int32_t m_IntTableStride = 4;
};

// An animated value that a controller parameter follows (an Animator curve).
struct AnimationParameterBinding
{
    uint32_t m_ID = 0;
    int32_t m_ValueIndex = -1;
};

struct AnimationBindingSet
{
    const ValueArray* m_DefaultValues = nullptr;
    const ValueArrayConstant* m_ValueConstant = nullptr;
    bool m_HasRootMotion = false;
    bool m_IsHuman = false;
    bool m_SinglePose = false;
    const AvatarConstant* m_Avatar = nullptr;
    const AnimationSetClip* m_Clips = nullptr;
    uint32_t m_ClipCount = 0;
    // Whether the entries' curve counts are to be used (else the clip's).
    bool m_UseClipCurveCounts = false;
    // The animated-value slots of each avatar skeleton node (root motion is
    // written along the root-motion chain through them); null for none.
    const NodeSlotBinding* m_NodeBindings = nullptr;
    uint32_t m_NodeBindingCount = 0;
    // The Animator's curve bindings that target the Animator itself.
    const AnimationParameterBinding* m_ParameterBindings = nullptr;
    uint32_t m_ParameterBindingCount = 0;
    // The Animator (an Object) whose behaviours a controller playable
    // collects; null in tests without one.
    class Object* m_Animator = nullptr;
};
