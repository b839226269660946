/*
 * Keeps the stored settings of the hinge, spring and fixed joints and pushes them to their kit
 * joints. Reads and setters both clamp into the fields first; Create then pushes the fields, while
 * a setter pushes at once only if the kit joint is alive. The hinge is the involved one: it runs
 * on a revolute or a six-degree kit joint, depending on its spring and motor flags, and makes a
 * new kit joint when the kind must change. Its angles and velocities change sign on the way to the
 * kit, which turns the other way.
 */
#include "Runtime/Physics/Joints.h"

#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <cmath>

#include "Kits/PhysX/include/PxJoint.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
// Short of a half turn on either side. Only the values given to the kit are cut to this; m_Limits
// keeps what the caller set.
constexpr float kHingeLimitDegrees = 177.0f;

// A joint side without an actor is attached to the world, so a null actor is an ordinary case
// here.
PxQuat ActorRotation(PxRigidActor* actor)
{
    return actor != nullptr ? actor->getGlobalPose().q : PxQuat();
}

PxVec3 ActorAngularVelocity(PxRigidActor* actor)
{
    // Only dynamic actors have the angular velocity read below, so the type test must come before
    // the cast.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC)
        return PxVec3();
    return static_cast<PxRigidDynamic*>(actor)->getAngularVelocity();
}

float RadiansToDegrees(float radians)
{
    return radians * 0.5f / 3.1415927f * 360.0f;
}

// Walks a record as a run of floats, so the fields covered must be adjacent and in the same order
// in both records. The |= on a call does not short-circuit: each field is repaired even after an
// earlier one was.
bool ReplaceNonFiniteRecord(float* fields, const float* resets, int count)
{
    bool replaced = false;
    for (int i = 0; i < count; ++i)
        replaced |= ReplaceNonFinite(fields[i], resets[i]);
    return replaced;
}
} // namespace

// The hinge.

ORVEX_IMPLEMENT_CLASS(HingeJoint, 59, .classNamespace = "Orvex")
IMPLEMENT_OBJECT_SERIALIZE(HingeJoint)

HingeJoint::HingeJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
    m_UseSpring = false;
    m_UseMotor = false;
    m_UseLimits = false;
}

// The calls follow the stored order. Each flag is followed by Align so that the record after it
// starts on an aligned position. ValidateAfterRead has to stay last, since it repairs and clamps
// the fields read before it.
template<class TransferFunction>
void HingeJoint::Transfer(TransferFunction& transfer)
{
    TransferCommonHead(transfer, true, true);
    transfer.SetVersion(1);
    transfer.Transfer(m_UseSpring, "m_UseSpring");
    transfer.Align();
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_UseMotor, "m_UseMotor");
    transfer.Align();
    transfer.Transfer(m_Motor, "m_Motor");
    transfer.Transfer(m_UseLimits, "m_UseLimits");
    transfer.Align();
    transfer.Transfer(m_Limits, "m_Limits");
    TransferCommonTail(transfer);
    ValidateAfterRead(transfer);
}

bool HingeJoint::ReplaceNonFiniteValues()
{
    bool replaced = Joint::ReplaceNonFiniteValues();
    const JointSpring spring;
    const JointMotor motor;
    const JointLimits limits;
    replaced |= ReplaceNonFiniteRecord(&m_Spring.spring, &spring.spring, 3);
    // Two, not three: the motor's last field, freeSpin, is an integer and has no non-finite
    // values.
    replaced |= ReplaceNonFiniteRecord(&m_Motor.targetVelocity, &motor.targetVelocity, 2);
    replaced |= ReplaceNonFiniteRecord(&m_Limits.min, &limits.min, 5);
    return replaced;
}

namespace
{
JointMotor ClampedMotor(JointMotor motor)
{
    motor.targetVelocity = ClampJointValue(motor.targetVelocity, -kJointMaxValue, kJointMaxValue);
    motor.force = ClampJointValue(motor.force, 0.0f, kJointMaxValue);
    return motor;
}

JointLimits ClampedLimits(JointLimits limits)
{
    limits.min = ClampJointValue(limits.min, -kJointMaxValue, kJointMaxValue);
    limits.max = ClampJointValue(limits.max, -kJointMaxValue, kJointMaxValue);
    // HingeKitLimits and the contact distance clamp rely on min <= max. Limits given as 90 and -30
    // are stored as -30 and 90.
    if (limits.min > limits.max)
        std::swap(limits.min, limits.max);
    limits.bounciness = ClampJointValue(limits.bounciness, 0.0f, kJointMaxValue);
    limits.bounceMinVelocity = ClampJointValue(limits.bounceMinVelocity, 0.0f, kJointMaxValue);
    limits.contactDistance = ClampJointValue(limits.contactDistance, 0.0f, kJointMaxValue);
    return limits;
}

JointSpring ClampedSpring(JointSpring spring)
{
    spring.spring = ClampJointValue(spring.spring, 0.0f, kJointMaxValue);
    spring.damper = ClampJointValue(spring.damper, 0.0f, kJointMaxValue);
    spring.targetPosition = ClampJointValue(spring.targetPosition, -180.0f, 180.0f);
    return spring;
}

// The kit's twist angles of the hinge limits: the kit turns the other way,
// so the limits change sides and sign.
void HingeKitLimits(const JointLimits& limits, float& lower, float& upper)
{
    // Limits of -30 and 90 degrees become a kit range of -90 to 30 degrees, in radians. Because
    // max feeds lower and min feeds upper, lower <= upper holds whenever min <= max.
    lower = JointDegreesToRadians(ClampJointValue(-limits.max, -kHingeLimitDegrees, kHingeLimitDegrees));
    upper = JointDegreesToRadians(ClampJointValue(-limits.min, -kHingeLimitDegrees, kHingeLimitDegrees));
}
} // namespace

// After a read this runs behind ReplaceNonFiniteValues. In the other order a NaN motor velocity
// would be clamped to -kJointMaxValue and no longer be seen as non-finite.
void HingeJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Motor = ClampedMotor(m_Motor);
    m_Limits = ClampedLimits(m_Limits);
    m_Spring = ClampedSpring(m_Spring);
}

// Asks the kit joint, not the flags, because the two can differ: switching the spring off with no
// motor leaves the six-degree joint in place while SpringMode() is already false. The casts to a
// kit joint type depend on this answer.
bool HingeJoint::UsesSpringKind() const
{
    return GetKitJoint() != nullptr && GetKitJoint()->getConcreteType() == PxJointType::eD6;
}

void HingeJoint::RecreateKitJoint()
{
    // Remembered before the old kit joint is dropped, to see below whether the new one links the
    // same actors. If not, the old local poses no longer fit and the frames are marked dirty; a
    // first making always ends there, as own is not null.
    PxRigidActor* old[2] = {nullptr, nullptr};
    if (GetKitJoint() != nullptr)
        GetKitJoint()->getActors(old[0], old[1]);
    SetKitJoint(nullptr);
    PxRigidActor* own = PrepareOwnActor();
    PxPhysics* physics = GetPhysicsSDK();
    if (own == nullptr || physics == nullptr)
        return;
    PxRigidActor* connected = ConnectedActor();
    PxJoint* joint = nullptr;
    if (SpringMode())
    {
        PxD6Joint* d6 = PxD6JointCreate(*physics, own, PxTransform(), connected, PxTransform());
        if (d6 != nullptr)
            d6->setMotion(PxD6Axis::eTWIST, m_UseLimits ? PxD6Motion::eLIMITED : PxD6Motion::eFREE);
        joint = d6;
    }
    else
        joint = PxRevoluteJointCreate(*physics, own, PxTransform(), connected, PxTransform());
    SetKitJoint(joint);
    if (joint == nullptr)
        return;
    if (own != old[0] || connected != old[1])
        SetFramesDirty();
    WakeActors();
}

void HingeJoint::ApplySettings(const PxTransform& pose0, const PxTransform& pose1)
{
    ApplyUseLimits();
    // Guarded by the flag because ApplyLimits puts a six-degree twist into limited or locked
    // motion without looking at m_UseLimits.
    if (m_UseLimits)
        ApplyLimits();
    if (SpringMode())
        ApplySpring();
    if (m_UseMotor && !UsesSpringKind())
    {
        static_cast<PxRevoluteJoint*>(GetKitJoint())->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, true);
        WakeActors();
    }
    // Pushed even while the motor is off, so that ApplyUseMotor later has only the enable flag to
    // change.
    if (!UsesSpringKind())
        ApplyMotor();
    GetKitJoint()->setLocalPose(PxJointActorIndex::eACTOR0, pose0);
    GetKitJoint()->setLocalPose(PxJointActorIndex::eACTOR1, pose1);
    WakeActors();
}

void HingeJoint::Create()
{
    PxTransform pose0, pose1;
    // The poses must be read before RecreateKitJoint, which drops the joint that holds them.
    if (GetKitJoint() != nullptr)
    {
        pose0 = GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
        pose1 = GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    }
    RecreateKitJoint();
    if (GetKitJoint() == nullptr)
        return;
    ApplySettings(pose0, pose1);
    ApplyCommonSettings(false);
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    GetKitJoint()->getActors(actor0, actor1);
    // The connected actor's rotation relative to the own actor at this moment; GetAngle measures
    // from it, so the angle starts at 0. SwitchKind does not take it again, which lets the angle
    // carry on across a change of kind.
    m_ReferenceRotation = ToQuaternion(ActorRotation(actor1) * ActorRotation(actor0).getConjugate());
}

void HingeJoint::SwitchKind()
{
    const PxTransform pose0 = GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR0);
    const PxTransform pose1 = GetKitJoint()->getLocalPose(PxJointActorIndex::eACTOR1);
    RecreateKitJoint();
    if (GetKitJoint() == nullptr)
        return;
    ApplySettings(pose0, pose1);
    ApplyCommonSettings(false);
}

void HingeJoint::ApplyUseLimits()
{
    if (UsesSpringKind())
    {
        PxD6Joint* d6 = static_cast<PxD6Joint*>(GetKitJoint());
        float lower, upper;
        HingeKitLimits(m_Limits, lower, upper);
        // Limits that meet lock the twist. This also happens when both lie beyond the bound: 180
        // and 200 degrees both become -177.
        d6->setMotion(PxD6Axis::eTWIST,
                      !m_UseLimits ? PxD6Motion::eFREE : (lower == upper ? PxD6Motion::eLOCKED : PxD6Motion::eLIMITED));
    }
    else
        static_cast<PxRevoluteJoint*>(GetKitJoint())
            ->setRevoluteJointFlag(PxRevoluteJointFlag::eLIMIT_ENABLED, m_UseLimits);
    WakeActors();
}

void HingeJoint::ApplyLimits()
{
    float lower, upper;
    HingeKitLimits(m_Limits, lower, upper);
    PxJointAngularLimitPair pair(lower, upper);
    pair.restitution = m_Limits.bounciness;
    pair.bounceThreshold = m_Limits.bounceMinVelocity;
    pair.stiffness = 0.0f;
    pair.damping = 0.0f;
    // The distance is first held to the width of the range, then passed through the bounciness
    // rule, which can raise it again to 0.2.
    pair.contactDistance = LimitContactDistance(
        m_Limits.bounciness, ClampJointValue(JointDegreesToRadians(m_Limits.contactDistance), 0.0f, upper - lower));
    if (UsesSpringKind())
    {
        PxD6Joint* d6 = static_cast<PxD6Joint*>(GetKitJoint());
        d6->setMotion(PxD6Axis::eTWIST, lower == upper ? PxD6Motion::eLOCKED : PxD6Motion::eLIMITED);
        d6->setTwistLimit(pair);
    }
    else
        static_cast<PxRevoluteJoint*>(GetKitJoint())->setLimit(pair);
    WakeActors();
}

void HingeJoint::ApplyMotor()
{
    PxRevoluteJoint* revolute = static_cast<PxRevoluteJoint*>(GetKitJoint());
    revolute->setDriveVelocity(JointDegreesToRadians(-m_Motor.targetVelocity));
    revolute->setDriveForceLimit(m_Motor.force);
    revolute->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_FREESPIN, m_Motor.freeSpin != 0);
    WakeActors();
}

void HingeJoint::ApplyUseMotor()
{
    static_cast<PxRevoluteJoint*>(GetKitJoint())->setRevoluteJointFlag(PxRevoluteJointFlag::eDRIVE_ENABLED, m_UseMotor);
    WakeActors();
}

void HingeJoint::ApplySpring()
{
    PxD6Joint* d6 = static_cast<PxD6Joint*>(GetKitJoint());
    if (SpringMode())
    {
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(m_Spring.spring, m_Spring.damper, kLargestFloat, 0));
        // The drive target is a rotation about the kit's x axis, built from the half angle. A
        // target of 90 degrees gives an angle of -1.5708 and the quaternion (-0.7071, 0, 0,
        // 0.7071).
        const float angle = JointDegreesToRadians(-m_Spring.targetPosition);
        d6->setDrivePosition(PxTransform(PxQuat(std::sin(angle * 0.5f), 0.0f, 0.0f, std::cos(angle * 0.5f))));
    }
    else
        d6->setDrive(PxD6Drive::eTWIST, PxD6JointDrive(0.0f, 0.0f, kLargestFloat, 0));
    WakeActors();
}

void HingeJoint::SetMotor(const JointMotor& motor)
{
    m_Motor = ClampedMotor(motor);
    if (IsKitJointAlive() && !UsesSpringKind())
        ApplyMotor();
}

void HingeJoint::SetLimits(const JointLimits& limits)
{
    m_Limits = ClampedLimits(limits);
    if (!IsKitJointAlive())
        return;
    // The order matters on a six-degree joint: ApplyLimits leaves the twist limited or locked, and
    // ApplyUseLimits then frees it again if limits are off.
    ApplyLimits();
    ApplyUseLimits();
}

void HingeJoint::SetSpring(const JointSpring& spring)
{
    m_Spring = ClampedSpring(spring);
    if (IsKitJointAlive() && UsesSpringKind())
        ApplySpring();
}

void HingeJoint::SetUseLimits(bool use)
{
    m_UseLimits = use;
    if (IsKitJointAlive())
        ApplyUseLimits();
}

void HingeJoint::SetUseMotor(bool use)
{
    m_UseMotor = use;
    if (!IsKitJointAlive())
        return;
    // SpringMode() equals m_UseMotor only when both are false, and then either kind will do.
    // Otherwise the kind must match the mode: turning the motor on over an active spring finds a
    // six-degree joint with SpringMode() false, so the joint is switched to a revolute one.
    if (SpringMode() == m_UseMotor || SpringMode() == UsesSpringKind())
    {
        if (!UsesSpringKind())
            ApplyUseMotor();
        return;
    }
    SwitchKind();
}

void HingeJoint::SetUseSpring(bool use)
{
    m_UseSpring = use;
    if (!IsKitJointAlive())
        return;
    if (SpringMode() == m_UseMotor || SpringMode() == UsesSpringKind())
    {
        // Reached with the spring just turned off and no motor, this clears the drive on the
        // six-degree joint, which is kept.
        if (UsesSpringKind())
            ApplySpring();
        return;
    }
    SwitchKind();
}

Vector3f HingeJoint::WorldHingeAxis() const
{
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    GetKitJoint()->getActors(actor0, actor1);
    return ToVector3(ActorRotation(actor0).rotate(ToPxVec3(m_Axis)));
}

// Takes the rotation since the reference pose, splits it into axis and angle, and signs it by the
// hinge axis. A turn of 30 degrees against the axis gives a reversed axis and 30, which becomes
// 330 and then -30.
float HingeJoint::GetAngle() const
{
    if (GetKitJoint() == nullptr)
        return 0.0f;
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    GetKitJoint()->getActors(actor0, actor1);
    const PxQuat q = (ActorRotation(actor0) * ActorRotation(actor1).getConjugate()) * ToPxQuat(m_ReferenceRotation);
    const Vector3f vector(q.x, q.y, q.z);
    float angle = 0.0f;
    Vector3f axis(1.0f, 0.0f, 0.0f);
    const float length2 = SqrMagnitude(vector);
    // Below this the rotation has no usable axis and dividing by its length would be unsound. The
    // angle stays 0, and even if the default axis points against the hinge, 360 comes back to 0.
    if (length2 >= 1e-16f)
    {
        const float length = std::sqrt(length2);
        axis = vector / length;
        angle = std::fabs(q.w) < 1e-8f ? 3.1415927f : 2.0f * std::atan2(length, q.w);
    }
    float degrees = RadiansToDegrees(angle);
    if (Dot(axis, WorldHingeAxis()) < 0.0f)
        degrees = 360.0f - degrees;
    if (degrees > 180.0f)
        degrees -= 360.0f;
    return degrees;
}

// Own minus connected, so a positive value means the own actor turns about the axis relative to
// the other, the same sense as GetAngle.
float HingeJoint::GetVelocity() const
{
    if (GetKitJoint() == nullptr)
        return 0.0f;
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    GetKitJoint()->getActors(actor0, actor1);
    const Vector3f relative = ToVector3(ActorAngularVelocity(actor0) - ActorAngularVelocity(actor1));
    return RadiansToDegrees(Dot(relative, WorldHingeAxis()));
}

// The spring joint.

ORVEX_IMPLEMENT_CLASS(SpringJoint, 145, .classNamespace = "Orvex")
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

SpringJoint::SpringJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode) {}

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    TransferCommonHead(transfer, true, false);
    transfer.SetVersion(2);
    transfer.Transfer(m_Spring, "m_Spring");
    transfer.Transfer(m_Damper, "m_Damper");
    transfer.Transfer(m_MinDistance, "m_MinDistance");
    transfer.Transfer(m_MaxDistance, "m_MaxDistance");
    transfer.Transfer(m_Tolerance, "m_Tolerance");
    TransferCommonTail(transfer);
    ValidateAfterRead(transfer);
}

// The member initializers are all 0; the working defaults come from here. ReplaceNonFiniteValues
// repeats the same numbers, so change both together.
void SpringJoint::Reset()
{
    Joint::Reset();
    m_Spring = 10.0f;
    m_Damper = 0.2f;
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.0f;
    m_Tolerance = 0.025f;
}

bool SpringJoint::ReplaceNonFiniteValues()
{
    bool replaced = Joint::ReplaceNonFiniteValues();
    replaced |= ReplaceNonFinite(m_Spring, 10.0f);
    replaced |= ReplaceNonFinite(m_Damper, 0.2f);
    replaced |= ReplaceNonFinite(m_MinDistance, 0.0f);
    replaced |= ReplaceNonFinite(m_MaxDistance, 0.0f);
    replaced |= ReplaceNonFinite(m_Tolerance, 0.025f);
    return replaced;
}

void SpringJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_Spring = ClampJointValue(m_Spring, 0.0f, kJointMaxValue);
    m_Damper = ClampJointValue(m_Damper, 0.0f, kJointMaxValue);
    m_MinDistance = ClampJointValue(m_MinDistance, 0.0f, kMaxSpringJointDistance);
    m_MaxDistance = ClampJointValue(m_MaxDistance, 0.0f, kMaxSpringJointDistance);
    // The lower bound is above 0, so the tolerance never becomes zero, not even from NaN.
    m_Tolerance = ClampJointValue(m_Tolerance, 1e-20f, kJointMaxValue);
}

// Fields of 5 and 2 reach the kit as 2 and 5 but are stored unswapped, so the getters return what
// was set and the two setters may be called in either order.
void SpringJoint::PushDistances()
{
    PxDistanceJoint* distance = static_cast<PxDistanceJoint*>(GetKitJoint());
    distance->setMinDistance(std::min(m_MinDistance, m_MaxDistance));
    distance->setMaxDistance(std::max(m_MinDistance, m_MaxDistance));
}

void SpringJoint::Create()
{
    // Unlike the hinge's Create, this keeps a kit joint that is still alive and only pushes the
    // settings again.
    if (!KeepOrMakeKitJoint([](PxPhysics& physics, PxRigidActor* own, PxRigidActor* connected)
                            { return PxDistanceJointCreate(physics, own, PxTransform(), connected, PxTransform()); }))
        return;
    PxDistanceJoint* distance = static_cast<PxDistanceJoint*>(GetKitJoint());
    distance->setStiffness(m_Spring);
    distance->setDamping(m_Damper);
    distance->setTolerance(m_Tolerance);
    // The smaller value is the minimum, whichever field holds it.
    PushDistances();
    distance->setDistanceJointFlags(
        PxDistanceJointFlags(distance->getDistanceJointFlags() | PxDistanceJointFlag::eMAX_DISTANCE_ENABLED |
                             PxDistanceJointFlag::eMIN_DISTANCE_ENABLED | PxDistanceJointFlag::eSPRING_ENABLED));
    ApplyCommonSettings(false);
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = ClampJointValue(spring, 0.0f, kJointMaxValue);
    if (IsKitJointAlive())
        static_cast<PxDistanceJoint*>(GetKitJoint())->setStiffness(m_Spring);
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = ClampJointValue(damper, 0.0f, kJointMaxValue);
    if (IsKitJointAlive())
        static_cast<PxDistanceJoint*>(GetKitJoint())->setDamping(m_Damper);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = ClampJointValue(distance, 0.0f, kMaxSpringJointDistance);
    if (IsKitJointAlive())
        PushDistances();
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = ClampJointValue(distance, 0.0f, kMaxSpringJointDistance);
    if (IsKitJointAlive())
        PushDistances();
}

void SpringJoint::SetTolerance(float tolerance)
{
    m_Tolerance = ClampJointValue(tolerance, 1e-20f, kJointMaxValue);
    if (IsKitJointAlive())
        static_cast<PxDistanceJoint*>(GetKitJoint())->setTolerance(m_Tolerance);
}

// The fixed joint.

ORVEX_IMPLEMENT_CLASS(FixedJoint, 138, .classNamespace = "Orvex")
IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)

template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    // Without anchors the head ends after m_ConnectedBody, so neither the anchors nor the axis of
    // the base are stored for this class.
    TransferCommonHead(transfer, false, false);
    transfer.SetVersion(1);
    TransferCommonTail(transfer);
    ValidateAfterRead(transfer);
}

void FixedJoint::Reset()
{
    Joint::Reset();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
}

void FixedJoint::Create()
{
    // False means there is no kit joint, for example because no own actor could be prepared, and
    // so nothing to apply settings to.
    if (KeepOrMakeKitJoint([](PxPhysics& physics, PxRigidActor* own, PxRigidActor* connected)
                           { return PxFixedJointCreate(physics, own, PxTransform(), connected, PxTransform()); }))
        ApplyCommonSettings(false);
}
