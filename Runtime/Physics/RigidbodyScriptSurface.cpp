// What scripts do with a rigid body beyond its stored fields: forces and
// torques with their mode conversion, explosions, teleports and moves,
// point velocities, the closest point on its shapes' boxes, drag, gravity,
// density and the inertia rotation.
//
// Threading: main thread, outside the scene's step.

#include <cmath>
#include <limits>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Kits/PhysX/include/PxRigidBodyExt.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace orvexpx;

namespace
{
bool IsExactZero(const Vector3f& v)
{
    // A not-a-number component counts as non-zero.
    return std::fabs(v.x) == 0.0f && std::fabs(v.y) == 0.0f && std::fabs(v.z) == 0.0f;
}

PxForceMode::Enum KitMode(int32_t mode)
{
    return PxForceMode::Enum(mode);
}

// The kit takes exact unit rotations: an accepted one is normalised.
PxQuat KitRotation(const Quaternionf& q)
{
    return ToPxQuat(Normalize(q));
}
} // namespace

// Folds the mass into the vector so that just the kit's force and impulse modes remain, which
// AddForceAtPosition can pass on to a torque as well. With mass 2, a velocity change of 3 becomes
// an impulse of 6. Modes other than 1, 2 and 5 count as a plain force.
KitForce ConvertForceMode(const Vector3f& force, int32_t mode, float mass)
{
    switch (mode)
    {
    case 1:
        return {force, PxForceMode::eIMPULSE};
    case 2:
        return {force * mass, PxForceMode::eIMPULSE};
    case 5:
        return {force * mass, PxForceMode::eFORCE};
    default:
        return {force, PxForceMode::eFORCE};
    }
}

// Unlike a force, a torque keeps its mass-free modes: the change of spin depends on the inertia
// tensor, which one mass factor can't stand for.
int32_t ConvertTorqueMode(int32_t mode)
{
    switch (mode)
    {
    case 1:
        return PxForceMode::eIMPULSE;
    case 2:
        return PxForceMode::eVELOCITY_CHANGE;
    case 5:
        return PxForceMode::eACCELERATION;
    default:
        return PxForceMode::eFORCE;
    }
}

// Accepts lengths within 0.01 of 1: 0.995 passes and 1.02 doesn't. Components that aren't finite
// are refused first.
bool IsUnitRotation(const Quaternionf& q)
{
    if (!std::isfinite(q.x) || !std::isfinite(q.y) || !std::isfinite(q.z) || !std::isfinite(q.w))
        return false;
    return std::fabs(std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w) - 1.0f) < 0.01f;
}

// Common gate of the force and torque calls; null means there is nothing to push. The kit takes
// forces only for non-kinematic actors in a scene. A zero vector is stopped here because the
// callers pass true for the wake argument and would rouse a sleeping body for nothing.
PxRigidDynamic* Rigidbody::PushableActor(const Vector3f& vector) const
{
    if (m_Actor == nullptr || !m_InScene || IsExactZero(vector) ||
        (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0)
        return nullptr;
    return m_Actor;
}

void Rigidbody::AddForce(const Vector3f& force, int32_t mode)
{
    PxRigidDynamic* actor = PushableActor(force);
    if (actor == nullptr)
        return;
    const KitForce kit = ConvertForceMode(force, mode, m_Mass);
    actor->addForce(ToPxVec3(kit.vector), KitMode(kit.kitMode), true);
}

void Rigidbody::AddRelativeForce(const Vector3f& force, int32_t mode)
{
    PxRigidDynamic* actor = PushableActor(force);
    if (actor == nullptr)
        return;
    // At the centre of mass: no torque arises.
    const KitForce kit = ConvertForceMode(force, mode, m_Mass);
    // The vector is given in the body's axes and addForce expects world axes, hence the turn by
    // the actor's rotation.
    actor->addForce(actor->getGlobalPose().q.rotate(ToPxVec3(kit.vector)), KitMode(kit.kitMode), true);
}

void Rigidbody::AddTorque(const Vector3f& torque, int32_t mode)
{
    if (PxRigidDynamic* actor = PushableActor(torque))
        actor->addTorque(ToPxVec3(torque), KitMode(ConvertTorqueMode(mode)), true);
}

void Rigidbody::AddRelativeTorque(const Vector3f& torque, int32_t mode)
{
    if (PxRigidDynamic* actor = PushableActor(torque))
        actor->addTorque(actor->getGlobalPose().q.rotate(ToPxVec3(torque)), KitMode(ConvertTorqueMode(mode)), true);
}

// Splits a push at a point into a force at the centre of mass and the torque arm x f. For an arm
// of (1, 0, 0) and f of (0, 10, 0) the torque is (0, 0, 10).
void Rigidbody::AddForceAtPosition(const Vector3f& force, const Vector3f& position, int32_t mode)
{
    PxRigidDynamic* actor = PushableActor(force);
    if (actor == nullptr)
        return;
    const KitForce kit = ConvertForceMode(force, mode, m_Mass);
    const PxVec3 f = ToPxVec3(kit.vector);
    const PxVec3 arm = ToPxVec3(position) - ToPxVec3(GetWorldCenterOfMass());
    actor->addForce(f, KitMode(kit.kitMode), true);
    // The mass is already inside f, so the same force or impulse mode suits the torque, and
    // ConvertTorqueMode has no part here.
    actor->addTorque(arm.cross(f), KitMode(kit.kitMode), true);
}

// Pushes the body along the line from the lowered centre to the nearest point of its bounds, at
// that point, so an off-centre hit also spins it. The falloff is measured from the true centre;
// upwardsModifier changes just the direction and the point of attack.
void Rigidbody::AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier,
                                  int32_t mode)
{
    if (m_Actor == nullptr || !m_InScene)
        return;
    const Vector3f lowered = position - Vector3f(0.0f, upwardsModifier, 0.0f);
    float squaredDistance = 0.0f;
    Vector3f closest = ClosestPointOnBounds(position, &squaredDistance);
    if (upwardsModifier != 0.0f)
        closest = ClosestPointOnBounds(lowered);
    float scale = 1.0f;
    if (radius > 0.00001f)
    {
        const float fraction = std::sqrt(squaredDistance) / radius;
        // Linear falloff: at distance 2 with radius 4 the scale is 0.5. At or beyond the radius it
        // is 0, and PushableActor then drops the zero vector, so the body isn't woken. A radius
        // near zero or below skips the falloff and gives the full force.
        scale = 1.0f - (fraction < 0.0f ? 0.0f : (fraction > 1.0f ? 1.0f : fraction));
    }
    Vector3f direction = closest - lowered;
    float length = Magnitude(direction);
    if (!(length > 0.00001f))
    {
        // The centre lies inside the bounds: away from it through the centre of mass.
        direction = GetWorldCenterOfMass() - lowered;
        length = Magnitude(direction);
        if (!(length > 0.00001f))
        {
            // The centre of mass coincides with the lowered centre too, so no direction can be
            // derived and straight up is used.
            direction = Vector3f(0.0f, 1.0f, 0.0f);
            length = 1.0f;
        }
    }
    AddForceAtPosition(direction * (scale * force / length), closest, mode);
}

// Takes the nearest point over the shapes' world boxes, not their true surfaces. Without an actor
// or shapes the centre of mass stands in, with the squared distance to it.
Vector3f Rigidbody::ClosestPointOnBounds(const Vector3f& position, float* squaredDistance) const
{
    Vector3f best = GetWorldCenterOfMass();
    float bestDistance = SqrMagnitude(best - position);
    PxShape* shapes[16];
    const PxU32 count = m_Actor != nullptr ? m_Actor->getNbShapes() : 0;
    // Once there are shapes, the centre of mass must not win over them, so the first box with a
    // finite distance replaces it.
    if (count > 0)
        bestDistance = std::numeric_limits<float>::infinity();
    for (PxU32 start = 0; start < count; start += 16)
    {
        const PxU32 got = m_Actor->getShapes(shapes, 16, start);
        for (PxU32 i = 0; i < got; ++i)
        {
            const PxBounds3 bounds = shapes[i]->getWorldBounds(1.0f);
            Vector3f point;
            float distance = 0.0f;
            CalculateClosestPoint(position, AABB(ToVector3(bounds.getCenter()), ToVector3(bounds.getExtents())), point,
                                  distance);
            if (distance < bestDistance)
            {
                best = point;
                bestDistance = distance;
            }
        }
    }
    if (squaredDistance != nullptr)
        *squaredDistance = bestDistance;
    return best;
}

Vector3f Rigidbody::GetWorldCenterOfMass() const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return ToVector3(m_Actor->getGlobalPose().transform(m_Actor->getCMassLocalPose().p));
}

// Rigid-body rule v + w x r, with r taken from the centre of mass, since that is the point the
// kit's linear velocity refers to.
Vector3f Rigidbody::GetPointVelocity(const Vector3f& worldPoint) const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    const PxVec3 arm = ToPxVec3(worldPoint) - ToPxVec3(GetWorldCenterOfMass());
    return ToVector3(m_Actor->getLinearVelocity() + m_Actor->getAngularVelocity().cross(arm));
}

Vector3f Rigidbody::GetRelativePointVelocity(const Vector3f& offset) const
{
    if (m_Actor == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    // The offset is added to the actor's origin in world axes, without the body's rotation.
    return GetPointVelocity(ToVector3(m_Actor->getGlobalPose().p) + offset);
}

// A teleport: noPreviousPose keeps InterpolateRigidbodies from sweeping the Transform between the
// old place and the new one until RecordPreviousPoses has run again.
void Rigidbody::SetPosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPxVec3(position);
    if (m_IsKinematic)
    {
        ApplyKinematicTarget(&position, nullptr);
        m_TransformDrivesPose = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->noPreviousPose = 1;
    m_Actor->setGlobalPose(pose, true);
}

// A rotation that isn't of unit length is reported and leaves the body untouched. An accepted one
// is normalised once, so that the kinematic target and the pose get the same value.
void Rigidbody::SetRotation(const Quaternionf& rotation)
{
    if (!IsUnitRotation(rotation))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Rotation quaternions must be unit length.");
        return;
    }
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = KitRotation(rotation);
    const Quaternionf unit = ToQuaternion(pose.q);
    if (m_IsKinematic)
    {
        ApplyKinematicTarget(nullptr, &unit);
        m_TransformDrivesPose = false;
    }
    else if (m_InterpolationNode != nullptr)
        m_InterpolationNode->noPreviousPose = 1;
    m_Actor->setGlobalPose(pose, true);
}

// A kinematic body gets just a target here, with no direct write of its pose. Another body is
// placed at once but, unlike in SetPosition, its node isn't marked, so the jump is blended over
// the following frames.
void Rigidbody::MovePosition(const Vector3f& position)
{
    if (m_Actor == nullptr)
        return;
    if (m_IsKinematic)
    {
        ApplyKinematicTarget(&position, nullptr);
        m_TransformDrivesPose = false;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.p = ToPxVec3(position);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::MoveRotation(const Quaternionf& rotation)
{
    if (!IsUnitRotation(rotation))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Rotation quaternions must be unit length.");
        return;
    }
    if (m_Actor == nullptr)
        return;
    const Quaternionf unit = Normalize(rotation);
    if (m_IsKinematic)
    {
        ApplyKinematicTarget(nullptr, &unit);
        m_TransformDrivesPose = false;
        return;
    }
    PxTransform pose = m_Actor->getGlobalPose();
    pose.q = ToPxQuat(unit);
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::SetDrag(float drag)
{
    m_Drag = drag;
    if (m_Actor != nullptr)
        m_Actor->setLinearDamping(drag);
}

void Rigidbody::SetAngularDrag(float drag)
{
    m_AngularDrag = drag;
    if (m_Actor != nullptr)
        m_Actor->setAngularDamping(drag);
}

void Rigidbody::SetUseGravity(bool use)
{
    if (m_Actor != nullptr)
    {
        // Woken only on the change from off to on, as switching gravity on doesn't by itself rouse
        // a sleeping body, which would hang in place. The test needs the old m_UseGravity, so the
        // field is stored last.
        if (use && !m_UseGravity)
            WakeUpRigidActor(m_Actor);
        m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !use);
    }
    m_UseGravity = use;
}

void Rigidbody::SetDensity(float density)
{
    if (m_Actor != nullptr)
        PxRigidBodyExt::updateMassAndInertia(*m_Actor, density, nullptr, false);
}

void Rigidbody::SetInertiaTensorRotation(const Quaternionf& rotation)
{
    // Cleared before the actor test, so the choice of a manual tensor holds even while there is no
    // actor.
    m_AutomaticInertiaTensor = false;
    if (m_Actor == nullptr)
        return;
    // Centre of mass and inertia axes share one pose; reading it first keeps the centre as it is.
    PxTransform pose = m_Actor->getCMassLocalPose();
    pose.q = ToPxQuat(rotation);
    m_Actor->setCMassLocalPose(pose);
}

void Rigidbody::ResetCenterOfMass()
{
    m_AutomaticCenterOfMass = true;
    UpdateMassDistribution();
}

void Rigidbody::ResetInertiaTensor()
{
    m_AutomaticInertiaTensor = true;
    UpdateMassDistribution();
}

namespace
{
// Gives the fallback for a body without an actor, so the getters below need no test of their own.
// T is deduced from none, and the result of read must convert to it.
template<class T, class Read>
T ReadActor(const PxRigidDynamic* actor, T none, Read&& read)
{
    return actor != nullptr ? read(*actor) : none;
}

// Keeps the count within the kit's range of 1 to 255: 0 becomes 1 and 300 becomes 255. Negative
// counts are clamped before the cast, which would turn them into huge unsigned values.
PxU32 ClampedSolverCount(int32_t count)
{
    return PxU32(count < 1 ? 1 : (count > 255 ? 255 : count));
}
} // namespace

float Rigidbody::GetActorMass() const
{
    return ReadActor(m_Actor, 0.0f, [](const PxRigidDynamic& a) { return a.getMass(); });
}

float Rigidbody::GetActorDrag() const
{
    return ReadActor(m_Actor, 0.0f, [](const PxRigidDynamic& a) { return a.getLinearDamping(); });
}

float Rigidbody::GetActorAngularDrag() const
{
    return ReadActor(m_Actor, 0.0f, [](const PxRigidDynamic& a) { return a.getAngularDamping(); });
}

bool Rigidbody::GetActorUseGravity() const
{
    // The kit's flag switches gravity off, so the answer is its negation.
    return ReadActor(m_Actor, false,
                     [](const PxRigidDynamic& a) { return (a.getActorFlags() & PxActorFlag::eDISABLE_GRAVITY) == 0; });
}

float Rigidbody::GetMaxDepenetrationVelocity() const
{
    return ReadActor(m_Actor, 0.0f, [](const PxRigidDynamic& a) { return a.getMaxDepenetrationVelocity(); });
}

void Rigidbody::SetMaxDepenetrationVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxDepenetrationVelocity(velocity);
}

float Rigidbody::GetSleepThreshold() const
{
    return ReadActor(m_Actor, 0.0f, [](const PxRigidDynamic& a) { return a.getSleepThreshold(); });
}

void Rigidbody::SetSleepThreshold(float threshold)
{
    if (m_Actor != nullptr)
        m_Actor->setSleepThreshold(threshold);
}

float Rigidbody::GetMaxAngularVelocity() const
{
    return ReadActor(m_Actor, 0.0f, [](const PxRigidDynamic& a) { return a.getMaxAngularVelocity(); });
}

void Rigidbody::SetMaxAngularVelocity(float velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setMaxAngularVelocity(velocity);
}

Vector3f Rigidbody::GetAngularVelocity() const
{
    return ReadActor(m_Actor, Vector3f(0.0f, 0.0f, 0.0f),
                     [](const PxRigidDynamic& a) { return ToVector3(a.getAngularVelocity()); });
}

Quaternionf Rigidbody::GetInertiaTensorRotation() const
{
    return ReadActor(m_Actor, Quaternionf::Identity(),
                     [](const PxRigidDynamic& a) { return ToQuaternion(a.getCMassLocalPose().q); });
}

Vector3f Rigidbody::GetInertiaTensor() const
{
    return ReadActor(m_Actor, Vector3f(0.0f, 0.0f, 0.0f),
                     [](const PxRigidDynamic& a) { return ToVector3(a.getMassSpaceInertiaTensor()); });
}

Vector3f Rigidbody::GetPosition() const
{
    return ReadActor(m_Actor, Vector3f(0.0f, 0.0f, 0.0f),
                     [](const PxRigidDynamic& a) { return ToVector3(a.getGlobalPose().p); });
}

Quaternionf Rigidbody::GetRotation() const
{
    return ReadActor(m_Actor, Quaternionf::Identity(),
                     [](const PxRigidDynamic& a) { return ToQuaternion(a.getGlobalPose().q); });
}

void Rigidbody::Sleep()
{
    if (m_Actor != nullptr)
        m_Actor->putToSleep();
}

bool Rigidbody::IsSleeping() const
{
    return ReadActor(m_Actor, false, [](const PxRigidDynamic& a) { return a.isSleeping(); });
}

void Rigidbody::WakeUp()
{
    if (m_Actor != nullptr)
        WakeUpRigidActor(m_Actor);
}

int32_t Rigidbody::GetSolverIterations() const
{
    PxU32 position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int32_t(position);
}

void Rigidbody::SetSolverIterations(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    PxU32 position = 0, velocity = 0;
    // The kit sets both counts in one call, so the velocity count is read and passed back
    // unchanged.
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(ClampedSolverCount(count), velocity);
}

int32_t Rigidbody::GetSolverVelocityIterations() const
{
    PxU32 position = 0, velocity = 0;
    if (m_Actor != nullptr)
        m_Actor->getSolverIterationCounts(position, velocity);
    return int32_t(velocity);
}

void Rigidbody::SetSolverVelocityIterations(int32_t count)
{
    if (m_Actor == nullptr)
        return;
    PxU32 position = 0, velocity = 0;
    m_Actor->getSolverIterationCounts(position, velocity);
    m_Actor->setSolverIterationCounts(position, ClampedSolverCount(count));
}
