/*
 * Matches a structure change against the registered entries and hands each interested system one
 * batch of nodes. An entry's index is also its bit in hierarchyInterestBits, so a system registers
 * first and then passes the returned index to SetSystemInterest for the nodes it watches. Both
 * public dispatch calls share one walk in Dispatch. The free functions reach the single instance
 * through s_HierarchyDispatch and do nothing while it is null.
 */
#include "Runtime/ObjectModel/Transform/TransformHierarchyChangeDispatch.h"

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Transform/TransformTempArray.h"

namespace
{
TransformHierarchyChangeDispatch* s_HierarchyDispatch = nullptr;
} // namespace

TransformHierarchyChangeDispatch::TransformHierarchyChangeDispatch()
{
    for (Entry& entry : m_Entries)
        entry = Entry{0, nullptr};
}

int TransformHierarchyChangeDispatch::RegisterSystem(uint32_t kinds, TransformHierarchyChangeCallback callback)
{
    for (int i = 0; i < kMaxSystems; ++i)
    {
        if (m_Entries[i].kinds != 0)
            continue;
        m_Entries[i] = Entry{kinds, callback};
        return i;
    }
    ORVEX_ERROR("TransformHierarchyChangeDispatch only supports up to 31 systems");
    return -1;
}

void TransformHierarchyChangeDispatch::SetSystemInterest(TransformHierarchy& h, int node, int system, bool on)
{
    // system has to be an index that RegisterSystem returned; its error value -1 is no valid shift
    // count.
    if (on)
        h.hierarchyInterestBits[node] |= 1u << system;
    else
        h.hierarchyInterestBits[node] &= ~(1u << system);
}

void TransformHierarchyChangeDispatch::Dispatch(TransformHierarchy& h, int node, uint32_t kinds, bool subtree)
{
    // The count sizes the buffer and also ends the walk. After a subtree of 3 nodes nextIndices
    // can run on into nodes outside it, so the loop stops after 3 steps instead of waiting for -1.
    int count = 0;
    if (subtree)
        count = int(h.deepChildCount[node]);
    else
        for (int n = node; n != -1; n = h.parentIndices[n])
            ++count;

    TransformTempArray<TransformAccess> nodes(count);
    for (int i = 0; i < kMaxSystems; ++i)
    {
        const Entry& entry = m_Entries[i];
        if ((entry.kinds & kinds) == 0 || entry.callback == nullptr)
            continue;
        const uint32_t bit = 1u << i;
        int collected = 0;
        int n = node;
        for (int k = 0; k < count; ++k)
        {
            if (h.hierarchyInterestBits[n] & bit)
                nodes[collected++] = TransformAccess{&h, n};
            n = subtree ? h.nextIndices[n] : h.parentIndices[n];
        }
        // The buffer is refilled for the next system, so a callback may use the pointer only
        // during the call.
        if (collected != 0)
            entry.callback(nodes.data(), collected);
    }
}

void TransformHierarchyChangeDispatch::DispatchSubtree(TransformHierarchy& h, int node, uint32_t kinds)
{
    Dispatch(h, node, kinds, true);
}

void TransformHierarchyChangeDispatch::DispatchSelfAndParents(TransformHierarchy& h, int node, uint32_t kinds)
{
    Dispatch(h, node, kinds, false);
}

void CreateTransformHierarchyChangeDispatch()
{
    if (s_HierarchyDispatch == nullptr)
        s_HierarchyDispatch = ORVEX_NEW(TransformHierarchyChangeDispatch, kMemDefault);
}

void DestroyTransformHierarchyChangeDispatch()
{
    ORVEX_DELETE(s_HierarchyDispatch, kMemDefault);
    // Null lets a later create call build a new instance.
    s_HierarchyDispatch = nullptr;
}

TransformHierarchyChangeDispatch* GetTransformHierarchyChangeDispatch()
{
    return s_HierarchyDispatch;
}

void DispatchTransformSubtreeChange(TransformHierarchy& h, int node, uint32_t kinds)
{
    if (s_HierarchyDispatch != nullptr)
        s_HierarchyDispatch->DispatchSubtree(h, node, kinds);
}

void DispatchTransformSelfAndParentsChange(TransformHierarchy& h, int node, uint32_t kinds)
{
    if (s_HierarchyDispatch != nullptr)
        s_HierarchyDispatch->DispatchSelfAndParents(h, node, kinds);
}
