/*
 * Builds, updates and removes the one physics shape behind a collider. Create, supplied by the
 * concrete collider, hands its geometry to CreateShapeAndActor, which finds the rigid body, puts
 * the shape on its actor or on a new static one, then writes flags, filter data and pose; Cleanup
 * undoes this, and enabling, loading and re-parenting combine the two. A null m_Shape means
 * nothing is built. The actor's userData tells whose actor it is: a Rigidbody, or null for a
 * static actor the collider owns. The registry slot written into the filter data leads from a
 * shape back to its collider and its ignore list.
 */
#include "Runtime/Physics/Collider.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cmath>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/VehiclesModuleInterface.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"

using namespace orvexpx;

namespace
{
constexpr const char* kNoActorMessage =
    "Could not create actor. Maybe you are using too many colliders or rigidbodies in your scene?";

// Slot i + 1 of the registry holds collider i; freed slots are reused.
dynamic_array<Collider*>& Registry()
{
    static dynamic_array<Collider*> registry(kMemPhysics);
    return registry;
}

// Takes the first free entry, so with entries {A, null, C} a new collider lands at index 1 and
// gets slot 2. With no free entry it is appended, and the size after the push is already the slot
// counted from 1.
uint32_t AcquireSlot(Collider* collider)
{
    dynamic_array<Collider*>& registry = Registry();
    for (size_t i = 0; i < registry.size(); ++i)
    {
        if (registry[i] == nullptr)
        {
            registry[i] = collider;
            return uint32_t(i + 1);
        }
    }
    registry.push_back(collider);
    return uint32_t(registry.size());
}

// Blanks the entry instead of erasing it: erasing would shift the later colliders, and the slot
// numbers stored in their shapes' filter data would then name the wrong ones. Slot 0, held by a
// collider that never took one, is ignored.
void ReleaseSlot(uint32_t slot)
{
    if (slot != 0 && slot <= Registry().size())
        Registry()[slot - 1] = nullptr;
}

// Asks only the first collider's list, which is enough as long as ignored colliders list each
// other. An empty or freed slot gives false, so such a pair is not ignored.
bool SlotsIgnoreEachOther(uint32_t first, uint32_t second)
{
    const Collider* a = ColliderFromRegistrySlot(first);
    const Collider* b = ColliderFromRegistrySlot(second);
    return a != nullptr && b != nullptr && a->IgnoresCollider(*b);
}

void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    // Only an existing manager with the setting off holds the change back; without a manager it is
    // still delivered.
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr && !manager->GetCollidersReceiveTransformChanges())
        return;
    static_cast<Collider*>(receiver)->TransformChanged(int32_t(data.data));
}

void HandleLayersChanged(Object* receiver, int32_t, MessageData&)
{
    static_cast<Collider*>(receiver)->OnLayersChanged();
}

void HandleForceRecreate(Object* receiver, int32_t, MessageData&)
{
    Collider* collider = static_cast<Collider*>(receiver);
    GameObject* gameObject = collider->GetGameObjectPtr();
    // An inactive or disabled collider is to have no shape, so the request is dropped for it.
    if (gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled())
        collider->Create(nullptr);
}

void PostInitializeColliderClass()
{
    // Gives the pair filter access to the ignore lists by slot number; the class cleanup takes the
    // function away again.
    SetColliderIgnoreQuery(&SlotsIgnoreEachOther);
    MessageHandler& handler = GetMessageHandler();
    const RuntimeTypeRecord& type = Collider::GetTypeStatic();
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnTransformChanged, HandleTransformChanged,
                                        &MessageParameterTypes::Int);
    if (kOnLayersChanged.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kOnLayersChanged, HandleLayersChanged, kOnLayersChanged.GetParameterType());
    if (kForceRecreateCollider.GetMessageIndex() >= 0)
        handler.RegisterMessageCallback(type, kForceRecreateCollider, HandleForceRecreate,
                                        kForceRecreateCollider.GetParameterType());
}

void CleanupColliderClass()
{
    SetColliderIgnoreQuery(nullptr);
}

bool IsFiniteRelativePose(const Matrix4x4f& m)
{
    // Thirteen of the sixteen elements are tested, all but 3, 7 and 11. One NaN or infinity among
    // them rejects the pose before it can reach a shape.
    static const int kExamined[] = {0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, 15};
    for (int index : kExamined)
    {
        if (!std::isfinite(m[index]))
            return false;
    }
    return true;
}
} // namespace

// Slots count from 1, so slot 3 reads entry 2. A slot past the end gives null just as 0 does.
Collider* ColliderFromRegistrySlot(uint32_t slot)
{
    return slot != 0 && slot <= Registry().size() ? Registry()[slot - 1] : nullptr;
}

// Stay is tested first because its value holds the other one: 0x21C is 0x214 plus 0x8. An object
// wanting both enter and stay must therefore get the larger value.
uint32_t ContactReportBits(uint32_t interestMask)
{
    if (WantsMessage(interestMask, kOnCollisionStay))
        return 0x21C;
    if (WantsMessage(interestMask, kOnCollisionEnter) || WantsMessage(interestMask, kOnCollisionExit))
        return 0x214;
    return 0;
}

PxShapeFlags ColliderShapeFlags(PxShapeFlags flags, bool isTrigger, PxGeometryType::Enum geometry,
                                bool onNonKinematicBody)
{
    // PhysX does not accept a shape that is both trigger and simulation shape, so each branch
    // clears the one flag before it sets the other. Flags besides trigger, simulation and query,
    // such as visualization, pass through unchanged.
    if (isTrigger)
        return PxShapeFlags((flags & ~PxShapeFlag::eSIMULATION_SHAPE) | PxShapeFlag::eSCENE_QUERY_SHAPE |
                            PxShapeFlag::eTRIGGER_SHAPE);
    flags = PxShapeFlags((flags & ~PxShapeFlag::eTRIGGER_SHAPE) | PxShapeFlag::eSCENE_QUERY_SHAPE);
    // PhysX does not simulate triangle meshes or height fields on a non-kinematic dynamic body.
    // Such a shape still answers raycasts; on a static actor or a kinematic body the same geometry
    // keeps its simulation flag.
    const bool queryOnly = (geometry == PxGeometryType::eTRIANGLEMESH || geometry == PxGeometryType::eHEIGHTFIELD) &&
                           onNonKinematicBody;
    return queryOnly ? PxShapeFlags(flags & ~PxShapeFlag::eSIMULATION_SHAPE)
                     : PxShapeFlags(flags | PxShapeFlag::eSIMULATION_SHAPE);
}

ORVEX_IMPLEMENT_CLASS(Collider, 56, .isAbstract = true, .postInitCallback = PostInitializeColliderClass,
                      .cleanupCallback = CleanupColliderClass, .runtimeRecord = &BuiltinMessageClassTypes::Collider)
IMPLEMENT_OBJECT_SERIALIZE(Collider)

Collider::Collider(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode), m_IgnoredColliders(kMemPhysics)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The manager's default is copied once, at construction. Without a manager the value stays 0,
    // and CreateShapeAndActor then leaves the shape's contact offset as PhysX made it.
    m_ContactOffset = manager != nullptr ? manager->GetDefaultContactOffset() : 0.0f;
}

Transform* Collider::GetTransformPtr() const
{
    GameObject* gameObject = GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

Vector3f Collider::GetTransformPosition() const
{
    Transform* transform = GetTransformPtr();
    return transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
}

Rigidbody* Collider::GetRigidbody() const
{
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr)
        return nullptr;
    // This is the body the shape hangs on now, which can differ from the one the hierarchy would
    // give; TransformChanged compares the two. The cast is unchecked, so an actor's userData must
    // be null or a Rigidbody.
    return static_cast<Rigidbody*>(m_Shape->getActor()->userData);
}

// Walks from the own game object up to the root, stepping over bodies on inactive objects and over
// `ignore`. With bodies on a parent B and a grandparent A the result is B, but with B ignored,
// because it is going away, the collider falls to A.
Rigidbody* Collider::FindNewAttachedRigidbody(Rigidbody* ignore) const
{
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr)
        return nullptr;
    Rigidbody* own = static_cast<Rigidbody*>(gameObject->QueryComponentByType(Rigidbody::GetTypeStatic()));
    if (own != nullptr && gameObject->IsActive() && own != ignore)
        return own;
    Transform* transform = GetTransformPtr();
    for (Transform* parent = transform != nullptr ? transform->GetParent() : nullptr; parent != nullptr;
         parent = parent->GetParent())
    {
        GameObject* owner = parent->GetGameObjectPtr();
        if (owner == nullptr)
            continue;
        Rigidbody* body = static_cast<Rigidbody*>(owner->QueryComponentByType(Rigidbody::GetTypeStatic()));
        if (body != nullptr && owner->IsActive() && body != ignore)
            return body;
    }
    return nullptr;
}

PxMaterial* Collider::ChooseKitMaterial() const
{
    PhysicMaterial* material = m_Material;
    // A material asset without a kit material counts like no material: the shared default steps
    // in.
    if (material != nullptr && material->GetPxMaterial() != nullptr)
        return material->GetPxMaterial();
    return GetDefaultPhysicsMaterial();
}

void Collider::WriteFilterData(PxRigidActor& actor, int32_t ccdMode, bool detectionDisabled)
{
    uint32_t mask = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetMessageInterestMask() : 0;
    // Reads the body from the actor, so userData must be set before this call. The body's game
    // object may listen for collisions of its child colliders, so its mask is merged with the
    // collider's own.
    if (Rigidbody* body = static_cast<Rigidbody*>(actor.userData))
    {
        if (body->GetGameObjectPtr() != nullptr)
            mask |= body->GetGameObjectPtr()->GetMessageInterestMask();
    }
    const uint32_t layer = GetGameObjectPtr() != nullptr ? (GetGameObjectPtr()->GetLayer() & 0xFF) : 0;
    // The layer fills the low byte and the report bits start at bit 8: layer 5 with stay messages
    // gives 0x21C05. OnLayersChanged and SupportedMessagesChanged each rewrite one part and must
    // keep the other.
    const uint32_t word0 = layer | (ContactReportBits(mask) << 8);
    uint32_t word2 = actor.getType() == PxActorType::eRIGID_DYNAMIC ? kFilterDynamicActor : kFilterStaticActor;
    if (detectionDisabled)
        word2 |= kFilterCollisionsOff;
    word2 = ContinuousFilterBits(word2, ccdMode);
    m_Shape->setSimulationFilterData(PxFilterData(word0, m_RegistrySlot, word2, 0));
    // Queries get the same layer and slot, but not the actor kind or the collision bits of word 2.
    m_Shape->setQueryFilterData(PxFilterData(word0, m_RegistrySlot, 0, 0));
}

bool Collider::PoseRelativeToBody(const Rigidbody& body, PxTransform& pose) const
{
    GameObject* owner = body.GetGameObjectPtr();
    Transform* bodyTransform = owner != nullptr ? static_cast<Transform*>(owner->QueryTransform()) : nullptr;
    if (bodyTransform == nullptr)
        return false;
    Matrix4x4f relative;
    const Matrix4x4f worldToBody = bodyTransform->GetWorldToLocalMatrixNoScale();
    const Matrix4x4f global = GetGlobalPoseMatrix();
    // World to body times collider to world gives the offset inside the body: with both unrotated,
    // a body at x = 10 and a collider at x = 12 give x = 2. When the result is not finite, `pose`
    // is left untouched and the callers keep the shape's present local pose.
    MultiplyMatrices4x4(&worldToBody, &global, &relative);
    if (!IsFiniteRelativePose(relative))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s%s",
                     "Infinity or NaN floating point numbers appear when calculating the transform matrix for a "
                     "Collider. ",
                     GetSceneHierarchyPathText(const_cast<Collider*>(this)).c_str());
        return false;
    }
    // PhysX needs unit quaternions, and the one taken from a multiplied matrix can be slightly off
    // through rounding.
    pose = PxTransform(ToPxVec3(relative.GetPosition()), ToPxQuat(Normalize(Matrix4x4ToQuaternion(relative))));
    return true;
}

void Collider::CreateShapeAndActor(const PxGeometry& geometry, Rigidbody* ignore)
{
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    // The slot must exist before WriteFilterData stores it. Cleanup does not give it back, so a
    // rebuilt shape carries the same number.
    if (m_RegistrySlot == 0)
        m_RegistrySlot = AcquireSlot(this);
    Rigidbody* body = FindNewAttachedRigidbody(ignore);
    PxRigidActor* actor = nullptr;
    if (body != nullptr)
    {
        body->CreateActor(true);
        actor = body->GetActor();
    }
    else
        actor = physics->createRigidStatic(PxTransform());
    if (actor == nullptr)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s", kNoActorMessage);
        return;
    }
    // Null marks the actor as the collider's own; GetRigidbody and Cleanup both decide by this
    // value.
    if (body == nullptr)
        actor->userData = nullptr;

    PxMaterial* material = ChooseKitMaterial();
    m_Shape = actor->createShape(geometry, &material, 1,
                                 PxShapeFlag::eSIMULATION_SHAPE | PxShapeFlag::eSCENE_QUERY_SHAPE |
                                     PxShapeFlag::eVISUALIZATION);
    if (m_Shape == nullptr)
    {
        // A static actor made above is in no scene and has no other owner, so it is released here.
        // A body's actor belongs to the body and stays.
        if (body == nullptr)
            actor->release();
        return;
    }
    m_Shape->userData = this;
    WriteFilterData(*actor, body != nullptr ? body->GetCollisionDetectionMode() : 0,
                    body != nullptr && !body->GetDetectCollisions());
    m_Shape->setFlags(ColliderShapeFlags(m_Shape->getFlags(), m_IsTrigger, geometry.getType(),
                                         body != nullptr && !body->IsKinematic()));
    // The contact offset has to be larger than the rest offset, so with the rest offset at 0 any
    // positive value can be set next.
    m_Shape->setRestOffset(0.0f);
    if (m_ContactOffset > 0.0f)
        m_Shape->setContactOffset(m_ContactOffset);

    if (body != nullptr)
    {
        PxTransform pose;
        // With a pose that is not finite the shape stays at the body's origin.
        if (PoseRelativeToBody(*body, pose))
            m_Shape->setLocalPose(pose);
        // Comes after the local pose, because the mass distribution depends on where the shape
        // sits.
        body->UpdateMassDistribution();
        // A body carrying a vehicle gives the new shape its vehicle bits.
        VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface();
        if (vehicles != nullptr && body->GetVehicleIndex() >= 0)
            vehicles->MarkVehicleDirty(body->GetVehicleIndex());
        return;
    }
    // The static actor joins the scene last, when its flags, filter data and pose are set, so it
    // never appears in the scene at the origin first.
    UpdateStaticActorPose();
    if (PxScene* scene = GetPhysicsScene())
        scene->addActor(*actor);
    // Needed although the report bits are already written: this call also enters a static collider
    // whose object wants trigger stay messages into the manager's tracking.
    if (GetGameObjectPtr() != nullptr)
        SupportedMessagesChanged(GetGameObjectPtr()->GetMessageInterestMask());
}

uint32_t Collider::EnsureRegistrySlot()
{
    if (m_RegistrySlot == 0)
        m_RegistrySlot = AcquireSlot(this);
    return m_RegistrySlot;
}

void Collider::Cleanup()
{
    if (m_Shape == nullptr)
        return;
    // Wheels touching the shape forget it before it goes.
    if (VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface())
        vehicles->ForgetCollider(*this);
    PxRigidActor* actor = m_Shape->getActor();
    // A body's actor outlives the shape, so only the shape is detached; the actor held it, and
    // detaching lets it go. The own static actor is released whole and takes the shape with it.
    if (actor != nullptr && actor->userData != nullptr)
        actor->detachShape(*m_Shape, true);
    else if (actor != nullptr)
        actor->release();
    m_Shape = nullptr;
}

// Only replaces a shape that exists, so a disabled or inactive collider stays without one. Create
// looks for the body afresh, which is how a re-parented collider changes actors.
void Collider::ReCreate()
{
    if (m_Shape == nullptr)
        return;
    Cleanup();
    Create(nullptr);
}

void Collider::CreateWhenActive()
{
    GameObject* gameObject = GetGameObjectPtr();
    // The test for a null shape makes repeated calls do nothing, so callers need not know whether
    // a shape is already there.
    if (m_Shape == nullptr && gameObject != nullptr && gameObject->IsActive() && m_Enabled)
        Create(nullptr);
}

Matrix4x4f Collider::GetGlobalPoseMatrix() const
{
    Matrix4x4f matrix;
    if (Transform* transform = GetTransformPtr())
        matrix.SetTR(transform->GetPosition(), transform->GetRotation());
    return matrix;
}

PxTransform Collider::GlobalPose() const
{
    const Matrix4x4f matrix = GetGlobalPoseMatrix();
    return PxTransform(ToPxVec3(matrix.GetPosition()), ToPxQuat(Normalize(Matrix4x4ToQuaternion(matrix))));
}

void Collider::UpdateStaticActorPose()
{
    // Moves whichever actor holds the shape, so this may run only while that is the static one;
    // ShapeFollowsTransform first checks that there is no body.
    if (m_Shape != nullptr && m_Shape->getActor() != nullptr)
        m_Shape->getActor()->setGlobalPose(GlobalPose(), true);
}

void Collider::AdoptShape(PxShape* shape)
{
    m_Shape = shape;
    if (shape == nullptr)
        return;
    if (m_RegistrySlot == 0)
        m_RegistrySlot = AcquireSlot(this);
    shape->userData = this;
    // Written before OnLayersChanged, which reads this data back, keeps word 2 and fills in the
    // layer and the query data.
    shape->setSimulationFilterData(PxFilterData(0, m_RegistrySlot, kFilterDynamicActor, 0));
    OnLayersChanged();
}

void Collider::ShapeFollowsTransform(int32_t changeMask)
{
    Rigidbody* body = GetRigidbody();
    if (body == nullptr)
    {
        UpdateStaticActorPose();
        return;
    }
    PxTransform pose;
    if (PoseRelativeToBody(*body, pose))
    {
        m_Shape->setLocalPose(pose);
        WakeUpRigidActor(body->GetActor());
    }
    // A collider on the body's own object keeps its place relative to the body when both move, so
    // a plain move skips the mass work. A collider on a child object always triggers it.
    if (body->GetGameObjectPtr() != GetGameObjectPtr() || (changeMask & 0x8) != 0 ||
        (uint32_t(changeMask) & 0x80000000u) != 0)
        body->UpdateMassDistribution();
}

void Collider::TransformChanged(int32_t changeMask)
{
    if (m_Shape == nullptr || (changeMask & 0x40) == 0)
        return;
    // A new parent does not by itself mean a new body: moving between two children of the same
    // body finds the same Rigidbody and keeps the shape.
    if (FindNewAttachedRigidbody(nullptr) != GetRigidbody())
        ReCreate();
}

void Collider::SetIsTrigger(bool trigger)
{
    // Stored even without a shape, since CreateShapeAndActor reads it when one is built.
    m_IsTrigger = trigger;
    if (m_Shape == nullptr)
        return;
    Rigidbody* body = GetRigidbody();
    m_Shape->setFlags(ColliderShapeFlags(m_Shape->getFlags(), trigger, m_Shape->getGeometryType(),
                                         body != nullptr && !body->IsKinematic()));
    if (body != nullptr)
        body->UpdateMassDistribution();
}

void Collider::SetMaterial(PhysicMaterial* material)
{
    if (!SupportsMaterial())
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Setting the Material property is not supported for Colliders of type %s.", GetClassName());
    m_Material = material;
    if (m_Shape != nullptr)
    {
        PxMaterial* kitMaterial = ChooseKitMaterial();
        m_Shape->setMaterials(&kitMaterial, 1);
    }
}

void Collider::SetContactOffset(float offset)
{
    if (m_Shape == nullptr)
        return;
    // Written as a negated test so that NaN is refused too; `offset <= 0` would let it through.
    if (!(offset > 0.0f))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Contact offset must be greater than zero");
        return;
    }
    m_ContactOffset = offset;
    m_Shape->setContactOffset(offset);
}

void Collider::UpdateRigidbodyMass()
{
    if (Rigidbody* body = GetRigidbody())
        body->UpdateMassDistribution();
}

AABB Collider::GetBounds() const
{
    if (m_Shape != nullptr)
    {
        // A factor of 1 asks for the exact box, without the slight growth PhysX adds by default.
        // AABB takes the centre and the half sizes.
        const PxBounds3 bounds = m_Shape->getWorldBounds(1.0f);
        return AABB(ToVector3(bounds.getCenter()), ToVector3(bounds.getExtents()));
    }
    Transform* transform = GetTransformPtr();
    return AABB(transform != nullptr ? transform->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f),
                Vector3f(0.0f, 0.0f, 0.0f));
}

void Collider::AddIgnoredCollider(Collider& other)
{
    // The list is sorted by address and free of duplicates, so adding a collider twice changes
    // nothing. Only this side is written; the caller does the same on the other collider.
    auto it = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    if (it == m_IgnoredColliders.end() || *it != &other)
        m_IgnoredColliders.insert(it, &other);
}

void Collider::RemoveIgnoredCollider(Collider& other)
{
    auto it = std::lower_bound(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), &other);
    if (it != m_IgnoredColliders.end() && *it == &other)
        m_IgnoredColliders.erase(it);
}

bool Collider::IgnoresCollider(const Collider& other) const
{
    return std::binary_search(m_IgnoredColliders.begin(), m_IgnoredColliders.end(), const_cast<Collider*>(&other));
}

void Collider::OnLayersChanged()
{
    if (m_Shape == nullptr || GetGameObjectPtr() == nullptr)
        return;
    PxFilterData simulation = m_Shape->getSimulationFilterData();
    // Replaces the layer byte and keeps the report bits: 0x21405 with new layer 9 becomes 0x21409.
    simulation.word0 = (simulation.word0 & ~0xFFu) | (GetGameObjectPtr()->GetLayer() & 0xFF);
    simulation.word1 = m_RegistrySlot;
    simulation.word3 = 0;
    PxFilterData query = m_Shape->getQueryFilterData();
    query.word0 = simulation.word0;
    query.word1 = m_RegistrySlot;
    query.word3 = 0;
    m_Shape->setSimulationFilterData(simulation);
    m_Shape->setQueryFilterData(query);
}

void Collider::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    GameObject* gameObject = GetGameObjectPtr();
    if (gameObject != nullptr && gameObject->IsActive() && m_Enabled)
    {
        // Loading writes the fields directly, past the setters, so a shape that already exists has
        // to be given the material and trigger flag here. A missing shape is built below and reads
        // them itself.
        if (m_Shape != nullptr)
        {
            if (SupportsMaterial())
                SetMaterial(m_Material);
            SetIsTrigger(m_IsTrigger);
        }
        CreateWhenActive();
        if (Rigidbody* body = GetRigidbody())
            body->UpdateMassDistribution();
    }
    else
        Cleanup();
}

void Collider::SetEnabled(bool enabled)
{
    if (enabled == m_Enabled)
        return;
    // Must be set before CreateWhenActive, which reads it: after disabling, that call does nothing
    // and the shape stays gone.
    m_Enabled = enabled;
    if (!enabled)
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->ForgetTriggerPairsOf(*this);
    }
    Cleanup();
    CreateWhenActive();
}

void Collider::Deactivate(int32_t deactivationMode)
{
    // The manager forgets the trigger pairs while the shape still exists; Cleanup follows.
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetTriggerPairsOf(*this);
    Cleanup();
    Component::Deactivate(deactivationMode);
}

void Collider::CleanupBeforeDestroy()
{
    // Reaches only the colliders in the own list, so it relies on both sides listing each other.
    // An entry left in another list would point at a destroyed collider.
    for (Collider* other : m_IgnoredColliders)
    {
        if (other->m_Shape != nullptr)
            other->m_Shape->setSimulationFilterData(other->m_Shape->getSimulationFilterData());
        auto it = std::lower_bound(other->m_IgnoredColliders.begin(), other->m_IgnoredColliders.end(), this);
        if (it != other->m_IgnoredColliders.end() && *it == this)
            other->m_IgnoredColliders.erase(it);
    }
    m_IgnoredColliders.clear();
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetTriggerPairsOf(*this);
    Cleanup();
    // Freed only after the shape is gone, since the next new collider may take the same number and
    // no live shape may still carry it.
    ReleaseSlot(m_RegistrySlot);
    m_RegistrySlot = 0;
    Component::CleanupBeforeDestroy();
}

void Collider::SupportedMessagesChanged(uint32_t mask)
{
    // A body's shape is left alone: its report bits combine two objects' masks, and this single
    // mask would wipe out the body's share.
    if (m_Shape == nullptr || m_Shape->getActor() == nullptr || m_Shape->getActor()->userData != nullptr)
        return;
    if (WantsMessage(mask, kOnTriggerStay))
    {
        if (PhysicsManager* manager = GetPhysicsManagerPtr())
            manager->TrackTriggerStayFor(*this);
    }
    PxFilterData data = m_Shape->getSimulationFilterData();
    data.word0 = (ContactReportBits(mask) << 8) | (data.word0 & 0xFF);
    m_Shape->setSimulationFilterData(data);
}

template<class TransferFunction>
void Collider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // Fields a collider type does not support are left out of the stored layout and keep their
    // value in memory.
    if (SupportsMaterial())
        transfer.Transfer(m_Material, "m_Material");
    if (SupportsIsTrigger())
        transfer.Transfer(m_IsTrigger, "m_IsTrigger");
    transfer.Transfer(m_Enabled, "m_Enabled", TransferMetaFlags(0x101));
    transfer.Align();
}
