// Rigid-body interpolation and extrapolation between fixed steps: the
// bodies' nodes in the manager's list, the reset to the simulated poses
// before a frame's fixed steps and the blended or projected poses after them.
//
// Threading: main thread, outside the scene's step.

#include <cmath>

#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using namespace orvexpx;

namespace
{
Transform* BodyTransform(const Rigidbody& body)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// The node's body when its actor is awake.
PxRigidDynamic* AwakeActor(const RigidbodyInterpolationNode& node)
{
    PxRigidDynamic* actor = node.body->GetActor();
    return actor != nullptr && !actor->isSleeping() ? actor : nullptr;
}
} // namespace

// Turns a constant world-space spin held for dt seconds into a unit quaternion of angle rate * dt,
// with the division that makes w a unit axis folded into s. For w = (0, 2, 0) and dt = 0.5 the
// half angle is 0.5, s is about 0.24 and q is about (0, 0.48, 0, 0.88), one radian about y.
Quaternionf AngularVelocityRotation(const Vector3f& w, float dt)
{
    const float rate = std::sqrt(w.x * w.x + w.y * w.y + w.z * w.z);
    // The negated comparison also catches a not-a-number rate, and a near-zero one never reaches
    // the division below.
    if (!(rate > 0.00001f))
        return Quaternionf::Identity();
    const float half = rate * dt * 0.5f;
    const float s = std::sin(half) / rate;
    Quaternionf q(w.x * s, w.y * s, w.z * s, std::cos(half));
    const float norm = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (norm < 0.00001f)
        return Quaternionf::Identity();
    return q * (1.0f / norm);
}

// Stores the start of the next blend, so it has to run before a step moves the actors. Clearing
// noPreviousPose ends the pause that SetPosition or SetRotation put on the node.
void PhysicsManager::RecordPreviousPoses()
{
    m_InterpolatedBodies.ForEach(
        [](RigidbodyInterpolationNode& node)
        {
            node.noPreviousPose = 0;
            PxRigidDynamic* actor = node.body->GetActor();
            if (node.body->GetInterpolation() != 1 || actor == nullptr)
                return;
            const PxTransform pose = actor->getGlobalPose();
            node.previousPosition = ToVector3(pose.p);
            node.previousRotation = ToQuaternion(pose.q);
        });
}

// Writes the simulated pose over the blended one that InterpolateRigidbodies left in the
// Transform, so that the fixed steps don't start from a display pose.
void PhysicsManager::ResetInterpolatedTransforms()
{
    m_InterpolatedBodies.ForEach(
        [](RigidbodyInterpolationNode& node)
        {
            PxRigidDynamic* actor = AwakeActor(node);
            Transform* transform = BodyTransform(*node.body);
            if (actor == nullptr || transform == nullptr)
                return;
            const PxTransform pose = actor->getGlobalPose();
            transform->SetPositionAndRotationWithoutNotification(ToVector3(pose.p), ToQuaternion(pose.q));
        });
}

void PhysicsManager::InterpolateRigidbodies()
{
    if (!m_RigidbodyClassAvailable)
        return;
    const TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        return;
    // Neither colliders nor bodies follow the Transform writes below.
    SetCollidersReceiveTransformChanges(false);
    m_InterpolatingBodies = true;
    const double dt = time->GetCurTime() - time->GetFixedTime();
    // With a fixed step of 0.02 and 0.01 elapsed since the last one, t is 0.5, halfway between the
    // two poses. A step length of zero or less gives 1, the current pose, instead of a division by
    // zero.
    double t = time->GetFixedDeltaTime() > 0.0f ? dt / double(time->GetFixedDeltaTime()) : 1.0;
    t = t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
    const float blend = float(t);
    // Extrapolation needs the elapsed seconds, not the clamped 0 to 1 fraction.
    const float ahead = float(dt);
    m_InterpolatedBodies.ForEach(
        [blend, ahead](RigidbodyInterpolationNode& node)
        {
            if (node.noPreviousPose != 0)
                return;
            PxRigidDynamic* actor = AwakeActor(node);
            Transform* transform = BodyTransform(*node.body);
            if (actor == nullptr || transform == nullptr)
                return;
            const PxTransform pose = actor->getGlobalPose();
            const Vector3f current = ToVector3(pose.p);
            const Quaternionf rotation = ToQuaternion(pose.q);
            Vector3f position;
            Quaternionf blended;
            if (node.body->GetInterpolation() == 1)
            {
                position = current * blend + node.previousPosition * (1.0f - blend);
                blended = Slerp(node.previousRotation, rotation, blend);
            }
            else
            {
                position = current + ToVector3(actor->getLinearVelocity()) * ahead;
                // The angular velocity is in world axes, so its rotation goes on the left of the
                // current one.
                blended = AngularVelocityRotation(ToVector3(actor->getAngularVelocity()), ahead) * rotation;
            }
            transform->SetPositionAndRotation(position, blended);
        });
    m_InterpolatingBodies = false;
    SetCollidersReceiveTransformChanges(true);
}

void Rigidbody::SetInterpolation(int32_t mode)
{
    if (mode < 0 || mode > 2)
        return;
    m_Interpolate = uint8_t(mode);
    // Reads m_Interpolate, so the new mode is stored first.
    UpdateInterpolationNode();
}

void Rigidbody::UpdateInterpolationNode()
{
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (m_Interpolate != 0 && m_InScene && manager != nullptr)
    {
        // Changing between modes 1 and 2 keeps the node and its place in the list; the loops ask
        // the body for its mode each time.
        if (m_InterpolationNode != nullptr)
            return;
        m_InterpolationNode = ORVEX_NEW(RigidbodyInterpolationNode, kMemPhysics);
        m_InterpolationNode->body = this;
        manager->AddInterpolatedBody(*m_InterpolationNode);
        return;
    }
    FreeInterpolationNode();
}

void Rigidbody::FreeInterpolationNode()
{
    if (m_InterpolationNode == nullptr)
        return;
    // Unlinked before it is freed, or the manager's list would run through released memory.
    m_InterpolationNode->Unlink();
    ORVEX_DELETE(m_InterpolationNode, kMemPhysics);
    m_InterpolationNode = nullptr;
}
