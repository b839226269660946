#pragma once

// The scene of the Animator batch benchmarks: many Animators over generic
// rigs of the same shape (bone b's parent is bone (b - 1) / 2), each playing one looping clip (a rotation per bone
// and the first bone's position, sampled densely) through a one-state
// controller, with the job system on a given number of workers. Beside it
// the floor's curves: one AnimationCurve per float of the clip, linear
// between the samples as the clip's dense curves are, which the floor
// evaluates and writes into the same local poses on one thread.
//
// Threading: main thread (the batch's jobs, and PrepareFramesInJobs' frame
// preparations, run on the workers).
// Ownership: the scene is made once per benchmark process and never freed
// (the objects live until the process ends).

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
#include "Runtime/Animation/Director/JobItemRuns.h"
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

namespace animbench
{
constexpr int kFrames = 31;

inline Transform& TransformOf(GameObject& gameObject)
{
    return *static_cast<Transform*>(gameObject.QueryComponentByType(Transform::GetTypeStatic()));
}

struct GenericRigScene
{
    const int animatorCount;
    const int boneCount;
    const int curveCount;
    std::vector<Animator*> animators;
    std::vector<std::vector<Transform*>> bones;
    AnimationClip* clip = nullptr;
    std::deque<smtest::MachineBuilder> machines;
    ChainedBlobAllocator arena;
    std::vector<AnimationCurveTpl<float>> curves;
    float time = 0.0f;
    // PrepareFramesInJobs' lists, kept between frames.
    std::vector<PlayableGraph*> jobGraphs;
    std::vector<PlayableGraph*> mainGraphs;

    GenericRigScene(int animatorsWanted, int bonesWanted, int workers)
        : animatorCount(animatorsWanted), boneCount(bonesWanted), curveCount(bonesWanted * 4 + 3)
    {
        InitializeCore();
        InitializeObjectModel();
        CreateJobSystem("Animator Bench", "Worker Thread", workers);
        SetAnimationOutputTargetResolver(Animator::ResolveOutputTarget, true);
        std::vector<std::string> paths(boneCount);
        for (int b = 0; b < boneCount; ++b)
            paths[b] = (b == 0 ? "" : paths[Parent(b)] + "/") + "b" + std::to_string(b);
        clip = MakeClip(paths);
        for (int c = 0; c < curveCount; ++c)
        {
            AnimationCurveTpl<float>& curve = curves.emplace_back();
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
        for (int a = 0; a < animatorCount; ++a)
        {
            GameObject* root = CreateGameObject(CoreString("Root"), rootClasses);
            std::vector<Transform*> rig;
            for (int b = 0; b < boneCount; ++b)
            {
                GameObject* bone = CreateGameObject(CoreString(("b" + std::to_string(b)).c_str()), boneClasses);
                TransformOf(*bone).SetParent(b == 0 ? &TransformOf(*root) : rig[Parent(b)], 0);
                rig.push_back(&TransformOf(*bone));
            }
            bones.push_back(rig);
            animators.push_back(static_cast<Animator*>(root->QueryComponentByType(Animator::GetTypeStatic())));
        }
    }

    static int Parent(int bone) { return (bone - 1) / 2; }

    // The sample of curve c at frame f: each bone turns about z by a phase
    // of its own; the first bone's position slides along x.
    float Sample(int c, int f) const
    {
        const float t = float(f) / float(kFrames - 1);
        if (c < boneCount * 4)
        {
            const int bone = c / 4, component = c % 4;
            const float half = 0.5f * (0.2f + 0.01f * float(bone)) * std::sin(6.2831853f * t + float(bone));
            return component == 2 ? std::sin(half) : component == 3 ? std::cos(half) : 0.0f;
        }
        return c == boneCount * 4 ? 2.0f * t : 0.0f;
    }

    AnimationClip* MakeClip(const std::vector<std::string>& paths)
    {
        AnimationClip* made = static_cast<AnimationClip*>(
            Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        std::vector<float> samples(size_t(kFrames) * curveCount);
        for (int f = 0; f < kFrames; ++f)
            for (int c = 0; c < curveCount; ++c)
                samples[size_t(f) * curveCount + c] = Sample(c, f);
        ClipCurveData data;
        data.denseFrameCount = kFrames;
        data.denseCurveCount = curveCount;
        data.denseSampleRate = float(kFrames - 1);
        data.denseSamples = samples.data();
        ChainedBlobAllocator& clipArena = made->GetBlobAllocator();
        ClipMuscleConstant* muscle = clipArena.Construct<ClipMuscleConstant>();
        muscle->m_Clip.Set(CreateClip(data, clipArena));
        muscle->m_StopTime = 1.0f;
        muscle->m_LoopTime = true;
        made->SetMuscleClip(muscle, 4096);
        // Transform bindings: attribute 2 a rotation, 1 a position; class 4.
        for (int b = 0; b < boneCount; ++b)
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

    // A controller of one layer whose one state plays the clip.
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

    // Gives every Animator the controller; false when one did not bind.
    bool Use(AnimatorController* controller)
    {
        for (Animator* animator : animators)
            animator->SetRuntimeAnimatorController(controller);
        for (Animator* animator : animators)
            if (!animator->IsInitialized() || !animator->HasBindings())
                return false;
        return true;
    }

    // The outputs of the first `count` Animators (all when negative).
    void CollectOutputs(dynamic_array<PlayableOutput*>& outputs, int count = -1) const
    {
        outputs.clear();
        for (int a = 0; a < Count(count); ++a)
            outputs.push_back(animators[a]->GetAnimatorOutput());
    }

    int Count(int count) const { return count < 0 || count > animatorCount ? animatorCount : count; }

    // Each graph's frame: its controller steps on the main thread (the
    // first `count` Animators, all when negative).
    void PrepareFrames(int count = -1) const
    {
        for (int a = 0; a < Count(count); ++a)
        {
            PlayableGraph* graph = animators[a]->GetPlayableGraph();
            ++graph->m_FrameID;
            graph->PrepareFrame(kDirectorUpdateManual, 1.0 / 60.0);
        }
    }

    // Each graph's frame as the director's phase prepares it: the graphs
    // that may run in a job (here every one: a multithreaded controller
    // without behaviours) in runs on the workers, the main thread
    // taking jobs while it waits; the others on the main thread meanwhile
    // (the first `count` Animators, all when negative).
    void PrepareFramesInJobs(int count = -1)
    {
        jobGraphs.clear();
        mainGraphs.clear();
        for (int a = 0; a < Count(count); ++a)
        {
            PlayableGraph* graph = animators[a]->GetPlayableGraph();
            ++graph->m_FrameID;
            ((graph->m_Flags & kGraphJobSafe) != 0 ? jobGraphs : mainGraphs).push_back(graph);
        }
        JobFence fence;
        JobItemRuns runs;
        ScheduleJobItemRuns(fence, runs, PrepareGraphJob, jobGraphs.data(), uint32_t(jobGraphs.size()));
        for (PlayableGraph* graph : mainGraphs)
            graph->PrepareFrame(kDirectorUpdateManual, 1.0 / 60.0);
        SyncFence(fence);
    }

    static void PrepareGraphJob(void* graphs, unsigned index)
    {
        static_cast<PlayableGraph**>(graphs)[index]->PrepareFrame(kDirectorUpdateManual, 1.0 / 60.0);
    }

    // The batch wrote the poses of the first `count` Animators (all when
    // negative): a bone of the last one turned away from the rest pose (the
    // bones turn with phases of their own, so at any time most are).
    bool PosesWritten(int count = -1) const
    {
        for (const Transform* bone : bones[size_t(Count(count)) - 1])
            if (bone->GetLocalRotation().w <= 0.99999f)
                return true;
        return false;
    }

    // The floor's frame: evaluates every curve and writes the local poses
    // (of the first `count` Animators, all when negative).
    void EvaluateAndWrite(std::vector<float>& values, int count = -1)
    {
        values.resize(curveCount);
        time += 1.0f / 60.0f;
        const float t = time - std::floor(time);
        for (int a = 0; a < Count(count); ++a)
        {
            for (int c = 0; c < curveCount; ++c)
                values[c] = curves[c].Evaluate(t);
            const std::vector<Transform*>& rig = bones[a];
            for (int b = 0; b < boneCount; ++b)
                rig[b]->SetLocalRotationWithoutNotification(
                    Quaternionf(values[4 * b], values[4 * b + 1], values[4 * b + 2], values[4 * b + 3]));
            rig[0]->SetLocalPositionWithoutNotification(
                Vector3f(values[boneCount * 4], values[boneCount * 4 + 1], values[boneCount * 4 + 2]));
        }
    }

    // The floor's frame in the batch's order: every Animator's curves
    // evaluated first, into values of its own, then every pose written (the
    // write-back after all evaluations, where each rig's hierarchy is no
    // longer in the cache).
    void EvaluateAllThenWrite(std::vector<float>& values, int count = -1)
    {
        const int animators = Count(count);
        values.resize(size_t(curveCount) * size_t(animators));
        time += 1.0f / 60.0f;
        const float t = time - std::floor(time);
        for (int a = 0; a < animators; ++a)
            for (int c = 0; c < curveCount; ++c)
                values[size_t(a) * curveCount + c] = curves[c].Evaluate(t);
        for (int a = 0; a < animators; ++a)
        {
            const float* own = values.data() + size_t(a) * curveCount;
            const std::vector<Transform*>& rig = bones[a];
            for (int b = 0; b < boneCount; ++b)
                rig[b]->SetLocalRotationWithoutNotification(
                    Quaternionf(own[4 * b], own[4 * b + 1], own[4 * b + 2], own[4 * b + 3]));
            rig[0]->SetLocalPositionWithoutNotification(
                Vector3f(own[boneCount * 4], own[boneCount * 4 + 1], own[boneCount * 4 + 2]));
        }
    }
};

// The floor as a benchmark: one frame an iteration, Animators as items; with
// `allThenWrite` in the batch's order.
inline void RunFloor(benchmark::State& state, GenericRigScene& scene, int count = -1, bool allThenWrite = false)
{
    std::vector<float> values;
    for (auto _ : state)
    {
        if (allThenWrite)
            scene.EvaluateAllThenWrite(values, count);
        else
            scene.EvaluateAndWrite(values, count);
    }
    state.SetItemsProcessed(state.iterations() * scene.Count(count));
}
} // namespace animbench
