#include <benchmark/benchmark.h>

// The collision module on one thread, ns per particle per step ("items" are
// particles):
// - Planes: 100,000 particles in a box of six planes, a fifth of them past a
//   face, through CollisionModule::Update (bounce 1, no damping or loss),
//   beside the floor: a plain loop over the same arrays doing the same
//   signed-distance test per plane and the mirror of position and velocity.
//   Target: within 2x of the floor.
// - World: 10,000 particles through a physics slot that answers every query
//   from a table made beforehand (half the particles hit the floor), so only
//   the module's own cost is measured: at quality 0 every particle is
//   queried; at quality 1 a budget of 2,500 is queried and the rest read the
//   cell cache, whose hit rate is printed as a counter ("cacheHitRate":
//   cache hits over cache lookups; half the particles cross the floor, so
//   0.5 means every crossing particle found its cell).
//   No outside peer follows the same budget, probe and cache rules, so the
//   figure stated is the module's cost per particle.
// The particle arrays are restored between rounds outside the timing.

#include <cmath>
#include <vector>

#include "Runtime/Core/Math/Random.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/PhysicsModuleInterface.h"
#include "Runtime/Particles/ParticleArrays.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemModules.h"

namespace
{
constexpr uint32_t kPlaneParticles = 100000;
constexpr uint32_t kWorldParticles = 10000;
constexpr float kStep = 0.02f;
constexpr float kRadius = 0.05f;

struct BenchSystem : ParticleSystem
{
    BenchSystem() : ParticleSystem(kMemParticles, kObjectCreateRegisterLocked)
    {
        main.moveWithTransform = kParticleSystemSimulationSpaceWorld;
    }
};

// The particle arrays' saved state, restored between rounds.
struct Saved
{
    std::vector<float> position[3];
    std::vector<float> velocity[3];

    void Take(const ParticleArrays& p)
    {
        const ParticleVectorArrays* from[2] = {&p.position, &p.velocity};
        std::vector<float>* to[2] = {position, velocity};
        for (int g = 0; g < 2; ++g)
        {
            to[g][0].assign(from[g]->x.begin(), from[g]->x.end());
            to[g][1].assign(from[g]->y.begin(), from[g]->y.end());
            to[g][2].assign(from[g]->z.begin(), from[g]->z.end());
        }
    }
    void Restore(ParticleArrays& p) const
    {
        ParticleVectorArrays* to[2] = {&p.position, &p.velocity};
        const std::vector<float>* from[2] = {position, velocity};
        for (int g = 0; g < 2; ++g)
        {
            std::copy(from[g][0].begin(), from[g][0].end(), to[g]->x.begin());
            std::copy(from[g][1].begin(), from[g][1].end(), to[g]->y.begin());
            std::copy(from[g][2].begin(), from[g][2].end(), to[g]->z.begin());
        }
    }
};

// Particles in [-1.25, 1.25]^3 moving at speed 1 in random directions: those
// past a face of the unit box collide with it.
void FillBox(ParticleArrays& particles, uint32_t count)
{
    particles.SetCount(count);
    Random random(7);
    for (uint32_t i = 0; i < count; ++i)
    {
        particles.position.x[i] = random.RangeFloat(-1.25f, 1.25f);
        particles.position.y[i] = random.RangeFloat(-1.25f, 1.25f);
        particles.position.z[i] = random.RangeFloat(-1.25f, 1.25f);
        const Vector3f v = random.GetOnUnitSphere();
        particles.velocity.x[i] = v.x;
        particles.velocity.y[i] = v.y;
        particles.velocity.z[i] = v.z;
        particles.startSize.x[i] = 2.0f * kRadius;
        particles.agePercent[i] = 10.0f;
        particles.invStartLifetime[i] = 1e-6f;
    }
}

void SixPlanes(dynamic_array<ParticleCollisionPlane>& planes)
{
    const Vector3f normals[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0),
                                 Vector3f(0, -1, 0), Vector3f(0, 0, 1), Vector3f(0, 0, -1)};
    planes.clear();
    for (int i = 0; i < 6; ++i)
    {
        ParticleCollisionPlane& plane = planes.emplace_back();
        plane.normal = normals[i];
        plane.distance = 1.0f;
        plane.instanceID = 100 + i;
    }
}

void BM_PlaneCollisions(benchmark::State& state)
{
    BenchSystem system;
    ParticleSystemJobData job;
    job.system = &system;
    CollisionModule& collision = system.GetModules().collision;
    collision.enabled = true;
    collision.m_Bounce.SetScalar(1.0f);
    collision.m_Dampen.SetScalar(0.0f);
    collision.m_EnergyLossOnCollision.SetScalar(0.0f);
    SixPlanes(job.collisionPlanes);
    ParticleArrays& particles = system.GetParticles();
    FillBox(particles, kPlaneParticles);
    Saved saved;
    saved.Take(particles);
    for (auto _ : state)
    {
        state.PauseTiming();
        saved.Restore(particles);
        state.ResumeTiming();
        collision.Update(job, particles, 0, kStep);
        benchmark::DoNotOptimize(particles.position.x.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaneParticles);
}

// The same test and mirror per particle and plane as plain code.
void BM_PlaneFloor(benchmark::State& state)
{
    BenchSystem system;
    ParticleArrays& particles = system.GetParticles();
    FillBox(particles, kPlaneParticles);
    dynamic_array<ParticleCollisionPlane> planes(kMemTempAlloc);
    SixPlanes(planes);
    Saved saved;
    saved.Take(particles);
    float* px = particles.position.x.data();
    float* py = particles.position.y.data();
    float* pz = particles.position.z.data();
    float* vx = particles.velocity.x.data();
    float* vy = particles.velocity.y.data();
    float* vz = particles.velocity.z.data();
    for (auto _ : state)
    {
        state.PauseTiming();
        saved.Restore(particles);
        state.ResumeTiming();
        for (uint32_t i = 0; i < kPlaneParticles; ++i)
            for (const ParticleCollisionPlane& plane : planes)
            {
                const Vector3f n = plane.normal;
                const float distance = n.x * px[i] + n.y * py[i] + n.z * pz[i] + plane.distance;
                const float u = n.x * vx[i] + n.y * vy[i] + n.z * vz[i];
                if (distance > kRadius || u == 0.0f)
                    continue;
                const float pd = 2.0f * (distance - kRadius);
                px[i] -= n.x * pd, py[i] -= n.y * pd, pz[i] -= n.z * pd;
                vx[i] -= 2.0f * u * n.x, vy[i] -= 2.0f * u * n.y, vz[i] -= 2.0f * u * n.z;
                break;
            }
        benchmark::DoNotOptimize(px);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kPlaneParticles);
}

// Answers each queried particle from its row of a table made beforehand.
struct TablePhysics : PhysicsModuleInterface
{
    std::vector<ParticleCollision> table;
    std::vector<uint8_t> hits;
    int64_t answered = 0;

    void* CreateCollisionMesh(Object&, CollisionMeshKind) override { return nullptr; }
    void* CreateCollisionMeshFromBakedData(CollisionMeshKind, const uint8_t*, size_t) override { return nullptr; }
    void ReleaseTriangleMesh(void*) override {}
    void ReleaseConvexMesh(void*) override {}
    void CollideParticles(const ParticleCollisionBlock* blocks, int32_t particleCount,
                          dynamic_array<ParticleCollision>& collisions, uint32_t, bool, int32_t, int32_t,
                          bool) override
    {
        for (int32_t b = 0;; ++b)
        {
            const ParticleCollisionBlock& block = blocks[b];
            bool more = false;
            for (int k = 0; k < 4; ++k)
            {
                const int32_t i = block.index[k];
                if (i >= particleCount)
                    continue;
                more = true;
                if (!hits[uint32_t(i)])
                    continue;
                collisions.push_back(table[uint32_t(i)]);
                ++answered;
            }
            if (!more || block.index[3] >= particleCount - 1)
                break;
        }
    }
};

// Particles over a floor at y = 0, falling at 2 per second: the even ones
// crossed it during this step (their table row is the hit), the odd ones stay
// above, in cells of their own.
void FillFloor(ParticleArrays& particles, TablePhysics& physics)
{
    particles.SetCount(kWorldParticles);
    physics.table.resize(kWorldParticles);
    physics.hits.assign(kWorldParticles, 0);
    for (uint32_t i = 0; i < kWorldParticles; ++i)
    {
        const float x = float(i % 100) * 0.1f;
        const float z = float(i / 100) * 0.1f;
        // The even ones' centres touch the floor (at the radius) halfway
        // through the step.
        const float y = (i % 2 == 0) ? 0.03f : 3.0f;
        particles.position.x[i] = x, particles.position.y[i] = y, particles.position.z[i] = z;
        particles.velocity.x[i] = 0.0f, particles.velocity.y[i] = -2.0f, particles.velocity.z[i] = 0.0f;
        particles.startSize.x[i] = 2.0f * kRadius;
        particles.agePercent[i] = 10.0f;
        particles.invStartLifetime[i] = 1e-6f;
        if (i % 2 != 0)
            continue;
        ParticleCollision& hit = physics.table[i];
        hit.particleIndex = int32_t(i);
        hit.segmentStart = Vector3f(x, y + 2.0f * kStep, z);
        hit.segmentDirection = Vector3f(0.0f, -1.0f, 0.0f);
        hit.normal = Vector3f(0.0f, 1.0f, 0.0f);
        hit.position = Vector3f(x, kRadius + 1e-6f, z);
        hit.colliderInstanceId = 41;
        hit.bodyInstanceId = 42;
        physics.hits[i] = 1;
    }
}

void WorldCollisions(benchmark::State& state, int32_t quality)
{
    TablePhysics physics;
    SetPhysicsModuleInterface(&physics);
    {
        BenchSystem system;
        ParticleSystemJobData job;
        job.system = &system;
        CollisionModule& collision = system.GetModules().collision;
        collision.enabled = true;
        collision.type = 1;
        collision.quality = quality;
        collision.collisionMessages = true;
        collision.voxelSize = 0.5f;
        ParticleArrays& particles = system.GetParticles();
        FillFloor(particles, physics);
        collision.PrepareUpdate(job);
        Saved saved;
        saved.Take(particles);
        // One round outside the timing fills the cache.
        system.state.raycastBudget4 = int32_t(kWorldParticles);
        collision.Update(job, particles, 0, kStep);
        particles.collisionEvents.clear();
        int64_t events = 0;
        physics.answered = 0;
        for (auto _ : state)
        {
            state.PauseTiming();
            saved.Restore(particles);
            system.state.raycastBudget4 = quality == 0 ? 0 : 2500;
            state.ResumeTiming();
            collision.Update(job, particles, 0, kStep);
            events += int64_t(particles.collisionEvents.size());
            particles.collisionEvents.clear();
        }
        state.SetItemsProcessed(int64_t(state.iterations()) * kWorldParticles);
        if (quality > 0)
        {
            // Hits found in the cache over the lookups made there (the
            // particles outside the window; half of them cross the floor,
            // so 0.5 is every crossing particle found).
            const double lookups = double(state.iterations()) * double(kWorldParticles - 2500);
            state.counters["cacheHitRate"] = lookups > 0.0 ? double(events - physics.answered) / lookups : 0.0;
        }
        CollisionModule::FreePlanes(job);
    }
    SetPhysicsModuleInterface(nullptr);
}

void BM_WorldCollisionsQuality0(benchmark::State& state)
{
    WorldCollisions(state, 0);
}

void BM_WorldCollisionsQuality1(benchmark::State& state)
{
    WorldCollisions(state, 1);
}
} // namespace

BENCHMARK(BM_PlaneCollisions);
BENCHMARK(BM_PlaneFloor);
BENCHMARK(BM_WorldCollisionsQuality0);
BENCHMARK(BM_WorldCollisionsQuality1);
