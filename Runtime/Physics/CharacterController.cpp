/*
 * Moves a capsule-shaped character through the physics scene with the PhysX character controller
 * and writes the result back to its transform. Create builds the kit controller from the scaled
 * capsule, Move sweeps it, and SimpleMove and ApplyRootMotion add gravity before they call Move.
 * During a sweep the file-wide hit report fills a shared queue, which Move empties into script
 * messages once the kit has returned. The controllers hang on one lazily made manager, so
 * ReleaseControllerManager tears down the live characters before it. Transform changes from
 * outside flow the other way and place the controller anew.
 */
#include "Runtime/Physics/CharacterController.h"

#include <cmath>
#include <cstring>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/AABB.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingApi.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Mono/ScriptingQueries.h"
#include "Runtime/Mono/ScriptingWrappers.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageHandler.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Renderers/Renderer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

using namespace orvexpx;

namespace
{
// Floor for the sizes handed to the kit: Create refuses a radius or height that is not above zero,
// so a capsule flattened by a zero scale still gets a controller.
constexpr float kMinCapsuleSize = 0.00001f;
constexpr double kDegreesToRadians = 2.0 * 3.14159265358979323846 / 360.0;

// One touched shape of a move, queued by the hit report.
struct ControllerHit
{
    // A plain pointer without a reference, so a queued hit must be delivered while the collider
    // still exists.
    Collider* collider = nullptr;
    Vector3f point, normal, moveDirection;
    float moveLength = 0.0f;
};

// Shared by the characters: the hit report has no list of its own, and Move takes the content over
// as soon as the kit returns.
dynamic_array<ControllerHit>& QueuedHits()
{
    static dynamic_array<ControllerHit> hits(kMemPhysics);
    return hits;
}

// Characters that own a kit controller. Create adds the node after success and Cleanup removes it.
List<CharacterController>& LiveCharacters()
{
    static List<CharacterController> list;
    return list;
}

PxControllerManager* s_Manager = nullptr;

// Makes the manager on first use and returns null while there is no physics scene, so callers must
// test the result. The manager is bound to the scene it was made from and has to be released
// before that scene.
PxControllerManager* ControllerManager()
{
    if (s_Manager == nullptr && GetPhysicsScene() != nullptr)
        s_Manager = PxCreateControllerManager(*GetPhysicsScene());
    return s_Manager;
}

// Queues a hit when the moving character's game object hears
// "OnControllerColliderHit".
class ControllerHitReport : public PxUserControllerHitReport
{
public:
    void onShapeHit(const PxControllerShapeHit& hit) override
    {
        Queue(hit, hit.shape != nullptr ? static_cast<Collider*>(hit.shape->userData) : nullptr);
    }
    void onControllerHit(const PxControllersHit& hit) override
    {
        Queue(hit, hit.other != nullptr ? static_cast<Collider*>(hit.other->userData) : nullptr);
    }

private:
    // Runs inside the kit's move, where scripts must not yet change the scene, so the hit is
    // merely copied. It is dropped when the controller has no owner, the touched shape has no
    // collider or no handler listens, which spares building script objects nobody reads.
    static void Queue(const PxControllerHit& hit, Collider* touched)
    {
        // Relies on Create having stored the character itself as the controller's user data.
        auto* self = static_cast<CharacterController*>(hit.controller->userData);
        GameObject* gameObject = self != nullptr ? self->GetGameObjectPtr() : nullptr;
        if (gameObject == nullptr || touched == nullptr || !gameObject->WillHandleMessage(kOnControllerColliderHit))
            return;
        ControllerHit queued;
        queued.collider = touched;
        queued.point = Vector3f(float(hit.worldPos.x), float(hit.worldPos.y), float(hit.worldPos.z));
        queued.normal = ToVector3(hit.worldNormal);
        queued.moveDirection = ToVector3(hit.dir);
        queued.moveLength = hit.length;
        QueuedHits().push_back(queued);
    }
};
ControllerHitReport s_HitReport;

// Two characters collide when their layers do and neither ignores the other.
class ControllerPairFilter : public PxControllerFilterCallback
{
public:
    bool filter(const PxController& a, const PxController& b) override
    {
        const auto* first = static_cast<const CharacterController*>(a.userData);
        const auto* second = static_cast<const CharacterController*>(b.userData);
        // A controller without an owner has no layer to look up, so the pair is left to collide.
        if (first == nullptr || second == nullptr)
            return true;
        const PhysicsManager* manager = GetPhysicsManagerPtr();
        // A character without a game object is judged as layer 0.
        const int32_t layerA = first->GetGameObjectPtr() != nullptr ? first->GetGameObjectPtr()->GetLayer() : 0;
        const int32_t layerB = second->GetGameObjectPtr() != nullptr ? second->GetGameObjectPtr()->GetLayer() : 0;
        if (manager != nullptr && manager->GetIgnoreLayerCollision(layerA, layerB))
            return false;
        return !first->IgnoresCollider(*second);
    }
};
ControllerPairFilter s_PairFilter;

// The script "ControllerColliderHit" and its field offsets.
struct HitClass
{
    // The offsets start at -1, which marks a field not found. Nothing may be written through them
    // unless usable is true.
    MonoClass* klass = nullptr;
    int32_t controller = -1, collider = -1, point = -1, normal = -1, moveDirection = -1, moveLength = -1, push = -1;
    bool usable = false;
};
HitClass* s_HitClass = nullptr;

void BuildHitClass()
{
    s_HitClass = ORVEX_NEW(HitClass, kMemPhysics);
    HitClass& c = *s_HitClass;
    c.klass = Scripting::FindClassOrLog("OrvexEngine.dll", "OrvexEngine", "ControllerColliderHit");
    // The cache stays allocated with usable false, so a missing class is looked up and logged once
    // and not at each hit.
    if (c.klass == nullptr)
        return;
    const auto offset = [&](const char* name)
    {
        // Mono counts this offset from the start of the object, header included, which is why
        // ScriptHit adds it straight to the object's address.
        MonoClassField* field = Scripting::GetClassField(c.klass, name);
        return field != nullptr ? int32_t(g_MonoFunctions.mono_field_get_offset(field)) : -1;
    };
    c.controller = offset("m_Controller");
    c.collider = offset("m_Collider");
    c.point = offset("m_Point");
    c.normal = offset("m_Normal");
    c.moveDirection = offset("m_MoveDirection");
    c.moveLength = offset("m_MoveLength");
    c.push = offset("m_Push");
    c.usable = true;
    // One missing field makes the whole class unusable, since ScriptHit writes all seven without
    // checking them singly.
    for (int32_t each : {c.controller, c.collider, c.point, c.normal, c.moveDirection, c.moveLength, c.push})
        c.usable = c.usable && each >= 0;
    if (!c.usable)
        ORVEX_ERROR("The script class ControllerColliderHit lacks the fields the character controller fills");
}

void FreeHitClass()
{
    ORVEX_DELETE(s_HitClass, kMemPhysics);
    s_HitClass = nullptr;
}

const HitClass& ScriptHitClass()
{
    if (s_HitClass == nullptr)
    {
        BuildHitClass();
        // Hands over both functions so that the cached class pointer and offsets can be dropped
        // and built again together.
        Scripting::RegisterClassCache(&BuildHitClass, &FreeHitClass);
    }
    return *s_HitClass;
}

// The script object of one hit; references go through the write barrier.
MonoObject* ScriptHit(CharacterController& self, const ControllerHit& hit)
{
    if (GetMonoManagerPtr() == nullptr)
        return nullptr;
    const HitClass& c = ScriptHitClass();
    if (!c.usable)
        return nullptr;
    MonoObject* object = Scripting::NewObject(c.klass);
    if (object == nullptr)
        return nullptr;
    char* base = reinterpret_cast<char*>(object);
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(base + c.controller),
                                     Scripting::ScriptingWrapperFor(&self));
    Scripting::StoreManagedReference(reinterpret_cast<MonoObject**>(base + c.collider),
                                     Scripting::ScriptingWrapperFor(hit.collider));
    // Plain values hold no managed references, so a raw copy is enough here, unlike the two fields
    // above.
    std::memcpy(base + c.point, &hit.point, sizeof(Vector3f));
    std::memcpy(base + c.normal, &hit.normal, sizeof(Vector3f));
    std::memcpy(base + c.moveDirection, &hit.moveDirection, sizeof(Vector3f));
    std::memcpy(base + c.moveLength, &hit.moveLength, sizeof(float));
    const int32_t push = 0;
    std::memcpy(base + c.push, &push, sizeof(int32_t));
    return object;
}

void HandleRootMotion(Object* receiver, int32_t, MessageData& data)
{
    auto* character = static_cast<CharacterController*>(receiver);
    // The message carries the address of the sender's motion struct as an integer. A disabled
    // character leaves the struct untouched, its handled mark included.
    if (character->GetEnabled() && data.data != 0)
        character->ApplyRootMotion(*reinterpret_cast<CharacterRootMotion*>(data.data));
}

void InitializeCharacterControllerClass()
{
    // A negative index means the message has not been registered, so there is nothing to attach
    // the callback to.
    if (kOnAnimatorMoveBuiltin.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(CharacterController::GetTypeStatic(), kOnAnimatorMoveBuiltin,
                                                    HandleRootMotion, kOnAnimatorMoveBuiltin.GetParameterType());
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

float TimeDelta()
{
    const TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetDeltaTime() : 0.0f;
}
} // namespace

// The kit measures a capsule's height between the centres of its two caps, so both radii come off
// the full height. Height 2, radius 0.3 and scale (1, 2, 1.5) give a scaled height of 4, a radius
// of 0.45 and a kit height of 3.1. Height 0.5 with radius 0.5 would give -0.5 and is raised to the
// floor, which leaves nearly a sphere.
ScaledCapsule ComputeScaledCapsule(float height, float radius, const Vector3f& s)
{
    ScaledCapsule out;
    out.scaledHeight = std::max(std::fabs(height * s.y), kMinCapsuleSize);
    out.scaledRadius = radius * std::max(std::fabs(s.x), std::fabs(s.z));
    out.kitRadius = std::max(out.scaledRadius, kMinCapsuleSize);
    out.kitHeight = std::max(out.scaledHeight - 2.0f * out.scaledRadius, kMinCapsuleSize);
    return out;
}

// Decides per candidate shape whether it can stop the sweep. The tests run from the character's
// own shape through layers and ignored pairs to the hierarchy, and what passes them all blocks.
PxQueryHitType::Enum ControllerQueryFilter::preFilter(const PxFilterData& filterData, const PxShape* shape,
                                                      const PxRigidActor*, PxHitFlags&)
{
    if (shape == ownShape)
        return PxQueryHitType::eNONE;
    if (shape == nullptr)
        return PxQueryHitType::eBLOCK;
    const auto* other = static_cast<const Collider*>(shape->userData);
    const auto* self = ownShape != nullptr ? static_cast<const Collider*>(ownShape->userData) : nullptr;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // The low eight bits of word0 hold the layer on both sides of the test; a word0 of 0x305 reads
    // as layer 5.
    const int32_t candidateLayer = int32_t(shape->getQueryFilterData().word0 & 0xFF);
    if (manager != nullptr && manager->GetIgnoreLayerCollision(int32_t(filterData.word0 & 0xFF), candidateLayer))
        return PxQueryHitType::eNONE;
    if (self != nullptr && other != nullptr && self->IgnoresCollider(*other))
        return PxQueryHitType::eNONE;
    // The character's own hierarchy never stops it.
    if (self != nullptr && other != nullptr && self->GetGameObjectPtr() != nullptr)
    {
        const Transform* own = TransformOf(*self);
        // Climbs from the candidate towards the root, so colliders on the character's object or
        // below it are skipped, while one on a parent still blocks.
        for (const Transform* t = TransformOf(*other); t != nullptr; t = t->GetParent())
            if (t == own)
                return PxQueryHitType::eNONE;
    }
    return PxQueryHitType::eBLOCK;
}

PxQueryHitType::Enum ControllerQueryFilter::postFilter(const PxFilterData&, const PxQueryHit&)
{
    return PxQueryHitType::eBLOCK;
}

ORVEX_IMPLEMENT_CLASS(CharacterController, 143, .postInitCallback = InitializeCharacterControllerClass)
IMPLEMENT_OBJECT_SERIALIZE(CharacterController)

CharacterController::CharacterController(MemoryLabel label, ObjectCreationMode mode)
    : Collider(label, mode), m_LiveNode(this)
{
}

// Controllers go before the manager that made them, because Cleanup still calls into the kit.
// Clearing the pointer lets ControllerManager make a fresh manager for the next scene.
void CharacterController::ReleaseControllerManager()
{
    LiveCharacters().ForEach([](CharacterController& character) { character.Cleanup(); });
    if (s_Manager != nullptr)
        s_Manager->release();
    s_Manager = nullptr;
}

Vector3f CharacterController::WorldCenter() const
{
    Transform* transform = TransformOf(*this);
    return transform != nullptr ? transform->TransformPoint(m_Center) : m_Center;
}

// Without a transform the scale counts as one.
ScaledCapsule CharacterController::GetScaledCapsule() const
{
    Transform* transform = TransformOf(*this);
    return ComputeScaledCapsule(m_Height, m_Radius,
                                transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f));
}

// Explains why creation failed: Create calls it after the fact, and it reports the first broken
// rule and stops. True means no rule here was broken.
bool CharacterController::Validate() const
{
    if (m_SlopeLimit > 90.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Slope Limit must be smaller than 90 degrees.");
        return false;
    }
    if (m_SlopeLimit < 0.0f)
    {
        ORVEX_REPORT(kLogModeWarning, GetInstanceID(), "Slope Limit should be positive or zero, clamping to zero.");
        return false;
    }
    if (m_SkinWidth <= 0.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Skin Width must be positive.");
        return false;
    }
    if (m_StepOffset <= 0.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Step Offset must be positive.");
        return false;
    }
    const ScaledCapsule capsule = GetScaledCapsule();
    // The bound is the full height of the scaled capsule, the same one Create tests. Height 2 and
    // radius 0.3 at scale one give 0.6 + 1.4, so a step offset up to 2.0 passes.
    if (m_StepOffset > 2.0f * capsule.kitRadius + capsule.kitHeight)
    {
        // The placeholders are part of the text.
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "%s",
                     "Step Offset must be less or equal to <scaled Height> + <scaled Radius> * 2");
        return false;
    }
    return true;
}

// Replaces any existing controller with one built from the current settings. The old one is gone
// before the new one is tried, so a failure leaves the character without a controller and Move
// returns 0.
void CharacterController::Create(Rigidbody*)
{
    const ScaledCapsule capsule = GetScaledCapsule();
    const Vector3f centre = WorldCenter();
    PxCapsuleControllerDesc desc;
    desc.position = PxExtendedVec3(centre.x, centre.y, centre.z);
    desc.upDirection = PxVec3(0, 1, 0);
    // The kit wants the cosine of the steepest walkable slope: 45 degrees gives about 0.707. Past
    // 90 degrees the cosine turns negative and is held at 0.
    const double cosine = std::cos(double(m_SlopeLimit) / 360.0 * 2.0 * 3.14159265358979323846);
    desc.slopeLimit = cosine < 0.0 ? 0.0f : float(cosine);
    desc.contactOffset = m_SkinWidth;
    desc.stepOffset = m_StepOffset;
    desc.density = 10.0f;
    desc.scaleCoeff = 0.8f;
    desc.volumeGrowth = 1.5f;
    desc.reportCallback = &s_HitReport;
    desc.material = GetDefaultPhysicsMaterial();
    desc.registerDeletionListener = true;
    desc.userData = this;
    desc.radius = capsule.kitRadius;
    desc.height = capsule.kitHeight;
    desc.climbingMode = PxCapsuleClimbingMode::eCONSTRAINED;

    Cleanup();
    PxControllerManager* manager = ControllerManager();
    if (manager != nullptr && desc.isValid() && desc.radius > 0.0f && desc.height > 0.0f &&
        desc.stepOffset <= 2.0f * desc.radius + desc.height)
    {
        m_Controller = manager->createController(desc);
        if (m_Controller != nullptr)
        {
            // The kit creates the actor and its shape. Adopting the shape lets the collider code
            // work on it, and must come before SetDetectCollisions, which returns early without a
            // shape.
            PxShape* shape = nullptr;
            m_Controller->getActor()->getShapes(&shape, 1);
            AdoptShape(shape);
            if (!m_DetectCollisions)
                SetDetectCollisions(false);
            // From here on preFilter can tell the character's own shape from the rest.
            m_QueryFilter.ownShape = shape;
            LiveCharacters().push_back(m_LiveNode);
            // This switch sits on the shared manager, not on the single controller.
            manager->setOverlapRecoveryModule(m_EnableOverlapRecovery);
            return;
        }
    }
    if (Validate())
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Uncaught error");
}

// Can be called repeatedly. The shape belongs to the controller's actor and dies with it, so the
// collider and the query filter let go of it before the release.
void CharacterController::Cleanup()
{
    m_LiveNode.RemoveFromList();
    if (m_Controller == nullptr)
        return;
    AdoptShape(nullptr);
    m_QueryFilter.ownShape = nullptr;
    m_Controller->release();
    m_Controller = nullptr;
}

// Sweeps the controller by a world-space displacement, not a speed, and returns the kit's
// collision flags. Scripts run in the middle of it, so members read before the hit messages may
// have changed after them.
uint32_t CharacterController::Move(const Vector3f& motion)
{
    if (m_Controller == nullptr)
        return 0;
    const PxExtendedVec3 old = m_Controller->getPosition();
    // The kit keeps nearby geometry between moves; dropping it makes this sweep see colliders that
    // have changed since.
    m_Controller->invalidateCache();
    PxControllerFilters filters;
    // Must outlive the move call, since the filters keep just its address.
    const PxFilterData data = GetShape() != nullptr ? GetShape()->getQueryFilterData() : PxFilterData();
    filters.mFilterData = &data;
    filters.mFilterCallback = &m_QueryFilter;
    // Without ePREFILTER the kit would not call preFilter, and the character's own shape, ignored
    // layers and child colliders would count as obstacles.
    filters.mFilterFlags = PxQueryFlag::eSTATIC | PxQueryFlag::eDYNAMIC | PxQueryFlag::ePREFILTER;
    filters.mCCTFilterCallback = &s_PairFilter;
    const TimeManager* time = GetTimeManagerPtr();
    const double fixedTime = time != nullptr ? time->GetFixedTime() : 0.0;
    // Time since the previous move on the fixed clock: 1.00 then 1.02 gives 0.02, and a second
    // move in the same fixed step gives 0. With no positive earlier time stored it is 0.
    const float elapsed = m_LastMoveTime > 0.0 ? float(fixedTime - m_LastMoveTime) : 0.0f;
    m_LastMoveTime = fixedTime;
    const uint32_t flags = m_Controller->move(ToPxVec3(motion), m_MinMoveDistance, elapsed, filters);

    // The hits go to the scripts after the move; a move from inside a hit
    // message starts with an empty list of its own.
    const bool wasForbidden = SetDestroyImmediateForbidden(true);
    dynamic_array<ControllerHit> hits(kMemTempAlloc);
    for (const ControllerHit& hit : QueuedHits())
        hits.push_back(hit);
    // Cleared before the first message goes out; otherwise a nested move would deliver these hits
    // again.
    QueuedHits().clear();
    for (const ControllerHit& hit : hits)
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (gameObject == nullptr)
            break;
        MessageData message;
        message.type = &MessageParameterTypes::MonoObject;
        message.extra = reinterpret_cast<intptr_t>(ScriptHit(*this, hit));
        gameObject->SendMessageAny(kOnControllerColliderHit, message);
        // A handler can cause Cleanup. The remaining hits are dropped then, and flags, velocity
        // and transform stay as they were, because the code below needs the controller.
        if (m_Controller == nullptr)
        {
            SetDestroyImmediateForbidden(wasForbidden);
            return flags;
        }
    }
    SetDestroyImmediateForbidden(wasForbidden);

    m_CollisionFlags = flags;
    // Landing ends the fall. Without this the speed would keep growing on the ground and the
    // character would drop at full speed from the next ledge.
    if ((flags & kCollidedBelow) != 0 && m_FallSpeed < 0.0f)
        m_FallSpeed = 0.0f;
    const PxExtendedVec3 now = m_Controller->getPosition();
    const float inverseDelta = time != nullptr ? time->GetInvDeltaTime() : 0.0f;
    // Taken from the distance really covered, not the one asked for: 0.02 units at an inverse
    // delta of 50 is a speed of 1, even if a wall cut the step short.
    m_Velocity = Vector3f(float(now.x - old.x), float(now.y - old.y), float(now.z - old.z)) * inverseDelta;
    if (Transform* transform = TransformOf(*this))
    {
        // Keeps TransformChanged from treating this write as an outside move, which would set the
        // controller's position again and zero the fall speed.
        m_WritingTransform = true;
        // The controller's position is the capsule centre, so the rotated and scaled centre offset
        // is taken off. Centre (0, 1, 0) at scale 2 without rotation offsets by 2, and a
        // controller at height 5 puts the transform at 3.
        const Vector3f offset = transform->TransformPoint(m_Center) - transform->GetPosition();
        transform->SetPosition(Vector3f(float(now.x), float(now.y), float(now.z)) - offset);
        m_WritingTransform = false;
    }
    return flags;
}

// Takes a speed in units per second and ignores its vertical part, which gravity supplies. With
// gravity -9.81 and a delta of 0.02, a character at rest gains -0.1962 of fall speed and steps
// down by about 0.0039, which presses it to the ground.
bool CharacterController::SimpleMove(const Vector3f& speed)
{
    const float dt = TimeDelta();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_FallSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    // Steering is accepted after a move that ended on ground. In the air the last ground speed
    // carries on.
    if ((m_CollisionFlags & kCollidedBelow) != 0)
        m_SimpleMoveSpeed = Vector3f(speed.x, m_FallSpeed, speed.z);
    Move(Vector3f(m_SimpleMoveSpeed.x, m_FallSpeed, m_SimpleMoveSpeed.z) * dt);
    return IsGrounded();
}

// Blends the animation's vertical step with the fall by the gravity weight. With weight 0.25, fall
// speed -2, delta 0.02 and an animated rise of 0.1, the step is -0.01 + 0.075 = 0.065. The
// sideways parts pass through unchanged.
void CharacterController::ApplyRootMotion(CharacterRootMotion& motion)
{
    const float dt = TimeDelta();
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    m_FallSpeed += (manager != nullptr ? manager->GetGravity().y : 0.0f) * dt;
    const float g = std::clamp(motion.gravityWeight, 0.0f, 1.0f);
    Vector3f step = motion.deltaPosition;
    step.y = m_FallSpeed * dt * g + (1.0f - g) * motion.deltaPosition.y;
    Move(step);
    if (Transform* transform = TransformOf(*this))
        transform->SetRotation(motion.rotation);
    // Set even when Move had no controller to move.
    motion.handled = true;
}

// Resizes the live controller in place; without one, the next Create reads the same fields.
void CharacterController::ApplyScaledCapsule()
{
    if (m_Controller == nullptr)
        return;
    const ScaledCapsule capsule = GetScaledCapsule();
    m_Controller->setRadius(capsule.kitRadius);
    m_Controller->setHeight(capsule.kitHeight);
}

void CharacterController::SetRadius(float radius)
{
    m_Radius = radius;
    ApplyScaledCapsule();
}

void CharacterController::SetHeight(float height)
{
    m_Height = height;
    ApplyScaledCapsule();
}

void CharacterController::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (m_Controller != nullptr)
    {
        const Vector3f centre = WorldCenter();
        // Shifts the capsule without a sweep, and the transform stays where it is.
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
    }
}

void CharacterController::SetSlopeLimit(float degrees)
{
    m_SlopeLimit = degrees;
    // Create is where degrees become the kit's cosine, so a new limit rebuilds the controller.
    if (m_Controller != nullptr)
        Create(nullptr);
}

void CharacterController::SetStepOffset(float offset)
{
    if (offset < 0.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Step offset can't be negative");
        offset = 0.0f;
    }
    // Compared with the unscaled height: at height 2 an offset of 2.5 is reported and stored as 2.
    if (offset > m_Height)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(),
                     "Step offset can't be greater than the height of the character controller");
        offset = m_Height;
    }
    m_StepOffset = offset;
    if (m_Controller != nullptr)
        m_Controller->setStepOffset(offset);
}

void CharacterController::SetSkinWidth(float width)
{
    if (width < 0.0f)
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Skin width can't be negative");
        width = 0.0f;
    }
    m_SkinWidth = width;
    if (m_Controller != nullptr)
        m_Controller->setContactOffset(width);
}

void CharacterController::SetMinMoveDistance(float distance)
{
    m_MinMoveDistance = distance < 0.0f ? 0.0f : distance;
}

// Flips one bit in the shape's simulation filter data. Move filters by the query data, so its
// sweeps are not affected. Without a controller the choice is remembered, and Create applies it.
void CharacterController::SetDetectCollisions(bool detect)
{
    m_DetectCollisions = detect;
    PxShape* shape = GetShape();
    if (m_Controller == nullptr || shape == nullptr)
        return;
    PxFilterData data = shape->getSimulationFilterData();
    data.word2 = detect ? (data.word2 & ~kFilterCollisionsOff) : (data.word2 | kFilterCollisionsOff);
    shape->setSimulationFilterData(data);
}

void CharacterController::SetEnableOverlapRecovery(bool enable)
{
    m_EnableOverlapRecovery = enable;
    if (PxControllerManager* manager = ControllerManager())
        manager->setOverlapRecoveryModule(enable);
}

void CharacterController::SetIsTrigger(bool trigger)
{
    if (trigger)
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "A Character Controller cannot be a trigger.");
    // The base class gets false whatever was asked, so the collider stays solid.
    Collider::SetIsTrigger(false);
}

AABB CharacterController::GetBounds() const
{
    if (GetShape() == nullptr)
        return Collider::GetBounds();
    const ScaledCapsule capsule = GetScaledCapsule();
    // Each cap adds a radius beyond the kit height: 1.4 / 2 + 0.3 gives a half height of 1.0 for
    // the default capsule. The object's rotation does not tilt the box, as the controller stands
    // along world Y.
    return AABB(WorldCenter(),
                Vector3f(capsule.kitRadius, capsule.kitHeight * 0.5f + capsule.kitRadius, capsule.kitRadius));
}

void CharacterController::ScaleChanged()
{
    ApplyScaledCapsule();
}

// Follows transform changes made outside Move. Bit 0x8 resizes the capsule; bit 0x1 puts the
// controller at the new centre without a sweep and forgets the fall speed gathered so far.
void CharacterController::TransformChanged(int32_t changeMask)
{
    if (m_Controller == nullptr || m_WritingTransform)
        return;
    if ((changeMask & 0x8) != 0)
        ScaleChanged();
    if ((changeMask & 0x1) != 0)
    {
        const Vector3f centre = WorldCenter();
        m_Controller->setPosition(PxExtendedVec3(centre.x, centre.y, centre.z));
        m_FallSpeed = 0.0f;
    }
}

void CharacterController::Reset()
{
    Collider::Reset();
    m_Height = 2.0f;
    m_Radius = 0.3f;
    m_SlopeLimit = 45.0f;
    m_StepOffset = 0.3f;
    m_SkinWidth = 0.08f;
    m_MinMoveDistance = 0.001f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

// Fits the capsule to the object's renderers, measured from the origin and not from the box
// centre. A box centred on the origin with extent (0.4, 0.9, 0.3) gives radius 0.4 and height 1.8.
// Without renderer bounds, fixed sizes are used.
void CharacterController::ResetFromContext()
{
    AABB box;
    const GameObject* gameObject = GetGameObjectPtr();
    if (gameObject == nullptr || !CalculateRendererLocalBounds(*gameObject, box))
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
        return;
    }
    const Vector3f high = box.m_Center + box.m_Extent;
    SetRadius(std::max(high.x, high.z));
    SetHeight(2.0f * high.y);
}

void CharacterController::AwakeAfterLoad(int32_t awakeMode)
{
    GameObject* gameObject = GetGameObjectPtr();
    // An inactive object gets no controller here. For an active one, Create comes first, so the
    // base class runs with the new shape already adopted.
    if (gameObject != nullptr && gameObject->IsActive())
        Create(nullptr);
    Collider::AwakeAfterLoad(awakeMode);
}

template<class TransferFunction>
void CharacterController::Transfer(TransferFunction& transfer)
{
    Collider::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_SlopeLimit, "m_SlopeLimit");
    transfer.Transfer(m_StepOffset, "m_StepOffset");
    transfer.Transfer(m_SkinWidth, "m_SkinWidth");
    transfer.Transfer(m_MinMoveDistance, "m_MinMoveDistance");
    transfer.Transfer(m_Center, "m_Center");
    if constexpr (TransferFunction::IsReading())
    {
        // Data of version 1 has its slope limit capped on reading: 60 becomes 45, and 30 stays.
        if (transfer.IsOldVersion(1) && m_SlopeLimit > 45.0f)
            m_SlopeLimit = 45.0f;
    }
}
