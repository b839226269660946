#pragma once

// The two joints that pin an anchor on body A to an anchor on body B: the
// revolute joint leaves the relative rotation free, bounded by optional
// angle limits and driven by an optional motor with a torque budget; the
// weld joint also locks the relative angle, rigidly or as an angular spring.
//
// Threading: main thread. Ownership: as every joint, the world's.

#include "Runtime/Physics2D/Solver/SolverJoint.h"

namespace orvex
{
struct b2RevoluteJointDef : b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    // Body B's angle minus body A's in the reference pose.
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

struct b2WeldJointDef : b2JointDef
{
    b2WeldJointDef() { type = e_weldJoint; }

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float referenceAngle = 0.0f;
    // 0 makes the angular part rigid.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

class b2RevoluteJoint : public b2AnchoredJoint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetReactionForce(float inv_dt) const override { return b2Vec2(inv_dt * impulse.x, inv_dt * impulse.y); }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * impulse.z; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * motorImpulse; }
    float GetJointAngle() const;
    float GetJointSpeed() const;
    float GetReferenceAngle() const { return referenceAngle; }
    b2LimitState GetLimitState() const { return limitState; }
    void EnableMotor(bool flag) { WakeAndSet(&enableMotor, flag); }
    void SetMotorSpeed(float speed) { WakeAndSet(&motorSpeed, speed); }
    void SetMaxMotorTorque(float torque) { WakeAndSet(&maxMotorTorque, torque); }
    void EnableLimit(bool flag) { ChangeLimitFlag(&enableLimit, flag, &impulse.z); }
    void SetLimits(float lower, float upper) { ChangeLimits(&lowerAngle, &upperAngle, lower, upper, &impulse.z); }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    // The point impulse in x and y, the limit impulse in z.
    b2Vec3 impulse;
    float motorImpulse = 0.0f;
    bool enableMotor;
    float maxMotorTorque;
    float motorSpeed;
    bool enableLimit;
    float referenceAngle;
    float lowerAngle;
    float upperAngle;
    b2Mat33 mass;
    float motorMass = 0.0f;
    b2LimitState limitState = e_inactiveLimit;

private:
    // True when the bodies can turn against each other (iA + iB is not 0).
    bool CanRotate() const { return invIA + invIB != 0.0f; }
};

class b2WeldJoint : public b2AnchoredJoint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef* def);

    b2Vec2 GetReactionForce(float inv_dt) const override { return b2Vec2(inv_dt * impulse.x, inv_dt * impulse.y); }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * impulse.z; }
    float GetReferenceAngle() const { return referenceAngle; }
    void SetFrequency(float hz) { frequencyHz = hz; }
    float GetFrequency() const { return frequencyHz; }
    void SetDampingRatio(float ratio) { dampingRatio = ratio; }
    float GetDampingRatio() const { return dampingRatio; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float frequencyHz;
    float dampingRatio;
    float bias = 0.0f;
    float referenceAngle;
    float gamma = 0.0f;
    // The point impulse in x and y, the angular impulse in z.
    b2Vec3 impulse;
    b2Mat33 mass;
};
} // namespace orvex
