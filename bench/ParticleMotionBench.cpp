// The particles' motion modules over 100,000 particles, ns per particle per
// step ("items" are particles: the rate printed is particles per second,
// its inverse ns per particle per step):
// - ModulePass/<octaves>: the module pass (initial module, rotation, a
//   constant force, noise of quality 2 in three dimensions with one or four
//   octaves, a speed limit) on one thread;
// - Floor: a plain loop over the same arrays applying the same constant
//   force and speed limit and one scalar value-noise sample per particle;
// - Fractal3D4: the particles' three-dimensional gradient noise with its
//   derivatives, four points at a time, one octave;
// - ScalarGradientNoise: the same gradient noise with derivatives as plain
//   scalar code per point.
// Targets: ModulePass/1 within 3x of Floor (the pass takes three gradient
// samples with derivatives per particle where the floor takes one value
// sample, and draws its random numbers per particle); Fractal3D4 within 1.5x
// of ScalarGradientNoise.
// Measured on the 15-core development machine: in the -O0 test build
// ModulePass/1 74 ms per step of 100,000 particles against 8.6 ms for the
// floor (8.7x: the three gradient samples with derivatives dominate, each
// dearer than the floor's whole value-noise sample), Fractal3D4 12.9 ms
// against 10.8 ms; the noise sources alone at -O2, 4.2 ms against 4.1 ms
// (1.03x).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/PerlinNoise.h"
#include "Runtime/Particles/Modules/ParticleNoise.h"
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

void Fill(ParticleArrays& particles)
{
    particles.Reserve(kParticles);
    particles.SetCount(kParticles);
    for (uint32_t i = 0; i < kParticles; ++i)
    {
        particles.position.x[i] = float(i % 97) * 0.31f;
        particles.position.y[i] = float(i % 89) * 0.17f;
        particles.position.z[i] = float(i % 83) * 0.23f;
        particles.velocity.x[i] = particles.velocity.y[i] = 0.0f;
        particles.velocity.z[i] = 5.0f;
        particles.agePercent[i] = float(i % 100);
        particles.invStartLifetime[i] = 1e-9f;
        particles.randomSeed[i] = i * 2654435761u;
    }
}

void BM_ModulePass(benchmark::State& state)
{
    BenchSystem system;
    ParticleSystemModules& modules = system.GetModules();
    modules.shape.enabled = false;
    modules.rotation.enabled = true;
    modules.force.enabled = true;
    modules.force.y.SetScalar(-1.0f);
    modules.clampVelocity.enabled = true;
    modules.clampVelocity.magnitude.SetScalar(3.0f);
    modules.noise.enabled = true;
    modules.noise.octaves = int32_t(state.range(0));
    ParticleSystem::UpdateOptionalArrays(system);
    Fill(system.GetParticles());
    ParticleSystemJobData job;
    job.system = &system;
    for (auto _ : state)
    {
        ParticleSystem::UpdateModules(job, system.GetParticles(), 0, kParticles, Lanes4(kStep), true);
        benchmark::DoNotOptimize(system.GetParticles().velocity.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// Value noise: a hashed value per lattice corner, smoothly blended.
float ValueNoise(float x, float y, float z)
{
    const int* perm = GetPerlinPermutation();
    const float fx = std::floor(x), fy = std::floor(y), fz = std::floor(z);
    const int i = int(fx) & 255, j = int(fy) & 255, k = int(fz) & 255;
    const float u = x - fx, v = y - fy, w = z - fz;
    const float su = u * u * (3.0f - 2.0f * u), sv = v * v * (3.0f - 2.0f * v), sw = w * w * (3.0f - 2.0f * w);
    auto corner = [&](int a, int b, int c) { return float(perm[perm[perm[i + a] + j + b] + k + c]) * (1.0f / 255.0f); };
    const float x00 = corner(0, 0, 0) + su * (corner(1, 0, 0) - corner(0, 0, 0));
    const float x10 = corner(0, 1, 0) + su * (corner(1, 1, 0) - corner(0, 1, 0));
    const float x01 = corner(0, 0, 1) + su * (corner(1, 0, 1) - corner(0, 0, 1));
    const float x11 = corner(0, 1, 1) + su * (corner(1, 1, 1) - corner(0, 1, 1));
    const float y0 = x00 + sv * (x10 - x00);
    const float y1 = x01 + sv * (x11 - x01);
    return y0 + sw * (y1 - y0);
}

void BM_Floor(benchmark::State& state)
{
    BenchSystem system;
    ParticleArrays& particles = system.GetParticles();
    Fill(particles);
    for (auto _ : state)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            particles.velocity.y[i] += -1.0f * kStep;
            const float n = ValueNoise(particles.position.x[i], particles.position.y[i], particles.position.z[i]);
            particles.animatedVelocity.x[i] = n;
            const float vx = particles.velocity.x[i] + n, vy = particles.velocity.y[i], vz = particles.velocity.z[i];
            const float speed = std::sqrt(vx * vx + vy * vy + vz * vz);
            if (speed > 3.0f)
            {
                const float scale = 3.0f / speed;
                particles.velocity.x[i] = vx * scale - n;
                particles.velocity.y[i] = vy * scale;
                particles.velocity.z[i] = vz * scale;
            }
        }
        benchmark::DoNotOptimize(particles.velocity.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

struct Points
{
    std::vector<float> x, y, z;
    Points() : x(kParticles), y(kParticles), z(kParticles)
    {
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            x[i] = float(i % 97) * 0.31f;
            y[i] = float(i % 89) * 0.17f;
            z[i] = float(i % 83) * 0.23f;
        }
    }
};

void BM_Fractal3D4(benchmark::State& state)
{
    const Points points;
    const Lanes4 frequency(0.5f), scale(2.0f), multiplier(0.5f);
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (uint32_t i = 0; i < kParticles; i += 4)
        {
            const Lanes4 p[3] = {Lanes4(points.x[i], points.x[i + 1], points.x[i + 2], points.x[i + 3]),
                                 Lanes4(points.y[i], points.y[i + 1], points.y[i + 2], points.y[i + 3]),
                                 Lanes4(points.z[i], points.z[i + 1], points.z[i + 2], points.z[i + 3])};
            const ParticleNoiseResult r = ParticleNoise::Fractal3D4(p, frequency, 1, scale, multiplier);
            sum += r.a[0] + r.b[3];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}

// The gradient noise with derivatives written out per point.
void ScalarGradient(float x, float y, float z, float frequency, float& a, float& b)
{
    static const float kGradients[16][3] = {{1, 1, 0},  {-1, 1, 0},  {1, -1, 0}, {-1, -1, 0}, {1, 0, 1},  {-1, 0, 1},
                                            {1, 0, -1}, {-1, 0, -1}, {0, 1, 1},  {0, -1, 1},  {0, 1, -1}, {0, -1, -1},
                                            {1, 1, 0},  {-1, 1, 0},  {0, -1, 1}, {0, -1, -1}};
    const int* perm = GetPerlinPermutation();
    const float qx = x * frequency, qy = y * frequency, qz = z * frequency;
    const float fx0 = std::floor(qx), fy0 = std::floor(qy), fz0 = std::floor(qz);
    const int i = int(fx0) & 255, j = int(fy0) & 255, k = int(fz0) & 255;
    const float f[3] = {qx - fx0, qy - fy0, qz - fz0};
    float s[3], ds[3];
    for (int c = 0; c < 3; ++c)
    {
        s[c] = f[c] * f[c] * f[c] * (f[c] * (f[c] * 6.0f - 15.0f) + 10.0f);
        ds[c] = 30.0f * f[c] * f[c] * (f[c] - 1.0f) * (f[c] - 1.0f);
    }
    a = b = 0.0f;
    for (int oz = 0; oz < 2; ++oz)
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox)
            {
                const float* g = kGradients[perm[perm[perm[i + ox] + j + oy] + k + oz] & 15];
                const float v = g[0] * (f[0] - ox) + g[1] * (f[1] - oy) + g[2] * (f[2] - oz);
                const float wx = ox ? s[0] : 1.0f - s[0], wy = oy ? s[1] : 1.0f - s[1], wz = oz ? s[2] : 1.0f - s[2];
                const float dwx = ox ? ds[0] : -ds[0], dwy = oy ? ds[1] : -ds[1];
                a += dwx * wy * wz * v + wx * wy * wz * g[0];
                b += wx * dwy * wz * v + wx * wy * wz * g[1];
            }
    a *= frequency;
    b *= frequency;
}

void BM_ScalarGradientNoise(benchmark::State& state)
{
    const Points points;
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (uint32_t i = 0; i < kParticles; ++i)
        {
            float a, b;
            ScalarGradient(points.x[i], points.y[i], points.z[i], 0.5f, a, b);
            sum += a + b;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
} // namespace

BENCHMARK(BM_ModulePass)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Floor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Fractal3D4)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScalarGradientNoise)->Unit(benchmark::kMillisecond);
