// The avatar evaluation's small steps: damping, the first-evaluation flag,
// the stabilised foot's allowances, the foot pivot, and the whole-pose moves
// between a skeleton pose and the animated values.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/AvatarSteps.h"
#include "Runtime/Animation/Core/HumanIK.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/SkeletonPoseValues.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"

TEST(AvatarSteps, DampingCoversItsShareOfTheDistanceAndNoDampJumps)
{
    struct Case
    {
        float damp, value, target, dt, expected;
    };
    // value + (target - value) * |dt| / (|dt| + damp).
    const Case cases[] = {
        {0.1f, 0.0f, 1.0f, 0.1f, 0.5f}, {0.1f, 0.0f, 1.0f, -0.1f, 0.5f}, {0.3f, 2.0f, 6.0f, 0.1f, 3.0f},
        {0.0f, 2.0f, 6.0f, 0.1f, 6.0f}, {-1.0f, 2.0f, 6.0f, 0.0f, 6.0f}, {0.1f, 2.0f, 6.0f, 0.0f, 2.0f},
    };
    for (const Case& c : cases)
    {
        DampedFloat damped{c.damp, c.value};
        damped.Update(c.target, c.dt);
        EXPECT_FLOAT_EQ(damped.m_Value, c.expected) << c.damp << " " << c.dt;
    }
}

TEST(AvatarSteps, TheFirstEvaluationEndsWithTheFirstNonZeroStep)
{
    AvatarMemory memory;
    UpdateFirstEvaluationFlag(memory, 0.0f);
    EXPECT_TRUE(memory.m_FirstEval);
    UpdateFirstEvaluationFlag(memory, -0.02f);
    EXPECT_FALSE(memory.m_FirstEval);
}

TEST(AvatarSteps, AFootIsHeldAtOrBelowItsFloorAndGetsDoubleAboveOne)
{
    EXPECT_EQ(FootSpeedAllowance(0.05f, 0.05f), 0.0f);
    EXPECT_EQ(FootSpeedAllowance(0.1f, 0.0f), 0.0f);
    EXPECT_FLOAT_EQ(FootSpeedAllowance(0.3f, 0.2f), 0.5f);
    EXPECT_FLOAT_EQ(FootSpeedAllowance(1.0f, 0.0f), 1.0f);
    EXPECT_FLOAT_EQ(FootSpeedAllowance(0.75f, 0.75f), 3.0f);
    EXPECT_EQ(FootTurnAllowance(0.1f, 0.07f), 0.0f);
    EXPECT_FLOAT_EQ(FootTurnAllowance(0.5f, 0.5f), 1.0f);
    EXPECT_FLOAT_EQ(FootTurnAllowance(1.0f, 1.0f), 4.0f);
}

TEST(AvatarSteps, ThePivotLeansToThePlantedFootAsFarAsTheHorizontalWeightLets)
{
    const math::float3 left(-1.0f, 0.0f, 2.0f), right(1.0f, 4.0f, 0.0f);
    struct Case
    {
        float leftSpeed, rightSpeed, horizontal, weight;
    };
    // w = left / (left + right), 0.5 when both stand; 0.5 + (w - 0.5) * h.
    const Case cases[] = {
        {0.0f, 0.0f, 1.0f, 0.5f},   {3.0f, 1.0f, 1.0f, 0.75f}, {3.0f, 1.0f, 0.0f, 0.5f},
        {3.0f, 1.0f, 0.5f, 0.625f}, {0.0f, 2.0f, 1.0f, 0.0f},
    };
    for (const Case& c : cases)
    {
        AvatarMemory memory;
        UpdateFootPivot(memory, left, right, c.leftSpeed, c.rightSpeed, c.horizontal);
        EXPECT_FLOAT_EQ(memory.m_PivotWeight, c.weight);
        EXPECT_FLOAT_EQ(memory.m_Pivot.x, -1.0f + 2.0f * c.weight);
        EXPECT_FLOAT_EQ(memory.m_Pivot.y, 4.0f * c.weight);
        EXPECT_FLOAT_EQ(memory.m_Pivot.z, 2.0f - 2.0f * c.weight);
    }
}

// Three nodes: node 0 and 1 have their positions bound (slots 0 and 1),
// node 1 its rotation too (slot 0); node 2 is unbound.
TEST(AvatarSteps, AWholePoseMovesThroughItsBoundSlotsAndUnboundPartsComeFromTheDefaults)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = arena.Construct<Skeleton>();
    BlobArray::Allocate(&arena, skeleton->m_NodeCount, skeleton->m_Node, 3);
    SkeletonPose& defaults = *CreateSkeletonPose(*skeleton, arena);
    SkeletonPose& out = *CreateSkeletonPose(*skeleton, arena);
    for (uint32_t n = 0; n < 3; ++n)
    {
        defaults.m_X[n] = math::xform();
        defaults.m_X[n].t = math::float3(float(n), 10.0f, 0.0f);
    }
    aptest::BindingSetFake fake(0, 2, 1);
    ValueArray& values = *CreateValueArray(*fake.valueConstant, arena);
    values.m_PositionValues[0] = math::float3(7, 0, 0);
    values.m_PositionValues[1] = math::float3(8, 0, 0);
    values.m_QuaternionValues[0] = math::float4(0, 1, 0, 0);
    NodeSlotBinding bindings[3];
    bindings[0].m_Position = 0;
    bindings[1].m_Position = 1;
    bindings[1].m_Quaternion = 0;
    const math::float3 untouched(-5, -5, -5);

    struct Case
    {
        bool skipRoot;
        std::vector<int32_t> excluded;
        float x0, x1;
    };
    const Case cases[] = {
        {false, {}, 7.0f, 8.0f},
        {true, {}, -5.0f, 8.0f},
        {false, {-1, 4, -1}, 7.0f, -5.0f},
    };
    for (const Case& c : cases)
    {
        for (uint32_t n = 0; n < 3; ++n)
            out.m_X[n].t = untouched;
        SkeletonPoseFromValues(3, defaults, values, bindings, out, c.excluded.empty() ? nullptr : c.excluded.data(),
                               c.skipRoot);
        EXPECT_EQ(out.m_X[0].t.x, c.x0) << c.skipRoot;
        EXPECT_EQ(out.m_X[1].t.x, c.x1) << c.skipRoot;
        EXPECT_EQ(out.m_X[2].t, defaults.m_X[2].t);
    }
    EXPECT_EQ(out.m_X[0].q, defaults.m_X[0].q);

    // Back: every bound part of every node goes to its slot.
    out.m_X[0].t = math::float3(1, 2, 3);
    out.m_X[1].t = math::float3(4, 5, 6);
    out.m_X[1].q = math::float4(1, 0, 0, 0);
    ValuesFromSkeletonPose(3, out, bindings, values);
    EXPECT_EQ(values.m_PositionValues[0], math::float3(1, 2, 3));
    EXPECT_EQ(values.m_PositionValues[1], math::float3(4, 5, 6));
    EXPECT_EQ(values.m_QuaternionValues[0], math::float4(1, 0, 0, 0));
}

// --- the human steps ---------------------------------------------------------

namespace
{
math::float4 AboutY(float angle)
{
    return math::float4(0.0f, std::sin(0.5f * angle), 0.0f, std::cos(0.5f * angle));
}

void ExpectNear3(const math::float3& v, float x, float y, float z, float tolerance = 1e-5f)
{
    EXPECT_NEAR(v.x, x, tolerance);
    EXPECT_NEAR(v.y, y, tolerance);
    EXPECT_NEAR(v.z, z, tolerance);
}

// An avatar whose skeleton is the T-pose human's own (so the human root is
// avatar node 0), and a workspace over the human's poses.
struct HumanAvatar
{
    humantest::TPoseHuman body;
    AvatarConstant* avatar = nullptr;
    AvatarWorkspace workspace;

    explicit HumanAvatar(float feetSpacing = 0.0f) : body({}, 1.2f)
    {
        body.human->m_FeetSpacing = feetSpacing;
        avatar = CreateAvatarConstant(body.skeleton, body.defaults, body.defaults, body.human, nullptr, nullptr, -1,
                                      math::xform(), body.arena);
        workspace.m_BodySkeletonPose = body.local;
        workspace.m_BodySkeletonPoseGlobal = body.global;
        workspace.m_BodySkeletonPoseTwist = body.work[0];
    }
};

template<class T>
bool SameBytes(const T& a, const T& b)
{
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}
} // namespace

TEST(AvatarSteps, AnAvatarWithoutAHumanSkeletonIsLeftAsItIs)
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = skeletontest::MakeSkeleton(arena, {-1, 0});
    SkeletonPose* defaults = CreateSkeletonPose(*skeleton, arena);
    Human* empty = arena.Construct<Human>();
    for (Human* human : {static_cast<Human*>(nullptr), empty})
    {
        AvatarConstant& avatar =
            *CreateAvatarConstant(skeleton, defaults, defaults, human, nullptr, nullptr, -1, math::xform(), arena);
        SkeletonPose& avatarPose = *CreateSkeletonPose(*skeleton, arena);
        SkeletonPose& avatarGlobal = *CreateSkeletonPose(*skeleton, arena);
        avatarPose.m_X[1].t = math::float3(4, 5, 6);
        const math::xform kept = avatarPose.m_X[1];
        AvatarMemory memory;
        memory.m_FirstEval = false;
        memory.m_Pivot = math::float3(1, 2, 3);
        HumanPose pose, goals;
        pose.m_GoalArray[0].m_WeightT = 0.7f;
        pose.m_GoalArray[1].m_X.t = math::float3(1, 0, 0);
        MotionOutput motion;
        motion.m_Velocity.m_DeltaTime = 0.1f;
        motion.m_Velocity.m_Linear = math::float4(0, 0, 3, 0);
        motion.m_HorizontalWeight = 1.0f;
        AvatarWorkspace workspace;
        workspace.m_BodyX.t = math::float3(9, 9, 9);
        const AvatarMemory memoryBefore = memory;
        const HumanPose poseBefore = pose, goalsBefore = goals;
        const MotionOutput motionBefore = motion;
        AvatarStepSettings settings;
        settings.m_DeltaTime = 0.1f;
        settings.m_FootGoals = settings.m_StabilizeFeet = true;

        ApplyHumanPoseToSkeleton(avatar, memory, pose, workspace, true);
        ApplyHumanSkeletonToAvatar(avatar, workspace, math::xform(), avatarPose, avatarGlobal);
        HumanSkeletonToAvatarPose(avatar, avatarPose, avatarGlobal, math::xform(), avatarPose, avatarGlobal);
        ComputeFootGoals(avatar, settings, pose, goals, memory, workspace, motion, true);
        StabilizeFootGoal(true, avatar, settings, memory, motion, goals, pose);
        UpdateAvatarBody(avatar, settings, memory, motion, pose, workspace);

        EXPECT_TRUE(SameBytes(memory, memoryBefore));
        EXPECT_TRUE(SameBytes(pose, poseBefore));
        EXPECT_TRUE(SameBytes(goals, goalsBefore));
        EXPECT_TRUE(SameBytes(motion, motionBefore));
        EXPECT_EQ(workspace.m_BodyX.t, math::float3(9, 9, 9));
        EXPECT_EQ(avatarPose.m_X[1], kept);
    }
}

// A still avatar whose left foot was at (1, 0, 2) and whose goal now stands
// `move` further along x: a foot moves at most its allowance (foot speed
// plus avatar speed; 0 at or below 0.1, doubled above 1) times the step.
TEST(AvatarSteps, AStabilisedFootMovesNoFurtherThanItsAllowance)
{
    HumanAvatar h;
    struct Case
    {
        float footSpeed, avatarSpeed, move, dt;
        bool stabilize, firstEval;
        float moved;
    };
    const Case cases[] = {
        // Allowance 0: the foot stays.
        {0.05f, 0.0f, 0.05f, 0.1f, true, false, 0.0f},
        {0.1f, 0.0f, 0.3f, 0.1f, true, false, 0.0f},
        // 0.5 units per second over 0.1 s.
        {0.5f, 0.0f, 0.1f, 0.1f, true, false, 0.05f},
        // The avatar's own speed counts: 0.05 + 0.5.
        {0.05f, 0.5f, 0.1f, 0.1f, true, false, 0.055f},
        // Above 1 the allowance doubles: 1.5 -> 3.
        {1.5f, 0.0f, 0.5f, 0.1f, true, false, 0.3f},
        {1.5f, 0.0f, 0.2f, 0.1f, true, false, 0.2f},
        // Not held: stabilisation off, the first evaluation, a paused step.
        {0.05f, 0.0f, 0.2f, 0.1f, false, false, 0.2f},
        {0.05f, 0.0f, 0.2f, 0.1f, true, true, 0.2f},
        {0.05f, 0.0f, 0.2f, 0.0f, true, false, 0.2f},
    };
    for (const Case& c : cases)
    {
        AvatarMemory memory;
        memory.m_FirstEval = c.firstEval;
        memory.m_LeftFootX.t = math::float3(1, 0, 2);
        MotionOutput motion;
        motion.m_Velocity.m_DeltaTime = c.dt;
        motion.m_Velocity.m_Linear = math::float4(0, 0, c.avatarSpeed, 0);
        motion.m_LeftFootSpeedT = c.footSpeed;
        HumanPose goals, pose;
        goals.m_GoalArray[kLeftFootGoal].m_X.t = math::float3(1 + c.move, 0, 2);
        AvatarStepSettings settings;
        settings.m_DeltaTime = c.dt;
        settings.m_StabilizeFeet = c.stabilize;
        StabilizeFootGoal(true, *h.avatar, settings, memory, motion, goals, pose);
        const HumanGoal& goal = goals.m_GoalArray[kLeftFootGoal];
        ExpectNear3(goal.m_X.t, 1 + c.moved, 0, 2);
        EXPECT_EQ(goal.m_WeightT, 1.0f);
        EXPECT_EQ(goal.m_WeightR, 1.0f);
        EXPECT_EQ(goals.m_GoalArray[kRightFootGoal].m_WeightT, 0.0f);
        // A held foot is copied into the pose.
        const bool held = c.stabilize && !c.firstEval && c.dt != 0.0f;
        EXPECT_EQ(pose.m_GoalArray[kLeftFootGoal].m_X.t == goal.m_X.t, held) << c.footSpeed << " " << c.move;
    }
}

// The right foot turned about y over 0.1 s against its turn allowance (foot
// turn plus the avatar's turn; 0 at or below 10 degrees per second):
// 0.5 rad/s keeps 0.05 rad of a 0.2 rad turn, a turn within it is kept, a
// foot turning 0.1 rad/s alone cannot turn, and with the avatar turning 0.4
// rad/s it may turn 0.05 rad.
TEST(AvatarSteps, AStabilisedFootTurnsNoFurtherThanItsAllowance)
{
    HumanAvatar h;
    struct Case
    {
        float footTurn, avatarTurn, turn, kept;
    };
    const Case cases[] = {
        {0.5f, 0.0f, 0.2f, 0.05f},
        {0.5f, 0.0f, 0.04f, 0.04f},
        {0.1f, 0.0f, 0.2f, 0.0f},
        {0.1f, 0.4f, 0.2f, 0.05f},
    };
    for (const Case& c : cases)
    {
        AvatarMemory memory;
        memory.m_FirstEval = false;
        memory.m_RightFootX.q = AboutY(0.3f);
        MotionOutput motion;
        motion.m_Velocity.m_DeltaTime = 0.1f;
        motion.m_Velocity.m_Angular = math::float4(0, c.avatarTurn, 0, 0);
        motion.m_RightFootSpeedT = 2.0f;
        motion.m_RightFootSpeedQ = c.footTurn;
        HumanPose goals, pose;
        goals.m_GoalArray[kRightFootGoal].m_X.q = AboutY(0.3f + c.turn);
        AvatarStepSettings settings;
        settings.m_DeltaTime = 0.1f;
        settings.m_StabilizeFeet = true;
        StabilizeFootGoal(false, *h.avatar, settings, memory, motion, goals, pose);
        skeletontest::ExpectSameRotation(goals.m_GoalArray[kRightFootGoal].m_X.q,
                                         skeletontest::AxisAngle(0, 1, 0, 0.3f + c.kept), 1e-6);
    }
}

// Feet spacing 0.1 on a human of scale 1.2: the left foot moves 0.12 along
// its own x axis, the right one -0.12; a quarter turn about y takes x to -z.
TEST(AvatarSteps, TheFeetSpacingMovesEachFootAlongItsOwnSide)
{
    HumanAvatar h(0.1f);
    AvatarMemory memory;
    MotionOutput motion;
    HumanPose goals, pose;
    for (HumanGoal& goal : goals.m_GoalArray)
        goal.m_X.q = AboutY(0.5f * math::kPi);
    goals.m_GoalArray[kLeftFootGoal].m_X.t = math::float3(1, 0, 0);
    AvatarStepSettings settings;
    StabilizeFootGoal(true, *h.avatar, settings, memory, motion, goals, pose);
    StabilizeFootGoal(false, *h.avatar, settings, memory, motion, goals, pose);
    ExpectNear3(goals.m_GoalArray[kLeftFootGoal].m_X.t, 1, 0, -0.12f);
    ExpectNear3(goals.m_GoalArray[kRightFootGoal].m_X.t, 0, 0, 0.12f);
}

// The body update on a human of scale 1.2 whose avatar stands at (1, 0, 0)
// turned a quarter about y, stepping (0, 0, 1) (velocity 10 over 0.1 s).
// The feet (-0.1, 0, 1.2) and (0.1, 0, 1) seen after the step are
// (-0.1, 0, 0.2) and (0.1, 0, 0); the previous pivot (0.3, 5, 0.1) at
// weight 0.5 against their midpoint (0, 0, 0.1) drifts (0.3, 0, 0) in x and
// z, which joins the step times the pivot setting and horizontal weight.
// The body: (1, 0, 0) + turn((step) * 1.2); a quarter about y takes
// (x, y, z) to (z, y, -x).
TEST(AvatarSteps, TheBodyStepHoldsThePivotAndMovesTheBodyByTheScaledDelta)
{
    HumanAvatar h;
    struct Case
    {
        bool firstEval;
        float dt, horizontal, leftFootMove, rightFootMove;
        float drift, weight;
    };
    const Case cases[] = {
        // Both feet still: weight 0.5, the full drift.
        {false, 0.1f, 1.0f, 0.0f, 0.0f, 0.3f, 0.5f},
        // Left 3, right 1 units per second: w = 0.75.
        {false, 0.1f, 1.0f, 0.3f, 0.1f, 0.3f, 0.75f},
        // No horizontal weight: no drift, the pivot weight stays 0.5.
        {false, 0.1f, 0.0f, 0.3f, 0.1f, 0.0f, 0.5f},
        // The first evaluation takes no drift.
        {true, 0.1f, 1.0f, 0.0f, 0.0f, 0.0f, 0.5f},
    };
    for (const Case& c : cases)
    {
        AvatarMemory memory;
        memory.m_FirstEval = c.firstEval;
        memory.m_Pivot = math::float3(0.3f, 5.0f, 0.1f);
        memory.m_AvatarX.t = math::float3(1, 0, 0);
        memory.m_AvatarX.q = AboutY(0.5f * math::kPi);
        MotionOutput motion;
        motion.m_Velocity.m_DeltaTime = c.dt;
        motion.m_Velocity.m_Linear = math::float4(0, 0, 10, 0);
        motion.m_HorizontalWeight = c.horizontal;
        motion.m_LeftFootX.t = math::float3(0, 0, c.leftFootMove);
        motion.m_RightFootX.t = math::float3(c.rightFootMove, 0, 0);
        HumanPose pose;
        pose.m_GoalArray[kLeftFootGoal].m_X.t = math::float3(-0.1f, 0, 1.2f);
        pose.m_GoalArray[kRightFootGoal].m_X.t = math::float3(0.1f, 0, 1.0f);
        AvatarStepSettings settings;
        settings.m_DeltaTime = c.dt;
        settings.m_FeetPivotActive = 1.0f;
        UpdateAvatarBody(*h.avatar, settings, memory, motion, pose, h.workspace);

        EXPECT_NEAR(motion.m_Velocity.m_Linear.x, c.drift / c.dt, 1e-4f);
        EXPECT_NEAR(motion.m_Velocity.m_Linear.z, 10.0f, 1e-4f);
        EXPECT_FLOAT_EQ(memory.m_PivotWeight, c.weight);
        ExpectNear3(memory.m_Pivot, -0.1f + 0.2f * c.weight, 0, 0.2f - 0.2f * c.weight);
        ExpectNear3(h.workspace.m_BodyX.t, 1.0f + 1.2f, 0, -1.2f * c.drift);
        EXPECT_EQ(h.workspace.m_BodyX.q, memory.m_AvatarX.q);
    }

    // A paused step: nothing moves, both feet count as still.
    AvatarMemory memory;
    memory.m_FirstEval = false;
    MotionOutput motion;
    motion.m_LeftFootX.t = math::float3(0, 0, 1);
    motion.m_HorizontalWeight = 1.0f;
    HumanPose pose;
    pose.m_GoalArray[kRightFootGoal].m_X.t = math::float3(2, 0, 0);
    AvatarStepSettings settings;
    UpdateAvatarBody(*h.avatar, settings, memory, motion, pose, h.workspace);
    EXPECT_EQ(memory.m_PivotWeight, 0.5f);
    ExpectNear3(memory.m_Pivot, 1, 0, 0);
    EXPECT_EQ(motion.m_Velocity.m_Linear, math::float4());
}

// With no goal weighted above 0 and no hints, the hint and IK steps are
// skipped (the global pose is not written, the bones keep their rotations)
// and every weight still ends at 0; the memory keeps the feet goals. With
// hints, each goal's hint comes from the global pose; a weighted goal
// moves its limb and only its limb.
TEST(AvatarSteps, TheHumanPoseReachesTheSkeletonWithIKOnlyWhenAGoalAsks)
{
    using namespace HumanTrait;
    HumanAvatar h;
    const math::xform sentinel = []
    {
        math::xform x;
        x.t = math::float3(-7, -7, -7);
        return x;
    }();
    auto fresh = [&]
    {
        SkeletonPoseCopy(*h.body.defaults, *h.body.local);
        for (uint32_t n = 0; n < h.body.global->m_Count; ++n)
            h.body.global->m_X[n] = sentinel;
    };
    HumanPose pose;
    pose.m_RootX.t = math::float3(0, 1, 0);
    pose.m_GoalArray[kLeftFootGoal].m_X.t = math::float3(3, 0, 0);
    pose.m_GoalArray[kRightFootGoal].m_X.t = math::float3(4, 0, 0);
    pose.m_GoalArray[2].m_WeightT = -0.5f;
    pose.m_LookAtWeight = math::float4(-1, 0, 0, 0);

    fresh();
    AvatarMemory memory;
    HumanPose quiet = pose;
    ApplyHumanPoseToSkeleton(*h.avatar, memory, quiet, h.workspace, false);
    EXPECT_EQ(h.body.local->m_X[0], pose.m_RootX);
    for (uint32_t n = 1; n < h.body.local->m_Count; ++n)
        EXPECT_EQ(h.body.local->m_X[n], h.body.defaults->m_X[n]) << n;
    EXPECT_EQ(h.body.global->m_X[3], sentinel);
    EXPECT_EQ(quiet.m_GoalArray[2].m_WeightT, 0.0f);
    EXPECT_EQ(quiet.m_LookAtWeight, math::float4());
    EXPECT_EQ(memory.m_LeftFootX.t, math::float3(3, 0, 0));
    EXPECT_EQ(memory.m_RightFootX.t, math::float3(4, 0, 0));

    fresh();
    HumanPose hinted = pose;
    ApplyHumanPoseToSkeleton(*h.avatar, memory, hinted, h.workspace, true);
    for (int32_t g = 0; g < 4; ++g)
    {
        const math::float4 hint = GoalHintPosition(*h.body.human, *h.body.global, g);
        ExpectNear3(hinted.m_GoalArray[g].m_HintT, hint.x, hint.y, hint.z, 0.0f);
    }
    EXPECT_EQ(h.body.local->m_X[h.body.Node(kLeftLowerLeg)], h.body.defaults->m_X[h.body.Node(kLeftLowerLeg)]);

    // The left foot reaches for a point 0.2 in front of it and 0.2 up.
    fresh();
    h.body.Refresh();
    HumanPose reaching = pose;
    const math::float4 foot = h.body.Position(kLeftFoot);
    HumanGoal& goal = reaching.m_GoalArray[kLeftFootGoal];
    goal.m_X.t = math::float3(foot.x, foot.y + 0.2f + 1.0f, foot.z + 0.2f);
    goal.m_WeightT = 1.0f;
    ApplyHumanPoseToSkeleton(*h.avatar, memory, reaching, h.workspace, false);
    EXPECT_NE(h.body.local->m_X[h.body.Node(kLeftLowerLeg)].q, h.body.defaults->m_X[h.body.Node(kLeftLowerLeg)].q);
    EXPECT_EQ(h.body.local->m_X[h.body.Node(kRightLowerLeg)], h.body.defaults->m_X[h.body.Node(kRightLowerLeg)]);
    EXPECT_EQ(reaching.m_GoalArray[kLeftFootGoal].m_WeightT, 0.0f);
}

// The avatar pose from the human skeleton: node 0 takes the avatar
// transform, the hips keep the global transform the human skeleton gave
// them, the other human nodes' local transforms are copied. Once with the
// human root at avatar node 0, once below an extra avatar node.
TEST(AvatarSteps, TheAvatarPoseAgreesWithTheHumanSkeletonOnTheHips)
{
    for (bool extraRoot : {false, true})
    {
        humantest::TPoseHuman body({}, 1.0f);
        ChainedBlobAllocator& arena = body.arena;
        const uint32_t humanCount = body.skeleton->m_NodeCount;
        const uint32_t offset = extraRoot ? 1 : 0;
        std::vector<int32_t> parents(humanCount + offset);
        parents[0] = -1;
        for (uint32_t n = 0; n < humanCount; ++n)
            parents[n + offset] = n == 0 ? (extraRoot ? 0 : -1) : body.skeleton->m_Node[n].m_ParentId + int32_t(offset);
        Skeleton* skeleton = skeletontest::MakeSkeleton(arena, parents);
        // The same IDs as the human's nodes.
        for (uint32_t n = 0; n < humanCount; ++n)
            skeleton->m_ID[n + offset] = body.skeleton->m_ID[n];
        if (extraRoot)
            skeleton->m_ID[0] = 7;
        SkeletonPose* defaults = CreateSkeletonPose(*skeleton, arena);
        for (uint32_t n = 0; n < humanCount; ++n)
            defaults->m_X[n + offset] = body.defaults->m_X[n];
        defaults->m_X[offset].t = math::float3(0, 0.5f, 0.25f);
        AvatarConstant& avatar =
            *CreateAvatarConstant(skeleton, defaults, defaults, body.human, nullptr, nullptr, -1, math::xform(), arena);
        ASSERT_EQ(avatar.m_HumanSkeletonIndexArray[0], int32_t(offset));

        math::xform avatarX;
        avatarX.t = math::float3(2, 0, 1);
        avatarX.q = AboutY(0.4f);
        math::xform rootX;
        rootX.t = math::float3(0.5f, 1.0f, -0.5f);
        rootX.q = AboutY(-0.3f);
        SkeletonPoseCopy(*body.defaults, *body.local);
        body.local->m_X[0] = rootX;
        body.local->m_X[1].q = math::Normalize4(math::float4(0.1f, 0.2f, 0.0f, 1.0f));
        // What the human skeleton makes of the hips and the spine.
        const math::xform hipsGlobal = ComposeXform(rootX, body.local->m_X[1]);
        const math::xform spineLocal = body.local->m_X[2];

        SkeletonPose& avatarPose = *CreateSkeletonPose(*skeleton, arena);
        SkeletonPose& avatarGlobal = *CreateSkeletonPose(*skeleton, arena);
        HumanSkeletonToAvatarPose(avatar, *body.local, *body.global, avatarX, avatarPose, avatarGlobal);

        EXPECT_EQ(avatarPose.m_X[0], avatarX);
        math::xform above = avatarX;
        if (extraRoot)
        {
            const math::float3& t = defaults->m_X[1].t;
            ExpectNear3(avatarPose.m_X[1].t, t.x, t.y, t.z);
            above = ComposeXform(avatarX, defaults->m_X[1]);
        }
        const math::xform hips = ComposeXform(above, avatarPose.m_X[offset + 1]);
        ExpectNear3(hips.t, hipsGlobal.t.x, hipsGlobal.t.y, hipsGlobal.t.z);
        skeletontest::ExpectSameRotation(hips.q, skeletontest::FromFloat4(hipsGlobal.q), 1e-6);
        EXPECT_EQ(avatarPose.m_X[offset + 2], spineLocal);
    }
}

// A chain 0 <- 1 <- 2 <- 3 with a branch 4 under 1; the map sends node n to
// binding 4 - n (and default entry 4 - n). Node 3 with stop 1 moves nodes 2
// and 3 only; node -1 and the stop node itself move nothing.
TEST(AvatarSteps, AChainMovesFromBelowTheStopNodeDownToItsNode)
{
    ChainedBlobAllocator arena;
    Skeleton& skeleton = *skeletontest::MakeSkeleton(arena, {-1, 0, 1, 2, 1});
    SkeletonPose& defaults = *CreateSkeletonPose(skeleton, arena);
    SkeletonPose& out = *CreateSkeletonPose(skeleton, arena);
    aptest::BindingSetFake fake(0, 5, 0);
    ValueArray& values = *CreateValueArray(*fake.valueConstant, arena);
    NodeSlotBinding bindings[5];
    const int32_t map[5] = {4, 3, 2, 1, 0};
    for (int32_t b = 0; b < 5; ++b)
    {
        values.m_PositionValues[b] = math::float3(float(b), 0, 0);
        defaults.m_X[b].s = math::float3(float(b) + 1.0f, 1, 1);
        // Binding 2 (node 2) leaves its position to the defaults.
        bindings[b].m_Position = b == 2 ? -1 : b;
    }
    defaults.m_X[2].t = math::float3(0, 9, 0);
    struct Case
    {
        int32_t node, stop;
        std::vector<int32_t> moved;
    };
    const Case cases[] = {{3, 1, {2, 3}}, {3, -1, {0, 1, 2, 3}}, {4, 0, {1, 4}}, {-1, 0, {}}, {2, 2, {}}};
    for (const Case& c : cases)
    {
        const math::float3 untouched(-5, -5, -5);
        for (uint32_t n = 0; n < 5; ++n)
        {
            out.m_X[n] = math::xform();
            out.m_X[n].t = untouched;
        }
        SkeletonPoseFromValuesAlongChain(skeleton, defaults, values, bindings, 5, map, out, c.node, c.stop);
        for (int32_t n = 0; n < 5; ++n)
        {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), n) != c.moved.end();
            const int32_t b = map[n];
            const math::float3 expected = !moved ? untouched : b == 2 ? defaults.m_X[2].t : values.m_PositionValues[b];
            EXPECT_EQ(out.m_X[n].t, expected) << c.node << " " << c.stop << " node " << n;
            EXPECT_EQ(out.m_X[n].s.x, moved ? float(b) + 1.0f : 1.0f);
        }
        // Back into the slots: only the chain's bound nodes write.
        ValueArray& back = *CreateValueArray(*fake.valueConstant, arena);
        for (uint32_t n = 0; n < 5; ++n)
            out.m_X[n].t = math::float3(10.0f + float(n), 0, 0);
        ValuesFromSkeletonPoseAlongChain(skeleton, out, bindings, 5, map, back, c.node, c.stop);
        for (int32_t n = 0; n < 5; ++n)
        {
            const bool moved = std::find(c.moved.begin(), c.moved.end(), n) != c.moved.end();
            const int32_t b = map[n];
            EXPECT_EQ(back.m_PositionValues[b].x, moved && b != 2 ? 10.0f + float(n) : 0.0f) << n;
        }
    }
}

// The goals pose takes the evaluated pose (keep) or the default pose's
// muscles, its goals in skeleton space, every weight 0; with the foot-goal
// setting only the feet come back weighted 1.
TEST(AvatarSteps, FootGoalsComeFromTheKeptOrTheDefaultPoseWithOnlyTheFeetWeighted)
{
    HumanAvatar h;
    float leftX[2] = {};
    for (bool keep : {true, false})
        for (bool footGoals : {false, true})
        {
            HumanPose pose;
            pose.m_DoFArray[5] = 0.4f;
            pose.m_LookAtWeight = math::float4(1, 1, 1, 1);
            for (HumanGoal& goal : pose.m_GoalArray)
                goal.m_WeightT = goal.m_WeightR = goal.m_HintWeightT = 0.5f;
            pose.m_GoalArray[kLeftFootGoal].m_X.t = math::float3(0.1f, 0, 0.2f);
            AvatarMemory memory;
            memory.m_AvatarX.t = math::float3(3, 0, 0);
            MotionOutput motion;
            AvatarStepSettings settings;
            settings.m_FootGoals = footGoals;
            HumanPose goals;
            ComputeFootGoals(*h.avatar, settings, pose, goals, memory, h.workspace, motion, keep);
            EXPECT_EQ(goals.m_DoFArray[5], keep ? 0.4f : 0.0f);
            EXPECT_EQ(goals.m_LookAtWeight, math::float4());
            for (int32_t g = 0; g < 4; ++g)
            {
                const float expected = footGoals && g < 2 ? 1.0f : 0.0f;
                EXPECT_EQ(goals.m_GoalArray[g].m_WeightT, expected) << g;
                EXPECT_EQ(goals.m_GoalArray[g].m_WeightR, expected) << g;
                EXPECT_EQ(goals.m_GoalArray[g].m_HintWeightT, 0.0f) << g;
            }
            leftX[keep ? 1 : 0] = goals.m_GoalArray[kLeftFootGoal].m_X.t.x;
        }
    // In skeleton space: the kept goal's 0.1 counts in units of the human's
    // scale 1.2 on top of where the default pose's goal stands.
    EXPECT_NEAR(leftX[1] - leftX[0], 0.12f, 1e-5f);
}
