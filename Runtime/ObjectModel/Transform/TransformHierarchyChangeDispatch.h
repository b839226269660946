#pragma once

// Structure-change notifications for up to 31 systems: when nodes move to
// other storage, children or parents change, or subtrees are destroyed, each
// system whose kinds match is called once with the nodes (of the affected
// subtree, or the node and its ancestors) that carry its hierarchy interest
// bit. Main thread only.

#include <cstdint>

#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

typedef void (*TransformHierarchyChangeCallback)(const TransformAccess* nodes, int count);

class TransformHierarchyChangeDispatch
{
public:
    enum
    {
        kMaxSystems = 31,
    };
    enum ChangeKind
    {
        kStorageReplaced = 1,
        kChildrenChanged = 2,
        kParentChanged = 4,
        kDestroyed = 8,
    };

    TransformHierarchyChangeDispatch();

    // The first free entry; -1 and an error when none is free. An entry taken
    // with kinds 0 stays free.
    int RegisterSystem(uint32_t kinds, TransformHierarchyChangeCallback callback);
    void SetSystemInterest(TransformHierarchy& hierarchy, int node, int system, bool on);

    void DispatchSubtree(TransformHierarchy& hierarchy, int node, uint32_t kinds);
    void DispatchSelfAndParents(TransformHierarchy& hierarchy, int node, uint32_t kinds);

private:
    struct Entry
    {
        uint32_t kinds;
        TransformHierarchyChangeCallback callback;
    };
    // Collects the nodes of `nodes` (a subtree walk or the ancestor chain)
    // that carry each matching system's bit and calls the system.
    void Dispatch(TransformHierarchy& hierarchy, int node, uint32_t kinds, bool subtree);

    Entry m_Entries[kMaxSystems];
};

// Created and destroyed with the value-change dispatch
// (CreateTransformChangeDispatch calls the first two).
void CreateTransformHierarchyChangeDispatch();
void DestroyTransformHierarchyChangeDispatch();
TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch();

// Forwarders that tolerate a missing dispatcher (tests of the storage alone).
void DispatchTransformSubtreeChange(TransformHierarchy& hierarchy, int node, uint32_t kinds);
void DispatchTransformSelfAndParentsChange(TransformHierarchy& hierarchy, int node, uint32_t kinds);
