#pragma once

// The comparison scene's one tile loaded twice for the navigation
// benchmarks: written by our tile writer into our tile set with a query of
// 4,096 nodes, and by Detour's writer into a Detour navmesh with its query
// of as many nodes. Polygon i of the tile is base + i in ours and
// theirBase + i in Detour's.
//
// Threading: one thread. Ownership: both navmeshes and queries live as long
// as the record (Detour's until the process ends).

#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <memory>

#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/AI/NavMesh/NavMeshQuery.h"
#include "tools/navmesh-compare/NavMeshCompareScene.h"

struct NavMeshPeerMeshes
{
    dynamic_array<uint8_t> blob{kMemTempAlloc};
    orvex::NavMesh ours;
    orvex::NavMeshPolyRef base = 0;
    std::unique_ptr<orvex::NavMeshQuery> ourQuery;
    dtNavMesh* theirs = nullptr;
    dtNavMeshQuery* theirQuery = nullptr;
    dtPolyRef theirBase = 0;

    NavMeshPeerMeshes()
    {
        orvex::NavMeshBuildSettings settings;
        navmeshcompare::PeerTile peer;
        navmeshcompare::BuildSceneTile(settings, blob, &navmeshcompare::WritePeerTile, &peer);
        ours.GetOrCreateSurface(1)->settings = settings;
        ours.AddTile(blob.data(), int32_t(blob.size()), 0, 1, &base);
        ourQuery.reset(new orvex::NavMeshQuery(&ours, 4096));
        theirs = dtAllocNavMesh();
        theirs->init(peer.data, peer.size, DT_TILE_FREE_DATA);
        theirQuery = dtAllocNavMeshQuery();
        theirQuery->init(theirs, 4096);
        const dtNavMesh& peerMesh = *theirs;
        theirBase = peerMesh.getPolyRefBase(peerMesh.getTile(0));
    }
    orvex::NavMeshPolyRef Ours(dtPolyRef ref) const { return base + orvex::NavMeshPolyRef(ref - theirBase); }
};
