// SampleClipCurves of a muscle clip with 300 streamed, 100 sampled and 100
// constant curves at 1,000 increasing times over 10 seconds, beside a plain
// loop of AnimationCurve::Evaluate over the same curves as legacy keys (the
// floor; figure: the compiled clip no slower, ratio <= 1.0). ns per
// curve-sample. The streamed curves hold a key every 1/30 s, the sampled
// table 30 frames a second, the legacy curves the same keys.
//
// The read of a clip with 100 compressed rotation curves of 100 keys
// (curves per second) beside CompressedAnimationCurve::DecompressQuatCurve of
// the same packed curves alone (figure: within 1.5x).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Core/ClipBuilding.h"
#include "Runtime/Animation/Core/ClipEvaluation.h"
#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheReader.h"
#include "Runtime/Serialization/SerializedFile/MemoryCacheWriter.h"
#include "Runtime/Serialization/Transfer/BinaryStreamReader.h"
#include "Runtime/Serialization/Transfer/BinaryStreamWriter.h"

namespace
{
// Curve numbers run through the three kinds in this order: 0 to 299 streamed, 300 to 399 sampled,
// 400 to 499 constant. The legacy curves use the same numbering.
constexpr uint32_t kStreamed = 300;
constexpr uint32_t kDense = 100;
constexpr uint32_t kConstant = 100;
constexpr uint32_t kCurves = kStreamed + kDense + kConstant;
constexpr uint32_t kFrames = 300;
constexpr float kRate = 30.0f;
constexpr int kTimes = 1000;

// The one source of animated values for both forms of the clip: a sine that moves 0.05 radians a
// frame, shifted by 0.3 for each curve so that neighbours differ.
float Value(uint32_t curve, uint32_t frame)
{
    return std::sin(0.05f * float(frame) + 0.3f * float(curve));
}

// Builds the compiled clip and the legacy curves from the same values. The clip is created in the
// arena, which the sampling benchmark also uses for its output and memory.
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
        // Each pass writes the segment from frame f to f + 1, so 300 frames give 299 segments and
        // the last frame starts none.
        for (uint32_t f = 0; f + 1 < kFrames; ++f)
        {
            // Linear segments as cubics: c2 the slope, c3 the value.
            for (uint32_t c = 0; c < kStreamed; ++c)
                keys[c] = {c, 0.0f, 0.0f, (Value(c, f + 1) - Value(c, f)) * kRate, Value(c, f)};
            stream.AddFrame(float(f) / kRate, keys.data(), kStreamed);
        }
        // A closing frame without keys, at a time far beyond the sampled range, so playback does
        // not reach it.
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
                // The last key has no following frame to take a slope from, so it ends flat.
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
        // Sampling starts again at time 0 in each iteration, so it gets a new clip memory instead
        // of one left at the end of the clip. Creating it is timed, as the new caches are in the
        // floor; giving it back to the arena is not.
        ClipMemory* memory = CreateClipMemory(*curves.clip, curves.arena);
        for (int i = 0; i < kTimes; ++i)
            SampleClipCurves(*curves.clip, 0.00999f * float(i), *memory, *output);
        benchmark::DoNotOptimize(output->m_Values[7]);
        state.PauseTiming();
        curves.arena.Deallocate(memory);
        state.ResumeTiming();
    }
    // One item is one curve at one time: 1000 * 500 = 500,000 an iteration. The floor counts the
    // same way, so the two rates compare directly.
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
        // Each curve keeps its own cache, since curves sharing one would overwrite each other's
        // last segment. New caches per iteration match the new clip memory of the other benchmark.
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

constexpr uint32_t kRotationCurves = 100;
constexpr int kRotationKeys = 100;

AnimationClip* NewClip()
{
    return static_cast<AnimationClip*>(
        Object::Produce(&AnimationClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
}

// A compressed clip's stored bytes and its packed curves.
struct CompressedClip
{
    dynamic_array<uint8_t> bytes{kMemTempAlloc};
    dynamic_array<CompressedAnimationCurve> packed{kMemTempAlloc};

    CompressedClip()
    {
        // Called for its side effect: building the curve scene runs InitializeCore, which has to
        // come before the object model and the clip made below.
        Shared();
        InitializeObjectModel();
        AnimationClip* clip = NewClip();
        clip->m_Compressed = true;
        for (uint32_t c = 0; c < kRotationCurves; ++c)
        {
            QuaternionCurve& entry = clip->m_RotationCurves.emplace_back();
            entry.path = "Bone";
            for (int k = 0; k < kRotationKeys; ++k)
            {
                // Half the rotation angle about y. The sine and cosine of it form a unit
                // quaternion: key 10 of curve 2 has half = 0.3, a turn of 0.6 radians.
                const float half = 0.01f * float(k) + 0.1f * float(c);
                const Quaternionf q(0.0f, std::sin(half), 0.0f, std::cos(half));
                // The tangent 0.3 is the half angle's speed, 0.01 a key at 30 keys a second.
                entry.curve.AddKey(
                    QuaternionKeyframe(float(k) / kRate, q, Quaternionf(0, 0.3f, 0, 0), Quaternionf(0, 0.3f, 0, 0)));
            }
        }
        clip->CompressRotationCurves(packed);
        MemoryCacheWriter backend(bytes);
        BinaryStreamWriter writer;
        writer.Init(0).InitWrite(backend);
        clip->TransferWrite(writer);
        // The writer is cached, so the stored bytes are complete only after this call.
        writer.GetCachedWriter().CompleteWriting();
    }
};

CompressedClip& TheCompressedClip()
{
    static CompressedClip clip;
    return clip;
}

void BM_ReadCompressedClip(benchmark::State& state)
{
    CompressedClip& stored = TheCompressedClip();
    // One clip is the target of each read, so creating the object stays out of the timing.
    AnimationClip* clip = NewClip();
    for (auto _ : state)
    {
        MemoryCacheReader backend(stored.bytes);
        // Reader and backend are made anew because each pass must start at byte 0. Their setup
        // counts towards the read.
        BinaryStreamReader reader(0, nullptr, kMemTempAlloc);
        reader.GetCachedReader().InitRead(backend, 0, stored.bytes.size());
        clip->TransferRead(reader);
        benchmark::DoNotOptimize(clip->m_RotationCurves.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRotationCurves));
}
BENCHMARK(BM_ReadCompressedClip)->Unit(benchmark::kMicrosecond);

void BM_DecompressQuatCurvesAlone(benchmark::State& state)
{
    CompressedClip& stored = TheCompressedClip();
    std::vector<AnimationCurveQuat> curves(kRotationCurves);
    // The call also returns a path, which is overwritten for each curve and not used. Path and
    // curves are kept between iterations.
    CoreString path;
    for (auto _ : state)
    {
        for (uint32_t c = 0; c < kRotationCurves; ++c)
            stored.packed[c].DecompressQuatCurve(path, curves[c]);
        benchmark::DoNotOptimize(curves.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kRotationCurves));
}
BENCHMARK(BM_DecompressQuatCurvesAlone)->Unit(benchmark::kMicrosecond);
} // namespace

// Defines the program's main, which runs the registered benchmarks. A program can have only one,
// so files linked together may hold this line once.
BENCHMARK_MAIN();
