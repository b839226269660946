// Audio calls from a script beside their floor: a managed loop of one
// million AudioListener.volume writes and reads against the same loop over
// empty internal calls of the same signatures (float() and void(float)).
// The scripting runtime starts as the player starts it, with the engine
// assembly and the audio module's calls registered, and an audio manager
// in its slot; items/s is write-and-read pairs per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Bindings/AudioBindings.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr int32_t kCallsPerRun = 1000000;

float EmptyGet()
{
    return 0.5f;
}

void EmptySet(float) {}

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
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        g_MonoFunctions.mono_runtime_invoke(loop, nullptr, arguments, &exception);
        if (exception != nullptr)
        {
            state.SkipWithError("the script loop threw");
            return;
        }
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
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
