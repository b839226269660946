/*
 * Keeps a component's stored body settings and its solver body in step. The fields outlive the
 * solver body: CreateBody builds one from them, and setters such as SetDrag store a bounded value
 * first and pass it on only if a body exists. AwakeAfterLoad creates or refreshes the body, and
 * Deactivate and CleanupBeforeDestroy take it down through DestroyBody. Colliders, freeze joints
 * and attached joints depend on the body, so changes of type, transform or constraints rebuild or
 * refresh them in a set order. m_Body is null whenever there is no solver body, and code that uses
 * it must allow for that.
 */
#include "Runtime/Physics2D/Rigidbody2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <algorithm>
#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics2D/Collider2D.h"
#include "Runtime/Physics2D/Joint2D.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/PrismaticJoint.h"
#include "Runtime/Physics2D/Solver/SolverJoint.h"
#include "Runtime/Physics2D/Solver/World.h"

using namespace orvex;

namespace
{
// Every enabled collider of the subtree is told its body changed.
void NotifyCollidersInHierarchy(Transform& transform, Rigidbody2D* body)
{
    // The walk handles this game object first and then recurses into each child. It does not stop
    // at inactive children or at a child with a body of its own.
    if (GameObject* gameObject = transform.GetGameObjectPtr())
    {
        for (uint32_t i = 0; i < gameObject->GetComponentCount(); ++i)
        {
            Collider2D* collider = dynamic_cast<Collider2D*>(gameObject->GetComponentPtrAtIndex(i));
            if (collider != nullptr && collider->GetEnabled())
                collider->OnRigidbodyChanged(body);
        }
    }
    for (uint32_t i = 0; i < transform.GetChildrenCount(); ++i)
        NotifyCollidersInHierarchy(*transform.GetChild(i), body);
}

constexpr float kMaxDrag = 1000000.0f;
constexpr float kMaxGravityScale = 1000000.0f;
constexpr float kDefaultAngularDrag = 0.05f;

b2BodyType SolverTypeOf(int32_t bodyType)
{
    // A value outside the enumeration is simulated as dynamic, which matches what ClampFields
    // stores for it.
    switch (RigidbodyType2D(bodyType))
    {
    case RigidbodyType2D::Kinematic:
        return b2_kinematicBody;
    case RigidbodyType2D::Static:
        return b2_staticBody;
    default:
        return b2_dynamicBody;
    }
}

bool IsGameObjectActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActive();
}

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    // The message carries the change mask as its integer payload.
    static_cast<Rigidbody2D*>(receiver)->OnTransformChanged(int32_t(data.data));
}

void HandleLayersChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Rigidbody2D*>(receiver)->OnLayersChanged();
}

void PostInitializeRigidbody2DClass()
{
    MessageHandler& handler = GetMessageHandler();
    // A message without an index cannot be registered, so its handler is left out.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(Rigidbody2D::GetTypeStatic(), kOnTransformChanged, HandleTransformChanged,
                                        &MessageParameterTypes::Int);
    if (kOnLayersChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(Rigidbody2D::GetTypeStatic(), kOnLayersChanged, HandleLayersChanged, nullptr);
}

// Ties the body to the ground body with a wheel joint through its present centre of mass. Such a
// joint holds the centre on a line along the axis and leaves turning free, so the axis passed is
// the direction that stays free. Without a ground body the result is null and nothing is held.
b2Joint* MakeFreezeJoint(b2Body& body, const b2Vec2& axis)
{
    b2Body* ground = GetPhysics2DGroundBody();
    if (ground == nullptr)
        return nullptr;
    b2WheelJointDef def;
    def.Initialize(ground, &body, body.GetWorldCenter(), axis);
    def.userData = nullptr;
    // Jointed bodies would otherwise stop colliding with each other, and the body must still hit
    // colliders that sit on the ground body.
    def.collideConnected = true;
    def.enableMotor = false;
    // A frequency of 0 switches the wheel joint's spring off, so nothing pulls the body back along
    // the free axis.
    def.frequencyHz = 0.0f;
    def.dampingRatio = 0.7f;
    return body.world->CreateJoint(&def);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Rigidbody2D, 50, .postInitCallback = PostInitializeRigidbody2DClass)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody2D)

Rigidbody2D::Rigidbody2D(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    SetDefaults();
    // The list nodes point back at their body, so a walk over an intrusive list can get from node
    // to component.
    m_DepthNode.owner = this;
    m_InterpolationNode.owner = this;
}

void Rigidbody2D::Reset()
{
    Component::Reset();
    SetDefaults();
}

// Writes fields only; a live solver body is not told. The custom inertia and centre of mass are
// left as they are.
void Rigidbody2D::SetDefaults()
{
    m_BodyType = int32_t(RigidbodyType2D::Dynamic);
    m_Simulated = true;
    m_UseFullKinematicContacts = false;
    m_UseAutoMass = false;
    m_Mass = 1.0f;
    m_LinearDrag = 0.0f;
    m_AngularDrag = kDefaultAngularDrag;
    m_GravityScale = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Interpolate = kInterpolateNone;
    m_SleepingMode = kStartAwake;
    m_CollisionDetection = 0;
    m_Constraints = 0;
}

void Rigidbody2D::ClampFields(bool reportNonFinite)
{
    if (m_BodyType < 0 || m_BodyType > 2)
        m_BodyType = int32_t(RigidbodyType2D::Dynamic);
    // This is worked out before the clamps below, which replace the very values it looks for.
    bool nonFinite = !std::isfinite(m_Mass) || !std::isfinite(m_LinearDrag) || !std::isfinite(m_AngularDrag) ||
                     !std::isfinite(m_GravityScale);
    // Reading stored data asks for the warning; CheckConsistency passes false and corrects
    // silently.
    if (nonFinite && reportNonFinite)
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Rigidbody2D on '%s' has non-finite stored values; their defaults are used.",
                     GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetName() : "");
    m_Mass = ClampPhysics2DValue(m_Mass, b2_minOwnerMass, b2_maxOwnerMass, 1.0f);
    // Infinite drag returns to the default and not to the upper limit, which would all but stop
    // the body.
    m_LinearDrag = std::isinf(m_LinearDrag) ? 0.0f : ClampPhysics2DValue(m_LinearDrag, 0.0f, kMaxDrag, 0.0f);
    m_AngularDrag = std::isinf(m_AngularDrag) ? kDefaultAngularDrag
                                              : ClampPhysics2DValue(m_AngularDrag, 0.0f, kMaxDrag, kDefaultAngularDrag);
    m_GravityScale = std::isinf(m_GravityScale)
                         ? 1.0f
                         : ClampPhysics2DValue(m_GravityScale, -kMaxGravityScale, kMaxGravityScale, 1.0f);
    if (m_Interpolate < 0 || m_Interpolate > 2)
        m_Interpolate = kInterpolateNone;
    if (m_SleepingMode < 0 || m_SleepingMode > 2)
        m_SleepingMode = kStartAwake;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 1)
        m_CollisionDetection = 0;
    // Bits other than the three freeze flags are dropped.
    m_Constraints &= kFreezePositionX2D | kFreezePositionY2D | kFreezeRotation2D;
}

void Rigidbody2D::CheckConsistency()
{
    Component::CheckConsistency();
    ClampFields(false);
}

// --- The owner side of the solver's mass reset ---

void Rigidbody2D::SetAutoMass(float mass)
{
    // Only stores the value. The solver's mass reset reports through this method, so a
    // RecomputeMass here would start that reset again.
    m_Mass = ClampPhysics2DValue(mass, b2_minOwnerMass, b2_maxOwnerMass, m_Mass);
}

b2Vec2 Rigidbody2D::GetCustomCenterOfMass() const
{
    return b2Vec2(m_CustomCenterOfMass.x, m_CustomCenterOfMass.y);
}

void Rigidbody2D::OnMassDataChanged(bool)
{
    // The joints on the body re-anchor here once they exist.
}

// The mass reset reads its inputs back from this component, so callers store the new field before
// they call this.
void Rigidbody2D::RecomputeMass()
{
    if (m_Body != nullptr)
        m_Body->ResetMassData();
}

// --- Life cycle ---

void Rigidbody2D::ResetInterpolationRecord()
{
    // Both ends of the interpolation become the rendered pose, so the body does not glide in from
    // an old place. Clearing the flag also turns off the small-move test in OnTransformChanged.
    m_PreviousPose = m_RenderedPose;
    m_CurrentPose = m_RenderedPose;
    m_HasPreviousPose = false;
}

void Rigidbody2D::CreateBody()
{
    b2World* world = GetPhysics2DWorld();
    // A second call, or one made before the world exists, leaves everything as it was.
    if (m_Body != nullptr || world == nullptr)
        return;
    b2BodyDef def;
    def.type = SolverTypeOf(m_BodyType);
    def.bullet = m_CollisionDetection == 1;
    def.linearDamping = m_LinearDrag;
    def.angularDamping = m_AngularDrag;
    // Frozen rotation is a property of the solver body itself; frozen x and y need joints, which
    // ApplyConstraints makes.
    def.fixedRotation = (m_Constraints & kFreezeRotation2D) != 0;
    def.active = m_Simulated;
    def.userData = this;
    def.gravityScale = m_GravityScale;
    // A static body may always sleep and starts asleep; the sleeping mode matters for the other
    // types only.
    def.allowSleep = def.type == b2_staticBody || m_SleepingMode != kNeverSleep;
    def.awake = def.type != b2_staticBody && m_SleepingMode != kStartAsleep;
    Transform* transform = TransformOfComponent(*this);
    // On an inactive game object the transform is not read, and the body starts at the
    // definition's default place.
    if (IsGameObjectActive(*this) && transform != nullptr)
    {
        transform->GetPositionAndRotation(m_RenderedPose.position, m_RenderedPose.rotation);
        def.position = b2Vec2(m_RenderedPose.position.x, m_RenderedPose.position.y);
        // Only the turn about z reaches the solver; any tilt about x or y is ignored.
        def.angle = ZTwistOf(m_RenderedPose.rotation);
    }
    m_Body = world->CreateBody(&def);
    if (m_Body == nullptr)
        return;
    // m_Body must be set before this, as RecomputeMass does nothing without it.
    RecomputeMass();
    // Passing the field back to its own setter starts the interpolation record at the pose just
    // read and asks for the list rebuild if one is needed.
    SetInterpolation(m_Interpolate);
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->RegisterBodyDepth(*this);
}

// Drops the pointers without calling the solver, for when the solver objects go away by other
// means; DestroyBody is the one that frees them.
void Rigidbody2D::ForgetBody()
{
    m_Body = nullptr;
    m_FreezeXJoint = m_FreezeYJoint = nullptr;
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->RemoveBody(*this);
}

void Rigidbody2D::DestroyConstraintJoints()
{
    b2World* world = m_Body != nullptr ? m_Body->world : GetPhysics2DWorld();
    if (world != nullptr)
    {
        if (m_FreezeXJoint != nullptr)
            world->DestroyJoint(m_FreezeXJoint);
        if (m_FreezeYJoint != nullptr)
            world->DestroyJoint(m_FreezeYJoint);
    }
    // Cleared even when there was no world, so a repeated call finds nothing to destroy.
    m_FreezeXJoint = m_FreezeYJoint = nullptr;
}

// Appends each collider on the body once and returns how many were added. Entries the caller
// already had stay in front, untouched. Without a body or fixtures the result is 0.
int32_t Rigidbody2D::GetAttachedColliders(dynamic_array<Collider2D*>& colliders) const
{
    if (m_Body == nullptr || m_Body->fixtureList == nullptr)
        return 0;
    const size_t first = colliders.size();
    for (b2Fixture* fixture = m_Body->fixtureList; fixture != nullptr; fixture = fixture->next)
    {
        if (fixture->userData != nullptr)
            colliders.push_back(static_cast<Collider2D*>(fixture->userData));
    }
    // A collider has one entry per fixture, so duplicates are sorted together and cut: fixtures of
    // A, B, A leave two entries. The order is by address, not by age.
    std::sort(colliders.begin() + first, colliders.end());
    colliders.resize_uninitialized(size_t(std::unique(colliders.begin() + first, colliders.end()) - colliders.begin()));
    return int32_t(colliders.size() - first);
}

void Rigidbody2D::DestroyBody(int32_t mode)
{
    if (m_Body == nullptr)
        return;
    // The colliders move to another body (a parent's, or the ground), or lose
    // their fixtures when the game object goes inactive. They are walked by
    // identifier: a rebuild may run scripts that destroy one of them.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    dynamic_array<int32_t> identifiers(kMemTempAlloc);
    for (Collider2D* collider : colliders)
        identifiers.push_back(collider->GetInstanceID());
    const bool active = IsGameObjectActive(*this);
    for (int32_t identifier : identifiers)
    {
        Collider2D* collider = dynamic_cast<Collider2D*>(InstanceIDToObject(identifier));
        // An earlier rebuild in this loop may have destroyed this collider or moved it to another
        // body; either way it is no longer this body's to handle.
        if (collider == nullptr || collider->GetAttachedRigidbody(false) != this)
            continue;
        if (active)
            collider->RecreateShapes(this);
        else
            collider->DestroyShapes(kCollider2DDeactivate, mode != 2);
    }
    // Joints go before the body: the solver destroys a body's remaining joints along with it,
    // which would leave the freeze pointers and the joint components pointing at freed memory.
    DestroyConstraintJoints();
    DestroyJointsAttachedTo(*m_Body, mode == 1 || mode == 2);
    m_Body->world->DestroyBody(m_Body);
    m_Body = nullptr;
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->RemoveBody(*this);
}

// Builds the freeze joints afresh each time, because a joint keeps the line it was created on.
// After a teleport the old joint would drag the body back to its former line.
void Rigidbody2D::ApplyConstraints()
{
    if (m_Body == nullptr)
        return;
    m_Body->SetFixedRotation((m_Constraints & kFreezeRotation2D) != 0);
    DestroyConstraintJoints();
    if (m_Body->type == b2_staticBody)
        return;
    // The free axis is passed, so freezing x means sliding along y, and the other way round.
    if (m_Constraints & kFreezePositionX2D)
        m_FreezeXJoint = MakeFreezeJoint(*m_Body, b2Vec2(0.0f, 1.0f));
    if (m_Constraints & kFreezePositionY2D)
        m_FreezeYJoint = MakeFreezeJoint(*m_Body, b2Vec2(1.0f, 0.0f));
}

void Rigidbody2D::WakeBody()
{
    if (m_Body == nullptr)
        return;
    // A static body is put to sleep here instead of being woken.
    m_Body->SetAwake(m_Body->type != b2_staticBody);
}

void Rigidbody2D::RecreateAttachedColliders()
{
    // The colliders are collected first, since rebuilding one changes the fixture list that the
    // collection walks. With no body the list is empty and nothing happens.
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->RecreateShapes(nullptr);
}

void Rigidbody2D::RefreshColliders()
{
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
    {
        if (!collider->GetEnabled() || collider->GetShapes().empty())
            continue;
        for (b2Fixture* fixture : collider->GetShapes())
            fixture->Refilter();
        // The loop only runs if the body had fixtures, so m_Body is not null here. A static body
        // is not simulated itself, so the bodies resting on its colliders are woken instead.
        if (m_Body->type == b2_staticBody)
            collider->WakeTouchingBodies();
    }
    WakeBody();
}

void Rigidbody2D::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    if (IsGameObjectActive(*this) && m_Body == nullptr)
        CreateBody();
    // With none of the three lowest bits set, every stored setting is pushed to the body again, so
    // fields changed by a load or an edit take effect.
    if (m_Body != nullptr && (awakeMode & 0x7) == 0)
    {
        m_Body->SetActive(m_Simulated);
        // The type passed is the stored one, so without force the setter would see no change and
        // return early.
        SetBodyType(GetBodyType(), true);
        // SetMass refuses with a warning while auto mass is on, so that case goes straight to the
        // mass reset.
        if (m_UseAutoMass)
            RecomputeMass();
        else
            SetMass(m_Mass);
        SetDrag(m_LinearDrag);
        SetAngularDrag(m_AngularDrag);
        SetGravityScale(m_GravityScale);
        SetInterpolation(m_Interpolate);
        SetCollisionDetectionMode(m_CollisionDetection);
        if (m_Body->type != b2_staticBody)
            m_Body->flags = m_SleepingMode != kNeverSleep ? (m_Body->flags | b2Body::e_autoSleepFlag)
                                                          : (m_Body->flags & ~b2Body::e_autoSleepFlag);
        // Sleep is settled after the setters above because several of them wake the body. With
        // only 0x8 set, a body that starts asleep is put back to sleep here; a plain refresh with
        // 0 does not apply the starting state.
        if (m_SleepingMode == kNeverSleep)
            WakeBody();
        else if (awakeMode & 0x8)
        {
            if (m_SleepingMode == kStartAsleep)
                m_Body->SetAwake(false);
            else
                WakeBody();
        }
    }
    // A body made at run time (0x4, or added to an active game object, 0x8)
    // takes over the colliders on its game object and below.
    if (m_Body != nullptr && (awakeMode & (0x4 | 0x8)) && GetGameObjectPtr() != nullptr)
        NotifyCollidersInHierarchy(*TransformOfComponent(*this), this);
    if (awakeMode == 0 || (awakeMode & 0x4) || (awakeMode & 0x10))
    {
        // Setting the material it already has makes the attached colliders update their fixtures
        // from it.
        SetSharedMaterial(m_Material);
        RefreshColliders();
    }
}

void Rigidbody2D::Deactivate(int32_t deactivationMode)
{
    DestroyBody(deactivationMode);
    Component::Deactivate(deactivationMode);
}

void Rigidbody2D::CleanupBeforeDestroy()
{
    // If Deactivate has already taken the body down, this call returns at once.
    DestroyBody(2);
    Component::CleanupBeforeDestroy();
}

// --- Settings ---

void Rigidbody2D::SetBodyType(RigidbodyType2D type, bool force)
{
    // Compared before the field is overwritten, or the two would always be equal.
    const bool unchanged = int32_t(type) == m_BodyType;
    m_BodyType = int32_t(type);
    if (m_Body == nullptr || (unchanged && !force))
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        MarkContactsForRecheck(*collider);
    // m_BodyType already holds the new type while the colliders rebuild; the solver body itself
    // follows on the next step.
    RecreateAttachedColliders();
    m_Body->SetType(SolverTypeOf(m_BodyType));
    // Pending moves and the interpolation record belong to the old type, so they end before the
    // constraints are built for the new one.
    ResetInterpolationRecord();
    FinishMovePosition();
    FinishMoveRotation();
    ApplyConstraints();
    // The flags stay stored, so a later change back to dynamic builds the freeze joints again
    // through ApplyConstraints.
    if (m_Constraints != 0 && type == RigidbodyType2D::Static)
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot use 'constraints' on a static body.");
    RefreshColliders();
}

void Rigidbody2D::SetDragBehaviour(bool dragged)
{
    if (m_Body == nullptr || GetBodyType() != RigidbodyType2D::Dynamic)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        MarkContactsForRecheck(*collider);
    // m_BodyType keeps saying dynamic while the solver body is kinematic, and that is how the end
    // of the drag knows what to restore.
    m_Body->SetType(dragged ? b2_kinematicBody : SolverTypeOf(m_BodyType));
}

void Rigidbody2D::SetSimulated(bool simulated, bool teleport)
{
    m_Simulated = simulated;
    if (m_Body == nullptr)
        return;
    // The body is moved to the transform's present pose before it becomes active, so it enters the
    // simulation there and not where it was switched off.
    if (simulated && teleport)
    {
        ResetInterpolationRecord();
        FinishMovePosition();
        FinishMoveRotation();
        if (Transform* transform = TransformOfComponent(*this))
        {
            Vector3f position;
            Quaternionf rotation;
            transform->GetPositionAndRotation(position, rotation);
            m_Body->SetTransform(b2Vec2(position.x, position.y), ZTwistOf(rotation));
        }
    }
    m_Body->SetActive(simulated);
}

void Rigidbody2D::SetUseFullKinematicContacts(bool flag)
{
    m_UseFullKinematicContacts = flag;
    RecreateAttachedColliders();
    if (m_Body != nullptr)
        RefreshColliders();
}

void Rigidbody2D::SetUseAutoMass(bool flag)
{
    m_UseAutoMass = flag;
    RecomputeMass();
}

void Rigidbody2D::SetMass(float mass)
{
    if (m_UseAutoMass)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Mass cannot be set on the rigid-body when it is using auto-mass.");
        return;
    }
    // Returning here spares a mass reset that would change nothing.
    if (std::isnan(mass))
        return;
    m_Mass = ClampPhysics2DValue(mass, b2_minOwnerMass, b2_maxOwnerMass, m_Mass);
    RecomputeMass();
}

float Rigidbody2D::GetInertia() const
{
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return 0.0f;
    // For a body with custom inertia the stored value is returned and the solver's figure is not
    // consulted.
    return m_UseCustomInertia ? m_CustomInertia : m_Body->I;
}

void Rigidbody2D::SetInertia(float inertia)
{
    if (m_Body == nullptr || std::isnan(inertia))
        return;
    // Neither the custom inertia nor its flag is part of Transfer, so it is not kept in stored
    // data. Without a body the call has no effect at all.
    m_CustomInertia = ClampPhysics2DValue(inertia, b2_minOwnerMass, b2_maxOwnerMass, m_CustomInertia);
    m_UseCustomInertia = true;
    RecomputeMass();
}

Vector2f Rigidbody2D::GetCenterOfMass() const
{
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->sweep.localCenter.x, m_Body->sweep.localCenter.y);
}

void Rigidbody2D::SetCenterOfMass(const Vector2f& center)
{
    if (m_Body == nullptr || !std::isfinite(center.x) || !std::isfinite(center.y))
        return;
    m_CustomCenterOfMass = center;
    m_UseCustomCenterOfMass = true;
    RecomputeMass();
}

Vector2f Rigidbody2D::GetWorldCenterOfMass() const
{
    // (0, 0) stands for no answer here; for a static body it is not the body's position.
    if (m_Body == nullptr || m_Body->type == b2_staticBody)
        return Vector2f(0.0f, 0.0f);
    return Vector2f(m_Body->GetWorldCenter().x, m_Body->GetWorldCenter().y);
}

void Rigidbody2D::SetDrag(float drag)
{
    m_LinearDrag = ClampPhysics2DValue(drag, 0.0f, kMaxDrag, m_LinearDrag);
    // While a MovePosition is pending the solver's damping is left alone and only the field
    // changes.
    if (m_Body != nullptr && !m_MovePositionPending)
        m_Body->linearDamping = m_LinearDrag;
}

void Rigidbody2D::SetAngularDrag(float drag)
{
    m_AngularDrag = ClampPhysics2DValue(drag, 0.0f, kMaxDrag, m_AngularDrag);
    if (m_Body != nullptr && !m_MoveRotationPending)
        m_Body->angularDamping = m_AngularDrag;
}

void Rigidbody2D::SetGravityScale(float scale)
{
    m_GravityScale = ClampPhysics2DValue(scale, -kMaxGravityScale, kMaxGravityScale, m_GravityScale);
    // The comparison is with the solver body's value and not the old field, so a body that is out
    // of step is corrected even if the field did not change.
    if (m_Body == nullptr || std::fabs(m_GravityScale - m_Body->gravityScale) <= 0.000001f)
        return;
    m_Body->gravityScale = m_GravityScale;
    // A body at rest has to wake to start falling; a scale of 0 gives it no reason to move.
    if (m_GravityScale != 0.0f)
        WakeBody();
}

void Rigidbody2D::SetInterpolation(int32_t mode)
{
    m_Interpolate = mode >= 0 && mode <= 2 ? mode : kInterpolateNone;
    ResetInterpolationRecord();
    // A body that starts interpolating joins the list at the next step's
    // rebuild (the list is otherwise rebuilt only when a depth list changes).
    Physics2DManager* manager = GetPhysics2DManagerPtr();
    if (m_Body != nullptr && manager != nullptr && m_Interpolate != kInterpolateNone && !m_InterpolationNode.IsLinked())
        manager->MarkBodyListsChanged();
}

void Rigidbody2D::SetSleepMode(int32_t mode)
{
    m_SleepingMode = mode >= 0 && mode <= 2 ? mode : kStartAwake;
    if (m_Body == nullptr)
        return;
    // The two starting modes differ only when a body is created or awakened, so here both just
    // allow sleeping again.
    if (m_SleepingMode != kNeverSleep)
    {
        m_Body->flags |= b2Body::e_autoSleepFlag;
        return;
    }
    m_Body->flags &= ~b2Body::e_autoSleepFlag;
    // Clearing the flag does not rouse a body already asleep, so it is woken explicitly.
    WakeBody();
}

void Rigidbody2D::SetCollisionDetectionMode(int32_t mode)
{
    m_CollisionDetection = mode == 1 ? 1 : 0;
    if (m_Body == nullptr)
        return;
    if (m_CollisionDetection == 1)
        m_Body->flags |= b2Body::e_bulletFlag;
    else
        m_Body->flags &= ~b2Body::e_bulletFlag;
}

void Rigidbody2D::SetConstraints(int32_t constraints)
{
    // Masked before the comparison, so a value that differs only in unknown bits counts as no
    // change and the joints are kept.
    constraints &= kFreezePositionX2D | kFreezePositionY2D | kFreezeRotation2D;
    if (constraints == m_Constraints)
        return;
    m_Constraints = constraints;
    ApplyConstraints();
    if (m_Constraints != 0 && GetBodyType() == RigidbodyType2D::Static)
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Cannot use 'constraints' on a static body.");
}

void Rigidbody2D::SetFreezeRotation(bool freeze)
{
    // Goes through SetConstraints with the position bits kept, so frozen x and y survive.
    SetConstraints(freeze ? (m_Constraints | kFreezeRotation2D) : (m_Constraints & ~kFreezeRotation2D));
}

void Rigidbody2D::SetSharedMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    GetAttachedColliders(colliders);
    for (Collider2D* collider : colliders)
        collider->UpdateFixtureMaterials();
}

// --- Transform changes ---

void Rigidbody2D::OnTransformChanged(int32_t mask)
{
    if (m_Body == nullptr)
        return;
    Physics2DManager* manager = GetPhysics2DManagerPtr();
    const bool managerWriting = manager != nullptr && !manager->GetTransformMessagesEnabled();
    const bool isStatic = m_Body->type == b2_staticBody;
    // With its transform messages off, the manager is writing poses itself, and a body must not
    // react to its own result. What still passes is a body not being written that is kinematic or
    // asleep, such as a sleeping child whose parent has just moved.
    if (managerWriting && (m_WrittenByPhysics || isStatic || !(m_Body->type == b2_kinematicBody || !m_Body->IsAwake())))
        return;
    if ((mask & 0x40) && manager != nullptr)
        manager->RegisterBodyDepth(*this);

    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
        return;
    const bool useMove = (mask & 0x20) != 0 && !isStatic;
    const bool posChanged = (mask & 0x1) != 0;
    const bool rotChanged = (mask & 0x2) != 0;
    Vector3f position;
    Quaternionf rotation;
    transform->GetPositionAndRotation(position, rotation);
    bool posMoved = posChanged;
    // For an interpolated body, a position within 0.0001 of the last rendered pose on both axes is
    // not a real move: 2.00005 against 2 is ignored, 2.001 is not. Without this the drawn,
    // in-between pose would be forced onto the simulated body.
    if (posMoved && m_Interpolate != kInterpolateNone && m_HasPreviousPose &&
        std::fabs(position.x - m_RenderedPose.position.x) <= 0.0001f &&
        std::fabs(position.y - m_RenderedPose.position.y) <= 0.0001f)
        posMoved = false;
    if (!posChanged && !rotChanged)
    {
        // A scale change moves the joints' scaled anchors.
        if (!useMove && (mask & 0x8) != 0)
            RecreateJointsAttachedTo(*m_Body);
        return;
    }

    // Recorded before the branches below, so the next small-move test compares with this pose.
    m_RenderedPose.position = position;
    m_RenderedPose.rotation = rotation;
    // The part that did not change comes from the solver body, because an interpolated transform
    // may trail it; a pure rotation then leaves the simulated position alone.
    const b2Vec2 target = posChanged ? b2Vec2(position.x, position.y) : m_Body->GetPosition();
    const float targetAngle = rotChanged ? ZTwistOf(rotation) : m_Body->GetAngle();
    if (posMoved || rotChanged)
    {
        if (useMove)
        {
            MovePosition(Vector2f(target.x, target.y));
            // MoveRotation takes degrees, while the target angle is in radians.
            MoveRotation(targetAngle * kPhysics2DRadiansToDegrees);
            return;
        }
        // The body moves first, since the freeze joints made by ApplyConstraints anchor at its
        // centre at that moment.
        m_Body->SetTransform(target, targetAngle);
        RefreshColliders();
        ApplyConstraints();
    }
    else if (useMove)
        return;

    // When the manager is the writer, the interpolation record and pending moves are in use and
    // must be left alone.
    if (manager == nullptr || manager->GetTransformMessagesEnabled())
    {
        if (posMoved || rotChanged)
            ResetInterpolationRecord();
        if (posChanged)
            FinishMovePosition();
        if (rotChanged)
            FinishMoveRotation();
    }
    // Attached joints are made again so that they match the new pose.
    RecreateJointsAttachedTo(*m_Body);
}

void Rigidbody2D::OnLayersChanged()
{
    WakeBody();
}

// --- Stored form ---

template<class TransferFunction>
void Rigidbody2D::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(4);
    transfer.Transfer(m_BodyType, "m_BodyType", TransferMetaFlags(0x800000));
    transfer.Transfer(m_Simulated, "m_Simulated");
    transfer.Transfer(m_UseFullKinematicContacts, "m_UseFullKinematicContacts");
    transfer.Transfer(m_UseAutoMass, "m_UseAutoMass");
    // The three flags before this take one byte each, so the stream is padded before the first
    // float.
    transfer.Align();
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_LinearDrag, "m_LinearDrag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_GravityScale, "m_GravityScale");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Transfer(m_SleepingMode, "m_SleepingMode");
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
    transfer.Transfer(m_Constraints, "m_Constraints", TransferMetaFlags(0x400000));
    if constexpr (TransferFunction::IsReading())
    {
        // Older data knew only a frozen rotation, so this sets or clears that one bit and leaves
        // the position bits as read.
        if (transfer.IsOldVersion(1))
        {
            bool fixedAngle = false;
            transfer.Transfer(fixedAngle, "m_FixedAngle");
            m_Constraints = fixedAngle ? (m_Constraints | kFreezeRotation2D) : (m_Constraints & ~kFreezeRotation2D);
        }
        // Version 1 data passes through this step as well as the one above. The old flag knows two
        // types, so such data never loads as static.
        if (transfer.IsOldVersion(3))
        {
            bool isKinematic = false;
            transfer.Transfer(isKinematic, "m_IsKinematic");
            m_BodyType = int32_t(isKinematic ? RigidbodyType2D::Kinematic : RigidbodyType2D::Dynamic);
        }
        // Runs after both conversions, so whatever they produced is bounded too.
        ClampFields(true);
    }
}
