#pragma once

// The allocated network view identifiers: the server hands out batches of
// ids, batch b covering b * batch size .. (b + 1) * batch size - 1, and the
// owner of an allocated id follows from its batch. A server records the
// owner of every batch it handed out (its own too); a client records the
// batches it received. Id 0 is never handed out: batch 0 (the server's
// first) enters the free ranges as (1, batch size - 1). Batches are never
// returned.
//
// The flow that moves batches between peers (the allocation that asks for
// more when the free ids run low, the two batch calls) is in
// NetworkViewIDBatches.h.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Networking/Legacy/NetworkViewID.h"

class NetworkViewIDAllocator
{
public:
    NetworkViewIDAllocator();

    // Stores the four values and empties the batches and ranges.
    void Reset(int32_t batchSize, int32_t minimumViewIDs, int32_t serverPlayer, int32_t ownPlayer);

    // Server start: batch size 50, server player 0, own player -1, and batch
    // 0 owned by the server with its ids 1 .. 49.
    void ResetAsServer(int32_t minimumViewIDs);
    // How many batches a newly admitted client gets: enough for the minimum.
    uint32_t GetAdmissionBatchCount() const;

    // The next free id (level prefix 0, kind 0), or the unassigned
    // identifier when no id is free.
    NetworkViewID TakeID();

    // The player that owns an identifier: the server for a scene identifier;
    // on a server the recorded owner of its batch (-1 beyond the table); on a
    // client the own player for one of its batches, else the server.
    int32_t GetOwner(const NetworkViewID& id) const;

    // Server: records player as the owner of the next batch and returns its
    // index.
    uint32_t AddBatchOwner(int32_t player);
    // The free range of batch index: (index * batch size, batch size), or
    // (1, batch size - 1) for batch 0.
    void AddBatchRange(uint32_t index);
    // Client: a batch received from the server.
    void AddOwnBatch(uint32_t index);

    // Free ids plus those of the batches asked for and not yet received.
    uint64_t GetAvailableIDs() const;
    // How many batches bring the available ids up to the minimum (0 when
    // enough are available).
    uint32_t GetBatchesNeeded() const;
    void AddPendingRequests(uint32_t count) { m_PendingRequests += count; }
    void ReceivedRequestedBatch();
    uint32_t GetPendingRequests() const { return m_PendingRequests; }

    int32_t GetBatchSize() const { return m_BatchSize; }
    int32_t GetMinimumViewIDs() const { return m_MinimumViewIDs; }
    void SetMinimumViewIDs(int32_t minimum) { m_MinimumViewIDs = minimum; }
    int32_t GetOwnPlayer() const { return m_OwnPlayer; }
    int32_t GetServerPlayer() const { return m_ServerPlayer; }
    uint32_t GetBatchCount() const { return uint32_t(m_BatchOwners.size()); }
    uint32_t GetOwnBatchCount() const { return uint32_t(m_OwnBatches.size()); }

private:
    struct FreeRange
    {
        uint32_t first;
        uint32_t count;
    };

    dynamic_array<int32_t> m_BatchOwners;
    dynamic_array<uint32_t> m_OwnBatches;
    dynamic_array<FreeRange> m_FreeRanges;
    int32_t m_BatchSize = 50;
    int32_t m_MinimumViewIDs = 100;
    uint32_t m_PendingRequests = 0;
    int32_t m_OwnPlayer = -1;
    int32_t m_ServerPlayer = 0;
};
