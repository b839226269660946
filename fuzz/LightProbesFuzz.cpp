// LightProbes objects read from bytes. The first byte picks the reader (bit
// 0: the converting reader led by the class's own type tree; bit 1: swapped
// byte order); the second is the hint of the first query. Whatever the
// data: what was kept is a mesh that may be walked (every neighbour a cell,
// every vertex a probe or the outer marker, a hull ray per probe); walks
// from the probes, the centre of each of the first cells and far points end
// in a cell of the mesh (-1 only without one); the sums and occlusion
// queries stay inside their arrays; and the object written back reads again
// to the same writing.

#include <cmath>
#include <vector>

#include "Runtime/Lighting/LightProbeSampler.h"
#include "Runtime/Lighting/LightProbes.h"
#include "fuzz/ObjectFuzzSupport.h"
#include "tests/Runtime/Lighting/LightProbeMeshBuilder.h"

namespace
{
TypeTree* s_Tree = nullptr;

void Initialize()
{
    fuzzobjects::Initialize();
    s_Tree = fuzzobjects::MakeClassTypeTree<LightProbes>();
}

void Sample(const LightProbes& probes, int32_t hint)
{
    const LightProbeData& data = probes.GetData();
    FUZZ_CHECK(data.IsMeshConsistent());
    LightProbeSampler sampler;
    sampler.Init(&probes, SphericalHarmonicsL2(), 0.5f);
    std::vector<Vector3f> points = {Vector3f(0, 0, 0), Vector3f(1e6f, -1e6f, 3e5f), Vector3f(-7, 2, 11)};
    for (size_t i = 0; i < data.m_Positions.size() && i < 16; ++i)
        points.push_back(data.m_Positions[i]);
    const int32_t cells = data.GetTetrahedronCount();
    for (const Vector3f& p : points)
    {
        LightProbeInterpolation result;
        const bool found = InterpolateLightProbe(sampler, p, hint, result);
        FUZZ_CHECK(found == (sampler.HasProbes() && cells > 0));
        FUZZ_CHECK(found ? result.tetrahedronIndex >= 0 && result.tetrahedronIndex < cells
                         : result.tetrahedronIndex == -1);
        hint = result.tetrahedronIndex;
        SphericalHarmonicsL2 sh;
        sampler.GetInterpolatedSH(result, sh);
        float mask[4] = {1, 1, 1, 1};
        sampler.GetInterpolatedOcclusionMask(result, mask);
        sampler.GetInterpolatedLightOcclusion(result, 0);
        sampler.GetProbeOcclusionMask(result.tetrahedronIndex, mask);
        sampler.GetProbeLightOcclusion(result.tetrahedronIndex, 1);
        sampler.GetProbeSH(uint32_t(result.tetrahedronIndex), sh);
    }
}
} // namespace

FUZZ_INITIALIZER(Initialize())

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput input(data, size);
    const uint8_t mode = input.Take<uint8_t>();
    const int32_t hint = int8_t(input.Take<uint8_t>());
    const std::vector<uint8_t> bytes = input.TakeRest();
    fuzzobjects::ReadCheckAndRewrite<LightProbes>(*s_Tree, bytes, mode,
                                                  [hint](LightProbes& probes) { Sample(probes, hint); });
    return 0;
}

namespace
{
// light_probes: mode byte (bit 0 converting reader), the first query's hint,
// then a stored LightProbes: a 3 x 3 x 3 grid mesh with coefficients and
// occlusion for each reader, the same with its first cell naming a
// neighbour far outside the mesh, and an empty one.
std::vector<uint8_t> WrittenGridProbes()
{
    lightprobetest::MeshBuilder mesh;
    lightprobetest::AddGridMesh(mesh, 3, 1.0f);
    dynamic_array<SphericalHarmonicsL2> coefficients;
    dynamic_array<LightProbeOcclusion> occlusion;
    for (int32_t i = 0; i < mesh.data.GetProbeCount(); ++i)
    {
        SphericalHarmonicsL2 sh;
        sh.sh[0] = float(i);
        coefficients.push_back(sh);
        LightProbeOcclusion entry;
        entry.m_ProbeOcclusionLightIndex[0] = i % 3;
        entry.m_Occlusion[0] = 0.5f;
        entry.m_OcclusionMaskChannel[0] = int8_t(i % 4);
        occlusion.push_back(entry);
    }
    fuzzobjects::TypedObjectHolder<LightProbes> probes;
    probes.object->SetName("grid");
    probes.object->SetProbeData(mesh.data, coefficients, occlusion);
    return fuzzobjects::Write(*probes.object);
}
} // namespace

void SeedLightProbes(const std::filesystem::path& folder)
{
    const std::vector<uint8_t> grid = WrittenGridProbes();
    FuzzSeed(folder, "light_probes", "grid-binary", FuzzWith(0, FuzzWith(0, grid)));
    FuzzSeed(folder, "light_probes", "grid-converting", FuzzWith(1, FuzzWith(uint8_t(-1), grid)));
    // Name "grid" (4 + 4 bytes), the cell count, four indices: the first
    // cell's neighbors[0].
    std::vector<uint8_t> spoiled = grid;
    const size_t neighbour = 8 + 4 + 16;
    spoiled[neighbour + 3] = 0x7F;
    FuzzSeed(folder, "light_probes", "neighbour-outside", FuzzWith(0, FuzzWith(5, spoiled)));
    fuzzobjects::TypedObjectHolder<LightProbes> empty;
    FuzzSeed(folder, "light_probes", "empty", FuzzWith(0, FuzzWith(0, fuzzobjects::Write(*empty.object))));
}
FUZZ_SEEDS(SeedLightProbes)
