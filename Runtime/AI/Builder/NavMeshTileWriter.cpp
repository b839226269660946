/*
 * Packs one tile's voxel mesh into a single contiguous blob: a first pass counts detail vertices
 * and triangles, the header and total size follow from those counts, and typed pointers laid end
 * to end then let each section be filled in place. The polygon loop has to run before the detail
 * and tree passes, because both read the vertexCount it leaves in the blob. The tree pass
 * quantizes each polygon's bounds into temporary items, which a recursive median split turns into
 * a depth-first node array.
 */
#include "Runtime/AI/Builder/NavMeshTileWriter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "Runtime/AI/NavMesh/NavMeshTypes.h"

namespace orvex
{
namespace
{
constexpr uint16_t kUnusedSlot = 0xFFFF;

// Bounds are in cellSize units on all three axes, y included, to agree with the header's
// bvQuantFactor.
struct BVItem
{
    uint16_t bmin[3];
    uint16_t bmax[3];
    int32_t poly;
};

uint16_t QuantizeClamped(float value)
{
    // The negated test also sends NaN to 0, and both limits are handled before the integer cast,
    // which is undefined for values out of range.
    if (!(value > 0.0f))
        return 0;
    return value >= 65535.0f ? uint16_t(65535) : uint16_t(int32_t(value));
}

int SlotCount(const uint16_t* poly, int nvp)
{
    // Used slots are packed at the front, so the first 0xFFFF ends the polygon.
    int n = 0;
    while (n < nvp && poly[n] != kUnusedSlot)
        ++n;
    return n;
}

// The longest axis of the items' union: z when it is longer than x and y,
// else x when x is at least y, else y.
int LongestAxis(const uint16_t lo[3], const uint16_t hi[3])
{
    const int x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
    if (z > x && z > y)
        return 2;
    return x >= y ? 0 : 1;
}

// Nodes of [begin, end) depth first from `written`; answers the count.
int Subdivide(BVItem* items, int begin, int end, NavMeshBVNode* nodes, int written)
{
    // The slot is claimed before recursing, so a parent precedes its subtree. The range must not
    // be empty, or the recursion would never end; the caller's polyCount check ensures that.
    const int at = written++;
    NavMeshBVNode& node = nodes[at];
    if (end - begin == 1)
    {
        std::memcpy(node.bmin, items[begin].bmin, sizeof(node.bmin));
        std::memcpy(node.bmax, items[begin].bmax, sizeof(node.bmax));
        node.i = items[begin].poly;
        return written;
    }
    uint16_t lo[3] = {65535, 65535, 65535}, hi[3] = {0, 0, 0};
    for (int i = begin; i < end; ++i)
        for (int a = 0; a < 3; ++a)
        {
            lo[a] = std::min(lo[a], items[i].bmin[a]);
            hi[a] = std::max(hi[a], items[i].bmax[a]);
        }
    const int axis = LongestAxis(lo, hi);
    std::sort(items + begin, items + end,
              [axis](const BVItem& a, const BVItem& b) { return a.bmin[axis] < b.bmin[axis]; });
    const int mid = begin + (end - begin) / 2;
    written = Subdivide(items, begin, mid, nodes, written);
    written = Subdivide(items, mid, end, nodes, written);
    std::memcpy(node.bmin, lo, sizeof(node.bmin));
    std::memcpy(node.bmax, hi, sizeof(node.bmax));
    // A negative value marks an inner node and gives its subtree's size, itself included, so a
    // traversal can skip it. Three polygons fill nodes 0 to 4: the root gets -5, the leaf at 1 its
    // polygon, the inner node at 2 gets -3.
    node.i = -(written - at);
    return written;
}

// Maps the side number in a border edge's low four bits to the stored border code: 0x8001 becomes
// 0x8002. A plain outer edge, 0xFFFF, has low bits 15 and becomes 0, no neighbour.
uint16_t BorderCode(uint16_t value)
{
    switch (value & 0xF)
    {
    case 0:
        return 0x8004;
    case 1:
        return 0x8002;
    case 2:
        return 0x8000;
    case 3:
        return 0x8006;
    default:
        return 0;
    }
}
} // namespace

bool WriteNavMeshTile(const TileWriterParams& p, dynamic_array<uint8_t>& out)
{
    // Index 0xFFFF is the unused-slot mark, so vertex indices must stay below it. Refusal comes
    // before `out` is touched.
    if (p.nvp >= 7 || p.nvp <= 0 || p.vertCount == 0 || p.vertCount >= 0xFFFF || p.verts == nullptr ||
        p.polyCount <= 0 || p.polys == nullptr)
        return false;
    const int nvp = p.nvp;
    const bool detail = p.detailMeshes != nullptr;
    int32_t detailVertCount = 0, detailTriCount = 0;
    for (int32_t i = 0; i < p.polyCount; ++i)
    {
        const int nv = SlotCount(&p.polys[size_t(i) * 2 * nvp], nvp);
        // A polygon's detail vertices begin with its own corners, so only the extras are stored: a
        // quad with 9 detail vertices adds 5. Without a detail mesh, a fan of nv - 2 triangles
        // stands in.
        if (detail)
            detailVertCount += int32_t(p.detailMeshes[size_t(i) * 4 + 1]) - nv;
        else
            detailTriCount += nv - 2;
    }
    if (detail)
        detailTriCount = p.detailTriCount;
    // A binary tree over n leaves has 2n - 1 nodes, so the last reserved node is left unwritten.
    const int32_t bvNodeCount = p.buildBvTree ? p.polyCount * 2 : 0;

    NavMeshDataHeader header = {};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = p.tileX;
    header.y = p.tileY;
    header.agentTypeId = p.agentTypeID;
    header.polyCount = p.polyCount;
    header.vertCount = p.vertCount;
    header.detailMeshCount = p.polyCount;
    header.detailVertCount = detailVertCount;
    header.detailTriCount = detailTriCount;
    header.bvNodeCount = bvNodeCount;
    for (int a = 0; a < 3; ++a)
    {
        header.bmin[a] = p.bmin[a];
        header.bmax[a] = p.bmax[a];
    }
    header.bvQuantFactor = 1.0f / p.cellSize;

    // The literal sizes must equal those of the structs the pointers below step over. One quad
    // without detail but with a tree takes 72 + 48 + 44 + 16 + 32 = 212 bytes.
    const size_t size = sizeof(header) + size_t(p.vertCount) * 12 + size_t(p.polyCount) * (32 + 12) +
                        size_t(detailVertCount) * 12 + size_t(detailTriCount) * 8 + size_t(bvNodeCount) * 16;
    out.clear();
    // The polygon loop increments vertexCount without setting it first, so it relies on these
    // bytes starting at zero.
    out.resize_initialized(uint32_t(size));
    uint8_t* base = out.data();
    std::memcpy(base, &header, sizeof(header));
    Vector3f* verts = reinterpret_cast<Vector3f*>(base + sizeof(header));
    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(verts + p.vertCount);
    NavMeshPolyDetail* details = reinterpret_cast<NavMeshPolyDetail*>(polys + p.polyCount);
    Vector3f* detailVerts = reinterpret_cast<Vector3f*>(details + p.polyCount);
    NavMeshDetailTri* tris = reinterpret_cast<NavMeshDetailTri*>(detailVerts + detailVertCount);
    NavMeshBVNode* nodes = reinterpret_cast<NavMeshBVNode*>(tris + detailTriCount);

    for (int32_t i = 0; i < p.vertCount; ++i)
    {
        const uint16_t* v = &p.verts[size_t(i) * 3];
        verts[i] = Vector3f(p.bmin[0] + float(v[0]) * p.cellSize, p.bmin[1] + float(v[1]) * p.cellHeight,
                            p.bmin[2] + float(v[2]) * p.cellSize);
    }
    for (int32_t i = 0; i < p.polyCount; ++i)
    {
        const uint16_t* source = &p.polys[size_t(i) * 2 * nvp];
        NavMeshPoly& poly = polys[i];
        poly.flags = p.polyFlags != nullptr ? p.polyFlags[i] : 0;
        poly.area = p.polyAreas != nullptr ? p.polyAreas[i] : 0;
        for (int j = 0; j < nvp && source[j] != kUnusedSlot; ++j)
        {
            poly.verts[j] = source[j];
            const uint16_t n = source[nvp + j];
            // Internal neighbours are stored one higher so that 0 can mean none: polygon 0 is
            // written as 1.
            poly.neis[j] = (n & 0x8000) != 0 ? BorderCode(n) : uint16_t(n + 1);
            ++poly.vertexCount;
        }
    }
    if (detail)
    {
        int32_t written = 0;
        for (int32_t i = 0; i < p.polyCount; ++i)
        {
            const uint32_t* dm = &p.detailMeshes[size_t(i) * 4];
            const int nv = polys[i].vertexCount;
            const int extra = int(dm[1]) - nv;
            // The vertex base is renumbered because the corners are dropped, while the triangle
            // base is kept because the triangles are copied whole. Their indices still count the
            // corners first, then the extras.
            details[i] = NavMeshPolyDetail{uint32_t(written), dm[2], uint16_t(extra), uint16_t(dm[3])};
            for (int k = 0; k < extra; ++k)
            {
                const float* v = &p.detailVerts[(size_t(dm[0]) + size_t(nv) + size_t(k)) * 3];
                detailVerts[written++] = Vector3f(v[0], v[1], v[2]);
            }
        }
        if (detailTriCount > 0)
            std::memcpy(tris, p.detailTris, size_t(detailTriCount) * 8);
    }
    else
    {
        int32_t written = 0;
        for (int32_t i = 0; i < p.polyCount; ++i)
        {
            const int nv = polys[i].vertexCount;
            details[i] = NavMeshPolyDetail{0, uint32_t(written), 0, uint16_t(nv - 2)};
            for (int k = 2; k < nv; ++k)
            {
                // Two bits per edge mark polygon borders. The middle edge (k - 1 to k) is on the
                // border in each fan triangle, the first edge only at k = 2, the last only at k =
                // nv - 1. A quad gives (0, 1, 2) with 5 and (0, 2, 3) with 0x14.
                uint16_t flags = 4;
                if (k == 2)
                    flags |= 1;
                if (k == nv - 1)
                    flags |= 0x10;
                tris[written++] = NavMeshDetailTri{{0, uint16_t(k - 1), uint16_t(k)}, flags};
            }
        }
    }
    if (p.buildBvTree)
    {
        dynamic_array<BVItem> items(kMemTempAlloc);
        items.resize_uninitialized(uint32_t(p.polyCount));
        for (int32_t i = 0; i < p.polyCount; ++i)
        {
            const uint16_t* source = &p.polys[size_t(i) * 2 * nvp];
            const int nv = polys[i].vertexCount;
            BVItem& item = items[uint32_t(i)];
            item.poly = i;
            item.bmin[0] = item.bmin[2] = 65535;
            item.bmax[0] = item.bmax[2] = 0;
            // Heights are gathered in world units because detail vertices are floats and may lie
            // above or below the polygon's corners.
            float ymin = 1e30f, ymax = -1e30f;
            for (int j = 0; j < nv; ++j)
            {
                const uint16_t* v = &p.verts[size_t(source[j]) * 3];
                for (int a : {0, 2})
                {
                    item.bmin[a] = std::min(item.bmin[a], v[a]);
                    item.bmax[a] = std::max(item.bmax[a], v[a]);
                }
                const float y = float(v[1]) * p.cellHeight + p.bmin[1];
                ymin = std::min(ymin, y);
                ymax = std::max(ymax, y);
            }
            if (detail)
            {
                const uint32_t* dm = &p.detailMeshes[size_t(i) * 4];
                for (uint32_t k = 0; k < dm[1]; ++k)
                {
                    const float y = p.detailVerts[(size_t(dm[0]) + k) * 3 + 1];
                    ymin = std::min(ymin, y);
                    ymax = std::max(ymax, y);
                }
            }
            // Heights round to whole world units before the division: with cellSize 0.25, a span
            // of 2.3 to 2.6 above bmin becomes 8 to 12.
            item.bmin[1] = QuantizeClamped(std::floor(ymin - p.bmin[1]) / p.cellSize);
            item.bmax[1] = QuantizeClamped(std::ceil(ymax - p.bmin[1]) / p.cellSize);
        }
        // Sorting reorders the items, so each leaf takes its polygon from the item's own index,
        // not from its position.
        Subdivide(items.data(), 0, p.polyCount, nodes, 0);
    }
    return true;
}

void WriteEmptyNavMeshTile(dynamic_array<uint8_t>& out, int32_t tileX, int32_t tileY, int32_t agentTypeID)
{
    out.clear();
    out.resize_initialized(uint32_t(sizeof(NavMeshDataHeader)));
    // The counts stay zero, so a reader expects no arrays after the header.
    NavMeshDataHeader header = {};
    header.magic = kNavMeshMagic;
    header.version = kNavMeshVersion;
    header.x = tileX;
    header.y = tileY;
    header.agentTypeId = agentTypeID;
    std::memcpy(out.data(), &header, sizeof(header));
}
} // namespace orvex
