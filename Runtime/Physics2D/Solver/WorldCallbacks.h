#pragma once

// The interfaces through which a world calls out: the contact filter and
// listener (with the defaults every new world starts with) and the
// callbacks of the box queries and the ray cast.
//
// Threading: main thread. Ownership: the world only points at the filter
// and listener it is given; the defaults are process-wide objects.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Collision.h"

namespace orvex
{
class b2Contact;
class b2Fixture;
struct b2FixtureProxy;

// The normal and tangent impulses of a contact's points after a solve.
struct b2ContactImpulse
{
    float normalImpulses[b2_maxManifoldPoints] = {};
    float tangentImpulses[b2_maxManifoldPoints] = {};
    int32_t count = 0;
};

class b2ContactFilter
{
public:
    virtual ~b2ContactFilter() = default;
    // The default rule: equal non-zero groups decide by their sign, else the
    // category and mask bits must accept each other both ways.
    virtual bool ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB);
};

class b2ContactListener
{
public:
    virtual ~b2ContactListener() = default;
    virtual void BeginContact(b2Contact*) {}
    virtual void EndContact(b2Contact*) {}
    virtual void PreSolve(b2Contact*, const b2Manifold*) {}
    virtual void PostSolve(b2Contact*, const b2ContactImpulse*) {}
};

class b2DefaultContactFilter : public b2ContactFilter
{
};

class b2DefaultContactListener : public b2ContactListener
{
};

b2DefaultContactFilter* b2GetDefaultContactFilter();
b2DefaultContactListener* b2GetDefaultContactListener();

class b2QueryCallback
{
public:
    virtual ~b2QueryCallback() = default;
    // False stops the query.
    virtual bool ReportFixture(b2Fixture* fixture) = 0;
};

class b2ProxyQueryCallback
{
public:
    virtual ~b2ProxyQueryCallback() = default;
    virtual bool ReportProxy(b2FixtureProxy* proxy) = 0;
};

class b2RayCastCallback
{
public:
    virtual ~b2RayCastCallback() = default;
    // 0 stops the cast, a positive value clips the ray to that fraction, a
    // negative one ignores this fixture.
    virtual float ReportFixture(b2Fixture* fixture, const b2Vec2& point, const b2Vec2& normal, float fraction) = 0;
};
} // namespace orvex
