/*
 * Keeps joint settings in serialized fields and mirrors them into a solver joint while one exists.
 * RelativeJoint2D drives a b2MotorJoint that holds an offset between two bodies; TargetJoint2D
 * drives a b2MouseJoint that pulls one body towards a world point. CreateJoint copies the fields
 * into a solver definition. Setters such as SetMaxForce store the value first and then update the
 * live joint, so a change made while there is no joint still reaches the next CreateJoint. Angles
 * are degrees in the fields and radians in the solver.
 */
#include "Runtime/Physics2D/Joints2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Joints2DSupport.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/FrictionJoint.h"

using namespace orvex;
using namespace joints2d;

ORVEX_IMPLEMENT_CLASS(RelativeJoint2D, 254)
IMPLEMENT_OBJECT_SERIALIZE(RelativeJoint2D)
ORVEX_IMPLEMENT_CLASS(TargetJoint2D, 257)
IMPLEMENT_OBJECT_SERIALIZE(TargetJoint2D)

// --- Relative ---

void RelativeJoint2D::Reset()
{
    Joint2D::Reset();
    m_MaxForce = 10000.0f;
    m_MaxTorque = 10000.0f;
    m_CorrectionScale = 0.3f;
    m_AutoConfigureOffset = true;
    m_LinearOffset = Vector2f(0.0f, 0.0f);
    m_AngularOffset = 0.0f;
}

// Runs at the end of a reading Transfer, so loaded values are brought into range before
// CreateJoint uses them. The last Clamp argument repeats the Reset default of each field.
void RelativeJoint2D::ClampStoredValues()
{
    Joint2D::ClampStoredValues();
    m_MaxForce = Clamp(m_MaxForce, 0.0f, kMaxValue, 10000.0f);
    m_MaxTorque = Clamp(m_MaxTorque, 0.0f, kMaxValue, 10000.0f);
    m_CorrectionScale = Clamp(m_CorrectionScale, 0.0f, 1.0f, 0.3f);
    // One bad coordinate discards the whole offset: (NaN, 2) becomes (0, 0), not (0, 2).
    if (!IsFinite(m_LinearOffset))
        m_LinearOffset = Vector2f(0.0f, 0.0f);
    if (!std::isfinite(m_AngularOffset))
        m_AngularOffset = 0.0f;
}

void RelativeJoint2D::CreateJoint()
{
    const b2Body* own = nullptr;
    const b2Body* connected = nullptr;
    // Both body pointers start null and are dereferenced below, so nothing may use them before
    // this check succeeds.
    if (!CanCreateJointOn(own, connected))
        return;
    b2MotorJointDef def;
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    def.correctionFactor = m_CorrectionScale;
    // Captures the current pose as the offset to hold, overwriting the stored offsets. Once
    // m_Configured is set, the stored offsets are used as they are, so a rebuild does not adopt a
    // pose the bodies have drifted into.
    if (m_AutoConfigureOffset && !m_Configured)
    {
        const float angle = own->GetAngle();
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float dx = connected->GetPosition().x - own->GetPosition().x;
        const float dy = connected->GetPosition().y - own->GetPosition().y;
        // Rotates the world-space difference by minus the own angle, giving the connected body's
        // position in the own body's frame. With own at (0, 0) turned 90 degrees and connected at
        // (0, 2), c is 0 and s is 1, so the offset is (2, 0).
        m_LinearOffset = Vector2f(c * dx + s * dy, c * dy - s * dx);
        // The difference is not wrapped: own at 10 degrees and connected at 370 store 360, not 0.
        m_AngularOffset = (connected->GetAngle() - angle) * kRadiansToDegrees;
    }
    def.linearOffset = b2Vec2(m_LinearOffset.x, m_LinearOffset.y);
    def.angularOffset = ExactRadians(m_AngularOffset);
    CreateJointFromDefinition(def);
}

void RelativeJoint2D::SetMaxForce(float force)
{
    // Passing the field rather than the argument to the solver below keeps both sides on the same
    // clamped value.
    StoreClamped(m_MaxForce, force, 0.0f, kMaxValue);
    if (b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        joint->SetMaxForce(m_MaxForce);
}

void RelativeJoint2D::SetMaxTorque(float torque)
{
    StoreClamped(m_MaxTorque, torque, 0.0f, kMaxValue);
    if (b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        joint->SetMaxTorque(m_MaxTorque);
}

void RelativeJoint2D::SetCorrectionScale(float scale)
{
    StoreClamped(m_CorrectionScale, scale, 0.0f, 1.0f);
    if (b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        joint->SetCorrectionFactor(m_CorrectionScale);
}

// The live joint's value wins over the field; the field answers only while there is no motor
// joint.
Vector2f RelativeJoint2D::GetLinearOffset() const
{
    if (const b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        return Vector2f(joint->GetLinearOffset().x, joint->GetLinearOffset().y);
    return m_LinearOffset;
}

void RelativeJoint2D::SetLinearOffset(const Vector2f& offset)
{
    // A non-finite offset is ignored, leaving both the field and the joint at their previous
    // value.
    if (!IsFinite(offset))
        return;
    m_LinearOffset = offset;
    if (b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        joint->SetLinearOffset(b2Vec2(offset.x, offset.y));
}

float RelativeJoint2D::GetAngularOffset() const
{
    if (const b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        return joint->GetAngularOffset() * kRadiansToDegrees;
    return m_AngularOffset;
}

void RelativeJoint2D::SetAngularOffset(float degrees)
{
    if (!std::isfinite(degrees))
        return;
    m_AngularOffset = degrees;
    if (b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
        joint->SetAngularOffset(degrees * kDegreesToRadians);
}

// Works backwards from the connected body to the position where the own body would satisfy the
// linear offset. Returns (0, 0) when there is no motor joint or connected body, which a caller
// cannot tell from a real target at the origin.
Vector2f RelativeJoint2D::GetTarget() const
{
    const b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint);
    const b2Body* connected = joint != nullptr ? GetConnectedSolverBody() : nullptr;
    if (connected == nullptr)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2& o = joint->GetLinearOffset();
    // The angle the own body should have, since the angular offset is connected minus own. The
    // linear offset lies in that frame, so it is rotated by this angle before being subtracted.
    // With connected at (0, 2) turned 90 degrees, linear offset (2, 0) and angular offset 0, the
    // rotated offset is (0, 2) and the target is (0, 0).
    const float a = connected->GetAngle() - joint->GetAngularOffset();
    const float c = std::cos(a);
    const float s = std::sin(a);
    return Vector2f(connected->GetPosition().x - (c * o.x - s * o.y), connected->GetPosition().y - (s * o.x + c * o.y));
}

// Takes values already written into the fields and pushes them to the solver. Feeding a field to
// its own setter clamps it again on the way.
void RelativeJoint2D::ApplyAnimatedValues()
{
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
    SetCorrectionScale(m_CorrectionScale);
    if (b2MotorJoint* joint = LiveAs<b2MotorJoint>(m_SolverJoint, e_motorJoint))
    {
        // Each offset is tested by itself, so a non-finite one is kept from the solver while the
        // other is still applied.
        if (IsFinite(m_LinearOffset))
            joint->SetLinearOffset(b2Vec2(m_LinearOffset.x, m_LinearOffset.y));
        if (std::isfinite(m_AngularOffset))
            joint->SetAngularOffset(ExactRadians(m_AngularOffset));
    }
}

template<class TransferFunction>
void RelativeJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    transfer.Transfer(m_CorrectionScale, "m_CorrectionScale");
    transfer.Transfer(m_AutoConfigureOffset, "m_AutoConfigureOffset");
    // Aligns the stream after the bool, before the float data. Readers and writers share this
    // sequence, so moving a call changes the serialized layout.
    transfer.Align();
    transfer.Transfer(m_LinearOffset, "m_LinearOffset");
    transfer.Transfer(m_AngularOffset, "m_AngularOffset");
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}

// --- Target ---

void TargetJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_Target = Vector2f(0.0f, 0.0f);
    m_AutoConfigureTarget = true;
    m_MaxForce = 10000.0f;
    m_DampingRatio = 1.0f;
    m_Frequency = 5.0f;
}

// Puts the target at the object's own world position, dropping z, so the joint starts without a
// pull when the anchor is (0, 0). Without a Transform the old target stays.
void TargetJoint2D::ResetFromContext()
{
    if (Transform* transform = TransformOfComponent(*this))
    {
        const Vector3f position = transform->GetPosition();
        m_Target = Vector2f(position.x, position.y);
    }
}

void TargetJoint2D::ClampStoredValues()
{
    Joint2D::ClampStoredValues();
    if (!IsFinite(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!IsFinite(m_Target))
        m_Target = Vector2f(0.0f, 0.0f);
    m_MaxForce = Clamp(m_MaxForce, 0.0f, kMaxValue, 10000.0f);
    m_DampingRatio = Clamp(m_DampingRatio, 0.0f, 1.0f, 1.0f);
    m_Frequency = Clamp(m_Frequency, 0.0f, kMaxValue, 5.0f);
}

void TargetJoint2D::CheckConsistency()
{
    Joint2D::CheckConsistency();
    // The other end of this joint is a world point, so a connected body has no meaning here and
    // any loaded reference is dropped.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
}

void TargetJoint2D::CreateJoint()
{
    if (GetGameObjectPtr() == nullptr || !GetGameObjectPtr()->IsActive())
        return;
    // Must come before the definition reads m_Target. With m_Configured set, the stored target is
    // kept even if the object has moved since.
    if (m_AutoConfigureTarget && !m_Configured)
        ResetFromContext();
    b2MouseJointDef def;
    def.target = b2Vec2(m_Target.x, m_Target.y);
    const Vector2f scale = LossyScale2D(this);
    // The anchor is stored unscaled, while the solver body carries no scale, so the scale is
    // applied here: anchor (1, 0.5) at scale (2, 2) becomes (2, 1).
    def.localAnchorB = b2Vec2(m_Anchor.x * scale.x, m_Anchor.y * scale.y);
    def.maxForce = m_MaxForce;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    // Repeats what CheckConsistency enforces, so the rule also holds if either field was changed
    // after that last ran. It has to precede CreateJointFromDefinition.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_EnableCollision = true;
    CreateJointFromDefinition(def);
}

void TargetJoint2D::SetAnchor(const Vector2f& anchor)
{
    if (!IsFinite(anchor))
        return;
    m_Anchor = anchor;
    // The scaled anchor is worked out only in CreateJoint, so a live joint is rebuilt instead of
    // updated in place. With no joint, storing the value is enough.
    if (m_SolverJoint != nullptr)
        RecreateJoint(false);
}

void TargetJoint2D::SetTarget(const Vector2f& target)
{
    if (!IsFinite(target))
        return;
    // The field is updated along with the joint, so a rebuilt joint aims at the latest target.
    m_Target = target;
    if (b2MouseJoint* joint = LiveAs<b2MouseJoint>(m_SolverJoint, e_mouseJoint))
        joint->SetTarget(b2Vec2(target.x, target.y));
}

void TargetJoint2D::SetMaxForce(float force)
{
    StoreClamped(m_MaxForce, force, 0.0f, kMaxValue);
    if (b2MouseJoint* joint = LiveAs<b2MouseJoint>(m_SolverJoint, e_mouseJoint))
        joint->SetMaxForce(m_MaxForce);
}

void TargetJoint2D::SetDampingRatio(float ratio)
{
    StoreClamped(m_DampingRatio, ratio, 0.0f, 1.0f);
    if (b2MouseJoint* joint = LiveAs<b2MouseJoint>(m_SolverJoint, e_mouseJoint))
        joint->SetDampingRatio(m_DampingRatio);
}

void TargetJoint2D::SetFrequency(float frequency)
{
    StoreClamped(m_Frequency, frequency, 0.0f, kMaxValue);
    if (b2MouseJoint* joint = LiveAs<b2MouseJoint>(m_SolverJoint, e_mouseJoint))
        joint->SetFrequency(m_Frequency);
}

// A non-finite animated target is rejected by SetTarget, so the live joint goes on pulling towards
// its previous one.
void TargetJoint2D::ApplyAnimatedValues()
{
    SetTarget(m_Target);
    SetMaxForce(m_MaxForce);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

template<class TransferFunction>
void TargetJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_Target, "m_Target");
    transfer.Transfer(m_AutoConfigureTarget, "m_AutoConfigureTarget");
    transfer.Align();
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    // Only reading clamps; writing stores the fields exactly as they stand.
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}
