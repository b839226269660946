#pragma once

// The physics manager: the global manager of manager-table slot 9 (class id
// 55, "PhysicsManager" in "globalgamemanagers"). It holds the game's physics
// settings (gravity, thresholds, the default contact offset and solver
// counts, the query switches, the scene's adaptive-force and PCM flags), the
// 32 x 32 layer collision matrix the filter shader reads, and the default
// material whose values the kit's material number 0 takes. Settings reach the
// kit only while the kit physics object exists; without it setters and loaded
// values are ignored (gravity and the query switches excepted).
//
// After a scene unload that leaves the kit scene without actors, the scene is
// made anew with the current adaptive-force and PCM flags.
//
// Threading: main thread. The filter shader runs on kit tasks during the
// step and reads the layer matrix without a lock: it changes only between
// steps.
// Ownership: the manager table owns the manager for the process lifetime.

#include <cstdint>
#include <map>

#include "Kits/PhysX/include/PxScene.h"
#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector3.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Managers/GameManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Physics/PhysicsQuery.h"

class Collider;
class ScriptMessageId;
class PhysicMaterial;
class Rigidbody;

// The links of a node of one of the manager's circular lists.
template<class Node>
struct PhysicsListLinks
{
    Node* prev = nullptr;
    Node* next = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink()
    {
        if (next == nullptr)
            return;
        prev->next = next;
        next->prev = prev;
        prev = next = nullptr;
    }
};

// A rigid body's link in one of the manager's depth buckets (a circular
// list through the bucket's head).
struct RigidbodyListNode : PhysicsListLinks<RigidbodyListNode>
{
    Rigidbody* owner = nullptr;
};

// An interpolated body's record: its actor's pose before the last fixed
// step. A new node waits for the first step to record one.
struct RigidbodyInterpolationNode : PhysicsListLinks<RigidbodyInterpolationNode>
{
    Vector3f previousPosition{0.0f, 0.0f, 0.0f};
    Quaternionf previousRotation{0.0f, 0.0f, 0.0f, 1.0f};
    Rigidbody* body = nullptr;
    int32_t noPreviousPose = 1;
};

// The manager's list of interpolated bodies (a circular list through its
// head, in creation order).
struct RigidbodyInterpolationList
{
    RigidbodyInterpolationList() { head.prev = head.next = &head; }
    RigidbodyInterpolationList(const RigidbodyInterpolationList&) = delete;
    RigidbodyInterpolationList& operator=(const RigidbodyInterpolationList&) = delete;
    // Nodes outliving the list are left unlinked.
    ~RigidbodyInterpolationList()
    {
        while (head.next != &head)
            head.next->Unlink();
    }
    void Append(RigidbodyInterpolationNode& node)
    {
        node.Unlink();
        node.prev = head.prev;
        node.next = &head;
        head.prev->next = &node;
        head.prev = &node;
    }
    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (RigidbodyInterpolationNode* node = head.next; node != &head;)
        {
            RigidbodyInterpolationNode* next = node->next;
            visit(*node);
            node = next;
        }
    }
    RigidbodyInterpolationNode head;
};

// The rotation that angular velocity `w` turns through in `dt` seconds;
// identity for a rate of 1e-5 or less.
Quaternionf AngularVelocityRotation(const Vector3f& w, float dt);

// The depth buckets of the write-back.
constexpr int32_t kRigidbodyDepthBuckets = 64;

// The layer numbers a matrix entry may name.
constexpr int32_t kPhysicsLayerCount = 32;

// Option bits of word 2 of a shape's simulation filter data.
enum PhysicsFilterOptionBits : uint32_t
{
    kFilterStaticActor = 1u << 0,
    kFilterDynamicActor = 1u << 1,
    kFilterContinuousStatic = 1u << 2,
    kFilterContinuousDynamic = 1u << 3,
    kFilterCollisionsOff = 1u << 4,
};

// The kit's simulation filter: suppresses pairs of ignored layers, of
// colliders that ignore each other and of shapes with collisions off; else
// the pair's report flags with the trigger or contact defaults, and the
// continuous-contact flags where one side's continuous bits meet the other's
// actor kind.
orvexpx::PxFilterFlags PhysicsFilterShader(orvexpx::PxFilterObjectAttributes attributes0,
                                           orvexpx::PxFilterData filterData0,
                                           orvexpx::PxFilterObjectAttributes attributes1,
                                           orvexpx::PxFilterData filterData1, orvexpx::PxPairFlags& pairFlags,
                                           const void* constantBlock, orvexpx::PxU32 constantBlockSize);

// Whether the collider of registry slot `first` ignores that of `second`
// (the colliders install the answer; none ignore each other without them).
using ColliderIgnoreQuery = bool (*)(uint32_t first, uint32_t second);
void SetColliderIgnoreQuery(ColliderIgnoreQuery query);

// One queued kit trigger pair (status 4 found, 16 lost).
struct TriggerReport
{
    uint32_t status = 0;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

struct ContactReportPoint
{
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f point{0.0f, 0.0f, 0.0f};
    Vector3f normal{0.0f, 0.0f, 0.0f};
    float separation = 0.0f;
};

// One queued kit contact pair; `receivingSide` says which side a message
// being delivered is for.
struct ContactReport
{
    uint32_t events = 0;
    uint8_t receivingSide = 0;
    Rigidbody* body0 = nullptr;
    Rigidbody* body1 = nullptr;
    Collider* collider0 = nullptr;
    Collider* collider1 = nullptr;
    Vector3f impulse{0.0f, 0.0f, 0.0f};
    Vector3f relativeVelocity{0.0f, 0.0f, 0.0f};
    dynamic_array<ContactReportPoint> points{kMemPhysics};
};

// The key of a trigger pair in contact: the two kit shapes.
struct TriggerPairKey
{
    const void* triggerShape = nullptr;
    const void* otherShape = nullptr;
    bool operator<(const TriggerPairKey& o) const
    {
        return triggerShape != o.triggerShape ? triggerShape < o.triggerShape : otherShape < o.otherShape;
    }
};

struct TrackedTriggerPair
{
    bool erasePending = false;
    Collider* trigger = nullptr;
    Collider* other = nullptr;
};

// A problem a collider reported, logged once at the next step.
struct ColliderMessage
{
    const char* text = nullptr;
    Collider* collider = nullptr;
    bool isWarning = false;
};

// Sends a trigger message to the trigger's game object, to the other's body's
// (or the other's) game object, to the other's own game object when it is a
// trigger on a body elsewhere, and to the trigger's body's game object when
// that is another one.
void SendTriggerMessage(Collider& trigger, Collider& other, const ScriptMessageId& message);

class PhysicsManager : public GlobalGameManager, public orvexpx::PxSimulationEventCallback
{
    DECLARE_OBJECT_SERIALIZE()

public:
    PhysicsManager(MemoryLabel label, ObjectCreationMode mode);

    ORVEX_DECLARE_CLASS(PhysicsManager, GlobalGameManager)

    // The defaults, the default material and empty trigger maps; nothing
    // without the kit physics object.
    void Reset() override;
    // Gravity and bounce threshold to the scene; the default material when
    // the manager is the one of slot 9.
    void AwakeAfterLoad(int32_t awakeMode) override;
    void CleanupBeforeDestroy() override;

    const Vector3f& GetGravity() const { return m_Gravity; }
    void SetGravity(const Vector3f& gravity);
    float GetSleepThreshold() const { return m_SleepThreshold; }
    void SetSleepThreshold(float threshold);
    float GetDefaultContactOffset() const { return m_DefaultContactOffset; }
    void SetDefaultContactOffset(float offset);
    float GetBounceThreshold() const { return m_BounceThreshold; }
    void SetBounceThreshold(float threshold);
    int32_t GetSolverIterationCount() const { return m_DefaultSolverIterations; }
    void SetSolverIterationCount(int32_t count);
    int32_t GetSolverVelocityIterationCount() const { return m_DefaultSolverVelocityIterations; }
    void SetSolverVelocityIterationCount(int32_t count);
    bool GetQueriesHitTriggers() const { return m_QueriesHitTriggers; }
    void SetQueriesHitTriggers(bool hit) { m_QueriesHitTriggers = hit; }
    bool GetQueriesHitBackfaces() const { return m_QueriesHitBackfaces; }
    void SetQueriesHitBackfaces(bool hit) { m_QueriesHitBackfaces = hit; }
    bool GetEnableAdaptiveForce() const { return m_EnableAdaptiveForce; }
    void SetEnableAdaptiveForce(bool enable) { m_EnableAdaptiveForce = enable; }
    bool GetEnablePCM() const { return m_EnablePCM; }
    void SetEnablePCM(bool enable) { m_EnablePCM = enable; }
    bool GetCollidersReceiveTransformChanges() const { return m_CollidersReceiveTransformChanges; }

    // Layers outside 0..31 log "layer numbers must be between 0 and 31".
    bool GetIgnoreLayerCollision(int32_t layer1, int32_t layer2) const;
    void IgnoreLayerCollision(int32_t layer1, int32_t layer2, bool ignore);
    uint32_t GetLayerCollisionMask(int32_t layer) const { return m_LayerCollisionMatrix[layer]; }
    const dynamic_array<uint32_t>& GetLayerCollisionMatrix() const { return m_LayerCollisionMatrix; }

    PPtr<PhysicMaterial> GetDefaultMaterial() const { return m_DefaultMaterial; }
    void SetDefaultMaterial(PPtr<PhysicMaterial> material);
    // The kit's material number 0 takes the default material's values, or
    // friction 0.6 and restitution 0 without one.
    void ApplyDefaultMaterial();
    PhysicMaterial* GetCachedDefaultMaterial() const { return m_CachedDefaultMaterial; }

    // Files the body's link in bucket min(depth, 63); 63 or more logs that
    // the hierarchy is too deep to order nested bodies.
    void PlaceRigidbodyAtDepth(RigidbodyListNode& node, int32_t depth);
    // Calls `visit` for every filed body, parents before their children.
    template<class Visit>
    void ForEachRigidbodyByDepth(Visit&& visit)
    {
        for (RigidbodyListNode& head : m_RigidbodiesByDepth)
        {
            for (RigidbodyListNode* node = head.next; node != &head;)
            {
                RigidbodyListNode* next = node->next;
                visit(*node->owner);
                node = next;
            }
        }
    }
    // The "OnTransformChanged" handler bit of every collider class and of
    // Rigidbody; off while the step writes poses back.
    void SetCollidersReceiveTransformChanges(bool receive);

    // Interpolation between fixed steps (bodies in mode 1 blend the last
    // step's poses, mode 2 projects the last pose by the velocities).
    // Before a frame's fixed steps: the interpolated Transforms go back to
    // the simulated poses (awake bodies), without change notification.
    void ResetInterpolatedTransforms();
    // After the frame's fixed steps: poses for the time past the last step.
    void InterpolateRigidbodies();
    void AddInterpolatedBody(RigidbodyInterpolationNode& node) { m_InterpolatedBodies.Append(node); }
    // While true the bodies ignore their Transforms' changes (the
    // interpolation writes them).
    bool IsInterpolatingBodies() const { return m_InterpolatingBodies; }

    // The scene queries with their reused result buffers.
    PhysicsQuery& GetQuery() { return m_Query; }

    // The fixed step: with a dynamic body or vehicles in the scene, steps the
    // kit scene by `deltaTime` (the fixed delta when negative) while the main
    // thread runs queued jobs, and fetches its results.
    void Simulate(float deltaTime = -1.0f);

    // The kit's reports, queued during the fetch.
    void onConstraintBreak(orvexpx::PxConstraintInfo* constraints, orvexpx::PxU32 count) override;
    void onWake(orvexpx::PxActor**, orvexpx::PxU32) override {}
    void onSleep(orvexpx::PxActor**, orvexpx::PxU32) override {}
    void onContact(const orvexpx::PxContactPairHeader& header, const orvexpx::PxContactPair* pairs,
                   orvexpx::PxU32 count) override;
    void onTrigger(orvexpx::PxTriggerPair* pairs, orvexpx::PxU32 count) override;

    // Trigger-pair bookkeeping (no messages).
    void ForgetTriggerPairsOf(const Collider& collider);
    void TrackTriggerStayFor(const Collider& collider);
    void ForgetTriggerPairsOfRigidbody(const Rigidbody& body);
    void TrackTriggerStayForRigidbody(const Rigidbody& body);
    size_t GetStayTriggerPairCount() const;
    size_t GetOtherTriggerPairCount() const;

    // Problems logged once at the next step; queuing a text a collider
    // already queued moves it to the end. Forgetting with a null text drops
    // every text of the collider.
    void QueueColliderMessage(Collider& collider, const char* text, bool isWarning);
    void ForgetColliderMessage(const Collider& collider, const char* text);

    // After a scene unload: recreates the kit scene when no actor is left.
    void ResetSceneIfEmpty();

    // The transfer routine's checks of read values, shared by every read.
    void ValidateReadSettings(const char* pathName);

private:
    void ResetSettings();
    void LogColliderMessages();
    void WriteBackBodies();
    void ProcessTriggers();
    void SendTriggerStays();
    void ProcessCollisions();
    // "OnJointBreak" to the broken joints' active game objects, then the
    // joints are destroyed (Runtime/Physics/JointBreaks.cpp).
    void ProcessJointBreaks();
    void EraseMarkedTriggerPairs();
    void ClearTriggerPairs();
    void ConnectToScene();
    void RecordPreviousPoses();

    Vector3f m_Gravity;
    float m_SleepThreshold;
    float m_DefaultContactOffset;
    float m_BounceThreshold;
    bool m_QueriesHitTriggers;
    bool m_EnableAdaptiveForce;
    bool m_CollidersReceiveTransformChanges = true;
    PPtr<PhysicMaterial> m_DefaultMaterial;
    PhysicMaterial* m_CachedDefaultMaterial = nullptr;
    int32_t m_DefaultSolverIterations;
    int32_t m_DefaultSolverVelocityIterations;
    dynamic_array<uint32_t> m_LayerCollisionMatrix;
    bool m_RigidbodyClassAvailable = false;
    RigidbodyListNode m_RigidbodiesByDepth[kRigidbodyDepthBuckets];
    dynamic_array<TriggerReport> m_TriggerReports{kMemPhysics};
    dynamic_array<ContactReport> m_ContactReports{kMemPhysics};
    dynamic_array<int32_t> m_BrokenJoints{kMemPhysics};
    std::map<TriggerPairKey, TrackedTriggerPair> m_StayTriggerPairs;
    dynamic_array<TriggerPairKey> m_StayTriggerPairsToErase{kMemPhysics};
    std::map<TriggerPairKey, TrackedTriggerPair> m_OtherTriggerPairs;
    dynamic_array<TriggerPairKey> m_OtherTriggerPairsToErase{kMemPhysics};
    dynamic_array<ColliderMessage> m_PendingColliderMessages{kMemPhysics};
    bool m_EnablePCM;
    bool m_QueriesHitBackfaces;
    RigidbodyInterpolationList m_InterpolatedBodies;
    bool m_InterpolatingBodies = false;
    PhysicsQuery m_Query;
};

PhysicsManager* GetPhysicsManagerPtr();
PhysicsManager& GetPhysicsManager();

// 1..255.
int32_t ClampSolverIterationCount(int32_t count);
