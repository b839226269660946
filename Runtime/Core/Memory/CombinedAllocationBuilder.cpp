/*
 * Collects offsets first and turns them into memory once, so arrays that point to each other share
 * one allocation and are released together through the returned block.
 */
#include "Runtime/Core/Memory/CombinedAllocationBuilder.h"

#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"

CombinedAllocationBuilder::CombinedAllocationBuilder() : m_TotalSize(0), m_EntryCount(0), m_Alignment(4) {}

// alignment must be zero or a power of two: with a total of 10 and an alignment of 8 the array
// starts at 16. A result of -1 must not be passed on as parentEntry, because a negative parent
// marks the slot as an absolute address.
int CombinedAllocationBuilder::AddArray(void** pointerSlot, int parentEntry, size_t elementSize, size_t count,
                                        size_t alignment)
{
    if (m_EntryCount >= kMaxEntries)
        return -1;
    if (alignment == 0)
        alignment = 1;
    Entry& entry = m_Entries[m_EntryCount];
    entry.parent = parentEntry;
    entry.offset = (m_TotalSize + alignment - 1) & ~(alignment - 1);
    entry.size = elementSize * count;
    entry.pointerSlot = pointerSlot;
    m_TotalSize = entry.offset + entry.size;
    // Both are powers of two: OR of the masks gives the larger one.
    m_Alignment = ((m_Alignment - 1) | (alignment - 1)) + 1;
    return m_EntryCount++;
}

void CombinedAllocationBuilder::PadToCacheLine()
{
    m_TotalSize = (m_TotalSize + 63) & ~size_t(63);
    // Offsets that are multiples of 64 fall on cache lines only if the block itself starts on one.
    if (m_Alignment < 64)
        m_Alignment = 64;
}

void* CombinedAllocationBuilder::Commit(MemoryLabel label)
{
    char* block = static_cast<char*>(ORVEX_MALLOC_ALIGNED(label, m_TotalSize, m_Alignment));
    if (block == nullptr)
        return nullptr;
    for (int i = 0; i < m_EntryCount; ++i)
    {
        const Entry& entry = m_Entries[i];
        void* value = block + entry.offset;
        void** slot = entry.pointerSlot;
        if (entry.parent >= 0)
        {
            // The slot pointer is an offset inside the parent's memory.
            uintptr_t offset = reinterpret_cast<uintptr_t>(entry.pointerSlot);
            slot = reinterpret_cast<void**>(block + m_Entries[entry.parent].offset + offset);
        }
        // Null here means an array without a parent whose address nobody asked for.
        if (slot)
            *slot = value;
    }
    return block;
}
