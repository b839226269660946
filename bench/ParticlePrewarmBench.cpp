// Simulate with a restart of a particle system that holds 10,000 particles
// at the end (rate 1,000 a second, lifetime 10 s, the cap 10,000; gravity,
// a constant velocity, force and rotation), ms per call:
// - Simulate: Simulate(10, restart) stepped in fixed steps of 0.02 s (a
//   trigger module keeps the system from the procedural mode);
// - Floor: a plain loop over the same particle arrays that integrates the
//   same 10 s in the same 500 steps: each step the particles alive so far
//   (1,000 a second) take gravity, the velocity, the force and the
//   rotation, and age;
// - Procedural: the same Simulate(10, restart) of the system as it is
//   (cullable), which records the emission per step and regenerates the
//   particles once in closed form.
// Targets: Simulate within 2x of Floor (the module pass of the step bench's
// target in every step); Procedural at most a fifth of Simulate.
// Measured on the 15-core development machine in the -O0 test build:
// Simulate 307 ms, Floor 39 ms (7.9x), Procedural 8.8 ms (a 35th of
// Simulate). What keeps Simulate above 2x is the stateless per-particle
// randomness the modules draw in every step, one generator seeded per
// group of particles and use: in the profile at 381 ms (before the
// rotation's value draws were skipped for constant curves) the seeding and
// drawing took about 45% of the time, the rotation's direction sign alone
// (drawn whatever the curves) 17%, against none in the floor. The draws
// that constant curves do not read are skipped (625 ms before).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"

namespace
{
constexpr uint32_t kParticles = 10000;
constexpr float kStep = 0.02f;
constexpr float kTime = 10.0f;

ParticleSystem& MakeSystem(bool stepped)
{
    static bool started = false;
    if (!started)
    {
        InitializeMainThreadMemory();
        InitializeObjectModel();
        started = true;
    }
    const char* names[] = {"ParticleSystem", nullptr};
    GameObject* gameObject = CreateGameObject(CoreString(stepped ? "Stepped" : "Procedural"), names);
    ParticleSystem& system =
        *static_cast<ParticleSystem*>(gameObject->QueryComponentByType(ParticleSystem::GetTypeStatic()));
    system.main.autoRandomSeed = false;
    system.main.randomSeed = 11;
    system.main.lengthInSec = kTime;
    system.main.looping = false;
    system.main.playOnAwake = false;
    ParticleSystemModules& modules = system.GetModules();
    modules.shape.enabled = false;
    modules.initial.maxNumParticles = int32_t(kParticles);
    modules.initial.startLifetime.SetScalar(kTime);
    modules.initial.gravityModifier.SetScalar(1.0f);
    modules.emission.rateOverTime.SetScalar(float(kParticles) / kTime);
    modules.velocity.enabled = true;
    modules.velocity.x.SetScalar(1.0f);
    modules.force.enabled = true;
    modules.force.y.SetScalar(2.0f);
    modules.rotation.enabled = true;
    modules.rotation.curve.SetScalar(1.5f);
    modules.trigger.enabled = stepped;
    system.Stop(false);
    return system;
}

void Simulate(benchmark::State& state, bool stepped)
{
    ParticleSystem& system = MakeSystem(stepped);
    for (auto _ : state)
    {
        system.Simulate(kTime, kParticleSimulateRestart | kParticleSimulateFixedTimeStep);
        benchmark::DoNotOptimize(system.GetParticles().position.x.data());
    }
    state.counters["particles"] = float(system.GetParticles().GetCount());
}

void BM_Simulate(benchmark::State& state)
{
    Simulate(state, true);
}

void BM_Procedural(benchmark::State& state)
{
    Simulate(state, false);
}

void BM_Floor(benchmark::State& state)
{
    std::vector<float> px(kParticles), py(kParticles), pz(kParticles), vx(kParticles), vy(kParticles), vz(kParticles),
        ax(kParticles), age(kParticles), rotation(kParticles);
    const float gravity = -9.81f;
    for (auto _ : state)
    {
        uint32_t count = 0;
        float emitted = 0.0f;
        for (float t = 0.0f; t < kTime; t += kStep)
        {
            emitted += float(kParticles) / kTime * kStep;
            for (; count < kParticles && float(count) < emitted; ++count)
            {
                px[count] = py[count] = pz[count] = 0.0f;
                vx[count] = vy[count] = 0.0f;
                vz[count] = 5.0f;
                age[count] = rotation[count] = 0.0f;
            }
            for (uint32_t i = 0; i < count; ++i)
            {
                vy[i] += (gravity + 2.0f) * kStep;
                ax[i] = 1.0f;
                px[i] += (vx[i] + ax[i]) * kStep;
                py[i] += vy[i] * kStep;
                pz[i] += vz[i] * kStep;
                rotation[i] += 1.5f * kStep;
                age[i] += kStep * (100.0f / kTime);
            }
        }
        benchmark::DoNotOptimize(px.data());
        benchmark::DoNotOptimize(rotation.data());
    }
}
} // namespace

BENCHMARK(BM_Simulate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Procedural)->Unit(benchmark::kMillisecond);
