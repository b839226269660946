#pragma once

// The geometry of one fixture: circle, edge, convex polygon (up to 8
// vertices, optionally rounded), chain of edge children and capsule. Each
// answers its child count, point test, ray cast, per-child bounds and mass
// for a density. Shapes built by the 2D physics components are templates
// that fixture creation clones into the world's block allocator.
//
// Threading: main thread. Ownership: a shape is owned by its fixture; only
// the chain owns further memory (its vertex array, from b2Alloc).
//
// The default skin radius of new edges, polygons, chains and capsules is the
// settings' polygonRadius at construction; rounding decisions compare a
// shape's radius with polygonRadius at the time of the call.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"

namespace orvex
{
class b2BlockAllocator;

constexpr int32_t b2_maxPolygonVertices = 8;
constexpr float b2_linearSlop = 0.005f;

// p1 + t·(p2 - p1) with 0 <= t <= maxFraction.
struct b2RayCastInput
{
    b2Vec2 p1;
    b2Vec2 p2;
    float maxFraction = 1.0f;
};

struct b2RayCastOutput
{
    b2Vec2 normal;
    float fraction = 0.0f;
};

struct b2MassData
{
    float mass = 0.0f;
    b2Vec2 center;
    float I = 0.0f;
    float area = 0.0f;
};

// The per-kind geometry every concrete shape declares.
#define ORVEX_B2_SHAPE_GEOMETRY_OVERRIDES                                                                              \
    b2Shape* Clone(b2BlockAllocator* allocator) const override;                                                        \
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf, int32_t childIndex)      \
        const override;                                                                                                \
    void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const override;      \
    void ComputeMass(b2MassData* massData, float density) const override;

class b2Shape
{
public:
    enum Type
    {
        e_circle = 0,
        e_edge = 1,
        e_polygon = 2,
        e_chain = 3,
        e_capsule = 4,
        e_typeCount = 5
    };

    virtual ~b2Shape() = default;
    virtual b2Shape* Clone(b2BlockAllocator* allocator) const = 0;
    virtual int32_t GetChildCount() const = 0;
    virtual bool TestPoint(const b2Transform& xf, const b2Vec2& p) const = 0;
    virtual bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& xf,
                         int32_t childIndex) const = 0;
    virtual void ComputeAABB(b2AABB* aabb, const b2Transform& xf, int32_t childIndex, bool includeRadius) const = 0;
    virtual void ComputeMass(b2MassData* massData, float density) const = 0;

    Type GetType() const { return m_type; }

    Type m_type = e_circle;
    float m_radius = 0.0f;
};

class b2CircleShape : public b2Shape
{
public:
    b2CircleShape();
    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    ORVEX_B2_SHAPE_GEOMETRY_OVERRIDES

    b2Vec2 m_p;
};

class b2EdgeShape : public b2Shape
{
public:
    b2EdgeShape();
    void Set(const b2Vec2& v1, const b2Vec2& v2);
    int32_t GetChildCount() const override { return 1; }
    // An edge has no inside.
    bool TestPoint(const b2Transform&, const b2Vec2&) const override { return false; }
    ORVEX_B2_SHAPE_GEOMETRY_OVERRIDES

    b2Vec2 m_vertex1;
    b2Vec2 m_vertex2;
    b2Vec2 m_vertex0;
    b2Vec2 m_vertex3;
    bool m_hasVertex0 = false;
    bool m_hasVertex3 = false;
};

class b2PolygonShape : public b2Shape
{
public:
    b2PolygonShape();
    int32_t GetChildCount() const override { return 1; }

    // The convex hull of the first 8 points. Fewer than 3 points, fewer than
    // 3 after welding, points spanning no area and any non-finite point give
    // the box of half-extents 1.
    void Set(const b2Vec2* points, int32_t count);
    void SetAsBox(float hx, float hy);
    void SetAsBox(float hx, float hy, const b2Vec2& center, float angle);
    // A two-sided segment; the radius is left to the caller.
    void SetAsSegment(const b2Vec2& point1, const b2Vec2& point2);

    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    ORVEX_B2_SHAPE_GEOMETRY_OVERRIDES

    b2Vec2 m_centroid;
    b2Vec2 m_vertices[b2_maxPolygonVertices];
    b2Vec2 m_normals[b2_maxPolygonVertices];
    int32_t m_count = 0;
};

class b2ChainShape : public b2Shape
{
public:
    b2ChainShape();
    ~b2ChainShape() override;
    b2ChainShape(const b2ChainShape&) = delete;
    b2ChainShape& operator=(const b2ChainShape&) = delete;

    // A closed chain of n >= 3 points (the first stored again at the end);
    // below 3 the shape is left unchanged.
    void CreateLoop(const b2Vec2* vertices, int32_t n);
    // An open chain of n >= 2 points; below 2 the shape is left unchanged.
    // Building on a chain that has vertices frees the old array first.
    void CreateChain(const b2Vec2* vertices, int32_t n);
    void GetChildEdge(b2EdgeShape* edge, int32_t index) const;

    // One edge between each pair of neighbouring vertices; none before the
    // chain is built.
    int32_t GetChildCount() const override { return m_count > 1 ? m_count - 1 : 0; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    ORVEX_B2_SHAPE_GEOMETRY_OVERRIDES

    b2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    b2Vec2 m_prevVertex;
    b2Vec2 m_nextVertex;
    bool m_hasPrevVertex = false;
    bool m_hasNextVertex = false;

private:
    void ReplaceVertices(int32_t count);
};

class b2CapsuleShape : public b2Shape
{
public:
    b2CapsuleShape();
    // Along the local y axis, centred on the origin.
    void Set(float radius, float length);
    void Set(float radius, const b2Vec2& point1, const b2Vec2& point2);
    void Set(float radius, float length, const b2Vec2& center, float angle);

    int32_t GetChildCount() const override { return 1; }
    bool TestPoint(const b2Transform& xf, const b2Vec2& p) const override;
    ORVEX_B2_SHAPE_GEOMETRY_OVERRIDES

    b2Vec2 m_point1;
    b2Vec2 m_point2;
};

// The closest point of the segment a-b to q (a for a degenerate segment).
b2Vec2 b2ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& q);

// The one-sided segment test: a ray hits the face a-b only from the side its
// normal (f.y, -f.x) faces, never parallel to it.
bool b2TestSegment(b2RayCastOutput* output, const b2RayCastInput& input, const b2Vec2& a, const b2Vec2& b);
} // namespace orvex
