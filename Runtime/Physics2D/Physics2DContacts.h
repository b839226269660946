#pragma once

// The 2D contact filter, the pair records and the collision messages. The
// filter decides whether two fixtures may collide (enabled colliders, body
// kinds, the layer matrix, the ignored pairs). The listener folds the
// solver's fixture contacts into one ContactPairRecord2D per collider pair
// (ordered by instance identifier, lower first) with its state: Enter (1),
// Stay (4), Exit (2), EnterExit (3). ProcessContacts walks the records after
// every fixed step (and when a collider loses its fixtures), queues copies of
// those that need a message, advances the states, and sends the six 2D
// messages with immediate destruction forbidden.
//
// A record's bodies are refreshed at every begin from the colliders' current
// first fixtures; queued copies keep instance identifiers beside the
// pointers, and a send whose collider or body no longer resolves is skipped.
// A collider disabled, removed or moved off its body while messages are
// being sent sets the state of the queued copies naming it to 0, so that the
// settings' change-stops-callbacks switch stops their remaining sends.
//
// Threading: main thread; the listener runs inside the world's step and
// inside fixture destruction, the sending after the step.
// Ownership: the listener owns the pair map; a queue belongs to one run.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "Runtime/Core/Math/Vector2.h"
#include "Runtime/Physics2D/Solver/WorldCallbacks.h"

namespace orvex
{
class b2Contact;
class b2Fixture;
struct b2ContactImpulse;
struct b2Manifold;
} // namespace orvex

class Collider2D;
class Rigidbody2D;

enum ContactState2D : int32_t
{
    kContactStateNone = 0,
    kContactEnter = 1,
    kContactExit = 2,
    kContactEnterExit = 3,
    kContactStay = 4,
};

// One touching pair of fixture children, in pair order.
struct ContactManifold2D
{
    bool ended = false;
    bool enabled = true;
    orvex::b2Fixture* fixture1 = nullptr;
    orvex::b2Fixture* fixture2 = nullptr;
    int32_t childIndex1 = 0;
    int32_t childIndex2 = 0;
    int32_t pointCount = 0;
    // From the second collider towards the first.
    Vector2f normal{0.0f, 0.0f};
    Vector2f points[2];
    // The second body's velocity at the point minus the first's.
    Vector2f relativeVelocities[2];
    float separations[2] = {0.0f, 0.0f};
    float normalImpulses[2] = {0.0f, 0.0f};
    float tangentImpulses[2] = {0.0f, 0.0f};
};

struct ContactPairRecord2D
{
    std::vector<ContactManifold2D> manifolds;
    int32_t state = kContactEnter;
    int32_t contactCount = 0;
    Rigidbody2D* rigidbody1 = nullptr;
    Rigidbody2D* rigidbody2 = nullptr;
    Collider2D* collider1 = nullptr;
    Collider2D* collider2 = nullptr;
    bool enabled = true;
    bool isTrigger = false;
    bool needsRecheck = false;
    // The collider whose game object receives the current collision message.
    Collider2D* receiver = nullptr;
    // Identifiers of the four objects, checked before each send.
    int32_t rigidbodyID1 = 0;
    int32_t rigidbodyID2 = 0;
    int32_t colliderID1 = 0;
    int32_t colliderID2 = 0;
};

// An ordered collider pair (lower instance identifier first).
struct ColliderPair2D
{
    Collider2D* first = nullptr;
    Collider2D* second = nullptr;
    bool operator==(const ColliderPair2D& other) const { return first == other.first && second == other.second; }
};
struct ColliderPair2DHash
{
    size_t operator()(const ColliderPair2D& pair) const;
};
ColliderPair2D OrderColliderPair(Collider2D* a, Collider2D* b);

class Physics2DContactListener : public orvex::b2ContactListener
{
public:
    void BeginContact(orvex::b2Contact* contact) override;
    void EndContact(orvex::b2Contact* contact) override;
    void PreSolve(orvex::b2Contact* contact, const orvex::b2Manifold* oldManifold) override;
    void PostSolve(orvex::b2Contact* contact, const orvex::b2ContactImpulse* impulses) override;

    using PairMap = std::unordered_map<ColliderPair2D, ContactPairRecord2D, ColliderPair2DHash>;
    PairMap& GetPairs() { return m_Pairs; }
    void Clear() { m_Pairs.clear(); }

private:
    ContactManifold2D* FindManifold(ContactPairRecord2D& record, orvex::b2Contact& contact, bool create);

    PairMap m_Pairs;
};

class Physics2DContactFilter : public orvex::b2ContactFilter
{
public:
    bool ShouldCollide(orvex::b2Fixture* fixtureA, orvex::b2Fixture* fixtureB) override;
};

// The pair records of one collider (or all for null): advance, and with
// `sendMessages` send the messages they call for.
void ProcessContacts(Collider2D* collider, bool sendMessages);
void MarkContactsForRecheck(Collider2D& collider);
// The queued copies naming the collider, while messages are being sent, get
// state 0.
void StopQueuedContacts(const Collider2D& collider);

namespace Physics2D
{
void IgnoreCollision(Collider2D* collider1, Collider2D* collider2, bool ignore);
bool GetIgnoreCollision(Collider2D* collider1, Collider2D* collider2);
} // namespace Physics2D
