// A particle module's float setter from a script beside its floor: a managed
// loop of one million NoiseModule.frequency writes (each checks the module's
// system reference, completes the system's pending update job, stores the
// value, reads the system again and marks the procedural shortcut stale)
// against the same loop over an internal call of the same signature
// (void(ParticleSystem, float)) that only stores the float in a static. The
// figure is the setter's time per call over the floor's (the aim: at most
// two). The scripting runtime starts as the player starts it, with the
// engine assembly and the particle calls registered; items/s is calls per
// second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr int32_t kCallsPerRun = 1000000;

volatile float g_Stored = 0.0f;

void StoreFloat(MonoObject*, float value)
{
    g_Stored = value;
}

struct ScriptWorld
{
    MonoClass* loops = nullptr;
    MonoObject* system = nullptr;
};

// Started once for the process; exits when the runtime cannot start.
const ScriptWorld& World()
{
    static const ScriptWorld world = []
    {
        ScriptWorld made;
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        Scripting::RegisterInternalCall("ParticleBindingsBench.Loops::StoreFloat",
                                        reinterpret_cast<const void*>(&StoreFloat));
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        made.loops = script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "ParticleBindingsBench", "Loops")
                                       : nullptr;
        const char* const components[] = {"Transform", "ParticleSystem", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Bench"), components);
        Object* system =
            gameObject != nullptr ? gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()) : nullptr;
        made.system = system != nullptr ? Scripting::ScriptingWrapperFor(system) : nullptr;
        if (made.loops == nullptr || made.system == nullptr)
        {
            std::fprintf(stderr, "no script loops or no ParticleSystem wrapper\n");
            std::exit(2);
        }
        return made;
    }();
    return world;
}

void RunLoop(benchmark::State& state, const char* method)
{
    const ScriptWorld& world = World();
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(world.loops, method, 2);
    int32_t count = kCallsPerRun;
    void* arguments[] = {world.system, &count};
    scriptbench::RunScriptLoop(state, loop, arguments, kCallsPerRun);
}

void BM_StaticStoreFloor(benchmark::State& state)
{
    RunLoop(state, "StaticStores");
}

void BM_ModuleFloatSetter(benchmark::State& state)
{
    RunLoop(state, "FrequencyWrites");
}
} // namespace

BENCHMARK(BM_StaticStoreFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModuleFloatSetter)->Unit(benchmark::kMillisecond);
