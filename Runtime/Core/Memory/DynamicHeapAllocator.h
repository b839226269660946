#pragma once

// General heap: TLSF pools of a fixed size, kept in two most-recently-used
// lists (small requests and large requests), and direct system blocks for
// requests too large for a pool. Every operation locks: a main-thread heap
// (threadSafe false) is allocated from by the main thread only, but any thread
// may ask it whether it owns a block while the main thread relinks its lists.
//
// A block's pool is found in an address-ordered table of the pools (binary
// search), so a free costs the same however many pools the heap holds. A pool
// remembers the smallest request it refused since its last free, so a search
// for space skips pools that cannot serve without touching their TLSF data.
//
// Direct blocks keep an 8-byte header word (requested size x 2, bit 0 =
// padded) and an 8-byte padding length, so sizes past 2 GiB cannot wrap. A
// direct block is also found by an interior address (the linear allocator's
// overflow blocks carry their own header in front).
//
// The lock is the heap's own re-entrant HeapLock (one compare-exchange
// uncontended); statistics written only under it use plain relaxed stores.

#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Memory/Internal/HeapLock.h"

class DynamicHeapAllocator : public AllocatorBase
{
public:
    DynamicHeapAllocator(size_t poolSize, size_t smallPoolThreshold, bool threadSafe, const char* name);
    ~DynamicHeapAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    bool CheckIntegrity() override;

    size_t GetPoolSize() const { return m_PoolSize; }
    // Pools currently held (both lists) and direct blocks; for diagnostics.
    int GetPoolCount();
    int GetDirectBlockCount();

private:
    struct PoolNode
    {
        PoolNode* prev;
        PoolNode* next;
        void* tlsf;
        char* memory;
        size_t memorySize;
        size_t liveBlocks;
        // Smallest rounded request (alignment 16) this pool refused since its
        // last free; requests as large skip it.
        size_t failedSize;
    };
    struct PoolRange
    {
        const char* begin;
        const char* end;
        PoolNode* pool;
    };
    struct DirectBlock
    {
        DirectBlock* next;
        void* memory;
        void* user;
        size_t totalSize;
        size_t requestedSize;
    };

    void Lock();
    void Unlock();
    PoolNode* FindPool(const void* ptr);
    DirectBlock* FindDirectBlock(const void* ptr);
    void* AllocateFromPool(PoolNode* pool, size_t size, size_t alignment);
    PoolNode* CreatePool(PoolNode* list, size_t requestSize);
    void ReleasePool(PoolNode* pool);
    void* AllocateDirect(size_t size, size_t alignment);
    bool InsertPoolRange(PoolNode* pool);
    void RemovePoolRange(PoolNode* pool);
    static void Unlink(PoolNode* node);
    static void PushFront(PoolNode* list, PoolNode* node);

    size_t m_SmallPoolThreshold;
    PoolNode m_SmallPools;
    PoolNode m_LargePools;
    HeapLock m_Mutex;
    bool m_ThreadSafe; // which threads allocate here; both kinds lock
    size_t m_PoolSize;
    DirectBlock* m_DirectBlocks;
    // Every pool of both lists, ordered by base address.
    PoolRange* m_PoolRanges;
    size_t m_PoolRangeCount;
    size_t m_PoolRangeCapacity;
};
