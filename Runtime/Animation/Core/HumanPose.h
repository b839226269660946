#pragma once

// Retargeting between an avatar's human skeleton pose and the model-free
// HumanPose: the muscles of one bone or of all bones (fingers included) and
// back, folding the muscles of absent optional bones onto present ones, the
// body position (mass-weighted bone centres) and rotation (hips and
// shoulders), the full conversions both ways with their limb clean-up loops
// (swing of the lower limbs moved up, twist of the hands and feet moved into
// the forearms and lower legs), the translation degrees of freedom, and the
// twist distribution run after a pose was written.
//
// Bones are human trait body bones (HumanTrait.h); a bone is present when
// its m_HumanBoneIndex entry is not -1, that entry being its node in the
// human skeleton. Poses are SkeletonPoses of the human skeleton; work poses
// come from the caller, have the skeleton's node count and are overwritten.
// Positions in a HumanPose are in units of the human's m_Scale.
//
// Degenerate input does not loop or fault: the clean-up loops are bounded,
// the shortest turn between two opposite or zero directions is the identity,
// and a zero quaternion normalises to zero.
//
// Threading: pure functions; the human is only read, and two calls must not
// share work poses. No allocation.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/PoseMath.h"

// The node of body bone `bone` in the human skeleton, or -1.
int32_t HumanBoneNode(const Human& human, int32_t bone);

// q composed with the node's axes post-rotation (and back); only for nodes
// that have axes.
math::float4 BoneAxesRotation(const Human& human, int32_t node, const math::float4& q);
math::float4 BoneRotationFromAxesRotation(const Human& human, int32_t node, const math::float4& q);
// The m_Length of the left (or right) foot's axes: the height from the ankle
// to the sole.
float FootAxesLength(const Human& human, bool left);

// The shortest rotation taking direction a onto b, normalised; the identity
// when there is none (a or b zero, or the two opposite).
math::float4 ShortestArc(const math::float4& a, const math::float4& b);

// From the global pose of the human skeleton.
math::float4 ComputeBodyPosition(const Human& human, const SkeletonPose& global);
math::float4 ComputeBodyRotation(const Human& human, const SkeletonPose& global);

// One bone's muscles from its local rotation, and the rotation from the
// muscles; nothing for an absent bone.
void BoneMusclesFromSkeletonPose(const Human& human, const SkeletonPose& local, HumanPose& pose, int32_t bone);
void BoneRotationFromMuscles(const Human& human, const HumanPose& pose, SkeletonPose& local, int32_t bone);
// Bones 1-24 and the present hands' finger bones.
void HumanPoseMusclesFromSkeletonPose(const Human& human, const SkeletonPose& local, HumanPose& pose);
void SkeletonPoseRotationsFromHumanPose(const Human& human, const HumanPose& pose, SkeletonPose& local);
// Moves the muscles of an absent Neck, UpperChest, Chest and shoulders onto
// the bones that take their place.
void FoldMissingBoneMuscles(const Human& human, HumanPose& pose);

// Fills the body transform, the 55 muscles, the present hands' muscles and
// the goal transforms (relative to the body) from a local pose; the rest of
// `pose` is kept.
void HumanPoseFromSkeletonPose(const Human& human, const SkeletonPose& local, HumanPose& pose, SkeletonPose& work1,
                               SkeletonPose& work2, SkeletonPose& work3, SkeletonPose& work4);
// Writes the local pose the human pose describes (the muscles of `muscles`
// when given), placed by `root`; `applied` receives the pose as applied, its
// goals in skeleton space; `global` is a work pose.
void SkeletonPoseFromHumanPose(const Human& human, const HumanPose& pose, const HumanPose* muscles,
                               const math::xform& root, HumanPose& applied, SkeletonPose& local, SkeletonPose& global);
// Offsets the translation-DoF bones of `local` by the pose's m_TDoFArray.
void TDoFToSkeletonPose(const Human& human, const HumanPose& pose, SkeletonPose& local, SkeletonPose& global);
// Keeps the fraction of each arm and leg bone's twist the human asks for
// and hands the rest to its child.
void DistributeTwist(const Human& human, SkeletonPose& local, SkeletonPose& global);

// The limb steps, on local rotations with `work` as work pose (bones, not
// nodes; absent bones do nothing). The two loops return their iteration
// count.
int32_t MoveLowerLimbSwing(const Human& human, int32_t upper, int32_t lower, SkeletonPose& local, SkeletonPose& work,
                           float thresholdDegrees, int32_t maxIterations);
int32_t MoveEndTwist(const Human& human, int32_t lower, int32_t end, SkeletonPose& local, SkeletonPose& work,
                     float thresholdDegrees, int32_t maxIterations);
void ScaleBoneTwist(const Human& human, int32_t bone, int32_t child, float factor, SkeletonPose& local,
                    SkeletonPose& global);
