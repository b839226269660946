#include <benchmark/benchmark.h>

// The appearance modules on one thread, ns per particle beside floors that
// do the same arithmetic in plain loops over the same arrays: colour over
// lifetime (a four-key gradient, the byte product) against a lerp between
// the two keys around t and c x g / 255; size over lifetime (a cubic) against
// the cubic; the texture sheet against frac(f x cycles + s); and the trail
// module's update plus the ribbon job for 10,000 particles of 32 points
// against appending each particle's position to a plain per-particle array.
// Targets: the three modules within 2x of their floors; the ribbons at least
// 20 M vertices per second (items per second of the trail case). The
// rounded byte product and the ring doubling are rules of the modules; their
// cost shows in the colour case and in the trail case's first round.

#include <cmath>
#include <vector>

#include "Runtime/Particles/ManagedParticle.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystemModules.h"
#include "Runtime/Particles/Rendering/ParticleTrailJob.h"
#include "Runtime/Renderers/LineGeometry.h"

namespace
{
constexpr uint32_t kParticles = 100000;

struct Arrays
{
    ParticleArrays* arrays = ParticleArrays::Create();
    std::vector<uint32_t> colors;
    std::vector<float> sizes;

    explicit Arrays(uint32_t count)
    {
        arrays->SetCount(count);
        for (uint32_t i = 0; i < count; ++i)
        {
            arrays->agePercent[i] = float(i % 1000) * 0.1f;
            arrays->randomSeed[i] = i * 2654435761u;
            arrays->startColor[i] = 0xFF8040C0u;
            arrays->startSize.x[i] = 1.0f;
            arrays->invStartLifetime[i] = 1.0f;
        }
        colors.resize(count + 4);
        sizes.resize(count + 4);
    }
    ~Arrays() { arrays->Release(); }
};

MinMaxGradient FourKeys()
{
    MinMaxGradient gradient;
    gradient.minMaxState = 1;
    const GradientColorKey colors[4] = {{ColorRGBAf(1, 0, 0, 1), 0.0f},
                                        {ColorRGBAf(0, 1, 0, 1), 0.3f},
                                        {ColorRGBAf(0, 0, 1, 1), 0.7f},
                                        {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    const GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.5f, 1.0f}};
    gradient.maxGradient.SetKeys(colors, 4, alphas, 2);
    return gradient;
}

void ColorOverLifetime(benchmark::State& state)
{
    Arrays a(kParticles);
    ColorModule module;
    module.gradient = FourKeys();
    for (auto _ : state)
    {
        module.ApplyToColors(*a.arrays, a.colors.data());
        benchmark::DoNotOptimize(a.colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void ColorFloor(benchmark::State& state)
{
    Arrays a(kParticles);
    const float times[4] = {0.0f, 0.3f, 0.7f, 1.0f};
    const uint32_t keys[4] = {0xFF0000FFu, 0xFF00FF00u, 0xFFFF0000u, 0x80FFFFFFu};
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            const float t = a.arrays->agePercent[i] * 0.01f;
            int k = t < times[1] ? 0 : (t < times[2] ? 1 : 2);
            const uint32_t f = uint32_t((t - times[k]) / (times[k + 1] - times[k]) * 255.0f);
            uint32_t out = 0;
            for (int s = 0; s < 32; s += 8)
            {
                const uint32_t lo = (keys[k] >> s) & 0xFF, hi = (keys[k + 1] >> s) & 0xFF;
                const uint32_t g = lo + (((hi - lo) * f + 0x80) >> 8);
                out |= ((((a.arrays->startColor[i] >> s) & 0xFF) * (g & 0xFF)) / 255u) << s;
            }
            a.colors[i] = out;
        }
        benchmark::DoNotOptimize(a.colors.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void SizeOverLifetime(benchmark::State& state)
{
    Arrays a(kParticles);
    SizeModule module;
    const Keyframe keys[2] = {Keyframe(0.0f, 0.2f, 0.0f, 2.0f), Keyframe(1.0f, 1.0f, 0.5f, 0.5f)};
    module.curve.maxCurve.Assign(keys, keys + 2);
    module.curve.RebuildOptimizedCurves();
    float* axes[3] = {a.sizes.data(), nullptr, nullptr};
    for (auto _ : state)
    {
        module.UpdateSizes(*a.arrays, axes);
        benchmark::DoNotOptimize(a.sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void SizeFloor(benchmark::State& state)
{
    Arrays a(kParticles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            const float t = a.arrays->agePercent[i] * 0.01f;
            const float f = ((0.3f * t - 1.2f) * t + 1.7f) * t + 0.2f;
            a.sizes[i] *= f > 0.0f ? f : 0.0f;
        }
        benchmark::DoNotOptimize(a.sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void SheetFrames(benchmark::State& state)
{
    Arrays a(kParticles);
    UVModule module;
    module.tilesX = module.tilesY = 4;
    module.cycles = 2.0f;
    for (auto _ : state)
    {
        module.UpdateFrames(*a.arrays, a.sizes.data());
        benchmark::DoNotOptimize(a.sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

void SheetFloor(benchmark::State& state)
{
    Arrays a(kParticles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            const float v = a.arrays->agePercent[i] * 0.01f * 0.9999f * 2.0f;
            a.sizes[i] = v - std::floor(v);
        }
        benchmark::DoNotOptimize(a.sizes.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kParticles);
}

constexpr uint32_t kTrailParticles = 10000;
constexpr int kTrailPoints = 32;

// The particles' trails filled to 32 points each; then every round moves
// them once more (one point in, one expired) and writes the ribbons.
void TrailUpdateAndRibbons(benchmark::State& state)
{
    Arrays a(kTrailParticles);
    ParticleSystemModules* modules = ParticleSystemModules::Create();
    a.arrays->modules = modules;
    a.arrays->hasTrailData = true;
    a.arrays->trailData.Reserve(a.arrays->GetCapacity(), -1);
    TrailModule& trail = modules->trail;
    trail.enabled = true;
    trail.minVertexDistance = 0.0f;
    // 32 steps of 0.01 s: the oldest point expires as the newest comes.
    trail.lifetime.SetScalar(0.315f);
    const Matrix4x4f identity;
    int step = 0;
    auto move = [&]
    {
        ++step;
        for (uint32_t i = 0; i < kTrailParticles; ++i)
        {
            a.arrays->agePercent[i] = 10.0f;
            a.arrays->position.x[i] = float(step) * 0.1f;
            a.arrays->position.y[i] = std::sin(float(step) * 0.2f + float(i));
        }
        trail.Update(*a.arrays, 0, 0.01f, identity, false);
    };
    for (int k = 0; k < kTrailPoints; ++k)
        move();
    ParticleTrailJobData data;
    data.particles = a.arrays;
    data.modules = modules;
    data.ribbonView.SetTranslate(Vector3f(0.0f, 0.0f, -20.0f));
    data.cameraToWorld.SetTranslate(Vector3f(0.0f, 0.0f, 20.0f));
    std::vector<LineVertex> vertices(size_t(kTrailParticles) * (2 * kTrailPoints + 6));
    int64_t written = 0;
    for (auto _ : state)
    {
        move();
        const uint32_t total = trail.CountVertices(*a.arrays);
        written += WriteParticleTrails(data, reinterpret_cast<uint8_t*>(vertices.data()),
                                       std::min<uint32_t>(total, uint32_t(vertices.size())));
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(written);
    state.counters["ns_per_particle"] = benchmark::Counter(double(state.iterations()) * kTrailParticles,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void TrailFloor(benchmark::State& state)
{
    Arrays a(kTrailParticles);
    std::vector<Vector3f> history(size_t(kTrailParticles) * kTrailPoints);
    int step = 0;
    for (auto _ : state)
    {
        ++step;
        for (uint32_t i = 0; i < kTrailParticles; ++i)
            history[size_t(i) * kTrailPoints + size_t(step % kTrailPoints)] =
                Vector3f(float(step) * 0.1f, a.arrays->position.y[i], 0.0f);
        benchmark::DoNotOptimize(history.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kTrailParticles);
    state.counters["ns_per_particle"] = benchmark::Counter(double(state.iterations()) * kTrailParticles,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
} // namespace

BENCHMARK(ColorOverLifetime);
BENCHMARK(ColorFloor);
BENCHMARK(SizeOverLifetime);
BENCHMARK(SizeFloor);
BENCHMARK(SheetFrames);
BENCHMARK(SheetFloor);
BENCHMARK(TrailUpdateAndRibbons);
BENCHMARK(TrailFloor);
