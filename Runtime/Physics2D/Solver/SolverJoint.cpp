#include "Runtime/Physics2D/Solver/SolverJoint.h"

#include <cmath>
#include <new>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/PulleyJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/World.h"

namespace orvex
{
namespace
{
template<typename Joint, typename Def>
b2Joint* Build(const b2JointDef* def, b2BlockAllocator* allocator)
{
    void* memory = allocator->Allocate(static_cast<int32_t>(sizeof(Joint)));
    return new (memory) Joint(static_cast<const Def*>(def));
}

// The block size of a kind, 0 outside 1 to 11.
int32_t JointSize(b2JointType type)
{
    switch (type)
    {
    case e_revoluteJoint:
        return static_cast<int32_t>(sizeof(b2RevoluteJoint));
    case e_prismaticJoint:
        return static_cast<int32_t>(sizeof(b2PrismaticJoint));
    case e_distanceJoint:
        return static_cast<int32_t>(sizeof(b2DistanceJoint));
    case e_pulleyJoint:
        return static_cast<int32_t>(sizeof(b2PulleyJoint));
    case e_mouseJoint:
        return static_cast<int32_t>(sizeof(b2MouseJoint));
    case e_gearJoint:
        return static_cast<int32_t>(sizeof(b2GearJoint));
    case e_wheelJoint:
        return static_cast<int32_t>(sizeof(b2WheelJoint));
    case e_weldJoint:
        return static_cast<int32_t>(sizeof(b2WeldJoint));
    case e_frictionJoint:
        return static_cast<int32_t>(sizeof(b2FrictionJoint));
    case e_ropeJoint:
        return static_cast<int32_t>(sizeof(b2RopeJoint));
    case e_motorJoint:
        return static_cast<int32_t>(sizeof(b2MotorJoint));
    default:
        return 0;
    }
}

// A gear couples two revolute or prismatic joints of the world whose
// allocator builds it; anything else would be read through the wrong
// kind's fields.
bool CouplesTwoSliderOrHingeJoints(const b2GearJointDef* def, const b2BlockAllocator* allocator)
{
    for (const b2Joint* joint : {def->joint1, def->joint2})
    {
        if (joint == nullptr || (joint->type != e_revoluteJoint && joint->type != e_prismaticJoint))
            return false;
        if (&joint->bodyA->world->blockAllocator != allocator)
            return false;
    }
    return true;
}
} // namespace

b2Joint::b2Joint(const b2JointDef* def)
    : type(def->type), bodyA(def->bodyA), bodyB(def->bodyB), collideConnected(def->collideConnected),
      userData(def->userData)
{
}

b2Joint* b2Joint::Create(const b2JointDef* def, b2BlockAllocator* allocator)
{
    switch (def->type)
    {
    case e_revoluteJoint:
        return Build<b2RevoluteJoint, b2RevoluteJointDef>(def, allocator);
    case e_prismaticJoint:
        return Build<b2PrismaticJoint, b2PrismaticJointDef>(def, allocator);
    case e_distanceJoint:
        return Build<b2DistanceJoint, b2DistanceJointDef>(def, allocator);
    case e_pulleyJoint:
        return Build<b2PulleyJoint, b2PulleyJointDef>(def, allocator);
    case e_mouseJoint:
        return Build<b2MouseJoint, b2MouseJointDef>(def, allocator);
    case e_gearJoint:
        if (!CouplesTwoSliderOrHingeJoints(static_cast<const b2GearJointDef*>(def), allocator))
            return nullptr;
        return Build<b2GearJoint, b2GearJointDef>(def, allocator);
    case e_wheelJoint:
        return Build<b2WheelJoint, b2WheelJointDef>(def, allocator);
    case e_weldJoint:
        return Build<b2WeldJoint, b2WeldJointDef>(def, allocator);
    case e_frictionJoint:
        return Build<b2FrictionJoint, b2FrictionJointDef>(def, allocator);
    case e_ropeJoint:
        return Build<b2RopeJoint, b2RopeJointDef>(def, allocator);
    case e_motorJoint:
        return Build<b2MotorJoint, b2MotorJointDef>(def, allocator);
    default:
        return nullptr;
    }
}

void b2Joint::Destroy(b2Joint* joint, b2BlockAllocator* allocator)
{
    int32_t size = JointSize(joint->type);
    joint->~b2Joint();
    if (size > 0)
        allocator->Free(joint, size);
}

void b2Joint::Dump()
{
    b2Log("// Dump is not supported for this joint type.\n");
}

void b2Joint::DumpHead(const char* header) const
{
    b2Log("%s", header);
    b2Log("  jd.bodyA = bodies[%d];\n", bodyA->islandIndex);
    b2Log("  jd.bodyB = bodies[%d];\n", bodyB->islandIndex);
    b2Log("  jd.collideConnected = bool(%d);\n", collideConnected ? 1 : 0);
}

void b2Joint::DumpTail() const
{
    b2Log("  joints[%d] = m_world->CreateJoint(&jd);\n", index);
}

void b2Joint::WakeBodies() const
{
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);
}

void b2Joint::ChangeLimitFlag(bool* flag, bool value, float* limitImpulse)
{
    if (*flag == value)
        return;
    WakeBodies();
    *flag = value;
    *limitImpulse = 0.0f;
}

void b2Joint::ChangeLimits(float* lower, float* upper, float newLower, float newUpper, float* limitImpulse)
{
    if (*lower == newLower && *upper == newUpper)
        return;
    WakeBodies();
    *limitImpulse = 0.0f;
    *lower = newLower;
    *upper = newUpper;
}

void b2DumpFloat(const char* name, float value)
{
    b2Log("  jd.%s = %.15lef;\n", name, double(value));
}

void b2DumpVec(const char* name, const b2Vec2& value)
{
    b2Log("  jd.%s.Set(%.15lef, %.15lef);\n", name, double(value.x), double(value.y));
}

void b2DumpBool(const char* name, bool value)
{
    b2Log("  jd.%s = bool(%d);\n", name, value ? 1 : 0);
}

b2LimitState b2UpdateLimitState(float value, float lower, float upper, float equalBelow, b2LimitState previous,
                                float* limitImpulse)
{
    b2LimitState state = e_inactiveLimit;
    if (std::fabs(upper - lower) < equalBelow)
        state = e_equalLimits;
    else if (value <= lower)
        state = e_atLowerLimit;
    else if (value >= upper)
        state = e_atUpperLimit;
    if (state != e_equalLimits && (state == e_inactiveLimit || state != previous))
        *limitImpulse = 0.0f;
    return state;
}

b2SoftCoefficients b2Soften(float m, float hz, float zeta, float h, float C, bool invertPositiveOnly)
{
    float omega = b2_springTwoPi * hz;
    float d = 2.0f * m * zeta * omega;
    float k = m * omega * omega;
    b2SoftCoefficients soft;
    float gamma = h * (d + h * k);
    soft.gamma = invertPositiveOnly ? b2InversePositive(gamma) : b2InverseOrZero(gamma);
    soft.bias = C * h * k * soft.gamma;
    return soft;
}

b2AnchoredJoint::b2AnchoredJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB)
    : b2Joint(def), localAnchorA(anchorA), localAnchorB(anchorB)
{
}

b2Vec2 b2AnchoredJoint::GetAnchorA() const
{
    return b2Mul(bodyA->xf, localAnchorA);
}

b2Vec2 b2AnchoredJoint::GetAnchorB() const
{
    return b2Mul(bodyB->xf, localAnchorB);
}

void b2AnchoredJoint::LoadBodies(const b2SolverData& data)
{
    indexA = bodyA->islandIndex;
    indexB = bodyB->islandIndex;
    localCenterA = bodyA->sweep.localCenter;
    localCenterB = bodyB->sweep.localCenter;
    invMassA = bodyA->invMass;
    invMassB = bodyB->invMass;
    invIA = bodyA->invI;
    invIB = bodyB->invI;
    MeasureArms(data);
}

void b2AnchoredJoint::MeasureArms(const b2SolverData& data)
{
    rA = b2Mul(b2Rot(data.positions[indexA].a), localAnchorA - localCenterA);
    rB = b2Mul(b2Rot(data.positions[indexB].a), localAnchorB - localCenterB);
}

b2Vec2 b2AnchoredJoint::PointSpeed(const b2SolverData& data) const
{
    const b2Velocity& vA = data.velocities[indexA];
    const b2Velocity& vB = data.velocities[indexB];
    return vB.v + b2Cross(vB.w, rB) - vA.v - b2Cross(vA.w, rA);
}

b2Mat22 b2AnchoredJoint::PointMatrix() const
{
    float mA = invMassA, mB = invMassB, iA = invIA, iB = invIB;
    b2Mat22 K;
    K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
    K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
    return K;
}

b2Mat33 b2AnchoredJoint::PointAngleMatrix() const
{
    float mA = invMassA, mB = invMassB, iA = invIA, iB = invIB;
    b2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}

void b2AnchoredJoint::ApplyImpulse(const b2SolverData& data, const b2Vec2& P, float LA, float LB) const
{
    b2Velocity& vA = data.velocities[indexA];
    b2Velocity& vB = data.velocities[indexB];
    vA.v -= invMassA * P;
    vA.w -= invIA * LA;
    vB.v += invMassB * P;
    vB.w += invIB * LB;
}

void b2AnchoredJoint::ApplyCorrection(const b2SolverData& data, const b2Vec2& P, float LA, float LB) const
{
    b2Position& pA = data.positions[indexA];
    b2Position& pB = data.positions[indexB];
    pA.c -= invMassA * P;
    pA.a -= invIA * LA;
    pB.c += invMassB * P;
    pB.a += invIB * LB;
}

float b2AnchoredJoint::RelativeAngle(const b2SolverData& data, float reference) const
{
    return data.positions[indexB].a - data.positions[indexA].a - reference;
}

float b2AnchoredJoint::RelativeSpin(const b2SolverData& data) const
{
    return data.velocities[indexB].w - data.velocities[indexA].w;
}

void b2AnchoredJoint::DumpAnchors() const
{
    b2DumpVec("localAnchorA", localAnchorA);
    b2DumpVec("localAnchorB", localAnchorB);
}
} // namespace orvex
