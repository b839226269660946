#pragma once

// A fixture attaches one shape to a body with density, friction,
// restitution, a sensor flag and a collision filter, and keeps one
// broad-phase proxy per shape child while its body is active. The 2D
// physics components also construct standalone fixtures (no body, no
// proxies) for their queries.
//
// Threading: main thread. Ownership: a fixture in a body belongs to the
// body's world and comes from its block allocator; its shape copy and proxy
// array are its own.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Math2D.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

namespace orvex
{
class b2BlockAllocator;
class b2BroadPhase;
class b2Body;
class b2Fixture;

struct b2Filter
{
    uint16_t categoryBits = 0x0001;
    uint16_t maskBits = 0xFFFF;
    int16_t groupIndex = 0;
};

struct b2FixtureDef
{
    // Copied into the world at creation.
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

// One shape child in the broad phase; the tree leaf's user data points here.
struct b2FixtureProxy
{
    b2AABB aabb;
    b2Fixture* fixture = nullptr;
    int32_t childIndex = 0;
    int32_t proxyId = -1;
};

class b2Fixture
{
public:
    b2Fixture() = default;
    b2Fixture(const b2Fixture&) = delete;
    b2Fixture& operator=(const b2Fixture&) = delete;

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    // Returns the proxy array and the shape copy to the allocator.
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    // The proxies' boxes become the union of the children at xf1 and xf2.
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);
    // Flags the fixture's contacts for filtering and touches its proxies so
    // the next pair update finds its pairs again.
    void Refilter();

    b2Shape::Type GetType() const { return shape->GetType(); }
    bool IsSensor() const { return isSensor; }

    b2MassData massData;
    float density = 0.0f;
    b2Fixture* next = nullptr;
    b2Body* body = nullptr;
    b2Shape* shape = nullptr;
    float friction = 0.0f;
    float restitution = 0.0f;
    b2FixtureProxy* proxies = nullptr;
    int32_t proxyCount = 0;
    b2Filter filter;
    bool isSensor = false;
    void* userData = nullptr;
};

// The block size of a shape's record by its type.
int32_t b2ShapeRecordSize(b2Shape::Type type);
} // namespace orvex
