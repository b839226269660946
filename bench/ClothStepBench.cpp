// A 64 x 64 cloth pinned along one edge with 4 collision spheres in the
// kit's cloth scene at solver frequency 120: one benchmark iteration is one
// simulated second (60 steps of 1/60 s, 120 solver iterations), so the time
// column is milliseconds per simulated second; beside the floor, a plain
// loop of the same number of position-based iterations (Verlet, then one
// projection of every fabric distance: stretch, shear and bend edges) over
// the same particles. Figure to reach: within 2x of the floor. The cloth
// without spheres states the share of the per-iteration sphere collisions
// (a rule of the solver: every particle against every shape each
// iteration); the tethers' share is the pinned cloth against the free one.

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Kits/PhysX/include/PxCloth.h"
#include "Kits/PhysX/include/PxDefaultCallbacks.h"
#include "Kits/PhysX/include/PxPhysics.h"

using namespace orvexpx;

namespace
{
constexpr int kSide = 64;
constexpr float kSpacing = 0.05f;

struct Grid
{
    std::vector<PxClothParticle> particles;
    std::vector<PxU16> indices;
    Grid(bool pinned)
    {
        for (int r = 0; r < kSide; ++r)
            for (int c = 0; c < kSide; ++c)
                particles.push_back({PxVec3(c * kSpacing, 0.0f, r * kSpacing), (pinned && r == 0) ? 0.0f : 1.0f});
        for (int r = 0; r + 1 < kSide; ++r)
            for (int c = 0; c + 1 < kSide; ++c)
            {
                const PxU16 a = PxU16(r * kSide + c), b = PxU16(a + 1), d = PxU16(a + kSide), e = PxU16(d + 1);
                indices.insert(indices.end(), {a, e, b, a, d, e});
            }
    }
};

struct Kit
{
    PxDefaultAllocator allocator;
    PxCountingErrorCallback errors;
    PxInlineCpuDispatcher dispatcher;
    PxFoundation* foundation = nullptr;
    PxPhysics* physics = nullptr;
    PxClothScene* scene = nullptr;
    PxCloth* cloth = nullptr;

    Kit(int sphereCount, bool pinned)
    {
        foundation = PxCreateFoundation(PX_PHYSICS_VERSION, allocator, errors);
        physics = PxCreatePhysics(PX_PHYSICS_VERSION, *foundation, PxTolerancesScale());
        PxRegisterCloth(*physics);
        PxClothSceneDesc desc;
        desc.gravity = PxVec3(0, -9.81f, 0);
        desc.cpuDispatcher = &dispatcher;
        scene = PxCreateClothScene(*physics, desc);
        const Grid grid(pinned);
        PxClothMeshDesc mesh;
        mesh.points = {grid.particles.data(), 16, PxU32(grid.particles.size())};
        mesh.invMasses = {reinterpret_cast<const uint8_t*>(grid.particles.data()) + 12, 16,
                          PxU32(grid.particles.size())};
        mesh.triangles = {grid.indices.data(), 6, PxU32(grid.indices.size() / 3)};
        mesh.flags = PxClothMeshDesc::e16_BIT_INDICES;
        PxClothFabric* fabric = PxClothFabricCreate(*physics, mesh, PxVec3(0, -1, 0));
        cloth = PxCreateCloth(*physics, PxTransform(), *fabric, grid.particles.data(), 0);
        fabric->release();
        cloth->setSolverFrequency(120.0f);
        cloth->setStretchConfig(PxClothFabricPhaseType::eBENDING, PxClothStretchConfig{0.5f, 1, 1, 1});
        std::vector<PxClothCollisionSphere> spheres;
        for (int i = 0; i < sphereCount; ++i)
            spheres.push_back({PxVec3(0.4f + 0.8f * i, -1.0f, 1.0f), 0.3f});
        cloth->setCollisionSpheres(spheres.data(), PxU32(spheres.size()));
        scene->addActor(*cloth);
    }
    ~Kit()
    {
        cloth->release();
        scene->release();
        physics->release();
        foundation->release();
    }
    PxU32 ConstraintCount() const
    {
        PxU32 n = 0;
        for (PxU32 p = 0; p < cloth->getFabric()->getNbPhases(); ++p)
            n += cloth->getFabric()->getNbConstraints(p);
        return n;
    }
};

void SimulatedSecond(benchmark::State& state, int spheres, bool pinned)
{
    Kit kit(spheres, pinned);
    for (auto _ : state)
    {
        for (int step = 0; step < 60; ++step)
        {
            kit.scene->simulate(1.0f / 60.0f);
            kit.scene->fetchResults(true);
        }
        benchmark::ClobberMemory();
    }
    state.counters["constraints"] = double(kit.ConstraintCount());
}

void BM_ClothSecondFourSpheres(benchmark::State& state)
{
    SimulatedSecond(state, 4, true);
}
BENCHMARK(BM_ClothSecondFourSpheres)->Unit(benchmark::kMillisecond);

void BM_ClothSecondNoSpheres(benchmark::State& state)
{
    SimulatedSecond(state, 0, true);
}
BENCHMARK(BM_ClothSecondNoSpheres)->Unit(benchmark::kMillisecond);

void BM_ClothSecondFreeNoSpheres(benchmark::State& state)
{
    SimulatedSecond(state, 0, false);
}
BENCHMARK(BM_ClothSecondFreeNoSpheres)->Unit(benchmark::kMillisecond);

// The floor: 120 iterations of Verlet and one projection of each edge.
void BM_PlainDistanceIterations(benchmark::State& state)
{
    const Grid grid(true);
    struct Edge
    {
        int a, b;
        float rest;
    };
    std::vector<Edge> edges;
    auto add = [&](int a, int b) {
        const PxVec3 d = grid.particles[b].pos - grid.particles[a].pos;
        edges.push_back({a, b, d.magnitude()});
    };
    for (int r = 0; r < kSide; ++r)
        for (int c = 0; c < kSide; ++c)
        {
            const int i = r * kSide + c;
            if (c + 1 < kSide)
                add(i, i + 1);
            if (r + 1 < kSide)
                add(i, i + kSide);
            if (c + 1 < kSide && r + 1 < kSide)
                add(i, i + kSide + 1);
            if (c + 2 < kSide)
                add(i, i + 2);
            if (r + 2 < kSide)
                add(i, i + 2 * kSide);
        }
    std::vector<PxClothParticle> current = grid.particles, previous = grid.particles;
    const float h = 1.0f / 120.0f;
    const PxVec3 g(0, -9.81f * h * h, 0);
    for (auto _ : state)
    {
        for (int iteration = 0; iteration < 120; ++iteration)
        {
            for (size_t i = 0; i < current.size(); ++i)
            {
                if (current[i].invWeight == 0.0f)
                    continue;
                const PxVec3 v = current[i].pos - previous[i].pos;
                previous[i].pos = current[i].pos;
                current[i].pos += v + g;
            }
            for (const Edge& e : edges)
            {
                PxClothParticle& a = current[e.a];
                PxClothParticle& b = current[e.b];
                const float w = a.invWeight + b.invWeight;
                if (w <= 0.0f)
                    continue;
                const PxVec3 d = b.pos - a.pos;
                const float l = d.magnitude();
                if (l <= 1e-9f)
                    continue;
                const PxVec3 corr = d * ((l - e.rest) / (l * w));
                a.pos += corr * a.invWeight;
                b.pos -= corr * b.invWeight;
            }
        }
        benchmark::DoNotOptimize(current.data());
        benchmark::ClobberMemory();
    }
    state.counters["constraints"] = double(edges.size());
}
BENCHMARK(BM_PlainDistanceIterations)->Unit(benchmark::kMillisecond);
} // namespace
