/*
 * Turns a 2D collider's settings into fixtures on a solver body, or hands its geometry to a
 * composite collider that stands in for it. CreateShapes picks the body through FindAttachedBody,
 * asks the derived class for shapes in that body's space, and records the matrix and scale it
 * used. DestroyShapes undoes this, and RecreateShapes runs both around a settings or hierarchy
 * change. OnTransformChanged compares the recorded matrix and scale with fresh ones to decide
 * whether a rebuild is due. The fixtures in m_Shapes share one body, so the code reads the body
 * from the first of them. m_Composite is a stored lookup that must be current before shapes are
 * made.
 */
#include "Runtime/Physics2D/Collider2D.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Physics2D/CompositeCollider2D.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DSettings.h"
#include "Runtime/Physics2D/PhysicsMaterial2D.h"
#include "Runtime/Physics2D/Rigidbody2D.h"
#include "Runtime/Physics2D/Solver/Body.h"
#include "Runtime/Physics2D/Solver/Contact.h"
#include "Runtime/Physics2D/Solver/Fixture.h"
#include "Runtime/Physics2D/Solver/Shapes.h"

using namespace orvex;

namespace
{
constexpr float kMaxDensity = 1000000.0f;

// Passes the message's integer on as the change mask. The cast is unchecked because the callback
// is registered for Collider2D.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnTransformChanged(int32_t(data.data));
}

void HandleLayersChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Collider2D*>(receiver)->OnLayersChanged();
}

void HandleDidAddComponent(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnDidAddComponent(reinterpret_cast<Component*>(data.data));
}

void HandleDidRemoveComponent(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Collider2D*>(receiver)->OnDidRemoveComponent(reinterpret_cast<Component*>(data.data));
}

// The message carries a pointer to the polygon; a null one is ignored, since the callee takes a
// reference.
void HandleSetPolygon2D(Object* receiver, int32_t, MessageData& data)
{
    if (data.data != 0)
        static_cast<Collider2D*>(receiver)->OnSetPolygon2D(*reinterpret_cast<const Polygon2D*>(data.data));
}

void InitializeCollider2DClass()
{
    // A message with a negative index is left unregistered, so the callbacks depend on the
    // messages having their indices before this runs.
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = Collider2D::GetTypeStatic();
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnTransformChanged, HandleTransformChanged, &MessageParameterTypes::Int);
    if (kOnLayersChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnLayersChanged, HandleLayersChanged, nullptr);
    if (kOnDidAddComponent.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidAddComponent, HandleDidAddComponent,
                                        kOnDidAddComponent.GetParameterType());
    if (kOnDidRemoveComponent.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnDidRemoveComponent, HandleDidRemoveComponent,
                                        kOnDidRemoveComponent.GetParameterType());
    if (kOnSetPolygon2D.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnSetPolygon2D, HandleSetPolygon2D, kOnSetPolygon2D.GetParameterType());
}

// An effector component: of the 2D effector base class or one derived from it
// (no such component before the effectors are registered).
bool IsEffector(const Component* component)
{
    if (component == nullptr)
        return false;
    const RuntimeTypeRecord* effector = FindTypeByName("Effector2D");
    return effector != nullptr && component->IsDerivedFrom(*effector);
}

Rigidbody2D* FirstRigidbodyOf(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<Rigidbody2D*>(gameObject->QueryComponentByType(Rigidbody2D::GetTypeStatic()));
}

// Whether fixtures may hang on this body: it must not be the excluded one, must be on an active
// game object and must already have a solver body. FindAttachedBody moves on to the next parent
// when this fails.
bool Qualifies(const Rigidbody2D* body, const Rigidbody2D* excluded)
{
    return body != nullptr && body != excluded && body->GetGameObjectPtr() != nullptr &&
           body->GetGameObjectPtr()->IsActive() && body->GetBody() != nullptr;
}

// The rotation about z of a world rotation, as the body takes it.
Quaternionf ZRotationOf(const Quaternionf& rotation)
{
    // Quaternions take half angles: a twist of 90 degrees gives (0, 0, 0.707, 0.707).
    const float angle = ZTwistOf(rotation);
    return Quaternionf(0.0f, 0.0f, std::sin(angle * 0.5f), std::cos(angle * 0.5f));
}

// The body's own wake rule for any body.
void WakeSolverBody(b2Body* body)
{
    if (body->type == b2_staticBody)
        body->SetAwake(false);
    else if (!body->IsAwake())
        body->SetAwake(true);
}

// Without a body or transform the scale counts as one, so colliders on the ground body compare
// equal from one check to the next.
Vector3f LocalScaleOf(const Rigidbody2D* body)
{
    Transform* transform = body != nullptr ? TransformOfComponent(*body) : nullptr;
    return transform != nullptr ? transform->GetLocalScale() : Vector3f(1.0f, 1.0f, 1.0f);
}
} // namespace

ORVEX_IMPLEMENT_CLASS(Collider2D, 53, .isAbstract = true, .initCallback = InitializeCollider2DClass,
                      .runtimeRecord = &BuiltinMessageClassTypes::Collider2D)
IMPLEMENT_OBJECT_SERIALIZE(Collider2D)

Collider2D::Collider2D(MemoryLabel label, ObjectCreationMode mode) : Behaviour(label, mode), m_Shapes(kMemPhysics2D) {}

// Sets the stored settings alone. Existing fixtures keep their old values until they are rebuilt
// or updated.
void Collider2D::ResetColliderFields()
{
    m_Density = 1.0f;
    m_Material = PPtr<PhysicsMaterial2D>();
    m_Offset = Vector2f(0.0f, 0.0f);
    m_IsTrigger = false;
    m_UsedByEffector = false;
    m_UsedByComposite = false;
}

void Collider2D::Reset()
{
    Behaviour::Reset();
    ResetColliderFields();
}

// One non-finite component discards both: (NaN, 3) gives (1, 1). Otherwise each axis is raised to
// at least 0.0001, so (-2, 3) gives (0.0001, 3) and a shape keeps some extent.
Vector2f Collider2D::ClampSize(const Vector2f& size)
{
    if (!std::isfinite(size.x) || !std::isfinite(size.y))
        return Vector2f(1.0f, 1.0f);
    return Vector2f(size.x < 0.0001f ? 0.0001f : size.x, size.y < 0.0001f ? 0.0001f : size.y);
}

void Collider2D::CheckConsistency()
{
    Behaviour::CheckConsistency();
    m_Density = ClampPhysics2DValue(m_Density, 0.0f, kMaxDensity, 1.0f);
    if (!std::isfinite(m_Offset.x) || !std::isfinite(m_Offset.y))
        m_Offset = Vector2f(0.0f, 0.0f);
    // Loaded data may carry the flag for a collider type that cannot be merged; clearing it keeps
    // the composite paths from being taken.
    if (GetCompositeCapable() == 0)
        m_UsedByComposite = false;
}

// --- Where the fixtures hang ---

b2Body* Collider2D::FindAttachedBody(Rigidbody2D* excludedBody, Matrix4x4f& colliderToBody) const
{
    // Looks on the collider's own game object first, then up the parents, and ends at the ground
    // body. The matrix returned takes collider space to the space of the chosen body, so it must
    // be used with that body and no other.
    Transform* transform = TransformOfComponent(*this);
    if (transform == nullptr)
    {
        colliderToBody.SetIdentity();
        return GetPhysics2DGroundBody();
    }
    const Matrix4x4f localToWorld = transform->GetLocalToWorldMatrix();
    Rigidbody2D* own = FirstRigidbodyOf(GetGameObjectPtr());
    if (Qualifies(own, excludedBody))
    {
        // A composite's paths are in body space already.
        if (GetType()->IsDerivedFrom(CompositeCollider2D::GetTypeStatic()))
        {
            colliderToBody.SetIdentity();
            return own->GetBody();
        }
        // Only scale, skew and tilt stay: the body carries position and angle.
        Matrix4x4f withoutPosition = localToWorld;
        // Elements 12 to 14 hold the translation of the column-major matrix.
        withoutPosition[12] = withoutPosition[13] = withoutPosition[14] = 0.0f;
        Matrix4x4f unturn;
        Quaternionf turn = ZRotationOf(transform->GetRotation());
        // Negating x, y and z inverts a unit quaternion. With a scale of 2 and a turn of 90
        // degrees about z, the turn cancels and a plain scale of 2 remains, so moving or spinning
        // the body leaves the matrix unchanged.
        unturn.SetTR(Vector3f(0.0f, 0.0f, 0.0f), Quaternionf(-turn.x, -turn.y, -turn.z, turn.w));
        colliderToBody = unturn;
        colliderToBody *= withoutPosition;
        return own->GetBody();
    }
    for (Transform* parent = transform->GetParent(); parent != nullptr; parent = parent->GetParent())
    {
        Rigidbody2D* body = FirstRigidbodyOf(parent->GetGameObjectPtr());
        if (!Qualifies(body, excludedBody))
            continue;
        // The inverse of the parent body's rigid placement, then the full
        // placement of the collider.
        Matrix4x4f placement;
        // The parent's scale is left out of the inverse and so stays in the result. With a body at
        // (10, 0), a parent scale of 2 and a child at local (1, 0), the child's world position is
        // (12, 0) and its place in body space is (2, 0).
        placement.SetTRInverse(parent->GetPosition(), ZRotationOf(parent->GetRotation()));
        colliderToBody = placement;
        colliderToBody *= localToWorld;
        return body->GetBody();
    }
    colliderToBody = localToWorld;
    return GetPhysics2DGroundBody();
}

// Live fixtures answer first, as they show where the collider really hangs. The hierarchy search
// takes the nearest rigid body component even if it is inactive or has no solver body, unlike
// FindAttachedBody.
Rigidbody2D* Collider2D::GetAttachedRigidbody(bool searchHierarchy) const
{
    if (!m_Shapes.empty() && m_Shapes[0]->body->userData != nullptr)
        return static_cast<Rigidbody2D*>(m_Shapes[0]->body->userData);
    if (!searchHierarchy)
        return nullptr;
    for (Transform* transform = TransformOfComponent(*this); transform != nullptr; transform = transform->GetParent())
    {
        if (Rigidbody2D* body = FirstRigidbodyOf(transform->GetGameObjectPtr()))
            return body;
    }
    return nullptr;
}

// The first material found wins: the collider's own, the rigid body's shared one, the project
// default, then the built-in constants. The body is searched through the hierarchy so that this
// also works before any fixture exists.
PhysicsMaterialValues2D Collider2D::GetMaterialValues() const
{
    const PhysicsMaterial2D* material = m_Material;
    if (material == nullptr)
    {
        if (const Rigidbody2D* body = GetAttachedRigidbody(true))
            material = body->GetSharedMaterial();
    }
    if (material == nullptr)
    {
        if (const Physics2DSettings* settings = GetPhysics2DSettingsPtr())
            material = settings->GetDefaultMaterial();
    }
    if (material == nullptr)
        return {kPhysicsMaterial2DDefaultFriction, kPhysicsMaterial2DDefaultBounciness};
    return {material->GetFriction(), material->GetBounciness()};
}

// --- Fixtures ---

bool Collider2D::CreateShapes(Rigidbody2D* excludedBody)
{
    // New fixtures are appended to m_Shapes, so the old ones must have been destroyed before this
    // is called. An inactive or disabled collider returns false and gets nothing.
    m_ErrorState = kCollider2DNoError;
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive() || !GetEnabled())
        return false;
    Matrix4x4f matrix;
    b2Body* body = FindAttachedBody(excludedBody, matrix);
    if (body == nullptr)
        return false;
    Rigidbody2D* rigidbody = static_cast<Rigidbody2D*>(body->userData);

    // The composite is looked up again here just when a body is being excluded, because the
    // collider may then land on another body. Other callers must have set m_Composite beforehand.
    if (excludedBody != nullptr)
        m_Composite = FindCompositeCollider(rigidbody);
    const int32_t capability = GetCompositeCapable();
    // Unlike IsComposited, this does not ask whether the composite already contains the collider,
    // since the calls below are what add it.
    const bool merged = m_Composite != nullptr && m_UsedByComposite && capability != 0;

    dynamic_array<b2Shape*> shapes(kMemTempAlloc);
    bool generated = true;
    // A merged collider of capability 2 delivers paths instead, so no solver shapes are generated
    // for it.
    if (!(merged && capability == 2))
        generated = GenerateShapes(shapes, matrix);
    if (merged)
    {
        // The geometry goes to the composite; this collider makes no
        // fixtures of its own.
        if (capability == 1 || !generated)
            m_Composite->AddSubColliderShapes(this, shapes);
        else
        {
            orvex::IntPolygons paths;
            generated = GenerateCompositePaths(paths, matrix);
            m_Composite->AddSubColliderPaths(this, paths);
        }
        if (generated)
        {
            // Recorded on success for OnTransformChanged, which rebuilds when the current
            // placement differs from these values.
            m_BodyMatrix = matrix;
            m_BodyScale = LocalScaleOf(rigidbody);
        }
    }
    else if (generated)
    {
        const PhysicsMaterialValues2D material = GetMaterialValues();
        const bool autoMass =
            rigidbody != nullptr && rigidbody->GetUseAutoMass() && rigidbody->GetBodyType() == RigidbodyType2D::Dynamic;
        m_Shapes.reserve(shapes.size());
        for (b2Shape* shape : shapes)
        {
            b2FixtureDef def;
            def.shape = shape;
            def.userData = this;
            def.friction = material.friction;
            def.restitution = material.bounciness;
            // The collider's density counts only for a dynamic body with automatic mass; other
            // fixtures get 1.
            def.density = autoMass ? m_Density : 1.0f;
            def.isSensor = m_IsTrigger;
            if (b2Fixture* fixture = body->CreateFixture(&def, false))
                m_Shapes.push_back(fixture);
        }
        // Mass depends on the whole set of fixtures, so it is computed once after the loop.
        body->ResetMassData();
        m_BodyMatrix = matrix;
        m_BodyScale = LocalScaleOf(rigidbody);
    }
    // The temporary shapes are freed on the merged path too, so neither the fixtures nor the
    // composite may keep these pointers.
    for (b2Shape* shape : shapes)
        FreeTemporaryShape2D(shape);
    return generated;
}

// The mode decides how final this is. A plain rebuild keeps composite membership and has its
// contacts rechecked; the other modes end the contacts and leave the composite. Calling it without
// fixtures is valid, and a composited collider relies on that, having none of its own.
void Collider2D::DestroyShapes(int32_t mode, bool sendMessages)
{
    if (!m_Shapes.empty())
    {
        // Must come before the fixtures go, since destroying a fixture destroys its contacts.
        if (mode == kCollider2DRebuild)
            MarkContactsForRecheck(*this);
        b2Body* body = m_Shapes[0]->body;
        for (b2Fixture* fixture : m_Shapes)
            body->DestroyFixture(fixture, false);
        body->ResetMassData();
        m_Shapes.clear_dealloc();
    }
    if (mode != kCollider2DRebuild)
    {
        // Queued messages of this collider stop, and its own exits go now.
        StopQueuedContacts(*this);
        ProcessContacts(this, sendMessages);
    }
    m_ErrorState = kCollider2DNoError;
    m_BodyMatrix.SetIdentity();
    if (mode != kCollider2DRebuild && m_Composite != nullptr && m_Composite->ContainsSubCollider(this))
        m_Composite->RemoveSubCollider(this);
    // Disabling keeps the pointer, because SetEnabled(true) calls CreateShapes without a new
    // lookup. After a deactivation AwakeAfterLoad finds the composite again.
    if (mode == kCollider2DDeactivate)
        m_Composite = nullptr;
}

void Collider2D::RecreateShapes(Rigidbody2D* excludedBody)
{
    // Read before DestroyShapes, which may take the collider out of the composite and so change
    // the answer.
    const bool composited = IsComposited();
    CompositeCollider2D* composite = m_Composite;
    // The neighbours are found through the contact list, so they are woken while the old fixtures
    // still exist. A composited collider has no such contacts; its composite is held back from
    // regenerating while the old geometry is removed.
    if (!composited)
        WakeTouchingBodies();
    else
        composite->SetSuppressRegeneration(true);
    DestroyShapes(excludedBody != nullptr ? kCollider2DRebuildWithoutBody : kCollider2DRebuild, true);
    if (composited)
        composite->SetSuppressRegeneration(false);
    // A plain rebuild leaves membership alone, so a collider whose composite flag was just
    // switched off is taken out here before it makes its own fixtures.
    if (!m_UsedByComposite && m_Composite != nullptr && m_Composite->ContainsSubCollider(this))
        m_Composite->RemoveSubCollider(this);
    GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive())
        CreateShapes(excludedBody);
    if (!m_Shapes.empty())
    {
        if (Rigidbody2D* body = static_cast<Rigidbody2D*>(m_Shapes[0]->body->userData))
            body->WakeBody();
    }
}

void Collider2D::WakeTouchingBodies()
{
    if (m_Shapes.empty())
        return;
    // This is the contact list of the whole body, so bodies touching its other colliders are woken
    // as well. Contacts with the persistent disable flag are passed over.
    for (b2ContactEdge* edge = m_Shapes[0]->body->contactList; edge != nullptr; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->flags & b2Contact::e_persistentDisableFlag)
            continue;
        WakeSolverBody(contact->fixtureA->body);
        WakeSolverBody(contact->fixtureB->body);
    }
}

// Friction and bounciness are written into the live fixtures, so a material change needs no
// rebuild.
void Collider2D::UpdateFixtureMaterials()
{
    if (m_Shapes.empty())
        return;
    const PhysicsMaterialValues2D material = GetMaterialValues();
    for (b2Fixture* fixture : m_Shapes)
    {
        fixture->friction = material.friction;
        fixture->restitution = material.bounciness;
    }
}

// A composite collider is ruled out itself, so that it can't be merged into a composite.
bool Collider2D::IsCompositeCapableHere() const
{
    return GetCompositeCapable() != 0 && !GetType()->IsDerivedFrom(CompositeCollider2D::GetTypeStatic());
}

// True once the composite really holds this collider; the flag and the pointer alone are not
// enough.
bool Collider2D::IsComposited() const
{
    return m_Composite != nullptr && m_UsedByComposite && GetCompositeCapable() != 0 &&
           m_Composite->ContainsSubCollider(this);
}

// The composite is sought on the rigid body's game object, not on the collider's, so a child
// collider finds the one beside its parent's body.
CompositeCollider2D* Collider2D::FindCompositeCollider(Rigidbody2D* body) const
{
    if (!IsCompositeCapableHere())
        return nullptr;
    if (body == nullptr)
        body = GetAttachedRigidbody(true);
    if (body == nullptr || body->GetGameObjectPtr() == nullptr)
        return nullptr;
    return static_cast<CompositeCollider2D*>(
        body->GetGameObjectPtr()->QueryComponentByType(CompositeCollider2D::GetTypeStatic()));
}

void Collider2D::OnRigidbodyChanged(Rigidbody2D* rigidbody)
{
    // Leaves the old composite while the pointer to it is still at hand; the code below replaces
    // it.
    if (m_Composite != nullptr && m_Composite->ContainsSubCollider(this))
        m_Composite->RemoveSubCollider(this);
    if (!IsCompositeCapableHere())
        m_Composite = nullptr;
    else if (rigidbody != nullptr)
        m_Composite = rigidbody->GetGameObjectPtr() != nullptr
                          ? static_cast<CompositeCollider2D*>(rigidbody->GetGameObjectPtr()->QueryComponentByType(
                                CompositeCollider2D::GetTypeStatic()))
                          : nullptr;
    else
        m_Composite = FindCompositeCollider(nullptr);
    // No body is excluded here, so CreateShapes uses the m_Composite chosen above instead of
    // looking it up.
    if (GetEnabled())
        RecreateShapes(nullptr);
}

// The pointer is dropped between destroying and creating, so CreateShapes sees no composite and
// makes the collider's own fixtures. A plain rebuild does not remove the collider from the
// composite's list.
void Collider2D::ReleaseFromComposite()
{
    DestroyShapes(kCollider2DRebuild, true);
    m_Composite = nullptr;
    GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive())
        CreateShapes(nullptr);
}

// As ReleaseFromComposite, but with a fresh lookup in the middle, so the geometry goes to
// whichever composite the body has now.
void Collider2D::RefreshComposite()
{
    DestroyShapes(kCollider2DRebuild, true);
    m_Composite = FindCompositeCollider(nullptr);
    GameObject* gameObject = GetGameObjectPtr();
    if (GetEnabled() && gameObject != nullptr && gameObject->IsActive())
        CreateShapes(nullptr);
}

// --- Life cycle ---

void Collider2D::AwakeAfterLoad(int32_t awakeMode)
{
    Behaviour::AwakeAfterLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    m_Effector = nullptr;
    // Stops at the first effector in component order.
    for (uint32_t i = 0; i < gameObject->GetComponentCount() && m_Effector == nullptr; ++i)
    {
        if (IsEffector(gameObject->GetComponentPtrAtIndex(i)))
            m_Effector = gameObject->GetComponentPtrAtIndex(i);
    }
    // Has to precede both IsComposited and CreateShapes, which read the stored pointer.
    m_Composite = FindCompositeCollider(nullptr);
    if ((awakeMode & 0x3) != 0 && !(awakeMode & 0xC) && IsComposited())
    {
        // Merged geometry comes from the composite's stored paths.
        const Rigidbody2D* body = GetAttachedRigidbody(true);
        m_BodyScale = LocalScaleOf(body);
        return;
    }
    // With any of the four lowest bits set, the fixtures are built afresh without waking the
    // neighbours.
    if ((awakeMode & 0x4) || (awakeMode & 0x8) || (awakeMode & 0x3) != 0)
    {
        if (!m_Shapes.empty())
            DestroyShapes(kCollider2DRebuild, true);
        CreateShapes(nullptr);
        return;
    }
    // Mode 0 or bit 0x10 takes the full rebuild, which also wakes touching bodies. A mode such as
    // 0x20 alone matches neither test and leaves the fixtures as they are.
    if (awakeMode == 0 || (awakeMode & 0x10))
        RecreateShapes(nullptr);
}

void Collider2D::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    // The base state changes first because CreateShapes returns early while GetEnabled is false.
    // Enabling on an inactive game object just stores the flag.
    Behaviour::SetEnabled(enabled);
    GameObject* gameObject = GetGameObjectPtr();
    if (enabled && gameObject != nullptr && gameObject->IsActive())
        CreateShapes(nullptr);
    else if (!enabled)
        DestroyShapes(kCollider2DDisable, true);
}

void Collider2D::Deactivate(int32_t deactivationMode)
{
    // Exit messages are held back in deactivation mode 2. The fixtures go before the base class
    // deactivates.
    DestroyShapes(kCollider2DDeactivate, deactivationMode != 2);
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->ForgetIgnoredPairs(*this);
    Behaviour::Deactivate(deactivationMode);
}

void Collider2D::CleanupBeforeDestroy()
{
    // No messages are sent from an object that is being destroyed.
    DestroyShapes(kCollider2DDeactivate, false);
    if (Physics2DManager* manager = GetPhysics2DManagerPtr())
        manager->ForgetIgnoredPairs(*this);
    Behaviour::CleanupBeforeDestroy();
}

void Collider2D::OnDidAddComponent(Component* component)
{
    if (IsEffector(component))
        m_Effector = component;
}

void Collider2D::OnDidRemoveComponent(Component* component)
{
    if (m_Effector != nullptr && IsEffector(component))
        m_Effector = nullptr;
}

void Collider2D::OnTransformChanged(int32_t mask)
{
    const Physics2DManager* manager = GetPhysics2DManagerPtr();
    // Ignored while the collider is not added to its manager, or while the physics manager has
    // transform messages switched off.
    if (!IsAddedToManager() || (manager != nullptr && !manager->GetTransformMessagesEnabled()))
        return;
    if (mask & 0x40)
    {
        // Checks whether the collider now belongs to another rigid body. A solver body without
        // user data compares as null, as does having no fixtures.
        Rigidbody2D* current = m_Shapes.empty() ? nullptr : static_cast<Rigidbody2D*>(m_Shapes[0]->body->userData);
        Matrix4x4f matrix;
        b2Body* target = FindAttachedBody(nullptr, matrix);
        Rigidbody2D* targetBody = target != nullptr ? static_cast<Rigidbody2D*>(target->userData) : nullptr;
        if (targetBody != current)
        {
            RecreateShapes(nullptr);
            return;
        }
    }
    Matrix4x4f matrix;
    b2Body* body = FindAttachedBody(nullptr, matrix);
    const Vector3f scale = LocalScaleOf(body != nullptr ? static_cast<Rigidbody2D*>(body->userData) : nullptr);
    const Vector3f d(scale.x - m_BodyScale.x, scale.y - m_BodyScale.y, scale.z - m_BodyScale.z);
    // A squared length of 1e-10 is a distance of 0.00001. This and the per-element tolerance below
    // keep rounding noise from causing rebuilds.
    bool same = d.x * d.x + d.y * d.y + d.z * d.z <= 1e-10f;
    for (int i = 0; same && i < 16; ++i)
        same = std::fabs(matrix[i] - m_BodyMatrix[i]) <= 1e-5f;
    // A difference matters only with bit 0x1, 0x2 or 0x8 in the mask; 0x40 alone rebuilds just for
    // a change of body, above.
    if (!same && (mask & (0x8 | 0x1 | 0x2)))
        RecreateShapes(nullptr);
}

void Collider2D::OnLayersChanged()
{
    for (b2Fixture* fixture : m_Shapes)
        fixture->Refilter();
    if (!m_Shapes.empty())
        WakeSolverBody(m_Shapes[0]->body);
}

// --- Shared properties ---

void Collider2D::SetDensity(float density)
{
    const Rigidbody2D* body = GetAttachedRigidbody(false);
    // NaN is refused here together with the unsuitable bodies, and m_Density stays as it was. The
    // test also guarantees a first fixture for the lines below.
    if (m_Shapes.empty() || body == nullptr || !body->GetUseAutoMass() ||
        body->GetBodyType() != RigidbodyType2D::Dynamic || std::isnan(density))
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(),
                     "Density cannot be set on the collider unless it is attached to a dynamic rigid-body that is "
                     "using auto-mass.");
        return;
    }
    m_Density = ClampPhysics2DValue(density, 0.0f, kMaxDensity, m_Density);
    for (b2Fixture* fixture : m_Shapes)
        fixture->density = m_Density;
    // The fixtures' densities must all be written before the body's mass is recomputed from them.
    m_Shapes[0]->body->ResetMassData();
    WakeSolverBody(m_Shapes[0]->body);
}

void Collider2D::SetIsTrigger(bool trigger)
{
    if (trigger == m_IsTrigger)
        return;
    m_IsTrigger = trigger;
    // The sensor flag is given to a fixture when it is created, so a change means new fixtures.
    RecreateShapes(nullptr);
}

void Collider2D::SetUsedByComposite(bool used)
{
    if (GetCompositeCapable() == 0)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "%s.usedByComposite assign attempt for '%s' is not valid as collider is not capable of being "
                     "composited.",
                     GetClassName(), GetName());
        return;
    }
    // Setting the same value again is not filtered out and rebuilds too. When switched off,
    // m_Composite is kept, and RecreateShapes uses it to leave the composite.
    m_UsedByComposite = used;
    // A composite added after this collider is found here.
    if (used && m_Composite == nullptr)
        m_Composite = FindCompositeCollider(nullptr);
    RecreateShapes(nullptr);
}

void Collider2D::SetOffset(const Vector2f& offset)
{
    if (!std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    const float dx = offset.x - m_Offset.x;
    const float dy = offset.y - m_Offset.y;
    // A shift of 0.000005 squares to 2.5e-11 and is dropped; one of 0.00002 gives 4e-10 and
    // rebuilds. The comparison is with the stored offset, so small dropped steps do not add up.
    if (dx * dx + dy * dy <= 1e-10f)
        return;
    m_Offset = offset;
    RecreateShapes(nullptr);
}

void Collider2D::SetSharedMaterial(PPtr<PhysicsMaterial2D> material)
{
    m_Material = material;
    UpdateFixtureMaterials();
}

// Reports what the first fixture uses; without fixtures it works out the value the next ones would
// get.
float Collider2D::GetFriction() const
{
    return m_Shapes.empty() ? GetMaterialValues().friction : m_Shapes[0]->friction;
}

float Collider2D::GetBounciness() const
{
    return m_Shapes.empty() ? GetMaterialValues().bounciness : m_Shapes[0]->restitution;
}

// The point is in world space, as each test applies the body's transform. A collider without
// fixtures, such as a composited one, gives false.
bool Collider2D::OverlapPoint(const Vector2f& point) const
{
    for (const b2Fixture* fixture : m_Shapes)
    {
        if (fixture->shape->TestPoint(fixture->body->xf, b2Vec2(point.x, point.y)))
            return true;
    }
    return false;
}

// The order and the names are the stored format, so changing either affects existing data. Align
// pads after the flags so that the offset starts on an aligned position.
template<class TransferFunction>
void Collider2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    transfer.Transfer(m_Density, "m_Density");
    transfer.Transfer(m_Material, "m_Material");
    transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_UsedByEffector, "m_UsedByEffector");
    transfer.Transfer(m_UsedByComposite, "m_UsedByComposite", TransferMetaFlags(0x800000));
    transfer.Align();
    transfer.Transfer(m_Offset, "m_Offset");
}
