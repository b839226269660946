#pragma once

// The small per-Animator steps of an avatar's evaluation: the damping of a
// float parameter towards its target, the first-evaluation flag, the speed
// and turn a stabilised foot is allowed, and the foot pivot of a humanoid's
// body update (the weight between the feet follows which foot is planted).
//
// Threading: pure functions of the records passed in, run in the Animator's
// evaluation job.

#include "Runtime/Animation/Core/AvatarMemory.h"

struct DampedFloat
{
    float m_DampTime = 0.0f;
    float m_Value = 0.0f;

    // With a positive damp time the value moves (target - value) *
    // |dt| / (|dt| + damp time) towards the target; otherwise it jumps.
    void Update(float target, float deltaTime);
};

// m_FirstEval is cleared by any step other than 0.
void UpdateFirstEvaluationFlag(AvatarMemory& memory, float deltaTime);

// The speed (units per second) a stabilised foot may move: foot speed plus
// avatar speed, 0 at or below 0.1, doubled above 1.
float FootSpeedAllowance(float footSpeed, float avatarSpeed);
// The same for turning (radians per second): 0 at or below 10 degrees per
// second, doubled above 100.
float FootTurnAllowance(float footTurn, float avatarTurn);

// The pivot weight from the feet's speeds (a fast left foot moves it to the
// planted right one; 0.5 when both stand), pulled to 0.5 as the horizontal
// motion weight falls; then the pivot at that weight between the feet.
void UpdateFootPivot(AvatarMemory& memory, const math::float3& leftFoot, const math::float3& rightFoot, float leftSpeed,
                     float rightSpeed, float horizontalWeight);
