// The avatar evaluation's small steps: damping, the first-evaluation flag,
// the stabilised foot's allowances, the foot pivot, and the whole-pose moves
// between a skeleton pose and the animated values.

#include <gtest/gtest.h>

#include <vector>

#include "Runtime/Animation/Core/AvatarSteps.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/Core/SkeletonPoseValues.h"
#include "Runtime/Animation/Core/ValueArrayOps.h"
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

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
