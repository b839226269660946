#pragma once

// What an animation playable is evaluated with: the evaluation constant,
// the evaluation input and the node output, and the binding set a
// playable's memory is allocated for. The node state it evaluates into and
// the avatar's per-step input are the Animator's records
// (Core/AnimatorRecords.h). The Animator fills these records; the tests
// fill them from a small value description of their own.
//
// Threading: plain records; a node state is used by the one evaluation job
// of the Animator that owns it. Ownership: a node state lives in the blob
// arena passed to CreateAnimationNodeState (a playable's arena or an
// evaluation's temporary buffer) and its memory comes back with the arena.

#include <cstdint>

#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/ClipMotion.h"
#include "Runtime/Animation/Core/SkeletonPoseValues.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

class AnimationClip;
class RuntimeAnimatorController;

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
