#pragma once

// The working records an Animator and its playables keep beside the shared
// constants: the avatar's per-step input, its workspace of human skeleton
// poses, its output (animated values, skeleton poses, root motion, human
// poses) and the evaluation result of each playable node
// (AnimationNodeState), with their creation, reset, copy and release.
//
// Every creator takes its memory from the blob allocator passed in and
// returns null when it has none (nothing half-made is left behind); every
// release frees children before their parents through the same allocator
// and accepts null. An avatar counts as human when it has a human
// description whose skeleton has nodes.
//
// Threading: creation and release on the main thread while binding; the
// evaluation jobs then only write the records' contents. Ownership: the
// caller owns what a creator returns.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/ClipMotion.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

// The inputs of one avatar evaluation step.
struct AvatarInput
{
    float m_DeltaTime = 0.0f;
    // The goal a target matching aims at (-1 none) and when.
    int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    float m_Speed = 1.0f;
    bool m_StabilizeFeet = false;
    bool m_LayersAffectMassCenter = false;
    bool m_LinearVelocityBlending = false;
};

// The human skeleton poses the avatar steps work in (null for an avatar
// that is not human), the body transform and two counters.
struct alignas(16) AvatarWorkspace
{
    SkeletonPose* m_BodySkeletonPose = nullptr;
    SkeletonPose* m_BodySkeletonPoseGlobal = nullptr;
    SkeletonPose* m_BodySkeletonPoseTwist = nullptr;
    math::xform m_BodyX;
    uint16_t m_IKLimbCount = 0;
    uint16_t m_IKPassCount = 0;
};

// What an Animator's evaluation produces. The animated values, their mask
// and the root motion are the Animator's bindings' (filled when it binds,
// emptied by ReleaseAvatarBindings).
struct AvatarOutput
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    SkeletonPose* m_SkeletonPose = nullptr;
    SkeletonPose* m_SkeletonPoseGlobal = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseBase = nullptr;
};

// The evaluation result of one playable or node.
struct AnimationNodeState
{
    ValueArray* m_Values = nullptr;
    ValueArrayMask* m_ValuesMask = nullptr;
    MotionOutput* m_MotionOutput = nullptr;
    int32_t m_EvaluationCount = 0;
    HumanPose* m_HumanPose = nullptr;
    HumanPose* m_HumanPoseBase = nullptr;
    int32_t m_HumanEvaluationCount = 0;
};

bool IsHumanAvatar(const AvatarConstant& avatar);

AvatarInput* CreateAvatarInput(BlobAllocator& allocator);
// With a human avatar (and an avatar skeleton) three poses of the human
// skeleton.
AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, BlobAllocator& allocator);
// The avatar skeleton's pose and its global pose when the skeleton has
// nodes (with humanOnly: only the first, and only for a human avatar); both
// human poses for a human avatar.
AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, bool humanOnly, BlobAllocator& allocator);
// Values and mask for `values`; a root-motion output with either flag, a
// human pose with `human` and a second one unless `singlePose`.
AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant& values, bool rootMotion, bool human,
                                             bool singlePose, BlobAllocator& allocator);
// Nothing without a root-motion output; otherwise it is reset, with
// `human` both human poses too, and both counters go to 0.
void ResetAnimationNodeState(AnimationNodeState& state, bool human);
// Values, mask and root motion; with `human` the human poses present in
// both, through `humanMask`.
void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool rootMotion,
                            bool human, const HumanPoseMask& humanMask);

void FreeIfNotNull(void* block, BlobAllocator& allocator);
void DestroyAvatarInput(AvatarInput* input, BlobAllocator& allocator);
void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator);
void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator);
void DestroyAnimationNodeState(AnimationNodeState* state, BlobAllocator& allocator);
// Frees the output's values, mask and root motion and empties the three
// pointers.
void ReleaseAvatarBindings(AvatarOutput* output, BlobAllocator& allocator);
// A skeleton pose with its transforms.
void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator);
