// The Animator update over 500 Animators, each with a generic rig of 30
// bones playing one looping clip (a rotation per bone and the first bone's
// position, sampled at 30 frames a second) through a one-state controller:
// every frame each graph steps its controller on the main thread, then both
// stages of the batch run with their jobs on 4 workers. Beside it the floor:
// one thread that evaluates the same curves with AnimationCurve::Evaluate and
// writes the same local poses, so the difference is the cost of binding,
// jobs and write-back beyond evaluation. The stages are also measured alone,
// and so are the main-thread passes that the frame order puts between the
// job groups (clip events, root motion with its message, the post-write step
// that applies the other components' properties and sends the root's
// change), run over the same Animators without the jobs. Items are
// Animators; the figure is ms per frame.
//
// Figure: both stages on 4 workers within 1.5x of the one-thread floor. Not
// met in the test build (-O0, a shared machine with a load of 35 to 40 on 15
// cores, three runs of at least a second each, medians): 5.2 ms a frame for
// both stages against a floor of 1.8 ms (2.9x). Of the frame, the
// controllers' steps on the main thread are 0.75 ms, stage 1 (with them)
// 3.3 ms and stage 2 1.1 ms; the main-thread passes between the job groups
// cost 0.27 ms (about 5% of the frame), the share the frame order fixes. A
// profile of stage 1 puts 55% of the samples on the main thread: the
// controllers' steps, building the job list and preparing the playables'
// memory walk the graphs one Animator after another, and the evaluation
// jobs allocate their working values on every frame.

#include <benchmark/benchmark.h>

#include "bench/AnimatorBenchScene.h"

namespace
{
constexpr int kAnimators = 500;
constexpr int kBones = 30;

struct Scene : animbench::GenericRigScene
{
    dynamic_array<PlayableOutput*> outputs{kMemTempAlloc};
    bool bound = false;

    Scene() : GenericRigScene(kAnimators, kBones, 4)
    {
        bound = Use(MakeController(false));
        CollectOutputs(outputs);
        // One whole frame first: the stages measured alone start from a
        // batch that has evaluated and written once.
        PrepareFrames();
        AnimatorManager::UpdateBatch(outputs, true, true, false);
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

bool Ready(benchmark::State& state, const Scene& scene)
{
    if (!scene.bound)
        state.SkipWithError("an Animator did not initialise");
    return scene.bound;
}

// 0: both stages, 1: stage 1 alone, 2: stage 2 alone.
void BM_AnimatorUpdate(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!Ready(state, scene))
        return;
    const int stages = int(state.range(0));
    for (auto _ : state)
    {
        if (stages != 2)
            scene.PrepareFrames();
        AnimatorManager::UpdateBatch(scene.outputs, stages != 2, stages != 1, false);
    }
    if (!scene.PosesWritten())
        state.SkipWithError("the batch wrote no pose");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorUpdate)->Arg(0)->Arg(1)->Arg(2)->ArgName("stage")->Unit(benchmark::kMillisecond)->UseRealTime();

// The controllers' steps alone (each graph's frame preparation), which the
// whole frame and stage 1 include.
void BM_ControllerSteps(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!Ready(state, scene))
        return;
    for (auto _ : state)
        scene.PrepareFrames();
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ControllerSteps)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_MainThreadPasses(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!Ready(state, scene))
        return;
    constexpr float kStep = 1.0f / 60.0f;
    for (auto _ : state)
    {
        for (Animator* animator : scene.animators)
            animator->FireClipEvents();
        for (Animator* animator : scene.animators)
            animator->ApplyRootMotion();
        for (Animator* animator : scene.animators)
            animator->PostWrite(kStep, kStep);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_MainThreadPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorEvaluateAndWrite(benchmark::State& state)
{
    animbench::RunFloor(state, GetScene());
}
BENCHMARK(BM_FloorEvaluateAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
