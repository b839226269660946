#pragma once

// Root motion of a clip: the character's displacement over one evaluation
// step between a previous and a current time, taken from the clip's seven
// motion curves or, without them, from its root curves projected onto the
// ground, with the bake and offset options of the muscle clip; stored as
// velocities in a MotionOutput with the transforms later stages read (the
// body root relative to the motion, the motion now, at the clip's start and
// stop, the feet's displacements and speeds). Also the operations mixers and
// layers combine MotionOutputs with, the conversions between a delta
// transform and a velocity, and the clip's human pose at a time.
//
// Threading: pure functions of the records passed in; they run in the
// evaluation jobs and allocate nothing.

#include <cstdint>

#include "Runtime/Animation/Core/AnimationRecords.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"

struct alignas(16) MotionVelocity
{
    float m_DeltaTime = 0.0f;
    math::float4 m_Linear;
    math::float4 m_Angular;
};

struct alignas(16) MotionOutput
{
    MotionVelocity m_Velocity;
    math::xform m_RootX;
    math::xform m_MotionX;
    math::xform m_MotionStartX;
    math::xform m_MotionStopX;
    math::xform m_LeftFootX;
    math::xform m_RightFootX;
    float m_LeftFootSpeedT = 0.0f;
    float m_LeftFootSpeedQ = 0.0f;
    float m_RightFootSpeedT = 0.0f;
    float m_RightFootSpeedQ = 0.0f;
    float m_GravityWeight = 0.0f;
    float m_HorizontalWeight = 0.0f;
    math::xform m_TargetRootX;
};

// The transform groups of m_IndexArray: motion, root, left and right foot.
enum ClipTransformGroup : int32_t
{
    kClipMotionGroup = 0,
    kClipRootGroup = 7,
    kClipLeftFootGroup = 14,
    kClipRightFootGroup = 21,
};

math::xform TransformFromClipValues(const ClipMuscleConstant& constant, const float* values, int32_t group);
math::xform TransformFromClipStart(const ClipMuscleConstant& constant, int32_t group);
math::xform TransformFromClipStop(const ClipMuscleConstant& constant, int32_t group);

// The displacement between the previous and current values (sampled at the
// input's two times) into `out`.
void ComputeClipMotion(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* previous,
                       const float* current, MotionOutput& out, bool human);

void MotionOutputReset(MotionOutput& output);
void MotionOutputClear(MotionOutput& output);
void MotionOutputCopy(MotionOutput& destination, const MotionOutput& source, bool root, bool human,
                      const HumanPoseMask& mask);
void MotionOutputBlend(MotionOutput& destination, const MotionOutput& source, float w, bool root, bool human,
                       const HumanPoseMask& mask);
void MotionOutputAccumulate(MotionOutput& sum, const MotionOutput& source, float w, bool root, bool human,
                            const HumanPoseMask& mask);
void MotionOutputFinalize(MotionOutput& sum, bool root, bool human, const HumanPoseMask& mask, float& totalWeight);

void SetVelocityFromDelta(MotionVelocity& velocity, const math::xform& delta);
math::float4 SetLinearVelocityFromTranslation(const math::float4& t, float step);
math::float4 SetAngularVelocityFromRotation(const math::float4& q, float step);
math::float4 TranslationFromLinearVelocity(const math::float4& linear, float step);
math::float4 RotationFromAngularVelocity(const math::float4& angular, float step);
math::xform DeltaFromVelocity(const MotionVelocity& velocity);

// tan of half of each angle wrapped to -pi..pi, the half angle clamped to
// +-1.5707954; and back: (2 atan x, 2 atan y, 2 atan z, 0).
float TanHalfAngle(float angle);
math::float4 AnglesFromTanHalf(const math::float4& v);

// Only the rotation about the vertical axis.
math::float4 LevelRotation(const math::float4& q);
math::xform SelectTransform(bool first, const math::xform& a, const math::xform& b);
// The identity composed n times with delta (by squaring; n clamped to
// 0..2^31-1), scale 1.
math::xform TransformPower(const math::xform& delta, int64_t n);
// source moved by n start-to-stop cycles (stop-to-start when n or the speed
// is negative, not both).
math::xform AddLoopCycles(const math::xform& source, const math::xform& start, const math::xform& stop, int32_t n,
                          float speed);

// The clip's human pose at the input's time: values into the pose, the loop
// blend, the mirror, the root from the motion output, the goals brought out
// of root space.
void GetClipHumanPose(const ClipMuscleConstant& constant, const ClipMotionInput& input, const float* values,
                      const MotionOutput& motion, HumanPose& pose);
