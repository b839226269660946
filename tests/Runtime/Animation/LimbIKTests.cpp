#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "Runtime/Animation/Core/LimbIK.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

using math::float3;
using math::float4;
using skeletontest::AxisAngle;
using skeletontest::ExpectNear;
using skeletontest::ToFloat4;

namespace
{
// root 0, top 1 at the origin, middle 2 one unit along the top's x, end 3
// one unit along the middle's x; the middle joint (type 0 axes) bent by
// `bend` about z. Globals up to date.
struct Limb
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = nullptr;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    explicit Limb(float bend, float upper = 1.0f, float lower = 1.0f)
    {
        skeleton = skeletontest::MakeSkeleton(arena, {-1, 0, 1, 2}, {-1, -1, 0, -1});
        skeleton->m_AxesArray[0].m_Type = 0;
        local = CreateSkeletonPose(*skeleton, arena);
        global = CreateSkeletonPose(*skeleton, arena);
        local->m_X[2].t = float3(upper, 0.0f, 0.0f);
        local->m_X[3].t = float3(lower, 0.0f, 0.0f);
        local->m_X[2].q = ToFloat4(AxisAngle(0, 0, 1, bend));
        Refresh();
    }
    void Refresh() { SkeletonPoseComputeGlobal(*skeleton, *local, *global); }
    float4 Position(int node) const
    {
        const float3& t = global->m_X[node].t;
        return float4(t.x, t.y, t.z, 0.0f);
    }
    void Solve(const float4& goal, float weight)
    {
        SolveTwoBoneIK(*skeleton, 1, 2, 3, goal, weight, *local, *global);
        Refresh();
    }
};

float Distance(const float4& a, const float4& b)
{
    return math::Length3(a - b);
}

// The angle at B of the triangle A B C.
float BendAngle(const Limb& limb)
{
    const float4 ba = limb.Position(1) - limb.Position(2), bc = limb.Position(3) - limb.Position(2);
    return std::acos(std::clamp(math::Dot3(ba, bc) / (math::Length3(ba) * math::Length3(bc)), -1.0f, 1.0f));
}
} // namespace

TEST(LimbIK, TriangleAngleIsTheLawOfCosines)
{
    struct Case
    {
        float a, b, c;
    };
    const Case cases[] = {{3, 4, 5}, {1, 1, 1}, {1, 1, 2}, {1, 1, 0}, {2, 1, 2.5f}, {1, 2, 0.3f}, {1, 1, 3}};
    for (const Case& c : cases)
    {
        const double k =
            std::clamp((double(c.a) * c.a + double(c.b) * c.b - double(c.c) * c.c) / (2.0 * c.a * c.b), -1.0, 1.0);
        EXPECT_NEAR(TriangleAngle(c.a, c.b, c.c), std::acos(k), 2e-6) << c.a << " " << c.b << " " << c.c;
    }
    const float4 lanes = TriangleAngle(float4(3, 1, 1, 1), float4(4, 1, 1, 1), float4(5, 1, 2, 0));
    ExpectNear(lanes, float4(float(M_PI / 2), float(M_PI / 3), float(M_PI), 0.0f), 2e-6f);
}

TEST(LimbIK, ReachableGoalIsReachedWithFullWeight)
{
    for (float bend : {0.4f, 1.2f, 2.5f})
    {
        Limb limb(bend);
        const float4 goal(0.3f, 1.2f, -0.4f, 0.0f);
        limb.Solve(goal, 1.0f);
        EXPECT_LT(Distance(limb.Position(3), goal), 2e-4f) << bend;
        // Segment lengths are kept.
        EXPECT_NEAR(Distance(limb.Position(1), limb.Position(2)), 1.0f, 1e-5f);
        EXPECT_NEAR(Distance(limb.Position(2), limb.Position(3)), 1.0f, 1e-5f);
    }
}

// Out of reach the limb straightens and points at the goal; with a stretch
// of 0.1 and the goal at 1.1 times the length it grows by 10 % and reaches.
TEST(LimbIK, GoalBeyondReachStraightensOrStretchesTheLimb)
{
    Limb limb(0.9f);
    const float4 far(0.0f, 3.0f, 1.0f, 0.0f);
    limb.Solve(far, 1.0f);
    EXPECT_NEAR(BendAngle(limb), M_PI, 2e-3);
    const float4 aimed = limb.Position(3) * (1.0f / math::Length3(limb.Position(3)));
    ExpectNear(aimed, far * (1.0f / math::Length3(far)), 1e-4f);

    Limb stretched(0.9f);
    const float4 goal(0.0f, 2.2f, 0.0f, 0.0f);
    StretchLimb(*stretched.skeleton, 1, 2, 3, goal, 0.1f, *stretched.local, *stretched.global);
    EXPECT_NEAR(stretched.local->m_X[2].t.x, 1.1f, 1e-6f);
    EXPECT_NEAR(stretched.local->m_X[3].t.x, 1.1f, 1e-6f);
    stretched.Solve(goal, 1.0f);
    EXPECT_LT(Distance(stretched.Position(3), goal), 5e-3f);

    // Within (1 - stretch) of the length nothing grows; halfway into the
    // band x = 0.5 gives 1 + 0.1 * 0.25.
    Limb near(0.9f);
    StretchLimb(*near.skeleton, 1, 2, 3, float4(0.0f, 1.7f, 0.0f, 0.0f), 0.1f, *near.local, *near.global);
    EXPECT_EQ(near.local->m_X[2].t.x, 1.0f);
    StretchLimb(*near.skeleton, 1, 2, 3, float4(0.0f, 2.0f, 0.0f, 0.0f), 0.1f, *near.local, *near.global);
    EXPECT_NEAR(near.local->m_X[3].t.x, 1.025f, 1e-6f);

    // The humanoid solver's stretch of 0.05: a goal at 0.94 of the length
    // leaves the limb alone, one at 1.05 grows it by 1.05.
    for (float at : {0.94f, 1.05f})
    {
        Limb limb(0.9f);
        StretchLimb(*limb.skeleton, 1, 2, 3, float4(0.0f, 2.0f * at, 0.0f, 0.0f), 0.05f, *limb.local, *limb.global);
        EXPECT_NEAR(limb.local->m_X[2].t.x, at < 1.0f ? 1.0f : 1.05f, 1e-6f) << at;
        EXPECT_NEAR(limb.local->m_X[3].t.x, at < 1.0f ? 1.0f : 1.05f, 1e-6f) << at;
    }
}

TEST(LimbIK, StraightLimbHasNoBendAxisAndStaysStraight)
{
    Limb limb(0.0f);
    const float4 goal(0.0f, 1.5f, 0.0f, 0.0f);
    limb.Solve(goal, 1.0f);
    EXPECT_NEAR(BendAngle(limb), M_PI, 2e-3);
    ExpectNear(limb.Position(3), float4(0.0f, 2.0f, 0.0f, 0.0f), 1e-4f);
}

// Weight 0.5: the middle joint takes half its correction, the top joint
// (1 - 0.5)^4 of the way back; weight 0 restores both.
TEST(LimbIK, WeightsBlendTheMiddleLinearlyAndTheTopByTheFourthPower)
{
    EXPECT_NEAR(math::Exp2Approx(4.0f * math::Log2Approx(0.5f)), 0.0625f, 1e-6f);
    for (float v : {0.9f, 0.6f, 0.3f, 0.1f, 0.01f})
        EXPECT_NEAR(math::Exp2Approx(4.0f * math::Log2Approx(v)), std::pow(v, 4.0f), 0.01f * std::pow(v, 4.0f) + 1e-6f);
    EXPECT_EQ(math::Exp2Approx(std::max(-127.0f, 4.0f * math::Log2Approx(0.0f))), 0.0f);

    const float4 goal(0.3f, 1.2f, -0.4f, 0.0f);
    Limb full(1.2f);
    const float4 middleBefore = full.local->m_X[2].q;
    full.Solve(goal, 1.0f);
    Limb half(1.2f);
    half.Solve(goal, 0.5f);
    ExpectNear(half.local->m_X[2].q, math::Normalize4(middleBefore + (full.local->m_X[2].q - middleBefore) * 0.5f),
               1e-5f);

    Limb none(1.2f);
    const float4 topBefore = none.local->m_X[1].q;
    none.Solve(goal, 0.0f);
    ExpectNear(none.local->m_X[2].q, middleBefore, 1e-6f);
    ExpectNear(none.local->m_X[1].q, topBefore, 1e-6f);
}

// A goal where the end already is after the flattening leaves the bend and
// the aim alone.
TEST(LimbIK, GoalAtTheFlattenedEndChangesNothing)
{
    Limb limb(1.0f);
    const float4 end = limb.Position(3);
    const float4 middle = limb.local->m_X[2].q;
    limb.Solve(end, 1.0f);
    ExpectNear(limb.local->m_X[2].q, middle, 1e-5f);
    ExpectNear(limb.local->m_X[1].q, float4(0, 0, 0, 1), 1e-5f);
}

TEST(LimbIK, SegmentsShorterThanTheGuardAreLeftUnchanged)
{
    Limb limb(0.7f, 1e-7f, 1.0f);
    std::vector<math::xform> saved(limb.local->m_X.Get(), limb.local->m_X.Get() + 4);
    limb.Solve(float4(0.0f, 0.5f, 0.0f, 0.0f), 1.0f);
    StretchLimb(*limb.skeleton, 1, 2, 3, float4(0.0f, 9.0f, 0.0f, 0.0f), 0.1f, *limb.local, *limb.global);
    EXPECT_EQ(std::memcmp(saved.data(), limb.local->m_X.Get(), sizeof(math::xform) * 4), 0);
}

// The hint turns the bend plane unless it lies on the top-end line or the
// limb is bent by less than the threshold of its length; between one and
// two thresholds the turn fades in.
TEST(LimbIK, HintTurnsTheBendPlaneOutsideTheThreshold)
{
    const float4 hint(1.0f, 0.0f, 1.0f, 0.0f);
    Limb bent(1.5f);
    AdjustLimbHint(*bent.skeleton, 1, 2, 3, hint, 1.0f, *bent.local, *bent.global, 0.05f);
    bent.Refresh();
    // The middle joint now lies off the top-end line towards the hint's side.
    const float4 axis = math::Normalize3(bent.Position(3));
    const float4 middle = bent.Position(2);
    const float4 offset = middle - axis * math::Dot3(middle, axis);
    const float4 hintOffset = hint - axis * math::Dot3(hint, axis);
    EXPECT_NEAR(math::Dot3(math::Normalize3(offset), math::Normalize3(hintOffset)), 1.0f, 1e-4f);

    Limb onLine(1.5f);
    const float4 before = onLine.local->m_X[1].q;
    AdjustLimbHint(*onLine.skeleton, 1, 2, 3, onLine.Position(3) * 3.0f, 1.0f, *onLine.local, *onLine.global, 0.05f);
    EXPECT_EQ(onLine.local->m_X[1].q, before);

    // Bend 0.1 rad: the middle joint is ~0.05 off the line of a limb of
    // length 2, below 0.05 * 2 = 0.1.
    Limb slight(0.1f);
    AdjustLimbHint(*slight.skeleton, 1, 2, 3, hint, 1.0f, *slight.local, *slight.global, 0.05f);
    EXPECT_EQ(slight.local->m_X[1].q, before);

    // Bend 0.3 rad: offset sin(0.15) ~ 0.149, inside (L, 2L) = (0.1, 0.2):
    // the turn's vector part is scaled by 1 - (0.2 - 0.149) / 0.1.
    Limb fading(0.3f);
    Limb whole(0.3f);
    AdjustLimbHint(*fading.skeleton, 1, 2, 3, hint, 1.0f, *fading.local, *fading.global, 0.05f);
    AdjustLimbHint(*whole.skeleton, 1, 2, 3, hint, 1.0f, *whole.local, *whole.global, 0.001f);
    const float mb = std::sin(0.15f);
    const float fade = 1.0f - (0.2f - mb) / 0.1f;
    const float4 full = whole.local->m_X[1].q;
    // Same axis, smaller turn: the vector parts are in proportion to the
    // tangents of the half angles.
    const float fullHalf = std::atan2(math::Length3(full), full.w);
    const float4 part = fading.local->m_X[1].q;
    const float partHalf = std::atan2(math::Length3(part), part.w);
    EXPECT_NEAR(std::tan(partHalf) / std::tan(fullHalf), fade, 2e-3f);
}

TEST(LimbIK, AlignBoneAxisTurnsTheMainAxisAndKeepsTheTwist)
{
    Limb limb(0.0f);
    Axes& axes = limb.skeleton->m_AxesArray[0];
    axes.m_PostQ = ToFloat4(AxisAngle(0, 1, 0, 0.4));
    const skeletontest::Quat reference = AxisAngle(1, 2, -1, 0.8);
    const skeletontest::Quat start = AxisAngle(-2, 1, 0.5, 1.9);
    float4 rotation = ToFloat4(start);
    AlignBoneAxis(*limb.skeleton, ToFloat4(reference), rotation, 2);
    // X axis of (rotation * post) equals that of (reference * post).
    auto axisOf = [&](const skeletontest::Quat& q)
    {
        double x[3] = {1, 0, 0};
        skeletontest::Rotate(skeletontest::Mul(q, skeletontest::FromFloat4(axes.m_PostQ)), x);
        return float4(float(x[0]), float(x[1]), float(x[2]), 0.0f);
    };
    ExpectNear(axisOf(skeletontest::FromFloat4(rotation)), axisOf(reference), 1e-5f);
    // The turn applied in front is a pure swing: its axis is perpendicular
    // to the bone's main axis, so the twist about that axis is kept.
    const skeletontest::Quat turn = skeletontest::Mul(skeletontest::FromFloat4(rotation),
                                                      skeletontest::Quat{-start.x, -start.y, -start.z, start.w});
    const float4 main = axisOf(start);
    EXPECT_NEAR(turn.x * main.x + turn.y * main.y + turn.z * main.z, 0.0, 1e-5);

    // A node without axes is left alone.
    float4 untouched = ToFloat4(start);
    AlignBoneAxis(*limb.skeleton, ToFloat4(reference), untouched, 1);
    EXPECT_EQ(untouched, ToFloat4(start));
    SkeletonPose* reference2 = CreateSkeletonPose(*limb.skeleton, limb.arena);
    reference2->m_X[2].q = ToFloat4(reference);
    limb.local->m_X[2].q = ToFloat4(start);
    SkeletonPoseAlignBoneAxis(*limb.skeleton, *reference2, *limb.local, 2);
    ExpectNear(limb.local->m_X[2].q, rotation, 1e-6f);
}
