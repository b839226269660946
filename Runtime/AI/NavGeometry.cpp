/*
 * Stateless geometry routines that test, measure and project points, segments and polygons.
 * Several work in the XZ plane and ignore y, while the squared point-segment distance and the
 * closest point on a triangle use all three axes. The hull builder and the polygon overlap test
 * rely on the private helpers placed before them; the other functions do not call one another.
 */
#include "Runtime/AI/NavGeometry.h"

#include <algorithm>
#include <cmath>

namespace orvex
{
// Narrows the range tmin to tmax edge by edge, so the polygon must be convex and wound so that a
// negative n means outside. Edges are numbered by their first vertex, j. On success an entryEdge
// of -1 means the segment starts inside or on the border; on false the outputs may hold partial
// values.
bool IntersectSegmentPoly2D(float& tmin, float& tmax, int& entryEdge, int& exitEdge, const Vector3f& start,
                            const Vector3f& end, const Vector3f* verts, int vertexCount)
{
    const float kEpsilon = 0.00000001f;
    tmin = 0.0f;
    tmax = 1.0f;
    entryEdge = -1;
    exitEdge = -1;
    const Vector3f dir = end - start;
    for (int i = 0, j = vertexCount - 1; i < vertexCount; j = i++)
    {
        const Vector3f edge = verts[i] - verts[j];
        const Vector3f diff = start - verts[j];
        const float n = Turn2D(edge, diff);
        const float d = Turn2D(dir, edge);
        // A segment parallel to the edge never crosses it, so only the side its start lies on
        // matters.
        if (std::fabs(d) < kEpsilon)
        {
            if (n < 0.0f)
                return false;
            continue;
        }
        const float t = n / d;
        // Negative d means entering across this edge, positive d leaving. A segment from x = -1 to
        // 3 through a square spanning 0 to 1 enters at 1/4 and leaves at 2/4.
        if (d < 0.0f)
        {
            if (t > tmin)
            {
                tmin = t;
                entryEdge = j;
                if (tmin > tmax)
                    return false;
            }
        }
        else if (t < tmax)
        {
            tmax = t;
            exitEdge = j;
            if (tmax < tmin)
                return false;
        }
    }
    return true;
}

// Finds the point's weights in XZ, u toward c and v toward b, and applies them to y. With a.y 0,
// b.y 2, c.y 4, u 0.25 and v 0.5 the height is 1 + 1 = 2.
bool ClosestHeightPointTriangle(float& height, const Vector3f& point, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    const Vector3f v0 = c - a;
    const Vector3f v1 = b - a;
    const Vector3f v2 = point - a;
    const float dot00 = v0.x * v0.x + v0.z * v0.z;
    const float dot01 = v0.x * v1.x + v0.z * v1.z;
    const float dot02 = v0.x * v2.x + v0.z * v2.z;
    const float dot11 = v1.x * v1.x + v1.z * v1.z;
    const float dot12 = v1.x * v2.x + v1.z * v2.z;
    const float denom = dot00 * dot11 - dot01 * dot01;
    // A triangle without area in XZ, such as a vertical one, has no weights to solve for.
    if (denom == 0.0f || !std::isfinite(denom))
        return false;
    const float inv = 1.0f / denom;
    const float u = (dot11 * dot02 - dot01 * dot12) * inv;
    const float v = (dot00 * dot12 - dot01 * dot02) * inv;
    const float kEpsilon = 0.0001f;
    if (u >= -kEpsilon && v >= -kEpsilon && u + v <= 1.0f + kEpsilon)
    {
        height = a.y + v0.y * u + v1.y * v;
        return true;
    }
    return false;
}

float DistancePointSegmentSqr2D(const Vector3f& p, const Vector3f& a, const Vector3f& b, float& t)
{
    const float dx = b.x - a.x;
    const float dz = b.z - a.z;
    const float wx = p.x - a.x;
    const float wz = p.z - a.z;
    const float d = dx * dx + dz * dz;
    t = d > 0.0f ? (wx * dx + wz * dz) / d : 0.0f;
    // The negated comparison also turns a NaN into 0.
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    const float ex = a.x + t * dx - p.x;
    const float ez = a.z + t * dz - p.z;
    return ex * ex + ez * ez;
}

float PointSegmentDistSqr(const Vector3f& p, const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = b - a;
    const Vector3f w = p - a;
    const float dd = Dot(d, d);
    float t = dd > 0.0f ? Dot(w, d) / dd : 0.0f;
    if (!(t > 0.0f))
        t = 0.0f;
    else if (t > 1.0f)
        t = 1.0f;
    return SqrMagnitude(a + d * t - p);
}

Vector3f ClosestPointOnTriangle(const Vector3f& p, const Vector3f& a, const Vector3f& b, const Vector3f& c)
{
    // Region tests on the vertices, then the edges, then the face.
    const Vector3f ab = b - a;
    const Vector3f ac = c - a;
    const Vector3f ap = p - a;
    const float d1 = Dot(ab, ap);
    const float d2 = Dot(ac, ap);
    if (d1 <= 0.0f && d2 <= 0.0f)
        return a;
    const Vector3f bp = p - b;
    const float d3 = Dot(ab, bp);
    const float d4 = Dot(ac, bp);
    if (d3 >= 0.0f && d4 <= d3)
        return b;
    const float vc = d1 * d4 - d3 * d2;
    // d1 - d3 is the squared length of ab, so d1 = 3 and d3 = -1 put the point 0.75 of the way to
    // b.
    if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f)
        return a + ab * (d1 / (d1 - d3));
    const Vector3f cp = p - c;
    const float d5 = Dot(ab, cp);
    const float d6 = Dot(ac, cp);
    if (d6 >= 0.0f && d5 <= d6)
        return c;
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f)
        return a + ac * (d2 / (d2 - d6));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
        return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
    const float sum = va + vb + vc;
    if (sum == 0.0f)
        return a;
    const float denom = 1.0f / sum;
    return a + ab * (vb * denom) + ac * (vc * denom);
}

namespace
{
// The hull's turn test: computed in double, rounded to float.
float HullTurn(const Vector2f& a, const Vector2f& b, const Vector2f& p)
{
    // Negative for a left turn with x right and y up: a (0,0), b (1,0), p (1,1) gives -1.
    return float((double(b.y) - double(a.y)) * (double(p.x) - double(a.x)) -
                 (double(p.y) - double(a.y)) * (double(b.x) - double(a.x)));
}
} // namespace

// Sorts the caller's array in place, then builds one chain left to right and the other on the way
// back. Points that make a left turn or lie straight on are popped, so a unit square comes out
// clockwise as (0,0), (0,1), (1,1), (1,0).
void ComputeConvexHull2D(dynamic_array<Vector2f>& hull, Vector2f* points, int count)
{
    hull.clear();
    if (points == nullptr || count <= 0)
        return;
    hull.reserve(size_t(count) + 1);
    std::sort(points, points + count,
              [](const Vector2f& a, const Vector2f& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    for (int i = 0; i < count; ++i)
    {
        while (hull.size() >= 2 && HullTurn(hull[hull.size() - 2], hull[hull.size() - 1], points[i]) <= 0.0f)
            hull.pop_back();
        hull.push_back(points[i]);
    }
    // Marks the end of the first chain, so that the way back cannot pop its points.
    const size_t lower = hull.size();
    for (int i = count - 2; i >= 0; --i)
    {
        while (hull.size() >= lower + 1 &&
               HullTurn(hull[hull.size() - 2], hull[hull.size() - 1], points[i]) <= 0.0f)
            hull.pop_back();
        hull.push_back(points[i]);
    }
    hull.pop_back();
}

namespace
{
void ProjectPolygon(const Vector3f& axis, const Vector3f* verts, int count, float& rmin, float& rmax)
{
    rmin = rmax = axis.x * verts[0].x + axis.z * verts[0].z;
    for (int i = 1; i < count; ++i)
    {
        const float d = axis.x * verts[i].x + axis.z * verts[i].z;
        rmin = d < rmin ? d : rmin;
        rmax = d > rmax ? d : rmax;
    }
}

bool SeparatedOnEdgesOf(const Vector3f* edges, int edgeCount, const Vector3f* a, int countA, const Vector3f* b,
                        int countB)
{
    const float kTolerance = 0.0001f;
    for (int i = 0, j = edgeCount - 1; i < edgeCount; j = i++)
    {
        const Vector3f axis(edges[i].z - edges[j].z, 0.0f, edges[j].x - edges[i].x);
        float minA, maxA, minB, maxB;
        ProjectPolygon(axis, a, countA, minA, maxA);
        ProjectPolygon(axis, b, countB, minB, maxB);
        // Contact within the tolerance counts as separate: ranges 0 to 1 and 1 to 2 are apart
        // because 1 > 0.9999.
        if (minA + kTolerance > maxB || minB > maxA - kTolerance)
            return true;
    }
    return false;
}
} // namespace

// Both polygons must be convex. The edges of each are tried, since a separating line may run along
// an edge of only one of them. The count check also guarantees ProjectPolygon a first vertex.
bool PolygonsOverlap2D(const Vector3f* a, int countA, const Vector3f* b, int countB)
{
    if (countA <= 0 || countB <= 0)
        return false;
    return !SeparatedOnEdgesOf(a, countA, a, countA, b, countB) && !SeparatedOnEdgesOf(b, countB, a, countA, b, countB);
}
} // namespace orvex
