// NavMeshAgent.SetDestination followed by remainingDistance from a script,
// for 1,000 agents placed on a 16 x 16 ground, beside the same two native
// operations called directly on the same agents (the floor): what the
// instance check, the placement guard and the argument conversion of the
// internal calls add. The scripting runtime starts as the player starts it,
// with the engine assembly and the navigation calls registered; items/s is
// agents per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Bindings/NavMeshBindings.h"
#include "Runtime/AI/NavMeshAgent.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace
{
// Compares setting a destination and reading the remaining distance from a script with the same
// two calls made natively. World() starts scripting, loads one navigation tile, and places the
// agents, handing each to the script's Add method as well as to the native list, so both cases
// work on the same agents. It is built on the first call, which each benchmark makes before its
// loop.
constexpr int kAgents = 1000;
const Vector3f kTarget(12.5f, 0.0f, 12.5f);

struct AgentWorld
{
    MonoClass* loops = nullptr;
    std::vector<NavMeshAgent*> agents;
};

// Started once for the process; exits when the runtime or the agents cannot
// be made.
const AgentWorld& World()
{
    static const AgentWorld world = []
    {
        AgentWorld made;
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        // The internal calls are registered before the script assembly is opened and any of its
        // methods run.
        RegisterAIInternalCalls();
        MonoImage* script = scriptbench::OpenImage(ORVEX_BENCH_SCRIPT_ASSEMBLY);
        // A failed image leaves the class null as well, so the check below covers both failures.
        made.loops = script != nullptr
                         ? g_MonoFunctions.mono_class_from_name(script, "NavMeshAgentBindingsBench", "Loops")
                         : nullptr;
        NavMeshManager* manager = GetNavMeshManager();
        if (made.loops == nullptr || manager == nullptr)
        {
            std::fprintf(stderr, "no script loops or no navigation manager\n");
            std::exit(2);
        }
        NavMeshData* data = static_cast<NavMeshData*>(
            Object::Produce(&NavMeshData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        orvex::NavMeshBuildSettings settings;
        // Sixteen cells of size 1 make a tile 16 units a side, matching the 16 x 16 quads of the
        // fixture.
        settings.cellSize = 1.0f;
        settings.tileSize = 16;
        data->SetNavMeshBuildSettings(settings);
        orvex::NavMeshTileFixture fixture;
        fixture.quadsX = fixture.quadsZ = 16;
        const std::vector<uint32_t> words = fixture.Build();
        NavMeshTileData tile;
        // The fixture returns 32-bit words while the tile stores bytes, hence the factor of 4; the
        // memory starts uninitialised and the copy fills all of it.
        tile.m_MeshData.resize_uninitialized(uint32_t(words.size() * 4));
        std::memcpy(tile.m_MeshData.data(), words.data(), words.size() * 4);
        // The tile goes in before the data is given to the manager, so the manager receives data
        // that already has its ground.
        data->GetNavMeshTiles().push_back(tile);
        manager->AddNavMeshData(data);
        MonoMethod* add = g_MonoFunctions.mono_class_get_method_from_name(made.loops, "Add", 1);
        const char* const components[] = {"Transform", nullptr};
        for (int i = 0; i < kAgents; ++i)
        {
            GameObject* gameObject = CreateGameObject(CoreString("Agent"), components);
            // Rows of 32 agents, half a unit apart: agent 0 stands at (0.25, 0.25), agent 33 at
            // (0.75, 0.75) and agent 999 at (3.75, 15.75). No coordinate exceeds 15.75, which
            // keeps them on the ground. The position is set before the agent component is added,
            // so the agent starts at its own place.
            static_cast<Transform*>(gameObject->QueryTransform())
                ->SetPosition(Vector3f(0.25f + 0.5f * float(i % 32), 0.0f, 0.25f + 0.5f * float(i / 32)));
            CoreString error;
            auto* agent = static_cast<NavMeshAgent*>(AddComponentByClassName(*gameObject, "NavMeshAgent", &error));
            // An agent that failed or missed the ground is left out here; the count after the loop
            // then ends the process.
            if (agent == nullptr || !agent->IsOnNavMesh())
                continue;
            made.agents.push_back(agent);
            // The script gets the managed wrapper of the agent. Add is invoked with a null object,
            // as for a static method.
            void* arguments[] = {Scripting::ScriptingWrapperFor(agent)};
            g_MonoFunctions.mono_runtime_invoke(add, nullptr, arguments, nullptr);
        }
        // Both cases report kAgents items a pass, so a shorter list would make the rates wrong.
        if (made.agents.size() != size_t(kAgents))
        {
            std::fprintf(stderr, "%d of %d agents placed\n", int(made.agents.size()), kAgents);
            std::exit(2);
        }
        return made;
    }();
    return world;
}

void BM_AgentDestinationAndRemainingFromScript(benchmark::State& state)
{
    const AgentWorld& world = World();
    // Looked up once, before timing starts. The script loop is expected to cover all agents in one
    // call, hence kAgents as its item count.
    MonoMethod* loop = g_MonoFunctions.mono_class_get_method_from_name(world.loops, "DestinationsAndRemaining", 0);
    scriptbench::RunScriptLoop(state, loop, nullptr, kAgents);
}

void BM_AgentDestinationAndRemainingFloor(benchmark::State& state)
{
    const AgentWorld& world = World();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (NavMeshAgent* agent : world.agents)
        {
            agent->SetDestination(kTarget);
            // The distances are summed and the sum is kept, so the compiler cannot discard the
            // reads.
            sum += agent->GetRemainingDistance();
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kAgents);
}
} // namespace

BENCHMARK(BM_AgentDestinationAndRemainingFromScript)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AgentDestinationAndRemainingFloor)->Unit(benchmark::kMicrosecond);
