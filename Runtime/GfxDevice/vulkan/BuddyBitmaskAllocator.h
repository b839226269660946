#pragma once

// BuddyBitmaskAllocator: a binary buddy allocator of offsets whose free lists
// are bitmaps, one per block size, changed only by 32-bit compare-exchange
// and atomic adds, so the device thread and graphics-job threads allocate
// and free without a lock and without allocating. Level i holds blocks of
// the minimum size x 2^i up to the top level (the maximum block size); the
// range is `topCount` top-level blocks, which never merge.
//
// A handle is (level + 1) << 26 | byte offset of the block, 0 meaning "no
// allocation", so the whole range stays below 2^26 bytes. The memory
// manager (VKMemoryAllocator.h) maps an offset to a chunk and a position in
// it.
//
// Allocation takes a free bit of its level (the hint word first, then every
// word from 0) or splits a block of the level above, marking the buddy free;
// a free merges with a free buddy level by level, one compare-exchange on the
// word holding both deciding which of two racing frees merges. Free-bit
// counts change after the bits, so a search may briefly fail or try in vain.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class BuddyBitmaskAllocator
{
public:
    static constexpr uint32_t kLevelShift = 26;
    static constexpr uint32_t kOffsetMask = (1u << kLevelShift) - 1;

    BuddyBitmaskAllocator(MemoryLabel label, uint32_t minimumSize, uint32_t maximumSize, uint32_t topCount);
    ~BuddyBitmaskAllocator();
    BuddyBitmaskAllocator(const BuddyBitmaskAllocator&) = delete;
    BuddyBitmaskAllocator& operator=(const BuddyBitmaskAllocator&) = delete;

    // 0 when no block is available.
    uint32_t Allocate(uint32_t size);
    // A handle without level bits is ignored.
    void Free(uint32_t handle);
    uint32_t BlockSize(uint32_t handle) const;

    uint32_t GetMinimumSize() const { return m_MinimumSize; }
    uint32_t GetMaximumSize() const { return m_MaximumSize; }
    uint32_t GetTopLevel() const { return m_TopLevel; }
    // The free blocks of a level (inspection).
    int32_t GetFreeCount(uint32_t level) const;

private:
    struct Level
    {
        std::atomic<uint32_t>* words;
        std::atomic<int32_t> freeCount;
        uint32_t wordCount;
        std::atomic<uint32_t> hint;
    };

    bool TakeFromLevel(uint32_t level, uint32_t& index);
    bool AllocateAtLevel(uint32_t level, uint32_t& index);
    void MarkFree(uint32_t level, uint32_t index);

    MemoryLabel m_Label;
    Level* m_Levels;
    uint32_t m_MinimumSize;
    uint32_t m_MaximumSize;
    uint32_t m_TopCount;
    uint8_t m_MinimumLog2;
    uint8_t m_MaximumLog2;
    uint8_t m_TopLevel;
};
