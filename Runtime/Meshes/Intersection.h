#pragma once

// Stateless geometry over boxes, planes, rays, spheres and frusta, for
// culling, shadow fitting, light rectangles and the physics and sprite code.
// Everything is 32-bit float arithmetic; which comparisons are strict, and
// the epsilons, decide what counts as touching and are relied on by callers.
// Nothing allocates except the routines that append to a caller's array.
//
// The box queries of Runtime/Core/Math/AABB.h (Contains, the squared
// distance, the closest point, the slab ray test) are the ones used here.
//
// Frustum corners: near plane first, (x, y) clip signs 0 (-,-), 1 (+,-),
// 2 (+,+), 3 (-,+), then 4 to 7 with the same signs on the far plane.
//
// Where the pieces live (geometry): Runtime/Meshes/Intersection.h (planes,
// spheres, the box, ray, plane and frustum tests, plane extraction, four-plane
// blocks, clipping, frustum corners and spheres) over the box queries of
// Runtime/Core/Math/AABB.h; the masked plane test is checked from outside by
// tests/Runtime/Meshes/plane_test_check.py; bench/GeometryBench.cpp.

#include <cstdint>

#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix4x4.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Ray.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

// A plane as normal and distance: the signed distance of p is
// dot(normal, p) + d and the inner side is where it is >= 0.
struct Plane
{
    Vector3f normal;
    float d;

    Plane() : normal(0.0f, 0.0f, 0.0f), d(0.0f) {}
    Plane(const Vector3f& inNormal, float inD) : normal(inNormal), d(inD) {}

    float GetDistanceToPoint(const Vector3f& p) const { return Dot(normal, p) + d; }
};

struct Sphere
{
    Vector3f center;
    float radius;

    Sphere() : center(0.0f, 0.0f, 0.0f), radius(0.0f) {}
    Sphere(const Vector3f& inCenter, float inRadius) : center(inCenter), radius(inRadius) {}
};

// Four planes transposed for the vector tests: the four normals' x, y and z,
// then the four distances.
struct alignas(16) TransposedPlanes
{
    float nx[4];
    float ny[4];
    float nz[4];
    float d[4];
};

enum
{
    kFrustumPlaneCount = 6,
    // The masked plane test addresses planes through the bits of a 32-bit
    // mask; counts beyond this come from scripts and are refused.
    kMaxMaskedPlaneCount = 31,
    kClipPolygonMaxPoints = 256,
};

// Box transforms and construction.
AABB TransformAABB(const AABB& box, const Matrix4x4f& m);
AABB TransformAABBByCorners(const AABB& box, const Matrix4x4f& m);
MinMaxAABB TransformMinMaxAABB(const MinMaxAABB& box, const Matrix4x4f& m);
// The box rotated, then moved: centre position + R c, extent |R| e per axis.
AABB TransformAABBByRotation(const AABB& box, const Vector3f& position, const Quaternionf& rotation);
AABB InverseRotateAABB(const AABB& box, const Vector3f& position, const Quaternionf& rotation);

namespace GeometryUtility
{
// The box of the points after an affine transform; no points give centre 0
// and infinite extents.
AABB CalculateBounds(const Vector3f* points, int count, const Matrix4x4f& m);
// The masked plane test with the low `count` bits set; a count above 31 is
// refused with an error and gives false.
bool TestPlanesAABB(const Plane* planes, int count, const AABB& box);
} // namespace GeometryUtility

// Point and box queries.
bool IntersectAABBAABB(const AABB& a, const AABB& b);          // strict: touching boxes do not
bool IntersectAABBAABBInclusive(const AABB& a, const AABB& b); // touching boxes do
bool TestMinMaxAABBOverlap(const MinMaxAABB& a, const MinMaxAABB& b);
bool IntersectMinMaxAABB(const MinMaxAABB& a, const MinMaxAABB& b, MinMaxAABB* outIntersection);
bool IsContainedInAABB(const AABB& inner, const AABB& outer);
bool IntersectSphereAABB(const AABB& box, const Sphere& sphere);
// flags: kUniformScaleTransform and kNonUniformScaleTransform of MatrixScaleClass.
bool IntersectSphereTransformedAABB(const AABB& localBox, const Matrix4x4f& localToWorld, int scaleFlags,
                                    const Sphere& worldSphere);
float CalculatePointOutsideDistance(const Vector3f& point, const Plane* planes, int count);

// Rays, segments and triangles.
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c, float* outT);
bool IntersectRayTriangle(const Ray& ray, const Vector3f& a, const Vector3f& b, const Vector3f& c);
bool IntersectRayPlane(const Ray& ray, const Plane& plane, float* outT);
bool IntersectSegmentLine2D(const Vector2f& a, const Vector2f& b, const Vector2f& c, const Vector2f& d,
                            Vector2f& outPoint);
bool CalculateRayExitPoint(const Vector3f& origin, const Vector3f& direction, const MinMaxAABB& box,
                           Vector3f& outPoint);
float TriangleArea(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2);

// Planes and frusta.
// The six normalised planes left, right, bottom, top, near, far of a
// (usually world-to-clip) matrix, the frustum's inside positive.
void ExtractProjectionPlanes(const Matrix4x4f& m, Plane outPlanes[6]);
bool IntersectAABBPlanes(const AABB& box, const Plane* planes, int count);
bool IntersectAABBFrustum(const AABB& box, const Plane planes[6]);
bool IntersectAABBPlanesMasked(const AABB& box, const Plane* planes, uint32_t mask);
// Returns the padded count (a multiple of 4; 0 for count < 1); the last block
// repeats the last plane. `outBlocks` holds (count + 3) / 4 blocks.
int TransposePlanes(const Plane* planes, int count, TransposedPlanes* outBlocks);
bool IntersectAABBPlanesSIMD(const AABB& box, const TransposedPlanes* blocks, int paddedCount);
// Keeps, in order and in place, the entries of `indices` whose box in
// `boxes` passes `IntersectAABBPlanesSIMD`; returns how many are kept.
int KeepAABBsIntersectingPlanesSIMD(const AABB* boxes, int* indices, int count, const TransposedPlanes* blocks,
                                    int paddedCount);
bool IntersectSpherePlanesSIMD(const Sphere& sphere, const TransposedPlanes* blocks, int paddedCount);
// Corners of a clip-to-world matrix; a corner with |w| <= 1e-7 is the origin.
void GetFrustumCornersFromMatrix(const Matrix4x4f& clipToWorld, Vector3f outCorners[8]);
void InterpolateFrustumCorners(const Vector3f corners[8], float nearFraction, float farFraction,
                               Vector3f outCorners[8]);
Sphere CalculateFrustumSliceSphere(const Vector3f corners[8]);
Sphere CalculateCircumsphere(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3);
void CalculatePyramidPoints(float distance, float divisor, const Matrix4x4f& apex, Vector3f outPoints[5]);

// Sutherland-Hodgman clip of a convex polygon of at most 255 points. The
// intersection points are also appended to `newPoints` (cap polygon). Both
// outputs hold 255 points. False when nothing was emitted.
bool ClipPolygonAgainstPlane(const Vector3f* points, int count, const Plane& plane, Vector3f* outPoints,
                             uint8_t& outCount, Vector3f* newPoints, uint8_t& newCount);
// Widens `bounds` (initialised by the caller) by the projected points of the
// polygons clipped against the plane, then clamps x and y to [-1, 1].
void CalculateProjectedPolygonBounds(const Vector3f* points, const uint8_t* pointCounts, int polygonCount,
                                     const Plane& plane, const Matrix4x4f& viewProjection, MinMaxAABB& bounds);
// Clips the frustum slice to the box and appends each surviving point and,
// where it exists, its exit point pushed back against `direction`.
void CalculateClippedFrustumPoints(const Vector3f corners[8], const Vector3f& direction, const MinMaxAABB& box,
                                   dynamic_array<Vector3f>& outPoints);
