/*
 * Checks how a clip's root movement becomes a per-step velocity and how such results are combined.
 * ComputeClipMotion takes the curve values at two normalized times plus the start and stop pairs
 * of the clip, and fills a MotionOutput. The MotionOutput functions then copy, blend or accumulate
 * these, and GetClipHumanPose places a pose with the root found there. The helper tests cover the
 * loop, velocity and power math apart from any clip. Rotations are mostly about y, so that angles
 * can be read back by hand.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "Runtime/Animation/Core/ClipMotion.h"
#include "Runtime/Animation/Core/PoseMath.h"

namespace
{
// Seven curves feeding one transform group (translation x, y, z, rotation
// x, y, z, w), one start / stop pair per curve; the clip lasts 2 seconds.
struct GroupClip
{
    // This record points at the deltas member beside it, so both have to live equally long.
    ClipMuscleConstant constant;
    ValueDelta deltas[7];

    GroupClip(int32_t group, const float (&start)[7], const float (&stop)[7])
    {
        for (int32_t i = 0; i < 7; ++i)
        {
            // Curve i feeds entry group + i, so the values arrays passed with this clip are in the
            // same order: translation, then rotation.
            constant.m_IndexArray[group + i] = i;
            deltas[i] = {start[i], stop[i]};
        }
        constant.m_ValueArrayDeltaCount = 7;
        constant.m_ValueArrayDelta.Set(deltas);
        constant.m_StopTime = 2.0f;
    }
};

const float kAtOrigin[7] = {0, 0, 0, 0, 0, 0, 1};
const float kAtX1[7] = {1, 0, 0, 0, 0, 0, 1};

// Times are fractions of the clip and may pass 1 when a step crosses the loop; they are not
// wrapped here.
ClipMotionInput Times(float previous, float current, float speed = 1.0f)
{
    ClipMotionInput input;
    input.m_PreviousNormalizedTime = previous;
    input.m_NormalizedTime = current;
    input.m_Speed = speed;
    return input;
}

// A rotation of `angle` radians about y.
math::float4 AboutY(float angle)
{
    return math::float4(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle));
}
} // namespace

TEST(ClipMotion, NoCurvesOrEqualTimesMoveNothing)
{
    ClipMuscleConstant none;
    MotionOutput out;
    // Leftovers from an earlier use, so the zeros expected below prove that the output is reset.
    out.m_Velocity.m_DeltaTime = 5.0f;
    out.m_HorizontalWeight = 3.0f;
    const float values[7] = {1, 2, 3, 0, 0, 0, 1};
    ComputeClipMotion(none, Times(0.1f, 0.5f), values, values, out, false);
    EXPECT_EQ(out.m_Velocity.m_DeltaTime, 0.0f);
    EXPECT_EQ(out.m_HorizontalWeight, 0.0f);
    EXPECT_EQ(out.m_MotionX, math::xform());

    GroupClip clip(kClipMotionGroup, kAtOrigin, kAtX1);
    const float previous[7] = {0.5f, 0, 0, 0, 0, 0, 1};
    // Equal times make a step of zero seconds. The velocities must be zero instead of a division
    // by it, while the motion transform still shows the current 0.5.
    ComputeClipMotion(clip.constant, Times(0.5f, 0.5f), previous, previous, out, false);
    EXPECT_EQ(out.m_Velocity.m_DeltaTime, 0.0f);
    EXPECT_EQ(out.m_Velocity.m_Linear, math::float4());
    EXPECT_EQ(out.m_Velocity.m_Angular, math::float4());
    EXPECT_EQ(out.m_MotionX.t.x, 0.5f);

    // A clip of no length has no root motion either.
    clip.constant.m_StopTime = 0.0f;
    const float current[7] = {0.9f, 0, 0, 0, 0, 0, 1};
    // The output still holds 0.5 from the call before, so the identity expected here also shows a
    // reset.
    ComputeClipMotion(clip.constant, Times(0.5f, 0.9f), previous, current, out, false);
    EXPECT_EQ(out.m_MotionX, math::xform());
}

// Motion x runs 0 -> 1 over the clip: 0.9 to 1.1 crosses the loop once, so
// the step moves 0.2 in 0.4 seconds.
TEST(ClipMotion, LoopCrossingAddsOneStartToStopCycle)
{
    GroupClip clip(kClipMotionGroup, kAtOrigin, kAtX1);
    clip.constant.m_LoopTime = true;
    const float previous[7] = {0.9f, 0, 0, 0, 0, 0, 1};
    const float current[7] = {0.1f, 0, 0, 0, 0, 0, 1};
    MotionOutput out;
    // The current time stays at 1.1 while the values are those at 0.1. The step is 0.1 + 1 - 0.9 =
    // 0.2 over 0.2 * 2 = 0.4 seconds, so the speed is 0.5. Without the added cycle it would be
    // -0.8 and run backwards.
    ComputeClipMotion(clip.constant, Times(0.9f, 1.1f), previous, current, out, false);
    EXPECT_NEAR(out.m_Velocity.m_DeltaTime, 0.4f, 1e-6f);
    EXPECT_NEAR(out.m_Velocity.m_Linear.x, 0.5f, 1e-5f);
    EXPECT_NEAR(out.m_MotionX.t.x, 0.1f, 1e-6f);
    EXPECT_EQ(out.m_MotionStopX.t.x, 1.0f);
    EXPECT_EQ(out.m_HorizontalWeight, 1.0f);

    // One cycle forwards adds stop - start, backwards start - stop.
    math::xform start, stop, source;
    stop.t = math::float3(1.0f, 0.0f, 2.0f);
    source.t = math::float3(0.25f, 0.0f, 0.0f);
    // Start is the identity, so one cycle is (1, 0, 2). The signs of the count and the speed each
    // set the direction: -2 cycles at speed 1 give 0.25 - 2 = -1.75.
    EXPECT_EQ(AddLoopCycles(source, start, stop, 1, 1.0f).t, math::float3(1.25f, 0.0f, 2.0f));
    EXPECT_EQ(AddLoopCycles(source, start, stop, 1, -1.0f).t, math::float3(-0.75f, 0.0f, -2.0f));
    EXPECT_EQ(AddLoopCycles(source, start, stop, -2, 1.0f).t, math::float3(-1.75f, 0.0f, -4.0f));
    EXPECT_EQ(AddLoopCycles(source, start, stop, 0, 1.0f).t, source.t);
}

// Root-derived motion of a root turning about y and moving in x and z.
TEST(ClipMotion, RootCurvesWithLoopBlendOptionsDropRotationAndHorizontalMotion)
{
    const math::float4 q0 = AboutY(0.0f), q1 = AboutY(0.8f);
    const float start[7] = {0, 1, 0, q0.x, q0.y, q0.z, q0.w};
    const float stop[7] = {2, 1, 3, q1.x, q1.y, q1.z, q1.w};
    GroupClip clip(kClipRootGroup, start, stop);
    const math::float4 qa = AboutY(0.2f), qb = AboutY(0.4f);
    const float previous[7] = {0.5f, 1, 0.75f, qa.x, qa.y, qa.z, qa.w};
    const float current[7] = {1.0f, 1, 1.5f, qb.x, qb.y, qb.z, qb.w};
    MotionOutput out;
    ComputeClipMotion(clip.constant, Times(0.25f, 0.5f), previous, current, out, false);
    // The root turns from 0.2 to 0.4 radians in a quarter of the 2 seconds, so 0.4 radians per
    // second.
    EXPECT_NEAR(out.m_Velocity.m_Angular.y, 0.2f / 0.5f, 1e-4f);
    // Asks just for some horizontal motion, so that the zeros below are known to come from the two
    // flags.
    EXPECT_GT(std::fabs(out.m_Velocity.m_Linear.x) + std::fabs(out.m_Velocity.m_Linear.z), 0.1f);

    clip.constant.m_LoopBlendOrientation = true;
    clip.constant.m_LoopBlendPositionXZ = true;
    ComputeClipMotion(clip.constant, Times(0.25f, 0.5f), previous, current, out, false);
    // Exact zeros: the flags remove these parts instead of making them small.
    EXPECT_EQ(out.m_Velocity.m_Angular, math::float4());
    EXPECT_EQ(out.m_Velocity.m_Linear.x, 0.0f);
    EXPECT_EQ(out.m_Velocity.m_Linear.z, 0.0f);
    EXPECT_EQ(out.m_HorizontalWeight, 0.0f);
}

TEST(MotionOutputOps, BlendCopyAccumulateAndFinalize)
{
    // With each mask bit set, the human fields in the calls below are not held back by the mask.
    HumanPoseMask all;
    all.word0 = all.word1 = all.word2 = 0xFFFFFFFFu;
    MotionOutput a, b;
    a.m_MotionX.t = math::float3(1.0f, 0.0f, 0.0f);
    a.m_LeftFootSpeedT = 1.0f;
    b.m_MotionX.t = math::float3(3.0f, 0.0f, 0.0f);
    b.m_MotionX.q = AboutY(1.0f);
    b.m_LeftFootSpeedT = 4.0f;
    b.m_RightFootSpeedT = 0.5f;
    b.m_HorizontalWeight = 1.0f;

    MotionOutput kept = a;
    // The weight applies to the transform but not to the foot speeds: at weight 0 the motion stays
    // that of a, yet both speeds are already those of b.
    MotionOutputBlend(kept, b, 0.0f, true, true, all);
    EXPECT_EQ(kept.m_MotionX, a.m_MotionX);
    EXPECT_EQ(kept.m_LeftFootSpeedT, 4.0f);
    EXPECT_EQ(kept.m_RightFootSpeedT, 0.5f);
    MotionOutput copied = a, blended = a;
    MotionOutputCopy(copied, b, true, true, all);
    MotionOutputBlend(blended, b, 1.0f, true, true, all);
    // Both start from the same a and are compared byte by byte, so a blend at full weight must
    // equal a copy even in the sign of a zero.
    EXPECT_EQ(std::memcmp(&copied, &blended, sizeof(MotionOutput)), 0);
    // The root flag alone leaves the human fields.
    MotionOutput rootOnly = a;
    MotionOutputCopy(rootOnly, b, true, false, HumanPoseMask());
    EXPECT_EQ(rootOnly.m_MotionX, b.m_MotionX);
    EXPECT_EQ(rootOnly.m_LeftFootSpeedT, 1.0f);

    MotionOutput sum;
    // Accumulating adds to what is there, so the sum is cleared first.
    MotionOutputClear(sum);
    MotionOutputAccumulate(sum, b, 0.5f, true, false, HumanPoseMask());
    float total = 0.5f;
    // A total below 1 is filled up with the identity, not scaled up: x stays at 3 * 0.5 = 1.5 and
    // does not return to 3.
    MotionOutputFinalize(sum, true, false, HumanPoseMask(), total);
    EXPECT_FLOAT_EQ(sum.m_MotionX.t.x, 1.5f);
    // Half the rotation plus half of identity, normalized: half the angle.
    const math::float4 q = sum.m_MotionX.q;
    EXPECT_NEAR(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w, 1.0f, 1e-5f);
    EXPECT_NEAR(2.0f * std::atan2(q.y, q.w), 0.5f, 1e-4f);
}

TEST(MotionVelocities, ConversionsRoundTripAndGuardTheirEdges)
{
    const math::float4 q = AboutY(0.6f);
    // 0.6 radians in 0.5 seconds is 1.2 radians per second.
    const math::float4 angular = SetAngularVelocityFromRotation(q, 0.5f);
    EXPECT_NEAR(angular.y, 1.2f, 1e-5f);
    const math::float4 back = RotationFromAngularVelocity(angular, 0.5f);
    EXPECT_NEAR(back.y, q.y, 1e-5f);
    EXPECT_NEAR(back.w, q.w, 1e-5f);
    // A zero time step gives zero velocity in each component, the fourth included, and no turning
    // gives the identity rotation.
    EXPECT_EQ(SetAngularVelocityFromRotation(q, 0.0f), math::float4());
    EXPECT_EQ(SetLinearVelocityFromTranslation(math::float4(1, 2, 3, 9), 0.0f), math::float4());
    EXPECT_EQ(RotationFromAngularVelocity(math::float4(), 1.0f), math::float4(0, 0, 0, 1));

    MotionVelocity velocity;
    // The conversion reads the time step from the velocity itself, so it is set first. Then z is
    // -2 / 0.25 = -8, and the way back multiplies by the same 0.25.
    velocity.m_DeltaTime = 0.25f;
    math::xform delta;
    delta.t = math::float3(1.0f, 0.0f, -2.0f);
    delta.q = q;
    SetVelocityFromDelta(velocity, delta);
    EXPECT_FLOAT_EQ(velocity.m_Linear.z, -8.0f);
    const math::xform again = DeltaFromVelocity(velocity);
    EXPECT_NEAR(again.t.x, 1.0f, 1e-6f);
    EXPECT_NEAR(again.q.y, q.y, 1e-5f);

    // Half of 3 pi / 2 is 3 pi / 4, whose tangent is -1, the same as for the equivalent angle -pi
    // / 2.
    EXPECT_NEAR(TanHalfAngle(3.0f * math::kPi / 2.0f), -1.0f, 1e-4f);
    EXPECT_NEAR(TanHalfAngle(0.5f), std::tan(0.25f), 1e-5f);
    EXPECT_NEAR(AnglesFromTanHalf(math::float4(1.0f, 0.0f, -1.0f, 0.0f)).x, math::kHalfPi, 1e-5f);
}

TEST(MotionTransforms, PowerBySquaringEqualsRepeatedCompositionAndLevelKeepsYaw)
{
    math::xform delta;
    delta.t = math::float3(0.5f, 0.0f, 0.25f);
    delta.q = AboutY(0.1f);
    math::xform naive;
    for (int i = 0; i < 13; ++i)
    {
        // The step is turned by the rotation reached so far, so the translation has to be updated
        // before naive.q.
        const math::float4 moved = math::Load(naive.t) + math::QuatRotate(naive.q, math::Load(delta.t));
        naive.t = math::Store3(moved);
        naive.q = math::QuatMul(naive.q, delta.q);
    }
    // 13 is 8 + 4 + 1, so squaring also has to combine the powers it keeps, not just double.
    const math::xform power = TransformPower(delta, 13);
    EXPECT_NEAR(power.t.x, naive.t.x, 1e-5f);
    EXPECT_NEAR(power.t.z, naive.t.z, 1e-5f);
    EXPECT_NEAR(power.q.y, naive.q.y, 1e-5f);
    // Negative powers give the identity, not the inverse.
    EXPECT_EQ(TransformPower(delta, -4), math::xform());
    // A huge cycle count ends (clamped, by squaring).
    EXPECT_TRUE(std::isfinite(TransformPower(math::xform(), int64_t(1) << 40).q.w));

    // Yaw 0.7 after a pitch: only the yaw stays.
    const math::float4 pitch(std::sin(0.15f), 0.0f, 0.0f, std::cos(0.15f));
    // The pitch of 0.3 radians about x is applied first and the yaw after it.
    const math::float4 level = LevelRotation(math::QuatMul(AboutY(0.7f), pitch));
    EXPECT_NEAR(level.x, 0.0f, 1e-6f);
    EXPECT_NEAR(2.0f * std::atan2(level.y, level.w), 0.7f, 1e-4f);
}

// The pose takes its root from the motion output and its goals leave root
// space; a mirrored clip mirrors the sampled muscles first.
TEST(ClipHumanPoseAtTime, RootFromTheMotionAndGoalsOutOfRootSpace)
{
    ClipMuscleConstant constant;
    constant.m_IndexArray[kClipLeftFootGroup] = 0; // left foot goal T x
    constant.m_IndexArray[42] = 1;                 // the first body muscle
    const float values[2] = {1.0f, 0.5f};
    MotionOutput motion;
    motion.m_RootX.t = math::float3(0.0f, 2.0f, 0.0f);
    motion.m_RootX.q = AboutY(math::kHalfPi);
    HumanPose pose;
    // The motion is built by hand instead of by ComputeClipMotion, which makes the root a known
    // raise and quarter turn.
    GetClipHumanPose(constant, Times(0.0f, 0.5f), values, motion, pose);
    EXPECT_EQ(pose.m_RootX, motion.m_RootX);
    EXPECT_EQ(pose.m_DoFArray[0], 0.5f);
    // (1, 0, 0) turned a quarter about y is (0, 0, -1), then raised by 2.
    EXPECT_NEAR(pose.m_GoalArray[0].m_X.t.x, 0.0f, 1e-5f);
    EXPECT_NEAR(pose.m_GoalArray[0].m_X.t.y, 2.0f, 1e-5f);
    EXPECT_NEAR(pose.m_GoalArray[0].m_X.t.z, -1.0f, 1e-5f);

    HumanPose mirrored;
    ClipMotionInput input = Times(0.0f, 0.5f);
    input.m_Mirror = true;
    // A default motion keeps the root out of the result, so the goal shows the mirroring alone.
    GetClipHumanPose(constant, input, values, MotionOutput(), mirrored);
    // The left foot's sample now drives the right foot, x negated.
    EXPECT_NEAR(mirrored.m_GoalArray[1].m_X.t.x, -1.0f, 1e-5f);
}
