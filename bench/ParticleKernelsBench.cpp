// The particle modules' four-lane kernels and the manager's frame, each
// beside the plain loop it must come near ("items" are particles or
// systems; ns per item is the inverse of the rate printed):
// - MinMaxCurve::Evaluate4 over the age percents of 100,000 particles, in
//   the optimized path (modes 1 and 2 with two-segment forms) and the exact
//   path (a five-key curve, modes 1 and 2), and modes 0 and 3; the floor is
//   a scalar loop evaluating the same cubic per particle. Targets: the
//   optimized path within 1.5x of the floor, the exact path within 3x.
// - MinMaxGradient::Evaluate4Color32 of a two-gradient value beside a
//   scalar loop lerping two colours per particle (target 1.5x).
// - UpdateAll + SyncJobs over 1,000 playing systems without particles
//   beside a loop that schedules and waits one empty job per system
//   (target 2x: the manager's own cost).

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/MinMaxGradient.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemManager.h"

namespace
{
constexpr uint32_t kParticles = 100000;

struct BenchSystem : ParticleSystem
{
    BenchSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked) {}
};

std::vector<float> Ages()
{
    std::vector<float> ages(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i)
        ages[i] = float(i % 1000) * 0.1f;
    return ages;
}

MinMaxCurve MakeCurve(int16_t mode, int keys)
{
    MinMaxCurve curve;
    curve.minMaxState = mode;
    for (int i = 0; i < keys; ++i)
    {
        const float t = float(i) / float(keys - 1);
        curve.maxCurve.AddKey(KeyframeTpl<float>(t, t * t + 1.0f));
        curve.minCurve.AddKey(KeyframeTpl<float>(t, -t));
    }
    MakeLinearTangents(curve.maxCurve);
    MakeLinearTangents(curve.minCurve);
    curve.SetScalar(1.5f);
    return curve;
}

void CurveBench(benchmark::State& state, int16_t mode, int keys)
{
    const MinMaxCurve curve = MakeCurve(mode, keys);
    const std::vector<float> ages = Ages();
    std::vector<float> out(kParticles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; i += 4)
        {
            const Lanes4 t(ages[i] * 0.01f, ages[i + 1] * 0.01f, ages[i + 2] * 0.01f, ages[i + 3] * 0.01f);
            const Lanes4 r(0.25f, 0.5f, 0.75f, 1.0f);
            const Lanes4 v = curve.Evaluate4(t, r);
            for (int k = 0; k < 4; ++k)
                out[i + uint32_t(k)] = v[k];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_CurveConstant(benchmark::State& state)
{
    CurveBench(state, kMinMaxCurveConstant, 2);
}
void BM_CurveTwoConstants(benchmark::State& state)
{
    CurveBench(state, kMinMaxCurveTwoConstants, 2);
}
void BM_CurveOptimized(benchmark::State& state)
{
    CurveBench(state, kMinMaxCurveCurve, 3);
}
void BM_CurveTwoCurvesOptimized(benchmark::State& state)
{
    CurveBench(state, kMinMaxCurveTwoCurves, 3);
}
void BM_CurveExact(benchmark::State& state)
{
    CurveBench(state, kMinMaxCurveCurve, 5);
}
void BM_CurveTwoCurvesExact(benchmark::State& state)
{
    CurveBench(state, kMinMaxCurveTwoCurves, 5);
}

void BM_CurveScalarFloor(benchmark::State& state)
{
    const MinMaxCurve curve = MakeCurve(kMinMaxCurveCurve, 3);
    const CubicSegment& segment = curve.polyCurves.maxPolyCurve.segments[0];
    const std::vector<float> ages = Ages();
    std::vector<float> out(kParticles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
            out[i] = segment.Evaluate(ages[i] * 0.01f);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_GradientColor32(benchmark::State& state)
{
    MinMaxGradient gradient;
    gradient.minMaxState = 3;
    const std::vector<float> ages = Ages();
    std::vector<uint32_t> out(kParticles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; i += 4)
        {
            const Lanes4 t(ages[i] * 0.01f, ages[i + 1] * 0.01f, ages[i + 2] * 0.01f, ages[i + 3] * 0.01f);
            gradient.Evaluate4Color32(t, Lanes4(0.5f), out.data() + i);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_GradientScalarFloor(benchmark::State& state)
{
    const uint32_t a = 0xFF102030u;
    const uint32_t b = 0x80F0E0D0u;
    const std::vector<float> ages = Ages();
    std::vector<uint32_t> out(kParticles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
            out[i] = LerpColor32(a, b, uint32_t(ages[i] * 2.55f));
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

constexpr int kSystems = 1000;

void BM_ManagerFrame(benchmark::State& state)
{
    CreateJobSystem("Particle Bench", "Worker Thread", 4);
    std::vector<BenchSystem*> systems;
    for (int i = 0; i < kSystems; ++i)
    {
        BenchSystem* system = new BenchSystem();
        system->state.playState = kParticleSystemPlaying;
        system->GetModules().emission.enabled = false;
        ParticleSystem::AddToManager(*system);
        systems.push_back(system);
    }
    ParticleSystemManager& manager = GetParticleSystemManager();
    double now = 0.0;
    for (auto _ : state)
    {
        manager.UpdateAll(0.016f, now += 0.016);
        manager.SyncJobs(0.0f);
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
    for (BenchSystem* system : systems)
        delete system;
    ShutdownJobSystem();
}

void EmptyJob(void*) {}

void BM_ManagerFloor(benchmark::State& state)
{
    CreateJobSystem("Particle Bench", "Worker Thread", 4);
    std::vector<JobFence> fences(kSystems);
    for (auto _ : state)
    {
        for (JobFence& fence : fences)
            ScheduleJob(fence, &EmptyJob, nullptr);
        for (JobFence& fence : fences)
            SyncFence(fence);
    }
    state.SetItemsProcessed(state.iterations() * kSystems);
    ShutdownJobSystem();
}
} // namespace

BENCHMARK(BM_CurveConstant);
BENCHMARK(BM_CurveTwoConstants);
BENCHMARK(BM_CurveOptimized);
BENCHMARK(BM_CurveTwoCurvesOptimized);
BENCHMARK(BM_CurveExact);
BENCHMARK(BM_CurveTwoCurvesExact);
BENCHMARK(BM_CurveScalarFloor);
BENCHMARK(BM_GradientColor32);
BENCHMARK(BM_GradientScalarFloor);
BENCHMARK(BM_ManagerFrame);
BENCHMARK(BM_ManagerFloor);
