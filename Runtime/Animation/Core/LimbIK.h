#pragma once

// Two-bone limb inverse kinematics on a skeleton's local and global poses:
// a limb is three joints, top (upper arm or leg), middle (forearm or lower
// leg) and end (hand or foot). StretchLimb lengthens the limb when the goal
// is out of reach, SolveTwoBoneIK bends the middle joint and aims the top
// joint at the goal, AdjustLimbHint turns the bend plane towards a hint, and
// AlignBoneAxis turns a bone so that its main axis matches a reference.
//
// The routines expect the global translations and rotations of the limb's
// top joint and its parent to be up to date, and recompute only the joints
// between middle and end or the top joint alone. A limb whose upper or lower
// segment is shorter than 1e-6 is left unchanged. Weights are in 0..1 (the
// caller clamps them).
//
// Threading: pure functions on the poses passed in. Ownership: none.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/PoseMath.h"

// The angle opposite side c of a triangle with sides a, b, c, per component.
math::float4 TriangleAngle(const math::float4& a, const math::float4& b, const math::float4& c);
float TriangleAngle(float a, float b, float c);

// Scales the middle and end local translations by 1 + stretch * x^2 once
// the goal is farther than (1 - stretch) of the limb length.
void StretchLimb(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const math::float4& goal,
                 float stretch, SkeletonPose& local, SkeletonPose& global);
void SolveTwoBoneIK(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const math::float4& goal,
                    float weight, SkeletonPose& local, SkeletonPose& global);
// threshold: the fraction of the limb length (0.05 from the humanoid solver)
// a bend must exceed before the hint turns it; the turn fades in up to twice
// that.
void AdjustLimbHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end, const math::float4& hint,
                    float weight, SkeletonPose& local, SkeletonPose& global, float threshold);

// Turns `rotation` about its origin so that the X axis of its muscle frame
// matches that of referenceRotation; nothing for a node without axes.
void AlignBoneAxis(const Skeleton& skeleton, const math::float4& referenceRotation, math::float4& rotation,
                   int32_t node);
void SkeletonPoseAlignBoneAxis(const Skeleton& skeleton, const SkeletonPose& referencePose, SkeletonPose& pose,
                               int32_t node);

// Names the humanoid solver of the avatar code uses for the same routines.
inline void PullLimbTowardHint(const Skeleton& skeleton, int32_t top, int32_t middle, int32_t end,
                               const math::float4& hint, float weight, SkeletonPose& local, SkeletonPose& global,
                               float threshold)
{
    AdjustLimbHint(skeleton, top, middle, end, hint, weight, local, global, threshold);
}
inline void SkeletonAlignNodeDirection(const Skeleton& skeleton, const math::float4& referenceRotation,
                                       math::float4& rotation, int32_t node)
{
    AlignBoneAxis(skeleton, referenceRotation, rotation, node);
}
