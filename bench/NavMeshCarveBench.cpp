// A carve job's mesh work over one 64 x 64-quad fixture tile (sloped, with
// a detail vertex per quad, every polygon marked as cut):
// CarveMesh::InitFromTile plus the five clean-up stages (heights from the
// source detail view, thin polygons, repeated vertices, compaction,
// neighbours) beside the floor, a plain copy of the same vertices and
// polygons into flat arrays (goal at most 4 x the floor); and the two parts
// the clean-up is built on timed on their own: welding every vertex into a
// fresh welder (added, then found again) and the edge list.

#include <benchmark/benchmark.h>

#include <vector>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "tests/Support/NavMeshTileFixture.h"

using namespace orvex;

namespace
{
struct Tile
{
    std::vector<uint32_t> blob;
    NavMeshTile view;
    Vector3f centre;
    CarveSourceDetail detail;

    Tile()
    {
        NavMeshTileFixture fixture;
        fixture.quadsX = fixture.quadsZ = 64;
        fixture.quadSize = 0.5f;
        fixture.height = [](int i, int k) { return 0.05f * float(i) + 0.02f * float(k % 7); };
        fixture.detailCentre = true;
        fixture.centreBump = 0.1f;
        blob = fixture.Build();
        InitTileViewFromData(view, reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4));
        const NavMeshDataHeader& h = *view.header;
        centre = Vector3f((h.bmin[0] + h.bmax[0]) * 0.5f, (h.bmin[1] + h.bmax[1]) * 0.5f,
                          (h.bmin[2] + h.bmax[2]) * 0.5f);
        BuildCarveSourceDetail(detail, view, centre);
    }
};

Tile& GetTile()
{
    static Tile tile;
    return tile;
}

void CarveMeshInitAndCleanup(benchmark::State& state)
{
    Tile& t = GetTile();
    for (auto _ : state)
    {
        CarveMesh mesh(0.5f / 64.0f);
        mesh.InitFromTile(t.view, t.centre);
        for (CarvePoly& p : mesh.polys)
            p.changed = 1;
        mesh.RestoreVertexHeights(t.detail);
        mesh.RemoveThinPolygons();
        mesh.RemoveRepeatedVertices();
        mesh.CompactVertices();
        benchmark::DoNotOptimize(mesh.RebuildNeighbours());
        mesh.Release();
    }
    state.counters["polygons"] = double(t.view.header->polyCount);
}
BENCHMARK(CarveMeshInitAndCleanup)->Unit(benchmark::kMicrosecond);

// The floor: the same vertices and polygons copied into flat arrays.
void CarveMeshInitAndCleanup_PlainCopy(benchmark::State& state)
{
    Tile& t = GetTile();
    for (auto _ : state)
    {
        dynamic_array<Vector3f> verts(kMemTempAlloc);
        dynamic_array<uint16_t> indices(kMemTempAlloc);
        dynamic_array<uint8_t> counts(kMemTempAlloc);
        const NavMeshDataHeader& h = *t.view.header;
        verts.reserve(size_t(h.vertCount));
        indices.reserve(size_t(h.polyCount) * 6);
        counts.reserve(size_t(h.polyCount));
        for (int32_t i = 0; i < h.vertCount; ++i)
            verts.push_back(t.view.verts[i] - t.centre);
        for (int32_t i = 0; i < h.polyCount; ++i)
        {
            const NavMeshPoly& p = t.view.polys[i];
            for (int k = 0; k < 6; ++k)
                indices.push_back(p.verts[k]);
            counts.push_back(p.vertexCount);
        }
        benchmark::DoNotOptimize(verts.data());
        benchmark::DoNotOptimize(indices.data());
        benchmark::DoNotOptimize(counts.data());
    }
}
BENCHMARK(CarveMeshInitAndCleanup_PlainCopy)->Unit(benchmark::kMicrosecond);

void CarveVertexWelding(benchmark::State& state)
{
    Tile& t = GetTile();
    const NavMeshDataHeader& h = *t.view.header;
    for (auto _ : state)
    {
        dynamic_array<Vector3f> verts(kMemTempAlloc);
        CarveVertexWelder welder;
        welder.Init(&verts, 0.5f / 64.0f);
        for (int32_t i = 0; i < h.vertCount; ++i)
            welder.FindOrAddVertex(t.view.verts[i] - t.centre);
        for (int32_t i = 0; i < h.vertCount; ++i)
            benchmark::DoNotOptimize(welder.FindOrAddVertex(t.view.verts[i] - t.centre));
    }
    state.counters["vertices"] = double(h.vertCount);
}
BENCHMARK(CarveVertexWelding)->Unit(benchmark::kMicrosecond);

void CarveEdgeList(benchmark::State& state)
{
    Tile& t = GetTile();
    CarveMesh mesh(0.5f / 64.0f);
    mesh.InitFromTile(t.view, t.centre);
    dynamic_array<CarveEdge> edges(kMemTempAlloc);
    for (auto _ : state)
        benchmark::DoNotOptimize(mesh.BuildEdgeList(edges));
    state.counters["edges"] = double(edges.size());
}
BENCHMARK(CarveEdgeList)->Unit(benchmark::kMicrosecond);
} // namespace
