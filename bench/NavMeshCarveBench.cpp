// A carve job's mesh work over one 64 x 64-quad fixture tile (sloped, with
// a detail vertex per quad, every polygon marked as cut):
// CarveMesh::InitFromTile plus the five clean-up stages (heights from the
// source detail view, thin polygons, repeated vertices, compaction,
// neighbours) beside the floor, a plain copy of the same vertices and
// polygons into flat arrays (goal at most 4 x the floor); and the two parts
// the clean-up is built on timed on their own: welding every vertex into a
// fresh welder (added, then found again) and the edge list.
//
// Then the whole turnaround of carving: 1, 10 and 100 box obstacles
// (1 x 2 x 1 m, seeded over the walkable plane) over tools/navmesh-compare's
// scene spread over 4 x 4 tiles, from the obstacles turning on to walkable
// carved tiles in the navmesh (the manager's obstacle pass, then
// NavMeshCarving::PrepareCarveJobs, ScheduleCarveJobs and
// ApplyCarveResults) on 1 and on 4 workers, beside Detour's tile cache built
// over the same area and settings (addBoxObstacle, then update until it
// reports up to date; one thread, as it runs). The tile cache's layers hold
// 8-bit sizes, so its tiles are half ours a side (8 x 8 of them). Counters:
// the tiles carved and the tiles replaced by a carved blob (ours), the
// cache's update calls (each builds at most one tile). Taking the obstacles away
// again is left out of both timings. Ours does more per tile than the tile
// cache: it re-samples the detail mesh of every changed polygon and restores
// vertex heights from the source detail, where the tile cache rebuilds the
// tile from its compressed layers without a detail mesh. Prints the ratios
// of ours over the tile cache (goal at most 1.0 on 4 workers).

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourTileCache.h>
#include <DetourTileCacheBuilder.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "Runtime/AI/Builder/NavMeshBuildSources.h"
#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMeshCarving.h"
#include "Runtime/AI/NavMeshData.h"
#include "Runtime/AI/NavMeshManager.h"
#include "Runtime/AI/NavMeshObstacle.h"
#include "Runtime/Core/Memory/CoreStartup.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/ObjectModelStartup.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/PlayerLoop/ComponentCreation.h"
#include "bench/RatioReport.h"
#include "tests/Support/NavMeshTileFixture.h"
#include "tools/navmesh-compare/NavMeshCompareScene.h"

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

// The turnaround scene: the comparison scene over 4 x 4 tiles, built once
// into our navigation data (loaded into the manager) and into a tile cache.
constexpr int kTiles = 4;
constexpr int kMaxObstacles = 100;
constexpr int kPeerSplit = 2;
const Vector3f kObstacleHalf(0.5f, 1.0f, 0.5f);

struct PassThroughCompressor : dtTileCacheCompressor
{
    int maxCompressedSize(const int bufferSize) override { return bufferSize; }
    dtStatus compress(const unsigned char* buffer, const int bufferSize, unsigned char* compressed, const int,
                      int* compressedSize) override
    {
        std::memcpy(compressed, buffer, size_t(bufferSize));
        *compressedSize = bufferSize;
        return DT_SUCCESS;
    }
    dtStatus decompress(const unsigned char* compressed, const int compressedSize, unsigned char* buffer,
                        const int maxBufferSize, int* bufferSize) override
    {
        if (compressedSize > maxBufferSize)
            return DT_FAILURE;
        std::memcpy(buffer, compressed, size_t(compressedSize));
        *bufferSize = compressedSize;
        return DT_SUCCESS;
    }
};

struct WalkableFlags : dtTileCacheMeshProcess
{
    void process(dtNavMeshCreateParams* params, unsigned char* areas, unsigned short* flags) override
    {
        for (int i = 0; i < params->polyCount; ++i)
        {
            areas[i] = 0;
            flags[i] = 1;
        }
    }
};

struct TurnaroundScene
{
    std::vector<Vector3f> positions;
    std::vector<NavMeshObstacle*> obstacles;
    int ourTiles = 0;
    dtTileCacheAlloc allocator;
    PassThroughCompressor compressor;
    WalkableFlags process;
    dtTileCache* tileCache = nullptr;
    dtNavMesh* theirs = nullptr;
    int theirLayers = 0;
    int theirTiles = 0;
    int64_t theirUpdates = 0;

    TurnaroundScene()
    {
        InitializeCore();
        InitializeObjectModel();
        NavMeshManager* manager = GetNavMeshManager() != nullptr ? GetNavMeshManager() : CreateNavMeshManager();
        dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
        AABB bounds;
        navmeshcompare::TiledSceneSources(kTiles, sources, bounds);
        NavMeshBuildSettings settings;
        NavMeshBuildSettings::ValidationReport(settings, nullptr, NavMeshBuildSettings(), bounds);

        NavMeshData* data = static_cast<NavMeshData*>(
            Object::Produce(&NavMeshData::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        RuntimeNavMeshBuilder::UpdateNavMeshData(*data, settings, sources.data(), int32_t(sources.size()), bounds,
                                                 nullptr);
        for (const NavMeshTileData& tile : data->GetNavMeshTiles())
            ourTiles += tile.m_MeshData.empty() ? 0 : 1;
        manager->AddNavMeshData(data);

        BuildTileCache(settings, sources, bounds);

        std::mt19937 random(213);
        const float tile = 256.0f / 6.0f;
        std::uniform_int_distribution<int> pick(0, kTiles - 1);
        std::uniform_real_distribution<float> coordinate(3.0f, 39.0f);
        const char* classes[] = {"Transform", "NavMeshObstacle", nullptr};
        for (int i = 0; i < kMaxObstacles; ++i)
        {
            const Vector3f p(float(pick(random)) * tile + coordinate(random), navmeshcompare::kPlaneTop + 0.5f,
                             float(pick(random)) * tile + coordinate(random));
            positions.push_back(p);
            GameObject* gameObject = CreateGameObject(CoreString("Obstacle"), classes);
            static_cast<Transform*>(gameObject->QueryTransform())->SetPosition(p);
            NavMeshObstacle* obstacle =
                static_cast<NavMeshObstacle*>(gameObject->QueryComponentByType(NavMeshObstacle::GetTypeStatic()));
            obstacle->SetShape(NavMeshObstacle::kShapeBox);
            obstacle->SetExtents(kObstacleHalf);
            obstacle->SetCarveOnlyStationary(false);
            obstacle->SetCarving(true);
            obstacle->SetEnabled(false);
            obstacles.push_back(obstacle);
        }
    }

    void BuildTileCache(const NavMeshBuildSettings& settings, const dynamic_array<NavMeshBuildSource>& sources,
                        const AABB& bounds)
    {
        PreparedSourceList prepared;
        RuntimeNavMeshBuilder::PrepareSources(prepared, sources.data(), int32_t(sources.size()), Vector3f(0, 0, 0),
                                              Quaternionf::Identity(), bounds);
        RuntimeNavMeshBuilder::TransformSourcesToDataSpace(Quaternionf::Identity(), Vector3f(0, 0, 0),
                                                           prepared.sources);
        // The tile cache's layers hold 8-bit sizes (at most 255 cells a side,
        // border included), so it takes each of our tiles as 2 x 2 tiles of
        // half the size; every other setting is ours.
        NavMeshBuildSettings peerSettings = settings;
        peerSettings.tileSize = settings.tileSize / kPeerSplit;
        const NavMeshVoxelConfig config =
            RuntimeNavMeshBuilder::BuildConfig(peerSettings, bounds.GetMin(), bounds.GetMax());

        dtTileCacheParams params;
        std::memset(&params, 0, sizeof(params));
        std::memcpy(params.orig, &config.bmin.x, sizeof(params.orig));
        params.cs = config.cellSize;
        params.ch = config.cellHeight;
        params.width = config.tileSize;
        params.height = config.tileSize;
        params.walkableHeight = settings.agentHeight;
        params.walkableRadius = settings.agentRadius;
        params.walkableClimb = settings.agentClimb;
        params.maxSimplificationError = config.maxSimplificationError;
        params.maxTiles = kTiles * kTiles * kPeerSplit * kPeerSplit * 8;
        params.maxObstacles = kMaxObstacles * 2;
        tileCache = dtAllocTileCache();
        tileCache->init(&params, &allocator, &compressor, &process);

        dtNavMeshParams meshParams;
        std::memset(&meshParams, 0, sizeof(meshParams));
        std::memcpy(meshParams.orig, &config.bmin.x, sizeof(meshParams.orig));
        meshParams.tileWidth = meshParams.tileHeight = float(config.tileSize) * config.cellSize;
        meshParams.maxTiles = params.maxTiles;
        meshParams.maxPolys = 1 << 14;
        theirs = dtAllocNavMesh();
        theirs->init(&meshParams);

        rcContext context(false);
        SourceTriangles tris;
        for (int tz = 0; tz < kTiles * kPeerSplit; ++tz)
            for (int tx = 0; tx < kTiles * kPeerSplit; ++tx)
            {
                NavMeshVoxelConfig c;
                if (!RuntimeNavMeshBuilder::TileConfig(config, tx, tz, c))
                    continue;
                rcHeightfield* heightfield = rcAllocHeightfield();
                rcCreateHeightfield(&context, *heightfield, c.width, c.height, &c.bmin.x, &c.bmax.x, c.cellSize,
                                    c.cellHeight);
                for (const PreparedSource& source : prepared.sources)
                {
                    if (!RuntimeNavMeshBuilder::GetSourceTriangles(source, c.walkableSlopeAngle, tris))
                        continue;
                    const int count = int(tris.indices.size() / 3);
                    std::vector<unsigned char> codes(size_t(count), 0);
                    // Walkable sides as walkable; blocking boxes become
                    // spans that are cleared below.
                    for (int t = 0; t < count; ++t)
                        codes[size_t(t)] = tris.areas[uint32_t(t)] == kNavMeshBlockingTriangleArea ? RC_WALKABLE_AREA
                                           : tris.areas[uint32_t(t)] >= kNavMeshWalkableAreaBase      ? 1
                                                                                                       : 0;
                    if (count > 0)
                        rcRasterizeTriangles(&context, &tris.vertices[0].x, int(tris.vertices.size()),
                                             tris.indices.data(), codes.data(), count, *heightfield, c.walkableClimb);
                }
                for (int i = 0; i < heightfield->width * heightfield->height; ++i)
                    for (rcSpan* span = heightfield->spans[i]; span != nullptr; span = span->next)
                        if (span->area == RC_WALKABLE_AREA)
                            span->area = RC_NULL_AREA;
                rcFilterLowHangingWalkableObstacles(&context, c.walkableClimb, *heightfield);
                rcFilterLedgeSpans(&context, c.walkableHeight, c.walkableClimb, *heightfield);
                rcFilterWalkableLowHeightSpans(&context, c.walkableHeight, *heightfield);
                rcCompactHeightfield* compact = rcAllocCompactHeightfield();
                rcBuildCompactHeightfield(&context, c.walkableHeight, c.walkableClimb, *heightfield, *compact);
                rcErodeWalkableArea(&context, c.walkableRadius, *compact);
                rcHeightfieldLayerSet* layers = rcAllocHeightfieldLayerSet();
                rcBuildHeightfieldLayers(&context, *compact, c.borderSize, c.walkableHeight, *layers);
                for (int i = 0; i < layers->nlayers; ++i)
                {
                    const rcHeightfieldLayer& layer = layers->layers[i];
                    dtTileCacheLayerHeader header;
                    header.magic = DT_TILECACHE_MAGIC;
                    header.version = DT_TILECACHE_VERSION;
                    header.tx = tx;
                    header.ty = tz;
                    header.tlayer = i;
                    std::memcpy(header.bmin, layer.bmin, sizeof(header.bmin));
                    std::memcpy(header.bmax, layer.bmax, sizeof(header.bmax));
                    header.width = (unsigned char)layer.width;
                    header.height = (unsigned char)layer.height;
                    header.minx = (unsigned char)layer.minx;
                    header.maxx = (unsigned char)layer.maxx;
                    header.miny = (unsigned char)layer.miny;
                    header.maxy = (unsigned char)layer.maxy;
                    header.hmin = (unsigned short)layer.hmin;
                    header.hmax = (unsigned short)layer.hmax;
                    unsigned char* blob = nullptr;
                    int size = 0;
                    if (dtStatusSucceed(dtBuildTileCacheLayer(&compressor, &header, layer.heights, layer.areas,
                                                              layer.cons, &blob, &size)) &&
                        dtStatusSucceed(tileCache->addTile(blob, size, DT_COMPRESSEDTILE_FREE_DATA, nullptr)))
                        ++theirLayers;
                }
                rcFreeHeightfieldLayerSet(layers);
                rcFreeCompactHeightfield(compact);
                rcFreeHeightField(heightfield);
                tileCache->buildNavMeshTilesAt(tx, tz, theirs);
            }
        const dtNavMesh& built = *theirs;
        for (int i = 0; i < built.getMaxTiles(); ++i)
            theirTiles += built.getTile(i)->header != nullptr ? 1 : 0;
    }

    // Our obstacles on or off, then the obstacle pass and one carve batch
    // applied.
    void OurTurnaround(int count, bool enabled)
    {
        for (int i = 0; i < count; ++i)
            obstacles[size_t(i)]->SetEnabled(enabled);
        NavMeshManager& manager = *GetNavMeshManager();
        NavMeshCarving& carving = *manager.GetCarving();
        manager.UpdateObstacles();
        carving.PrepareCarveJobs();
        carving.ScheduleCarveJobs();
        carving.ApplyCarveResults();
    }

    // Adds (or removes) the tile cache's obstacles, feeding its request
    // queue as it takes them, and updates until it is up to date.
    void TheirTurnaround(int count, std::vector<dtObstacleRef>& refs, bool add)
    {
        int next = 0;
        bool upToDate = false;
        while (next < count || !upToDate)
        {
            while (next < count)
            {
                const Vector3f& p = positions[size_t(next)];
                const float bmin[3] = {p.x - kObstacleHalf.x, p.y - kObstacleHalf.y, p.z - kObstacleHalf.z};
                const float bmax[3] = {p.x + kObstacleHalf.x, p.y + kObstacleHalf.y, p.z + kObstacleHalf.z};
                const dtStatus status = add ? tileCache->addBoxObstacle(bmin, bmax, &refs[size_t(next)])
                                            : tileCache->removeObstacle(refs[size_t(next)]);
                if (dtStatusFailed(status))
                    break;
                ++next;
            }
            tileCache->update(0.0f, theirs, &upToDate);
            ++theirUpdates;
        }
    }
};

TurnaroundScene& GetTurnaround()
{
    static TurnaroundScene* scene = new TurnaroundScene();
    return *scene;
}

void CarveTurnaround(benchmark::State& state, int workers)
{
    TurnaroundScene& s = GetTurnaround();
    CreateJobSystem("Carve Bench", "Worker Thread", workers);
    const int count = int(state.range(0));
    int64_t jobs = 0;
    for (auto _ : state)
    {
        s.OurTurnaround(count, true);
        state.PauseTiming();
        s.OurTurnaround(count, false);
        state.ResumeTiming();
    }
    // The tiles one turnaround carves, counted once outside the timing.
    for (int i = 0; i < count; ++i)
        s.obstacles[size_t(i)]->SetEnabled(true);
    GetNavMeshManager()->UpdateObstacles();
    GetNavMeshManager()->GetCarving()->PrepareCarveJobs();
    NavMeshCarving& carving = *GetNavMeshManager()->GetCarving();
    jobs = int64_t(carving.GetJobs().size());
    carving.ScheduleCarveJobs();
    carving.ApplyCarveResults();
    // Carved tiles are the navmesh's own blobs (tile flag 1).
    int64_t cut = 0;
    const orvex::NavMesh& navMesh = *GetNavMeshManager()->GetNavMesh();
    for (int i = 0; i < navMesh.GetTileCapacity(); ++i)
        cut += navMesh.GetTile(i)->header != nullptr && (navMesh.GetTile(i)->tileFlags & 1) != 0 ? 1 : 0;
    s.OurTurnaround(count, false);
    ShutdownJobSystem();
    state.counters["tiles"] = double(s.ourTiles);
    state.counters["carved"] = double(jobs);
    state.counters["cut"] = double(cut);
}
void CarveTurnaroundOneWorker(benchmark::State& state)
{
    CarveTurnaround(state, 1);
}
void CarveTurnaroundFourWorkers(benchmark::State& state)
{
    CarveTurnaround(state, 4);
}
BENCHMARK(CarveTurnaroundOneWorker)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(CarveTurnaroundFourWorkers)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The peer: Detour's tile cache on the same tiles.
void CarveTurnaroundPeer(benchmark::State& state)
{
    TurnaroundScene& s = GetTurnaround();
    const int count = int(state.range(0));
    std::vector<dtObstacleRef> refs(size_t(count), 0);
    for (auto _ : state)
    {
        s.TheirTurnaround(count, refs, true);
        state.PauseTiming();
        s.TheirTurnaround(count, refs, false);
        state.ResumeTiming();
    }
    state.counters["layers"] = double(s.theirLayers);
    state.counters["tiles"] = double(s.theirTiles);
    s.theirUpdates = 0;
    s.TheirTurnaround(count, refs, true);
    state.counters["updates"] = double(s.theirUpdates);
    s.TheirTurnaround(count, refs, false);
}
BENCHMARK(CarveTurnaroundPeer)->Arg(1)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace

int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(
        argc, argv,
        [](benchratio::Times& times)
        {
            for (const char* n : {"1", "10", "100"})
            {
                const std::string one = std::string("CarveTurnaroundOneWorker/") + n + "/real_time";
                const std::string four = std::string("CarveTurnaroundFourWorkers/") + n + "/real_time";
                const std::string peer = std::string("CarveTurnaroundPeer/") + n + "/real_time";
                std::printf("%s obstacles: ours/tile cache %.2f on 1 worker, %.2f on 4 workers (goal <= 1.0)\n", n,
                            benchratio::Ratio(times, one.c_str(), peer.c_str()),
                            benchratio::Ratio(times, four.c_str(), peer.c_str()));
            }
        });
}
