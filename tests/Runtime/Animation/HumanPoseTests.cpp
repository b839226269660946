#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Animation/Core/HumanPoseOps.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"

using math::float3;
using math::float4;
using namespace HumanTrait;
using humantest::TPoseHuman;

namespace
{
// Random body muscles within 0.6 of their limits.
HumanPose RandomMuscles(std::mt19937& random)
{
    std::uniform_real_distribution<float> value(-0.6f, 0.6f);
    HumanPose pose;
    for (float& dof : pose.m_DoFArray)
        dof = value(random);
    return pose;
}

// Writes `pose` onto the human's local pose (identity placement) and
// refreshes the global pose.
void Apply(TPoseHuman& t, const HumanPose& pose, HumanPose& applied)
{
    SkeletonPoseFromHumanPose(*t.human, pose, nullptr, math::xform(), applied, *t.local, *t.global);
    t.Refresh();
}

void Read(TPoseHuman& t, HumanPose& out)
{
    HumanPoseFromSkeletonPose(*t.human, *t.local, out, *t.work[0], *t.work[1], *t.work[2], *t.work[3]);
}

float Distance(const float4& a, const float4& b)
{
    return math::Length3(a - b);
}

double AngleBetween(const float4& a, const float4& b)
{
    const double dot = std::fabs(double(math::Dot4(a, b)));
    return 2.0 * std::acos(dot > 1.0 ? 1.0 : dot);
}
} // namespace

TEST(HumanPose, MissingBonesFoldTheirMusclesOntoTheBonesThatTakeTheirPlace)
{
    struct Case
    {
        std::initializer_list<int32_t> absent;
        int32_t from;
        float value;
        int32_t to;
        double added;
    };
    const Case cases[] = {
        {{kUpperChest}, 6, 0.4f, 3, 0.2},
        {{kUpperChest, kChest}, 6, 0.4f, 0, 0.2},
        {{kNeck}, 10, 0.5f, 13, 0.5},
        {{kLeftShoulder}, 37, 1.0f, 39, 0.15000000596046448},
        {{kLeftShoulder}, 38, 1.0f, 40, 0.28125},
        {{kRightShoulder}, 46, 1.0f, 48, 0.15000000596046448},
        {{kRightShoulder}, 47, 1.0f, 49, 0.28125},
        {{}, 6, 0.4f, 3, 0.0},
    };
    for (const Case& c : cases)
    {
        TPoseHuman t(c.absent);
        HumanPose pose;
        pose.m_DoFArray[c.to] = 0.125f;
        pose.m_DoFArray[c.from] = c.value;
        FoldMissingBoneMuscles(*t.human, pose);
        EXPECT_EQ(pose.m_DoFArray[c.to], float(0.125 + c.added)) << c.from << " -> " << c.to;
        EXPECT_EQ(pose.m_DoFArray[c.from], c.added == 0.0 ? c.value : 0.0f);
    }
}

TEST(HumanPose, BodyPositionUsesTheCentreTable)
{
    TPoseHuman t;
    t.Refresh();
    auto only = [&](int32_t bone)
    {
        for (float& m : t.human->m_HumanBoneMass)
            m = 0.0f;
        t.human->m_HumanBoneMass[bone] = 2.0f;
        return ComputeBodyPosition(*t.human, *t.global);
    };
    // The left lower arm's centre lies between the upper arm and the hand;
    // the right one's between the lower arm and the hand.
    skeletontest::ExpectNear(only(kLeftLowerArm), (t.Position(kLeftUpperArm) + t.Position(kLeftHand)) * 0.5f, 1e-6f);
    skeletontest::ExpectNear(only(kRightLowerArm), (t.Position(kRightLowerArm) + t.Position(kRightHand)) * 0.5f, 1e-6f);
    skeletontest::ExpectNear(
        only(kHips), (t.Position(kLeftUpperLeg) + t.Position(kRightUpperLeg) + t.Position(kSpine)) * (1.0f / 3.0f),
        1e-6f);

    TPoseHuman noChest({kChest});
    noChest.Refresh();
    for (float& m : noChest.human->m_HumanBoneMass)
        m = 0.0f;
    noChest.human->m_HumanBoneMass[kSpine] = 1.0f;
    skeletontest::ExpectNear(ComputeBodyPosition(*noChest.human, *noChest.global),
                             (noChest.Position(kLeftUpperArm) + noChest.Position(kRightUpperArm)) * 0.45f +
                                 noChest.Position(kSpine) * 0.1f,
                             1e-6f);
}

TEST(HumanPose, BodyRotationOfAnAlignedPoseIsTheIdentityAndFollowsTheBody)
{
    TPoseHuman t;
    t.Refresh();
    skeletontest::ExpectNear(ComputeBodyRotation(*t.human, *t.global), float4(0, 0, 0, 1), 1e-6f);
    // Turning the whole body about Y turns the body rotation with it; the
    // human's reference rotation is taken out.
    const skeletontest::Quat turn = skeletontest::AxisAngle(0, 1, 0, 0.7);
    t.local->m_X[0].q = skeletontest::ToFloat4(turn);
    t.Refresh();
    skeletontest::ExpectSameRotation(ComputeBodyRotation(*t.human, *t.global), turn, 1e-6);
    t.human->m_RootX.q = skeletontest::ToFloat4(turn);
    skeletontest::ExpectNear(ComputeBodyRotation(*t.human, *t.global), float4(0, 0, 0, 1), 1e-5f);
}

TEST(HumanPose, SkeletonPoseToMusclesAndBackRoundTrips)
{
    std::mt19937 random(7);
    for (std::initializer_list<int32_t> absent :
         {std::initializer_list<int32_t>{}, {kNeck, kUpperChest, kLeftShoulder}})
    {
        TPoseHuman t(absent);
        for (int trial = 0; trial < 10; ++trial)
        {
            HumanPose in = RandomMuscles(random), applied, out, appliedAgain;
            in.m_RootX.t = float3(0.1f, 0.9f, -0.2f);
            in.m_RootX.q = skeletontest::ToFloat4(skeletontest::AxisAngle(0.2, 1, 0.1, 0.5));
            Apply(t, in, applied);
            TPoseHuman copy(absent);
            SkeletonPoseCopy(*t.global, *copy.global);

            Read(t, out);
            // The muscles the bones can express come back.
            for (int32_t m = 0; m < kBodyMuscleCount; ++m)
                if (t.Node(BoneFromMuscle(m)) != -1)
                    EXPECT_NEAR(out.m_DoFArray[m], applied.m_DoFArray[m], 2e-4f) << "muscle " << m;
            // Written back, the skeleton returns to the same global pose.
            Apply(t, out, appliedAgain);
            for (int32_t b = 0; b < kBodyBoneCount; ++b)
                if (t.Node(b) != -1)
                {
                    const int32_t n = t.Node(b);
                    EXPECT_LT(Distance(math::Load(t.global->m_X[n].t), math::Load(copy.global->m_X[n].t)), 1e-4f)
                        << "bone " << b;
                    EXPECT_LT(AngleBetween(t.global->m_X[n].q, copy.global->m_X[n].q), 2e-4) << "bone " << b;
                }
        }
    }
}

TEST(HumanPose, FingerMusclesRoundTripThroughTheirPhalanges)
{
    std::mt19937 random(9);
    std::uniform_real_distribution<float> value(-0.6f, 0.6f);
    TPoseHuman t({}, 1.2f, true);
    for (int trial = 0; trial < 5; ++trial)
    {
        HumanPose in = RandomMuscles(random), applied, out;
        for (HandPose* hand : {&in.m_LeftHandPose, &in.m_RightHandPose})
            for (float& m : hand->m_DoFArray)
                m = value(random);
        Apply(t, in, applied);
        // A finger's proximal phalanx carries spread and stretch, the others
        // a stretch each: nothing on their twist axis.
        const int32_t proximal = t.human->m_LeftHand->m_HandBoneIndex[3];
        const Axes& axes = t.skeleton->m_AxesArray[t.skeleton->m_Node[proximal].m_AxesId];
        const float4 v = AxesProject(t.local->m_X[proximal].q, axes);
        EXPECT_NEAR(v.x, 0.0f, 1e-5f);
        EXPECT_NEAR(v.y, in.m_LeftHandPose.m_DoFArray[5], 1e-4f);
        EXPECT_NEAR(v.z, in.m_LeftHandPose.m_DoFArray[4], 1e-4f);
        Read(t, out);
        for (int32_t m = 0; m < kHandMuscleCount; ++m)
        {
            EXPECT_NEAR(out.m_LeftHandPose.m_DoFArray[m], in.m_LeftHandPose.m_DoFArray[m], 2e-4f) << m;
            EXPECT_NEAR(out.m_RightHandPose.m_DoFArray[m], in.m_RightHandPose.m_DoFArray[m], 2e-4f) << m;
        }
    }
}

TEST(HumanPose, ReadingLeavesTheOtherFieldsAndGoalsReturnToTheFeet)
{
    std::mt19937 random(3);
    TPoseHuman t;
    HumanPose in = RandomMuscles(random), applied;
    Apply(t, in, applied);

    HumanPose out;
    out.m_TDoFArray[2] = float3(1, 2, 3);
    out.m_GoalArray[1].m_WeightT = 0.5f;
    out.m_GoalArray[2].m_HintT = float3(4, 5, 6);
    out.m_LookAtPosition = float3(7, 8, 9);
    out.m_LookAtWeight = float4(0.1f, 0.2f, 0.3f, 0.4f);
    out.m_LeftHandPose.m_Grab = 0.75f;
    Read(t, out);
    EXPECT_EQ(out.m_TDoFArray[2].z, 3.0f);
    EXPECT_EQ(out.m_GoalArray[1].m_WeightT, 0.5f);
    EXPECT_EQ(out.m_GoalArray[2].m_HintT.y, 5.0f);
    EXPECT_EQ(out.m_LookAtPosition.x, 7.0f);
    EXPECT_EQ(out.m_LookAtWeight.w, 0.4f);
    EXPECT_EQ(out.m_LeftHandPose.m_Grab, 0.75f);

    // A goal is relative to the body and at the sole; made absolute again
    // (as the clip evaluation does) and written back with R identity, it
    // returns to its bone.
    std::vector<math::xform> bones;
    for (int32_t bone : {kLeftFoot, kRightFoot, kLeftHand, kRightHand})
        bones.push_back(t.global->m_X[t.Node(bone)]);
    HumanPose absolute = out;
    math::xform body = out.m_RootX;
    body.t = math::Store3(math::Load(body.t) * t.human->m_Scale);
    for (HumanGoal& goal : absolute.m_GoalArray)
    {
        math::xform g = goal.m_X;
        g.t = math::Store3(math::Load(g.t) * t.human->m_Scale);
        g = ComposeXform(body, g);
        g.t = math::Store3(math::Load(g.t) * (1.0f / t.human->m_Scale));
        goal.m_X = g;
    }
    HumanPose placed;
    Apply(t, absolute, placed);
    for (uint32_t g = 0; g < 4; ++g)
        EXPECT_LT(Distance(math::Load(placed.m_GoalArray[g].m_X.t), math::Load(bones[g].t)), 1e-4f) << "goal " << g;
    // The foot goal itself lies below the ankle by the foot's height.
    EXPECT_GT(FootAxesLength(*t.human, true), 0.0f);
}

TEST(HumanPose, TwistDistributionKeepsTheChildOrientation)
{
    std::mt19937 random(11);
    TPoseHuman t;
    HumanPose in = RandomMuscles(random), applied;
    for (int32_t bone : {kLeftLowerArm, kLeftUpperLeg})
        in.m_DoFArray[MuscleFromBone(bone, 0)] = 0.8f;
    Apply(t, in, applied);
    const std::vector<math::xform> before(t.global->m_X.Get(), t.global->m_X.Get() + t.global->m_Count);
    auto angleTo = [&](const SkeletonPose& global, int32_t bone)
    { return AngleBetween(global.m_X[t.Node(bone)].q, before[t.Node(bone)].q); };
    SkeletonPose& local = *t.work[2];
    SkeletonPose& global = *t.work[1];

    // Factor 0: the bone's twist muscle becomes 0 and its child keeps its
    // global orientation.
    SkeletonPoseCopy(*t.local, local);
    ScaleBoneTwist(*t.human, kLeftLowerArm, kLeftHand, 0.0f, local, *t.work[0]);
    SkeletonPoseComputeGlobal(*t.skeleton, local, global);
    const int32_t lower = t.Node(kLeftLowerArm);
    const Axes& axes = t.skeleton->m_AxesArray[t.skeleton->m_Node[lower].m_AxesId];
    EXPECT_NEAR(AxesProject(local.m_X[lower].q, axes).x, 0.0f, 1e-5f);
    EXPECT_LT(angleTo(global, kLeftHand), 2e-4);
    EXPECT_GT(angleTo(global, kLeftLowerArm), 0.1);

    // The whole distribution: hands and feet keep their orientation for any
    // factors; with factors 1 nothing moves.
    for (float factor : {0.0f, 0.5f, 1.0f})
    {
        SkeletonPoseCopy(*t.local, local);
        t.human->m_ForeArmTwist = t.human->m_ArmTwist = t.human->m_LegTwist = t.human->m_UpperLegTwist = factor;
        DistributeTwist(*t.human, local, *t.work[0]);
        SkeletonPoseComputeGlobal(*t.skeleton, local, global);
        for (int32_t bone : {kLeftHand, kRightHand, kLeftFoot, kRightFoot})
            EXPECT_LT(angleTo(global, bone), 2e-4) << "bone " << bone << " factor " << factor;
        if (factor == 1.0f)
            for (int32_t bone : {kLeftLowerArm, kLeftUpperArm, kRightLowerLeg, kRightUpperLeg})
                EXPECT_LT(angleTo(global, bone), 2e-4) << "bone " << bone;
    }
}

TEST(HumanPose, SwingLoopIsBoundedAndStopsAtOnceWithoutSwing)
{
    TPoseHuman t;
    // No swing: the loop stops in its first iteration.
    EXPECT_EQ(MoveLowerLimbSwing(*t.human, kLeftUpperArm, kLeftLowerArm, *t.local, *t.work[0], 0.1f, 10), 0);
    // A lower arm swung about its Y axis, which no muscle drives: the swing
    // moves into the upper arm and the hand keeps its place.
    const int32_t lower = t.Node(kLeftLowerArm);
    const Axes& axes = t.skeleton->m_AxesArray[t.skeleton->m_Node[lower].m_AxesId];
    t.local->m_X[lower].q = MuscleFrameToLocal(skeletontest::ToFloat4(skeletontest::AxisAngle(0, 1, 0, 0.6)), axes);
    t.Refresh();
    const float4 hand = t.Position(kLeftHand);
    const int32_t n = MoveLowerLimbSwing(*t.human, kLeftUpperArm, kLeftLowerArm, *t.local, *t.work[0], 0.1f, 10);
    EXPECT_GE(n, 1);
    EXPECT_LE(n, 10);
    t.Refresh();
    EXPECT_LT(Distance(t.Position(kLeftHand), hand), 1e-4f);
}

TEST(HumanPose, NonFiniteInputsEndWithoutFaulting)
{
    // Random poses with a few values replaced by NaN, infinity, a huge
    // number or 0, and a zero or non-finite rotation in the skeleton pose
    // read: every conversion ends and every output is finite or NaN.
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 1e30f, 0.0f};
    std::mt19937 random(5);
    TPoseHuman t({kNeck, kLeftShoulder});
    t.human->m_HasTDoF = true;
    auto pick = [&]() { return bad[random() % 5]; };
    for (int trial = 0; trial < 60; ++trial)
    {
        HumanPose in = RandomMuscles(random), applied, out;
        for (int k = 0; k < 3; ++k)
            in.m_DoFArray[random() % kBodyMuscleCount] = pick();
        in.m_GoalArray[random() % 4].m_X.t.x = pick();
        in.m_TDoFArray[random() % 8].y = pick();
        if (trial % 3 == 0)
            in.m_RootX.q = float4(0, 0, 0, pick());
        Apply(t, in, applied);
        auto usable = [](float v) { return std::isfinite(v) || std::isnan(v); };
        // Bone rotations are unit or NaN whatever the muscles (node 0 holds
        // the body transform as given).
        for (uint32_t i = 1; i < t.local->m_Count; ++i)
            EXPECT_TRUE(usable(t.local->m_X[i].q.x) && usable(t.local->m_X[i].q.w));
        // A present bone's rotation goes bad (the missing ones have no node).
        const int32_t node = t.Node(int32_t(1 + random() % (kBodyBoneCount - 1)));
        if (node != -1)
            t.local->m_X[node].q = float4(0, pick(), 0, pick());
        Read(t, out);
        for (float v : out.m_DoFArray)
            EXPECT_TRUE(usable(v));
        EXPECT_TRUE(usable(out.m_RootX.q.x) && usable(out.m_RootX.q.w));
    }
}

TEST(HumanPose, TranslationDegreesOfFreedomMoveTheirBoneInTheReferenceBonesAxes)
{
    std::mt19937 random(13);
    for (int32_t i = 0; i < kTDoFCount; ++i)
    {
        TPoseHuman t;
        const int32_t bone = GetTDoFBone(i), reference = GetTDoFParentBone(i);
        ASSERT_NE(bone, -1);
        HumanPose in = RandomMuscles(random), applied;
        Apply(t, in, applied);
        const float4 before = t.Position(bone);
        const math::float4 referenceQ = t.global->m_X[t.Node(reference)].q;

        t.human->m_HasTDoF = true;
        in.m_TDoFArray[i] = float3(0.05f, -0.02f, 0.03f);
        Apply(t, in, applied);
        // The offset in the reference bone's axes frame, in units of the
        // human's scale, evaluated in double precision.
        const int32_t axesId = t.skeleton->m_Node[t.Node(reference)].m_AxesId;
        const skeletontest::Quat frame = skeletontest::Mul(
            skeletontest::FromFloat4(referenceQ), skeletontest::FromFloat4(t.skeleton->m_AxesArray[axesId].m_PostQ));
        double offset[3] = {0.05 * t.human->m_Scale, -0.02 * t.human->m_Scale, 0.03 * t.human->m_Scale};
        skeletontest::Rotate(frame, offset);
        const float4 moved = t.Position(bone) - before;
        EXPECT_NEAR(moved.x, offset[0], 1e-5) << "TDoF " << i;
        EXPECT_NEAR(moved.y, offset[1], 1e-5) << "TDoF " << i;
        EXPECT_NEAR(moved.z, offset[2], 1e-5) << "TDoF " << i;
        // The reference bone keeps its rotation (up to the rounding of the
        // locals recomputed below it).
        skeletontest::ExpectNear(t.global->m_X[t.Node(reference)].q, referenceQ, 1e-5f);
    }
}

TEST(HumanPose, SeparateMusclesKeepTheHipsOfThePoseAndTakeTheirGoals)
{
    std::mt19937 random(17);
    TPoseHuman withMuscles, ofPose, ofMuscles;
    HumanPose pose = RandomMuscles(random), muscles = RandomMuscles(random), a, b, c;
    muscles.m_GoalArray[2].m_X.t = float3(0.3f, 1.0f, 0.2f);
    pose.m_GoalArray[2].m_X.t = float3(-0.3f, 0.5f, 0.0f);
    SkeletonPoseFromHumanPose(*withMuscles.human, pose, &muscles, math::xform(), a, *withMuscles.local,
                              *withMuscles.global);
    SkeletonPoseFromHumanPose(*ofPose.human, pose, nullptr, math::xform(), b, *ofPose.local, *ofPose.global);
    SkeletonPoseFromHumanPose(*ofMuscles.human, muscles, nullptr, math::xform(), c, *ofMuscles.local,
                              *ofMuscles.global);
    const int32_t hips = withMuscles.Node(kHips);
    skeletontest::ExpectNear(withMuscles.local->m_X[hips].q, ofPose.local->m_X[hips].q, 0.0f);
    skeletontest::ExpectNear(withMuscles.local->m_X[hips].t, ofPose.local->m_X[hips].t, 0.0f);
    for (int32_t bone = 1; bone < kBodyBoneCount; ++bone)
        skeletontest::ExpectNear(withMuscles.local->m_X[withMuscles.Node(bone)].q,
                                 ofMuscles.local->m_X[ofMuscles.Node(bone)].q, 0.0f);
    skeletontest::ExpectNear(a.m_GoalArray[2].m_X.t, c.m_GoalArray[2].m_X.t, 0.0f);
    for (int32_t m = 0; m < kBodyMuscleCount; ++m)
        EXPECT_EQ(a.m_DoFArray[m], c.m_DoFArray[m]);
}
