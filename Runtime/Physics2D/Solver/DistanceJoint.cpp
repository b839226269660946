/*
 * Solves two constraints along the line from anchor A to anchor B: a rod or damped spring with a
 * rest length, and a rope that can only pull. InitVelocityConstraints has to run first in a step,
 * because it sets u, mass and the warm-started impulse that the velocity iterations build on. The
 * position passes measure u and the arms afresh but reuse that mass. The shared base turns each
 * scalar lambda into a vector along u.
 */
#include "Runtime/Physics2D/Solver/DistanceJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{

b2LineJoint::b2LineJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB)
    : b2AnchoredJoint(def, anchorA, anchorB)
{
}

void b2LineJoint::LoadLine(const b2SolverData& data)
{
    LoadBodies(data);
    MeasureLine(data);
}

void b2LineJoint::MeasureLine(const b2SolverData& data)
{
    MeasureArms(data);
    u = data.positions[indexB].c + rB - data.positions[indexA].c - rA;
}

// Returns the sum itself, not its inverse, and expects u to be of unit length or zero. Callers
// invert it; the distance joint does so again after adding gamma. With both arms parallel to u and
// inverse masses of 0.5 the result is 1.
float b2LineJoint::LineInvMass() const
{
    float crAu = b2Cross(rA, u);
    float crBu = b2Cross(rB, u);
    return invMassA + invIA * crAu * crAu + invMassB + invIB * crBu * crBu;
}

void b2LineJoint::ApplyLineImpulse(const b2SolverData& data, float lambda) const
{
    ApplyPointImpulse(data, lambda * u, 0.0f);
}

float b2LineJoint::LineSpeed(const b2SolverData& data) const
{
    return b2Dot(u, PointSpeed(data));
}

void b2LineJoint::ApplyLineCorrection(const b2SolverData& data, float lambda) const
{
    ApplyPointCorrection(data, lambda * u, 0.0f);
}

void b2LineJoint::WarmStartLine(const b2SolverData& data)
{
    if (data.step.warmStarting)
    {
        // An impulse is force times step length, so the stored one is rescaled when the step
        // length changes.
        impulse *= data.step.dtRatio;
        ApplyLineImpulse(data, impulse);
    }
    else
    {
        impulse = 0.0f;
    }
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
    // Anchors this close give no reliable direction; with u at zero the velocity solve applies
    // nothing.
    if (current > b2_jointLinearSlop)
        u *= 1.0f / current;
    else
        u.SetZero();

    float invMass = LineInvMass();
    mass = b2InverseOrZero(invMass);

    if (frequencyHz > 0.0f)
    {
        // b2Soften takes the rigid mass, so mass is computed once without gamma and again with it.
        b2SoftCoefficients soft = b2Soften(mass, frequencyHz, dampingRatio, data.step.dt, current - length);
        gamma = soft.gamma;
        bias = soft.bias;
        invMass += gamma;
        mass = b2InverseOrZero(invMass);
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
    // The gamma term feeds the accumulated impulse back, which lets a spring yield. For a rigid
    // joint gamma and bias are 0 and lambda just cancels Cdot.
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
    mass = b2InverseOrZero(LineInvMass());

    WarmStartLine(data);
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float C = length - maxLength;
    float Cdot = LineSpeed(data);
    // Slack: the anchors may close the remaining gap in this step, no more.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;
    // With length 2, maxLength 2.5 and inv_dt 60, C is -0.5 and Cdot drops by 30: anchors parting
    // at 20 give a positive lambda, while at 36 only the excess of 6 is removed.
    float lambda = -mass * Cdot;
    float old = impulse;
    // Clamping the total rather than lambda lets a later iteration take back part of an earlier
    // pull, while the rope still never pushes.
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
