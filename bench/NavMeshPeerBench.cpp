// The navigation queries and the run-time builder beside their peers, on
// the one tile of tools/navmesh-compare's scene (written by our tile writer
// for ours, by Detour for its own): path search (ours: InitPathSearch to
// GetPathSearchResult; Detour: findPath), corners over one corridor
// (FindPathCorners; findStraightPath) and surface raycasts (SurfaceRaycast;
// raycast), 256 seeded pairs each, and the salted-reference check both make
// (IsRefValid; isValidPolyRef) over the corridors. Then a full rebuild of the scene spread
// over 16 x 16 tiles through the job system (4 workers) against the same
// Recast calls run serially on the main thread. And the tile store: the
// scene's tile (ours and Detour's blob) placed at 8 x 8 grid coordinates,
// added then removed (AddTile then RemoveTile; addTile then removeTile), ours
// with the salted references, the placement test and the off-mesh link pass
// it makes, once more with 16 off-mesh links waiting over the tiles. Prints
// the three query ratios and the tile store's (ours over Detour's; goal at
// most 1.0), the reference checks' ratio and cost, and the rebuild speed-up
// (goal at least 2).

#include <DetourNavMesh.h>
#include <DetourNavMeshBuilder.h>
#include <DetourNavMeshQuery.h>
#include <Recast.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "bench/NavMeshPeerMeshes.h"
#include "bench/RatioReport.h"
#include "tools/navmesh-compare/NavMeshCompareScene.h"

using namespace orvex;

namespace
{
// Accepted pairs, not draws: the constructor of Scene keeps drawing until this many have been
// placed by both libraries, so each timed pass covers the same 256 queries on either side.
constexpr int kPairs = 256;
// Capacity of every path and visited array, passed along with each of them as the limit. Both
// sides get the same one, so neither gains from a shorter result.
constexpr int kMaxPath = 256;

// Both libraries over the scene's tile, with the pairs both can place.
struct Scene : NavMeshPeerMeshes
{
    // One query, with each library's own references for its two ends. The two corridors name the
    // same polygons in the same order, each in its library's references, so corners and reference
    // checks do equal work on both sides.
    struct Pair
    {
        Vector3f a, b;
        NavMeshPolyRef ourFrom, ourTo;
        dtPolyRef theirFrom, theirTo;
        std::vector<NavMeshPolyRef> ourCorridor;
        std::vector<dtPolyRef> theirCorridor;
    };
    std::vector<Pair> pairs;

    Scene()
    {
        // The seed is fixed, so runs of one build draw the same pairs and their timings can be
        // compared.
        std::mt19937 random(171);
        // The range stays within the tile width of 256 / 6, about 42.67, that PeerTileStore sets.
        std::uniform_real_distribution<float> coordinate(2.0f, 40.0f);
        NavQueryFilter filter;
        dtQueryFilter theirFilter;
        const float extents[3] = {0.5f, 2.0f, 0.5f};
        while (int(pairs.size()) < kPairs)
        {
            Pair p;
            p.a = Vector3f(coordinate(random), navmeshcompare::kPlaneTop, coordinate(random));
            p.b = Vector3f(coordinate(random), navmeshcompare::kPlaneTop, coordinate(random));
            Vector3f point;
            ourQuery->FindNearestPolygon(p.a, Vector3f(0.5f, 2.0f, 0.5f), filter, &p.ourFrom, &point);
            ourQuery->FindNearestPolygon(p.b, Vector3f(0.5f, 2.0f, 0.5f), filter, &p.ourTo, &point);
            float q[3];
            theirQuery->findNearestPoly(&p.a.x, extents, &theirFilter, &p.theirFrom, q);
            theirQuery->findNearestPoly(&p.b.x, extents, &theirFilter, &p.theirTo, q);
            // A zero reference means no polygon was found near that point. The pair is dropped if
            // even one of the four lookups misses, since a pair only one library can place would
            // make the ratio compare different work. The next turn draws four fresh coordinates.
            if (p.ourFrom == 0 || p.ourTo == 0 || p.theirFrom == 0 || p.theirTo == 0)
                continue;
            dtPolyRef path[kMaxPath];
            int count = 0;
            // Only Detour's path is stored, and our corridor is translated from it. A difference
            // between the two path searches therefore can't leak into the corner timings. If b
            // can't be reached, Detour returns the path to the closest polygon it found, and both
            // corridors end there.
            theirQuery->findPath(p.theirFrom, p.theirTo, &p.a.x, &p.b.x, &theirFilter, path, &count, kMaxPath);
            p.theirCorridor.assign(path, path + count);
            // One entry is added for each entry of the path, so both corridors have the same
            // length.
            for (int i = 0; i < count; ++i)
                p.ourCorridor.push_back(Ours(path[i]));
            pairs.push_back(p);
        }
    }
};

// The scene is built on the first call. The benchmarks call this before their timing loop, so the
// setup is never measured, and they all share the same meshes, query objects and pairs.
Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// One iteration runs all the pairs, so the reported time is for 256 searches, not one. The calls
// must keep their order, as each stage continues the search held in the shared query object.
void OurPathSearch(benchmark::State& state)
{
    Scene& s = GetScene();
    NavQueryFilter filter;
    NavMeshPolyRef path[kMaxPath];
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
        {
            s.ourQuery->InitPathSearch(p.ourFrom, p.ourTo, p.a, p.b, &filter);
            // There is a single update per search and no loop to resume it, so the limit has to
            // stay far above what a search on this tile needs.
            s.ourQuery->UpdatePathSearch(100000, nullptr);
            int length = 0, count = 0;
            s.ourQuery->FinalizePathSearch(&length);
            s.ourQuery->GetPathSearchResult(path, &count, kMaxPath);
            benchmark::DoNotOptimize(count);
        }
    // Polygons taken off the open list over the pairs, outside the timing.
    int64_t expanded = 0;
    for (const Scene::Pair& p : s.pairs)
    {
        int iterations = 0;
        s.ourQuery->InitPathSearch(p.ourFrom, p.ourTo, p.a, p.b, &filter);
        s.ourQuery->UpdatePathSearch(100000, &iterations);
        s.ourQuery->GetPathSearchResult(path, nullptr, kMaxPath);
        expanded += iterations;
    }
    // A plain total over the pairs, not divided by the iterations. Set beside the counter of
    // PeerPathSearch, it shows whether a time difference comes from expanding more polygons or
    // from a dearer step.
    state.counters["expanded"] = double(expanded);
}
BENCHMARK(OurPathSearch);

// The timed part uses the one-call findPath, which gives no count of its iterations. The count
// therefore comes from a second, untimed pass through Detour's sliced search.
void PeerPathSearch(benchmark::State& state)
{
    Scene& s = GetScene();
    dtQueryFilter filter;
    dtPolyRef path[kMaxPath];
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
        {
            int count = 0;
            s.theirQuery->findPath(p.theirFrom, p.theirTo, &p.a.x, &p.b.x, &filter, path, &count, kMaxPath);
            benchmark::DoNotOptimize(count);
        }
    int64_t expanded = 0;
    for (const Scene::Pair& p : s.pairs)
    {
        // The zero matters: when start and end are the same polygon, the sliced search is finished
        // at its start, and the update returns without writing the count.
        int iterations = 0;
        // Starting a sliced search resets the state of the one before, so the searches needn't be
        // finalised when only their count is wanted.
        s.theirQuery->initSlicedFindPath(p.theirFrom, p.theirTo, &p.a.x, &p.b.x, &filter);
        s.theirQuery->updateSlicedFindPath(100000, &iterations);
        expanded += iterations;
    }
    state.counters["expanded"] = double(expanded);
}
BENCHMARK(PeerPathSearch);

// Works on the stored corridors, so no path search is timed. The room for 64 corners is the same
// as in PeerCorners.
void OurCorners(benchmark::State& state)
{
    Scene& s = GetScene();
    Vector3f corners[64];
    uint8_t flags[64];
    NavMeshPolyRef refs[64];
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
        {
            int count = 0;
            s.ourQuery->FindPathCorners(p.a, p.b, p.ourCorridor.data(), int(p.ourCorridor.size()), corners, flags, refs,
                                        &count, 64);
            benchmark::DoNotOptimize(count);
        }
}
BENCHMARK(OurCorners);

void PeerCorners(benchmark::State& state)
{
    Scene& s = GetScene();
    // Detour writes corner i as three floats from corners[i * 3], so 64 corners take 192 floats.
    float corners[64 * 3];
    unsigned char flags[64];
    dtPolyRef refs[64];
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
        {
            int count = 0;
            s.theirQuery->findStraightPath(&p.a.x, &p.b.x, p.theirCorridor.data(), int(p.theirCorridor.size()), corners,
                                           flags, refs, &count, 64);
            benchmark::DoNotOptimize(count);
        }
}
BENCHMARK(PeerCorners);

// Both raycasts go from a towards b, starting in the polygon already found for a, so the
// nearest-polygon lookup isn't timed. Both also record the polygons they pass, which keeps that
// cost on either side.
void OurRaycast(benchmark::State& state)
{
    Scene& s = GetScene();
    NavQueryFilter filter;
    NavMeshPolyRef visited[kMaxPath];
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
        {
            NavMeshRaycastHit hit;
            int count = 0;
            s.ourQuery->SurfaceRaycast(p.ourFrom, p.a, p.b, filter, &hit, visited, &count, kMaxPath);
            benchmark::DoNotOptimize(hit.t);
        }
}
BENCHMARK(OurRaycast);

void PeerRaycast(benchmark::State& state)
{
    Scene& s = GetScene();
    dtQueryFilter filter;
    dtPolyRef visited[kMaxPath];
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
        {
            // Detour sets t to the fraction of the way at which a wall was hit, or to FLT_MAX when
            // the ray reaches b.
            float t = 0.0f, normal[3];
            int count = 0;
            s.theirQuery->raycast(p.theirFrom, &p.a.x, &p.b.x, &filter, &t, normal, visited, &count, kMaxPath);
            benchmark::DoNotOptimize(t);
        }
}
BENCHMARK(PeerRaycast);

// The salted-reference check every query entry makes, over every corridor
// polygon: ours (IsRefValid, with the off-mesh link branch) beside Detour's.
void OurReferenceChecks(benchmark::State& state)
{
    Scene& s = GetScene();
    // One iteration makes as many checks as the corridors have entries in total.
    // ReferenceCheckNanoseconds divides by that same sum, so the two loops must change together.
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
            for (NavMeshPolyRef ref : p.ourCorridor)
                benchmark::DoNotOptimize(s.ours.IsRefValid(ref));
}
BENCHMARK(OurReferenceChecks);

void PeerReferenceChecks(benchmark::State& state)
{
    Scene& s = GetScene();
    for (auto _ : state)
        for (const Scene::Pair& p : s.pairs)
            for (dtPolyRef ref : p.theirCorridor)
                benchmark::DoNotOptimize(s.theirs->isValidPolyRef(ref));
}
BENCHMARK(PeerReferenceChecks);

// The scene's tile at 8 x 8 grid coordinates for both stores: copies of the
// blobs with the header's x and y changed.
constexpr int kStoreSide = 8;
struct TileStoreScene
{
    // Each grid place has its own buffer. Detour's store works in the memory it is given instead
    // of a copy, so tiles can't share one. Words instead of bytes give the headers the alignment
    // the casts below need.
    std::vector<std::vector<uint32_t>> ours;
    std::vector<std::vector<uint32_t>> theirs;
    int theirPolys = 0;

    TileStoreScene()
    {
        NavMeshBuildSettings settings;
        navmeshcompare::PeerTile peer;
        dynamic_array<uint8_t> blob(kMemTempAlloc);
        navmeshcompare::BuildSceneTile(settings, blob, &navmeshcompare::WritePeerTile, &peer);
        for (int i = 0; i < kStoreSide * kStoreSide; ++i)
        {
            // Rounds up to whole words: 10 bytes give (10 + 3) / 4 = 3 words. The exact byte count
            // is kept apart in blobSize, and for Detour in peerSize.
            std::vector<uint32_t> mine((blob.size() + 3) / 4);
            std::memcpy(mine.data(), blob.data(), blob.size());
            // Rows of eight: i = 10 gives x = 2 and y = 1. Every copy gets its own place, which
            // Detour requires, as it refuses a tile whose place is taken.
            reinterpret_cast<NavMeshDataHeader*>(mine.data())->x = i % kStoreSide;
            reinterpret_cast<NavMeshDataHeader*>(mine.data())->y = i / kStoreSide;
            ours.push_back(mine);
            std::vector<uint32_t> other((size_t(peer.size) + 3) / 4);
            std::memcpy(other.data(), peer.data, size_t(peer.size));
            reinterpret_cast<dtMeshHeader*>(other.data())->x = i % kStoreSide;
            reinterpret_cast<dtMeshHeader*>(other.data())->y = i / kStoreSide;
            theirPolys = reinterpret_cast<dtMeshHeader*>(other.data())->polyCount;
            theirs.push_back(other);
        }
        // The peer blob comes from Detour's allocator and belongs to this constructor. It may go
        // only now, after the loop has taken its last copy.
        dtFree(peer.data);
        blobSize = int32_t(blob.size());
        peerSize = peer.size;
    }
    // These initialisers run before the constructor's body although they stand below it, so the
    // sizes assigned there are kept.
    int32_t blobSize = 0;
    int peerSize = 0;
};

TileStoreScene& GetTileStoreScene()
{
    static TileStoreScene scene;
    return scene;
}

void OurTileStore(benchmark::State& state, int links)
{
    TileStoreScene& s = GetTileStoreScene();
    NavMesh navMesh;
    NavMeshBuildSettings settings;
    const int32_t surface = navMesh.AddSurface(kStoreSide * kStoreSide, settings, Vector3f(0, 0, 0),
                                               Quaternionf::Identity());
    // The links are added once, before any tile and outside the timing, and stay for the whole
    // run, so every pass of AddTile meets them. With 16 links x runs from 2 to 17, each going from
    // z = 2 to z = 6.
    for (int i = 0; i < links; ++i)
    {
        OffMeshLinkParams params;
        params.startPoint = Vector3f(2.0f + float(i), navmeshcompare::kPlaneTop, 2.0f);
        params.endPoint = Vector3f(2.0f + float(i), navmeshcompare::kPlaneTop, 6.0f);
        navMesh.AddOffMeshLink(params, settings.agentRadius, settings.agentClimb);
    }
    std::vector<NavMeshPolyRef> refs(s.ours.size());
    for (auto _ : state)
    {
        // All 64 tiles go in before any comes out, so later ones are added to a filled grid. The
        // removal then frees every place for the next iteration. The references are written anew
        // in each pass, and removal must use those of the same pass.
        for (size_t i = 0; i < s.ours.size(); ++i)
            navMesh.AddTile(reinterpret_cast<uint8_t*>(s.ours[i].data()), s.blobSize, 0, surface, &refs[i]);
        for (size_t i = 0; i < s.ours.size(); ++i)
            navMesh.RemoveTile(refs[i], surface, nullptr, nullptr);
    }
    state.counters["tiles"] = double(s.ours.size());
}
// BENCHMARK takes a function with only the state as parameter, which picks this overload and gives
// the run without links.
void OurTileStore(benchmark::State& state)
{
    OurTileStore(state, 0);
}
void OurTileStoreWithLinks(benchmark::State& state)
{
    OurTileStore(state, 16);
}
BENCHMARK(OurTileStore);
BENCHMARK(OurTileStoreWithLinks);

void PeerTileStore(benchmark::State& state)
{
    TileStoreScene& s = GetTileStoreScene();
    dtNavMeshParams params;
    std::memset(&params, 0, sizeof(params));
    params.tileWidth = params.tileHeight = 256.0f / 6.0f;
    // Exactly the number of tiles in the grid, so each pass fills the store and must empty it
    // again before the next.
    params.maxTiles = kStoreSide * kStoreSide;
    int polys = 1;
    // Rounds up to a power of two, as Detour keeps the polygon index in a whole number of bits of
    // its reference: 100 polygons give 128.
    while (polys < s.theirPolys)
        polys *= 2;
    params.maxPolys = polys;
    dtNavMesh* navMesh = dtAllocNavMesh();
    navMesh->init(&params);
    std::vector<dtTileRef> refs(s.theirs.size());
    for (auto _ : state)
    {
        // The flags are zero, so Detour doesn't take ownership: the blobs stay with the static
        // scene, which outlives this mesh, and can be added again in the next iteration.
        for (size_t i = 0; i < s.theirs.size(); ++i)
            navMesh->addTile(reinterpret_cast<unsigned char*>(s.theirs[i].data()), s.peerSize, 0, 0, &refs[i]);
        for (size_t i = 0; i < s.theirs.size(); ++i)
            navMesh->removeTile(refs[i], nullptr, nullptr);
    }
    dtFreeNavMesh(navMesh);
    state.counters["tiles"] = double(s.theirs.size());
}
BENCHMARK(PeerTileStore);

// A full rebuild of the 16 x 16-tile scene into fresh data records.
void Rebuild(benchmark::State& state, bool jobs)
{
    // The workers are started before the timing loop and stopped after it, so thread start-up
    // isn't part of the speed-up.
    if (jobs)
        CreateJobSystem("NavMesh Bench", "Worker Thread", 4);
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    AABB bounds;
    navmeshcompare::TiledSceneSources(16, sources, bounds);
    NavMeshBuildSettings effective;
    NavMeshBuildSettings::ValidationReport(effective, nullptr, NavMeshBuildSettings(), bounds);
    int64_t tiles = 0;
    for (auto _ : state)
    {
        // A new record for each iteration keeps tiles of the last build from being reused. Making
        // and destroying it falls within the timing, for both variants alike.
        NavMeshBuildRecord record;
        RuntimeNavMeshBuilder::PrepareSources(record.sources, sources.data(), int32_t(sources.size()),
                                              Vector3f(0, 0, 0), Quaternionf::Identity(), bounds);
        RuntimeNavMeshBuilder::BuildTiles(record, effective, bounds);
        // Needed before the tiles are counted and before the record goes out of scope, as jobs may
        // still be working on it. It also means no build is pending when the job system is shut
        // down.
        SyncFence(record.buildFence);
        tiles = int64_t(record.tiles.size());
    }
    state.counters["tiles"] = double(tiles);
    if (jobs)
        ShutdownJobSystem();
}
void RebuildOnJobs(benchmark::State& state)
{
    Rebuild(state, true);
}
void RebuildSerially(benchmark::State& state)
{
    Rebuild(state, false);
}
// Wall-clock time is used because the main thread's CPU time would leave out the workers. The
// fixed count and UseRealTime both become part of the reported name, which main looks up as
// "RebuildOnJobs/iterations:2/real_time", so a change here needs one there.
BENCHMARK(RebuildOnJobs)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(RebuildSerially)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Nanoseconds per check of ours: the benchmark's time over its count.
double ReferenceCheckNanoseconds(benchratio::Times& times)
{
    size_t checks = 0;
    for (const Scene::Pair& p : GetScene().pairs)
        checks += p.ourCorridor.size();
    // The time is for one iteration, which is all the checks: 5000 ns over 1000 checks give 5.0.
    // Empty corridors give 0 instead of a division by zero.
    return checks > 0 ? times["OurReferenceChecks"] / double(checks) : 0.0;
}
} // namespace

// The benchmarks run first, then the callback prints ratios from their times, looked up by
// benchmark name. Renaming a benchmark therefore means changing its string here.
int main(int argc, char** argv)
{
    return benchratio::RunWithRatios(
        argc, argv,
        [](benchratio::Times& times)
        {
            auto ratio = [&times](const char* a, const char* b) { return benchratio::Ratio(times, a, b); };
            std::printf(
                "path search ours/Detour %.2f, corners ours/Detour %.2f, raycast ours/Detour %.2f (goal <= 1.0)\n",
                ratio("OurPathSearch", "PeerPathSearch"), ratio("OurCorners", "PeerCorners"),
                ratio("OurRaycast", "PeerRaycast"));
            std::printf(
                "tile store add and remove ours/Detour %.2f, with 16 off-mesh links waiting %.2f (goal <= 1.0)\n",
                ratio("OurTileStore", "PeerTileStore"), ratio("OurTileStoreWithLinks", "PeerTileStore"));
            std::printf("salted-reference checks ours/Detour %.2f (%.1f ns per check of ours)\n",
                        ratio("OurReferenceChecks", "PeerReferenceChecks"), ReferenceCheckNanoseconds(times));
            // The slower variant comes first here, unlike in the ratios above, so higher is
            // better: 300 ms serially against 100 ms on jobs prints 3.00.
            std::printf("16 x 16-tile rebuild: serial/jobs %.2f on 4 workers (goal >= 2)\n",
                        ratio("RebuildSerially/iterations:2/real_time", "RebuildOnJobs/iterations:2/real_time"));
        });
}
