#pragma once

// What one obstacle removes from one source tile, and the cutting that
// removes it. A carve region is a group of source polygons joined by shared
// edges that the obstacle's volume reaches, with the convex footprint (on
// the horizontal plane) of the surface points inside the volume; cutting
// replaces every carve-mesh polygon of a region's source polygons by convex
// pieces (at most six vertices) that cover it outside that footprint.
//
// Threading and ownership: the carve job's own (CarveMesh.h); every array
// under TempAlloc, all coordinates tile-centred.

#include <cstdint>

#include "Runtime/AI/Carving/CarveGeometry.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
struct NavMeshTile;

struct CarveRegion
{
    // The footprint's edge planes, out of the footprint.
    dynamic_array<CarvePlane> planes;
    dynamic_array<int32_t> polys;

    CarveRegion() : planes(kMemTempAlloc), polys(kMemTempAlloc) {}
};

// Appends one region per connected group of source polygons under the
// search box (tile-centred); true when any was appended, even one left
// empty because the volume does not really touch its surface.
bool BuildCarveRegions(dynamic_array<CarveRegion>& regions, const dynamic_array<CarvePlane>& planes,
                       const MinMaxAABB& searchBox, const CarveSourceDetail& detail, const NavMeshTile& tile);

// True when any polygon was cut. Survivors keep their relative order only
// partly: each cut polygon's slot takes the next survivor from the front.
bool CutCarveRegions(CarveMesh& mesh, const dynamic_array<CarveRegion>& regions);
// The triangles between outline and hole (hole tags as ClipPolygonToHull
// writes them; the hole has at least one vertex).
void TriangulateCutRing(const CarveMesh& mesh, dynamic_array<dynamic_array<Vector3f>>& pieces,
                        const dynamic_array<Vector3f>& outline, const dynamic_array<Vector3f>& hole,
                        dynamic_array<Vector3f>& triangle, const uint8_t* tags, const CarveRegion& region);
// Greedy merge of the pieces into convex polygons of at most six vertices.
void MergeCutTriangles(dynamic_array<dynamic_array<Vector3f>>& pieces);
} // namespace orvex
