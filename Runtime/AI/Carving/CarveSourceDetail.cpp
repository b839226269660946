/*
 * Copies a tile's detail surface into per-polygon blocks of centred positions and answers which
 * triangles lie under a box. BuildCarveSourceDetail must run first; it fills the arrays and calls
 * BuildDetailBVTree for the larger polygons. QuerySourceTriangles then walks a polygon's tree, or
 * lists its triangles when it has none, and hands absolute triangle numbers to a callback in
 * batches. The callback turns them back into corners with GetTriangle, as
 * ClosestSourceHeightCallback does to find the surface height at a point.
 */
#include "Runtime/AI/Carving/CarveSourceDetail.h"

#include <algorithm>
#include <cfloat>

#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshTypes.h"

namespace orvex
{
CarveSourceDetail::CarveSourceDetail()
    : verts(kMemTempAlloc), tris(kMemTempAlloc), polys(kMemTempAlloc), nodes(kMemTempAlloc)
{
}

// Triangle numbers are absolute but corner indices count from the polygon's own block, so the
// record must be the triangle's owner. With firstVert 40, corner index 5 reads position 45.
void CarveSourceDetail::GetTriangle(const CarveSourcePoly& poly, int tri, Vector3f out[3]) const
{
    const uint16_t* t = &tris[size_t(tri) * 4];
    for (int c = 0; c < 3; ++c)
        out[c] = verts[size_t(poly.firstVert) + t[c]];
}

// Two passes: the first copies positions and triangles and adds up how many triangles need a tree,
// the second builds the trees once the node array can be reserved in one go.
void BuildCarveSourceDetail(CarveSourceDetail& detail, const NavMeshTile& tile, const Vector3f& centre)
{
    const NavMeshDataHeader& h = *tile.header;
    detail.verts.reserve(size_t(h.vertCount) + size_t(h.detailVertCount));
    detail.tris.resize_initialized(size_t(h.detailTriCount) * 4);
    detail.polys.resize_initialized(size_t(h.detailMeshCount));
    int64_t treeTris = 0;
    int largest = 0;
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        const NavMeshPoly& poly = tile.polys[i];
        const NavMeshPolyDetail& d = tile.detailMeshes[i];
        CarveSourcePoly& record = detail.polys[size_t(i)];
        record.firstVert = int32_t(detail.verts.size());
        // Polygon corners go in before the detail vertices because the triangle indices count in
        // that order. In a polygon of 5 corners, index 5 is its first detail vertex. Corners
        // shared by polygons are stored once per block.
        for (int k = 0; k < poly.vertexCount; ++k)
            detail.verts.push_back(tile.verts[poly.verts[k]] - centre);
        for (uint32_t k = 0; k < d.vertexCount; ++k)
            detail.verts.push_back(tile.detailVerts[d.firstDetailVert + k] - centre);
        record.vertCount = int32_t(poly.vertexCount) + int32_t(d.vertexCount);
        record.firstTri = int32_t(d.firstDetailTri);
        record.triCount = int32_t(d.detailTriCount);
        record.firstNode = 0;
        record.nodeCount = 0;
        for (uint32_t t = 0; t < d.detailTriCount; ++t)
        {
            const NavMeshDetailTri& src = tile.detailTris[d.firstDetailTri + t];
            uint16_t* dst = &detail.tris[(size_t(d.firstDetailTri) + t) * 4];
            dst[0] = src.v[0];
            dst[1] = src.v[1];
            dst[2] = src.v[2];
            dst[3] = src.flags;
        }
        // Exactly 6 triangles still means no tree; 7 give one of 13 nodes.
        if (record.triCount > kCarveDetailTreeMinTris)
        {
            treeTris += record.triCount;
            largest = std::max(largest, record.triCount);
        }
    }
    if (treeTris == 0)
        return;
    // A tree over t triangles has 2t - 1 nodes, so twice the triangle count is enough.
    detail.nodes.reserve(size_t(treeTris) * 2);
    dynamic_array<CarveBVNode> scratch(kMemTempAlloc);
    scratch.reserve(size_t(largest) * 2);
    for (int32_t i = 0; i < h.polyCount; ++i)
    {
        CarveSourcePoly& record = detail.polys[size_t(i)];
        if (record.triCount <= kCarveDetailTreeMinTris)
            continue;
        // The triangle pointer starts at the polygon's first triangle, so leaves hold numbers
        // relative to the polygon and the query has to add firstTri. Nodes are appended per
        // polygon, and their skip counts are relative, so they stay valid after the copy.
        BuildDetailBVTree(&detail.verts[size_t(record.firstVert)], scratch, &detail.tris[size_t(record.firstTri) * 4],
                          record.triCount);
        record.firstNode = int32_t(detail.nodes.size());
        record.nodeCount = int32_t(scratch.size());
        for (const CarveBVNode& node : scratch)
            detail.nodes.push_back(node);
    }
}

bool BuildDetailBVTree(const Vector3f* block, dynamic_array<CarveBVNode>& nodes, const uint16_t* tris, int triCount)
{
    dynamic_array<CarveBVItem> items(kMemTempAlloc);
    items.resize_uninitialized(size_t(triCount));
    for (int t = 0; t < triCount; ++t)
    {
        CarveBVItem& item = items[size_t(t)];
        const Vector3f& first = block[tris[t * 4]];
        for (int a = 0; a < 3; ++a)
            item.bmin[a] = item.bmax[a] = first[a];
        for (int c = 1; c < 3; ++c)
        {
            const Vector3f& p = block[tris[t * 4 + c]];
            for (int a = 0; a < 3; ++a)
            {
                item.bmin[a] = std::min(item.bmin[a], p[a]);
                item.bmax[a] = std::max(item.bmax[a], p[a]);
            }
        }
        item.index = t;
    }
    nodes.clear();
    if (triCount > 0)
        SubdivideDetailBV(nodes, items.data(), 0, triCount);
    return true;
}

// Writes the subtree over items imin to imax - 1 in depth-first order, parent before children. The
// range must not be empty, as the box starts from its first item.
void SubdivideDetailBV(dynamic_array<CarveBVNode>& nodes, CarveBVItem* items, int imin, int imax)
{
    // The node is addressed by index because the recursion appends to the array and may move its
    // storage.
    const size_t at = nodes.size();
    CarveBVNode node;
    for (int a = 0; a < 3; ++a)
    {
        node.bmin[a] = items[imin].bmin[a];
        node.bmax[a] = items[imin].bmax[a];
    }
    for (int i = imin + 1; i < imax; ++i)
        for (int a = 0; a < 3; ++a)
        {
            node.bmin[a] = std::min(node.bmin[a], items[i].bmin[a]);
            node.bmax[a] = std::max(node.bmax[a], items[i].bmax[a]);
        }
    node.index = 0;
    nodes.push_back(node);
    if (imax - imin == 1)
    {
        nodes[at].index = items[imin].index;
        return;
    }
    // The longest side of the box picks the axis, and a tie goes to the lower one. Height counts
    // here too, although the query tests only x and z.
    const float extent[3] = {node.bmax[0] - node.bmin[0], node.bmax[1] - node.bmin[1], node.bmax[2] - node.bmin[2]};
    int axis = extent[1] > extent[0] ? 1 : 0;
    if (extent[2] > extent[axis])
        axis = 2;
    std::sort(items + imin, items + imax,
              [axis](const CarveBVItem& a, const CarveBVItem& b)
              {
                  const float ca = float((double(a.bmin[axis]) + double(a.bmax[axis])) * 0.5);
                  const float cb = float((double(b.bmin[axis]) + double(b.bmax[axis])) * 0.5);
                  return ca < cb;
              });
    // Halving by count keeps the depth logarithmic even when many centres coincide: 7 items split
    // into 3 and 4. Neither half is empty, since a range of one has returned above.
    const int split = imin + (imax - imin) / 2;
    SubdivideDetailBV(nodes, items, imin, split);
    SubdivideDetailBV(nodes, items, split, imax);
    // Known only after both halves are written. Three items from slot 0 give 5 nodes, so the root
    // gets 0 - 5 + 1 = -4. An inner node has at least two descendants, so its value can't be
    // mistaken for leaf 0.
    nodes[at].index = int32_t(at) - int32_t(nodes.size()) + 1;
}

// Detail vertices are included, so the box also covers places where the detail surface rises above
// or dips below the polygon's corners.
void GetSourcePolygonBounds(const CarveSourceDetail& detail, int poly, MinMaxAABB& bounds)
{
    bounds.Init();
    const CarveSourcePoly& record = detail.polys[size_t(poly)];
    for (int32_t i = 0; i < record.vertCount; ++i)
        bounds.Encapsulate(detail.verts[size_t(record.firstVert + i)]);
}

void QuerySourceTriangles(const CarveSourcePoly& poly, const CarveSourceDetail& detail, const Vector3f& boxMin,
                          const Vector3f& boxMax, CarveTriangleCallback& callback)
{
    int32_t batch[kCarveTriangleBatch];
    int count = 0;
    // The batch is flushed only when another triangle arrives, and the rest goes out at the end.
    // 33 triangles arrive as 32 and 1, and the callback is not called with a count of 0.
    auto add = [&](int32_t tri)
    {
        if (count == kCarveTriangleBatch)
        {
            callback.ProcessTriangles(detail, poly, batch, count);
            count = 0;
        }
        batch[count++] = tri;
    };
    if (poly.nodeCount > 0)
    {
        const CarveBVNode* nodes = &detail.nodes[size_t(poly.firstNode)];
        for (int32_t at = 0; at < poly.nodeCount;)
        {
            const CarveBVNode& node = nodes[at];
            const bool overlap = boxMin.x <= node.bmax[0] && node.bmin[0] <= boxMax.x && boxMin.z <= node.bmax[2] &&
                                 node.bmin[2] <= boxMax.z;
            const bool leaf = node.index >= 0;
            if (leaf && overlap)
                add(poly.firstTri + node.index);
            // An overlapping node or a leaf steps to the next node. A rejected inner node jumps by
            // its descendant count, which lands on the last leaf of its own subtree; that leaf's
            // box lies within the rejected one, so it fails as well and the walk moves past the
            // subtree.
            at += overlap || leaf ? 1 : -node.index;
        }
    }
    else
    {
        for (int32_t t = 0; t < poly.triCount; ++t)
            add(poly.firstTri + t);
    }
    if (count > 0)
        callback.ProcessTriangles(detail, poly, batch, count);
}

ClosestSourceHeightCallback::ClosestSourceHeightCallback(const Vector3f& inPoint)
    : point(inPoint), height(inPoint.y), bestDistance(FLT_MAX)
{
}

// The best result is kept in the members, so it carries over from batch to batch. A new point
// needs a new callback or a reset of height and bestDistance.
void ClosestSourceHeightCallback::ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly,
                                                   const int32_t* tris, int count)
{
    for (int i = 0; i < count; ++i)
    {
        Vector3f v[3];
        detail.GetTriangle(poly, tris[i], v);
        float h;
        // A triangle under the point beats any edge. Distance 0 turns off the edge search for
        // later triangles, but a later triangle that also contains the point still replaces the
        // height.
        if (ClosestHeightPointTriangle(h, point, v[0], v[1], v[2]))
        {
            height = h;
            bestDistance = 0.0f;
            continue;
        }
        if (!(bestDistance > 0.0f))
            continue;
        float nearest = FLT_MAX;
        float nearestHeight = height;
        for (int e = 0; e < 3; ++e)
        {
            const Vector3f& a = v[e];
            const Vector3f& b = v[e == 2 ? 0 : e + 1];
            float t;
            const float d = DistancePointSegmentSqr2D(point, a, b, t);
            if (d < nearest)
            {
                nearest = d;
                // Distance is measured in x and z only, and the height is interpolated along the
                // edge: with ends at 1 and 3 and t = 0.25 it is 1.5.
                nearestHeight = a.y + t * (b.y - a.y);
            }
        }
        if (nearest < bestDistance)
        {
            bestDistance = nearest;
            height = nearestHeight;
        }
    }
}
} // namespace orvex
