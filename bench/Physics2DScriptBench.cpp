// Physics2D ray casts from a script beside the same queries called natively:
// 100,000 Physics2D.Raycast calls from a managed loop against 100,000 calls
// of the native ray cast with a one-hit buffer (the floor; the script form
// should stay within twice its time per call), so the binding's share (the
// filter built by the script, the hit written with its collider's wrapper)
// shows; then RaycastNonAlloc into a four-element array against RaycastAll,
// which makes a new array each call. The ray crosses a row of eight unit
// boxes (the nearest at distance 0.5). The scripting runtime starts as the
// player starts it, with the engine assembly, the 2D module's calls, its
// manager, the 2D settings and the world; items/s is calls per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Bindings/Physics2DBindings.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Physics2DQueries.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr int32_t kCallsPerRun = 100000;

// Started once for the process; exits when the runtime cannot start.
MonoClass* Loops()
{
    static MonoClass* loops = []
    {
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        GetMonoManager().RebuildTypeClassTables();
        CreatePhysics2DManager();
        auto* settings = static_cast<Physics2DSettings*>(
            Object::Produce(&Physics2DSettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        SetManagerInContext(kPhysics2DSettingsSlot, settings);
        settings->Reset();
        settings->AwakeAfterLoad(0);
        RegisterPhysics2DInternalCalls();
        const char* const components[] = {"Transform", "BoxCollider2D", nullptr};
        for (int32_t i = 0; i < 8; ++i)
        {
            GameObject* box = CreateGameObject(CoreString("Box"), components);
            static_cast<Transform*>(box->QueryTransform())->SetPosition(Vector3f(float(2 * i), 0.0f, 0.0f));
        }
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        MonoClass* found =
            script != nullptr ? g_MonoFunctions.mono_class_from_name(script, "Physics2DScriptBench", "Loops") : nullptr;
        if (found == nullptr)
        {
            std::fprintf(stderr, "no script loops\n");
            std::exit(2);
        }
        return found;
    }();
    return loops;
}

void RunLoop(benchmark::State& state, const char* method)
{
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(Loops(), method, 1);
    int32_t count = kCallsPerRun;
    void* arguments[] = {&count};
    scriptbench::RunScriptLoop(state, loop, arguments, kCallsPerRun);
}

void BM_NativeRaycast(benchmark::State& state)
{
    Loops();
    const QueryFilter2D filter = QueryFilter2D::NoFilter();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (int32_t i = 0; i < kCallsPerRun; ++i)
        {
            RaycastHit2D hit;
            if (Physics2D::Raycast(Vector2f(-1.0f, 0.0f), Vector2f(1.0f, 0.0f), 100.0f, filter, nullptr, false, &hit,
                                   1) == 1)
                sum += hit.distance;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kCallsPerRun);
}

void BM_ScriptRaycast(benchmark::State& state)
{
    RunLoop(state, "Raycasts");
}

void BM_ScriptRaycastNonAlloc(benchmark::State& state)
{
    RunLoop(state, "RaycastNonAllocs");
}

void BM_ScriptRaycastAll(benchmark::State& state)
{
    RunLoop(state, "RaycastAlls");
}
} // namespace

BENCHMARK(BM_NativeRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRaycast)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRaycastNonAlloc)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptRaycastAll)->Unit(benchmark::kMillisecond);
