#include "Runtime/ObjectModel/BatchDelete.h"

#include <cstring>
#include <sched.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/CrossThreadStreamBuffer.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/ObjectModel/Object.h"

const char* const kBatchDeleteThreadName = "BatchDeleteObjects";

namespace
{
const uint32_t kDeletionStreamSize = 524288;
// How many slots ahead a commit fetches the map buckets of its objects.
const uint32_t kUnregisterPrefetchDistance = 8;

// A batch reserved outside the deletion thread's stream (no thread running,
// or another batch is still being filled in the stream): the capacity word
// and the slots behind it, on the heap.
struct BatchDeleteRecord
{
    uint32_t capacity;
    uint32_t unused;

    Object** Slots() { return reinterpret_cast<Object**>(this + 1); }
};

BatchDeleteRecord* NewBatchDeleteRecord(uint32_t capacity)
{
    size_t size = sizeof(BatchDeleteRecord) + capacity * sizeof(Object*);
    BatchDeleteRecord* record = static_cast<BatchDeleteRecord*>(ORVEX_MALLOC(kMemGarbageCollector, size));
    record->capacity = capacity;
    record->unused = 0;
    std::memset(record->Slots(), 0, capacity * sizeof(Object*));
    return record;
}

void FreeBatchDeleteRecord(BatchDeleteRecord* record)
{
    ORVEX_FREE(kMemGarbageCollector, record);
}

BatchDeleteRecord* RecordOfSlots(Object** slots)
{
    return reinterpret_cast<BatchDeleteRecord*>(slots) - 1;
}

// The deletion thread and the stream that carries committed batches to it:
// each batch is one record of the stream, a 32-bit capacity word followed by
// that many pointer-sized slots; a capacity word of 0 ends the thread.
struct BatchDeleteThreadRecord
{
    Thread thread;
    CrossThreadStreamBuffer stream;
};

// All of this is main-thread state; only the stream is shared with the
// deletion thread.
BatchDeleteThreadRecord* s_DeletionThread = nullptr;
// The batch reserved in a stream and not committed yet. Only one batch at a
// time is reserved in the stream: committing publishes everything written so
// far, which must never include a batch that is still being filled.
Object** s_OpenSlots = nullptr;
BatchDeleteThreadRecord* s_OpenRecord = nullptr;
uint32_t s_OpenStart = 0;
// A thread that was stopped while its stream held the open batch; it ends
// when that batch is committed.
BatchDeleteThreadRecord* s_StoppingThread = nullptr;
thread_local bool t_IsBatchDeleteThread = false;

void DeleteBatchObjects(Object* const* slots, uint32_t capacity)
{
    for (uint32_t i = 0; i < capacity; ++i)
    {
        if (slots[i] != nullptr)
            DeleteObjectWithLabel(slots[i]);
    }
}

void* BatchDeleteThread(void* userData)
{
    t_IsBatchDeleteThread = true;
    CrossThreadStreamBuffer& stream = static_cast<BatchDeleteThreadRecord*>(userData)->stream;
    for (;;)
    {
        uint32_t capacity = 0;
        if (!stream.ReadValueType(capacity) || capacity == 0)
            break;
        const void* slots = stream.GetReadDataPointer(capacity * sizeof(Object*), alignof(Object*));
        if (slots == nullptr)
            break;
        DeleteBatchObjects(static_cast<Object* const*>(slots), capacity);
        stream.ReleaseReadData();
    }
    return nullptr;
}

// Reserves a batch record in the thread's stream; the slots are zeroed.
Object** ReserveInStream(BatchDeleteThreadRecord* record, uint32_t capacity)
{
    record->stream.WriteValueType(capacity);
    void* slots = record->stream.GetWriteDataPointer(capacity * sizeof(Object*), alignof(Object*));
    if (slots != nullptr)
        std::memset(slots, 0, capacity * sizeof(Object*));
    return static_cast<Object**>(slots);
}

// Writes the end mark after everything committed, waits for the thread to
// finish and destroys the record.
void EndDeletionThread(BatchDeleteThreadRecord* record)
{
    record->stream.WriteValueType(uint32_t(0));
    record->stream.SubmitData();
    record->thread.Stop(true);
    ORVEX_DELETE(record, kMemGarbageCollector);
}
} // namespace

void StartBatchDeleteThread()
{
    if (s_DeletionThread != nullptr)
        return;
    BatchDeleteThreadRecord* record = ORVEX_NEW(BatchDeleteThreadRecord, kMemGarbageCollector);
    record->stream.Create(CrossThreadStreamBuffer::kModeRing, kDeletionStreamSize, kMemGarbageCollector);
    record->thread.SetName(kBatchDeleteThreadName);
    record->thread.SetPriority(kThreadPriorityBelowNormal);
    if (!record->thread.Run(BatchDeleteThread, record))
    {
        ORVEX_ERROR("Could not start the thread \"%s\"; batches are deleted on the main thread.",
                    kBatchDeleteThreadName);
        ORVEX_DELETE(record, kMemGarbageCollector);
        return;
    }
    s_DeletionThread = record;
}

void StopBatchDeleteThread()
{
    BatchDeleteThreadRecord* record = s_DeletionThread;
    if (record == nullptr)
        return;
    s_DeletionThread = nullptr;
    if (s_OpenSlots != nullptr && s_OpenRecord == record)
    {
        // A batch is still being filled in this stream: its slots must stay
        // where the caller writes them, and nothing behind it may be
        // published before it is committed. Finish what was committed before
        // it now; the thread ends when the open batch is committed.
        while (uint32_t(record->stream.GetPublishedReadPosition() - s_OpenStart) >= 0x80000000u)
            sched_yield();
        s_StoppingThread = record;
        return;
    }
    EndDeletionThread(record);
}

bool IsBatchDeleteThreadRunning()
{
    return s_DeletionThread != nullptr;
}

bool IsBatchDeleteThread()
{
    return t_IsBatchDeleteThread;
}

void CreateBatchDelete(BatchDelete& batch, uint32_t requestedCount)
{
    // A capacity of 0 would read as the end of the deletion thread.
    uint32_t capacity = requestedCount == 0                        ? 1
                        : requestedCount > kMaxBatchDeleteCapacity ? kMaxBatchDeleteCapacity
                                                                   : requestedCount;
    batch.capacity = capacity;
    batch.count = 0;
    batch.slots = nullptr;
    if (s_DeletionThread != nullptr && s_OpenSlots == nullptr)
    {
        s_OpenStart = s_DeletionThread->stream.GetWritePosition();
        batch.slots = ReserveInStream(s_DeletionThread, capacity);
        s_OpenSlots = batch.slots;
        s_OpenRecord = s_DeletionThread;
    }
    if (batch.slots == nullptr)
        batch.slots = NewBatchDeleteRecord(capacity)->Slots();
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.slots == nullptr)
        return;
    uint32_t count = batch.count < batch.capacity ? batch.count : batch.capacity;
    LockObjectCreation();
    for (uint32_t i = 0; i < count; ++i)
    {
        // The objects and their map buckets lie all over memory: fetch the
        // object two steps of the distance ahead, and the bucket of the one
        // a step ahead (its id is in the cache by then), while this one goes.
        if (i + 2 * kUnregisterPrefetchDistance < count && batch.slots[i + 2 * kUnregisterPrefetchDistance] != nullptr)
            __builtin_prefetch(batch.slots[i + 2 * kUnregisterPrefetchDistance]);
        if (i + kUnregisterPrefetchDistance < count && batch.slots[i + kUnregisterPrefetchDistance] != nullptr)
            PrefetchInstanceIDMapEntry(batch.slots[i + kUnregisterPrefetchDistance]->GetInstanceID());
        if (batch.slots[i] != nullptr)
            Object::UnregisterInstanceID(batch.slots[i]);
    }
    for (uint32_t i = count; i < batch.capacity; ++i)
        batch.slots[i] = nullptr;
    UnlockObjectCreation();

    Object** slots = batch.slots;
    batch.slots = nullptr;
    if (slots == s_OpenSlots)
    {
        // Publishes the capacity word and the slots and wakes the thread.
        BatchDeleteThreadRecord* record = s_OpenRecord;
        s_OpenSlots = nullptr;
        s_OpenRecord = nullptr;
        record->stream.SubmitData();
        if (record == s_StoppingThread)
        {
            s_StoppingThread = nullptr;
            EndDeletionThread(record);
        }
        return;
    }
    // A batch reserved on the heap: copied into the stream when no other
    // batch is open there, else finished on this thread.
    BatchDeleteRecord* record = RecordOfSlots(slots);
    uint32_t capacity = record->capacity;
    Object** streamSlots = nullptr;
    if (s_DeletionThread != nullptr && s_OpenSlots == nullptr)
        streamSlots = ReserveInStream(s_DeletionThread, capacity);
    if (streamSlots != nullptr)
    {
        std::memcpy(streamSlots, slots, capacity * sizeof(Object*));
        s_DeletionThread->stream.SubmitData();
    }
    else
        DeleteBatchObjects(slots, capacity);
    FreeBatchDeleteRecord(record);
}

void DeleteObjectsInBatches(const int32_t* instanceIDs, uint32_t count)
{
    uint32_t done = 0;
    while (done < count)
    {
        BatchDelete batch;
        CreateBatchDelete(batch, count - done);
        for (uint32_t i = 0; i < batch.capacity; ++i)
            batch.slots[i] = FindObjectInInstanceIDMap(instanceIDs[done + i]);
        batch.count = batch.capacity;
        done += batch.capacity;
        CommitBatchDelete(batch);
    }
}
