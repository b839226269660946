#include "Runtime/Physics2D/Solver/ContactSolver.h"

#include <algorithm>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
// The position phase's success thresholds, in linear slops.
constexpr float kSolvedSeparation = -3.0f * b2_linearSlop;
constexpr float kSolvedTOISeparation = -1.5f * b2_linearSlop;

b2Mat22 Inverse(const b2Mat22& m)
{
    float a = m.ex.x, b = m.ey.x, c = m.ex.y, d = m.ey.y;
    float det = a * d - b * c;
    if (det != 0.0f)
        det = 1.0f / det;
    return b2Mat22(b2Vec2(det * d, -det * c), b2Vec2(-det * b, det * a));
}

b2Vec2 Mul(const b2Mat22& m, const b2Vec2& v)
{
    return b2Vec2(m.ex.x * v.x + m.ey.x * v.y, m.ex.y * v.x + m.ey.y * v.y);
}

// The transform of a body from its island position and local centre.
b2Transform BodyTransform(const b2Position& position, const b2Vec2& localCenter)
{
    b2Transform xf;
    xf.q.Set(position.a);
    xf.p = position.c - b2Mul(xf.q, localCenter);
    return xf;
}

b2Vec2 Tangent(const b2Vec2& normal)
{
    return b2Cross(normal, 1.0f);
}

// Applies the impulse P at the lever arms: -P to A, P to B.
void ApplyImpulse(b2Velocity& a, b2Velocity& b, const b2ContactVelocityConstraint* vc, const b2Vec2& rA,
                  const b2Vec2& rB, const b2Vec2& P)
{
    a.v -= vc->invMassA * P;
    a.w -= vc->invIA * b2Cross(rA, P);
    b.v += vc->invMassB * P;
    b.w += vc->invIB * b2Cross(rB, P);
}

// The velocity of B's point rB relative to A's point rA.
b2Vec2 RelativeVelocity(const b2Velocity& a, const b2Velocity& b, const b2Vec2& rA, const b2Vec2& rB)
{
    return b.v + b2Cross(b.w, rB) - a.v - b2Cross(a.w, rA);
}

// Solves the position constraints; only bodies whose masses the picker
// keeps move. Returns the deepest separation seen.
template<typename Masses>
float SolvePositions(b2ContactSolver* solver, float baumgarte, Masses masses)
{
    const b2SolverSettings& settings = b2GetSolverSettings();
    float minSeparation = 0.0f;
    for (int32_t i = 0; i < solver->count; ++i)
    {
        b2ContactPositionConstraint* pc = solver->positionConstraints + i;
        int32_t indexA = pc->indexA;
        int32_t indexB = pc->indexB;
        float mA = 0.0f, iA = 0.0f, mB = 0.0f, iB = 0.0f;
        masses(pc, &mA, &iA, &mB, &iB);

        b2Vec2 cA = solver->positions[indexA].c;
        float aA = solver->positions[indexA].a;
        b2Vec2 cB = solver->positions[indexB].c;
        float aB = solver->positions[indexB].a;

        for (int32_t j = 0; j < pc->pointCount; ++j)
        {
            b2Position posA{cA, aA};
            b2Position posB{cB, aB};
            b2Transform xfA = BodyTransform(posA, pc->localCenterA);
            b2Transform xfB = BodyTransform(posB, pc->localCenterB);

            b2PositionSolverManifold psm;
            psm.Initialize(pc, xfA, xfB, j);
            b2Vec2 normal = psm.normal;
            b2Vec2 point = psm.point;
            float separation = psm.separation;
            b2Vec2 rA = point - cA;
            b2Vec2 rB = point - cB;
            minSeparation = std::min(minSeparation, separation);

            float C = std::clamp(baumgarte * (separation + b2_linearSlop), -settings.maxLinearCorrection, 0.0f);
            float rnA = b2Cross(rA, normal);
            float rnB = b2Cross(rB, normal);
            float K = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            float impulse = K > 0.0f ? -C / K : 0.0f;
            b2Vec2 P = impulse * normal;

            cA -= mA * P;
            aA -= iA * b2Cross(rA, P);
            cB += mB * P;
            aB += iB * b2Cross(rB, P);
        }

        solver->positions[indexA].c = cA;
        solver->positions[indexA].a = aA;
        solver->positions[indexB].c = cB;
        solver->positions[indexB].a = aB;
    }
    return minSeparation;
}
} // namespace

b2ContactSolver::b2ContactSolver(const b2ContactSolverDef* def)
    : step(def->step), positions(def->positions), velocities(def->velocities), allocator(def->allocator),
      contacts(def->contacts), count(def->count)
{
    positionConstraints = static_cast<b2ContactPositionConstraint*>(
        allocator->Allocate(count * static_cast<int32_t>(sizeof(b2ContactPositionConstraint))));
    velocityConstraints = static_cast<b2ContactVelocityConstraint*>(
        allocator->Allocate(count * static_cast<int32_t>(sizeof(b2ContactVelocityConstraint))));

    for (int32_t i = 0; i < count; ++i)
    {
        b2Contact* contact = contacts[i];
        b2Body* bodyA = contact->fixtureA->body;
        b2Body* bodyB = contact->fixtureB->body;
        const b2Manifold* manifold = &contact->manifold;
        int32_t pointCount = manifold->pointCount;

        b2ContactVelocityConstraint* vc = velocityConstraints + i;
        // Friction bounds the tangent impulse by +-friction * normal impulse,
        // so it must not be negative: a negative (or NaN) friction, which no
        // material gives but a fixture or listener may set, acts as none, as
        // the materials clamp theirs to 0.
        vc->friction = contact->friction > 0.0f ? contact->friction : 0.0f;
        vc->restitution = contact->restitution;
        vc->tangentSpeed = contact->tangentSpeed;
        vc->indexA = bodyA->islandIndex;
        vc->indexB = bodyB->islandIndex;
        vc->invMassA = bodyA->invMass;
        vc->invMassB = bodyB->invMass;
        vc->invIA = bodyA->invI;
        vc->invIB = bodyB->invI;
        vc->contactIndex = i;
        vc->pointCount = pointCount;
        vc->K = b2Mat22(b2Vec2(), b2Vec2());
        vc->normalMass = b2Mat22(b2Vec2(), b2Vec2());

        b2ContactPositionConstraint* pc = positionConstraints + i;
        pc->indexA = bodyA->islandIndex;
        pc->indexB = bodyB->islandIndex;
        pc->invMassA = bodyA->invMass;
        pc->invMassB = bodyB->invMass;
        pc->localCenterA = bodyA->sweep.localCenter;
        pc->localCenterB = bodyB->sweep.localCenter;
        pc->invIA = bodyA->invI;
        pc->invIB = bodyB->invI;
        pc->localNormal = manifold->localNormal;
        pc->localPoint = manifold->localPoint;
        pc->pointCount = pointCount;
        pc->radiusA = contact->radiusA;
        pc->radiusB = contact->radiusB;
        pc->type = manifold->type;

        for (int32_t j = 0; j < pointCount; ++j)
        {
            const b2ManifoldPoint* cp = manifold->points + j;
            b2VelocityConstraintPoint* vcp = vc->points + j;
            if (step.warmStarting)
            {
                vcp->normalImpulse = step.dtRatio * cp->normalImpulse;
                vcp->tangentImpulse = step.dtRatio * cp->tangentImpulse;
            }
            else
            {
                vcp->normalImpulse = 0.0f;
                vcp->tangentImpulse = 0.0f;
            }
            vcp->rA.SetZero();
            vcp->rB.SetZero();
            vcp->normalMass = 0.0f;
            vcp->tangentMass = 0.0f;
            vcp->velocityBias = 0.0f;
            pc->localPoints[j] = cp->localPoint;
        }
    }
}

b2ContactSolver::~b2ContactSolver()
{
    allocator->Free(velocityConstraints);
    allocator->Free(positionConstraints);
}

void b2ContactSolver::InitializeVelocityConstraints()
{
    const float velocityThreshold = b2GetSolverSettings().velocityThreshold;
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactVelocityConstraint* vc = velocityConstraints + i;
        const b2ContactPositionConstraint* pc = positionConstraints + i;
        const b2Manifold* manifold = &contacts[vc->contactIndex]->manifold;

        int32_t indexA = vc->indexA;
        int32_t indexB = vc->indexB;
        float mA = vc->invMassA, mB = vc->invMassB;
        float iA = vc->invIA, iB = vc->invIB;

        b2Vec2 cA = positions[indexA].c;
        b2Vec2 vA = velocities[indexA].v;
        float wA = velocities[indexA].w;
        b2Vec2 cB = positions[indexB].c;
        b2Vec2 vB = velocities[indexB].v;
        float wB = velocities[indexB].w;

        b2Transform xfA = BodyTransform(positions[indexA], pc->localCenterA);
        b2Transform xfB = BodyTransform(positions[indexB], pc->localCenterB);
        b2WorldManifold worldManifold;
        worldManifold.Initialize(manifold, xfA, pc->radiusA, xfB, pc->radiusB);

        vc->normal = worldManifold.normal;
        b2Vec2 tangent = Tangent(vc->normal);

        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            vcp->rA = worldManifold.points[j] - cA;
            vcp->rB = worldManifold.points[j] - cB;

            float rnA = b2Cross(vcp->rA, vc->normal);
            float rnB = b2Cross(vcp->rB, vc->normal);
            float kNormal = mA + mB + iA * rnA * rnA + iB * rnB * rnB;
            vcp->normalMass = kNormal > 0.0f ? 1.0f / kNormal : 0.0f;

            float rtA = b2Cross(vcp->rA, tangent);
            float rtB = b2Cross(vcp->rB, tangent);
            float kTangent = mA + mB + iA * rtA * rtA + iB * rtB * rtB;
            vcp->tangentMass = kTangent > 0.0f ? 1.0f / kTangent : 0.0f;

            vcp->velocityBias = 0.0f;
            float vRel = b2Dot(vc->normal, vB + b2Cross(wB, vcp->rB) - vA - b2Cross(wA, vcp->rA));
            if (vRel < -velocityThreshold)
                vcp->velocityBias = -vc->restitution * vRel;
        }

        if (vc->pointCount == 2)
        {
            const b2VelocityConstraintPoint* vcp1 = vc->points;
            const b2VelocityConstraintPoint* vcp2 = vc->points + 1;
            float rn1A = b2Cross(vcp1->rA, vc->normal);
            float rn1B = b2Cross(vcp1->rB, vc->normal);
            float rn2A = b2Cross(vcp2->rA, vc->normal);
            float rn2B = b2Cross(vcp2->rB, vc->normal);
            float k11 = mA + mB + iA * rn1A * rn1A + iB * rn1B * rn1B;
            float k22 = mA + mB + iA * rn2A * rn2A + iB * rn2B * rn2B;
            float k12 = mA + mB + iA * rn1A * rn2A + iB * rn1B * rn2B;
            if (k11 * k11 < b2_maxConditionNumber * (k11 * k22 - k12 * k12))
            {
                vc->K = b2Mat22(b2Vec2(k11, k12), b2Vec2(k12, k22));
                vc->normalMass = Inverse(vc->K);
            }
            else
            {
                // Nearly redundant points: solve the first alone.
                vc->pointCount = 1;
            }
        }
    }
}

void b2ContactSolver::WarmStart()
{
    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactVelocityConstraint* vc = velocityConstraints + i;
        b2Velocity& a = velocities[vc->indexA];
        b2Velocity& b = velocities[vc->indexB];
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = Tangent(normal);
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            const b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 P = vcp->normalImpulse * normal + vcp->tangentImpulse * tangent;
            ApplyImpulse(a, b, vc, vcp->rA, vcp->rB, P);
        }
    }
}

void b2ContactSolver::SolveVelocityConstraints()
{
    for (int32_t i = 0; i < count; ++i)
    {
        b2ContactVelocityConstraint* vc = velocityConstraints + i;
        b2Velocity& a = velocities[vc->indexA];
        b2Velocity& b = velocities[vc->indexB];
        b2Vec2 normal = vc->normal;
        b2Vec2 tangent = Tangent(normal);

        // Friction first, bounded by the normal impulses the iteration
        // starts with.
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            b2VelocityConstraintPoint* vcp = vc->points + j;
            b2Vec2 dv = RelativeVelocity(a, b, vcp->rA, vcp->rB);
            float vt = b2Dot(dv, tangent) - vc->tangentSpeed;
            float lambda = vcp->tangentMass * (-vt);
            float maxFriction = vc->friction * vcp->normalImpulse;
            float newImpulse = std::clamp(vcp->tangentImpulse + lambda, -maxFriction, maxFriction);
            lambda = newImpulse - vcp->tangentImpulse;
            vcp->tangentImpulse = newImpulse;
            ApplyImpulse(a, b, vc, vcp->rA, vcp->rB, lambda * tangent);
        }

        if (vc->pointCount == 1)
        {
            b2VelocityConstraintPoint* vcp = vc->points;
            float vn = b2Dot(RelativeVelocity(a, b, vcp->rA, vcp->rB), normal);
            float lambda = -vcp->normalMass * (vn - vcp->velocityBias);
            float newImpulse = std::max(vcp->normalImpulse + lambda, 0.0f);
            lambda = newImpulse - vcp->normalImpulse;
            vcp->normalImpulse = newImpulse;
            ApplyImpulse(a, b, vc, vcp->rA, vcp->rB, lambda * normal);
            continue;
        }

        // The block solver: the first of the four cases of the linear
        // complementarity problem that holds.
        b2VelocityConstraintPoint* cp1 = vc->points;
        b2VelocityConstraintPoint* cp2 = vc->points + 1;
        b2Vec2 acc(cp1->normalImpulse, cp2->normalImpulse);
        float vn1 = b2Dot(RelativeVelocity(a, b, cp1->rA, cp1->rB), normal);
        float vn2 = b2Dot(RelativeVelocity(a, b, cp2->rA, cp2->rB), normal);
        b2Vec2 rhs(vn1 - cp1->velocityBias, vn2 - cp2->velocityBias);
        rhs -= Mul(vc->K, acc);

        b2Vec2 x = -1.0f * Mul(vc->normalMass, rhs);
        bool solved = x.x >= 0.0f && x.y >= 0.0f;
        if (!solved)
        {
            x.Set(-cp1->normalMass * rhs.x, 0.0f);
            solved = x.x >= 0.0f && vc->K.ex.y * x.x + rhs.y >= 0.0f;
        }
        if (!solved)
        {
            x.Set(0.0f, -cp2->normalMass * rhs.y);
            solved = x.y >= 0.0f && vc->K.ey.x * x.y + rhs.x >= 0.0f;
        }
        if (!solved)
        {
            x.Set(0.0f, 0.0f);
            solved = rhs.x >= 0.0f && rhs.y >= 0.0f;
        }
        if (!solved)
            continue;
        b2Vec2 d = x - acc;
        b2Vec2 P1 = d.x * normal;
        b2Vec2 P2 = d.y * normal;
        a.v -= vc->invMassA * (P1 + P2);
        a.w -= vc->invIA * (b2Cross(cp1->rA, P1) + b2Cross(cp2->rA, P2));
        b.v += vc->invMassB * (P1 + P2);
        b.w += vc->invIB * (b2Cross(cp1->rB, P1) + b2Cross(cp2->rB, P2));
        cp1->normalImpulse = x.x;
        cp2->normalImpulse = x.y;
    }
}

void b2ContactSolver::StoreImpulses()
{
    for (int32_t i = 0; i < count; ++i)
    {
        const b2ContactVelocityConstraint* vc = velocityConstraints + i;
        b2Manifold* manifold = &contacts[vc->contactIndex]->manifold;
        for (int32_t j = 0; j < vc->pointCount; ++j)
        {
            manifold->points[j].normalImpulse = vc->points[j].normalImpulse;
            manifold->points[j].tangentImpulse = vc->points[j].tangentImpulse;
        }
    }
}

void b2PositionSolverManifold::Initialize(const b2ContactPositionConstraint* pc, const b2Transform& xfA,
                                          const b2Transform& xfB, int32_t index)
{
    switch (pc->type)
    {
    case b2Manifold::e_circles:
    {
        b2Vec2 pointA = b2Mul(xfA, pc->localPoint);
        b2Vec2 pointB = b2Mul(xfB, pc->localPoints[0]);
        normal = pointB - pointA;
        normal.Normalize();
        point = 0.5f * (pointA + pointB);
        separation = b2Dot(pointB - pointA, normal) - pc->radiusA - pc->radiusB;
        break;
    }
    case b2Manifold::e_faceA:
    {
        normal = b2Mul(xfA.q, pc->localNormal);
        b2Vec2 planePoint = b2Mul(xfA, pc->localPoint);
        b2Vec2 clipPoint = b2Mul(xfB, pc->localPoints[index]);
        separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
        point = clipPoint;
        break;
    }
    default:
    {
        normal = b2Mul(xfB.q, pc->localNormal);
        b2Vec2 planePoint = b2Mul(xfB, pc->localPoint);
        b2Vec2 clipPoint = b2Mul(xfA, pc->localPoints[index]);
        separation = b2Dot(clipPoint - planePoint, normal) - pc->radiusA - pc->radiusB;
        point = clipPoint;
        normal = -normal;
        break;
    }
    }
}

bool b2ContactSolver::SolvePositionConstraints()
{
    float minSeparation =
        SolvePositions(this, b2GetSolverSettings().baumgarte,
                       [](const b2ContactPositionConstraint* pc, float* mA, float* iA, float* mB, float* iB)
                       {
                           *mA = pc->invMassA;
                           *iA = pc->invIA;
                           *mB = pc->invMassB;
                           *iB = pc->invIB;
                       });
    return minSeparation >= kSolvedSeparation;
}

bool b2ContactSolver::SolveTOIPositionConstraints(int32_t toiIndexA, int32_t toiIndexB)
{
    auto moves = [toiIndexA, toiIndexB](int32_t index) { return index == toiIndexA || index == toiIndexB; };
    float minSeparation =
        SolvePositions(this, b2GetSolverSettings().toiBaumgarte,
                       [&moves](const b2ContactPositionConstraint* pc, float* mA, float* iA, float* mB, float* iB)
                       {
                           if (moves(pc->indexA))
                           {
                               *mA = pc->invMassA;
                               *iA = pc->invIA;
                           }
                           if (moves(pc->indexB))
                           {
                               *mB = pc->invMassB;
                               *iB = pc->invIB;
                           }
                       });
    return minSeparation >= kSolvedTOISeparation;
}
} // namespace orvex
