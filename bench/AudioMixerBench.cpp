// The mixer runtime's per-frame cost and its fader. Update of a 64-group,
// 128-effect mixer (two low-pass units per group, each with a wet level and
// a cutoff: 384 parameters) during a snapshot transition that changes every
// parameter each frame, against the floor: a plain loop that lerps and
// converts the same number of values from decibels with the standard power.
// The same update with nothing changing gives the evaluation's share alone.
// The fader process on stereo 1024-frame blocks while its gain ramps,
// against a plain gain loop over the same block. Microseconds per update,
// frames per second for the fader.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/mixer/AudioMixerRuntime.h"
#include "Runtime/Core/Utilities/Crc32.h"

namespace
{
constexpr uint32_t kGroups = 64;
constexpr uint32_t kEffectsPerGroup = 2;
constexpr uint32_t kBlock = 1024;

AudioMixerConstantData MakeMixer()
{
    AudioMixerConstantData d;
    uint32_t parameter = 0;
    for (uint32_t g = 0; g < kGroups; ++g)
    {
        GroupConstantData group;
        group.parentConstantIndex = g == 0 ? -1 : 0;
        group.volumeIndex = parameter++;
        group.pitchIndex = parameter++;
        d.groups.push_back(group);
        d.groupGUIDs.push_back(GUID(g + 1, 0, 0, 0));
        d.groupNameBuffer.push_back('g');
        d.groupNameBuffer.push_back('\0');
        for (uint32_t e = 0; e < kEffectsPerGroup; ++e)
        {
            EffectConstantData effect;
            effect.type = 3;
            effect.groupConstantIndex = g;
            effect.wetMixLevelIndex = parameter++;
            effect.parameterIndices.push_back(parameter++);
            d.effects.push_back(effect);
            d.effectGUIDs.push_back(GUID(0x1000 + g * kEffectsPerGroup + e, 0, 0, 0));
        }
    }
    // Per group: volume, pitch, then each effect's wet level and cutoff;
    // the two snapshots differ in every one of them.
    for (const char* name : {"A", "B"})
    {
        const bool a = name[0] == 'A';
        SnapshotConstantData snapshot;
        snapshot.nameHash = ComputeCRC32OfString(name);
        for (uint32_t k = 0; k < parameter; ++k)
        {
            const uint32_t role = k % (2 + 2 * kEffectsPerGroup);
            const float value = role == 0 || (role >= 2 && role % 2 == 0) ? (a ? -10.0f : 0.0f)
                                : role == 1                               ? (a ? 1.0f : 1.5f)
                                                                          : (a ? 1000.0f : 4000.0f);
            snapshot.values.push_back(value);
        }
        d.snapshots.push_back(snapshot);
        d.snapshotGUIDs.push_back(GUID(name[0], 0, 0, 0));
    }
    return d;
}

FMOD::System* StartKit()
{
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    FMOD::System* system = nullptr;
    FMODSystemCreate(&system);
    system->setDSPBufferSize(kBlock, 4);
    system->init(4, 0, nullptr);
    return system;
}

void BM_MixerUpdateDuringTransition(benchmark::State& state)
{
    FMOD::System* system = StartKit();
    MixerLabelAllocator allocator;
    AudioMixerConstant* constant = MakeMixer().Build(allocator);
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, allocator, 0, false);
    int32_t target = 1;
    for (auto _ : state)
    {
        // A transition that never ends: every parameter moves each update.
        if (runtime->progress >= 1.0f)
        {
            AudioMixerRuntime::TransitionToSnapshot(*runtime, target, 1000.0f);
            target = 1 - target;
        }
        AudioMixerRuntime::Update(*constant, *runtime, 1.0f / 60.0f, system, 0.0f);
    }
    state.counters["parameters"] = runtime->parameterCount;
    AudioMixerRuntime::Destroy(runtime, *constant, system, allocator);
    AudioMixerConstant::Free(constant, allocator);
    system->release();
    FMODKitClearConfig();
}
BENCHMARK(BM_MixerUpdateDuringTransition)->Unit(benchmark::kMicrosecond);

// The same mixer with no transition: the changed flags gate every kit call,
// so this is the evaluation's share alone.
void BM_MixerUpdateIdle(benchmark::State& state)
{
    FMOD::System* system = StartKit();
    MixerLabelAllocator allocator;
    AudioMixerConstant* constant = MakeMixer().Build(allocator);
    AudioMixerRuntime* runtime = AudioMixerRuntime::Create(*constant, system, allocator, 0, false);
    for (auto _ : state)
        AudioMixerRuntime::Update(*constant, *runtime, 1.0f / 60.0f, system, 0.0f);
    AudioMixerRuntime::Destroy(runtime, *constant, system, allocator);
    AudioMixerConstant::Free(constant, allocator);
    system->release();
    FMODKitClearConfig();
}
BENCHMARK(BM_MixerUpdateIdle)->Unit(benchmark::kMicrosecond);

// The floor: lerp and convert as many values with the standard power.
void BM_PlainLerpAndConvert(benchmark::State& state)
{
    const uint32_t count = kGroups * (2 + 2 * kEffectsPerGroup);
    std::vector<float> from(count, -10.0f), to(count, 0.0f), out(count);
    for (uint32_t k = 0; k < count; ++k)
        to[k] = -static_cast<float>(k % 60);
    float t = 0.0f;
    for (auto _ : state)
    {
        t = t >= 1.0f ? 0.0f : t + 1e-4f;
        for (uint32_t k = 0; k < count; ++k)
            out[k] = std::pow(10.0f, (from[k] + (to[k] - from[k]) * t) * 0.05f);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainLerpAndConvert)->Unit(benchmark::kMicrosecond);

void BM_FaderProcess(benchmark::State& state)
{
    MixerFaderState fader{};
    fader.flags = kMixerFaderGain;
    fader.currentGain = 0.25f;
    NativeEffectState effect{};
    effect.effectData = &fader;
    std::vector<float> input(kBlock * 2, 0.5f), output(kBlock * 2);
    bool up = true;
    for (auto _ : state)
    {
        fader.targetGain = up ? 0.75f : 0.25f;
        up = !up;
        MixerFaderProcess(&effect, input.data(), output.data(), kBlock, 2, 2);
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_FaderProcess);

// The floor: one gain ramp over the same stereo block.
void BM_PlainGainLoop(benchmark::State& state)
{
    std::vector<float> input(kBlock * 2, 0.5f), output(kBlock * 2);
    float current = 0.25f;
    bool up = true;
    for (auto _ : state)
    {
        const float target = up ? 0.75f : 0.25f;
        up = !up;
        float g = current;
        const float step = (target - current) / kBlock;
        for (uint32_t f = 0; f < kBlock; ++f)
        {
            output[2 * f] = input[2 * f] * g;
            output[2 * f + 1] = input[2 * f + 1] * g;
            g += step;
        }
        current = g;
        benchmark::DoNotOptimize(output.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainGainLoop);
} // namespace
