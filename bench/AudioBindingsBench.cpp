// Audio calls from a script beside their floor: a managed loop of one
// million AudioListener.volume writes and reads against the same loop over
// empty internal calls of the same signatures (float() and void(float));
// and a frame's AudioSource.volume writes on 1,000 playing sources from a
// script against the native setter loop over the same sources and a script
// loop of one empty internal call per source (the figure to reach: the
// script frame within 10% of the native loop plus the empty calls).
// The scripting runtime starts as the player starts it, with the engine
// assembly and the audio module's calls registered, and an audio manager
// in its slot; items/s is write-and-read pairs (or sources set) per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include <vector>

#include "Bindings/AudioBindings.h"
#include "Runtime/Audio/AudioClip.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioSource.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr int32_t kCallsPerRun = 1000000;

float EmptyGet()
{
    return 0.5f;
}

void EmptySet(float) {}

constexpr int32_t kSources = 1000;

std::vector<AudioSource*>& Sources()
{
    static std::vector<AudioSource*> sources;
    return sources;
}

// kSources game objects whose sources loop one script clip, started by the
// manager's update; the script keeps their wrappers.
void MakePlayingSources(AudioManager& audio, MonoClass* loops)
{
    // Room for every source's channel.
    AudioConfiguration configuration = audio.GetConfiguration();
    configuration.virtualVoiceCount = 2 * kSources;
    audio.SetConfiguration(configuration);
    AudioClip* clip = static_cast<AudioClip*>(
        Object::Produce(&AudioClip::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
    clip->Reset();
    clip->InitScriptClip("tone", 48000, 1, 48000, false);
    MonoMethod* keep = g_MonoFunctions.mono_class_get_method_from_name(loops, "Keep", 1);
    const char* const classes[] = {"Transform", "AudioSource", nullptr};
    for (int32_t i = 0; i < kSources; ++i)
    {
        // Activated with its clip: it plays on awake.
        GameObject* object = CreateGameObjectWithFlags(CoreString("Source"), false, 0, classes);
        AudioSource* source =
            object != nullptr ? static_cast<AudioSource*>(object->QueryComponentByType(AudioSource::GetTypeStatic()))
                              : nullptr;
        if (source == nullptr)
            continue;
        source->SetAudioClip(clip);
        source->SetLoop(true);
        object->Activate();
        Sources().push_back(source);
        void* arguments[] = {Scripting::ScriptingWrapperFor(source)};
        g_MonoFunctions.mono_runtime_invoke(keep, nullptr, arguments, nullptr);
    }
    audio.Update();
    int32_t playing = 0;
    for (AudioSource* source : Sources())
        playing += source->IsPlaying() ? 1 : 0;
    std::printf("%d of %d sources playing\n", playing, kSources);
}

// Started once for the process; exits when the runtime cannot start.
MonoClass* Loops()
{
    static MonoClass* const loops = []
    {
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        AudioManager* audio = static_cast<AudioManager*>(
            Object::Produce(&AudioManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kAudioManagerSlot, audio);
        audio->ApplySettings();
        RegisterAudioInternalCalls();
        Scripting::RegisterInternalCall("AudioBindingsBench.Loops::EmptyGet", reinterpret_cast<const void*>(&EmptyGet));
        Scripting::RegisterInternalCall("AudioBindingsBench.Loops::EmptySet", reinterpret_cast<const void*>(&EmptySet));
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        MonoClass* made =
            script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "AudioBindingsBench", "Loops") : nullptr;
        if (made == nullptr)
        {
            std::fprintf(stderr, "no script loops\n");
            std::exit(2);
        }
        MakePlayingSources(*audio, made);
        return made;
    }();
    return loops;
}

void RunLoop(benchmark::State& state, const char* method)
{
    // The runtime first: it fills the function table.
    MonoClass* loops = Loops();
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(loops, method, 1);
    int32_t count = kCallsPerRun;
    void* arguments[] = {&count};
    scriptbench::RunScriptLoop(state, loop, arguments, kCallsPerRun);
}

// One frame of every source's volume from the script (`method`, with the
// volume as its argument).
void RunFrame(benchmark::State& state, const char* method)
{
    MonoClass* loops = Loops();
    MonoMethod* frame = g_MonoFunctions.mono_class_get_method_from_name(loops, method, 1);
    float volume = 0.5f;
    void* arguments[] = {&volume};
    for (auto _ : state)
    {
        volume = volume == 0.5f ? 0.75f : 0.5f;
        MonoObject* exception = nullptr;
        g_MonoFunctions.mono_runtime_invoke(frame, nullptr, arguments, &exception);
        if (exception != nullptr)
        {
            state.SkipWithError("the script frame threw");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Sources().size()));
}

void BM_SourceVolumeNative(benchmark::State& state)
{
    Loops();
    float volume = 0.5f;
    for (auto _ : state)
    {
        volume = volume == 0.5f ? 0.75f : 0.5f;
        for (AudioSource* source : Sources())
            source->SetVolume(volume);
    }
    state.SetItemsProcessed(state.iterations() * int64_t(Sources().size()));
}

void BM_SourceVolumeScript(benchmark::State& state)
{
    RunFrame(state, "SetVolumes");
}

void BM_EmptyCallPerSource(benchmark::State& state)
{
    RunFrame(state, "EmptySetPerSource");
}

void BM_EmptyInternalCalls(benchmark::State& state)
{
    RunLoop(state, "EmptyGetsAndSets");
}

void BM_ListenerVolume(benchmark::State& state)
{
    RunLoop(state, "VolumeGetsAndSets");
}
} // namespace

BENCHMARK(BM_EmptyInternalCalls)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListenerVolume)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SourceVolumeNative)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmptyCallPerSource)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SourceVolumeScript)->Unit(benchmark::kMicrosecond);
