#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Core/HumanPose.h"
#include "Runtime/Animation/Core/HumanSetup.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"

using math::float3;
using math::float4;
using namespace HumanTrait;

namespace
{
// A human skeleton of node 0 (the hips' parent) and node b + 1 for body bone
// b, each with axes b, mapped unless listed as absent; the global pose is the
// T-pose table with the upper arms 0.5 apart (the hips are 0.2 apart).
struct SetupFixture
{
    ChainedBlobAllocator arena;
    Skeleton* skeleton = nullptr;
    SkeletonPose* global = nullptr;
    Human* human = nullptr;

    explicit SetupFixture(std::initializer_list<int32_t> absent = {}, float lift = 0.0f)
    {
        std::vector<int32_t> parents(kBodyBoneCount + 1), axes(kBodyBoneCount + 1);
        parents[0] = axes[0] = -1;
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            parents[b + 1] = GetParentBone(b) + 1;
            axes[b + 1] = b;
        }
        skeleton = skeletontest::MakeSkeleton(arena, parents, axes);
        global = CreateSkeletonPose(*skeleton, arena);
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            const float* p = humantest::TPosePositions()[b];
            float x = -p[0];
            if (b == kLeftUpperArm || b == kRightUpperArm)
                x = b == kLeftUpperArm ? -0.25f : 0.25f;
            global->m_X[b + 1].t = float3(x, p[1] + lift, p[2]);
        }
        SkeletonPose* own = CreateSkeletonPose(*skeleton, arena);
        human = HumanCreate(skeleton, own, 0, kBodyBoneCount, arena);
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
            human->m_HumanBoneIndex[b] = b + 1;
        for (int32_t b : absent)
        {
            human->m_HumanBoneIndex[b] = -1;
            skeleton->m_Node[b + 1].m_AxesId = -1;
        }
        FoldMissingBoneMasses(human->m_HumanBoneIndex, human->m_HumanBoneMass);
        HumanSetupFromPose(*human, *global);
        HumanSetupColliders(*human, *global);
    }
    const Axes& AxesOf(int32_t bone) const { return skeleton->m_AxesArray[bone]; }
    const HumanCollider& ColliderOf(int32_t bone) const { return human->m_ColliderArray[human->m_ColliderIndex[bone]]; }
    float Distance(int32_t a, int32_t b) const
    {
        return math::Length3(math::Load(global->m_X[a + 1].t) - math::Load(global->m_X[b + 1].t));
    }
};

void ExpectVector(const float3& v, float x, float y, float z)
{
    EXPECT_NEAR(v.x, x, 1e-5f);
    EXPECT_NEAR(v.y, y, 1e-5f);
    EXPECT_NEAR(v.z, z, 1e-5f);
}
} // namespace

TEST(HumanSetup, HumanCreateGivesTheDefaultsAndTheAskedArrays)
{
    ChainedBlobAllocator arena;
    Human* bare = HumanCreate(nullptr, nullptr, 0, 0, arena);
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(bare->m_Skeleton.Get(), nullptr);
    EXPECT_EQ(bare->m_Handles.Get(), nullptr);
    EXPECT_EQ(bare->m_ColliderArray.Get(), nullptr);
    EXPECT_EQ(bare->m_Scale, 1.0f);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
    {
        EXPECT_EQ(bare->m_HumanBoneIndex[b], -1);
        EXPECT_EQ(bare->m_ColliderIndex[b], -1);
    }
    EXPECT_FALSE(bare->m_HasLeftHand || bare->m_HasRightHand || bare->m_HasTDoF);

    Human* full = HumanCreate(nullptr, nullptr, 3, 5, arena);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->m_HandlesCount, 3u);
    EXPECT_EQ(full->m_ColliderCount, 5u);
    EXPECT_EQ(full->m_Handles[2].m_ID, 0xFFFFFFFFu);
    EXPECT_EQ(full->m_ColliderArray[4].m_Type, 1u);
}

// The scale is the height of the body's centre of mass: lifting the whole
// pose so that it stands at 0.9 gives 0.9, and the body rotation of the
// square T-pose is the identity.
TEST(HumanSetup, ScaleIsTheBodyHeightAndTheOwnPoseIsLocal)
{
    SetupFixture ground;
    SetupFixture lifted({}, 0.9f - ground.human->m_Scale);
    EXPECT_NEAR(lifted.human->m_Scale, 0.9f, 1e-5f);
    EXPECT_NEAR(lifted.human->m_RootX.t.y, 0.9f, 1e-5f);
    const float4 q = lifted.human->m_RootX.q;
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-3f);
    // The own pose is local: the left lower leg sits below its upper leg.
    const math::xform& knee = lifted.human->m_SkeletonPose->m_X[kLeftLowerLeg + 1];
    ExpectVector(knee.t, 0.0f, -0.45f, 0.01f);
}

// Axes lengths follow the references and factors: factor squared times the
// distance, the foot's height without a reference, the eyes' 0.1.
TEST(HumanSetup, AxesLengthsFollowTheReferenceTable)
{
    SetupFixture t;
    EXPECT_NEAR(t.AxesOf(kHips).m_Length, t.Distance(kHips, kSpine), 1e-5f);
    EXPECT_NEAR(t.AxesOf(kLeftUpperLeg).m_Length, t.Distance(kLeftUpperLeg, kLeftLowerLeg), 1e-5f);
    EXPECT_NEAR(t.AxesOf(kLeftFoot).m_Length, 0.08f, 1e-5f);
    EXPECT_NEAR(t.AxesOf(kLeftHand).m_Length, 0.25f * t.Distance(kLeftHand, kLeftLowerArm), 1e-5f);
    EXPECT_NEAR(t.AxesOf(kHead).m_Length, t.Distance(kHead, kNeck), 1e-5f);
    EXPECT_NEAR(t.AxesOf(kLeftToes).m_Length, 0.25f * t.Distance(kLeftToes, kLeftFoot), 1e-5f);
    EXPECT_NEAR(t.AxesOf(kJaw).m_Length, 0.1f, 1e-6f);
    // Limits in radians from the trait's degrees.
    const HumanBoneDefaults& d = *GetBodyBoneDefaults(kLeftUpperLeg);
    EXPECT_NEAR(t.AxesOf(kLeftUpperLeg).m_Limit.m_Min.z, d.Min.z * 0.017453292f, 1e-6f);

    SetupFixture noChest({kChest, kUpperChest});
    EXPECT_NEAR(noChest.AxesOf(kSpine).m_Length, noChest.Distance(kSpine, kNeck), 1e-5f);
    SetupFixture noNeck({kNeck});
    EXPECT_NEAR(noNeck.AxesOf(kHead).m_Length, 0.25f * noNeck.Distance(kHead, kChest), 1e-5f);
    SetupFixture bareSpine({kNeck, kChest, kUpperChest});
    EXPECT_NEAR(bareSpine.AxesOf(kHead).m_Length, 0.0625f * bareSpine.Distance(kHead, kSpine), 1e-5f);
}

// Hips 0.2 apart and upper arms 0.5 apart.
TEST(HumanSetup, CollidersTakeTheirShapesFromTheWidthsAndLengths)
{
    SetupFixture t;
    const HumanCollider& hips = t.ColliderOf(kHips);
    EXPECT_EQ(hips.m_Type, 1u);
    ExpectVector(hips.m_X.s, t.AxesOf(kHips).m_Length, 0.2f, 0.3f);
    ExpectVector(hips.m_X.t, 0.0f, 0.0f, 0.0f);
    ExpectVector(t.ColliderOf(kChest).m_X.s, t.AxesOf(kChest).m_Length, 0.3f, 0.5f);
    const HumanCollider& foot = t.ColliderOf(kLeftFoot);
    ExpectVector(foot.m_X.s, t.AxesOf(kLeftFoot).m_Length, 0.425f, 0.2f);
    ExpectVector(foot.m_X.t, t.AxesOf(kLeftFoot).m_Length / 2.0f, -0.10625f, 0.0f);
    EXPECT_EQ(foot.m_XMotionType, 2u);
    EXPECT_EQ(foot.m_MinLimitX, -45.0f);
    EXPECT_EQ(foot.m_MaxLimitZ, 50.0f);
    // The head keeps half its axes length as position but takes the
    // shoulders' width as its length.
    const HumanCollider& head = t.ColliderOf(kHead);
    ExpectVector(head.m_X.t, t.AxesOf(kHead).m_Length / 2.0f, 0.06f, 0.0f);
    ExpectVector(head.m_X.s, 0.3f, 0.225f, 0.2f);
    // The lower arms' limits differ in sign.
    EXPECT_EQ(t.ColliderOf(kLeftLowerArm).m_MinLimitX, -130.0f);
    EXPECT_EQ(t.ColliderOf(kRightLowerArm).m_MaxLimitX, 130.0f);
    EXPECT_EQ(t.ColliderOf(kLeftLowerArm).m_YMotionType, 1u);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
        EXPECT_EQ(t.human->m_ColliderIndex[b], b);
}

TEST(HumanSetup, CollidersAreNumberedByPresentBones)
{
    SetupFixture t({kUpperChest});
    EXPECT_EQ(t.human->m_ColliderIndex[kUpperChest], -1);
    EXPECT_EQ(t.human->m_ColliderIndex[kNeck], 9);
    EXPECT_EQ(t.human->m_ColliderIndex[kJaw], 23);
    EXPECT_EQ(t.ColliderOf(kNeck).m_Type, 2u);
}
