#pragma once

// A crowd over fixture tiles for the crowd suites: the tile set, a height
// query without surfaces and a crowd of four slots with its queries.

#include <vector>

#include "Runtime/AI/CrowdManager.h"
#include "Runtime/AI/HeightMeshQuery.h"
#include "Runtime/AI/NavMesh/NavMeshTestSupport.h"

namespace orvex
{
// A row of unit quads along x, one deep.
inline NavMeshTileFixture Row(int quads)
{
    NavMeshTileFixture row;
    row.quadsX = quads;
    row.quadsZ = 1;
    return row;
}

inline CrowdAgentParams AgentParams(float radius = 0.1f, uint8_t flags = kCrowdUpdateAutoTraverseOffMeshLinks)
{
    CrowdAgentParams params;
    params.radius = radius;
    params.speed = 1.0f;
    params.updateFlags = flags;
    return params;
}

struct CrowdWorld
{
    NavMeshWithTiles tiles;
    HeightMeshQuery heights;
    CrowdManager crowd;
    NavMeshPolyRef base = 0;

    explicit CrowdWorld(const NavMeshTileFixture& fixture = Row(8), int maxNodes = 4096)
    {
        base = tiles.Add(fixture);
        crowd.Init(4);
        crowd.InitQueries(&tiles.navMesh, &heights, maxNodes);
    }
    CrowdHandle Add(const Vector3f& position, const CrowdAgentParams& params = AgentParams())
    {
        return crowd.AddAgent(position, 0xFFFFFFFFu, -1, params);
    }
    CrowdAgent& Agent(CrowdHandle handle) { return *crowd.GetAgent(handle); }
    std::vector<NavMeshPolyRef> Path(CrowdHandle handle)
    {
        const PathCorridor& corridor = Agent(handle).corridor;
        return std::vector<NavMeshPolyRef>(corridor.path.begin(), corridor.path.begin() + corridor.pathCount);
    }
    // Polygons base | first ... base | last.
    std::vector<NavMeshPolyRef> Polys(int first, int last) const
    {
        std::vector<NavMeshPolyRef> out;
        for (int i = first; first <= last ? i <= last : i >= last; i += first <= last ? 1 : -1)
            out.push_back(base | NavMeshPolyRef(i));
        return out;
    }
    // Serves the queue until it is empty (at most `frames` updates).
    void ServeRequests(int frames = 16)
    {
        for (int i = 0; i < frames && crowd.GetPathQueueLength() > 0; ++i)
            crowd.UpdatePathRequests();
    }
};
} // namespace orvex
