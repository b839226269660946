// An AnimationMixerPlayable of 8 inputs and a 3-layer
// AnimationLayerMixerPlayable (an override and an additive layer over a
// base) over 200 float, 60 position and 60 rotation slots, evaluations per
// second, beside a plain loop of the same weighted sums and quaternion
// accumulations over the same arrays (the floor: what the playable
// machinery costs on top).
//
// Figure: within 2x of the floor, or the cost of the rule that keeps it
// above stated (the masks' per-slot flags, the default fill of the finish).
// Not met: with the playables, the value arrays and the director compiled
// at -O2 by hand over the test build (medians of 3), the mixer took 14.1 us
// an evaluation against a floor of 2.3 us; of that, its eight leaves alone
// 3.7 us (the floor reads their values in place), the temporaries of the
// blend (scoped arena, weight record, node state) 1.4 us, and under perf
// 58% of the mixer's time is ValueArrayAccumulate: per slot the input's
// written flag, the opened flag and a weight of its own summed, the
// per-slot weights that let unwritten slots take their default; the port
// walk and the dispatch of the playables stay under 1%. The layer mixer
// took 5.6 us for three layers.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Core/PoseMath.h"
#include "Runtime/Animation/Director/DirectorManager.h"
#include "Runtime/Animation/Playables/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Playables/AnimationMixerPlayable.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "tests/Runtime/Animation/AnimationPlayableTestSupport.h"

namespace
{
constexpr uint32_t kFloats = 200, kPositions = 60, kRotations = 60, kInputs = 8, kLayers = 3;

aptest::PosePlayable* FullPose(PlayableGraph& graph, uint32_t seed)
{
    aptest::PosePlayable* pose = aptest::Add<aptest::PosePlayable>(graph);
    for (uint32_t i = 0; i < kFloats; ++i)
        pose->Float(i, float((i * 7 + seed * 13) % 17) * 0.1f);
    for (uint32_t i = 0; i < kPositions; ++i)
        pose->Position(i, math::float3(float(i), float(seed), 0.5f));
    for (uint32_t i = 0; i < kRotations; ++i)
    {
        const float a = 0.01f * float(i + seed);
        pose->Rotation(i, math::float4(std::sin(a), 0.0f, 0.0f, std::cos(a)));
    }
    return pose;
}

struct Scene
{
    PlayableGraph* graph = nullptr;
    aptest::BindingSetFake* fake = nullptr;
    AnimationMixerPlayable* mixer = nullptr;
    AnimationLayerMixerPlayable* layers = nullptr;
    AnimationNodeState* state = nullptr;
    std::vector<aptest::PosePlayable*> poses;

    Scene()
    {
        InitializeCore();
        graph = GetDirectorManager().CreateGraph();
        fake = new aptest::BindingSetFake(kFloats, kPositions, kRotations);
        mixer = aptest::Add<AnimationMixerPlayable>(*graph);
        for (uint32_t k = 0; k < kInputs; ++k)
        {
            poses.push_back(FullPose(*graph, k));
            aptest::Feed(*graph, poses.back(), mixer, 0.1f + 0.01f * float(k));
        }
        layers = aptest::Add<AnimationLayerMixerPlayable>(*graph);
        for (uint32_t k = 0; k < kLayers; ++k)
            aptest::Feed(*graph, FullPose(*graph, 20 + k), layers, k == 0 ? 1.0f : 0.5f);
        layers->GetLayer(2)->m_Additive = true;
        layers->AllocateMemory(fake->bindings);
        state = fake->NewState();
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_MixerPlayable(benchmark::State& s)
{
    Scene& scene = TheScene();
    AnimationNodeOutput output{scene.state, false};
    for (auto _ : s)
    {
        scene.mixer->Evaluate(scene.fake->constant, scene.fake->input, output);
        benchmark::DoNotOptimize(scene.state->m_Values->m_FloatValues[0]);
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}
BENCHMARK(BM_MixerPlayable);

// The mixer's leaves alone, each evaluated into a cleared state: what the
// playable path spends before any blending.
void BM_MixerLeavesOnly(benchmark::State& s)
{
    Scene& scene = TheScene();
    AnimationNodeOutput output{scene.state, false};
    for (auto _ : s)
    {
        for (aptest::PosePlayable* pose : scene.poses)
        {
            ValueArrayMaskClear(*scene.state->m_ValuesMask);
            pose->Evaluate(scene.fake->constant, scene.fake->input, output);
        }
        benchmark::DoNotOptimize(scene.state->m_Values->m_FloatValues[0]);
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}
BENCHMARK(BM_MixerLeavesOnly);

// The temporaries one blend makes: the scoped arena, the weight record and
// the temporary node state.
void BM_MixerTemporaries(benchmark::State& s)
{
    Scene& scene = TheScene();
    for (auto _ : s)
    {
        ChainedBlobAllocator temporary(kMemTempJobAlloc);
        benchmark::DoNotOptimize(CreateValueArrayWeight(*scene.fake->valueConstant, temporary));
        benchmark::DoNotOptimize(CreateAnimationNodeState(*scene.fake->valueConstant, false, false, false, temporary));
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}
BENCHMARK(BM_MixerTemporaries);

// The floor of the mixer: the same weighted sums and hemisphere-aligned
// quaternion accumulations with the default top-up over plain arrays.
void BM_MixerFloor(benchmark::State& s)
{
    Scene& scene = TheScene();
    std::vector<float> weights;
    for (uint32_t k = 0; k < kInputs; ++k)
        weights.push_back(scene.mixer->GetInputWeight(int32_t(k)));
    std::vector<float> floats(kFloats);
    std::vector<math::float4> positions(kPositions), rotations(kRotations);
    const ValueArray& defaults = *scene.fake->defaults;
    for (auto _ : s)
    {
        float total = 0.0f;
        std::fill(floats.begin(), floats.end(), 0.0f);
        std::fill(positions.begin(), positions.end(), math::float4());
        std::fill(rotations.begin(), rotations.end(), math::float4());
        for (uint32_t k = 0; k < kInputs; ++k)
        {
            const aptest::PosePlayable& pose = *scene.poses[k];
            const float w = weights[k];
            total += w;
            for (uint32_t i = 0; i < kFloats; ++i)
                floats[i] += pose.floats[i] * w;
            for (uint32_t i = 0; i < kPositions; ++i)
                positions[i] = positions[i] + math::Load(pose.positions[i]) * w;
            for (uint32_t i = 0; i < kRotations; ++i)
            {
                const math::float4& q = pose.rotations[i];
                rotations[i] = rotations[i] + (math::Dot4(rotations[i], q) < 0.0f ? -q : q) * w;
            }
        }
        const float rest = 1.0f - total;
        for (uint32_t i = 0; i < kFloats; ++i)
            floats[i] += defaults.m_FloatValues[i] * rest;
        for (uint32_t i = 0; i < kPositions; ++i)
            positions[i] = positions[i] + math::Load(defaults.m_PositionValues[i]) * rest;
        for (uint32_t i = 0; i < kRotations; ++i)
            rotations[i] = math::Normalize4(rotations[i] + defaults.m_QuaternionValues[i] * rest);
        benchmark::DoNotOptimize(floats.data());
        benchmark::DoNotOptimize(rotations.data());
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}
BENCHMARK(BM_MixerFloor);

void BM_LayerMixerPlayable(benchmark::State& s)
{
    Scene& scene = TheScene();
    AnimationNodeOutput output{scene.state, false};
    for (auto _ : s)
    {
        scene.layers->Evaluate(scene.fake->constant, scene.fake->input, output);
        benchmark::DoNotOptimize(scene.state->m_Values->m_FloatValues[0]);
    }
    s.SetItemsProcessed(int64_t(s.iterations()));
}
BENCHMARK(BM_LayerMixerPlayable);
} // namespace
