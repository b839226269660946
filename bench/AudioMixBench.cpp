// 64 float PCM generator channels mixed with a volume each into stereo
// 1024-frame blocks through the sound kit's channel-group chain (generator
// unit -> group mixing point -> master group -> output), beside a plain float
// mix loop over the same buffers (the floor), and that loop with each
// channel's block first written to a buffer of its own (the cost of one unit
// per channel, which the channel model fixes). Frames per second.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Kits/FMOD/FMODApi.h"
#include "Kits/FMOD/FMODKitConfig.h"

namespace
{
constexpr int kChannels = 64;
constexpr uint32_t kBlock = 1024;
constexpr uint32_t kClipFrames = 48000;

// One stereo float clip per channel, looped.
struct Clip
{
    std::vector<float> samples;
    uint32_t position = 0;
};

std::vector<Clip> MakeClips()
{
    std::vector<Clip> clips(kChannels);
    for (int k = 0; k < kChannels; ++k)
    {
        clips[k].samples.resize(kClipFrames * 2);
        for (uint32_t i = 0; i < kClipFrames * 2; ++i)
            clips[k].samples[i] = 0.01f * std::sin(0.001f * float(i * (k + 1)));
    }
    return clips;
}

FMOD::Result ClipCreate(FMOD::DSPState* state)
{
    return state->instance->getUserData(&state->pluginData);
}

FMOD::Result ClipRead(FMOD::DSPState* state, float*, float* out, uint32_t length, int32_t, int32_t channels)
{
    Clip* clip = static_cast<Clip*>(state->pluginData);
    uint32_t samples = length * static_cast<uint32_t>(channels);
    const float* from = clip->samples.data() + clip->position * 2;
    std::copy(from, from + samples, out);
    clip->position = (clip->position + length) % (kClipFrames - kBlock);
    return FMOD::kResultOK;
}

void BM_KitChannelGroupMix(benchmark::State& state)
{
    std::vector<Clip> clips = MakeClips();
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    FMOD::System* system = nullptr;
    FMODSystemCreate(&system);
    system->setSoftwareFormat(48000, FMOD::kSampleFormatFloat, 0, 8, 0);
    system->setDSPBufferSize(kBlock, 4);
    system->init(kChannels, 0, nullptr);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("sources", &group);
    std::vector<FMOD::DSP*> units;
    for (int k = 0; k < kChannels; ++k)
    {
        FMOD::DSPDescription description = {};
        description.create = &ClipCreate;
        description.read = &ClipRead;
        description.userData = &clips[k];
        FMOD::DSP* dsp = nullptr;
        system->createDSP(&description, &dsp);
        FMOD::Channel* channel = nullptr;
        system->playDSP(FMOD::kChannelFree, dsp, false, &channel);
        channel->setChannelGroup(group);
        FMOD::DSPConnection* connection = nullptr;
        dsp->getOutput(0, nullptr, &connection);
        connection->setMix(0.5f + 0.005f * float(k));
        units.push_back(dsp);
    }
    for (auto _ : state)
        FMODKitStep(system, kBlock);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    for (FMOD::DSP* dsp : units)
        dsp->release();
    system->release();
    FMODKitClearConfig();
}
BENCHMARK(BM_KitChannelGroupMix);

void BM_PlainMixLoop(benchmark::State& state)
{
    std::vector<Clip> clips = MakeClips();
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int k = 0; k < kChannels; ++k)
        {
            Clip& clip = clips[k];
            const float volume = 0.5f + 0.005f * float(k);
            const float* __restrict from = clip.samples.data() + clip.position * 2;
            float* __restrict to = out.data();
            for (uint32_t i = 0; i < kBlock * 2; ++i)
                to[i] += from[i] * volume;
            clip.position = (clip.position + kBlock) % (kClipFrames - kBlock);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainMixLoop);

// The plain loop with the cost of one unit per channel: each channel's block
// is first written to a buffer of its own (what the generator unit's read
// does) and mixed from there.
void BM_PlainMixLoopWithChannelBlocks(benchmark::State& state)
{
    std::vector<Clip> clips = MakeClips();
    std::vector<float> out(kBlock * 2);
    std::vector<std::vector<float>> blocks(kChannels, std::vector<float>(kBlock * 2));
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int k = 0; k < kChannels; ++k)
        {
            Clip& clip = clips[k];
            const float volume = 0.5f + 0.005f * float(k);
            const float* from = clip.samples.data() + clip.position * 2;
            std::copy(from, from + kBlock * 2, blocks[k].data());
            const float* __restrict block = blocks[k].data();
            float* __restrict to = out.data();
            for (uint32_t i = 0; i < kBlock * 2; ++i)
                to[i] += block[i] * volume;
            clip.position = (clip.position + kBlock) % (kClipFrames - kBlock);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainMixLoopWithChannelBlocks);
} // namespace
