/*
 * Solves two joints built on an axis fixed in body A: one lets B slide along it at a held relative
 * angle, with optional limits and motor; the other leaves B free to turn, with an optional spring
 * along the axis and an optional motor on the turn. InitVelocityConstraints must run first in a
 * step: it caches world axes, lever terms and masses and applies the impulses kept from the step
 * before. The velocity passes read those caches and add to the stored impulses. The position
 * passes measure axes and arms again, because each pass moves the bodies.
 */
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
// Translation limits closer than this lock the translation.
constexpr float kEqualTranslationLimits = 2.0f * b2_jointLinearSlop;

// Normalize works in place and returns the length, so this wrapper lets a constructor's
// initialiser list use the vector. An axis shorter than b2_epsilon comes back unchanged.
b2Vec2 Normalized(b2Vec2 v)
{
    v.Normalize();
    return v;
}

// The prismatic rows' matrix from the lever terms; a zero angular diagonal
// (bodies that cannot rotate) is replaced by 1.
b2Mat33 PrismaticMatrix(float mA, float mB, float iA, float iB, float s1, float s2, float a1, float a2)
{
    float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    float k12 = iA * s1 + iB * s2;
    float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    // With iA and iB both zero, k12 and k22 are zero too and the 2x2 block would be singular.
    // Solve22 would then return zeros and the perpendicular row would go uncorrected as well; the
    // 1 keeps that row solvable.
    if (k22 == 0.0f)
        k22 = 1.0f;
    float k23 = iA * a1 + iB * a2;
    float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    return b2Mat33(b2Vec3(k11, k12, k13), b2Vec3(k12, k22, k23), b2Vec3(k13, k23, k33));
}
} // namespace

// Anchor and axis are given in world space and stored in body space at the bodies' present
// transforms, so the pose at this call becomes the rest pose. The axis is a direction, so only the
// rotation is undone. Its length is kept, so a unit vector is expected.
void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bA->xf, anchor);
    localAnchorB = b2MulT(bB->xf, anchor);
    localAxisA = b2MulT(bA->xf.q, axis);
}

b2AxisJoint::b2AxisJoint(const b2JointDef* def, const b2Vec2& anchorA, const b2Vec2& anchorB, const b2Vec2& axisA)
    : b2AnchoredJoint(def, anchorA, anchorB), localXAxisA(axisA), localYAxisA(-axisA.y, axisA.x)
{
}

float b2AxisJoint::GetJointTranslation() const
{
    b2Vec2 d = GetAnchorB() - GetAnchorA();
    return b2Dot(d, b2Mul(bodyA->xf.q, localXAxisA));
}

float b2AxisJoint::GetJointLinearSpeedAlongAxis() const
{
    b2Vec2 armA = b2Mul(bodyA->xf.q, localAnchorA - bodyA->sweep.localCenter);
    b2Vec2 armB = b2Mul(bodyB->xf.q, localAnchorB - bodyB->sweep.localCenter);
    b2Vec2 d = (bodyB->sweep.c + armB) - (bodyA->sweep.c + armA);
    b2Vec2 worldAxis = b2Mul(bodyA->xf.q, localXAxisA);
    b2Vec2 vA = bodyA->linearVelocity, vB = bodyB->linearVelocity;
    float wA = bodyA->angularVelocity, wB = bodyB->angularVelocity;
    // This is the time derivative of dot(d, worldAxis). The first term is the axis turning with A,
    // the second the relative velocity of the two anchor points.
    return b2Dot(d, b2Cross(wA, worldAxis)) + b2Dot(worldAxis, vB + b2Cross(wB, armB) - vA - b2Cross(wA, armA));
}

b2Vec2 b2AxisJoint::Separation(const b2SolverData& data) const
{
    // Uses rA and rB as they stand, so LoadBodies or MeasureArms has to run first for the same
    // positions.
    return data.positions[indexB].c - data.positions[indexA].c + rB - rA;
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def)
    : b2AxisJoint(def, def->localAnchorA, def->localAnchorB, Normalized(def->localAxisA)),
      referenceAngle(def->referenceAngle), lowerTranslation(def->lowerTranslation),
      upperTranslation(def->upperTranslation), maxMotorForce(def->maxMotorForce), motorSpeed(def->motorSpeed),
      enableLimit(def->enableLimit), enableMotor(def->enableMotor)
{
    axis.SetZero();
    perp.SetZero();
}

b2Vec2 b2PrismaticJoint::GetReactionForce(float inv_dt) const
{
    // The limit and motor impulses both act along the axis and are summed. impulse.y belongs to
    // the angle row and is a torque, so it has no part in the force.
    return inv_dt * (impulse.x * perp + (motorImpulse + impulse.z) * axis);
}

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    b2Vec2 d = Separation(data);
    b2Rot qA(data.positions[indexA].a);
    float mA = invMassA, mB = invMassB, iA = invIA, iB = invIB;

    axis = b2Mul(qA, localXAxisA);
    // d + rA reaches from A's centre of mass to B's anchor, not to A's own. The impulse acts at
    // B's anchor on both bodies, so A's lever grows as B slides away.
    a1 = b2Cross(d + rA, axis);
    a2 = b2Cross(rB, axis);
    motorMass = b2InversePositive(mA + mB + iA * a1 * a1 + iB * a2 * a2);

    perp = b2Mul(qA, localYAxisA);
    s1 = b2Cross(d + rA, perp);
    s2 = b2Cross(rB, perp);
    K = PrismaticMatrix(mA, mB, iA, iB, s1, s2, a1, a2);

    if (enableLimit)
    {
        limitState = b2UpdateLimitState(b2Dot(axis, d), lowerTranslation, upperTranslation, kEqualTranslationLimits,
                                        limitState, &impulse.z);
    }
    else
    {
        limitState = e_inactiveLimit;
        // Cleared so that the warm start below cannot push along the axis with a limit impulse
        // from when the limit was on.
        impulse.z = 0.0f;
    }

    if (!enableMotor)
        motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so the stored values are rescaled when the step length
        // changes: a dtRatio of 0.5 starts a motor impulse of 4 at 2.
        impulse *= data.step.dtRatio;
        motorImpulse *= data.step.dtRatio;
        float axial = motorImpulse + impulse.z;
        b2Vec2 P = impulse.x * perp + axial * axis;
        ApplyImpulse(data, P, impulse.x * s1 + impulse.y + axial * a1, impulse.x * s2 + impulse.y + axial * a2);
    }
    else
    {
        impulse.SetZero();
        motorImpulse = 0.0f;
    }
}

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    // Held by reference so that each row reads the velocities as the ApplyImpulse before it left
    // them; copies would solve the later rows from stale values.
    const b2Velocity& vA = data.velocities[indexA];
    const b2Velocity& vB = data.velocities[indexB];
    float h = data.step.dt;

    // Equal limits lock the axis, so a motor would only fight the limit row. Otherwise it goes
    // first, which lets the rows below correct what it disturbs.
    if (enableMotor && limitState != e_equalLimits)
    {
        float Cdot = b2Dot(axis, vB.v - vA.v) + a2 * vB.w - a1 * vA.w;
        // The force limit times h is the impulse limit for the whole step: a maxMotorForce of 120
        // at h = 1/60 allows 2.
        float lambda = b2AccumulateClamped(&motorImpulse, motorMass * (motorSpeed - Cdot), h * maxMotorForce);
        ApplyImpulse(data, lambda * axis, lambda * a1, lambda * a2);
    }

    b2Vec2 Cdot1(b2Dot(perp, vB.v - vA.v) + s2 * vB.w - s1 * vA.w, vB.w - vA.w);
    b2Vec3 df;
    if (enableLimit && limitState != e_inactiveLimit)
    {
        float Cdot2 = b2Dot(axis, vB.v - vA.v) + a2 * vB.w - a1 * vA.w;
        b2Vec3 f1 = impulse;
        impulse += K.Solve33(-b2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        // A lower limit may only push and an upper limit only pull. The clamp is on the running
        // total, so a pass can take back earlier impulse: a total of 3 with a solved change of -5
        // gives -2, is clamped to 0, and -3 is applied. Equal limits hold both ways and are not
        // clamped.
        if (limitState == e_atLowerLimit)
            impulse.z = std::max(impulse.z, 0.0f);
        else if (limitState == e_atUpperLimit)
            impulse.z = std::min(impulse.z, 0.0f);
        // The point rows again, with the clamped limit impulse.
        b2Vec2 b = -Cdot1 - (impulse.z - f1.z) * b2Vec2(K.ez.x, K.ez.y);
        // Solve22 gives a change, and f1 is added to make it a total again, since the 3x3 solve
        // has already overwritten impulse. The difference from f1 is then exactly what has to be
        // applied.
        b2Vec2 f2r = K.Solve22(b) + b2Vec2(f1.x, f1.y);
        impulse.x = f2r.x;
        impulse.y = f2r.y;
        df = impulse - f1;
    }
    else
    {
        b2Vec2 point = K.Solve22(-Cdot1);
        impulse.x += point.x;
        impulse.y += point.y;
        df = b2Vec3(point.x, point.y, 0.0f);
    }
    b2Vec2 P = df.x * perp + df.z * axis;
    ApplyImpulse(data, P, df.x * s1 + df.y + df.z * a1, df.x * s2 + df.y + df.z * a2);
}

bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    MeasureArms(data);
    b2Vec2 d = Separation(data);
    b2Rot qA(data.positions[indexA].a);
    float mA = invMassA, mB = invMassB, iA = invIA, iB = invIB;

    // Axes and levers are kept in locals here, so the cached axis, perp, s1, s2, a1 and a2 of the
    // velocity passes stay untouched.
    b2Vec2 worldAxis = b2Mul(qA, localXAxisA);
    float axisA = b2Cross(d + rA, worldAxis);
    float axisB = b2Cross(rB, worldAxis);
    b2Vec2 worldPerp = b2Mul(qA, localYAxisA);
    float perpA = b2Cross(d + rA, worldPerp);
    float perpB = b2Cross(rB, worldPerp);

    b2Vec2 C1(b2Dot(worldPerp, d), RelativeAngle(data, referenceAngle));
    float linearError = std::fabs(C1.x);
    float angularError = std::fabs(C1.y);

    bool active = false;
    float C2 = 0.0f;
    if (enableLimit)
    {
        const float maxCorrection = b2GetSolverSettings().maxLinearCorrection;
        float translation = b2Dot(worldAxis, d);
        if (std::fabs(upperTranslation - lowerTranslation) < kEqualTranslationLimits)
        {
            C2 = b2Clamp(translation, -maxCorrection, maxCorrection);
            linearError = std::max(linearError, std::fabs(translation));
            active = true;
        }
        else if (translation <= lowerTranslation)
        {
            // The slop leaves a small overlap, which keeps the limit active from step to step.
            // With the limit at 0, a translation of -0.05 gives C2 = -0.045 if maxCorrection
            // allows it, while -0.003 is clamped to 0. The error reported below still counts the
            // full overlap.
            C2 = b2Clamp(translation - lowerTranslation + b2_jointLinearSlop, -maxCorrection, 0.0f);
            linearError = std::max(linearError, lowerTranslation - translation);
            active = true;
        }
        else if (translation >= upperTranslation)
        {
            // The mirror case: an upper limit of 2 and a translation of 2.05 give C2 = 0.045.
            C2 = b2Clamp(translation - upperTranslation - b2_jointLinearSlop, 0.0f, maxCorrection);
            linearError = std::max(linearError, translation - upperTranslation);
            active = true;
        }
    }

    b2Mat33 M = PrismaticMatrix(mA, mB, iA, iB, perpA, perpB, axisA, axisB);
    b2Vec3 correction;
    if (active)
    {
        correction = M.Solve33(-b2Vec3(C1.x, C1.y, C2));
    }
    else
    {
        b2Vec2 point = M.Solve22(-C1);
        correction = b2Vec3(point.x, point.y, 0.0f);
    }

    b2Vec2 P = correction.x * worldPerp + correction.z * worldAxis;
    ApplyCorrection(data, P, correction.x * perpA + correction.y + correction.z * axisA,
                    correction.x * perpB + correction.y + correction.z * axisB);
    // The errors were measured before this pass's correction, so true means the pass already
    // started within tolerance.
    return linearError <= b2_jointLinearSlop && angularError <= b2_jointAngularSlop;
}

void b2PrismaticJoint::Dump()
{
    DumpHead("  b2PrismaticJointDef jd;\n");
    DumpAnchors();
    // The stored axis is written, which the constructor has already normalised.
    b2DumpVec("localAxisA", localXAxisA);
    b2DumpFloat("referenceAngle", referenceAngle);
    b2DumpBool("enableLimit", enableLimit);
    b2DumpFloat("lowerTranslation", lowerTranslation);
    b2DumpFloat("upperTranslation", upperTranslation);
    b2DumpBool("enableMotor", enableMotor);
    b2DumpFloat("motorSpeed", motorSpeed);
    b2DumpFloat("maxMotorForce", maxMotorForce);
    DumpTail();
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def)
    : b2AxisJoint(def, def->localAnchorA, def->localAnchorB, def->localAxisA), frequencyHz(def->frequencyHz),
      dampingRatio(def->dampingRatio), maxMotorTorque(def->maxMotorTorque), motorSpeed(def->motorSpeed),
      enableMotor(def->enableMotor)
{
    ax.SetZero();
    ay.SetZero();
}

float b2WheelJoint::GetJointAngle() const
{
    // Not wrapped to one turn, and relative to no reference angle.
    return bodyB->sweep.a - bodyA->sweep.a;
}

float b2WheelJoint::GetJointSpeed() const
{
    return bodyB->angularVelocity - bodyA->angularVelocity;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    b2Vec2 d = Separation(data);
    b2Rot qA(data.positions[indexA].a);
    float mA = invMassA, mB = invMassB, iA = invIA, iB = invIB;

    // The rigid row works across the axis: it keeps B's anchor on the line through A's anchor
    // along the axis.
    ay = b2Mul(qA, localYAxisA);
    sAy = b2Cross(d + rA, ay);
    sBy = b2Cross(rB, ay);
    mass = b2InversePositive(mA + mB + iA * sAy * sAy + iB * sBy * sBy);

    springMass = 0.0f;
    bias = 0.0f;
    gamma = 0.0f;
    if (frequencyHz > 0.0f)
    {
        ax = b2Mul(qA, localXAxisA);
        sAx = b2Cross(d + rA, ax);
        sBx = b2Cross(rB, ax);
        float invMass = mA + mB + iA * sAx * sAx + iB * sBx * sBx;
        if (invMass > 0.0f)
        {
            springMass = 1.0f / invMass;
            // b2Soften needs the plain effective mass, so springMass is set first and rebuilt with
            // gamma afterwards. An invMass of 0.5 passes in 2; a returned gamma of 0.5 then makes
            // it 1 / (0.5 + 0.5) = 1.
            b2SoftCoefficients soft = b2Soften(springMass, frequencyHz, dampingRatio, data.step.dt, b2Dot(d, ax), true);
            gamma = soft.gamma;
            bias = soft.bias;
            springMass = b2InversePositive(invMass + gamma);
        }
    }
    else
    {
        springImpulse = 0.0f;
    }

    if (enableMotor)
    {
        motorMass = b2InversePositive(iA + iB);
    }
    else
    {
        motorMass = 0.0f;
        motorImpulse = 0.0f;
    }

    // With neither spring nor motor, the joint starts each step from zero impulses, the rigid
    // row's included.
    if (data.step.warmStarting && (frequencyHz > 0.0f || enableMotor))
    {
        impulse *= data.step.dtRatio;
        springImpulse *= data.step.dtRatio;
        motorImpulse *= data.step.dtRatio;
        // ax, sAx and sBx are refreshed only when there is a spring. For a joint with just a
        // motor, springImpulse was cleared above, so their terms drop out.
        b2Vec2 P = impulse * ay + springImpulse * ax;
        ApplyImpulse(data, P, impulse * sAy + springImpulse * sAx + motorImpulse,
                     impulse * sBy + springImpulse * sBx + motorImpulse);
    }
    else
    {
        impulse = 0.0f;
        springImpulse = 0.0f;
        motorImpulse = 0.0f;
    }
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    const b2Velocity& vA = data.velocities[indexA];
    const b2Velocity& vB = data.velocities[indexB];

    if (frequencyHz > 0.0f)
    {
        float Cdot = b2Dot(ax, vB.v - vA.v) + sBx * vB.w - sAx * vA.w;
        // bias feeds in the position error, and gamma times the impulse so far makes the row yield
        // like a spring. With springMass 0.5, Cdot 1, bias 2, gamma 0.5 and springImpulse 2,
        // lambda is -0.5 * (1 + 2 + 1) = -2.
        float lambda = -springMass * (Cdot + bias + gamma * springImpulse);
        springImpulse += lambda;
        ApplyImpulse(data, lambda * ax, lambda * sAx, lambda * sBx);
    }

    if (enableMotor)
    {
        float Cdot = RelativeSpin(data) - motorSpeed;
        // Cdot is the spin minus the target here, hence the negative mass. The impulse is pure
        // torque, so the linear part passed on is zero.
        float lambda = b2AccumulateClamped(&motorImpulse, -motorMass * Cdot, data.step.dt * maxMotorTorque);
        ApplyImpulse(data, b2Vec2(), lambda, lambda);
    }

    // Solved last, from the velocities that spring and motor left, so the rigid row has the final
    // word in each pass. It holds both ways and needs no clamp.
    float Cdot = b2Dot(ay, vB.v - vA.v) + sBy * vB.w - sAy * vA.w;
    float lambda = -mass * Cdot;
    impulse += lambda;
    ApplyImpulse(data, lambda * ay, lambda * sAy, lambda * sBy);
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    MeasureArms(data);
    b2Vec2 d = Separation(data);
    b2Vec2 worldY = b2Mul(b2Rot(data.positions[indexA].a), localYAxisA);
    float freshA = b2Cross(d + rA, worldY);
    float freshB = b2Cross(rB, worldY);

    // Only the offset across the axis is corrected; travel along it is left to the spring.
    float C = b2Dot(d, worldY);
    // The stiffness from the lever terms of the velocity pass.
    float k = invMassA + invMassB + invIA * sAy * sAy + invIB * sBy * sBy;
    // k is zero when neither body can move; the correction is then zero instead of a division by
    // zero.
    float correction = k != 0.0f ? -C / k : 0.0f;
    ApplyCorrection(data, correction * worldY, correction * freshA, correction * freshB);
    return std::fabs(C) <= b2_jointLinearSlop;
}

void b2WheelJoint::Dump()
{
    DumpHead("  b2WheelJointDef jd;\n");
    DumpAnchors();
    b2DumpVec("localAxisA", localXAxisA);
    b2DumpBool("enableMotor", enableMotor);
    b2DumpFloat("motorSpeed", motorSpeed);
    b2DumpFloat("maxMotorTorque", maxMotorTorque);
    b2DumpFloat("frequencyHz", frequencyHz);
    b2DumpFloat("dampingRatio", dampingRatio);
    DumpTail();
}
} // namespace orvex
