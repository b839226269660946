#include "Runtime/Physics2D/Solver/PulleyJoint.h"

#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"

namespace orvex
{
namespace
{
// The shortest rope segment that still pulls.
constexpr float kMinRope = 10.0f * b2_jointLinearSlop;

// Normalises u when it is longer than the shortest rope, else zeroes it;
// returns the length.
float RopeDirection(b2Vec2* u)
{
    float length = u->Length();
    if (length > kMinRope)
        *u *= 1.0f / length;
    else
        u->SetZero();
    return length;
}
} // namespace

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB), groundAnchorA(def->groundAnchorA),
      groundAnchorB(def->groundAnchorB), lengthA(def->lengthA), lengthB(def->lengthB),
      constant(def->lengthA + def->ratio * def->lengthB), ratio(def->ratio)
{
}

void b2PulleyJoint::ShiftOrigin(const b2Vec2& newOrigin)
{
    groundAnchorA -= newOrigin;
    groundAnchorB -= newOrigin;
}

void b2PulleyJoint::MeasureRopes(const b2SolverData& data, float* ropeA, float* ropeB)
{
    uA = data.positions[indexA].c + rA - groundAnchorA;
    uB = data.positions[indexB].c + rB - groundAnchorB;
    *ropeA = RopeDirection(&uA);
    *ropeB = RopeDirection(&uB);
}

float b2PulleyJoint::RopeMass() const
{
    float ruA = b2Cross(rA, uA);
    float ruB = b2Cross(rB, uB);
    float mA = invMassA + invIA * ruA * ruA;
    float mB = invMassB + invIB * ruB * ruB;
    return b2InversePositive(mA + ratio * ratio * mB);
}

void b2PulleyJoint::PullVelocities(const b2SolverData& data, float lambda) const
{
    b2Vec2 PA = -lambda * uA;
    b2Vec2 PB = (-ratio * lambda) * uB;
    b2Velocity& vA = data.velocities[indexA];
    b2Velocity& vB = data.velocities[indexB];
    vA.v += invMassA * PA;
    vA.w += invIA * b2Cross(rA, PA);
    vB.v += invMassB * PB;
    vB.w += invIB * b2Cross(rB, PB);
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    float ropeA = 0.0f, ropeB = 0.0f;
    MeasureRopes(data, &ropeA, &ropeB);
    mass = RopeMass();

    if (data.step.warmStarting)
    {
        impulse *= data.step.dtRatio;
        PullVelocities(data, impulse);
    }
    else
    {
        impulse = 0.0f;
    }
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2Velocity& vA = data.velocities[indexA];
    const b2Velocity& vB = data.velocities[indexB];
    b2Vec2 vpA = vA.v + b2Cross(vA.w, rA);
    b2Vec2 vpB = vB.v + b2Cross(vB.w, rB);
    float Cdot = -b2Dot(uA, vpA) - ratio * b2Dot(uB, vpB);
    float lambda = -mass * Cdot;
    impulse += lambda;
    PullVelocities(data, lambda);
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    MeasureArms(data);
    float ropeA = 0.0f, ropeB = 0.0f;
    MeasureRopes(data, &ropeA, &ropeB);
    float positionMass = RopeMass();
    float C = constant - ropeA - ratio * ropeB;
    float linearError = std::fabs(C);

    // The whole error in one impulse, not limited by the maximum correction.
    float lambda = -positionMass * C;
    b2Vec2 PA = -lambda * uA;
    b2Vec2 PB = (-ratio * lambda) * uB;
    b2Position& pA = data.positions[indexA];
    b2Position& pB = data.positions[indexB];
    pA.c += invMassA * PA;
    pA.a += invIA * b2Cross(rA, PA);
    pB.c += invMassB * PB;
    pB.a += invIB * b2Cross(rB, PB);
    return linearError < b2_jointLinearSlop;
}

void b2PulleyJoint::Dump()
{
    DumpHead("  b2PulleyJointDef jd;\n");
    b2DumpVec("groundAnchorA", groundAnchorA);
    b2DumpVec("groundAnchorB", groundAnchorB);
    DumpAnchors();
    b2DumpFloat("lengthA", lengthA);
    b2DumpFloat("lengthB", lengthB);
    b2DumpFloat("ratio", ratio);
    DumpTail();
}

namespace
{
// What a gear reads of one coupled joint: its anchors, reference angle and
// (for a prismatic joint) axis, and its coordinate now.
struct GearSide
{
    b2Body* moving;
    b2Body* fixed;
    b2Vec2 localAnchorMoving;
    b2Vec2 localAnchorFixed;
    b2Vec2 localAxis;
    float referenceAngle = 0.0f;
    float coordinate = 0.0f;
};

GearSide ReadSide(const b2Joint* joint)
{
    GearSide side;
    side.moving = joint->bodyB;
    side.fixed = joint->bodyA;
    const b2Transform& xfMoving = side.moving->xf;
    const b2Transform& xfFixed = side.fixed->xf;
    if (joint->type == e_revoluteJoint)
    {
        const auto* revolute = static_cast<const b2RevoluteJoint*>(joint);
        side.localAnchorFixed = revolute->localAnchorA;
        side.localAnchorMoving = revolute->localAnchorB;
        side.referenceAngle = revolute->referenceAngle;
        side.coordinate = side.moving->sweep.a - side.fixed->sweep.a - side.referenceAngle;
    }
    else
    {
        const auto* prismatic = static_cast<const b2PrismaticJoint*>(joint);
        side.localAnchorFixed = prismatic->localAnchorA;
        side.localAnchorMoving = prismatic->localAnchorB;
        side.referenceAngle = prismatic->referenceAngle;
        side.localAxis = prismatic->localXAxisA;
        b2Vec2 p = b2MulT(xfFixed.q, b2Mul(xfMoving.q, side.localAnchorMoving) + (xfMoving.p - xfFixed.p));
        side.coordinate = b2Dot(p - side.localAnchorFixed, side.localAxis);
    }
    return side;
}

// One side's Jacobian row: the linear part, the angular parts on the moving
// and the fixed body, and the side's share of the effective mass.
struct GearRow
{
    b2Vec2 Jv;
    float JwMoving = 0.0f;
    float JwFixed = 0.0f;
    float mass = 0.0f;
    float coordinate = 0.0f;
};

GearRow SideRow(bool revolute, float ratio, const b2Position& moving, const b2Position& fixed,
                const b2Vec2& anchorMoving, const b2Vec2& anchorFixed, const b2Vec2& centerMoving,
                const b2Vec2& centerFixed, const b2Vec2& localAxis, float referenceAngle, float mMoving, float mFixed,
                float iMoving, float iFixed)
{
    GearRow row;
    if (revolute)
    {
        row.JwMoving = ratio;
        row.JwFixed = ratio;
        row.mass = ratio * ratio * (iMoving + iFixed);
        row.coordinate = moving.a - fixed.a - referenceAngle;
        return row;
    }
    b2Rot qFixed(fixed.a);
    b2Vec2 u = b2Mul(qFixed, localAxis);
    b2Vec2 rFixed = b2Mul(qFixed, anchorFixed - centerFixed);
    b2Vec2 rMoving = b2Mul(b2Rot(moving.a), anchorMoving - centerMoving);
    row.Jv = ratio * u;
    row.JwFixed = ratio * b2Cross(rFixed, u);
    row.JwMoving = ratio * b2Cross(rMoving, u);
    row.mass =
        ratio * ratio * (mFixed + mMoving) + iFixed * row.JwFixed * row.JwFixed + iMoving * row.JwMoving * row.JwMoving;
    b2Vec2 pFixed = anchorFixed - centerFixed;
    b2Vec2 pMoving = b2MulT(qFixed, rMoving + (moving.c - fixed.c));
    row.coordinate = b2Dot(pMoving - pFixed, localAxis);
    return row;
}
} // namespace

b2GearJoint::b2GearJoint(const b2GearJointDef* def)
    : b2Joint(def), joint1(def->joint1), joint2(def->joint2), typeA(def->joint1->type), typeB(def->joint2->type),
      ratio(def->ratio)
{
    GearSide sideA = ReadSide(joint1);
    GearSide sideB = ReadSide(joint2);
    bodyA = sideA.moving;
    bodyC = sideA.fixed;
    localAnchorA = sideA.localAnchorMoving;
    localAnchorC = sideA.localAnchorFixed;
    referenceAngleA = sideA.referenceAngle;
    localAxisC = sideA.localAxis;
    bodyB = sideB.moving;
    bodyD = sideB.fixed;
    localAnchorB = sideB.localAnchorMoving;
    localAnchorD = sideB.localAnchorFixed;
    referenceAngleB = sideB.referenceAngle;
    localAxisD = sideB.localAxis;
    constant = sideA.coordinate + ratio * sideB.coordinate;
}

b2Vec2 b2GearJoint::GetAnchorA() const
{
    return b2Mul(bodyA->xf, localAnchorA);
}

b2Vec2 b2GearJoint::GetAnchorB() const
{
    return b2Mul(bodyB->xf, localAnchorB);
}

b2GearJoint::Rows b2GearJoint::BuildRows(const b2SolverData& data) const
{
    const b2Position* p = data.positions;
    GearRow a = SideRow(typeA == e_revoluteJoint, 1.0f, p[indexA], p[indexC], localAnchorA, localAnchorC, lcA, lcC,
                        localAxisC, referenceAngleA, mA, mC, iA, iC);
    GearRow b = SideRow(typeB == e_revoluteJoint, ratio, p[indexB], p[indexD], localAnchorB, localAnchorD, lcB, lcD,
                        localAxisD, referenceAngleB, mB, mD, iB, iD);
    Rows rows;
    rows.JvAC = a.Jv;
    rows.JwA = a.JwMoving;
    rows.JwC = a.JwFixed;
    rows.JvBD = b.Jv;
    rows.JwB = b.JwMoving;
    rows.JwD = b.JwFixed;
    rows.mass = a.mass + b.mass;
    rows.coordinate = a.coordinate + ratio * b.coordinate;
    return rows;
}

void b2GearJoint::ApplyVelocities(const b2SolverData& data, float lambda) const
{
    b2Velocity* v = data.velocities;
    v[indexA].v += (mA * lambda) * JvAC;
    v[indexA].w += iA * lambda * JwA;
    v[indexB].v += (mB * lambda) * JvBD;
    v[indexB].w += iB * lambda * JwB;
    v[indexC].v -= (mC * lambda) * JvAC;
    v[indexC].w -= iC * lambda * JwC;
    v[indexD].v -= (mD * lambda) * JvBD;
    v[indexD].w -= iD * lambda * JwD;
}

void b2GearJoint::InitVelocityConstraints(const b2SolverData& data)
{
    const b2Body* bodies[4] = {bodyA, bodyB, bodyC, bodyD};
    int32_t* indices[4] = {&indexA, &indexB, &indexC, &indexD};
    b2Vec2* centers[4] = {&lcA, &lcB, &lcC, &lcD};
    float* masses[4] = {&mA, &mB, &mC, &mD};
    float* inertias[4] = {&iA, &iB, &iC, &iD};
    for (int i = 0; i < 4; ++i)
    {
        *indices[i] = bodies[i]->islandIndex;
        *centers[i] = bodies[i]->sweep.localCenter;
        *masses[i] = bodies[i]->invMass;
        *inertias[i] = bodies[i]->invI;
    }

    Rows rows = BuildRows(data);
    JvAC = rows.JvAC;
    JvBD = rows.JvBD;
    JwA = rows.JwA;
    JwB = rows.JwB;
    JwC = rows.JwC;
    JwD = rows.JwD;
    mass = b2InversePositive(rows.mass);

    // The gear carries its impulse over without the step ratio.
    if (data.step.warmStarting)
        ApplyVelocities(data, impulse);
    else
        impulse = 0.0f;
}

void b2GearJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2Velocity* v = data.velocities;
    float Cdot = b2Dot(JvAC, v[indexA].v - v[indexC].v) + b2Dot(JvBD, v[indexB].v - v[indexD].v) +
                 (JwA * v[indexA].w - JwC * v[indexC].w) + (JwB * v[indexB].w - JwD * v[indexD].w);
    float lambda = -mass * Cdot;
    impulse += lambda;
    ApplyVelocities(data, lambda);
}

bool b2GearJoint::SolvePositionConstraints(const b2SolverData& data)
{
    Rows rows = BuildRows(data);
    float C = rows.coordinate - constant;
    float lambda = rows.mass > 0.0f ? -C / rows.mass : 0.0f;
    b2Position* p = data.positions;
    p[indexA].c += (mA * lambda) * rows.JvAC;
    p[indexA].a += iA * lambda * rows.JwA;
    p[indexB].c += (mB * lambda) * rows.JvBD;
    p[indexB].a += iB * lambda * rows.JwB;
    p[indexC].c -= (mC * lambda) * rows.JvAC;
    p[indexC].a -= iC * lambda * rows.JwC;
    p[indexD].c -= (mD * lambda) * rows.JvBD;
    p[indexD].a -= iD * lambda * rows.JwD;
    // The gear never holds the position iterations back.
    return true;
}

void b2GearJoint::Dump()
{
    DumpHead("  b2GearJointDef jd;\n");
    b2Log("  jd.joint1 = joints[%d];\n", joint1->index);
    b2Log("  jd.joint2 = joints[%d];\n", joint2->index);
    b2DumpFloat("ratio", ratio);
    DumpTail();
}
} // namespace orvex
