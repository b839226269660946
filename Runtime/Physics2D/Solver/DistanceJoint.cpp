#include "Runtime/Physics2D/Solver/DistanceJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
// 2π as the float the spring formulas use.
constexpr float kTwoPi = 6.2831854820251465f;

float InverseOrZero(float k)
{
    return k != 0.0f ? 1.0f / k : 0.0f;
}
} // namespace

b2LineJoint::b2LineJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB)
    : b2Joint(def), localAnchorA(anchorA), localAnchorB(anchorB)
{
}

b2Vec2 b2LineJoint::GetAnchorA() const
{
    return b2Mul(bodyA->xf, localAnchorA);
}

b2Vec2 b2LineJoint::GetAnchorB() const
{
    return b2Mul(bodyB->xf, localAnchorB);
}

void b2LineJoint::LoadLine(const b2SolverData& data)
{
    indexA = bodyA->islandIndex;
    indexB = bodyB->islandIndex;
    localCenterA = bodyA->sweep.localCenter;
    localCenterB = bodyB->sweep.localCenter;
    invMassA = bodyA->invMass;
    invMassB = bodyB->invMass;
    invIA = bodyA->invI;
    invIB = bodyB->invI;
    MeasureLine(data);
}

void b2LineJoint::MeasureLine(const b2SolverData& data)
{
    const b2Position& pA = data.positions[indexA];
    const b2Position& pB = data.positions[indexB];
    rA = b2Mul(b2Rot(pA.a), localAnchorA - localCenterA);
    rB = b2Mul(b2Rot(pB.a), localAnchorB - localCenterB);
    u = pB.c + rB - pA.c - rA;
}

float b2LineJoint::LineInvMass() const
{
    float crAu = b2Cross(rA, u);
    float crBu = b2Cross(rB, u);
    return invMassA + invIA * crAu * crAu + invMassB + invIB * crBu * crBu;
}

void b2LineJoint::ApplyLineImpulse(const b2SolverData& data, float lambda) const
{
    b2Vec2 P = lambda * u;
    b2Velocity& vA = data.velocities[indexA];
    b2Velocity& vB = data.velocities[indexB];
    vA.v -= invMassA * P;
    vA.w -= invIA * b2Cross(rA, P);
    vB.v += invMassB * P;
    vB.w += invIB * b2Cross(rB, P);
}

float b2LineJoint::LineSpeed(const b2SolverData& data) const
{
    const b2Velocity& vA = data.velocities[indexA];
    const b2Velocity& vB = data.velocities[indexB];
    b2Vec2 vpA = vA.v + b2Cross(vA.w, rA);
    b2Vec2 vpB = vB.v + b2Cross(vB.w, rB);
    return b2Dot(u, vpB - vpA);
}

void b2LineJoint::ApplyLineCorrection(const b2SolverData& data, float lambda) const
{
    b2Vec2 P = lambda * u;
    b2Position& pA = data.positions[indexA];
    b2Position& pB = data.positions[indexB];
    pA.c -= invMassA * P;
    pA.a -= invIA * b2Cross(rA, P);
    pB.c += invMassB * P;
    pB.a += invIB * b2Cross(rB, P);
}

void b2LineJoint::WarmStartLine(const b2SolverData& data)
{
    if (data.step.warmStarting)
    {
        impulse *= data.step.dtRatio;
        ApplyLineImpulse(data, impulse);
    }
    else
    {
        impulse = 0.0f;
    }
}

void b2LineJoint::DumpAnchors() const
{
    b2Log("  jd.localAnchorA.Set(%.15lef, %.15lef);\n", double(localAnchorA.x), double(localAnchorA.y));
    b2Log("  jd.localAnchorB.Set(%.15lef, %.15lef);\n", double(localAnchorB.x), double(localAnchorB.y));
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def)
    : b2LineJoint(def, def->localAnchorA, def->localAnchorB), frequencyHz(def->frequencyHz),
      dampingRatio(def->dampingRatio), length(def->length)
{
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadLine(data);
    float current = u.Length();
    if (current > b2_jointLinearSlop)
        u *= 1.0f / current;
    else
        u.SetZero();

    float invMass = LineInvMass();
    mass = InverseOrZero(invMass);

    if (frequencyHz > 0.0f)
    {
        float C = current - length;
        float omega = kTwoPi * frequencyHz;
        float d = 2.0f * mass * dampingRatio * omega;
        float k = mass * omega * omega;
        float h = data.step.dt;
        gamma = InverseOrZero(h * (d + h * k));
        bias = C * h * k * gamma;
        invMass += gamma;
        mass = InverseOrZero(invMass);
    }
    else
    {
        gamma = 0.0f;
        bias = 0.0f;
    }

    WarmStartLine(data);
}

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float Cdot = LineSpeed(data);
    float lambda = -mass * (Cdot + bias + gamma * impulse);
    impulse += lambda;
    ApplyLineImpulse(data, lambda);
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // A spring does no position correction.
    if (frequencyHz > 0.0f)
        return true;
    MeasureLine(data);
    float current = u.Normalize();
    const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
    float C = std::clamp(current - length, -maxCorrection, maxCorrection);
    ApplyLineCorrection(data, -mass * C);
    return std::fabs(C) < b2_jointLinearSlop;
}

void b2DistanceJoint::Dump()
{
    DumpHead("  b2DistanceJointDef jd;\n");
    DumpAnchors();
    b2Log("  jd.length = %.15lef;\n", double(length));
    b2Log("  jd.frequencyHz = %.15lef;\n", double(frequencyHz));
    b2Log("  jd.dampingRatio = %.15lef;\n", double(dampingRatio));
    DumpTail();
}

b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def)
    : b2LineJoint(def, def->localAnchorA, def->localAnchorB), maxLength(def->maxLength)
{
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadLine(data);
    length = u.Length();
    if (!(length > b2_jointLinearSlop))
    {
        // Coincident anchors: no direction, nothing to hold this step.
        u.SetZero();
        mass = 0.0f;
        impulse = 0.0f;
        return;
    }
    u *= 1.0f / length;
    mass = InverseOrZero(LineInvMass());

    WarmStartLine(data);
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float C = length - maxLength;
    float Cdot = LineSpeed(data);
    // Slack: the anchors may close the remaining gap in this step, no more.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;
    float lambda = -mass * Cdot;
    float old = impulse;
    impulse = std::min(0.0f, old + lambda);
    ApplyLineImpulse(data, impulse - old);
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    MeasureLine(data);
    float current = u.Normalize();
    float C = current - maxLength;
    float correction = std::max(std::min(C, b2GetSolverSettings().maxLinearCorrection), 0.0f);
    ApplyLineCorrection(data, -mass * correction);
    return C < b2_jointLinearSlop;
}

void b2RopeJoint::Dump()
{
    DumpHead("  b2RopeJointDef jd;\n");
    DumpAnchors();
    b2Log("  jd.maxLength = %.15lef;\n", double(maxLength));
    DumpTail();
}
} // namespace orvex
