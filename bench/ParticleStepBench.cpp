// One particle system's update step over 100,000 particles beside a plain
// loop over the same arrays ("items" are particles, so the rate printed is
// particles per second; ns per particle per step is its inverse):
// - UpdateJob of a system with the initial, emission and velocity modules,
//   the velocity's x a curve ("Curve") or a curve between two
//   ("TwoCurves"), y and z constant 0;
// - the floor: position += velocity * dt, the age, and the same cubic
//   velocity curve evaluated per particle.
// Target: the update within 2x of the floor. What the update adds is the
// module pass's fixed order (the initial module's gravity and clearing of
// the animated velocity, the velocity module's random draws per particle
// and its space check), the dead-particle scan and the bounds.

#include <benchmark/benchmark.h>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kParticles = 100000;
constexpr float kStep = 0.02f;

struct BenchSystem : ParticleSystem
{
    BenchSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked) {}
};

AnimationCurve Ramp(float from, float to)
{
    AnimationCurve curve;
    curve.AddKey(KeyframeTpl<float>(0.0f, from));
    curve.AddKey(KeyframeTpl<float>(1.0f, to));
    MakeLinearTangents(curve);
    return curve;
}

void Fill(ParticleArrays& particles)
{
    particles.SetCount(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i)
    {
        particles.velocity.z[i] = 1.0f;
        particles.agePercent[i] = float(i % 100);
        // Long-lived: nobody dies during the run.
        particles.invStartLifetime[i] = 1e-9f;
        particles.randomSeed[i] = i * 2654435761u;
    }
}

void UpdateStep(benchmark::State& state, bool twoCurves)
{
    BenchSystem system;
    system.state.playState = kParticleSystemPlaying;
    system.GetModules().initial.maxNumParticles = int32_t(kParticles) * 2;
    system.GetModules().emission.rateOverTime.SetScalar(0.0f);
    VelocityModule& velocity = system.GetModules().velocity;
    velocity.enabled = true;
    velocity.x.minMaxState = twoCurves ? kMinMaxCurveTwoCurves : kMinMaxCurveCurve;
    velocity.x.maxCurve = Ramp(0.0f, 4.0f);
    velocity.x.minCurve = Ramp(-1.0f, 1.0f);
    velocity.x.SetScalar(1.0f);
    Fill(system.GetParticles());
    ParticleSystemJobData job;
    job.system = &system;
    job.maximumParticleDeltaTime = 1.0f;
    for (auto _ : state)
    {
        ParticleSystem::UpdateJob(job, kStep, 0, 0);
        benchmark::DoNotOptimize(system.GetParticles().position.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_UpdateJobCurve(benchmark::State& state)
{
    UpdateStep(state, false);
}

void BM_UpdateJobTwoCurves(benchmark::State& state)
{
    UpdateStep(state, true);
}

void BM_PlainStep(benchmark::State& state)
{
    BenchSystem system;
    ParticleArrays& particles = system.GetParticles();
    Fill(particles);
    MinMaxCurve curve;
    curve.minMaxState = kMinMaxCurveCurve;
    curve.maxCurve = Ramp(0.0f, 4.0f);
    curve.SetScalar(1.0f);
    const CubicSegment& segment = curve.polyCurves.maxPolyCurve.segments[0];
    for (auto _ : state)
    {
        float* px = particles.position.x.data();
        float* pz = particles.position.z.data();
        float* ax = particles.animatedVelocity.x.data();
        float* age = particles.agePercent.data();
        const float* vz = particles.velocity.z.data();
        const float* inv = particles.invStartLifetime.data();
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            ax[i] = segment.Evaluate(age[i] * 0.01f);
            age[i] += inv[i] * kStep * 100.0f;
            px[i] += ax[i] * kStep;
            pz[i] += vz[i] * kStep;
        }
        benchmark::DoNotOptimize(particles.position.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

BENCHMARK(BM_UpdateJobCurve);
BENCHMARK(BM_UpdateJobTwoCurves);
BENCHMARK(BM_PlainStep);
