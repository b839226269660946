/*
 * Turns the stored settings of four joint components into Box2D joints and keeps a live joint in
 * step with later changes. CreateJoint asks whether a joint may be made, fills a definition with
 * anchors and settings, and hands it to CreateJointFromDefinition. Setters clamp into the field
 * first and then push the field to the solver joint if one of the expected type is live; otherwise
 * the value waits for the next creation. ApplyAnimatedValues repeats that push for fields written
 * directly, and reading stored data ends with ClampStoredValues so that creation starts from
 * values in range.
 */
#include "Runtime/Physics2D/Joints2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Joints2DSupport.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/DistanceJoint.h"
#include "Runtime/Physics2D/Solver/FrictionJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"

using namespace orvex;
using namespace joints2d;

ORVEX_IMPLEMENT_CLASS(SpringJoint2D, 231)
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint2D)
ORVEX_IMPLEMENT_CLASS(DistanceJoint2D, 232)
IMPLEMENT_OBJECT_SERIALIZE(DistanceJoint2D)
ORVEX_IMPLEMENT_CLASS(FixedJoint2D, 255)
IMPLEMENT_OBJECT_SERIALIZE(FixedJoint2D)
ORVEX_IMPLEMENT_CLASS(FrictionJoint2D, 256)
IMPLEMENT_OBJECT_SERIALIZE(FrictionJoint2D)

namespace
{
constexpr float kMinDistance = 0.005f;

// The auto distance of a joint about to be made, clamped.
float MeasuredDistance(const AnchoredJoint2D& joint, const b2Vec2& anchorA, const b2Vec2& anchorB)
{
    // The lower bound also serves as the fallback, so anchors that coincide give 0.005 rather than
    // a zero length.
    return Clamp(joint.ComputeAnchorDistance(anchorA, anchorB), kMinDistance, kMaxValue, kMinDistance);
}

// The distance and damping of both distance classes, read and clamped.
template<class TransferFunction>
void TransferDistance(TransferFunction& transfer, bool& autoConfigure, float& distance)
{
    transfer.Transfer(autoConfigure, "m_AutoConfigureDistance");
    // Data stored at version 3 has the flag just read overridden, so its stored distance is used
    // as it stands instead of being measured at creation. The test is compiled for reading
    // transfers alone.
    if constexpr (TransferFunction::IsReading())
    {
        if (transfer.IsOldVersion(3))
            autoConfigure = false;
    }
    // The flag before it is a bool, so the stream is brought back to alignment before the float.
    // The order of these calls is the stored layout.
    transfer.Align();
    transfer.Transfer(distance, "m_Distance");
}
} // namespace

// --- Distance ---

void DistanceJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_MaxDistanceOnly = false;
}

void DistanceJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    // The fallback of 1 is the same distance that Reset gives.
    m_Distance = Clamp(m_Distance, kMinDistance, kMaxValue, 1.0f);
}

void DistanceJoint2D::CreateJoint()
{
    if (!CanCreateJoint(false))
        return;
    // The flag picks the kind of solver joint: a rope joint bounds the distance from above and
    // lets the bodies come closer, while the distance joint below holds them at the length.
    if (m_MaxDistanceOnly)
    {
        b2RopeJointDef def;
        // The anchors have to be in the definition before the distance is measured, since
        // MeasuredDistance works from them.
        ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
        // A measured distance overwrites the stored one. Once m_Configured is set the stored value
        // is kept, so making the joint again does not measure from wherever the bodies have moved
        // to.
        if (m_AutoConfigureDistance && !m_Configured)
            m_Distance = MeasuredDistance(*this, def.localAnchorA, def.localAnchorB);
        def.maxLength = m_Distance;
        CreateJointFromDefinition(def);
        return;
    }
    b2DistanceJointDef def;
    ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
    if (m_AutoConfigureDistance && !m_Configured)
        m_Distance = MeasuredDistance(*this, def.localAnchorA, def.localAnchorB);
    def.length = m_Distance;
    // In Box2D a frequency of zero turns the softness off, which makes this a rigid rod;
    // SpringJoint2D uses the same definition with its own frequency.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 1.0f;
    CreateJointFromDefinition(def);
}

void DistanceJoint2D::SetDistance(float distance)
{
    StoreClamped(m_Distance, distance, kMinDistance, kMaxValue);
    ApplyAnimatedValues();
}

void DistanceJoint2D::ApplyAnimatedValues()
{
    // Animation may have written the field directly, so it is clamped again here before it reaches
    // the solver.
    m_Distance = Clamp(m_Distance, kMinDistance, kMaxValue, 1.0f);
    // Either kind of joint may be live, depending on m_MaxDistanceOnly, so both types are tried;
    // with no live joint just the field changes.
    if (b2RopeJoint* rope = LiveAs<b2RopeJoint>(m_SolverJoint, e_ropeJoint))
        rope->SetMaxLength(m_Distance);
    else if (b2DistanceJoint* joint = LiveAs<b2DistanceJoint>(m_SolverJoint, e_distanceJoint))
        joint->SetLength(m_Distance);
}

void DistanceJoint2D::SetMaxDistanceOnly(bool flag)
{
    if (flag == m_MaxDistanceOnly)
        return;
    m_MaxDistanceOnly = flag;
    // The two modes are different solver joint types, so a live joint cannot be switched in place
    // and is made again. Without a live joint the flag takes effect at the next CreateJoint.
    if (m_SolverJoint != nullptr)
        RecreateJoint(false);
}

template<class TransferFunction>
void DistanceJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    TransferDistance(transfer, m_AutoConfigureDistance, m_Distance);
    transfer.Transfer(m_MaxDistanceOnly, "m_MaxDistanceOnly");
    transfer.Align();
    // Clamping belongs to reading alone, so writing the object out does not alter it.
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}

// --- Spring ---

void SpringJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureDistance = true;
    m_Distance = 1.0f;
    m_DampingRatio = 0.0f;
    m_Frequency = 1.0f;
}

void SpringJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    m_Distance = Clamp(m_Distance, kMinDistance, kMaxValue, 1.0f);
    m_DampingRatio = Clamp(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    // Zero is allowed and gives a rigid joint; the fallback of 1 matches Reset, while FixedJoint2D
    // falls back to 0.
    m_Frequency = Clamp(m_Frequency, 0.0f, kMaxValue, 1.0f);
}

void SpringJoint2D::CreateJoint()
{
    if (!CanCreateJoint(false))
        return;
    b2DistanceJointDef def;
    ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
    // As in DistanceJoint2D, the measurement replaces m_Distance, so a distance set before the
    // first creation is lost while auto configuration is on.
    if (m_AutoConfigureDistance && !m_Configured)
        m_Distance = MeasuredDistance(*this, def.localAnchorA, def.localAnchorB);
    def.length = m_Distance;
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    CreateJointFromDefinition(def);
}

void SpringJoint2D::SetDistance(float distance)
{
    StoreClamped(m_Distance, distance, kMinDistance, kMaxValue);
    // The field is passed on rather than the argument, so the solver gets the clamped value.
    if (b2DistanceJoint* joint = LiveAs<b2DistanceJoint>(m_SolverJoint, e_distanceJoint))
        joint->SetLength(m_Distance);
}

void SpringJoint2D::SetDampingRatio(float ratio)
{
    StoreClamped(m_DampingRatio, ratio, 0.0f, 1.0f);
    if (b2DistanceJoint* joint = LiveAs<b2DistanceJoint>(m_SolverJoint, e_distanceJoint))
        joint->SetDampingRatio(m_DampingRatio);
}

void SpringJoint2D::SetFrequency(float frequency)
{
    StoreClamped(m_Frequency, frequency, 0.0f, kMaxValue);
    if (b2DistanceJoint* joint = LiveAs<b2DistanceJoint>(m_SolverJoint, e_distanceJoint))
        joint->SetFrequency(m_Frequency);
}

void SpringJoint2D::ApplyAnimatedValues()
{
    // Passing each field through its own setter both clamps it and updates the live joint.
    SetDistance(m_Distance);
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

template<class TransferFunction>
void SpringJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    TransferDistance(transfer, m_AutoConfigureDistance, m_Distance);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}

// --- Fixed ---

void FixedJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_DampingRatio = 0.0f;
    m_Frequency = 0.0f;
}

void FixedJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    m_DampingRatio = Clamp(m_DampingRatio, 0.0f, 1.0f, 0.0f);
    m_Frequency = Clamp(m_Frequency, 0.0f, kMaxValue, 0.0f);
}

void FixedJoint2D::CreateJoint()
{
    const b2Body* own = nullptr;
    const b2Body* connected = nullptr;
    if (!CanCreateJointOn(own, connected))
        return;
    b2WeldJointDef def;
    // The measured angle is the connected body's angle relative to this one, in radians: 1.5
    // against 0.5 gives 1.0. Choose decides between it and an angle held from an earlier joint.
    def.referenceAngle = m_ReferenceAngle.Choose(connected->GetAngle() - own->GetAngle());
    def.frequencyHz = m_Frequency;
    def.dampingRatio = m_DampingRatio;
    ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
    CreateJointFromDefinition(def);
}

void FixedJoint2D::DestroyJoint(bool resetReferenceAngle)
{
    const b2WeldJoint* live = LiveAs<b2WeldJoint>(m_SolverJoint, e_weldJoint);
    // The angle has to be taken before the base class destroys the joint, because the pointer
    // leads into the solver joint itself. Null tells Keep that no weld joint was live.
    m_ReferenceAngle.Keep(resetReferenceAngle, live != nullptr ? &live->referenceAngle : nullptr);
    AnchoredJoint2D::DestroyJoint(resetReferenceAngle);
}

void FixedJoint2D::SetDampingRatio(float ratio)
{
    StoreClamped(m_DampingRatio, ratio, 0.0f, 1.0f);
    if (b2WeldJoint* joint = LiveAs<b2WeldJoint>(m_SolverJoint, e_weldJoint))
        joint->SetDampingRatio(m_DampingRatio);
}

void FixedJoint2D::SetFrequency(float frequency)
{
    StoreClamped(m_Frequency, frequency, 0.0f, kMaxValue);
    if (b2WeldJoint* joint = LiveAs<b2WeldJoint>(m_SolverJoint, e_weldJoint))
        joint->SetFrequency(m_Frequency);
}

float FixedJoint2D::GetReferenceAngle() const
{
    const b2WeldJoint* joint = LiveAs<b2WeldJoint>(m_SolverJoint, e_weldJoint);
    // The solver works in radians and callers get degrees, so 1.0 comes back as about 57.3. Zero
    // is also the answer when no joint is live.
    return joint != nullptr ? joint->GetReferenceAngle() * kRadiansToDegrees : 0.0f;
}

void FixedJoint2D::ApplyAnimatedValues()
{
    SetDampingRatio(m_DampingRatio);
    SetFrequency(m_Frequency);
}

template<class TransferFunction>
void FixedJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_DampingRatio, "m_DampingRatio");
    transfer.Transfer(m_Frequency, "m_Frequency");
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}

// --- Friction ---

void FrictionJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_MaxForce = 1.0f;
    m_MaxTorque = 1.0f;
}

void FrictionJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    m_MaxForce = Clamp(m_MaxForce, 0.0f, kMaxValue, 1.0f);
    m_MaxTorque = Clamp(m_MaxTorque, 0.0f, kMaxValue, 1.0f);
}

void FrictionJoint2D::CreateJoint()
{
    if (!CanCreateJoint(false))
        return;
    b2FrictionJointDef def;
    ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
    // These limits cap what the joint may apply to resist relative motion; at zero it resists
    // nothing in that direction of motion.
    def.maxForce = m_MaxForce;
    def.maxTorque = m_MaxTorque;
    CreateJointFromDefinition(def);
}

void FrictionJoint2D::SetMaxForce(float force)
{
    StoreClamped(m_MaxForce, force, 0.0f, kMaxValue);
    if (b2FrictionJoint* joint = LiveAs<b2FrictionJoint>(m_SolverJoint, e_frictionJoint))
        joint->SetMaxForce(m_MaxForce);
}

void FrictionJoint2D::SetMaxTorque(float torque)
{
    StoreClamped(m_MaxTorque, torque, 0.0f, kMaxValue);
    if (b2FrictionJoint* joint = LiveAs<b2FrictionJoint>(m_SolverJoint, e_frictionJoint))
        joint->SetMaxTorque(m_MaxTorque);
}

void FrictionJoint2D::ApplyAnimatedValues()
{
    // The fields are fed back through the setters, so animated values get the same limits as
    // scripted ones.
    SetMaxForce(m_MaxForce);
    SetMaxTorque(m_MaxTorque);
}

template<class TransferFunction>
void FrictionJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_MaxForce, "m_MaxForce");
    transfer.Transfer(m_MaxTorque, "m_MaxTorque");
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}
