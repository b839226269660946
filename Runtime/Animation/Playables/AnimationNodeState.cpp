/*
 * Makes, clears and copies the state that playables evaluate into. Which parts a state has is
 * fixed at creation by the root-motion, human and single-pose choices, and a part it lacks is a
 * null pointer that the reset and copy functions test for. The parts come from the caller's
 * allocator, so a state must not outlive it.
 */
#include "Runtime/Animation/Playables/AnimationNodeState.h"

#include <new>

#include "Runtime/Animation/Core/HumanPoseOps.h"

// Gives either a complete state or null. When a part can't be made, the parts already made are not
// released here but stay with the allocator.
AnimationNodeState* CreateAnimationNodeState(const ValueArrayConstant& constant, bool rootMotion, bool human,
                                             bool singlePose, BlobAllocator& allocator)
{
    AnimationNodeState* state = allocator.Construct<AnimationNodeState>();
    if (state == nullptr)
        return nullptr;
    state->m_Values = CreateValueArray(constant, allocator);
    state->m_Mask = CreateValueArrayMask(constant, allocator);
    if (state->m_Values == nullptr || state->m_Mask == nullptr)
        return nullptr;
    // A human needs the motion output even without root motion.
    if (rootMotion || human)
    {
        state->m_Motion = allocator.Construct<MotionOutput>();
        if (state->m_Motion == nullptr)
            return nullptr;
    }
    if (human)
    {
        state->m_HumanPose = allocator.Construct<HumanPose>();
        if (!singlePose)
            state->m_HumanPose2 = allocator.Construct<HumanPose>();
        if (state->m_HumanPose == nullptr || (!singlePose && state->m_HumanPose2 == nullptr))
            return nullptr;
    }
    return state;
}

// Hands back the motion and the poses; the values, the mask and the record itself stay with the
// allocator. The record is overwritten with a default one so that it keeps no pointer to freed
// memory.
void DestroyAnimationNodeState(AnimationNodeState* state, BlobAllocator& allocator)
{
    if (state == nullptr)
        return;
    allocator.Deallocate(state->m_Motion);
    allocator.Deallocate(state->m_HumanPose);
    allocator.Deallocate(state->m_HumanPose2);
    *state = AnimationNodeState();
}

// Leaves the values and their mask alone, so a caller that wants nothing marked as written must
// clear the mask itself.
void ResetAnimationNodeState(AnimationNodeState& state, bool human)
{
    if (state.m_Motion == nullptr)
        return;
    MotionOutputReset(*state.m_Motion);
    if (human)
    {
        if (state.m_HumanPose != nullptr)
            HumanPoseReset(*state.m_HumanPose);
        if (state.m_HumanPose2 != nullptr)
            HumanPoseReset(*state.m_HumanPose2);
    }
    state.m_RootMotionWritten = 0;
    state.m_HumanWritten = 0;
}

void CopyAnimationNodeState(const AnimationNodeState& source, AnimationNodeState& destination, bool rootMotion,
                            bool human, const HumanPoseMask& mask)
{
    if (source.m_Values != nullptr && destination.m_Values != nullptr)
        ValueArrayCopy(*source.m_Values, *destination.m_Values);
    // Mind the argument order: the value copy above takes the source first, while this and the
    // copies below take the destination first.
    if (source.m_Mask != nullptr && destination.m_Mask != nullptr)
        ValueArrayMaskCopy(*destination.m_Mask, *source.m_Mask);
    if (source.m_Motion != nullptr && destination.m_Motion != nullptr)
        MotionOutputCopy(*destination.m_Motion, *source.m_Motion, rootMotion, human, mask);
    if (!human)
        return;
    if (source.m_HumanPose != nullptr && destination.m_HumanPose != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPose, *source.m_HumanPose, mask);
    if (source.m_HumanPose2 != nullptr && destination.m_HumanPose2 != nullptr)
        HumanPoseMaskedCopy(*destination.m_HumanPose2, *source.m_HumanPose2, mask);
}
