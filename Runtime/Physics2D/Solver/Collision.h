#pragma once

// The narrow phase: contact manifolds (up to two points with one normal,
// kept in the bodies' frames so the contact solver can re-evaluate them as
// the bodies move), their world-space evaluation, the segment clipper and
// the collision routines for circles and convex (optionally rounded)
// polygons. Every routine is a free function that fills a caller-owned
// manifold and allocates nothing.
//
// Threading: pure functions over their arguments, no shared state.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

namespace orvex
{
constexpr int32_t b2_maxManifoldPoints = 2;

// The features that meet at a contact point: a vertex (0) or face (1) on
// each shape, with its index there.
struct b2ContactFeature
{
    enum Type : uint8_t
    {
        e_vertex = 0,
        e_face = 1
    };

    uint8_t indexA = 0;
    uint8_t indexB = 0;
    uint8_t typeA = 0;
    uint8_t typeB = 0;
};

// The four feature bytes, read and written as one 32-bit key (copied, never
// read through another member).
struct b2ContactID
{
    b2ContactFeature cf;

    uint32_t Key() const;
    void SetKey(uint32_t key);
};
static_assert(sizeof(b2ContactID) == 4, "the contact id is a 4-byte key");

struct b2ManifoldPoint
{
    b2Vec2 localPoint;
    float normalImpulse = 0.0f;
    float tangentImpulse = 0.0f;
    b2ContactID id;
};

// circles: localPoint is A's centre in A's frame, points[0] B's centre in B's
// frame. faceA: localNormal and localPoint give the reference face in A's
// frame, the points are in B's frame. faceB: the same with A and B exchanged.
struct b2Manifold
{
    enum Type : int32_t
    {
        e_circles = 0,
        e_faceA = 1,
        e_faceB = 2
    };

    b2ManifoldPoint points[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t type = e_circles;
    int32_t pointCount = 0;
};

// A manifold in world coordinates: the normal points from A to B, a negative
// separation is a penetration.
struct b2WorldManifold
{
    void Initialize(const b2Manifold* manifold, const b2Transform& xfA, float radiusA, const b2Transform& xfB,
                    float radiusB);

    b2Vec2 normal;
    b2Vec2 points[b2_maxManifoldPoints];
    float separations[b2_maxManifoldPoints] = {};
};

struct b2ClipVertex
{
    b2Vec2 v;
    b2ContactID id;
};

// Each collide routine sets pointCount to 0 first and leaves the rest of the
// manifold untouched when it finds no contact.
void b2CollideCircles(b2Manifold* manifold, const b2CircleShape* circleA, const b2Transform& xfA,
                      const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygonAndCircle(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                               const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollidePolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                       const b2PolygonShape* polygonB, const b2Transform& xfB);
// As b2CollidePolygons, but where clipping leaves no point it falls back to
// the nearest reference and incident vertices as a one-point circles
// manifold, so the radii act as rounded corners.
void b2CollideRoundedPolygons(b2Manifold* manifold, const b2PolygonShape* polygonA, const b2Transform& xfA,
                              const b2PolygonShape* polygonB, const b2Transform& xfB);

// Edges (and chain children) with their neighbour vertices: the neighbours
// decide which side the other shape is on and which normals are admissible,
// so that shapes slide over the inner vertices of a run of segments.
void b2CollideEdgeAndCircle(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                            const b2CircleShape* circleB, const b2Transform& xfB);
void b2CollideEdgeAndPolygon(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA,
                             const b2PolygonShape* polygonB, const b2Transform& xfB);

// The working state of one edge-polygon evaluation, everything in the edge's
// frame.
struct b2EdgePolygonCollider
{
    struct TempPolygon
    {
        b2Vec2 vertices[b2_maxPolygonVertices];
        b2Vec2 normals[b2_maxPolygonVertices];
        int32_t count = 0;
    };

    struct SeparatingAxis
    {
        enum Type : int32_t
        {
            e_unknown = 0,
            e_edgeA = 1,
            e_edgeB = 2
        };
        int32_t type = e_unknown;
        int32_t index = -1;
        float separation = 0.0f;
    };

    void Collide(b2Manifold* manifold, const b2EdgeShape* edgeA, const b2Transform& xfA, const b2PolygonShape* polygonB,
                 const b2Transform& xfB);
    SeparatingAxis ComputeEdgeSeparation() const;
    SeparatingAxis ComputePolygonSeparation() const;

    TempPolygon polygonB;
    b2Transform xf;
    b2Vec2 centroidB;
    b2Vec2 vertex0, vertex1, vertex2, vertex3;
    b2Vec2 normal0, normal1, normal2;
    b2Vec2 normal;
    b2Vec2 lowerLimit, upperLimit;
    float radius = 0.0f;
    bool front = false;
};

// Keeps the part of the segment vIn behind the line normal·x = offset;
// returns the number of output vertices (0, 1 or 2).
int32_t b2ClipSegmentToLine(b2ClipVertex vOut[2], const b2ClipVertex vIn[2], const b2Vec2& normal, float offset,
                            int32_t vertexIndexA);

// The face of poly1 with the greatest separation from poly2, and that
// separation (-FLT_MAX with no faces).
float b2FindMaxSeparation(int32_t* edgeIndex, const b2PolygonShape* poly1, const b2Transform& xf1,
                          const b2PolygonShape* poly2, const b2Transform& xf2);
// The face of poly2 most anti-parallel to face edge1 of poly1, as two world
// clip vertices.
void b2FindIncidentEdge(b2ClipVertex c[2], const b2PolygonShape* poly1, const b2Transform& xf1, int32_t edge1,
                        const b2PolygonShape* poly2, const b2Transform& xf2);
} // namespace orvex
