// Optimising and deoptimising a character's Transform hierarchy: which
// Transforms survive the strip, where the flattening puts them, how the
// skinned mesh follows, how deoptimising reuses the survivors by name, and
// the avatar root search.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimatorUtility.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/ObjectModel/GameObjectUtility.h"
#include "tests/Runtime/Animation/AnimatorUtilityTestSupport.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
// The skeleton's paths below the avatar root, parents first; node 0 is the
// root itself.
const std::vector<std::string> kPaths = {
    "", "Hips", "Hips/Spine", "Hips/Spine/Chest", "Hips/Spine/LeftArm", "Hips/Leg",
};
const std::vector<int32_t> kParents = {-1, 0, 1, 2, 2, 1};

class AnimatorUtilityTest : public skinnedtest::SkinnedMeshRendererTest
{
protected:
    void TearDown() override
    {
        for (Avatar* avatar : m_Avatars)
            DestroyAndFreeObject(avatar);
        SkinnedMeshRendererTest::TearDown();
    }

    // An avatar over kPaths (NewPathAvatar's default pose).
    Avatar& NewAvatar()
    {
        m_Avatars.push_back(animatorutilitytest::NewPathAvatar(kPaths, kParents));
        return *m_Avatars.back();
    }
    static void SetAvatar(Animator& animator, Avatar& avatar)
    {
        animatorutilitytest::SetAnimatorAvatar(animator, avatar);
    }

    Transform& Child(Transform& parent, const char* name, std::initializer_list<const char*> classes)
    {
        std::vector<const char*> names(classes);
        names.push_back(nullptr);
        Transform& transform = *GetTransformFromObject(*CreateGameObject(CoreString(name), names.data()));
        transform.SetParent(&parent, 0);
        return transform;
    }

    // Root (Animator) > Hips > Spine > {Chest (with a second component),
    // LeftArm > Prop (a renderer) > PropChild}, Hips > Leg; Root > Skin, a
    // skinned mesh bound to Hips and Spine with Hips as its root bone. The
    // bones are placed off their default pose.
    struct Character
    {
        Animator* animator;
        Transform* root;
        Transform* hips;
        Transform* spine;
        Transform* chest;
        Transform* arm;
        Transform* prop;
        Transform* propChild;
        Transform* leg;
        SkinnedMeshRenderer* skin;
    };
    Character NewCharacter()
    {
        Character c{};
        GameObject& rootObject = NewGameObject("Root", {"Transform", "Animator"});
        c.animator = static_cast<Animator*>(rootObject.QueryComponentByType(Animator::GetTypeStatic()));
        c.root = GetTransformFromObject(rootObject);
        c.hips = &Child(*c.root, "Hips", {"Transform"});
        c.spine = &Child(*c.hips, "Spine", {"Transform"});
        c.chest = &Child(*c.spine, "Chest", {"Transform", "MeshFilter"});
        c.arm = &Child(*c.spine, "LeftArm", {"Transform"});
        c.prop = &Child(*c.arm, "Prop", {"Transform", "MeshRenderer"});
        c.propChild = &Child(*c.prop, "PropChild", {"Transform"});
        c.leg = &Child(*c.hips, "Leg", {"Transform"});
        Transform& skin = Child(*c.root, "Skin", {"Transform", "SkinnedMeshRenderer"});
        c.skin = static_cast<SkinnedMeshRenderer*>(
            skin.GetGameObjectPtr()->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
        c.hips->SetLocalPosition(Vector3f(0.0f, 1.0f, 0.0f));
        c.spine->SetLocalPosition(Vector3f(0.0f, 0.5f, 0.0f));
        c.spine->SetLocalRotation(EulerToQuaternion(Vector3f(0.0f, 0.0f, 0.5f)));
        c.arm->SetLocalPosition(Vector3f(0.3f, 0.2f, 0.0f));
        c.prop->SetLocalPosition(Vector3f(0.0f, 0.0f, 0.25f));
        c.hips->SetLocalScale(Vector3f(2.0f, 2.0f, 2.0f));

        Mesh* mesh = MakeMesh("Body");
        mesh->SetRootBoneNameHash(ComputeCRC32OfString("Hips"));
        const uint32_t hashes[] = {ComputeCRC32OfString("Hips"), ComputeCRC32OfString("Hips/Spine"),
                                   ComputeCRC32OfString("Hips/Unknown")};
        mesh->SetBoneNameHashes(hashes, 3);
        c.skin->SetSharedMesh(mesh);
        c.skin->SetRootBone(c.hips);
        dynamic_array<PPtr<Transform>> bones;
        bones.push_back(PPtr<Transform>(c.hips));
        bones.push_back(PPtr<Transform>(c.spine));
        c.skin->SetBones(bones);
        SetAvatar(*c.animator, NewAvatar());
        return c;
    }

    static std::vector<std::string> ChildNames(const Transform& transform)
    {
        std::vector<std::string> names;
        for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
            names.push_back(transform.GetChild(i)->GetName());
        return names;
    }
    static void ExpectNear(const Vector3f& a, const Vector3f& b, const char* what)
    {
        EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
        EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
        EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
    }
    static dynamic_array<CoreString> Names(std::initializer_list<const char*> names)
    {
        dynamic_array<CoreString> out(kMemTempAlloc);
        for (const char* name : names)
            out.push_back(CoreString(name));
        return out;
    }

    std::vector<Avatar*> m_Avatars;
};
} // namespace

TEST_F(AnimatorUtilityTest, FlatteningMovesBonesToTheRootKeepingWorldPosesAndPropsStayUnderTheirBones)
{
    Character c = NewCharacter();
    const Vector3f armWorld = c.arm->GetPosition();
    const Vector3f propWorld = c.prop->GetPosition();

    dynamic_array<Transform*> collected(kMemTempAlloc);
    const ::Skeleton& skeleton = *m_Avatars[0]->GetAsset()->m_AvatarSkeleton;
    CollectNonSkeletonTransforms(skeleton, *c.root, *c.root, collected);
    ASSERT_EQ(collected.size(), 2u);
    EXPECT_EQ(collected[0], c.prop);
    EXPECT_EQ(collected[1], c.skin->GetGameObjectPtr()->QueryComponentByType(Transform::GetTypeStatic()));

    FlattenSkeletonTransforms(*c.root->GetGameObjectPtr(), collected);
    EXPECT_EQ(ChildNames(*c.root), (std::vector<std::string>{"Hips", "Skin", "Spine", "Chest", "LeftArm", "Leg"}));
    EXPECT_EQ(c.prop->GetParent(), c.arm);
    EXPECT_EQ(c.propChild->GetParent(), c.prop);
    ExpectNear(c.arm->GetPosition(), armWorld, "arm");
    ExpectNear(c.prop->GetPosition(), propWorld, "prop");
}

TEST_F(AnimatorUtilityTest, OptimizingKeepsExposedBonesBonesWithComponentsAndTheirAncestors)
{
    Character c = NewCharacter();
    const int32_t chestID = c.chest->GetInstanceID();
    const int32_t armID = c.arm->GetInstanceID();
    const int32_t spineID = c.spine->GetInstanceID();
    const int32_t propChildID = c.propChild->GetInstanceID();
    const Vector3f hipsWorld = c.hips->GetPosition();

    // A full path exposes the bone its last component names; a name that
    // finds nothing keeps nothing.
    AnimatorUtility::OptimizeTransformHierarchy(*c.root->GetGameObjectPtr(), Names({"Hips/Leg", "Nowhere"}));

    EXPECT_FALSE(c.animator->GetHasTransformHierarchy());
    EXPECT_EQ(ChildNames(*c.root), (std::vector<std::string>{"Skin", "Chest", "LeftArm", "Leg"}));
    // The bone with a second component survives; the arm survives because
    // the prop under it carries a renderer; a bare Transform goes.
    EXPECT_EQ(c.root->Find("Chest", false)->GetInstanceID(), chestID);
    EXPECT_EQ(c.root->Find("LeftArm/Prop", false)->GetParent()->GetInstanceID(), armID);
    EXPECT_EQ(InstanceIDToObject(spineID), nullptr);
    EXPECT_EQ(InstanceIDToObject(propChildID), nullptr);

    // The skinned mesh took its root bone's placement and lost its bones.
    Transform& skin = *c.root->Find("Skin", false);
    ExpectNear(skin.GetPosition(), hipsWorld, "skin");
    ExpectNear(skin.GetLossyScale(), Vector3f(2.0f, 2.0f, 2.0f), "skin scale");
    EXPECT_EQ(c.skin->GetRootBone(), nullptr);
    EXPECT_TRUE(c.skin->GetBones().empty());

    // Optimised already: a second call changes nothing.
    AnimatorUtility::OptimizeTransformHierarchy(*c.root->GetGameObjectPtr(), Names({}));
    EXPECT_EQ(ChildNames(*c.root), (std::vector<std::string>{"Skin", "Chest", "LeftArm", "Leg"}));
}

TEST_F(AnimatorUtilityTest, DeoptimizingReusesSurvivorsByNameRebuildsTheDefaultPoseAndRebindsTheSkin)
{
    Character c = NewCharacter();
    const int32_t chestID = c.chest->GetInstanceID();
    const int32_t armID = c.arm->GetInstanceID();
    AnimatorUtility::OptimizeTransformHierarchy(*c.root->GetGameObjectPtr(), Names({"Leg"}));
    AnimatorUtility::DeoptimizeTransformHierarchy(*c.root->GetGameObjectPtr());

    EXPECT_TRUE(c.animator->GetHasTransformHierarchy());
    EXPECT_EQ(ChildNames(*c.root), (std::vector<std::string>{"Skin", "Hips"}));
    for (uint32_t i = 1; i < kPaths.size(); ++i)
    {
        Transform* node = c.root->Find(kPaths[i].c_str(), false);
        ASSERT_NE(node, nullptr) << kPaths[i];
        const float a = float(i) * 10.0f * float(M_PI) / 180.0f;
        ExpectNear(node->GetLocalPosition(), Vector3f(float(i), 2.0f * float(i), 0.0f), kPaths[i].c_str());
        ExpectNear(node->GetLocalScale(), Vector3f(1.0f + float(i) / 10.0f, 1.0f, 1.0f), kPaths[i].c_str());
        EXPECT_NEAR(std::fabs(node->GetLocalRotation().z), std::sin(a / 2.0f), 1e-5f) << kPaths[i];
    }
    // The survivors are used again, each once; the prop came along.
    EXPECT_EQ(c.root->Find("Hips/Spine/Chest", false)->GetInstanceID(), chestID);
    EXPECT_EQ(c.root->Find("Hips/Spine/LeftArm", false)->GetInstanceID(), armID);
    EXPECT_NE(c.root->Find("Hips/Spine/LeftArm/Prop", false), nullptr);

    // The bones follow the mesh's hashes; one the skeleton lacks is empty.
    Transform* hips = c.root->Find("Hips", false);
    EXPECT_EQ(c.skin->GetRootBone(), hips);
    ASSERT_EQ(c.skin->GetBones().size(), 3u);
    EXPECT_EQ(c.skin->GetBones()[0].GetInstanceID(), hips->GetInstanceID());
    EXPECT_EQ(c.skin->GetBones()[1].GetInstanceID(), c.root->Find("Hips/Spine", false)->GetInstanceID());
    EXPECT_EQ(c.skin->GetBones()[2].GetInstanceID(), 0);

    // A second deoptimise does nothing: the flag is already set.
    const int32_t hipsID = hips->GetInstanceID();
    hips->SetLocalPosition(Vector3f(9.0f, 9.0f, 9.0f));
    AnimatorUtility::DeoptimizeTransformHierarchy(*c.root->GetGameObjectPtr());
    EXPECT_EQ(c.root->Find("Hips", false)->GetInstanceID(), hipsID);
    ExpectNear(hips->GetLocalPosition(), Vector3f(9.0f, 9.0f, 9.0f), "hips untouched");
    EXPECT_EQ(ChildNames(*c.root), (std::vector<std::string>{"Skin", "Hips"}));
}

TEST_F(AnimatorUtilityTest, ASkinOnItsOwnRootBoneKeepsTheRootBoneItHad)
{
    // A skinned mesh on the chest bone whose root-bone hash names the chest
    // itself: optimising leaves it without a root bone, and deoptimising
    // does not make its own Transform its root bone.
    Character c = NewCharacter();
    GameObject& chest = *c.chest->GetGameObjectPtr();
    AddComponentByClassName(chest, "SkinnedMeshRenderer", nullptr);
    SkinnedMeshRenderer& onBone =
        *static_cast<SkinnedMeshRenderer*>(chest.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    Mesh* mesh = MakeMesh("Chest");
    mesh->SetRootBoneNameHash(ComputeCRC32OfString("Hips/Spine/Chest"));
    onBone.SetSharedMesh(mesh);
    onBone.SetRootBone(c.spine);

    AnimatorUtility::OptimizeTransformHierarchy(*c.root->GetGameObjectPtr(), Names({}));
    EXPECT_EQ(onBone.GetRootBone(), nullptr);
    AnimatorUtility::DeoptimizeTransformHierarchy(*c.root->GetGameObjectPtr());
    EXPECT_EQ(c.root->Find("Hips/Spine/Chest", false), c.chest);
    EXPECT_EQ(onBone.GetRootBone(), nullptr);
    EXPECT_TRUE(onBone.GetBones().empty());
    // The other skin still binds to the rebuilt hips.
    EXPECT_EQ(c.skin->GetRootBone(), c.root->Find("Hips", false));
}

TEST_F(AnimatorUtilityTest, TwoBonesOfOneNameAreEachReusedOnce)
{
    GameObject& rootObject = NewGameObject("Root", {"Transform", "Animator"});
    Animator& animator = *static_cast<Animator*>(rootObject.QueryComponentByType(Animator::GetTypeStatic()));
    Transform& root = *GetTransformFromObject(rootObject);
    // Left survives with its own component: the search for the second Hand
    // passes the first one, back under Left, before it finds its own.
    Transform& left = Child(root, "Left", {"Transform", "MeshFilter"});
    Transform& right = Child(root, "Right", {"Transform"});
    const int32_t leftHand = Child(left, "Hand", {"Transform", "MeshFilter"}).GetInstanceID();
    const int32_t rightHand = Child(right, "Hand", {"Transform", "MeshFilter"}).GetInstanceID();
    m_Avatars.push_back(
        animatorutilitytest::NewPathAvatar({"", "Left", "Left/Hand", "Right", "Right/Hand"}, {-1, 0, 1, 0, 3}));
    SetAvatar(animator, *m_Avatars.back());

    AnimatorUtility::OptimizeTransformHierarchy(rootObject, Names({}));
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Left", "Hand", "Hand"}));
    AnimatorUtility::DeoptimizeTransformHierarchy(rootObject);
    EXPECT_EQ(ChildNames(root), (std::vector<std::string>{"Left", "Right"}));
    Transform* const hands[] = {root.Find("Left/Hand", false), root.Find("Right/Hand", false)};
    ASSERT_TRUE(hands[0] != nullptr && hands[1] != nullptr);
    EXPECT_EQ(hands[0]->GetInstanceID(), leftHand);
    EXPECT_EQ(hands[1]->GetInstanceID(), rightHand);
}

TEST_F(AnimatorUtilityTest, NothingHappensWithoutAValidAvatar)
{
    GameObject& plain = NewGameObject("Plain", {"Transform", "Animator"});
    Transform& bone = Child(*GetTransformFromObject(plain), "Hips", {"Transform"});
    Animator& animator = *static_cast<Animator*>(plain.QueryComponentByType(Animator::GetTypeStatic()));
    EXPECT_FALSE(animator.IsOptimizable());
    AnimatorUtility::OptimizeTransformHierarchy(plain, Names({}));
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_EQ(bone.GetParent(), GetTransformFromObject(plain));

    // An avatar without a constant is not optimisable either.
    Avatar* empty =
        static_cast<Avatar*>(Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    m_Avatars.push_back(empty);
    SetAvatar(animator, *empty);
    EXPECT_FALSE(animator.IsOptimizable());
    AnimatorUtility::OptimizeTransformHierarchy(plain, Names({}));
    EXPECT_TRUE(animator.GetHasTransformHierarchy());
}

TEST_F(AnimatorUtilityTest, TheAvatarRootIsTheTransformMatchingMostSkeletonNodes)
{
    // The Animator sits on a wrapper; the skeleton hangs from "Model".
    GameObject& top = NewGameObject("Top", {"Transform", "Animator"});
    Animator& animator = *static_cast<Animator*>(top.QueryComponentByType(Animator::GetTypeStatic()));
    Transform& topTransform = *GetTransformFromObject(top);
    EXPECT_EQ(animator.GetAvatarRoot(), &topTransform);

    Transform& other = Child(topTransform, "Other", {"Transform"});
    Child(other, "Hips", {"Transform"});
    Transform& model = Child(topTransform, "Model", {"Transform"});
    Transform& hips = Child(model, "Hips", {"Transform"});
    Transform& spine = Child(hips, "Spine", {"Transform"});
    Child(spine, "LeftArm", {"Transform"});
    Child(spine, "Chest", {"Transform"});
    SetAvatar(animator, NewAvatar());
    EXPECT_EQ(animator.GetAvatarRoot(), &model);

    // Optimised, the candidate's direct children count by name.
    animator.SetHasTransformHierarchy(false);
    Transform& flat = Child(topTransform, "Flat", {"Transform"});
    Child(flat, "Spine", {"Transform"});
    Child(flat, "Leg", {"Transform"});
    Child(flat, "Chest", {"Transform"});
    EXPECT_EQ(animator.GetAvatarRoot(), &flat);
}
