/*
 * Turns a small grid description into the binary image of one navigation tile. The caller sets the
 * fields, and Build first numbers the quads that are kept, then sizes the blob from the resulting
 * counts and fills its sections in order: header, vertices, polygons, detail records, detail
 * vertices, detail triangles, tree nodes. That numbering ties the sections together, since a
 * polygon, its detail record and its tree leaf share one index. Nothing is cached, so a fixture
 * can be changed and built again.
 */
#pragma once

// A hand-made generator of navigation tile blobs for tests, fuzz seeds and
// benchmarks: a grid of square quads with chosen heights, holes, per-quad
// flags and areas, an optional centre detail vertex per quad and an optional
// BV tree. It is not the tile writer; the writer is checked against it.
//
// Threading: none. Ownership: the returned bytes are the caller's (kept in
// 32-bit words so the sections stay aligned).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "Runtime/AI/NavMesh/NavMeshTypes.h"

namespace orvex
{
// Build asks for the height of a vertex several times, for the bounds and for the vertex itself,
// so the callback must give the same answer each time or vertices may fall outside the header's
// box.
struct NavMeshTileFixture
{
    int tileX = 0;
    int tileY = 0;
    int agentTypeId = 0;
    int quadsX = 2;
    int quadsZ = 2;
    // Must not be zero: Build divides by it to get the tree's quantisation factor.
    float quadSize = 1.0f;
    // Height of grid vertex (i, k), i along x, k along z, in the tile.
    std::function<float(int i, int k)> height = [](int, int) { return 0.0f; };
    // Quads that are left out.
    std::function<bool(int i, int k)> hole = [](int, int) { return false; };
    std::function<uint8_t(int i, int k)> area = [](int, int) { return uint8_t(0); };
    std::function<uint32_t(int i, int k)> flags = [](int, int) { return 1u; };
    // When set, each quad becomes a fan of four detail triangles around its centre instead of two
    // triangles.
    bool detailCentre = false;
    // Height added to the centre detail vertex.
    float centreBump = 0.0f;
    bool bvTree = true;
    // Keeps only the first quads (k outer, i inner) when not negative: the
    // polygon count of a large grid.
    int maxPolys = -1;

    float TileWidthX() const { return float(quadsX) * quadSize; }
    float TileWidthZ() const { return float(quadsZ) * quadSize; }
    // Tiles of equal size line up edge to edge: with two quads of size 1, tile 1 starts at x = 2,
    // where tile 0 ends. The tile's second coordinate, tileY, runs along z.
    float OriginX() const { return float(tileX) * TileWidthX(); }
    float OriginZ() const { return float(tileY) * TileWidthZ(); }

    // Polygon index of quad (i, k), -1 for a hole.
    std::vector<int> PolyIndices() const
    {
        // Quads beyond maxPolys keep the -1 too, so later steps treat them as holes.
        std::vector<int> index(size_t(quadsX * quadsZ), -1);
        int n = 0;
        // Numbers are dense and row by row: a 2 by 2 grid with a hole at (1, 0) gives {0, -1, 1,
        // 2}.
        for (int k = 0; k < quadsZ; ++k)
            for (int i = 0; i < quadsX; ++i)
                if (!hole(i, k) && (maxPolys < 0 || n < maxPolys))
                    index[size_t(k * quadsX + i)] = n++;
        return index;
    }

    std::vector<uint32_t> Build() const
    {
        const std::vector<int> index = PolyIndices();
        const int polyCount = int(std::count_if(index.begin(), index.end(), [](int v) { return v >= 0; }));
        // Vertices are written for the whole grid, also those that only holes touch.
        const int vertCount = (quadsX + 1) * (quadsZ + 1);
        const int detailVertCount = detailCentre ? polyCount : 0;
        const int detailTriCount = polyCount * (detailCentre ? 4 : 2);
        // A binary tree with one polygon per leaf has n leaves and n - 1 inner nodes, so 4
        // polygons need 7 nodes; the max keeps an empty tile at 0 instead of -1.
        const int bvNodeCount = bvTree ? std::max(polyCount * 2 - 1, 0) : 0;
        NavMeshDataHeader h = {};
        h.magic = kNavMeshMagic;
        h.version = kNavMeshVersion;
        h.x = tileX;
        h.y = tileY;
        h.agentTypeId = agentTypeId;
        h.polyCount = polyCount;
        h.vertCount = vertCount;
        h.detailMeshCount = polyCount;
        h.detailVertCount = detailVertCount;
        h.detailTriCount = detailTriCount;
        h.bvNodeCount = bvNodeCount;
        float ymin = 1e30f, ymax = -1e30f;
        for (int k = 0; k <= quadsZ; ++k)
            for (int i = 0; i <= quadsX; ++i)
            {
                ymin = std::min(ymin, height(i, k));
                ymax = std::max(ymax, height(i, k));
            }
        // A centre vertex is the mean of its corners plus the bump, so widening the range by the
        // bump is enough to contain it. Heights 0 to 2 with a bump of -1 give -1 to 2.
        ymin = std::min(ymin, ymin + centreBump);
        ymax = std::max(ymax, ymax + centreBump);
        h.bmin[0] = OriginX();
        h.bmin[1] = ymin;
        h.bmin[2] = OriginZ();
        h.bmax[0] = OriginX() + TileWidthX();
        h.bmax[1] = ymax;
        h.bmax[2] = OriginZ() + TileWidthZ();
        // One quantised unit is one quad, which lets the tree below use grid indices directly as x
        // and z bounds.
        h.bvQuantFactor = 1.0f / quadSize;

        // The literal sizes must equal the sizeof of the types the section pointers step over
        // below; otherwise the last sections would run past the end of the buffer.
        const size_t size = sizeof(h) + size_t(vertCount) * 12 + size_t(polyCount) * (32 + 12) +
                            size_t(detailVertCount) * 12 + size_t(detailTriCount) * 8 + size_t(bvNodeCount) * 16;
        // The zero fill matters: fields not assigned below, such as the detail vertex range of a
        // quad without a centre vertex, stay 0.
        std::vector<uint32_t> words(size / 4, 0u);
        uint8_t* base = reinterpret_cast<uint8_t*>(words.data());
        std::memcpy(base, &h, sizeof(h));
        Vector3f* verts = reinterpret_cast<Vector3f*>(base + sizeof(h));
        NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(verts + vertCount);
        NavMeshPolyDetail* details = reinterpret_cast<NavMeshPolyDetail*>(polys + polyCount);
        Vector3f* detailVerts = reinterpret_cast<Vector3f*>(details + polyCount);
        NavMeshDetailTri* tris = reinterpret_cast<NavMeshDetailTri*>(detailVerts + detailVertCount);
        NavMeshBVNode* nodes = reinterpret_cast<NavMeshBVNode*>(tris + detailTriCount);

        // Row by row like the quads, but with quadsX + 1 vertices per row: for quadsX = 2, vertex
        // (1, 1) is 4. The result is 16 bits wide, so the grid may have at most 65536 vertices.
        auto vertexIndex = [&](int i, int k) { return uint16_t(k * (quadsX + 1) + i); };
        for (int k = 0; k <= quadsZ; ++k)
            for (int i = 0; i <= quadsX; ++i)
                verts[vertexIndex(i, k)] =
                    Vector3f(OriginX() + float(i) * quadSize, height(i, k), OriginZ() + float(k) * quadSize);
        // Three cases: outside the grid gives an external link with its side number, a hole gives
        // 0, and a polygon gives its index plus one, so that polygon 0 is not mistaken for no
        // neighbour.
        auto neighbour = [&](int i, int k, int side) -> uint16_t
        {
            if (i < 0 || i >= quadsX || k < 0 || k >= quadsZ)
                return uint16_t(kNavMeshExternalLink | side);
            const int n = index[size_t(k * quadsX + i)];
            return n < 0 ? uint16_t(0) : uint16_t(n + 1);
        };
        for (int k = 0; k < quadsZ; ++k)
            for (int i = 0; i < quadsX; ++i)
            {
                const int p = index[size_t(k * quadsX + i)];
                if (p < 0)
                    continue;
                NavMeshPoly& poly = polys[p];
                // Corners in the order whose edges run -x, +z, +x, -z.
                poly.verts[0] = vertexIndex(i, k);
                poly.verts[1] = vertexIndex(i, k + 1);
                poly.verts[2] = vertexIndex(i + 1, k + 1);
                poly.verts[3] = vertexIndex(i + 1, k);
                // Entry n belongs to the edge from corner n to the next, so this order must follow
                // the corner order above.
                poly.neis[0] = neighbour(i - 1, k, 4);
                poly.neis[1] = neighbour(i, k + 1, 2);
                poly.neis[2] = neighbour(i + 1, k, 0);
                poly.neis[3] = neighbour(i, k - 1, 6);
                poly.vertexCount = 4;
                poly.flags = flags(i, k);
                poly.area = area(i, k);
                NavMeshPolyDetail& d = details[p];
                if (detailCentre)
                {
                    d.firstDetailVert = uint32_t(p);
                    d.vertexCount = 1;
                    d.firstDetailTri = uint32_t(p * 4);
                    d.detailTriCount = 4;
                    float sum = 0.0f;
                    for (int c = 0; c < 4; ++c)
                        sum += verts[poly.verts[c]].y;
                    detailVerts[p] = Vector3f(OriginX() + (float(i) + 0.5f) * quadSize, sum / 4.0f + centreBump,
                                              OriginZ() + (float(k) + 0.5f) * quadSize);
                    // Indices are local to the polygon: 0 to 3 are its corners and 4 is its first
                    // detail vertex. The fan is (0,1,4), (1,2,4), (2,3,4), (3,0,4).
                    for (int c = 0; c < 4; ++c)
                        tris[p * 4 + c] = NavMeshDetailTri{{uint16_t(c), uint16_t((c + 1) % 4), 4}, 0};
                }
                else
                {
                    d.firstDetailTri = uint32_t(p * 2);
                    d.detailTriCount = 2;
                    tris[p * 2 + 0] = NavMeshDetailTri{{0, 1, 2}, 0};
                    tris[p * 2 + 1] = NavMeshDetailTri{{0, 2, 3}, 0};
                }
            }
        // Without this check an empty item list would make subdivide recurse without end, since it
        // stops only at a range of one.
        if (bvTree && polyCount > 0)
        {
            struct Item
            {
                uint16_t bmin[3], bmax[3];
                int poly;
            };
            std::vector<Item> items;
            for (int k = 0; k < quadsZ; ++k)
                for (int i = 0; i < quadsX; ++i)
                {
                    const int p = index[size_t(k * quadsX + i)];
                    if (p < 0)
                        continue;
                    Item item;
                    float lo = 1e30f, hi = -1e30f;
                    for (int c = 0; c < 4; ++c)
                    {
                        lo = std::min(lo, verts[polys[p].verts[c]].y);
                        hi = std::max(hi, verts[polys[p].verts[c]].y);
                    }
                    if (detailCentre)
                    {
                        lo = std::min(lo, detailVerts[p].y);
                        hi = std::max(hi, detailVerts[p].y);
                    }
                    item.bmin[0] = uint16_t(i);
                    item.bmax[0] = uint16_t(i + 1);
                    item.bmin[2] = uint16_t(k);
                    item.bmax[2] = uint16_t(k + 1);
                    // Rounded outwards so the box never shrinks: with a factor of 2, heights 0.3
                    // to 0.8 above ymin become 0 to 2.
                    item.bmin[1] = uint16_t(std::floor((lo - ymin) * h.bvQuantFactor));
                    item.bmax[1] = uint16_t(std::ceil((hi - ymin) * h.bvQuantFactor));
                    item.poly = p;
                    items.push_back(item);
                }
            int written = 0;
            // Writes the subtree for items [begin, end) in preorder: the node takes its slot
            // first, then come the left half and the right half.
            std::function<void(int, int)> subdivide = [&](int begin, int end)
            {
                const int at = written++;
                NavMeshBVNode& node = nodes[at];
                if (end - begin == 1)
                {
                    std::memcpy(node.bmin, items[size_t(begin)].bmin, 6);
                    std::memcpy(node.bmax, items[size_t(begin)].bmax, 6);
                    node.i = items[size_t(begin)].poly;
                    return;
                }
                uint16_t lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
                for (int n = begin; n < end; ++n)
                    for (int a = 0; a < 3; ++a)
                    {
                        lo[a] = std::min(lo[a], items[size_t(n)].bmin[a]);
                        hi[a] = std::max(hi[a], items[size_t(n)].bmax[a]);
                    }
                // Splits along the longer of x and z, x on a tie; height is never a split axis.
                const int axis = (hi[2] - lo[2]) > (hi[0] - lo[0]) ? 2 : 0;
                // The polygon index breaks ties, so equal input gives the same node order although
                // std::sort is not stable.
                std::sort(items.begin() + begin, items.begin() + end,
                          [axis](const Item& a, const Item& b)
                          { return a.bmin[axis] < b.bmin[axis] || (a.bmin[axis] == b.bmin[axis] && a.poly < b.poly); });
                const int mid = begin + (end - begin) / 2;
                subdivide(begin, mid);
                subdivide(mid, end);
                std::memcpy(node.bmin, lo, 6);
                std::memcpy(node.bmax, hi, 6);
                // Only known once both halves are written: the negated number of nodes in this
                // subtree, so a reader can skip it. For a full 2 by 2 grid the root holds -7 and
                // its two children -3 each, while leaves hold a polygon index of 0 or more.
                node.i = -(written - at);
            };
            subdivide(0, int(items.size()));
        }
        return words;
    }
};
} // namespace orvex
