// The Animator batch over 300 Animators, each playing one looping clip of
// 55 bones (a rotation per bone and the first bone's position, sampled at 30
// frames a second) through a one-state controller: every frame each graph
// steps its controller on the main thread, then both stages of the batch run
// with their jobs on 4 workers (evaluation, write-back, the main-thread steps
// between them). Beside it the floor: one thread that evaluates the same
// curves with AnimationCurve::Evaluate and writes the same local poses. Two
// controllers: the layer without and with its IK pass. Items are Animators,
// so the time per item is the cost per Animator; the figure is ms per frame.
//
// Figure: the batch on 4 workers within 2x of the one-thread floor. Met in
// the test build (-O0, a shared machine under load, one run of at least a
// second each): 3.6 ms a frame without and 3.7 ms with the IK pass, against
// a floor of 2.9 ms (1.25x); the batch's figure includes each graph's
// controller step on the main thread. The Animators here have a generic
// rig: the humanoid retargeting (the human pose onto the skeleton, its goals
// and IK) is the avatar steps' work, not yet in the batch's humanoid jobs,
// so an IK pass on these layers costs nothing (an IK pass is only taken for
// a human avatar) and the humanoid share is not measured here.

#include <benchmark/benchmark.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorManager.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Director/PlayableGraph.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/Crc32.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "tests/Runtime/Animation/StateMachineTestSupport.h"

namespace
{
constexpr int kAnimators = 300;
constexpr int kBones = 55;
constexpr int kFrames = 31;
constexpr int kCurves = kBones * 4 + 3;

Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

// The sample of curve c at frame f: each bone turns about z by a phase of
// its own; the first bone's position slides along x.
float Sample(int c, int f)
{
    const float t = float(f) / float(kFrames - 1);
    if (c < kBones * 4)
    {
        const int bone = c / 4, component = c % 4;
        const float half = 0.5f * (0.2f + 0.01f * float(bone)) * std::sin(6.2831853f * t + float(bone));
        return component == 2 ? std::sin(half) : component == 3 ? std::cos(half) : 0.0f;
    }
    return c == kBones * 4 ? 2.0f * t : 0.0f;
}

struct Scene
{
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> bones;
    AnimationClip* clip = nullptr;
    AnimatorController* controllers[2] = {};
    std::deque<smtest::MachineBuilder> machines;
    ChainedBlobAllocator arena;
    // The floor's curves: one per float of the clip.
    std::vector<AnimationCurveTpl<float>> curves;
    float time = 0.0f;

    AnimationClip* MakeClip(const std::vector<std::string>& paths)
    {
        AnimationClip* made = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        std::vector<float> samples(size_t(kFrames) * kCurves);
        for (int f = 0; f < kFrames; ++f)
            for (int c = 0; c < kCurves; ++c)
                samples[size_t(f) * kCurves + c] = Sample(c, f);
        ClipCurveData data;
        data.denseFrameCount = kFrames;
        data.denseCurveCount = kCurves;
        data.denseSampleRate = float(kFrames - 1);
        data.denseSamples = samples.data();
        ChainedBlobAllocator& clipArena = made->GetBlobAllocator();
        ClipMuscleConstant* muscle = clipArena.Construct<ClipMuscleConstant>();
        muscle->m_Clip.Set(CreateClip(data, clipArena));
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        made->SetMuscleClip(muscle, 4096);
        for (int b = 0; b < kBones; ++b)
        {
            GenericBinding binding;
            binding.path = ComputeCRC32(paths[b].data(), paths[b].size());
            binding.attribute = 2;
            binding.typeID = 4;
            made->GetBindingConstant().genericBindings.push_back(binding);
        }
        GenericBinding position;
        position.path = ComputeCRC32(paths[0].data(), paths[0].size());
        position.attribute = 1;
        position.typeID = 4;
        made->GetBindingConstant().genericBindings.push_back(position);
        return made;
    }

    AnimatorController* MakeController(bool ikPass)
    {
        smtest::MachineBuilder& machine = machines.emplace_back(1);
        machine.State(ComputeCRC32("Walk", 4), {0});
        machine.Finish(nullptr);
        ArenaRecordAllocator records(arena);
        LayerConstant* layer = CreateLayerConstant(0, 0, records);
        layer->m_IKPass = ikPass;
        const LayerConstant* layers[] = {layer};
        const StateMachineConstant* stateMachines[] = {machine.constant};
        AnimatorController* controller = static_cast<AnimatorController*>(
            Object::Produce(&AnimatorController::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
        clips.push_back(PPtr<AnimationClip>(clip));
        controller->SetControllerConstant(
            CreateControllerConstant(layers, 1, stateMachines, 1, machine.valuesConstant, machine.values, records),
            NameHashTable(), clips);
        controller->AwakeAfterLoad(0);
        return controller;
    }

    Scene()
    {
        InitializeCore();
        InitializeObjectModel();
        CreateJobSystem("Animator Bench", "Worker Thread", 4);
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget);
        // Bone b's parent is bone (b - 1) / 2: a tree of depth 6.
        std::vector<std::string> paths(kBones);
        for (int b = 0; b < kBones; ++b)
            paths[b] = (b == 0 ? "" : paths[(b - 1) / 2] + "/") + "b" + std::to_string(b);
        clip = MakeClip(paths);
        controllers[0] = MakeController(false);
        controllers[1] = MakeController(true);
        for (int c = 0; c < kCurves; ++c)
        {
            AnimationCurveTpl<float>& curve = curves.emplace_back();
            // Linear between the samples, as the clip's dense curves are.
            const float step = 1.0f / float(kFrames - 1);
            for (int f = 0; f < kFrames; ++f)
            {
                const float in = f > 0 ? (Sample(c, f) - Sample(c, f - 1)) / step : 0.0f;
                const float out = f + 1 < kFrames ? (Sample(c, f + 1) - Sample(c, f)) / step : 0.0f;
                curve.AddKey(KeyframeTpl<float>(float(f) * step, Sample(c, f), in, out));
            }
        }
        const char* rootClasses[] = {"Transform", "Animator", nullptr};
        const char* boneClasses[] = {"Transform", nullptr};
        for (int a = 0; a < kAnimators; ++a)
        {
            GameObject* root = CreateGameObject(CoreString("Root"), rootClasses);
            std::vector<Transform*> chain;
            for (int b = 0; b < kBones; ++b)
            {
                GameObject* bone = CreateGameObject(CoreString(("b" + std::to_string(b)).c_str()), boneClasses);
                TransformOf(*bone).SetParent(b == 0 ? &TransformOf(*root) : chain[(b - 1) / 2], 0);
                chain.push_back(&TransformOf(*bone));
            }
            bones.push_back(chain);
            animators.push_back(static_cast<Animator*>(root->QueryComponentByType(Animator::GetTypeStatic())));
        }
    }

    void Use(int controller)
    {
        for (Animator* animator : animators)
            animator->SetRuntimeAnimatorController(controllers[controller]);
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_AnimatorBatch(benchmark::State& state)
{
    Scene& scene = GetScene();
    scene.Use(int(state.range(0)));
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    for (Animator* animator : scene.animators)
        outputs.push_back(animator->GetAnimatorOutput());
    for (Animator* animator : scene.animators)
        if (!animator->IsInitialized() || !animator->HasBindings())
        {
            state.SkipWithError("an Animator did not initialise");
            return;
        }
    for (auto _ : state)
    {
        for (Animator* animator : scene.animators)
        {
            PlayableGraph* graph = animator->GetPlayableGraph();
            ++graph->m_FrameID;
            graph->PrepareFrame(kDirectorUpdateManual, 1.0 / 60.0);
        }
        AnimatorManager::UpdateBatch(outputs, true, true, false);
    }
    // The batch wrote the poses: the last bone turned away from the rest.
    if (scene.bones.back().back()->GetLocalRotation().w > 0.99999f)
        state.SkipWithError("the batch wrote no pose");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorBatch)->Arg(0)->Arg(1)->ArgName("ikPass")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorEvaluateAndWrite(benchmark::State& state)
{
    Scene& scene = GetScene();
    std::vector<float> values(kCurves);
    for (auto _ : state)
    {
        scene.time += 1.0f / 60.0f;
        const float t = scene.time - std::floor(scene.time);
        for (int a = 0; a < kAnimators; ++a)
        {
            for (int c = 0; c < kCurves; ++c)
                values[c] = scene.curves[c].Evaluate(t);
            const std::vector<Transform*>& chain = scene.bones[a];
            for (int b = 0; b < kBones; ++b)
                chain[b]->SetLocalRotationWithoutNotification(
                    Quaternionf(values[4 * b], values[4 * b + 1], values[4 * b + 2], values[4 * b + 3]));
            chain[0]->SetLocalPositionWithoutNotification(
                Vector3f(values[kBones * 4], values[kBones * 4 + 1], values[kBones * 4 + 2]));
        }
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_FloorEvaluateAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
