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

#include "bench/AnimatorBenchScene.h"

namespace
{
constexpr int kAnimators = 300;
constexpr int kBones = 55;

struct Scene : animbench::GenericRigScene
{
    AnimatorController* controllers[2] = {};

    Scene() : GenericRigScene(kAnimators, kBones, 4)
    {
        controllers[0] = MakeController(false);
        controllers[1] = MakeController(true);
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
    if (!scene.Use(scene.controllers[state.range(0)]))
    {
        state.SkipWithError("an Animator did not initialise");
        return;
    }
    dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
    scene.CollectOutputs(outputs);
    for (auto _ : state)
    {
        scene.PrepareFrames();
        AnimatorManager::UpdateBatch(outputs, true, true, false);
    }
    if (!scene.PosesWritten())
        state.SkipWithError("the batch wrote no pose");
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_AnimatorBatch)->Arg(0)->Arg(1)->ArgName("ikPass")->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FloorEvaluateAndWrite(benchmark::State& state)
{
    animbench::RunFloor(state, GetScene());
}
BENCHMARK(BM_FloorEvaluateAndWrite)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
