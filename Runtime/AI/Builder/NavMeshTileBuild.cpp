// The voxel side of the run-time builder: the build and tile
// configurations, the Recast pipeline of one tile and the modifier boxes.
//
// Recast here keeps a span's area in 6 bits, so while triangles are
// rasterised the builder's marks travel as small codes of the same order
// (0 not walkable, 1 + area for a walkable area, 63 for geometry that blocks
// walking) and become the builder's own values (0, 63 + area) once the
// compact heightfield, whose areas are full bytes, is built. Its polygon
// flags are 16 bits, while a polygon's flags are 1 << area up to bit 31, so
// the builder keeps a 32-bit flags array of its own; its detail triangles
// are four bytes, widened to the tile writer's four 16-bit values.

#include <Recast.h>
#include <RecastAlloc.h>

#include <algorithm>
#include <cmath>
#include <mutex>

#include "Runtime/AI/Builder/NavMeshTileWriter.h"
#include "Runtime/AI/Builder/RuntimeNavMeshBuilder.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
namespace
{
// The span codes used while rasterising (see the top of this file).
constexpr uint8_t kSpanBlocking = RC_WALKABLE_AREA;
constexpr int32_t kMaxAreaIndex = 31;

void* RecastAlloc(size_t size, rcAllocHint)
{
    return ORVEX_MALLOC(kMemAI, size);
}

void RecastFree(void* pointer)
{
    if (pointer != nullptr)
        ORVEX_FREE(kMemAI, pointer);
}

// Once per process, before any build allocates: later builds' jobs would
// otherwise allocate while the allocator is being replaced.
void InstallRecastAllocator()
{
    static std::once_flag once;
    std::call_once(once, [] { rcAllocSetCustom(RecastAlloc, RecastFree); });
}

int32_t ClampToInt(double value, int32_t lo, int32_t hi)
{
    if (!(value > double(lo)))
        return lo;
    return value < double(hi) ? int32_t(value) : hi;
}

// The span code of a triangle mark: 255 blocks, 63 + area walks, the rest
// is not walkable.
uint8_t SpanCode(uint8_t mark)
{
    if (mark == kNavMeshBlockingTriangleArea)
        return kSpanBlocking;
    if (mark >= kNavMeshWalkableAreaBase && mark <= kNavMeshWalkableAreaBase + kMaxAreaIndex)
        return uint8_t(mark - kNavMeshWalkableAreaBase + 1);
    return 0;
}

bool OverlapsXZ(const PreparedSource& source, const NavMeshVoxelConfig& tile)
{
    return source.boundsMin.x <= tile.bmax.x && source.boundsMax.x >= tile.bmin.x &&
           source.boundsMin.z <= tile.bmax.z && source.boundsMax.z >= tile.bmin.z;
}

// The library objects of one tile, freed in every case.
struct TileObjects
{
    rcHeightfield* heightfield = rcAllocHeightfield();
    rcCompactHeightfield* compact = rcAllocCompactHeightfield();
    rcContourSet* contours = rcAllocContourSet();
    rcPolyMesh* mesh = rcAllocPolyMesh();
    rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();

    ~TileObjects()
    {
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(mesh);
        rcFreePolyMeshDetail(detail);
    }
    bool Allocated() const
    {
        return heightfield != nullptr && compact != nullptr && contours != nullptr && mesh != nullptr &&
               detail != nullptr;
    }
};

bool RasterizeSources(rcContext& context, const dynamic_array<PreparedSource>& sources, const NavMeshVoxelConfig& c,
                      rcHeightfield& heightfield)
{
    SourceTriangles tris;
    dynamic_array<uint8_t> codes(kMemAI);
    for (const PreparedSource& source : sources)
    {
        if (!OverlapsXZ(source, c) || !RuntimeNavMeshBuilder::GetSourceTriangles(source, c.walkableSlopeAngle, tris))
            continue;
        const int triangleCount = int(tris.indices.size() / 3);
        if (triangleCount == 0)
            continue;
        codes.resize_uninitialized(uint32_t(triangleCount));
        for (int t = 0; t < triangleCount; ++t)
            codes[uint32_t(t)] = SpanCode(tris.areas[uint32_t(t)]);
        if (!rcRasterizeTriangles(&context, &tris.vertices[0].x, int(tris.vertices.size()), tris.indices.data(),
                                  codes.data(), triangleCount, heightfield, c.walkableClimb))
            return false;
    }
    return true;
}

// Blocking spans become not walkable.
void ClearBlockingSpans(rcHeightfield& heightfield)
{
    for (int i = 0; i < heightfield.width * heightfield.height; ++i)
        for (rcSpan* span = heightfield.spans[i]; span != nullptr; span = span->next)
            if (span->area == kSpanBlocking)
                span->area = RC_NULL_AREA;
}

bool HasWalkableSpan(const rcHeightfield& heightfield)
{
    for (int i = 0; i < heightfield.width * heightfield.height; ++i)
        for (const rcSpan* span = heightfield.spans[i]; span != nullptr; span = span->next)
            if (span->area != RC_NULL_AREA)
                return true;
    return false;
}

// The tile's polygons and detail mesh as a blob; an empty blob when the
// writer refuses them or the polygons are too many for the neighbour codes.
void WriteTile(const rcPolyMesh& mesh, const rcPolyMeshDetail& detail, int32_t tx, int32_t tz, int32_t agentTypeID,
               dynamic_array<uint8_t>& blob)
{
    blob.clear();
    // An internal neighbour n is written as n + 1, which from 0x7FFF on reads
    // as a border code.
    if (mesh.npolys <= 0 || mesh.npolys >= 0x7FFF)
        return;
    dynamic_array<uint32_t> flags(kMemAI);
    dynamic_array<uint8_t> areas(kMemAI);
    flags.resize_uninitialized(uint32_t(mesh.npolys));
    areas.resize_uninitialized(uint32_t(mesh.npolys));
    for (int i = 0; i < mesh.npolys; ++i)
    {
        const int area = mesh.areas[i] >= kNavMeshWalkableAreaBase ? mesh.areas[i] - kNavMeshWalkableAreaBase : 0;
        areas[uint32_t(i)] = uint8_t(std::min(area, kMaxAreaIndex));
        flags[uint32_t(i)] = 1u << areas[uint32_t(i)];
    }
    dynamic_array<uint16_t> tris(kMemAI);
    tris.resize_uninitialized(uint32_t(detail.ntris) * 4);
    for (int i = 0; i < detail.ntris * 4; ++i)
        tris[uint32_t(i)] = detail.tris[i];

    TileWriterParams params;
    params.verts = mesh.verts;
    params.vertCount = mesh.nverts;
    params.polys = mesh.polys;
    params.polyFlags = flags.data();
    params.polyAreas = areas.data();
    params.polyCount = mesh.npolys;
    params.nvp = mesh.nvp;
    params.detailMeshes = detail.meshes;
    params.detailVerts = detail.verts;
    params.detailVertsCount = detail.nverts;
    params.detailTris = tris.data();
    params.detailTriCount = detail.ntris;
    params.tileX = tx;
    params.tileY = tz;
    params.agentTypeID = agentTypeID;
    for (int a = 0; a < 3; ++a)
    {
        params.bmin[a] = mesh.bmin[a];
        params.bmax[a] = mesh.bmax[a];
    }
    params.cellSize = mesh.cs;
    params.cellHeight = mesh.ch;
    params.buildBvTree = true;
    if (!WriteNavMeshTile(params, blob))
        blob.clear();
}
} // namespace

namespace RuntimeNavMeshBuilder
{
NavMeshVoxelConfig BuildConfig(const NavMeshBuildSettings& s, const Vector3f& bmin, const Vector3f& bmax)
{
    NavMeshVoxelConfig c;
    c.bmin = bmin;
    c.bmax = bmax;
    c.bmax.y += s.agentHeight + 0.1f;
    c.cellSize = s.cellSize > 0.01f ? s.cellSize : 0.01f;
    c.cellHeight = c.cellSize * 0.5f;
    const float agentSpan = s.agentHeight + s.agentClimb;
    if (std::ceil(agentSpan / c.cellHeight) > 255.0f)
        c.cellHeight = agentSpan / 255.0f;
    const float rise = c.bmax.y - c.bmin.y;
    if (std::ceil(rise / c.cellHeight) > 65534.0f)
        c.cellHeight = rise / 65535.0f;
    // The library's spans end at RC_SPAN_MAX_HEIGHT cells: anything higher
    // would be flattened into the top cell.
    if (std::ceil(rise / c.cellHeight) > float(RC_SPAN_MAX_HEIGHT))
        c.cellHeight = rise / float(RC_SPAN_MAX_HEIGHT);
    c.walkableSlopeAngle = std::min(std::max(s.agentSlope, 0.1f), 60.0f);
    c.walkableHeight = ClampToInt(std::floor(s.agentHeight / c.cellHeight), 0, 255);
    c.walkableClimb = ClampToInt(std::ceil(s.agentClimb / c.cellHeight), 0, 255);
    if (c.walkableClimb >= c.walkableHeight)
        c.walkableClimb = c.walkableHeight < 2 ? 0 : c.walkableHeight - 1;
    c.walkableRadius = ClampToInt(std::ceil(s.agentRadius / c.cellSize - c.cellSize * 0.01f), 0, 255);
    c.maxEdgeLen = 0;
    c.maxSimplificationError = 1.3f;
    c.minRegionArea = ClampToInt(s.minRegionArea / (c.cellSize * c.cellSize), 0, 1 << 30);
    c.mergeRegionArea = 400;
    c.maxVertsPerPoly = 6;
    c.detailSampleDist = c.cellSize * 6.0f;
    c.detailSampleMaxError = c.cellHeight;
    c.tileSize = s.tileSize;
    c.borderSize = c.walkableRadius + 3;
    c.width = c.height = c.tileSize + 2 * c.borderSize;
    return c;
}

bool TileConfig(const NavMeshVoxelConfig& c, int32_t tx, int32_t tz, NavMeshVoxelConfig& out)
{
    const int64_t x0 = int64_t(std::floor(c.bmin.x / c.cellSize)), x1 = int64_t(std::ceil(c.bmax.x / c.cellSize));
    const int64_t z0 = int64_t(std::floor(c.bmin.z / c.cellSize)), z1 = int64_t(std::ceil(c.bmax.z / c.cellSize));
    const int64_t tileX0 = std::max(int64_t(tx) * c.tileSize, x0), tileX1 = std::min(int64_t(tx + 1) * c.tileSize, x1);
    const int64_t tileZ0 = std::max(int64_t(tz) * c.tileSize, z0), tileZ1 = std::min(int64_t(tz + 1) * c.tileSize, z1);
    if (tileX0 >= tileX1 || tileZ0 >= tileZ1)
        return false;
    out = c;
    out.bmin.x = float(tileX0 - c.borderSize) * c.cellSize;
    out.bmax.x = float(tileX1 + c.borderSize) * c.cellSize;
    out.bmin.z = float(tileZ0 - c.borderSize) * c.cellSize;
    out.bmax.z = float(tileZ1 + c.borderSize) * c.cellSize;
    out.width = int32_t(tileX1 - tileX0) + 2 * c.borderSize;
    out.height = int32_t(tileZ1 - tileZ0) + 2 * c.borderSize;
    return true;
}

void MarkModifierBox(const PreparedSource& source, const NavMeshVoxelConfig& c, rcCompactHeightfield& chf)
{
    if (source.shape != kNavMeshBuildSourceModifierBox || !OverlapsXZ(source, c))
        return;
    const uint8_t area = source.area == kNavMeshNotWalkableArea
                             ? uint8_t(RC_NULL_AREA)
                             : uint8_t(kNavMeshWalkableAreaBase + std::min(int32_t(source.area), kMaxAreaIndex));
    for (int z = 0; z < chf.height; ++z)
        for (int x = 0; x < chf.width; ++x)
        {
            const float px = chf.bmin[0] + (float(x) + 0.5f) * chf.cs;
            const float pz = chf.bmin[2] + (float(z) + 0.5f) * chf.cs;
            if (px < source.boundsMin.x || px > source.boundsMax.x || pz < source.boundsMin.z ||
                pz > source.boundsMax.z)
                continue;
            const rcCompactCell& cell = chf.cells[x + z * chf.width];
            for (unsigned i = cell.index, end = cell.index + cell.count; i < end; ++i)
            {
                if (chf.areas[i] == RC_NULL_AREA)
                    continue;
                const Vector3f centre(px, chf.bmin[1] + float(chf.spans[i].y) * chf.ch, pz);
                if (ModifierBoxContains(source, centre))
                    chf.areas[i] = area;
            }
        }
}

bool BuildTile(int32_t tx, int32_t tz, const dynamic_array<PreparedSource>& sources, const NavMeshVoxelConfig& config,
               int32_t agentTypeID, dynamic_array<uint8_t>& blob, TileMeshVisitor visitor, void* visitorData)
{
    InstallRecastAllocator();
    blob.clear();
    NavMeshVoxelConfig c;
    if (!TileConfig(config, tx, tz, c))
        return true;
    TileObjects objects;
    if (!objects.Allocated())
        return false;
    rcContext context(false);
    if (!rcCreateHeightfield(&context, *objects.heightfield, c.width, c.height, &c.bmin.x, &c.bmax.x, c.cellSize,
                             c.cellHeight))
        return false;
    if (!RasterizeSources(context, sources, c, *objects.heightfield))
        return false;
    ClearBlockingSpans(*objects.heightfield);
    rcFilterLowHangingWalkableObstacles(&context, c.walkableClimb, *objects.heightfield);
    rcFilterLedgeSpans(&context, c.walkableHeight, c.walkableClimb, *objects.heightfield);
    rcFilterWalkableLowHeightSpans(&context, c.walkableHeight, *objects.heightfield);
    if (!HasWalkableSpan(*objects.heightfield))
        return true;
    rcCompactHeightfield& chf = *objects.compact;
    if (!rcBuildCompactHeightfield(&context, c.walkableHeight, c.walkableClimb, *objects.heightfield, chf))
        return false;
    for (int i = 0; i < chf.spanCount; ++i)
        if (chf.areas[i] != RC_NULL_AREA)
            chf.areas[i] = uint8_t(kNavMeshWalkableAreaBase - 1 + chf.areas[i]);
    for (const PreparedSource& source : sources)
        MarkModifierBox(source, c, chf);
    if (!rcErodeWalkableArea(&context, c.walkableRadius, chf) ||
        !rcBuildRegionsMonotone(&context, chf, c.borderSize, c.minRegionArea, c.mergeRegionArea) ||
        !rcBuildContours(&context, chf, c.maxSimplificationError, c.maxEdgeLen, *objects.contours,
                         RC_CONTOUR_TESS_WALL_EDGES))
        return false;
    if (objects.contours->nconts == 0)
        return true;
    if (!rcBuildPolyMesh(&context, *objects.contours, c.maxVertsPerPoly, *objects.mesh) ||
        !rcBuildPolyMeshDetail(&context, *objects.mesh, chf, c.detailSampleDist, c.detailSampleMaxError,
                               *objects.detail))
        return false;
    if (visitor != nullptr)
        visitor(visitorData, *objects.mesh, *objects.detail, c);
    WriteTile(*objects.mesh, *objects.detail, tx, tz, agentTypeID, blob);
    return true;
}
} // namespace RuntimeNavMeshBuilder
} // namespace orvex
