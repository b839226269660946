#pragma once

// The three joints whose impulses are capped by a force budget per step and
// which correct no positions: the friction joint resists relative motion at
// an anchor pair; the motor joint drives body B towards an offset and angle
// relative to body A, feeding back a fraction of the error; the mouse joint
// pulls an anchor on body B towards a world target through a damped spring
// and moves body B alone.
//
// Threading: main thread. Ownership: as every joint, the world's.

#include "Runtime/Physics2D/Solver/SolverJoint.h"

namespace orvex
{
struct b2FrictionJointDef : b2JointDef
{
    b2FrictionJointDef() { type = e_frictionJoint; }

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

struct b2MotorJointDef : b2JointDef
{
    b2MotorJointDef() { type = e_motorJoint; }

    // Body B's origin relative to body A's, in body A's coordinates.
    b2Vec2 linearOffset;
    float angularOffset = 0.0f;
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
    float correctionFactor = 0.0f;
};

struct b2MouseJointDef : b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }

    b2Vec2 target;
    b2Vec2 localAnchorB;
    float maxForce = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// The capped linear and angular impulses that the friction and motor joints
// share: both solve the angle first, then the point, each within its cap.
class b2CappedJoint : public b2AnchoredJoint
{
public:
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * linearImpulse; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * angularImpulse; }
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }
    void SetMaxForce(float force) { maxForce = force; }
    float GetMaxForce() const { return maxForce; }
    void SetMaxTorque(float torque) { maxTorque = torque; }
    float GetMaxTorque() const { return maxTorque; }

    b2Vec2 linearImpulse;
    float angularImpulse = 0.0f;
    float maxForce;
    float maxTorque;
    b2Mat22 linearMass;
    float angularMass = 0.0f;

protected:
    b2CappedJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB, float force, float torque);
    // The masses from the lever arms, then the warm start.
    void PrepareCapped(const b2SolverData& data);
    // The angular then the linear row against the given extra speeds.
    void SolveCapped(const b2SolverData& data, float angularBias, const b2Vec2& linearBias);
};

class b2FrictionJoint : public b2CappedJoint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
};

class b2MotorJoint : public b2CappedJoint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    void SetLinearOffset(const b2Vec2& offset);
    const b2Vec2& GetLinearOffset() const { return linearOffset; }
    void SetAngularOffset(float angle);
    float GetAngularOffset() const { return angularOffset; }
    void SetCorrectionFactor(float factor) { correctionFactor = factor; }
    float GetCorrectionFactor() const { return correctionFactor; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;

    b2Vec2 linearOffset;
    float angularOffset;
    float correctionFactor;
    b2Vec2 linearError;
    float angularError = 0.0f;
};

class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const b2MouseJointDef* def);

    b2Vec2 GetAnchorA() const override { return targetA; }
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * impulse; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * 0.0f; }
    void ShiftOrigin(const b2Vec2& newOrigin) override { targetA -= newOrigin; }
    // Wakes body B only when it sleeps, then moves the target.
    void SetTarget(const b2Vec2& target);
    const b2Vec2& GetTarget() const { return targetA; }
    void SetMaxForce(float force) { maxForce = force; }
    void SetFrequency(float hz) { frequencyHz = hz; }
    void SetDampingRatio(float ratio) { dampingRatio = ratio; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData&) override { return true; }

    b2Vec2 localAnchorB;
    b2Vec2 targetA;
    float frequencyHz;
    float dampingRatio;
    float beta = 0.0f;
    b2Vec2 impulse;
    float maxForce;
    float gamma = 0.0f;
    int32_t indexB = 0;
    b2Vec2 rB;
    b2Vec2 localCenterB;
    float invMassB = 0.0f;
    float invIB = 0.0f;
    b2Mat22 mass;
    b2Vec2 C;
};
} // namespace orvex
