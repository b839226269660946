// Skinning matrices from an Animator's pose: the bones' skeleton nodes by
// path identifier, the job's matrices against a double-precision reference
// of the root-relative pose times the bind poses, the raw flag, a missing
// pose, and a renderer without bone transforms skinned from its Animator's
// pose as one with the same bones as Transforms is, with the manager's
// binding dropped by the Animator's events, and from each frame's pose once
// a camera saw it.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorSkinning.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/AnimationModule.h"
#include "Runtime/Meshes/SharedMeshData.h"
#include "Runtime/ObjectModel/Interfaces/AnimationModuleInterface.h"
#include "Runtime/Renderers/SkinnedMeshAnimatorJob.h"
#include "Runtime/Renderers/SkinnedMeshRendererManager.h"
#include "Runtime/Renderers/SkinningKernels.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Animation/SkeletonTestSupport.h"
#include "tests/Runtime/Renderers/SkinnedMeshRendererFixture.h"

namespace
{
using skeletontest::Quat;

const char kBonesMismatch[] =
    "The input bones do not match the skeleton of the Avatar(%s).\nPlease check if the Avatar is generated in "
    "optimized mode, or if the Avatar is valid for the attached SkinnedMeshRenderer.";

std::string BonesMismatch(const char* name)
{
    char text[512];
    std::snprintf(text, sizeof(text), kBonesMismatch, name);
    return text;
}

// A skeleton of `count` nodes in a chain (IDs 100 + i) in its own arena.
struct Rig
{
    ChainedBlobAllocator arena;
    AvatarConstant* avatar = nullptr;
    SkeletonPose* pose = nullptr;

    explicit Rig(uint32_t count)
    {
        std::vector<int32_t> parents(count);
        for (uint32_t i = 0; i < count; ++i)
            parents[i] = int32_t(i) - 1;
        Skeleton* skeleton = skeletontest::MakeSkeleton(arena, parents);
        pose = CreateSkeletonPose(*skeleton, arena);
        avatar = CreateAvatarConstant(skeleton, pose, pose, nullptr, nullptr, nullptr, -1, math::xform(), arena);
    }
};

// 4x4 in double, column-major as Matrix4x4f.
struct Matrix
{
    double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};

Matrix Times(const Matrix& a, const Matrix& b)
{
    Matrix r;
    for (int column = 0; column < 4; ++column)
        for (int row = 0; row < 4; ++row)
        {
            double sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[k * 4 + row] * b.m[column * 4 + k];
            r.m[column * 4 + row] = sum;
        }
    return r;
}

Matrix FromFloats(const Matrix4x4f& f)
{
    Matrix r;
    for (int i = 0; i < 16; ++i)
        r.m[i] = f.m_Data[i];
    return r;
}

// The transform as a matrix, optionally seen from (rootT, rootQ): the
// axes and the translation turned by the root's inverse rotation, the
// translation measured from the root's position.
Matrix PoseReference(const math::xform& x, const math::xform* root)
{
    const Quat q = skeletontest::FromFloat4(x.q);
    const Quat inverse =
        root != nullptr ? Quat{-double(root->q.x), -double(root->q.y), -double(root->q.z), double(root->q.w)} : Quat{};
    const double scale[3] = {x.s.x, x.s.y, x.s.z};
    Matrix r;
    for (int axis = 0; axis < 3; ++axis)
    {
        double v[3] = {0, 0, 0};
        v[axis] = scale[axis];
        skeletontest::Rotate(q, v);
        skeletontest::Rotate(inverse, v);
        for (int row = 0; row < 3; ++row)
            r.m[axis * 4 + row] = v[row];
    }
    double t[3] = {x.t.x, x.t.y, x.t.z};
    if (root != nullptr)
    {
        t[0] -= root->t.x;
        t[1] -= root->t.y;
        t[2] -= root->t.z;
        skeletontest::Rotate(inverse, t);
    }
    for (int row = 0; row < 3; ++row)
        r.m[12 + row] = t[row];
    return r;
}

void ExpectNearMatrix(const Matrix4x4f& actual, const Matrix& expected, const char* what)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(actual.m_Data[i], expected.m[i], 2e-5) << what << " element " << i;
}

// The animation module as far as skinned meshes ask: the rig's skeleton
// and a pose of the test's own.
class SkinningModule : public AnimationModuleInterface
{
public:
    void RegisterGenericBinding(const RuntimeTypeRecord&, int32_t, AnimationBinding*) override {}
    bool GetSkeletonBoneIndices(Object&, const uint32_t* ids, int32_t count, uint16_t* nodes) override
    {
        return ::GetSkeletonBoneIndices(avatar, false, "Rig", ids, count, nodes);
    }
    bool CaptureAnimatorPose(Object&, SkinnedMeshAnimatorJobData& data) override
    {
        ++captures;
        return pose != nullptr && CopySkinningPose(*pose, data);
    }
    const AvatarConstant* avatar = nullptr;
    const SkeletonPose* pose = nullptr;
    int captures = 0;
};

class AnimatorSkinningTest : public skinnedtest::SkinnedMeshRendererJobTest
{
protected:
    void SetUp() override
    {
        SkinnedMeshRendererJobTest::SetUp();
        m_PreviousModule = GetAnimationModuleInterface();
        m_PreviousFunction = GetSkinnedMeshAnimationFunction();
        SetAnimationModuleInterface(&module);
        SetSkinnedMeshAnimationFunction(AnimatorSkinningJob);
    }
    void TearDown() override
    {
        SkinnedMeshRendererJobTest::TearDown();
        SetAnimationModuleInterface(m_PreviousModule);
        SetSkinnedMeshAnimationFunction(m_PreviousFunction);
    }
    Animator& AnimatorOf(GameObject& gameObject)
    {
        return *static_cast<Animator*>(gameObject.QueryComponentByType(Animator::GetTypeStatic()));
    }
    SkinnedMeshRenderer& RendererOf(GameObject& gameObject)
    {
        return *static_cast<SkinnedMeshRenderer*>(
            gameObject.QueryComponentByType(SkinnedMeshRenderer::GetTypeStatic()));
    }

    SkinningModule module;
    AnimationModuleInterface* m_PreviousModule = nullptr;
    SkinnedMeshAnimationFunction m_PreviousFunction = nullptr;
};

math::xform Xform(float x, float y, float z, const Quat& q, float sx = 1, float sy = 1, float sz = 1)
{
    math::xform r;
    r.t = math::float3(x, y, z);
    r.q = skeletontest::ToFloat4(q);
    r.s = math::float3(sx, sy, sz);
    return r;
}
} // namespace

TEST(AnimatorSkinning, BoneIdentifiersResolveToSkeletonNodesOrNothing)
{
    Rig rig(4);
    struct Case
    {
        const AvatarConstant* avatar;
        bool hierarchy;
        std::vector<uint32_t> ids;
        bool found;
        std::vector<uint16_t> nodes;
        const char* logged;
    };
    const Case cases[] = {
        {rig.avatar, false, {103, 100, 102}, true, {3, 0, 2}, nullptr},
        {rig.avatar, false, {}, true, {}, nullptr},
        // The first identifier not found stops the lookup: the rest stays.
        {rig.avatar, false, {101, 7, 102}, false, {1, 0xAAAA, 0xAAAA}, "Rig"},
        {rig.avatar, true, {101}, false, {0xAAAA}, nullptr},
        {nullptr, false, {101}, false, {0xAAAA}, nullptr},
    };
    for (const Case& c : cases)
    {
        std::vector<uint16_t> nodes(c.ids.size(), 0xAAAA);
        LogCapture log;
        EXPECT_EQ(
            GetSkeletonBoneIndices(c.avatar, c.hierarchy, "Rig", c.ids.data(), int32_t(c.ids.size()), nodes.data()),
            c.found);
        EXPECT_EQ(nodes, c.nodes);
        EXPECT_EQ(log.Count(BonesMismatch("Rig")), c.logged != nullptr ? 1 : 0);
    }
    LogCapture log;
    const uint32_t missing = 5;
    uint16_t node = 0;
    EXPECT_FALSE(GetSkeletonBoneIndices(rig.avatar, false, nullptr, &missing, 1, &node));
    EXPECT_EQ(log.Count(BonesMismatch("NULL")), 1);
}

// A pose of three nodes with the root bone at node 1 (turned and moved),
// bones on nodes 2, 1 and 0; the bind poses move and turn.
TEST_F(AnimatorSkinningTest, TheJobGivesTheRootRelativePoseTimesTheBindPosesOrTheRawPose)
{
    Rig rig(3);
    SkeletonPose& pose = *rig.pose;
    pose.m_X[0] = Xform(0.5f, -1, 2, skeletontest::AxisAngle(0, 0, 1, 0.2));
    pose.m_X[1] = Xform(1, 2, 3, skeletontest::AxisAngle(0, 1, 0, 0.7));
    pose.m_X[2] = Xform(2, 2, 3.5f, skeletontest::AxisAngle(1, 1, 0, 0.4), 1, 2, 0.5f);

    Mesh* mesh = Strip();
    Matrix4x4f binds[3];
    binds[0].SetTranslate(Vector3f(-1, 0, 0.5f));
    QuaternionToMatrix4x4(EulerToQuaternion(Vector3f(0.3f, 0.0f, 0.1f)), binds[2]);
    binds[2].m_Data[13] = 0.25f;
    mesh->SetBindposes(binds, 3);
    SharedMeshData* shared = mesh->AcquireSharedMeshData();
    const int32_t references = shared->GetRefCount();
    const uint16_t nodes[3] = {2, 1, 0};

    for (bool raw : {false, true})
        for (bool withBindPoses : {true, false})
        {
            Matrix4x4f output[3];
            SkinnedMeshAnimatorJobData* data = AllocateSkinnedMeshAnimatorJobData(3);
            std::copy(nodes, nodes + 3, GetSkinnedMeshAnimatorJobNodes(*data));
            data->rootNodeIndex = 1;
            ASSERT_TRUE(CopySkinningPose(pose, *data));
            // The job reads the copy only.
            const SkeletonPose kept = pose;
            pose.m_X = nullptr;
            if (withBindPoses)
            {
                shared->AddRef();
                data->bindPoseOwner = shared;
                data->bindPoses = shared->m_BindPose.data();
            }
            data->rawPose = raw;
            data->output = output;
            LogCapture log;
            AnimatorSkinningJob(data);
            pose = kept;
            EXPECT_EQ(log.Count("no animated pose. thread failure."), 0);
            // The job dropped its reference.
            EXPECT_EQ(shared->GetRefCount(), references);
            for (int32_t i = 0; i < 3; ++i)
            {
                const math::xform& x = pose.m_X[nodes[i]];
                Matrix expected = PoseReference(x, raw ? nullptr : &pose.m_X[1]);
                if (!raw && withBindPoses)
                    expected = Times(expected, FromFloats(binds[i]));
                ExpectNearMatrix(output[i], expected, raw ? "raw" : withBindPoses ? "bind poses" : "plain");
            }
        }
    shared->Release();
}

TEST_F(AnimatorSkinningTest, WithoutAPoseEveryBoneIsTheIdentityAndTheJobSaysSoOnce)
{
    GameObject& character = NewGameObject("Character", {"Transform", "Animator"});
    Animator& animator = AnimatorOf(character);
    Rig rig(2);
    // An Animator that has not evaluated; a pose too short for the root; not
    // an Animator at all.
    struct Case
    {
        Object* target;
        uint16_t root;
    };
    const Case cases[] = {{&animator, 0}, {nullptr, 5}, {character.GetComponentPtrAtIndex(0), 0}};
    for (const Case& c : cases)
    {
        Matrix4x4f output[4];
        for (Matrix4x4f& m : output)
            m.SetTranslate(Vector3f(9, 9, 9));
        SkinnedMeshAnimatorJobData* data = AllocateSkinnedMeshAnimatorJobData(4);
        data->rootNodeIndex = c.root;
        data->output = output;
        EXPECT_FALSE(c.target != nullptr ? CaptureAnimatorPose(*c.target, *data)
                                         : CopySkinningPose(*rig.pose, *data));
        EXPECT_EQ(data->pose, nullptr);
        LogCapture log;
        AnimatorSkinningJob(data);
        EXPECT_EQ(log.Count("no animated pose. thread failure."), 1);
        for (const Matrix4x4f& m : output)
            EXPECT_TRUE(MatricesApproximatelyEqual(m, Matrix4x4f(), 0.0f));
    }
}

// The strip's two bones: bone 0 (the root bone) at (0.5, 0.25, 0) turned 30
// degrees about z, bone 1 below it at (1.5, 0, 0) turned 90 degrees. One
// renderer has them as Transforms; the other has no bones and takes them
// from its Animator's pose of the same skeleton (nodes 1 and 2 below a
// node 0 at the character).
TEST_F(AnimatorSkinningTest, ARendererWithoutBoneTransformsIsSkinnedFromItsAnimatorsPose)
{
    GameObject& character = NewGameObject("Character", {"Transform", "Animator", "SkinnedMeshRenderer"});
    Transform& characterTransform = *GetTransformFromObject(character);
    characterTransform.SetPosition(Vector3f(5, 0, 1));
    characterTransform.SetRotation(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
    Animator& animator = AnimatorOf(character);
    SkinnedMeshRenderer& animated = RendererOf(character);

    SkinnedMeshRenderer& reference = NewRenderer("Reference");
    reference.SetSharedMesh(Strip());
    Transform& referenceRoot = *GetTransformFromObject(reference);
    referenceRoot.SetPosition(Vector3f(5, 0, 1));
    referenceRoot.SetRotation(EulerToQuaternion(Vector3f(0, 0.5f, 0)));
    reference.SetRootBone(&Skeleton(reference, Vector3f(0.5f, 0.25f, 0), 30.0f));

    Rig rig(3);
    module.avatar = rig.avatar;
    // The root bone stands for the vertices' space: a Transform of its own
    // that the optimised hierarchy kept.
    Transform& exposedRoot = NewBone("Root", &characterTransform, Vector3f(0.5f, 0.25f, 0), 30.0f);
    animated.SetRootBone(&exposedRoot);
    Mesh* mesh = Strip();
    const uint32_t hashes[2] = {101, 102};
    mesh->SetBoneNameHashes(hashes, 2);
    mesh->SetRootBoneNameHash(101);
    animated.SetSharedMesh(mesh);
    ASSERT_TRUE(animated.UsesAnimatorSkeleton());
    const Quat turn30 = skeletontest::AxisAngle(0, 0, 1, M_PI / 6), turn90 = skeletontest::AxisAngle(0, 0, 1, M_PI / 2);
    rig.pose->m_X[1] = Xform(0.5f, 0.25f, 0, turn30);
    math::xform local1 = Xform(1.5f, 0, 0, turn90);
    rig.pose->m_X[2] = ComposeXform(rig.pose->m_X[1], local1);
    module.pose = rig.pose;

    auto skin = [](SkinnedMeshRenderer& renderer, bool fenced)
    {
        SkinMeshInfo* info = renderer.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
        EXPECT_NE(info, nullptr);
        if (info == nullptr)
            return std::vector<float>();
        EXPECT_EQ(info->boneCount, 2);
        EXPECT_EQ(info->fence != nullptr, fenced);
        std::vector<uint8_t> bytes(size_t(info->sourceStride) * 8);
        info->outputVertices = bytes.data();
        DeformSkinnedMesh(*info);
        ReleaseSkinMeshInfo(info);
        return skinnedtest::SkinnedMeshRendererTest::Floats(bytes.data(), bytes.size() / 4);
    };
    const std::vector<float> expected = skin(reference, false);
    const std::vector<float> actual = skin(animated, true);
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f) << i;

    // The manager's plan keeps the binding until the Animator says anything.
    SkinnedMeshRendererManager& manager = *GetSkinnedMeshRendererManager();
    animated.SetLocalBounds(AABB(Vector3f(0, 0, 0), Vector3f(2, 2, 2)));
    manager.UpdateDirtyRenderer(animated.GetManagerIndex());
    AnimatorBoneBinding binding;
    ASSERT_TRUE(manager.GetAnimatorBinding(animated, binding));
    EXPECT_EQ(binding.animator, &animator);
    EXPECT_EQ(binding.rootNode, 1);
    EXPECT_EQ(std::vector<uint16_t>(binding.nodes.begin(), binding.nodes.end()), (std::vector<uint16_t>{1, 2}));
    Object::InvokeEvent(&animator, 7);
    EXPECT_FALSE(manager.GetAnimatorBinding(animated, binding));
    EXPECT_TRUE(manager.GetBit(SkinnedMeshRendererManager::kDirty, animated.GetManagerIndex()));
    manager.UpdateDirtyRenderer(animated.GetManagerIndex());
    ASSERT_TRUE(manager.GetAnimatorBinding(animated, binding));
    // The Animator's destruction drops it too; the renderer is then drawn
    // unskinned.
    DestroyObjectHighLevel(&animator, true);
    EXPECT_FALSE(manager.GetAnimatorBinding(animated, binding));
    SkinMeshInfo* info = animated.PrepareSkinning(SkinnedMeshRenderer::kPrepareNoOutputBuffer);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->boneCount, 0);
    ReleaseSkinMeshInfo(info);
}

// A camera sees a renderer bound to its Animator's skeleton: every skinning
// pass after captures the pose anew, so the vertices follow each frame's
// pose of bone 1.
TEST_F(AnimatorSkinningTest, EachPassSkinsARendererACameraSeesFromThatFramesPose)
{
    GameObject& character = NewGameObject("Character", {"Transform", "Animator", "SkinnedMeshRenderer"});
    Transform& characterTransform = *GetTransformFromObject(character);
    characterTransform.SetPosition(Vector3f(0, 0, 10));
    SkinnedMeshRenderer& animated = RendererOf(character);
    animated.SetRootBone(&NewBone("Root", &characterTransform, Vector3f(0, 0, 0), 0.0f));
    Mesh* mesh = Strip();
    const uint32_t hashes[2] = {101, 102};
    mesh->SetBoneNameHashes(hashes, 2);
    mesh->SetRootBoneNameHash(101);
    animated.SetSharedMesh(mesh);
    Rig rig(3);
    module.avatar = rig.avatar;
    module.pose = rig.pose;
    rig.pose->m_X[1] = Xform(0, 0, 0, skeletontest::AxisAngle(0, 0, 1, 0));
    rig.pose->m_X[2] = Xform(1.5f, 0, 0, skeletontest::AxisAngle(0, 0, 1, M_PI / 2));
    CullWithACamera();
    ASSERT_TRUE(animated.BecameVisible());

    for (float degrees : {90.0f, 30.0f, -60.0f})
    {
        rig.pose->m_X[2] = Xform(1.5f, 0, 0, skeletontest::AxisAngle(0, 0, 1, degrees * M_PI / 180.0));
        const int captures = module.captures;
        SkinVisibleSkinnedMeshRenderers();
        EXPECT_EQ(module.captures, captures + 1) << degrees;
        ASSERT_NE(animated.GetPendingSkinWrite(), 0) << degrees;
        const std::vector<Vector3f> positions = SkinnedPositions(animated);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_NEAR(positions[6 + k].x, FarVertex(k, degrees).x, 1e-5f) << degrees << " " << k;
            EXPECT_NEAR(positions[6 + k].y, FarVertex(k, degrees).y, 1e-5f) << degrees << " " << k;
        }
    }
}

// The module object answers for Animators only: one that keeps its
// transform hierarchy (the default) or has no avatar binds nothing, even
// for no bones.
TEST_F(AnimatorSkinningTest, TheModuleBindsNoBonesOfAnAnimatorWithItsHierarchyOrWithoutAvatar)
{
    GameObject& character = NewGameObject("Character", {"Transform", "Animator"});
    Animator& animator = AnimatorOf(character);
    AnimationModuleInitialize();
    AnimationModuleInterface& registry = *GetAnimationModuleInterface();
    const uint32_t id = 101;
    uint16_t node = 0xAAAA;
    ASSERT_TRUE(animator.GetHasTransformHierarchy());
    EXPECT_FALSE(registry.GetSkeletonBoneIndices(animator, &id, 1, &node));
    EXPECT_FALSE(registry.GetSkeletonBoneIndices(animator, &id, 0, &node));
    EXPECT_FALSE(registry.GetSkeletonBoneIndices(*character.GetComponentPtrAtIndex(0), &id, 1, &node));
    EXPECT_EQ(node, 0xAAAA);
    SkinnedMeshAnimatorJobData data{};
    EXPECT_FALSE(registry.CaptureAnimatorPose(animator, data));
    EXPECT_FALSE(registry.CaptureAnimatorPose(*character.GetComponentPtrAtIndex(0), data));
    AnimationModuleCleanup();
}
