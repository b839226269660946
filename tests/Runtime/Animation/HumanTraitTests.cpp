/*
 * Checks the human bone and muscle tables by comparing lookups with fixed expected values, and
 * runs the routines for missing-bone masses, finger axes and colliders on small hand-built data.
 * Two bone numberings are in play: the internal one, where UpperChest is 9, and the script one,
 * where it is 54. The three helpers convert between them, so that most lookup cases can be written
 * in script numbers. The name lists are the one part that needs Initialize first, so only their
 * test uses the fixture; the others run on the plain tables.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Core/BlobArray.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/MuscleSpace.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"

namespace
{
// ScriptToBone gives -1 for a number outside 0 to 54, and MuscleFromBone has to turn that -1 into
// another -1, so bad input passes through both calls without a check here.
int32_t ScriptMuscle(int32_t scriptBone, int32_t axis)
{
    return HumanTrait::MuscleFromBone(HumanTrait::ScriptToBone(scriptBone), axis);
}

// The inverse direction: a muscle outside 0 to 94 becomes bone -1 and then script bone -1.
int32_t ScriptBoneOfMuscle(int32_t muscle)
{
    return HumanTrait::BoneToScript(HumanTrait::BoneFromMuscle(muscle));
}

// Converts in, takes the parent and converts back. The root has no parent, so its -1 must survive
// the last conversion.
int32_t ScriptParent(int32_t scriptBone)
{
    return HumanTrait::BoneToScript(HumanTrait::GetParentBone(HumanTrait::ScriptToBone(scriptBone)));
}

// The name lists are shared by the whole process. Building them before the test and dropping them
// after it keeps one test's lists from reaching the next.
class HumanTraitTables : public ::testing::Test
{
protected:
    void SetUp() override { HumanTrait::Initialize(); }
    void TearDown() override { HumanTrait::Cleanup(); }
};
} // namespace

// Script numbering puts UpperChest last; every lookup maps in and out.
TEST(HumanTrait, LookupsThroughTheScriptNumbering)
{
    struct Case
    {
        int32_t scriptBone, axis, muscle;
    };
    // Bone 54 (UpperChest) has muscle 8 on axis 0, while bone 9 (Neck) has muscle 9 on axis 2.
    // Bone 0 has no muscle on axis 0. Axes -1 and 3 and bones -1 and 55 lie just outside the
    // ranges and must give -1.
    for (const Case& c : {Case{54, 0, 8}, Case{9, 2, 9}, Case{0, 0, -1}, Case{3, 1, -1}, Case{24, 2, 55},
                          Case{24, 1, 56}, Case{25, 2, 57}, Case{53, 2, 94}, Case{39, 1, 76}, Case{1, 3, -1},
                          Case{1, -1, -1}, Case{24, 3, -1}, Case{55, 0, -1}, Case{-1, 0, -1}})
        EXPECT_EQ(ScriptMuscle(c.scriptBone, c.axis), c.muscle) << c.scriptBone << " axis " << c.axis;
    struct Back
    {
        int32_t muscle, scriptBone;
    };
    for (const Back& b : {Back{6, 54}, Back{55, 24}, Back{57, 25}, Back{58, 26}, Back{75, 39}, Back{94, 53},
                          Back{21, 1}, Back{95, -1}, Back{-1, -1}})
        EXPECT_EQ(ScriptBoneOfMuscle(b.muscle), b.scriptBone) << b.muscle;
    // Every muscle's bone has that muscle on one of its axes.
    for (int32_t m = 0; m < HumanTrait::kMuscleCount; ++m)
    {
        const int32_t bone = HumanTrait::BoneFromMuscle(m);
        // The sum must be exactly 1: 0 would mean that the two tables disagree, 2 that two axes of
        // one bone share a muscle.
        int32_t found = 0;
        for (int32_t axis = 0; axis < 3; ++axis)
            found += HumanTrait::MuscleFromBone(bone, axis) == m ? 1 : 0;
        EXPECT_EQ(found, 1) << m;
    }

    EXPECT_EQ(ScriptParent(9), 54);
    EXPECT_EQ(ScriptParent(54), 8);
    EXPECT_EQ(ScriptParent(0), -1);
    EXPECT_EQ(ScriptParent(24), HumanTrait::BoneToScript(HumanTrait::kLeftHand));
    // This line and the next use internal numbers directly: the fingers start at 25 on the left
    // and at 40 on the right, so 40 hangs on the right hand.
    EXPECT_EQ(HumanTrait::GetParentBone(27), 26);
    EXPECT_EQ(HumanTrait::GetParentBone(40), HumanTrait::kRightHand);
    EXPECT_EQ(ScriptParent(55), -1);
    for (int32_t s = 0; s < HumanTrait::kBoneCount; ++s)
        EXPECT_EQ(HumanTrait::BoneToScript(HumanTrait::ScriptToBone(s)), s);
    EXPECT_EQ(HumanTrait::ScriptToBone(-1), -1);
    EXPECT_EQ(HumanTrait::BoneToScript(55), -1);
}

TEST(HumanTrait, RequiredBonesLimitsMassesAndTranslationBones)
{
    std::vector<int32_t> required;
    // Runs one past both ends on purpose; if -1 or kBoneCount counted as required, it would show
    // up in the list.
    for (int32_t b = -1; b <= HumanTrait::kBoneCount; ++b)
        if (HumanTrait::RequiredBone(b))
            required.push_back(b);
    EXPECT_EQ(required, (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 11, 14, 15, 16, 17, 18, 19}));
    EXPECT_EQ(HumanTrait::GetRequiredBoneCount(), 15);

    struct Limits
    {
        int32_t muscle;
        float min, max;
    };
    // Limits are in degrees. Muscles -1 and 95 lie outside the table and give 0 for both ends.
    for (const Limits& l : {Limits{21, -90, 50}, Limits{55, -20, 20}, Limits{56, -25, 25}, Limits{95, 0, 0},
                            Limits{-1, 0, 0}, Limits{63, -50, 50}, Limits{65, -45, 45}, Limits{58, -40, 35},
                            Limits{64, -7.5f, 7.5f}, Limits{37, -15, 30}, Limits{19, -10, 10}})
    {
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMin(l.muscle), l.min) << l.muscle;
        EXPECT_EQ(HumanTrait::GetMuscleDefaultMax(l.muscle), l.max) << l.muscle;
    }

    float total = 0.0f;
    for (int32_t b = 0; b < HumanTrait::kBodyBoneCount; ++b)
        total += HumanTrait::GetBoneDefaultMass(b);
    EXPECT_FLOAT_EQ(total, 82.5f);
    // These lookups take a position in the short list of translation bones, not a bone number;
    // position 8 is past its end and gives -1.
    EXPECT_EQ(HumanTrait::GetTDoFBone(2), HumanTrait::kUpperChest);
    EXPECT_EQ(HumanTrait::GetTDoFParentBone(7), HumanTrait::kUpperChest);
    EXPECT_EQ(HumanTrait::GetTDoFBone(8), -1);
    EXPECT_EQ(HumanTrait::GetFingerBoneDefaults(3)->PreQ, math::float4(0, 0.08f, 0.3f, 1));
    EXPECT_EQ(HumanTrait::GetFingerBoneDefaults(10)->Sgn, math::float4(-1, 1, -1, -1));
    EXPECT_EQ(HumanTrait::GetBodyBoneDefaults(HumanTrait::kHead)->RefAxis, 2);
    EXPECT_EQ(HumanTrait::GetBodyBoneDefaults(25), nullptr);
}

TEST_F(HumanTraitTables, NameListsFollowTheMuscleAndScriptOrders)
{
    const dynamic_array<CoreString>& muscles = HumanTrait::GetMuscleName();
    const dynamic_array<CoreString>& bones = HumanTrait::GetBoneName();
    ASSERT_EQ(muscles.size(), 95u);
    ASSERT_EQ(bones.size(), 55u);
    EXPECT_STREQ(muscles[0].c_str(), "Spine Front-Back");
    EXPECT_STREQ(muscles[55].c_str(), "Left Thumb 1 Stretched");
    EXPECT_STREQ(muscles[56].c_str(), "Left Thumb Spread");
    EXPECT_STREQ(muscles[94].c_str(), "Right Little 3 Stretched");
    EXPECT_STREQ(bones[9].c_str(), "Neck");
    EXPECT_STREQ(bones[24].c_str(), "Left Thumb Proximal");
    EXPECT_STREQ(bones[53].c_str(), "Right Little Distal");
    EXPECT_STREQ(bones[54].c_str(), "UpperChest");
    EXPECT_STREQ(HumanTrait::GetBoneNameOfBone(9).c_str(), "UpperChest");
    // The references taken above are not read after this. TearDown calls Cleanup again, so it has
    // to stand a second call on empty lists.
    HumanTrait::Cleanup();
    EXPECT_TRUE(HumanTrait::GetMuscleName().empty());
}

// Missing Neck, UpperChest and Chest (and shoulders) end on Spine; missing
// toes on the feet.
TEST(HumanTrait, MissingBoneMassesFoldOntoTheirReplacements)
{
    int32_t index[HumanTrait::kBodyBoneCount];
    float mass[HumanTrait::kBodyBoneCount];
    for (int32_t b = 0; b < HumanTrait::kBodyBoneCount; ++b)
    {
        index[b] = b;
        mass[b] = HumanTrait::GetBoneDefaultMass(b);
    }
    for (int32_t missing : {HumanTrait::kNeck, HumanTrait::kUpperChest, HumanTrait::kChest, HumanTrait::kLeftShoulder,
                            HumanTrait::kLeftToes})
        index[missing] = -1;
    HumanTrait::FoldMissingBoneMasses(index, mass);
    // The left shoulder's 0.5 passes through UpperChest and Chest, both missing too, before it
    // rests on Spine, which ends at 28.
    EXPECT_FLOAT_EQ(mass[HumanTrait::kSpine], 2.5f + 12.0f + 12.0f + 1.0f + 0.5f);
    EXPECT_EQ(mass[HumanTrait::kNeck], 0.0f);
    EXPECT_EQ(mass[HumanTrait::kChest], 0.0f);
    EXPECT_EQ(mass[HumanTrait::kUpperChest], 0.0f);
    // A present right shoulder keeps its mass; the missing UpperChest took
    // none of it.
    EXPECT_EQ(mass[HumanTrait::kRightShoulder], 0.5f);
    EXPECT_FLOAT_EQ(mass[HumanTrait::kLeftFoot], 1.0f);
    EXPECT_FLOAT_EQ(mass[HumanTrait::kRightFoot], 0.8f);
}

// Each mapped phalanx builds its axes towards the next one, the last away
// from the previous one at -0.75.
TEST(HumanTrait, FingerAxesPointAlongTheFinger)
{
    ChainedBlobAllocator arena;
    // Nodes: 0 hand, 1-3 index proximal, intermediate, distal, each with axes.
    Skeleton* skeleton = skeletontest::MakeSkeleton(arena, {-1, 0, 1, 2}, {-1, 0, 1, 2});
    SkeletonPose* reference = CreateSkeletonPose(*skeleton, arena);
    // Positions share one space and are not relative to the parent: node 2 at 1.5 is 0.5 away from
    // node 1, and that is the length expected below.
    reference->m_X[1].t = math::float3(1.0f, 0.0f, 0.0f);
    reference->m_X[2].t = math::float3(1.5f, 0.0f, 0.0f);
    reference->m_X[3].t = math::float3(1.9f, 0.0f, 0.0f);
    int32_t hand[HumanTrait::kFingerBoneCount];
    for (int32_t& node : hand)
        node = -1;
    // Slots come in threes per finger, thumb first, so 3 to 5 are the index finger. The other
    // slots stay -1, meaning not mapped, and must be skipped.
    hand[3] = 1;
    hand[4] = 2;
    hand[5] = 3;
    HumanTrait::SetupFingerAxes(*skeleton, *reference, hand, true);
    EXPECT_NEAR(skeleton->m_AxesArray[0].m_Length, 0.5f, 1e-6f);
    EXPECT_NEAR(skeleton->m_AxesArray[1].m_Length, 0.4f, 1e-6f);
    // The last phalanx has no next one to measure, so its length derives from the previous 0.4:
    // 0.4 * 0.75 * 0.75 = 0.225.
    EXPECT_NEAR(skeleton->m_AxesArray[2].m_Length, 0.4f * 0.75f * 0.75f, 1e-6f);
    EXPECT_EQ(skeleton->m_AxesArray[0].m_Type, 1u);
    // The table's 50 degrees are stored in the axes as radians, about 0.873.
    EXPECT_NEAR(skeleton->m_AxesArray[0].m_Limit.m_Max.z, 50.0f * 0.017453292f, 1e-6f);
    EXPECT_EQ(skeleton->m_AxesArray[0].m_Sgn, math::float3(-1, -1, -1));
    // The other side mirrors the signs.
    HumanTrait::SetupFingerAxes(*skeleton, *reference, hand, false);
    EXPECT_EQ(skeleton->m_AxesArray[0].m_Sgn, math::float3(1, -1, 1));
}

TEST(HumanTrait, CollidersComeFromTheHumanDescription)
{
    ChainedBlobAllocator arena;
    AvatarConstant* avatar = AllocateAvatarConstant(arena);
    EXPECT_FALSE(HumanTrait::HasCollider(avatar, 0));
    Human* human = BlobArray::AllocateRecord(&arena, avatar->m_Human);
    // Collider index 0 is a valid one. Neck gets no index here and must report no collider even
    // once the skeleton exists.
    human->m_ColliderIndex[HumanTrait::kHead] = 0;
    // No human skeleton nodes yet: no colliders.
    EXPECT_FALSE(HumanTrait::HasCollider(avatar, HumanTrait::kHead));
    human->m_Skeleton.Set(skeletontest::MakeSkeleton(arena, {-1}));
    EXPECT_TRUE(HumanTrait::HasCollider(avatar, HumanTrait::kHead));
    EXPECT_FALSE(HumanTrait::HasCollider(avatar, HumanTrait::kNeck));
    // 25 is the first number past the body bones, so it must be turned away before it is used as
    // an index.
    EXPECT_FALSE(HumanTrait::HasCollider(avatar, 25));
    EXPECT_FALSE(HumanTrait::HasCollider(nullptr, 0));
}
