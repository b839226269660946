// A skinned mesh under an Animator without its transform hierarchy, end to
// end: a generic avatar built from "Root" > "Bone0" > "Bone1", a controller
// clip that moves Bone1 in y, the Animator's own evaluation posing its
// skeleton, and the renderer (no bone Transforms) skinned on the job system
// from that pose. The expected vertices and boxes come from the clip's keys,
// the strip's weights and bind poses and the bones' rest transforms, not
// from the engine. The pose is copied when the job is scheduled, so an
// Animator destroyed before the job runs changes nothing; the box of a
// renderer whose Animator has no pose yet is the mesh's.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <deque>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/AnimatorUtility.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/GenericAnimationBindings.h"
#include "Runtime/Animation/StateMachineTestSupport.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Renderers/SkinningKernels.h"
#include "tests/Runtime/Animation/AnimatorSceneSupport.h"
#include "tests/Runtime/Animation/LegacyAnimationTestSupport.h"

namespace
{
uint32_t Hash(const char* name)
{
    return ComputeCRC32(name, std::strlen(name));
}

// The clip moves Bone1 from its rest place (1.5, 0, 0) to (1.5, kRise, 0)
// over one second.
constexpr float kRise = 2.0f;

class AnimatorPoseSkinning : public legacytest::LegacyAnimationTest
{
protected:
    void SetUp() override
    {
        LegacyAnimationTest::SetUp();
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
        m_PreviousModule = GetAnimationModuleInterface();
        m_PreviousFunction = GetSkinnedMeshAnimationFunction();
        AnimationModuleInitialize();
        CreateJobSystem("Skinning Jobs", "Worker Thread", 2);
    }
    void TearDown() override
    {
        device.EndAllBufferWriteJobs();
        ShutdownJobSystem();
        for (GameObject* gameObject : m_GameObjects)
            DestroyObjectHighLevel(gameObject, true);
        m_GameObjects.clear();
        GetDirectorManager().BeginPhase();
        AnimationModuleCleanup();
        SetAnimationModuleInterface(m_PreviousModule);
        SetSkinnedMeshAnimationFunction(m_PreviousFunction);
        SetAnimationOutputTargetResolver(nullptr);
        LegacyAnimationTest::TearDown();
    }
    template<class T>
    T* New()
    {
        T* object =
            static_cast<T*>(Object::Produce(&T::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Extra.push_back(object);
        return object;
    }

    AnimationClip* RiseClip()
    {
        AnimationClip* clip = New<AnimationClip>();
        const float samples[] = {1.5f, 0.0f, 0.0f, 1.5f, kRise, 0.0f};
        animatortest::SetTwoKeyClip(*clip, samples, 3);
        GenericBinding binding;
        binding.path = Hash("Bone0/Bone1");
        binding.attribute = 1;
        binding.typeID = 4;
        clip->GetBindingConstant().genericBindings.push_back(binding);
        return clip;
    }

    AnimatorController* Controller(AnimationClip* clip)
    {
        AnimatorController* controller = New<AnimatorController>();
        animatortest::SetOneStateController(*controller, clip, m_Machines, m_Arena);
        return controller;
    }

    // The strip with its bones named after the avatar's nodes and Bone0 as
    // its root bone.
    Mesh* NamedStrip()
    {
        Mesh* mesh = Strip();
        const uint32_t hashes[2] = {Hash("Bone0"), Hash("Bone0/Bone1")};
        mesh->SetBoneNameHashes(hashes, 2);
        mesh->SetRootBoneNameHash(Hash("Bone0"));
        return mesh;
    }

    // "Root" (moved and turned; the Animator and a renderer without bones
    // drawing the named strip with two bones a vertex) over Bone0 at its
    // origin and Bone1 at (1.5, 0, 0) turned 90 degrees; the generic avatar
    // of that hierarchy; the hierarchy then optimised away.
    Animator& Scene()
    {
        GameObject& root = NewGameObject("Root", {"Transform", "Animator", "SkinnedMeshRenderer"});
        Transform& rootTransform = *GetTransformFromObject(root);
        rootTransform.SetPosition(Vector3f(5.0f, 0.0f, 1.0f));
        rootTransform.SetRotation(EulerToQuaternion(Vector3f(0.0f, 0.5f, 0.0f)));
        Transform& bone0 = NewBone("Bone0", &rootTransform, Vector3f(0.0f, 0.0f, 0.0f), 0.0f);
        NewBone("Bone1", &bone0, Vector3f(1.5f, 0.0f, 0.0f), 90.0f);
        Avatar* avatar = New<Avatar>();
        CoreString error;
        EXPECT_TRUE(
            AvatarBuilder::BuildAvatar(error, *avatar, root, HumanDescription(), AvatarBuilder::kGeneric, false))
            << error.c_str();
        Animator& animator = *static_cast<Animator*>(root.QueryComponentByType(Animator::GetTypeStatic()));
        animator.SetAvatar(avatar);
        animator.SetRuntimeAnimatorController(Controller(RiseClip()));
        SkinnedMeshRenderer& renderer = RendererOf(animator);
        renderer.SetQuality(2);
        renderer.SetSharedMesh(NamedStrip());
        // The bones' Transforms go: the Animator binds to its skeleton.
        AnimatorUtility::OptimizeTransformHierarchy(root, dynamic_array<CoreString>(kMemTempAlloc));
        EXPECT_FALSE(animator.GetHasTransformHierarchy());
        EXPECT_EQ(rootTransform.GetChildrenCount(), 0u);
        animator.Rebind(false);
        return animator;
    }
    // "Model" (an Animator) over the 25 body bones in T-pose with the human
    // avatar built from them; the bones in `bones`.
    Animator& Humanoid(std::vector<Transform*>& bones)
    {
        GameObject& model = NewGameObject("Model", {"Transform", "Animator"});
        Avatar* avatar = New<Avatar>();
        EXPECT_EQ(animatortest::BuildTPoseHumanoid(
                      model, *avatar, bones,
                      [this](const char* name, Transform* parent, const Vector3f& local) -> Transform&
                      { return NewBone(name, parent, local, 0.0f); }),
                  "");
        Animator& animator = *static_cast<Animator*>(model.QueryComponentByType(Animator::GetTypeStatic()));
        animator.SetAvatar(avatar);
        return animator;
    }
    static SkinnedMeshRenderer& RendererOf(Component& component)
    {
        return *static_cast<SkinnedMeshRenderer*>(
            component.GetGameObjectPtr()->QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    }

    // The strip's vertex v (x = v / 2, y = -0.5 or 0.5) skinned in the root
    // bone's space at clip time t: bone 0 stays, bone 1 (bind pose x - 1.5)
    // is turned 90 degrees and stands at (1.5, kRise t, 0); weights 1 - x/3
    // and x/3.
    static Vector3f ExpectedVertex(int v, float t)
    {
        const float x = float(v / 2), y = (v % 2) != 0 ? 0.5f : -0.5f;
        const float w1 = x / 3.0f, w0 = 1.0f - w1;
        const Vector3f bone1(-y + 1.5f, (x - 1.5f) + kRise * t, 0.0f);
        return Vector3f(w0 * x + w1 * bone1.x, w0 * y + w1 * bone1.y, 0.0f);
    }
    static void ExpectSkinnedAt(SkinMeshInfo* info, float t)
    {
        ASSERT_NE(info, nullptr);
        ASSERT_EQ(info->boneCount, 2);
        EXPECT_NE(info->fence, nullptr) << "the matrices come from a job";
        std::vector<uint8_t> bytes(size_t(info->sourceStride) * 8);
        info->outputVertices = bytes.data();
        DeformSkinnedMesh(*info);
        for (int v = 0; v < 8; ++v)
        {
            float p[3];
            std::memcpy(p, bytes.data() + size_t(info->sourceStride) * size_t(v), sizeof(p));
            const Vector3f expected = ExpectedVertex(v, t);
            EXPECT_NEAR(p[0], expected.x, 1e-5f) << "vertex " << v << " at " << t;
            EXPECT_NEAR(p[1], expected.y, 1e-5f) << "vertex " << v << " at " << t;
            EXPECT_NEAR(p[2], expected.z, 1e-5f) << "vertex " << v << " at " << t;
        }
    }

    std::deque<smtest::MachineBuilder> m_Machines;
    ChainedBlobAllocator m_Arena;
    AnimationModuleInterface* m_PreviousModule = nullptr;
    SkinnedMeshAnimationFunction m_PreviousFunction = nullptr;
};

void ExpectBox(const AABB& box, const Vector3f& low, const Vector3f& high)
{
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(box.GetMin()[i], low[i], 1e-5f) << "min " << i;
        EXPECT_NEAR(box.GetMax()[i], high[i], 1e-5f) << "max " << i;
    }
}
} // namespace

TEST_F(AnimatorPoseSkinning, TheEvaluatedClipDeformsTheMeshOfAnAnimatorWithoutItsHierarchy)
{
    Animator& animator = Scene();
    ASSERT_TRUE(animator.IsInitialized());
    ASSERT_TRUE(animator.HasBindings());
    EXPECT_EQ(animator.GetSkeletonPose(), nullptr) << "nothing evaluated yet";
    SkinnedMeshRenderer& renderer = RendererOf(animator);
    ASSERT_TRUE(renderer.UsesAnimatorSkeleton());

    float t = 0.0f;
    for (float step : {0.25f, 0.25f, 0.125f})
    {
        animator.Update(step);
        t += step;
        ASSERT_NE(animator.GetSkeletonPose(), nullptr);
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
        ExpectSkinnedAt(info, t);
        ReleaseSkinMeshInfo(info);
    }

    // The box is the bones' boxes moved by the pose: bone 0's vertices at
    // x = 0..2, bone 1's turned above x = 1..2 and raised with the clip.
    ExpectBox(renderer.GetLocalBounds(), Vector3f(0.0f, -0.5f, 0.0f), Vector3f(2.0f, 1.5f + kRise * t, 0.0f));
    EXPECT_FALSE(renderer.IsAABBDirty());
}

TEST_F(AnimatorPoseSkinning, AJobScheduledBeforeTheAnimatorIsDestroyedSkinsFromThePoseItCopied)
{
    Animator& animator = Scene();
    SkinnedMeshRenderer& renderer = RendererOf(animator);
    animator.Update(0.5f);
    SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
    DestroyObjectHighLevel(&animator, true);
    ExpectSkinnedAt(info, 0.5f);
    ReleaseSkinMeshInfo(info);
}

// A renderer whose Animator has not evaluated takes the mesh's box, so the
// manager builds its record once and keeps the binding from then on.
TEST_F(AnimatorPoseSkinning, BeforeAnyPoseTheBoxIsTheMeshsAndTheBindingIsKept)
{
    Animator& animator = Scene();
    SkinnedMeshRenderer& renderer = RendererOf(animator);
    ExpectBox(renderer.GetLocalBounds(), Vector3f(0.0f, -0.5f, 0.0f), Vector3f(3.0f, 0.5f, 0.0f));
    EXPECT_FALSE(renderer.IsAABBDirty());
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManager();
    manager.UpdateDirtyRenderer(renderer.GetManagerIndex());
    EXPECT_FALSE(manager.GetBit(SkinnedMeshRendererManager::kDirty, renderer.GetManagerIndex()));
    AnimatorBoneBinding binding;
    ASSERT_TRUE(manager.GetAnimatorBinding(renderer, binding));
    EXPECT_EQ(binding.animator, &animator);
}

// A humanoid whose clip animates no muscle takes the muscles' neutral pose
// in every step: stage 2 retargets the evaluated human pose onto the
// skeleton and writes it, so a bone a script bent or moved is put back, the
// bones below the hips keep their lengths, and the left leg mirrors the
// right (x mirrored: the quaternion's y and z change sign).
TEST_F(AnimatorPoseSkinning, AHumanoidsBonesTakeTheRetargetedHumanPose)
{
    std::vector<Transform*> bones;
    Animator& animator = Humanoid(bones);
    animator.SetRuntimeAnimatorController(Controller(RiseClip()));
    ASSERT_TRUE(animator.IsHuman());
    ASSERT_TRUE(animator.HasHumanSteps());
    std::vector<Vector3f> rest;
    for (Transform* bone : bones)
        rest.push_back(bone->GetLocalPosition());
    auto pose = [&bones]()
    {
        std::vector<Quaternionf> turns;
        for (Transform* bone : bones)
            turns.push_back(bone->GetLocalRotation());
        return turns;
    };
    animator.Update(0.1f);
    const std::vector<Quaternionf> first = pose();
    const Quaternionf left = first[HumanTrait::kLeftUpperLeg], right = first[HumanTrait::kRightUpperLeg];
    EXPECT_GT(1.0f - std::fabs(left.w), 1e-3f) << "the neutral pose bends the legs";
    const float sign = left.w * right.w < 0.0f ? -1.0f : 1.0f;
    EXPECT_NEAR(left.x, sign * right.x, 1e-4f);
    EXPECT_NEAR(left.y, -sign * right.y, 1e-4f);
    EXPECT_NEAR(left.z, -sign * right.z, 1e-4f);

    bones[HumanTrait::kLeftUpperLeg]->SetLocalRotation(EulerToQuaternion(Vector3f(0.7f, 0.0f, 0.3f)));
    bones[HumanTrait::kSpine]->SetLocalPosition(rest[HumanTrait::kSpine] + Vector3f(0.0f, 0.2f, 0.0f));
    animator.Update(0.1f);
    const std::vector<Quaternionf> second = pose();
    for (int32_t b = 0; b < HumanTrait::kBodyBoneCount; ++b)
    {
        const char* name = HumanTrait::GetBodyBoneName(b);
        const float dot =
            first[b].x * second[b].x + first[b].y * second[b].y + first[b].z * second[b].z + first[b].w * second[b].w;
        EXPECT_NEAR(std::fabs(dot), 1.0f, 1e-5f) << name;
        if (b == HumanTrait::kHips)
            continue;
        const Vector3f p = bones[b]->GetLocalPosition();
        EXPECT_NEAR(p.x, rest[b].x, 1e-4f) << name;
        EXPECT_NEAR(p.y, rest[b].y, 1e-4f) << name;
        EXPECT_NEAR(p.z, rest[b].z, 1e-4f) << name;
    }
}
