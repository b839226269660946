/*
 * Both playables let their inputs evaluate into the output first and then edit the motion output
 * in place, doing nothing more when the state has none. The offset keeps nothing between
 * evaluations, while the delta playable remembers the last motion transform, so its result depends
 * on being evaluated once per step and in order.
 */
#include "Runtime/Animation/Playables/AnimationOffsetPlayable.h"

#include <cmath>

#include "Runtime/Animation/Core/PoseMath.h"

using math::float4;

AnimationOffsetPlayable::AnimationOffsetPlayable() : AnimationPlayable(kAnimationPlayableOffset)
{
    SetFlag(kPlayableSetTimeOnInputs, true);
}

float4 AnimationOffsetPlayable::GetRotation() const
{
    // A NaN length fails this comparison too and gives the identity. A stored (0, 0, 0, 2) has
    // squared length 4 and is scaled by 0.5 to (0, 0, 0, 1).
    const float lengthSquared = math::Dot4(m_Rotation, m_Rotation);
    if (!(lengthSquared > 1e-30f))
        return float4(0.0f, 0.0f, 0.0f, 1.0f);
    return m_Rotation * (1.0f / std::sqrt(lengthSquared));
}

void AnimationOffsetPlayable::Evaluate(const AnimationEvaluationConstant& constant,
                                       const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    EvaluateInputs(constant, input, output);
    MotionOutput* motion = output.m_State->m_MotionOutput;
    if (motion == nullptr)
        return;
    const float4 rotation = GetRotation();
    math::xform& x = motion->m_MotionX;
    // With a half turn about Y and position (5, 0, 0), a motion at (1, 0, 0) turns to (-1, 0, 0)
    // and ends at (4, 0, 0).
    x.t = math::Store3(math::QuatRotate(rotation, math::Load(x.t)) + math::Load(m_Position));
    x.q = math::QuatMul(rotation, x.q);
}

void AnimationMotionXToDeltaPlayable::Evaluate(const AnimationEvaluationConstant& constant,
                                               const AnimationEvaluationInput& input, AnimationNodeOutput& output)
{
    AnimationEvaluationInput accumulating = input;
    accumulating.m_AccumulateCycles = true;
    EvaluateInputs(constant, accumulating, output);
    AnimationNodeState& state = *output.m_State;
    if (state.m_MotionOutput == nullptr)
        return;
    MotionOutput& motion = *state.m_MotionOutput;
    // A step is measured only between two evaluations in a row that wrote something. After a gap,
    // the next one just stores its transform.
    const bool wasValid = m_PreviousValid;
    m_PreviousValid = state.m_EvaluationCount != 0;
    if (wasValid && m_PreviousValid)
    {
        const AvatarInput* avatar = input.m_AvatarInput;
        motion.m_Velocity.m_DeltaTime = avatar != nullptr ? avatar->m_DeltaTime : 0.0f;
        // The conjugate is the inverse only for a unit quaternion. It puts the step in the
        // previous transform's own frame: moving from x 2 to x 5 while facing half round about Y
        // gives -3.
        const float4 inverse = math::QuatConj(m_PreviousMotionX.q);
        math::xform delta;
        delta.t =
            math::Store3(math::QuatRotate(inverse, math::Load(motion.m_MotionX.t) - math::Load(m_PreviousMotionX.t)));
        delta.q = math::QuatMul(inverse, motion.m_MotionX.q);
        SetVelocityFromDelta(motion.m_Velocity, delta);
        // Without linear blending, velocities travel as per-step deltas: 2 over a step of 0.25
        // becomes 0.5, and FinishAnimationNodeOutput divides it back to 2.
        if (avatar == nullptr || !avatar->m_LinearVelocityBlending)
        {
            const float step = motion.m_Velocity.m_DeltaTime;
            motion.m_Velocity.m_Linear = motion.m_Velocity.m_Linear * step;
            motion.m_Velocity.m_Angular = motion.m_Velocity.m_Angular * step;
        }
    }
    if (m_PreviousValid)
        m_PreviousMotionX = motion.m_MotionX;
}
