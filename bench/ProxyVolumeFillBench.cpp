// Filling a 32 x 32 x 32 light probe proxy volume (32,768 grid points in 512
// jobs of 64) on 4 workers from a 1,000-probe mesh (a 10 x 10 x 10 grid one
// unit apart) whose box the volume's box lies inside, every point's search
// starting from the cell of the point before (target: under 3 ms). Beside
// it the peer: the same grid filled point by point on one thread, the work
// the fill spreads over its threads.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Lighting/LightProbeProxyVolume.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"
#include "tests/Runtime/Lighting/ProxyVolumePointByPoint.h"

namespace
{
struct ProbeMesh
{
    ProbeMesh()
    {
        InitializeCore();
        lightprobetest::AddGridMesh(mesh, 10, 1.0f);
        for (int32_t i = 0; i < mesh.data.GetProbeCount(); ++i)
        {
            SphericalHarmonicsL2 sh;
            for (float& value : sh.sh)
                value = 0.001f * float(i);
            coefficients.push_back(sh);
        }
        sampler.probeData = &mesh.data;
        sampler.bakedCoefficients = &coefficients;
        sampler.flags = LightProbeSampler::kHasProbes | LightProbeSampler::kHasTetrahedra;
    }
    lightprobetest::MeshBuilder mesh;
    dynamic_array<SphericalHarmonicsL2> coefficients;
    LightProbeSampler sampler;
};

void BM_FillProxyVolume32(benchmark::State& state)
{
    static ProbeMesh* s_Mesh = new ProbeMesh();
    CreateJobSystem("Proxy Volume Jobs", "Worker Thread", int(state.range(0)));
    ProxyVolumeGrid grid;
    grid.box = AABB(Vector3f(4.5f, 4.5f, 4.5f), Vector3f(4.0f, 4.0f, 4.0f));
    grid.resolution[0] = grid.resolution[1] = grid.resolution[2] = 32;
    std::vector<float> pixels(size_t(4) * 32 * 32 * 32 * 4);
    for (auto _ : state)
    {
        FillProxyVolumeGrid(s_Mesh->sampler, grid, -1, pixels.data(), true);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 32 * 32 * 32);
    ShutdownJobSystem();
}
BENCHMARK(BM_FillProxyVolume32)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SamplePointsOneThreadPeer(benchmark::State& state)
{
    static ProbeMesh* s_Mesh = new ProbeMesh();
    ProxyVolumeGrid grid;
    grid.box = AABB(Vector3f(4.5f, 4.5f, 4.5f), Vector3f(4.0f, 4.0f, 4.0f));
    grid.resolution[0] = grid.resolution[1] = grid.resolution[2] = 32;
    std::vector<float> pixels(size_t(4) * 32 * 32 * 32 * 4);
    for (auto _ : state)
    {
        proxyvolumetest::FillPointByPoint(s_Mesh->sampler, grid, -1, pixels.data(), true);
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * 32 * 32 * 32);
}
BENCHMARK(BM_SamplePointsOneThreadPeer)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
