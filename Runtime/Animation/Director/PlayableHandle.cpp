/*
 * Hands out and takes back handle nodes and port records through lock-free free lists, making a
 * new one when a list is empty. Handle nodes carry their version through reuse, which is what
 * makes old handles fail their check. Port records move up a size class as ports outgrow them, and
 * a warm-up call refills classes that have run out.
 */
#include "Runtime/Animation/Director/PlayableHandle.h"

#include <algorithm>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// The entries each port array reserves in a size class.
uint32_t ReservedPorts(uint32_t sizeClass)
{
    return 4u << sizeClass;
}
} // namespace

PlayableHandleNode* PlayableHandlePool::Make(uint32_t version)
{
    PlayableHandleNode* node = ORVEX_NEW(PlayableHandleNode, kMemDirector);
    node->link.next = nullptr;
    node->version = version;
    node->target = nullptr;
    // The free list needs no lock, but the sorted address list does: Owns may search it while
    // another thread makes a node.
    std::lock_guard<std::mutex> lock(m_NodesLock);
    // Inserting at the lower bound keeps the addresses sorted, which the binary search in Owns
    // relies on.
    const void** at = std::lower_bound(m_Nodes.begin(), m_Nodes.end(), static_cast<const void*>(node));
    m_Nodes.insert(at, node);
    return node;
}

bool PlayableHandlePool::Owns(const void* node) const
{
    if (node == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(m_NodesLock);
    return std::binary_search(m_Nodes.begin(), m_Nodes.end(), node);
}

PlayableHandleNode* PlayableHandlePool::Allocate()
{
    // A reused node keeps the version its last release gave it. The cast relies on link being the
    // node's first member.
    if (LockFreeNode* free = m_Free.Pop())
        return reinterpret_cast<PlayableHandleNode*>(free);
    return Make(PlayableHandle::kNullVersion);
}

void PlayableHandlePool::Release(PlayableHandleNode* node)
{
    if (node == nullptr)
        return;
    // The version changes before the node is pushed, so old handles are already stale when another
    // caller can pop it: a handle of version 10 no longer matches a node at 11.
    __atomic_add_fetch(&node->version, 1u, __ATOMIC_RELEASE);
    node->target = nullptr;
    m_Free.Push(&node->link);
}

void PlayableHandlePool::Fill(uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        m_Free.Push(&Make(PlayableHandle::kNullVersion + 1)->link);
}

PlayableInlinePortRecord::PlayableInlinePortRecord()
{
    // The inline entries as the arrays' storage: wrapped as live entries,
    // then emptied, which keeps their room as the arrays' capacity.
    inputs.assign_external(inlineInputs, inlineInputs + kInlinePorts);
    inputs.clear();
    outputs.assign_external(inlineOutputs, inlineOutputs + kInlinePorts);
    outputs.clear();
    pooled = false;
}

PlayablePortPool::~PlayablePortPool()
{
    for (LockFreeStack& free : m_Free)
        while (LockFreeNode* node = free.Pop())
            ORVEX_DELETE(reinterpret_cast<PlayablePortRecord*>(node), kMemDirector);
}

PlayablePortRecord* PlayablePortPool::Make(uint32_t sizeClass)
{
    PlayablePortRecord* record = ORVEX_NEW(PlayablePortRecord, kMemDirector);
    record->sizeClass = sizeClass;
    record->inputs.reserve(ReservedPorts(sizeClass));
    record->outputs.reserve(ReservedPorts(sizeClass));
    __atomic_add_fetch(&m_Created[sizeClass], 1u, __ATOMIC_RELAXED);
    return record;
}

PlayablePortRecord* PlayablePortPool::Allocate(uint32_t sizeClass)
{
    if (sizeClass >= PlayablePortRecord::kSizeClassCount)
        sizeClass = PlayablePortRecord::kSizeClassCount - 1;
    PlayablePortRecord* record = reinterpret_cast<PlayablePortRecord*>(m_Free[sizeClass].Pop());
    if (record == nullptr)
    {
        // Sets one bit per class, so class 2 sets 4; WarmUp does nothing until some bit is set.
        __atomic_or_fetch(&m_RanDry, 1u << sizeClass, __ATOMIC_RELAXED);
        record = Make(sizeClass);
    }
    record->inputs.clear();
    record->outputs.clear();
    __atomic_add_fetch(&m_InUse[sizeClass], 1u, __ATOMIC_RELAXED);
    return record;
}

// The caller must go on with the returned record, since the one passed in may already be back in
// the pool. A full inline record of class 0 moves to a class 1 record with room for 8 ports per
// array.
PlayablePortRecord* PlayablePortPool::Grow(PlayablePortRecord* record)
{
    if (record->sizeClass + 1 >= PlayablePortRecord::kSizeClassCount)
    {
        record->inputs.reserve(record->inputs.capacity() * 2);
        record->outputs.reserve(record->outputs.capacity() * 2);
        return record;
    }
    PlayablePortRecord* larger = Allocate(record->sizeClass + 1);
    for (const PlayablePort& port : record->inputs)
        larger->inputs.push_back(port);
    for (const PlayablePort& port : record->outputs)
        larger->outputs.push_back(port);
    Release(record);
    return larger;
}

void PlayablePortPool::Release(PlayablePortRecord* record)
{
    // An inline record lives in its graph's block, so pushing it here would let the pool hand out
    // memory it doesn't own.
    if (record == nullptr || !record->pooled)
        return;
    __atomic_sub_fetch(&m_InUse[record->sizeClass], 1u, __ATOMIC_RELAXED);
    m_Free[record->sizeClass].Push(&record->link);
}

void PlayablePortPool::WarmUp()
{
    const uint32_t ranDry = __atomic_exchange_n(&m_RanDry, 0u, __ATOMIC_RELAXED);
    if (ranDry == 0)
        return;
    for (uint32_t sizeClass = 0; sizeClass < PlayablePortRecord::kSizeClassCount; ++sizeClass)
    {
        if (m_Created[sizeClass] == 0 || !m_Free[sizeClass].IsEmpty())
            continue;
        // Read once before the loop, because Make raises the created count. With 3 made and none
        // free, 3 more are added and the count becomes 6.
        const uint32_t add = m_Created[sizeClass];
        for (uint32_t i = 0; i < add; ++i)
            m_Free[sizeClass].Push(&Make(sizeClass)->link);
    }
}
