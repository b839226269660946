#pragma once

// The scripting runtime of the benchmarks that run script loops, started as
// the player starts it: core, player wiring, object model, the runtime with
// the engine assembly and the scripting manager. Single-threaded, once per
// process; the process exits when the runtime cannot start. RunScriptLoop
// times one static script method per benchmark iteration.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoLoader.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/PlayerLoop/Player/PlayerWiring.h"

namespace scriptbench
{
inline MonoImage* OpenImage(const char* path)
{
    MonoAssembly* assembly = g_MonoFunctions.mono_domain_assembly_open(g_MonoFunctions.mono_domain_get(), path);
    return assembly != nullptr ? g_MonoFunctions.mono_assembly_get_image(assembly) : nullptr;
}

inline void StartScripting(const char* engineAssembly)
{
    InitializeCore();
    InstallPlayerWiringEntry("playerloop");
    dynamic_array<CoreString> assemblies;
    assemblies.push_back(CoreString(kSystemMonoAssemblyFolder));
    MonoImage* engine = nullptr;
    if (!InitializeObjectModel() ||
        !LoadMono(assemblies, CoreString(kSystemMonoConfigFolder), CoreString(kSystemMonoLibraryName)) ||
        (engine = OpenImage(engineAssembly)) == nullptr || !InitializeScripting(engine))
    {
        std::fprintf(stderr, "the scripting runtime did not start\n");
        std::exit(2);
    }
    Object::Produce(&MonoManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
}

// One call of the static `loop` with `arguments` per iteration, each counted
// as `itemsPerCall` items; a throw ends the benchmark with an error.
inline void RunScriptLoop(benchmark::State& state, MonoMethod* loop, void** arguments, int64_t itemsPerCall)
{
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
    state.SetItemsProcessed(state.iterations() * itemsPerCall);
}
} // namespace scriptbench
