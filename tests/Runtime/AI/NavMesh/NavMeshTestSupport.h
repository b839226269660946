#pragma once

// Shared helpers of the navigation suites: a tile set with fixture tiles
// kept alive beside it.

#include <functional>
#include <list>
#include <utility>
#include <vector>

#include "Runtime/AI/NavMesh/NavMesh.h"
#include "tests/Support/NavMeshTileFixture.h"

namespace orvex
{
struct NavMeshWithTiles
{
    NavMesh navMesh;
    std::list<std::vector<uint32_t>> blobs;

    // Adds the fixture's tile to the surface (created with settings matching
    // the fixture's tile width, climb 0.75); 0 on failure.
    NavMeshPolyRef Add(const NavMeshTileFixture& fixture, int32_t surfaceId = 1)
    {
        SurfaceRecord* surface = navMesh.GetOrCreateSurface(surfaceId);
        surface->settings.cellSize = fixture.quadSize;
        surface->settings.tileSize = fixture.quadsX;
        surface->settings.agentTypeID = fixture.agentTypeId;
        // The suites' heights are chosen around a climb of 0.75.
        surface->settings.agentClimb = 0.75f;
        blobs.push_back(fixture.Build());
        NavMeshPolyRef ref = 0;
        std::vector<uint32_t>& blob = blobs.back();
        const NavMeshStatus status =
            navMesh.AddTile(reinterpret_cast<uint8_t*>(blob.data()), int32_t(blob.size() * 4), 0, surfaceId, &ref);
        return NavMeshStatusSucceeded(status) ? ref : 0;
    }

    // A 2 x 2 tile of one quad beside a tile of four unit quads whose quad at
    // the border's lower half (0, 0) is missing: the big quad's +x edge (z 2
    // down to 0) is linked over its first half only. Answers both base
    // references.
    std::pair<NavMeshPolyRef, NavMeshPolyRef> AddHalfCoveredPair(std::function<uint32_t(int, int)> rightFlags = nullptr)
    {
        NavMeshTileFixture left;
        left.quadsX = left.quadsZ = 1;
        left.quadSize = 2.0f;
        NavMeshTileFixture right;
        right.tileX = 1;
        right.hole = [](int i, int k) { return i == 0 && k == 0; };
        if (rightFlags)
            right.flags = rightFlags;
        const NavMeshPolyRef a = Add(left);
        return {a, Add(right)};
    }

    // The links of one polygon, head first.
    std::vector<NavMeshPolyLink> LinksOf(NavMeshPolyRef ref) const
    {
        std::vector<NavMeshPolyLink> out;
        for (const NavMeshPolyLink* l = navMesh.GetFirstLink(ref); l != nullptr; l = navMesh.GetNextLink(l))
            out.push_back(*l);
        return out;
    }
};
} // namespace orvex
