/*
 * Builds and drives the solver joints behind the hinge, slider and wheel components. CreateJoint
 * turns the stored fields into a solver definition and hands it to CreateJointFromDefinition,
 * while the setters store first and then write to the live joint if one of the expected kind
 * exists. Stored values are therefore the source for every later re-creation, and a setter called
 * without a solver joint still takes effect when one is made. Hinge and slider also carry their
 * reference angle from a destroyed joint to its successor. Angles are in degrees in the components
 * and in radians in the solver, and the conversion happens at each hand-over.
 */
#include "Runtime/Physics2D/Joints2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <utility>

#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Physics2D/Joints2DSupport.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/RevoluteJoint.h"

using namespace orvex;
using namespace joints2d;

ORVEX_IMPLEMENT_CLASS(HingeJoint2D, 233)
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint2D)
ORVEX_IMPLEMENT_CLASS(SliderJoint2D, 234)
IMPLEMENT_OBJECT_SERIALIZE(SliderJoint2D)
ORVEX_IMPLEMENT_CLASS(WheelJoint2D, 235)
IMPLEMENT_OBJECT_SERIALIZE(WheelJoint2D)

namespace
{
// Repairs a stored motor in place, for data that was loaded or written without a setter. A NaN has
// no earlier value to return to here, so it becomes the record's default: speed 0 or maximum force
// 10000.
void ClampMotor(JointMotor2D& motor)
{
    motor.m_MotorSpeed = Clamp(motor.m_MotorSpeed, -kMaxValue, kMaxValue, 0.0f);
    motor.m_MaximumMotorForce = Clamp(motor.m_MaximumMotorForce, 0.0f, kMaxValue, 10000.0f);
}

// `motor` clamped, keeping the stored values for NaN fields.
JointMotor2D ClampedMotor(const JointMotor2D& motor, const JointMotor2D& stored)
{
    // Each field is judged on its own: with a stored motor of (50, 200), an argument of (NaN, 300)
    // gives (50, 300).
    JointMotor2D result;
    result.m_MotorSpeed = Clamp(motor.m_MotorSpeed, -kMaxValue, kMaxValue, stored.m_MotorSpeed);
    result.m_MaximumMotorForce = Clamp(motor.m_MaximumMotorForce, 0.0f, kMaxValue, stored.m_MaximumMotorForce);
    return result;
}

// The lower and upper value in order.
std::pair<float, float> Ordered(float a, float b)
{
    // Only what the solver receives is put in order. Equal values come back as they are, which
    // gives a range of zero width.
    return b < a ? std::make_pair(b, a) : std::make_pair(a, b);
}

// The measured reference angle: connected minus own, radians.
float MeasuredReferenceAngle(const b2Body& own, const b2Body& connected)
{
    // Two bodies at 0.5 and 0.2 radians, connected and own, give 0.3, which then counts as the
    // joint's zero angle.
    return connected.GetAngle() - own.GetAngle();
}

// The live joint's reference angle into the keeper before destruction.
template<class T>
void KeepReferenceAngle(ReferenceAngleKeeper2D& keeper, bool reset, b2Joint* joint, b2JointType kind)
{
    // Without a live joint of this kind the keeper gets null. Unless `reset` is set it then leaves
    // an angle saved earlier untouched, so destroying twice in a row does not lose it.
    const T* live = LiveAs<T>(joint, kind);
    keeper.Keep(reset, live != nullptr ? &live->referenceAngle : nullptr);
}
} // namespace

// --- Hinge ---

void HingeJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_AngleLimits = JointAngleLimits2D();
}

// The limits are clamped separately and may stay reversed; CreateJoint and SetLimits sort them
// when they pass them to the solver. NaN limits become the defaults 0 and 359.
void HingeJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    ClampMotor(m_Motor);
    m_AngleLimits.m_LowerAngle = Clamp(m_AngleLimits.m_LowerAngle, -kMaxValue, kMaxValue, 0.0f);
    m_AngleLimits.m_UpperAngle = Clamp(m_AngleLimits.m_UpperAngle, -kMaxValue, kMaxValue, 359.0f);
}

void HingeJoint2D::CreateJoint()
{
    // Both pointers are filled by CanCreateJointOn and may only be read after it has returned
    // true.
    const b2Body* own = nullptr;
    const b2Body* connected = nullptr;
    if (!CanCreateJointOn(own, connected))
        return;
    b2RevoluteJointDef def;
    def.enableMotor = m_UseMotor;
    def.enableLimit = m_UseLimits;
    // The solver wants radians per second: a stored speed of 90 becomes about 1.5708. The maximum
    // force goes over unconverted as a torque.
    def.motorSpeed = m_Motor.m_MotorSpeed * kDegreesToRadians;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // Stored limits of 30 and -30 degrees reach the solver as about -0.5236 and 0.5236, while
    // GetLimits still returns 30 and -30.
    std::tie(def.lowerAngle, def.upperAngle) =
        Ordered(m_AngleLimits.m_LowerAngle * kDegreesToRadians, m_AngleLimits.m_UpperAngle * kDegreesToRadians);
    // An angle saved by DestroyJoint wins over the measured one. Without it, a joint re-created
    // after its bodies have turned would take the current pose as its new zero, and the limits
    // would shift with it.
    def.referenceAngle = m_ReferenceAngle.Choose(MeasuredReferenceAngle(*own, *connected));
    ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
    CreateJointFromDefinition(def);
}

void HingeJoint2D::DestroyJoint(bool resetReferenceAngle)
{
    // Must come before the base call, which destroys the solver joint this reads from.
    KeepReferenceAngle<b2RevoluteJoint>(m_ReferenceAngle, resetReferenceAngle, m_SolverJoint, e_revoluteJoint);
    AnchoredJoint2D::DestroyJoint(resetReferenceAngle);
}

void HingeJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    if (b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint))
        joint->EnableMotor(flag);
}

void HingeJoint2D::SetUseLimits(bool flag)
{
    m_UseLimits = flag;
    if (b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint))
        joint->EnableLimit(flag);
}

// Setting a motor also switches it on, so a caller who wants to change the values of a disabled
// motor has to call SetUseMotor(false) afterwards. NaN fields keep their stored values.
void HingeJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampedMotor(motor, m_Motor);
    m_UseMotor = true;
    if (b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed * kDegreesToRadians);
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

// Like SetMotor, this switches the feature on as a side effect. The fields keep the order the
// caller gave them, and only the solver sees them sorted.
void HingeJoint2D::SetLimits(const JointAngleLimits2D& limits)
{
    m_AngleLimits.m_LowerAngle = Clamp(limits.m_LowerAngle, -kMaxValue, kMaxValue, m_AngleLimits.m_LowerAngle);
    m_AngleLimits.m_UpperAngle = Clamp(limits.m_UpperAngle, -kMaxValue, kMaxValue, m_AngleLimits.m_UpperAngle);
    m_UseLimits = true;
    if (b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint))
    {
        joint->EnableLimit(true);
        const auto [lower, upper] = Ordered(m_AngleLimits.m_LowerAngle, m_AngleLimits.m_UpperAngle);
        joint->SetLimits(lower * kDegreesToRadians, upper * kDegreesToRadians);
    }
}

int32_t HingeJoint2D::GetLimitState() const
{
    const b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint);
    // The solver's enumerator is passed on as its number, so 0 stands both for the enumerator of
    // that value and for no live hinge.
    return joint != nullptr ? int32_t(joint->GetLimitState()) : 0;
}

float HingeJoint2D::GetReferenceAngle() const
{
    const b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint);
    return joint != nullptr ? joint->GetReferenceAngle() * kRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointAngle() const
{
    const b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint);
    return joint != nullptr ? joint->GetJointAngle() * kRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetJointSpeed() const
{
    const b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint);
    return joint != nullptr ? joint->GetJointSpeed() * kRadiansToDegrees : 0.0f;
}

float HingeJoint2D::GetMotorTorque(float timeStep) const
{
    const b2RevoluteJoint* joint = LiveAs<b2RevoluteJoint>(m_SolverJoint, e_revoluteJoint);
    // The solver takes the inverse time step: 0.02 is passed as 50. The lower bound keeps a zero
    // or tiny step out of the division, and a NaN step fails the comparison and also gives 0.
    return joint != nullptr && timeStep >= kMinTimeStep ? joint->GetMotorTorque(1.0f / timeStep) : 0.0f;
}

void HingeJoint2D::ApplyAnimatedValues()
{
    // SetMotor and SetLimits force both flags to true, so the flags are saved first and put back
    // last through their own setters, which also correct the live joint. Without this, each
    // animated update would turn on a disabled motor or limit.
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_AngleLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

template<class TransferFunction>
void HingeJoint2D::Transfer(TransferFunction& transfer)
{
    // The order of these calls and the Align after each bool define the stored layout, so changing
    // either breaks the reading of existing binary data.
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_AngleLimits, "m_AngleLimits");
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}

// --- Slider ---

void SliderJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    // This differs from the member's initial value of true. A reset slider uses its stored
    // connected anchor, and takes its angle from the line between the two anchors.
    m_AutoConfigureConnectedAnchor = false;
    m_AutoConfigureAngle = true;
    m_Angle = 0.0f;
    m_UseMotor = false;
    m_Motor = JointMotor2D();
    m_UseLimits = false;
    m_TranslationLimits = JointTranslationLimits2D();
}

void SliderJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    ClampMotor(m_Motor);
    JointTranslationLimits2D& limits = m_TranslationLimits;
    limits.m_LowerTranslation = Clamp(limits.m_LowerTranslation, -kMaxValue, kMaxValue, 0.0f);
    limits.m_UpperTranslation = Clamp(limits.m_UpperTranslation, -kMaxValue, kMaxValue, 0.0f);
    // Unlike the hinge, a reversed range is closed up rather than swapped: lower 5 and upper 2
    // become 5 and 5. This comes after the clamps so that it compares values already free of NaN.
    if (limits.m_LowerTranslation > limits.m_UpperTranslation)
        limits.m_UpperTranslation = limits.m_LowerTranslation;
    m_Angle = Clamp(m_Angle, -kMaxValue, kMaxValue, 0.0f);
}

void SliderJoint2D::CreateJoint()
{
    const b2Body* own = nullptr;
    const b2Body* connected = nullptr;
    if (!CanCreateJointOn(own, connected))
        return;
    b2PrismaticJointDef def;
    def.enableMotor = m_UseMotor;
    def.enableLimit = m_UseLimits;
    // A slider's speed is linear, so it needs no degree conversion, unlike the hinge's and the
    // wheel's.
    def.motorSpeed = m_Motor.m_MotorSpeed;
    def.maxMotorForce = m_Motor.m_MaximumMotorForce;
    std::tie(def.lowerTranslation, def.upperTranslation) =
        Ordered(m_TranslationLimits.m_LowerTranslation, m_TranslationLimits.m_UpperTranslation);
    def.referenceAngle = m_ReferenceAngle.Choose(MeasuredReferenceAngle(*own, *connected));
    ComputeSolverAnchors(def.localAnchorA, def.localAnchorB);
    // Needs the anchors computed just above. The direction is measured only until the joint counts
    // as configured; later re-creations reuse the stored m_Angle, so the axis does not drift as
    // the bodies move.
    if (m_AutoConfigureAngle && !m_Configured)
    {
        const b2Vec2 worldA = PlaceOnBody(*own, def.localAnchorA);
        const b2Vec2 worldB = PlaceOnBody(*connected, def.localAnchorB);
        // With A at (0, 0) and B at (0, 2) the angle is 90 degrees, which makes the axis (0, 1).
        // Coinciding points give 0, hence the x axis.
        m_Angle = Clamp(std::atan2(worldB.y - worldA.y, worldB.x - worldA.x) * kRadiansToDegrees, -kMaxValue, kMaxValue,
                        0.0f);
    }
    // The angle is body A's local axis as it stands: an auto-configured
    // world direction becomes body A's local axis.
    const float r = m_Angle * kDegreesToRadians;
    def.localAxisA = b2Vec2(std::cos(r), std::sin(r));
    CreateJointFromDefinition(def);
}

void SliderJoint2D::DestroyJoint(bool resetReferenceAngle)
{
    // Reads the angle while the solver joint still exists; the base call below destroys it.
    KeepReferenceAngle<b2PrismaticJoint>(m_ReferenceAngle, resetReferenceAngle, m_SolverJoint, e_prismaticJoint);
    AnchoredJoint2D::DestroyJoint(resetReferenceAngle);
}

void SliderJoint2D::SetAngle(float degrees)
{
    StoreClamped(m_Angle, degrees, -kMaxValue, kMaxValue);
    // The axis is part of the joint's definition, so a live joint has to be rebuilt. Passing true
    // drops the saved reference angle, and CreateJoint measures it again from the current poses.
    if (m_SolverJoint != nullptr)
        RecreateJoint(true);
}

void SliderJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    if (b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint))
        joint->EnableMotor(flag);
}

void SliderJoint2D::SetUseLimits(bool flag)
{
    m_UseLimits = flag;
    if (b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint))
        joint->EnableLimit(flag);
}

void SliderJoint2D::SetMotor(const JointMotor2D& motor)
{
    m_Motor = ClampedMotor(motor, m_Motor);
    m_UseMotor = true;
    if (b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(m_Motor.m_MotorSpeed);
        joint->SetMaxMotorForce(m_Motor.m_MaximumMotorForce);
    }
}

void SliderJoint2D::SetLimits(const JointTranslationLimits2D& limits)
{
    JointTranslationLimits2D& stored = m_TranslationLimits;
    stored.m_LowerTranslation = Clamp(limits.m_LowerTranslation, -kMaxValue, kMaxValue, stored.m_LowerTranslation);
    stored.m_UpperTranslation = Clamp(limits.m_UpperTranslation, -kMaxValue, kMaxValue, stored.m_UpperTranslation);
    // Raises the upper limit to the lower one when they are reversed. This also covers a call
    // where a NaN left one old limit beside a new one: stored (0, 3) with an argument of (8, NaN)
    // becomes (8, 8).
    if (stored.m_LowerTranslation > stored.m_UpperTranslation)
        stored.m_UpperTranslation = stored.m_LowerTranslation;
    m_UseLimits = true;
    if (b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint))
    {
        joint->EnableLimit(true);
        joint->SetLimits(stored.m_LowerTranslation, stored.m_UpperTranslation);
    }
}

int32_t SliderJoint2D::GetLimitState() const
{
    const b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint);
    return joint != nullptr ? int32_t(joint->GetLimitState()) : 0;
}

float SliderJoint2D::GetReferenceAngle() const
{
    const b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint);
    return joint != nullptr ? joint->GetReferenceAngle() * kRadiansToDegrees : 0.0f;
}

float SliderJoint2D::GetJointTranslation() const
{
    const b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint);
    return joint != nullptr ? joint->GetJointTranslation() : 0.0f;
}

float SliderJoint2D::GetJointSpeed() const
{
    const b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint);
    // Linear speed along the axis, returned unconverted; of the slider's readings only the
    // reference angle is turned into degrees.
    return joint != nullptr ? joint->GetJointSpeed() : 0.0f;
}

float SliderJoint2D::GetMotorForce(float timeStep) const
{
    const b2PrismaticJoint* joint = LiveAs<b2PrismaticJoint>(m_SolverJoint, e_prismaticJoint);
    return joint != nullptr && timeStep >= kMinTimeStep ? joint->GetMotorForce(1.0f / timeStep) : 0.0f;
}

void SliderJoint2D::ApplyAnimatedValues()
{
    // The same save and restore as in the hinge, because SetMotor and SetLimits switch their flags
    // on.
    const bool useMotor = m_UseMotor;
    const bool useLimits = m_UseLimits;
    SetMotor(m_Motor);
    SetLimits(m_TranslationLimits);
    SetUseMotor(useMotor);
    SetUseLimits(useLimits);
}

template<class TransferFunction>
void SliderJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    // Data of version 2 and 3 measured motor speeds in degrees and had no
    // auto angle; version 1 and older kept the angle a quarter turn on.
    bool convertVersion2 = false;
    bool convertVersion1 = false;
    if constexpr (TransferFunction::IsReading())
    {
        // The two flags exclude each other, so at most one set of conversions runs. When writing,
        // both stay false and the fields go out unchanged.
        convertVersion1 = transfer.IsOldVersion(1);
        convertVersion2 = !convertVersion1 && transfer.IsOldVersion(3);
    }
    transfer.Transfer(m_AutoConfigureAngle, "m_AutoConfigureAngle");
    // Has to follow the transfer to override what it left in the field. With the flag off,
    // CreateJoint keeps the loaded m_Angle instead of measuring a new one.
    if (convertVersion2)
        m_AutoConfigureAngle = false;
    transfer.Align();
    transfer.Transfer(m_Angle, "m_Angle");
    // A stored angle of 90 becomes 0. The correction precedes the final clamp, so the result is
    // still held to the allowed range.
    if (convertVersion1)
        m_Angle -= 90.0f;
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    // A stored 180 becomes about 3.1416. It is converted once here because CreateJoint and
    // SetMotor pass the slider's speed to the solver as it is.
    if (convertVersion2)
        m_Motor.m_MotorSpeed = ExactRadians(m_Motor.m_MotorSpeed);
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_TranslationLimits, "m_TranslationLimits");
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}

// --- Wheel ---

void WheelJoint2D::Reset()
{
    AnchoredJoint2D::Reset();
    m_Suspension = JointSuspension2D();
    m_UseMotor = false;
    m_Motor = JointMotor2D();
}

void WheelJoint2D::ClampStoredValues()
{
    AnchoredJoint2D::ClampStoredValues();
    ClampMotor(m_Motor);
    // The damping ratio is held to [0, 1] and the frequency to zero or more. The fallbacks for NaN
    // repeat the defaults of JointSuspension2D.
    m_Suspension.m_DampingRatio = Clamp(m_Suspension.m_DampingRatio, 0.0f, 1.0f, 0.7f);
    m_Suspension.m_Frequency = Clamp(m_Suspension.m_Frequency, 0.0f, kMaxValue, 2.0f);
    m_Suspension.m_Angle = Clamp(m_Suspension.m_Angle, -kMaxValue, kMaxValue, 90.0f);
}

void WheelJoint2D::CreateJoint()
{
    // A wheel is never attached to the ground body: without a connected Rigidbody2D no joint is
    // made. The second test also covers a reference that does not resolve to an object.
    if (!CanCreateJoint(true) || m_ConnectedRigidBody.Resolve() == nullptr)
        return;
    b2WheelJointDef def;
    const Vector2f scaleA = LossyScale2D(this);
    const Vector2f scaleB = LossyScale2D(m_ConnectedRigidBody.Resolve());
    // Both anchors are scaled here rather than in ComputeSolverAnchors: an anchor x of 0.5 under a
    // scale of 2 lies at 1 in the solver body's frame.
    def.localAnchorA = b2Vec2(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    def.localAnchorB = b2Vec2(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
    // Degrees to radians by way of a fraction of a turn: the default 90 gives 0.25 turns, about
    // 1.5708, and so an axis pointing along body A's local y.
    const float r = m_Suspension.m_Angle / 360.0f * 2.0f * 3.1415927f;
    def.localAxisA = b2Vec2(std::cos(r), std::sin(r));
    def.enableMotor = m_UseMotor;
    def.maxMotorTorque = m_Motor.m_MaximumMotorForce;
    // SetMotor converts with the same function, so a speed reaches the solver as the same float
    // whether it was set before or after the joint was made.
    def.motorSpeed = ExactRadians(m_Motor.m_MotorSpeed);
    def.frequencyHz = m_Suspension.m_Frequency;
    def.dampingRatio = m_Suspension.m_DampingRatio;
    CreateJointFromDefinition(def);
}

void WheelJoint2D::SetSuspension(const JointSuspension2D& suspension)
{
    // The record is stored whole before it is clamped, so a NaN field ends at its default and not
    // at the previous value, unlike in SetMotor.
    m_Suspension = suspension;
    // Sprung values the solver cannot take fall back to the clamped ones.
    m_Suspension.m_DampingRatio = Clamp(m_Suspension.m_DampingRatio, 0.0f, 1.0f, 0.7f);
    m_Suspension.m_Frequency = Clamp(m_Suspension.m_Frequency, 0.0f, kMaxValue, 2.0f);
    m_Suspension.m_Angle = Clamp(m_Suspension.m_Angle, -kMaxValue, kMaxValue, 90.0f);
    // Suspension values reach the solver only through the definition in CreateJoint, so a live
    // joint is rebuilt to take them on.
    if (m_SolverJoint != nullptr)
        RecreateJoint(false);
}

void WheelJoint2D::SetUseMotor(bool flag)
{
    m_UseMotor = flag;
    if (b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint))
        joint->EnableMotor(flag);
}

void WheelJoint2D::SetMotor(const JointMotor2D& motor)
{
    // Unclamped, but a NaN would poison the solver: it keeps the old value.
    if (!std::isnan(motor.m_MotorSpeed))
        m_Motor.m_MotorSpeed = motor.m_MotorSpeed;
    if (!std::isnan(motor.m_MaximumMotorForce))
        m_Motor.m_MaximumMotorForce = motor.m_MaximumMotorForce;
    // Switches the motor on even if both fields were NaN and nothing else changed. The stored
    // values are cut to the usual range only when ClampStoredValues next runs: a speed of 2000000
    // is driven as given now but becomes 1000000 then.
    m_UseMotor = true;
    if (b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint))
    {
        joint->EnableMotor(true);
        joint->SetMotorSpeed(ExactRadians(m_Motor.m_MotorSpeed));
        joint->SetMaxMotorTorque(m_Motor.m_MaximumMotorForce);
    }
}

float WheelJoint2D::GetJointTranslation() const
{
    const b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint);
    return joint != nullptr ? joint->GetJointTranslation() : 0.0f;
}

float WheelJoint2D::GetJointLinearSpeed() const
{
    const b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint);
    // Speed along the suspension axis, in the solver's linear unit. GetJointSpeed is the rotation
    // of the wheel, in degrees per second.
    return joint != nullptr ? joint->GetJointLinearSpeed() : 0.0f;
}

float WheelJoint2D::GetJointSpeed() const
{
    const b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint);
    return joint != nullptr ? joint->GetJointSpeed() * kRadiansToDegrees : 0.0f;
}

float WheelJoint2D::GetJointAngle() const
{
    const b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint);
    return joint != nullptr ? joint->GetJointAngle() * kRadiansToDegrees : 0.0f;
}

float WheelJoint2D::GetMotorTorque(float timeStep) const
{
    const b2WheelJoint* joint = LiveAs<b2WheelJoint>(m_SolverJoint, e_wheelJoint);
    // Follows the hinge's rule: the step is inverted for the solver, and one below 0.0001 gives 0.
    return joint != nullptr && timeStep >= kMinTimeStep ? joint->GetMotorTorque(1.0f / timeStep) : 0.0f;
}

void WheelJoint2D::ApplyAnimatedValues()
{
    // Only the motor is pushed into the live joint; SetMotor would leave it enabled, so the saved
    // flag is restored afterwards.
    const bool useMotor = m_UseMotor;
    SetMotor(m_Motor);
    SetUseMotor(useMotor);
}

template<class TransferFunction>
void WheelJoint2D::Transfer(TransferFunction& transfer)
{
    AnchoredJoint2D::Transfer(transfer);
    transfer.Transfer(m_Suspension, "m_Suspension");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    // Clamping waits until all fields are read, so CreateJoint later starts from values within
    // range.
    if constexpr (TransferFunction::IsReading())
        ClampStoredValues();
}
