/*
 * Turns batch indexes into ranges of free ids and hands those ids out one at a time, from the
 * front range. Reset or ResetAsServer fixes the batch size by which the other methods convert
 * between ids and batches, so both start from empty tables. A batch's index is its position in the
 * owner table.
 */
#include "Runtime/Networking/Legacy/NetworkViewIDAllocator.h"

namespace
{
const int32_t kServerBatchSize = 50;
}

NetworkViewIDAllocator::NetworkViewIDAllocator()
    : m_BatchOwners(kMemNetwork)
    , m_OwnBatches(kMemNetwork)
    , m_FreeRanges(kMemNetwork)
{
}

void NetworkViewIDAllocator::Reset(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayer, int32_t ownPlayer)
{
    // A batch holds at least one id, so every batch index maps to ids.
    m_BatchSize = batchSize > 0 ? batchSize : 1;
    m_MinimumViewIDs = minimumViewIDs;
    m_ServerPlayer = serverPlayer;
    m_OwnPlayer = ownPlayer;
    m_PendingRequests = 0;
    m_BatchOwners.clear_dealloc();
    m_OwnBatches.clear_dealloc();
    m_FreeRanges.clear_dealloc();
}

void NetworkViewIDAllocator::ResetAsServer(int32_t minimumViewIDs)
{
    Reset(kServerBatchSize, minimumViewIDs, 0, -1);
    AddBatchRange(AddBatchOwner(m_ServerPlayer));
}

uint32_t NetworkViewIDAllocator::GetAdmissionBatchCount() const
{
    const int32_t minimum = m_MinimumViewIDs > 0 ? m_MinimumViewIDs : 1;
    // Rounds up without adding to the minimum first: with batches of 50, a minimum of 100 gives 99
    // / 50 + 1 = 2 and 101 gives 3.
    return uint32_t((minimum - 1) / m_BatchSize + 1);
}

NetworkViewID NetworkViewIDAllocator::TakeID()
{
    if (m_FreeRanges.empty())
        return NetworkViewID::GetUnassigned();
    FreeRange& range = m_FreeRanges[0];
    const uint32_t id = range.first;
    ++range.first;
    // An emptied range leaves at once, so the front range has at least one id whenever the list is
    // not empty.
    if (--range.count == 0)
        m_FreeRanges.erase(m_FreeRanges.begin());
    return NetworkViewID::Allocated(id);
}

int32_t NetworkViewIDAllocator::GetOwner(const NetworkViewID& id) const
{
    if (id.IsSceneID())
        return m_ServerPlayer;
    const uint32_t batch = id.GetIndex() / uint32_t(m_BatchSize);
    // Without own batches the owner table answers, which is the server's case.
    if (m_OwnBatches.empty())
        return batch < m_BatchOwners.size() ? m_BatchOwners[batch] : -1;
    for (uint32_t own : m_OwnBatches)
    {
        if (own == batch)
            return m_OwnPlayer;
    }
    return m_ServerPlayer;
}

uint32_t NetworkViewIDAllocator::AddBatchOwner(int32_t player)
{
    m_BatchOwners.push_back(player);
    return uint32_t(m_BatchOwners.size() - 1);
}

void NetworkViewIDAllocator::AddBatchRange(uint32_t index)
{
    const uint32_t size = uint32_t(m_BatchSize);
    if (index == 0)
    {
        if (size > 1)
            m_FreeRanges.push_back({1, size - 1});
        return;
    }
    m_FreeRanges.push_back({index * size, size});
}

void NetworkViewIDAllocator::AddOwnBatch(uint32_t index)
{
    m_OwnBatches.push_back(index);
    AddBatchRange(index);
}

uint64_t NetworkViewIDAllocator::GetAvailableIDs() const
{
    uint64_t available = uint64_t(m_BatchSize) * m_PendingRequests;
    for (const FreeRange& range : m_FreeRanges)
        available += range.count;
    return available;
}

uint32_t NetworkViewIDAllocator::GetBatchesNeeded() const
{
    const uint64_t available = GetAvailableIDs();
    if (m_MinimumViewIDs <= 0 || available >= uint64_t(m_MinimumViewIDs))
        return 0;
    // Rounds the shortage up: with a minimum of 100, 49 available and batches of 50, 51 ids are
    // missing and 50 / 50 + 1 = 2 batches are needed.
    return uint32_t((uint64_t(m_MinimumViewIDs) - available - 1) / uint32_t(m_BatchSize) + 1);
}

void NetworkViewIDAllocator::ReceivedRequestedBatch()
{
    // A batch that was not asked for leaves the count at 0 instead of wrapping the unsigned value.
    if (m_PendingRequests > 0)
        --m_PendingRequests;
}
