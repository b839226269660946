#pragma once

// The contact manager of a world: the broad phase, the world's list of
// contacts (newest first), the installed filter and listener. It turns new
// broad-phase pairs into contacts, updates every contact once per step and
// destroys contacts whose boxes no longer overlap or whose filters now
// refuse them.
//
// Threading: main thread. Ownership: the contacts are the manager's (from
// the world's block allocator); the filter and listener are the caller's.

#include <cstdint>

#include "Runtime/Physics2D/Solver/BroadPhase.h"

namespace orvex
{
class b2BlockAllocator;
class b2Contact;
class b2ContactFilter;
class b2ContactListener;

class b2ContactManager
{
public:
    b2ContactManager();
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    // The broad phase's callback for a new pair of proxies (b2FixtureProxy).
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    void FindNewContacts();
    // Consumes the broad phase's move buffer and drops every pair.
    void UpdatePairsOnly();
    void Collide();
    // Reports EndContact for a touching contact, unlinks and frees it.
    void Destroy(b2Contact* contact);

    b2BroadPhase broadPhase;
    b2Contact* contactList = nullptr;
    int32_t contactCount = 0;
    b2ContactFilter* contactFilter;
    b2ContactListener* contactListener;
    b2BlockAllocator* allocator = nullptr;
    bool addPairSuppressed = false;
    // Above 0 while a listener, query or ray-cast callback of the world
    // runs; structural changes and re-entrant pair updates are refused then.
    mutable int32_t callbackDepth = 0;
};

// Marks a callback of the world as running for its lifetime.
class b2CallbackScope
{
public:
    explicit b2CallbackScope(const b2ContactManager& manager) : m_Depth(manager.callbackDepth) { ++m_Depth; }
    ~b2CallbackScope() { --m_Depth; }
    b2CallbackScope(const b2CallbackScope&) = delete;
    b2CallbackScope& operator=(const b2CallbackScope&) = delete;

private:
    int32_t& m_Depth;
};
} // namespace orvex
