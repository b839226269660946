/*
 * Builds avatars from a small generated model and checks what comes out: the avatar constant, the
 * refusal messages, the pose handler and an Animator running on the result. The fixture keeps one
 * model, its bones and one human description as shared state. A test first calls BuildModel, which
 * fills all three, then edits the description or the transforms, and then calls Build or
 * BuildHuman with an avatar from NewAvatar. Edits to the description carry over from one build to
 * the next within a test until BuildModel or an assignment resets it. Expected numbers follow from
 * the model's layout, so a change to the model changes many of them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/AvatarConstantCheck.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/HumanPoseHandler.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "Runtime/Serialization/Store/ObjectMemorySerialization.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

using namespace HumanTrait;

namespace
{
// A T-pose model: "Model" at the origin with the 25 body bones below it in
// the trait's hierarchy, each named after its bone, identity rotations, the
// hips `lift` above the table's height; and the human description that maps
// every bone onto its namesake with the model's reference pose.
class AvatarBuilding : public skinnedtest::SkinnedMeshRendererTest
{
public:
    void TearDown() override
    {
        // The avatars are made outside the base fixture's own bookkeeping, so they are destroyed
        // here, before the base class takes down the scene.
        for (Avatar* avatar : m_Avatars)
            DestroyAndFreeObject(avatar);
        skinnedtest::SkinnedMeshRendererTest::TearDown();
    }
    // Produces a fresh avatar and records it for TearDown, which makes the fixture its owner. A
    // test must not destroy an avatar it got from here, or TearDown would free it a second time.
    Avatar& NewAvatar()
    {
        Avatar* avatar = static_cast<Avatar*>(
            Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Avatars.push_back(avatar);
        return *avatar;
    }
    // Flips the sign of the table's x and keeps y and z, so a table entry (0.1, 1, 0) becomes
    // (-0.1, 1, 0). The result is a position in model space, not relative to the parent.
    static Vector3f Global(int32_t bone)
    {
        const float* p = humantest::TPosePositions()[bone];
        return Vector3f(-p[0], p[1], p[2]);
    }
    // Makes a new hierarchy and a matching description on every call, and points m_Root and
    // m_Bones at the new one. Changes made to an earlier model or description therefore don't
    // reach the next build.
    Transform& BuildModel(float lift = 0.0f)
    {
        m_Root = &NewBone("Model", nullptr, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
        m_Bones.assign(kBodyBoneCount, nullptr);
        // Bones are made in index order and look up m_Bones[parent], so this relies on the trait
        // giving a parent a lower index than its children; otherwise the lookup would yield the
        // null set above.
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            const int32_t parent = GetParentBone(b);
            // With identity rotations a local position is just the difference of two global ones.
            // The lift is added to the hips alone, and the other bones inherit it through the
            // hierarchy: a lift of 0.35 raises the whole body by 0.35.
            const Vector3f local = parent == -1 ? Global(b) + Vector3f(0.0f, lift, 0.0f) : Global(b) - Global(parent);
            m_Bones[b] = &NewBone(GetBodyBoneName(b), parent == -1 ? m_Root : m_Bones[parent], local, 0.0f);
        }
        m_Description = HumanDescription();
        // The root is entered first, so bone b has its skeleton entry at index 1 + b. Tests that
        // edit m_Skeleton directly count on this offset.
        AddSkeletonBone(*m_Root, "");
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            HumanBone& bone = m_Description.m_Human.emplace_back();
            bone.m_BoneName = GetBodyBoneName(b);
            bone.m_HumanName = GetBodyBoneName(b);
            AddSkeletonBone(*m_Bones[b], NameOf(*m_Bones[b]->GetParent()));
        }
        return *m_Root;
    }
    // Appends a reference pose entry taken from the transform's current local position. Just the
    // names and the position are written; the remaining fields keep the defaults of SkeletonBone,
    // which fits a model without rotation.
    void AddSkeletonBone(Transform& transform, const char* parent)
    {
        SkeletonBone& bone = m_Description.m_Skeleton.emplace_back();
        bone.m_Name = NameOf(transform);
        bone.m_ParentName = parent;
        const Vector3f t = transform.GetLocalPosition();
        bone.m_Position = math::float3(t.x, t.y, t.z);
    }
    // Gives the change functions in the refusal table, which reach the fixture through a
    // reference, a way to add transforms to the model. The new transform is not entered in the
    // description.
    Transform& Bone(const char* name, Transform* parent, const Vector3f& position)
    {
        return NewBone(name, parent, position, 0.0f);
    }
    static const char* NameOf(Transform& transform) { return transform.GetGameObjectPtr()->GetName(); }
    // Finds the first mapping for a human bone, or null when there is none. The pointer leads into
    // m_Human, so adding or erasing a mapping can invalidate it.
    HumanBone* Mapping(const char* humanName)
    {
        for (HumanBone& bone : m_Description.m_Human)
            if (bone.m_HumanName == humanName)
                return &bone;
        return nullptr;
    }
    // Removes the mapping but leaves the skeleton entry, so the transform is still described, just
    // not as a human bone. It returns straight after the erase because the loop must not go on
    // over the shifted elements. An unknown name changes nothing.
    void Unmap(const char* humanName)
    {
        for (size_t i = 0; i < m_Description.m_Human.size(); ++i)
            if (m_Description.m_Human[i].m_HumanName == humanName)
            {
                m_Description.m_Human.erase(m_Description.m_Human.begin() + i);
                return;
            }
    }
    // Runs the builder on the fixture's description and copies its message out as a std::string.
    // The copy is made on success too, so text from an earlier failure doesn't linger in `error`.
    bool Build(Avatar& avatar, Transform& at, AvatarBuilder::AvatarType type, bool filter, std::string& error)
    {
        CoreString message;
        const bool built =
            AvatarBuilder::BuildAvatar(message, avatar, *at.GetGameObjectPtr(), m_Description, type, filter);
        error = message.c_str();
        return built;
    }
    // The usual human build: from the model root, with the filter on. BuildModel must have run
    // before, since m_Root is dereferenced.
    bool BuildHuman(Avatar& avatar, std::string& error)
    {
        return Build(avatar, *m_Root, AvatarBuilder::kHuman, true, error);
    }

    // Null until BuildModel runs; after that, the root of the latest model.
    Transform* m_Root = nullptr;
    // Indexed by the trait's body bone index. A test that destroys a transform leaves its entry
    // here dangling.
    std::vector<Transform*> m_Bones;
    // The input to every Build call. Tests edit it between BuildModel and the build.
    HumanDescription m_Description;
    // Owned by the fixture and destroyed in TearDown.
    std::vector<Avatar*> m_Avatars;
};

// Computes the hash the tests compare with the IDs in the constant. The caller chooses between a
// full path such as "Hips/Spine" and a bare name, since the constant stores both kinds.
uint32_t Crc(const char* text)
{
    return ComputeCRC32OfString(text);
}
} // namespace

TEST_F(AvatarBuilding, TPoseHumanMapsEveryBoneAndPassesTheConstantCheck)
{
    BuildModel();
    HumanBone* leg = Mapping("LeftUpperLeg");
    // The limits are given in degrees and flagged as modified; the checks near the end of this
    // test look for them in radians.
    leg->m_Limit.m_Modified = true;
    leg->m_Limit.m_Min = math::float3(-45.0f, -20.0f, -30.0f);
    leg->m_Limit.m_Max = math::float3(10.0f, 20.0f, 60.0f);
    m_Description.m_FeetSpacing = 0.25f;
    Avatar& avatar = NewAvatar();
    std::string error;
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    EXPECT_EQ(error, "");
    const AvatarConstant* constant = avatar.GetAsset();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(CheckAvatarConstant(*constant), nullptr);
    const auto& skeleton = *constant->m_AvatarSkeleton;
    // One node for the model root plus 25 for the bones.
    ASSERT_EQ(skeleton.m_NodeCount, 26u);
    EXPECT_EQ(skeleton.m_ID[0], 0u);
    // Paths start below the model root: the hips hash as "Hips", not "Model/Hips", and the root
    // itself has ID 0.
    EXPECT_EQ(skeleton.m_ID[1], Crc("Hips"));
    EXPECT_EQ(skeleton.m_ID[2], Crc("Hips/LeftUpperLeg"));
    // This array hashes the bare transform name, whereas m_ID at the same index hashes the whole
    // path.
    EXPECT_EQ(constant->m_SkeletonNameIDArray[2], Crc("LeftUpperLeg"));
    EXPECT_STREQ(avatar.FindNameFromHash(Crc("Hips/LeftUpperLeg")), "Hips/LeftUpperLeg");

    const Human& human = *constant->m_Human;
    const auto& body = *human.m_Skeleton;
    // Node 0 for the hips' parent (the model root), then the 25 bones.
    ASSERT_EQ(body.m_NodeCount, 26u);
    EXPECT_EQ(body.m_AxesCount, 25u);
    EXPECT_EQ(body.m_ID[0], 0u);
    EXPECT_EQ(human.m_ColliderCount, 25u);
    for (int32_t b = 0; b < kBodyBoneCount; ++b)
    {
        // A mapped bone must lie above node 0, because that node stands for the hips' parent and
        // is no human bone.
        const int32_t node = human.m_HumanBoneIndex[b];
        ASSERT_GT(node, 0) << GetBodyBoneName(b);
        // Ties the two skeletons together: m_HumanSkeletonIndexArray turns a human skeleton node
        // into an avatar skeleton node, and both must carry the same path hash.
        EXPECT_EQ(body.m_ID[node], skeleton.m_ID[constant->m_HumanSkeletonIndexArray[node]]);
        EXPECT_EQ(human.m_ColliderIndex[b], b);
    }
    // The description maps no finger bones, so neither hand is present and the hand record is
    // null.
    EXPECT_FALSE(human.m_HasLeftHand || human.m_HasRightHand);
    EXPECT_EQ(human.m_LeftHand.Get(), nullptr);
    EXPECT_EQ(human.m_FeetSpacing, 0.25f);
    // The asked limits in radians on the left upper leg's axes.
    const Axes& axes = body.m_AxesArray[body.m_Node[human.m_HumanBoneIndex[kLeftUpperLeg]].m_AxesId];
    // -45 degrees times pi / 180 is -0.785398, and the 60 degrees set as the z maximum come to
    // 1.047198.
    EXPECT_NEAR(axes.m_Limit.m_Min.x, -0.785398f, 1e-6f);
    EXPECT_NEAR(axes.m_Limit.m_Max.z, 1.047198f, 1e-6f);
    // The hips' axes point at the spine, 0.1 above.
    EXPECT_NEAR(body.m_AxesArray[body.m_Node[human.m_HumanBoneIndex[kHips]].m_AxesId].m_Length, 0.1f, 1e-5f);
    // The description names no root motion bone, which the constant records as -1.
    EXPECT_EQ(constant->m_RootMotionBoneIndex, -1);
}

// The scale is the height of the body's centre of mass: lifting the hips by
// d lifts it by d, and it lies between the knees and the chest.
TEST_F(AvatarBuilding, HumanScaleFollowsTheBodyHeight)
{
    std::string error;
    BuildModel();
    Avatar& low = NewAvatar();
    ASSERT_TRUE(BuildHuman(low, error)) << error;
    const float scale = low.GetAsset()->m_Human->m_Scale;
    EXPECT_GT(scale, 0.5f);
    EXPECT_LT(scale, 1.25f);

    // A second model with its own description; the first avatar and the scale read from it stay as
    // they were.
    BuildModel(0.35f);
    Avatar& high = NewAvatar();
    ASSERT_TRUE(BuildHuman(high, error)) << error;
    // The centre of mass rises with the hips, so a scale of 1.0 for the low model would become
    // 1.35 here.
    EXPECT_NEAR(high.GetAsset()->m_Human->m_Scale, scale + 0.35f, 1e-5f);
}

TEST_F(AvatarBuilding, GenericBuildsAndTheirRootMotion)
{
    BuildModel();
    std::string error;
    Avatar& plain = NewAvatar();
    // With the filter off, a generic build takes its nodes from the transforms, so an empty
    // description still yields all 26.
    m_Description = HumanDescription();
    ASSERT_TRUE(Build(plain, *m_Root, AvatarBuilder::kGeneric, false, error)) << error;
    const AvatarConstant& constant = *plain.GetAsset();
    EXPECT_EQ(constant.m_AvatarSkeleton->m_NodeCount, 26u);
    EXPECT_EQ(constant.m_AvatarSkeleton->m_ID[0], 0u);
    EXPECT_EQ(constant.m_Human.Get(), nullptr);
    EXPECT_EQ(constant.m_RootMotionBoneIndex, -1);
    EXPECT_EQ(constant.m_RootMotionSkeleton.Get(), nullptr);

    Avatar& rooted = NewAvatar();
    m_Description.m_RootMotionBoneName = "Model";
    // A quarter turn about Y. It should arrive unchanged in m_RootMotionBoneX, even though the
    // model's transforms have no rotation.
    m_Description.m_RootMotionBoneRotation = math::float4(0.0f, 0.7071068f, 0.0f, 0.7071068f);
    ASSERT_TRUE(Build(rooted, *m_Root, AvatarBuilder::kGeneric, false, error)) << error;
    // Naming the model root gives index 0 and a root motion skeleton of that single node.
    EXPECT_EQ(rooted.GetAsset()->m_RootMotionBoneIndex, 0);
    ASSERT_NE(rooted.GetAsset()->m_RootMotionSkeleton.Get(), nullptr);
    EXPECT_EQ(rooted.GetAsset()->m_RootMotionSkeleton->m_NodeCount, 1u);
    EXPECT_EQ(rooted.GetAsset()->m_RootMotionBoneX.q.y, 0.7071068f);

    Avatar& chained = NewAvatar();
    m_Description.m_RootMotionBoneName = "Spine";
    ASSERT_TRUE(Build(chained, *m_Root, AvatarBuilder::kGeneric, false, error)) << error;
    const auto& chain = *chained.GetAsset()->m_RootMotionSkeleton;
    // The root motion skeleton is the chain from the model root down to the named bone: Model,
    // Hips, Spine. Spine is therefore node 2 and its parent is node 1.
    ASSERT_EQ(chain.m_NodeCount, 3u);
    EXPECT_EQ(chain.m_ID[2], Crc("Hips/Spine"));
    EXPECT_EQ(chain.m_Node[2].m_ParentId, 1);
    EXPECT_EQ(CheckAvatarConstant(*chained.GetAsset()), nullptr);
}

// The description's first skeleton bone sets the root's reference pose
// whatever its name; a transform the filter keeps whose parent it drops
// gets parent -1.
TEST_F(AvatarBuilding, DescriptionPoseAndFilteredParents)
{
    BuildModel();
    // This name matches no transform in the model, yet the entry's position must still be used
    // because it comes first.
    m_Description.m_Skeleton[0].m_Name = "Elsewhere";
    m_Description.m_Skeleton[0].m_Position = math::float3(0.0f, 2.0f, 0.0f);
    m_Description.m_Human.clear();
    // The offset of 1 skips the root's entry. Without a skeleton entry the Spine transform is
    // dropped by the filter, while its child Chest stays.
    m_Description.m_Skeleton.erase(m_Description.m_Skeleton.begin() + 1 + kSpine);
    std::string error;
    Avatar& avatar = NewAvatar();
    ASSERT_TRUE(Build(avatar, *m_Root, AvatarBuilder::kGeneric, true, error)) << error;
    const AvatarConstant& constant = *avatar.GetAsset();
    // The root is filtered out ("Model" is not named), so Hips is node 0.
    EXPECT_EQ(constant.m_AvatarSkeleton->m_ID[0], Crc("Hips"));
    // The described height of 2 shows up at node 0 of the skeleton pose, while the default pose
    // keeps the Hips transform's own local height of 1. The different values tell the two sources
    // apart.
    EXPECT_EQ(constant.m_AvatarSkeletonPose->m_X[0].t.y, 2.0f);
    EXPECT_NEAR(constant.m_DefaultPose->m_X[0].t.y, 1.0f, 1e-6f);
    const auto& skeleton = *constant.m_AvatarSkeleton;
    // The path still runs through Spine although that node was dropped: IDs are hashed from the
    // scene hierarchy, not from the filtered one.
    const int32_t chest = SkeletonFindNode(skeleton, Crc("Hips/Spine/Chest"));
    ASSERT_NE(chest, -1);
    EXPECT_EQ(skeleton.m_Node[chest].m_ParentId, -1);
}

// Each refusal with its message; the avatar keeps what it had.
TEST_F(AvatarBuilding, RefusalsNameTheFirstFailedCheckAndLeaveTheAvatar)
{
    // One refused build: an edit to a valid setup, the kind of avatar to ask for, and the complete
    // message expected back.
    struct Case
    {
        const char* label;
        // Runs after a first build has succeeded, so the refusal can be put down to this edit
        // alone.
        std::function<void(AvatarBuilding&)> change;
        AvatarBuilder::AvatarType type;
        const char* message;
        // Starts the build at the Hips transform instead of the model root.
        bool onHips;
    };
    const Case cases[] = {
        {"not the top", [](AvatarBuilding&) {}, AvatarBuilder::kGeneric,
         "AvatarBuilder 'Hips': Transform 'Hips' must be the top most parent, found 'Model'.", true},
        {"root motion", [](AvatarBuilding& t) { t.m_Description.m_RootMotionBoneName = "Tail"; },
         AvatarBuilder::kGeneric, "AvatarBuilder 'Model': Cannot find root motion transform 'Tail'.", false},
        {"no head", [](AvatarBuilding& t) { t.Unmap("Head"); }, AvatarBuilder::kHuman,
         "AvatarBuilder 'Model': Required human bone 'Head' not found", false},
        {"spine renamed hips", [](AvatarBuilding& t) { t.Mapping("Spine")->m_HumanName = "Hips"; },
         AvatarBuilder::kHuman, "AvatarBuilder 'Model': Required human bone 'Spine' not found", false},
        {"duplicate hips",
         [](AvatarBuilding& t)
         {
             // A copy, not the pointer itself: push_back may move the elements of m_Human and
             // leave a pointer from Mapping dangling.
             HumanBone extra = *t.Mapping("Hips");
             extra.m_BoneName = "Jaw";
             t.m_Description.m_Human.push_back(extra);
         },
         AvatarBuilder::kHuman,
         "AvatarBuilder 'Model': Found duplicate human bone 'Hips' with transform 'Jaw' and 'Hips'", false},
        {"duplicate transform", [](AvatarBuilding& t) { t.Mapping("Jaw")->m_BoneName = "Head"; }, AvatarBuilder::kHuman,
         "AvatarBuilder 'Model': Found duplicate transform 'Head' for human bone 'Jaw' and 'Head'", false},
        {"empty names are no duplicates",
         [](AvatarBuilding& t)
         {
             // The mapping is emptied before it is copied, so both Hips entries have an empty
             // transform name. The expected message is the one for a transform that isn't found,
             // not the one for a duplicate.
             t.Mapping("Hips")->m_BoneName = "";
             HumanBone extra = *t.Mapping("Hips");
             t.m_Description.m_Human.push_back(extra);
         },
         AvatarBuilder::kHuman, "AvatarBuilder 'Model': Transform '' for human bone 'Hips' not found", false},
        {"swapped knees",
         [](AvatarBuilding& t)
         {
             // Both names exist and are unique, so the lookups pass. What fails is the ancestry:
             // the transform given for the right knee hangs under the left upper leg.
             t.Mapping("LeftLowerLeg")->m_BoneName = "RightLowerLeg";
             t.Mapping("RightLowerLeg")->m_BoneName = "LeftLowerLeg";
         },
         AvatarBuilder::kHuman, "AvatarBuilder 'Model': Transform 'LeftUpperLeg' is not an ancestor of 'RightLowerLeg'",
         false},
        {"parent left out",
         [](AvatarBuilding& t)
         {
             // Twist goes between the upper and the lower arm in the scene but gets no skeleton
             // entry, so the lower arm's direct parent is one the description doesn't know.
             Transform& twist = t.Bone("Twist", t.m_Bones[kLeftUpperArm], Vector3f(0.1f, 0, 0));
             t.m_Bones[kLeftLowerArm]->SetParent(&twist, 0);
         },
         AvatarBuilder::kHuman,
         "AvatarBuilder 'Model': Transform 'LeftLowerArm' parent 'Twist' must be included in the HumanDescription "
         "Skeleton",
         false},
        {"described parent differs",
         [](AvatarBuilding& t)
         {
             t.m_Description.m_SkeletonHasParents = true;
             // The described parent is compared with the scene, where Spine hangs under Hips, so
             // "Chest" is refused.
             t.m_Description.m_Skeleton[1 + kSpine].m_ParentName = "Chest";
         },
         AvatarBuilder::kHuman,
         "AvatarBuilder 'Model': Parent for 'Spine' differs from one found in HumanDescription. 'Hips' was found "
         "instead of 'Chest'.",
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.label);
        // A new model for each case keeps one case's edits out of the next.
        BuildModel();
        Avatar& avatar = NewAvatar();
        std::string error;
        // The avatar needs a constant before the refused build; otherwise the pointer comparison
        // at the end would compare null with null.
        ASSERT_TRUE(BuildHuman(avatar, error)) << error;
        const AvatarConstant* before = avatar.GetAsset();
        c.change(*this);
        Transform& at = c.onHips ? *m_Bones[kHips] : *m_Root;
        // The filter is on for the human cases and off for the generic ones.
        EXPECT_FALSE(Build(avatar, at, c.type, c.type == AvatarBuilder::kHuman, error));
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(avatar.GetAsset(), before);
    }
}

TEST_F(AvatarBuilding, OptionalBonesMayBeLeftOut)
{
    BuildModel();
    Unmap("Chest");
    Unmap("UpperChest");
    Unmap("LeftToes");
    // The parent names entered by BuildModel agree with the scene, so the build passes with this
    // flag set as well.
    m_Description.m_SkeletonHasParents = true;
    Avatar& avatar = NewAvatar();
    std::string error;
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    const Human& human = *avatar.GetAsset()->m_Human;
    // An unmapped bone has node index -1 and no mass.
    EXPECT_EQ(human.m_HumanBoneIndex[kChest], -1);
    EXPECT_EQ(human.m_HumanBoneMass[kChest], 0.0f);
    // Chest and UpperChest stay in the human skeleton as unmapped links
    // between the spine and the neck; the toes, a leaf, are pruned.
    const auto& body = *human.m_Skeleton;
    // 26 nodes less the pruned left toes make 25. Axes go to mapped bones, so the three unmapped
    // ones bring 25 down to 22.
    EXPECT_EQ(body.m_NodeCount, 25u);
    EXPECT_EQ(body.m_AxesCount, 22u);
    EXPECT_EQ(CheckAvatarConstant(*avatar.GetAsset()), nullptr);
}

// The model stands in the pose the avatar was set up from: the body is
// upright at its own height, and the bones whose trait pre-rotation is the
// identity have muscle frames equal to their reference rotations, so their
// muscles read 0 (the others read the trait's offset between the two). A
// pose written through the handler reads back.
TEST_F(AvatarBuilding, PoseHandlerReadsTheReferencePoseAndRoundTrips)
{
    BuildModel();
    Avatar& avatar = NewAvatar();
    std::string error;
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    HumanPoseHandler* handler = HumanPoseHandler::Create(&avatar, m_Root);
    ASSERT_NE(handler, nullptr);
    math::float3 position;
    math::float4 rotation;
    // Filled with 9 so that a muscle the handler fails to write stands out in the checks against
    // 0.
    std::vector<float> reference(HumanPoseHandler::kMuscleCount, 9.0f);
    ASSERT_TRUE(handler->GetHumanPose(position, rotation, reference.data()));
    for (int32_t bone = 0; bone < kBodyBoneCount; ++bone)
    {
        const math::float4 pre = GetBodyBoneDefaults(bone)->PreQ;
        if (pre.x != 0.0f || pre.y != 0.0f || pre.z != 0.0f)
            continue;
        // Not every axis of a bone has a muscle; -1 marks one without.
        for (int32_t axis = 0; axis < 3; ++axis)
            if (const int32_t m = MuscleFromBone(bone, axis); m != -1)
                EXPECT_NEAR(reference[m], 0.0f, 1e-4f) << GetBodyBoneName(bone) << " axis " << axis;
    }
    for (uint32_t m = kBodyMuscleCount; m < HumanPoseHandler::kMuscleCount; ++m)
        EXPECT_EQ(reference[m], 0.0f) << "no hands: " << m;
    // A quaternion and its negative are the same rotation, so w may come back as 1 or as -1.
    EXPECT_NEAR(std::fabs(rotation.w), 1.0f, 1e-4f);
    EXPECT_NEAR(position.y, 1.0f, 1e-4f) << "the body height in units of the scale";

    // Swing muscles of the spine, a leg and an arm moved off the reference
    // (twists are handed on by the twist distribution, so they stay).
    std::vector<float> written = reference, muscles(HumanPoseHandler::kMuscleCount);
    for (int32_t m : {0, 21, 39, 42})
        written[m] += 0.2f;
    const math::float3 moved(0.1f, 1.0f, 0.2f);
    ASSERT_TRUE(handler->SetHumanPose(moved, math::float4(0.0f, 0.0f, 0.0f, 1.0f), written.data()));
    ASSERT_TRUE(handler->GetHumanPose(position, rotation, muscles.data()));
    for (uint32_t m = 0; m < HumanPoseHandler::kMuscleCount; ++m)
    {
        // The written pose's twists are redistributed along the limbs.
        const char* name = GetBodyMuscleName(int32_t(m));
        // A muscle without a body muscle name is compared too; just the named twists are left out.
        if (name == nullptr || std::strstr(name, "Twist") == nullptr)
            EXPECT_NEAR(muscles[m], written[m], 2e-3f) << m;
    }
    EXPECT_NEAR(position.x, 0.1f, 1e-3f);
    EXPECT_NEAR(position.z, 0.2f, 1e-3f);

    // A rebuilt constant or a destroyed avatar leaves the handler answering
    // false.
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data()));
    EXPECT_FALSE(handler->SetHumanPose(moved, rotation, written.data()));
    // The handler is not owned by the fixture; the test that creates one also destroys it.
    HumanPoseHandler::Destroy(handler);

    Avatar& generic = NewAvatar();
    ASSERT_TRUE(Build(generic, *m_Root, AvatarBuilder::kGeneric, false, error)) << error;
    // Create gives null, not a handler that fails later, both for an avatar without a human and
    // for a null root.
    EXPECT_EQ(HumanPoseHandler::Create(&generic, m_Root), nullptr);
    EXPECT_EQ(HumanPoseHandler::Create(&avatar, nullptr), nullptr);
}

TEST_F(AvatarBuilding, AvatarQueriesAndEdits)
{
    BuildModel();
    Avatar& human = NewAvatar();
    std::string error;
    // Before any build the avatar answers with neutral values: not human, scale 1 and no node for
    // a bone.
    EXPECT_FALSE(human.IsHuman());
    EXPECT_EQ(human.GetHumanScale(), 1.0f);
    EXPECT_EQ(human.HumanBoneToSkeletonNode(0), -1);
    ASSERT_TRUE(BuildHuman(human, error)) << error;
    // A reference into the avatar's constant. The setters further down edit the constant in place,
    // so their effect is read through this same reference.
    const Human& record = *human.GetAsset()->m_Human;
    EXPECT_TRUE(human.IsHuman());
    EXPECT_FALSE(human.HasRootMotion());
    EXPECT_EQ(human.GetHumanScale(), record.m_Scale);
    EXPECT_EQ(human.HumanBoneToSkeletonNode(kHead), record.m_HumanBoneIndex[kHead]);
    // Covers an index below the range, a finger of each absent hand, and the first index past the
    // end.
    for (int32_t bone : {-1, kLeftHandFirstBone, kRightHandFirstBone + 14, kBoneCount})
        EXPECT_EQ(human.HumanBoneToSkeletonNode(bone), -1) << bone;

    // Muscle 21 is the Z axis of the left upper leg.
    human.SetMuscleMinMax(21, -45.0f, 30.0f);
    const Axes& leg = *human.GetHumanBoneAxes(kLeftUpperLeg);
    // The setter takes degrees and the axes hold radians: -45 becomes -0.785398 and 30 becomes
    // 0.523599.
    EXPECT_NEAR(leg.m_Limit.m_Min.z, -0.785398f, 1e-6f);
    EXPECT_NEAR(leg.m_Limit.m_Max.z, 0.523599f, 1e-6f);
    const float before = leg.m_Limit.m_Min.x;
    // Indices on both sides of the valid range are ignored.
    human.SetMuscleMinMax(kMuscleCount, -1.0f, 1.0f);
    human.SetMuscleMinMax(-1, -1.0f, 1.0f);
    EXPECT_EQ(leg.m_Limit.m_Min.x, before);
    EXPECT_EQ(human.GetHumanBoneAxes(kLeftHandFirstBone), nullptr);

    const float spacing = record.m_FeetSpacing, legStretch = record.m_LegStretch;
    // Parameters 7 and -1 must change neither value, whereas parameter 6, set below, is the feet
    // spacing.
    human.SetParameter(7, 1.0f);
    human.SetParameter(-1, 1.0f);
    EXPECT_EQ(record.m_FeetSpacing, spacing);
    EXPECT_EQ(record.m_LegStretch, legStretch);
    human.SetParameter(6, 0.2f);
    EXPECT_EQ(record.m_FeetSpacing, 0.2f);

    Avatar& generic = NewAvatar();
    m_Description.m_RootMotionBoneName = "Hips";
    ASSERT_TRUE(Build(generic, *m_Root, AvatarBuilder::kGeneric, false, error)) << error;
    EXPECT_TRUE(generic.HasRootMotion());
    EXPECT_FALSE(generic.IsHuman());
    EXPECT_EQ(generic.GetHumanScale(), 1.0f);
    // An avatar without a human record must take these calls without effect; reaching the end of
    // the test is the check.
    generic.SetParameter(6, 0.3f);
    generic.SetMuscleMinMax(21, -10.0f, 10.0f);
}

// Fingers under both hands: the hands are present, their bones map onto the
// human skeleton with axes, and a finger whose limits the description
// modifies takes them.
TEST_F(AvatarBuilding, FingersMakeHandsWithAxes)
{
    BuildModel();
    for (int32_t side = 0; side < 2; ++side)
        for (int32_t finger = 0; finger < 5; ++finger)
        {
            // Each finger starts again at the hand; the loop below then moves `parent` on, so that
            // each phalanx hangs under the one before.
            Transform* parent = m_Bones[side == 0 ? kLeftHand : kRightHand];
            for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
            {
                std::string name =
                    std::string(side == 0 ? "Left " : "Right ") + GetFingerName(finger) + " " + GetPhalanxName(phalanx);
                const float x = (side == 0 ? -1.0f : 1.0f) * 0.03f;
                // The comparison counts as 1 for the first phalanx and 0 for the others, so just
                // the first is spread sideways: finger 0 lies at z = -0.04, finger 2 at 0 and
                // finger 4 at 0.04. The later phalanges run straight on, 0.03 along x.
                parent = &Bone(name.c_str(), parent, Vector3f(x, 0.0f, 0.02f * float(finger - 2) * (phalanx == 0)));
                // A mapped bone's parent must be in the description's skeleton, so every phalanx
                // is entered there as well as in the mapping.
                AddSkeletonBone(*parent, NameOf(*parent->GetParent()));
                HumanBone& bone = m_Description.m_Human.emplace_back();
                bone.m_BoneName = name.c_str();
                bone.m_HumanName = name.c_str();
                // The first phalanx of the right hand's finger 1. With three phalanges to a finger
                // this is bone kRightHandFirstBone + 3, the one read back at the end.
                if (side == 1 && finger == 1 && phalanx == 0)
                {
                    bone.m_Limit.m_Modified = true;
                    bone.m_Limit.m_Min = math::float3(0.0f, -10.0f, -60.0f);
                    bone.m_Limit.m_Max = math::float3(0.0f, 10.0f, 40.0f);
                }
            }
        }
    Avatar& avatar = NewAvatar();
    std::string error;
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    const AvatarConstant& constant = *avatar.GetAsset();
    EXPECT_EQ(CheckAvatarConstant(constant), nullptr);
    const Human& human = *constant.m_Human;
    ASSERT_TRUE(human.m_HasLeftHand && human.m_HasRightHand);
    // Two hands of five fingers with three phalanges add 30 nodes to the body's 26, and 30 axes to
    // its 25.
    EXPECT_EQ(human.m_Skeleton->m_NodeCount, 26u + 30u);
    EXPECT_EQ(human.m_Skeleton->m_AxesCount, 55u);
    // Runs through both hands, since the finger bones take up the indices from the left hand's
    // first bone to the end.
    for (int32_t bone = kLeftHandFirstBone; bone < kBoneCount; ++bone)
    {
        const int32_t node = avatar.HumanBoneToSkeletonNode(bone);
        ASSERT_GT(node, 0) << bone;
        EXPECT_NE(avatar.GetHumanBoneAxes(bone), nullptr) << bone;
    }
    // A proximal phalanx's axes point at its intermediate, 0.03 away.
    EXPECT_NEAR(avatar.GetHumanBoneAxes(kLeftHandFirstBone + 3)->m_Length, 0.03f, 1e-5f);
    // The distal one looks back at its intermediate with factor -0.75.
    EXPECT_NEAR(avatar.GetHumanBoneAxes(kLeftHandFirstBone + 5)->m_Length, 0.5625f * 0.03f, 1e-5f);
    const Axes& index = *avatar.GetHumanBoneAxes(kRightHandFirstBone + 3);
    // The factor is pi / 180, so the -60 degrees set above come out at about -1.0472.
    EXPECT_NEAR(index.m_Limit.m_Min.z, -60.0f * 0.017453292f, 1e-6f);
    EXPECT_NEAR(index.m_Limit.m_Max.y, 10.0f * 0.017453292f, 1e-6f);
}

// A destroyed bound transform is skipped; a destroyed avatar or root leaves
// the handler answering false.
TEST_F(AvatarBuilding, PoseHandlerOutlivedByItsObjects)
{
    BuildModel();
    // Not taken from NewAvatar: this test destroys the avatar itself, and TearDown would otherwise
    // free it again.
    Avatar* avatar =
        static_cast<Avatar*>(Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    std::string error;
    ASSERT_TRUE(BuildHuman(*avatar, error)) << error;
    HumanPoseHandler* handler = HumanPoseHandler::Create(avatar, m_Root);
    ASSERT_NE(handler, nullptr);
    math::float3 position;
    math::float4 rotation;
    std::vector<float> muscles(HumanPoseHandler::kMuscleCount);
    // One bound bone disappears while the avatar and the root live on, so reading and writing a
    // pose must still succeed.
    DestroyObjectHighLevel(m_Bones[kJaw]->GetGameObjectPtr(), true);
    EXPECT_TRUE(handler->GetHumanPose(position, rotation, muscles.data()));
    EXPECT_TRUE(handler->SetHumanPose(position, rotation, muscles.data()));
    DestroyAndFreeObject(avatar);
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data()));
    HumanPoseHandler::Destroy(handler);

    Avatar& kept = NewAvatar();
    // The Jaw transform is gone from the scene, so its mapping has to go too before the same model
    // can be built again.
    Unmap("Jaw");
    ASSERT_TRUE(BuildHuman(kept, error)) << error;
    handler = HumanPoseHandler::Create(&kept, m_Root);
    ASSERT_NE(handler, nullptr);
    DestroyObjectHighLevel(m_Root->GetGameObjectPtr(), true);
    // The objects under the root were destroyed with it, so the fixture's list must not keep
    // pointers to them for the teardown.
    m_GameObjects.clear();
    EXPECT_FALSE(handler->GetHumanPose(position, rotation, muscles.data()));
    EXPECT_FALSE(handler->SetHumanPose(position, rotation, muscles.data()));
    HumanPoseHandler::Destroy(handler);
}

// The pose controls of an Animator over the built human: goals, hints and
// look-at live in its human pose; indices past the goals, and a generic
// Animator, change nothing and answer the defaults.
TEST_F(AvatarBuilding, AHumanAnimatorsPoseControlsStoreTheirValuesAndIgnoreBadGoals)
{
    Transform& model = BuildModel();
    Avatar& avatar = NewAvatar();
    std::string error;
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    Animator& human = *static_cast<Animator*>(AddComponentByClassName(*model.GetGameObjectPtr(), "Animator", nullptr));
    human.SetAvatar(&avatar);
    // The avatar has to be set before the rebind, which binds it to the model; the human controls
    // below need that binding.
    human.Rebind(false);
    ASSERT_TRUE(human.IsHuman());

    human.SetLookAtWeight(0.5f, 1.0f, 1.0f, 0.0f, 0.5f);
    const math::float4 lookAt = human.GetIKPose()->m_LookAtWeight;
    EXPECT_EQ(lookAt, math::float4(0.5f, 0.5f, 0.5f, 0.0f));
    human.SetLookAtPosition(Vector3f(1.0f, 2.0f, 3.0f));
    EXPECT_EQ(human.GetIKPose()->m_LookAtPosition, math::float3(1.0f, 2.0f, 3.0f));

    for (int32_t goal = 0; goal < 4; ++goal)
    {
        // Every goal gets its own values, so a mix-up between goals would show. Weights are stored
        // without clamping: for goal 3, g is 4 and the hint weight reads back as 1.2.
        const float g = float(goal + 1);
        human.SetIKPosition(goal, Vector3f(g, 0.0f, 0.0f));
        human.SetIKPositionWeight(goal, 0.1f * g);
        human.SetIKRotationWeight(goal, 0.2f * g);
        human.SetIKHintPosition(goal, Vector3f(0.0f, g, 0.0f));
        human.SetIKHintPositionWeight(goal, 0.3f * g);
        const Quaternionf turn = Normalize(Quaternionf(0.0f, 0.3f * g, 0.0f, 1.0f));
        human.SetIKRotation(goal, turn);
        EXPECT_EQ(human.GetIKPosition(goal), Vector3f(g, 0.0f, 0.0f));
        EXPECT_FLOAT_EQ(human.GetIKPositionWeight(goal), 0.1f * g);
        EXPECT_FLOAT_EQ(human.GetIKRotationWeight(goal), 0.2f * g);
        EXPECT_EQ(human.GetIKHintPosition(goal), Vector3f(0.0f, g, 0.0f));
        EXPECT_FLOAT_EQ(human.GetIKHintPositionWeight(goal), 0.3f * g);
        // The world rotation comes back through the goal's axes.
        const Quaternionf back = human.GetIKRotation(goal);
        // The absolute value accepts the negated quaternion, which is the same rotation.
        EXPECT_NEAR(std::fabs(Dot(back, turn)), 1.0f, 1e-5f) << goal;
    }
    // Goal 4 is no goal.
    human.SetIKPosition(4, Vector3f(9.0f, 9.0f, 9.0f));
    // Writing to a goal out of range is ignored, and reading one gives a zero position, zero
    // weight and the identity rotation.
    human.SetIKPositionWeight(4, 1.0f);
    EXPECT_EQ(human.GetIKPosition(4), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(human.GetIKPositionWeight(4), 0.0f);
    EXPECT_EQ(human.GetIKPosition(-1), Vector3f(0.0f, 0.0f, 0.0f));
    const Quaternionf identity(0.0f, 0.0f, 0.0f, 1.0f);
    EXPECT_EQ(human.GetIKRotation(4), identity);

    // Human bones find the Transforms the skeleton binds.
    EXPECT_EQ(human.GetBoneTransform(HumanTrait::BoneToScript(0)), m_Bones[0]);
    EXPECT_EQ(human.GetBoneTransform(HumanTrait::BoneToScript(3)), m_Bones[3]);
    EXPECT_EQ(human.GetBoneTransform(-1), nullptr);
    EXPECT_EQ(human.GetBoneTransform(1000), nullptr);
    EXPECT_TRUE(human.IsBoneTransform(m_Bones[5]));
    // Prop hangs under a bone but is not one the skeleton binds; being a descendant is not enough.
    EXPECT_FALSE(human.IsBoneTransform(&Bone("Prop", m_Bones[5], Vector3f(0.0f, 0.1f, 0.0f))));
    EXPECT_FALSE(human.IsBoneTransform(nullptr));

    // A bone's local rotation goes into the IK's human skeleton pose at
    // its human node (normalised); a bone past the trait's changes nothing.
    const Human& skeletonHuman = *avatar.GetAsset()->m_Human;
    // A reference to the live workspace pose, so the calls below show in it without fetching it
    // again.
    const SkeletonPose& ikPose = *human.GetAvatarWorkspace()->m_BodySkeletonPose;
    const int32_t node = skeletonHuman.m_HumanBoneIndex[3];
    ASSERT_GE(node, 0);
    // Length 2 on purpose: the stored value must be scaled down to (0, 0, 1, 0).
    human.SetBoneLocalRotation(HumanTrait::BoneToScript(3), Quaternionf(0.0f, 0.0f, 2.0f, 0.0f));
    EXPECT_EQ(ikPose.m_X[node].q, math::float4(0.0f, 0.0f, 1.0f, 0.0f));
    human.SetBoneLocalRotation(1000, Quaternionf(0.0f, 1.0f, 0.0f, 0.0f));
    EXPECT_EQ(ikPose.m_X[node].q, math::float4(0.0f, 0.0f, 1.0f, 0.0f));

    human.SetBodyPosition(Vector3f(0.0f, 1.0f, 0.0f));
    human.SetBodyRotation(Quaternionf(0.0f, 0.0f, 0.0f, 2.0f));
    // Starts as a rotation other than the identity, so the comparison below proves that the call
    // wrote it.
    Quaternionf body(0.5f, 0.5f, 0.5f, 0.5f);
    ASSERT_TRUE(human.GetBodyRotation(body));
    EXPECT_EQ(body, identity);
    EXPECT_EQ(human.GetBodyPosition(), Vector3f(0.0f, 1.0f, 0.0f));

    // A generic Animator: defaults, the rotation output untouched.
    GameObject& plain = NewGameObject("Plain", {"Transform", "Animator"});
    Animator& generic = *static_cast<Animator*>(plain.QueryComponentByType(Animator::GetTypeStatic()));
    // This Animator has no avatar set, yet the rebind must still leave it initialised.
    generic.Rebind(false);
    ASSERT_TRUE(generic.IsInitialized());
    EXPECT_FALSE(generic.IsHuman());
    generic.SetIKPosition(0, Vector3f(1.0f, 1.0f, 1.0f));
    generic.SetBodyPosition(Vector3f(1.0f, 1.0f, 1.0f));
    generic.SetLookAtWeight(1.0f, 1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(generic.GetIKPose(), nullptr);
    EXPECT_EQ(generic.GetBoneTransform(0), nullptr);
    EXPECT_EQ(generic.GetIKPosition(0), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(generic.GetBodyPosition(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(generic.GetIKHintPositionWeight(0), 0.0f);
    Quaternionf untouched(0.5f, 0.5f, 0.5f, 0.5f);
    EXPECT_FALSE(generic.GetBodyRotation(untouched));
    EXPECT_EQ(untouched, Quaternionf(0.5f, 0.5f, 0.5f, 0.5f));
    EXPECT_EQ(generic.GetGravityWeight(), 0.0f);
    // The root record and the evaluation input answer for it all the same.
    generic.SetRootPosition(Vector3f(3.0f, 0.0f, 0.0f));
    EXPECT_EQ(generic.GetRootPosition(), Vector3f(3.0f, 0.0f, 0.0f));
    generic.SetStabilizeFeet(true);
    generic.SetLayersAffectMassCenter(true);
    EXPECT_TRUE(generic.GetStabilizeFeet());
    EXPECT_TRUE(generic.GetLayersAffectMassCenter());
    // Target 6 is out of range and the index reads -1, whereas target 3 is taken along with its
    // time.
    generic.SetTarget(6, 0.5f);
    EXPECT_EQ(generic.GetAvatarInput()->m_TargetIndex, -1);
    generic.SetTarget(3, 0.5f);
    EXPECT_EQ(generic.GetAvatarInput()->m_TargetIndex, 3);
    EXPECT_EQ(generic.GetAvatarInput()->m_TargetTime, 0.5f);
}

// A skeleton node's global transform: without a written pose, the avatar's
// default pose under the root record; with a hierarchy there is no global
// pose to answer from.
TEST_F(AvatarBuilding, ASkeletonNodesGlobalTransformComesFromTheDefaultPoseUnderTheRootRecord)
{
    Transform& model = BuildModel();
    Avatar& avatar = NewAvatar();
    std::string error;
    ASSERT_TRUE(BuildHuman(avatar, error)) << error;
    Animator& animator =
        *static_cast<Animator*>(AddComponentByClassName(*model.GetGameObjectPtr(), "Animator", nullptr));
    animator.SetAvatar(&avatar);
    animator.Rebind(false);
    math::xform global;
    // The Animator still has its transform hierarchy at this point, so the query fails even for a
    // valid node.
    EXPECT_FALSE(animator.GetSkeletonNodeGlobalTransform(0, global));

    // The same Animator without its hierarchy (the flag is the stored form's
    // third byte from the end).
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // The flag is switched off by writing the Animator to memory, changing one byte and reading it
    // back. The byte is counted from the end, so a change to the fields stored after it would move
    // it; the assertion on GetHasTransformHierarchy catches that.
    WriteObjectToMemory(bytes, animator, 0);
    bytes[bytes.size() - 4] = 0;
    ReadObjectFromMemory(animator, bytes, 0);
    ASSERT_FALSE(animator.GetHasTransformHierarchy());
    // The rebind sets the Animator up again for the changed flag, and the root position is set
    // after it.
    animator.Rebind(false);
    ASSERT_TRUE(animator.IsInitialized());
    animator.SetRootPosition(Vector3f(1.0f, 2.0f, 3.0f));
    const SkeletonPose& defaults = *avatar.GetAsset()->m_DefaultPose;
    ASSERT_GT(defaults.m_Count, 1u);
    ASSERT_TRUE(animator.GetSkeletonNodeGlobalTransform(0, global));
    // The default root sits at the origin, so node 0 lands exactly on the root record.
    EXPECT_EQ(global.t, math::float3(1.0f, 2.0f, 3.0f));
    // Node 1 hangs under the root: its default offset moved by the root
    // (identity turn, unit scale).
    const auto& skeleton = *avatar.GetAsset()->m_AvatarSkeleton;
    ASSERT_EQ(skeleton.m_Node[1].m_ParentId, 0);
    ASSERT_TRUE(animator.GetSkeletonNodeGlobalTransform(1, global));
    const math::float3& offset = defaults.m_X[1].t;
    // With no turn and unit scale the positions simply add: an offset of (0, 1, 0) under a root at
    // (1, 2, 3) would give (1, 3, 3).
    EXPECT_NEAR(global.t.x, 1.0f + offset.x, 1e-5f);
    EXPECT_NEAR(global.t.y, 2.0f + offset.y, 1e-5f);
    EXPECT_NEAR(global.t.z, 3.0f + offset.z, 1e-5f);
    // m_Count is the first index past the end, so this and -1 test both edges of the range.
    EXPECT_FALSE(animator.GetSkeletonNodeGlobalTransform(int32_t(defaults.m_Count), global));
    EXPECT_FALSE(animator.GetSkeletonNodeGlobalTransform(-1, global));
}
