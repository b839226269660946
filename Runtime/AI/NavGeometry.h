#pragma once

// Geometry helpers of the navigation code, all in the horizontal plane
// (x, z) unless said otherwise: segment clipping against a convex polygon,
// the height of a point over a triangle, point-segment distances, the
// closest point on a triangle, the overlap test of two convex polygons, the
// 2D convex hull of obstacle footprints and carve regions, and the small
// vector and rotation compares of the tile set.
//
// Threading: pure functions. Ownership: none (the hull writes into the
// caller's array).

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Math/Vector4.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

namespace orvex
{
// Clips start-end against the convex polygon: tmin from 0, tmax from 1, the
// edge indices from -1; edge j runs from vertex j to vertex j + 1. False when
// the segment misses the polygon; an exit index of -1 means the segment ends
// inside.
bool IntersectSegmentPoly2D(float& tmin, float& tmax, int& entryEdge, int& exitEdge, const Vector3f& start,
                            const Vector3f& end, const Vector3f* verts, int vertexCount);

// The height over the triangle where the point's barycentric coordinates
// (u along c - a, v along b - a) lie inside within 0.0001.
bool ClosestHeightPointTriangle(float& height, const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c);

// Squared horizontal distance from p to the segment a-b, with the clamped
// parameter; a segment of zero horizontal length gives t = 0.
float DistancePointSegmentSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t);
inline float PointSegmentDistSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t)
{
    return DistancePointSegmentSqr2D(p, a, b, t);
}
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

// The convex hull of the points, (x, y) standing for (x, z): monotone chain
// over the points sorted by x then y (the input is reordered), no collinear
// points, clockwise with x right and z up (each vertex strictly right of
// the edge before it). Fewer than two distinct points give a hull of fewer
// than three.
void ComputeConvexHull2D(dynamic_array<Vector2f>& hull, Vector2f* points, int count);

inline float DistanceSqr(const Vector3f& a, const Vector3f& b)
{
    return SqrMagnitude(b - a);
}
inline float Distance(const Vector3f& a, const Vector3f& b)
{
    return Magnitude(b - a);
}
inline float LengthSqr4(const Vector4f& v)
{
    return v.x * v.x + v.y * v.y + v.z * v.z + v.w * v.w;
}
// The tile set's rotation compare: q and -q are the same rotation.
inline bool QuaternionNearlyEqual(const Quaternionf& q, const Quaternionf& p, float tolerance)
{
    return CompareApproximatelyQuaternion(q, p, tolerance);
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
