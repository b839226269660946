/*
 * Maps the settings of two joint components onto the kit's six-axis joint. Each component keeps
 * its settings in degrees in its own fields, clamps them in its setters and pushes them in radians
 * while the kit joint is alive; values set earlier wait for Create, which pushes the lot. The
 * character joint edits the kit's limits one at a time, reading back the current pair or cone,
 * whereas the configurable joint rewrites everything in ApplySettings. Both halves share one
 * pattern for limits: the kit axis is made limited first and locked afterwards if its range is
 * empty.
 */
#include "Runtime/Physics/D6Joints.h"

#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
// Degrees. Twist and swing limits stop short of the half turn, as the kit's swing cone needs
// angles below pi radians.
constexpr float kLimitDegrees = 177.0f;
// Radians, unlike the constant above: ConeAngle returns it straight to the kit.
constexpr float kQuarterTurn = 1.5707964f;

// The cast is unchecked. It holds because both Create methods here make their kit joint with
// PxD6JointCreate, and callers must rule out a null joint first.
PxD6Joint& D6Of(PxJoint* joint)
{
    return *static_cast<PxD6Joint*>(joint);
}

SoftJointLimitSpring ClampedSpring(SoftJointLimitSpring spring)
{
    spring.spring = ClampJointValue(spring.spring, 0.0f, kJointMaxValue);
    spring.damper = ClampJointValue(spring.damper, 0.0f, kJointMaxValue);
    return spring;
}

// Bounciness into [0, 1], contact distance into [0, M]; the limit is the
// caller's.
SoftJointLimit ClampedLimitParts(SoftJointLimit limit)
{
    limit.bounciness = ClampJointValue(limit.bounciness, 0.0f, 1.0f);
    limit.contactDistance = ClampJointValue(limit.contactDistance, 0.0f, kJointMaxValue);
    return limit;
}

// The sign is kept, as twist limits may lie on either side of zero: -200 becomes -177 and 200
// becomes 177.
float ClampedTwist(float limit)
{
    return ClampJointValue(limit, -kLimitDegrees, kLimitDegrees);
}

// A swing limit of 0 stays 0 (locked); others lie in [3, 177].
float ClampedSwing(float limit)
{
    return limit == 0.0f ? 0.0f : ClampJointValue(limit, 3.0f, kLimitDegrees);
}

// The swing cone angle of a swing limit: a quarter turn for 0.
float ConeAngle(float limit)
{
    return limit == 0.0f ? kQuarterTurn : JointDegreesToRadians(limit);
}

JointDrive ClampedDrive(JointDrive drive)
{
    drive.positionSpring = ClampJointValue(drive.positionSpring, 0.0f, kJointMaxValue);
    drive.positionDamper = ClampJointValue(drive.positionDamper, 0.0f, kJointMaxValue);
    drive.maximumForce = ClampJointValue(drive.maximumForce, 0.0f, kJointMaxValue);
    return drive;
}

Vector3f ClampedVector(const Vector3f& v)
{
    return Vector3f(ClampJointValue(v.x, -kJointMaxValue, kJointMaxValue),
                    ClampJointValue(v.y, -kJointMaxValue, kJointMaxValue),
                    ClampJointValue(v.z, -kJointMaxValue, kJointMaxValue));
}

// Each part falls back to its own reset value, so one bad number does not discard the two good
// ones. The |= operator does not short-circuit, so later parts are repaired even after an earlier
// replacement.
bool ReplaceNonFiniteLimit(SoftJointLimit& limit, const SoftJointLimit& reset)
{
    bool replaced = ReplaceNonFinite(limit.limit, reset.limit);
    replaced |= ReplaceNonFinite(limit.bounciness, reset.bounciness);
    replaced |= ReplaceNonFinite(limit.contactDistance, reset.contactDistance);
    return replaced;
}

bool ReplaceNonFiniteSpring(SoftJointLimitSpring& spring)
{
    bool replaced = ReplaceNonFinite(spring.spring, 0.0f);
    replaced |= ReplaceNonFinite(spring.damper, 0.0f);
    return replaced;
}

// A version-1 pair of soft limits that kept their own springs: the two new
// limits and their shared spring (the larger values).
void DistributeOldLimits(const SoftJointLimit_Orvex4& a, const SoftJointLimit_Orvex4& b, SoftJointLimit& newA,
                         SoftJointLimit& newB, SoftJointLimitSpring& spring)
{
    newA = SoftJointLimit{a.limit, a.bounciness, 0.0f};
    newB = SoftJointLimit{b.limit, b.bounciness, 0.0f};
    // Spring and damper are chosen separately and may come from different limits: springs 10 and
    // 25 with dampers 4 and 1 give 25 and 4.
    spring.spring = std::max(a.spring, b.spring);
    spring.damper = std::max(a.damper, b.damper);
}

// The drive target as the kit takes it: a unit rotation (a zero one is the
// identity), whatever length the stored one has.
PxTransform TargetPose(const Vector3f& position, const Quaternionf& rotation)
{
    const PxQuat q = ToPxQuat(rotation);
    const float length2 = q.magnitudeSquared();
    // Normalizing divides by the length, so a rotation shorter than about 1e-6, or one whose
    // squared length overflows or is not a number, is not normalized at all.
    const PxQuat unit = length2 > 1e-12f && std::isfinite(length2) ? q.getNormalized() : PxQuat();
    return PxTransform(ToPxVec3(position), unit);
}

// Stored motions can be any integer, since SetMotion does not check them. The clamp keeps the cast
// within the kit's three values: 7 becomes 2, which is free.
PxD6Motion::Enum KitMotion(int32_t motion)
{
    return PxD6Motion::Enum(std::clamp<int32_t>(motion, 0, 2));
}

// Gives two perpendicular unit axes. They stay in the space they were given in if there is no
// transform or the joint is configured in world space; otherwise the transform's rotation is
// applied to them.
void WorldAxes(const Transform* transform, const Vector3f& primary, const Vector3f& secondary, bool inWorld,
               Vector3f& axis, Vector3f& normal)
{
    // An axis shorter than about 0.003 has no usable direction and is replaced by X. A zero
    // primary with a secondary of (0, 1, 0) thus gives the X and Y axes.
    axis = SqrMagnitude(primary) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : primary;
    normal = secondary;
    // Changes both vectors in place. The primary goes first and keeps its direction, while the
    // secondary is bent to be perpendicular to it.
    OrthoNormalizeVectors(axis, normal);
    if (transform == nullptr || inWorld)
        return;
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}
} // namespace

// The character joint.

ORVEX_IMPLEMENT_CLASS(CharacterJoint, 144, .classNamespace = "Orvex")
IMPLEMENT_OBJECT_SERIALIZE(CharacterJoint)

CharacterJoint::CharacterJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
    m_SwingAxis = Vector3f(0.0f, 1.0f, 0.0f);
    m_EnableProjection = false;
    m_ProjectionDistance = 0.0f;
    m_ProjectionAngle = 0.0f;
}

// The order of the calls is the stored layout and has to match between reading and writing.
// SetVersion comes before the version test, and only a read can take the old branch, so data is
// always written in the current form.
template<class TransferFunction>
void CharacterJoint::Transfer(TransferFunction& transfer)
{
    TransferCommonHead(transfer, true, true);
    transfer.SetVersion(2);
    transfer.Transfer(m_SwingAxis, "m_SwingAxis");
    if (TransferFunction::IsReading() && transfer.IsOldVersion(1))
    {
        SoftJointLimit_Orvex4 low, high, swing1, swing2;
        transfer.Transfer(low, "m_LowTwistLimit");
        transfer.Transfer(high, "m_HighTwistLimit");
        transfer.Transfer(swing1, "m_Swing1Limit");
        transfer.Transfer(swing2, "m_Swing2Limit");
        // The twist pair and the swing pair each shrink from two springs to one, because the kit
        // holds one spring for each pair. Contact distances did not exist in the old form and
        // become 0.
        DistributeOldLimits(low, high, m_LowTwistLimit, m_HighTwistLimit, m_TwistLimitSpring);
        DistributeOldLimits(swing1, swing2, m_Swing1Limit, m_Swing2Limit, m_SwingLimitSpring);
    }
    else
    {
        transfer.Transfer(m_TwistLimitSpring, "m_TwistLimitSpring");
        transfer.Transfer(m_LowTwistLimit, "m_LowTwistLimit");
        transfer.Transfer(m_HighTwistLimit, "m_HighTwistLimit");
        transfer.Transfer(m_SwingLimitSpring, "m_SwingLimitSpring");
        transfer.Transfer(m_Swing1Limit, "m_Swing1Limit");
        transfer.Transfer(m_Swing2Limit, "m_Swing2Limit");
    }
    transfer.Transfer(m_EnableProjection, "m_EnableProjection");
    // The bool before this takes less than a full word, so the stream is realigned before the
    // floats.
    transfer.Align();
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    TransferCommonTail(transfer);
    ValidateAfterRead(transfer);
}

// Sets fields only and pushes nothing to the kit joint here. The same limit and projection values
// serve as fallbacks in ReplaceNonFiniteValues, so a changed default has to be changed in both
// places.
void CharacterJoint::Reset()
{
    Joint::Reset();
    m_TwistLimitSpring = SoftJointLimitSpring();
    m_LowTwistLimit = SoftJointLimit{-20.0f, 0.0f, 0.0f};
    m_HighTwistLimit = SoftJointLimit{70.0f, 0.0f, 0.0f};
    m_SwingLimitSpring = SoftJointLimitSpring();
    m_Swing1Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_Swing2Limit = SoftJointLimit{40.0f, 0.0f, 0.0f};
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
}

// Returns true if anything was replaced, the base class's values included. Every field is visited
// whatever the earlier results were.
bool CharacterJoint::ReplaceNonFiniteValues()
{
    bool replaced = Joint::ReplaceNonFiniteValues();
    replaced |= ReplaceNonFinite(m_SwingAxis, Vector3f(0.0f, 1.0f, 0.0f));
    replaced |= ReplaceNonFiniteSpring(m_TwistLimitSpring);
    replaced |= ReplaceNonFiniteSpring(m_SwingLimitSpring);
    replaced |= ReplaceNonFiniteLimit(m_LowTwistLimit, SoftJointLimit{-20.0f, 0.0f, 0.0f});
    replaced |= ReplaceNonFiniteLimit(m_HighTwistLimit, SoftJointLimit{70.0f, 0.0f, 0.0f});
    replaced |= ReplaceNonFiniteLimit(m_Swing1Limit, SoftJointLimit{40.0f, 0.0f, 0.0f});
    replaced |= ReplaceNonFiniteLimit(m_Swing2Limit, SoftJointLimit{40.0f, 0.0f, 0.0f});
    replaced |= ReplaceNonFinite(m_ProjectionDistance, 0.1f);
    replaced |= ReplaceNonFinite(m_ProjectionAngle, 180.0f);
    return replaced;
}

// Clamps the fields directly instead of calling the setters, so a live kit joint does not see the
// result until something pushes it.
void CharacterJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    m_LowTwistLimit = ClampedLimitParts(m_LowTwistLimit);
    // A crossed pair collapses onto the high limit: with low 50 and high 30 the low one becomes
    // 30. The high limit has not been clamped yet at this point, so it is clamped for the
    // comparison.
    m_LowTwistLimit.limit = std::min(ClampedTwist(m_LowTwistLimit.limit), ClampedTwist(m_HighTwistLimit.limit));
    m_HighTwistLimit = ClampedLimitParts(m_HighTwistLimit);
    m_HighTwistLimit.limit = std::max(ClampedTwist(m_HighTwistLimit.limit), m_LowTwistLimit.limit);
    for (SoftJointLimit* swing : {&m_Swing1Limit, &m_Swing2Limit})
    {
        *swing = ClampedLimitParts(*swing);
        swing->limit = ClampedSwing(swing->limit);
    }
    m_TwistLimitSpring = ClampedSpring(m_TwistLimitSpring);
    m_SwingLimitSpring = ClampedSpring(m_SwingLimitSpring);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointMaxValue);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
}

// The axis and normal are derived from the twist and swing axes, and are always treated as local
// to the transform. Without a transform all three results stay in local space.
void CharacterJoint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Transform* transform = GetOwnTransform();
    WorldAxes(transform, m_Axis, m_SwingAxis, false, axis, normal);
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
}

void CharacterJoint::SetSwingAxis(const Vector3f& axis)
{
    m_SwingAxis = axis;
    // Only the rotations of the joint frames depend on this axis, so the anchors are left alone.
    // When the joint is inactive or has no kit joint, the field simply waits for the next
    // creation.
    if (IsGameObjectActive() && IsKitJointAlive())
        ComputeFrames(kJointFrameRotations);
}

// Makes or keeps the kit joint, then pushes every field through the setters. They clamp again,
// which changes nothing for values already in range, and each of them finds the kit joint alive by
// now.
void CharacterJoint::Create()
{
    if (!KeepOrMakeKitJoint(
            [](PxPhysics& physics, PxRigidActor* own, PxRigidActor* connected)
            {
                PxD6Joint* d6 = PxD6JointCreate(physics, own, PxTransform(), connected, PxTransform());
                if (d6 != nullptr)
                    d6->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, true);
                return d6;
            }))
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    // A character joint holds its anchors together and only rotates, so all three linear axes are
    // locked. The angular axes start as limited, and the limit setters below lock those with an
    // empty range.
    for (PxD6Axis::Enum axis : {PxD6Axis::eX, PxD6Axis::eY, PxD6Axis::eZ})
        d6.setMotion(axis, PxD6Motion::eLOCKED);
    for (PxD6Axis::Enum axis : {PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2})
        d6.setMotion(axis, PxD6Motion::eLIMITED);
    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
    d6.setConstraintFlag(PxConstraintFlag::ePROJECTION, m_EnableProjection);
    // The order decides the shared values: the twist pair ends with the high
    // limit's restitution, the cone with swing 2's.
    SetLowTwistLimit(m_LowTwistLimit);
    SetHighTwistLimit(m_HighTwistLimit);
    SetSwing1Limit(m_Swing1Limit);
    SetSwing2Limit(m_Swing2Limit);
    // The spring setters come after the limits because the twist one reads the restitution that
    // the high limit has just left in the kit's pair.
    SetTwistLimitSpring(m_TwistLimitSpring);
    SetSwingLimitSpring(m_SwingLimitSpring);
    ApplyCommonSettings(false);
}

// The kit keeps both twist limits in one pair with a single restitution and contact distance. The
// pair is read back, one side is replaced and the whole is written again, so the other side and
// the spring survive, while the shared values become those of the limit pushed last.
void CharacterJoint::PushTwistLimit(const SoftJointLimit& limit, bool upper)
{
    if (!IsKitJointAlive())
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    PxJointAngularLimitPair pair = d6.getTwistLimit();
    pair.restitution = limit.bounciness;
    (upper ? pair.upper : pair.lower) = JointDegreesToRadians(limit.limit);
    pair.contactDistance = LimitContactDistance(limit.bounciness, JointDegreesToRadians(limit.contactDistance));
    // Undoes an earlier lock. With low and high both at 30 the axis is locked; raising the high
    // limit to 40 must make it limited again.
    d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLIMITED);
    d6.setTwistLimit(pair);
    // An exact comparison is enough here: the setters stop one limit at the other's stored value,
    // so both sides come from the same number of degrees.
    if (pair.lower == pair.upper)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);
    WakeActors();
}

void CharacterJoint::SetLowTwistLimit(const SoftJointLimit& limit)
{
    m_LowTwistLimit = ClampedLimitParts(limit);
    // The low limit gives way and the high one never moves: with high at 70, a request for 90 is
    // stored as 70, and the twist axis is then locked.
    m_LowTwistLimit.limit = std::min(ClampedTwist(limit.limit), ClampedTwist(m_HighTwistLimit.limit));
    PushTwistLimit(m_LowTwistLimit, false);
}

void CharacterJoint::SetHighTwistLimit(const SoftJointLimit& limit)
{
    m_HighTwistLimit = ClampedLimitParts(limit);
    // The mirror of the low limit: with low at -20, a request for -50 is stored as -20. To move
    // the whole range upwards, set the high limit first; to move it downwards, the low one.
    m_HighTwistLimit.limit = std::max(ClampedTwist(limit.limit), ClampedTwist(m_LowTwistLimit.limit));
    PushTwistLimit(m_HighTwistLimit, true);
}

// Both swings share one cone, so its restitution and contact distance are those of the swing
// pushed last. The angle about the kit's Y axis belongs to swing 1, the one about Z to swing 2.
void CharacterJoint::PushSwingLimit(const SoftJointLimit& limit, bool second)
{
    if (!IsKitJointAlive())
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    PxJointLimitCone cone = d6.getSwingLimit();
    cone.restitution = limit.bounciness;
    (second ? cone.zAngle : cone.yAngle) = ConeAngle(limit.limit);
    cone.contactDistance = LimitContactDistance(limit.bounciness, JointDegreesToRadians(limit.contactDistance));
    const PxD6Axis::Enum axis = second ? PxD6Axis::eSWING2 : PxD6Axis::eSWING1;
    d6.setMotion(axis, PxD6Motion::eLIMITED);
    d6.setSwingLimit(cone);
    // The kit's cone takes only angles above zero, so ConeAngle put a quarter turn into it for
    // this swing. The lock is what enforces the zero limit, and the angle no longer matters.
    if (limit.limit == 0.0f)
        d6.setMotion(axis, PxD6Motion::eLOCKED);
    WakeActors();
}

void CharacterJoint::SetSwing1Limit(const SoftJointLimit& limit)
{
    m_Swing1Limit = ClampedLimitParts(limit);
    // Nonzero requests below 3 are raised: 1 is stored as 3, while 0 is stored as 0 and locks the
    // axis. The two swings do not restrict each other.
    m_Swing1Limit.limit = ClampedSwing(limit.limit);
    PushSwingLimit(m_Swing1Limit, false);
}

void CharacterJoint::SetSwing2Limit(const SoftJointLimit& limit)
{
    m_Swing2Limit = ClampedLimitParts(limit);
    m_Swing2Limit.limit = ClampedSwing(limit.limit);
    PushSwingLimit(m_Swing2Limit, true);
}

// Changes only the pair's spring part and keeps its limits. The axis motion is not touched, so an
// axis locked by equal limits stays locked.
void CharacterJoint::SetTwistLimitSpring(const SoftJointLimitSpring& spring)
{
    m_TwistLimitSpring = ClampedSpring(spring);
    if (!IsKitJointAlive())
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    PxJointAngularLimitPair pair = d6.getTwistLimit();
    pair.stiffness = m_TwistLimitSpring.spring;
    pair.damping = m_TwistLimitSpring.damper;
    // Takes the low limit's distance, whichever limit was pushed last. After Create the pair
    // therefore has the high limit's restitution but the low limit's contact distance.
    pair.contactDistance =
        LimitContactDistance(pair.restitution, JointDegreesToRadians(m_LowTwistLimit.contactDistance));
    d6.setTwistLimit(pair);
    WakeActors();
}

void CharacterJoint::SetSwingLimitSpring(const SoftJointLimitSpring& spring)
{
    m_SwingLimitSpring = ClampedSpring(spring);
    if (!IsKitJointAlive())
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    // Reading the cone back keeps both angles, the restitution and the contact distance; only
    // stiffness and damping are replaced.
    PxJointLimitCone cone = d6.getSwingLimit();
    cone.stiffness = m_SwingLimitSpring.spring;
    cone.damping = m_SwingLimitSpring.damper;
    d6.setSwingLimit(cone);
    WakeActors();
}

// The field is stored in any case, and Create applies it to a kit joint made later.
void CharacterJoint::SetEnableProjection(bool enable)
{
    m_EnableProjection = enable;
    if (IsKitJointAlive())
        GetKitJoint()->setConstraintFlag(PxConstraintFlag::ePROJECTION, enable);
}

void CharacterJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointValue(distance, 0.0f, kLargestFloat);
    if (IsKitJointAlive())
        GetKitJoint()->setProjectionLinearTolerance(m_ProjectionDistance);
}

void CharacterJoint::SetProjectionAngle(float angle)
{
    // Kept in degrees here and handed to the kit in radians: 180 is passed on as about 3.1416.
    m_ProjectionAngle = ClampJointValue(angle, 0.0f, 180.0f);
    if (IsKitJointAlive())
        GetKitJoint()->setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
}

// The configurable joint.

ORVEX_IMPLEMENT_CLASS(ConfigurableJoint, 153, .classNamespace = "Orvex")
IMPLEMENT_OBJECT_SERIALIZE(ConfigurableJoint)

ConfigurableJoint::ConfigurableJoint(MemoryLabel label, ObjectCreationMode mode) : Joint(label, mode)
{
    // A new joint restrains nothing, as all six motions start free. Limits, springs and drives are
    // not assigned here and keep their types' own initial values.
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
    std::fill(std::begin(m_Motions), std::end(m_Motions), int32_t(kJointMotionFree));
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    m_TargetRotation = Quaternionf::Identity();
    m_RotationDriveMode = 0;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
}

// Works like the character joint's transfer: the call order is the stored layout, and the old
// branch is reached only when reading version 1. The springs stand before the limits they belong
// to in the current form.
template<class TransferFunction>
void ConfigurableJoint::Transfer(TransferFunction& transfer)
{
    TransferCommonHead(transfer, true, true);
    transfer.SetVersion(2);
    transfer.Transfer(m_SecondaryAxis, "m_SecondaryAxis");
    // The names must stand in the order of the motion indices, as must the kit axes in
    // ApplySettings; otherwise a stored motion would land on another axis.
    static const char* const kMotionNames[kMotionAxisCount] = {
        "m_XMotion", "m_YMotion", "m_ZMotion", "m_AngularXMotion", "m_AngularYMotion", "m_AngularZMotion"};
    for (int i = 0; i < kMotionAxisCount; ++i)
        transfer.Transfer(m_Motions[i], kMotionNames[i]);
    if (TransferFunction::IsReading() && transfer.IsOldVersion(1))
    {
        SoftJointLimit_Orvex4 linear, low, high, y, z;
        transfer.Transfer(linear, "m_LinearLimit");
        transfer.Transfer(low, "m_LowAngularXLimit");
        transfer.Transfer(high, "m_HighAngularXLimit");
        transfer.Transfer(y, "m_AngularYLimit");
        transfer.Transfer(z, "m_AngularZLimit");
        // The linear limit has no partner, so its old spring moves unchanged into the linear slot
        // and no larger value has to be chosen.
        m_LinearLimit = SoftJointLimit{linear.limit, linear.bounciness, 0.0f};
        m_LimitSprings[kLinearLimitSpring] = SoftJointLimitSpring{linear.spring, linear.damper};
        DistributeOldLimits(low, high, m_LowAngularXLimit, m_HighAngularXLimit, m_LimitSprings[kAngularXLimitSpring]);
        DistributeOldLimits(y, z, m_AngularYLimit, m_AngularZLimit, m_LimitSprings[kAngularYZLimitSpring]);
    }
    else
    {
        transfer.Transfer(m_LimitSprings[kLinearLimitSpring], "m_LinearLimitSpring");
        transfer.Transfer(m_LinearLimit, "m_LinearLimit");
        transfer.Transfer(m_LimitSprings[kAngularXLimitSpring], "m_AngularXLimitSpring");
        transfer.Transfer(m_LowAngularXLimit, "m_LowAngularXLimit");
        transfer.Transfer(m_HighAngularXLimit, "m_HighAngularXLimit");
        transfer.Transfer(m_LimitSprings[kAngularYZLimitSpring], "m_AngularYZLimitSpring");
        transfer.Transfer(m_AngularYLimit, "m_AngularYLimit");
        transfer.Transfer(m_AngularZLimit, "m_AngularZLimit");
    }
    transfer.Transfer(m_TargetPosition, "m_TargetPosition");
    transfer.Transfer(m_TargetVelocity, "m_TargetVelocity");
    transfer.Transfer(m_Drives[kXDrive], "m_XDrive");
    transfer.Transfer(m_Drives[kYDrive], "m_YDrive");
    transfer.Transfer(m_Drives[kZDrive], "m_ZDrive");
    transfer.Transfer(m_TargetRotation, "m_TargetRotation");
    transfer.Transfer(m_TargetAngularVelocity, "m_TargetAngularVelocity");
    transfer.Transfer(m_RotationDriveMode, "m_RotationDriveMode");
    transfer.Transfer(m_Drives[kAngularXDrive], "m_AngularXDrive");
    transfer.Transfer(m_Drives[kAngularYZDrive], "m_AngularYZDrive");
    transfer.Transfer(m_Drives[kSlerpDrive], "m_SlerpDrive");
    transfer.Transfer(m_ProjectionMode, "m_ProjectionMode");
    transfer.Transfer(m_ProjectionDistance, "m_ProjectionDistance");
    transfer.Transfer(m_ProjectionAngle, "m_ProjectionAngle");
    transfer.Transfer(m_ConfiguredInWorldSpace, "m_ConfiguredInWorldSpace");
    transfer.Transfer(m_SwapBodies, "m_SwapBodies");
    transfer.Align();
    TransferCommonTail(transfer);
    ValidateAfterRead(transfer);
}

// Writes the fields without pushing them. Projection values, limits and axes set here are also the
// fallbacks of ReplaceNonFiniteValues and should stay equal to them.
void ConfigurableJoint::Reset()
{
    Joint::Reset();
    m_SecondaryAxis = Vector3f(0.0f, 1.0f, 0.0f);
    std::fill(std::begin(m_Motions), std::end(m_Motions), int32_t(kJointMotionFree));
    std::fill(std::begin(m_LimitSprings), std::end(m_LimitSprings), SoftJointLimitSpring());
    m_LinearLimit = m_LowAngularXLimit = m_HighAngularXLimit = m_AngularYLimit = m_AngularZLimit = SoftJointLimit();
    m_TargetPosition = m_TargetVelocity = m_TargetAngularVelocity = Vector3f(0.0f, 0.0f, 0.0f);
    std::fill(std::begin(m_Drives), std::end(m_Drives), JointDrive());
    m_TargetRotation = Quaternionf::Identity();
    m_RotationDriveMode = 0;
    m_ProjectionMode = 0;
    m_ProjectionDistance = 0.1f;
    m_ProjectionAngle = 180.0f;
    m_ConfiguredInWorldSpace = false;
    m_SwapBodies = false;
}

// The target rotation is not covered here; SetTargetRotation, which CheckConsistency calls,
// replaces a non-finite one. The clamping of the enumerations at the end does not count as a
// replacement in the result.
bool ConfigurableJoint::ReplaceNonFiniteValues()
{
    bool replaced = Joint::ReplaceNonFiniteValues();
    replaced |= ReplaceNonFinite(m_SecondaryAxis, Vector3f(0.0f, 1.0f, 0.0f));
    for (SoftJointLimitSpring& spring : m_LimitSprings)
        replaced |= ReplaceNonFiniteSpring(spring);
    for (SoftJointLimit* limit :
         {&m_LinearLimit, &m_LowAngularXLimit, &m_HighAngularXLimit, &m_AngularYLimit, &m_AngularZLimit})
        replaced |= ReplaceNonFiniteLimit(*limit, SoftJointLimit());
    for (Vector3f* target : {&m_TargetPosition, &m_TargetVelocity, &m_TargetAngularVelocity})
        replaced |= ReplaceNonFinite(*target, Vector3f(0.0f, 0.0f, 0.0f));
    for (JointDrive& drive : m_Drives)
    {
        replaced |= ReplaceNonFinite(drive.positionSpring, 0.0f);
        replaced |= ReplaceNonFinite(drive.positionDamper, 0.0f);
        // Falls back to the largest float and not to 0, because a maximum force of 0 would leave
        // the drive without any effect.
        replaced |= ReplaceNonFinite(drive.maximumForce, kLargestFloat);
    }
    replaced |= ReplaceNonFinite(m_ProjectionDistance, 0.1f);
    replaced |= ReplaceNonFinite(m_ProjectionAngle, 180.0f);
    // The enumerations of loaded data stay within their ranges.
    for (int32_t& motion : m_Motions)
        motion = std::clamp<int32_t>(motion, 0, 2);
    // The rotation drive mode needs no clamp, as ApplySettings only tells 0 from everything else.
    m_ProjectionMode = std::clamp<int32_t>(m_ProjectionMode, 0, 2);
    return replaced;
}

// Passes the limits through their own setters, so the rules for zero and for crossed limits live
// in one place. With a live kit joint each of these calls also runs ApplySettings.
void ConfigurableJoint::CheckConsistency()
{
    Joint::CheckConsistency();
    SetLinearLimit(m_LinearLimit);
    // Low goes before high, so a crossed pair ends at the high value: low 50 and high 30 become 30
    // and 30.
    SetLowAngularXLimit(m_LowAngularXLimit);
    SetHighAngularXLimit(m_HighAngularXLimit);
    SetAngularYLimit(m_AngularYLimit);
    SetAngularZLimit(m_AngularZLimit);
    for (SoftJointLimitSpring& spring : m_LimitSprings)
        spring = ClampedSpring(spring);
    for (JointDrive& drive : m_Drives)
        drive = ClampedDrive(drive);
    m_ProjectionDistance = ClampJointValue(m_ProjectionDistance, 0.0f, kJointMaxValue);
    m_ProjectionAngle = ClampJointValue(m_ProjectionAngle, 0.0f, 180.0f);
    m_TargetPosition = ClampedVector(m_TargetPosition);
    m_TargetVelocity = ClampedVector(m_TargetVelocity);
    m_TargetAngularVelocity = ClampedVector(m_TargetAngularVelocity);
    SetTargetRotation(m_TargetRotation);
}

void ConfigurableJoint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    Transform* transform = GetOwnTransform();
    // The world-space option affects the two axes only. The anchor below is still a local point
    // and goes through the transform in either case.
    WorldAxes(transform, m_Axis, m_SecondaryAxis, m_ConfiguredInWorldSpace, axis, normal);
    anchor = transform != nullptr ? transform->TransformPoint(m_Anchor) : m_Anchor;
}

// The lambda is called only if a new kit joint is needed. Settings are pushed to a kept joint as
// well, which lets the setters at the end of the class call this method again to refresh it.
void ConfigurableJoint::Create()
{
    if (!KeepOrMakeKitJoint([](PxPhysics& physics, PxRigidActor* own, PxRigidActor* connected)
                            { return PxD6JointCreate(physics, own, PxTransform(), connected, PxTransform()); }))
        return;
    ApplySettings();
    ApplyCommonSettings(m_SwapBodies);
}

// Rewrites the whole kit joint from the fields and reads nothing back, so the outcome does not
// depend on which setter ran before. A new field that affects the joint has to be pushed here.
void ConfigurableJoint::ApplySettings()
{
    if (!IsKitJointAlive())
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    const PxD6Axis::Enum axes[kMotionAxisCount] = {PxD6Axis::eX,     PxD6Axis::eY,      PxD6Axis::eZ,
                                                   PxD6Axis::eTWIST, PxD6Axis::eSWING1, PxD6Axis::eSWING2};
    // Must come before the locks below. It puts back the stored motion on every axis, which also
    // releases an axis that an earlier call had locked because of a zero limit.
    for (int i = 0; i < kMotionAxisCount; ++i)
        d6.setMotion(axes[i], KitMotion(m_Motions[i]));

    // A linear limit of 0 locks the limited linear axes.
    if (m_LinearLimit.limit == 0.0f)
    {
        // Free axes stay free and locked ones are locked already, so only limited axes change. The
        // linear limit itself is not sent, since no axis is left that would use it.
        for (int i = kX; i <= kZ; ++i)
            if (m_Motions[i] == kJointMotionLimited)
                d6.setMotion(axes[i], PxD6Motion::eLOCKED);
    }
    else
    {
        PxJointLinearLimit linear(m_LinearLimit.limit);
        linear.restitution = m_LinearLimit.bounciness;
        linear.bounceThreshold = 0.0f;
        linear.stiffness = m_LimitSprings[kLinearLimitSpring].spring;
        linear.damping = m_LimitSprings[kLinearLimitSpring].damper;
        linear.contactDistance = LimitContactDistance(m_LinearLimit.bounciness, m_LinearLimit.contactDistance);
        d6.setLinearLimit(linear);
    }

    // One cone serves both swing axes. Angular Y supplies the restitution and contact distance for
    // both, so the Z limit contributes only its angle.
    PxJointLimitCone cone(ConeAngle(m_AngularYLimit.limit), ConeAngle(m_AngularZLimit.limit));
    cone.restitution = m_AngularYLimit.bounciness;
    cone.bounceThreshold = 0.5f;
    cone.stiffness = m_LimitSprings[kAngularYZLimitSpring].spring;
    cone.damping = m_LimitSprings[kAngularYZLimitSpring].damper;
    cone.contactDistance =
        LimitContactDistance(m_AngularYLimit.bounciness, JointDegreesToRadians(m_AngularYLimit.contactDistance));
    d6.setSwingLimit(cone);
    // The zero limit matters only for a limited axis; a free one stays free even though its stored
    // limit is 0.
    if (m_AngularYLimit.limit == 0.0f && m_Motions[kAngularY] == kJointMotionLimited)
        d6.setMotion(PxD6Axis::eSWING1, PxD6Motion::eLOCKED);
    if (m_AngularZLimit.limit == 0.0f && m_Motions[kAngularZ] == kJointMotionLimited)
        d6.setMotion(PxD6Axis::eSWING2, PxD6Motion::eLOCKED);

    // The pair takes its restitution and contact distance from the low limit; the high one
    // contributes only its angle.
    PxJointAngularLimitPair twist(JointDegreesToRadians(m_LowAngularXLimit.limit),
                                  JointDegreesToRadians(m_HighAngularXLimit.limit));
    twist.restitution = m_LowAngularXLimit.bounciness;
    twist.bounceThreshold = 0.5f;
    twist.stiffness = m_LimitSprings[kAngularXLimitSpring].spring;
    twist.damping = m_LimitSprings[kAngularXLimitSpring].damper;
    // The contact distance may not exceed the width of the range. With limits -20 and 70 the width
    // is 90 degrees, about 1.571 radians, so a distance of 120 degrees, about 2.094, is cut to
    // 1.571.
    twist.contactDistance = LimitContactDistance(
        m_LowAngularXLimit.bounciness,
        ClampJointValue(JointDegreesToRadians(m_LowAngularXLimit.contactDistance), 0.0f, twist.upper - twist.lower));
    d6.setTwistLimit(twist);
    // Equal limits leave no range to turn in, so a limited twist axis is locked at its reference
    // angle by the kit.
    if (m_LowAngularXLimit.limit == m_HighAngularXLimit.limit && m_Motions[kAngularX] == kJointMotionLimited)
        d6.setMotion(PxD6Axis::eTWIST, PxD6Motion::eLOCKED);

    // The final 0 selects a force drive instead of an acceleration drive, so the same spring moves
    // a heavier body more slowly.
    auto kitDrive = [](const JointDrive& drive)
    { return PxD6JointDrive(drive.positionSpring, drive.positionDamper, drive.maximumForce, 0); };
    d6.setDrive(PxD6Drive::eX, kitDrive(m_Drives[kXDrive]));
    d6.setDrive(PxD6Drive::eY, kitDrive(m_Drives[kYDrive]));
    d6.setDrive(PxD6Drive::eZ, kitDrive(m_Drives[kZDrive]));
    // Rotation is driven either by one drive along the shortest arc or by separate twist and swing
    // drives; any nonzero mode selects the former.
    if (m_RotationDriveMode != 0)
        d6.setDrive(PxD6Drive::eSLERP, kitDrive(m_Drives[kSlerpDrive]));
    else
    {
        d6.setDrive(PxD6Drive::eTWIST, kitDrive(m_Drives[kAngularXDrive]));
        d6.setDrive(PxD6Drive::eSWING, kitDrive(m_Drives[kAngularYZDrive]));
    }
    d6.setDrivePosition(TargetPose(m_TargetPosition, m_TargetRotation));
    d6.setDriveVelocity(ToPxVec3(m_TargetVelocity), ToPxVec3(m_TargetAngularVelocity));

    d6.setProjectionLinearTolerance(m_ProjectionDistance);
    d6.setProjectionAngularTolerance(JointDegreesToRadians(m_ProjectionAngle));
    // Only mode 1 switches projection on. The tolerances are sent regardless, so they are in place
    // when the flag is set later.
    d6.setConstraintFlag(PxConstraintFlag::ePROJECTION, m_ProjectionMode == 1);
    // A sleeping body would not react to the new settings until something else woke it.
    WakeActors();
}

// Lets the setters work before the kit joint exists: the value stays in its field and Create
// pushes it later.
void ConfigurableJoint::ApplyIfAlive()
{
    if (IsKitJointAlive())
        ApplySettings();
}

void ConfigurableJoint::SetSecondaryAxis(const Vector3f& axis)
{
    m_SecondaryAxis = axis;
    if (IsGameObjectActive() && IsKitJointAlive())
        ComputeFrames(kJointFrameRotations);
}

// The index is used unchecked and must name one of the six axes. The motion is stored as given and
// clamped only on its way to the kit.
void ConfigurableJoint::SetMotion(MotionAxis axis, int32_t motion)
{
    m_Motions[axis] = motion;
    ApplyIfAlive();
}

void ConfigurableJoint::SetLimitSpring(LimitSpringIndex index, const SoftJointLimitSpring& spring)
{
    m_LimitSprings[index] = ClampedSpring(spring);
    ApplyIfAlive();
}

void ConfigurableJoint::SetLinearLimit(const SoftJointLimit& limit)
{
    m_LinearLimit = ClampedLimitParts(limit);
    // Zero is kept exactly, because ApplySettings reads it as a lock on the limited linear axes.
    // Anything else is at least 0.001: a request for 0.0002 is stored as 0.001.
    m_LinearLimit.limit = limit.limit == 0.0f ? 0.0f : ClampJointValue(limit.limit, 0.001f, kJointMaxValue);
    ApplyIfAlive();
}

void ConfigurableJoint::SetLowAngularXLimit(const SoftJointLimit& limit)
{
    m_LowAngularXLimit = ClampedLimitParts(limit);
    // Stops at the high limit without moving it: with high at 40, a request for 60 is stored as
    // 40, and a limited twist axis is then locked.
    m_LowAngularXLimit.limit = std::min(ClampedTwist(limit.limit), ClampedTwist(m_HighAngularXLimit.limit));
    ApplyIfAlive();
}

void ConfigurableJoint::SetHighAngularXLimit(const SoftJointLimit& limit)
{
    m_HighAngularXLimit = ClampedLimitParts(limit);
    // Stops at the low limit in the same way, so low never exceeds high once both setters have
    // run.
    m_HighAngularXLimit.limit = std::max(ClampedTwist(limit.limit), ClampedTwist(m_LowAngularXLimit.limit));
    ApplyIfAlive();
}

void ConfigurableJoint::SetAngularYLimit(const SoftJointLimit& limit)
{
    m_AngularYLimit = ClampedLimitParts(limit);
    // Zero stays zero and other values end up between 3 and 177 degrees, the same rule as for the
    // character joint's swings.
    m_AngularYLimit.limit = ClampedSwing(limit.limit);
    ApplyIfAlive();
}

void ConfigurableJoint::SetAngularZLimit(const SoftJointLimit& limit)
{
    m_AngularZLimit = ClampedLimitParts(limit);
    m_AngularZLimit.limit = ClampedSwing(limit.limit);
    ApplyIfAlive();
}

void ConfigurableJoint::SetDrive(DriveIndex index, const JointDrive& drive)
{
    m_Drives[index] = ClampedDrive(drive);
    ApplyIfAlive();
}

// A shorter way than ApplySettings for the target setters: it sends the target pose and velocities
// and leaves motions, limits and drives alone. Both halves of each pair are sent, as the kit takes
// position with rotation and linear with angular velocity.
void ConfigurableJoint::PushDriveTargets()
{
    if (!IsKitJointAlive())
        return;
    PxD6Joint& d6 = D6Of(GetKitJoint());
    d6.setDrivePosition(TargetPose(m_TargetPosition, m_TargetRotation));
    d6.setDriveVelocity(ToPxVec3(m_TargetVelocity), ToPxVec3(m_TargetAngularVelocity));
    WakeActors();
}

void ConfigurableJoint::SetTargetPosition(const Vector3f& position)
{
    m_TargetPosition = ClampedVector(position);
    PushDriveTargets();
}

void ConfigurableJoint::SetTargetRotation(const Quaternionf& rotation)
{
    const bool finite = std::isfinite(rotation.x) && std::isfinite(rotation.y) && std::isfinite(rotation.z) &&
                        std::isfinite(rotation.w);
    // One bad component discards the whole rotation. A finite one is stored with the length it
    // came with, and TargetPose normalizes it only for the kit.
    m_TargetRotation = finite ? rotation : Quaternionf::Identity();
    PushDriveTargets();
}

void ConfigurableJoint::SetTargetVelocity(const Vector3f& velocity)
{
    m_TargetVelocity = ClampedVector(velocity);
    PushDriveTargets();
}

void ConfigurableJoint::SetTargetAngularVelocity(const Vector3f& velocity)
{
    m_TargetAngularVelocity = ClampedVector(velocity);
    PushDriveTargets();
}

void ConfigurableJoint::SetRotationDriveMode(int32_t mode)
{
    // Not clamped, since every nonzero value selects the same drive.
    m_RotationDriveMode = mode;
    ApplyIfAlive();
}

void ConfigurableJoint::SetProjectionMode(int32_t mode)
{
    m_ProjectionMode = mode;
    ApplyIfAlive();
}

void ConfigurableJoint::SetProjectionDistance(float distance)
{
    m_ProjectionDistance = ClampJointValue(distance, 0.0f, kJointMaxValue);
    ApplyIfAlive();
}

void ConfigurableJoint::SetProjectionAngle(float angle)
{
    m_ProjectionAngle = ClampJointValue(angle, 0.0f, 180.0f);
    ApplyIfAlive();
}

void ConfigurableJoint::SetConfiguredInWorldSpace(bool worldSpace)
{
    // The flag changes how the axes are read, which ApplySettings does not deal with, so the
    // setter goes through the whole of Create.
    m_ConfiguredInWorldSpace = worldSpace;
    // An inactive joint's body has no actor in the scene to join.
    if (IsGameObjectActive())
        Create();
}

void ConfigurableJoint::SetSwapBodies(bool swap)
{
    // Create passes this flag to ApplyCommonSettings; ApplyIfAlive would not carry it to the kit
    // joint. While the game object is inactive the flag is only stored.
    m_SwapBodies = swap;
    if (IsGameObjectActive())
        Create();
}
