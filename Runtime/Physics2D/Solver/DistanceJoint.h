#pragma once

// The two joints that act along the line between an anchor on each body:
// the distance joint holds the anchors at a rest length, rigidly or as a
// damped spring; the rope joint only keeps them from moving further apart
// than a maximum length. Both share the line's per-step cache.
//
// Threading: main thread. Ownership: as every joint, the world's.

#include "Runtime/Physics2D/Solver/SolverJoint.h"

namespace orvex
{
struct b2DistanceJointDef : b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }

    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float length = 1.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

struct b2RopeJointDef : b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }

    b2Vec2 localAnchorA{-1.0f, 0.0f};
    b2Vec2 localAnchorB{1.0f, 0.0f};
    float maxLength = 0.0f;
};

// The per-step cache of a joint along the anchors' line, and the common
// steps of its solver operations.
class b2LineJoint : public b2AnchoredJoint
{
public:
    b2Vec2 GetReactionForce(float inv_dt) const override { return (inv_dt * impulse) * u; }
    float GetReactionTorque(float) const override { return 0.0f; }

    float impulse = 0.0f;
    b2Vec2 u;
    float mass = 0.0f;

protected:
    b2LineJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB);
    // Fills the cache from the bodies and the lever arms and u (unnormalised)
    // from the island positions.
    void LoadLine(const b2SolverData& data);
    // The lever arms and u from the current island positions.
    void MeasureLine(const b2SolverData& data);
    // 1/(mA + iA (rA x u)^2 + mB + iB (rB x u)^2), 0 when that sum is 0.
    float LineInvMass() const;
    // Applies the impulse lambda along u to the two velocities.
    void ApplyLineImpulse(const b2SolverData& data, float lambda) const;
    // Scales the accumulated impulse by the step ratio and applies it, or
    // zeroes it without warm starting.
    void WarmStartLine(const b2SolverData& data);
    // The velocity of anchor B relative to anchor A along u.
    float LineSpeed(const b2SolverData& data) const;
    // Moves both positions by lambda along u at the lever arms.
    void ApplyLineCorrection(const b2SolverData& data, float lambda) const;
};

class b2DistanceJoint : public b2LineJoint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    void SetLength(float value) { length = value; }
    float GetLength() const { return length; }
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
    float gamma = 0.0f;
    float length;
};

class b2RopeJoint : public b2LineJoint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

    void SetMaxLength(float value) { maxLength = value; }
    float GetMaxLength() const { return maxLength; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    float maxLength;
    // The anchor distance at the start of the step.
    float length = 0.0f;
};
} // namespace orvex
