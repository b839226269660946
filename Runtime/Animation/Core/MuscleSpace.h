#pragma once

// Human muscle space: a joint's local rotation as up to three muscle values,
// each normally in -1..1, measured in the joint's muscle frame (the Axes
// record: pre-rotation into the parent's space, post-rotation out of the
// node's own space) and scaled by the joint's limits; the conversions both
// ways, the set-up of a joint's Axes when an avatar is built, and the math
// they share (limit scaling, half-angle tangents, quaternion of three axes,
// Euler angles of a quaternion).
//
// Limits: a negative angle is scaled by 1/|min| when min < 0, kept when
// min > 0 and 0 when min = 0; a zero or positive angle by 1/max when max > 0,
// kept when max < 0 and 0 when max = 0 (the default limits keep angles).
//
// Axes types: 1 and 2 swing-twist forms of the half-angle tangents, 3 Euler
// angles (x first, then y, then z), any other value the plain half-angle
// tangent vector. Muscle values travel in a float4's x, y, z (w 0 on output).
//
// Sines, cosines and arctangents are the polynomials of PoseMath.h, except
// the standard arctangent of the tangent-to-angle step.
//
// Threading: pure functions. Ownership: none.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/PoseMath.h"

// A joint's description in the avatar builder's tables.
struct AxesDescription
{
    math::float4 m_PreQ{0.0f, 0.0f, 0.0f, 1.0f};
    math::float3 m_MainAxis{0.0f, 0.0f, 1.0f};
    math::float3 m_Min; // degrees
    math::float3 m_Max; // degrees
    math::float3 m_Sgn{1.0f, 1.0f, 1.0f};
    int32_t m_Type = 0;
    // 0 the frame from the direction node; 1 +X, 2 +Y, 3 +Z, -1 -X, -2 -Y,
    // any other value -Z.
    int32_t m_AxisMode = 0;
};

math::float4 LimitProject(const math::float4& angles, const Limit& limit);
math::float4 LimitUnproject(const math::float4& values, const Limit& limit);
// tan(angle / 2) per component, the angle wrapped into -pi..pi and the half
// angle clamped just below pi/2.
math::float4 HalfTan(const math::float4& angles);
// (2 atan x, 2 atan y, 2 atan z, 0).
math::float4 DoubleAtan(const math::float4& tangents);

math::float4 AxesToMuscleFrame(const math::float4& q, const Axes& axes);
math::float4 MuscleFrameToLocal(const math::float4& r, const Axes& axes);

math::float4 AxesProject(const math::float4& q, const Axes& axes);
math::float4 AxesUnproject(const math::float4& values, const Axes& axes);

// Through the node's axes, or for a node without axes the plain tangent
// vector (x, y, z, 1) normalised, and back.
void SkeletonSetLocalRotationFromMuscles(const Skeleton& skeleton, SkeletonPose& pose, const math::float4& values,
                                         int32_t node);
math::float4 SkeletonGetMusclesFromLocalRotation(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node);

// The unit quaternion of the rotation whose matrix columns are the axes.
math::float4 QuaternionFromAxes(const math::float4& xAxis, const math::float4& yAxis, const math::float4& zAxis);
// (x, y, z) with q = qz * qy * qx; at y = +-90 degrees z is 0 and x carries
// the whole remaining turn.
math::float4 AxesEulerFromQuaternion(const math::float4& q);

// Fills the node's Axes (nothing when it has none) from the description and
// the global reference pose. directionNode (or -1) gives the bone direction;
// asDescribed false mirrors the description for the other side of the body.
void SetupAxes(Skeleton& skeleton, const SkeletonPose& referencePose, const AxesDescription& description, int32_t node,
               int32_t directionNode, bool asDescribed, float scale);

// The names the avatar code uses for the same conversions (one
// implementation each).
inline math::float4 ToAxesSpace(const Axes& axes, const math::float4& q)
{
    return AxesToMuscleFrame(q, axes);
}
inline math::float4 FromAxesSpace(const Axes& axes, const math::float4& a)
{
    return MuscleFrameToLocal(a, axes);
}
inline math::float4 LimitNormalize(const Limit& limit, const math::float4& angles)
{
    return LimitProject(angles, limit);
}
inline math::float4 LimitDenormalize(const Limit& limit, const math::float4& values)
{
    return LimitUnproject(values, limit);
}
inline math::float4 HalfAngleTangent(const math::float4& angles)
{
    return HalfTan(angles);
}
inline math::float4 AnglesFromHalfTangents(const math::float4& tangents)
{
    return DoubleAtan(tangents);
}
inline math::float4 AxesQuaternionFromMuscles(const math::float4& values, const Axes& axes)
{
    return AxesUnproject(values, axes);
}
inline void SkeletonSetNodeRotationFromMuscles(const Skeleton& skeleton, SkeletonPose& pose, const math::float4& values,
                                               int32_t node)
{
    SkeletonSetLocalRotationFromMuscles(skeleton, pose, values, node);
}
inline math::float4 SkeletonGetNodeMuscles(const Skeleton& skeleton, const SkeletonPose& pose, int32_t node)
{
    return SkeletonGetMusclesFromLocalRotation(skeleton, pose, node);
}
inline math::float4 AxesMusclesFromQuaternion(const math::float4& q, const Axes& axes)
{
    return AxesProject(q, axes);
}
// Order 0 (x first, then y, then z) through AxesEulerFromQuaternion; the
// other five orders through the core's float4 conversion.
math::float4 QuaternionToEulerByOrder(const math::float4& q, int32_t order);
