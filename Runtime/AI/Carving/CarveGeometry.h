#pragma once

// The geometric primitives of carving: clipping a polygon by the planes of
// a convex carve volume (with edge tags telling which output edges lie on
// the input polygon and which on which plane), plain clipping by a plane
// set, merging two convex polygons over a shared edge, the convexity and
// degeneracy tests, 2D outline simplification, the outward inflation of an
// obstacle hull by the agent radius, the vertical edge planes of a polygon
// and the collection of source surface points inside a volume.
//
// Winding: a valid polygon, hull or outline has Cross2D > 0 at every
// corner; the left perpendicular (-dz, dx) of each edge points outward.
// 2D points are (x, z) held in Vector2f's x and y.
//
// The clippers keep per-vertex distances and tags in buffers of 32: a step
// whose input has more than 31 vertices (its output could reach 33) is
// refused, as is a plane set of more than 127 planes (tags 0x80 + plane).
//
// Threading and ownership: the carve job's own (CarveMesh.h).

#include <cstdint>

#include "Runtime/AI/Carving/CarveMesh.h"
#include "Runtime/AI/Carving/CarveSourceDetail.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
// Signed distance n.p + d, positive outside the volume.
struct CarvePlane
{
    Vector3f normal;
    float d;

    float Distance(const Vector3f& p) const { return Dot(normal, p) + d; }
};

enum
{
    kCarveClipCapacity = 32,
    kCarveMaxHullPlanes = 127,
    kCarvePlaneTag = 0x80,
};

// Results of one clip step.
enum CarveClipResult
{
    kCarveClipUntouched = -1,
    kCarveClipClipped = 0,
    kCarveClipOutside = 1,
    // The input was too large for the fixed buffers; nothing was written.
    kCarveClipRefused = 2,
};

inline float Cross2D(const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    return (b.z - a.z) * (c.x - a.x) - (c.z - a.z) * (b.x - a.x);
}

// Distances within epsilon of the plane count as on it; tags holds one
// entry per input vertex (the edge ending there) and is rewritten on a clip.
int ClipPolygonByPlaneTagged(const CarvePlane& plane, dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& in,
                             float epsilon, uint8_t* tags, int planeNumber);
// Without epsilon or tags.
int ClipPolygonByPlane(const CarvePlane& plane, const dynamic_array<Vector3f>& in, dynamic_array<Vector3f>& out);
// False when refused (the polygon is emptied).
bool ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const CarvePlane* planes, int planeCount,
                         dynamic_array<Vector3f>& scratch);

// True when a and b share an edge with exactly equal end points and their
// union (n + m - 2 <= 6 points) is convex within the margin.
bool MergePolygonPair(dynamic_array<Vector3f>& out, const Vector3f* a, int n, const Vector3f* b, int m);
// Every corner's Cross2D above 0.01; an empty polygon passes.
bool IsConvexWithMargin(const Vector3f* points, int count);
// The 3D cross product of the two edges from p0 has squared length 0.
bool IsDegenerateTriangle(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);
// Drops each vertex closer than the tolerance to the segment between its
// neighbours; never below 3 points.
void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance);
// Each corner moved out by the radius: one miter point, or two bevel points
// where the outline turns by more than about 90.1 degrees.
void InflateHull2D(const dynamic_array<Vector2f>& hull, dynamic_array<Vector2f>& out, float radius);
// One vertical plane per edge k -> k + 1, normal out of the polygon; an edge
// not longer than 1e-5 gives a zero normal.
void BuildEdgePlanes(dynamic_array<CarvePlane>& planes, const Vector3f* points, int count);

// The part of source triangle `tri` inside every plane, into `polygon`;
// false when nothing is left or the clip was refused.
bool ClipSourceTriangle(const CarveSourceDetail& detail, const CarveSourcePoly& poly, int tri,
                        const CarvePlane* planes, int planeCount, dynamic_array<Vector3f>& polygon,
                        dynamic_array<Vector3f>& scratch);

// Welds the parts of source detail triangles inside a plane set into a
// point set.
class CollectTrianglePointsInHull : public CarveTriangleCallback
{
public:
    CollectTrianglePointsInHull(const CarvePlane* planes, int planeCount, dynamic_array<Vector3f>& points,
                                float epsilon);
    void ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly, const int32_t* tris,
                          int count) override;

    const CarvePlane* planes;
    int planeCount;
    dynamic_array<Vector3f> polygon;
    dynamic_array<Vector3f> scratch;
    DetailVertexWelder welder;
    bool found;
};
} // namespace orvex
