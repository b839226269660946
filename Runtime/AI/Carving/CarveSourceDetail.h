#pragma once

// The source tile's detail surface as carving reads it, built once per
// carve job: per polygon one block of tile-centred positions (its polygon
// vertices, then its detail vertices), the detail triangles as the blob has
// them (indices into the polygon's block, then the edge flags) and, for
// polygons of more than 6 triangles, a float bounding-volume tree over the
// triangles. The query below walks it for the triangles under a box.
//
// Threading and ownership: the carve job's own (CarveMesh.h); arrays under
// TempAlloc.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
struct NavMeshTile;

enum
{
    // Polygons of more triangles than this get a tree.
    kCarveDetailTreeMinTris = 6,
    kCarveTriangleBatch = 32,
};

struct CarveBVNode
{
    float bmin[3];
    float bmax[3];
    // >= 0: a leaf of triangle `index` of its polygon; < 0: an inner node
    // whose -index descendants follow it.
    int32_t index;
};

struct CarveSourcePoly
{
    int32_t firstVert;
    int32_t vertCount;
    int32_t firstTri;
    int32_t triCount;
    int32_t firstNode;
    int32_t nodeCount;
};

struct CarveSourceDetail
{
    dynamic_array<Vector3f> verts;
    // Four per triangle: three block indices and the edge flags.
    dynamic_array<uint16_t> tris;
    dynamic_array<CarveSourcePoly> polys;
    dynamic_array<CarveBVNode> nodes;

    CarveSourceDetail();
    // The three corners of triangle `tri` (an absolute triangle number).
    void GetTriangle(const CarveSourcePoly& poly, int tri, Vector3f out[3]) const;
};

// One bounding-volume item: a triangle's box and number.
struct CarveBVItem
{
    float bmin[3];
    float bmax[3];
    int32_t index;
};

void BuildCarveSourceDetail(CarveSourceDetail& detail, const NavMeshTile& tile, const Vector3f& centre);
// Replaces the node array with the tree over the polygon's triangles
// (four entries each, indices into `block`); 2t - 1 nodes, root first.
bool BuildDetailBVTree(const Vector3f* block, dynamic_array<CarveBVNode>& nodes, const uint16_t* tris, int triCount);
void SubdivideDetailBV(dynamic_array<CarveBVNode>& nodes, CarveBVItem* items, int imin, int imax);
// The box of all the polygon's block positions.
void GetSourcePolygonBounds(const CarveSourceDetail& detail, int poly, MinMaxAABB& bounds);

// Receives the triangles of one polygon under a query box, at most 32 at a
// time, as absolute triangle numbers.
class CarveTriangleCallback
{
public:
    virtual ~CarveTriangleCallback() = default;
    virtual void ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly, const int32_t* tris,
                                  int count) = 0;
};

// The polygon's triangles whose tree boxes overlap the box in x and z (y is
// ignored), in tree order; without a tree, all of them in order.
void QuerySourceTriangles(const CarveSourcePoly& poly, const CarveSourceDetail& detail, const Vector3f& boxMin,
                          const Vector3f& boxMax, CarveTriangleCallback& callback);

// The height of the surface at the point's x and z: the triangle under it,
// else the closest point of the nearest edge. Starts with the point's own
// height and FLT_MAX as the best distance.
class ClosestSourceHeightCallback : public CarveTriangleCallback
{
public:
    explicit ClosestSourceHeightCallback(const Vector3f& point);
    void ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly, const int32_t* tris,
                          int count) override;

    Vector3f point;
    float height;
    float bestDistance;
};
} // namespace orvex
