// The particle curves' four-lane forms and the particle step beside plain
// loops over the same data, 100,000 particles per iteration ("items" are
// particles, so the rate printed is particles per second):
// - Evaluate4 of an optimized two-segment curve and EvaluateIntegrated4 of a
//   segmented one against AnimationCurve::Evaluate per particle on the same
//   keys (the floor; target: the four-lane forms take at most 0.5x its time);
// - IntegrateParticles against position += velocity * dt over the same
//   arrays (target: at most 1.2x). What the step adds beyond the plain loop
//   is the age update with its clamp and the dead-particle scan; the
//   "WithRotation" case adds the angular velocity group.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "Runtime/Core/Math/AnimationCurve.h"
#include "Runtime/Particles/MinMaxCurve.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"

namespace
{
constexpr int kParticles = 100000;

// A system made directly, without a game object.
struct DetachedParticleSystem : ParticleSystem
{
    DetachedParticleSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked) {}
};

AnimationCurve MakeCurve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve curve;
    std::vector<Keyframe> list(keys);
    curve.Assign(list.data(), list.data() + list.size());
    return curve;
}

const AnimationCurve& ThreeKeys()
{
    static const AnimationCurve curve = MakeCurve(
        {Keyframe(0.0f, 0.0f, 4.0f, 4.0f), Keyframe(0.3f, 1.0f, 0.0f, 0.0f), Keyframe(1.0f, -0.5f, -1.0f, -1.0f)});
    return curve;
}

const AnimationCurve& FiveKeys()
{
    static const AnimationCurve curve = MakeCurve({Keyframe(0.0f, 1.0f, 0.0f, 0.0f), Keyframe(0.2f, -1.0f, 2.0f, 2.0f),
                                                   Keyframe(0.5f, 0.5f, 0.0f, 0.0f), Keyframe(0.7f, 2.0f, -3.0f, -3.0f),
                                                   Keyframe(1.0f, 0.25f, 1.0f, 1.0f)});
    return curve;
}

const std::vector<float>& Times()
{
    static std::vector<float> times = []
    {
        std::vector<float> t(kParticles);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        for (float& x : t)
            x = unit(random);
        return t;
    }();
    return times;
}

void CurveEvaluatePlain(benchmark::State& state, AnimationCurve keys)
{
    const std::vector<float>& times = Times();
    std::vector<float> out(kParticles);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; ++i)
            out[i] = keys.Evaluate(times[i]);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_PlainEvaluateThreeKeys(benchmark::State& state)
{
    CurveEvaluatePlain(state, ThreeKeys());
}

void BM_PlainEvaluateFiveKeys(benchmark::State& state)
{
    CurveEvaluatePlain(state, FiveKeys());
}

void BM_OptimizedEvaluate4(benchmark::State& state)
{
    PolynomialCurve curve;
    curve.BuildOptimizedCurve(ThreeKeys(), 1.0f);
    const std::vector<float>& times = Times();
    std::vector<float> out(kParticles);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
        {
            const Lanes4 v = curve.Evaluate4(Lanes4(times[i], times[i + 1], times[i + 2], times[i + 3]));
            for (int k = 0; k < 4; ++k)
                out[i + k] = v[k];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_SegmentedEvaluateIntegrated4(benchmark::State& state)
{
    SegmentedPolynomialCurve curve;
    curve.BuildCurve(FiveKeys(), 1.0f);
    curve.Integrate();
    const std::vector<float>& times = Times();
    std::vector<float> out(kParticles);
    for (auto _ : state)
    {
        for (int i = 0; i < kParticles; i += 4)
        {
            const Lanes4 v = curve.EvaluateIntegrated4(Lanes4(times[i], times[i + 1], times[i + 2], times[i + 3]));
            for (int k = 0; k < 4; ++k)
                out[i + k] = v[k];
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// Live particles whose ages stay below 100 for every iteration.
void FillParticles(ParticleArrays& particles)
{
    particles.Reserve(kParticles);
    particles.SetCount(kParticles);
    for (uint32_t i = 0; i < uint32_t(kParticles); ++i)
    {
        particles.velocity.x[i] = 1.0f;
        particles.velocity.y[i] = float(i & 7);
        particles.animatedVelocity.z[i] = 0.5f;
        particles.invStartLifetime[i] = 0.0f;
    }
}

void BM_PlainPositionStep(benchmark::State& state)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    FillParticles(particles);
    const float dt = 0.016f;
    for (auto _ : state)
    {
        float* px = particles.position.x.data();
        float* py = particles.position.y.data();
        float* pz = particles.position.z.data();
        const float* vx = particles.velocity.x.data();
        const float* vy = particles.velocity.y.data();
        const float* vz = particles.velocity.z.data();
        for (int i = 0; i < kParticles; ++i)
        {
            px[i] += vx[i] * dt;
            py[i] += vy[i] * dt;
            pz[i] += vz[i] * dt;
        }
        benchmark::DoNotOptimize(particles.position.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void IntegrateBench(benchmark::State& state, bool rotation)
{
    DetachedParticleSystem system;
    ParticleArrays& particles = system.GetParticles();
    FillParticles(particles);
    if (rotation)
        particles.EnableAngularVelocity();
    for (auto _ : state)
    {
        ParticleSystem::IntegrateParticles(system, particles, 0, Lanes4(0.016f), nullptr);
        benchmark::DoNotOptimize(particles.position.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

void BM_IntegrateParticles(benchmark::State& state)
{
    IntegrateBench(state, false);
}

void BM_IntegrateParticlesWithRotation(benchmark::State& state)
{
    IntegrateBench(state, true);
}
} // namespace

BENCHMARK(BM_PlainEvaluateThreeKeys);
BENCHMARK(BM_OptimizedEvaluate4);
BENCHMARK(BM_PlainEvaluateFiveKeys);
BENCHMARK(BM_SegmentedEvaluateIntegrated4);
BENCHMARK(BM_PlainPositionStep);
BENCHMARK(BM_IntegrateParticles);
BENCHMARK(BM_IntegrateParticlesWithRotation);
