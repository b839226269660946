#pragma once

// Writer rules of a carved tile blob: the border marks of polygon edges
// that lie on the tile's bounds, and the fan detail mesh of a polygon whose
// detail is not sampled.
//
// Threading and ownership: the carve job's own (CarveMesh.h); both write
// into the caller's blob sections.

#include <cstdint>

#include "Runtime/Core/Math/Vector3.h"

namespace orvex
{
struct NavMeshDataHeader;
struct NavMeshPoly;
struct NavMeshPolyDetail;
struct NavMeshDetailTri;

// Each edge whose neighbour entry is 0 and that runs along a side of the
// header's bounds (within 0.01, in that side's direction) gets 0x8000 +
// side; other entries are left alone.
void MarkTileBorderEdges(const NavMeshDataHeader& header, NavMeshPoly* polys, const Vector3f* verts);
// Triangles (0, i - 1, i) of an n-gon written from `triBase` on, with the
// outline edges flagged; answers the next free triangle index.
int32_t BuildFanDetailMesh(NavMeshPolyDetail& detail, NavMeshDetailTri* tris, int vertCount, int32_t triBase);
} // namespace orvex
