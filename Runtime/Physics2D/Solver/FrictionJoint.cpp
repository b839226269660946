/*
 * Solves three joints at velocity level by accumulating impulses and capping each total at the
 * step time multiplied by the allowed force or torque. In each step InitVelocityConstraints caches
 * masses, arms and errors and applies the warm start, and then SolveVelocityConstraints runs
 * repeatedly on the shared velocity array. The friction and motor joints share one capped solver
 * and differ in the bias speed they feed it. The mouse joint has its own soft constraint, which
 * changes body B alone.
 */
#include "Runtime/Physics2D/Solver/FrictionJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace orvex
{
namespace
{
// The mouse joint's frequency floor, also for NaN.
constexpr float kMinMouseFrequency = 0.0001f;
// The share of body B's spin that the mouse joint keeps each step.
constexpr float kMouseSpinDamping = 0.98f;

// Caps the length of an accumulated impulse at maxImpulse.
void CapLength(b2Vec2* impulse, float maxImpulse)
{
    // Comparing squares avoids a square root and keeps a zero vector away from Normalize. With a
    // cap of 2, (3, 4) has length 5 and becomes (1.2, 1.6).
    if (impulse->LengthSquared() > maxImpulse * maxImpulse)
    {
        impulse->Normalize();
        *impulse *= maxImpulse;
    }
}
} // namespace

b2CappedJoint::b2CappedJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB, float force,
                             float torque)
    : b2AnchoredJoint(def, anchorA, anchorB), maxForce(force), maxTorque(torque)
{
}

// LoadBodies must have run for this step, since the masses depend on the arms and inverse inertias
// it caches.
void b2CappedJoint::PrepareCapped(const b2SolverData& data)
{
    linearMass = PointMatrix().GetInverse();
    angularMass = b2InversePositive(invIA + invIB);
    if (data.step.warmStarting)
    {
        // The kept impulse belongs to the previous step's length, so it is rescaled to this one:
        // with a dtRatio of 0.5, an impulse of 4 restarts as 2.
        linearImpulse *= data.step.dtRatio;
        angularImpulse *= data.step.dtRatio;
        ApplyPointImpulse(data, linearImpulse, angularImpulse);
    }
    else
    {
        // Old totals must be cleared here, or they would count against the cap without having been
        // applied in this step.
        linearImpulse.SetZero();
        angularImpulse = 0.0f;
    }
}

void b2CappedJoint::SolveCapped(const b2SolverData& data, float angularBias, const b2Vec2& linearBias)
{
    float h = data.step.dt;
    {
        float Cdot = RelativeSpin(data) + angularBias;
        float lambda = b2AccumulateClamped(&angularImpulse, -angularMass * Cdot, h * maxTorque);
        ApplyImpulse(data, b2Vec2(), lambda, lambda);
    }
    {
        b2Vec2 Cdot = PointSpeed(data) + linearBias;
        b2Vec2 lambda = -b2Mul(linearMass, Cdot);
        b2Vec2 old = linearImpulse;
        // The cap applies to the running total, and only the change is applied to the bodies. With
        // a cap of 10, an old total of (8, 0) and a lambda of (5, 0), the total is cut from 13 to
        // 10 and the bodies receive (2, 0).
        linearImpulse += lambda;
        CapLength(&linearImpulse, h * maxForce);
        ApplyPointImpulse(data, linearImpulse - old, 0.0f);
    }
}

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def)
    : b2CappedJoint(def, def->localAnchorA, def->localAnchorB, def->maxForce, def->maxTorque)
{
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    PrepareCapped(data);
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // With no bias the target is zero relative speed, so the joint brakes motion but does not pull
    // the bodies back after they have slipped.
    SolveCapped(data, 0.0f, b2Vec2());
}

void b2FrictionJoint::Dump()
{
    DumpHead("  b2FrictionJointDef jd;\n");
    DumpAnchors();
    b2DumpFloat("maxForce", maxForce);
    b2DumpFloat("maxTorque", maxTorque);
    DumpTail();
}

// The anchors are the body origins.
b2MotorJoint::b2MotorJoint(const b2MotorJointDef* def)
    : b2CappedJoint(def, b2Vec2(), b2Vec2(), def->maxForce, def->maxTorque), linearOffset(def->linearOffset),
      angularOffset(def->angularOffset), correctionFactor(def->correctionFactor)
{
}

void b2MotorJoint::SetLinearOffset(const b2Vec2& offset)
{
    // Setting the same offset again leaves sleeping bodies asleep, so a caller may set it every
    // frame.
    if (offset.x == linearOffset.x && offset.y == linearOffset.y)
        return;
    WakeBodies();
    linearOffset = offset;
}

void b2MotorJoint::SetAngularOffset(float angle)
{
    if (angle == angularOffset)
        return;
    WakeBodies();
    angularOffset = angle;
}

void b2MotorJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    const b2Position& pA = data.positions[indexA];
    const b2Position& pB = data.positions[indexB];
    // The error is in world space: body B's origin minus body A's, less the offset turned by A's
    // angle. Zero means that B is on target.
    linearError = pB.c + rB - pA.c - rA - b2Mul(b2Rot(pA.a), linearOffset);
    // The difference is not wrapped, so whole turns count: a B angle one full turn ahead is driven
    // back by that turn.
    angularError = pB.a - pA.a - angularOffset;
    PrepareCapped(data);
}

void b2MotorJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // This turns an error into a speed that removes a fraction of it per step. With inv_dt 60,
    // factor 0.3 and error 0.2, the bias is 3.6, and a relative speed of -3.6 closes 0.06, or 30
    // percent, in one step if the cap allows it.
    float feedback = data.step.inv_dt * correctionFactor;
    SolveCapped(data, feedback * angularError, feedback * linearError);
}

void b2MotorJoint::Dump()
{
    DumpHead("  b2MotorJointDef jd;\n");
    b2DumpVec("linearOffset", linearOffset);
    b2DumpFloat("angularOffset", angularOffset);
    b2DumpFloat("maxForce", maxForce);
    b2DumpFloat("maxTorque", maxTorque);
    b2DumpFloat("correctionFactor", correctionFactor);
    DumpTail();
}

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def)
    : b2Joint(def), localAnchorB(def->localAnchorB), targetA(def->target), frequencyHz(def->frequencyHz),
      dampingRatio(def->dampingRatio), maxForce(def->maxForce)
{
}

b2Vec2 b2MouseJoint::GetAnchorB() const
{
    return b2Mul(bodyB->xf, localAnchorB);
}

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    if (!bodyB->IsAwake())
        bodyB->SetAwake(true);
    targetA = target;
}

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    indexB = bodyB->islandIndex;
    localCenterB = bodyB->sweep.localCenter;
    invMassB = bodyB->invMass;
    invIB = bodyB->invI;
    const b2Position& pB = data.positions[indexB];
    b2Velocity& vB = data.velocities[indexB];
    float m = bodyB->mass;

    float f = frequencyHz > kMinMouseFrequency ? frequencyHz : kMinMouseFrequency;
    float omega = b2_springTwoPi * f;
    float d = 2.0f * m * dampingRatio * omega;
    float k = m * omega * omega;
    float h = data.step.dt;
    // A stiffness floor keeps gamma finite and positive for a massless body.
    if (h * k + d <= b2_epsilon)
        k = b2_epsilon;
    // gamma is the spring's softness and beta the rate at which position error is fed back. With h
    // 0.1, k 100 and d 10, gamma is 1 / (0.1 * 20) = 0.5 and beta is 10 * 0.5 = 5.
    gamma = b2InverseOrZero(h * (d + h * k));
    beta = h * k * gamma;

    rB = b2Mul(b2Rot(pB.a), localAnchorB - localCenterB);
    b2Mat22 K;
    // The softness goes on the diagonal to match the gamma * impulse term in the solve; the two
    // must change together.
    K.ex.x = invMassB + invIB * rB.y * rB.y + gamma;
    K.ex.y = -invIB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = invMassB + invIB * rB.x * rB.x + gamma;
    mass = K.GetInverse();
    C = beta * (pB.c + rB - targetA);

    // This factor is applied once per step whatever the step length, so shorter steps damp the
    // spin more per second.
    vB.w *= kMouseSpinDamping;
    if (data.step.warmStarting)
    {
        impulse *= data.step.dtRatio;
        vB.v += invMassB * impulse;
        vB.w += invIB * b2Cross(rB, impulse);
    }
    else
    {
        impulse.SetZero();
    }
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity& vB = data.velocities[indexB];
    b2Vec2 Cdot = vB.v + b2Cross(vB.w, rB);
    // Including the accumulated impulse lets the spring yield: the larger the pull so far, the
    // more speed and position error remain accepted.
    b2Vec2 lambda = -b2Mul(mass, Cdot + C + gamma * impulse);
    b2Vec2 old = impulse;
    impulse += lambda;
    float maxImpulse = data.step.dt * maxForce;
    if (impulse.LengthSquared() > maxImpulse * maxImpulse)
        impulse *= maxImpulse / impulse.Length();
    lambda = impulse - old;
    vB.v += invMassB * lambda;
    vB.w += invIB * b2Cross(rB, lambda);
}

void b2MouseJoint::Dump()
{
    b2Log("Mouse joint dumping is not supported.\n");
}
} // namespace orvex
