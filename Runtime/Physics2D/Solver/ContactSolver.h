#pragma once

// The contact solver of one island: the touching, enabled, non-sensor
// contacts become velocity constraints (friction, then normal impulses with
// a two-point block solver and restitution) and position constraints
// (non-linear projection with Baumgarte scaling), solved by sequential
// impulses on the island's position and velocity arrays. The accumulated
// impulses go back into the manifolds for warm starting.
//
// Threading: main thread, inside a step. Ownership: the constraint arrays
// come from the world's stack allocator and go back in the destructor; the
// contacts and arrays are the island's.

#include <cstdint>

#include "Runtime/Physics2D/Solver/Collision.h"
#include "Runtime/Physics2D/Solver/TimeStep.h"

namespace orvex
{
class b2Contact;
class b2StackAllocator;

// A two-point manifold whose condition number exceeds this is solved as one
// point.
constexpr float b2_maxConditionNumber = 1000.0f;

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts = nullptr;
    int32_t count = 0;
    b2Position* positions = nullptr;
    b2Velocity* velocities = nullptr;
    b2StackAllocator* allocator = nullptr;
};

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass;
    b2Mat22 K;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32_t pointCount;
    int32_t contactIndex;
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32_t indexA;
    int32_t indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    int32_t type;
    float radiusA, radiusB;
    int32_t pointCount;
};

// The normal, point and separation of one point of a position constraint.
struct b2PositionSolverManifold
{
    void Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA, const b2Transform& xfB,
                    int32_t index);

    b2Vec2 normal;
    b2Vec2 point;
    float separation = 0.0f;
};

class b2ContactSolver
{
public:
    explicit b2ContactSolver(const b2ContactSolverDef* def);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    // True when the deepest separation is at least -3 linear slops.
    bool SolvePositionConstraints();
    // Moves only the two bodies of a time-of-impact event; true at -1.5
    // linear slops.
    bool SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB);

    b2TimeStep step;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
    b2ContactPositionConstraint* positionConstraints;
    b2ContactVelocityConstraint* velocityConstraints;
    b2Contact** contacts;
    int32_t count;
};
} // namespace orvex
