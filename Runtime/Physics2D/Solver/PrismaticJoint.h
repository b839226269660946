#pragma once

// The two joints that let body B slide along an axis fixed in body A: the
// prismatic joint also locks the relative rotation and offers translation
// limits and a linear motor with a force budget; the wheel joint keeps body
// B's anchor on the axis line with the rotation free, an optional spring
// along the axis and an angular motor. The 2D rigid body locks a body's
// motion to one axis with wheel joints built by b2WheelJointDef::Initialize.
//
// Threading: main thread. Ownership: as every joint, the world's.

#include "Runtime/Physics2D/Solver/SolverJoint.h"

namespace orvex
{
struct b2PrismaticJointDef : b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    b2Vec2 localAxisA{1.0f, 0.0f};
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

struct b2WheelJointDef : b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }

    // Both bodies, the anchors of the world point anchor and the axis in
    // body A's coordinates.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    b2Vec2 localAxisA{1.0f, 0.0f};
    bool enableMotor = false;
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.7f;
};

// The anchors and axes that both sliding kinds measure their translation
// and its speed with.
class b2AxisJoint : public b2AnchoredJoint
{
public:
    // The anchors' separation along the world axis.
    float GetJointTranslation() const;
    // The rate of that translation from the bodies' velocities.
    float GetJointLinearSpeedAlongAxis() const;

    b2Vec2 localXAxisA;
    b2Vec2 localYAxisA;

protected:
    b2AxisJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB, const b2Vec2& axis);
    // cB + rB − cA − rA from the island positions and the current arms.
    b2Vec2 Separation(const b2SolverData& data) const;
};

class b2PrismaticJoint : public b2AxisJoint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetReactionForce(float inv_dt) const override;
    float GetReactionTorque(float inv_dt) const override { return inv_dt * impulse.y; }
    float GetMotorForce(float inv_dt) const { return inv_dt * motorImpulse; }
    float GetJointSpeed() const { return GetJointLinearSpeedAlongAxis(); }
    float GetReferenceAngle() const { return referenceAngle; }
    b2LimitState GetLimitState() const { return limitState; }
    void EnableLimit(bool flag) { ChangeLimitFlag(&enableLimit, flag, &impulse.z); }
    void SetLimits(float lower, float upper)
    {
        ChangeLimits(&lowerTranslation, &upperTranslation, lower, upper, &impulse.z);
    }
    void EnableMotor(bool flag) { WakeAndSet(&enableMotor, flag); }
    void SetMotorSpeed(float speed) { WakeAndSet(&motorSpeed, speed); }
    void SetMaxMotorForce(float force) { WakeAndSet(&maxMotorForce, force); }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float referenceAngle;
    // x the perpendicular impulse, y the angular one, z the limit impulse.
    b2Vec3 impulse;
    float motorImpulse = 0.0f;
    float lowerTranslation;
    float upperTranslation;
    float maxMotorForce;
    float motorSpeed;
    bool enableLimit;
    bool enableMotor;
    b2LimitState limitState = e_inactiveLimit;
    b2Vec2 axis;
    b2Vec2 perp;
    float s1 = 0.0f;
    float s2 = 0.0f;
    float a1 = 0.0f;
    float a2 = 0.0f;
    b2Mat33 K;
    float motorMass = 0.0f;
};

class b2WheelJoint : public b2AxisJoint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * (impulse * ay + springImpulse * ax); }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * motorImpulse; }
    float GetMotorTorque(float inv_dt) const { return inv_dt * motorImpulse; }
    float GetJointLinearSpeed() const { return GetJointLinearSpeedAlongAxis(); }
    float GetJointAngle() const;
    float GetJointSpeed() const;
    void EnableMotor(bool flag) { WakeAndSet(&enableMotor, flag); }
    void SetMotorSpeed(float speed) { WakeAndSet(&motorSpeed, speed); }
    void SetMaxMotorTorque(float torque) { WakeAndSet(&maxMotorTorque, torque); }
    void SetSpringFrequencyHz(float hz) { frequencyHz = hz; }
    void SetSpringDampingRatio(float ratio) { dampingRatio = ratio; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float frequencyHz;
    float dampingRatio;
    float impulse = 0.0f;
    float motorImpulse = 0.0f;
    float springImpulse = 0.0f;
    float maxMotorTorque;
    float motorSpeed;
    bool enableMotor;
    b2Vec2 ax;
    b2Vec2 ay;
    float sAx = 0.0f;
    float sBx = 0.0f;
    float sAy = 0.0f;
    float sBy = 0.0f;
    float mass = 0.0f;
    float motorMass = 0.0f;
    float springMass = 0.0f;
    float bias = 0.0f;
    float gamma = 0.0f;
};
} // namespace orvex
