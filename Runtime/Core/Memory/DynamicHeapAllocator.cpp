/*
 * Serves requests from TLSF pools, split into a small and a large list by rounded size, and falls
 * back to direct blocks from the low-level allocator. Allocate tries the front pool, then for
 * smaller requests the other pools and a new one, and last a direct block. Freeing finds the owner
 * by address, through a sorted array of pool ranges or the list of direct blocks, and a pool
 * without live blocks is given back at once. One mutex covers all of this; it must allow re-entry,
 * because Reallocate calls Allocate and Deallocate while holding it.
 */
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Memory/Internal/Tlsf.h"
#include "Runtime/Core/Threads/PlatformThread.h"

namespace
{
// Direct block header: one word of requested size x 2 (bit 0: padded) right
// before the user pointer and, when padded, the padding length before it.
const size_t kDirectHeaderWord = sizeof(size_t);
const int kDirectProbeCount = 5;

// For 100 bytes with padding the word holds 201, and halving it gives back 100. This works for a
// direct block's own user address, not for pool blocks or interior pointers.
size_t* DirectSizeWord(const void* user)
{
    return reinterpret_cast<size_t*>(const_cast<char*>(static_cast<const char*>(user)) - kDirectHeaderWord);
}
} // namespace

DynamicHeapAllocator::DynamicHeapAllocator(size_t poolSize, size_t smallPoolThreshold, bool threadSafe,
                                           const char* name)
    : AllocatorBase(name), m_SmallPoolThreshold(smallPoolThreshold), m_ThreadSafe(threadSafe), m_PoolSize(poolSize),
      m_DirectBlocks(nullptr), m_PoolRanges(nullptr), m_PoolRangeCount(0), m_PoolRangeCapacity(0)
{
    // Both heads are sentinels of a ring: an empty list points to itself, so linking and unlinking
    // need no null checks.
    m_SmallPools.prev = m_SmallPools.next = &m_SmallPools;
    m_LargePools.prev = m_LargePools.next = &m_LargePools;
}

// Blocks still in use go with their pools. The range array isn't updated pool by pool, as it is
// dropped whole afterwards.
DynamicHeapAllocator::~DynamicHeapAllocator()
{
    Lock();
    PoolNode* lists[2] = {&m_SmallPools, &m_LargePools};
    for (PoolNode* list : lists)
    {
        while (list->next != list)
        {
            PoolNode* pool = list->next;
            Unlink(pool);
            LowLevelFree(pool->memory, pool->memorySize);
            LowLevelFree(pool, sizeof(PoolNode));
        }
    }
    while (m_DirectBlocks)
    {
        DirectBlock* block = m_DirectBlocks;
        m_DirectBlocks = block->next;
        LowLevelFree(block->memory, block->totalSize);
        LowLevelFree(block, sizeof(DirectBlock));
    }
    LowLevelFree(m_PoolRanges, m_PoolRangeCapacity * sizeof(PoolRange));
    m_PoolRanges = nullptr;
    m_PoolRangeCount = m_PoolRangeCapacity = 0;
    Unlock();
}

// Every heap locks, also the main-thread heaps that only the main thread
// allocates from: other threads still ask them whether they own a block
// (Contains, GetPtrSize), which walks the pool and direct-block lists that an
// allocation on the main thread relinks.
void DynamicHeapAllocator::Lock()
{
    m_Mutex.Lock();
}

void DynamicHeapAllocator::Unlock()
{
    m_Mutex.Unlock();
}

// Keeps the array sorted by base address for FindPool's binary search. If growing fails, it
// returns false with the array unchanged and CreatePool gives the pool back.
bool DynamicHeapAllocator::InsertPoolRange(PoolNode* pool)
{
    if (m_PoolRangeCount == m_PoolRangeCapacity)
    {
        size_t capacity = m_PoolRangeCapacity < 16 ? 16 : m_PoolRangeCapacity * 2;
        void* grown = LowLevelReallocate(m_PoolRanges, capacity * sizeof(PoolRange),
                                         m_PoolRangeCapacity * sizeof(PoolRange));
        if (grown == nullptr)
            return false;
        m_PoolRanges = static_cast<PoolRange*>(grown);
        m_PoolRangeCapacity = capacity;
    }
    PoolRange* end = m_PoolRanges + m_PoolRangeCount;
    PoolRange* at = std::upper_bound(m_PoolRanges, end, pool->memory,
                                     [](const char* address, const PoolRange& range) { return address < range.begin; });
    std::memmove(at + 1, at, size_t(end - at) * sizeof(PoolRange));
    *at = {pool->memory, pool->memory + pool->memorySize, pool};
    ++m_PoolRangeCount;
    return true;
}

void DynamicHeapAllocator::RemovePoolRange(PoolNode* pool)
{
    PoolRange* end = m_PoolRanges + m_PoolRangeCount;
    // Pool bases are distinct, so the first one not below pool->memory is the pool's own entry if
    // it has one.
    PoolRange* at = std::lower_bound(m_PoolRanges, end, pool->memory,
                                     [](const PoolRange& range, const char* address) { return range.begin < address; });
    if (at == end || at->pool != pool)
        return;
    std::memmove(at, at + 1, size_t(end - at - 1) * sizeof(PoolRange));
    --m_PoolRangeCount;
}

void DynamicHeapAllocator::Unlink(PoolNode* node)
{
    node->prev->next = node->next;
    node->next->prev = node->prev;
    node->prev = node->next = node;
}

void DynamicHeapAllocator::PushFront(PoolNode* list, PoolNode* node)
{
    node->next = list->next;
    node->prev = list;
    list->next->prev = node;
    list->next = node;
}

// The lock must be held. failedSize is the smallest size that failed at plain alignment since it
// was last reset: after 4096 fails, 8192 is refused without a search while 1024 is still tried.
void* DynamicHeapAllocator::AllocateFromPool(PoolNode* pool, size_t size, size_t alignment)
{
    bool plainAlignment = alignment <= 16;
    if (plainAlignment && size >= pool->failedSize)
        return nullptr;
    void* ptr = TlsfMemalign(pool->tlsf, alignment, size);
    if (ptr)
    {
        pool->liveBlocks++;
        RegisterAllocationLocked(TlsfBlockSize(ptr), 0);
    }
    else if (plainAlignment)
    {
        // Failures at larger alignments aren't recorded, as a plain request of the same size might
        // still fit.
        pool->failedSize = size;
    }
    return ptr;
}

// Halves the pool size until memory is found, but keeps it above twice the request: for 100 KB and
// 1 MB pools it tries 1024, 512 and 256 KB, then returns null, since 128 is not above 200.
DynamicHeapAllocator::PoolNode* DynamicHeapAllocator::CreatePool(PoolNode* list, size_t requestSize)
{
    size_t poolSize = m_PoolSize;
    void* memory = nullptr;
    while (poolSize > 2 * requestSize)
    {
        // A halved pool below the TLSF minimum could never hold a block.
        if (poolSize < TlsfMinimumPoolBytes())
            return nullptr;
        memory = LowLevelAllocate(poolSize);
        if (memory)
            break;
        poolSize /= 2;
    }
    if (memory == nullptr)
        return nullptr;
    PoolNode* node = static_cast<PoolNode*>(LowLevelAllocate(sizeof(PoolNode)));
    void* tlsf = node ? TlsfCreateWithPool(memory, poolSize) : nullptr;
    if (tlsf != nullptr)
    {
        node->memory = static_cast<char*>(memory);
        node->memorySize = poolSize;
        if (!InsertPoolRange(node))
            tlsf = nullptr;
    }
    // The range is inserted as the last step that can fail, so there is no entry, link or
    // statistic to undo here.
    if (tlsf == nullptr)
    {
        LowLevelFree(node, sizeof(PoolNode));
        LowLevelFree(memory, poolSize);
        return nullptr;
    }
    AddReservedLocked(poolSize);
    node->tlsf = tlsf;
    node->liveBlocks = 0;
    node->failedSize = SIZE_MAX;
    PushFront(list, node);
    return node;
}

// The range entry is looked up by pool->memory and the sizes are read from the node, so the node
// must be freed last.
void DynamicHeapAllocator::ReleasePool(PoolNode* pool)
{
    RemovePoolRange(pool);
    Unlink(pool);
    AddReservedLocked(-static_cast<ptrdiff_t>(pool->memorySize));
    LowLevelFree(pool->memory, pool->memorySize);
    LowLevelFree(pool, sizeof(PoolNode));
}

// Adds room for the header word and the largest padding. Failed tries are repeated after a sleep
// whose argument grows from 0.05 to 0.2, and the fifth failure returns null.
void* DynamicHeapAllocator::AllocateDirect(size_t size, size_t alignment)
{
    if (alignment < 16)
        alignment = 16;
    size_t total = size + alignment + kDirectHeaderWord;
    void* memory = nullptr;
    for (int probe = 1; probe <= kDirectProbeCount; ++probe)
    {
        memory = LowLevelAllocate(total);
        if (memory)
            break;
        if (probe == kDirectProbeCount)
        {
            ConsolePrintf("DynamicHeapAllocator out of memory - Could not get memory for large allocation %llu!\n",
                          static_cast<unsigned long long>(size));
            return nullptr;
        }
        ConsolePrintf("DynamicHeapAllocator allocation probe %d failed - Could not get memory for large allocation "
                      "%llu.\n",
                      probe, static_cast<unsigned long long>(size));
        ThreadSleep(probe * 0.05);
    }
    DirectBlock* node = static_cast<DirectBlock*>(LowLevelAllocate(sizeof(DirectBlock)));
    if (node == nullptr)
    {
        LowLevelFree(memory, total);
        return nullptr;
    }
    uintptr_t base = reinterpret_cast<uintptr_t>(memory);
    // Padding puts the address after the header on the alignment: for a base on a multiple of 64
    // and an alignment of 64 it is 56, and the user pointer lands at base + 64.
    size_t padding = (alignment - ((base + kDirectHeaderWord) & (alignment - 1))) & (alignment - 1);
    char* user = static_cast<char*>(memory) + padding + kDirectHeaderWord;
    *DirectSizeWord(user) = size * 2 + (padding ? 1 : 0);
    if (padding)
    {
        // The padding is at least one word: the base is 16-aligned and the
        // header word is 8 bytes.
        std::memset(memory, 0xAA, padding);
        *reinterpret_cast<size_t*>(user - 2 * kDirectHeaderWord) = padding;
    }
    node->memory = memory;
    node->user = user;
    node->totalSize = total;
    node->requestedSize = size;
    node->next = m_DirectBlocks;
    m_DirectBlocks = node;
    // Reserved grows by the requested size alone; header and alignment room count as overhead, 24
    // bytes at alignment 16. TryDeallocate has to subtract the same amounts.
    AddReservedLocked(size);
    RegisterAllocationLocked(size, total - size);
    return user;
}

// alignment is a power of two, or 0 for 16. Null means that the size was refused or that the
// direct block failed too.
void* DynamicHeapAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment == 0)
        alignment = 16;
    Lock();
    size_t rounded = (size + alignment - 1) & ~(alignment - 1);
    if (rounded > 32)
    {
        // The granule is a power of two no larger than 1/32 of the size, so little is wasted while
        // nearby sizes become equal: 5000 at alignment 16 becomes 5008, the granule is 128 and the
        // result 5120.
        size_t granule = size_t(1) << (63 - __builtin_clzl(rounded / 32));
        rounded = (rounded + granule - 1) & ~(granule - 1);
    }
    // The first test catches a sum that wrapped around while rounding up.
    if (rounded < size || rounded > 0xFFFFFFFFull)
    {
        Unlock();
        ORVEX_REPORT(kLogModeError | kLogModeFatal, 0, "Size overflow in allocator.");
        return nullptr;
    }
    PoolNode* list = rounded < m_SmallPoolThreshold ? &m_SmallPools : &m_LargePools;
    void* ptr = nullptr;
    // With 1 MB pools, 100 KB may search the whole list and create a pool, 300 KB tries just the
    // front pool before going direct, and 2 MB goes direct at once.
    if (size < m_PoolSize && list->next != list)
        ptr = AllocateFromPool(list->next, rounded, alignment);
    if (ptr == nullptr && size < m_PoolSize / 4)
    {
        for (PoolNode* pool = list->prev; pool != list && ptr == nullptr; pool = pool->prev)
        {
            ptr = AllocateFromPool(pool, rounded, alignment);
            if (ptr)
            {
                Unlink(pool);
                PushFront(list, pool);
            }
        }
        if (ptr == nullptr)
        {
            PoolNode* pool = CreatePool(list, rounded + alignment);
            if (pool)
                ptr = AllocateFromPool(pool, rounded, alignment);
        }
    }
    // Direct blocks take the caller's size, not the rounded one, and their header records it.
    if (ptr == nullptr)
        ptr = AllocateDirect(size, alignment);
    Unlock();
    return ptr;
}

DynamicHeapAllocator::PoolNode* DynamicHeapAllocator::FindPool(const void* ptr)
{
    // The last range whose base is at or below the address.
    const char* p = static_cast<const char*>(ptr);
    // Pools don't overlap, so one candidate is enough: with ranges [100, 200) and [300, 400),
    // address 250 selects the first and fails its end check.
    const PoolRange* after = std::upper_bound(m_PoolRanges, m_PoolRanges + m_PoolRangeCount, p,
                                              [](const char* address, const PoolRange& range) { return address < range.begin; });
    if (after == m_PoolRanges)
        return nullptr;
    return p < after[-1].end ? after[-1].pool : nullptr;
}

DynamicHeapAllocator::DirectBlock* DynamicHeapAllocator::FindDirectBlock(const void* ptr)
{
    // Interior pointers count too: a block handed on by an allocator that
    // puts its own header in front (the linear allocator's overflow) must be
    // recognised by the address it gave out.
    const char* p = static_cast<const char*>(ptr);
    for (DirectBlock* block = m_DirectBlocks; block; block = block->next)
    {
        const char* user = static_cast<const char*>(block->user);
        // A zero-size block counts as one byte long, so that its own address is still found.
        if (p >= user && p < user + (block->requestedSize ? block->requestedSize : 1))
            return block;
    }
    return nullptr;
}

// Null counts as freed. Any other pointer must be the start of a block; inside a direct block the
// answer is false, even though Contains accepts such an address.
bool DynamicHeapAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    Lock();
    if (PoolNode* pool = FindPool(ptr))
    {
        // The size is read first, because TlsfFree may merge the block with its neighbours.
        RegisterDeallocationLocked(TlsfBlockSize(ptr), 0);
        TlsfFree(pool->tlsf, ptr);
        pool->failedSize = SIZE_MAX;
        if (--pool->liveBlocks == 0)
            ReleasePool(pool);
        Unlock();
        return true;
    }
    // link addresses the pointer that leads to the current node, so the head is removed in the
    // same way as a later one.
    for (DirectBlock** link = &m_DirectBlocks; *link; link = &(*link)->next)
    {
        DirectBlock* block = *link;
        if (block->user != ptr)
            continue;
        RegisterDeallocationLocked(block->requestedSize, block->totalSize - block->requestedSize);
        AddReservedLocked(-static_cast<ptrdiff_t>(block->requestedSize));
        *link = block->next;
        LowLevelFree(block->memory, block->totalSize);
        LowLevelFree(block, sizeof(DirectBlock));
        Unlock();
        return true;
    }
    Unlock();
    return false;
}

void DynamicHeapAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

// A pool block is resized within its pool where possible; a direct block moves even when it
// shrinks. If no new block can be had, null is returned and the old one stays intact.
void* DynamicHeapAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    if (alignment == 0)
        alignment = 16;
    Lock();
    size_t oldSize;
    if (PoolNode* pool = FindPool(ptr))
    {
        oldSize = TlsfBlockSize(ptr);
        size_t rounded = (size + alignment - 1) & ~(alignment - 1);
        // A size that wraps while rounding skips the pool, and Allocate below reports the
        // overflow.
        void* moved = rounded >= size ? TlsfReallocAligned(pool->tlsf, ptr, alignment, rounded) : nullptr;
        pool->failedSize = SIZE_MAX;
        if (moved)
        {
            // The number of live blocks is unchanged, so just the size difference is booked.
            AdjustAllocatedLocked(static_cast<ptrdiff_t>(TlsfBlockSize(moved)) - static_cast<ptrdiff_t>(oldSize));
            Unlock();
            return moved;
        }
    }
    else
    {
        oldSize = *DirectSizeWord(ptr) / 2;
    }
    void* moved = Allocate(size, alignment);
    if (moved)
    {
        std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
        Deallocate(ptr);
    }
    Unlock();
    return moved;
}

bool DynamicHeapAllocator::Contains(const void* ptr)
{
    Lock();
    bool found = FindPool(ptr) != nullptr || FindDirectBlock(ptr) != nullptr;
    Unlock();
    return found;
}

// Gives 0 for an address the heap doesn't own. In a direct block it counts from ptr to the end: 64
// bytes into a 1000-byte block leaves 936.
size_t DynamicHeapAllocator::GetPtrSize(const void* ptr)
{
    Lock();
    size_t size = 0;
    if (FindPool(ptr))
        size = TlsfBlockSize(ptr);
    else if (DirectBlock* block = FindDirectBlock(ptr))
        size = block->requestedSize -
               static_cast<size_t>(static_cast<const char*>(ptr) - static_cast<const char*>(block->user));
    Unlock();
    return size;
}

bool DynamicHeapAllocator::CheckIntegrity()
{
    Lock();
    bool ok = true;
    PoolNode* lists[2] = {&m_SmallPools, &m_LargePools};
    for (PoolNode* list : lists)
    {
        for (PoolNode* pool = list->next; pool != list; pool = pool->next)
        {
            // TlsfCheck stands before ok so that a pool is still checked after an earlier one has
            // failed.
            ok = TlsfCheck(pool->tlsf) && ok;
            TlsfWalkPool(
                pool->tlsf, [](void*, size_t, int, void*) {}, nullptr);
        }
    }
    Unlock();
    return ok;
}

int DynamicHeapAllocator::GetPoolCount()
{
    Lock();
    int count = 0;
    PoolNode* lists[2] = {&m_SmallPools, &m_LargePools};
    for (PoolNode* list : lists)
    {
        for (PoolNode* pool = list->next; pool != list; pool = pool->next)
            ++count;
    }
    Unlock();
    return count;
}

// Walks the list under the lock, since no running count of direct blocks is kept here.
int DynamicHeapAllocator::GetDirectBlockCount()
{
    Lock();
    int count = 0;
    for (DirectBlock* block = m_DirectBlocks; block; block = block->next)
        ++count;
    Unlock();
    return count;
}
