/*
 * Keeps a kit dynamic actor in step with the component's fields and with its Transform. The fields
 * are the lasting state: they can be set or loaded while there is no actor, and CreateActor and
 * AwakeAfterLoad push them into one. Entering or leaving the scene replaces the actor, with its
 * motion and hand-set mass properties carried over and its colliders rebuilt. Mass, centre of
 * mass, inertia and freeze constraints depend on one another, so changes to them mostly run
 * through UpdateMassDistribution, which ends in ApplyConstraints when an axis is frozen. Transform
 * messages arrive at OnTransformChanged, which moves the actor or sets its kinematic target.
 */
#include "Runtime/Physics/Rigidbody.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <cmath>

#include "Kits/PhysX/include/PxRigidBodyExt.h"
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
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/MeshCollider.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/Physics/PhysicsTypes.h"

using namespace orvexpx;

namespace
{
constexpr float kDefaultAngularDrag = 0.05f;

// The change mask travels in the message's data word, and the callback is registered for
// Rigidbody, which is what makes the cast valid.
void HandleTransformChanged(Object* receiver, int32_t, MessageData& data)
{
    static_cast<Rigidbody*>(receiver)->OnTransformChanged(int32_t(data.data));
}

void PostInitializeRigidbodyClass()
{
    // A negative index means the message has no slot to register a callback for.
    if (kOnTransformChanged.GetMessageIndex() >= 0)
        GetMessageHandler().RegisterMessageCallback(Rigidbody::GetTypeStatic(), kOnTransformChanged,
                                                    HandleTransformChanged, &MessageParameterTypes::Int);
}

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
}

bool IsGameObjectActive(const Component& component)
{
    return component.GetGameObjectPtr() != nullptr && component.GetGameObjectPtr()->IsActive();
}

uint32_t ClampIterations(PxU32 count)
{
    // The cap at 255 is applied while the count is still unsigned: 4000000000 cast straight to
    // int32_t would turn negative and be clamped to the wrong end.
    return PxU32(ClampSolverIterationCount(int32_t(std::min<PxU32>(count, 255))));
}

// Returns a copy of the pointer list, so callers can go on walking it while shapes change or leave
// the actor.
dynamic_array<PxShape*> ShapesOf(PxRigidActor& actor)
{
    const PxU32 count = actor.getNbShapes();
    dynamic_array<PxShape*> shapes(count, nullptr, kMemTempAlloc);
    actor.getShapes(shapes.data(), count);
    return shapes;
}

// The wheel colliders of the body's vehicle (they own no shape on its actor).
void AppendWheelColliders(const Rigidbody& body, dynamic_array<Collider*>& colliders)
{
    VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface();
    if (vehicles == nullptr || body.GetVehicle() == nullptr)
        return;
    // The slots may have gaps, so an empty one is skipped and does not end the search.
    for (int32_t slot = 0; slot < 20; ++slot)
    {
        if (Object* wheel = vehicles->GetWheelCollider(body.GetVehicle(), slot))
            colliders.push_back(static_cast<Collider*>(wheel));
    }
}

// The wheels' sprung masses are worked out from the body's mass, so SetMass and SetCenterOfMass
// call this after changing the actor.
void UpdateVehicleSprungMasses(const Rigidbody& body)
{
    VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface();
    if (vehicles != nullptr && body.GetVehicle() != nullptr)
        vehicles->UpdateSprungMasses(body.GetVehicle(), body.GetMass());
}

// The colliders of the actor's shapes.
dynamic_array<Collider*> CollidersOf(PxRigidActor& actor)
{
    dynamic_array<Collider*> colliders(kMemTempAlloc);
    for (PxShape* shape : ShapesOf(actor))
    {
        // A shape's userData is taken to be its Collider; shapes without one are skipped.
        if (shape->userData != nullptr)
            colliders.push_back(static_cast<Collider*>(shape->userData));
    }
    return colliders;
}

// Every shape's simulation filter word 2 through `rewrite`.
template<class Rewrite>
void RewriteFilterWord2(PxRigidActor& actor, Rewrite&& rewrite)
{
    for (PxShape* shape : ShapesOf(actor))
    {
        // The filter data is a copy, so it has to be written back; the other words keep their
        // values.
        PxFilterData data = shape->getSimulationFilterData();
        data.word2 = rewrite(data.word2);
        shape->setSimulationFilterData(data);
    }
}
} // namespace

float ClampRigidbodyMass(float mass)
{
    // True for not-a-number alone, which becomes 1. Infinities go on to the range clamp, so plus
    // infinity ends at the maximum and minus infinity at the minimum.
    if (!std::isfinite(mass) && !std::isinf(mass))
        return 1.0f;
    return mass < kMinRigidbodyMass ? kMinRigidbodyMass : (mass > kMaxRigidbodyMass ? kMaxRigidbodyMass : mass);
}

void WakeUpRigidActor(PxRigidActor* actor)
{
    // The kit accepts a wake-up just for a non-kinematic dynamic actor that is in a scene, so
    // callers may pass any actor, or null, and leave the tests to this function.
    if (actor == nullptr || actor->getType() != PxActorType::eRIGID_DYNAMIC || actor->getScene() == nullptr)
        return;
    PxRigidDynamic* body = static_cast<PxRigidDynamic*>(actor);
    if ((body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0 && body->isSleeping())
        body->wakeUp();
}

ORVEX_IMPLEMENT_CLASS(Rigidbody, 54, .postInitCallback = PostInitializeRigidbodyClass)
IMPLEMENT_OBJECT_SERIALIZE(Rigidbody)

Rigidbody::Rigidbody(MemoryLabel label, ObjectCreationMode mode) : Component(label, mode)
{
    m_Mass = 1.0f;
    m_Drag = 0.0f;
    m_AngularDrag = kDefaultAngularDrag;
    m_UseGravity = true;
    m_IsKinematic = false;
    m_Interpolate = 0;
    m_Constraints = 0;
    m_CollisionDetection = 0;
    // Lets code that walks a depth bucket get from the link back to its body.
    m_DepthBucketLink.owner = this;
}

void Rigidbody::Reset()
{
    Component::Reset();
    m_Mass = 1.0f;
    m_AngularDrag = kDefaultAngularDrag;
    m_Drag = 0.0f;
    m_Interpolate = 0;
    // Without an actor the fields and their applied copies can simply be overwritten. With one,
    // the defaults go through the actor or the setters, so that it does not keep old settings.
    if (m_Actor == nullptr)
    {
        m_Constraints = 0;
        m_CollisionDetection = 0;
        m_AppliedCollisionDetection = 0;
        m_UseGravity = true;
        m_IsKinematic = false;
        m_DetectCollisions = true;
        m_AppliedDetectCollisions = true;
        return;
    }
    if (m_AutomaticInertiaTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
    m_Actor->setAngularDamping(m_AngularDrag);
    m_Actor->setLinearDamping(m_Drag);
    if (m_Constraints != 0)
    {
        WakeUpRigidActor(m_Actor);
        // Cleared before the mass update, which would otherwise freeze the axes again. The update
        // then recomputes the inertia components that ApplyConstraints had set to zero.
        m_Constraints = 0;
        UpdateMassDistribution();
    }
    SetIsKinematic(false);
    // A body that fell asleep without gravity would stay hanging after gravity returns, so it is
    // woken.
    if (!m_UseGravity)
        WakeUpRigidActor(m_Actor);
    m_UseGravity = true;
    m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, false);
    SetCollisionDetectionMode(0);
}

void Rigidbody::CheckConsistency()
{
    Component::CheckConsistency();
    // The negated comparison also catches not-a-number, which becomes 1, while too small a mass
    // becomes the minimum. The upper limit is applied later by ClampRigidbodyMass.
    if (!(m_Mass > kMinRigidbodyMass))
        m_Mass = std::isnan(m_Mass) ? 1.0f : kMinRigidbodyMass;
    if (!std::isfinite(m_Drag) || m_Drag < 0.0f)
        m_Drag = 0.0f;
    if (!std::isfinite(m_AngularDrag) || m_AngularDrag < 0.0f)
        m_AngularDrag = kDefaultAngularDrag;
    if (m_Interpolate > 2)
        m_Interpolate = 0;
    if (m_CollisionDetection < 0 || m_CollisionDetection > 2)
        m_CollisionDetection = 0;
    m_Constraints &= kFreezeAll;
}

// Expects an actor; the callers make sure there is one.
void Rigidbody::ApplyActorSettings()
{
    m_Actor->setLinearDamping(m_Drag);
    m_Actor->setAngularDamping(m_AngularDrag);
    m_Actor->setActorFlag(PxActorFlag::eDISABLE_GRAVITY, !m_UseGravity);
}

namespace
{
// The velocity with the components of the axes whose freeze bits (first at
// `firstBit`, then the next two) are set zeroed.
Vector3f WithoutFrozenAxes(const Vector3f& velocity, int32_t constraints, int32_t firstBit)
{
    Vector3f result = velocity;
    for (int axis = 0; axis < 3; ++axis)
    {
        // The three freeze bits lie side by side, so shifting the first by 1 tests Y and by 2
        // tests Z.
        if (constraints & (firstBit << axis))
            (&result.x)[axis] = 0.0f;
    }
    return result;
}
} // namespace

Vector3f Rigidbody::WithoutFrozenPosition(const Vector3f& velocity) const
{
    return WithoutFrozenAxes(velocity, m_Constraints, kFreezePositionX);
}

Vector3f Rigidbody::WithoutFrozenRotation(const Vector3f& velocity) const
{
    return WithoutFrozenAxes(velocity, m_Constraints, kFreezeRotationX);
}

// `active` says whether the actor belongs in the scene. An actor already in that state is kept;
// otherwise a new one is made and takes over from the old.
void Rigidbody::CreateActor(bool active)
{
    if (m_Actor != nullptr && m_InScene == active)
        return;
    PxPhysics* physics = GetPhysicsSDK();
    if (physics == nullptr)
        return;
    PxRigidDynamic* actor = physics->createRigidDynamic(PxTransform());
    // The new actor is made before the old one is released, so a failed creation leaves the body
    // as it was.
    if (actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    if (manager != nullptr)
    {
        actor->setSolverIterationCounts(PxU32(manager->GetSolverIterationCount()),
                                        PxU32(manager->GetSolverVelocityIterationCount()));
        actor->setSleepThreshold(manager->GetSleepThreshold());
    }
    actor->userData = this;

    if (PxRigidDynamic* old = m_Actor)
    {
        // These values live in the old actor, so they are read before ReleaseActor frees it.
        const PxTransform massPose = old->getCMassLocalPose();
        const PxVec3 inertia = old->getMassSpaceInertiaTensor();
        const PxVec3 linear = old->getLinearVelocity();
        const PxVec3 angular = old->getAngularVelocity();
        PxU32 positionIterations = 0, velocityIterations = 0;
        old->getSolverIterationCounts(positionIterations, velocityIterations);
        const float sleepThreshold = old->getSleepThreshold();
        const float maxAngular = old->getMaxAngularVelocity();
        const float maxDepenetration = old->getMaxDepenetrationVelocity();

        // ReleaseActor reads m_InScene to decide whether to take the old actor out of the scene,
        // so the flag may change just after this call.
        ReleaseActor(true);
        m_InScene = active;
        m_Actor = actor;
        // The mass pose is split between two owners: its rotation belongs to the inertia tensor
        // and its position to the centre of mass. Each half is carried over just when it was set
        // by hand, and the automatic half is computed again below.
        if (!m_AutomaticInertiaTensor)
        {
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.q = massPose.q;
            m_Actor->setCMassLocalPose(pose);
            m_Actor->setMassSpaceInertiaTensor(inertia);
        }
        if (!m_AutomaticCenterOfMass)
        {
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.p = massPose.p;
            m_Actor->setCMassLocalPose(pose);
        }
        // Velocity along frozen axes is dropped here, and the rest is set while the new actor is
        // still dynamic; SetIsKinematic follows further down.
        const Vector3f v = WithoutFrozenPosition(ToVector3(linear));
        const Vector3f w = WithoutFrozenRotation(ToVector3(angular));
        m_Actor->setLinearVelocity(ToPxVec3(v), true);
        m_Actor->setAngularVelocity(ToPxVec3(w), true);
        PxU32 newPosition = 0, newVelocity = 0;
        m_Actor->getSolverIterationCounts(newPosition, newVelocity);
        m_Actor->setSolverIterationCounts(ClampIterations(positionIterations), newVelocity);
        m_Actor->setSolverIterationCounts(ClampIterations(positionIterations), ClampIterations(velocityIterations));
        m_Actor->setSleepThreshold(sleepThreshold);
        SetIsKinematic(m_IsKinematic);
        m_Mass = ClampRigidbodyMass(m_Mass);
        if (m_AutomaticInertiaTensor)
            UpdateMassDistribution();
        else
            m_Actor->setMass(m_Mass);
        ApplyActorSettings();
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, m_CollisionDetection != 0);
        m_Actor->setMaxAngularVelocity(maxAngular);
        m_Actor->setMaxDepenetrationVelocity(maxDepenetration);
    }
    else
    {
        m_InScene = active;
        m_Actor = actor;
        // A first actor has no shapes to compute inertia from, so it starts with a unit tensor.
        m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
        m_Actor->setMass(ClampRigidbodyMass(m_Mass));
        ApplyActorSettings();
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, m_IsKinematic);
        m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, m_CollisionDetection != 0);
    }
    // The actor joins the scene last, once its settings are complete. The message interest is then
    // applied again, because the contact-report bits are stored in the shapes and not in the body.
    if (active)
    {
        if (PxScene* scene = GetPhysicsScene())
            scene->addActor(*m_Actor);
        if (GetGameObjectPtr() != nullptr)
            SupportedMessagesChanged(GetGameObjectPtr()->GetMessageInterestMask());
    }
    UpdateInterpolationNode();
}

void Rigidbody::ReleaseActor(bool recreateColliders)
{
    if (m_Actor != nullptr)
    {
        // Collected before the clean-up loop, since the shapes are the way from the actor to its
        // colliders. Wheel colliders own no shape here and are added separately.
        dynamic_array<Collider*> colliders = CollidersOf(*m_Actor);
        AppendWheelColliders(*this, colliders);
        for (Collider* collider : colliders)
            collider->Cleanup();
        // The second argument wakes bodies that were touching this one, so a stack resting on it
        // does not stay asleep in mid-air.
        if (m_InScene && m_Actor->getScene() != nullptr)
            m_Actor->getScene()->removeActor(*m_Actor, true);
        m_Actor->release();
        m_Actor = nullptr;
        // m_Actor is already null here, and passing `this` tells the colliders to ignore this body
        // when they look for one to attach to.
        if (recreateColliders)
        {
            for (Collider* collider : colliders)
            {
                if (IsGameObjectActive(*collider) && collider->GetEnabled())
                    collider->Create(this);
            }
        }
        FreeInterpolationNode();
        // The next actor is built from the stored fields, so the applied copies are brought level
        // with them.
        m_AppliedCollisionDetection = m_CollisionDetection;
        m_AppliedDetectCollisions = m_DetectCollisions;
    }
    m_DepthBucketLink.Unlink();
}

// Recomputes whichever of centre and inertia is automatic and keeps the part set by hand. It has
// to run after changes to mass, shapes or constraints, because the kit does not follow those by
// itself.
void Rigidbody::UpdateMassDistribution()
{
    if (m_Actor == nullptr)
        return;
    // A kinematic body gets no new inertia. That is made up for when SetIsKinematic(false) calls
    // here with the field already cleared.
    if (m_IsKinematic)
    {
        m_Actor->setMass(m_Mass);
        return;
    }
    if (!m_AutomaticInertiaTensor && !m_AutomaticCenterOfMass)
        return;
    dynamic_array<PxShape*> shapes = ShapesOf(*m_Actor);
    // Stays true for an actor with no shapes, which is treated like one that has just triggers.
    bool onlyTriggers = true;
    for (PxShape* shape : shapes)
        onlyTriggers = onlyTriggers && (shape->getFlags() & PxShapeFlag::eTRIGGER_SHAPE) != 0;
    // Triggers contribute no mass, so there is nothing to integrate: the centre goes to the origin
    // and the inertia to 1 on each axis, as far as they are automatic.
    if (onlyTriggers)
    {
        if (m_AutomaticCenterOfMass)
        {
            PxTransform pose = m_Actor->getCMassLocalPose();
            pose.p = PxVec3(0.0f, 0.0f, 0.0f);
            m_Actor->setCMassLocalPose(pose);
        }
        if (m_AutomaticInertiaTensor)
        {
            m_Actor->setMass(m_Mass);
            m_Actor->setMassSpaceInertiaTensor(PxVec3(1.0f, 1.0f, 1.0f));
            // The unit tensor has just overwritten the zeros that hold frozen rotation axes, so
            // they are put back.
            if (m_Constraints != 0)
                ApplyConstraints();
        }
        return;
    }
    // The kit call below overwrites both pose and inertia, so the values set by hand are saved
    // first. A null centre pointer makes the kit compute the centre; otherwise the inertia is
    // taken about the saved one.
    const PxTransform savedPose = m_Actor->getCMassLocalPose();
    const PxVec3 savedInertia = m_Actor->getMassSpaceInertiaTensor();
    PxRigidBodyExt::setMassAndUpdateInertia(*m_Actor, m_Mass, m_AutomaticCenterOfMass ? nullptr : &savedPose.p,
                                            false);
    if (!m_AutomaticInertiaTensor)
    {
        // A tensor set by hand is given along the axes of the mass pose's rotation, so the two are
        // restored together.
        PxTransform pose = m_Actor->getCMassLocalPose();
        pose.q = savedPose.q;
        m_Actor->setCMassLocalPose(pose);
        m_Actor->setMassSpaceInertiaTensor(savedInertia);
    }
    if (m_Constraints != 0)
        ApplyConstraints();
}

// Without an actor this just stores the wish, which CreateActor applies later. With one, the
// non-convex mesh colliders are rebuilt around the switch, because the kit does not allow their
// shapes on a dynamic body that is not kinematic.
void Rigidbody::SetIsKinematic(bool kinematic)
{
    m_IsKinematic = kinematic;
    if (m_Actor == nullptr)
        return;
    const bool current = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    if (current == kinematic)
        return;
    dynamic_array<MeshCollider*> concave(kMemTempAlloc);
    // Copied first, so that the colliders may register or unregister during Create without
    // disturbing the walk.
    m_NonConvexMeshColliders.ForEach([&](MeshCollider& collider) { concave.push_back(&collider); });
    const auto recreate = [&]()
    {
        for (MeshCollider* collider : concave)
        {
            GameObject* gameObject = collider->GetGameObjectPtr();
            if (gameObject != nullptr && gameObject->IsActive() && collider->GetEnabled())
                collider->Create(nullptr);
        }
    };
    // Order matters: on the way to dynamic, the concave shapes are replaced before the flag is
    // cleared. On the way to kinematic they come back after it is set, when the actor can take
    // them.
    if (!kinematic && m_InScene)
        recreate();
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eKINEMATIC, kinematic);
    if (kinematic && m_InScene)
        recreate();
    UpdateInterpolationNode();
    UpdateMassDistribution();
    // Read back from the actor, so the field shows what the kit really accepted.
    m_IsKinematic = (m_Actor->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) != 0;
    m_TransformDrivesPose = false;
    if (!m_IsKinematic)
        WakeUpRigidActor(m_Actor);
}

// Position freezes pull the centre of mass back to where the Transform puts it and stop its motion
// on that axis. Rotation freezes set the axis's inertia to zero, which the kit treats as
// infinitely heavy. Running it again does no harm, as axes that already have zero inertia are
// passed over.
void Rigidbody::ApplyConstraints()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PxTransform actorPose = m_Actor->getGlobalPose();
    const PxTransform massPose = m_Actor->getCMassLocalPose();
    // Where the centre of mass would be if the actor stood exactly at the Transform.
    const Vector3f expected =
        transform->GetPosition() + RotateVectorByQuat(transform->GetRotation(), ToVector3(massPose.p));
    const PxQuat massFrame = actorPose.q * massPose.q;
    PxVec3 center = actorPose.p + actorPose.q.rotate(massPose.p);

    PxVec3 velocity = m_Actor->getLinearVelocity();
    for (int axis = 0; axis < 3; ++axis)
    {
        if (m_Constraints & (kFreezePositionX << axis))
        {
            // Example with Y frozen, no rotation and a local centre at height 1: the Transform is
            // at 5 and the actor has drifted to 5.2. The expected centre is 6, and the last step
            // of this method places the actor at 6 - 1 = 5 again.
            center[axis] = (&expected.x)[axis];
            velocity[axis] = 0.0f;
        }
    }
    if (!m_IsKinematic)
        m_Actor->setLinearVelocity(velocity, false);

    if (m_Constraints & kFreezeRotation)
    {
        // The tensor's components lie along the mass frame's axes, so the spin is turned into that
        // frame before an axis is zeroed, and back into world space afterwards.
        PxVec3 angular = massFrame.rotateInv(m_Actor->getAngularVelocity());
        PxVec3 inertia = m_Actor->getMassSpaceInertiaTensor();
        bool changed = false;
        for (int axis = 0; axis < 3; ++axis)
        {
            if ((m_Constraints & (kFreezeRotationX << axis)) && inertia[axis] > 0.0f)
            {
                inertia[axis] = 0.0f;
                angular[axis] = 0.0f;
                changed = true;
            }
        }
        if (changed)
        {
            m_Actor->setMassSpaceInertiaTensor(inertia);
            if (!m_IsKinematic)
                m_Actor->setAngularVelocity(massFrame.rotate(angular), true);
        }
    }
    // Undoes the mass pose to get from the centre of mass back to the actor's own pose. The final
    // false keeps this correction from waking a sleeping body.
    const PxQuat rotation = massFrame * massPose.q.getConjugate();
    m_Actor->setGlobalPose(PxTransform(center - rotation.rotate(massPose.p), rotation), false);
}

void Rigidbody::SetConstraints(int32_t constraints)
{
    constraints &= kFreezeAll;
    if (constraints == m_Constraints)
        return;
    // Freeing an axis can set a resting body in motion, so it is woken; adding a freeze cannot.
    // Going from X and Y frozen to X alone clears Y and therefore wakes it.
    const bool clearsAny = (m_Constraints & ~constraints) != 0;
    if (clearsAny && m_Actor != nullptr)
        WakeUpRigidActor(m_Actor);
    m_Constraints = constraints;
    if (m_Actor != nullptr)
        UpdateMassDistribution();
}

void Rigidbody::SetCollisionDetectionMode(int32_t mode)
{
    // Compared with the applied copy rather than m_CollisionDetection, because loading writes that
    // field directly. AwakeAfterLoad then passes the field in, and comparing it with itself would
    // skip the change.
    if (mode == m_AppliedCollisionDetection)
        return;
    m_CollisionDetection = mode;
    m_AppliedCollisionDetection = mode;
    if (m_Actor == nullptr)
        return;
    m_Actor->setRigidBodyFlag(PxRigidBodyFlag::eENABLE_CCD, mode != 0);
    // Shapes already on the actor carry the mode in their own filter words, so the body's flag
    // alone is not enough. A word of 0xF becomes 0x3 for mode 0 and 0x7 for mode 1.
    RewriteFilterWord2(*m_Actor, [mode](uint32_t word2) { return ContinuousFilterBits(word2, mode); });
}

void Rigidbody::SetDetectCollisions(bool detect)
{
    // Tested against the applied copy for the same reason as in SetCollisionDetectionMode.
    if (detect == m_AppliedDetectCollisions)
        return;
    m_DetectCollisions = detect;
    m_AppliedDetectCollisions = detect;
    if (m_Actor == nullptr)
        return;
    RewriteFilterWord2(*m_Actor, [detect](uint32_t word2)
                       { return detect ? (word2 & ~kFilterCollisionsOff) : (word2 | kFilterCollisionsOff); });
}

void Rigidbody::SyncPoseFromTransform()
{
    Transform* transform = TransformOf(*this);
    if (m_Actor == nullptr || transform == nullptr)
        return;
    const PxTransform pose(ToPxVec3(transform->GetPosition()), ToPxQuat(transform->GetRotation()));
    if (m_IsKinematic)
    {
        // The kit takes a kinematic target just for an actor in a scene. The pose is set below as
        // well, so the body stands at the Transform at once and has no way left to travel.
        if (m_InScene)
            m_Actor->setKinematicTarget(pose);
        m_TransformDrivesPose = true;
    }
    m_Actor->setGlobalPose(pose, true);
}

void Rigidbody::ApplyKinematicTarget(const Vector3f* position, const Quaternionf* rotation)
{
    if (!m_InScene)
        return;
    PxTransform target;
    // Starts from a target that is already pending, so setting the position and then the rotation
    // before the next step keeps both. With none pending, the current pose fills in the missing
    // part.
    if (!m_Actor->getKinematicTarget(target))
        target = m_Actor->getGlobalPose();
    if (position != nullptr)
        target.p = ToPxVec3(*position);
    if (rotation != nullptr)
        target.q = ToPxQuat(*rotation);
    m_Actor->setKinematicTarget(target);
}

void Rigidbody::OnTransformChanged(int32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    // While colliders are not to receive transform changes, an awake dynamic body is left to the
    // simulation; sleeping and kinematic bodies still follow their Transform.
    if (manager != nullptr && !manager->GetCollidersReceiveTransformChanges() && !m_IsKinematic &&
        !m_Actor->isSleeping())
        return;
    // The interpolation writes Transforms itself, and passing those writes on would move the actor
    // to a blended pose.
    if (manager != nullptr && manager->IsInterpolatingBodies())
        return;
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
        return;
    // Bit 1 stands for position and bit 2 for rotation, while bit 8 counts as both. Mask 3 or 8
    // updates the full pose, 2 the rotation alone and 1 the position alone; a mask with none of
    // these, such as 0x40, ends here.
    const bool full = (mask & 3) == 3 || (mask & 8) != 0;
    const bool rotation = !full && (mask & 2) != 0;
    const bool position = !full && !rotation && (mask & 1) != 0;
    if (!full && !rotation && !position)
        return;
    // Starting from the actor's own pose leaves the half that did not change at its simulated
    // value.
    PxTransform pose = m_Actor->getGlobalPose();
    const Vector3f worldPosition = transform->GetPosition();
    const Quaternionf worldRotation = transform->GetRotation();
    if (full || position)
        pose.p = ToPxVec3(worldPosition);
    if (full || rotation)
        pose.q = ToPxQuat(worldRotation);
    if (m_IsKinematic)
    {
        // With bit 0x20 set, the body is not moved at once but gets just the target, so it travels
        // there during the next step and can push what lies in between.
        if ((mask & 0x20) == 0)
            m_Actor->setGlobalPose(pose, true);
        if (full)
        {
            if (m_InScene)
                m_Actor->setKinematicTarget(pose);
        }
        else
            ApplyKinematicTarget(position ? &worldPosition : nullptr, rotation ? &worldRotation : nullptr);
        m_TransformDrivesPose = true;
        return;
    }
    m_Actor->setGlobalPose(pose, true);
    // The body has jumped, so interpolation must not blend from the pose it had before.
    if (m_InterpolationNode != nullptr)
        m_InterpolationNode->noPreviousPose = 1;
}

void Rigidbody::PlaceInDepthBucket()
{
    // Unlinking first makes this usable for moving a body to another bucket when its depth
    // changes, and for taking it out when it has left the scene.
    m_DepthBucketLink.Unlink();
    Transform* transform = TransformOf(*this);
    PhysicsManager* manager = GetPhysicsManagerPtr();
    if (!m_InScene || transform == nullptr || manager == nullptr)
        return;
    manager->PlaceRigidbodyAtDepth(m_DepthBucketLink, transform->GetDepth());
}

// Contact reports are filtered per shape, so the game object's message interest has to be copied
// into each shape on the actor.
void Rigidbody::SupportedMessagesChanged(uint32_t mask)
{
    if (m_Actor == nullptr)
        return;
    const uint32_t reportBits = ContactReportBits(mask);
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
    {
        if (WantsMessage(mask, kOnTriggerStay))
            manager->TrackTriggerStayForRigidbody(*this);
    }
    for (PxShape* shape : ShapesOf(*m_Actor))
    {
        PxFilterData data = shape->getSimulationFilterData();
        // The low eight bits are kept and the report bits replace what lies above them: 0x1205
        // with report bits 0x3 becomes 0x0305. The query filter gets the same word, so the two
        // stay equal.
        data.word0 = (data.word0 & 0xFF) | (reportBits << 8);
        shape->setSimulationFilterData(data);
        PxFilterData query = shape->getQueryFilterData();
        query.word0 = data.word0;
        shape->setQueryFilterData(query);
    }
}

void Rigidbody::Deactivate(int32_t deactivationMode)
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetTriggerPairsOfRigidbody(*this);
    // Instead of dropping the actor, this swaps it for one outside the scene, which keeps
    // velocities and mass settings for a later activation. Mode 2 skips that swap.
    if (deactivationMode != 2)
        CreateActor(false);
    m_DepthBucketLink.Unlink();
    Component::Deactivate(deactivationMode);
}

void Rigidbody::AwakeAfterLoad(int32_t awakeMode)
{
    Component::AwakeAfterLoad(awakeMode);
    CreateActor(IsGameObjectActive(*this));
    // Loading writes the fields directly and bypasses the setters, so an actor that was kept still
    // has the old values and gets the new ones here. With bit 1 set in the mode, this is skipped.
    if (m_Actor != nullptr && (awakeMode & 1) == 0)
    {
        SetIsKinematic(m_IsKinematic);
        m_Mass = ClampRigidbodyMass(m_Mass);
        if (m_AutomaticInertiaTensor)
            UpdateMassDistribution();
        else
            m_Actor->setMass(m_Mass);
        ApplyActorSettings();
        SetCollisionDetectionMode(m_CollisionDetection);
        SetDetectCollisions(m_DetectCollisions);
    }
    UpdateInterpolationNode();
    if (IsGameObjectActive(*this))
        SyncPoseFromTransform();
    if (!m_IsKinematic)
        m_TransformDrivesPose = false;
    // A body that has just appeared has to gather its shapes: the message makes colliders on this
    // object and below it rebuild, and in doing so look for their body again.
    if (awakeMode == kAwakeModeAddComponent || (awakeMode & kAwakeModeActivate) != 0)
    {
        if (Transform* transform = TransformOf(*this))
        {
            MessageData data;
            transform->SendMessageToHierarchy(kForceRecreateCollider, data);
        }
    }
    PlaceInDepthBucket();
}

void Rigidbody::CleanupBeforeDestroy()
{
    if (PhysicsManager* manager = GetPhysicsManagerPtr())
        manager->ForgetTriggerPairsOfRigidbody(*this);
    // The colliders are cleaned up but not rebuilt, since no new actor follows.
    ReleaseActor(false);
    m_NonConvexMeshColliders.clear();
    Component::CleanupBeforeDestroy();
}

void Rigidbody::SetMass(float mass)
{
    m_Mass = ClampRigidbodyMass(mass);
    if (m_Actor == nullptr)
        return;
    // With automatic inertia the tensor has to scale with the mass, so it is recomputed. With one
    // set by hand, the mass alone changes.
    if (m_AutomaticInertiaTensor)
        UpdateMassDistribution();
    else
        m_Actor->setMass(m_Mass);
    UpdateVehicleSprungMasses(*this);
}

void Rigidbody::SetCenterOfMass(const Vector3f& center)
{
    m_AutomaticCenterOfMass = false;
    if (m_Actor == nullptr)
        return;
    PxTransform pose = m_Actor->getCMassLocalPose();
    // Set before the update, which reads the centre from the actor and computes automatic inertia
    // about it.
    pose.p = ToPxVec3(center);
    m_Actor->setCMassLocalPose(pose);
    UpdateMassDistribution();
    UpdateVehicleSprungMasses(*this);
}

Vector3f Rigidbody::GetCenterOfMass() const
{
    // The centre is read from the actor and not from a field, so a body without an actor reports
    // the origin.
    return m_Actor != nullptr ? ToVector3(m_Actor->getCMassLocalPose().p) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetInertiaTensor(const Vector3f& tensor)
{
    m_AutomaticInertiaTensor = false;
    // Zero is not a small inertia for the kit but an axis that cannot turn, the means
    // ApplyConstraints uses to freeze rotation, so components must be clearly above it.
    constexpr float kEpsilon = 1.1920929e-7f;
    // Not-a-number and infinite components are refused as well.
    if (!(tensor.x > kEpsilon && tensor.y > kEpsilon && tensor.z > kEpsilon) || !std::isfinite(tensor.x) ||
        !std::isfinite(tensor.y) || !std::isfinite(tensor.z))
    {
        ORVEX_REPORT(kLogModeError, GetInstanceID(), "Inertia tensor must be larger then zero in all coordinates.");
        return;
    }
    if (m_Actor != nullptr)
        m_Actor->setMassSpaceInertiaTensor(ToPxVec3(tensor));
}

void Rigidbody::SetVelocity(const Vector3f& velocity)
{
    // Frozen axes are removed first, as the kit would otherwise move the body along them; the true
    // flag wakes a sleeping body.
    if (m_Actor != nullptr)
        m_Actor->setLinearVelocity(ToPxVec3(WithoutFrozenPosition(velocity)), true);
}

Vector3f Rigidbody::GetVelocity() const
{
    return m_Actor != nullptr ? ToVector3(m_Actor->getLinearVelocity()) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Rigidbody::SetAngularVelocity(const Vector3f& velocity)
{
    if (m_Actor != nullptr)
        m_Actor->setAngularVelocity(ToPxVec3(WithoutFrozenRotation(velocity)), true);
}

template<class TransferFunction>
void Rigidbody::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Mass, "m_Mass");
    transfer.Transfer(m_Drag, "m_Drag");
    transfer.Transfer(m_AngularDrag, "m_AngularDrag");
    transfer.Transfer(m_UseGravity, "m_UseGravity");
    transfer.Transfer(m_IsKinematic, "m_IsKinematic");
    transfer.Transfer(m_Interpolate, "m_Interpolate");
    transfer.Align();
    // Version 1 data knew just one switch for rotation, which maps to the freeze bits of all three
    // rotation axes, or to no constraints.
    if (TransferFunction::IsReading() && transfer.IsOldVersion(1))
    {
        bool freezeRotation = false;
        transfer.Transfer(freezeRotation, "m_FreezeRotation");
        m_Constraints = freezeRotation ? kFreezeRotation : 0;
    }
    else
        transfer.Transfer(m_Constraints, "m_Constraints", TransferMetaFlags(0x400001));
    transfer.Transfer(m_CollisionDetection, "m_CollisionDetection");
}
