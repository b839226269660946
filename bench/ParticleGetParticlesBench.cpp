// The particle calls from scripts: ParticleSystem.GetParticles of 10,000
// live particles into a managed array of 10,000 records, called through the
// scripting runtime as a script calls it, beside a memcpy of the same
// 1.2 MB (the floor). The call gathers each particle's fields from the
// storage's separate arrays (a structure of arrays) into one 120-byte
// record, so it writes every byte the memcpy writes but reads from some
// twenty streams, converts the age to a remaining lifetime and fills the
// fields the storage does not keep; the target is at most four times the
// memcpy's time. The scripting runtime starts as the player starts it, with
// the engine assembly and every module's calls registered; items/s is
// particles per second.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "Runtime/Mono/InternalCallRegistration.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/ScriptBenchSupport.h"

namespace
{
constexpr uint32_t kParticles = 10000;

struct ParticleWorld
{
    MonoObject* system = nullptr;
    MonoArray* records = nullptr;
    MonoMethod* getParticles = nullptr;
    uint32_t gcHandle = 0;
};

// Started once for the process; exits when the runtime or the system cannot
// be made.
const ParticleWorld& World()
{
    static const ParticleWorld world = []
    {
        ParticleWorld made;
        scriptbench::StartScripting(ORVEX_ENGINE_ASSEMBLY_PATH);
        InitializeParticleSystemModule();
        RegisterAllInternalCalls();
        const char* const components[] = {"ParticleSystem", nullptr};
        GameObject* gameObject = CreateGameObject(CoreString("Bench"), components);
        auto* system = static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
        system->GetModules().initial.maxNumParticles = int32_t(kParticles);
        system->Stop(false);
        std::vector<ManagedParticle> records(kParticles);
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            ManagedParticle& p = records[i];
            p = ManagedParticle{};
            p.position = Vector3f(float(i), 0.5f * float(i), 1.0f);
            p.velocity = Vector3f(0.0f, 1.0f, 2.0f);
            p.axisOfRotation = Vector3f(0.0f, 1.0f, 0.0f);
            p.startSize = Vector3f(0.5f, 0.5f, 0.5f);
            p.startColor = 0xFF8040FFu;
            p.randomSeed = i * 2654435761u;
            p.startLifetime = 5.0f;
            p.remainingLifetime = 5.0f - float(i % 100) * 0.01f;
        }
        system->SetParticles(records.data(), kParticles);
        MonoClass* systemClass = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ParticleSystem");
        MonoClass* particleClass = Scripting::FindClass("OrvexEngine.dll", "OrvexEngine", "ParticleSystem/Particle");
        made.system = Scripting::ScriptingWrapperFor(system);
        made.records = particleClass != nullptr ? Scripting::NewArray(particleClass, kParticles) : nullptr;
        made.getParticles = systemClass != nullptr
                                ? g_MonoFunctions.mono_class_get_method_from_name(systemClass, "GetParticles", 1)
                                : nullptr;
        if (system->GetParticles().GetCount() != kParticles || made.system == nullptr || made.records == nullptr ||
            made.getParticles == nullptr)
        {
            std::fprintf(stderr, "no particle system of %u particles, no record array or no GetParticles\n",
                         kParticles);
            std::exit(2);
        }
        // The array lives as long as the process.
        made.gcHandle = g_MonoFunctions.mono_gchandle_new(reinterpret_cast<MonoObject*>(made.records), 1);
        return made;
    }();
    return world;
}

void BM_GetParticlesIntoManagedArray(benchmark::State& state)
{
    const ParticleWorld& world = World();
    void* arguments[] = {world.records};
    for (auto _ : state)
    {
        MonoObject* exception = nullptr;
        MonoObject* copied =
            g_MonoFunctions.mono_runtime_invoke(world.getParticles, world.system, arguments, &exception);
        if (exception != nullptr || copied == nullptr ||
            *static_cast<int32_t*>(g_MonoFunctions.mono_object_unbox(copied)) != int32_t(kParticles))
        {
            state.SkipWithError("GetParticles threw or copied another count");
            return;
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    state.SetBytesProcessed(state.iterations() * int64_t(kParticles * sizeof(ManagedParticle)));
}

// The floor: the same bytes copied from one record array to another.
void BM_MemcpyOfTheRecords(benchmark::State& state)
{
    ManagedParticle filled = {};
    filled.startLifetime = 5.0f;
    std::vector<ManagedParticle> from(kParticles, filled), to(kParticles);
    for (auto _ : state)
    {
        std::memcpy(to.data(), from.data(), kParticles * sizeof(ManagedParticle));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    state.SetBytesProcessed(state.iterations() * int64_t(kParticles * sizeof(ManagedParticle)));
}
} // namespace

BENCHMARK(BM_GetParticlesIntoManagedArray)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpyOfTheRecords)->Unit(benchmark::kMicrosecond);
