#pragma once

// The two joints that couple motions instead of holding a point: the pulley
// joint hangs two bodies from two fixed ground points on one rope, keeping
// length A plus ratio times length B constant; the gear joint couples the
// coordinates of two existing revolute or prismatic joints, keeping the
// first one's angle or translation plus ratio times the second's constant.
// No component builds either; the factory refuses gears over other kinds
// and the world destroys a gear before either joint it couples.
//
// Threading: main thread. Ownership: as every joint, the world's; a gear
// refers to its two joints without owning them.

#include "Runtime/Physics2D/Solver/SolverJoint.h"

namespace orvex
{
struct b2PulleyJointDef : b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; }

    b2Vec2 groundAnchorA;
    b2Vec2 groundAnchorB;
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

// The definition's bodies are not used: the gear's bodies are the coupled
// joints' body B.
struct b2GearJointDef : b2JointDef
{
    b2GearJointDef() { type = e_gearJoint; }

    // Each a revolute or a prismatic joint of the same world.
    b2Joint* joint1 = nullptr;
    b2Joint* joint2 = nullptr;
    float ratio = 1.0f;
};

class b2PulleyJoint : public b2AnchoredJoint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetReactionForce(float inv_dt) const override { return (inv_dt * impulse) * uB; }
    float GetReactionTorque(float) const override { return 0.0f; }
    void ShiftOrigin(const b2Vec2& newOrigin) override;
    float GetRatio() const { return ratio; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Vec2 groundAnchorA;
    b2Vec2 groundAnchorB;
    float lengthA;
    float lengthB;
    float constant;
    float ratio;
    float impulse = 0.0f;
    b2Vec2 uA;
    b2Vec2 uB;
    float mass = 0.0f;

private:
    // The rope directions from the current arms (zero for a side of 0.05
    // or less) and the lengths on each side.
    void MeasureRopes(const b2SolverData& data, float* ropeA, float* ropeB);
    // The effective mass of the rope pair, 0 when it is not positive.
    float RopeMass() const;
    // Moves body A along -uA and body B along -ratio·uB by lambda.
    void PullVelocities(const b2SolverData& data, float lambda) const;
};

class b2GearJoint : public b2Joint
{
public:
    explicit b2GearJoint(const b2GearJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override { return (inv_dt * impulse) * JvAC; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * impulse * JwA; }
    b2Joint* GetJoint1() const { return joint1; }
    b2Joint* GetJoint2() const { return joint2; }
    float GetRatio() const { return ratio; }
    // True when joint is one of the two coupled joints.
    bool Couples(const b2Joint* joint) const { return joint == joint1 || joint == joint2; }

    void Dump() override;
    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;

    b2Joint* joint1;
    b2Joint* joint2;
    b2JointType typeA;
    b2JointType typeB;
    b2Body* bodyC;
    b2Body* bodyD;
    b2Vec2 localAnchorA;
    b2Vec2 localAnchorB;
    b2Vec2 localAnchorC;
    b2Vec2 localAnchorD;
    b2Vec2 localAxisC;
    b2Vec2 localAxisD;
    float referenceAngleA = 0.0f;
    float referenceAngleB = 0.0f;
    float constant = 0.0f;
    float ratio;
    float impulse = 0.0f;
    int32_t indexA = 0;
    int32_t indexB = 0;
    int32_t indexC = 0;
    int32_t indexD = 0;
    b2Vec2 lcA;
    b2Vec2 lcB;
    b2Vec2 lcC;
    b2Vec2 lcD;
    float mA = 0.0f;
    float mB = 0.0f;
    float mC = 0.0f;
    float mD = 0.0f;
    float iA = 0.0f;
    float iB = 0.0f;
    float iC = 0.0f;
    float iD = 0.0f;
    b2Vec2 JvAC;
    b2Vec2 JvBD;
    float JwA = 0.0f;
    float JwB = 0.0f;
    float JwC = 0.0f;
    float JwD = 0.0f;
    float mass = 0.0f;

private:
    // The Jacobian rows and the uninverted effective mass from the four
    // island angles.
    struct Rows
    {
        b2Vec2 JvAC, JvBD;
        float JwA = 0.0f, JwB = 0.0f, JwC = 0.0f, JwD = 0.0f;
        float mass = 0.0f;
        // coordinateA + ratio·coordinateB at these positions.
        float coordinate = 0.0f;
    };
    Rows BuildRows(const b2SolverData& data) const;
    // Adds lambda along the cached rows to the four velocities.
    void ApplyVelocities(const b2SolverData& data, float lambda) const;
};
} // namespace orvex
