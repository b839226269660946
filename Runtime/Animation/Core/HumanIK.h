#pragma once

// Humanoid inverse kinematics on an avatar's human skeleton after a human
// pose was written onto it: the look-at target clamped to a cone around the
// head's look direction, the body (spine, chest, upper chest), head and eyes
// turned towards it, then each hand and foot goal's position (with limb
// stretch and the bend hint) and rotation, each by its own weight.
//
// The human pose gives the goals in skeleton space (as
// SkeletonPoseFromHumanPose leaves them) and the look-at fields; weights are
// clamped to 0..1 and a weight of 0 (or not a number) skips its step. The
// head looks along -Y of its axes frame, an eye along +X of its own. Absent
// optional bones (Chest, UpperChest, Neck, eyes) are skipped, and so is a
// goal whose limb bones are absent.
//
// Threading: pure functions on the caller's poses; the human is only read.
// No allocation.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/PoseMath.h"

// The constant rotation a goal's stored rotation is combined with by the
// script getters and setters (stored rotation * offset); goals 0 left foot,
// 1 right foot, 2 left hand, 3 right hand.
math::float4 GoalRotationOffset(int32_t goal);
// The hint position of a goal from a global pose: the elbow for a hand, the
// knee moved back by 0.25 * m_Scale along the foot's axes Y for a foot.
math::float4 GoalHintPosition(const Human& human, const SkeletonPose& global, int32_t goal);
// The turn that brings the look point of (origin, rotation, axis) at the
// target's distance onto the target as seen from the bone, its vector part
// scaled per component by the weights; normalised.
math::float4 LookAtRotation(const math::float4& bonePosition, const math::float4& origin, const math::float4& rotation,
                            const math::float4& axis, const math::float4& target, const math::float4& weights);
// Gives the goal's end bone the global rotation `rotation` and moves its
// twist into the middle bone; `work` is a work pose.
void SetGoalRotation(const Human& human, const math::float4& rotation, int32_t goal, SkeletonPose& local,
                     SkeletonPose& global, SkeletonPose& work);
// `global` must be the global pose of `local` on entry; both are updated.
void SolveHumanIK(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global,
                  SkeletonPose& work);
