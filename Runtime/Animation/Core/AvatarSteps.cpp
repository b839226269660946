#include "Runtime/Animation/Core/AvatarSteps.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kFootSpeedFloor = 0.1f;
constexpr float kFootSpeedDouble = 1.0f;
// 10 and 100 degrees per second.
constexpr float kFootTurnFloor = 0.17453292f;
constexpr float kFootTurnDouble = 1.7453292f;

float Allowance(float allowed, float floor, float doubleAbove)
{
    if (allowed <= floor)
        return 0.0f;
    return allowed > doubleAbove ? allowed * 2.0f : allowed;
}
} // namespace

void DampedFloat::Update(float target, float deltaTime)
{
    if (m_DampTime > 0.0f)
    {
        const float step = std::fabs(deltaTime);
        m_Value += (target - m_Value) * step / (step + m_DampTime);
    }
    else
        m_Value = target;
}

void UpdateFirstEvaluationFlag(AvatarMemory& memory, float deltaTime)
{
    if (deltaTime != 0.0f)
        memory.m_FirstEval = false;
}

float FootSpeedAllowance(float footSpeed, float avatarSpeed)
{
    return Allowance(footSpeed + avatarSpeed, kFootSpeedFloor, kFootSpeedDouble);
}

float FootTurnAllowance(float footTurn, float avatarTurn)
{
    return Allowance(footTurn + avatarTurn, kFootTurnFloor, kFootTurnDouble);
}

void UpdateFootPivot(AvatarMemory& memory, const math::float3& leftFoot, const math::float3& rightFoot, float leftSpeed,
                     float rightSpeed, float horizontalWeight)
{
    const float sum = leftSpeed + rightSpeed;
    const float w = sum > 0.0f ? std::clamp(leftSpeed / sum, 0.0f, 1.0f) : 0.5f;
    memory.m_PivotWeight = 0.5f + (w - 0.5f) * horizontalWeight;
    const float t = memory.m_PivotWeight;
    memory.m_Pivot =
        math::float3(leftFoot.x + (rightFoot.x - leftFoot.x) * t, leftFoot.y + (rightFoot.y - leftFoot.y) * t,
                     leftFoot.z + (rightFoot.z - leftFoot.z) * t);
}
