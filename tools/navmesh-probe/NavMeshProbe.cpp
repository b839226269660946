// Loads a two-tile fixture written by the test fixture generator into a tile
// set and prints what an outside check needs: every polygon with its world
// vertices, the polygons a box collects, and the corridor and corners of a
// path across the tile border. navmesh_funnel.py recomputes the corners
// with its own funnel over the polygon list.
// Usage: navmesh-probe

#include <cinttypes>
#include <cstdio>
#include <set>

#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "tests/Support/NavMeshTileFixture.h"

using namespace orvex;

namespace
{
class Collector : public PolygonQueryCallback
{
public:
    void Process(const NavMeshTile*, const NavMeshPolyRef* refs, const NavMeshPoly* const*, int count) override
    {
        for (int i = 0; i < count; ++i)
            collected.insert(refs[i]);
    }
    std::set<NavMeshPolyRef> collected;
};

void PrintPoint(const char* key, const Vector3f& p)
{
    std::printf("%s %.9g %.9g %.9g\n", key, p.x, p.y, p.z);
}
} // namespace

int main()
{
    NavMeshTileFixture left;
    left.quadsX = left.quadsZ = 4;
    left.height = [](int, int k) { return 0.25f * float(k); };
    left.hole = [](int i, int k) { return i >= 1 && i <= 2 && k >= 1; };
    NavMeshTileFixture right = left;
    right.tileX = 1;
    right.hole = [](int i, int k) { return (i == 0 && k <= 1) || (i == 2 && k >= 2); };
    std::vector<uint32_t> blobs[2] = {left.Build(), right.Build()};
    NavMesh navMesh;
    SurfaceRecord* surface = navMesh.GetOrCreateSurface(1);
    surface->settings.cellSize = 1.0f;
    surface->settings.tileSize = 4;
    NavMeshPolyRef bases[2];
    for (int t = 0; t < 2; ++t)
        if (NavMeshStatusFailed(navMesh.AddTile(reinterpret_cast<uint8_t*>(blobs[t].data()),
                                                int32_t(blobs[t].size() * 4), 0, 1, &bases[t])))
        {
            std::fprintf(stderr, "navmesh-probe: tile %d refused\n", t);
            return 1;
        }
    for (int t = 0; t < 2; ++t)
    {
        const NavMeshTile* tile = navMesh.GetTileByRef(bases[t]);
        for (int p = 0; p < tile->header->polyCount; ++p)
        {
            const NavMeshPolyRef ref = bases[t] | NavMeshPolyRef(p);
            Vector3f verts[kNavMeshVertsPerPoly];
            const int n = navMesh.GetPolyGeometry(ref, verts, nullptr, 0);
            std::printf("poly %" PRIx64 " %d", ref, n);
            for (int k = 0; k < n; ++k)
            {
                const Vector3f w = NavMeshTile::LocalToWorld(tile, verts[k]);
                std::printf(" %.9g %.9g %.9g", w.x, w.y, w.z);
            }
            std::printf("\n");
        }
    }
    const Vector3f boxCentre(4.0f, 0.5f, 1.5f), boxExtents(0.6f, 1.0f, 0.4f);
    Collector collector;
    navMesh.CollectPolygonsInBox(-1, boxCentre, boxExtents, collector);
    std::printf("box %.9g %.9g %.9g %.9g %.9g %.9g\n", boxCentre.x, boxCentre.y, boxCentre.z, boxExtents.x,
                boxExtents.y, boxExtents.z);
    std::printf("collected");
    for (NavMeshPolyRef ref : collector.collected)
        std::printf(" %" PRIx64, ref);
    std::printf("\n");

    NavMeshQuery query(&navMesh, 256);
    NavQueryFilter filter;
    const Vector3f start(0.5f, 0.875f, 3.5f), end(7.5f, 0.875f, 3.5f);
    NavMeshPolyRef startRef = 0, endRef = 0;
    Vector3f onStart, onEnd;
    query.FindNearestPolygon(start, Vector3f(0.2f, 1.0f, 0.2f), filter, &startRef, &onStart);
    query.FindNearestPolygon(end, Vector3f(0.2f, 1.0f, 0.2f), filter, &endRef, &onEnd);
    query.InitPathSearch(startRef, endRef, start, end, &filter);
    query.UpdatePathSearch(65535, nullptr);
    int length = 0;
    query.FinalizePathSearch(&length);
    NavMeshPolyRef path[64];
    int count = 0;
    const NavMeshStatus status = query.GetPathSearchResult(path, &count, 64);
    if (status != kNavMeshSuccess)
    {
        std::fprintf(stderr, "navmesh-probe: path status %x\n", status);
        return 1;
    }
    PrintPoint("start", start);
    PrintPoint("end", end);
    std::printf("corridor");
    for (int i = 0; i < count; ++i)
        std::printf(" %" PRIx64, path[i]);
    std::printf("\n");
    Vector3f corners[32];
    uint8_t flags[32];
    NavMeshPolyRef refs[32];
    int cornerCount = 0;
    query.FindPathCorners(start, end, path, count, corners, flags, refs, &cornerCount, 32);
    for (int i = 0; i < cornerCount; ++i)
        std::printf("corner %.9g %.9g %.9g %d\n", corners[i].x, corners[i].y, corners[i].z, flags[i]);
    return 0;
}
