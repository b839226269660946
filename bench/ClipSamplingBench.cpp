// SampleClipCurves of a muscle clip with 300 streamed, 100 sampled and 100
// constant curves at 1,000 increasing times over 10 seconds, beside a plain
// loop of AnimationCurve::Evaluate over the same curves as legacy keys (the
// floor; figure: the compiled clip no slower, ratio <= 1.0). ns per
// curve-sample. The streamed curves hold a key every 1/30 s, the sampled
// table 30 frames a second, the legacy curves the same keys.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/CoreStartup.h"

namespace
{
constexpr uint32_t kStreamed = 300;
constexpr uint32_t kDense = 100;
constexpr uint32_t kConstant = 100;
constexpr uint32_t kCurves = kStreamed + kDense + kConstant;
constexpr uint32_t kFrames = 300;
constexpr float kRate = 30.0f;
constexpr int kTimes = 1000;

float Value(uint32_t curve, uint32_t frame)
{
    return std::sin(0.05f * float(frame) + 0.3f * float(curve));
}

struct Curves
{
    ChainedBlobAllocator arena;
    Clip* clip = nullptr;
    std::vector<AnimationCurve> legacy;

    Curves()
    {
        InitializeCore();
        StreamedClipWords stream;
        std::vector<StreamedClipKey> keys(kStreamed);
        for (uint32_t f = 0; f + 1 < kFrames; ++f)
        {
            // Linear segments as cubics: c2 the slope, c3 the value.
            for (uint32_t c = 0; c < kStreamed; ++c)
                keys[c] = {c, 0.0f, 0.0f, (Value(c, f + 1) - Value(c, f)) * kRate, Value(c, f)};
            stream.AddFrame(float(f) / kRate, keys.data(), kStreamed);
        }
        stream.AddFrame(1e30f, nullptr, 0);
        std::vector<float> samples(kFrames * kDense);
        for (uint32_t f = 0; f < kFrames; ++f)
            for (uint32_t c = 0; c < kDense; ++c)
                samples[f * kDense + c] = Value(kStreamed + c, f);
        std::vector<float> constants(kConstant, 0.5f);
        ClipCurveData data;
        data.streamedWords = stream.GetWords().data();
        data.streamedWordCount = stream.GetWords().size();
        data.streamedCurveCount = kStreamed;
        data.denseFrameCount = int32_t(kFrames);
        data.denseCurveCount = kDense;
        data.denseSampleRate = kRate;
        data.denseSamples = samples.data();
        data.constants = constants.data();
        data.constantCount = kConstant;
        clip = CreateClip(data, arena);

        legacy.resize(kCurves);
        for (uint32_t c = 0; c < kStreamed + kDense; ++c)
            for (uint32_t f = 0; f < kFrames; ++f)
            {
                const float slope = f + 1 < kFrames ? (Value(c, f + 1) - Value(c, f)) * kRate : 0.0f;
                legacy[c].AddKey(Keyframe(float(f) / kRate, Value(c, f), slope, slope));
            }
        for (uint32_t c = kStreamed + kDense; c < kCurves; ++c)
            legacy[c].AddKey(Keyframe(0.0f, 0.5f, 0.0f, 0.0f));
    }
};

Curves& Shared()
{
    static Curves curves;
    return curves;
}

void BM_SampleClipCurves(benchmark::State& state)
{
    Curves& curves = Shared();
    ClipOutput* output = CreateClipOutput(*curves.clip, curves.arena);
    for (auto _ : state)
    {
        ClipMemory* memory = CreateClipMemory(*curves.clip, curves.arena);
        for (int i = 0; i < kTimes; ++i)
            SampleClipCurves(*curves.clip, 0.00999f * float(i), *memory, *output);
        benchmark::DoNotOptimize(output->m_Values[7]);
        state.PauseTiming();
        curves.arena.Deallocate(memory);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kTimes) * kCurves);
}
BENCHMARK(BM_SampleClipCurves)->Unit(benchmark::kMicrosecond);

// The floor: each curve evaluated with its own cache, the same times.
void BM_LegacyCurvesFloor(benchmark::State& state)
{
    Curves& curves = Shared();
    std::vector<float> output(kCurves);
    for (auto _ : state)
    {
        std::vector<AnimationCurve::Cache> caches(kCurves);
        for (int i = 0; i < kTimes; ++i)
        {
            const float t = 0.00999f * float(i);
            for (uint32_t c = 0; c < kCurves; ++c)
                output[c] = curves.legacy[c].Evaluate(t, &caches[c]);
        }
        benchmark::DoNotOptimize(output[7]);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kTimes) * kCurves);
}
BENCHMARK(BM_LegacyCurvesFloor)->Unit(benchmark::kMicrosecond);
} // namespace

BENCHMARK_MAIN();
