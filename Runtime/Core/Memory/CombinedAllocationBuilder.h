#pragma once

// Plans several arrays in one block: each AddArray places an array at the
// next offset aligned as asked; Commit makes one allocation and fills every
// pointer slot. A slot with a parent entry is an offset inside that entry's
// memory in the new block; otherwise it is an absolute address.

#include <cstddef>

#include "Runtime/Core/Memory/MemoryLabel.h"

class CombinedAllocationBuilder
{
public:
    enum
    {
        kMaxEntries = 16,
    };

    CombinedAllocationBuilder();

    // Returns the entry index, -1 when the plan is full.
    int AddArray(void** pointerSlot, int parentEntry, size_t elementSize, size_t count, size_t alignment);
    void PadToCacheLine();
    // Null when the allocation fails (the slots are left alone).
    void* Commit(MemoryLabel label);

    size_t GetTotalSize() const { return m_TotalSize; }
    size_t GetAlignment() const { return m_Alignment; }
    size_t GetOffset(int entry) const { return m_Entries[entry].offset; }

private:
    struct Entry
    {
        int parent;
        size_t offset;
        size_t size;
        void** pointerSlot;
    };

    size_t m_TotalSize;
    int m_EntryCount;
    size_t m_Alignment;
    Entry m_Entries[kMaxEntries];
};
