#pragma once

// Writer of a carved tile blob: the border marks of polygon edges that lie
// on the tile's bounds, the fan detail mesh of a polygon whose detail is not
// sampled, the sampled detail of changed polygons (source detail triangles
// clipped to the new polygon), the detail sections of the new blob and the
// blob itself, which keeps the source tile's identity and bounds and has no
// bounding-volume tree.
//
// Threading and ownership: the carve job's own (CarveMesh.h); the writers
// fill the caller's blob sections; the assembled blob is allocated under
// the AI label and passes to the caller.

#include <cstdint>

#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
struct NavMeshDataHeader;
struct NavMeshPoly;
struct NavMeshPolyDetail;
struct NavMeshDetailTri;
struct NavMeshTile;

// Each edge whose neighbour entry is 0 and that runs along a side of the
// header's bounds (within 0.01, in that side's direction) gets 0x8000 +
// side; other entries are left alone.
void MarkTileBorderEdges(const NavMeshDataHeader& header, NavMeshPoly* polys, const Vector3f* verts);
// Triangles (0, i - 1, i) of an n-gon written from `triBase` on, with the
// outline edges flagged; answers the next free triangle index.
int32_t BuildFanDetailMesh(NavMeshPolyDetail& detail, NavMeshDetailTri* tris, int vertCount, int32_t triBase);

// One entry per mesh polygon, null where the detail is not sampled.
typedef dynamic_array<CarveDetailRecord*> CarveDetailTable;

// Samples every changed polygon whose vertex count differs from its source
// polygon's block (polygon plus detail vertices); records are made under
// TempAlloc and end in tile coordinates.
void BuildCarvedDetailMeshes(CarveDetailTable& records, const CarveMesh& mesh, const CarveSourceDetail& detail,
                             const Vector3f& tileCentre, float weldEpsilon);

// Clips each queried source triangle by the polygon's edge planes and adds
// the fan of what is left to the record, its points welded.
class ClipSourceTrianglesToPolygon : public CarveTriangleCallback
{
public:
    ClipSourceTrianglesToPolygon(CarveDetailRecord& record, const dynamic_array<CarvePlane>& planes, float epsilon);
    void ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly, const int32_t* tris,
                          int count) override;

    CarveDetailRecord& record;
    const dynamic_array<CarvePlane>& planes;
    DetailVertexWelder welder;
    dynamic_array<Vector3f> polygon;
    dynamic_array<Vector3f> scratch;
};

struct CarvedDetailCounts
{
    int64_t verts;
    int64_t tris;
};
CarvedDetailCounts CountCarvedDetail(const CarveMesh& mesh, const NavMeshTile& source, const CarveDetailTable& records);
void WriteCarvedDetailSections(NavMeshPolyDetail* details, Vector3f* detailVerts, NavMeshDetailTri* detailTris,
                               const CarveMesh& mesh, const NavMeshTile& source, const Vector3f& tileCentre,
                               const CarveDetailTable& records);
// Bit k when the point lies within 0.01 (in x and z) of edge k.
uint8_t DetailVertexEdgeMask(const Vector3f* outline, int count, const Vector3f& point);

// The blob of the carved mesh (tile-centred, centre added back), 16-byte
// aligned under the AI label; null with size 0 when the allocation failed.
uint8_t* BuildCarvedTileData(const Vector3f& tileCentre, const CarveMesh& mesh, int32_t& size,
                             const CarveDetailTable& records, const NavMeshTile& source);
} // namespace orvex
