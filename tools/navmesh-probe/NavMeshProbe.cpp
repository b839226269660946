// Loads a two-tile fixture written by the test fixture generator into a tile
// set and prints what an outside check needs: every polygon with its world
// vertices, the polygons a box collects, and the corridor and corners of a
// path across the tile border. navmesh_funnel.py recomputes the corners
// with its own funnel over the polygon list.
// With --crowd-requests it prints, after the polygons, how a crowd serves
// three agents' destinations across the border with budgets of 1, 10 and
// 100 search iterations a frame: each request's own iteration count, then
// per frame each agent's target state, corridor and corners
// (crowd_requests_check.py checks them).
// Usage: navmesh-probe [--crowd-requests]

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <set>

#include "Runtime/AI/Crowd/CrowdAgentPasses.h"
#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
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

// Three agents on the left tile with destinations on the right one.
int CrowdRequests(const NavMesh& navMesh)
{
    const Vector3f starts[3] = {Vector3f(0.5f, 0.875f, 3.5f), Vector3f(3.5f, 0.625f, 2.5f),
                                Vector3f(1.5f, 0.125f, 0.5f)};
    const Vector3f ends[3] = {Vector3f(7.5f, 0.875f, 3.5f), Vector3f(6.5f, 0.125f, 0.5f), Vector3f(4.5f, 0.875f, 3.5f)};
    const int kNodes = 4096;
    HeightMeshQuery heights;
    for (int budget : {1, 10, 100})
    {
        CrowdManager crowd;
        crowd.Init(4);
        if (!crowd.InitQueries(&navMesh, &heights, kNodes))
        {
            std::fprintf(stderr, "navmesh-probe: the crowd has no queries\n");
            return 1;
        }
        crowd.SetPathfindingIterationsPerFrame(budget);
        CrowdAgentParams params;
        params.radius = 0.1f;
        CrowdHandle agents[3];
        std::printf("budget %d\n", budget);
        NavMeshQuery own(&navMesh, kNodes);
        for (int a = 0; a < 3; ++a)
        {
            agents[a] = crowd.AddAgent(starts[a], 0xFFFFFFFFu, -1, params);
            if (agents[a] == 0 || !crowd.SetAgentDestination(agents[a], ends[a]))
            {
                std::fprintf(stderr, "navmesh-probe: agent %d not placed\n", a);
                return 1;
            }
            // The same search on a query of its own gives the iterations
            // the request needs.
            const CrowdAgent& agent = *crowd.GetAgent(agents[a]);
            NavMeshPolyRef endRef = 0;
            Vector3f onEnd;
            own.FindNearestPolygon(ends[a], AgentSearchExtents(agent), *crowd.GetAgentFilter(agents[a]), &endRef,
                                   &onEnd);
            own.InitPathSearch(agent.corridor.FirstPoly(), endRef, agent.corridor.position, onEnd,
                               crowd.GetAgentFilter(agents[a]));
            int iterations = 0;
            own.UpdatePathSearch(1 << 30, &iterations);
            std::printf("request %d %d\n", a, iterations);
        }
        for (int frame = 1; crowd.GetPathQueueLength() > 0; ++frame)
        {
            if (frame > 10000)
            {
                std::fprintf(stderr, "navmesh-probe: the requests never end\n");
                return 1;
            }
            crowd.UpdatePathRequests();
            for (int a = 0; a < 3; ++a)
            {
                CrowdAgent& agent = *crowd.GetAgent(agents[a]);
                FindCorners(agent, *crowd.GetCrowdQuery());
                const PathCorridor& c = agent.corridor;
                std::printf("frame %d %d %d %.9g %.9g %.9g %.9g %.9g %.9g", frame, a, int(agent.targetState),
                            c.position.x, c.position.y, c.position.z, c.target.x, c.target.y, c.target.z);
                std::printf(" corridor");
                for (int i = 0; i < c.pathCount; ++i)
                    std::printf(" %" PRIx64, c.path[uint32_t(i)]);
                std::printf(" corners");
                for (int i = 0; i < agent.cornerCount; ++i)
                    std::printf(" %.9g %.9g %.9g %d", agent.cornerPoints[i].x, agent.cornerPoints[i].y,
                                agent.cornerPoints[i].z, int(agent.cornerFlags[i]));
                std::printf("\n");
            }
        }
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    const bool crowdRequests = argc > 1 && std::strcmp(argv[1], "--crowd-requests") == 0;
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
    if (crowdRequests)
        return CrowdRequests(navMesh);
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
