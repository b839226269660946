// Edge collision: an edge (or a chain child) against a circle or a polygon,
// using the edge's neighbour vertices to pick the side and the admissible
// normals so that shapes slide over the inner vertices of connected runs.

#include "Runtime/Physics2D/Solver/Collision.h"

namespace orvex
{
namespace
{
// A polygon face whose reversed normal lies outside the admissible range by
// more than this (2 degrees, in radians) is never a separating axis.
constexpr float kAngularSlop = 0.0349066f;
// The polygon axis must beat the edge axis by this much to become primary.
constexpr float kRelativeTolerance = 0.98f;
constexpr float kAbsoluteTolerance = 0.001f;

// Writes a manifold with one point, for both the vertex and the face cases. The circle's centre is
// stored in the circle's own frame, while localNormal and localPoint are in the edge's frame.
void SetEdgeCircleManifold(b2Manifold* manifold, b2Manifold::Type type, const b2Vec2& localNormal,
                           const b2Vec2& localPoint, uint8_t indexA, uint8_t typeA, const b2Vec2& circleCentre)
{
    manifold->type = type;
    manifold->localNormal = localNormal;
    manifold->localPoint = localPoint;
    manifold->pointCount = 1;
    b2ContactID id;
    id.cf.indexA = indexA;
    id.cf.indexB = 0;
    id.cf.typeA = typeA;
    id.cf.typeB = b2ContactFeature::e_vertex;
    manifold->points[0].id = id;
    manifold->points[0].localPoint = circleCentre;
}

// Indices are narrowed to 8 bits, so they must stay below 256.
b2ContactID ClipID(int32_t indexA, int32_t indexB, uint8_t typeA, uint8_t typeB)
{
    b2ContactID id;
    id.cf.indexA = static_cast<uint8_t>(indexA);
    id.cf.indexB = static_cast<uint8_t>(indexB);
    id.cf.typeA = typeA;
    id.cf.typeB = typeB;
    return id;
}
} // namespace

// Sorts the circle's centre into one of three regions, before A, past B or between them, and makes
// at most one contact. pointCount is cleared first, so each early return reports no contact. A
// distance equal to the summed radii still counts as touching.
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;

    b2Vec2 Q = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    b2Vec2 A = edgeA->m_vertex1;
    b2Vec2 B = edgeA->m_vertex2;
    b2Vec2 e = B - A;
    // u and v are the unnormalised weights of A and B for the point on the line nearest to Q; they
    // add up to dot(e, e).
    float u = b2Dot(e, B - Q);
    float v = b2Dot(e, Q - A);
    float radius = edgeA->m_radius + circleB->m_radius;

    if (v <= 0.0f)
    {
        if (b2DistanceSquared(Q, A) > radius * radius)
            return;
        // In front of the previous edge, the circle belongs to it.
        if (edgeA->m_hasVertex0 && b2Dot(A - edgeA->m_vertex0, A - Q) > 0.0f)
            return;
        SetEdgeCircleManifold(manifold, b2Manifold::e_circles, b2Vec2(), A, 0, b2ContactFeature::e_vertex,
                              circleB->m_p);
        return;
    }

    if (u <= 0.0f)
    {
        if (b2DistanceSquared(Q, B) > radius * radius)
            return;
        // Mirror of the case at A: a centre that lies forward along the next edge is left to that
        // edge, so the shared vertex does not give a second contact.
        if (edgeA->m_hasVertex3 && b2Dot(edgeA->m_vertex3 - B, Q - B) > 0.0f)
            return;
        SetEdgeCircleManifold(manifold, b2Manifold::e_circles, b2Vec2(), B, 1, b2ContactFeature::e_vertex,
                              circleB->m_p);
        return;
    }

    // Both weights are positive here, so den cannot be 0; an edge with equal ends has already left
    // through the first region. For A (0,0), B (4,0) and Q (1,1), u is 12, v is 4, den is 16 and P
    // is (1,0).
    float den = b2Dot(e, e);
    b2Vec2 P = (1.0f / den) * (u * A + v * B);
    if (b2DistanceSquared(Q, P) > radius * radius)
        return;
    // A lone segment collides from both sides, so the normal is turned towards the circle.
    b2Vec2 n(-e.y, e.x);
    if (b2Dot(n, Q - A) < 0.0f)
        n = -n;
    n.Normalize();
    SetEdgeCircleManifold(manifold, b2Manifold::e_faceA, n, A, 0, b2ContactFeature::e_face, circleB->m_p);
}

void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    b2EdgePolygonCollider collider;
    collider.Collide(manifold, edgeA, xfA, polygonB, xfB);
}

// Works in the edge's frame throughout. It first fixes the side and the admissible normals, then
// finds the best axis of the edge and of the polygon, and finally clips the incident segment
// against the reference face. The two separation methods read normal, the limits, polygonB and
// radius from members, so these must be set before they are called.
void b2EdgePolygonCollider::Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                                    const b2PolygonShape* polyB, const b2Transform& xfB)
{
    xf = b2MulT(xfA, xfB);
    centroidB = b2Mul(xf, polyB->m_centroid);
    vertex0 = edgeA->m_vertex0;
    vertex1 = edgeA->m_vertex1;
    vertex2 = edgeA->m_vertex2;
    vertex3 = edgeA->m_vertex3;
    bool hasVertex0 = edgeA->m_hasVertex0;
    bool hasVertex3 = edgeA->m_hasVertex3;

    b2Vec2 edge1 = vertex2 - vertex1;
    edge1.Normalize();
    // The front is to the right of the direction from vertex1 to vertex2: for (0,0) to (2,0) the
    // normal is (0,-1), and a centroid at (1,-1) has offset1 = 1, in front.
    normal1.Set(edge1.y, -edge1.x);
    float offset1 = b2Dot(normal1, centroidB - vertex1);
    float offset0 = 0.0f, offset2 = 0.0f;
    bool convex1 = false, convex2 = false;

    if (hasVertex0)
    {
        b2Vec2 edge0 = vertex1 - vertex0;
        edge0.Normalize();
        normal0.Set(edge0.y, -edge0.x);
        // A left turn is convex seen from the front. A straight run counts as convex at vertex1
        // but, through the strict test below, not at vertex2.
        convex1 = b2Cross(edge0, edge1) >= 0.0f;
        offset0 = b2Dot(normal0, centroidB - vertex0);
    }
    if (hasVertex3)
    {
        b2Vec2 edge2 = vertex3 - vertex2;
        edge2.Normalize();
        normal2.Set(edge2.y, -edge2.x);
        convex2 = b2Cross(edge1, edge2) > 0.0f;
        offset2 = b2Dot(normal2, centroidB - vertex2);
    }

    // The side the polygon is on and the range of normals it may collide
    // with; each row sets (front normal, lower, upper) and the back ones.
    const b2Vec2 n0 = normal0, n1 = normal1, n2 = normal2;
    auto choose = [this](bool isFront, const b2Vec2& fl, const b2Vec2& fu, const b2Vec2& bl, const b2Vec2& bu)
    {
        front = isFront;
        normal = isFront ? normal1 : -normal1;
        lowerLimit = isFront ? fl : bl;
        upperLimit = isFront ? fu : bu;
    };
    // The offset of an absent neighbour stays 0 and would read as in front, so the branches below
    // use only the flags of neighbours that exist.
    const bool f0 = offset0 >= 0.0f, f1 = offset1 >= 0.0f, f2 = offset2 >= 0.0f;
    if (hasVertex0 && hasVertex3)
    {
        // At a convex corner, being in front of either edge is enough; at a concave one the
        // centroid must be in front of both. The limits open towards a neighbour only where the
        // corner is convex on the chosen side, and otherwise stop at the edge's own normal.
        if (convex1 && convex2)
            choose(f0 || f1 || f2, n0, n2, -n1, -n1);
        else if (convex1)
            choose(f0 || (f1 && f2), n0, n1, -n2, -n1);
        else if (convex2)
            choose(f2 || (f0 && f1), n1, n2, -n1, -n0);
        else
            choose(f0 && f1 && f2, n1, n1, -n2, -n0);
    }
    else if (hasVertex0)
    {
        // At the end without a neighbour the limit is the reverse of the chosen normal, which
        // rules out no polygon face there.
        if (convex1)
            choose(f0 || f1, n0, -n1, n1, -n1);
        else
            choose(f0 && f1, n1, -n1, n1, -n0);
    }
    else if (hasVertex3)
    {
        if (convex2)
            choose(f1 || f2, -n1, n2, -n1, n1);
        else
            choose(f1 && f2, -n1, n1, -n2, n1);
    }
    else
    {
        // An isolated edge has both limits opposite to its normal, so the angular filter lets each
        // face through.
        choose(f1, -n1, -n1, n1, n1);
    }

    polygonB.count = polyB->m_count;
    for (int32_t i = 0; i < polyB->m_count; ++i)
    {
        polygonB.vertices[i] = b2Mul(xf, polyB->m_vertices[i]);
        polygonB.normals[i] = b2Mul(xf.q, polyB->m_normals[i]);
    }
    radius = edgeA->m_radius + polyB->m_radius;
    manifold->pointCount = 0;

    SeparatingAxis edgeAxis = ComputeEdgeSeparation();
    if (edgeAxis.separation > radius)
        return;
    SeparatingAxis polygonAxis = ComputePolygonSeparation();
    if (polygonAxis.type != SeparatingAxis::e_unknown && polygonAxis.separation > radius)
        return;

    // The margin favours the edge, so nearly equal axes do not flip the reference face. With an
    // edge separation of -0.01 the threshold is -0.0088: a polygon axis at -0.009 leaves the edge
    // primary, one at -0.005 takes over.
    bool edgePrimary = polygonAxis.type == SeparatingAxis::e_unknown ||
                       !(polygonAxis.separation > kRelativeTolerance * edgeAxis.separation + kAbsoluteTolerance);

    b2ClipVertex ie[2];
    int32_t i1, i2;
    b2Vec2 r1, r2, rn;
    if (edgePrimary)
    {
        manifold->type = b2Manifold::e_faceA;
        // The incident face is the one whose normal points most directly against the edge normal.
        int32_t bestIndex = 0;
        float bestValue = b2Dot(normal, polygonB.normals[0]);
        for (int32_t i = 1; i < polygonB.count; ++i)
        {
            float value = b2Dot(normal, polygonB.normals[i]);
            if (value < bestValue)
            {
                bestValue = value;
                bestIndex = i;
            }
        }
        int32_t j1 = bestIndex;
        // The next vertex wraps around: in a box, face 3 runs from vertex 3 to vertex 0.
        int32_t j2 = j1 + 1 < polygonB.count ? j1 + 1 : 0;
        ie[0].v = polygonB.vertices[j1];
        ie[0].id = ClipID(0, j1, b2ContactFeature::e_face, b2ContactFeature::e_vertex);
        ie[1].v = polygonB.vertices[j2];
        ie[1].id = ClipID(0, j2, b2ContactFeature::e_face, b2ContactFeature::e_vertex);
        // On the back side the ends swap along with the normal, so that the side planes built from
        // rn below still point outwards at r1 and r2.
        if (front)
            i1 = 0, i2 = 1, r1 = vertex1, r2 = vertex2, rn = normal1;
        else
            i1 = 1, i2 = 0, r1 = vertex2, r2 = vertex1, rn = -normal1;
    }
    else
    {
        manifold->type = b2Manifold::e_faceB;
        ie[0].v = vertex1;
        ie[0].id = ClipID(0, polygonAxis.index, b2ContactFeature::e_vertex, b2ContactFeature::e_face);
        ie[1].v = vertex2;
        ie[1].id = ie[0].id;
        i1 = polygonAxis.index;
        i2 = i1 + 1 < polygonB.count ? i1 + 1 : 0;
        r1 = polygonB.vertices[i1];
        r2 = polygonB.vertices[i2];
        rn = polygonB.normals[i1];
    }

    // The side planes pass through the ends of the reference face. For rn (0,-1), with r1 (0,0)
    // and r2 (2,0), sideNormal1 is (-1,0), and clipping keeps the part with x from 0 to 2.
    b2Vec2 sideNormal1(rn.y, -rn.x);
    b2Vec2 sideNormal2 = -sideNormal1;
    float sideOffset1 = b2Dot(sideNormal1, r1);
    float sideOffset2 = b2Dot(sideNormal2, r2);

    b2ClipVertex clipPoints1[2];
    b2ClipVertex clipPoints2[2];
    if (b2ClipSegmentToLine(clipPoints1, ie, sideNormal1, sideOffset1, i1) < 2)
        return;
    if (b2ClipSegmentToLine(clipPoints2, clipPoints1, sideNormal2, sideOffset2, i2) < 2)
        return;

    if (edgePrimary)
    {
        manifold->localNormal = rn;
        manifold->localPoint = r1;
    }
    else
    {
        // The polygon's own arrays are used because the copies in polygonB are in the edge's
        // frame.
        manifold->localNormal = polyB->m_normals[i1];
        manifold->localPoint = polyB->m_vertices[i1];
    }

    int32_t pointCount = 0;
    for (const b2ClipVertex& clip : clipPoints2)
    {
        // Clipping limits the points only sideways; those further than radius in front of the face
        // are dropped here, so 0, 1 or 2 points remain.
        if (b2Dot(rn, clip.v - r1) > radius)
            continue;
        b2ManifoldPoint* cp = manifold->points + pointCount;
        if (edgePrimary)
        {
            // The point is stored in the frame of the incident shape. That is the polygon here,
            // hence the inverse transform; in the other branch it is the edge, whose frame clip.v
            // is already in.
            cp->localPoint = b2MulT(xf, clip.v);
            cp->id = clip.id;
        }
        else
        {
            cp->localPoint = clip.v;
            cp->id = ClipID(clip.id.cf.indexB, clip.id.cf.indexA, clip.id.cf.typeB, clip.id.cf.typeA);
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
}

// The separation is that of the polygon vertex deepest against the chosen normal; a negative value
// is a penetration depth. vertex1 serves as the origin, though any point on the edge's line would
// give the same result.
b2EdgePolygonCollider::SeparatingAxis b2EdgePolygonCollider::ComputeEdgeSeparation() const
{
    SeparatingAxis axis;
    axis.type = SeparatingAxis::e_edgeA;
    axis.index = front ? 0 : 1;
    axis.separation = FLT_MAX;
    for (int32_t i = 0; i < polygonB.count; ++i)
    {
        float s = b2Dot(normal, polygonB.vertices[i] - vertex1);
        if (s < axis.separation)
            axis.separation = s;
    }
    return axis;
}

// Finds the polygon face with the greatest separation from the edge, where a face's separation is
// that of the edge end deepest behind it. A face that clears radius ends the search before the
// angular filter, since it proves there is no contact whichever way it points.
b2EdgePolygonCollider::SeparatingAxis b2EdgePolygonCollider::ComputePolygonSeparation() const
{
    SeparatingAxis axis;
    axis.separation = -FLT_MAX;
    // perp tells which limit applies: reversed normals leaning along it are tested against
    // upperLimit, the others against lowerLimit.
    b2Vec2 perp(-normal.y, normal.x);
    for (int32_t i = 0; i < polygonB.count; ++i)
    {
        b2Vec2 n = -polygonB.normals[i];
        float s1 = b2Dot(n, polygonB.vertices[i] - vertex1);
        float s2 = b2Dot(n, polygonB.vertices[i] - vertex2);
        float s = s1 < s2 ? s1 : s2;
        if (s > radius)
        {
            axis.type = SeparatingAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
            return axis;
        }
        // Faces pointing outside the admissible range are left out.
        if (b2Dot(n, perp) >= 0.0f)
        {
            // With upperLimit equal to normal, a face passes when dot(n, normal) is at least about
            // 0.965; with upperLimit opposite to normal, the bound lies below -1 and no unit
            // normal fails.
            if (b2Dot(n - upperLimit, normal) < -kAngularSlop)
                continue;
        }
        else if (b2Dot(n - lowerLimit, normal) < -kAngularSlop)
        {
            continue;
        }
        if (s > axis.separation)
        {
            axis.type = SeparatingAxis::e_edgeB;
            axis.index = i;
            axis.separation = s;
        }
    }
    return axis;
}
} // namespace orvex
