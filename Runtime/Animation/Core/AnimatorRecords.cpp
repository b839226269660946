/*
 * Allocates, resets, copies and frees the records that hold the evaluation state of an avatar or a
 * node. Each creator of a record with children constructs the parent first, hangs the children on
 * it, gathers their success in one flag and lets KeepOrDestroy choose between the finished record
 * and a full teardown. That teardown is the record's ordinary Destroy function, so a child added
 * to a creator must be added there too. Creation and release of a record have to use the same
 * allocator.
 */
#include "Runtime/Animation/Core/AnimatorRecords.h"

#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Animation/Core/Skeleton.h"

namespace
{
// Frees what was made so far when a creator runs out of memory.
template<class Record, class Destroy>
Record* KeepOrDestroy(Record* record, bool complete, BlobAllocator& allocator, Destroy destroy)
{
    if (complete)
        return record;
    // Children that were not made are still null from the record's member initialisers, so the
    // destroy function can run on a partly filled record.
    destroy(record, allocator);
    return nullptr;
}
} // namespace

bool IsHumanAvatar(const AvatarConstant& avatar)
{
    // The order of the tests matters: the node count is read through the skeleton pointer, which
    // is itself read through the human pointer.
    const Human* human = avatar.m_Human.Get();
    return human != nullptr && !human->m_Skeleton.IsNull() && human->m_Skeleton->m_NodeCount > 0;
}

AvatarInput* CreateAvatarInput(BlobAllocator& allocator)
{
    return allocator.Construct<AvatarInput>();
}

AvatarWorkspace* CreateAvatarWorkspace(const AvatarConstant& avatar, BlobAllocator& allocator)
{
    AvatarWorkspace* workspace = allocator.Construct<AvatarWorkspace>();
    // An avatar that is not human gets the bare record with three null poses, and that counts as
    // success; null means that the record or one of its poses could not be made.
    if (workspace == nullptr || !IsHumanAvatar(avatar) || avatar.m_AvatarSkeleton.IsNull())
        return workspace;
    const Skeleton& skeleton = *avatar.m_Human->m_Skeleton;
    workspace->m_BodySkeletonPose = CreateSkeletonPose(skeleton, allocator);
    workspace->m_BodySkeletonPoseGlobal = CreateSkeletonPose(skeleton, allocator);
    workspace->m_BodySkeletonPoseTwist = CreateSkeletonPose(skeleton, allocator);
    const bool complete = workspace->m_BodySkeletonPose != nullptr && workspace->m_BodySkeletonPoseGlobal != nullptr &&
                          workspace->m_BodySkeletonPoseTwist != nullptr;
    return KeepOrDestroy(workspace, complete, allocator, DestroyAvatarWorkspace);
}

AvatarOutput* CreateAvatarOutput(const AvatarConstant& avatar, bool humanOnly, BlobAllocator& allocator)
{
    AvatarOutput* output = allocator.Construct<AvatarOutput>();
    if (output == nullptr)
        return nullptr;
    const bool human = IsHumanAvatar(avatar);
    const Skeleton* skeleton = avatar.m_AvatarSkeleton.Get();
    bool complete = true;
    // A human-only output for an avatar that is not human gets no skeleton pose, yet complete
    // stays true and the record is returned.
    if (skeleton != nullptr && skeleton->m_NodeCount > 0 && (!humanOnly || human))
    {
        output->m_SkeletonPose = CreateSkeletonPose(*skeleton, allocator);
        complete = output->m_SkeletonPose != nullptr;
        if (!humanOnly)
        {
            output->m_SkeletonPoseGlobal = CreateSkeletonPose(*skeleton, allocator);
            complete = complete && output->m_SkeletonPoseGlobal != nullptr;
        }
    }
    if (human)
    {
        output->m_HumanPose = allocator.Construct<HumanPose>();
        output->m_HumanPoseBase = allocator.Construct<HumanPose>();
        complete = complete && output->m_HumanPose != nullptr && output->m_HumanPoseBase != nullptr;
    }
    return KeepOrDestroy(output, complete, allocator, DestroyAvatarOutput);
}

AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant& values, bool rootMotion, bool human,
                                             bool singlePose, BlobAllocator& allocator)
{
    AnimationNodeState* state = allocator.Construct<AnimationNodeState>();
    if (state == nullptr)
        return nullptr;
    state->m_Values = CreateValueArray(values, allocator);
    state->m_ValuesMask = CreateValueArrayMask(values, allocator);
    bool complete = state->m_Values != nullptr && state->m_ValuesMask != nullptr;
    if (rootMotion || human)
    {
        state->m_MotionOutput = allocator.Construct<MotionOutput>();
        complete = complete && state->m_MotionOutput != nullptr;
    }
    if (human)
    {
        state->m_HumanPose = allocator.Construct<HumanPose>();
        complete = complete && state->m_HumanPose != nullptr;
        // With rootMotion false, human true and singlePose true the state ends up with values,
        // mask, motion output and m_HumanPose, while m_HumanPoseBase stays null.
        if (!singlePose)
        {
            state->m_HumanPoseBase = allocator.Construct<HumanPose>();
            complete = complete && state->m_HumanPoseBase != nullptr;
        }
    }
    return KeepOrDestroy(state, complete, allocator, DestroyAnimationNodeState);
}

void ResetAnimationNodeState(AnimationNodeState& state, bool human)
{
    // CreateAnimationNodeState makes human poses only together with a motion output, so this
    // return skips no pose of a state made there. The counters keep their values in that case.
    if (state.m_MotionOutput == nullptr)
        return;
    MotionOutputReset(*state.m_MotionOutput);
    if (human)
        for (HumanPose* pose : {state.m_HumanPose, state.m_HumanPoseBase})
            if (pose != nullptr)
                HumanPoseReset(*pose);
    state.m_EvaluationCount = 0;
    state.m_HumanEvaluationCount = 0;
}

void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool rootMotion,
                            bool human, const HumanPoseMask& humanMask)
{
    // A part is copied only when both sides have it, so states created with different flags can be
    // paired. Mind the argument order: this call takes the source first, while the mask, motion
    // and pose copies take the destination first. The destination keeps its own evaluation
    // counters.
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        ValueArrayCopy(*source.m_Values, *destination.m_Values);
    if (source.m_ValuesMask != nullptr && destination.m_ValuesMask != nullptr)
        ValueArrayMaskCopy(*destination.m_ValuesMask, *source.m_ValuesMask);
    if (source.m_MotionOutput != nullptr && destination.m_MotionOutput != nullptr)
        MotionOutputCopy(*destination.m_MotionOutput, *source.m_MotionOutput, rootMotion, human, humanMask);
    if (!human)
        return;
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPose, *source.m_HumanPose, humanMask);
    if (source.m_HumanPoseBase != nullptr && destination.m_HumanPoseBase != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPoseBase, *source.m_HumanPoseBase, humanMask);
}

void FreeIfNotNull(void* block, BlobAllocator& allocator)
{
    if (block != nullptr)
        allocator.Deallocate(block);
}

void DestroySkeletonPose(SkeletonPose* pose, BlobAllocator& allocator)
{
    if (pose == nullptr)
        return;
    // The transforms are a block of their own that is reached through the pose, so they are freed
    // while the pose can still be read.
    FreeIfNotNull(pose->m_X.Get(), allocator);
    allocator.Deallocate(pose);
}

void DestroyAvatarInput(AvatarInput* input, BlobAllocator& allocator)
{
    FreeIfNotNull(input, allocator);
}

void DestroyAvatarWorkspace(AvatarWorkspace* workspace, BlobAllocator& allocator)
{
    if (workspace == nullptr)
        return;
    DestroySkeletonPose(workspace->m_BodySkeletonPoseTwist, allocator);
    DestroySkeletonPose(workspace->m_BodySkeletonPoseGlobal, allocator);
    DestroySkeletonPose(workspace->m_BodySkeletonPose, allocator);
    allocator.Deallocate(workspace);
}

void DestroyAvatarOutput(AvatarOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    // The values, the mask and the motion output can be null here, because CreateAvatarOutput
    // leaves them empty and ReleaseAvatarBindings empties them again.
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    DestroySkeletonPose(output->m_SkeletonPose, allocator);
    DestroySkeletonPose(output->m_SkeletonPoseGlobal, allocator);
    FreeIfNotNull(output->m_MotionOutput, allocator);
    FreeIfNotNull(output->m_HumanPoseBase, allocator);
    FreeIfNotNull(output->m_HumanPose, allocator);
    allocator.Deallocate(output);
}

void DestroyAnimationNodeState(AnimationNodeState* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    DestroyValueArray(state->m_Values, allocator);
    DestroyValueArrayMask(state->m_ValuesMask, allocator);
    FreeIfNotNull(state->m_MotionOutput, allocator);
    FreeIfNotNull(state->m_HumanPoseBase, allocator);
    FreeIfNotNull(state->m_HumanPose, allocator);
    allocator.Deallocate(state);
}

// Drops only what binding added; the skeleton poses and human poses stay with the output.
void ReleaseAvatarBindings(AvatarOutput* output, BlobAllocator& allocator)
{
    if (output == nullptr)
        return;
    DestroyValueArray(output->m_Values, allocator);
    DestroyValueArrayMask(output->m_ValuesMask, allocator);
    FreeIfNotNull(output->m_MotionOutput, allocator);
    // Without these nulls a later DestroyAvatarOutput on the same record would free the three
    // blocks a second time.
    output->m_Values = nullptr;
    output->m_ValuesMask = nullptr;
    output->m_MotionOutput = nullptr;
}
