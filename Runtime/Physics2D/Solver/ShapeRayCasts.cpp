// Where a ray first enters each kind of shape. Rounded polygons, rounded
// chain segments and capsules are cast as unions of capsules; a capsule
// combines a one-sided test of its flat sides with circle tests of its ends.

#include "Runtime/Physics2D/Solver/Shapes.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
// One hundred times FLT_EPSILON: the one-sided test's slop.
constexpr float kSegmentSlop = 100.0f * b2_epsilon;

float CurrentPolygonRadius()
{
    return b2GetSolverSettings().polygonRadius;
}

// The first fraction at which the ray p1 + t·d (t in [0, maxFraction])
// enters the circle around m; s = p1 - m.
bool RayCastCircle(b2RayCastOutput* output, const b2Vec2& p1, const b2Vec2& d, const b2Vec2& m, float radius,
                   float maxFraction)
{
    // Solves the quadratic for the ray's crossing of the circle, with t scaled by rr so that
    // nothing is divided before a hit is certain. From (-3, 0) along d = (6, 0) to a unit circle
    // at the origin: b = 8, cr = -18, rr = 36, sigma = 36, t = 18 - 6 = 12 and the fraction is 12
    // / 36 = 1/3, at x = -1.
    b2Vec2 s = p1 - m;
    float b = b2Dot(s, s) - radius * radius;
    float cr = b2Dot(s, d);
    float rr = b2Dot(d, d);
    float sigma = cr * cr - rr * b;
    // A negative sigma means the ray's line misses the circle; a tiny rr means the ray has no
    // usable direction and would be a poor divisor below.
    if (sigma < 0.0f || rr < b2_epsilon)
        return false;
    // The smaller root is the entry. For a start inside the circle b is negative and the root
    // exceeds |cr|, so t is negative and the cast misses.
    float t = -(cr + std::sqrt(sigma));
    if (0.0f <= t && t <= maxFraction * rr)
    {
        output->fraction = t / rr;
        output->normal = s + output->fraction * d;
        output->normal.Normalize();
        return true;
    }
    return false;
}

bool RayCastRoundedSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, const b2Vec2& a,
                           const b2Vec2& b, float radius)
{
    b2CapsuleShape capsule;
    capsule.Set(radius, a, b);
    return capsule.RayCast(output, input, xf, 0);
}
} // namespace

bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b)
{
    // The normal n stays unnormalised until a hit is certain, so t and mu are both scaled by
    // denominator. For a = (0, 0), b = (2, 0) and a ray from (1, -1) to (1, 1): n = (0, -2),
    // denominator = 4, t = 2 and mu = 2, a hit at fraction 0.5 halfway along the face.
    b2Vec2 r = input.p2 - input.p1;
    b2Vec2 f = b - a;
    b2Vec2 n(f.y, -f.x);
    float denominator = -b2Dot(r, n);
    // The negated comparisons here and below also reject NaN. A ray leaving through the back of
    // the face has a negative denominator and stops here.
    if (!(denominator > kSegmentSlop))
        return false;
    b2Vec2 w = input.p1 - a;
    float t = b2Dot(w, n);
    if (!(0.0f <= t && t <= input.maxFraction * denominator))
        return false;
    // The position along a-b, 0 at a and denominator at b, with a little slack past both ends.
    float mu = r.y * w.x - r.x * w.y;
    if (!(-kSegmentSlop * denominator <= mu && mu <= (1.0f + kSegmentSlop) * denominator))
        return false;
    output->fraction = t / denominator;
    n.Normalize();
    output->normal = n;
    return true;
}

bool b2CircleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    return RayCastCircle(output, input.p1, input.p2 - input.p1, b2Mul(xf, m_p), m_radius, input.maxFraction);
}

// Hits from both sides, unlike b2TestSegment. The ray is moved into local space; a rigid transform
// keeps the fraction, so only the normal has to be rotated back.
bool b2EdgeShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    b2Vec2 p1 = b2MulT(xf, input.p1);
    b2Vec2 p2 = b2MulT(xf, input.p2);
    b2Vec2 d = p2 - p1;
    b2Vec2 e = m_vertex2 - m_vertex1;
    b2Vec2 n(e.y, -e.x);
    n.Normalize();

    float numerator = b2Dot(n, m_vertex1 - p1);
    float denominator = b2Dot(n, d);
    // A parallel ray misses, even one that runs along the edge itself.
    if (denominator == 0.0f)
        return false;
    float t = numerator / denominator;
    if (!(t >= 0.0f && t <= input.maxFraction))
        return false;
    b2Vec2 q = p1 + t * d;
    float rr = b2Dot(e, e);
    if (rr == 0.0f)
        return false;
    float u = b2Dot(q - m_vertex1, e) / rr;
    if (!(u >= 0.0f && u <= 1.0f))
        return false;
    output->fraction = t;
    // A positive numerator puts the start behind n, so the normal is flipped to face the start.
    // For the edge (0, 0) to (2, 0), n is (0, -1); a start at (1, 1) gives numerator 1 and the
    // normal (0, 1).
    output->normal = numerator > 0.0f ? -b2Mul(xf.q, n) : b2Mul(xf.q, n);
    return true;
}

bool b2PolygonShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    float polygonRadius = CurrentPolygonRadius();
    if (m_radius > polygonRadius)
    {
        // The rounded polygon is the union of its sharp core and one capsule
        // per face. A ray that starts anywhere inside it never hits: cast
        // alone, a face's capsule would report the inside of its flat side.
        float capsuleRadius = m_radius - polygonRadius;
        // First half of the inside test: the start lies in the sharp core when it is in front of
        // no face.
        b2Vec2 localStart = b2MulT(xf, input.p1);
        bool inside = true;
        for (int32_t i = 0; i < m_count && inside; ++i)
            inside = b2Dot(m_normals[i], localStart - m_vertices[i]) <= 0.0f;
        if (inside)
            return false;
        for (int32_t i = 0; i < m_count; ++i)
        {
            int32_t j = i + 1 < m_count ? i + 1 : 0;
            b2Vec2 closest = b2ClosestPointOnSegment(m_vertices[i], m_vertices[j], localStart);
            if (b2DistanceSquared(closest, localStart) <= capsuleRadius * capsuleRadius)
                return false;
        }

        // Keeps the nearest hit over all faces. The core needs no cast of its own, because the
        // capsules cover its whole boundary and a ray from outside meets one of them first. The
        // output is written only on a hit.
        bool hit = false;
        b2RayCastOutput best;
        best.fraction = input.maxFraction;
        for (int32_t i = 0; i < m_count; ++i)
        {
            b2RayCastOutput candidate;
            int32_t j = i + 1 < m_count ? i + 1 : 0;
            if (RayCastRoundedSegment(&candidate, input, xf, m_vertices[i], m_vertices[j], capsuleRadius) &&
                (!hit || candidate.fraction < best.fraction))
            {
                best = candidate;
                hit = true;
            }
        }
        if (hit)
            *output = best;
        return hit;
    }

    b2Vec2 p1 = b2MulT(xf, input.p1);
    b2Vec2 p2 = b2MulT(xf, input.p2);
    b2Vec2 d = p2 - p1;
    // Clips the ray against each face's half-plane, narrowing [lower, upper]. For a box of
    // half-extents 1 and a ray from (-3, 0) to (3, 0), the left face gives -2 / -6, so lower =
    // 1/3, and the right face gives 4 / 6, so upper = 2/3; the hit is at 1/3.
    float lower = 0.0f;
    float upper = input.maxFraction;
    int32_t index = -1;
    for (int32_t i = 0; i < m_count; ++i)
    {
        // Negative when the start is in front of the face. The comparisons below multiply by
        // denominator instead of dividing, so the sense of the entering test is reversed by its
        // negative sign.
        float numerator = b2Dot(m_normals[i], m_vertices[i] - p1);
        float denominator = b2Dot(m_normals[i], d);
        if (denominator == 0.0f)
        {
            if (numerator < 0.0f)
                return false;
        }
        else if (denominator < 0.0f && numerator < lower * denominator)
        {
            lower = numerator / denominator;
            index = i;
        }
        else if (denominator > 0.0f && numerator < upper * denominator)
        {
            upper = numerator / denominator;
        }
        if (upper < lower)
            return false;
    }
    // No face raised lower above 0, so the start is inside or on the boundary, which counts as a
    // miss.
    if (index < 0)
        return false;
    output->fraction = lower;
    output->normal = b2Mul(xf.q, m_normals[index]);
    return true;
}

bool b2ChainShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                           int32_t childIndex) const
{
    int32_t i1 = childIndex;
    int32_t i2 = childIndex + 1 == m_count ? 0 : childIndex + 1;
    float polygonRadius = CurrentPolygonRadius();
    // A chain thicker than the skin is cast as a capsule, which has an inside; a thinner one is
    // cast as a two-sided edge without width.
    if (m_radius > polygonRadius)
        return RayCastRoundedSegment(output, input, xf, m_vertices[i1], m_vertices[i2], m_radius - polygonRadius);
    b2EdgeShape edge;
    edge.m_radius = polygonRadius;
    edge.Set(m_vertices[i1], m_vertices[i2]);
    return edge.RayCast(output, input, xf, 0);
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t) const
{
    // A ray that starts inside never hits.
    if (TestPoint(xf, input.p1))
        return false;

    // Works in world space, so the helpers take the ray as it is and their normals need no
    // rotation.
    b2Vec2 a = b2Mul(xf, m_point1);
    b2Vec2 b = b2Mul(xf, m_point2);
    b2Vec2 e = b - a;
    float L2 = b2Dot(e, e);
    b2Vec2 right(e.y, -e.x);
    // The start's signed distance from the segment's line, times the segment's length. Comparing
    // squares below avoids a root, and for a zero-length segment both sides are 0, so the division
    // by its length is never reached.
    float c = b2Dot(input.p1 - a, right);

    // The flat side facing the start, when the start lies farther than the
    // radius from the segment's line.
    if (c * c > m_radius * m_radius * L2)
    {
        // Moves the segment out to the side. For a = (0, -1), b = (0, 1), radius 0.5 and a start
        // at (3, 0): right = (2, 0), c = 6 and o = (0.5, 0). On the other side the ends are
        // swapped, so that the one-sided face still looks outward.
        b2Vec2 o = (m_radius / std::sqrt(L2)) * right;
        bool hit = c >= 0.0f ? b2TestSegment(output, input, a + o, b + o) : b2TestSegment(output, input, b - o, a - o);
        if (hit)
            return true;
    }

    b2Vec2 d = input.p2 - input.p1;
    if (b2Dot(d, d) < b2_epsilon)
        return false;
    // The end nearer to the start is tried first, because the first circle hit is returned without
    // comparing fractions.
    bool bFirst = b2DistanceSquared(a, input.p1) > b2DistanceSquared(b, input.p1);
    const b2Vec2& first = bFirst ? b : a;
    const b2Vec2& second = bFirst ? a : b;
    return RayCastCircle(output, input.p1, d, first, m_radius, input.maxFraction) ||
           RayCastCircle(output, input.p1, d, second, m_radius, input.maxFraction);
}
} // namespace orvex
