// Tile linking: links between neighbouring polygons inside a tile, links
// across tile borders matched by the edges' detailed height profiles within
// the agent's climb, and their removal both ways.

#include <algorithm>
#include <cmath>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMesh.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
namespace
{
// Builds and removes the link chains that let searches pass from polygon to polygon, keeping one
// chain head per polygon in the tile. Interior links come straight from the neighbour codes of the
// edges and need the heads that the same pass allocates, so that pass goes before any border
// linking. Border links are found by sampling an edge's height profile, flattening it to a
// distance along the border and a height, and comparing it with the facing edges of the other
// tile. Removal walks each chain and also takes out the links that point back.
const int kMaxProfilePoints = 16;
// One edge holds links to at most this many polygons of a neighbouring tile; further matches are
// dropped without any status.
const int kMaxBorderNeighbours = 4;

struct SlabPoint
{
    float u, v;
};

// Slab coordinates on border side s: u = z for sides 0 and 4, x for 2 and 6;
// v = y. Ordered so that u grows.
void ProjectProfileToSide(int side, const Vector3f* points, int count, SlabPoint* out)
{
    const bool alongZ = side == 0 || side == 4;
    const bool alongX = side == 2 || side == 6;
    if (!alongZ && !alongX)
    {
        for (int i = 0; i < count; ++i)
            out[i] = SlabPoint{0.0f, 0.0f};
        return;
    }
    // Adjacent tiles usually run their shared border in opposite directions, so the order is
    // turned round where needed. ProfilesOverlap and the intervals both rely on u growing from
    // first to last. The count must be at least one here.
    const bool forward = (alongZ ? points[count - 1].z > points[0].z : points[count - 1].x > points[0].x);
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& p = points[forward ? i : count - 1 - i];
        out[i] = SlabPoint{alongZ ? p.z : p.x, p.y};
    }
}

// Tests every pair of segments that share a stretch of the border. One pair close enough in height
// is sufficient, so two edges link even if they part elsewhere along their length.
bool ProfilesOverlap(const SlabPoint* p, int pCount, const SlabPoint* q, int qCount, float padding, float halfClimb)
{
    // Squared full climb: with a climb of 0.4 the caller passes 0.2 and the limit is 0.16, so
    // heights up to 0.4 apart match.
    const float limit = (2.0f * halfClimb) * (2.0f * halfClimb);
    for (int i = 0; i + 1 < pCount; ++i)
    {
        const SlabPoint& p0 = p[i];
        const SlabPoint& p1 = p[i + 1];
        for (int k = 0; k + 1 < qCount; ++k)
        {
            const SlabPoint& q0 = q[k];
            const SlabPoint& q1 = q[k + 1];
            // The padding shrinks both segments, so edges that only meet at a corner don't link.
            // With padding 0.01, spans 0 to 2 and 2 to 4 give minU 2.01 and maxU 1.99, and the
            // pair is skipped.
            const float minU = std::max(p0.u + padding, q0.u + padding);
            const float maxU = std::min(p1.u - padding, q1.u - padding);
            if (!(minU <= maxU))
                continue;
            // Each segment spans more than twice the padding here.
            const float kp = (p1.v - p0.v) / (p1.u - p0.u);
            const float cp = p0.v - kp * p0.u;
            const float kq = (q1.v - q0.v) / (q1.u - q0.u);
            const float cq = q0.v - kq * q0.u;
            const float d1 = (kq * minU + cq) - (kp * minU + cp);
            const float d2 = (kq * maxU + cq) - (kp * maxU + cp);
            // A change of sign means the lines cross inside the shared stretch, so the height gap
            // is zero somewhere even when both ends are further apart than the climb.
            if (d1 * d2 < 0.0f || d1 * d1 <= limit || d2 * d2 <= limit)
                return true;
        }
    }
    return false;
}

float BorderCoordinate(const Vector3f& p, int side)
{
    return (side == 0 || side == 4) ? p.x : p.z;
}

// Packs a fraction of an edge into a byte, rounding down: 0.5 becomes 127 and 1 becomes 255. The
// negated test also sends NaN to 0.
uint8_t SpanStep(float fraction)
{
    if (!(fraction > 0.0f))
        return 0;
    if (fraction > 1.0f)
        return 255;
    return uint8_t(fraction * 255.0f);
}
} // namespace

// Gives every polygon an empty chain, then adds a link for each edge shared with a polygon of the
// same tile. If the allocation fails, linkHead stays null, which LinkTileBorder and UnlinkTile
// take as nothing to do.
void NavMesh::LinkTileInterior(NavMeshTile* tile)
{
    const int32_t polyCount = tile->header->polyCount;
    tile->linkHead = static_cast<int32_t*>(
        ORVEX_MALLOC_ALIGNED_NULL(kMemAI, sizeof(int32_t) * size_t(std::max(polyCount, 1)), alignof(int32_t)));
    if (tile->linkHead == nullptr)
        return;
    // Index 0 can be a real link, so -1 marks an empty chain. At least one entry is allocated and
    // filled even for a tile without polygons.
    for (int32_t i = 0; i < std::max(polyCount, 1); ++i)
        tile->linkHead[i] = -1;
    const NavMeshPolyRef base = GetTileRef(tile);
    for (int32_t i = 0; i < polyCount; ++i)
    {
        const NavMeshPoly& poly = tile->polys[i];
        for (int j = poly.vertexCount - 1; j >= 0; --j)
        {
            const uint16_t code = poly.neis[j];
            if (code == 0 || (code & kNavMeshExternalLink) != 0)
                continue;
            // Codes are stored one higher than the polygon index because 0 means no neighbour:
            // code 5 leads to polygon 4.
            AddLink(&tile->linkHead[i], base | NavMeshPolyRef(code - 1), uint8_t(j), kNavMeshInsideTile, 0, 0);
        }
    }
}

// Returns the edge as a line of points from its first to its second vertex, with the detail
// vertices lying on it in between. If there are more than maxPoints, the points that shape the
// line least go first. The two end points are never removed, so maxPoints must be at least 2.
NavMeshStatus NavMesh::GetEdgeDetailPoints(const NavMeshTile* tile, int polyIndex, int edgeIndex, Vector3f* points,
                                           int& count, int maxPoints) const
{
    const NavMeshPoly& poly = tile->polys[polyIndex];
    const Vector3f a = tile->verts[poly.verts[edgeIndex]];
    const Vector3f b = tile->verts[poly.verts[(edgeIndex + 1) % poly.vertexCount]];
    struct Point
    {
        float t;
        Vector3f p;
    };
    Point profile[64];
    int n = 0;
    profile[n++] = Point{0.0f, a};
    const NavMeshPolyDetail& detail = tile->detailMeshes[polyIndex];
    if (detail.vertexCount > 0)
    {
        const float ex = b.x - a.x;
        const float ez = b.z - a.z;
        const float len2 = ex * ex + ez * ez;
        // The projection below divides by this squared length. An edge under 0.01 long in plan
        // gives no points, and callers see that through the count of 0.
        if (!(len2 >= 0.0001f))
        {
            count = 0;
            return kNavMeshFailure;
        }
        int kept = 0;
        // The limit of 62 leaves room in the 64 entries for the two end vertices.
        for (int k = 0; k < detail.vertexCount && kept < 62; ++k)
        {
            const Vector3f& p = tile->detailVerts[detail.firstDetailVert + k];
            float t = ((p.x - a.x) * ex + (p.z - a.z) * ez) / len2;
            t = std::min(1.0f, std::max(0.0f, t));
            // Detail vertices at the very ends would repeat the edge's own vertices.
            if (!(t >= 0.0001f && t <= 0.9999f))
                continue;
            const float dx = t * ex - (p.x - a.x);
            const float dz = t * ez - (p.z - a.z);
            // Keeps only vertices within 0.01 of the edge in plan; height isn't compared, as it is
            // what the profile is meant to bring in.
            if (dx * dx + dz * dz > 0.0001f)
                continue;
            profile[n++] = Point{t, p};
            ++kept;
        }
        // Detail vertices come in no given order along the edge, while the thinning and the slab
        // tests need neighbours in sequence.
        std::stable_sort(profile + 1, profile + n, [](const Point& l, const Point& r) { return l.t < r.t; });
    }
    profile[n++] = Point{1.0f, b};
    // Each round drops the inner point nearest to the line between its two neighbours, then
    // measures again, because a removal changes the neighbours of the points beside it.
    while (n > maxPoints && n > 2)
    {
        int best = 1;
        float bestDist = PointSegmentDistSqr(profile[1].p, profile[0].p, profile[2].p);
        for (int k = 2; k < n - 1; ++k)
        {
            const float d = PointSegmentDistSqr(profile[k].p, profile[k - 1].p, profile[k + 1].p);
            if (d < bestDist)
            {
                bestDist = d;
                best = k;
            }
        }
        for (int k = best; k + 1 < n; ++k)
            profile[k] = profile[k + 1];
        --n;
    }
    for (int k = 0; k < n; ++k)
        points[k] = profile[k].p;
    count = n;
    return kNavMeshSuccess;
}

// Looks through the neighbour's polygons for edges on the given side that face the profile, and
// returns how many refs and intervals it wrote. Each interval is the shared stretch in border
// coordinates, not yet a fraction of the edge.
int NavMesh::FindBorderNeighbours(const Vector3f* profile, int profileCount, const NavMeshTile* neighbour, int side,
                                  float* intervals, NavMeshPolyRef* refs, int maxResults, float climb) const
{
    if (neighbour == nullptr || neighbour->header == nullptr || profileCount < 2)
        return 0;
    SlabPoint own[kMaxProfilePoints];
    ProjectProfileToSide(side, profile, profileCount, own);
    const float b = BorderCoordinate(profile[0], side);
    const uint16_t wanted = uint16_t(kNavMeshExternalLink | side);
    const NavMeshPolyRef base = GetTileRef(neighbour);
    int found = 0;
    for (int32_t i = 0; i < neighbour->header->polyCount; ++i)
    {
        const NavMeshPoly& poly = neighbour->polys[i];
        for (int k = 0; k < poly.vertexCount; ++k)
        {
            if (poly.neis[k] != wanted)
                continue;
            const Vector3f& first = neighbour->verts[poly.verts[k]];
            // The side alone isn't enough; both edges must also lie on the same border line, to
            // within 0.01.
            if (!(std::fabs(BorderCoordinate(first, side) - b) <= 0.01f))
                continue;
            Vector3f points[kMaxProfilePoints];
            int count = 0;
            GetEdgeDetailPoints(neighbour, i, k, points, count, kMaxProfilePoints);
            if (count < 2)
                continue;
            SlabPoint other[kMaxProfilePoints];
            ProjectProfileToSide(side, points, count, other);
            if (!ProfilesOverlap(own, profileCount, other, count, 0.01f, climb * 0.5f))
                continue;
            if (found < maxResults)
            {
                // The shared stretch runs from the later start to the earlier end: profiles over 0
                // to 6 and 4 to 10 give 4 to 6.
                intervals[found * 2 + 0] = std::max(own[0].u, other[0].u);
                intervals[found * 2 + 1] = std::min(own[profileCount - 1].u, other[count - 1].u);
                refs[found] = base | NavMeshPolyRef(i);
                ++found;
            }
            // A polygon is reported once at most, by its first matching edge.
            break;
        }
    }
    return found;
}

// Adds links in one direction only, from the tile to the neighbour; the way back needs another
// call with the tiles exchanged. A side of -1 takes the edges of all sides.
void NavMesh::LinkTileBorder(NavMeshTile* tile, const NavMeshTile* neighbour, int side, float climb)
{
    if (tile == nullptr || neighbour == nullptr || tile->surfaceId != neighbour->surfaceId || tile->linkHead == nullptr)
        return;
    for (int32_t i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPoly& poly = tile->polys[i];
        for (int j = 0; j < poly.vertexCount; ++j)
        {
            const uint16_t code = poly.neis[j];
            if ((code & kNavMeshExternalLink) == 0)
                continue;
            const int edgeSide = code & 0xFF;
            if (side != -1 && edgeSide != side)
                continue;
            Vector3f profile[kMaxProfilePoints];
            int count = 0;
            GetEdgeDetailPoints(tile, i, j, profile, count, kMaxProfilePoints);
            float intervals[kMaxBorderNeighbours * 2];
            NavMeshPolyRef refs[kMaxBorderNeighbours];
            // The opposite side is four steps round the eight: side 2 faces 6, and side 6 wraps to
            // 2.
            const int found = FindBorderNeighbours(profile, count, neighbour, (edgeSide + 4) & 7, intervals, refs,
                                                   kMaxBorderNeighbours, climb);
            const Vector3f& a = tile->verts[poly.verts[j]];
            const Vector3f& b = tile->verts[poly.verts[(j + 1) % poly.vertexCount]];
            const bool alongZ = edgeSide == 0 || edgeSide == 4;
            const float from = alongZ ? a.z : a.x;
            const float span = (alongZ ? b.z : b.x) - from;
            for (int k = 0; k < found; ++k)
            {
                // Turns border coordinates into fractions from a to b. An edge from z 10 to z 0
                // with the interval 2 to 5 gives 0.8 and 0.5, which are swapped and stored as 127
                // and 204.
                float f0 = span != 0.0f ? (intervals[k * 2] - from) / span : 0.0f;
                float f1 = span != 0.0f ? (intervals[k * 2 + 1] - from) / span : 1.0f;
                if (f0 > f1)
                    std::swap(f0, f1);
                AddLink(&tile->linkHead[i], refs[k], uint8_t(j), uint8_t(edgeSide), SpanStep(f0), SpanStep(f1));
            }
        }
    }
}

// Empties every chain of the tile and removes the links pointing back from other polygons and
// off-mesh links. The linkHead array itself stays allocated.
void NavMesh::UnlinkTile(NavMeshTile* tile)
{
    if (tile->linkHead == nullptr)
        return;
    const NavMeshPolyRef base = GetTileRef(tile);
    for (int32_t i = 0; i < tile->header->polyCount; ++i)
    {
        // The chain is taken off first, so links back into this polygon
        // (even from itself) are found only on the other side.
        int32_t index = tile->linkHead[i];
        tile->linkHead[i] = -1;
        const NavMeshPolyRef self = base | NavMeshPolyRef(i);
        while (index != -1)
        {
            // Both values are read before FreeLink gives the entry up.
            const int32_t next = m_Links[index].next;
            const NavMeshPolyRef target = m_Links[index].target;
            // The other side may hold several links to this polygon, and RemoveLinkTo takes out
            // one at a time.
            while (RemoveLinkTo(target, self))
            {
            }
            FreeLink(index);
            index = next;
        }
    }
}
} // namespace orvex
