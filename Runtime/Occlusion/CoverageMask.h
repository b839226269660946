#pragma once

// Coverage masks: the part of a query's 64 x 64 coverage grid through which
// a cell can be seen, one bit a pixel over a rectangle of 8 x 4-pixel
// blocks (one 32-bit word a block: bit (xl / 4) 16 + yl 4 + xl mod 4 for the
// pixel's place xl, yl in its block, so the low half holds the block's left
// 4 x 4 pixels and the high half its right ones, each a row of 4 bits a
// nibble). A mask's words lie row by row over its block rectangle.
//
// The words come from the query's CoverageBlockStore: 1,024 blocks of 32
// bytes with a bitmap of the blocks in use, handed out first fit from the
// bottom (masks of cells that outlive the tile being processed) or from a
// downward stack (masks of the tile's own cells, all dropped at once by
// resetting the stack's limit). A full store never fails a query: the mask
// then points at the all-ones buffer of the full view, which nothing writes
// or frees, and stays fully visible within its rectangle.
//
// Threading: one query's own memory, one thread.

#include <bit>
#include <cstdint>
#include <cstring>

struct CoverageBlockStore
{
    static constexpr int32_t kBlockCount = 1024;
    static constexpr int32_t kBlockWords = 8;

    // Clears the bitmap, sets the guard word, top 0 and limit 1,024.
    void Reset(uint32_t* fullViewWords);
    // n consecutive blocks, or null: from the bottom (first fit once the
    // high-water mark sinks over freed blocks) or from the stack. A bottom
    // run of up to 32 blocks that fits under the stack is taken here.
    uint32_t* Allocate(int32_t count, bool fromStack)
    {
        if (fromStack || count > limit - top || count > 32)
            return AllocateRest(count, fromStack);
        const int32_t start = top;
        top += count;
        MarkRun(start, count, true);
        return blocks[start];
    }
    // The first block of the first run of `count` clear bits below the
    // stack, or -1.
    int32_t FindFreeRun(int32_t count) const;
    // Gives bottom blocks back; stack blocks come back with the limit. The
    // last run below the high-water mark, of up to 32 blocks, lowers it here.
    void Free(const uint32_t* words, int32_t count)
    {
        const int32_t first = BlockIndex(words);
        if (first < 0 || first + count != top || count > 32)
            return FreeRest(first, count);
        MarkRun(first, count, false);
        top = first;
    }
    int32_t BlockIndex(const uint32_t* words) const { return int32_t((words - &blocks[0][0]) / kBlockWords); }

    uint32_t used[kBlockCount / 32];
    uint32_t guard;
    int32_t top;
    int32_t limit;
    alignas(16) uint32_t blocks[kBlockCount][kBlockWords];
    uint32_t* fullView;

private:
    uint32_t* AllocateRest(int32_t count, bool fromStack);
    void FreeRest(int32_t first, int32_t count);
    // Sets or clears the bitmap bits of a run of up to 32 blocks, which lies
    // in one word or across two: the pair is read and written as one 64-bit
    // word (the guard word follows the last, and no run reaches into it).
    void MarkRun(int32_t first, int32_t count, bool value)
    {
        static_assert(std::endian::native == std::endian::little, "the pair of bitmap words reads low word first");
        const uint64_t run = ((uint64_t(1) << count) - 1) << (first & 31);
        uint32_t* word = used + first / 32;
        uint64_t pair;
        std::memcpy(&pair, word, sizeof(pair));
        pair = value ? pair | run : pair & ~run;
        std::memcpy(word, &pair, sizeof(pair));
    }
};

struct CoverageMask
{
    // The blocks a mask of this rectangle takes.
    static int32_t BlocksFor(int32_t width, int32_t height) { return (width * height * 4 + 31) / 32; }

    int32_t Width() const { return bx1 - bx0; }
    int32_t Height() const { return by1 - by0; }
    // Storage for a block rectangle (bx0, by0, bx1, by1): false when the
    // store is full, the words then the full view's.
    bool Allocate(CoverageBlockStore& store, const int32_t rect[4], bool fromStack);
    // Widens the mask to cover `rect` too, keeping every set bit at its
    // pixel; false when the mask has no storage of its own afterwards.
    bool Grow(CoverageBlockStore& store, const int32_t rect[4], bool fromStack);
    // Moves the words of `old` into this mask's rectangle, which holds it;
    // works from the last word back, so that a mask grows in place.
    void Relayout(const CoverageMask& old);
    // ORs `source` (inside this rectangle) in; true when a bit was added.
    bool Merge(const CoverageMask& source);
    // Whether a pixel of [x0, x1) x [y0, y1) is set.
    bool TestRect(const int32_t pixels[4]) const;
    // The word of block (bx, by), inside the rectangle.
    uint32_t& Word(int32_t bx, int32_t by) const { return words[(by - by0) * Width() + (bx - bx0)]; }

    uint8_t bx0, by0, bx1, by1;
    uint32_t* words;
};

// The edge masks of a pixel rectangle's block span, by the rectangle's
// bounds modulo the block size.
extern const uint32_t kCoverageLeftEdge[8];
extern const uint32_t kCoverageRightEdge[8];
extern const uint32_t kCoverageTopEdge[4];
extern const uint32_t kCoverageBottomEdge[4];
