#pragma once

// A short-lived group of bodies, contacts and joints of one step that are
// solved together: integration with the translation and rotation clamps,
// the contact and joint velocity and position iterations, the write-back,
// the post-solve report and sleeping; and the time-of-impact sub-step of a
// mini island.
//
// Threading: main thread, inside a step. Ownership: every array comes from
// the world's stack allocator, in the order body pointers, contact pointers,
// joint pointers, velocities, positions, and goes back in reverse.

#include <cstdint>

#include "Runtime/Physics2D/Solver/TimeStep.h"

namespace orvex
{
class b2Body;
class b2Contact;
class b2ContactListener;
class b2ContactManager;
class b2Joint;
class b2StackAllocator;
struct b2ContactVelocityConstraint;

class b2Island
{
public:
    b2Island(int32_t bodyCapacity, int32_t contactCapacity, int32_t jointCapacity, b2StackAllocator* allocator,
             b2ContactListener* listener);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear()
    {
        bodyCount = 0;
        contactCount = 0;
        jointCount = 0;
    }

    void Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    void SolveTOI(const b2TimeStep& subStep, int32_t toiIndexA, int32_t toiIndexB);

    void Add(b2Body* body);
    void Add(b2Contact* contact) { contacts[contactCount++] = contact; }
    void Add(b2Joint* joint) { joints[jointCount++] = joint; }

    void Report(const b2ContactVelocityConstraint* constraints);

    b2StackAllocator* allocator;
    b2ContactListener* listener;
    b2Body** bodies;
    b2Contact** contacts;
    b2Joint** joints;
    b2Position* positions;
    b2Velocity* velocities;
    int32_t bodyCount = 0;
    int32_t jointCount = 0;
    int32_t contactCount = 0;
    int32_t bodyCapacity;
    int32_t contactCapacity;
    int32_t jointCapacity;
    // Marks the post-solve reports as callbacks of the world, when set.
    const b2ContactManager* callbackOwner = nullptr;

private:
    // Integrates the island's positions over h with the velocity clamps.
    void Integrate(float h);
    // Positions and velocities back into the bodies, with their transforms.
    void WriteBack(bool staticToo);
};
} // namespace orvex
