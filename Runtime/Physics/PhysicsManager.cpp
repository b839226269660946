/*
 * Holds the project's physics settings, passes them on to the kit scene and runs the simulation
 * step. Setters store a value and, where the scene has a counterpart, update it at once;
 * AwakeAfterLoad pushes the loaded ones. Simulate steps the scene, during which the kit calls the
 * filter shader, and fetches the results, during which the kit calls onContact, onTrigger and
 * onConstraintBreak. Those callbacks only queue reports, and messages go out after the transforms
 * have been written back. ResetSceneIfEmpty rebuilds the scene and then has to reconnect the
 * callback, the materials and the settings.
 */
#include "Runtime/Physics/PhysicsManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/Serialization/Transfer/MathSerializeTraits.h"

#include <cmath>

#include "Kits/PhysX/include/PxJoint.h"
#include "Kits/PhysX/include/PxPhysics.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Interfaces/ModuleSlots.h"
#include "Runtime/ObjectModel/Interfaces/ClothModuleInterface.h"
#include "Runtime/ObjectModel/Interfaces/VehiclesModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/ObjectModel/BuiltinMessages.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/MessageData.h"
#include "Runtime/ObjectModel/MessageParameterTypes.h"
#include "Runtime/ObjectModel/Transform/Transform.h"
#include "Runtime/Physics/Collider.h"
#include "Runtime/Physics/PhysicMaterial.h"
#include "Runtime/Physics/PhysicsTypes.h"
#include "Runtime/Physics/Rigidbody.h"
#include "Runtime/PlayerLoop/RuntimeUtilities.h"
#include "Runtime/Physics/PhysicsModule.h"
#include "Runtime/PlayerLoop/TimeManager.h"

using namespace orvexpx;

namespace
{
const Vector3f kDefaultGravity(0.0f, -9.81f, 0.0f);
constexpr float kDefaultSleepThreshold = 0.005f;
constexpr float kDefaultContactOffset = 0.01f;
constexpr float kDefaultBounceThreshold = 2.0f;
constexpr const char* kContactOffsetMessage = "The default contact offset must be greater than zero";
constexpr const char* kLayerRangeMessage = "layer numbers must be between 0 and %d";

// Optional hook that tells whether two colliders ignore each other; while it is null, no pair is
// ignored on that ground.
ColliderIgnoreQuery s_ColliderIgnoreQuery = nullptr;

// Guards both the indexing of the layer matrix and the shifts by a layer number, so it has to come
// before either.
bool IsLayerInRange(int32_t layer)
{
    return layer >= 0 && layer < kPhysicsLayerCount;
}

// The path of the file a reader reads, or "" for streams without one.
template<class TransferFunction>
const char* ReaderPathName(TransferFunction& transfer)
{
    // The requires test picks the branch at compile time, so transfer types without a cached
    // reader still compile.
    if constexpr (requires { transfer.GetCachedReader().GetPathName(); })
        return transfer.GetCachedReader().GetPathName();
    else
        return "";
}

// The scene's dynamic actors, each shape of the two layers given its
// simulation filter data again so the kit filters its pairs anew.
void RefilterLayers(int32_t layer1, int32_t layer2)
{
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    // Only dynamic actors are walked: two static ones form no simulated pair, so each affected
    // pair has at least one shape among these.
    const PxU32 count = scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    if (count == 0)
        return;
    dynamic_array<PxRigidActor*> actors(count, nullptr, kMemTempAlloc);
    scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors.data(), count);
    for (PxRigidActor* actor : actors)
    {
        const PxU32 shapeCount = actor->getNbShapes();
        dynamic_array<PxShape*> shapes(shapeCount, nullptr, kMemTempAlloc);
        actor->getShapes(shapes.data(), shapeCount);
        for (PxShape* shape : shapes)
        {
            const PxFilterData data = shape->getSimulationFilterData();
            // The low byte of word0 is the shape's layer, the same layout PhysicsFilterShader
            // reads.
            const int32_t layer = int32_t(data.word0 & 0xFF);
            // Writing the same data back looks idle, but the kit takes it as a change and filters
            // the shape's pairs again. Without it, existing pairs would keep the verdict of the
            // old matrix.
            if (layer == layer1 || layer == layer2)
                shape->setSimulationFilterData(data);
        }
    }
}
} // namespace

void SetColliderIgnoreQuery(ColliderIgnoreQuery query)
{
    s_ColliderIgnoreQuery = query;
}

// Decides for each new or refiltered pair whether it is simulated and what is reported. word0
// holds the layer in its low byte and extra pair flags above it, word1 a value for the collider
// ignore query with 0 for none, and word2 the option bits. The kit may call it from worker threads
// during the step, so it only reads shared state, and the ignore query must bear such calls too.
PxFilterFlags PhysicsFilterShader(PxFilterObjectAttributes attributes0, PxFilterData filterData0,
                                  PxFilterObjectAttributes attributes1, PxFilterData filterData1,
                                  PxPairFlags& pairFlags, const void*, PxU32)
{
    const PhysicsManager* manager = GetPhysicsManagerPtr();
    const int32_t layer0 = int32_t(filterData0.word0 & 0xFF);
    const int32_t layer1 = int32_t(filterData1.word0 & 0xFF);
    // A cleared bit means ignored. A layer outside the range skips the matrix and so counts as
    // colliding.
    const bool layersIgnored = manager != nullptr && IsLayerInRange(layer0) && IsLayerInRange(layer1) &&
                               (manager->GetLayerCollisionMask(layer0) & (1u << layer1)) == 0;
    const bool collidersIgnored = filterData0.word1 != 0 && filterData1.word1 != 0 &&
                                  s_ColliderIgnoreQuery != nullptr &&
                                  s_ColliderIgnoreQuery(filterData0.word1, filterData1.word1);
    // A suppressed pair is looked at again when its filter data changes, which is what lets
    // RefilterLayers bring pairs back after a layer is enabled.
    if (layersIgnored || collidersIgnored || (filterData0.word2 & kFilterCollisionsOff) != 0 ||
        (filterData1.word2 & kFilterCollisionsOff) != 0)
        return PxFilterFlag::eSUPPRESS;

    // The upper 24 bits of word0 are pair flags shifted up by 8. Either shape can ask for a
    // report, so both sides are merged.
    PxU32 flags = (filterData0.word0 >> 8) | (filterData1.word0 >> 8);
    // Triggers ask for touch events and get no contact solving; other pairs are solved.
    const bool trigger = ((attributes0 | attributes1) & PxFilterObjectFlag::eTRIGGER) != 0;
    flags |= trigger ? (PxPairFlag::eNOTIFY_TOUCH_FOUND | PxPairFlag::eNOTIFY_TOUCH_LOST |
                        PxPairFlag::eDETECT_DISCRETE_CONTACT)
                     : (PxPairFlag::eSOLVE_CONTACT | PxPairFlag::eDETECT_DISCRETE_CONTACT);
    // One side's continuous bits (2, 3) meet the other's actor kind (0, 1).
    const PxU32 options0 = filterData0.word2 & 0xFFFF;
    const PxU32 options1 = filterData1.word2 & 0xFFFF;
    // Shifting by 2 lines the continuous bits up with the other side's kind bits: options 4
    // against 1 gives (4 >> 2) & 1 = 1 and turns continuous detection on. The mask removes bits 2
    // and 3, which would otherwise match higher option bits shifted down onto them.
    if ((((options0 >> 2) & options1) | ((options1 >> 2) & options0)) & ~PxU32(kFilterContinuousStatic |
                                                                               kFilterContinuousDynamic))
        flags |= PxPairFlag::eDETECT_CCD_CONTACT | PxPairFlag::eSOLVE_CONTACT;
    pairFlags = PxPairFlags(flags);
    return PxFilterFlag::eDEFAULT;
}

// The kit accepts 1 to 255 iterations: 0 becomes 1 and 300 becomes 255.
int32_t ClampSolverIterationCount(int32_t count)
{
    return count < 1 ? 1 : (count > 255 ? 255 : count);
}

ORVEX_IMPLEMENT_CLASS(PhysicsManager, 55, .initCallback = InitializePhysicsModule,
                      .cleanupCallback = CleanupPhysicsModule)
IMPLEMENT_OBJECT_SERIALIZE(PhysicsManager)

PhysicsManager::PhysicsManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_LayerCollisionMatrix(kMemPhysics)
{
    // Each depth has a circular list whose head is a sentinel; an empty list points at itself.
    // This must be set up before any body is placed, since insertion follows head.prev without a
    // null check.
    for (RigidbodyListNode& head : m_RigidbodiesByDepth)
        head.prev = head.next = &head;
    ResetSettings();
    // Without a kit physics object the manager still holds settings but touches no scene or
    // material.
    if (GetPhysicsSDK() != nullptr)
    {
        ApplyDefaultMaterial();
        ConnectToScene();
        const RuntimeTypeRecord* rigidbody = FindTypeByName("Rigidbody");
        // The class may be absent or stripped from the build, so availability is looked up once
        // instead of assumed.
        m_RigidbodyClassAvailable = rigidbody != nullptr && !rigidbody->isStripped;
    }
}

// Sets the fields only. The scene and the kit's default material keep their old values until
// ApplyDefaultMaterial and AwakeAfterLoad push the new ones.
void PhysicsManager::ResetSettings()
{
    m_Gravity = kDefaultGravity;
    m_SleepThreshold = kDefaultSleepThreshold;
    m_DefaultContactOffset = kDefaultContactOffset;
    m_BounceThreshold = kDefaultBounceThreshold;
    m_QueriesHitTriggers = true;
    m_QueriesHitBackfaces = false;
    m_EnableAdaptiveForce = false;
    m_EnablePCM = true;
    m_DefaultSolverIterations = 6;
    m_DefaultSolverVelocityIterations = 1;
    m_DefaultMaterial = PPtr<PhysicMaterial>();
    // Cleared first because resizing alone would keep the existing rows; afterwards every layer
    // collides with every other.
    m_LayerCollisionMatrix.clear();
    m_LayerCollisionMatrix.resize_with_value(kPhysicsLayerCount, 0xFFFFFFFFu);
}

// The callback is registered on one scene, so this has to run again each time a new scene is
// created.
void PhysicsManager::ConnectToScene()
{
    if (PxScene* scene = GetPhysicsScene())
    {
        scene->setSimulationEventCallback(nullptr);
        scene->setSimulationEventCallback(this, 0);
    }
}

void PhysicsManager::Reset()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    GlobalGameManager::Reset();
    ResetSettings();
    ApplyDefaultMaterial();
    ClearTriggerPairs();
}

void PhysicsManager::AwakeAfterLoad(int32_t awakeMode)
{
    GlobalGameManager::AwakeAfterLoad(awakeMode);
    if (GetPhysicsSDK() != nullptr)
    {
        if (PxScene* scene = GetPhysicsScene())
        {
            scene->setGravity(PxVec3(m_Gravity.x, m_Gravity.y, m_Gravity.z));
            scene->setBounceThresholdVelocity(m_BounceThreshold);
        }
    }
    // Another instance may exist beside the registered manager; only the registered one may write
    // the kit's shared default material.
    if (GetPhysicsManagerPtr() == this)
        ApplyDefaultMaterial();
}

void PhysicsManager::CleanupBeforeDestroy()
{
    for (RigidbodyListNode& head : m_RigidbodiesByDepth)
    {
        // The list nodes belong to the bodies, which may outlive this manager. Unlinking them
        // keeps their pointers from leading back into freed list heads. The loop ends when the
        // head points at itself again.
        while (head.next != &head)
            head.next->Unlink();
    }
    m_PendingColliderMessages.clear();
    if (PxScene* scene = GetPhysicsScene())
    {
        // Another manager may have connected to the scene by now, and its callback must stay.
        if (scene->getSimulationEventCallback() == this)
            scene->setSimulationEventCallback(nullptr);
    }
    m_CachedDefaultMaterial = nullptr;
    GlobalGameManager::CleanupBeforeDestroy();
}

void PhysicsManager::SetGravity(const Vector3f& gravity)
{
    // An unchanged value returns early, so setting the same gravity every frame does not keep
    // bodies awake.
    if (gravity == m_Gravity)
        return;
    m_Gravity = gravity;
    // Cloth gets the new gravity before the scene check, so it is updated even when there is no
    // physics scene.
    if (ClothModuleInterface* cloth = GetClothModuleInterface())
        cloth->SetClothSceneGravity(gravity);
    PxScene* scene = GetPhysicsScene();
    if (scene == nullptr)
        return;
    scene->setGravity(PxVec3(gravity.x, gravity.y, gravity.z));
    // Every dynamic body wakes to feel the new gravity.
    const PxU32 count = scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC);
    dynamic_array<PxRigidActor*> actors(count, nullptr, kMemTempAlloc);
    scene->getActors(PxActorTypeSelectionFlag::eRIGID_DYNAMIC, actors.data(), count);
    for (PxRigidActor* actor : actors)
    {
        PxRigidDynamic* body = static_cast<PxRigidDynamic*>(actor);
        // Kinematic bodies are left out: gravity does not move them, and the kit does not allow a
        // plain wake-up call on them.
        if ((body->getRigidBodyFlags() & PxRigidBodyFlag::eKINEMATIC) == 0)
            body->wakeUp();
    }
}

// Only stores the value; bodies that already exist are not visited here.
void PhysicsManager::SetSleepThreshold(float threshold)
{
    if (GetPhysicsSDK() != nullptr)
        m_SleepThreshold = threshold;
}

void PhysicsManager::SetDefaultContactOffset(float offset)
{
    if (GetPhysicsSDK() == nullptr)
        return;
    // Written as a negated test so that NaN is turned down along with zero and negatives. The old
    // offset stays in place.
    if (!(offset > 0.0f))
    {
        ORVEX_ERROR("%s", kContactOffsetMessage);
        return;
    }
    m_DefaultContactOffset = offset;
}

void PhysicsManager::SetBounceThreshold(float threshold)
{
    if (GetPhysicsSDK() == nullptr || threshold == m_BounceThreshold)
        return;
    m_BounceThreshold = threshold;
    if (PxScene* scene = GetPhysicsScene())
        scene->setBounceThresholdVelocity(threshold);
}

void PhysicsManager::SetSolverIterationCount(int32_t count)
{
    if (GetPhysicsSDK() != nullptr)
        m_DefaultSolverIterations = ClampSolverIterationCount(count);
}

void PhysicsManager::SetSolverVelocityIterationCount(int32_t count)
{
    if (GetPhysicsSDK() != nullptr)
        m_DefaultSolverVelocityIterations = ClampSolverIterationCount(count);
}

bool PhysicsManager::GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const
{
    if (!IsLayerInRange(layer1) || !IsLayerInRange(layer2))
    {
        ORVEX_ERROR(kLayerRangeMessage, kPhysicsLayerCount - 1);
        return false;
    }
    // Bit layer2 of row layer1 says whether the two collide: for layers 2 and 5 it is bit 5 of row
    // 2.
    return (m_LayerCollisionMatrix[layer1] & (1u << layer2)) == 0;
}

void PhysicsManager::IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore)
{
    if (!IsLayerInRange(layer1) || !IsLayerInRange(layer2))
    {
        ORVEX_ERROR(kLayerRangeMessage, kPhysicsLayerCount - 1);
        return;
    }
    // Refiltering walks all dynamic actors, so a call that changes nothing stops here.
    if (GetIgnoreLayerCollision(layer1, layer2) == ignore)
        return;
    if (ignore)
    {
        // Both rows are written because the shader looks only at the row of whichever shape comes
        // first. Ignoring 2 and 5 clears bit 5 in row 2 and bit 2 in row 5.
        m_LayerCollisionMatrix[layer1] &= ~(1u << layer2);
        m_LayerCollisionMatrix[layer2] &= ~(1u << layer1);
    }
    else
    {
        m_LayerCollisionMatrix[layer1] |= 1u << layer2;
        m_LayerCollisionMatrix[layer2] |= 1u << layer1;
    }
    // Comes after the matrix change, since the shader has to see the new rows when the pairs are
    // filtered again.
    RefilterLayers(layer1, layer2);
}

void PhysicsManager::SetDefaultMaterial(PPtr<PhysicMaterial> material)
{
    m_DefaultMaterial = material;
    ApplyDefaultMaterial();
}

void PhysicsManager::ApplyDefaultMaterial()
{
    // Resolves the reference to a plain pointer. It does not follow later changes of
    // m_DefaultMaterial, so this method must run after each of them.
    m_CachedDefaultMaterial = m_DefaultMaterial;
    PxMaterial* kitMaterial = GetDefaultPhysicsMaterial();
    if (kitMaterial == nullptr)
        return;
    if (m_CachedDefaultMaterial != nullptr)
        m_CachedDefaultMaterial->ApplyToPxMaterial(kitMaterial);
    else
    {
        // The friction and bounciness values of a freshly reset PhysicMaterial, used when no
        // default material is set or it cannot be resolved.
        kitMaterial->setDynamicFriction(0.6f);
        kitMaterial->setStaticFriction(0.6f);
        kitMaterial->setRestitution(0.0f);
    }
}

// Runs one blocking step: poses are recorded, the scene is simulated and fetched, transforms are
// written back, and only then are the messages sent. It must not be entered again from within the
// step.
void PhysicsManager::Simulate(float deltaTime)
{
    // Comes before the early returns, so queued collider messages are logged even when nothing is
    // stepped.
    LogColliderMessages();
    PxScene* scene = GetPhysicsScene();
    if (GetPhysicsSDK() == nullptr || scene == nullptr)
        return;
    // A negative step asks for the fixed time step: -1 becomes the TimeManager's value, or 0.02
    // without one.
    if (deltaTime < 0.0f)
    {
        const TimeManager* time = GetTimeManagerPtr();
        deltaTime = time != nullptr ? time->GetFixedDeltaTime() : 0.02f;
    }
    // Zero and NaN stop here; the kit needs a step above zero.
    if (!(deltaTime > 0.0f))
        return;
    // Has to run before the step, while the bodies still hold the poses they are about to leave.
    RecordPreviousPoses();
    VehiclesModuleInterface* vehicles = GetVehiclesModuleInterface();
    const bool hasVehicles = vehicles != nullptr && vehicles->HasVehicles();
    // A scene without dynamic bodies or vehicles has nothing to step.
    PxSimulationStatistics statistics;
    scene->getSimulationStatistics(statistics);
    // This return also skips the message phase below, not only the step.
    if (statistics.nbDynamicBodies == 0 && !hasVehicles)
        return;
    if (hasVehicles)
        vehicles->UpdateVehicles(deltaTime);
    PhysicsCompletionTask& completion = GetPhysicsCompletionTask();
    // Prepared before it is handed to simulate, so that the wait below belongs to this step.
    completion.Prepare(*scene);
    scene->simulate(deltaTime, &completion);
    completion.WaitUntilDone();
    // The kit calls onContact, onTrigger and onConstraintBreak from inside this call, so the
    // report lists are filled when it returns. The scene can be read and changed freely again only
    // after it.
    scene->fetchResults(true);

    // The transform writes below come from the bodies themselves. With the switch on, the
    // colliders would take them as moves made from outside and feed them back to the kit.
    SetCollidersReceiveTransformChanges(false);
    WriteBackBodies();
    SetCollidersReceiveTransformChanges(true);

    // Message handlers may run user code while the queued reports still hold plain collider and
    // body pointers, so immediate destruction is barred until they are through. The earlier state
    // is restored instead of plain false, so an outer ban survives.
    const bool wasForbidden = SetDestroyImmediateForbidden(true);
    ProcessTriggers();
    SendTriggerStays();
    ProcessCollisions();
    SetDestroyImmediateForbidden(wasForbidden);
    ProcessJointBreaks();
    // Last, because pairs marked during the fetch must stay in the maps while their messages are
    // being sent.
    EraseMarkedTriggerPairs();
}

void PhysicsManager::SetCollidersReceiveTransformChanges(bool receive)
{
    m_CollidersReceiveTransformChanges = receive;
}

void PhysicsManager::PlaceRigidbodyAtDepth(RigidbodyListNode& node, int32_t depth)
{
    // Unlinking first lets the same call insert a new node or move one whose depth has changed.
    node.Unlink();
    // The last bucket collects everything too deep for its own list, so a depth equal to its index
    // is already reported. Negative depths land in bucket 0.
    if (depth >= kRigidbodyDepthBuckets - 1)
    {
        ORVEX_ERROR("Too deep hierarchy to perform rigidbody ordering. Nested rigidbodies might look strange");
        depth = kRigidbodyDepthBuckets - 1;
    }
    RigidbodyListNode& head = m_RigidbodiesByDepth[depth < 0 ? 0 : depth];
    // Inserts just before the sentinel, at the tail, so bodies of equal depth keep the order in
    // which they were placed.
    node.prev = head.prev;
    node.next = &head;
    head.prev->next = &node;
    head.prev = &node;
}

void PhysicsManager::WriteBackBodies()
{
    // Depth order matters because moving a parent transform carries its children along: a nested
    // body has to be written after its parent, or its own pose would be shifted again.
    ForEachRigidbodyByDepth(
        [](Rigidbody& body)
        {
            PxRigidDynamic* actor = body.GetActor();
            // A sleeping body has not moved, so its transform is left alone and raises no change.
            if (actor == nullptr || actor->isSleeping())
                return;
            // Applied before the pose is read below, so any correction ends up in the transform,
            // and also for bodies whose transform drives the pose.
            if (body.GetConstraints() != 0)
                body.ApplyConstraints();
            if (body.GetTransformDrivesPose())
                return;
            GameObject* gameObject = body.GetGameObjectPtr();
            Transform* transform = gameObject != nullptr ? static_cast<Transform*>(gameObject->QueryTransform()) : nullptr;
            if (transform == nullptr)
                return;
            const PxTransform pose = actor->getGlobalPose();
            if (body.GetInterpolation() == 0)
                transform->SetPositionAndRotation(ToVector3(pose.p), ToQuaternion(pose.q));
            else
            {
                // An interpolated body takes the simulated pose without an immediate notification;
                // the change is queued instead.
                transform->SetPositionAndRotationWithoutNotification(ToVector3(pose.p), ToQuaternion(pose.q));
                transform->QueueChanges();
            }
            // The velocity is fetched and packed only if some component listens for the message.
            if (WantsMessage(gameObject->GetMessageInterestMask(), kOnDidVelocityChange))
            {
                Vector3f velocity = ToVector3(actor->getLinearVelocity());
                MessageData data;
                data.type = &MessageParameterTypes::Vector3f;
                // Points at a local variable, so a receiver may read the velocity during the call
                // but must not keep the address.
                data.data = reinterpret_cast<intptr_t>(&velocity);
                gameObject->SendMessageAny(kOnDidVelocityChange, data);
            }
        });
}

void PhysicsManager::QueueColliderMessage(Collider& collider, const char* text, bool isWarning)
{
    // Removes an equal entry first, so a collider has each text queued once, with the latest
    // warning or error level.
    ForgetColliderMessage(collider, text);
    // Holds a plain pointer to the collider, which must be forgotten before it is destroyed,
    // because LogColliderMessages uses it later.
    m_PendingColliderMessages.push_back({text, &collider, isWarning});
}

void PhysicsManager::ForgetColliderMessage(const Collider& collider, const char* text)
{
    // Walks backwards so that an erase shifts only entries already visited. The test before the
    // decrement ends the loop at 0 without wrapping the unsigned index. A null text removes every
    // message of the collider.
    for (size_t i = m_PendingColliderMessages.size(); i-- > 0;)
    {
        const ColliderMessage& message = m_PendingColliderMessages[i];
        if (message.collider == &collider && (text == nullptr || message.text == text))
            m_PendingColliderMessages.erase(m_PendingColliderMessages.begin() + i);
    }
}

void PhysicsManager::LogColliderMessages()
{
    for (const ColliderMessage& message : m_PendingColliderMessages)
    {
        const CoreString context = GetSceneHierarchyPathText(message.collider);
        CoreString line(message.text);
        if (!context.empty())
            line = line + " " + context;
        LogMessageOnce(line.c_str(), message.isWarning ? kLogModeWarning : kLogModeError,
                       message.collider->GetInstanceID());
    }
    m_PendingColliderMessages.clear();
}

void PhysicsManager::onConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    // A kit joint's user data is its engine joint.
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxJoint* joint = static_cast<const PxJoint*>(constraints[i].externalReference);
        const Object* owner = joint != nullptr ? static_cast<const Object*>(joint->userData) : nullptr;
        const int32_t id = owner != nullptr ? owner->GetInstanceID() : 0;
        // Queues the id instead of the pointer, because the joint can be destroyed by a message
        // handler before ProcessJointBreaks runs.
        if (id != 0 && InstanceIDToObject(id) != nullptr)
            m_BrokenJoints.push_back(id);
    }
}

void PhysicsManager::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    // A removed actor's pointer may no longer be valid, so the whole header is dropped before any
    // user data is read.
    if (header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1))
        return;
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        if (pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1))
            continue;
        // The reference stays valid because nothing else is added to the list until the next pair.
        ContactReport& report = m_ContactReports.emplace_back();
        report.events = pair.events;
        report.body0 = static_cast<Rigidbody*>(header.actors[0]->userData);
        report.body1 = static_cast<Rigidbody*>(header.actors[1]->userData);
        report.collider0 = static_cast<Collider*>(pair.shapes[0]->userData);
        report.collider1 = static_cast<Collider*>(pair.shapes[1]->userData);
        if (pair.contactCount > 0)
        {
            dynamic_array<PxContactPairPoint> points(pair.contactCount, PxContactPairPoint(), kMemTempAlloc);
            // Extraction may give fewer points than the buffer holds, so the loop below uses the
            // returned count.
            const PxU32 extracted = pair.extractContacts(points.data(), pair.contactCount);
            const bool impulses = (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
            for (PxU32 p = 0; p < extracted; ++p)
            {
                report.points.push_back(
                    {report.collider0, report.collider1, ToVector3(points[p].position), ToVector3(points[p].normal),
                     points[p].separation});
                // Point impulses carry meaning only with the flag set. They are summed into one
                // for the pair: 2 and 3 along y give 5.
                if (impulses)
                    report.impulse = report.impulse + ToVector3(points[p].impulse);
            }
        }
        PxVec3 velocity0, velocity1;
        if (header.actors[0]->getType() == PxActorType::eRIGID_DYNAMIC)
            velocity0 = static_cast<PxRigidDynamic*>(header.actors[0])->getLinearVelocity();
        if (header.actors[1]->getType() == PxActorType::eRIGID_DYNAMIC)
            velocity1 = static_cast<PxRigidDynamic*>(header.actors[1])->getLinearVelocity();
        report.relativeVelocity = ToVector3(velocity0 - velocity1);
    }
}

void PhysicsManager::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        TriggerReport report;
        report.status = pair.status;
        if (pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER))
        {
            // The shapes are gone: their colliders come from the pair maps.
            const TriggerPairKey key{pair.triggerShape, pair.otherShape};
            bool found = false;
            for (auto* map : {&m_StayTriggerPairs, &m_OtherTriggerPairs})
            {
                auto* erase = map == &m_StayTriggerPairs ? &m_StayTriggerPairsToErase : &m_OtherTriggerPairsToErase;
                auto it = map->find(key);
                // An entry already marked has been reported, so a second removal event for the
                // same pair does not give another report.
                if (it == map->end() || it->second.erasePending)
                    continue;
                report.trigger = it->second.trigger;
                report.other = it->second.other;
                // Marked and listed instead of erased, so the entry outlives the message phase;
                // each map has its own erase list.
                it->second.erasePending = true;
                erase->push_back(key);
                found = true;
            }
            // A removed pair found in neither map has no colliders to report and is dropped.
            if (!found)
                continue;
        }
        else
        {
            report.trigger = static_cast<Collider*>(pair.triggerShape->userData);
            report.other = static_cast<Collider*>(pair.otherShape->userData);
        }
        m_TriggerReports.push_back(report);
    }
}

void PhysicsManager::ResetSceneIfEmpty()
{
    if (GetPhysicsSDK() == nullptr)
        return;
    ClearTriggerPairs();
    PxScene* scene = GetPhysicsScene();
    if (scene != nullptr)
    {
        scene->fetchResults(true);
        // With any actor left the scene stays, since releasing it would pull it away from live
        // bodies and colliders.
        if (scene->getNbActors(PxActorTypeSelectionFlag::eRIGID_STATIC | PxActorTypeSelectionFlag::eRIGID_DYNAMIC) !=
            0)
            return;
        scene->setSimulationEventCallback(nullptr);
    }
    // The list is kept because the materials lose their kit objects here and get new ones only
    // through the loop below.
    dynamic_array<PhysicMaterial*> materials = ReleaseAllPhysicMaterialKitObjects();
    ReleasePhysicsScene();
    // The two switches take effect when a scene is created, so a change to them waits for the next
    // rebuild.
    CreatePhysicsScene(m_EnableAdaptiveForce, m_EnablePCM);
    ConnectToScene();
    for (PhysicMaterial* material : materials)
        material->AwakeAfterLoad(0);
    // The new scene starts without the manager's settings; this pushes gravity, the bounce
    // threshold and the default material again.
    AwakeAfterLoad(0);
}

void PhysicsManager::ValidateReadSettings(const char* pathName)
{
    // One bad component replaces the whole vector: (3, NaN, 0) becomes (0, -9.81, 0).
    if (!std::isfinite(m_Gravity.x) || !std::isfinite(m_Gravity.y) || !std::isfinite(m_Gravity.z))
    {
        ORVEX_ERROR("PhysicsManager in '%s' has a non-finite gravity; it is reset", pathName);
        m_Gravity = kDefaultGravity;
    }
    if (!std::isfinite(m_BounceThreshold))
    {
        ORVEX_ERROR("PhysicsManager in '%s' has a non-finite bounce threshold; it is reset", pathName);
        m_BounceThreshold = kDefaultBounceThreshold;
    }
    // The layer matrix always has an entry per layer; missing ones collide.
    if (m_LayerCollisionMatrix.size() < size_t(kPhysicsLayerCount))
        m_LayerCollisionMatrix.resize_with_value(kPhysicsLayerCount, 0xFFFFFFFFu);
}

template<class TransferFunction>
void PhysicsManager::Transfer(TransferFunction& transfer)
{
    GlobalGameManager::Transfer(transfer);
    transfer.SetVersion(3);
    // The kit-bound values are read beside the fields and taken only with a
    // kit physics object.
    float sleepThreshold = m_SleepThreshold;
    // Starts from the current value, so writing stores it and a field absent from the data leaves
    // it unchanged.
    float contactOffset = m_DefaultContactOffset;
    int32_t iterations = m_DefaultSolverIterations;
    int32_t velocityIterations = m_DefaultSolverVelocityIterations;

    transfer.Transfer(m_Gravity, "m_Gravity");
    transfer.Transfer(m_DefaultMaterial, "m_DefaultMaterial");
    transfer.Transfer(m_BounceThreshold, "m_BounceThreshold");
    transfer.Transfer(sleepThreshold, "m_SleepThreshold");
    transfer.Transfer(contactOffset, "m_DefaultContactOffset");
    transfer.Transfer(iterations, "m_DefaultSolverIterations");
    transfer.Transfer(velocityIterations, "m_DefaultSolverVelocityIterations");
    transfer.Transfer(m_QueriesHitBackfaces, "m_QueriesHitBackfaces");
    // Version 1 data knows this field by its earlier name; writing always takes the current one.
    if (TransferFunction::IsReading() && transfer.IsOldVersion(1))
        transfer.Transfer(m_QueriesHitTriggers, "m_RaycastsHitTriggers");
    else
        transfer.Transfer(m_QueriesHitTriggers, "m_QueriesHitTriggers");
    transfer.Transfer(m_EnableAdaptiveForce, "m_EnableAdaptiveForce");
    transfer.Transfer(m_EnablePCM, "m_EnablePCM");
    // Pads after the run of single-byte flags so that the matrix starts aligned. Reading and
    // writing have to do this at the same place.
    transfer.Align();
    transfer.Transfer(m_LayerCollisionMatrix, "m_LayerCollisionMatrix");

    if constexpr (TransferFunction::IsReading())
    {
        if (GetPhysicsSDK() != nullptr)
        {
            m_SleepThreshold = std::isfinite(sleepThreshold) ? sleepThreshold : kDefaultSleepThreshold;
            // A bad offset, such as -0.1 or NaN, keeps the value from before the read, whereas a
            // bad sleep threshold goes back to its default.
            if (contactOffset > 0.0f && std::isfinite(contactOffset))
                m_DefaultContactOffset = contactOffset;
            else
                ORVEX_ERROR("%s", kContactOffsetMessage);
            m_DefaultSolverIterations = ClampSolverIterationCount(iterations);
            m_DefaultSolverVelocityIterations = ClampSolverIterationCount(velocityIterations);
        }
        // Runs with or without a kit physics object, because gravity, bounce threshold and matrix
        // were read straight into their fields.
        ValidateReadSettings(ReaderPathName(transfer));
    }
}

PhysicsManager* GetPhysicsManagerPtr()
{
    return GetManagerOfClass<PhysicsManager>(kPhysicsManagerSlot);
}

PhysicsManager& GetPhysicsManager()
{
    // Dereferences without a check, so it is for callers that know the manager exists; others use
    // GetPhysicsManagerPtr and test for null.
    return *GetPhysicsManagerPtr();
}
