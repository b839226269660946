// InterpolateLightProbe over a 1,000-probe mesh (a 10 x 10 x 10 grid, 4,374
// inner and 972 outer cells) with a good hint: each query starts in the cell
// the one before ended in, along a path that moves a fraction of a cell per
// query, as a slowly moving object does (target: at least 5 M lookups per
// second on one core). Beside it, its floor: the weights of the hinted cell
// alone (one matrix times vector per query, no walk).

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Lighting/LightProbeSampler.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"

namespace
{
constexpr int kPathPoints = 4096;

struct ProbeSet
{
    ProbeSet()
    {
        InitializeCore();
        lightprobetest::AddGridMesh(mesh, 10, 1.0f);
        sampler.probeData = &mesh.data;
        sampler.flags = LightProbeSampler::kHasProbes | LightProbeSampler::kHasTetrahedra;
        // A closed loop through the grid's inside, 0.05 apart.
        for (int i = 0; i < kPathPoints; ++i)
        {
            const float a = 6.2831853f * float(i) / float(kPathPoints);
            path.push_back(Vector3f(4.5f + 3.9f * std::cos(a), 4.5f + 3.9f * std::sin(a), 4.5f + 3.0f * std::sin(3 * a)));
        }
    }
    lightprobetest::MeshBuilder mesh;
    LightProbeSampler sampler;
    std::vector<Vector3f> path;
};

ProbeSet& GetProbeSet()
{
    static ProbeSet s_Set;
    return s_Set;
}

void BM_InterpolateLightProbeWithHint(benchmark::State& state)
{
    ProbeSet& set = GetProbeSet();
    LightProbeInterpolation result;
    int32_t hint = 0;
    size_t i = 0;
    for (auto _ : state)
    {
        InterpolateLightProbe(set.sampler, set.path[i], hint, result);
        hint = result.tetrahedronIndex;
        i = (i + 1) % set.path.size();
        benchmark::DoNotOptimize(result);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_InterpolateLightProbeWithHint);

// The floor: the hinted cell's four weights and nothing else.
void BM_InnerCellWeightsFloor(benchmark::State& state)
{
    ProbeSet& set = GetProbeSet();
    const Tetrahedron& cell = set.mesh.data.m_Tetrahedralization.m_Tetrahedra[0];
    const Vector3f origin = set.mesh.data.m_Positions[size_t(cell.indices[3])];
    size_t i = 0;
    float w[4];
    for (auto _ : state)
    {
        const Vector3f& p = set.path[i];
        const float d[3] = {p.x - origin.x, p.y - origin.y, p.z - origin.z};
        for (int r = 0; r < 3; ++r)
            w[r] = float(double(cell.matrix.Get(r, 0)) * d[0] + double(cell.matrix.Get(r, 1)) * d[1] +
                         double(cell.matrix.Get(r, 2)) * d[2]);
        w[3] = float(1.0 - double(w[0]) - double(w[1]) - double(w[2]));
        i = (i + 1) % set.path.size();
        benchmark::DoNotOptimize(w);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_InnerCellWeightsFloor);
} // namespace
