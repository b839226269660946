#include "Runtime/ObjectModel/BatchDelete.h"

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryManager.h"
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
// thread to the deletion thread: a mutex, a condition variable and an
// intrusive list. It stands in for the cross-thread stream buffer.
class BatchDeleteHandOverQueue
{
public:
    BatchDeleteHandOverQueue()
    {
        pthread_mutex_init(&m_Mutex, nullptr);
        pthread_cond_init(&m_Ready, nullptr);
    }
    ~BatchDeleteHandOverQueue()
    {
        pthread_cond_destroy(&m_Ready);
        pthread_mutex_destroy(&m_Mutex);
    }
    BatchDeleteHandOverQueue(const BatchDeleteHandOverQueue&) = delete;
    BatchDeleteHandOverQueue& operator=(const BatchDeleteHandOverQueue&) = delete;

    void Submit(BatchDeleteRecord* record)
    {
        pthread_mutex_lock(&m_Mutex);
        record->next = nullptr;
        if (m_Tail != nullptr)
            m_Tail->next = record;
        else
            m_Head = record;
        m_Tail = record;
        pthread_cond_signal(&m_Ready);
        pthread_mutex_unlock(&m_Mutex);
    }

    // Waits for the next record.
    BatchDeleteRecord* Receive()
    {
        pthread_mutex_lock(&m_Mutex);
        while (m_Head == nullptr)
            pthread_cond_wait(&m_Ready, &m_Mutex);
        BatchDeleteRecord* record = m_Head;
        m_Head = record->next;
        if (m_Head == nullptr)
            m_Tail = nullptr;
        pthread_mutex_unlock(&m_Mutex);
        return record;
    }

private:
    pthread_mutex_t m_Mutex;
    pthread_cond_t m_Ready;
    BatchDeleteRecord* m_Head = nullptr;
    BatchDeleteRecord* m_Tail = nullptr;
};

struct BatchDeleteThreadRecord
{
    pthread_t thread;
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
    // Below normal priority; on Linux the nice value belongs to the thread.
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 5);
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
    if (pthread_create(&record->thread, nullptr, BatchDeleteThread, record) != 0)
    {
        ORVEX_ERROR("Could not start the thread \"%s\"; batches are deleted on the main thread.",
                    kBatchDeleteThreadName);
        ORVEX_DELETE(record, kMemGarbageCollector);
        return;
    }
    // The system keeps at most 15 characters of a thread name.
    char shortName[16];
    std::strncpy(shortName, kBatchDeleteThreadName, sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    pthread_setname_np(record->thread, shortName);
    s_DeletionThread = record;
}

void StopBatchDeleteThread()
{
    BatchDeleteThreadRecord* record = s_DeletionThread;
    if (record == nullptr)
        return;
    record->queue.Submit(NewBatchDeleteRecord(0));
    pthread_join(record->thread, nullptr);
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
