// 64 float PCM generator channels mixed with a volume each into stereo
// 1024-frame blocks through the sound kit's channel-group chain (generator
// unit -> group mixing point -> master group -> output), beside a plain float
// mix loop over the same buffers (the floor), and that loop with each
// channel's block first written to a buffer of its own (the cost of one unit
// per channel, which the channel model fixes). Then 32 and 256 sample voices
// (looping stereo float samples at 44.1 kHz and a little above, so every
// voice is resampled to the 48 kHz output) played through one channel group,
// beside a plain loop that interpolates the same samples at the same rates
// with each voice's two gains straight into the output block (the floor),
// and that loop with each voice's block first written into a ring of 16,384
// frames of its own (the cost of keeping every channel's last frames for its
// wave data). Frames per second.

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

// The voices' samples: kVoiceClips looping stereo float clips of one second,
// voice k plays clip k % kVoiceClips at kVoiceRate * (1 + (k % 8) / 100).
constexpr int kVoiceClips = 16;
constexpr uint32_t kVoiceRate = 44100;
constexpr uint32_t kOutputRate = 48000;

float VoiceFrequency(int k)
{
    return float(kVoiceRate) * (1.0f + 0.01f * float(k % 8));
}

std::vector<std::vector<float>> MakeVoiceClips()
{
    std::vector<std::vector<float>> clips(kVoiceClips, std::vector<float>(kVoiceRate * 2));
    for (int k = 0; k < kVoiceClips; ++k)
        for (uint32_t i = 0; i < kVoiceRate * 2; ++i)
            clips[k][i] = 0.01f * std::sin(0.002f * float(i * (k + 1)));
    return clips;
}

void BM_KitVoiceMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<std::vector<float>> clips = MakeVoiceClips();
    FMODKitConfig config;
    config.mixMode = kFMODMixStep;
    FMODKitSetConfig(config);
    FMOD::System* system = nullptr;
    FMODSystemCreate(&system);
    system->setSoftwareFormat(int32_t(kOutputRate), FMOD::kSampleFormatFloat, 0, 8, 0);
    system->setDSPBufferSize(kBlock, 4);
    system->setSoftwareChannels(voices);
    system->init(voices, 0, nullptr);
    FMOD::ChannelGroup* group = nullptr;
    system->createChannelGroup("voices", &group);
    std::vector<FMOD::Sound*> sounds;
    for (const std::vector<float>& clip : clips)
    {
        FMOD::CreateSoundInfo info = {};
        info.size = sizeof(info);
        info.numChannels = 2;
        info.defaultFrequency = int32_t(kVoiceRate);
        info.format = FMOD::kSampleFormatFloat;
        info.length = uint32_t(clip.size() * sizeof(float));
        FMOD::Sound* sound = nullptr;
        system->createSound(nullptr, FMOD::kModeOpenUser | FMOD::kModeCreateSample | FMOD::kModeLoopNormal, &info,
                            &sound);
        void* first = nullptr;
        void* second = nullptr;
        uint32_t firstBytes = 0;
        uint32_t secondBytes = 0;
        sound->lock(0, info.length, &first, &second, &firstBytes, &secondBytes);
        std::copy(clip.begin(), clip.end(), static_cast<float*>(first));
        sound->unlock(first, second, firstBytes, secondBytes);
        sounds.push_back(sound);
    }
    for (int k = 0; k < voices; ++k)
    {
        FMOD::Channel* channel = nullptr;
        system->playSound(FMOD::kChannelFree, sounds[size_t(k % kVoiceClips)], true, &channel);
        channel->setChannelGroup(group);
        channel->setFrequency(VoiceFrequency(k));
        channel->setVolume(0.5f + 0.001f * float(k));
        channel->setPaused(false);
    }
    system->update();
    for (auto _ : state)
        FMODKitStep(system, kBlock);
    int32_t playing = 0;
    system->getChannelsPlaying(&playing);
    state.counters["playing"] = double(playing);
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
    for (FMOD::Sound* sound : sounds)
        sound->release();
    system->release();
    FMODKitClearConfig();
}
BENCHMARK(BM_KitVoiceMix)->Arg(32)->Arg(256);

// One block of a looping stereo clip at `rate` from `phase`, linearly
// interpolated: put(frame, left, right) for each output frame. Answers the
// phase after the block.
template<typename Put>
inline double InterpolateVoice(const float* __restrict from, double phase, double rate, Put put)
{
    for (uint32_t i = 0; i < kBlock; ++i)
    {
        uint32_t index = uint32_t(phase);
        double t = phase - double(index);
        // Looping: the frame after the last is the first.
        const float* a = from + size_t(index) * 2;
        const float* b = index + 1 < kVoiceRate ? a + 2 : from;
        put(i, float(a[0] + (b[0] - a[0]) * t), float(a[1] + (b[1] - a[1]) * t));
        phase += rate;
        if (phase >= double(kVoiceRate))
            phase -= double(kVoiceRate);
    }
    return phase;
}

void BM_PlainVoiceMix(benchmark::State& state)
{
    const int voices = int(state.range(0));
    std::vector<std::vector<float>> clips = MakeVoiceClips();
    std::vector<double> phases(size_t(voices), 0.0);
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int k = 0; k < voices; ++k)
        {
            const float* __restrict from = clips[size_t(k % kVoiceClips)].data();
            float* __restrict to = out.data();
            const double rate = double(VoiceFrequency(k)) / double(kOutputRate);
            const float left = 0.5f + 0.001f * float(k);
            const float right = left * 0.99f;
            phases[size_t(k)] = InterpolateVoice(from, phases[size_t(k)], rate,
                                                 [&](uint32_t i, float l, float r)
                                                 {
                                                     to[2 * i] += l * left;
                                                     to[2 * i + 1] += r * right;
                                                 });
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainVoiceMix)->Arg(32)->Arg(256);

// The floor with each voice's block written into its own ring of the last
// 16,384 frames first and mixed from there.
void BM_PlainVoiceMixWithHistory(benchmark::State& state)
{
    constexpr uint32_t kHistory = 16384;
    const int voices = int(state.range(0));
    std::vector<std::vector<float>> clips = MakeVoiceClips();
    std::vector<double> phases(size_t(voices), 0.0);
    std::vector<std::vector<float>> rings(size_t(voices), std::vector<float>(kHistory * 2));
    uint32_t at = 0;
    std::vector<float> out(kBlock * 2);
    for (auto _ : state)
    {
        std::fill(out.begin(), out.end(), 0.0f);
        for (int k = 0; k < voices; ++k)
        {
            const float* __restrict from = clips[size_t(k % kVoiceClips)].data();
            float* __restrict block = rings[size_t(k)].data() + size_t(at) * 2;
            const double rate = double(VoiceFrequency(k)) / double(kOutputRate);
            const float left = 0.5f + 0.001f * float(k);
            const float right = left * 0.99f;
            phases[size_t(k)] = InterpolateVoice(from, phases[size_t(k)], rate,
                                                 [&](uint32_t i, float l, float r)
                                                 {
                                                     block[2 * i] = l * left;
                                                     block[2 * i + 1] = r * right;
                                                 });
            float* __restrict to = out.data();
            for (uint32_t i = 0; i < kBlock * 2; ++i)
                to[i] += block[i];
        }
        at = (at + kBlock) % kHistory;
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kBlock);
}
BENCHMARK(BM_PlainVoiceMixWithHistory)->Arg(32)->Arg(256);
} // namespace
