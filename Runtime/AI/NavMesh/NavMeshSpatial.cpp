// Polygons by position: the box collection over surfaces and tiles (BV tree
// or plain boxes), batched 32 at a time, and the unfiltered nearest polygon
// by detail-mesh distance.

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/Core/Math/FloatConversion.h"
#include "Runtime/Meshes/Intersection.h"

namespace orvex
{
namespace
{
// A quantized coordinate: the clamped value's integer part.
uint16_t Quantize(float value)
{
    // The comparison is negated so that NaN lands here along with zero and negatives. Together
    // with the upper check it keeps the cast in range, since converting NaN or an out-of-range
    // float to an integer is undefined.
    if (!(value > 0.0f))
        return 0;
    if (value >= 65535.0f)
        return 65535;
    return uint16_t(value);
}

// The intervals are closed: boxes that only touch overlap, so a perfectly flat polygon, whose box
// has no height, can still be hit.
bool BoxesOverlap(const Vector3f& amin, const Vector3f& amax, const Vector3f& bmin, const Vector3f& bmax)
{
    return !(amin.x > bmax.x || amax.x < bmin.x || amin.y > bmax.y || amax.y < bmin.y || amin.z > bmax.z ||
             amax.z < bmin.z);
}

// The running best lives in the object, not in Process, because one search delivers several
// batches from several tiles. An instance therefore serves one search only.
class NearestPolyDetailQuery : public PolygonQueryCallback
{
public:
    explicit NearestPolyDetailQuery(const Vector3f& centre) : m_Centre(centre) {}
    void Process(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys,
                 int count) override
    {
        // A batch belongs to a single tile, so the centre is brought into that tile's space once
        // and the vertices need no transform.
        const Vector3f local = NavMeshTile::WorldToLocal(tile, m_Centre);
        for (int i = 0; i < count; ++i)
        {
            // The entries of polys point into tile->polys, so the pointer difference gives back
            // the polygon index, which also selects the detail mesh.
            const uint32_t ip = uint32_t(polys[i] - tile->polys);
            const NavMeshPolyDetail& detail = tile->detailMeshes[ip];
            for (int k = 0; k < detail.detailTriCount; ++k)
            {
                Vector3f v[3];
                GetDetailTriangle(tile, ip, k, v);
                const Vector3f closest = ClosestPointOnTriangle(local, v[0], v[1], v[2]);
                const float d = SqrMagnitude(closest - local);
                // Squared distances order the same way as distances and save the root. The strict
                // comparison keeps the first triangle found on a tie and rejects a NaN distance.
                if (d < bestDistance)
                {
                    bestDistance = d;
                    bestRef = refs[i];
                    // This point stays in the space of the tile that bestRef names; the two must
                    // change together, or the final conversion to world space would use the wrong
                    // placement.
                    bestPoint = closest;
                }
            }
        }
    }

    Vector3f m_Centre;
    float bestDistance = FLT_MAX;
    NavMeshPolyRef bestRef = 0;
    Vector3f bestPoint = Vector3f(0.0f, 0.0f, 0.0f);
};
} // namespace

void NavMesh::CollectPolygonsInBox(int32_t agentTypeID, const Vector3f& centre, const Vector3f& extents,
                                   PolygonQueryCallback& callback) const
{
    const MinMaxAABB query(centre - extents, centre + extents);
    for (size_t s = 0; s < m_Surfaces.size(); ++s)
    {
        const SurfaceRecord& surface = m_Surfaces[s];
        // An agentTypeID of -1 matches the surfaces of every agent type.
        if (agentTypeID != -1 && surface.settings.agentTypeID != agentTypeID)
            continue;
        MinMaxAABB overlap;
        if (!IntersectMinMaxAABB(query, surface.bounds, &overlap))
            continue;
        // The clipped box is expressed along the surface's own axes, the space in which the tile
        // grid and the tile bounds are laid out.
        const AABB local = InverseRotateAABB(overlap.ToAABB(), surface.position, surface.rotation);
        const float width = float(surface.settings.tileSize) * surface.settings.cellSize;
        const float r = 1.0f / width;
        const Vector3f& c = local.m_Center;
        const Vector3f& e = local.m_Extent;
        // Floor, not truncation, keeps tiles left of the origin apart from tile 0. With 256 cells
        // of 0.5 a tile is 128 wide, and a box from -10 to 130 gives tiles -1 to 1. The tile's y
        // runs along local z.
        const int32_t x0 = FloorToInt((c.x - e.x) * r), x1 = FloorToInt((c.x + e.x) * r);
        const int32_t y0 = FloorToInt((c.z - e.z) * r), y1 = FloorToInt((c.z + e.z) * r);
        // A surface's tiles are few: walk the lookup when the range is wider
        // than it, so a degenerate cell size cannot make the walk unbounded.
        // (Each side is checked first: the product of two full 32-bit
        // ranges does not fit in 64 bits.)
        const int64_t tileCount = int64_t(surface.tileLookup.Size());
        const int64_t xs = int64_t(x1) - x0 + 1, ys = int64_t(y1) - y0 + 1;
        // A negative tile width turns the range round: no tile lies in it
        // (and the product of two such sides may not fit in 64 bits).
        if (xs <= 0 || ys <= 0)
            continue;
        // With 12 tiles, a 2 by 3 range costs six lookups and takes the loop below, while a 1000
        // by 1000 range walks the tile slots instead.
        if (xs > tileCount || ys > tileCount || xs * ys > tileCount)
        {
            for (int32_t t = 0; t < m_TileCapacity; ++t)
            {
                const NavMeshTile& tile = m_Tiles[t];
                if (tile.header == nullptr || tile.surfaceId != surface.surfaceId)
                    continue;
                if (tile.header->x < x0 || tile.header->x > x1 || tile.header->y < y0 || tile.header->y > y1)
                    continue;
                // The slot must be the one the lookup names for these coordinates, so both ways of
                // walking report the same tiles; only their order differs.
                if (surface.tileLookup.Find(tile.header->x, tile.header->y) == t)
                    CollectPolygonsInTile(&tile, c, e, callback);
            }
            continue;
        }
        // The counters are 64 bits wide because x1 or y1 may be the largest 32-bit value, and a
        // 32-bit counter would overflow on stepping past it.
        for (int64_t x = x0; x <= x1; ++x)
            for (int64_t y = y0; y <= y1; ++y)
            {
                const int32_t index = surface.tileLookup.Find(int32_t(x), int32_t(y));
                if (index >= 0)
                    CollectPolygonsInTile(&m_Tiles[index], c, e, callback);
            }
    }
}

void NavMesh::CollectPolygonsInTile(const NavMeshTile* tile, const Vector3f& localCentre, const Vector3f& localExtents,
                                    PolygonQueryCallback& callback) const
{
    NavMeshPolyRef refs[kNavMeshBatchSize];
    const NavMeshPoly* polys[kNavMeshBatchSize];
    int n = 0;
    const NavMeshPolyRef base = GetTileRef(tile);
    auto collect = [&](int32_t ip)
    {
        // The batch is flushed only when one more polygon arrives, so the callback never gets an
        // empty batch: 64 hits give one call here and one at the end.
        if (n == kNavMeshBatchSize)
        {
            callback.Process(tile, refs, polys, n);
            n = 0;
        }
        refs[n] = base | NavMeshPolyRef(ip);
        polys[n] = &tile->polys[ip];
        ++n;
    };
    const NavMeshDataHeader& h = *tile->header;
    const Vector3f qmin = localCentre - localExtents;
    const Vector3f qmax = localCentre + localExtents;
    if (tile->bvTree != nullptr)
    {
        const Vector3f tmin(h.bmin[0], h.bmin[1], h.bmin[2]);
        const Vector3f tmax(h.bmax[0], h.bmax[1], h.bmax[2]);
        uint16_t bmin[3], bmax[3];
        for (int a = 0; a < 3; ++a)
        {
            // Clamping to the tile's bounds first keeps the offsets from tmin non-negative, as the
            // quantized range starts at 0.
            const float lo = std::min(std::max(qmin[a], tmin[a]), tmax[a]);
            const float hi = std::min(std::max(qmax[a], tmin[a]), tmax[a]);
            // The minimum is rounded down to even and the maximum up to odd, so quantizing can
            // only widen the box. With a factor of 10, offsets 1.55 and 2.15 become 15 and 22,
            // then 14 and 23.
            bmin[a] = uint16_t(Quantize((lo - tmin[a]) * h.bvQuantFactor) & 0xFFFE);
            bmax[a] = uint16_t(Quantize((hi - tmin[a]) * h.bvQuantFactor + 1.0f) | 1);
        }
        int32_t at = 0;
        // The tree is walked without a stack because its nodes lie in depth-first order: one step
        // forward enters an inner node's subtree or leaves a leaf. A missed inner node at 3 with i
        // = -5 jumps straight to 8.
        while (at < h.bvNodeCount)
        {
            const NavMeshBVNode& node = tile->bvTree[at];
            const bool overlap = bmin[0] <= node.bmax[0] && bmax[0] >= node.bmin[0] && bmin[1] <= node.bmax[1] &&
                                 bmax[1] >= node.bmin[1] && bmin[2] <= node.bmax[2] && bmax[2] >= node.bmin[2];
            const bool leaf = node.i >= 0;
            if (leaf && overlap)
                collect(node.i);
            if (overlap || leaf)
                ++at;
            else
                at += -node.i; // checked on AddTile to stay within the nodes
        }
    }
    else
    {
        // Without a tree each polygon's box is built from its vertices and compared unquantized,
        // so this path may report fewer borderline polygons than the tree. The first vertex is
        // read before the loop, so a polygon needs at least one.
        for (int32_t i = 0; i < h.polyCount; ++i)
        {
            const NavMeshPoly& poly = tile->polys[i];
            Vector3f pmin = tile->verts[poly.verts[0]];
            Vector3f pmax = pmin;
            for (int k = 1; k < poly.vertexCount; ++k)
            {
                const Vector3f& v = tile->verts[poly.verts[k]];
                for (int a = 0; a < 3; ++a)
                {
                    pmin[a] = std::min(pmin[a], v[a]);
                    pmax[a] = std::max(pmax[a], v[a]);
                }
            }
            if (BoxesOverlap(qmin, qmax, pmin, pmax))
                collect(i);
        }
    }
    // Hands over the last, partly filled batch, which would otherwise be lost.
    if (n > 0)
        callback.Process(tile, refs, polys, n);
}

NavMeshPolyRef NavMesh::FindNearestPolygonUnfiltered(int32_t agentTypeID, const Vector3f& centre,
                                                     const Vector3f& extents, Vector3f* outPoint) const
{
    // The box only selects candidate polygons. The nearest point on a candidate is not tested
    // against the extents and may lie outside them.
    NearestPolyDetailQuery query(centre);
    CollectPolygonsInBox(agentTypeID, centre, extents, query);
    // When nothing was found outPoint keeps its old value, so callers must test the returned
    // reference for 0 first.
    if (query.bestRef != 0 && IsRefValid(query.bestRef) && outPoint != nullptr)
        *outPoint = NavMeshTile::LocalToWorld(GetTileByRef(query.bestRef), query.bestPoint);
    return query.bestRef;
}
} // namespace orvex
