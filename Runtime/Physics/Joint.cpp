/*
 * Keeps one physics-kit constraint in step with the stored joint fields. Setters write a field,
 * then push just the part it affects, and ApplyCommonSettings pushes the whole shared state once a
 * concrete joint has handed its kit object to SetKitJoint. Frames flow from the local anchor and
 * axis, through world space, into each actor's local pose. Settings changed while there is no kit
 * joint are picked up later, because the frames-dirty flag starts true and is raised again on
 * release. Activation leads to Create, while deactivation and destruction lead to ReleaseKitJoint.
 */
#include "Runtime/Physics/Joint.h"

#include "Runtime/Physics/JointTransfer.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include "Kits/PhysX/include/PxJoint.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Core/Math/Matrix3x3.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/JointRecords.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/Renderers/Renderer.h"

using namespace orvexpx;

namespace
{
constexpr float kInfinity = INFINITY;

// The rotation whose columns are the three axes.
PxQuat FrameRotation(const Vector3f& a, const Vector3f& n)
{
    // The third axis is a x n, which keeps the basis right-handed; a and n must already be unit
    // length and perpendicular, or the matrix is no rotation. With a = (1,0,0) and n = (0,1,0), c
    // is (0,0,1) and the result is the identity.
    const Vector3f c = Cross(a, n);
    Matrix3x3f m;
    const Vector3f* columns[3] = {&a, &n, &c};
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            m.Get(row, column) = (&columns[column]->x)[row];
    return ToPxQuat(QuaternionFromMatrix3x3(m));
}

Transform* TransformOfBody(const Rigidbody& body)
{
    GameObject* gameObject = body.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

// The kit takes the largest float for "never"; it refuses NaN and negative
// thresholds, which setters do not log about: NaN never breaks, a negative
// threshold breaks at once.
float KitThreshold(float value)
{
    // Infinity is tested before the sign, so only positive infinity becomes the largest float. For
    // example, 50 passes through unchanged and -3 becomes 0.
    if (std::isnan(value) || value == kInfinity)
        return kLargestFloat;
    return value < 0.0f ? 0.0f : value;
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Joint, 57, .classNamespace = "Orvex", .isAbstract = true)
IMPLEMENT_OBJECT_SERIALIZE(Joint)

Joint::Joint(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
    m_EnableCollision = false;
    m_EnablePreprocessing = true;
}

template<class TransferFunction>
void Joint::Transfer(TransferFunction& transfer)
{
    TransferCommonHead(transfer, true, true);
    TransferCommonTail(transfer);
}

bool Joint::IsGameObjectActive() const
{
    return GetGameObjectPtr() != nullptr && GetGameObjectPtr()->IsActive();
}

Rigidbody* Joint::GetOwnRigidbody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::GetTypeStatic()))
                                 : nullptr;
}

Transform* Joint::GetOwnTransform() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

bool Joint::IsKitJointAlive() const
{
    // A broken joint keeps its kit object, so a non-null pointer alone does not mean that the
    // constraint still acts.
    return m_KitJoint != nullptr && (m_KitJoint->getConstraintFlags() & PxConstraintFlag::eBROKEN) == 0;
}

PxRigidActor* Joint::PrepareOwnActor()
{
    Rigidbody* body = GetOwnRigidbody();
    if (body == nullptr)
    {
        ORVEX_ERROR("%s '%s' in '%s' has no Rigidbody on its game object; it makes no joint", GetType()->className,
                    GetName(), m_SourcePath.c_str());
        return nullptr;
    }
    // The pose is synchronised before the actor is handed out because the joint frames are
    // computed from the Transform; an actor left at an older pose would not match them.
    body->CreateActor(true);
    body->SyncPoseFromTransform();
    return body->GetActor();
}

Rigidbody* Joint::GetConnectedRigidbody() const
{
    // A stored connection to the own body counts as none until the
    // consistency check clears it.
    Rigidbody* body = m_ConnectedBody.Resolve();
    return body != nullptr && body != GetOwnRigidbody() ? body : nullptr;
}

PxRigidActor* Joint::ConnectedActor() const
{
    Rigidbody* body = GetConnectedRigidbody();
    // An inactive connected object counts as no body, which ties the joint to the world. Unlike
    // ApplyCommonSettings, this never creates an actor for the connected body.
    if (body == nullptr || body->GetGameObjectPtr() == nullptr || !body->GetGameObjectPtr()->IsActive())
        return nullptr;
    return body->GetActor();
}

void Joint::WakeActors() const
{
    if (m_KitJoint == nullptr)
        return;
    PxRigidActor* actor0 = nullptr;
    PxRigidActor* actor1 = nullptr;
    m_KitJoint->getActors(actor0, actor1);
    WakeUpRigidActor(actor0);
    WakeUpRigidActor(actor1);
}

void Joint::SetKitJoint(PxJoint* joint)
{
    // The comparison with the new pointer keeps a joint from being released when it is handed in a
    // second time.
    if (m_KitJoint != nullptr && m_KitJoint != joint)
        m_KitJoint->release();
    m_KitJoint = joint;
    if (joint != nullptr)
        joint->userData = this;
}

void Joint::ReleaseKitJoint()
{
    if (m_KitJoint == nullptr)
        return;
    // The pointer is cleared right after the release, so a second call, such as destruction after
    // deactivation, returns early. The dirty flag makes the next kit joint compute its frames even
    // when its actors already match.
    m_KitJoint->release();
    m_KitJoint = nullptr;
    m_FramesDirty = true;
    // Bodies at rest are woken so that they respond to the constraint being gone. They are reached
    // through the components, since the kit joint can no longer be asked for its actors.
    if (Rigidbody* connected = GetConnectedRigidbody())
        WakeUpRigidActor(connected->GetActor());
    if (Rigidbody* own = GetOwnRigidbody())
        WakeUpRigidActor(own->GetActor());
}

void Joint::PushBreakThresholds() const
{
    // The kit takes both thresholds in one call, so changing either one sends both. There is no
    // null check here: the callers test IsKitJointAlive first.
    m_KitJoint->setBreakForce(KitThreshold(m_BreakForce), KitThreshold(m_BreakTorque));
}

void Joint::PushPreprocessing() const
{
    // The kit's flag disables preprocessing, hence the negation. The response threshold changes
    // with it: 0 while preprocessing is on, 1e-8 while it is off.
    m_KitJoint->setConstraintFlag(PxConstraintFlag::eDISABLE_PREPROCESSING, !m_EnablePreprocessing);
    m_KitJoint->getConstraint()->setMinResponseThreshold(m_EnablePreprocessing ? 0.0f : 1e-8f);
}

void Joint::ApplyCommonSettings(bool swapBodies)
{
    if (!IsKitJointAlive())
        return;
    PushBreakThresholds();
    m_KitJoint->userData = this;
    PushPreprocessing();
    m_KitJoint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, m_EnableCollision);
    m_KitJoint->setConstraintFlag(PxConstraintFlag::eVISUALIZATION, true);

    PxRigidActor* current[2] = {nullptr, nullptr};
    m_KitJoint->getActors(current[0], current[1]);
    // The own body takes slot 0, or slot 1 when swapped, and 1 - own is the connected body's slot.
    // With swapBodies true, wanted[1] is the own actor and wanted[0] the connected one. This must
    // agree with AreBodiesSwapped, which ComputeFrames uses to choose the slots.
    const int own = swapBodies ? 1 : 0;
    PxRigidActor* wanted[2];
    wanted[own] = PrepareOwnActor();
    wanted[1 - own] = nullptr;
    if (Rigidbody* connected = GetConnectedRigidbody())
    {
        if (connected->GetGameObjectPtr() != nullptr && connected->GetGameObjectPtr()->IsActive())
        {
            connected->CreateActor(true);
            connected->SyncPoseFromTransform();
            wanted[1 - own] = connected->GetActor();
        }
    }
    // The kit allows one null actor, meaning the world, but not two, so a pair of nulls leaves the
    // current actors in place. Local poses are relative to their actors, so a change of actors
    // needs both frames computed again.
    if ((wanted[0] != current[0] || wanted[1] != current[1]) && (wanted[0] != nullptr || wanted[1] != nullptr))
    {
        m_KitJoint->setActors(wanted[0], wanted[1]);
        ComputeFrames(kJointFrameBoth);
    }
    if (m_FramesDirty)
    {
        ComputeFrames(kJointFrameBoth);
        m_FramesDirty = false;
    }
}

void Joint::GetWorldAnchorAndAxes(Vector3f& anchor, Vector3f& axis, Vector3f& normal) const
{
    // An axis shorter than about 0.003 (squared length under 1e-5) has no usable direction and
    // falls back to x; the stored field keeps its value.
    axis = SqrMagnitude(m_Axis) < 1e-5f ? Vector3f(1.0f, 0.0f, 0.0f) : m_Axis;
    // The anchor only serves to pick a direction perpendicular to the axis: axis (1,0,0) with
    // anchor (0,1,0) gives normal (0,0,1).
    normal = Cross(axis, m_Anchor);
    OrthoNormalizeVectors(axis, normal);
    Transform* transform = GetOwnTransform();
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(axis);
    normal = transform->TransformDirection(normal);
}

Vector3f Joint::GetWorldConnectedAnchor()
{
    Rigidbody* connected = GetConnectedRigidbody();
    Transform* connectedTransform = connected != nullptr ? TransformOfBody(*connected) : nullptr;
    // In automatic mode the stored connected anchor is overwritten with the own anchor's current
    // world point, expressed in the connected body's space or left in world space without one. A
    // value given to SetConnectedAnchor therefore lasts only until the next frame computation in
    // this mode.
    if (m_AutoConfigureConnectedAnchor)
    {
        Transform* own = GetOwnTransform();
        const Vector3f p = own != nullptr ? own->TransformPoint(m_Anchor) : m_Anchor;
        m_ConnectedAnchor = connectedTransform != nullptr ? connectedTransform->InverseTransformPoint(p) : p;
    }
    return connectedTransform != nullptr ? connectedTransform->TransformPoint(m_ConnectedAnchor) : m_ConnectedAnchor;
}

void Joint::ComputeFrames(int32_t flags)
{
    if (m_KitJoint == nullptr)
        return;
    Vector3f anchor, axis, normal;
    GetWorldAnchorAndAxes(anchor, axis, normal);
    // This call may rewrite m_ConnectedAnchor, so even a rotations-only update refreshes the
    // automatic anchor.
    const Vector3f connectedAnchor = GetWorldConnectedAnchor();
    const bool swapped = AreBodiesSwapped();
    const PxJointActorIndex::Enum ownIndex = swapped ? PxJointActorIndex::eACTOR1 : PxJointActorIndex::eACTOR0;
    const PxJointActorIndex::Enum otherIndex = swapped ? PxJointActorIndex::eACTOR0 : PxJointActorIndex::eACTOR1;

    // Only rotations are undone: the kit's actors carry no scale, so the
    // offsets keep world units.
    auto frameFor = [&](PxTransform frame, const Transform* transform, const Vector3f& worldAnchor)
    {
        // Without a transform the frame is relative to the world, so world values go in directly.
        // The frame starts as the joint's present local pose, so a part not named in the flags
        // keeps its old value.
        if (transform == nullptr)
        {
            if (flags & kJointFramePositions)
                frame.p = ToPxVec3(worldAnchor);
            if (flags & kJointFrameRotations)
                frame.q = FrameRotation(axis, normal);
            return frame;
        }
        // For an unrotated body at (10,0,0) with scale 2, a local anchor of (1,0,0) lies at world
        // (12,0,0), and the kit gets an offset of 2, not 1.
        if (flags & kJointFramePositions)
            frame.p = ToPxVec3(transform->InverseTransformDirection(worldAnchor - transform->GetPosition()));
        if (flags & kJointFrameRotations)
            frame.q =
                FrameRotation(transform->InverseTransformDirection(axis), transform->InverseTransformDirection(normal));
        return frame;
    };

    // Frames from values that are not finite numbers stay as they were: the
    // kit takes valid poses only, and the setters never log.
    const PxTransform own = frameFor(m_KitJoint->getLocalPose(ownIndex), GetOwnTransform(), anchor);
    Rigidbody* connected = GetConnectedRigidbody();
    const Transform* connectedTransform = connected != nullptr ? TransformOfBody(*connected) : nullptr;
    const PxTransform other = frameFor(m_KitJoint->getLocalPose(otherIndex), connectedTransform, connectedAnchor);
    if (own.isValid())
        m_KitJoint->setLocalPose(ownIndex, own);
    if (other.isValid())
        m_KitJoint->setLocalPose(otherIndex, other);
}

void Joint::UpdateFrames(int32_t flags)
{
    // When this does nothing, the new value is still stored, and the frames of the next kit joint
    // are computed from it.
    if (IsGameObjectActive() && IsKitJointAlive())
        ComputeFrames(flags);
}

void Joint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(kJointFrameRotations);
}

void Joint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(kJointFramePositions);
}

void Joint::SetConnectedAnchor(const Vector3f& anchor)
{
    m_ConnectedAnchor = anchor;
    UpdateFrames(kJointFramePositions);
}

void Joint::SetAutoConfigureConnectedAnchor(bool automatic)
{
    m_AutoConfigureConnectedAnchor = automatic;
    UpdateFrames(kJointFrameBoth);
}

void Joint::SetEnableCollision(bool enable)
{
    m_EnableCollision = enable;
    if (IsKitJointAlive())
        m_KitJoint->setConstraintFlag(PxConstraintFlag::eCOLLISION_ENABLED, enable);
}

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (body != m_ConnectedBody)
    {
        Rigidbody* target = body.Resolve();
        if (target != nullptr && target == GetOwnRigidbody())
            ORVEX_ERROR("A joint can't connect the body to itself.");
        else
            m_ConnectedBody = body;
    }
    // Create runs even when the body is unchanged or was refused, so the call also refreshes the
    // joint. A null body is accepted and ties the joint to the world.
    if (IsGameObjectActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    if (IsKitJointAlive())
        PushBreakThresholds();
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (IsKitJointAlive())
        PushBreakThresholds();
}

void Joint::SetEnablePreprocessing(bool enable)
{
    m_EnablePreprocessing = enable;
    if (IsKitJointAlive())
        PushPreprocessing();
}

void Joint::GetCurrentForceAndTorque(Vector3f& force, Vector3f& torque) const
{
    if (m_KitJoint == nullptr)
    {
        force = torque = Vector3f(0.0f, 0.0f, 0.0f);
        return;
    }
    PxVec3 linear, angular;
    m_KitJoint->getConstraint()->getForce(linear, angular);
    force = ToVector3(linear);
    torque = ToVector3(angular);
}

void Joint::Reset()
{
    Component::Reset();
    m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    AABB bounds;
    if (GameObject* gameObject = GetGameObjectPtr())
    {
        // The default anchor sits at the top of the rendered shape, on the object's own vertical
        // axis: a centre y of 0.5 and an extent y of 1 give (0, 1.5, 0). Without renderer bounds
        // it stays at the origin.
        if (CalculateRendererLocalBounds(*gameObject, bounds))
            m_Anchor = Vector3f(0.0f, bounds.m_Center.y + bounds.m_Extent.y, 0.0f);
    }
    m_ConnectedAnchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::CheckConsistency()
{
    Component::CheckConsistency();
    if (!m_ConnectedBody.IsNull())
    {
        Rigidbody* target = m_ConnectedBody.Resolve();
        // Only a reference that resolves to the own body is cleared; one that does not resolve now
        // is kept.
        if (target != nullptr && target == GetOwnRigidbody())
            m_ConnectedBody = PPtr<Rigidbody>();
    }
}

bool Joint::ReplaceNonFiniteValues()
{
    bool replaced = ReplaceNonFinite(m_Anchor, Vector3f(0.0f, 0.0f, 0.0f));
    // The |= operator does not short-circuit, so later fields are still repaired after an earlier
    // one was replaced.
    replaced |= ReplaceNonFinite(m_Axis, Vector3f(1.0f, 0.0f, 0.0f));
    replaced |= ReplaceNonFinite(m_ConnectedAnchor, Vector3f(0.0f, 0.0f, 0.0f));
    // +infinity is the "never breaks" threshold; only NaN is refused.
    if (std::isnan(m_BreakForce))
        m_BreakForce = kInfinity, replaced = true;
    if (std::isnan(m_BreakTorque))
        m_BreakTorque = kInfinity, replaced = true;
    return replaced;
}

void Joint::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    // Loading can also run on a joint that already has a kit object, so the inactive case has to
    // release it.
    if (IsGameObjectActive())
        Create();
    else
        ReleaseKitJoint();
}

void Joint::Deactivate(int32_t deactivationMode)
{
    ReleaseKitJoint();
    Component::Deactivate(deactivationMode);
}

void Joint::CleanupBeforeDestroy()
{
    ReleaseKitJoint();
    Component::CleanupBeforeDestroy();
}
