// Navigation queries on the fixture generator's 64 x 64-quad tile: path
// searches per second between random points (the figure to set beside
// another library on the same mesh), and nearest-polygon queries through
// the BV tree beside a plain loop that tests every polygon of the tile (the
// floor; the tree should take at most 0.2 of its time). The script path:
// the navigation manager's CalculatePath into a path object and its corners
// (what the script call runs below the managed boundary: the two nearest
// polygons, the search, the copy and the corners) between the same points
// as the native search alone, which is its floor (target: at most 1.2x).

#include <benchmark/benchmark.h>

#include <cfloat>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace
{
using namespace orvex;

struct Scene
{
    std::vector<uint32_t> blob;
    NavMesh navMesh;
    NavMeshPolyRef base = 0;
    std::vector<Vector3f> points;

    Scene()
    {
        NavMeshTileFixture fixture;
        fixture.quadsX = fixture.quadsZ = 64;
        fixture.height = [](int i, int k) { return 0.05f * float((i * 7 + k * 3) % 5); };
        fixture.hole = [](int i, int k) { return (i % 8 == 3 && k % 16 < 12) || (k % 8 == 5 && i % 16 > 4); };
        blob = fixture.Build();
        SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
        surface->settings.cellSize = 1.0f;
        surface->settings.tileSize = 64;
        navMesh.AddTile(reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4), 0, 1, &base);
        std::mt19937 random(3);
        std::uniform_real_distribution<float> coordinate(0.0f, 64.0f);
        while (points.size() < 256)
            points.push_back(Vector3f(coordinate(random), 0.1f, coordinate(random)));
    }
};

Scene& GetScene()
{
    static Scene s_Scene;
    return s_Scene;
}

void PathSearches(benchmark::State& state)
{
    Scene& scene = GetScene();
    NavMeshQuery query(&scene.navMesh, 4096);
    NavQueryFilter filter;
    const Vector3f extents(0.5f, 1.0f, 0.5f);
    std::vector<NavMeshPolyRef> refs;
    for (const Vector3f& p : scene.points)
    {
        NavMeshPolyRef ref = 0;
        query.FindNearestPolygon(p, extents, filter, &ref, nullptr);
        refs.push_back(ref);
    }
    NavMeshPolyRef path[512];
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t a = i % refs.size(), b = (i * 7 + 1) % refs.size();
        ++i;
        query.InitPathSearch(refs[a], refs[b], scene.points[a], scene.points[b], &filter);
        query.UpdatePathSearch(65535, nullptr);
        int length = 0, count = 0;
        query.FinalizePathSearch(&length);
        query.GetPathSearchResult(path, &count, 512);
        benchmark::DoNotOptimize(count);
    }
    state.counters["paths_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(PathSearches);

void NearestPolygonThroughTree(benchmark::State& state)
{
    Scene& scene = GetScene();
    NavMeshQuery query(&scene.navMesh, 0);
    NavQueryFilter filter;
    size_t i = 0;
    for (auto _ : state)
    {
        NavMeshPolyRef ref = 0;
        Vector3f point;
        query.FindNearestPolygon(scene.points[i++ % scene.points.size()], Vector3f(1.0f, 1.0f, 1.0f), filter, &ref,
                                 &point);
        benchmark::DoNotOptimize(ref);
    }
    state.counters["queries_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(NearestPolygonThroughTree);

// Every polygon of the tile: its outline point nearest to the point in the
// horizontal plane and the 3D distance to it.
void NearestPolygonPlainLoop(benchmark::State& state)
{
    Scene& scene = GetScene();
    const NavMeshTile* tile = scene.navMesh.GetTileByRef(scene.base);
    size_t i = 0;
    for (auto _ : state)
    {
        const Vector3f& p = scene.points[i++ % scene.points.size()];
        float best = FLT_MAX;
        int bestPoly = -1;
        for (int k = 0; k < tile->header->polyCount; ++k)
        {
            const NavMeshPoly& poly = tile->polys[k];
            for (int e = 0; e < poly.vertexCount; ++e)
            {
                float t;
                const Vector3f& a = tile->verts[poly.verts[e]];
                const Vector3f& b = tile->verts[poly.verts[(e + 1) % poly.vertexCount]];
                PointSegmentDistSqr2D(p, a, b, t);
                const float d = SqrMagnitude(Lerp3(a, b, t) - p);
                if (d < best)
                {
                    best = d;
                    bestPoly = k;
                }
            }
        }
        benchmark::DoNotOptimize(bestPoly);
    }
    state.counters["queries_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(NearestPolygonPlainLoop);

// The scene's tile as navigation data added to a manager of its own.
NavMeshManager& GetManager()
{
    static NavMeshManager* s_Manager = []
    {
        InitializeCore();
        Scene& scene = GetScene();
        NavMeshData* data = new NavMeshData(kMemBaseObject, kObjectCreateCallerRegisters);
        NavMeshBuildSettings settings;
        settings.cellSize = 1.0f;
        settings.tileSize = 64;
        data->SetNavMeshBuildSettings(settings);
        NavMeshTileData tile;
        tile.m_MeshData.resize_uninitialized(uint32_t(scene.blob.size() * 4));
        std::memcpy(tile.m_MeshData.data(), scene.blob.data(), scene.blob.size() * 4);
        data->GetNavMeshTiles().push_back(tile);
        NavMeshManager* manager = new NavMeshManager;
        manager->AddNavMeshData(data);
        return manager;
    }();
    return *s_Manager;
}

void ScriptPathCalculatePath(benchmark::State& state)
{
    Scene& scene = GetScene();
    NavMeshManager& manager = GetManager();
    NavQueryFilter filter;
    NavMeshPath path;
    Vector3f corners[512];
    size_t i = 0;
    for (auto _ : state)
    {
        const size_t a = i % scene.points.size(), b = (i * 7 + 1) % scene.points.size();
        ++i;
        manager.CalculatePath(path, scene.points[a], scene.points[b], filter);
        benchmark::DoNotOptimize(path.CalculateCorners(corners, 512));
    }
    state.counters["paths_per_second"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(ScriptPathCalculatePath);
} // namespace
