// Navigation tile blobs handed to the tile set. The bytes are one blob; it is
// added to a fresh surface, and again one tile further along x so the two
// link across their border. When a tile is taken, a nearest-polygon query,
// a path search between two of its polygons with its corners, a raycast, a
// nearest-wall search and the local searches run on it, then both tiles are
// removed. Properties: AddTile answers, a taken tile's references are valid
// and every reference a query hands back is valid or 0, and after removal no
// reference into the tiles is valid.

#include <cstring>
#include <vector>

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "fuzz/FuzzSupport.h"
#include "fuzz/SeedSupport.h"
#include "tests/Support/NavMeshTileFixture.h"

FUZZ_INITIALIZER(FuzzInitialize())

namespace
{
using namespace orvex;

void RunQueries(NavMesh& navMesh, const NavMeshTile* tile, NavMeshPolyRef base)
{
    const int polyCount = tile->header->polyCount;
    if (polyCount == 0)
        return;
    const NavMeshPolyRef first = base;
    const NavMeshPolyRef last = base | NavMeshPolyRef(polyCount - 1);
    FUZZ_CHECK(navMesh.IsRefValid(first) && navMesh.IsRefValid(last));
    NavMeshQuery query(&navMesh, 128);
    NavQueryFilter filter;
    Vector3f verts[kNavMeshVertsPerPoly];
    navMesh.GetPolyGeometry(first, verts, nullptr, 0);
    const Vector3f a = NavMeshTile::LocalToWorld(tile, verts[0]);
    navMesh.GetPolyGeometry(last, verts, nullptr, 0);
    const Vector3f b = NavMeshTile::LocalToWorld(tile, verts[0]);

    NavMeshPolyRef nearest = 0;
    Vector3f point;
    query.FindNearestPolygon(a, Vector3f(2.0f, 2.0f, 2.0f), filter, &nearest, &point);
    FUZZ_CHECK(nearest == 0 || navMesh.IsRefValid(nearest));

    NavMeshPolyRef path[32];
    int count = 0;
    if (!NavMeshStatusFailed(query.InitPathSearch(first, last, a, b, &filter)))
    {
        query.UpdatePathSearch(4096, nullptr);
        int length = 0;
        query.FinalizePathSearch(&length);
        query.GetPathSearchResult(path, &count, 32);
        FUZZ_CHECK(count >= 0 && count <= 32);
        for (int i = 0; i < count; ++i)
            FUZZ_CHECK(navMesh.IsRefValid(path[i]));
        Vector3f corners[8];
        uint8_t flags[8];
        NavMeshPolyRef refs[8];
        int cornerCount = 0;
        if (count > 0)
            query.FindPathCorners(a, b, path, count, corners, flags, refs, &cornerCount, 8);
        FUZZ_CHECK(cornerCount >= 0 && cornerCount <= 8);
    }
    NavMeshRaycastHit hit;
    NavMeshPolyRef visited[16];
    int visitedCount = 0;
    query.SurfaceRaycast(first, a, b, filter, &hit, visited, &visitedCount, 16);
    FUZZ_CHECK(visitedCount >= 0 && visitedCount <= 16);
    float distance;
    Vector3f position, normal;
    query.FindNearestWall(first, a, filter, &distance, &position, &normal, nullptr);

    Vector3f slid;
    query.SlideAlongSurface(first, a, b, filter, &slid, visited, &visitedCount, 16);
    FUZZ_CHECK(visitedCount >= 0 && visitedCount <= 16);
    NavMeshPolyRef local[16], parents[16];
    int localCount = 0;
    query.CollectLocalPolygons(first, a, 3.0f, filter, local, parents, &localCount, 16);
    FUZZ_CHECK(localCount >= 0 && localCount <= 16);
    for (int i = 0; i < localCount; ++i)
        FUZZ_CHECK(navMesh.IsRefValid(local[i]));
    Vector3f segments[32];
    NavMeshPolyRef segmentRefs[16];
    int segmentCount = 0;
    query.GetPolygonBoundarySegments(last, filter, segments, segmentRefs, &segmentCount, 16);
    FUZZ_CHECK(segmentCount >= 0 && segmentCount <= 16);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > (1u << 20))
        return 0;
    // The tile set reads the blob in place: 4-byte aligned, as loaded data is.
    std::vector<uint32_t> words((size + 3) / 4, 0u);
    // An empty input has no words to copy into (a null pointer).
    if (size != 0)
        std::memcpy(words.data(), data, size);
    std::vector<uint32_t> neighbour = words;
    NavMesh navMesh;
    NavMeshPolyRef refs[2] = {0, 0};
    const NavMeshStatus status =
        navMesh.AddTile(reinterpret_cast<uint8_t*>(words.data()), int32_t(size), 0, 1, &refs[0]);
    FUZZ_CHECK(NavMeshStatusFailed(status) || NavMeshStatusSucceeded(status));
    if (NavMeshStatusFailed(status))
    {
        FUZZ_CHECK(refs[0] == 0);
        return 0;
    }
    if (size >= sizeof(NavMeshDataHeader))
    {
        NavMeshDataHeader* header = reinterpret_cast<NavMeshDataHeader*>(neighbour.data());
        if (header->x < 0x7FFFFFFF)
            header->x += 1;
        navMesh.AddTile(reinterpret_cast<uint8_t*>(neighbour.data()), int32_t(size), 0, 1, &refs[1]);
    }
    for (NavMeshPolyRef base : refs)
        if (base != 0)
            RunQueries(navMesh, navMesh.GetTileByRef(base), base);
    for (NavMeshPolyRef base : refs)
        if (base != 0)
        {
            const int polyCount = navMesh.GetTileByRef(base)->header->polyCount;
            FUZZ_CHECK(navMesh.RemoveTile(base, 1, nullptr, nullptr) == kNavMeshSuccess);
            FUZZ_CHECK(polyCount == 0 || !navMesh.IsRefValid(base));
        }
    return 0;
}

// navmesh_tile: one tile blob as the fixture generator writes it; see
// NavMeshTileFuzz.cpp.
void SeedNavMeshTile(const std::filesystem::path& folder)
{
    using namespace orvex;
    struct Variant
    {
        const char* name;
        void (*shape)(NavMeshTileFixture& f);
    };
    const Variant variants[] = {
        {"flat-2x2", [](NavMeshTileFixture&) {}},
        {"detail-bumps",
         [](NavMeshTileFixture& f)
         {
             f.detailCentre = true;
             f.centreBump = 0.3f;
         }},
        {"no-bv-tree", [](NavMeshTileFixture& f) { f.bvTree = false; }},
        {"holes-and-slope",
         [](NavMeshTileFixture& f)
         {
             f.quadsX = f.quadsZ = 4;
             f.hole = [](int i, int k) { return (i + k) % 3 == 1; };
             f.height = [](int i, int k) { return 0.2f * float(i) + 0.1f * float(k); };
         }},
        {"single-quad", [](NavMeshTileFixture& f) { f.quadsX = f.quadsZ = 1; }},
        {"all-holes", [](NavMeshTileFixture& f) { f.hole = [](int, int) { return true; }; }},
    };
    for (const Variant& v : variants)
    {
        NavMeshTileFixture fixture;
        v.shape(fixture);
        const std::vector<uint32_t> words = fixture.Build();
        std::vector<uint8_t> bytes(words.size() * 4);
        std::memcpy(bytes.data(), words.data(), bytes.size());
        FuzzSeed(folder, "navmesh_tile", v.name, bytes);
    }
}
FUZZ_SEEDS(SeedNavMeshTile)
