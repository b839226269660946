#pragma once

// An allocator for node-based containers (std::set, std::multiset, std::map):
// single nodes come from a "mempoolalloc" pool (label PoolAlloc, 32 KB
// chunks, 16-byte alignment), one pool per `Tag`, made by the first node
// allocation so that its blocks have exactly the size of one node; anything
// else (never asked for by the node-based containers) from the heap under
// the same label. The pool is registered in the global pool list, which
// destroys it at shut-down. No lock: one thread uses a tag's containers.

#include <cstddef>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/PoolAllocator.h"

// The pool of `Tag`'s nodes; null until the first node is allocated.
template<class Tag>
PoolAllocator*& PoolNodeAllocatorPool()
{
    static PoolAllocator* pool = nullptr;
    return pool;
}

template<class T, class Tag>
struct PoolNodeAllocator
{
    typedef T value_type;

    PoolNodeAllocator() = default;
    template<class U>
    PoolNodeAllocator(const PoolNodeAllocator<U, Tag>&)
    {
    }

    static PoolAllocator& Pool()
    {
        PoolAllocator*& pool = PoolNodeAllocatorPool<Tag>();
        if (pool == nullptr)
        {
            pool = ORVEX_NEW(PoolAllocator, kMemPoolAlloc, kMemPoolAlloc, false, "mempoolalloc", sizeof(T), 0x8000, 16);
            RegisterPoolAllocator(pool);
        }
        return *pool;
    }
    static bool FromPool(size_t count) { return count == 1 && sizeof(T) <= Pool().GetBlockSize(); }

    T* allocate(size_t count)
    {
        // The memory manager reports and ends the process when memory runs out.
        void* block = FromPool(count) ? Pool().AllocateBlock()
                                      : ORVEX_MALLOC_ALIGNED(kMemPoolAlloc, count * sizeof(T), alignof(T));
        return static_cast<T*>(block);
    }
    void deallocate(T* block, size_t count)
    {
        if (FromPool(count))
            Pool().Deallocate(block);
        else
            ORVEX_FREE(kMemPoolAlloc, block);
    }
    template<class U>
    bool operator==(const PoolNodeAllocator<U, Tag>&) const
    {
        return true;
    }
};
