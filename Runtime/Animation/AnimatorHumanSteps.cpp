// The Animator's side of the avatar steps (AvatarSteps.h): the body update
// and the human pose kept in the evaluation job, the foot goals and the
// retarget of stage 2, and the pose written back by the write job. Each
// runs in the Animator's own job and touches only its records.

#include <algorithm>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorCurveBindings.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/Core/AnimatorRecords.h"
#include "Runtime/Animation/Core/AvatarMemory.h"
#include "Runtime/Animation/Core/AvatarSteps.h"
#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/SkeletonPoseValues.h"
#include "Runtime/Serialization/SerializedFile/BlobAllocator.h"

namespace
{
AvatarStepSettings StepSettings(const AvatarInput& input)
{
    AvatarStepSettings settings;
    settings.m_DeltaTime = input.m_DeltaTime;
    settings.m_StabilizeFeet = input.m_StabilizeFeet;
    return settings;
}
} // namespace

bool Animator::HasHumanSteps() const
{
    const AvatarOutput* output = m_AvatarData.output;
    return IsHuman() && output != nullptr && output->m_HumanPose != nullptr && output->m_HumanPoseBase != nullptr &&
           output->m_SkeletonPose != nullptr && m_AvatarData.workspace != nullptr &&
           m_AvatarData.workspace->m_BodySkeletonPose != nullptr && m_AvatarData.memory != nullptr &&
           m_AvatarData.input != nullptr && m_EvaluationState != nullptr && m_EvaluationState->m_HumanPose != nullptr &&
           m_EvaluationState->m_MotionOutput != nullptr;
}

void Animator::EvaluateSkeletonPose()
{
    const AvatarConstant* avatar = m_AvatarData.avatar;
    AvatarOutput* output = m_AvatarData.output;
    if (avatar == nullptr || output == nullptr)
        return;
    if (HasHumanSteps())
    {
        // A humanoid keeps its evaluated human pose for stage 2 and moves
        // its body by the step.
        HumanPoseCopy(*output->m_HumanPose, *m_EvaluationState->m_HumanPose, false);
        UpdateAvatarBody(*avatar, StepSettings(*m_AvatarData.input), *m_AvatarData.memory,
                         *m_EvaluationState->m_MotionOutput, *output->m_HumanPose, *m_AvatarData.workspace);
        return;
    }
    // Only an Animator without its hierarchy has the pose pair: the
    // skeleton's local pose from the animated values (unbound parts from the
    // avatar's default pose), then its global pose.
    if (m_HasTransformHierarchy || output->m_Values == nullptr || output->m_SkeletonPose == nullptr ||
        output->m_SkeletonPoseGlobal == nullptr || m_Bindings == nullptr || avatar->m_AvatarSkeleton.IsNull())
        return;
    const SkeletonPose* defaults =
        !avatar->m_DefaultPose.IsNull() ? avatar->m_DefaultPose.Get() : avatar->m_AvatarSkeletonPose.Get();
    if (defaults == nullptr)
        return;
    const Skeleton& skeleton = *avatar->m_AvatarSkeleton;
    const uint32_t count = std::min(skeleton.m_NodeCount, m_Bindings->skeletonNodeCount);
    dynamic_array<NodeSlotBinding> slots(kMemTempJobAlloc);
    slots.resize_uninitialized(count);
    for (uint32_t node = 0; node < count; ++node)
        slots[node] = NodeSlotBinding{m_Bindings->nodePositionIndex[node], m_Bindings->nodeRotationIndex[node],
                                      m_Bindings->nodeScaleIndex[node]};
    SkeletonPoseFromValues(count, *defaults, *output->m_Values, slots.data(), *output->m_SkeletonPose, nullptr, false);
    SkeletonPoseComputeGlobal(skeleton, *output->m_SkeletonPose, *output->m_SkeletonPoseGlobal);
    m_AvatarData.memory->m_SkeletonPoseOutputReady = true;
}

void Animator::HumanGoalsJob()
{
    if (!HasHumanSteps())
        return;
    // The goals pose starts as the evaluated one; the human skeleton is
    // posed from it.
    AvatarOutput& output = *m_AvatarData.output;
    ComputeFootGoals(*m_AvatarData.avatar, StepSettings(*m_AvatarData.input), *output.m_HumanPose,
                     *output.m_HumanPoseBase, *m_AvatarData.memory, *m_AvatarData.workspace,
                     *m_EvaluationState->m_MotionOutput, true);
}

void Animator::HumanRetargetJob()
{
    if (!m_IKRequested || !HasHumanSteps())
        return;
    const AvatarConstant& avatar = *m_AvatarData.avatar;
    AvatarOutput& output = *m_AvatarData.output;
    ApplyHumanPoseToSkeleton(avatar, *m_AvatarData.memory, *output.m_HumanPoseBase, *m_AvatarData.workspace, false);
    // The avatar pose in the Animator's space (node 0 at the identity); its
    // global pose is the work pose, or a pose of the job's own when the
    // Animator keeps only the local one.
    ChainedBlobAllocator scratch(kMemTempJobAlloc);
    SkeletonPose* global = output.m_SkeletonPoseGlobal;
    if (global == nullptr && !avatar.m_AvatarSkeleton.IsNull())
        global = CreateSkeletonPose(*avatar.m_AvatarSkeleton, scratch);
    if (global == nullptr)
        return;
    ApplyHumanSkeletonToAvatar(avatar, *m_AvatarData.workspace, math::xform(), *output.m_SkeletonPose, *global);
    if (output.m_SkeletonPoseGlobal != nullptr)
        SkeletonPoseComputeGlobal(*avatar.m_AvatarSkeleton, *output.m_SkeletonPose, *output.m_SkeletonPoseGlobal);
    m_AvatarData.memory->m_SkeletonPoseOutputReady = true;
}

void Animator::WriteSkeletonPose()
{
    const AvatarMemory* memory = m_AvatarData.memory;
    const AvatarTransformBinding* skeleton = m_AvatarData.skeletonBindings;
    if (memory == nullptr || !memory->m_SkeletonPoseOutputReady || skeleton == nullptr)
        return;
    const AvatarOutput& output = *m_AvatarData.output;
    if (!m_HasTransformHierarchy)
    {
        // The exposed Transforms follow the global pose.
        if (m_Bindings != nullptr && output.m_SkeletonPoseGlobal != nullptr)
            WriteExposedTransforms(*m_AvatarData.avatar, *m_Bindings, output.m_SkeletonPoseGlobal->m_X.Get(),
                                   *skeleton);
    }
    else if (IsHuman() && output.m_SkeletonPose != nullptr)
    {
        // A humanoid's bones take the retargeted pose (its root is the
        // Animator's own Transform, moved by root motion).
        WriteLocalPose(*skeleton, output.m_SkeletonPose->m_X.Get(), true);
    }
}
