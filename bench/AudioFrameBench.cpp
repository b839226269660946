// One frame of the audio manager with nothing to do: AudioManager::Update
// over 1,000 linked playing sources whose per-frame update does nothing (the
// kit system on the null output in step mode, no listener, no mixer, no
// reverb zone, nothing scheduled), beside the bare walk over the same 1,000
// members (the floor). Microseconds per frame. The rest of the frame is the
// update's fixed share: one pass over each of the five lists, the host clock's
// rate read back, and the kit's update.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Audio/AudioManager.h"
#include "bench/AudioBenchSupport.h"

namespace
{
constexpr int kSources = 1000;

struct IdleSource : AudioSourceMember
{
    void AudioUpdate() override { benchmark::DoNotOptimize(this); }
};

struct AudioWorld
{
    AudioWorld()
    {
        manager = audiobench::StartStepModeAudio(0);
        for (IdleSource& source : sources)
            manager->AddPlayingSource(source);
    }
    std::vector<IdleSource> sources = std::vector<IdleSource>(kSources);
    AudioManager* manager = nullptr;
};

AudioWorld& World()
{
    static AudioWorld* s_World = new AudioWorld();
    return *s_World;
}

void BM_AudioManagerUpdate(benchmark::State& state)
{
    AudioWorld& world = World();
    for (auto _ : state)
        world.manager->Update();
}
BENCHMARK(BM_AudioManagerUpdate)->Unit(benchmark::kMicrosecond);

// The floor: the same members' update through a walk of a list of their own.
void BM_BareListWalk(benchmark::State& state)
{
    std::vector<IdleSource> sources(kSources);
    List<AudioSourceMember> head;
    for (IdleSource& source : sources)
        head.push_back(source.m_PlayingNode);
    for (auto _ : state)
        head.ForEach([](AudioSourceMember& source) { source.AudioUpdate(); });
    head.clear();
}
BENCHMARK(BM_BareListWalk)->Unit(benchmark::kMicrosecond);
} // namespace
