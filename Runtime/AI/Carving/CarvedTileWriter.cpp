/*
 * Turns a carved, tile-centred mesh into a finished navigation tile blob in tile coordinates.
 * BuildCarvedDetailMeshes runs first and fills a table of sampled detail records;
 * BuildCarvedTileData then sizes the blob from that table, lays out its sections and fills them.
 * Each polygon takes one of three detail routes: copied from the source, taken from its record, or
 * a plain fan. The counting pass and the writing pass must choose the same route for a polygon,
 * because the section sizes come from the first and the writes from the second.
 */
#include "Runtime/AI/Carving/CarvedTileWriter.h"

#include <cmath>
#include <cstring>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace orvex
{
// Vertices must already be in the same coordinates as the header's bounds, so the tile centre has
// to be added first. The direction tests follow the polygons' winding: an edge on the maximum x
// side counts only when it runs towards negative z, and one on the minimum x side only when it
// runs towards positive z.
void MarkTileBorderEdges(const NavMeshDataHeader& header, NavMeshPoly* polys, const Vector3f* verts)
{
    const float kOnSide = 0.01f;
    auto near = [kOnSide](float a, float b, float side)
    { return std::fabs(a - side) < kOnSide && std::fabs(b - side) < kOnSide; };
    for (int32_t i = 0; i < header.polyCount; ++i)
    {
        NavMeshPoly& poly = polys[i];
        for (int j = 0; j < poly.vertexCount; ++j)
        {
            // A non-zero entry already names a neighbour, and overwriting it would cut that
            // connection.
            if (poly.neis[j] != 0)
                continue;
            const Vector3f& a = verts[poly.verts[j]];
            const Vector3f& b = verts[poly.verts[j + 1 == poly.vertexCount ? 0 : j + 1]];
            const float dx = b.x - a.x;
            const float dz = b.z - a.z;
            if (dz < 0.0f && near(a.x, b.x, header.bmax[0]))
                poly.neis[j] = kNavMeshExternalLink | 0;
            else if (dx > 0.0f && near(a.z, b.z, header.bmax[2]))
                poly.neis[j] = kNavMeshExternalLink | 2;
            else if (dz > 0.0f && near(a.x, b.x, header.bmin[0]))
                poly.neis[j] = kNavMeshExternalLink | 4;
            else if (dx < 0.0f && near(a.z, b.z, header.bmin[2]))
                poly.neis[j] = kNavMeshExternalLink | 6;
        }
    }
}

// Needs at least three vertices. The triangles index the polygon's own corners, so no detail
// vertices are stored.
int32_t BuildFanDetailMesh(NavMeshPolyDetail& detail, NavMeshDetailTri* tris, int vertCount, int32_t triBase)
{
    detail.firstDetailVert = 0;
    detail.vertexCount = 0;
    detail.firstDetailTri = uint32_t(triBase);
    detail.detailTriCount = uint16_t(vertCount - 2);
    for (int i = 2; i < vertCount; ++i)
    {
        NavMeshDetailTri& t = tris[triBase + (i - 2)];
        t.v[0] = 0;
        t.v[1] = uint16_t(i - 1);
        t.v[2] = uint16_t(i);
        // Bit 0 marks edge v0-v1, bit 2 edge v1-v2 and bit 4 edge v2-v0 as lying on the outline. A
        // quad gives (0,1,2) with flags 5 and (0,2,3) with flags 0x14, which leaves the shared
        // diagonal 0-2 unmarked in both.
        t.flags = uint16_t(4 | (i == 2 ? 1 : 0) | (i == vertCount - 1 ? 0x10 : 0));
    }
    return triBase + (vertCount - 2);
}
} // namespace orvex

namespace orvex
{
namespace
{
// Square of the 0.01 distance, so the test needs no square root.
const float kEdgeMaskDistanceSqr = 1e-4f;

// A changed polygon that fails the count test gets no record and falls back to the fan.
bool IsResampled(const CarveMesh& mesh, const CarveSourceDetail& detail, uint32_t poly)
{
    const CarvePoly& p = mesh.polys[poly];
    return p.changed != 0 && int32_t(p.vertCount) != detail.polys[uint32_t(mesh.sourcePolys[poly])].vertCount;
}
} // namespace

// The record and the planes are held by reference and must outlive this object. The welder adds
// points straight into the record's vertices, so triangles from separate calls share them.
ClipSourceTrianglesToPolygon::ClipSourceTrianglesToPolygon(CarveDetailRecord& inRecord,
                                                           const dynamic_array<CarvePlane>& inPlanes, float epsilon)
    : record(inRecord), planes(inPlanes), polygon(kMemTempAlloc), scratch(kMemTempAlloc)
{
    welder.Init(&record.verts, epsilon);
}

void ClipSourceTrianglesToPolygon::ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly,
                                                    const int32_t* tris, int count)
{
    for (int i = 0; i < count; ++i)
    {
        // The size test protects the reads of the first two points; with exactly two, the fan loop
        // does not run and no triangle is added.
        if (!ClipSourceTriangle(detail, poly, tris[i], planes.data(), int(planes.size()), polygon, scratch) ||
            polygon.size() < 2)
            continue;
        const int i0 = welder.FindOrAddVertex(polygon[0]);
        int ip = welder.FindOrAddVertex(polygon[1]);
        for (uint32_t k = 2; k < polygon.size(); ++k)
        {
            const int ik = welder.FindOrAddVertex(polygon[k]);
            // Welding can merge corners, and a triangle with a repeated index has no area. For
            // welded indices 5, 6, 6, 7 the first candidate (5,6,6) is dropped and the second
            // becomes (5,6,7), because ip moves on either way.
            if (i0 != ip && ip != ik && i0 != ik)
            {
                record.tris.push_back(uint16_t(i0));
                record.tris.push_back(uint16_t(ip));
                record.tris.push_back(uint16_t(ik));
            }
            ip = ik;
        }
    }
}

// The table must come in with one null entry per mesh polygon, since skipped polygons are not
// written. The records stay in the table after the call and are not freed here.
void BuildCarvedDetailMeshes(CarveDetailTable& records, const CarveMesh& mesh, const CarveSourceDetail& detail,
                             const Vector3f& tileCentre, float weldEpsilon)
{
    dynamic_array<CarvePlane> planes(kMemTempAlloc);
    for (uint32_t i = 0; i < mesh.polys.size(); ++i)
    {
        if (!IsResampled(mesh, detail, i))
            continue;
        Vector3f positions[kCarveMaxPolyVerts];
        const int n = mesh.GetPolygonPositions(int(i), positions);
        BuildEdgePlanes(planes, positions, n);
        Vector3f lo = positions[0];
        Vector3f hi = positions[0];
        for (int k = 1; k < n; ++k)
            for (int a = 0; a < 3; ++a)
            {
                lo[a] = positions[k][a] < lo[a] ? positions[k][a] : lo[a];
                hi[a] = positions[k][a] > hi[a] ? positions[k][a] : hi[a];
            }
        // The query box grows in x and z only, so source triangles that just touch the polygon's
        // border within welding distance are still found.
        const float widen = weldEpsilon * 2.0f;
        lo.x -= widen;
        lo.z -= widen;
        hi.x += widen;
        hi.z += widen;
        CarveDetailRecord* record = CreateCarveDetailRecord(int32_t(i), kMemTempAlloc);
        // A failed allocation is not fatal: the entry stays null and the polygon gets a fan.
        if (record == nullptr)
            continue;
        records[i] = record;
        ClipSourceTrianglesToPolygon clipper(*record, planes, weldEpsilon);
        QuerySourceTriangles(detail.polys[uint32_t(mesh.sourcePolys[i])], detail, lo, hi, clipper);
        clipper.welder.Release();
        // Clipping and welding work in tile-centred coordinates, so the centre is added back only
        // once both are done.
        for (Vector3f& v : record->verts)
            v += tileCentre;
    }
}

// Totals are 64-bit so that the caller can check the blob length before narrowing it. A fan adds
// triangles but no vertices, for example 3 triangles for a pentagon.
CarvedDetailCounts CountCarvedDetail(const CarveMesh& mesh, const NavMeshTile& source, const CarveDetailTable& records)
{
    CarvedDetailCounts counts = {0, 0};
    for (uint32_t i = 0; i < mesh.polys.size(); ++i)
    {
        const CarvePoly& p = mesh.polys[i];
        if (p.changed == 0)
        {
            const NavMeshPolyDetail& d = source.detailMeshes[mesh.sourcePolys[i]];
            counts.verts += d.vertexCount;
            counts.tris += d.detailTriCount;
        }
        else if (records[i] != nullptr)
        {
            counts.verts += records[i]->verts.size();
            counts.tris += records[i]->tris.size() / 3;
        }
        else
            counts.tris += p.vertCount - 2;
    }
    return counts;
}

// The mask has eight bits, so the outline may have at most eight edges. A point at a corner sets
// the bits of both edges meeting there: at outline[1] of a square these are bits 0 and 1, mask 3.
uint8_t DetailVertexEdgeMask(const Vector3f* outline, int count, const Vector3f& point)
{
    uint8_t mask = 0;
    for (int k = 0; k < count; ++k)
    {
        const Vector3f& a = outline[k];
        const Vector3f& b = outline[k + 1 == count ? 0 : k + 1];
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float length = dx * dx + dz * dz;
        // An edge of zero length keeps t at 0, which avoids the division and measures the distance
        // to its start point.
        float t = 0.0f;
        if (length > 0.0f)
        {
            t = ((point.x - a.x) * dx + (point.z - a.z) * dz) / length;
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        }
        const float ex = a.x + dx * t - point.x;
        const float ez = a.z + dz * t - point.z;
        if (ex * ex + ez * ez < kEdgeMaskDistanceSqr)
            mask = uint8_t(mask | (1u << k));
    }
    return mask;
}

// Walks the polygons in order with two running offsets, so each polygon's vertices and triangles
// are contiguous in the sections.
void WriteCarvedDetailSections(NavMeshPolyDetail* details, Vector3f* detailVerts, NavMeshDetailTri* detailTris,
                               const CarveMesh& mesh, const NavMeshTile& source, const Vector3f& tileCentre,
                               const CarveDetailTable& records)
{
    uint32_t vertAt = 0;
    uint32_t triAt = 0;
    dynamic_array<uint8_t> masks(kMemTempAlloc);
    for (uint32_t i = 0; i < mesh.polys.size(); ++i)
    {
        const CarvePoly& p = mesh.polys[i];
        NavMeshPolyDetail& out = details[i];
        if (p.changed == 0)
        {
            const NavMeshPolyDetail& d = source.detailMeshes[mesh.sourcePolys[i]];
            // The block moves because earlier polygons may have grown or shrunk, so only its start
            // offsets change. Triangle indices are relative to the polygon and can be copied as
            // they are.
            out.firstDetailVert = vertAt;
            out.firstDetailTri = triAt;
            out.vertexCount = d.vertexCount;
            out.detailTriCount = d.detailTriCount;
            for (uint32_t k = 0; k < d.vertexCount; ++k)
                detailVerts[vertAt + k] = source.detailVerts[d.firstDetailVert + k];
            for (uint32_t k = 0; k < d.detailTriCount; ++k)
                detailTris[triAt + k] = source.detailTris[d.firstDetailTri + k];
            vertAt += d.vertexCount;
            triAt += d.detailTriCount;
            continue;
        }
        const CarveDetailRecord* record = records[i];
        if (record == nullptr)
        {
            // The fan stores no vertices, so only the triangle offset advances.
            triAt = uint32_t(BuildFanDetailMesh(out, detailTris, p.vertCount, int32_t(triAt)));
            continue;
        }
        Vector3f outline[kCarveMaxPolyVerts];
        const int n = mesh.GetPolygonPositions(int(i), outline);
        // The record's vertices already have the centre added, and the outline must match them for
        // the edge distances to mean anything.
        for (int k = 0; k < n; ++k)
            outline[k] += tileCentre;
        const uint32_t vertCount = record->verts.size();
        const uint32_t triCount = record->tris.size() / 3;
        out.firstDetailVert = vertAt;
        out.firstDetailTri = triAt;
        out.vertexCount = uint16_t(vertCount);
        out.detailTriCount = uint16_t(triCount);
        masks.resize_uninitialized(vertCount);
        for (uint32_t k = 0; k < vertCount; ++k)
        {
            detailVerts[vertAt + k] = record->verts[k];
            masks[k] = DetailVertexEdgeMask(outline, n, record->verts[k]);
        }
        for (uint32_t t = 0; t < triCount; ++t)
        {
            const uint16_t a = record->tris[t * 3 + 0];
            const uint16_t b = record->tris[t * 3 + 1];
            const uint16_t c = record->tris[t * 3 + 2];
            NavMeshDetailTri& tri = detailTris[triAt + t];
            // Indices below n name the polygon's own corners, so detail vertices start at n: in a
            // pentagon, record vertex 0 becomes 5.
            tri.v[0] = uint16_t(a + n);
            tri.v[1] = uint16_t(b + n);
            tri.v[2] = uint16_t(c + n);
            // A triangle edge lies on the outline when both of its ends touch the same polygon
            // edge. Masks 3 and 2 share bit 1 and set the flag; masks 1 and 2 share none.
            tri.flags = uint16_t(((masks[a] & masks[b]) != 0 ? 1 : 0) | ((masks[b] & masks[c]) != 0 ? 4 : 0) |
                                 ((masks[c] & masks[a]) != 0 ? 0x10 : 0));
        }
        vertAt += vertCount;
        triAt += triCount;
    }
}

uint8_t* BuildCarvedTileData(const Vector3f& tileCentre, const CarveMesh& mesh, int32_t& size,
                             const CarveDetailTable& records, const NavMeshTile& source)
{
    // Cleared first so that both failure returns leave a size of 0.
    size = 0;
    const CarvedDetailCounts counts = CountCarvedDetail(mesh, source, records);
    // Rounds a section up to a multiple of 4 bytes: 10 becomes 12, and 12 stays 12.
    auto section = [](int64_t bytes) { return (bytes + 3) & ~int64_t(3); };
    const int64_t vertCount = mesh.verts.size();
    const int64_t polyCount = mesh.polys.size();
    const int64_t vertBytes = section(vertCount * 12);
    const int64_t polyBytes = section(polyCount * int64_t(sizeof(NavMeshPoly)));
    const int64_t detailBytes = section(polyCount * int64_t(sizeof(NavMeshPolyDetail)));
    const int64_t detailVertBytes = section(counts.verts * 12);
    const int64_t detailTriBytes = section(counts.tris * int64_t(sizeof(NavMeshDetailTri)));
    const int64_t length = int64_t(sizeof(NavMeshDataHeader)) + vertBytes + polyBytes + detailBytes +
                           detailVertBytes + detailTriBytes;
    // The size is handed back as a signed 32-bit number, so a longer blob is refused before
    // anything is allocated.
    if (length > 0x7FFFFFFF)
        return nullptr;
    uint8_t* blob = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED_NULL(kMemAI, size_t(length), 16));
    if (blob == nullptr)
        return nullptr;
    size = int32_t(length);
    // Padding and any field not assigned below end up as zero.
    std::memset(blob, 0, size_t(length));

    // The order of these sections must match the terms summed into the length: vertices, polygons,
    // detail blocks, detail vertices, detail triangles.
    uint8_t* at = blob + sizeof(NavMeshDataHeader);
    Vector3f* verts = reinterpret_cast<Vector3f*>(at);
    at += vertBytes;
    NavMeshPoly* polys = reinterpret_cast<NavMeshPoly*>(at);
    at += polyBytes;
    NavMeshPolyDetail* details = reinterpret_cast<NavMeshPolyDetail*>(at);
    at += detailBytes;
    Vector3f* detailVerts = reinterpret_cast<Vector3f*>(at);
    at += detailVertBytes;
    NavMeshDetailTri* detailTris = reinterpret_cast<NavMeshDetailTri*>(at);

    for (uint32_t k = 0; k < mesh.verts.size(); ++k)
        verts[k] = mesh.verts[k] + tileCentre;
    for (uint32_t i = 0; i < mesh.polys.size(); ++i)
    {
        const CarvePoly& p = mesh.polys[i];
        NavMeshPoly& out = polys[i];
        for (int k = 0; k < kCarveMaxPolyVerts; ++k)
        {
            out.verts[k] = p.verts[k];
            out.neis[k] = p.neis[k];
        }
        out.vertexCount = p.vertCount;
        // Carving does not change the area, so it comes from the source polygon. The flag is the
        // area's bit, for example area 3 gives 8, which is the form an area mask can be tested
        // against.
        out.area = source.polys[mesh.sourcePolys[i]].area;
        out.flags = 1u << (out.area & 31u);
    }
    // Starting from a copy keeps the source tile's remaining header fields; only the counts are
    // replaced. The node count is 0 because no tree section is written.
    NavMeshDataHeader header = *source.header;
    header.polyCount = int32_t(polyCount);
    header.vertCount = int32_t(vertCount);
    header.detailMeshCount = int32_t(polyCount);
    header.detailVertCount = int32_t(counts.verts);
    header.detailTriCount = int32_t(counts.tris);
    header.bvNodeCount = 0;
    // Runs after the vertices and neighbour entries are in place, since it reads both.
    MarkTileBorderEdges(header, polys, verts);
    WriteCarvedDetailSections(details, detailVerts, detailTris, mesh, source, tileCentre, records);
    std::memcpy(blob, &header, sizeof(header));
    return blob;
}
} // namespace orvex
