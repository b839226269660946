/*
 * Moves buffers, blocks and events between threads without locks, recycling memory through free
 * lists instead of freeing it. Bounded operations first claim a place in an atomic counter and
 * only then touch the list or queue, so racing threads cannot pass the bound together. A packet
 * buffer circulates by reference count: its last release puts it back on its bus's free list,
 * where the next acquire finds it.
 */
#include "Runtime/Networking/Transport/TransportBuses.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"

void PacketBuffer::Release()
{
    // fetch_sub yields the count before the decrement, so 1 marks the last holder. The buffer may
    // be reused at once by another thread, so the caller must not touch it afterwards.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        bus->Return(this);
}

PointerQueue::PointerQueue(size_t preparedNodes) : m_Queue(CreateLockFreeQueue())
{
    for (size_t i = 0; i < preparedNodes; ++i)
        m_SpareNodes.Push(CreateLockFreeNode());
}

PointerQueue::~PointerQueue()
{
    // Pop moves each node to the spare stack, so draining first lets the next loop destroy them
    // all. What the pointers refer to is not freed.
    while (Pop() != nullptr)
    {
    }
    while (LockFreeNode* node = m_SpareNodes.Pop())
        DestroyLockFreeNode(node);
    DestroyLockFreeQueue(m_Queue);
}

void PointerQueue::Push(void* pointer)
{
    LockFreeNode* node = m_SpareNodes.Pop();
    if (node == nullptr)
        node = CreateLockFreeNode();
    node->SetData(0, pointer);
    m_Queue->Enqueue(node);
}

void* PointerQueue::Pop()
{
    LockFreeNode* node = m_Queue->Dequeue();
    if (node == nullptr)
        return nullptr;
    // The pointer is read before the node is recycled, since another thread's Push may take the
    // node and overwrite it.
    void* pointer = node->GetData(0);
    m_SpareNodes.Push(node);
    return pointer;
}

PacketBus::PacketBus(const char* name, uint32_t capacity, uint16_t bufferSize, uint32_t prepared)
    : m_Name(name), m_Capacity(capacity), m_BufferSize(bufferSize), m_Queue(capacity)
{
    if (capacity != 0 && prepared > capacity)
        prepared = capacity;
    for (uint32_t i = 0; i < prepared; ++i)
        m_FreeList.Push(&Make()->link);
}

PacketBus::~PacketBus()
{
    // Dropping the queue's references first sends buffers nobody else holds to the free list,
    // which is then freed. Buffers held elsewhere must be released before this, because Release
    // reaches back into the bus.
    while (PacketBuffer* buffer = Pop())
        buffer->Release();
    while (LockFreeNode* node = m_FreeList.Pop())
        ORVEX_FREE(kMemOrnet, reinterpret_cast<PacketBuffer*>(node));
}

PacketBuffer* PacketBus::Make()
{
    // Header and payload share one allocation; Data() points just past the header.
    void* memory = ORVEX_MALLOC_ALIGNED(kMemOrnet, sizeof(PacketBuffer) + m_BufferSize, alignof(PacketBuffer));
    PacketBuffer* buffer = new (memory) PacketBuffer();
    buffer->bus = this;
    buffer->kind = 0;
    buffer->capacity = m_BufferSize;
    m_Created.fetch_add(1, std::memory_order_acq_rel);
    return buffer;
}

PacketBuffer* PacketBus::Acquire()
{
    uint32_t inUse = m_InUse.load(std::memory_order_relaxed);
    do
    {
        // A failed exchange reloads inUse, so the bound is tested again. With capacity 2 and one
        // buffer in use, two racing callers see 1; one moves it to 2, the other retries and gets
        // null.
        if (m_Capacity != 0 && inUse >= m_Capacity)
            return nullptr;
    } while (!m_InUse.compare_exchange_weak(inUse, inUse + 1, std::memory_order_acq_rel));
    LockFreeNode* node = m_FreeList.Pop();
    PacketBuffer* buffer = node != nullptr ? reinterpret_cast<PacketBuffer*>(node) : Make();
    buffer->references.store(1, std::memory_order_relaxed);
    buffer->length = 0;
    buffer->addressLength = 0;
    buffer->hostId = 0;
    buffer->hostGeneration = 0;
    buffer->arrivalTime = 0;
    return buffer;
}

void PacketBus::Return(PacketBuffer* buffer)
{
    // Pushed before the count drops, so a caller admitted by the lower count can find this buffer
    // instead of making one beyond the capacity.
    m_FreeList.Push(&buffer->link);
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

bool PacketBus::Push(PacketBuffer* buffer)
{
    uint32_t queued = m_Queued.load(std::memory_order_relaxed);
    do
    {
        if (m_Capacity != 0 && queued + 1 > m_Capacity)
            return false;
    } while (!m_Queued.compare_exchange_weak(queued, queued + 1, std::memory_order_acq_rel));
    // The queue's reference is taken before the buffer becomes visible, as a popper may release it
    // immediately. The caller keeps its own reference, whether or not the push succeeds.
    buffer->Retain();
    m_Queue.Push(buffer);
    return true;
}

PacketBuffer* PacketBus::Pop()
{
    PacketBuffer* buffer = static_cast<PacketBuffer*>(m_Queue.Pop());
    if (buffer != nullptr)
        m_Queued.fetch_sub(1, std::memory_order_acq_rel);
    return buffer;
}

namespace
{
// Each block starts with the free list's link, which its user never
// writes: a popper that lost its race may still read it.
const size_t kBlockLink = 16;
} // namespace

TransportBlockPool::TransportBlockPool(const char* name, size_t blockSize, uint32_t blocksPerChunk, uint32_t maxChunks)
    : m_Name(name), m_BlockSize(((blockSize + 15) & ~size_t(15)) + kBlockLink),
      m_BlocksPerChunk(blocksPerChunk == 0 ? 1 : blocksPerChunk),
      m_MaxChunks(maxChunks)
{
}

TransportBlockPool::~TransportBlockPool()
{
    // Blocks live inside the chunks, so any still handed out end here with them.
    while (LockFreeNode* chunk = m_Chunks.Pop())
        ORVEX_FREE(kMemOrnet, chunk);
}

bool TransportBlockPool::AddChunk()
{
    uint32_t count = m_ChunkCount.load(std::memory_order_relaxed);
    do
    {
        if (m_MaxChunks != 0 && count >= m_MaxChunks)
            return false;
    } while (!m_ChunkCount.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    // The chunk's first 16 bytes link it into the chunk list.
    uint8_t* chunk = static_cast<uint8_t*>(ORVEX_MALLOC_ALIGNED(kMemOrnet, 16 + m_BlockSize * m_BlocksPerChunk, 16));
    m_Chunks.Push(reinterpret_cast<LockFreeNode*>(chunk));
    // With 128-byte blocks they start at offsets 16, 144, 272 and so on.
    for (uint32_t i = 0; i < m_BlocksPerChunk; ++i)
        m_FreeList.Push(reinterpret_cast<LockFreeNode*>(chunk + 16 + i * m_BlockSize));
    return true;
}

void* TransportBlockPool::Allocate()
{
    LockFreeNode* node;
    // Loops because other threads may take all the new blocks before this one pops.
    while ((node = m_FreeList.Pop()) == nullptr)
    {
        if (!AddChunk())
            return nullptr;
    }
    m_InUse.fetch_add(1, std::memory_order_acq_rel);
    return reinterpret_cast<uint8_t*>(node) + kBlockLink;
}

void TransportBlockPool::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // Steps back over the link to the block's true start, so the pointer must be exactly what
    // Allocate returned.
    m_FreeList.Push(reinterpret_cast<LockFreeNode*>(static_cast<uint8_t*>(block) - kBlockLink));
    m_InUse.fetch_sub(1, std::memory_order_acq_rel);
}

bool TransportEventBus::Push(WorkerEvent* event)
{
    uint32_t capacity = GetCapacity();
    uint32_t count = m_Count.load(std::memory_order_relaxed);
    do
    {
        if (capacity != 0 && count >= capacity)
            return false;
    } while (!m_Count.compare_exchange_weak(count, count + 1, std::memory_order_acq_rel));
    // Only the pointer is queued; after a refusal the event is still the caller's to deal with.
    m_Queue.Push(event);
    return true;
}

WorkerEvent* TransportEventBus::Pop()
{
    WorkerEvent* event = static_cast<WorkerEvent*>(m_Queue.Pop());
    if (event != nullptr)
        m_Count.fetch_sub(1, std::memory_order_acq_rel);
    return event;
}
