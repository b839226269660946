// The kit's built-in effect units on stereo 1024-frame blocks: one float
// generator channel through a group whose chain holds the unit (low-pass,
// high-pass, echo, chorus, SFX reverb), the same network without a unit
// (the network's own share), and the floors: a plain biquad loop and a
// plain delay-line loop over the same buffer. Frames per second.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"

namespace
{
constexpr uint32_t kBlock = 1024;

FMOD::Result NoiseRead(FMOD::DSPState*, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    static uint32_t state = 1;
    for (uint32_t i = 0; i < length * static_cast<uint32_t>(channels); ++i)
    {
        state = state * 1664525u + 1013904223u;
        out[i] = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return FMOD::kResultOK;
}

// type 0: no unit.
void BM_KitEffect(benchmark::State& state)
{
    const FMOD::DSPType type = static_cast<FMOD::DSPType>(state.range(0));
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    FMOD::System* system = nullptr;
    FMODSystemCreate(&system);
    system->setSoftwareFormat(48000, FMOD::kSampleFormatFloat, 0, 8, 0);
    system->setDSPBufferSize(kBlock, 4);
    system->init(4, 0, nullptr);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("effects", &group);
    FMOD::DSP* effect = nullptr;
    if (type != FMOD::kDSPTypeUnknown)
    {
        system->createDSPByType(type, &effect);
        group->addDSP(effect, nullptr);
    }
    FMOD::DSPDescription description = {};
    description.read = &NoiseRead;
    FMOD::DSP* noise = nullptr;
    system->createDSP(&description, &noise);
    FMOD::Channel* channel = nullptr;
    system->playDSP(FMOD::kChannelFree, noise, false, &channel);
    channel->setChannelGroup(group);
    for (auto _ : state)
        FMODKitStep(system, kBlock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    if (effect != nullptr)
        effect->release();
    noise->release();
    system->release();
    FMODKitClearConfig();
}
BENCHMARK(BM_KitEffect)
    ->Arg(FMOD::kDSPTypeUnknown)
    ->Arg(FMOD::kDSPTypeLowPass)
    ->Arg(FMOD::kDSPTypeHighPass)
    ->Arg(FMOD::kDSPTypeEcho)
    ->Arg(FMOD::kDSPTypeChorus)
    ->Arg(FMOD::kDSPTypeSFXReverb);

// One biquad per channel over a stereo block (the filter units' floor).
void BM_PlainBiquad(benchmark::State& state)
{
    std::vector<float> block(kBlock * 2);
    NoiseRead(nullptr, nullptr, block.data(), kBlock, 2, 2);
    const double b0 = 0.1, b1 = 0.2, b2 = 0.1, a1 = -1.2, a2 = 0.5;
    double x1[2] = {}, x2[2] = {}, y1[2] = {}, y2[2] = {};
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < kBlock; ++i)
            {
                const double x = block[i * 2 + c];
                const double y = b0 * x + b1 * x1[c] + b2 * x2[c] - a1 * y1[c] - a2 * y2[c];
                x2[c] = x1[c];
                x1[c] = x;
                y2[c] = y1[c];
                y1[c] = y;
                out[i * 2 + c] = static_cast<float>(y);
            }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainBiquad);

// A 500 ms feedback delay line over a stereo block (the echo's floor).
void BM_PlainDelayLine(benchmark::State& state)
{
    std::vector<float> block(kBlock * 2);
    NoiseRead(nullptr, nullptr, block.data(), kBlock, 2, 2);
    const uint32_t capacity = 48000 * 5 + 1, delay = 24000;
    std::vector<float> line(capacity * 2);
    std::vector<float> out(kBlock * 2);
    uint32_t at = 0;
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kBlock; ++i)
        {
            const uint32_t read = (at + capacity - delay) % capacity;
            for (int c = 0; c < 2; ++c)
            {
                const float delayed = line[read * 2 + c];
                line[at * 2 + c] = block[i * 2 + c] + delayed * 0.5f;
                out[i * 2 + c] = block[i * 2 + c] + delayed;
            }
            at = (at + 1) % capacity;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainDelayLine);
} // namespace
