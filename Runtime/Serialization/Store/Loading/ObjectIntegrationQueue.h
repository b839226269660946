#pragma once

// The loaded-object queue of one load operation: what the loading thread
// read, in the order the main thread should awake it. Two chains of
// LoadedObjectQueueChunk rings (label kMemSerialization, no size limit): one
// of 4-byte entries (an instance id; first chunk 4096 bytes), one of 12-byte
// entries (an asynchronous upload still in flight: upload command id, upload
// fence, instance id, three 32-bit words; first chunk 12288 bytes, rounded to
// the ring's power of two). When a push leaves the last chunk without room
// for another entry, a chunk of the chain's total capacity so far is linked
// after it (each added chunk doubles the capacity); the reader frees a
// drained chunk once it has a next. An entry never straddles a ring's end:
// the bytes before the end that cannot hold a whole entry are skipped by
// writer and reader alike. The first chunk of a chain is made by its first
// push.
//
// Threading: one producer (the loading thread: the pushes) and one consumer
// (the main thread: peeks, pops, IsEmpty, FreeStorage). A chunk's link is
// published with release after its last entry; the reader follows it only
// after loading it with acquire. FreeStorage and the destructor run while no
// push runs (the operation's hand-over orders them).

#include <cstdint>

struct LoadedObjectQueueChunk;

class ObjectIntegrationQueue
{
public:
    ObjectIntegrationQueue();
    // Frees every chunk.
    ~ObjectIntegrationQueue();
    ObjectIntegrationQueue(const ObjectIntegrationQueue&) = delete;
    ObjectIntegrationQueue& operator=(const ObjectIntegrationQueue&) = delete;

    // Producer.
    void PushInstanceID(int32_t instanceID);
    void PushPendingUpload(uint32_t command, uint32_t fence, int32_t instanceID);

    // Consumer. False when nothing is queued; the entry stays until popped.
    bool PeekInstanceID(int32_t& instanceID);
    // After a successful peek.
    void PopInstanceID();
    bool PeekPendingUpload(uint32_t& command, uint32_t& fence, int32_t& instanceID);
    void PopPendingUpload();
    // Both chains.
    bool IsEmpty();
    // Consumer, main thread: frees every chunk; the queue is empty and
    // reusable afterwards.
    void FreeStorage();

private:
    struct Chain
    {
        uint32_t entrySize;
        uint32_t firstChunkSize;
        // The consumer's chunk; set by the first push.
        LoadedObjectQueueChunk* head;
        // Producer only: the chunk it writes and the capacity of every chunk
        // it added since the last FreeStorage.
        LoadedObjectQueueChunk* tail;
        uint32_t totalCapacity;
    };

    static void Push(Chain& chain, const void* entry);
    // The current entry of the consumer's chunk, or null; drained chunks
    // that have a next are freed on the way.
    static const uint8_t* Peek(Chain& chain);
    static void Pop(Chain& chain);
    static void Free(Chain& chain);

    Chain m_InstanceIDs;
    Chain m_PendingUploads;
};
