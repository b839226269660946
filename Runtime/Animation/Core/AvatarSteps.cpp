/*
 * Carries a humanoid's pose through one evaluation step, with AvatarMemory holding what must last
 * until the next step and AvatarWorkspace holding the skeleton poses in between. ComputeFootGoals
 * writes the human skeleton and places the feet, ApplyHumanPoseToSkeleton solves the IK on that
 * skeleton and stores the feet, and ApplyHumanSkeletonToAvatar carries the result into the
 * avatar's pose. The stored feet are the previous transforms that the next stabilisation measures
 * from. UpdateAvatarBody likewise uses the pivot of the step before and then replaces it. The
 * first-evaluation flag must stay set until the steps that test it have run, or they would work
 * from the memory's initial values.
 */
#include "Runtime/Animation/Core/AvatarSteps.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Animation/Core/HumanIK.h"
#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Animation/Core/Skeleton.h"

namespace
{
constexpr float kFootSpeedFloor = 0.1f;
constexpr float kFootSpeedDouble = 1.0f;
// 10 and 100 degrees per second.
constexpr float kFootTurnFloor = 0.17453292f;
constexpr float kFootTurnDouble = 1.7453292f;

// The result jumps at both thresholds instead of blending: with floor 0.1 and doubling above 1, an
// input of 0.1 gives 0, 0.5 gives 0.5, 1 gives 1 and 1.5 gives 3.
float Allowance(float allowed, float floor, float doubleAbove)
{
    if (allowed <= floor)
        return 0.0f;
    return allowed > doubleAbove ? allowed * 2.0f : allowed;
}

// Below this a rotation's w counts as this, so its angle stays finite.
constexpr float kMinimumQuaternionW = 1e-6f;

math::float4 HalfAngleTangents(const math::float4& q)
{
    // copysign keeps the side w was on, negative zero included, so a half turn gives very large
    // tangents instead of a division by zero.
    const float w = std::fabs(q.w) < kMinimumQuaternionW ? std::copysign(kMinimumQuaternionW, q.w) : q.w;
    // Dividing by w gives q and -q, which are the same rotation, the same tangents.
    return math::float4(q.x / w, q.y / w, q.z / w, 0.0f);
}

// |2 atan(q.xyz / q.w)|: the size of the turn of a rotation.
float RotationAngle(const math::float4& q)
{
    return math::Length3(AnglesFromTanHalf(HalfAngleTangents(q)));
}

// Dereferences without a test, so call it only after IsHumanAvatar has passed.
const Skeleton& HumanSkeleton(const AvatarConstant& avatar)
{
    return *avatar.m_Human->m_Skeleton;
}

// Only the weights are reset; goal transforms and hint positions stay readable afterwards.
void ClearGoalWeights(HumanPose& pose)
{
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        goal.m_WeightT = 0.0f;
        goal.m_WeightR = 0.0f;
        goal.m_HintWeightT = 0.0f;
    }
    pose.m_LookAtWeight = math::float4();
}

bool AnyGoalActive(const HumanPose& pose)
{
    const math::float4& look = pose.m_LookAtWeight;
    bool active = look.x > 0.0f || look.y > 0.0f || look.z > 0.0f || look.w > 0.0f;
    for (const HumanGoal& goal : pose.m_GoalArray)
        active = active || goal.m_WeightT > 0.0f || goal.m_WeightR > 0.0f || goal.m_HintWeightT > 0.0f;
    return active;
}

// The foot's move d (from its previous transform) held to `allowed` units
// and `allowedTurn` radians per second.
void LimitFootMove(math::xform& d, float allowed, float allowedTurn, float deltaTime)
{
    // deltaTime must be above 0. An allowance of 0 scales the move to nothing and pins the foot to
    // its previous place; an allowance of 0.5 at speed 2 keeps a quarter of the move. The strict
    // comparison also means a foot at rest never divides by its zero speed.
    const math::float4 t = math::Load(d.t);
    const float speed = math::Length3(t) / deltaTime;
    if (speed > allowed)
        d.t = math::Store3(t * (allowed / speed));
    const math::float4 angles = AnglesFromTanHalf(HalfAngleTangents(d.q));
    const float turn = math::Length3(angles) / deltaTime;
    if (turn > allowedTurn)
    {
        // The three angles shrink by one factor, which keeps their proportions. They then go back
        // to half-angle tangents with w = 1, and normalizing makes that a unit quaternion; an
        // allowance of 0 gives the identity.
        const math::float4 limited = angles * (allowedTurn / turn);
        d.q = math::Normalize4(
            math::float4(TanHalfAngle(limited.x), TanHalfAngle(limited.y), TanHalfAngle(limited.z), 1.0f));
    }
}
} // namespace

void DampedFloat::Update(float target, float deltaTime)
{
    if (m_DampTime > 0.0f)
    {
        const float step = std::fabs(deltaTime);
        // The fraction stays below 1, so even a long step cannot overshoot. From 0 towards 10 with
        // a step of 0.1 and a damp time of 0.3, the value moves 10 * 0.1 / 0.4 = 2.5.
        m_Value += (target - m_Value) * step / (step + m_DampTime);
    }
    else
        m_Value = target;
}

void UpdateFirstEvaluationFlag(AvatarMemory& memory, float deltaTime)
{
    // An Animator that starts paused keeps the flag, so its first moving step still counts as the
    // first evaluation.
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
    // Left speed 3 and right speed 1 give w = 0.75; a horizontal weight of 0.5 then pulls the
    // pivot weight to 0.625, nearer the right foot. The test on the sum avoids 0 / 0 when both
    // feet stand.
    const float w = sum > 0.0f ? std::clamp(leftSpeed / sum, 0.0f, 1.0f) : 0.5f;
    memory.m_PivotWeight = 0.5f + (w - 0.5f) * horizontalWeight;
    const float t = memory.m_PivotWeight;
    memory.m_Pivot =
        math::float3(leftFoot.x + (rightFoot.x - leftFoot.x) * t, leftFoot.y + (rightFoot.y - leftFoot.y) * t,
                     leftFoot.z + (rightFoot.z - leftFoot.z) * t);
}

void ApplyHumanPoseToSkeleton(const AvatarConstant& avatar, AvatarMemory& memory, HumanPose& pose,
                              AvatarWorkspace& workspace, bool hints)
{
    if (!IsHumanAvatar(avatar) || workspace.m_BodySkeletonPose == nullptr)
        return;
    const Human& human = *avatar.m_Human;
    const Skeleton& skeleton = HumanSkeleton(avatar);
    SkeletonPose& local = *workspace.m_BodySkeletonPose;
    // Has to be read before ClearGoalWeights at the end wipes the weights.
    const bool goalsActive = AnyGoalActive(pose);
    local.m_X[0] = pose.m_RootX;
    if (hints || goalsActive)
    {
        SkeletonPose& global = *workspace.m_BodySkeletonPoseGlobal;
        // Both the hints and the IK need global transforms; this work is skipped when neither is
        // wanted.
        SkeletonPoseComputeGlobal(skeleton, local, global);
        // Hints are taken before the solve, so they describe the limbs as the pose left them, and
        // the IK below can already use them.
        if (hints)
            for (int32_t g = 0; g < int32_t(HumanPose::kGoalCount); ++g)
                pose.m_GoalArray[g].m_HintT = math::Store3(GoalHintPosition(human, global, g));
        if (goalsActive)
            SolveHumanIK(human, pose, local, global, *workspace.m_BodySkeletonPoseTwist);
    }
    memory.m_LeftFootX = pose.m_GoalArray[kLeftFootGoal].m_X;
    memory.m_RightFootX = pose.m_GoalArray[kRightFootGoal].m_X;
    // With the weights gone, using this pose again does not trigger a second solve unless a goal
    // is weighted anew.
    ClearGoalWeights(pose);
}

void HumanSkeletonToAvatarPose(const AvatarConstant& avatar, SkeletonPose& humanLocal, SkeletonPose& humanGlobal,
                               const math::xform& avatarX, SkeletonPose& avatarPose, SkeletonPose& avatarGlobal)
{
    if (!IsHumanAvatar(avatar) || avatar.m_AvatarSkeleton.IsNull() || avatar.m_AvatarSkeletonPose.IsNull() ||
        avatar.m_HumanSkeletonIndexCount == 0)
        return;
    const Skeleton& avatarSkeleton = *avatar.m_AvatarSkeleton;
    const Skeleton& humanSkeleton = HumanSkeleton(avatar);
    // Avatar nodes that no human node maps to keep these default transforms.
    CopySkeletonPose(*avatar.m_AvatarSkeletonPose, avatarPose);
    if (avatarPose.m_Count == 0)
        return;
    avatarPose.m_X[0] = avatarX;
    const int32_t h = avatar.m_HumanSkeletonIndexArray[0];
    // Index 1 is the hips in the human skeleton, so at least two nodes are needed to realign them.
    if (h >= 0 && uint32_t(h) < avatarPose.m_Count && humanLocal.m_Count > 1)
    {
        // Both skeletons agree on the hips: the human root stands where the
        // avatar's node of it is.
        SkeletonPoseComputeGlobal(avatarSkeleton, avatarPose, avatarGlobal, h, 0);
        SkeletonPoseComputeGlobal(humanSkeleton, humanLocal, humanGlobal, 1, 0);
        // Both global poses must exist before this line replaces the human root. Recomputing the
        // hips' local transform from the unchanged global one then absorbs the difference, so the
        // body does not shift.
        humanGlobal.m_X[0] = avatarGlobal.m_X[uint32_t(h)];
        SkeletonPoseComputeLocal(avatarSkeleton, avatarGlobal, avatarPose, h, 0);
        SkeletonPoseComputeLocal(humanSkeleton, humanGlobal, humanLocal, 1, 0);
    }
    // The human root's node keeps its own local transform: the root now
    // holds that node's global one.
    const uint32_t count = std::min(humanLocal.m_Count, avatar.m_HumanSkeletonIndexCount);
    // The smaller of the two counts bounds the loop, and a human node mapped to -1 is skipped.
    for (uint32_t i = 1; i < count; ++i)
    {
        const int32_t node = avatar.m_HumanSkeletonIndexArray[i];
        if (node >= 0 && uint32_t(node) < avatarPose.m_Count)
            avatarPose.m_X[uint32_t(node)] = humanLocal.m_X[i];
    }
}

void ApplyHumanSkeletonToAvatar(const AvatarConstant& avatar, AvatarWorkspace& workspace, const math::xform& avatarX,
                                SkeletonPose& avatarPose, SkeletonPose& avatarGlobal)
{
    if (!IsHumanAvatar(avatar) || workspace.m_BodySkeletonPose == nullptr)
        return;
    SkeletonPose& twist = *workspace.m_BodySkeletonPoseTwist;
    // Work on a copy: twist distribution and the transfer both change the pose they are given, and
    // the IK result in the body pose must survive. The IK uses this same twist pose as scratch, so
    // the copy has to come after the solve.
    CopySkeletonPose(*workspace.m_BodySkeletonPose, twist);
    DistributeTwist(*avatar.m_Human, twist, *workspace.m_BodySkeletonPoseGlobal);
    HumanSkeletonToAvatarPose(avatar, twist, *workspace.m_BodySkeletonPoseGlobal, avatarX, avatarPose, avatarGlobal);
}

void ComputeFootGoals(const AvatarConstant& avatar, const AvatarStepSettings& settings, HumanPose& pose,
                      HumanPose& goals, AvatarMemory& memory, AvatarWorkspace& workspace, const MotionOutput& motion,
                      bool keep)
{
    if (!IsHumanAvatar(avatar) || workspace.m_BodySkeletonPose == nullptr)
        return;
    const HumanPose defaults;
    SkeletonPoseFromHumanPose(*avatar.m_Human, pose, keep ? nullptr : &defaults, memory.m_AvatarX, goals,
                              *workspace.m_BodySkeletonPose, *workspace.m_BodySkeletonPoseGlobal);
    // Must come before the feet are placed, because StabilizeFootGoal sets its own goal's weights
    // to 1. Without foot goals, no weight is left to ask for IK.
    ClearGoalWeights(goals);
    if (!settings.m_FootGoals)
        return;
    StabilizeFootGoal(true, avatar, settings, memory, motion, goals, pose);
    StabilizeFootGoal(false, avatar, settings, memory, motion, goals, pose);
}

void StabilizeFootGoal(bool left, const AvatarConstant& avatar, const AvatarStepSettings& settings,
                       const AvatarMemory& memory, const MotionOutput& motion, HumanPose& goals, HumanPose& pose)
{
    if (!IsHumanAvatar(avatar))
        return;
    const Human& human = *avatar.m_Human;
    const int32_t index = left ? kLeftFootGoal : kRightFootGoal;
    HumanGoal& goal = goals.m_GoalArray[index];
    goal.m_WeightT = 1.0f;
    goal.m_WeightR = 1.0f;
    // The absolute value keeps speeds positive when time runs backwards.
    const float dt = std::fabs(settings.m_DeltaTime);
    // A paused step moves nothing: no speed to hold the foot to.
    if (settings.m_StabilizeFeet && !memory.m_FirstEval && dt != 0.0f)
    {
        const math::xform step = DeltaFromVelocity(motion.m_Velocity);
        const float avatarSpeed = math::Length3(math::Load(step.t)) / dt;
        const float avatarTurn = RotationAngle(step.q) / dt;
        const float footSpeed = left ? motion.m_LeftFootSpeedT : motion.m_RightFootSpeedT;
        const float footTurn = left ? motion.m_LeftFootSpeedQ : motion.m_RightFootSpeedQ;
        const math::xform& previous = left ? memory.m_LeftFootX : memory.m_RightFootX;
        // d is the goal as seen from the previous foot transform, so composing it back after
        // limiting gives the goal itself when no limit applied.
        math::xform d = InverseComposeXform(previous, goal.m_X);
        LimitFootMove(d, FootSpeedAllowance(footSpeed, avatarSpeed), FootTurnAllowance(footTurn, avatarTurn), dt);
        goal.m_X = ComposeXform(previous, d);
        // Copied before the spacing below is added, so the pose holds the stabilised foot without
        // the sideways offset.
        pose.m_GoalArray[index].m_X = goal.m_X;
    }
    // Applies to unstabilised feet too. A spacing of 0.1 at scale 1.2 moves the left foot by 0.12
    // and the right by -0.12 along the foot's own x axis.
    const float spacing = human.m_FeetSpacing * human.m_Scale * (left ? 1.0f : -1.0f);
    goal.m_X.t =
        math::Store3(math::Load(goal.m_X.t) + math::QuatRotate(goal.m_X.q, math::float4(spacing, 0.0f, 0.0f, 0.0f)));
}

void UpdateAvatarBody(const AvatarConstant& avatar, const AvatarStepSettings& settings, AvatarMemory& memory,
                      MotionOutput& motion, const HumanPose& pose, AvatarWorkspace& workspace)
{
    if (!IsHumanAvatar(avatar))
        return;
    const float dt = std::fabs(settings.m_DeltaTime);
    math::xform delta = DeltaFromVelocity(motion.m_Velocity);
    // The feet as seen from where the body is after the step.
    auto relative = [&delta](const HumanGoal& goal)
    {
        math::float4 t = math::Load(InverseComposeXform(delta, goal.m_X).t);
        t.w = 0.0f;
        return t;
    };
    const math::float4 leftFoot = relative(pose.m_GoalArray[kLeftFootGoal]);
    const math::float4 rightFoot = relative(pose.m_GoalArray[kRightFootGoal]);
    const float leftSpeed = dt != 0.0f ? math::Length3(math::Load(motion.m_LeftFootX.t)) / dt : 0.0f;
    const float rightSpeed = dt != 0.0f ? math::Length3(math::Load(motion.m_RightFootX.t)) / dt : 0.0f;
    if (!memory.m_FirstEval && dt != 0.0f)
    {
        // Uses the weight stored by the step before, so it finds the same point between the feet
        // that m_Pivot recorded. UpdateFootPivot must therefore run after this block.
        const math::float4 planted = leftFoot + (rightFoot - leftFoot) * memory.m_PivotWeight;
        // If the pivot was at x = 0.2 and that point is now at 0.15, the body is pushed by 0.05,
        // times the setting and the motion weight. Clearing y leaves the height to the motion.
        math::float4 drift = math::Load(memory.m_Pivot) - planted;
        drift.y = 0.0f;
        drift.w = 0.0f;
        drift = drift * (settings.m_FeetPivotActive * motion.m_HorizontalWeight);
        delta.t = math::Store3(math::Load(delta.t) + drift);
        // Writing the correction back lets later users of the velocity, such as
        // IntegrateRootMotion, include it.
        motion.m_Velocity.m_Linear =
            SetLinearVelocityFromTranslation(math::Load(delta.t), motion.m_Velocity.m_DeltaTime);
    }
    // Runs on the first evaluation and on paused steps as well, so the next moving step has a
    // pivot to compare with. Zero speeds give weight 0.5.
    UpdateFootPivot(memory, math::Store3(leftFoot), math::Store3(rightFoot), leftSpeed, rightSpeed,
                    motion.m_HorizontalWeight);
    // The scale goes onto a copy, since IntegrateRootMotion applies the human scale to the
    // velocity itself. The memory's avatar transform is only read here.
    math::xform scaled = delta;
    scaled.t = math::Store3(math::Load(delta.t) * avatar.m_Human->m_Scale);
    workspace.m_BodyX = ComposeXform(memory.m_AvatarX, scaled);
}
