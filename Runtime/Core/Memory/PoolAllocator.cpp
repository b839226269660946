/*
 * Hands out fixed-size blocks by popping a free list and takes a new chunk only when that list is
 * empty. Deallocate pushes a block back, AddChunk threads a fresh chunk into the list, and
 * ReleaseAll returns the chunks and leaves the pool empty but usable. The second half keeps a
 * growable global array of registered pools, created and torn down through static registration
 * callbacks. That array owns its pools, because DestroyPoolAllocators runs their destructors and
 * frees their memory, so a registered pool must not be destroyed elsewhere.
 */
#include "Runtime/Core/Memory/PoolAllocator.h"

#include <cstring>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Utilities/InitCleanupTable.h"

namespace
{
// Block sizes need not be multiples of the pointer size (292 keeps 14 blocks
// in a 4 KB chunk), so the link word is copied rather than dereferenced.
void* ReadLink(const void* block)
{
    void* next;
    std::memcpy(&next, block, sizeof(next));
    return next;
}

void WriteLink(void* block, void* next)
{
    std::memcpy(block, &next, sizeof(next));
}
} // namespace

// Takes no memory; the first Allocate brings in the first chunk. The unnamed flag and name
// arguments are ignored.
PoolAllocator::PoolAllocator(MemoryLabel label, bool, const char*, size_t blockSize, size_t chunkSize, size_t alignment)
    : m_Chunks(nullptr), m_ChunkCount(0), m_ChunkCapacity(0), m_FreeHead(nullptr), m_CanGrow(true),
      m_Alignment(static_cast<uint32_t>(alignment)), m_Label(label)
{
    // A free block holds the next-free pointer in its first word.
    if (blockSize < sizeof(void*))
        blockSize = sizeof(void*);
    m_BlockSize = static_cast<uint32_t>(blockSize);
    // Rounds up to whole 4096-byte pages: 32768 stays as it is, 5000 becomes 8192.
    m_ChunkSize = static_cast<uint32_t>((chunkSize + 4095) & ~size_t(4095));
    // A chunk holds at least one block, also when blocks exceed the chunk size.
    if (m_ChunkSize < m_BlockSize)
        m_ChunkSize = static_cast<uint32_t>((blockSize + 4095) & ~size_t(4095));
    // The division drops the remainder: 4096 / 292 gives 14 blocks, and the last 8 bytes of the
    // chunk stay unused.
    m_BlocksPerChunk = m_ChunkSize / m_BlockSize;
}

PoolAllocator::~PoolAllocator()
{
    ReleaseAll();
}

void PoolAllocator::AddChunk()
{
    if (!m_CanGrow)
        return;
    // The table gets its free slot before the chunk is requested, so a new chunk can be recorded
    // at once. The capacity goes 4, 8, 16 and so on.
    if (m_ChunkCount == m_ChunkCapacity)
    {
        size_t capacity = m_ChunkCapacity ? m_ChunkCapacity * 2 : 4;
        void* grown = ORVEX_REALLOC_NULL(m_Label, m_Chunks, capacity * sizeof(void*));
        ORVEX_ERROR_RETURN_VOID(grown != nullptr, "out of memory!");
        m_Chunks = static_cast<void**>(grown);
        m_ChunkCapacity = capacity;
    }
    char* chunk = static_cast<char*>(ORVEX_MALLOC_ALIGNED_NULL(m_Label, m_ChunkSize, m_Alignment));
    ORVEX_ERROR_RETURN_VOID(chunk != nullptr, "out of memory!");
    m_Chunks[m_ChunkCount++] = chunk;
    // Links the blocks in address order, so 14 blocks need 13 links here; the last block is linked
    // separately below.
    for (uint32_t i = 0; i + 1 < m_BlocksPerChunk; ++i)
        WriteLink(chunk + i * m_BlockSize, chunk + (i + 1) * m_BlockSize);
    // Ends the new run with the old head, which keeps blocks that are already free reachable.
    WriteLink(chunk + (m_BlocksPerChunk - 1) * m_BlockSize, m_FreeHead);
    m_FreeHead = chunk;
}

void* PoolAllocator::Allocate(size_t size)
{
    ORVEX_ERROR_RETURN(size <= m_BlockSize, nullptr,
                       "requested larger amount than block size! requested: %d, blocksize: %d", static_cast<int>(size),
                       static_cast<int>(m_BlockSize));
    if (m_FreeHead == nullptr)
        AddChunk();
    // Still empty when growth is switched off or the chunk could not be allocated.
    if (m_FreeHead == nullptr)
        return nullptr;
    void* block = m_FreeHead;
    m_FreeHead = ReadLink(block);
    return block;
}

void PoolAllocator::Deallocate(void* block)
{
    if (block == nullptr)
        return;
    // The freed block becomes the head, so the next Allocate returns it first. It must come from
    // this pool and not be free already, or the list would loop.
    WriteLink(block, m_FreeHead);
    m_FreeHead = block;
}

// Invalidates every block handed out so far. The reset fields let the destructor run after an
// explicit call without freeing a chunk twice.
void PoolAllocator::ReleaseAll()
{
    for (size_t i = 0; i < m_ChunkCount; ++i)
        FreeWithLabel(m_Chunks[i], m_Label);
    FreeWithLabel(m_Chunks, m_Label);
    m_Chunks = nullptr;
    m_ChunkCount = 0;
    m_ChunkCapacity = 0;
    m_FreeHead = nullptr;
}

namespace
{
// `end` is one past the last registered pool and `capacityEnd` one past the storage; all three are
// null while nothing is registered.
struct PoolAllocatorList
{
    PoolAllocator** begin;
    PoolAllocator** end;
    PoolAllocator** capacityEnd;
};

PoolAllocatorList* g_PoolAllocators = nullptr;

void CreatePoolAllocatorListCallback(void*)
{
    CreatePoolAllocatorList();
}

void DestroyPoolAllocatorsCallback(void*)
{
    DestroyPoolAllocators();
}

StaticRegistration s_PoolAllocatorListRegistration("PoolAllocators", CreatePoolAllocatorListCallback,
                                                   DestroyPoolAllocatorsCallback, 0);
} // namespace

void CreatePoolAllocatorList()
{
    // Makes repeated calls harmless, since both the start-up callback and the first registration
    // may get here.
    if (g_PoolAllocators)
        return;
    g_PoolAllocators = static_cast<PoolAllocatorList*>(ORVEX_MALLOC(kMemPoolAlloc, sizeof(PoolAllocatorList)));
    g_PoolAllocators->begin = g_PoolAllocators->end = g_PoolAllocators->capacityEnd = nullptr;
}

void RegisterPoolAllocator(PoolAllocator* pool)
{
    if (g_PoolAllocators == nullptr)
        CreatePoolAllocatorList();
    PoolAllocatorList& list = *g_PoolAllocators;
    if (list.end == list.capacityEnd)
    {
        size_t count = static_cast<size_t>(list.end - list.begin);
        // Grows by half but by at least one slot: 0, 1, 2, 3, 4, 6, 9.
        size_t capacity = count + (count / 2 > 0 ? count / 2 : 1);
        PoolAllocator** storage =
            static_cast<PoolAllocator**>(ORVEX_REALLOC(kMemPoolAlloc, list.begin, capacity * sizeof(PoolAllocator*)));
        if (storage == nullptr)
            return;
        // The storage may have moved, so all three pointers are rebuilt from it and the saved
        // count.
        list.begin = storage;
        list.end = storage + count;
        list.capacityEnd = storage + capacity;
    }
    *list.end++ = pool;
}

void DestroyPoolAllocators()
{
    if (g_PoolAllocators == nullptr)
        return;
    for (PoolAllocator** it = g_PoolAllocators->begin; it != g_PoolAllocators->end; ++it)
    {
        if (*it == nullptr)
            continue;
        (*it)->ReleaseAll();
        (*it)->~PoolAllocator();
        FreeWithLabel(*it, kMemPoolAlloc);
        *it = nullptr;
    }
    FreeWithLabel(g_PoolAllocators->begin, kMemPoolAlloc);
    FreeWithLabel(g_PoolAllocators, kMemPoolAlloc);
    g_PoolAllocators = nullptr;
}

size_t GetRegisteredPoolAllocatorCount()
{
    return g_PoolAllocators ? static_cast<size_t>(g_PoolAllocators->end - g_PoolAllocators->begin) : 0;
}
