#pragma once

// The transport's memory between threads: datagram buffers, the buses that
// pool and queue them, the block pools behind fragmented messages, worker
// events and the WebSocket host, and the queues of pointers they all travel
// on. Everything is lock-free: counts and reference counts are atomic, free
// lists are lock-free stacks and queues are lock-free FIFOs.
//
// A bus holds buffers of one size up to its capacity (0: no bound). Acquire
// takes a buffer from its free list, making one while the bus has fewer
// than its capacity, and refuses (null) when every buffer is in use: the
// caller drops and counts. A buffer starts with one reference and returns
// to its bus when the last is released.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <sys/socket.h>

#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

class PacketBus;

struct PacketBuffer
{
    // The free list's link (the first word).
    LockFreeNode link;
    PacketBus* bus;
    uint16_t hostId;
    uint32_t hostGeneration;
    // 0 from a bus, 1 from the fragmented-message allocator.
    uint8_t kind;
    uint32_t arrivalTime;
    sockaddr_storage address;
    socklen_t addressLength;
    std::atomic<int32_t> references;
    uint16_t capacity;
    uint16_t length;

    uint8_t* Data() { return reinterpret_cast<uint8_t*>(this + 1); }
    const uint8_t* Data() const { return reinterpret_cast<const uint8_t*>(this + 1); }
    void Retain() { references.fetch_add(1, std::memory_order_relaxed); }
    // The last release returns the buffer to its bus.
    void Release();
};

// A FIFO of pointers for any number of threads, over pooled nodes.
class PointerQueue
{
public:
    explicit PointerQueue(size_t preparedNodes = 0);
    ~PointerQueue();
    PointerQueue(const PointerQueue&) = delete;
    PointerQueue& operator=(const PointerQueue&) = delete;

    void Push(void* pointer);
    // The oldest pointer, or null.
    void* Pop();
    bool IsEmpty() const { return m_Queue->IsEmpty(); }

private:
    LockFreeQueue* m_Queue;
    LockFreeStack m_SpareNodes;
};

class PacketBus
{
public:
    // `prepared` buffers are made at once (at most the capacity).
    PacketBus(const char* name, uint32_t capacity, uint16_t bufferSize, uint32_t prepared);
    ~PacketBus();
    PacketBus(const PacketBus&) = delete;
    PacketBus& operator=(const PacketBus&) = delete;

    PacketBuffer* Acquire();
    // Queue side: Push takes one more reference and is refused when the bus
    // would pass its capacity; Pop hands the queued reference over.
    bool Push(PacketBuffer* buffer);
    PacketBuffer* Pop();

    const char* GetName() const { return m_Name; }
    uint32_t GetCapacity() const { return m_Capacity; }
    uint32_t GetInUse() const { return m_InUse.load(std::memory_order_acquire); }
    uint32_t GetQueued() const { return m_Queued.load(std::memory_order_acquire); }
    uint32_t GetCreated() const { return m_Created.load(std::memory_order_acquire); }
    // Buffers on the free list (a count taken by walking nobody: created
    // minus in use).
    uint32_t GetFree() const { return GetCreated() - GetInUse(); }
    uint16_t GetBufferSize() const { return m_BufferSize; }

private:
    friend struct PacketBuffer;
    PacketBuffer* Make();
    void Return(PacketBuffer* buffer);

    const char* m_Name;
    uint32_t m_Capacity;
    uint16_t m_BufferSize;
    std::atomic<uint32_t> m_InUse{0};
    std::atomic<uint32_t> m_Created{0};
    std::atomic<uint32_t> m_Queued{0};
    LockFreeStack m_FreeList;
    PointerQueue m_Queue;
};

// Fixed-size blocks for any thread: a lock-free free list over chunks of
// `blocksPerChunk` blocks, at most `maxChunks` chunks (0: no bound).
class TransportBlockPool
{
public:
    TransportBlockPool(const char* name, size_t blockSize, uint32_t blocksPerChunk, uint32_t maxChunks);
    ~TransportBlockPool();
    TransportBlockPool(const TransportBlockPool&) = delete;
    TransportBlockPool& operator=(const TransportBlockPool&) = delete;

    // Null when the pool is at its bound.
    void* Allocate();
    void Deallocate(void* block);

    const char* GetName() const { return m_Name; }
    // What a block holds for its user.
    size_t GetBlockSize() const { return m_BlockSize - 16; }
    uint32_t GetChunkCount() const { return m_ChunkCount.load(std::memory_order_acquire); }
    uint32_t GetInUse() const { return m_InUse.load(std::memory_order_acquire); }

private:
    bool AddChunk();

    const char* m_Name;
    size_t m_BlockSize;
    uint32_t m_BlocksPerChunk;
    uint32_t m_MaxChunks;
    std::atomic<uint32_t> m_ChunkCount{0};
    std::atomic<uint32_t> m_InUse{0};
    LockFreeStack m_FreeList;
    // Chunks, linked through their first word.
    LockFreeStack m_Chunks;
};

// An event for a worker.
enum WorkerEventKind : uint8_t
{
    kWorkerEventConnect,
    kWorkerEventDisconnect,
    kWorkerEventSend,
    kWorkerEventHostRemoved,
};

enum WorkerEventData : uint8_t
{
    kEventDataNone,
    // `data` is a PacketBuffer holding one reference.
    kEventDataBuffer,
    // `data` is a block of the fragmented-message allocator.
    kEventDataBlock,
};

enum WorkerEventFlags : uint8_t
{
    // The message is a combined one: its entries are returned one by one.
    kEventCombined = 1,
    // Layout-A combined entries have 2-byte lengths.
    kEventTwoByteLengths = 2,
    kEventLayoutB = 4,
};

// The unit of every queue between threads: worker events (`kind`), the
// messages a connection has queued for sending and the events a host hands
// the main thread (a message, or channel 255 for a change of the
// connection's state).
struct WorkerEvent
{
    uint8_t kind;
    uint16_t hostId;
    uint32_t hostGeneration;
    uint16_t connectionId;
    uint32_t value;
    void* data;
    uint8_t dataKind = kEventDataNone;
    uint8_t channel = 0;
    uint8_t flags = 0;
    // Fragments of a queued message.
    uint8_t fragmentIndex = 0;
    uint8_t fragmentCount = 0;
    uint16_t sessionId = 0;
    // Where the message starts in `data`; its length is `value`.
    uint16_t offset = 0;
    // A worker's own list (messages placed into one packet).
    WorkerEvent* next = nullptr;
};

// A bounded FIFO of events between threads (0: no bound).
class TransportEventBus
{
public:
    TransportEventBus(const char* name, uint32_t capacity) : m_Name(name), m_Capacity(capacity) {}
    // Refused when the bus is full.
    bool Push(WorkerEvent* event);
    WorkerEvent* Pop();
    const char* GetName() const { return m_Name; }
    uint32_t GetCapacity() const { return m_Capacity.load(std::memory_order_relaxed); }
    // Before the bus is shared (the host's topology sets it).
    void SetCapacity(uint32_t capacity) { m_Capacity.store(capacity, std::memory_order_relaxed); }
    uint32_t GetCount() const { return m_Count.load(std::memory_order_acquire); }

private:
    const char* m_Name;
    std::atomic<uint32_t> m_Capacity;
    std::atomic<uint32_t> m_Count{0};
    PointerQueue m_Queue;
};

enum
{
    kFragmentedBlockExtra = 168,
    kWebSocketBlockExtra = 185,
    kFragmentsPerBlock = 128,
    // The fragmented-message allocator grows to this many blocks at most.
    kMaxFragmentedBlocks = 256,
};
