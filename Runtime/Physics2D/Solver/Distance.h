#pragma once

// Closest points of two convex shape children (vertex sets with radii) by an
// iterative simplex method, with a cache that lets a pair's next query start
// from its last simplex; the overlap test built on it; and the time of
// impact of two moving children by conservative advancement.
//
// Threading: any thread, no shared state; everything lives on the stack.
// A proxy points into its shape and is valid while the shape is unchanged.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

namespace orvex
{
struct b2DistanceProxy
{
    void Set(const b2Shape* shape, int32_t index);
    // The vertex with the greatest dot product with d (ties keep the earlier).
    int32_t GetSupport(const b2Vec2& d) const;
    const b2Vec2& GetVertex(int32_t index) const { return m_vertices[index]; }
    // Two points in the proxy's own buffer.
    void SetSegment(const b2Vec2& a, const b2Vec2& b, float radius);

    b2Vec2 m_buffer[2];
    const b2Vec2* m_vertices = nullptr;
    int32_t m_count = 0;
    float m_radius = 0.0f;
};

// count 0 is empty; indices are checked against the proxies before use.
struct b2SimplexCache
{
    float metric = 0.0f;
    uint16_t count = 0;
    uint8_t indexA[3] = {0, 0, 0};
    uint8_t indexB[3] = {0, 0, 0};
};

struct b2DistanceInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Transform transformA;
    b2Transform transformB;
    bool useRadii = false;
};

struct b2DistanceOutput
{
    b2Vec2 pointA;
    b2Vec2 pointB;
    float distance = 0.0f;
    int32_t iterations = 0;
};

void b2Distance(b2DistanceOutput* output, b2SimplexCache* cache, const b2DistanceInput* input);

bool b2TestOverlap(const b2Shape* shapeA, int32_t indexA, const b2Shape* shapeB, int32_t indexB, const b2Transform& xfA,
                   const b2Transform& xfB);

struct b2TOIInput
{
    b2DistanceProxy proxyA;
    b2DistanceProxy proxyB;
    b2Sweep sweepA;
    b2Sweep sweepB;
    float tMax = 1.0f;
};

struct b2TOIOutput
{
    enum State
    {
        e_unknown = 0,
        e_failed = 1,
        e_overlapped = 2,
        e_touching = 3,
        e_separated = 4
    };

    State state = e_unknown;
    float t = 0.0f;
};

void b2TimeOfImpact(b2TOIOutput* output, const b2TOIInput* input);
} // namespace orvex
