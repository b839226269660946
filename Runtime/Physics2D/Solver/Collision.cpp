/*
 * Builds contact manifolds for circle and convex polygon pairs, and turns a manifold into
 * world-space points. Polygon pairs run in a fixed order: find the face of least overlap, take the
 * other polygon's most opposed edge, clip that edge to the sides of the face, then keep the points
 * near enough to it. A PolygonClip carries the results from one step to the next. Manifolds hold
 * points in the shapes' own frames, so b2WorldManifold::Initialize needs the transforms and radii
 * again. A pointCount of zero means no contact, and each collide function sets it first, so its
 * early returns leave a valid empty result.
 */
#include "Runtime/Physics2D/Solver/Collision.h"

#include <algorithm>
#include <cstring>

namespace orvex
{
namespace
{
// Closer than this (one tenth of the linear slop), A keeps the reference face.
constexpr float kReferenceFaceTolerance = 0.1f * b2_linearSlop;

b2Vec2 Midpoint(const b2Vec2& a, const b2Vec2& b)
{
    return 0.5f * (a + b);
}

// The reference face and clipped incident points of two polygons. Returns
// the number of clip vertices left after both side clips (0, 1 or 2).
struct PolygonClip
{
    // poly1 owns the reference face and poly2 the incident edge, whichever of them is shape A;
    // flip is true when poly1 is B.
    const b2PolygonShape* poly1;
    const b2PolygonShape* poly2;
    b2Transform xf1;
    b2Transform xf2;
    bool flip;
    // World-space ends of the incident edge before clipping. CollideVertices reads these, so they
    // must be filled even when the clipping fails.
    b2ClipVertex incident[2];
    // Holds two usable points only when ClipIncidentEdge returned 2.
    b2ClipVertex clipped[2];
    // localNormal and planePoint are in poly1's frame, ready for the manifold; normal, v11 and v12
    // are in world space.
    b2Vec2 localNormal;
    b2Vec2 planePoint;
    b2Vec2 normal;
    b2Vec2 v11;
    b2Vec2 v12;
    float frontOffset;
};

// False when a separating axis beyond totalRadius was found.
bool FindReferenceFace(PolygonClip* pc, const b2PolygonShape* polyA, const b2Transform& xfA,
                       const b2PolygonShape* polyB, const b2Transform& xfB, float totalRadius, int32_t* edge1)
{
    int32_t edgeA = 0;
    // A separation is negative while the shapes overlap, and the larger one marks the shallower
    // axis. Past totalRadius even the rounded skins cannot touch, so the search ends there.
    float separationA = b2FindMaxSeparation(&edgeA, polyA, xfA, polyB, xfB);
    if (separationA > totalRadius)
        return false;
    int32_t edgeB = 0;
    float separationB = b2FindMaxSeparation(&edgeB, polyB, xfB, polyA, xfA);
    if (separationB > totalRadius)
        return false;

    // B has to win by a margin. With nearly equal separations, rounding could otherwise swap the
    // reference face between calls, and the contact ids would change with it.
    if (separationB > separationA + kReferenceFaceTolerance)
    {
        pc->poly1 = polyB, pc->poly2 = polyA, pc->xf1 = xfB, pc->xf2 = xfA;
        *edge1 = edgeB;
        pc->flip = true;
    }
    else
    {
        pc->poly1 = polyA, pc->poly2 = polyB, pc->xf1 = xfA, pc->xf2 = xfB;
        *edge1 = edgeA;
        pc->flip = false;
    }
    return true;
}

int32_t ClipIncidentEdge(PolygonClip* pc, int32_t edge1, float totalRadius)
{
    b2FindIncidentEdge(pc->incident, pc->poly1, pc->xf1, edge1, pc->poly2, pc->xf2);

    int32_t count1 = pc->poly1->m_count;
    int32_t iv1 = edge1;
    int32_t iv2 = edge1 + 1 < count1 ? edge1 + 1 : 0;
    b2Vec2 v11 = pc->poly1->m_vertices[iv1];
    b2Vec2 v12 = pc->poly1->m_vertices[iv2];

    b2Vec2 localTangent = v12 - v11;
    localTangent.Normalize();
    // Crossing the tangent with 1 turns it clockwise, which points outward for vertices in
    // counter-clockwise order.
    pc->localNormal = b2Cross(localTangent, 1.0f);
    pc->planePoint = Midpoint(v11, v12);

    b2Vec2 tangent = b2Mul(pc->xf1.q, localTangent);
    pc->normal = b2Cross(tangent, 1.0f);
    pc->v11 = b2Mul(pc->xf1, v11);
    pc->v12 = b2Mul(pc->xf1, v12);

    pc->frontOffset = b2Dot(pc->normal, pc->v11);
    // The side planes stand totalRadius beyond the ends of the face. For a face from x = 0 to x =
    // 2 and a total radius of 0.02, points with x from -0.02 to 2.02 are kept.
    float sideOffset1 = -b2Dot(tangent, pc->v11) + totalRadius;
    float sideOffset2 = b2Dot(tangent, pc->v12) + totalRadius;

    b2ClipVertex clipPoints1[2];
    // Fewer than two points means the incident edge lies beyond this side or just touches it, so
    // there is no segment left for the second clip.
    if (b2ClipSegmentToLine(clipPoints1, pc->incident, -tangent, sideOffset1, iv1) < 2)
        return 0;
    return b2ClipSegmentToLine(pc->clipped, clipPoints1, tangent, sideOffset2, iv2);
}

// Writes the clipped points within totalRadius of the reference face;
// returns their number.
int32_t WriteFacePoints(b2Manifold* manifold, const PolygonClip& pc, float totalRadius)
{
    manifold->localNormal = pc.localNormal;
    manifold->localPoint = pc.planePoint;
    int32_t pointCount = 0;
    for (const b2ClipVertex& clip : pc.clipped)
    {
        // Height of the point above the reference face, negative when it is inside poly1.
        float separation = b2Dot(pc.normal, clip.v) - pc.frontOffset;
        if (separation > totalRadius)
            continue;
        b2ManifoldPoint* cp = manifold->points + pointCount;
        cp->localPoint = b2MulT(pc.xf2, clip.v);
        cp->id = clip.id;
        if (pc.flip)
        {
            // Ids always name A's feature first, but clipping wrote the reference polygon first.
            // The copy is needed because the swap overwrites the fields it reads.
            b2ContactFeature cf = cp->id.cf;
            cp->id.cf.indexA = cf.indexB;
            cp->id.cf.indexB = cf.indexA;
            cp->id.cf.typeA = cf.typeB;
            cp->id.cf.typeB = cf.typeA;
        }
        ++pointCount;
    }
    manifold->pointCount = pointCount;
    return pointCount;
}

void SetCirclesManifold(b2Manifold* manifold, const b2Vec2& localPointA, const b2Vec2& localPointB)
{
    manifold->type = b2Manifold::e_circles;
    manifold->localPoint = localPointA;
    // A circles manifold has no stored normal; Initialize derives it from the two points.
    manifold->localNormal.SetZero();
    manifold->pointCount = 1;
    manifold->points[0].localPoint = localPointB;
    manifold->points[0].id.SetKey(0);
}

// The nearest pair of a reference vertex and an incident vertex, when they
// lie within totalRadius, as a one-point circles manifold.
void CollideVertices(b2Manifold* manifold, const PolygonClip& pc, float totalRadius)
{
    const b2Vec2 c0 = pc.incident[0].v;
    const b2Vec2 c1 = pc.incident[1].v;
    // d1 and d2 are the squared distances from each end of the reference face to the nearer
    // incident vertex. The smaller one picks the reference vertex, and v12 wins a tie.
    float d1 = std::min(b2DistanceSquared(c0, pc.v11), b2DistanceSquared(c1, pc.v11));
    float d2 = std::min(b2DistanceSquared(c0, pc.v12), b2DistanceSquared(c1, pc.v12));

    b2Vec2 reference;
    if (d2 > d1)
    {
        if (d1 > totalRadius * totalRadius)
            return;
        reference = pc.v11;
    }
    else
    {
        if (d2 > totalRadius * totalRadius)
            return;
        reference = pc.v12;
    }
    b2Vec2 incident = b2DistanceSquared(c0, reference) < b2DistanceSquared(c1, reference) ? c0 : c1;

    b2Vec2 local1 = b2MulT(pc.xf1, reference);
    b2Vec2 local2 = b2MulT(pc.xf2, incident);
    // localPoint must belong to A and points[0] to B, so the pair is swapped back when B was the
    // reference.
    if (pc.flip)
        SetCirclesManifold(manifold, local2, local1);
    else
        SetCirclesManifold(manifold, local1, local2);
}

void CollidePolygonPair(b2Manifold* manifold, const b2PolygonShape* polyA, const b2Transform& xfA,
                        const b2PolygonShape* polyB, const b2Transform& xfB, bool rounded)
{
    manifold->pointCount = 0;
    float totalRadius = polyA->m_radius + polyB->m_radius;

    PolygonClip pc;
    int32_t edge1 = 0;
    if (!FindReferenceFace(&pc, polyA, xfA, polyB, xfB, totalRadius, &edge1))
        return;

    if (ClipIncidentEdge(&pc, edge1, totalRadius) == 2)
    {
        int32_t type = pc.flip ? b2Manifold::e_faceB : b2Manifold::e_faceA;
        // The face result is built in a copy, so a try that keeps no points leaves the caller's
        // manifold empty for the vertex test to fill.
        b2Manifold face = *manifold;
        face.type = type;
        if (WriteFacePoints(&face, pc, totalRadius) > 0)
        {
            *manifold = face;
            return;
        }
    }
    // Reached when the clip lost a point or both points lay too far from the face, as when two
    // rounded corners meet. Without rounding, the pair then has no contact.
    if (rounded)
        CollideVertices(manifold, pc, totalRadius);
}
// The points of a face manifold: each incident point is moved onto the
// reference surface and onto its own, the contact point lies midway, and
// the separation runs from the reference surface to the incident one.
void WorldFacePoints(const b2Manifold& manifold, const b2Transform& xfRef, float radiusRef, const b2Transform& xfInc,
                     float radiusInc, b2Vec2* normal, b2Vec2* points, float* separations)
{
    *normal = b2Mul(xfRef.q, manifold.localNormal);
    b2Vec2 planePoint = b2Mul(xfRef, manifold.localPoint);
    for (int32_t i = 0; i < manifold.pointCount; ++i)
    {
        b2Vec2 clipPoint = b2Mul(xfInc, manifold.points[i].localPoint);
        // With the clip point 0.03 above the plane and both radii 0.02, cRef is at 0.02 and cInc
        // at 0.01, which gives a contact point at 0.015 and a separation of -0.01.
        b2Vec2 cRef = clipPoint + (radiusRef - b2Dot(clipPoint - planePoint, *normal)) * *normal;
        b2Vec2 cInc = clipPoint - radiusInc * *normal;
        points[i] = Midpoint(cRef, cInc);
        separations[i] = b2Dot(cInc - cRef, *normal);
    }
}
} // namespace

uint32_t b2ContactID::Key() const
{
    uint32_t key;
    // Copying bytes reads the four feature fields as one integer without breaking the aliasing
    // rules. The key's numeric value depends on the machine's byte order.
    std::memcpy(&key, &cf, sizeof(key));
    return key;
}

void b2ContactID::SetKey(uint32_t key)
{
    std::memcpy(static_cast<void*>(&cf), &key, sizeof(key));
}

void b2WorldManifold::Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA,
                                 const b2Transform& xfB, float radiusB)
{
    // The normal, points and separations keep their earlier values here, so callers must check
    // pointCount before reading them.
    if (manifold->pointCount == 0)
        return;

    switch (manifold->type)
    {
    case b2Manifold::e_circles:
    {
        // Fallback for centres that coincide, where there is no direction to normalize.
        normal.Set(1.0f, 0.0f);
        b2Vec2 pointA = b2Mul(xfA, manifold->localPoint);
        b2Vec2 pointB = b2Mul(xfB, manifold->points[0].localPoint);
        if (b2DistanceSquared(pointA, pointB) > b2_epsilon * b2_epsilon)
        {
            normal = pointB - pointA;
            normal.Normalize();
        }
        // Each point lies on its circle's surface facing the other. With radii of 1 and centres
        // 1.5 apart, the surfaces are at 1 and 0.5, so the contact is at 0.75 and the separation
        // is -0.5.
        b2Vec2 cA = pointA + radiusA * normal;
        b2Vec2 cB = pointB - radiusB * normal;
        points[0] = Midpoint(cA, cB);
        separations[0] = b2Dot(cB - cA, normal);
        break;
    }
    case b2Manifold::e_faceA:
        WorldFacePoints(*manifold, xfA, radiusA, xfB, radiusB, &normal, points, separations);
        break;
    case b2Manifold::e_faceB:
        WorldFacePoints(*manifold, xfB, radiusB, xfA, radiusA, &normal, points, separations);
        // The normal must run from A to B. It is turned only after the points are computed, since
        // they need B's outward normal.
        normal = -normal;
        break;
    default:
        break;
    }
}

void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    b2Vec2 pA = b2Mul(xfA, circleA->m_p);
    b2Vec2 pB = b2Mul(xfB, circleB->m_p);
    float radius = circleA->m_radius + circleB->m_radius;
    // Comparing squares avoids a root; circles that exactly touch still count as a contact.
    if (b2DistanceSquared(pA, pB) > radius * radius)
        return;
    SetCirclesManifold(manifold, circleA->m_p, circleB->m_p);
}

void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB)
{
    manifold->pointCount = 0;
    // Working in the polygon's frame lets its vertices and normals be used untransformed.
    b2Vec2 c = b2MulT(xfA, b2Mul(xfB, circleB->m_p));
    float radius = polygonA->m_radius + circleB->m_radius;
    int32_t count = polygonA->m_count;
    const b2Vec2* vertices = polygonA->m_vertices;
    const b2Vec2* normals = polygonA->m_normals;

    int32_t normalIndex = 0;
    float separation = -FLT_MAX;
    for (int32_t i = 0; i < count; ++i)
    {
        float s = b2Dot(normals[i], c - vertices[i]);
        // One face farther from the centre than the radii reach is enough to rule out contact.
        if (s > radius)
            return;
        if (s > separation)
        {
            separation = s;
            normalIndex = i;
        }
    }
    b2Vec2 a = vertices[normalIndex];
    b2Vec2 b = vertices[normalIndex + 1 < count ? normalIndex + 1 : 0];

    b2Vec2 localNormal;
    b2Vec2 localPoint;
    // The centre is inside the polygon or on its boundary, so directions to a corner are
    // unreliable and the face normal is used.
    if (separation < b2_epsilon)
    {
        localNormal = normals[normalIndex];
        localPoint = Midpoint(a, b);
    }
    else if (b2Dot(c - a, b - a) <= 0.0f)
    {
        // The centre lies past corner a, where the face test is too generous. For a box with a
        // corner at (1,1), a total radius of 0.5 and a centre at (1.4,1.4), each face is only 0.4
        // away, but the squared corner distance 0.32 exceeds 0.25, so there is no contact.
        if (b2DistanceSquared(c, a) > radius * radius)
            return;
        localNormal = c - a;
        localNormal.Normalize();
        localPoint = a;
    }
    else if (b2Dot(c - b, a - b) <= 0.0f)
    {
        if (b2DistanceSquared(c, b) > radius * radius)
            return;
        localNormal = c - b;
        localNormal.Normalize();
        localPoint = b;
    }
    else
    {
        b2Vec2 faceCenter = Midpoint(a, b);
        if (b2Dot(c - faceCenter, normals[normalIndex]) > radius)
            return;
        localNormal = normals[normalIndex];
        localPoint = faceCenter;
    }
    manifold->type = b2Manifold::e_faceA;
    manifold->localNormal = localNormal;
    manifold->localPoint = localPoint;
    manifold->pointCount = 1;
    manifold->points[0].localPoint = circleB->m_p;
    manifold->points[0].id.SetKey(0);
}

void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                       const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    CollidePolygonPair(manifold, polygonA, xfA, polygonB, xfB, false);
}

void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                              const b2PolygonShape* polygonB, const b2Transform& xfB)
{
    CollidePolygonPair(manifold, polygonA, xfA, polygonB, xfB, true);
}

int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA)
{
    // Keeps the part of the segment on or behind the line. vOut and vIn must be separate arrays,
    // because vIn is still read after vOut has been written.
    int32_t count = 0;
    float distance0 = b2Dot(normal, vIn[0].v) - offset;
    float distance1 = b2Dot(normal, vIn[1].v) - offset;
    if (distance0 <= 0.0f)
        vOut[count++] = vIn[0];
    if (distance1 <= 0.0f)
        vOut[count++] = vIn[1];
    // A negative product means the ends lie strictly on opposite sides, so one point was kept and
    // the crossing makes two. Distances of 1 and -3 give interp 0.25, a quarter of the way from
    // vIn[0].
    if (distance0 * distance1 < 0.0f)
    {
        float interp = distance0 / (distance0 - distance1);
        vOut[count].v = vIn[0].v + interp * (vIn[1].v - vIn[0].v);
        // The new point is where a reference vertex's side plane cuts the incident edge, so its id
        // pairs that vertex with a face.
        vOut[count].id.cf.indexA = static_cast<uint8_t>(vertexIndexA);
        vOut[count].id.cf.indexB = vIn[0].id.cf.indexB;
        vOut[count].id.cf.typeA = b2ContactFeature::e_vertex;
        vOut[count].id.cf.typeB = b2ContactFeature::e_face;
        ++count;
    }
    return count;
}

float b2FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                          const b2PolygonShape* poly2, const b2Transform& xf2)
{
    // Maps poly1 into poly2's frame, so only poly1's data is transformed and the inner loop reads
    // poly2's vertices as stored.
    b2Transform xf = b2MulT(xf2, xf1);
    int32_t bestIndex = 0;
    float maxSeparation = -FLT_MAX;
    for (int32_t i = 0; i < poly1->m_count; ++i)
    {
        b2Vec2 n = b2Mul(xf.q, poly1->m_normals[i]);
        b2Vec2 v1 = b2Mul(xf, poly1->m_vertices[i]);
        float si = FLT_MAX;
        for (int32_t j = 0; j < poly2->m_count; ++j)
        {
            float sij = b2Dot(n, poly2->m_vertices[j] - v1);
            // The deepest vertex of poly2 decides the separation along this normal; the outer loop
            // then keeps the face where that value is largest.
            if (sij < si)
                si = sij;
        }
        if (si > maxSeparation)
        {
            maxSeparation = si;
            bestIndex = i;
        }
    }
    *edgeIndex = bestIndex;
    return maxSeparation;
}

void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1,
                        const b2PolygonShape* poly2, const b2Transform& xf2)
{
    b2Vec2 normal1 = b2MulT(xf2.q, b2Mul(xf1.q, poly1->m_normals[edge1]));
    int32_t count2 = poly2->m_count;
    int32_t index = 0;
    float minDot = FLT_MAX;
    for (int32_t i = 0; i < count2; ++i)
    {
        float dot = b2Dot(normal1, poly2->m_normals[i]);
        // The lowest dot product marks the edge facing most directly against the reference normal;
        // on a tie the later edge is taken.
        if (dot <= minDot)
        {
            minDot = dot;
            index = i;
        }
    }
    int32_t i1 = index;
    int32_t i2 = i1 + 1 < count2 ? i1 + 1 : 0;
    const int32_t vertexIndex[2] = {i1, i2};
    for (int32_t k = 0; k < 2; ++k)
    {
        c[k].v = b2Mul(xf2, poly2->m_vertices[vertexIndex[k]]);
        // Ids store indices in eight bits, so edge and vertex numbers must stay below 256.
        c[k].id.cf.indexA = static_cast<uint8_t>(edge1);
        c[k].id.cf.indexB = static_cast<uint8_t>(vertexIndex[k]);
        c[k].id.cf.typeA = b2ContactFeature::e_face;
        c[k].id.cf.typeB = b2ContactFeature::e_vertex;
    }
}
} // namespace orvex
