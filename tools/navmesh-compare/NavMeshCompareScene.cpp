/*
 * Turns the box table kSceneBoxes into navmesh build sources and feeds them to the run-time
 * builder. BuildSceneTile places the table once at the origin and runs the stages in order:
 * settings check, source preparation, voxel config, tile build. WritePeerTile has the visitor's
 * signature, so it can be passed to that build with a PeerTile as its data and repack the same
 * meshes for Detour. TiledSceneSources stops at the sources and bounds and leaves the build to its
 * caller.
 */
#include "tools/navmesh-compare/NavMeshCompareScene.h"

#include <DetourNavMeshBuilder.h>
#include <Recast.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace navmeshcompare
{
namespace
{
using namespace orvex;

NavMeshBuildSource Box(const Vector3f& size, const Vector3f& centre, int32_t area, float yawDegrees = 0.0f)
{
    NavMeshBuildSource source;
    // A quaternion takes half the turning angle, hence 360 and not 180: 30 degrees gives 0.2618
    // rad, so y = 0.2588 and w = 0.9659.
    const float half = yawDegrees * 3.14159265f / 360.0f;
    source.transform.SetTRS(centre, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half)), Vector3f(1, 1, 1));
    source.size = size;
    source.shape = kNavMeshBuildSourceBox;
    source.area = area;
    return source;
}

// The plane and obstacles of one tile whose corner is at (x, z).
void AppendTileScene(float x, float z, dynamic_array<NavMeshBuildSource>& out)
{
    for (const SceneBox& box : kSceneBoxes)
    {
        NavMeshBuildSource source =
            Box(Vector3f(box.size[0], box.size[1], box.size[2]),
                Vector3f(x + box.centre[0], box.centre[1], z + box.centre[2]), box.area, box.yawDegrees);
        if (box.modifier)
            source.shape = kNavMeshBuildSourceModifierBox;
        out.push_back(source);
    }
}
} // namespace

void WritePeerTile(void* userData, const rcPolyMesh& mesh, const rcPolyMeshDetail& detail, const NavMeshVoxelConfig& c)
{
    PeerTile& peer = *static_cast<PeerTile*>(userData);
    std::vector<unsigned char> areas(size_t(mesh.npolys));
    std::vector<unsigned short> flags(size_t(mesh.npolys));
    for (int i = 0; i < mesh.npolys; ++i)
    {
        // Areas from 63 up are shifted down to 0, so 66 becomes 3 and its flag is 1 << 3 = 8;
        // lower values become 0. Flags have 16 bits, enough for the scene's areas 0 to 3.
        areas[size_t(i)] = (unsigned char)(mesh.areas[i] >= 63 ? mesh.areas[i] - 63 : 0);
        flags[size_t(i)] = (unsigned short)(1u << areas[size_t(i)]);
    }
    dtNavMeshCreateParams params;
    // Fields not set below, such as Detour's off-mesh connection count, must read as zero.
    std::memset(&params, 0, sizeof(params));
    params.verts = mesh.verts;
    params.vertCount = mesh.nverts;
    params.polys = mesh.polys;
    params.polyAreas = areas.data();
    params.polyFlags = flags.data();
    params.polyCount = mesh.npolys;
    params.nvp = mesh.nvp;
    params.detailMeshes = detail.meshes;
    params.detailVerts = detail.verts;
    params.detailVertsCount = detail.nverts;
    params.detailTris = detail.tris;
    params.detailTriCount = detail.ntris;
    params.tileX = 0;
    params.tileY = 0;
    std::memcpy(params.bmin, mesh.bmin, sizeof(params.bmin));
    std::memcpy(params.bmax, mesh.bmax, sizeof(params.bmax));
    // The config counts voxels while Detour wants world units: heights scale by the cell height,
    // the radius by the cell size.
    params.walkableHeight = float(c.walkableHeight) * c.cellHeight;
    params.walkableRadius = float(c.walkableRadius) * c.cellSize;
    params.walkableClimb = float(c.walkableClimb) * c.cellHeight;
    params.cs = mesh.cs;
    params.ch = mesh.ch;
    params.buildBvTree = true;
    // On failure only data is reset, so callers must test data and not size.
    if (!dtCreateNavMeshData(&params, &peer.data, &peer.size))
        peer.data = nullptr;
}

bool BuildSceneTile(NavMeshBuildSettings& settings, dynamic_array<uint8_t>& blob,
                    RuntimeNavMeshBuilder::TileMeshVisitor visitor, void* visitorData)
{
    dynamic_array<NavMeshBuildSource> sources(kMemTempAlloc);
    AppendTileScene(0.0f, 0.0f, sources);
    // Centre and half extents: x and z run from 0 to 42, y from -2 to 6, which leaves 1 m around
    // the plane (1 to 41).
    const AABB bounds(Vector3f(21.0f, 2.0f, 21.0f), Vector3f(21.0f, 4.0f, 21.0f));
    NavMeshBuildSettings::ValidationReport(settings, nullptr, NavMeshBuildSettings(), bounds);
    PreparedSourceList prepared;
    RuntimeNavMeshBuilder::PrepareSources(prepared, sources.data(), int32_t(sources.size()), Vector3f(0, 0, 0),
                                          Quaternionf::Identity(), bounds);
    RuntimeNavMeshBuilder::TransformSourcesToDataSpace(Quaternionf::Identity(), Vector3f(0, 0, 0), prepared.sources);
    const NavMeshVoxelConfig config = RuntimeNavMeshBuilder::BuildConfig(settings, bounds.GetMin(), bounds.GetMax());
    return RuntimeNavMeshBuilder::BuildTile(0, 0, prepared.sources, config, settings.agentTypeID, blob, visitor,
                                            visitorData);
}

void TiledSceneSources(int tiles, dynamic_array<NavMeshBuildSource>& out, AABB& bounds)
{
    // About 42.667 m, so neighbouring 40 m planes lie 2.667 m apart.
    const float tile = 256.0f / 6.0f;
    out.clear();
    for (int tz = 0; tz < tiles; ++tz)
        for (int tx = 0; tx < tiles; ++tx)
            AppendTileScene(float(tx) * tile, float(tz) * tile, out);
    const float half = float(tiles) * tile * 0.5f;
    // Starts at the origin corner: two tiles a side give half = 42.667 and a span of 0 to 85.333
    // in x and z.
    bounds = AABB(Vector3f(half, 2.0f, half), Vector3f(half, 4.0f, half));
}
} // namespace navmeshcompare
