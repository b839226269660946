#pragma once

// The behaviour update lists: the update, fixed-step and late lists, walked
// once per frame phase by the player loop. Each calls one hook on every
// behaviour in it, by ascending signed key and, within a key, in insertion
// order. Behaviours may be added and removed at any time, also from a hook
// while the list is walked: a behaviour removed before its turn is skipped,
// one added during the walk is first called by the next walk.
//
// Nodes live inside the behaviours, so adding, removing and visiting never
// allocate; only the first use of a key allocates its entry.
//
// Threading: main thread only; no lock.
//
// A list keeps its keys in a sorted dynamic_array of separately allocated
// entries, each holding its active and pending heads; the walk finds the next
// key by value after each key, so keys created by hooks are met when they sort
// later. A list's destructor unlinks every node still in it, and a
// BehaviourListNode unlinks itself when destroyed, so no node ever points into
// a freed head.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"

class Behaviour;

// One membership of a behaviour in one list. Unlinked while both links are
// null. A list head has the same shape: previous is the last node, next the
// first, and an empty head points to itself on both sides.
struct BehaviourListNode
{
    explicit BehaviourListNode(Behaviour* behaviour) : owner(behaviour) {}
    ~BehaviourListNode() { RemoveFromList(); }
    BehaviourListNode(const BehaviourListNode&) = delete;
    BehaviourListNode& operator=(const BehaviourListNode&) = delete;

    bool IsInList() const { return previous != nullptr; }
    void RemoveFromList();

    BehaviourListNode* previous = nullptr;
    BehaviourListNode* next = nullptr;
    Behaviour* const owner;
};

class BehaviourListManager
{
public:
    // The behaviour method the list's walk calls.
    typedef void (Behaviour::*BehaviourHook)();

    explicit BehaviourListManager(BehaviourHook hook);
    // Unlinks every node still in the list, then frees the key entries.
    ~BehaviourListManager();
    BehaviourListManager(const BehaviourListManager&) = delete;
    BehaviourListManager& operator=(const BehaviourListManager&) = delete;

    // Enters the node under `key` (moving it out of any list it is in); it is
    // first called by the next walk.
    void AddBehaviour(BehaviourListNode& node, int32_t key);
    // Takes the node out of whatever list it is in; nothing when unlinked.
    static void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }

    // Walks the list once, calling the list's hook.
    void Update();

    // Moves every key's pending behaviours to the end of its active ones.
    void MergePendingLists();

private:
    struct KeyEntry;
    // The first entry whose key is greater than `key`, or null.
    KeyEntry* FindEntryAfter(int32_t key) const;

    // Sorted by key; entries are allocated one by one and never move or go
    // away while the list exists.
    dynamic_array<KeyEntry*> m_Entries;
    const BehaviourHook m_Hook;
};

// The three process-wide lists, valid between Behaviour::InitializeClass and
// Behaviour::CleanupClass; null outside.
BehaviourListManager* GetBehaviourManagerPtr();
BehaviourListManager* GetFixedBehaviourManagerPtr();
BehaviourListManager* GetLateBehaviourManagerPtr();
BehaviourListManager& GetBehaviourManager();
BehaviourListManager& GetFixedBehaviourManager();
BehaviourListManager& GetLateBehaviourManager();
