#pragma once

// Value-change tracking for up to 32 systems. Each system owns one bit in every
// node's change and interest words; setters mark the changed subtree, the
// hierarchy joins a queue, and a system pulls its changed nodes with
// DispatchChanges in parallel jobs (one job per range of queued hierarchies,
// batches of up to 32 nodes). System 0, registered first, is the built-in
// has-changed system behind a Transform's has-changed flag; its bit alone
// never queues a hierarchy.
//
// Threading: everything but the jobs of DispatchChanges runs on the main
// thread. Each job owns a disjoint range of the queue and clears only its
// system's bits, so no lock is taken; the caller waits before compacting.

#include <cstdint>

#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/ObjectModel/Transform/TransformHierarchy.h"

typedef void (*TransformChangeBatchCallback)(void* userData, int jobIndex, const TransformAccess* nodes, int count);
typedef void (*TransformChangeCompletionCallback)(void* userData);

class alignas(16) TransformChangeDispatch
{
public:
    enum
    {
        kMaxSystems = 32,
        kBatchSize = 32,
        kInvalidSystem = -1,
    };
    enum ChangeKind
    {
        kPositionChange = 1,
        kRotationChange = 2,
        kScaleChange = 4,
        kExplicitChange = 8,
    };

    TransformChangeDispatch();

    // The lowest free system index with its bit in the masks of the given
    // kinds; -1 and an error when all 32 are taken. Never unregistered.
    int RegisterSystem(uint32_t kinds);
    uint32_t GetInterestMask(uint32_t kinds) const;
    uint32_t GetHasChangedMask() const { return m_HasChangedMask; }

    void SetSystemInterest(TransformHierarchy& hierarchy, int node, int system, bool on);
    bool GetSystemInterest(const TransformHierarchy& hierarchy, int node, int system) const;

    // Appends the hierarchy when it is not queued and has a change bit other
    // than the built-in one. Refused with an error while a dispatch runs.
    void QueueHierarchy(TransformHierarchy& hierarchy);
    // Swaps the last entry into the hierarchy's place.
    void RemoveFromQueue(TransformHierarchy& hierarchy);

    // Delivers every node of the queued hierarchies whose change bits hold the
    // system's bit, clearing it; returns when all batches were delivered.
    // Batches run on job threads and the calling thread; without a job system
    // the jobs run on the calling thread. `extra` is not used.
    void DispatchChanges(int system, TransformChangeBatchCallback batch, void* userData,
                         TransformChangeCompletionCallback completion, uint32_t extra);

    // True while DispatchChanges runs: structure changes must wait.
    bool IsDispatching() const { return m_Dispatching; }

    const dynamic_array<TransformHierarchy*>& GetQueue() const { return m_Queue; }

private:
    friend void CreateTransformChangeDispatch();
    friend void DestroyTransformChangeDispatch();
    struct JobData;
    static void DispatchJob(void* userData, unsigned jobIndex);
    void FinishDispatch(JobData& data);

    dynamic_array<TransformHierarchy*> m_Queue;
    uint32_t m_KindMasks[4];
    uint32_t m_UsedSystems;
    uint32_t m_HasChangedMask;
    bool m_Dispatching;
};

// Fills the free positions of each range after its kept entries with entries
// taken one at a time from the end of the last non-empty later range; returns
// the new item count (the end of the last non-empty range).
struct BlockRange;
int CompactJobRanges(BlockRange* ranges, int rangeCount, TransformHierarchy** items);

// The global instances: created by the Transform class initialisation (which
// registers the built-in system for kinds 1, 2 and 4) and freed at clean-up.
void CreateTransformChangeDispatch();
void DestroyTransformChangeDispatch();
TransformChangeDispatch* GetTransformChangeDispatch();
// Index of the built-in has-changed system, -1 while none exists.
int GetHasChangedSystemIndex();
