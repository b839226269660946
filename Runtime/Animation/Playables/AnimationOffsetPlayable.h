#pragma once

// Two playables that change the root motion of what they pass through:
// AnimationOffsetPlayable moves the motion transform by a fixed rotation and
// position (rotation first, then the position is added; setting its time
// sets its inputs' times too), and AnimationMotionXToDeltaPlayable turns an
// absolute motion transform into the velocity of the step since the
// previous evaluation (none on the first).
//
// Threading: Evaluate in the owning Animator's job; setters on the main
// thread. Ownership: the graph owns the playables.

#include "Runtime/Animation/Playables/AnimationPlayable.h"

class AnimationOffsetPlayable : public AnimationPlayable
{
public:
    AnimationOffsetPlayable();

    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;

    void SetPosition(const math::float3& position) { m_Position = position; }
    math::float3 GetPosition() const { return m_Position; }
    // Stored as given; read back normalized, or the identity for a
    // rotation whose squared length is not above 1e-30.
    void SetRotation(const math::float4& rotation) { m_Rotation = rotation; }
    math::float4 GetRotation() const;

private:
    math::float3 m_Position;
    math::float4 m_Rotation{0.0f, 0.0f, 0.0f, 1.0f};
};

class AnimationMotionXToDeltaPlayable : public AnimationPlayable
{
public:
    AnimationMotionXToDeltaPlayable() : AnimationPlayable(kAnimationPlayableMotionXToDelta) {}

    void Evaluate(const AnimationEvaluationConstant& constant, const AnimationEvaluationInput& input,
                  AnimationNodeOutput& output) override;

private:
    math::xform m_PreviousMotionX;
    bool m_PreviousValid = false;
};
