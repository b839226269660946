// The Animator frame of bench_animator_update (N Animators of a 30-bone
// generic rig, one clip through a one-state controller, each graph's frame
// preparation in a job group as the director's phase does it, then both
// stages of the batch) with the job system sized as the player sizes it for
// the cores the process may run on (one worker fewer than those cores),
// instead of 4 workers whatever the cores. Pinned to two cores that is one
// worker beside the main thread, where bench_animator_update's 4 workers take
// turns with the main thread on the same two cores. The floor is the same
// one-thread loop (AnimationCurve::Evaluate and the same local poses).

#include <benchmark/benchmark.h>

#include "bench/AnimatorBenchScene.h"

namespace
{
struct Scene : animbench::GenericRigScene
{
    bool bound = false;

    Scene() : GenericRigScene(1000, 30, JobWorkerCountForProcessors(GetLogicalProcessorCount()))
    {
        bound = Use(MakeController(false));
    }
};

Scene& GetScene()
{
    static Scene* scene = new Scene();
    return *scene;
}

void BM_AnimatorFramePlayerWorkers(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!scene.bound)
    {
        state.SkipWithError("an Animator did not initialise");
        return;
    }
    const int count = int(state.range(0));
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    scene.CollectOutputs(outputs, count);
    for (auto _ : state)
    {
        scene.PrepareFramesInJobs(count);
        AnimatorManager::UpdateBatch(outputs, true, true, false);
    }
    if (!scene.PosesWritten(count))
        state.SkipWithError("the batch wrote no pose");
    state.counters["workers"] = double(GetJobQueueThreadCount());
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_AnimatorFramePlayerWorkers)
    ->Arg(100)
    ->Arg(1000)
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
    ->Arg(1000)
    ->ArgName("animators")
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();
} // namespace
