// The shape module's placement of 100,000 new particles per shape family
// beside a plain loop over the same arrays ("items" are particles, so the
// rate printed is particles per second; ns per particle is its inverse):
// - ShapeModule::Emit of a sphere volume, a cone base and a box volume,
//   each at the origin with unit velocities along +z;
// - the floors: the same uniform draws from the module's stream and scalar
//   writes of the positions and directions (sphere: a point on the unit
//   sphere scaled by a cube root; box: three scaled draws; cone: a point on
//   the disc and the tilted direction).
// Target: each family within 2x of its floor. What Emit adds is the
// placement stage's normalisation, the emitter matrix and the speed kept
// per particle. The mesh family waits for the mesh shapes' emission.

#include <benchmark/benchmark.h>

#include <cmath>

#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kParticles = 100000;

void Reset(ParticleArrays& particles)
{
    for (uint32_t i = 0; i < kParticles; ++i)
    {
        particles.position.x[i] = particles.position.y[i] = particles.position.z[i] = 0.0f;
        particles.velocity.x[i] = particles.velocity.y[i] = 0.0f;
        particles.velocity.z[i] = 1.0f;
    }
}

void Emit(benchmark::State& state, int32_t type)
{
    ParticleArrays* particles = ParticleArrays::Create();
    particles->SetCount(kParticles);
    ShapeModule shape;
    shape.type = type;
    shape.rand.Seed(1u);
    const ParticleSystemState systemState;
    const EmissionState emission;
    const Matrix4x4f identity;
    for (auto _ : state)
    {
        state.PauseTiming();
        Reset(*particles);
        state.ResumeTiming();
        shape.Emit(systemState, *particles, emission, identity, 0, false, kParticles);
        benchmark::DoNotOptimize(particles->position.x.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    particles->Release();
}

// The floor: the same draws, scalar writes.
void Floor(benchmark::State& state, int32_t type)
{
    ParticleArrays* particles = ParticleArrays::Create();
    particles->SetCount(kParticles);
    Rand4 rand;
    rand.Seed(1u);
    float* px = particles->position.x.data();
    float* py = particles->position.y.data();
    float* pz = particles->position.z.data();
    float* vx = particles->velocity.x.data();
    float* vy = particles->velocity.y.data();
    float* vz = particles->velocity.z.data();
    const float sinA = std::sin(0.4363323f), cosA = std::cos(0.4363323f);
    for (auto _ : state)
    {
        state.PauseTiming();
        Reset(*particles);
        state.ResumeTiming();
        for (uint32_t i = 0; i < kParticles; i += 4)
        {
            const Lanes4 a = rand.GetFloat();
            const Lanes4 b = rand.GetFloat();
            const Lanes4 c = type == kShapeConeBase ? Lanes4() : rand.GetFloat();
            for (uint32_t k = 0; k < 4; ++k)
            {
                const uint32_t n = i + k;
                if (type == kShapeBoxVolume)
                {
                    pz[n] = 0.5f * (1.0f - 2.0f * a[k]);
                    py[n] = 0.5f * (1.0f - 2.0f * b[k]);
                    px[n] = 0.5f * (1.0f - 2.0f * c[k]);
                    vz[n] = 1.0f;
                    continue;
                }
                const float angle = 6.2831855f * (1.0f - (type == kShapeConeBase ? a[k] : b[k]));
                const float cs = std::cos(angle), sn = std::sin(angle);
                if (type == kShapeConeBase)
                {
                    const float f = std::sqrt(1.0f - 0.995f * b[k]);
                    px[n] = cs * f;
                    py[n] = sn * f;
                    const float dx = cs * f * sinA, dy = sn * f * sinA;
                    const float m = 1.0f / std::sqrt(dx * dx + dy * dy + cosA * cosA);
                    vx[n] = dx * m;
                    vy[n] = dy * m;
                    vz[n] = cosA * m;
                    continue;
                }
                const float z = 1.0f - 2.0f * a[k];
                const float rho = std::sqrt(std::fmax(1.0f - z * z, 0.0f));
                const float s = std::cbrt(1.0f - 0.995f * c[k]);
                px[n] = rho * cs * s;
                py[n] = rho * sn * s;
                pz[n] = z * s;
                vx[n] = rho * cs;
                vy[n] = rho * sn;
                vz[n] = z;
            }
        }
        benchmark::DoNotOptimize(px);
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
    particles->Release();
}

} // namespace

BENCHMARK_CAPTURE(Emit, Sphere, int32_t(kShapeSphereVolume));
BENCHMARK_CAPTURE(Floor, Sphere, int32_t(kShapeSphereVolume));
BENCHMARK_CAPTURE(Emit, Cone, int32_t(kShapeConeBase));
BENCHMARK_CAPTURE(Floor, Cone, int32_t(kShapeConeBase));
BENCHMARK_CAPTURE(Emit, Box, int32_t(kShapeBoxVolume));
BENCHMARK_CAPTURE(Floor, Box, int32_t(kShapeBoxVolume));
