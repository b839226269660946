/*
 * Provides the polygon and hull geometry used for carving. Clipping keeps the side of a plane
 * where the distance is zero or less: the per-plane clippers measure the vertices, settle the
 * simple cases and leave real cuts to one shared walk, and the multi-plane versions feed each
 * result into the next plane. BuildEdgePlanes turns an outline into such planes, and the triangle
 * collector clips source triangles against them and welds the resulting points. The remaining
 * helpers merge, simplify and inflate outlines, and rely on consistent winding.
 */
#include "Runtime/AI/Carving/CarveGeometry.h"

#include <cfloat>
#include <cmath>

#include "Runtime/AI/NavGeometry.h"

namespace orvex
{
namespace
{
// The walk shared by both clippers: crossing points on strict sign
// changes, vertices with distance <= 0 kept. False when the output would
// not fit the buffers.
bool ClipWalk(const dynamic_array<Vector3f>& in, const float* dist, dynamic_array<Vector3f>& out,
              const uint8_t* tags, uint8_t* outTags, uint8_t planeTag)
{
    // A tag describes the edge arriving at its vertex. An entry crossing is reached along the
    // cutting plane and gets planeTag; an exit crossing still lies on the original edge and keeps
    // that edge's tag.
    const int n = int(in.size());
    out.clear();
    int count = 0;
    auto append = [&](const Vector3f& p, uint8_t tag)
    {
        if (count == kCarveClipCapacity)
            return false;
        out.push_back(p);
        if (outTags != nullptr)
            outTags[count] = tag;
        ++count;
        return true;
    };
    for (int i = 0; i < n; ++i)
    {
        const int prev = i == 0 ? n - 1 : i - 1;
        const float c = dist[prev];
        const float e = dist[i];
        const uint8_t own = tags != nullptr ? tags[i] : 0;
        if (e < 0.0f && c > 0.0f)
        {
            // `u` weighs the outside vertex: with c = 3 and e = -1 it is 0.25, and 0.25 * 3 + 0.75
            // * -1 = 0 lies on the plane. The other branch uses the same formula with the roles
            // swapped, so two polygons sharing an edge in opposite directions get the same
            // crossing point.
            const float u = -e / (c - e);
            if (!append(in[size_t(prev)] * u + in[size_t(i)] * (1.0f - u), planeTag))
                return false;
        }
        else if (e > 0.0f && c < 0.0f)
        {
            const float u = -c / (e - c);
            if (!append(in[size_t(i)] * u + in[size_t(prev)] * (1.0f - u), own))
                return false;
        }
        // A vertex exactly on the plane is added here and makes no crossing of its own, which
        // avoids a duplicate point.
        if (e <= 0.0f && !append(in[size_t(i)], c > 0.0f && e == 0.0f ? planeTag : own))
            return false;
    }
    return true;
}

// For n = 0 the range stays inverted (lo above hi), so both callers deal with empty input
// beforehand.
void DistanceRange(const float* dist, int n, float& lo, float& hi)
{
    lo = FLT_MAX;
    hi = -FLT_MAX;
    for (int i = 0; i < n; ++i)
    {
        lo = dist[i] < lo ? dist[i] : lo;
        hi = dist[i] > hi ? dist[i] : hi;
    }
}
} // namespace

int ClipPolygonByPlaneTagged(const CarvePlane& plane, dynamic_array<Vector3f>& out, const dynamic_array<Vector3f>& in,
                             float epsilon, uint8_t* tags, int planeNumber)
{
    const int n = int(in.size());
    // Cutting a convex polygon with one plane adds at most one vertex, hence the room for n + 1.
    if (n + 1 > kCarveClipCapacity || planeNumber < 0 || planeNumber > kCarveMaxHullPlanes)
        return kCarveClipRefused;
    if (n == 0)
        return kCarveClipUntouched;
    float dist[kCarveClipCapacity];
    for (int i = 0; i < n; ++i)
    {
        const float d = plane.Distance(in[size_t(i)]);
        // Snapping near distances to zero avoids tiny sliver edges: with an epsilon of 0.01, a
        // vertex 0.004 outside counts as lying on the plane and is kept whole.
        dist[i] = std::fabs(d) < epsilon ? 0.0f : d;
    }
    float lo, hi;
    DistanceRange(dist, n, lo, hi);
    if (hi < 0.0f)
        return kCarveClipUntouched;
    if (lo > 0.0f)
        return kCarveClipOutside;
    // A lone point on the plane, left over from an earlier cut that only touched, has no edges to
    // walk.
    if (n == 1)
        return kCarveClipUntouched;
    // The walk reads `tags` while it writes, so the new tags go to a separate buffer and are
    // copied back after success. `tags` therefore needs room for the clipped polygon, not just the
    // input.
    uint8_t outTags[kCarveClipCapacity];
    if (!ClipWalk(in, dist, out, tags, outTags, uint8_t(kCarvePlaneTag + planeNumber)))
    {
        out.clear();
        return kCarveClipRefused;
    }
    for (size_t i = 0; i < out.size(); ++i)
        tags[i] = outTags[i];
    return kCarveClipClipped;
}

int CarveMesh::ClipPolygonToHull(dynamic_array<Vector3f>& polygon, const CarvePlane* planes, int planeCount,
                                 dynamic_array<Vector3f>& scratch, uint8_t* tags) const
{
    if (planeCount > kCarveMaxHullPlanes || polygon.size() > size_t(kCarveClipCapacity))
    {
        polygon.clear();
        return kCarveClipRefused;
    }
    // At the start, tag i stands for the polygon's own edge from vertex i - 1 to i; cuts by hull
    // planes later bring in tags from kCarvePlaneTag upwards.
    for (size_t i = 0; i < polygon.size(); ++i)
        tags[i] = uint8_t(i);
    int result = kCarveClipUntouched;
    for (int i = 0; i < planeCount; ++i)
    {
        result = ClipPolygonByPlaneTagged(planes[i], scratch, polygon, epsilon, tags, i);
        if (result == kCarveClipOutside || result == kCarveClipRefused)
        {
            polygon.clear();
            return result;
        }
        // An untouched result leaves scratch without a valid polygon, so it is copied back only
        // after a real cut.
        if (result == kCarveClipClipped)
            polygon = scratch;
    }
    return result;
}

int ClipPolygonByPlane(const CarvePlane& plane, const dynamic_array<Vector3f>& in, dynamic_array<Vector3f>& out)
{
    const int n = int(in.size());
    if (n + 1 > kCarveClipCapacity)
        return kCarveClipRefused;
    if (n == 0)
        return kCarveClipUntouched;
    float dist[kCarveClipCapacity];
    for (int i = 0; i < n; ++i)
        dist[i] = plane.Distance(in[size_t(i)]);
    float lo, hi;
    DistanceRange(dist, n, lo, hi);
    // Touching the plane from inside counts as untouched, and `out` is not written then; callers
    // go on using `in`.
    if (hi <= 0.0f)
        return kCarveClipUntouched;
    if (lo > 0.0f)
        return kCarveClipOutside;
    if (!ClipWalk(in, dist, out, nullptr, nullptr, 0))
    {
        out.clear();
        return kCarveClipRefused;
    }
    return kCarveClipClipped;
}

// Clips in place by each plane in turn. An empty polygon with true means it lies outside the hull;
// an empty polygon with false means the clip was refused for lack of room.
bool ClipPolygonByPlanes(dynamic_array<Vector3f>& polygon, const CarvePlane* planes, int planeCount,
                         dynamic_array<Vector3f>& scratch)
{
    for (int i = 0; i < planeCount; ++i)
    {
        const int result = ClipPolygonByPlane(planes[i], polygon, scratch);
        if (result == kCarveClipOutside || result == kCarveClipRefused)
        {
            polygon.clear();
            return result == kCarveClipOutside;
        }
        if (result == kCarveClipClipped)
            polygon = scratch;
    }
    return true;
}

bool IsConvexWithMargin(const Vector3f* points, int count)
{
    for (int i = 0; i < count; ++i)
    {
        const Vector3f& prev = points[i == 0 ? count - 1 : i - 1];
        const Vector3f& next = points[i + 1 == count ? 0 : i + 1];
        // The margin rejects nearly straight corners as well as reversed ones, and the negated
        // test rejects NaN.
        if (!(Cross2D(prev, points[i], next) > 0.01f))
            return false;
    }
    return true;
}

// Joins two polygons of the same winding along a shared edge. `out` may hold the joined outline
// even when the answer is false, so callers must go by the return value.
bool MergePolygonPair(dynamic_array<Vector3f>& out, const Vector3f* a, int n, const Vector3f* b, int m)
{
    out.clear();
    if (n <= 2 || m <= 2 || n + m - 2 > kCarveMaxPolyVerts)
        return false;
    auto same = [](const Vector3f& p, const Vector3f& q) { return p.x == q.x && p.y == q.y && p.z == q.z; };
    int ei = -1, ej = -1;
    for (int i = 0; i < n && ei < 0; ++i)
        for (int j = 0; j < m; ++j)
            if (same(a[i], b[(j + 1) % m]) && same(a[(i + 1) % n], b[j]))
            {
                ei = i;
                ej = j;
                break;
            }
    if (ei < 0)
        return false;
    // Tests the two corners where the outlines meet first, which rejects most concave joins before
    // anything is copied.
    if (Cross2D(a[(ei + n - 1) % n], a[ei], b[(ej + 2) % m]) <= 0.0f ||
        Cross2D(a[(ei + 1) % n], a[(ei + 2) % n], b[(ej + m - 1) % m]) <= 0.0f)
        return false;
    // Each loop skips one end of the shared edge, so both ends appear once: A, B, C joined with B,
    // A, D gives B, C, A, D, which is n + m - 2 = 4 points.
    for (int k = 1; k < n; ++k)
        out.push_back(a[(ei + k) % n]);
    for (int k = 1; k < m; ++k)
        out.push_back(b[(ej + k) % m]);
    return IsConvexWithMargin(out.data(), int(out.size()));
}

bool IsDegenerateTriangle(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2)
{
    // Compares with exact zero: repeated or collinear corners are caught, while thin triangles
    // with some area pass.
    return SqrMagnitude(Cross(p1 - p0, p2 - p0)) == 0.0f;
}

void SimplifyPolygon2D(dynamic_array<Vector2f>& polygon, float tolerance)
{
    // Distances are compared squared: a tolerance of 0.1 gives 0.01, so a point 0.05 off the line
    // between its neighbours (0.0025) is removed.
    const float limit = tolerance * tolerance;
    size_t i = 0;
    // A triangle is left whole: the outline never drops below 3 points.
    while (i < polygon.size() && polygon.size() > 3)
    {
        const size_t count = polygon.size();
        const Vector2f& a = polygon[i == 0 ? count - 1 : i - 1];
        const Vector2f& b = polygon[i + 1 == count ? 0 : i + 1];
        const Vector2f& p = polygon[i];
        float t;
        const float d = DistancePointSegmentSqr2D(Vector3f(p.x, 0.0f, p.y), Vector3f(a.x, 0.0f, a.y),
                                                  Vector3f(b.x, 0.0f, b.y), t);
        // After a removal `i` stays, and the point that moved into this place is measured against
        // its new neighbours.
        if (d < limit)
            polygon.erase(polygon.begin() + i);
        else
            ++i;
    }
}

namespace
{
Vector2f UnitOrZero(const Vector2f& v)
{
    const float length = std::sqrt(v.x * v.x + v.y * v.y);
    // A repeated point has no direction; zero avoids dividing by a length close to nothing.
    return length > 1e-5f ? v * (1.0f / length) : Vector2f(0.0f, 0.0f);
}
} // namespace

void InflateHull2D(const dynamic_array<Vector2f>& hull, dynamic_array<Vector2f>& out, float radius)
{
    out.clear();
    const size_t n = hull.size();
    // More than 90.1 degrees of turn gets two bevel points.
    const float kBevelCos = -0.0017454f;
    for (size_t i = 0; i < n; ++i)
    {
        const Vector2f& prev = hull[i == 0 ? n - 1 : i - 1];
        const Vector2f& p = hull[i];
        const Vector2f& next = hull[i + 1 == n ? 0 : i + 1];
        const Vector2f d0 = UnitOrZero(p - prev);
        const Vector2f d1 = UnitOrZero(next - p);
        const Vector2f n0(-d0.y, d0.x);
        const Vector2f n1(-d1.y, d1.x);
        const float c = d0.x * d1.x + d0.y * d1.y;
        if (c < kBevelCos)
        {
            const float g = 0.25f + 0.75f * std::fabs(c);
            out.push_back(p + (d0 * g + n0) * radius);
            out.push_back(p + (d0 * g + n1) * radius);
        }
        else
        {
            // Moves the corner so that both edges shift by `radius`: for directions (1, 0) and (0,
            // -1), m is (0.5, 0.5) and mm is 0.5, which offsets the point by (radius, radius). The
            // offset goes to the left of the travel direction, so the hull's interior must lie on
            // the right.
            const Vector2f m = (n0 + n1) * 0.5f;
            const float mm = m.x * m.x + m.y * m.y;
            out.push_back(mm == 0.0f ? p + m * radius : p + m * (radius / mm));
        }
    }
}

void BuildEdgePlanes(dynamic_array<CarvePlane>& planes, const Vector3f* points, int count)
{
    planes.clear();
    for (int k = 0; k < count; ++k)
    {
        const Vector3f& a = points[k];
        const Vector3f& b = points[k + 1 == count ? 0 : k + 1];
        const float dx = b.x - a.x;
        const float dz = b.z - a.z;
        const float length = std::sqrt(dz * dz + dx * dx);
        CarvePlane plane;
        // The planes are vertical, since height is left out of the direction. An edge along +x
        // gets the normal +z, so clipping keeps the smaller z side. An edge too short to have a
        // direction gets a zero plane, which cuts nothing but keeps plane k paired with edge k.
        plane.normal = length > 1e-5f ? Vector3f(-dz / length, 0.0f, dx / length) : Vector3f(0.0f, 0.0f, 0.0f);
        plane.d = -Dot(plane.normal, a);
        planes.push_back(plane);
    }
}

CollectTrianglePointsInHull::CollectTrianglePointsInHull(const CarvePlane* inPlanes, int inPlaneCount,
                                                         dynamic_array<Vector3f>& points, float epsilon)
    : planes(inPlanes), planeCount(inPlaneCount), polygon(kMemTempAlloc), scratch(kMemTempAlloc), found(false)
{
    // The welder adds to the caller's array and the planes are held by pointer, so both must
    // outlive this collector.
    welder.Init(&points, epsilon);
}

void CollectTrianglePointsInHull::ProcessTriangles(const CarveSourceDetail& detail, const CarveSourcePoly& poly,
                                                   const int32_t* tris, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (!ClipSourceTriangle(detail, poly, tris[i], planes, planeCount, polygon, scratch))
            continue;
        for (const Vector3f& p : polygon)
            welder.FindOrAddVertex(p);
        // Set once and not reset here, so it tells whether any triangle from any call so far
        // reached the hull.
        found = true;
    }
}

bool ClipSourceTriangle(const CarveSourceDetail& detail, const CarveSourcePoly& poly, int tri,
                        const CarvePlane* planes, int planeCount, dynamic_array<Vector3f>& polygon,
                        dynamic_array<Vector3f>& scratch)
{
    Vector3f corners[3];
    detail.GetTriangle(poly, tri, corners);
    polygon.clear();
    for (const Vector3f& c : corners)
        polygon.push_back(c);
    // Both checks are needed, because a triangle outside the hull also answers true, but with an
    // empty polygon.
    return ClipPolygonByPlanes(polygon, planes, planeCount, scratch) && !polygon.empty();
}
} // namespace orvex
