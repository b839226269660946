#include "Runtime/Physics2D/Solver/RevoluteJoint.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverMemory.h"
#include "Runtime/Physics2D/Solver/SolverSettings.h"

namespace orvex
{
namespace
{
// Limits closer than this lock the angle.
constexpr float kEqualAngleLimits = 0.06981317698955536f;
} // namespace

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB), enableMotor(def->enableMotor),
      maxMotorTorque(def->maxMotorTorque), motorSpeed(def->motorSpeed), enableLimit(def->enableLimit),
      referenceAngle(def->referenceAngle), lowerAngle(def->lowerAngle), upperAngle(def->upperAngle)
{
}

float b2RevoluteJoint::GetJointAngle() const
{
    return bodyB->sweep.a - bodyA->sweep.a - referenceAngle;
}

float b2RevoluteJoint::GetJointSpeed() const
{
    return bodyB->angularVelocity - bodyA->angularVelocity;
}

void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    mass = PointAngleMatrix();
    motorMass = b2InversePositive(invIA + invIB);
    bool canRotate = CanRotate();
    if (!enableMotor || !canRotate)
        motorImpulse = 0.0f;

    // Without a limit, or without rotation, the limit impulse is kept.
    if (enableLimit && canRotate)
        limitState = b2UpdateLimitState(RelativeAngle(data, referenceAngle), lowerAngle, upperAngle, kEqualAngleLimits,
                                        limitState, &impulse.z);
    else
        limitState = e_inactiveLimit;

    if (data.step.warmStarting)
    {
        impulse *= data.step.dtRatio;
        motorImpulse *= data.step.dtRatio;
        ApplyPointImpulse(data, b2Vec2(impulse.x, impulse.y), motorImpulse + impulse.z);
    }
    else
    {
        impulse.SetZero();
        motorImpulse = 0.0f;
    }
}

void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    bool canRotate = CanRotate();
    float h = data.step.dt;

    if (enableMotor && limitState != e_equalLimits && canRotate)
    {
        float Cdot = RelativeSpin(data) - motorSpeed;
        float lambda = b2AccumulateClamped(&motorImpulse, -motorMass * Cdot, h * maxMotorTorque);
        ApplyImpulse(data, b2Vec2(), lambda, lambda);
    }

    if (enableLimit && limitState != e_inactiveLimit && canRotate)
    {
        b2Vec2 Cdot1 = PointSpeed(data);
        float Cdot2 = RelativeSpin(data);
        b2Vec3 lambda = -mass.Solve33(b2Vec3(Cdot1.x, Cdot1.y, Cdot2));

        bool releases = (limitState == e_atLowerLimit && impulse.z + lambda.z < 0.0f) ||
                        (limitState == e_atUpperLimit && impulse.z + lambda.z > 0.0f);
        if (releases)
        {
            // The limit would pull: release its impulse and solve the point.
            b2Vec2 rhs = -Cdot1 + impulse.z * b2Vec2(mass.ez.x, mass.ez.y);
            b2Vec2 reduced = mass.Solve22(rhs);
            lambda = b2Vec3(reduced.x, reduced.y, -impulse.z);
            impulse.x += reduced.x;
            impulse.y += reduced.y;
            impulse.z = 0.0f;
        }
        else
        {
            impulse += lambda;
        }
        ApplyPointImpulse(data, b2Vec2(lambda.x, lambda.y), lambda.z);
    }
    else
    {
        b2Vec2 lambda = mass.Solve22(-PointSpeed(data));
        impulse.x += lambda.x;
        impulse.y += lambda.y;
        ApplyPointImpulse(data, lambda, 0.0f);
    }
}

bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    float angularError = 0.0f;
    if (enableLimit && limitState != e_inactiveLimit && CanRotate())
    {
        const b2SolverSettings& settings = b2GetSolverSettings();
        float maxCorrection = settings.maxAngularCorrection;
        float angle = RelativeAngle(data, referenceAngle);
        float C = 0.0f;
        if (limitState == e_equalLimits)
        {
            C = b2Clamp(angle - lowerAngle, -maxCorrection, maxCorrection);
            angularError = std::fabs(C);
        }
        else if (limitState == e_atLowerLimit)
        {
            C = angle - lowerAngle;
            angularError = -C;
            C = b2Clamp(C + b2_jointAngularSlop, -maxCorrection, 0.0f);
        }
        else
        {
            C = angle - upperAngle;
            angularError = C;
            C = b2Clamp(C - b2_jointAngularSlop, 0.0f, maxCorrection);
        }
        float limitImpulse = -motorMass * C;
        ApplyCorrection(data, b2Vec2(), limitImpulse, limitImpulse);
    }

    MeasureArms(data);
    b2Vec2 C = data.positions[indexB].c + rB - data.positions[indexA].c - rA;
    float positionError = C.Length();
    b2Vec2 P = -PointMatrix().Solve(C);
    ApplyPointCorrection(data, P, 0.0f);
    return positionError <= b2_jointLinearSlop && angularError <= b2_jointAngularSlop;
}

void b2RevoluteJoint::Dump()
{
    DumpHead("  b2RevoluteJointDef jd;\n");
    DumpAnchors();
    b2DumpFloat("referenceAngle", referenceAngle);
    b2DumpBool("enableLimit", enableLimit);
    b2DumpFloat("lowerAngle", lowerAngle);
    b2DumpFloat("upperAngle", upperAngle);
    b2DumpBool("enableMotor", enableMotor);
    b2DumpFloat("motorSpeed", motorSpeed);
    b2DumpFloat("maxMotorTorque", maxMotorTorque);
    DumpTail();
}

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def)
    : b2AnchoredJoint(def, def->localAnchorA, def->localAnchorB), frequencyHz(def->frequencyHz),
      dampingRatio(def->dampingRatio), referenceAngle(def->referenceAngle)
{
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
{
    LoadBodies(data);
    b2Mat33 K = PointAngleMatrix();

    if (frequencyHz > 0.0f)
    {
        K.GetInverse22(&mass);
        float invM = invIA + invIB;
        float m = b2InversePositive(invM);
        b2SoftCoefficients soft =
            b2Soften(m, frequencyHz, dampingRatio, data.step.dt, RelativeAngle(data, referenceAngle));
        gamma = soft.gamma;
        bias = soft.bias;
        invM += gamma;
        mass.ez.z = b2InverseOrZero(invM);
    }
    else
    {
        // Without rotational inertia on either side only the point is solved.
        if (K.ez.z == 0.0f)
            K.GetInverse22(&mass);
        else
            K.GetSymInverse33(&mass);
        gamma = 0.0f;
        bias = 0.0f;
    }

    if (data.step.warmStarting)
    {
        impulse *= data.step.dtRatio;
        ApplyPointImpulse(data, b2Vec2(impulse.x, impulse.y), impulse.z);
    }
    else
    {
        impulse.SetZero();
    }
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    if (frequencyHz > 0.0f)
    {
        float Cdot2 = RelativeSpin(data);
        float lambda2 = -mass.ez.z * (Cdot2 + bias + gamma * impulse.z);
        impulse.z += lambda2;
        ApplyImpulse(data, b2Vec2(), lambda2, lambda2);

        b2Vec2 lambda1 = -b2Mul22(mass, PointSpeed(data));
        impulse.x += lambda1.x;
        impulse.y += lambda1.y;
        ApplyPointImpulse(data, lambda1, 0.0f);
    }
    else
    {
        b2Vec2 Cdot1 = PointSpeed(data);
        b2Vec3 lambda = -b2Mul(mass, b2Vec3(Cdot1.x, Cdot1.y, RelativeSpin(data)));
        impulse += lambda;
        ApplyPointImpulse(data, b2Vec2(lambda.x, lambda.y), lambda.z);
    }
}

bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    MeasureArms(data);
    b2Mat33 K = PointAngleMatrix();
    b2Vec2 C1 = data.positions[indexB].c + rB - data.positions[indexA].c - rA;
    float positionError = C1.Length();
    float angularError = 0.0f;

    if (frequencyHz > 0.0f)
    {
        ApplyPointCorrection(data, -K.Solve22(C1), 0.0f);
    }
    else
    {
        float C2 = RelativeAngle(data, referenceAngle);
        angularError = std::fabs(C2);
        b2Vec3 correction;
        if (K.ez.z > 0.0f)
        {
            correction = -K.Solve33(b2Vec3(C1.x, C1.y, C2));
        }
        else
        {
            b2Vec2 point = -K.Solve22(C1);
            correction = b2Vec3(point.x, point.y, 0.0f);
        }
        ApplyPointCorrection(data, b2Vec2(correction.x, correction.y), correction.z);
    }
    return positionError <= b2_jointLinearSlop && angularError <= b2_jointAngularSlop;
}

void b2WeldJoint::Dump()
{
    DumpHead("  b2WeldJointDef jd;\n");
    DumpAnchors();
    b2DumpFloat("referenceAngle", referenceAngle);
    b2DumpFloat("frequencyHz", frequencyHz);
    b2DumpFloat("dampingRatio", dampingRatio);
    DumpTail();
}
} // namespace orvex
