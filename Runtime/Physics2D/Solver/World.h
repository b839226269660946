#pragma once

// The 2D rigid-body solver (orvex_physics2d_solver, Runtime/Physics2D/Solver)
// stands on the core alone, inside namespace orvex, and alone compiles with
// -ffp-contract=off and no fast maths, so its float results (and its tests'
// golden numbers, the pyramid hash among them) are the same in every flavour.
// A body reaches its owning component only through the abstract b2BodyOwner
// (b2BodyOwner.h), so the solver includes no component; the 2D physics
// components of Runtime/Physics2D include the solver, never the reverse.
// Joints keep the solver's arithmetic for any value (the 2D joint components
// clamp what they pass); the factory refuses a gear joint unless it couples
// two revolute or prismatic joints of the definition's world, and destroying a
// revolute or prismatic joint first destroys every gear over it, so no gear
// outlives the joints it reads.
//
// The integer polygon clipper (Clipper/PolygonClipper.h) is part of the same
// library but calls nothing of the solver; its records live in standard
// containers over the engine's global operator new, and a run that meets a
// state with no rule, or passes its step backstop, fails instead of looping.
//
// This header is the root of the solver: the allocators, the contact manager
// with its broad phase, the body and joint lists, the contact filter and
// listener, the world queries (box query by fixture or by proxy, ray cast) and
// the step with its islands and time-of-impact pass (WorldStep.cpp).
//
// Threading: main thread. Ownership: the world owns every body, fixture, shape
// copy, contact and joint in it and frees them all when destroyed, running no
// callback. Structural changes are refused while the world is locked (inside a
// step) and while one of its callbacks runs (query, ray-cast or contact
// listener): creation answers null, the rest does nothing.

#include <cstdint>

#include "Runtime/Physics2D/Solver/ContactManager.h"
#include "Runtime/Physics2D/Solver/Math2D.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace orvex
{
class b2Body;
class b2ContactFilter;
class b2ContactListener;
class b2Joint;
class b2ProxyQueryCallback;
class b2QueryCallback;
class b2RayCastCallback;
struct b2BodyDef;
struct b2JointDef;
struct b2TimeStep;

class b2World
{
public:
    enum Flags : int32_t
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    explicit b2World(const b2Vec2& gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetContactFilter(b2ContactFilter* filter) { contactManager.contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { contactManager.contactListener = listener; }

    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);
    // Null for a kind not built, a missing body or one of another world.
    b2Joint* CreateJoint(const b2JointDef* def);
    void DestroyJoint(b2Joint* joint);

    // One step: pair update after new fixtures, collide, the discrete and
    // continuous passes, force clearing and the sensor pass, locked
    // throughout.
    void Step(float dt, int32_t velocityIterations, int32_t positionIterations);

    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const;
    // QueryAABBProxies for a callback that changes nothing in the world and
    // calls out to no one: it runs outside the callback scope and writes
    // nothing, so several threads may read at once while no one changes the
    // world.
    void ReadAABBProxies(b2ProxyQueryCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    bool IsLocked() const { return (flags & e_locked) != 0; }
    // True (with an assert when it is a callback) while structural changes
    // are refused: inside a step or inside one of the world's callbacks.
    bool RefusesStructuralChange() const;

    int32_t GetBodyCount() const { return bodyCount; }
    int32_t GetContactCount() const { return contactManager.contactCount; }

    b2BlockAllocator blockAllocator;
    b2StackAllocator stackAllocator;
    int32_t flags = e_clearForces;
    b2ContactManager contactManager;
    b2Body* bodyList = nullptr;
    b2Joint* jointList = nullptr;
    int32_t bodyCount = 0;
    int32_t jointCount = 0;
    b2Vec2 gravity;
    bool allowSleep = true;
    float inv_dt0 = 0.0f;
    bool warmStarting = true;
    bool continuousPhysics = true;
    bool subStepping = false;
    bool stepComplete = true;

private:
    void Solve(const b2TimeStep& step);
    void SolveTOI(const b2TimeStep& step);
    // Flags every contact between the two bodies for filtering.
    static void FlagContactsBetween(b2Body* bodyA, b2Body* bodyB);
};
} // namespace orvex
