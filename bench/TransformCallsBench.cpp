// Transform calls from a script beside the floor of any call from a script:
// a managed loop of one million empty static calls, of one million
// transform.position reads and of one million transform.Rotate(0, 30, 0)
// calls (Space.Self: a direction query and an axis rotation per call). The
// scripting runtime starts as the player starts it, with the engine
// assembly and the Transform calls registered; items/s is calls per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/ObjectModel/Component.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr int32_t kCallsPerRun = 1000000;

struct ScriptWorld
{
    MonoClass* loops = nullptr;
    MonoObject* transform = nullptr;
};

// Started once for the process; exits when the runtime cannot start.
const ScriptWorld& World()
{
    static const ScriptWorld world = []
    {
        ScriptWorld made;
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        GetCoreInternalCallRegistrar(kCallsTransform)();
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        made.loops =
            script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "TransformCallsBench", "Loops") : nullptr;
        const char* const components[] = {"Transform", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Bench"), components);
        made.transform = Scripting::ScriptingWrapperFor(gameObject->QueryTransform());
        if (made.loops == nullptr || made.transform == nullptr)
        {
            std::fprintf(stderr, "no script loops or no Transform wrapper\n");
            std::exit(2);
        }
        return made;
    }();
    return world;
}

void RunLoop(benchmark::State& state, const char* method, bool withTransform)
{
    const ScriptWorld& world = World();
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(world.loops, method, withTransform ? 2 : 1);
    int32_t count = kCallsPerRun;
    void* transformArguments[] = {world.transform, &count};
    void* countArguments[] = {&count};
    scriptbench::RunScriptLoop(state, loop, withTransform ? transformArguments : countArguments, kCallsPerRun);
}

void BM_EmptyStaticCall(benchmark::State& state)
{
    RunLoop(state, "EmptyCalls", false);
}

void BM_TransformPositionRead(benchmark::State& state)
{
    RunLoop(state, "PositionReads", true);
}

void BM_TransformRotate(benchmark::State& state)
{
    RunLoop(state, "Rotates", true);
}
} // namespace

BENCHMARK(BM_EmptyStaticCall)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformPositionRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TransformRotate)->Unit(benchmark::kMillisecond);
