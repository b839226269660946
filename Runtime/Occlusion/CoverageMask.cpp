/*
 * Hands out runs of 32-byte blocks from a fixed store and keeps rectangular bit masks of a 64 x 64
 * pixel grid in them. The store must be Reset before its first allocation, since its bitmap, top
 * and limit are read at once. A mask gets its words through Allocate or the first Grow; a later
 * Grow asks for a new run only when the block count rises, and Relayout then moves the words.
 * Bottom runs are tracked by bitmap bits below top, stack runs by limit alone, and a request that
 * finds no run leaves the mask on the store's full view.
 */
#include "Runtime/Occlusion/CoverageMask.h"

#include <algorithm>
#include <bit>
#include <cstring>

// Indexed by the rectangle's left bound modulo 8. Entry 0 keeps the whole block, as the bound lies
// on its edge; entry 5 drops the left half and column 4, so columns 5 to 7 stay.
const uint32_t kCoverageLeftEdge[8] = {0xFFFFFFFFu, 0xFFFFEEEEu, 0xFFFFCCCCu, 0xFFFF8888u,
                                       0xFFFF0000u, 0xEEEE0000u, 0xCCCC0000u, 0x88880000u};
// Indexed by the exclusive right bound modulo 8: entry 3 keeps columns 0 to 2, and entry 0 keeps
// all eight, since the bound is then the block's end.
const uint32_t kCoverageRightEdge[8] = {0xFFFFFFFFu, 0x00001111u, 0x00003333u, 0x00007777u,
                                        0x0000FFFFu, 0x1111FFFFu, 0x3333FFFFu, 0x7777FFFFu};
const uint32_t kCoverageTopEdge[4] = {0xFFFFFFFFu, 0xFFF0FFF0u, 0xFF00FF00u, 0xF000F000u};
const uint32_t kCoverageBottomEdge[4] = {0xFFFFFFFFu, 0x000F000Fu, 0x00FF00FFu, 0x0FFF0FFFu};

namespace
{
// Sets or clears bits [first, first + count) of a bitmap, word by word.
void SetBitsOfWords(uint32_t* bitmap, int32_t first, int32_t count, bool value)
{
    for (int32_t bit = first; bit < first + count;)
    {
        const int32_t word = bit / 32, from = bit % 32;
        // For first 30 and count 40 the steps cover bits 30 to 31, 32 to 63 and 64 to 69.
        const int32_t to = std::min(32, from + (first + count - bit));
        // A full upper end is handled apart because shifting a 32-bit value by 32 is undefined.
        const uint32_t mask = (to == 32 ? 0xFFFFFFFFu : (1u << to) - 1) & ~((1u << from) - 1);
        bitmap[word] = value ? bitmap[word] | mask : bitmap[word] & ~mask;
        bit += to - from;
    }
}

bool TestBlock(const uint32_t* bitmap, int32_t block)
{
    return (bitmap[block / 32] & (1u << (block % 32))) != 0;
}
} // namespace

void CoverageBlockStore::Reset(uint32_t* fullViewWords)
{
    std::memset(used, 0, sizeof(used));
    // MarkRun reads and rewrites this word together with the last bitmap word, so it must directly
    // follow the bitmap.
    guard = 0xFFFFFFFFu;
    top = 0;
    limit = kBlockCount;
    fullView = fullViewWords;
}

uint32_t* CoverageBlockStore::AllocateRest(int32_t count, bool fromStack)
{
    int32_t room = limit - top;
    // The high-water mark sinks over freed blocks.
    while (room < count && top > 0 && !TestBlock(used, top - 1))
    {
        --top;
        ++room;
    }
    int32_t start;
    if (!fromStack && count <= room)
    {
        start = top;
        top += count;
    }
    else if (fromStack && count <= room)
    {
        // Stack blocks get no bitmap bits; only the lowered limit keeps other requests away from
        // them.
        limit -= count;
        return blocks[limit];
    }
    else
    {
        // Both kinds of request end here when the gap between top and limit is too small. A stack
        // request served from a hole becomes a bottom run, with its bits set.
        start = FindFreeRun(count);
        if (start < 0)
            return nullptr;
        // The run may lie in a hole wholly below top, which must then not sink.
        top = std::max(top, start + count);
    }
    if (count > 32)
        SetBitsOfWords(used, start, count, true);
    else
        MarkRun(start, count, true);
    return blocks[start];
}

int32_t CoverageBlockStore::FindFreeRun(int32_t count) const
{
    int32_t runStart = 0, runLength = 0;
    // Only whole words below the limit are searched, so that unmarked stack blocks are never
    // offered: a limit of 1,000 searches 992 blocks.
    for (int32_t w = 0; w < limit / 32; ++w)
    {
        // An all-clear word only adds to the run, so its length is tested here, or after the loop
        // for the last word. With blocks 0 to 3 taken and 40 wanted, word 0 gives 28 from block 4,
        // word 1 brings 60, and 4 is returned.
        if (runLength >= count)
            return runStart;
        const uint32_t word = used[w];
        if (word == 0)
        {
            runLength += 32;
            continue;
        }
        if (word == 0xFFFFFFFFu)
        {
            runStart = (w + 1) * 32;
            runLength = 0;
            continue;
        }
        // Clear bits extend the run, set ones end it.
        int32_t bit = 0;
        while (bit < 32)
        {
            const uint32_t rest = word >> bit;
            // Zeros shifted in from above are not blocks of this word, so an empty rest counts
            // only up to bit 32.
            const int32_t zeros = rest == 0 ? 32 - bit : std::countr_zero(rest);
            runLength += zeros;
            if (runLength >= count)
                return runStart;
            bit += zeros;
            if (bit >= 32)
                break;
            bit += std::countr_one(word >> bit);
            runStart = w * 32 + bit;
            runLength = 0;
        }
    }
    return runLength >= count ? runStart : -1;
}

void CoverageBlockStore::FreeRest(int32_t first, int32_t count)
{
    // Stack blocks lie at or above limit, hence at or above top, and are left alone here.
    if (first >= top || first < 0)
        return;
    if (count > 32)
        SetBitsOfWords(used, first, count, false);
    else
        MarkRun(first, count, false);
    // Only this run is taken off; free blocks right below it are absorbed later by the loop in
    // AllocateRest.
    if (first + count == top)
        top = first;
}

bool CoverageMask::Allocate(CoverageBlockStore& store, const int32_t rect[4], bool fromStack)
{
    bx0 = uint8_t(rect[0]);
    by0 = uint8_t(rect[1]);
    bx1 = uint8_t(rect[2]);
    by1 = uint8_t(rect[3]);
    // The bounds must be set first, as the size comes from them: 3 x 3 words need 36 bytes, so two
    // blocks. The words are not cleared here.
    words = store.Allocate(BlocksFor(Width(), Height()), fromStack);
    if (words != nullptr)
        return true;
    words = store.fullView;
    return false;
}

bool CoverageMask::Grow(CoverageBlockStore& store, const int32_t rect[4], bool fromStack)
{
    if (words == nullptr)
    {
        if (!Allocate(store, rect, fromStack))
            return false;
        // Rounding up to four words stays inside the run, whose length is a multiple of eight
        // words.
        const int32_t groups = (Width() * Height() + 3) / 4;
        std::memset(words, 0, size_t(groups) * 4 * sizeof(uint32_t));
        return true;
    }
    // Relayout needs the former bounds and pointer after the members below are overwritten.
    const CoverageMask old = *this;
    const int32_t united[4] = {std::min<int32_t>(bx0, rect[0]), std::min<int32_t>(by0, rect[1]),
                               std::max<int32_t>(bx1, rect[2]), std::max<int32_t>(by1, rect[3])};
    if (united[0] == bx0 && united[1] == by0 && united[2] == bx1 && united[3] == by1)
        return true;
    bx0 = uint8_t(united[0]);
    by0 = uint8_t(united[1]);
    bx1 = uint8_t(united[2]);
    by1 = uint8_t(united[3]);
    // The full view stays the full view, whatever its rectangle.
    if (words == store.fullView)
        return false;
    const int32_t oldBlocks = BlocksFor(old.Width(), old.Height());
    const int32_t newBlocks = BlocksFor(Width(), Height());
    // Growth from 2 x 2 to 4 x 2 words still fits one block, so the words are then moved in place.
    if (newBlocks > oldBlocks)
    {
        words = store.Allocate(newBlocks, fromStack);
        if (words == nullptr)
        {
            words = store.fullView;
            // The mask leaves its own storage for good, so its old run goes back at once.
            store.Free(old.words, oldBlocks);
            return false;
        }
    }
    Relayout(old);
    // The old run may be freed only now, because Relayout reads from it.
    if (words != old.words)
        store.Free(old.words, oldBlocks);
    return true;
}

void CoverageMask::Relayout(const CoverageMask& old)
{
    const int32_t width = Width();
    // From the last word back: every word's new place lies at or after its
    // old one, so the words move in place safely.
    for (int32_t by = by1 - 1; by >= by0; --by)
    {
        const bool oldRow = by >= old.by0 && by < old.by1;
        // With the same storage, origin and width each word's index is unchanged, so the row
        // already stands where it belongs.
        if (oldRow && width == old.Width() && words == old.words && by0 == old.by0 && bx0 == old.bx0)
            continue;
        for (int32_t bx = bx1 - 1; bx >= bx0; --bx)
        {
            const bool inside = oldRow && bx >= old.bx0 && bx < old.bx1;
            // Growing 2 x 2 to 3 x 2 in place moves index 3 to 4 before 2 goes to 3. Blocks new to
            // the mask must be zeroed, as their places may hold moved or stale words.
            words[(by - by0) * width + (bx - bx0)] = inside ? old.Word(bx, by) : 0u;
        }
    }
}

bool CoverageMask::Merge(const CoverageMask& source)
{
    bool changed = false;
    for (int32_t by = source.by0; by < source.by1; ++by)
        for (int32_t bx = source.bx0; bx < source.bx1; ++bx)
        {
            uint32_t& word = Word(bx, by);
            const uint32_t merged = word | source.Word(bx, by);
            changed |= merged != word;
            word = merged;
        }
    return changed;
}

bool CoverageMask::TestRect(const int32_t pixels[4]) const
{
    const int32_t x0 = std::max(pixels[0], 0), y0 = std::max(pixels[1], 0);
    const int32_t x1 = std::min(pixels[2], 64), y1 = std::min(pixels[3], 64);
    if (x0 >= x1 || y0 >= y1 || words == nullptr)
        return false;
    // Pixels 5 to 20 (exclusive) span columns 0 to 2: the left edge entry 5 keeps pixels 5 to 7
    // and the right edge entry 4 keeps 16 to 19.
    const int32_t firstColumn = x0 / 8, lastColumn = (x1 + 7) / 8 - 1;
    const int32_t firstRow = y0 / 4, lastRow = (y1 + 3) / 4 - 1;
    // The loops are cut to the mask's rectangle, but the edge tests use the uncut span, so a block
    // at the mask's border is trimmed only where the pixel rectangle really ends. A span of one
    // block gets both edges.
    for (int32_t by = std::max<int32_t>(firstRow, by0); by <= std::min<int32_t>(lastRow, by1 - 1); ++by)
        for (int32_t bx = std::max<int32_t>(firstColumn, bx0); bx <= std::min<int32_t>(lastColumn, bx1 - 1); ++bx)
        {
            uint32_t mask = Word(bx, by);
            if (bx == firstColumn)
                mask &= kCoverageLeftEdge[x0 % 8];
            if (bx == lastColumn)
                mask &= kCoverageRightEdge[x1 % 8];
            if (by == firstRow)
                mask &= kCoverageTopEdge[y0 % 4];
            if (by == lastRow)
                mask &= kCoverageBottomEdge[y1 % 4];
            if (mask != 0)
                return true;
        }
    return false;
}
