#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "Runtime/Animation/Core/HumanIK.h"
#include "Runtime/Animation/Core/HumanPose.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"

using math::float3;
using math::float4;
using namespace HumanTrait;
using humantest::TPoseHuman;

namespace
{
// A human standing in a slightly bent pose, written with R identity; the
// applied pose carries the goals in skeleton space.
struct Posed : TPoseHuman
{
    HumanPose applied;
    explicit Posed(std::initializer_list<int32_t> absent = {}) : TPoseHuman(absent)
    {
        HumanPose pose;
        pose.m_DoFArray[MuscleFromBone(kLeftLowerLeg, 2)] = 0.3f;
        pose.m_DoFArray[MuscleFromBone(kRightLowerLeg, 2)] = 0.3f;
        pose.m_DoFArray[MuscleFromBone(kLeftLowerArm, 2)] = 0.4f;
        pose.m_DoFArray[MuscleFromBone(kRightLowerArm, 2)] = 0.4f;
        SkeletonPoseFromHumanPose(*human, pose, nullptr, math::xform(), applied, *local, *global);
        Refresh();
    }
    void Solve(const HumanPose& pose) { SolveHumanIK(*human, pose, *local, *global, *work[0]); }
    std::vector<math::xform> Globals() const
    {
        return std::vector<math::xform>(global->m_X.Get(), global->m_X.Get() + global->m_Count);
    }
    // The head's look direction (-Y of its axes frame).
    float4 LookDirection() const
    {
        const int32_t head = Node(kHead);
        return math::QuatRotate(BoneAxesRotation(*human, head, global->m_X[head].q), float4(0, -1, 0, 0));
    }
};

float Distance(const float4& a, const float4& b)
{
    return math::Length3(a - b);
}

void ExpectSamePoses(const std::vector<math::xform>& a, const std::vector<math::xform>& b, float tolerance)
{
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        skeletontest::ExpectNear(a[i].t, b[i].t, tolerance);
        skeletontest::ExpectNear(a[i].q, b[i].q, tolerance);
    }
}

float4 At(const float3& t)
{
    return float4(t.x, t.y, t.z, 0.0f);
}
} // namespace

TEST(HumanIK, GoalOffsetsAndHints)
{
    skeletontest::ExpectNear(GoalRotationOffset(0), float4(0.5f, -0.5f, 0.5f, 0.5f), 0.0f);
    skeletontest::ExpectNear(GoalRotationOffset(2), float4(0.70710701f, 0, 0.70710701f, 0), 0.0f);
    skeletontest::ExpectNear(GoalRotationOffset(3), float4(0, 0.70710701f, 0, 0.70710701f), 0.0f);

    Posed p;
    skeletontest::ExpectNear(GoalHintPosition(*p.human, *p.global, 2), p.Position(kLeftLowerArm), 0.0f);
    // The foot's axes Y in the T-pose: its frame's X runs to the toes and its
    // Y is the side axis crossed with it, computed here from the positions.
    const int32_t foot = p.Node(kLeftFoot);
    const float4 y = math::QuatRotate(BoneAxesRotation(*p.human, foot, p.global->m_X[foot].q), float4(0, 1, 0, 0));
    EXPECT_NEAR(math::Length3(y), 1.0f, 1e-5f);
    EXPECT_NEAR(math::Dot3(y, math::Normalize3(p.Position(kLeftToes) - p.Position(kLeftFoot))), 0.0f, 1e-5f);
    skeletontest::ExpectNear(GoalHintPosition(*p.human, *p.global, 0),
                             p.Position(kLeftLowerLeg) - y * (0.25f * p.human->m_Scale), 1e-6f);
}

TEST(HumanIK, PositionGoalsReachWithinTheLimbAndWeightsAboveOneActAsOne)
{
    struct Case
    {
        int32_t goal, end, root;
        float3 offset;
    };
    const Case cases[] = {
        {0, kLeftFoot, kLeftUpperLeg, float3(0.05f, 0.2f, 0.15f)},
        {1, kRightFoot, kRightUpperLeg, float3(-0.1f, 0.3f, -0.1f)},
        {2, kLeftHand, kLeftUpperArm, float3(0.0f, -0.2f, 0.25f)},
        {3, kRightHand, kRightUpperArm, float3(0.1f, 0.15f, 0.2f)},
    };
    for (const Case& c : cases)
    {
        Posed one, more;
        // Within reach: 80 % of the way from the root to the end, moved off
        // that line.
        const float4 root = one.Position(c.root);
        const float4 goal = root + (one.Position(c.end) - root) * 0.8f + At(c.offset) * 0.3f;
        HumanPose pose = one.applied;
        pose.m_GoalArray[c.goal].m_X.t = math::Store3(goal);
        pose.m_GoalArray[c.goal].m_WeightT = 1.0f;
        one.Solve(pose);
        EXPECT_LT(Distance(one.Position(c.end), goal), 2e-3f)
            << "goal " << c.goal << " reach " << Distance(goal, one.Position(c.root));
        pose.m_GoalArray[c.goal].m_WeightT = 1.5f;
        more.Solve(pose);
        ExpectSamePoses(one.Globals(), more.Globals(), 0.0f);
    }

    // Out of reach: the limb points at the goal and grows by at most the
    // stretch factor.
    Posed far;
    const float4 root = far.Position(kLeftUpperArm);
    const float length =
        Distance(far.Position(kLeftLowerArm), root) + Distance(far.Position(kLeftHand), far.Position(kLeftLowerArm));
    const float4 goal = root + float4(-2.0f, 0.5f, 0.3f, 0.0f);
    HumanPose pose = far.applied;
    pose.m_GoalArray[2].m_X.t = math::Store3(goal);
    pose.m_GoalArray[2].m_WeightT = 1.0f;
    far.Solve(pose);
    const float4 reached = far.Position(kLeftHand) - root;
    EXPECT_NEAR(math::Dot3(math::Normalize3(reached), math::Normalize3(goal - root)), 1.0f, 1e-4f);
    EXPECT_NEAR(math::Length3(reached), length * (1.0f + far.human->m_ArmStretch), 2e-3f);
}

TEST(HumanIK, RotationGoalsTurnTheEndBoneAndZeroWeightsChangeNothing)
{
    Posed p;
    const std::vector<math::xform> before = p.Globals();
    HumanPose pose = p.applied;
    p.Solve(pose);
    ExpectSamePoses(p.Globals(), before, 0.0f);

    // Weight 1: the hand's axes rotation becomes the goal's.
    const float4 wanted = math::Normalize4(
        math::QuatMul(skeletontest::ToFloat4(skeletontest::AxisAngle(0.3, 1, 0.2, 0.8)),
                      BoneAxesRotation(*p.human, p.Node(kLeftHand), p.global->m_X[p.Node(kLeftHand)].q)));
    pose.m_GoalArray[2].m_X.q = -wanted; // either sign
    pose.m_GoalArray[2].m_WeightR = 1.0f;
    p.Solve(pose);
    skeletontest::ExpectSameRotation(BoneAxesRotation(*p.human, p.Node(kLeftHand), p.global->m_X[p.Node(kLeftHand)].q),
                                     skeletontest::FromFloat4(wanted), 1e-5);
    // The right hand and both feet are left alone.
    for (int32_t bone : {kRightHand, kLeftFoot, kRightFoot})
        skeletontest::ExpectNear(p.global->m_X[p.Node(bone)].q, before[p.Node(bone)].q, 1e-6f);
}

TEST(HumanIK, LookAtTurnsTheHeadAndTheClampKeepsTargetsInsideTheCone)
{
    // A target straight along the look direction changes nothing for any
    // clamp weight (without eyes the head's position is the look origin).
    for (float clamp : {0.0f, 0.5f, 1.0f})
    {
        Posed p({kLeftEye, kRightEye});
        const std::vector<math::xform> before = p.Globals();
        HumanPose pose = p.applied;
        const int32_t head = p.Node(kHead);
        pose.m_LookAtPosition = math::Store3(At(p.global->m_X[head].t) + p.LookDirection() * 2.0f);
        pose.m_LookAtWeight = float4(clamp, 1.0f, 1.0f, 1.0f);
        p.Solve(pose);
        ExpectSamePoses(p.Globals(), before, 2e-5f);
    }

    // Clamp 0: a target to the side is looked at; more clamp keeps the look
    // closer to the body's forward direction.
    float previous = -1.0f;
    for (float clamp : {0.0f, 0.7f, 0.9f})
    {
        Posed p;
        const float4 forward = p.LookDirection();
        HumanPose pose = p.applied;
        const float4 eyes = p.Position(kHead) + float4(0.0f, 0.08f, 0.08f, 0.0f);
        const float4 target = eyes + float4(3.0f, 0.0f, 1.0f, 0.0f);
        pose.m_LookAtPosition = math::Store3(target);
        pose.m_LookAtWeight = float4(clamp, 0.0f, 1.0f, 0.0f);
        p.Solve(pose);
        const float4 look = p.LookDirection();
        const float turned = math::Dot3(look, forward);
        EXPECT_GT(turned, previous) << "clamp " << clamp;
        previous = turned;
        if (clamp == 0.0f)
            EXPECT_GT(math::Dot3(look, math::Normalize3(target - eyes)), 0.99f);
    }
}

TEST(HumanIK, NonFiniteGoalsAndTargetsEndWithoutFaulting)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float bad : {nan, std::numeric_limits<float>::infinity()})
    {
        Posed p({kNeck, kLeftEye, kRightEye, kUpperChest});
        HumanPose pose = p.applied;
        pose.m_LookAtPosition = float3(bad, 1.0f, 0.0f);
        pose.m_LookAtWeight = float4(0.5f, bad, 1.0f, 1.0f);
        for (HumanGoal& goal : pose.m_GoalArray)
        {
            goal.m_X.t.y = bad;
            goal.m_WeightT = 1.0f;
            goal.m_WeightR = 0.5f;
            goal.m_HintWeightT = 1.0f;
        }
        pose.m_GoalArray[1].m_X.q = float4(0, 0, 0, 0);
        p.Solve(pose);
        for (uint32_t i = 0; i < p.global->m_Count; ++i)
        {
            const float4 q = p.global->m_X[i].q;
            EXPECT_TRUE(std::isfinite(q.x + q.y + q.z + q.w) || std::isnan(q.x + q.y + q.z + q.w));
        }
    }
}

TEST(HumanIK, BodyWeightIsSplitBetweenSpineAndChest)
{
    // The spine turns first and from the same geometry in both humans: with
    // Chest present it takes half the body weight, without it the whole, so
    // the tangents of its half turns are in the ratio 0.5.
    auto spineTurn = [](std::initializer_list<int32_t> absent)
    {
        Posed p(absent);
        const float4 before = p.global->m_X[p.Node(kSpine)].q;
        HumanPose pose = p.applied;
        pose.m_LookAtPosition = math::Store3(p.Position(kHead) + float4(1.5f, 0.5f, 1.0f, 0.0f));
        pose.m_LookAtWeight = float4(0.0f, 0.6f, 0.0f, 0.0f);
        p.Solve(pose);
        const float4 d = math::QuatMul(p.global->m_X[p.Node(kSpine)].q, math::QuatConj(before));
        return std::fabs(double(math::Length3(d)) / double(d.w));
    };
    const double withChest = spineTurn({}), alone = spineTurn({kChest, kUpperChest});
    EXPECT_GT(alone, 0.05);
    EXPECT_NEAR(withChest / alone, 0.5, 1e-4);
}
