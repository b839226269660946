#pragma once

// The 2D physics module's manager and its world. Physics2DManager is the
// module's interface object (the Physics2DModuleInterface slot): it keeps
// the bodies in 64 depth lists so the fixed step writes parents back before
// their children, rebuilds the interpolation list from them when a list
// changed, switches the colliders' transform messages off while it writes
// transforms, and runs the fixed step (snapshot, world step, write-back, then
// the effector, joint-break and contact steps) and the per-frame
// interpolation. Physics2DWorldState holds the one solver world with its
// static ground body, the contact listener and the contact filter.
//
// Threading: main thread; script callbacks inside the later steps may create
// and destroy bodies, so every list is walked with the next node read first.
// Ownership: the module's start-up makes the manager (freed by its clean-up);
// the 2D settings' class start-up makes the world state, which owns the world
// and, through it, every solver object.

#include <cstdint>

#include "Runtime/Core/Math/Quaternion.h"
#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Interfaces/Physics2DModuleInterface.h"
#include "Runtime/Physics2D/Physics2DContacts.h"
#include "Runtime/Physics2D/Physics2DListNode.h"

namespace orvex
{
class b2Body;
class b2World;
} // namespace orvex

class Collider2D;
class Component;
class Rigidbody2D;
class Transform;
struct RuntimeTypeRecord;

using Rigidbody2DListNode = Physics2DListNode<Rigidbody2D>;

class Rigidbody2DList
{
public:
    Rigidbody2DList() { m_Head.prev = m_Head.next = &m_Head; }
    Rigidbody2DList(const Rigidbody2DList&) = delete;
    Rigidbody2DList& operator=(const Rigidbody2DList&) = delete;
    ~Rigidbody2DList() { Clear(); }

    bool IsEmpty() const { return m_Head.next == &m_Head; }
    // Unlinks `node` first when it is in a list.
    void PushBack(Rigidbody2DListNode& node);
    void Clear();
    // Calls `visit` with each owner in order; the next node is read first, so
    // the visit may unlink its own node.
    template<class Visit>
    void ForEach(Visit&& visit)
    {
        for (Rigidbody2DListNode* node = m_Head.next; node != &m_Head;)
        {
            Rigidbody2DListNode* next = node->next;
            visit(*node->owner);
            node = next;
        }
    }

private:
    Rigidbody2DListNode m_Head;
};

constexpr int32_t kPhysics2DDepthLists = 64;

class Physics2DManager;

struct Physics2DWorldState
{
    Physics2DManager* manager = nullptr;
    orvex::b2World* world = nullptr;
    orvex::b2Body* groundBody = nullptr;
    Physics2DContactListener contactListener;
    Physics2DContactFilter contactFilter;

    // The world with `gravity`, the listener and filter installed, and the
    // static ground body at the origin (asleep, no owner).
    void CreateWorld(const Vector2f& gravity);
    void DestroyWorld();
};

// Null before the 2D settings' class start-up and after its clean-up.
Physics2DWorldState* GetPhysics2DWorldState();
orvex::b2World* GetPhysics2DWorld();
orvex::b2Body* GetPhysics2DGroundBody();

// The 2D settings' class start-up and clean-up: the world state with a world
// of gravity (0, -9.81) and the scene-unload reset; the clean-up undoes both.
// The loop slots 46 and 51 are the module's wiring's (Physics2DWiring.h).
void InitializePhysics2DHooks();
void CleanupPhysics2DHooks();
// An empty world (only the ground body, which carries nothing) is made
// anew with the settings' gravity.
void ResetEmptyWorldAfterSceneUnload(int32_t sceneHandle);

class Physics2DManager : public Physics2DModuleInterface
{
public:
    Physics2DManager();
    ~Physics2DManager() override;
    Physics2DManager(const Physics2DManager&) = delete;
    Physics2DManager& operator=(const Physics2DManager&) = delete;

    void FixedUpdate() override;
    void Interpolate() override;
    // The queued collision record (a ContactPairRecord2D) into a new managed
    // Collision2D seen from its receiver, stored at `managedCollision` (a
    // MonoObject**); false, storing null, when the classes are missing
    // (Physics2DScripting.cpp).
    bool ConvertCollisionForScripting(const void* collision, void* managedCollision) override;
    // The camera's 2D ray test: the nearest collider on the ray through
    // depth (RayIntersects).
    bool Raycast(const Vector3f& origin, const Vector3f& direction, float maxDistance, uint32_t layerMask,
                 Physics2DRaycastHit& hit) override
    {
        return RayIntersects(origin, direction, maxDistance, layerMask, hit);
    }
    // True when the ray intersection with capacity 1 stored exactly one hit.
    static bool RayIntersects(const Vector3f& origin, const Vector3f& direction, float distance, uint32_t layerMask,
                              Physics2DRaycastHit& hit);
    GameObject* GetCollisionGameObject(const Physics2DRaycastHit& hit) override;
    // `request` is a ParticleCollisionRequest2D, `records` the caller's
    // dynamic_array<ParticleCollision2D> (Physics2DCasts.h); the number of
    // records appended.
    int32_t CollideParticles(const void* request, void* records) override;
    int32_t GetCollidersFromInstanceIDs(const int32_t* instanceIDs, Component** colliders, int32_t count) override;
    // Blocks of four particles as nine rows of four 32-bit lanes (index,
    // previous x y z, next x y z, radius, hit flag).
    void TestParticlesInColliders(void* blocks, int32_t blockCount, Component* const* colliders,
                                  int32_t colliderCount) override;
    Vector2f GetRigidbodyVelocity(const Component& rigidbody) override;
    bool IsRigidbodyKinematic(const Component& rigidbody) override;

    // The body goes to the end of the list of its depth (ancestors, at most
    // 63), also when it is there already.
    void RegisterBodyDepth(Rigidbody2D& body);
    void RemoveBody(Rigidbody2D& body);
    // Switches "OnTransformChanged" of every collider class on or off.
    void SetTransformMessagesEnabled(bool enabled);
    bool GetTransformMessagesEnabled() const { return m_TransformMessagesEnabled; }

    // The collider pairs scripts told to ignore each other.
    void SetPairIgnored(const ColliderPair2D& pair, bool ignore);
    bool IsPairIgnored(const ColliderPair2D& pair) const { return m_IgnoredPairs.count(pair) != 0; }
    void ForgetIgnoredPairs(const Collider2D& collider);

    Rigidbody2DList& GetDepthList(int32_t depth) { return m_DepthLists[depth]; }
    Rigidbody2DList& GetInterpolationList() { return m_InterpolationList; }
    bool GetBodyListsChanged() const { return m_BodyListsChanged; }
    // The next fixed step rebuilds the interpolation list.
    void MarkBodyListsChanged() { m_BodyListsChanged = true; }

    // Runs `step` after the write-back in order: effectors, joint breaks and
    // contacts are filled by their components (null: the effector pass
    // UpdateEffectors2D, the joints' break pass BreakJoints2D and the contact
    // processing stay).
    using StepFunction = void (*)(float deltaTime);
    void SetLaterSteps(StepFunction effectors, StepFunction jointBreaks, StepFunction contacts);

private:
    void WriteBack(Rigidbody2D& body, int32_t depth);

    Rigidbody2DList m_DepthLists[kPhysics2DDepthLists];
    Rigidbody2DList m_InterpolationList;
    dynamic_array<const RuntimeTypeRecord*> m_ColliderClasses;
    std::unordered_set<ColliderPair2D, ColliderPair2DHash> m_IgnoredPairs;
    StepFunction m_EffectorStep = nullptr;
    StepFunction m_JointBreakStep = nullptr;
    StepFunction m_ContactStep = nullptr;
    bool m_TransformMessagesEnabled = true;
    bool m_BodyListsChanged = true;
};

// The manager in the module slot, null without one.
Physics2DManager* GetPhysics2DManagerPtr();
// The module's start-up and clean-up: the manager in the slot, then none.
void CreatePhysics2DManager();
void DestroyPhysics2DManager();

// The Transform of the component's game object, null when detached.
Transform* TransformOfComponent(const Component& component);

// `value` within [low, high]; a NaN takes `fallback`.
inline float ClampPhysics2DValue(float value, float low, float high, float fallback)
{
    if (value != value)
        return fallback;
    return value < low ? low : (value > high ? high : value);
}

// The z twist of a rotation in radians: 2 atan2(z, w) with w made >= 0.
float ZTwistOf(const Quaternionf& rotation);
// `rotation` with its z twist replaced by `angle` (radians): tilt about x
// and y survives.
Quaternionf WithZTwist(const Quaternionf& rotation, float angle);
