/*
 * Plays one animation clip: samples it at the previous and the present time and turns the samples
 * into property values, root motion and a human pose. AllocateMemory must first find the clip's
 * bindings and create the sampling buffers; without them Evaluate passes on fallback values or an
 * empty mask. SetTime and AdvanceTime keep the previous time beside the base's present one, and
 * both Evaluate and CollectEvents work on that pair.
 */
#include "Runtime/Animation/Playables/AnimationClipPlayable.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "Runtime/Animation/Core/Skeleton.h"

AnimationClipPlayable::AnimationClipPlayable() : AnimationPlayable(kAnimationPlayableClip)
{
    SetRestrictions(kPlayableInputsFixed);
}

void AnimationClipPlayable::SetClip(AnimationClip* clip)
{
    if (clip == m_Clip)
        return;
    m_Clip = clip;
    // The buffers still belong to the former clip. AllocateMemory returns early while memory is
    // allocated, so DeallocateMemory has to run before the new clip is taken up.
    m_MemoryStale = true;
    NotePlayableChange();
}

void AnimationClipPlayable::SetTime(double time)
{
    // Must be read before the base call replaces the time. It is rounded through float as in
    // Evaluate, so the previous time of this step is exactly the present time of the last one.
    m_PreviousTimeSeconds = double(float(GetTime()));
    AnimationPlayable::SetTime(time);
}

void AnimationClipPlayable::AdvanceTime(double delta)
{
    // A time that was set has already stored its previous time in SetTime; storing again here
    // would lose the start of the jump. The playback state does not step in that case either.
    if (!HasFlag(kPlayableTimeWasSet))
    {
        m_PreviousTimeSeconds = double(float(GetTime()));
        StepPlaybackState(delta != 0.0);
    }
    AnimationPlayable::AdvanceTime(delta);
}

// State 0 is not started, 1 the first step, 2 running. Deltas 0, 0.1, 0.1 give the states 0, 1, 2
// and the flags running, first step, running: a zero delta does not start the clip, but does take
// state 1 on to 2.
void AnimationClipPlayable::StepPlaybackState(bool advanced)
{
    m_PlaybackFlags = kClipPlaybackRunning;
    if (m_PlaybackState == 1)
        m_PlaybackState = 2;
    else if (m_PlaybackState == 0 && advanced)
    {
        m_PlaybackFlags = kClipPlaybackFirstStep;
        m_PlaybackState = 1;
    }
}

float AnimationClipPlayable::ClipLength() const
{
    return m_MuscleConstant != nullptr ? m_MuscleConstant->m_StopTime - m_MuscleConstant->m_StartTime : 0.0f;
}

void AnimationClipPlayable::AllocateMemory(const AnimationBindingSet& bindings)
{
    if (IsMemoryAllocated() || m_Clip == nullptr)
        return;
    const AnimationSetClip* entry = nullptr;
    // There is no break, so the last matching entry with bindings is used. Without one, the muscle
    // constant is not set here.
    for (uint32_t i = 0; i < bindings.m_ClipCount && bindings.m_Clips != nullptr; ++i)
        if (bindings.m_Clips[i].clip == m_Clip && bindings.m_Clips[i].bindings != nullptr)
            entry = &bindings.m_Clips[i];
    const ClipMuscleConstant* muscle = m_Clip->GetMuscleClip();
    if (entry != nullptr && muscle != nullptr && !muscle->m_Clip.IsNull())
    {
        m_MuscleConstant = muscle;
        m_RootMotionCurves = m_RootMotionCurves || ClipHasMotionCurves(*muscle) || ClipHasRootCurves(*muscle);
        m_HumanMotion = m_HumanMotion || m_Clip->IsHumanMotion();
        m_Bindings = entry->bindings;
        m_IntTableStride = entry->intTableStride;
        m_NodeBindings = bindings.m_NodeBindings;
        m_NodeBindingCount = bindings.m_NodeBindingCount;
        const uint32_t curves = bindings.m_UseClipCurveCounts ? entry->curveCount : GetClipCurveCount(*muscle);
        m_ClipMemory = CreateClipMemory(*muscle->m_Clip, curves, GetAllocator());
        m_Sampled = CreateClipOutput(*muscle->m_Clip, GetAllocator());
        m_SampledBefore = CreateClipOutput(*muscle->m_Clip, GetAllocator());
        // Clearing these three makes Evaluate, which tests them, treat a failed allocation like a
        // missing clip.
        if (m_ClipMemory == nullptr || m_Sampled == nullptr || m_SampledBefore == nullptr)
        {
            m_ClipMemory = nullptr;
            m_MuscleConstant = nullptr;
            m_Bindings = nullptr;
        }
    }
    AnimationPlayable::AllocateMemory(bindings);
}

void AnimationClipPlayable::DeallocateMemory()
{
    // The pointers into the allocator go before its memory does. The muscle constant and the
    // bindings are borrowed from the clip and the binding set, so they are only forgotten.
    if (IsMemoryAllocated())
    {
        m_ClipMemory = nullptr;
        m_Sampled = nullptr;
        m_SampledBefore = nullptr;
        m_MuscleConstant = nullptr;
        m_Bindings = nullptr;
        GetAllocator().Release();
    }
    AnimationPlayable::DeallocateMemory();
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

// Takes the root motion out of the animated bone: the last node keeps its global place while node
// 0 moves to the motion, and its local transform is worked out anew. With translations only, a
// bone index above 0 and node 0 as parent, a bone at (0, 1, 5) and a motion of (0, 0, 5) leave (0,
// 1, 0) in the values.
void WriteRootMotionToValues(const AvatarConstant& avatar, const NodeSlotBinding* bindings, uint32_t bindingCount,
                             const math::xform& motion, ValueArray& values, SkeletonPose& local, SkeletonPose& global)
{
    if (avatar.m_RootMotionSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull())
        return;
    const Skeleton& skeleton = *avatar.m_RootMotionSkeleton;
    const int32_t* map = avatar.m_RootMotionSkeletonIndexArray.Get();
    const int32_t last = int32_t(skeleton.m_NodeCount) - 1;
    if (last < 1 || map == nullptr || avatar.m_RootMotionSkeletonIndexCount < skeleton.m_NodeCount ||
        local.m_Count < skeleton.m_NodeCount || global.m_Count < skeleton.m_NodeCount)
        return;
    SkeletonPoseFromValuesAlongChain(skeleton, *avatar.m_AvatarSkeletonPose, values, bindings, bindingCount, map, local,
                                     last, -1);
    SkeletonPoseComputeGlobal(skeleton, local, global);
    local.m_X[0] = motion;
    // Stops at last - 1: the global transform of the last node must stay the animated one, as the
    // next step measures it against its moved parent.
    if (avatar.m_RootMotionBoneIndex > 0)
        SkeletonPoseComputeGlobal(skeleton, local, global, last - 1, -1);
    const int32_t parent = skeleton.m_Node[uint32_t(last)].m_ParentId;
    if (parent >= 0)
        local.m_X[uint32_t(last)] = InverseComposeXform(global.m_X[uint32_t(parent)], global.m_X[uint32_t(last)]);
    // Node 0 goes back to the identity, so that the motion itself does not end up in the values.
    local.m_X[0] = math::xform();
    ValuesFromSkeletonPoseAlongChain(skeleton, local, bindings, bindingCount, map, values, last, -1);
}

namespace
{
// The clip time of a normalized playing time with the clip's settings.
float ClipTime(const ClipMuscleConstant& muscle, float normalized, float cycleOffset, float speed, float& inCycle,
               float& cycle, bool negative)
{
    return ComputeClipTime(normalized, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset + cycleOffset,
                           muscle.m_LoopTime, speed, inCycle, cycle, negative);
}
} // namespace

void AnimationClipPlayable::Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                                     AnimationNodeOutput& output)
{
    AnimationNodeState& state = *output.m_State;
    const bool human = constant.m_IsHuman;
    const bool motion = (constant.m_HasRootMotion || human) && state.m_MotionOutput != nullptr;
    state.m_HumanEvaluationCount |= m_HumanMotion ? 1 : 0;
    state.m_EvaluationCount |= m_RootMotionCurves ? 1 : 0;
    output.m_FootIK = output.m_FootIK || m_IKOnFeet;

    if (m_MuscleConstant == nullptr || m_ClipMemory == nullptr || m_Bindings == nullptr)
    {
        // With default writing off, all values count as written and carry the fallback; otherwise
        // the cleared mask says that this node wrote nothing.
        if (!m_WriteDefaultValues && input.m_FallbackValues != nullptr)
        {
            ValueArrayMaskFill(*state.m_ValuesMask, 1);
            ValueArrayMaskedCopy(*input.m_FallbackValues, *state.m_Values, *state.m_ValuesMask);
        }
        else
        {
            ValueArrayMaskFill(*state.m_ValuesMask, 0);
        }
        if (motion)
            ResetAnimationNodeState(state, human);
        return;
    }

    const ClipMuscleConstant& muscle = *m_MuscleConstant;
    const Clip& clip = *muscle.m_Clip;
    const float length = ClipLength();
    ClipMotionInput timing;
    // A looping clip of 2 seconds at time 3 gives 1.5, the middle of its second cycle when there
    // is no offset. A zero length gives 0 instead of a division by zero.
    timing.m_NormalizedTime = length != 0.0f ? float(GetTime()) / length : 0.0f;
    timing.m_PreviousNormalizedTime = length != 0.0f ? float(m_PreviousTimeSeconds) / length : 0.0f;
    timing.m_Speed = m_ClipSpeed;
    timing.m_Mirror = m_Mirror;
    timing.m_CycleOffset = m_CycleOffset;
    timing.m_AccumulateCycles = input.m_AccumulateCycles;
    timing.m_RelativeToStart = m_RemoveStartOffset;
    // Taken from the present time and used for the previous one too, so both are converted under
    // the same sign rule.
    const bool negative = timing.m_NormalizedTime < 0.0f;

    ChainedBlobAllocator temporary(kMemTempJobAlloc);
    // The kept outputs start each step cleared, as new ones would.
    ClipOutput* current = m_Sampled;
    ClipOutput* previous = motion ? m_SampledBefore : nullptr;
    for (ClipOutput* sampled : {current, previous})
        if (sampled != nullptr && sampled->m_Count != 0)
            std::fill_n(sampled->m_Values.Get(), sampled->m_Count, 0.0f);
    float inCycle = 0.0f, cycle = 0.0f;
    if (motion)
    {
        // The previous time goes first: inCycle and cycle are overwritten by the present time
        // below, and the loop correction at the end needs that inCycle.
        const float t =
            ClipTime(muscle, timing.m_PreviousNormalizedTime, m_CycleOffset, m_ClipSpeed, inCycle, cycle, negative);
        SampleClipCurves(clip, t, *m_ClipMemory, *previous);
    }
    const float t = ClipTime(muscle, timing.m_NormalizedTime, m_CycleOffset, m_ClipSpeed, inCycle, cycle, negative);
    SampleClipCurves(clip, t, *m_ClipMemory, *current);
    if (motion)
        ComputeClipMotion(muscle, timing, previous->m_Values.Get(), current->m_Values.Get(), *state.m_MotionOutput,
                          human);

    // Order of the base values: the fallback when defaults are not written, else the evaluation
    // defaults, else the values already in the state.
    const ValueArray* defaults = GetEvaluationDefaults(constant, input);
    if (!m_WriteDefaultValues && input.m_FallbackValues != nullptr)
        defaults = input.m_FallbackValues;
    if (defaults == nullptr)
        defaults = state.m_Values;
    ValuesFromClip(*defaults, muscle, *current, *m_Bindings, m_IntTableStride, *state.m_Values, *state.m_ValuesMask,
                   m_WriteDefaultValues);

    const bool loopBlend = muscle.m_LoopTime && muscle.m_LoopBlend;
    ValueArray* start = nullptr;
    ValueArray* stop = nullptr;
    ValueArray* reference = nullptr;
    // Additive playing needs the reference, loop blending the start and stop values. If one array
    // is missing all three become null, so later tests of a single pointer cover the set.
    if ((input.m_Additive || loopBlend) && constant.m_ValueConstant != nullptr)
    {
        start = CreateValueArray(*constant.m_ValueConstant, temporary);
        stop = CreateValueArray(*constant.m_ValueConstant, temporary);
        reference = CreateValueArray(*constant.m_ValueConstant, temporary);
        if (start != nullptr && stop != nullptr && reference != nullptr)
            ComputeClipDeltaValues(muscle, *m_Bindings, *state.m_ValuesMask, *start, *stop, *reference);
        else
            start = stop = reference = nullptr;
    }

    if (human && state.m_HumanPose != nullptr && motion)
    {
        // Reads the motion output, so it has to come before the additive branch resets it.
        GetClipHumanPose(muscle, timing, current->m_Values.Get(), *state.m_MotionOutput, *state.m_HumanPose);
        if (input.m_Additive)
        {
            HumanPose referencePose;
            if (muscle.m_ValueArrayReferencePoseCount == 0 || muscle.m_ValueArrayReferencePose.IsNull())
                HumanPoseFromClipStartValues(muscle, muscle.m_ValueArrayDelta.Get(), referencePose);
            else
                HumanPoseFromClipValues(muscle, muscle.m_ValueArrayReferencePose.Get(), referencePose);
            if (muscle.m_Mirror)
                HumanPoseMirror(referencePose);
            HumanPoseSub(*state.m_HumanPose, *state.m_HumanPose, referencePose);
            // Goals become the identity and the motion output is reset, so an additive clip
            // carries no root motion of its own.
            for (HumanGoal& goal : state.m_HumanPose->m_GoalArray)
                goal.m_X = math::xform();
            MotionOutputReset(*state.m_MotionOutput);
        }
        if (state.m_HumanPoseBase != nullptr)
            HumanPoseCopy(*state.m_HumanPoseBase, *state.m_HumanPose, false);
    }
    else if (motion && input.m_Additive)
    {
        MotionOutputReset(*state.m_MotionOutput);
    }
    else if (motion && constant.m_Avatar != nullptr && constant.m_Avatar->m_RootMotionBoneIndex != -1 &&
             !constant.m_Avatar->m_RootMotionSkeleton.IsNull())
    {
        const Skeleton& skeleton = *constant.m_Avatar->m_RootMotionSkeleton;
        SkeletonPose* local = CreateSkeletonPose(skeleton, temporary);
        SkeletonPose* global = CreateSkeletonPose(skeleton, temporary);
        if (local != nullptr && global != nullptr)
        {
            WriteRootMotionToValues(*constant.m_Avatar, m_NodeBindings, m_NodeBindingCount,
                                    state.m_MotionOutput->m_MotionX, *state.m_Values, *local, *global);
            // Start and stop must lose their motion like the values themselves, or the loop
            // correction would bring it back as a difference between them.
            if (loopBlend && start != nullptr)
            {
                WriteRootMotionToValues(*constant.m_Avatar, m_NodeBindings, m_NodeBindingCount,
                                        state.m_MotionOutput->m_MotionStartX, *start, *local, *global);
                WriteRootMotionToValues(*constant.m_Avatar, m_NodeBindings, m_NodeBindingCount,
                                        state.m_MotionOutput->m_MotionStopX, *stop, *local, *global);
            }
        }
    }

    if (motion)
    {
        MotionOutput& out = *state.m_MotionOutput;
        const int32_t gravity = constant.m_GravityWeightIndex;
        const bool rootBone = constant.m_Avatar != nullptr && constant.m_Avatar->m_RootMotionBoneIndex != -1;
        // A gravity curve written in this step decides the weight, read before the correction at
        // the end. Without one, a generic clip with no root-motion bone gets 1, and the rest
        // follow m_LoopBlendPositionY.
        if (gravity >= 0 && uint32_t(gravity) < state.m_Values->m_FloatCount &&
            state.m_ValuesMask->m_FloatValues[gravity])
            out.m_GravityWeight = state.m_Values->m_FloatValues[gravity];
        else if (!human && !rootBone)
            out.m_GravityWeight = 1.0f;
        else
            out.m_GravityWeight = muscle.m_LoopBlendPositionY ? 1.0f : 0.0f;
        // Velocities become the movement of this step unless linear velocity blending is asked
        // for: 2 units per second over 0.02 seconds gives 0.04.
        if (input.m_AvatarInput == nullptr || !input.m_AvatarInput->m_LinearVelocityBlending)
        {
            out.m_Velocity.m_Linear = out.m_Velocity.m_Linear * out.m_Velocity.m_DeltaTime;
            out.m_Velocity.m_Angular = out.m_Velocity.m_Angular * out.m_Velocity.m_DeltaTime;
        }
        // Target matching: where the matched part is at the target time,
        // relative to the motion now.
        const AvatarInput* avatar = input.m_AvatarInput;
        ClipOutput* atTarget =
            avatar != nullptr && avatar->m_TargetIndex != -1 ? CreateClipOutput(clip, temporary) : nullptr;
        if (atTarget != nullptr)
        {
            ClipMotionInput targetTiming = timing;
            targetTiming.m_NormalizedTime = avatar->m_TargetTime;
            float targetInCycle = 0.0f, targetCycle = 0.0f;
            SampleClipCurves(clip,
                             ClipTime(muscle, avatar->m_TargetTime, m_CycleOffset, m_ClipSpeed, targetInCycle,
                                      targetCycle, avatar->m_TargetTime < 0.0f),
                             *m_ClipMemory, *atTarget);
            MotionOutput target;
            ComputeClipMotion(muscle, targetTiming, previous->m_Values.Get(), atTarget->m_Values.Get(), target, human);
            const math::xform matched =
                avatar->m_TargetIndex == 1 && human ? ComposeXform(target.m_MotionX, target.m_RootX) : target.m_MotionX;
            // With no rotation and unit scale, a motion at z 2 now and a match at z 5 give z 3.
            out.m_TargetRootX = InverseComposeXform(out.m_MotionX, matched);
        }
    }

    // Comes last, because the root motion step above still changes values, start and stop. An
    // additive clip with a reference gets the subtraction alone, even when it also blends its
    // loop.
    if (reference != nullptr && input.m_Additive)
        ValueArraySubtract(*reference, *state.m_Values, *state.m_ValuesMask);
    else if (start != nullptr && loopBlend)
        ValueArrayAddDifference(*start, *stop, *state.m_Values, inCycle, *state.m_ValuesMask);
}

bool AnimationClipPlayable::PlaysClipEvents() const
{
    return m_Clip != nullptr && !m_Clip->m_Events.empty();
}

void AnimationClipPlayable::CollectEvents(float weight, dynamic_array<AnimationEventRequest>& events)
{
    // True when either flag is set, so a clip at weight 0 can still make a request on its first
    // step or a looped one.
    const bool asked =
        (m_PlaybackFlags & kClipPlaybackLooped) != 0 ||
        ((m_PlaybackFlags & kClipPlaybackFirstStep) != 0) != ((m_PlaybackFlags & kClipPlaybackLooped) != 0);
    if (m_PlaybackState != 0 && m_Clip != nullptr && m_MuscleConstant != nullptr && !m_Clip->m_Events.empty() &&
        (weight > 0.0f || asked))
    {
        const ClipMuscleConstant& muscle = *m_MuscleConstant;
        const float length = ClipLength();
        const float now = length != 0.0f ? float(GetTime()) / length : 0.0f;
        const float before = length != 0.0f ? float(m_PreviousTimeSeconds) / length : 0.0f;
        float inCycle = 0.0f, cycleNow = 0.0f, cycleBefore = 0.0f;
        AnimationEventRequest request;
        request.m_Clip = m_Clip;
        request.m_StateEvents = m_EventMask;
        request.m_StateNameID = m_NameID;
        request.m_StateFullPathID = m_FullPathID;
        request.m_ClipInstanceID = m_Clip->GetInstanceID();
        request.m_Weight = weight;
        request.m_Time = ClipTime(muscle, now, m_CycleOffset, m_ClipSpeed, inCycle, cycleNow, now < 0.0f);
        request.m_PreviousTime = ClipTime(muscle, before, m_CycleOffset, m_ClipSpeed, inCycle, cycleBefore, now < 0.0f);
        // Two negative speeds cancel out: -1 times -1 counts as forward, -1 times 2 as backward. A
        // product of 0 counts as forward.
        request.m_Direction = GetSpeed() * double(m_ClipSpeed) < 0.0 ? -1.0f : 1.0f;
        // On the first step an event lying exactly at the start time fires:
        // the event pass fires after the previous time, so it starts just
        // before it.
        if ((m_PlaybackFlags & kClipPlaybackFirstStep) != 0)
            request.m_PreviousTime -= 1e-6f * request.m_Direction;
        // Extends the end of the span by whole clip lengths, so it is not behind the previous time
        // after a wrap. For a clip from 0 to 2 seconds, 1.8 in cycle 0 before and 0.3 in cycle 1
        // now, the span ends at 2.3.
        if ((m_PlaybackFlags & kClipPlaybackLooped) != 0 && muscle.m_LoopTime && cycleNow != cycleBefore)
            request.m_Time += (muscle.m_StopTime - muscle.m_StartTime) * (cycleNow - cycleBefore);
        events.push_back(request);
    }
    AnimationPlayable::CollectEvents(weight, events);
}
