#include "Runtime/ObjectModel/BatchDelete.h"

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/ObjectModel/Object.h"

const char* const kBatchDeleteThreadName = "BatchDeleteObjects";

namespace
{
// One committed batch: the capacity word and the slots, as the deletion
// thread reads them. A capacity of 0 tells the thread to end.
struct BatchDeleteRecord
{
    BatchDeleteRecord* next;
    uint32_t capacity;

    Object** Slots() { return reinterpret_cast<Object**>(this + 1); }
};

BatchDeleteRecord* NewBatchDeleteRecord(uint32_t capacity)
{
    size_t size = sizeof(BatchDeleteRecord) + capacity * sizeof(Object*);
    BatchDeleteRecord* record = static_cast<BatchDeleteRecord*>(ORVEX_MALLOC(kMemGarbageCollector, size));
    record->next = nullptr;
    record->capacity = capacity;
    std::memset(record->Slots(), 0, capacity * sizeof(Object*));
    return record;
}

void FreeBatchDeleteRecord(BatchDeleteRecord* record)
{
    ORVEX_FREE(kMemGarbageCollector, record);
}

// Private first-in first-out hand-over of committed batches from the main
// thread to the deletion thread: an intrusive list under a lock, with a
// semaphore counting the records. It stands in for the cross-thread stream
// buffer.
class BatchDeleteHandOverQueue
{
public:
    void Submit(BatchDeleteRecord* record)
    {
        {
            Mutex::AutoLock lock(m_Lock);
            record->next = nullptr;
            if (m_Tail != nullptr)
                m_Tail->next = record;
            else
                m_Head = record;
            m_Tail = record;
        }
        m_Available.Signal();
    }

    // Waits for the next record.
    BatchDeleteRecord* Receive()
    {
        m_Available.WaitForSignal();
        Mutex::AutoLock lock(m_Lock);
        BatchDeleteRecord* record = m_Head;
        m_Head = record->next;
        if (m_Head == nullptr)
            m_Tail = nullptr;
        return record;
    }

private:
    Mutex m_Lock;
    Semaphore m_Available;
    BatchDeleteRecord* m_Head = nullptr;
    BatchDeleteRecord* m_Tail = nullptr;
};

struct BatchDeleteThreadRecord
{
    Thread thread;
    BatchDeleteHandOverQueue queue;
};

BatchDeleteThreadRecord* s_DeletionThread = nullptr;
thread_local bool t_IsBatchDeleteThread = false;

void DeleteBatchObjects(BatchDeleteRecord* record)
{
    Object** slots = record->Slots();
    for (uint32_t i = 0; i < record->capacity; ++i)
    {
        if (slots[i] != nullptr)
            DeleteObjectWithLabel(slots[i]);
    }
}

void* BatchDeleteThread(void* userData)
{
    t_IsBatchDeleteThread = true;
    BatchDeleteHandOverQueue& queue = static_cast<BatchDeleteThreadRecord*>(userData)->queue;
    for (;;)
    {
        BatchDeleteRecord* record = queue.Receive();
        uint32_t capacity = record->capacity;
        if (capacity != 0)
            DeleteBatchObjects(record);
        FreeBatchDeleteRecord(record);
        if (capacity == 0)
            break;
    }
    return nullptr;
}

BatchDeleteRecord* RecordOfBatch(const BatchDelete& batch)
{
    return reinterpret_cast<BatchDeleteRecord*>(batch.slots) - 1;
}
} // namespace

void StartBatchDeleteThread()
{
    if (s_DeletionThread != nullptr)
        return;
    BatchDeleteThreadRecord* record = ORVEX_NEW(BatchDeleteThreadRecord, kMemGarbageCollector);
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
    // The end mark follows every batch committed before.
    record->queue.Submit(NewBatchDeleteRecord(0));
    record->thread.Stop(true);
    s_DeletionThread = nullptr;
    ORVEX_DELETE(record, kMemGarbageCollector);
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
    BatchDeleteRecord* record = NewBatchDeleteRecord(capacity);
    batch.capacity = capacity;
    batch.count = 0;
    batch.slots = record->Slots();
}

void CommitBatchDelete(BatchDelete& batch)
{
    if (batch.slots == nullptr)
        return;
    uint32_t count = batch.count < batch.capacity ? batch.count : batch.capacity;
    LockObjectCreation();
    for (uint32_t i = 0; i < count; ++i)
    {
        if (batch.slots[i] != nullptr)
            Object::UnregisterInstanceID(batch.slots[i]);
    }
    for (uint32_t i = count; i < batch.capacity; ++i)
        batch.slots[i] = nullptr;
    UnlockObjectCreation();

    BatchDeleteRecord* record = RecordOfBatch(batch);
    batch.slots = nullptr;
    if (s_DeletionThread != nullptr)
    {
        s_DeletionThread->queue.Submit(record);
        return;
    }
    DeleteBatchObjects(record);
    FreeBatchDeleteRecord(record);
}
