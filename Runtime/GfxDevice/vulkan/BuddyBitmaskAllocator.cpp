/*
 * Hands out power-of-two blocks of an offset range, tracking free blocks as set bits in one bitmap
 * per block size. Allocate turns a size into a level and takes a bit there, splitting larger
 * blocks when the level is empty; Free walks the other way, joining a block with its free buddy
 * until one is in use or the top level is reached. The bits are the truth that threads compete for
 * by compare-exchange, while the free counts and hints only steer the search.
 */
#include "Runtime/GfxDevice/vulkan/BuddyBitmaskAllocator.h"

#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
uint32_t RoundUpToPowerOfTwo(uint32_t value)
{
    // The early return also keeps 0 out of __builtin_clz, whose result is undefined for it.
    // Subtracting 1 below leaves exact powers alone: 8 gives 8, and 5 gives 1 << (32 - 29) = 8.
    if (value <= 1)
        return 1;
    return 1u << (32 - __builtin_clz(value - 1));
}

uint8_t Log2(uint32_t powerOfTwo)
{
    return static_cast<uint8_t>(__builtin_ctz(powerOfTwo));
}

// Takes the lowest set bit of the word; false when it has none.
bool TakeFreeBit(std::atomic<uint32_t>& word, uint32_t& bit)
{
    uint32_t value = word.load(std::memory_order_acquire);
    while (value != 0)
    {
        const uint32_t lowest = static_cast<uint32_t>(__builtin_ctz(value));
        // A failed exchange reloads value, so the next pass picks the lowest bit of what other
        // threads left, and the loop ends once the word is empty.
        if (word.compare_exchange_weak(value, value & ~(1u << lowest), std::memory_order_acq_rel,
                                       std::memory_order_acquire))
        {
            bit = lowest;
            return true;
        }
    }
    return false;
}
} // namespace

BuddyBitmaskAllocator::BuddyBitmaskAllocator(MemoryLabel label, uint32_t minimumSize, uint32_t maximumSize,
                                             uint32_t topCount)
    : m_Label(label)
{
    m_MinimumSize = RoundUpToPowerOfTwo(minimumSize);
    m_MaximumSize = RoundUpToPowerOfTwo(maximumSize < m_MinimumSize ? m_MinimumSize : maximumSize);
    m_TopCount = topCount < 1 ? 1 : topCount;
    m_MinimumLog2 = Log2(m_MinimumSize);
    m_MaximumLog2 = Log2(m_MaximumSize);
    m_TopLevel = static_cast<uint8_t>(m_MaximumLog2 - m_MinimumLog2);

    const uint64_t range = static_cast<uint64_t>(m_MaximumSize) * m_TopCount;
    // Rounding up keeps the halving per level exact. With 3 top blocks of 4 minimum blocks each,
    // 12 becomes 16, so levels 0, 1 and 2 have 16, 8 and 4 bits; the surplus bits stay clear
    // because only the first topCount top-level bits are set below.
    const uint32_t levelZeroBlocks = RoundUpToPowerOfTwo(static_cast<uint32_t>(range / m_MinimumSize));
    const uint32_t levelCount = m_TopLevel + 1u;
    m_Levels = static_cast<Level*>(ORVEX_MALLOC_ALIGNED(m_Label, sizeof(Level) * levelCount, alignof(Level)));
    for (uint32_t i = 0; i < levelCount; ++i)
    {
        // The storage is raw, so the level and its atomic words are constructed in place before
        // use.
        Level* level = new (&m_Levels[i]) Level;
        const uint32_t blocks = levelZeroBlocks >> i;
        level->wordCount = (blocks + 31) / 32;
        level->words = static_cast<std::atomic<uint32_t>*>(
            ORVEX_MALLOC_ALIGNED(m_Label, sizeof(std::atomic<uint32_t>) * level->wordCount, 4));
        for (uint32_t w = 0; w < level->wordCount; ++w)
            new (&level->words[w]) std::atomic<uint32_t>(0);
        level->freeCount.store(0, std::memory_order_relaxed);
        level->hint.store(0, std::memory_order_relaxed);
    }
    Level& top = m_Levels[m_TopLevel];
    for (uint32_t block = 0; block < m_TopCount; ++block)
        top.words[block / 32].fetch_or(1u << (block % 32), std::memory_order_relaxed);
    top.freeCount.store(static_cast<int32_t>(m_TopCount), std::memory_order_relaxed);
}

BuddyBitmaskAllocator::~BuddyBitmaskAllocator()
{
    for (uint32_t i = 0; i <= m_TopLevel; ++i)
    {
        ORVEX_FREE(m_Label, m_Levels[i].words);
        m_Levels[i].~Level();
    }
    ORVEX_FREE(m_Label, m_Levels);
}

bool BuddyBitmaskAllocator::TakeFromLevel(uint32_t levelIndex, uint32_t& index)
{
    Level& level = m_Levels[levelIndex];
    // A cheap way out that avoids scanning an exhausted level.
    if (level.freeCount.load(std::memory_order_acquire) <= 0)
        return false;
    uint32_t bit = 0;
    // The hint may be stale, which costs only time: the exchange in TakeFreeBit decides who owns a
    // block, and the scan below covers the whole level.
    uint32_t word = level.hint.load(std::memory_order_relaxed);
    bool taken = word < level.wordCount && TakeFreeBit(level.words[word], bit);
    for (uint32_t w = 0; !taken && w < level.wordCount; ++w)
    {
        if (TakeFreeBit(level.words[w], bit))
        {
            word = w;
            taken = true;
        }
    }
    if (!taken)
        return false;
    level.freeCount.fetch_sub(1, std::memory_order_acq_rel);
    index = word * 32 + bit;
    return true;
}

// Sets the bit without looking for a buddy. That suits its two uses: the second half of a fresh
// split, whose sibling is being handed out, and a top-level block, which has no merge partner.
void BuddyBitmaskAllocator::MarkFree(uint32_t levelIndex, uint32_t index)
{
    Level& level = m_Levels[levelIndex];
    level.words[index / 32].fetch_or(1u << (index % 32), std::memory_order_acq_rel);
    level.freeCount.fetch_add(1, std::memory_order_acq_rel);
    level.hint.store(index / 32, std::memory_order_relaxed);
}

bool BuddyBitmaskAllocator::AllocateAtLevel(uint32_t level, uint32_t& index)
{
    if (level > m_TopLevel)
        return false;
    if (TakeFromLevel(level, index))
        return true;
    // The recursion climbs until some level yields a block, then halves it on the way back. If
    // level 2 yields block 1, level 1 frees block 3 and passes on 2, and level 0 frees block 5 and
    // returns 4.
    uint32_t parent = 0;
    if (!AllocateAtLevel(level + 1, parent))
        return false;
    MarkFree(level, 2 * parent + 1);
    index = 2 * parent;
    return true;
}

uint32_t BuddyBitmaskAllocator::Allocate(uint32_t size)
{
    uint32_t level = 0;
    if (size > m_MinimumSize)
    {
        // The exponent of the size rounded up: with a minimum of 256, size 300 gives 32 - 23 = 9
        // and so level 9 - 8 = 1, a block of 512. Sizes up to the minimum, 0 included, use level
        // 0.
        const uint32_t log2 = 32u - static_cast<uint32_t>(__builtin_clz(size - 1));
        level = log2 - m_MinimumLog2;
    }
    if (size > m_MaximumSize)
        return 0;
    uint32_t index = 0;
    if (!AllocateAtLevel(level, index))
        return 0;
    // Storing level + 1 keeps the handle of offset 0 at level 0 distinct from the 0 that means
    // failure.
    return (index << (level + m_MinimumLog2)) | ((level + 1) << kLevelShift);
}

void BuddyBitmaskAllocator::Free(uint32_t handle)
{
    if ((handle >> kLevelShift) == 0)
        return;
    uint32_t level = (handle >> kLevelShift) - 1;
    uint32_t index = (handle & kOffsetMask) >> (level + m_MinimumLog2);
    while (level < m_TopLevel)
    {
        Level& current = m_Levels[level];
        std::atomic<uint32_t>& word = current.words[index / 32];
        const uint32_t own = 1u << (index % 32);
        // Buddies differ in the lowest index bit, such as 4 and 5, so both always sit in the same
        // word and one exchange can judge the pair.
        const uint32_t buddy = 1u << ((index ^ 1) % 32);
        uint32_t value = word.load(std::memory_order_acquire);
        bool merged = false;
        for (;;)
        {
            // Either the buddy's bit is claimed and this block's own bit is never set, or the own
            // bit is set. The two bits of a pair are therefore not left set together, and of two
            // racing frees the later one does the merge.
            const uint32_t next = (value & buddy) != 0 ? (value & ~buddy) : (value | own);
            if (word.compare_exchange_weak(value, next, std::memory_order_acq_rel, std::memory_order_acquire))
            {
                merged = (value & buddy) != 0;
                break;
            }
        }
        if (!merged)
        {
            current.freeCount.fetch_add(1, std::memory_order_acq_rel);
            return;
        }
        // The buddy has left this level's free blocks; the joined block, at half the index, is now
        // freed one level up.
        current.freeCount.fetch_sub(1, std::memory_order_acq_rel);
        current.hint.store(index / 32, std::memory_order_relaxed);
        index >>= 1;
        ++level;
    }
    MarkFree(level, index);
}

uint32_t BuddyBitmaskAllocator::BlockSize(uint32_t handle) const
{
    if ((handle >> kLevelShift) == 0)
        return 0;
    return 1u << (((handle >> kLevelShift) - 1) + m_MinimumLog2);
}

int32_t BuddyBitmaskAllocator::GetFreeCount(uint32_t level) const
{
    return level <= m_TopLevel ? m_Levels[level].freeCount.load(std::memory_order_acquire) : 0;
}
