/*
 * Ties the lifetime of a solver joint to that of its component. Activation, loading and property
 * changes lead to CreateJoint, which hands a filled definition to CreateJointFromDefinition;
 * deactivation and the same changes go through DestroyJoint. m_SolverJoint points to the live
 * solver joint, whose userData points back to the component, and m_Configured records that the
 * connected anchor has been settled for it. Joints with a finite break limit also sit in one
 * circular list that BreakJoints2D walks with the step's duration. The world has to exist before a
 * joint can be made, while the solver bodies are created on demand.
 */
#include "Runtime/Physics2D/Joint2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>
#include <limits>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/RuntimeTypeTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Joints2DSupport.h"
#include "Runtime/Physics2D/Physics2DManager.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/World.h"
#include "Runtime/PlayerLoop/DestroyObjectHighLevel.h"

using namespace orvex;

namespace
{
// As a break limit this means unbreakable: BreakJoints2D skips the comparison, and a joint with
// both limits infinite stays out of the breakable list.
constexpr float kInfinity = std::numeric_limits<float>::infinity();

// The breakable joints, oldest first (circular through the head).
Joint2DListNode s_BreakableHead = {&s_BreakableHead, &s_BreakableHead, nullptr};

// A component without a game object counts as inactive, so callers need no separate null check
// before creating anything.
bool IsActiveGameObject(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActive();
}

// A break value: negative gives 0, a NaN keeps `fallback`.
float ClampBreakValue(float value, float fallback)
{
    // NaN is tested first because it fails every ordered comparison and would otherwise be
    // returned unchanged. So -5 becomes 0, 30 stays 30, infinity stays infinity, and NaN gives the
    // fallback.
    if (std::isnan(value))
        return fallback;
    return value < 0.0f ? 0.0f : value;
}

// Lets data that stores the flag as m_CollideConnected load into m_EnableCollision. The rename is
// registered for derived classes because Joint2D itself is abstract.
void InitializeJoint2DClass()
{
    RegisterSerializedFieldRenameForDerived("Joint2D", "m_CollideConnected", "m_EnableCollision");
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Joint2D, 230, .isAbstract = true, .initCallback = InitializeJoint2DClass,
                      .runtimeRecord = &BuiltinMessageClassTypes::Joint2D)
IMPLEMENT_OBJECT_SERIALIZE(Joint2D)
ORVEX_IMPLEMENT_CLASS(AnchoredJoint2D, 229, .isAbstract = true)
IMPLEMENT_OBJECT_SERIALIZE(AnchoredJoint2D)

Joint2D::Joint2D(MemoryLabel label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_BreakForce(kInfinity), m_BreakTorque(kInfinity)
{
    // BreakJoints2D gets from a list node to its joint through this pointer, so it has to be set
    // before the link can join the list.
    m_BreakableLink.owner = this;
}

Joint2D::~Joint2D()
{
    // The link lives inside this object, so it must leave the list before the memory goes, or the
    // next walk would follow a freed node.
    m_BreakableLink.Unlink();
    // Normally gone with the deactivation; a joint freed without one must not
    // leave the world a joint whose owner is freed.
    if (m_SolverJoint != nullptr)
    {
        if (b2World* world = GetPhysics2DWorld())
            world->DestroyJoint(m_SolverJoint);
        m_SolverJoint = nullptr;
    }
}

void Joint2D::InitializeClass()
{
    InitializeJoint2DClass();
}

void Joint2D::Reset()
{
    Behaviour::Reset();
    m_ConnectedRigidBody = PPtr<Rigidbody2D>();
    m_SavedConnectedBody = 0;
    m_EnableCollision = false;
    m_BreakForce = kInfinity;
    m_BreakTorque = kInfinity;
    // Both limits are infinite again, so this takes the joint out of the breakable list.
    UpdateBreakableRegistration();
}

void Joint2D::ClampStoredValues()
{
    // A stored NaN becomes infinity, which makes the joint unbreakable. The setters fall back to
    // the current value instead.
    m_BreakForce = ClampBreakValue(m_BreakForce, kInfinity);
    m_BreakTorque = ClampBreakValue(m_BreakTorque, kInfinity);
    // A reference to the joint's own body cannot be caught here (the body
    // may load later); creation refuses it with a warning.
}

void Joint2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    ClampStoredValues();
}

// --- Life cycle ---

void Joint2D::RegisterActive()
{
    // Any joint still present goes first, so a repeated call replaces it rather than leaving a
    // second one in the world.
    DestroyJoint(false);
    if (IsActiveGameObject(*this) && GetEnabled())
        CreateJoint();
}

void Joint2D::UnregisterActive()
{
    DestroyJoint(false);
}

void Joint2D::Deactivate(int32_t deactivationMode)
{
    // Cleared here as well because DestroyJoint returns early, without touching the flag, when
    // there is no solver joint.
    m_Configured = false;
    DestroyJoint(deactivationMode == 1 || deactivationMode == 2);
    Behaviour::Deactivate(deactivationMode);
}

void Joint2D::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    if (awakeMode == 0 || (awakeMode & 0x4) != 0)
    {
        // Loaded values may differ from those the old joint was built with, so the connected
        // anchor has to be open to auto configuration again, even if no solver joint existed.
        m_Configured = false;
        DestroyJoint(m_ConnectedRigidBody.GetInstanceID() != m_SavedConnectedBody);
        if (IsActiveGameObject(*this) && GetEnabled())
            CreateJoint();
    }
    // Stored after the comparison above, so that the next awake compares against the reference in
    // use now.
    m_SavedConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    if (awakeMode == 0)
    {
        // In mode 0 both bodies are told through OnLayersChanged, after the joint has been
        // rebuilt. The own body is looked up on the game object and may be absent, as may the
        // connected one.
        GameObject* gameObject = GetGameObjectPtr();
        Component* own =
            gameObject != nullptr ? gameObject->QueryComponentByType(Rigidbody2D::GetTypeStatic()) : nullptr;
        if (own != nullptr)
            static_cast<Rigidbody2D*>(own)->OnLayersChanged();
        if (Rigidbody2D* connected = m_ConnectedRigidBody.Resolve())
            connected->OnLayersChanged();
    }
    if ((awakeMode & 0x10) != 0)
        ApplyAnimatedValues();
}

void Joint2D::DestroyJoint(bool)
{
    // With no solver joint nothing changes, m_Configured included. The breakable link is also left
    // alone: a listed joint without a solver joint reports zero reaction and so cannot break.
    if (m_SolverJoint == nullptr)
        return;
    m_Configured = false;
    // Without a world there is nothing to destroy the joint in, and only the pointer is dropped.
    if (b2World* world = GetPhysics2DWorld())
        world->DestroyJoint(m_SolverJoint);
    m_SolverJoint = nullptr;
}

void Joint2D::ForgetJoint()
{
    // Drops the pointer without calling the world, so it fits only a solver joint that is already
    // gone. Used on a live one, it would leave the world a joint that this component no longer
    // destroys.
    m_SolverJoint = nullptr;
    m_Configured = false;
}

void Joint2D::RecreateJoint(bool resetReferenceAngle)
{
    // Destroying a live joint clears m_Configured, so an auto-configured connected anchor is
    // derived again for the new one.
    DestroyJoint(resetReferenceAngle);
    if (IsActiveGameObject(*this) && GetEnabled())
        CreateJoint();
}

// --- Bodies ---

b2Body* Joint2D::GetOwnSolverBody() const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody2D* body = static_cast<Rigidbody2D*>(gameObject->QueryComponentByType(Rigidbody2D::GetTypeStatic()));
    if (body == nullptr)
        return nullptr;
    // The joint may be activated before its Rigidbody2D has made a solver body, so the body is
    // created here if its object is active. The result can still be null, and callers check for
    // it.
    if (body->GetBody() == nullptr && IsActiveGameObject(*body))
        body->CreateBody();
    return body->GetBody();
}

b2Body* Joint2D::GetConnectedSolverBody() const
{
    // A missing or unresolved reference means the joint is attached to the world, represented by
    // the ground body. An existing Rigidbody2D never falls back to it: without a solver body the
    // result is null.
    Rigidbody2D* body = m_ConnectedRigidBody.Resolve();
    if (body == nullptr)
        return GetPhysics2DGroundBody();
    if (body->GetBody() == nullptr && IsActiveGameObject(*body))
        body->CreateBody();
    return body->GetBody();
}

Rigidbody2D* Joint2D::GetConnectedBody() const
{
    return m_ConnectedRigidBody.Resolve();
}

bool Joint2D::CanCreateJoint(bool needsConnectedBody) const
{
    if (!IsActiveGameObject(*this))
        return false;
    // A null reference and one that no longer resolves are treated alike: both mean a connection
    // to the world, refused only when the caller needs a real body. A resolved body must be on an
    // active game object.
    if (m_ConnectedRigidBody.IsNull())
        return !needsConnectedBody;
    const Rigidbody2D* connected = m_ConnectedRigidBody.Resolve();
    if (connected == nullptr)
        return !needsConnectedBody;
    return IsActiveGameObject(*connected);
}

bool Joint2D::CanCreateJointOn(const b2Body*& own, const b2Body*& connected) const
{
    if (!CanCreateJoint(false))
        return false;
    // These calls may create the solver bodies, so they come after the cheaper check. Both outputs
    // are written even when the result is false because one is null.
    own = GetOwnSolverBody();
    connected = GetConnectedSolverBody();
    return own != nullptr && connected != nullptr;
}

Vector2f Joint2D::LossyScale2D(const Component* component)
{
    Transform* transform = component != nullptr ? TransformOfComponent(*component) : nullptr;
    if (transform == nullptr)
        return Vector2f(1.0f, 1.0f);
    const Vector3f scale = transform->GetLossyScale();
    return Vector2f(scale.x, scale.y);
}

void Joint2D::CreateJointFromDefinition(b2JointDef& definition)
{
    if (!IsActiveGameObject(*this))
        return;
    b2Body* own = GetOwnSolverBody();
    b2Body* connected = GetConnectedSolverBody();
    b2World* world = GetPhysics2DWorld();
    if (own == nullptr || connected == nullptr || world == nullptr)
        return;
    // Both ends on one body would give the solver nothing to constrain. The joint stays uncreated
    // and m_Configured is not set.
    if (own == connected)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot create 2D joint on '%s' as it connects to itself.\n",
                     GetGameObjectPtr()->GetName());
        return;
    }
    // The base class decides nothing about the order: ConnectedBodyIsBodyA picks which end the
    // solver sees as A. The definition's anchors have to be filled in to match.
    definition.bodyA = ConnectedBodyIsBodyA() ? connected : own;
    definition.bodyB = ConnectedBodyIsBodyA() ? own : connected;
    definition.collideConnected = m_EnableCollision;
    // The way back from the solver: DestroyJointsAttachedTo and RecreateJointsAttachedTo find the
    // component through this pointer.
    definition.userData = this;
    m_SolverJoint = world->CreateJoint(&definition);
    if (m_SolverJoint == nullptr)
        return;
    // Creating a joint does not wake its bodies, and a sleeping pair would ignore the new
    // constraint. The argument is false for a static body, which has no awake state to gain.
    own->SetAwake(own->type != b2_staticBody);
    connected->SetAwake(connected->type != b2_staticBody);
    // Limits that arrived by loading never passed through a setter, so the list is brought up to
    // date here.
    UpdateBreakableRegistration();
    m_Configured = true;
}

// --- Scripts ---

void Joint2D::SetConnectedBody(int32_t instanceID)
{
    if (!HasConfigurableConnection())
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "The connected body for the '%s' type cannot be set.",
                     GetClassName());
        return;
    }
    // A reference to anything but a Rigidbody2D stores none.
    m_ConnectedRigidBody = PPtr<Rigidbody2D>(PPtr<Rigidbody2D>::FromInstanceID(instanceID).Resolve());
    // Kept in step with the reference, so a later AwakeAfterLoad does not take this change for one
    // made by loading.
    m_SavedConnectedBody = m_ConnectedRigidBody.GetInstanceID();
    DestroyJoint(true);
    if (IsActiveGameObject(*this) && GetEnabled())
        CreateJoint();
}

void Joint2D::SetEnableCollision(bool flag)
{
    if (!HasConfigurableConnection())
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "The enable collision flag for the '%s' type cannot be changed.",
                     GetClassName());
        return;
    }
    m_EnableCollision = flag;
    // The solver reads collideConnected from the definition at creation, so a changed flag needs a
    // new joint.
    RecreateJoint(false);
}

void Joint2D::SetBreakForce(float force)
{
    // The solver joint is not rebuilt, since it knows nothing of the limit; BreakJoints2D reads it
    // from the component.
    m_BreakForce = ClampBreakValue(force, m_BreakForce);
    UpdateBreakableRegistration();
}

void Joint2D::SetBreakTorque(float torque)
{
    m_BreakTorque = ClampBreakValue(torque, m_BreakTorque);
    UpdateBreakableRegistration();
}

void Joint2D::UpdateBreakableRegistration()
{
    // One finite limit is enough to be listed. A limit of 0 counts as finite and breaks on any
    // reaction above zero.
    if (m_BreakForce != kInfinity || m_BreakTorque != kInfinity)
        m_BreakableLink.AppendTo(s_BreakableHead);
    else
        m_BreakableLink.Unlink();
}

Vector2f Joint2D::GetReactionForce(float timeStep) const
{
    // The lower bound on the step keeps the division below from blowing up. The solver turns its
    // impulse into a force with the inverse step, for example 50 for a step of 0.02.
    if (m_SolverJoint == nullptr || timeStep < joints2d::kMinTimeStep)
        return Vector2f(0.0f, 0.0f);
    const b2Vec2 force = m_SolverJoint->GetReactionForce(1.0f / timeStep);
    return Vector2f(force.x, force.y);
}

float Joint2D::GetReactionTorque(float timeStep) const
{
    if (m_SolverJoint == nullptr || timeStep < joints2d::kMinTimeStep)
        return 0.0f;
    return m_SolverJoint->GetReactionTorque(1.0f / timeStep);
}

// --- Anchored ---

void AnchoredJoint2D::Reset()
{
    Joint2D::Reset();
    m_Anchor = Vector2f(0.0f, 0.0f);
    m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
    m_AutoConfigureConnectedAnchor = true;
}

void AnchoredJoint2D::ClampStoredValues()
{
    Joint2D::ClampStoredValues();
    // A non-finite anchor would spread through the body positions, so loaded ones fall back to the
    // origin, whereas the setters ignore such a value and keep the old one.
    if (!joints2d::IsFinite(m_Anchor))
        m_Anchor = Vector2f(0.0f, 0.0f);
    if (!joints2d::IsFinite(m_ConnectedAnchor))
        m_ConnectedAnchor = Vector2f(0.0f, 0.0f);
}

void AnchoredJoint2D::SetAnchor(const Vector2f& anchor)
{
    if (!joints2d::IsFinite(anchor))
        return;
    m_Anchor = anchor;
    // Without a solver joint the value is only stored, and is used when the joint is next created.
    if (m_SolverJoint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetConnectedAnchor(const Vector2f& anchor)
{
    if (!joints2d::IsFinite(anchor))
        return;
    m_ConnectedAnchor = anchor;
    if (m_SolverJoint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::SetAutoConfigureConnectedAnchor(bool flag)
{
    m_AutoConfigureConnectedAnchor = flag;
    if (m_SolverJoint != nullptr)
        RecreateJoint(false);
}

void AnchoredJoint2D::ComputeSolverAnchors(b2Vec2& localAnchorA, b2Vec2& localAnchorB)
{
    // A is the joint's own body and B the connected one here, whatever order
    // CreateJointFromDefinition gives the solver. Solver bodies carry no scale, so each anchor is
    // multiplied by its object's lossy scale.
    const Vector2f scaleA = LossyScale2D(this);
    localAnchorA = b2Vec2(m_Anchor.x * scaleA.x, m_Anchor.y * scaleA.y);
    const Rigidbody2D* connected = m_ConnectedRigidBody.Resolve();
    const Vector2f scaleB = connected != nullptr ? LossyScale2D(connected) : Vector2f(1.0f, 1.0f);
    const b2Body* own = GetOwnSolverBody();
    // Auto configuration runs only until the joint is configured; after that the stored connected
    // anchor is used as it stands.
    if (m_AutoConfigureConnectedAnchor && !m_Configured && own != nullptr)
    {
        const b2Vec2 worldA = joints2d::PlaceOnBody(*own, localAnchorA);
        const b2Body* body = connected != nullptr ? GetConnectedSolverBody() : nullptr;
        if (body == nullptr)
        {
            // With no connected solver body the world point itself serves as the connected anchor,
            // with no rotation or scale to undo.
            m_ConnectedAnchor = Vector2f(worldA.x, worldA.y);
            localAnchorB = worldA;
            return;
        }
        const b2Vec2 d(worldA.x - body->GetPosition().x, worldA.y - body->GetPosition().y);
        const float cb = std::cos(body->GetAngle());
        const float sb = std::sin(body->GetAngle());
        // Rotates the offset by the body's negative angle into its local frame. For a world anchor
        // (3, 1) and a body at (1, 1) turned 90 degrees, d is (2, 0) and local is (0, -2). With a
        // scale of (2, 2) the stored anchor is (0, -1) and the solver gets (0, -2).
        const b2Vec2 local(cb * d.x + sb * d.y, cb * d.y - sb * d.x);
        m_ConnectedAnchor = Vector2f(local.x / scaleB.x, local.y / scaleB.y);
        localAnchorB = local;
        return;
    }
    localAnchorB = b2Vec2(m_ConnectedAnchor.x * scaleB.x, m_ConnectedAnchor.y * scaleB.y);
}

float AnchoredJoint2D::ComputeAnchorDistance(const b2Vec2& localAnchorA, const b2Vec2& localAnchorB) const
{
    const b2Body* own = GetOwnSolverBody();
    const b2Body* connected = GetConnectedSolverBody();
    if (own == nullptr || connected == nullptr)
        return 0.0f;
    // Both anchors are placed in the world first, as local anchors of different bodies cannot be
    // compared. Points (1, 1) and (4, 5) give 5.
    const b2Vec2 a = joints2d::PlaceOnBody(*own, localAnchorA);
    const b2Vec2 b = joints2d::PlaceOnBody(*connected, localAnchorB);
    const float dx = b.x - a.x;
    const float dy = b.y - a.y;
    return std::sqrt(dx * dx + dy * dy);
}

// --- Stored form ---

template<class TransferFunction>
void Joint2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.SetVersion(4);
    // The target joint's connection is fixed: tools hide its two fields.
    const TransferMetaFlags connection = HasConfigurableConnection() ? kNoTransferFlags : kMetaHideInEditor;
    // The order of these transfers is the stored layout. The alignment after the flag pads the
    // single byte before the wider fields.
    transfer.Transfer(m_EnableCollision, "m_EnableCollision", connection);
    transfer.Align();
    transfer.Transfer(m_ConnectedRigidBody, "m_ConnectedRigidBody", connection);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

template<class TransferFunction>
void AnchoredJoint2D::Transfer(TransferFunction& transfer)
{
    Joint2D::Transfer(transfer);
    transfer.Transfer(m_AutoConfigureConnectedAnchor, "m_AutoConfigureConnectedAnchor");
    if constexpr (TransferFunction::IsReading())
    {
        // Version 3 data gets auto configuration switched off, so its stored connected anchor is
        // kept rather than recomputed. The version compared is the one set in Joint2D::Transfer,
        // which must therefore run first.
        if (transfer.IsOldVersion(3))
            m_AutoConfigureConnectedAnchor = false;
    }
    transfer.Align();
    transfer.Transfer(m_Anchor, "m_Anchor");
    transfer.Transfer(m_ConnectedAnchor, "m_ConnectedAnchor");
}

// --- The fixed step's breaks and the bodies' joint lists ---

void BreakJoints2D(float deltaTime)
{
    for (Joint2DListNode* node = s_BreakableHead.next; node != &s_BreakableHead;)
    {
        // Read before any message goes out, since this joint's node may be gone afterwards.
        Joint2DListNode* next = node->next;
        Joint2D& joint = *node->owner;
        bool breaks = false;
        if (joint.GetBreakForce() != kInfinity)
        {
            const Vector2f force = joint.GetReactionForce(deltaTime);
            // The comparison is strict: a reaction of (3, 4) has length 5, which breaks a limit of
            // 4.9 but not one of 5.
            breaks = std::sqrt(force.x * force.x + force.y * force.y) > joint.GetBreakForce();
        }
        // Torque is looked at only if the force has not already broken the joint, so one joint
        // sends at most one message per visit.
        if (!breaks && joint.GetBreakTorque() != kInfinity)
            breaks = joint.GetReactionTorque(deltaTime) > joint.GetBreakTorque();
        if (breaks)
        {
            // Taken before the message because the joint pointer cannot be relied on once handlers
            // have run; the object is looked up again by this identifier.
            const int32_t id = joint.GetInstanceID();
            // Immediate destruction is forbidden while handlers run, as the message carries a raw
            // pointer to the joint. The previous state is restored afterwards, so an outer ban
            // survives.
            const bool wasForbidden = SetDestroyImmediateForbidden(true);
            if (GameObject* gameObject = joint.GetGameObjectPtr())
            {
                MessageData data;
                data.type = &BuiltinMessageClassTypes::Joint2D;
                data.data = reinterpret_cast<intptr_t>(&joint);
                gameObject->SendMessageAny(kOnJointBreak2D, data);
            }
            SetDestroyImmediateForbidden(wasForbidden);
            // The handlers may have destroyed the joint (delayed) or others.
            Object* still = id != 0 ? InstanceIDToObject(id) : nullptr;
            if (still != nullptr && still->IsDerivedFrom(Joint2D::GetTypeStatic()) &&
                static_cast<Joint2D*>(still)->GetGameObjectPtr() != nullptr)
            {
                DestroyObjectHighLevel(still, true);
            }
            // `next` may have gone with the messages: start from the head's
            // oldest entry that is still after this position.
            if (next != &s_BreakableHead && !next->IsLinked())
                next = s_BreakableHead.next;
        }
        node = next;
    }
}

void DestroyJointsAttachedTo(b2Body& body, bool resetReferenceAngle)
{
    for (b2JointEdge* edge = body.jointList; edge != nullptr;)
    {
        // The edge is part of the solver joint, which DestroyJoint frees, so the next one has to
        // be read first.
        b2JointEdge* next = edge->next;
        if (edge->joint->userData != nullptr)
            static_cast<Joint2D*>(edge->joint->userData)->DestroyJoint(resetReferenceAngle);
        edge = next;
    }
}

void RecreateJointsAttachedTo(b2Body& body)
{
    // Collected first: a re-created joint joins the head of the list again.
    dynamic_array<int32_t> joints(kMemTempAlloc);
    for (b2JointEdge* edge = body.jointList; edge != nullptr; edge = edge->next)
    {
        // Identifiers are kept instead of pointers, so a component that disappears while others
        // are rebuilt is simply not found below.
        if (edge->joint->userData != nullptr)
            joints.push_back(static_cast<Joint2D*>(edge->joint->userData)->GetInstanceID());
    }
    for (int32_t id : joints)
    {
        Object* object = InstanceIDToObject(id);
        if (object != nullptr && object->IsDerivedFrom(Joint2D::GetTypeStatic()))
            static_cast<Joint2D*>(object)->RecreateJoint(false);
    }
}

// Includes listed joints that have no solver joint at the moment, as DestroyJoint does not unlink
// them.
int32_t CountBreakableJoints2D()
{
    int32_t count = 0;
    for (Joint2DListNode* node = s_BreakableHead.next; node != &s_BreakableHead; node = node->next)
        ++count;
    return count;
}
