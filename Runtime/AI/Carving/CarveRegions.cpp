/*
 * Finds where an obstacle's volume meets a tile's surface and cuts that footprint out of the carve
 * mesh. BuildCarveRegions comes first and reads only the source tile: it flood-fills polygons
 * under the search box into groups and turns the surface points found inside the volume into
 * footprint planes. CutCarveRegions then clips the mesh polygons of each group to those planes;
 * where something remains inside, TriangulateCutRing fills the ring around it and
 * MergeCutTriangles joins the triangles. Source polygon numbers tie the two stages together, and
 * pieces inherit them so that later regions can cut them again.
 */
#include "Runtime/AI/Carving/CarveRegions.h"

#include <cmath>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/AI/NavGeometry.h"
#include "Runtime/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Meshes/Intersection.h"

namespace orvex
{
namespace
{
const float kRegionWeld = 0.01f;
const float kFootprintSimplify = 0.01f;

// A mark only moves upwards. Polygons outside the search box stay at 0, so the flood fill can't
// pass through them even when they connect two marked ones.
enum : uint8_t
{
    kPolyUntouched = 0,
    kPolyUnderBox = 1,
    kPolyTaken = 2,
};

// The footprint of the points on the horizontal plane; false below 3 hull
// points.
bool BuildFootprintPlanes(const dynamic_array<Vector3f>& points, dynamic_array<CarvePlane>& planes)
{
    dynamic_array<Vector2f> projected(kMemTempAlloc);
    projected.reserve(points.size());
    // The 2D y holds the surface z, and the outline below unpacks it the same way at height 0.
    for (const Vector3f& p : points)
        projected.push_back(Vector2f(p.x, p.z));
    dynamic_array<Vector2f> hull(kMemTempAlloc);
    ComputeConvexHull2D(hull, projected.data(), int(projected.size()));
    SimplifyPolygon2D(hull, kFootprintSimplify);
    // The count is tested after simplifying, which can take corners away. On false the planes have
    // not been touched.
    if (hull.size() < 3)
        return false;
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    outline.reserve(hull.size());
    for (const Vector2f& p : hull)
        outline.push_back(Vector3f(p.x, 0.0f, p.y));
    BuildEdgePlanes(planes, outline.data(), int(outline.size()));
    return true;
}
} // namespace

// Works in three passes: mark the polygons whose bounds meet the box, group the marked ones over
// shared edges, then test each group's triangles against the volume itself. The last pass may
// shrink a group or empty it, but never splits it, so its remaining polygons need not touch each
// other.
bool BuildCarveRegions(dynamic_array<CarveRegion>& regions, const dynamic_array<CarvePlane>& planes,
                       const MinMaxAABB& searchBox, const CarveSourceDetail& detail, const NavMeshTile& tile)
{
    const int polyCount = tile.header->polyCount;
    dynamic_array<uint8_t> marks(kMemTempAlloc);
    marks.resize_with_value(uint32_t(polyCount), kPolyUntouched);
    int marked = 0;
    for (int i = 0; i < polyCount; ++i)
    {
        MinMaxAABB bounds;
        GetSourcePolygonBounds(detail, i, bounds);
        if (TestMinMaxAABBOverlap(bounds, searchBox))
        {
            marks[uint32_t(i)] = kPolyUnderBox;
            ++marked;
        }
    }
    // Regions already in the array are kept; the later passes and the return value concern only
    // those from here on.
    const uint32_t first = regions.size();
    regions.reserve(first + uint32_t(marked));

    dynamic_array<int32_t> stack(kMemTempAlloc);
    for (int i = 0; i < polyCount; ++i)
    {
        if (marks[uint32_t(i)] != kPolyUnderBox)
            continue;
        CarveRegion region;
        // Marked when pushed, not when popped. Otherwise a polygon reached from two neighbours
        // would be stacked twice and listed twice in the region.
        marks[uint32_t(i)] = kPolyTaken;
        stack.push_back(i);
        while (!stack.empty())
        {
            const int32_t p = stack.back();
            stack.pop_back();
            region.polys.push_back(p);
            const NavMeshPoly& poly = tile.polys[p];
            for (int e = 0; e < poly.vertexCount; ++e)
            {
                // Codes are one-based: 5 means polygon 4, and 0 means no neighbour. That is why a
                // code equal to polyCount still passes the range test, as it names the last
                // polygon.
                const uint16_t n = poly.neis[e];
                if (n == 0 || (n & kNavMeshExternalLink) != 0 || int(n) > polyCount)
                    continue;
                if (marks[uint32_t(n - 1)] == kPolyUnderBox)
                {
                    marks[uint32_t(n - 1)] = kPolyTaken;
                    stack.push_back(int32_t(n - 1));
                }
            }
        }
        regions.push_back(region);
    }
    if (regions.size() == first)
        return false;

    dynamic_array<Vector3f> points(kMemTempAlloc);
    for (uint32_t r = first; r < regions.size(); ++r)
    {
        CarveRegion& region = regions[r];
        points.clear();
        CollectTrianglePointsInHull collector(planes.data(), int(planes.size()), points, kRegionWeld);
        // A polygon without a hit is replaced by the last one, so k stays put to test the
        // newcomer. With polys 4, 7, 9 and no hit in 4, the list becomes 9, 7 and slot 0 is tested
        // again.
        for (uint32_t k = 0; k < region.polys.size();)
        {
            collector.found = false;
            QuerySourceTriangles(detail.polys[uint32_t(region.polys[k])], detail, searchBox.m_Min, searchBox.m_Max,
                                 collector);
            if (collector.found)
            {
                ++k;
                continue;
            }
            region.polys[k] = region.polys.back();
            region.polys.pop_back();
        }
        // The region stays in the array as an empty entry, which CutCarveRegions skips.
        if (points.empty() || !BuildFootprintPlanes(points, region.planes))
        {
            region.polys.clear();
            region.planes.clear();
        }
    }
    return true;
}

// Regions are applied one after another to the same mesh, so each one cuts what the earlier ones
// left. The result therefore depends on the order of the regions.
bool CutCarveRegions(CarveMesh& mesh, const dynamic_array<CarveRegion>& regions)
{
    bool cut = false;
    dynamic_array<Vector3f> outline(kMemTempAlloc);
    dynamic_array<Vector3f> hole(kMemTempAlloc);
    dynamic_array<Vector3f> scratch(kMemTempAlloc);
    dynamic_array<Vector3f> triangle(kMemTempAlloc);
    dynamic_array<dynamic_array<Vector3f>> pieces(kMemTempAlloc);
    pieces.reserve(12);
    uint8_t tags[kCarveClipCapacity + 1];
    for (const CarveRegion& region : regions)
    {
        if (region.polys.empty() || region.planes.empty())
            continue;
        // The count is fixed before the loop because pieces are appended to the same array. Pieces
        // made by this region lie beyond it and are not cut again until the next region.
        const uint32_t count = mesh.polys.size();
        uint32_t removed = 0;
        for (uint32_t i = 0; i < count; ++i)
        {
            // Matched by source number, not by mesh index: earlier cuts move polygons around and
            // can leave several mesh polygons with one source.
            bool member = false;
            for (int32_t p : region.polys)
                member = member || p == mesh.sourcePolys[i];
            if (!member)
                continue;
            Vector3f positions[kCarveMaxPolyVerts];
            const int n = mesh.GetPolygonPositions(int(i), positions);
            // The hole starts as a copy of the polygon, and clipping reduces it to the part inside
            // the footprint. An empty result means the polygon lies outside and stays as it is.
            hole.clear();
            for (int k = 0; k < n; ++k)
                hole.push_back(positions[k]);
            mesh.ClipPolygonToHull(hole, region.planes.data(), int(region.planes.size()), scratch, tags);
            if (hole.empty())
                continue;
            cut = true;
            outline.clear();
            for (int k = 0; k < n; ++k)
                outline.push_back(positions[k]);
            TriangulateCutRing(mesh, pieces, outline, hole, triangle, tags, region);
            MergeCutTriangles(pieces);

            // Read before the slot is overwritten below, since the new pieces need the number of
            // the polygon that was cut.
            const int32_t source = mesh.sourcePolys[i];
            // Slots below removed are dead, and those from removed up to i hold survivors. Moving
            // the first survivor into the cut slot keeps the dead ones together at the front for
            // one erase. With A B C D and B and D cut, A moves to slot 1 and then to slot 3, and
            // erasing two slots leaves C, A and the pieces.
            if (i != removed)
            {
                mesh.polys[i] = mesh.polys[removed];
                mesh.sourcePolys[i] = mesh.sourcePolys[removed];
            }
            ++removed;
            for (const dynamic_array<Vector3f>& piece : pieces)
            {
                CarvePoly poly = {};
                const uint32_t size = piece.size() < uint32_t(kCarveMaxPolyVerts) ? piece.size() : uint32_t(kCarveMaxPolyVerts);
                // Going through the welder lets pieces that meet at a corner share one vertex
                // index.
                for (uint32_t k = 0; k < size; ++k)
                    poly.verts[k] = uint16_t(mesh.welder.FindOrAddVertex(piece[k]));
                poly.vertCount = uint8_t(size);
                poly.changed = 1;
                mesh.polys.push_back(poly);
                mesh.sourcePolys.push_back(source);
            }
        }
        if (removed > 0)
        {
            mesh.polys.erase(mesh.polys.begin(), mesh.polys.begin() + removed);
            mesh.sourcePolys.erase(mesh.sourcePolys.begin(), mesh.sourcePolys.begin() + removed);
        }
    }
    return cut;
}

namespace
{
struct RingEmitter
{
    dynamic_array<dynamic_array<Vector3f>>& pieces;
    dynamic_array<Vector3f>& triangle;

    // False for a degenerate triangle, which is dropped.
    bool Emit(const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        if (IsDegenerateTriangle(a, b, c))
            return false;
        triangle.clear();
        triangle.push_back(a);
        triangle.push_back(b);
        triangle.push_back(c);
        pieces.push_back(triangle);
        return true;
    }
};
} // namespace

// Builds one triangle on each hole edge that a footprint plane made, reaching out to the outline
// vertex farthest beyond that plane, then fans the remaining outline edges from the hole vertices
// between those triangles. With more than one hole vertex and no plane tag among them, nothing is
// emitted and the polygon disappears without pieces.
void TriangulateCutRing(const CarveMesh& mesh, dynamic_array<dynamic_array<Vector3f>>& pieces,
                        const dynamic_array<Vector3f>& outline, const dynamic_array<Vector3f>& hole,
                        dynamic_array<Vector3f>& triangle, const uint8_t* tags, const CarveRegion& region)
{
    pieces.clear();
    const int n = int(outline.size());
    const int m = int(hole.size());
    RingEmitter emit{pieces, triangle};
    uint8_t used[kCarveClipCapacity] = {};
    for (int k = 0; k < m; ++k)
        if (tags[k] < kCarvePlaneTag && tags[k] < n)
            used[tags[k]] = 1;
    // A single vertex has no hole edge, as its previous vertex is itself, so the ring is a plain
    // fan around it.
    if (m == 1)
    {
        for (int i = 0; i < n; ++i)
            if (!used[i])
                emit.Emit(hole[0], outline[uint32_t(i)], outline[uint32_t((i + 1) % n)]);
        return;
    }
    // For hole vertex k, A is the outline vertex chosen by the edge arriving at k and B the one
    // chosen by the edge leaving it. Either stays -1 when that edge got no triangle.
    int A[kCarveClipCapacity + 1];
    int B[kCarveClipCapacity + 1];
    for (int k = 0; k < m; ++k)
        A[k] = B[k] = -1;
    const int planeCount = int(region.planes.size());
    for (int k = 0; k < m; ++k)
    {
        if (tags[k] < kCarvePlaneTag || tags[k] - kCarvePlaneTag >= planeCount)
            continue;
        const CarvePlane& plane = region.planes[uint32_t(tags[k] - kCarvePlaneTag)];
        int best = -1;
        // Starting at epsilon keeps outline vertices that practically lie on the plane from being
        // chosen, which would give a sliver.
        float bestDistance = mesh.epsilon;
        for (int j = 0; j < n; ++j)
        {
            const float d = plane.Distance(outline[uint32_t(j)]);
            if (d > bestDistance)
            {
                best = j;
                bestDistance = d;
            }
        }
        if (best < 0)
            continue;
        const int previous = (k + m - 1) % m;
        A[k] = best;
        B[previous] = best;
        emit.Emit(hole[uint32_t(k)], hole[uint32_t(previous)], outline[uint32_t(best)]);
    }
    // Fills the gap at each hole vertex between its two edge triangles. With n = 4, A = 1 and B =
    // 3 the forward walk emits outline edges 1-2 and 2-3 and marks 2 and 3, the far ends. When B
    // is -1 the walk has no target and ends at a used mark or a degenerate triangle.
    for (int k = 0; k < m; ++k)
    {
        const Vector3f& h = hole[uint32_t(k)];
        if (A[k] != -1)
        {
            for (int a = A[k]; a != B[k];)
            {
                const int b = (a + 1) % n;
                if (used[b] || !emit.Emit(h, outline[uint32_t(a)], outline[uint32_t(b)]))
                    break;
                used[b] = 1;
                a = b;
            }
        }
        // The backward walk covers what the forward one could not reach after stopping early. The
        // shared marks keep it from emitting an edge twice.
        if (B[k] != -1)
        {
            for (int b = B[k]; b != A[k];)
            {
                const int a = (b + n - 1) % n;
                if (used[b] || !emit.Emit(h, outline[uint32_t(a)], outline[uint32_t(b)]))
                    break;
                used[b] = 1;
                b = a;
            }
        }
    }
}

// Each piece absorbs later ones in a single sweep. A candidate refused early in the sweep is not
// tried again after the piece has grown, so the result depends on the triangle order and need not
// be the smallest set.
void MergeCutTriangles(dynamic_array<dynamic_array<Vector3f>>& pieces)
{
    dynamic_array<Vector3f> current(kMemTempAlloc);
    dynamic_array<Vector3f> merged(kMemTempAlloc);
    current.reserve(kCarveMaxPolyVerts);
    for (uint32_t i = 0; i < pieces.size(); ++i)
    {
        current = pieces[i];
        // Running downwards makes the erase harmless: only entries already visited shift.
        for (uint32_t j = pieces.size() - 1; j > i; --j)
        {
            if (!MergePolygonPair(merged, current.data(), int(current.size()), pieces[j].data(),
                                  int(pieces[j].size())))
                continue;
            current = merged;
            pieces.erase(pieces.begin() + j);
        }
        pieces[i] = current;
    }
}
} // namespace orvex
