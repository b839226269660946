// The sound layer's per-frame costs (the kit system on the null output in
// step mode). Microseconds per frame:
// - 256 playing channels each changing volume, pitch and 3D attributes
//   through SoundChannelInstance, against the same calls made on the kit
//   channels directly (the floor);
// - SoundManager::Update with 1,000 loaded sounds and nothing to do,
//   against a bare walk over the same five lists (the floor).

#include <benchmark/benchmark.h>

#include <vector>

#include "Kits/FMOD/FMODKitConfig.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/sound/SoundManager.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "bench/AudioBenchSupport.h"

namespace
{
constexpr int kChannels = 256;
constexpr int kSounds = 1000;

// A silent looping 3D float sample of one second.
SoundHandle MakeSample(SoundManager& sounds)
{
    FMOD::CreateSoundInfo info = {};
    info.size = sizeof(info);
    info.numChannels = 1;
    info.defaultFrequency = 48000;
    info.format = FMOD::kSampleFormatFloat;
    info.length = 48000 * sizeof(float);
    SoundHandle handle;
    sounds.CreateSoundInternal(nullptr,
                               FMOD::kModeOpenUser | FMOD::kModeCreateSample | FMOD::kMode3D | FMOD::kModeLoopNormal,
                               &info, handle, 0, nullptr);
    return handle;
}

struct SoundWorld
{
    SoundWorld()
    {
        manager = audiobench::StartStepModeAudio(1024);
        sounds = GetSoundManager();
        played = MakeSample(*sounds);
        for (int i = 0; i < kChannels; ++i)
            channels.push_back(played.CreateChannel(false));
        for (int i = 0; i < kSounds; ++i)
            loaded.push_back(MakeSample(*sounds));
    }
    AudioManager* manager = nullptr;
    SoundManager* sounds = nullptr;
    SoundHandle played;
    std::vector<SoundChannel> channels;
    std::vector<SoundHandle> loaded;
};

SoundWorld& World()
{
    static SoundWorld* s_World = new SoundWorld();
    return *s_World;
}

void BM_ChannelParametersThroughTheLayer(benchmark::State& state)
{
    SoundWorld& world = World();
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.001f;
        const FMOD::Vector position{t, 1.0f, 2.0f};
        const FMOD::Vector velocity{1.0f, 0.0f, 0.0f};
        for (SoundChannel& channel : world.channels)
        {
            SoundChannelInstance* instance = channel.GetInstance();
            instance->SetVolume(0.5f + t);
            instance->SetPitch(1.0f + t);
            instance->set3DAttributes(&position, &velocity);
        }
    }
}
BENCHMARK(BM_ChannelParametersThroughTheLayer)->Unit(benchmark::kMicrosecond);

// The floor: the same three calls on the kit channels.
void BM_ChannelParametersOnTheKit(benchmark::State& state)
{
    SoundWorld& world = World();
    std::vector<FMOD::Channel*> kitChannels;
    for (SoundChannel& channel : world.channels)
        kitChannels.push_back(channel.GetInstance()->GetFMODChannel());
    float t = 0.0f;
    for (auto _ : state)
    {
        t += 0.001f;
        const FMOD::Vector position{t, 1.0f, 2.0f};
        const FMOD::Vector velocity{1.0f, 0.0f, 0.0f};
        for (FMOD::Channel* channel : kitChannels)
        {
            channel->setVolume(0.5f + t);
            channel->setFrequency((1.0f + t) * 48000.0f);
            channel->set3DAttributes(&position, &velocity);
        }
    }
}
BENCHMARK(BM_ChannelParametersOnTheKit)->Unit(benchmark::kMicrosecond);

void BM_SoundManagerUpdate(benchmark::State& state)
{
    SoundWorld& world = World();
    for (auto _ : state)
        world.sounds->Update();
}
BENCHMARK(BM_SoundManagerUpdate)->Unit(benchmark::kMicrosecond);

// The floor: a walk over the same five lists.
void BM_BareSoundListWalk(benchmark::State& state)
{
    SoundWorld& world = World();
    SoundManager& sounds = *world.sounds;
    auto visit = [](auto& owner) { benchmark::DoNotOptimize(&owner); };
    for (auto _ : state)
    {
        sounds.GetChannelInstances().ForEach(visit);
        sounds.GetLoadingList().ForEach(visit);
        sounds.GetLoadedList().ForEach(visit);
        sounds.GetDisposedList().ForEach(visit);
        sounds.GetModifiedClips().ForEach(visit);
    }
}
BENCHMARK(BM_BareSoundListWalk)->Unit(benchmark::kMicrosecond);
} // namespace
