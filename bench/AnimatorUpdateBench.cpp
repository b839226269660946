// The Animator frame over N Animators (100 and 1,000), each with a generic
// rig of 30 bones playing one looping clip (a rotation per bone and the
// first bone's position, sampled at 30 frames a second) through a one-state
// controller: every frame each graph steps its controller (the graph's frame
// preparation) as the director's phase does it, the graphs that may run in
// a job (all of them here) in one job group, then both stages of the batch
// run with their jobs on 4 workers. BM_AnimatorFrameMainThreadSteps is the
// same frame with every graph prepared on the main thread, one after the
// other, as a graph that cannot run in a job (a controller with
// state-machine behaviours or a single-threaded state machine) is. Beside
// them the floor: one thread that
// evaluates the same curves with AnimationCurve::Evaluate and writes the
// same local poses, so the difference is the cost of the controllers,
// binding, jobs and write-back beyond evaluation. BM_FloorEvaluateAllThenWrite
// is the floor in the batch's order (every rig evaluated before any pose is
// written), what that order costs the floor itself. The parts of the frame at
// N = 1,000 are measured alone too (the controllers' steps, stage 1 without
// them, stage 2), and so are the main-thread passes that the frame order
// puts between the job groups (clip events, root motion with its message,
// the post-write step). Items are Animators; the figure is ms per frame,
// and the CPU column the whole process's CPU time (the workers' included,
// their spinning too), which a loaded machine disturbs less than the real
// time.
//
// Target: the whole frame within 2x of the floor at both N (tools/bench,
// Release, two cores). docs/benchmarks.md keeps the latest figures.

#include <benchmark/benchmark.h>

#include "bench/AnimatorBenchScene.h"

namespace
{
constexpr int kAnimators = 1000;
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

// The Animator frame of the first N Animators: the controllers' steps
// (each graph's frame preparation, in jobs or on the main thread) and both
// stages of the batch.
void RunFrame(benchmark::State& state, bool stepsInJobs)
{
    Scene& scene = GetScene();
    if (!Ready(state, scene))
        return;
    const int count = int(state.range(0));
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    scene.CollectOutputs(outputs, count);
    for (auto _ : state)
    {
        if (stepsInJobs)
            scene.PrepareFramesInJobs(count);
        else
            scene.PrepareFrames(count);
        AnimatorManager::UpdateBatch(outputs, true, true, false);
    }
    if (!scene.PosesWritten(count))
        state.SkipWithError("the batch wrote no pose");
    state.SetItemsProcessed(state.iterations() * count);
}
void BM_AnimatorFrame(benchmark::State& state)
{
    RunFrame(state, true);
}
void BM_AnimatorFrameMainThreadSteps(benchmark::State& state)
{
    RunFrame(state, false);
}
BENCHMARK(BM_AnimatorFrame)
    ->Arg(100)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_AnimatorFrameMainThreadSteps)
    ->Arg(100)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The parts of the frame at N = 1,000, each with its ratio to the floor's
// whole frame: the controllers' steps alone (on the main thread, one graph
// after the other), stage 1 alone, stage 2 alone.
void RunPart(benchmark::State& state, int part)
{
    Scene& scene = GetScene();
    if (!Ready(state, scene))
        return;
    for (auto _ : state)
    {
        if (part == 0)
            scene.PrepareFrames();
        else
            AnimatorManager::UpdateBatch(scene.outputs, part == 1, part == 2, false);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
void BM_ControllerSteps(benchmark::State& state)
{
    RunPart(state, 0);
}
void BM_AnimatorStage1(benchmark::State& state)
{
    RunPart(state, 1);
}
void BM_AnimatorStage2(benchmark::State& state)
{
    RunPart(state, 2);
}
BENCHMARK(BM_ControllerSteps)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_AnimatorStage1)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
BENCHMARK(BM_AnimatorStage2)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// Stage 2 after a Transform outside every rig moved into another tree each
// frame (as a re-parented or spawned object does): the hierarchy's storage
// count moved, so every Animator takes its targets' nodes again before it
// writes. Beside BM_AnimatorStage2, what that coarse signal costs when it
// fires on every frame.
void BM_AnimatorStage2AfterAStorageMove(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!Ready(state, scene))
        return;
    const char* classes[] = {"Transform", nullptr};
    static Transform* sides[2] = {&animbench::TransformOf(*CreateGameObject(CoreString("Left"), classes)),
                                  &animbench::TransformOf(*CreateGameObject(CoreString("Right"), classes))};
    static Transform* mover = &animbench::TransformOf(*CreateGameObject(CoreString("Mover"), classes));
    int side = 0;
    for (auto _ : state)
    {
        side ^= 1;
        mover->SetParent(sides[side], 0);
        AnimatorManager::UpdateBatch(scene.outputs, false, true, false);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorStage2AfterAStorageMove)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The main-thread passes that the frame order puts between the job groups.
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
BENCHMARK(BM_MainThreadPasses)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_FloorEvaluateAndWrite(benchmark::State& state)
{
    animbench::RunFloor(state, GetScene(), int(state.range(0)));
}
BENCHMARK(BM_FloorEvaluateAndWrite)
    ->Arg(100)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// The floor in the batch's order (every evaluation, then every write): what
// the order costs the floor itself.
void BM_FloorEvaluateAllThenWrite(benchmark::State& state)
{
    animbench::RunFloor(state, GetScene(), int(state.range(0)), true);
}
BENCHMARK(BM_FloorEvaluateAllThenWrite)
    ->Arg(100)
    ->Arg(kAnimators)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
} // namespace
