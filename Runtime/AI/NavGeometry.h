#pragma once

// Geometry helpers of the navigation code, all in the horizontal plane
// (x, z) unless said otherwise: segment clipping against a convex polygon,
// the height of a point over a triangle, point-segment distances, the
// closest point on a triangle and the overlap test of two convex polygons.
//
// Threading: pure functions. Ownership: none.

#include "Runtime/Core/Math/Vector3.h"

namespace orvex
{
// Clips start-end against the convex polygon: tmin from 0, tmax from 1, the
// edge indices from -1; edge j runs from vertex j to vertex j + 1. False when
// the segment misses the polygon; an exit index of -1 means the segment ends
// inside.
bool ClipSegmentToPolygon2D(float& tmin, float& tmax, int& entryEdge, int& exitEdge, const Vector3f& start,
                            const Vector3f& end, const Vector3f* verts, int vertexCount);

// The height over the triangle where the point's barycentric coordinates
// (u along c - a, v along b - a) lie inside within 0.0001.
bool TriangleHeightAt(float& height, const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Squared horizontal distance from p to the segment a-b, with the clamped
// parameter; a segment of zero horizontal length gives t = 0.
float PointSegmentDistSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t);
// The same in three dimensions.
float PointSegmentDistSqr(const Vector3f& p, const Vector3f& a, const Vector3f& b);

// The closest point of the triangle to p, in three dimensions.
Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Separating axes over both polygons' edges, with a tolerance of 0.0001.
bool PolygonsOverlap2D(const Vector3f* a, int countA, const Vector3f* b, int countB);

// u.z * v.x - u.x * v.z.
inline float Turn2D(const Vector3f& u, const Vector3f& v)
{
    return u.z * v.x - u.x * v.z;
}

inline Vector3f Lerp3(const Vector3f& a, const Vector3f& b, float t)
{
    return a + (b - a) * t;
}

inline float SqrDistance2D(const Vector3f& a, const Vector3f& b)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    return dx * dx + dz * dz;
}
} // namespace orvex
