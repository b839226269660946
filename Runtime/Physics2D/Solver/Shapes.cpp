/*
 * Builds the five kinds of shape in local space and answers point, bounds and mass queries on
 * them. Polygon input is welded, wrapped into a counterclockwise hull and checked for area before
 * the normals and centroid are derived; the later polygon queries rely on that winding and on
 * normal i belonging to the edge from vertex i to the next. Moments of inertia are taken about the
 * local origin, not the centre of mass. Constructors store the settings' polygon radius, while
 * chain queries read the setting again on each call to decide whether the chain has thickness.
 */
#include "Runtime/Physics2D/Solver/Shapes.h"

#include <cmath>
#include <cstring>
#include <new>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
// Square of half the linear slop: points closer than this weld.
constexpr float kWeldDistanceSquared = 0.5f * b2_linearSlop * (0.5f * b2_linearSlop);

// The second parameter only lets the compiler deduce T; its contents are not copied. Placement new
// gives the block a valid virtual table and default members, and the caller must then copy the
// state.
template<class T>
T* CloneInto(b2BlockAllocator* allocator, const T&)
{
    void* mem = allocator->Allocate(static_cast<int32_t>(sizeof(T)));
    return new (mem) T;
}

// Accepts the two points in either order; widen is added on all four sides.
void BoundsOf(b2AABB* aabb, const b2Vec2& a, const b2Vec2& b, float widen)
{
    b2Vec2 r(widen, widen);
    aabb->lowerBound = b2Min(a, b) - r;
    aabb->upperBound = b2Max(a, b) + r;
}

float CurrentPolygonRadius()
{
    return b2GetSolverSettings().polygonRadius;
}

// The reference point of the centroid and mass sums.
b2Vec2 VertexAverage(const b2Vec2* vs, int32_t count)
{
    // Needs at least one vertex, as the sum is divided by count.
    b2Vec2 s(0.0f, 0.0f);
    for (int32_t i = 0; i < count; ++i)
        s += vs[i];
    s *= 1.0f / static_cast<float>(count);
    return s;
}

b2Vec2 ComputePolygonCentroid(const b2Vec2* vs, int32_t count)
{
    // Splits the polygon into triangles from the average s to each edge and weights their
    // centroids by signed area. For (0, 0), (3, 0), (0, 3), s is (1, 1), each triangle has area
    // 1.5 and the sum (4.5, 4.5) / 4.5 gives (1, 1).
    b2Vec2 s = VertexAverage(vs, count);

    b2Vec2 c(0.0f, 0.0f);
    float area = 0.0f;
    constexpr float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < count; ++i)
    {
        b2Vec2 p2 = vs[i] - s;
        b2Vec2 p3 = vs[i + 1 < count ? i + 1 : 0] - s;
        float a = 0.5f * b2Cross(p2, p3);
        area += a;
        c += a * inv3 * (s + vs[i] + vs[i + 1 < count ? i + 1 : 0]);
    }
    // The area must not be 0; b2PolygonShape::Set has ruled that out before it calls this.
    return (1.0f / std::fabs(area)) * c;
}
} // namespace

b2Vec2 b2ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& q)
{
    b2Vec2 e = b - a;
    float ee = b2Dot(e, e);
    // ee is a squared length, hence the squared epsilon; the early return also protects the
    // division.
    if (ee < b2_epsilon * b2_epsilon)
        return a;
    float t = b2Dot(q - a, e) / ee;
    // Clamping keeps the result on the segment. For a = (0, 0), b = (4, 0) and q = (6, 3), t = 24
    // / 16 = 1.5 becomes 1 and the result is b.
    t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
    return a + t * e;
}

// Circle.

b2CircleShape::b2CircleShape()
{
    m_type = e_circle;
    m_radius = 0.0f;
}

b2Shape* b2CircleShape::Clone(b2BlockAllocator* allocator) const
{
    // The copy assignment that follows carries over every field, which is enough here because the
    // shape owns no separate memory.
    b2CircleShape* clone = CloneInto(allocator, *this);
    *clone = *this;
    return clone;
}

bool b2CircleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 d = p - b2Mul(xf, m_p);
    return b2Dot(d, d) <= m_radius * m_radius;
}

void b2CircleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    b2Vec2 p = b2Mul(xf, m_p);
    BoundsOf(aabb, p, p, m_radius);
}

void b2CircleShape::ComputeMass(b2MassData* massData, float density) const
{
    massData->area = b2_pi * m_radius * m_radius;
    massData->mass = density * massData->area;
    massData->center = m_p;
    // The disc's own inertia plus the parallel-axis term that moves it from m_p to the local
    // origin.
    massData->I = massData->mass * (0.5f * m_radius * m_radius + b2Dot(m_p, m_p));
}

// Edge.

b2EdgeShape::b2EdgeShape()
{
    m_type = e_edge;
    m_radius = CurrentPolygonRadius();
}

void b2EdgeShape::Set(const b2Vec2& v1, const b2Vec2& v2)
{
    m_vertex1 = v1;
    m_vertex2 = v2;
    // Clears the neighbour flags, so an edge object that is set again does not keep neighbours of
    // its former position.
    m_hasVertex0 = false;
    m_hasVertex3 = false;
}

b2Shape* b2EdgeShape::Clone(b2BlockAllocator* allocator) const
{
    b2EdgeShape* clone = CloneInto(allocator, *this);
    *clone = *this;
    return clone;
}

void b2EdgeShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    BoundsOf(aabb, b2Mul(xf, m_vertex1), b2Mul(xf, m_vertex2), includeRadius ? m_radius : 0.0f);
}

void b2EdgeShape::ComputeMass(b2MassData* massData, float) const
{
    // An edge has no area and adds no mass whatever the density; only its midpoint is reported.
    massData->mass = 0.0f;
    massData->center = 0.5f * (m_vertex1 + m_vertex2);
    massData->I = 0.0f;
    massData->area = 0.0f;
}

// Polygon.

b2PolygonShape::b2PolygonShape()
{
    m_type = e_polygon;
    m_radius = CurrentPolygonRadius();
}

b2Shape* b2PolygonShape::Clone(b2BlockAllocator* allocator) const
{
    b2PolygonShape* clone = CloneInto(allocator, *this);
    *clone = *this;
    return clone;
}

void b2PolygonShape::SetAsBox(float hx, float hy)
{
    // With positive half-extents the corners run counterclockwise from the lower left, and normal
    // i faces out of the edge from corner i to the next. m_radius is left as it was.
    m_count = 4;
    m_vertices[0].Set(-hx, -hy);
    m_vertices[1].Set(hx, -hy);
    m_vertices[2].Set(hx, hy);
    m_vertices[3].Set(-hx, hy);
    m_normals[0].Set(0.0f, -1.0f);
    m_normals[1].Set(1.0f, 0.0f);
    m_normals[2].Set(0.0f, 1.0f);
    m_normals[3].Set(-1.0f, 0.0f);
    m_centroid.SetZero();
}

void b2PolygonShape::SetAsBox(float hx, float hy, const b2Vec2& center, float angle)
{
    SetAsBox(hx, hy);
    // Must follow the call above, which resets the centroid to the origin.
    m_centroid = center;
    b2Transform xf(center, b2Rot(angle));
    for (int32_t i = 0; i < m_count; ++i)
    {
        m_vertices[i] = b2Mul(xf, m_vertices[i]);
        // Normals are directions, so they take the rotation but not the translation.
        m_normals[i] = b2Mul(xf.q, m_normals[i]);
    }
}

void b2PolygonShape::SetAsSegment(const b2Vec2& point1, const b2Vec2& point2)
{
    m_count = 2;
    m_vertices[0] = point1;
    m_vertices[1] = point2;
    m_centroid = 0.5f * (point1 + point2);
    b2Vec2 e = point2 - point1;
    // Normal 0 points to the right of the direction from point1 to point2, and normal 1 is its
    // opposite, so each side of the segment has a face.
    m_normals[0].Set(e.y, -e.x);
    m_normals[0].Normalize();
    m_normals[1] = -m_normals[0];
}

void b2PolygonShape::Set(const b2Vec2* points, int32_t count)
{
    if (count < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }
    // The cut comes before welding, so duplicates among the first 8 points still use up places,
    // and later points are ignored.
    int32_t n = count < b2_maxPolygonVertices ? count : b2_maxPolygonVertices;

    // Weld points closer than half the linear slop; a non-finite point makes
    // the whole input unusable.
    b2Vec2 ps[b2_maxPolygonVertices];
    int32_t m = 0;
    for (int32_t i = 0; i < n; ++i)
    {
        if (!points[i].IsValid())
        {
            SetAsBox(1.0f, 1.0f);
            return;
        }
        bool unique = true;
        for (int32_t j = 0; j < m; ++j)
        {
            // Compares with the kept points only, and the earlier point wins. With points at x =
            // 0, 0.002 and 0.004 on one line, the second welds to the first, but the third stays,
            // 0.004 from the first and beyond the 0.0025 limit.
            if (b2DistanceSquared(points[i], ps[j]) < kWeldDistanceSquared)
            {
                unique = false;
                break;
            }
        }
        if (unique)
            ps[m++] = points[i];
    }
    if (m < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    // Gift wrapping from the rightmost point (lowest on ties).
    int32_t i0 = 0;
    // This extreme point is certain to be a corner of the hull, so the wrap can start there and
    // end when it comes back to it.
    float x0 = ps[0].x;
    for (int32_t i = 1; i < m; ++i)
    {
        float x = ps[i].x;
        if (x > x0 || (x == x0 && ps[i].y < ps[i0].y))
        {
            i0 = i;
            x0 = x;
        }
    }

    int32_t hull[b2_maxPolygonVertices];
    int32_t hullCount = 0;
    int32_t ih = i0;
    for (;;)
    {
        // Each pass adds one corner and then searches for the next one, ie, against which no other
        // point lies to the right.
        hull[hullCount++] = ih;
        int32_t ie = 0;
        for (int32_t j = 1; j < m; ++j)
        {
            // The candidate may not be the current corner itself, since r would then be zero; the
            // next point replaces it.
            if (ie == ih)
            {
                ie = j;
                continue;
            }
            b2Vec2 r = ps[ie] - ps[ih];
            b2Vec2 v = ps[j] - ps[ih];
            // Negative when point j lies to the right of the line from the corner to the
            // candidate, so j takes over and the hull comes out counterclockwise. From (2, 0) with
            // candidate (0, 0), the point (2, 2) gives -4 and wins.
            float c = b2Cross(r, v);
            if (c < 0.0f)
                ie = j;
            // Of points in line the farther one wins, which drops points in the middle of a side.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared())
                ie = j;
        }
        ih = ie;
        // The count limit keeps hull within its array even if rounding stops the wrap from closing
        // on i0.
        if (ie == i0 || hullCount == b2_maxPolygonVertices)
            break;
    }

    // Points on one line wrap to two hull points and span no area.
    if (hullCount < 3)
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    b2Vec2 vertices[b2_maxPolygonVertices];
    for (int32_t i = 0; i < hullCount; ++i)
        vertices[i] = ps[hull[i]];
    // Sums a triangle fan from vertex 0. The result must be positive and finite, which rejects
    // NaN, overflow and flat input before the centroid divides by the area.
    float twiceArea = 0.0f;
    for (int32_t i = 0; i < hullCount; ++i)
        twiceArea += b2Cross(vertices[i] - vertices[0], vertices[i + 1 < hullCount ? i + 1 : 0] - vertices[0]);
    if (!(twiceArea > 0.0f) || !std::isfinite(twiceArea))
    {
        SetAsBox(1.0f, 1.0f);
        return;
    }

    m_count = hullCount;
    for (int32_t i = 0; i < m_count; ++i)
        m_vertices[i] = vertices[i];
    for (int32_t i = 0; i < m_count; ++i)
    {
        // Hull corners are welded points at least half the linear slop apart, so the edge has a
        // length to normalise. For counterclockwise order (y, -x) points outward.
        b2Vec2 edge = m_vertices[i + 1 < m_count ? i + 1 : 0] - m_vertices[i];
        m_normals[i].Set(edge.y, -edge.x);
        m_normals[i].Normalize();
    }
    m_centroid = ComputePolygonCentroid(m_vertices, m_count);
}

bool b2PolygonShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf, p);
    // A point on a face counts as inside. m_radius plays no part in this test.
    for (int32_t i = 0; i < m_count; ++i)
    {
        if (b2Dot(m_normals[i], local - m_vertices[i]) > 0.0f)
            return false;
    }
    return true;
}

void b2PolygonShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool includeRadius) const
{
    // Starts from vertex 0, so the polygon must have been set. Each vertex is transformed before
    // the comparison because rotation changes which one is extreme.
    b2Vec2 lower = b2Mul(xf, m_vertices[0]);
    b2Vec2 upper = lower;
    for (int32_t i = 1; i < m_count; ++i)
    {
        b2Vec2 v = b2Mul(xf, m_vertices[i]);
        lower = b2Min(lower, v);
        upper = b2Max(upper, v);
    }
    BoundsOf(aabb, lower, upper, includeRadius ? m_radius : 0.0f);
}

void b2PolygonShape::ComputeMass(b2MassData* massData, float density) const
{
    // Summing about the average s keeps the products small for a polygon far from its local
    // origin.
    b2Vec2 s = VertexAverage(m_vertices, m_count);

    b2Vec2 center(0.0f, 0.0f);
    float area = 0.0f;
    float I = 0.0f;
    constexpr float inv3 = 1.0f / 3.0f;
    for (int32_t i = 0; i < m_count; ++i)
    {
        b2Vec2 e1 = m_vertices[i] - s;
        b2Vec2 e2 = m_vertices[i + 1 < m_count ? i + 1 : 0] - s;
        float D = b2Cross(e1, e2);
        float triangleArea = 0.5f * D;
        area += triangleArea;
        center += triangleArea * inv3 * (e1 + e2);
        // Second moments of the triangle (s, e1, e2) about s. For a box of half-extents 1, each of
        // the four triangles has D = 2, intx2 + inty2 = 4 and adds 2/3, in all 8/3, which equals 4
        // * (4 + 4) / 12 for density 1.
        float intx2 = e1.x * e1.x + e2.x * e1.x + e2.x * e2.x;
        float inty2 = e1.y * e1.y + e2.y * e1.y + e2.y * e2.y;
        I += (0.25f * inv3 * D) * (intx2 + inty2);
    }
    float A = std::fabs(area);
    const float invA = 1.0f / A;
    if (!(A > 0.0f) || !std::isfinite(invA))
    {
        // A two-sided segment (SetAsSegment) encloses nothing: no mass
        // rather than a division by its zero area. So does a shape whose
        // area is too small for a finite reciprocal (a denormal side): its
        // centre would be 0 * infinity.
        massData->mass = 0.0f;
        massData->center = s;
        massData->I = 0.0f;
        massData->area = 0.0f;
        return;
    }
    b2Vec2 cRel = invA * center;
    massData->mass = density * A;
    massData->center = s + cRel;
    // Moves the inertia from s to the centre of mass by subtracting the cRel term, then to the
    // local origin by adding the center term. The same box centred on (3, 0) gets 8/3 + 4 * 9.
    massData->I = density * I + massData->mass * (b2Dot(massData->center, massData->center) - b2Dot(cRel, cRel));
    massData->area = A;
}

// Chain.

b2ChainShape::b2ChainShape()
{
    m_type = e_chain;
    m_radius = CurrentPolygonRadius();
}

b2ChainShape::~b2ChainShape()
{
    b2Free(m_vertices);
    m_vertices = nullptr;
    m_count = 0;
}

// Leaves the new array unfilled, so callers must copy into it. The old array is freed first, so
// source points must not lie in this shape's own m_vertices.
void b2ChainShape::ReplaceVertices(int32_t count)
{
    b2Free(m_vertices);
    m_vertices = static_cast<b2Vec2*>(b2Alloc(count * static_cast<int32_t>(sizeof(b2Vec2))));
    m_count = count;
}

void b2ChainShape::CreateLoop(const b2Vec2* vertices, int32_t n)
{
    if (n < 3)
        return;
    ReplaceVertices(n + 1);
    memcpy(m_vertices, vertices, static_cast<size_t>(n) * sizeof(b2Vec2));
    m_vertices[n] = m_vertices[0];
    // The last distinct point comes before the first vertex, and vertex 1 follows the closing one.
    // For 4 points, m_count is 5 with 4 children, and the previous vertex is m_vertices[3].
    m_prevVertex = m_vertices[m_count - 2];
    m_nextVertex = m_vertices[1];
    m_hasPrevVertex = true;
    m_hasNextVertex = true;
}

void b2ChainShape::CreateChain(const b2Vec2* vertices, int32_t n)
{
    if (n < 2)
        return;
    ReplaceVertices(n);
    memcpy(m_vertices, vertices, static_cast<size_t>(n) * sizeof(b2Vec2));
    // Open ends have no neighbours; this also clears those left by an earlier loop.
    m_prevVertex.SetZero();
    m_nextVertex.SetZero();
    m_hasPrevVertex = false;
    m_hasNextVertex = false;
}

void b2ChainShape::GetChildEdge(b2EdgeShape* edge, int32_t index) const
{
    ORVEX_ASSERT(index >= 0 && index < m_count - 1, "chain child %d out of range", index);
    edge->m_type = e_edge;
    edge->m_radius = m_radius;
    edge->m_vertex1 = m_vertices[index];
    edge->m_vertex2 = m_vertices[index + 1];
    // Inner children take their neighbours from the array, and the first and last take the stored
    // end vertices. In a loop of 4 points, child 3 runs from vertex 3 to vertex 4 and continues to
    // m_nextVertex, which is vertex 1. Both flags are written on each path, so the caller may
    // reuse one edge object.
    if (index > 0)
    {
        edge->m_vertex0 = m_vertices[index - 1];
        edge->m_hasVertex0 = true;
    }
    else
    {
        edge->m_vertex0 = m_prevVertex;
        edge->m_hasVertex0 = m_hasPrevVertex;
    }
    if (index < m_count - 2)
    {
        edge->m_vertex3 = m_vertices[index + 2];
        edge->m_hasVertex3 = true;
    }
    else
    {
        edge->m_vertex3 = m_nextVertex;
        edge->m_hasVertex3 = m_hasNextVertex;
    }
}

b2Shape* b2ChainShape::Clone(b2BlockAllocator* allocator) const
{
    // Copies field by field because assignment is deleted for chains. The clone gets its own
    // array, so each destructor frees only its own; m_type comes from the constructor.
    b2ChainShape* clone = CloneInto(allocator, *this);
    clone->m_radius = m_radius;
    if (m_count > 0)
    {
        clone->ReplaceVertices(m_count);
        memcpy(clone->m_vertices, m_vertices, static_cast<size_t>(m_count) * sizeof(b2Vec2));
    }
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    clone->m_hasPrevVertex = m_hasPrevVertex;
    clone->m_hasNextVertex = m_hasNextVertex;
    return clone;
}

bool b2ChainShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    // Without thickness beyond the skin a chain has no inside. With it, a point is inside when it
    // lies within m_radius of one of the edges.
    if (!(m_radius > CurrentPolygonRadius()))
        return false;
    b2Vec2 local = b2MulT(xf, p);
    float rr = m_radius * m_radius;
    for (int32_t i = 0; i + 1 < m_count; ++i)
    {
        b2Vec2 closest = b2ClosestPointOnSegment(m_vertices[i], m_vertices[i + 1], local);
        if (b2DistanceSquared(closest, local) <= rr)
            return true;
    }
    return false;
}

void b2ChainShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool) const
{
    ORVEX_ASSERT(childIndex >= 0 && childIndex < m_count - 1, "chain child %d out of range", childIndex);
    int32_t i2 = childIndex + 1 == m_count ? 0 : childIndex + 1;
    // The caller's includeRadius is ignored: only a chain thicker than the skin has its bounds
    // widened.
    float widen = m_radius > CurrentPolygonRadius() ? m_radius : 0.0f;
    BoundsOf(aabb, b2Mul(xf, m_vertices[childIndex]), b2Mul(xf, m_vertices[i2]), widen);
}

void b2ChainShape::ComputeMass(b2MassData* massData, float) const
{
    massData->mass = 0.0f;
    massData->center.SetZero();
    massData->I = 0.0f;
    massData->area = 0.0f;
}

// Capsule.

b2CapsuleShape::b2CapsuleShape()
{
    m_type = e_capsule;
    m_radius = CurrentPolygonRadius();
}

void b2CapsuleShape::Set(float radius, float length)
{
    // length is the distance between the end centres, not the overall height. Radius 0.5 and
    // length 2 give centres at y = -1 and 1 and a capsule that reaches from -1.5 to 1.5.
    m_radius = radius;
    m_point1.Set(0.0f, -0.5f * length);
    m_point2.Set(0.0f, 0.5f * length);
}

void b2CapsuleShape::Set(float radius, const b2Vec2& point1, const b2Vec2& point2)
{
    m_radius = radius;
    m_point1 = point1;
    m_point2 = point2;
}

void b2CapsuleShape::Set(float radius, float length, const b2Vec2& center, float angle)
{
    // Rotates the end offsets first and adds center afterwards, so the capsule turns about its own
    // middle.
    b2Rot q(angle);
    m_radius = radius;
    m_point1 = center + b2Mul(q, b2Vec2(0.0f, -0.5f * length));
    m_point2 = center + b2Mul(q, b2Vec2(0.0f, 0.5f * length));
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    b2CapsuleShape* clone = CloneInto(allocator, *this);
    *clone = *this;
    return clone;
}

bool b2CapsuleShape::TestPoint(const b2Transform& xf, const b2Vec2& p) const
{
    b2Vec2 local = b2MulT(xf, p);
    // If both end points coincide, the closest point is m_point1 and the test becomes that of a
    // circle.
    b2Vec2 closest = b2ClosestPointOnSegment(m_point1, m_point2, local);
    return b2DistanceSquared(closest, local) <= m_radius * m_radius;
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t, bool) const
{
    // The radius is part of a capsule's geometry, so the bounds include it whatever the flag says.
    BoundsOf(aabb, b2Mul(xf, m_point1), b2Mul(xf, m_point2), m_radius);
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    // Adds the two half discs as one disc to a box of 2 * m_radius by L; with L = 0 only the disc
    // is left.
    float L = (m_point2 - m_point1).Length();
    float circleArea = b2_pi * m_radius * m_radius;
    float circleMass = density * circleArea;
    float boxArea = 2.0f * m_radius * L;
    float boxMass = density * boxArea;
    massData->mass = circleMass + boxMass;
    massData->center = 0.5f * (m_point1 + m_point2);
    // The disc term places its mass at L / 2 from the middle, the box term is m * (w * w + h * h)
    // / 12 with w = 2 * m_radius, and the last term moves the sum to the local origin. For radius
    // 1, L = 2 and density 1 the box part is 4 * (4 + 4) / 12 = 8/3.
    massData->I = circleMass * (0.5f * m_radius * m_radius + 0.25f * L * L) +
                  boxMass * (4.0f * m_radius * m_radius + L * L) / 12.0f +
                  massData->mass * b2Dot(massData->center, massData->center);
    massData->area = circleArea + boxArea;
}
} // namespace orvex
