// AvatarBuilder::BuildAvatar of a 60-transform human (the model root, the
// 25 body bones, 15 finger bones per hand and four unmapped props) beside
// the floor: the generic build of the same hierarchy, which collects,
// hashes and copies the same skeleton and poses without the human set-up;
// and a human pose get plus set through a HumanPoseHandler on that avatar
// beside the floor of the human pose round trip: the hierarchy walk alone
// (the avatar skeleton's local pose composed to global and back). Items are
// builds or get-plus-set pairs. Figures: the human build within 4x of the
// generic one, get plus set within 6x of the walk; the human set-up (axes
// per bone, colliders, finger axes, the human skeleton and its index
// tables) and the retargeting with its limb clean-up loops are the builder's
// and the conversion's own steps, so where a figure stays above, their
// share is the stated cost.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/HumanTrait.h"
#include "Runtime/Animation/Core/Skeleton.h"
#include "Runtime/Animation/HumanPoseHandler.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

using namespace HumanTrait;

namespace
{
Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

// Global T-pose positions of the body bones (Y up, facing +Z, left at -X).
const float kTPose[kBodyBoneCount][3] = {
    {0.0f, 1.0f, 0.0f},      {-0.1f, 0.95f, 0.0f},   {0.1f, 0.95f, 0.0f},    {-0.1f, 0.5f, 0.01f},
    {0.1f, 0.5f, 0.01f},     {-0.1f, 0.08f, 0.0f},   {0.1f, 0.08f, 0.0f},    {0.0f, 1.1f, 0.0f},
    {0.0f, 1.25f, 0.0f},     {0.0f, 1.35f, 0.0f},    {0.0f, 1.5f, 0.0f},     {0.0f, 1.6f, 0.0f},
    {-0.05f, 1.45f, 0.0f},   {0.05f, 1.45f, 0.0f},   {-0.18f, 1.45f, 0.0f},  {0.18f, 1.45f, 0.0f},
    {-0.45f, 1.45f, -0.01f}, {0.45f, 1.45f, -0.01f}, {-0.7f, 1.45f, 0.0f},   {0.7f, 1.45f, 0.0f},
    {-0.1f, 0.02f, 0.12f},   {0.1f, 0.02f, 0.12f},   {-0.03f, 1.68f, 0.08f}, {0.03f, 1.68f, 0.08f},
    {0.0f, 1.58f, 0.05f},
};

CoreString FingerBoneName(int32_t side, int32_t k)
{
    CoreString name(side == 0 ? "Left " : "Right ");
    name += GetFingerName(k / 3);
    name += ' ';
    name += GetPhalanxName(k % 3);
    return name;
}

struct Scene
{
    GameObject* model = nullptr;
    HumanDescription description;
    Avatar* avatar = nullptr;
    HumanPoseHandler* handler = nullptr;
    ChainedBlobAllocator arena;
    SkeletonPose* local = nullptr;
    SkeletonPose* global = nullptr;

    Transform& Add(const CoreString& name, Transform& parent, const Vector3f& position)
    {
        const char* classes[] = {"Transform", nullptr};
        Transform& transform = TransformOf(*CreateGameObject(name, classes));
        transform.SetParent(&parent, 0);
        transform.SetLocalPosition(position);
        SkeletonBone& bone = description.m_Skeleton.emplace_back();
        bone.m_Name = name;
        bone.m_Position = math::float3(position.x, position.y, position.z);
        return transform;
    }
    void Map(const CoreString& name)
    {
        HumanBone& bone = description.m_Human.emplace_back();
        bone.m_BoneName = name;
        bone.m_HumanName = name;
    }

    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        const char* classes[] = {"Transform", nullptr};
        model = CreateGameObject(CoreString("Model"), classes);
        Transform& root = TransformOf(*model);
        description.m_Skeleton.emplace_back().m_Name = "Model";
        Transform* bones[kBodyBoneCount] = {};
        for (int32_t b = 0; b < kBodyBoneCount; ++b)
        {
            const int32_t parent = GetParentBone(b);
            const float* p = kTPose[b];
            const float* q = parent == -1 ? nullptr : kTPose[parent];
            const Vector3f local =
                q == nullptr ? Vector3f(p[0], p[1], p[2]) : Vector3f(p[0] - q[0], p[1] - q[1], p[2] - q[2]);
            bones[b] = &Add(CoreString(GetBodyBoneName(b)), parent == -1 ? root : *bones[parent], local);
            Map(CoreString(GetBodyBoneName(b)));
        }
        for (int32_t side = 0; side < 2; ++side)
            for (int32_t finger = 0; finger < 5; ++finger)
            {
                Transform* parent = bones[side == 0 ? kLeftHand : kRightHand];
                for (int32_t phalanx = 0; phalanx < 3; ++phalanx)
                {
                    const CoreString name = FingerBoneName(side, 3 * finger + phalanx);
                    const float x = (side == 0 ? -1.0f : 1.0f) * (phalanx == 0 ? 0.05f : 0.03f);
                    parent = &Add(name, *parent, Vector3f(x, 0.0f, 0.02f * float(finger - 2) * (phalanx == 0)));
                    Map(name);
                }
            }
        for (int32_t prop = 0; prop < 4; ++prop)
            Add(CoreString(("Prop" + std::to_string(prop)).c_str()), *bones[kHead], Vector3f(0.0f, 0.1f, 0.0f));

        avatar = static_cast<Avatar*>(
            Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        CoreString error;
        AvatarBuilder::BuildAvatar(error, *avatar, *model, description, AvatarBuilder::kHuman, true);
        handler = HumanPoseHandler::Create(avatar, &root);
        const Skeleton& skeleton = *avatar->GetAsset()->m_AvatarSkeleton;
        local = CreateSkeletonPose(skeleton, arena);
        global = CreateSkeletonPose(skeleton, arena);
        CopySkeletonPose(*avatar->GetAsset()->m_DefaultPose, *local);
    }
};

Scene& TheScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void Build(benchmark::State& state, AvatarBuilder::AvatarType type)
{
    Scene& scene = TheScene();
    Avatar* avatar =
        static_cast<Avatar*>(Object::Produce(&Avatar::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    CoreString error;
    for (auto _ : state)
    {
        const bool built = AvatarBuilder::BuildAvatar(error, *avatar, *scene.model, scene.description, type,
                                                      type == AvatarBuilder::kHuman);
        benchmark::DoNotOptimize(built);
    }
    if (!error.empty())
        state.SkipWithError(error.c_str());
    state.SetItemsProcessed(state.iterations());
    DestroyAndFreeObject(avatar);
}

void BM_BuildHumanAvatar(benchmark::State& state)
{
    Build(state, AvatarBuilder::kHuman);
}
BENCHMARK(BM_BuildHumanAvatar);

void BM_BuildGenericAvatarFloor(benchmark::State& state)
{
    Build(state, AvatarBuilder::kGeneric);
}
BENCHMARK(BM_BuildGenericAvatarFloor);

void BM_HumanPoseGetSet(benchmark::State& state)
{
    Scene& scene = TheScene();
    math::float3 position;
    math::float4 rotation;
    float muscles[HumanPoseHandler::kMuscleCount];
    for (auto _ : state)
    {
        scene.handler->GetHumanPose(position, rotation, muscles);
        scene.handler->SetHumanPose(position, rotation, muscles);
        benchmark::DoNotOptimize(muscles);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HumanPoseGetSet);

void BM_HierarchyWalkFloor(benchmark::State& state)
{
    Scene& scene = TheScene();
    const Skeleton& skeleton = *scene.avatar->GetAsset()->m_AvatarSkeleton;
    for (auto _ : state)
    {
        SkeletonPoseComputeGlobal(skeleton, *scene.local, *scene.global);
        SkeletonPoseComputeLocal(skeleton, *scene.global, *scene.local);
        benchmark::DoNotOptimize(scene.local->m_X.Get());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HierarchyWalkFloor);
} // namespace

BENCHMARK_MAIN();
