/*
 * Carries 4-byte instance ids and 12-byte upload records from a loading thread to the main thread
 * without a lock, through two linked lists of ring buffers that share the same static chain
 * routines. The typed pushes pack their values and hand them to Push, which writes at the tail and
 * links a larger ring when the tail is full. The typed peeks copy out what Peek finds at the head,
 * and a pop then moves past it. The threads meet only in the atomic head and next links and in
 * each ring's own read and write totals.
 */
#include "Runtime/Serialization/Store/Loading/ObjectIntegrationQueue.h"

#include <atomic>
#include <cstring>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Serialization/Store/Loading/LoadedObjectQueueChunk.h"

namespace
{
const uint32_t kInstanceIDEntrySize = 4;
const uint32_t kInstanceIDFirstChunkSize = 4096;
const uint32_t kPendingUploadEntrySize = 12;
const uint32_t kPendingUploadFirstChunkSize = 12288;

// Gives an atomic view of a plain pointer field, so the links can stay ordinary members while each
// access here names its memory order.
std::atomic_ref<LoadedObjectQueueChunk*> Link(LoadedObjectQueueChunk*& at)
{
    return std::atomic_ref<LoadedObjectQueueChunk*>(at);
}

LoadedObjectQueueChunk* NewChunk(uint32_t size)
{
    return ORVEX_NEW(LoadedObjectQueueChunk, kMemSerialization)->Init(kMemSerialization, size);
}

// Bytes the writer skips before an entry at the current write position.
uint32_t WritePadding(const LoadedObjectQueueChunk& chunk, uint32_t entrySize)
{
    const uint32_t beforeEnd = chunk.GetWritableBytesBeforeEnd();
    return beforeEnd < entrySize ? beforeEnd : 0;
}
} // namespace

ObjectIntegrationQueue::ObjectIntegrationQueue()
    : m_InstanceIDs{kInstanceIDEntrySize, kInstanceIDFirstChunkSize, nullptr, nullptr, 0},
      m_PendingUploads{kPendingUploadEntrySize, kPendingUploadFirstChunkSize, nullptr, nullptr, 0}
{
}

ObjectIntegrationQueue::~ObjectIntegrationQueue()
{
    FreeStorage();
}

void ObjectIntegrationQueue::Push(Chain& chain, const void* entry)
{
    // A null tail means the chain is new or was just freed. The head is stored last, so a reader
    // that sees it finds a finished chunk.
    if (chain.tail == nullptr)
    {
        chain.tail = NewChunk(chain.firstChunkSize);
        chain.totalCapacity = chain.tail->capacity;
        Link(chain.head).store(chain.tail, std::memory_order_release);
    }
    LoadedObjectQueueChunk& chunk = *chain.tail;
    // The tail always has room for one entry: a push that leaves it full
    // links the next chunk.
    const uint32_t padding = WritePadding(chunk, chain.entrySize);
    // The write total keeps counting past the end of the ring; the mask turns it into an offset
    // and relies on the capacity being a power of two.
    std::memcpy(chunk.buffer + ((chunk.LoadWriteTotal() + padding) & (chunk.capacity - 1)), entry, chain.entrySize);
    // Padding and entry are committed in one step after the copy, so the reader can't find the
    // padding counted without the entry behind it.
    chunk.CommitWrite(padding + chain.entrySize);
    if (chunk.GetFreeBytes() >= WritePadding(chunk, chain.entrySize) + chain.entrySize)
        return;
    // With a first chunk of 4096 bytes the next ones are 4096, 8192 and 16384, since each is as
    // large as all before it together.
    LoadedObjectQueueChunk* next = NewChunk(chain.totalCapacity);
    chain.totalCapacity += next->capacity;
    // Must be the producer's last touch of the old chunk: once the link is visible, the reader may
    // drain and free it.
    Link(chunk.next).store(next, std::memory_order_release);
    chain.tail = next;
}

const uint8_t* ObjectIntegrationQueue::Peek(Chain& chain)
{
    for (;;)
    {
        LoadedObjectQueueChunk* chunk = Link(chain.head).load(std::memory_order_acquire);
        if (chunk == nullptr)
            return nullptr;
        // One look at the writer's total per decision: an entry committed
        // between two looks would otherwise be read from the padding.
        uint32_t used = chunk->GetUsedBytes();
        const uint32_t beforeEnd = chunk->GetReadableBytesBeforeEnd();
        // Skips the writer's padding. With the read position at 16380 of 16384 and 16 bytes used,
        // 4 are dropped and the remaining 12 are the entry at offset 0.
        if (beforeEnd < chain.entrySize && used >= beforeEnd)
        {
            chunk->CommitRead(beforeEnd);
            used -= beforeEnd;
        }
        if (used >= chain.entrySize)
            return chunk->GetReadPointer();
        LoadedObjectQueueChunk* next = Link(chunk->next).load(std::memory_order_acquire);
        if (next == nullptr)
            return nullptr;
        // Linked after the chunk's last entry: anything still unread in it
        // is visible now and comes first.
        if (chunk->GetUsedBytes() != 0)
            continue;
        // The head moves on before the old chunk is freed, so it doesn't point at freed memory.
        Link(chain.head).store(next, std::memory_order_release);
        ORVEX_DELETE(chunk, kMemSerialization);
    }
}

// Relies on a successful Peek just before it, which has already stepped over padding; without
// that, the read position could end up inside an entry.
void ObjectIntegrationQueue::Pop(Chain& chain)
{
    LoadedObjectQueueChunk* chunk = Link(chain.head).load(std::memory_order_acquire);
    if (chunk != nullptr && chunk->GetUsedBytes() >= chain.entrySize)
        chunk->CommitRead(chain.entrySize);
}

void ObjectIntegrationQueue::Free(Chain& chain)
{
    LoadedObjectQueueChunk* chunk = Link(chain.head).load(std::memory_order_acquire);
    while (chunk != nullptr)
    {
        LoadedObjectQueueChunk* next = Link(chunk->next).load(std::memory_order_acquire);
        ORVEX_DELETE(chunk, kMemSerialization);
        chunk = next;
    }
    // The entry size and first chunk size stay, so the next push starts again with a first-size
    // chunk.
    Link(chain.head).store(nullptr, std::memory_order_release);
    chain.tail = nullptr;
    chain.totalCapacity = 0;
}

void ObjectIntegrationQueue::PushInstanceID(int32_t instanceID)
{
    Push(m_InstanceIDs, &instanceID);
}

void ObjectIntegrationQueue::PushPendingUpload(uint32_t command, uint32_t fence, int32_t instanceID)
{
    uint32_t words[3] = {command, fence, uint32_t(instanceID)};
    Push(m_PendingUploads, words);
}

bool ObjectIntegrationQueue::PeekInstanceID(int32_t& instanceID)
{
    const uint8_t* entry = Peek(m_InstanceIDs);
    if (entry == nullptr)
        return false;
    std::memcpy(&instanceID, entry, sizeof(instanceID));
    return true;
}

void ObjectIntegrationQueue::PopInstanceID()
{
    Pop(m_InstanceIDs);
}

bool ObjectIntegrationQueue::PeekPendingUpload(uint32_t& command, uint32_t& fence, int32_t& instanceID)
{
    const uint8_t* entry = Peek(m_PendingUploads);
    if (entry == nullptr)
        return false;
    uint32_t words[3];
    std::memcpy(words, entry, sizeof(words));
    command = words[0];
    fence = words[1];
    instanceID = int32_t(words[2]);
    return true;
}

void ObjectIntegrationQueue::PopPendingUpload()
{
    Pop(m_PendingUploads);
}

// Peeks rather than compares counters, so a call may also skip padding and free drained chunks;
// that makes it a consumer call.
bool ObjectIntegrationQueue::IsEmpty()
{
    return Peek(m_InstanceIDs) == nullptr && Peek(m_PendingUploads) == nullptr;
}

void ObjectIntegrationQueue::FreeStorage()
{
    Free(m_InstanceIDs);
    Free(m_PendingUploads);
}
