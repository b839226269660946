#pragma once

// Scenes for the Animator suites and probes: a looping one-second clip of
// two dense keys (its curves bound by the caller), the T-pose humanoid (the
// 25 body bones under a model, each named after its bone) with its human
// avatar, and a one-state controller.
//
// Threading: one test thread. Ownership: the clip's records live in the
// clip's own arena; the bones are the caller's (made by its bone maker).

#include <deque>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Core/AvatarBuilder.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "tests/Runtime/Animation/HumanTestSupport.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace animatortest
{
// The clip plays `curves` curves from the first `curves` samples at time 0
// to the next `curves` at time 1, looping.
inline void SetTwoKeyClip(AnimationClip& clip, const float* samples, uint32_t curves)
{
    ClipCurveData data;
    data.denseFrameCount = 2;
    data.denseCurveCount = curves;
    data.denseSampleRate = 1.0f;
    data.denseSamples = samples;
    ChainedBlobAllocator& arena = clip.GetBlobAllocator();
    ClipMuscleConstant* muscle = arena.Construct<ClipMuscleConstant>();
    muscle->m_Clip.Set(CreateClip(data, arena));
    muscle->m_StopTime = 1.0f;
    muscle->m_LoopTime = true;
    clip.SetMuscleClip(muscle, 256);
}

// The 25 body bones below `model`'s Transform in T-pose (`newBone(name,
// parent, local position)` makes each), into `bones`, and the human avatar
// built from them into `avatar`: the builder's error, empty on success.
template<class NewBone>
CoreString BuildTPoseHumanoid(GameObject& model, Avatar& avatar, std::vector<Transform*>& bones, NewBone&& newBone)
{
    Transform& root = *static_cast<Transform*>(model.QueryComponentByType(Transform::GetTypeStatic()));
    bones.assign(HumanTrait::kBodyBoneCount, nullptr);
    HumanDescription description;
    auto describe = [&description](Transform& transform, const char* parent)
    {
        SkeletonBone& bone = description.m_Skeleton.emplace_back();
        bone.m_Name = transform.GetGameObjectPtr()->GetName();
        bone.m_ParentName = parent;
        const Vector3f t = transform.GetLocalPosition();
        bone.m_Position = math::float3(t.x, t.y, t.z);
    };
    describe(root, "");
    auto global = [](int32_t bone)
    {
        const float* p = humantest::TPosePositions()[bone];
        return Vector3f(-p[0], p[1], p[2]);
    };
    const char* rootName = root.GetGameObjectPtr()->GetName();
    for (int32_t b = 0; b < HumanTrait::kBodyBoneCount; ++b)
    {
        const int32_t parent = HumanTrait::GetParentBone(b);
        const Vector3f local = parent == -1 ? global(b) : global(b) - global(parent);
        bones[b] = &newBone(HumanTrait::GetBodyBoneName(b), parent == -1 ? &root : bones[parent], local);
        HumanBone& human = description.m_Human.emplace_back();
        human.m_BoneName = HumanTrait::GetBodyBoneName(b);
        human.m_HumanName = HumanTrait::GetBodyBoneName(b);
        describe(*bones[b], parent == -1 ? rootName : HumanTrait::GetBodyBoneName(parent));
    }
    CoreString error;
    AvatarBuilder::BuildAvatar(error, avatar, model, description, AvatarBuilder::kHuman, true);
    return error;
}
// `controller` of one layer whose one state plays `clip`: the layer and
// controller records from `arena`, the state machine a new entry of
// `machines`.
inline void SetOneStateController(AnimatorController& controller, AnimationClip* clip,
                                  std::deque<smtest::MachineBuilder>& machines, BlobAllocator& arena)
{
    smtest::MachineBuilder& machine = machines.emplace_back(1);
    machine.State(0x5a7e, {0});
    machine.Finish(nullptr);
    ArenaRecordAllocator records(arena);
    const LayerConstant* layers[] = {CreateLayerConstant(0, 0, records)};
    const StateMachineConstant* constants[] = {machine.constant};
    const ControllerConstant* constant =
        CreateControllerConstant(layers, 1, constants, 1, machine.valuesConstant, machine.values, records);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.push_back(PPtr<AnimationClip>(clip));
    controller.SetControllerConstant(constant, NameHashTable(), clips);
    controller.AwakeAfterLoad(0);
}

} // namespace animatortest
