// The clean-up stages of a carved mesh, run in this order: heights from the
// source detail surface, thin polygons, repeated vertices, vertex
// compaction, neighbours.

#include <cfloat>

#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"

namespace orvex
{
// Gives each vertex of a changed polygon the height of the source surface under it. A vertex
// shared by several changed polygons takes the source polygon of the last one; vertices used only
// by untouched polygons keep source -1 and their height. It runs first because the thinness and
// edge length tests that follow measure 3D distances.
void CarveMesh::RestoreVertexHeights(const CarveSourceDetail& detail)
{
    dynamic_array<int32_t> source(kMemTempAlloc);
    source.resize_with_value(verts.size(), -1);
    for (size_t p = 0; p < polys.size(); ++p)
    {
        const CarvePoly& poly = polys[p];
        if (poly.changed == 0)
            continue;
        for (int i = 0; i < poly.vertCount; ++i)
            if (poly.verts[i] < source.size())
                source[poly.verts[i]] = sourcePolys[p];
    }
    const float kReach = 0.1f;
    for (size_t v = 0; v < verts.size(); ++v)
    {
        const int32_t s = source[v];
        if (s < 0 || size_t(s) >= detail.polys.size())
            continue;
        Vector3f& p = verts[v];
        ClosestSourceHeightCallback closest(p);
        QuerySourceTriangles(detail.polys[size_t(s)], detail, Vector3f(p.x - kReach, p.y, p.z - kReach),
                             Vector3f(p.x + kReach, p.y, p.z + kReach), closest);
        p.y = closest.height;
    }
}

// The fan from corner 0 sums to twice the area, and extent is the largest squared distance from
// that corner. With epsilon 0.1 and a farthest corner 10 away, margin is 0.001 and a doubled area
// up to 0.01 is thin, which is a strip about 0.001 wide. Comparing squares avoids a root.
bool IsThinPolygon(const Vector3f* points, const uint16_t* indices, int count, float epsilon)
{
    if (count < 3)
        return true;
    const Vector3f& p0 = points[indices[0]];
    float area = 0.0f;
    for (int i = 2; i < count; ++i)
        area += Cross2D(p0, points[indices[i - 1]], points[indices[i]]);
    float extent = 0.0f;
    for (int i = 1; i < count; ++i)
    {
        const float d = SqrMagnitude(points[indices[i]] - p0);
        extent = d > extent ? d : extent;
    }
    // Written as a negation so that a NaN area also counts as thin.
    if (!(area > 0.0f))
        return true;
    const float margin = 0.01f * epsilon;
    return area * area <= margin * margin * extent;
}

void CarveMesh::RemoveThinPolygons()
{
    for (size_t k = 0; k < polys.size();)
    {
        // The removal moves the last polygon into slot k, so k stays put to test it next.
        if (IsThinPolygon(verts.data(), polys[k].verts, polys[k].vertCount, epsilon))
            CollapseShortEdgesAndRemovePolygon(int(k));
        else
            ++k;
    }
}

// Merges the ends of edges no longer than epsilon across the whole mesh, then drops the polygon,
// so that its neighbours close the gap. If a and b of a triangle a, b, c are merged, the
// neighbours over b-c and c-a both end up on the edge b-c and can be matched.
void CarveMesh::CollapseShortEdgesAndRemovePolygon(int poly)
{
    const CarvePoly& p = polys[size_t(poly)];
    int count = p.vertCount;
    uint16_t list[kCarveMaxPolyVerts];
    float lengths[kCarveMaxPolyVerts];
    // Works on a copy, because ReplaceVertexIndex rewrites this polygon's own entries too.
    for (int j = 0; j < count; ++j)
        list[j] = p.verts[j];
    for (int j = 0; j < count; ++j)
        lengths[j] = SqrMagnitude(verts[list[j + 1 == count ? 0 : j + 1]] - verts[list[j]]);
    const float limit = epsilon * epsilon;
    // Stopping below three entries limits a triangle to one merge. Lengths are not measured again
    // after a merge.
    while (count >= 3)
    {
        int shortest = 0;
        for (int j = 1; j < count; ++j)
            if (lengths[j] < lengths[shortest])
                shortest = j;
        if (!(lengths[shortest] <= limit))
            break;
        const uint16_t a = list[shortest];
        const uint16_t b = list[shortest + 1 == count ? 0 : shortest + 1];
        if (a != b)
            ReplaceVertexIndex(a, b);
        for (int j = shortest; j + 1 < count; ++j)
        {
            list[j] = list[j + 1];
            lengths[j] = lengths[j + 1];
        }
        --count;
    }
    RemovePolygon(poly);
}

// Collapsing leaves equal neighbouring entries in other polygons, which are squeezed out here.
// From 5, 7, 8, 5 the last entry matches the first, so the first is removed and 7, 8, 5 remains.
void CarveMesh::RemoveRepeatedVertices()
{
    for (size_t k = 0; k < polys.size();)
    {
        CarvePoly& p = polys[k];
        // The count test ends the loop at a single entry, which would otherwise equal itself
        // forever.
        for (int j = 0; j < p.vertCount && p.vertCount > 1;)
        {
            const int next = j + 1 == p.vertCount ? 0 : j + 1;
            if (p.verts[j] != p.verts[next])
            {
                ++j;
                continue;
            }
            for (int i = next; i + 1 < p.vertCount; ++i)
            {
                p.verts[i] = p.verts[i + 1];
                p.neis[i] = p.neis[i + 1];
            }
            --p.vertCount;
            // Removing the first entry moves every entry down by one.
            if (next == 0)
                --j;
        }
        if (p.vertCount < 3)
            RemovePolygon(int(k));
        else
            ++k;
    }
}

// Drops unused vertices and renumbers the rest by first use: polygons 4, 2, 7 and 2, 9, 7 become
// 0, 1, 2 and 1, 3, 2. The welder still holds the old numbering, so it needs Init before it is
// used again.
void CarveMesh::CompactVertices()
{
    dynamic_array<int32_t> remap(kMemTempAlloc);
    remap.resize_with_value(verts.size(), -1);
    dynamic_array<Vector3f> kept(kMemTempAlloc);
    kept.reserve(verts.size());
    for (CarvePoly& p : polys)
        for (int i = 0; i < p.vertCount; ++i)
        {
            int32_t& to = remap[p.verts[i]];
            if (to < 0)
            {
                to = int32_t(kept.size());
                kept.push_back(verts[p.verts[i]]);
            }
            p.verts[i] = uint16_t(to);
        }
    verts = kept;
}

// Two polygons of the same winding walk a shared edge in opposite directions. The first pass
// records edges going from the lower to the higher index, chained by the lower one; the second
// looks up those going down. A border edge walked only downwards therefore gets no record, and
// edges with equal ends are skipped by both passes.
bool CarveMesh::BuildEdgeList(dynamic_array<CarveEdge>& edges) const
{
    const uint16_t kEnd = 0xFFFF;
    edges.clear();
    if (verts.size() >= kEnd || polys.size() >= kEnd)
        return false;
    dynamic_array<uint16_t> first(kMemTempAlloc);
    first.resize_with_value(verts.size(), kEnd);
    dynamic_array<uint16_t> next(kMemTempAlloc);
    for (size_t j = 0; j < polys.size(); ++j)
    {
        const CarvePoly& p = polys[j];
        for (int e = 0; e < p.vertCount; ++e)
        {
            const uint16_t a = p.verts[e];
            const uint16_t b = p.verts[e + 1 == p.vertCount ? 0 : e + 1];
            if (a >= b)
                continue;
            if (edges.size() >= kEnd)
            {
                edges.clear();
                return false;
            }
            const uint16_t index = uint16_t(edges.size());
            edges.push_back(CarveEdge{{a, b}, {uint16_t(j), kEnd}, {uint16_t(e), kEnd}});
            next.push_back(first[a]);
            first[a] = index;
        }
    }
    for (size_t j = 0; j < polys.size(); ++j)
    {
        const CarvePoly& p = polys[j];
        for (int e = 0; e < p.vertCount; ++e)
        {
            const uint16_t a = p.verts[e];
            const uint16_t b = p.verts[e + 1 == p.vertCount ? 0 : e + 1];
            if (a <= b)
                continue;
            for (uint16_t i = first[b]; i != kEnd; i = next[i])
                if (edges[i].vert[1] == a)
                {
                    edges[i].poly[1] = uint16_t(j);
                    edges[i].polyEdge[1] = uint16_t(e);
                    break;
                }
        }
    }
    return true;
}

bool CarveMesh::RebuildNeighbours()
{
    dynamic_array<CarveEdge> edges(kMemTempAlloc);
    if (!BuildEdgeList(edges))
        return false;
    for (const CarveEdge& edge : edges)
    {
        if (edge.poly[1] == 0xFFFF)
            continue;
        // The index is stored plus one because 0 means no neighbour. Unmatched edges are not
        // written, so their entries must already be 0.
        polys[edge.poly[0]].neis[edge.polyEdge[0]] = uint16_t(edge.poly[1] + 1);
        polys[edge.poly[1]].neis[edge.polyEdge[1]] = uint16_t(edge.poly[0] + 1);
    }
    return true;
}
} // namespace orvex
