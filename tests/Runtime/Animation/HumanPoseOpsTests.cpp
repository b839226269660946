/*
 * Checks the arithmetic on whole human poses: difference and sum, weighted accumulation, masks,
 * override and additive blends, and mirroring. Each test builds its poses with RandomPose from its
 * own fixed seed, so a failure repeats with the same numbers. The expected values are worked out
 * beside each call from the input poses. Muscles and positions follow plain arithmetic, while
 * rotations need care with sign, order and normalising, and several checks make sure that fields
 * outside an operation's reach, such as goal weights, keep their values.
 */
#include <gtest/gtest.h>

#include <random>

#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

using math::float3;
using math::float4;
using skeletontest::ExpectNear;

namespace
{
// A pose with distinct values everywhere; scales 1 unless asked.
HumanPose RandomPose(std::mt19937& random, bool unitScales = true)
{
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    HumanPose pose;
    auto transform = [&](math::xform& x)
    {
        x.t = float3(value(random), value(random), value(random));
        x.q = skeletontest::ToFloat4(skeletontest::RandomRotation(random));
        x.s = unitScales ? float3(1, 1, 1) : float3(1.5f, 0.5f, 2.0f);
    };
    transform(pose.m_RootX);
    for (HumanGoal& goal : pose.m_GoalArray)
    {
        transform(goal.m_X);
        // A fixed nonzero weight, like the grab value below, lets the tests see whether an
        // operation touched it, as a new pose has 0 here.
        goal.m_WeightT = 0.25f;
    }
    for (float& dof : pose.m_DoFArray)
        dof = value(random);
    for (float& dof : pose.m_LeftHandPose.m_DoFArray)
        dof = value(random);
    for (float& dof : pose.m_RightHandPose.m_DoFArray)
        dof = value(random);
    for (float3& t : pose.m_TDoFArray)
        t = float3(value(random), value(random), value(random));
    pose.m_LeftHandPose.m_Grab = 0.5f;
    return pose;
}

void ExpectSameTransform(const math::xform& a, const math::xform& b, float tolerance)
{
    ExpectNear(a.t, b.t, tolerance);
    // A quaternion and its negative are the same rotation, so q is compared as a rotation and not
    // by component.
    skeletontest::ExpectSameRotation(a.q, skeletontest::FromFloat4(b.q), tolerance);
    ExpectNear(a.s, b.s, tolerance);
}
} // namespace

// b + (a - b) gives a back when b's scales are 1.
TEST(HumanPoseOps, SubtractThenAddRestores)
{
    std::mt19937 random(3);
    const HumanPose a = RandomPose(random), b = RandomPose(random);
    HumanPose difference, back;
    HumanPoseSub(difference, a, b);
    // The base pose comes first and the difference second, as rotations do not commute.
    HumanPoseAdd(back, b, difference);
    ExpectSameTransform(back.m_RootX, a.m_RootX, 1e-5f);
    for (uint32_t g = 0; g < 4; ++g)
        ExpectSameTransform(back.m_GoalArray[g].m_X, a.m_GoalArray[g].m_X, 1e-5f);
    for (uint32_t m = 0; m < HumanPose::kDoFCount; ++m)
        EXPECT_NEAR(back.m_DoFArray[m], a.m_DoFArray[m], 1e-6f);
    EXPECT_NEAR(back.m_RightHandPose.m_DoFArray[19], a.m_RightHandPose.m_DoFArray[19], 1e-6f);
    ExpectNear(back.m_TDoFArray[7], a.m_TDoFArray[7], 1e-6f);
}

// A weighted mean: clear, accumulate, finish with the missing weight as the
// identity rotation.
TEST(HumanPoseOps, WeightedSumsFillTheMissingWeightWithTheIdentity)
{
    std::mt19937 random(4);
    const HumanPose pose = RandomPose(random);
    // The missing weight is 1 - 0.7 = 0.3 in the first case. In the second it is held at 0 rather
    // than becoming -0.2, and the muscles keep their factor of 1.2.
    for (auto [total, rest] : {std::pair<float, float>{0.7f, 0.3f}, {1.2f, 0.0f}})
    {
        HumanPose sum;
        HumanPoseClearForSum(sum);
        // The sum starts from a zero quaternion, not the identity, which would otherwise count as
        // an extra input.
        EXPECT_EQ(sum.m_RootX.q, float4(0, 0, 0, 0));
        HumanPoseAccumulate(sum, pose, total);
        const float4 accumulated = sum.m_RootX.q;
        HumanPoseFinishSum(sum, total);
        ExpectNear(sum.m_RootX.q, math::Normalize4(accumulated + float4(0, 0, 0, rest)), 1e-6f);
        EXPECT_NEAR(sum.m_DoFArray[3], pose.m_DoFArray[3] * total, 1e-6f);
        ExpectNear(sum.m_RootX.t, float3(pose.m_RootX.t.x * total, pose.m_RootX.t.y * total, pose.m_RootX.t.z * total),
                   1e-6f);
    }
    // A second input in the other hemisphere is negated before it adds.
    HumanPose sum, flipped = pose;
    HumanPoseClearForSum(sum);
    flipped.m_RootX.q = -pose.m_RootX.q;
    HumanPoseAccumulate(sum, pose, 0.5f);
    // Without the sign change the two halves would cancel: 0.5q - 0.5q = 0, which cannot be
    // normalised.
    HumanPoseAccumulate(sum, flipped, 0.5f);
    ExpectNear(sum.m_RootX.q, pose.m_RootX.q, 1e-6f);

    HumanPose half;
    HumanPoseWeight(half, pose, 0.5f);
    EXPECT_NEAR(half.m_DoFArray[10], pose.m_DoFArray[10] * 0.5f, 1e-7f);
    // The scale is not simply multiplied, which would give 0.5. A unit scale stays 1 at any
    // weight.
    EXPECT_EQ(half.m_RootX.s, float3(1, 1, 1));
}

TEST(HumanPoseOps, MasksCopyOrResetTheirParts)
{
    std::mt19937 random(5);
    const HumanPose source = RandomPose(random);
    HumanPoseMask full;
    HumanPoseMaskFillAll(full);
    // Bits 0 to 69 are in use, so 69 is the last one the full mask sets.
    EXPECT_TRUE(HumanPoseMaskIsSet(full, 69));
    EXPECT_FALSE(HumanPoseMaskIsSet(full, 70));

    // The full mask copies the goal transforms, not the goal weights.
    HumanPose copy;
    HumanPoseMaskedCopy(copy, source, full);
    EXPECT_EQ(copy.m_GoalArray[2].m_X, source.m_GoalArray[2].m_X);
    EXPECT_EQ(copy.m_GoalArray[2].m_WeightT, 0.0f);
    EXPECT_EQ(copy.m_DoFArray[54], source.m_DoFArray[54]);

    // Bit 60 clear: the left hand's muscles 0, its other fields kept.
    HumanPose masked = source;
    HumanPoseMask noLeftHand = full;
    // Bit 60 lies in the second 32-bit word, at position 60 - 32 = 28.
    noLeftHand.word1 &= ~(1u << (60 - 32));
    HumanPoseApplyMask(masked, noLeftHand);
    for (float dof : masked.m_LeftHandPose.m_DoFArray)
        EXPECT_EQ(dof, 0.0f);
    EXPECT_EQ(masked.m_LeftHandPose.m_Grab, 0.5f);
    EXPECT_EQ(masked.m_RightHandPose.m_DoFArray[0], source.m_RightHandPose.m_DoFArray[0]);

    // Only muscle 3 (bit 4) and the body (bit 0): the rest reset.
    HumanPoseMask some;
    // Muscle m has bit m + 1, because bit 0 is the body: muscle 3 is bit 4, and muscle 4, whose
    // bit 5 is clear, must come out as 0.
    some.word0 = (1u << 0) | (1u << 4);
    // Starts from random values, so the zeros and identities below must come from the masked copy
    // and not from construction.
    HumanPose partial = RandomPose(random);
    HumanPoseMaskedCopy(partial, source, some);
    EXPECT_EQ(partial.m_RootX, source.m_RootX);
    EXPECT_EQ(partial.m_DoFArray[3], source.m_DoFArray[3]);
    EXPECT_EQ(partial.m_DoFArray[4], 0.0f);
    EXPECT_EQ(partial.m_GoalArray[0].m_X, math::xform());
    EXPECT_EQ(partial.m_TDoFArray[0], float3());

    HumanPose reset = source;
    HumanPoseReset(reset);
    EXPECT_EQ(reset.m_RootX, math::xform());
    EXPECT_EQ(reset.m_DoFArray[7], 0.0f);
    // The goal's transform is reset with the rest, but its weight stays.
    EXPECT_EQ(reset.m_GoalArray[1].m_WeightT, 0.25f);
}

// w 0 leaves the pose, w above 1 copies the masked parts exactly, between
// the values and positions lerp and the rotations nlerp; additive blends
// add w of the values and turn by the partial rotation.
TEST(HumanPoseOps, OverrideAndAdditiveBlends)
{
    std::mt19937 random(6);
    HumanPose source = RandomPose(random, false);
    // The length of 2 tells a true copy from a blend at weight 1, which would normalise it.
    source.m_RootX.q = source.m_RootX.q * 2.0f; // not normalised: copied as is
    const HumanPose start = RandomPose(random);
    HumanPoseMask full;
    HumanPoseMaskFillAll(full);

    HumanPose unchanged = start;
    HumanPoseBlendMasked(unchanged, source, 0.0f, full);
    EXPECT_EQ(unchanged.m_RootX, start.m_RootX);
    EXPECT_EQ(unchanged.m_DoFArray[9], start.m_DoFArray[9]);

    HumanPose copied = start;
    // A weight of 1.5 must not extrapolate past the source.
    HumanPoseBlendMasked(copied, source, 1.5f, full);
    EXPECT_EQ(copied.m_RootX, source.m_RootX);
    EXPECT_EQ(copied.m_DoFArray[9], source.m_DoFArray[9]);

    HumanPose half = start;
    HumanPoseBlendMasked(half, source, 0.25f, full);
    EXPECT_NEAR(half.m_DoFArray[9], start.m_DoFArray[9] * 0.75f + source.m_DoFArray[9] * 0.25f, 1e-6f);
    // Scales lerp as well: 1 * 0.75 + 0.5 * 0.25 = 0.875.
    EXPECT_NEAR(half.m_GoalArray[1].m_X.s.y, 1.0f * 0.75f + 0.5f * 0.25f, 1e-6f);
    const float4 a = start.m_RootX.q, b = source.m_RootX.q;
    // Takes the source's sign that lies nearer to the start, so the blend goes the short way
    // round.
    const float4 aligned = math::Dot4(a, b) < 0.0f ? -b : b;
    ExpectNear(half.m_RootX.q, math::Normalize4(a + (aligned - a) * 0.25f), 1e-6f);

    HumanPose added = start;
    HumanPoseAddMasked(added, source, 0.5f, full);
    EXPECT_NEAR(added.m_DoFArray[9], start.m_DoFArray[9] + 0.5f * source.m_DoFArray[9], 1e-6f);
    // Scaling x, y and z but not w halves the tangent of the half angle: a 90 degree turn becomes
    // about 53 degrees, not 45. The source's length of 2 drops out when normalised.
    const float4 turn = math::Normalize4(float4(b.x * 0.5f, b.y * 0.5f, b.z * 0.5f, b.w));
    ExpectNear(added.m_RootX.q, math::QuatMul(start.m_RootX.q, turn), 1e-6f);
    EXPECT_EQ(added.m_RootX.s, start.m_RootX.s);
}

// Mirroring twice restores the pose but for the two twist muscles it
// zeroes; the sides change places.
TEST(HumanPoseOps, MirrorSwapsSidesAndTwiceRestores)
{
    std::mt19937 random(7);
    const HumanPose pose = RandomPose(random);
    HumanPose mirrored = pose;
    HumanPoseMirror(mirrored);
    EXPECT_EQ(mirrored.m_DoFArray[1], -pose.m_DoFArray[1]);
    EXPECT_EQ(mirrored.m_DoFArray[5], 0.0f);
    EXPECT_EQ(mirrored.m_DoFArray[6], -pose.m_DoFArray[6]);
    // Limb muscles swap sides with their sign kept, legs 8 indices apart (21 and 29) and arms 9
    // apart (45 and 54), whereas body muscles such as 1 stay in place and are negated.
    EXPECT_EQ(mirrored.m_DoFArray[21], pose.m_DoFArray[29]);
    EXPECT_EQ(mirrored.m_DoFArray[54], pose.m_DoFArray[45]);
    EXPECT_EQ(mirrored.m_LeftHandPose.m_DoFArray[3], pose.m_RightHandPose.m_DoFArray[3]);
    EXPECT_EQ(mirrored.m_RootX.t.x, -pose.m_RootX.t.x);
    EXPECT_EQ(mirrored.m_GoalArray[0].m_X.t.x, -pose.m_GoalArray[1].m_X.t.x);
    EXPECT_EQ(mirrored.m_TDoFArray[4].x, -pose.m_TDoFArray[5].x);
    // (x, -y, -z, w) then a half turn about Y on the right.
    const float4 q = pose.m_GoalArray[1].m_X.q;
    ExpectNear(mirrored.m_GoalArray[0].m_X.q,
               math::Normalize4(math::QuatMul(float4(q.x, -q.y, -q.z, q.w), float4(0, 1, 0, 0))), 1e-6f);

    HumanPoseMirror(mirrored);
    // Exact comparison works because mirroring muscles just moves them and flips signs. Muscles 5
    // and 8 were zeroed by the first pass and cannot come back.
    for (uint32_t m = 0; m < HumanPose::kDoFCount; ++m)
        EXPECT_EQ(mirrored.m_DoFArray[m], (m == 5 || m == 8) ? 0.0f : pose.m_DoFArray[m]) << m;
    EXPECT_EQ(mirrored.m_RootX.t, pose.m_RootX.t);
    for (uint32_t i = 0; i < HumanPose::kTDoFCount; ++i)
        EXPECT_EQ(mirrored.m_TDoFArray[i], pose.m_TDoFArray[i]);
    // RandomPose gives all goals the same weight, so this shows that the weight survives, not
    // whether it changes sides.
    EXPECT_EQ(mirrored.m_GoalArray[2].m_WeightT, 0.25f);
}
