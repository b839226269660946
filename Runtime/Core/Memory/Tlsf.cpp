/*
 * Carves one caller-supplied pool into blocks using segregated free lists. Free blocks hang in
 * lists by size class, and two levels of bitmaps tell which lists hold something, so allocation
 * never walks a list. Apart from the lists, blocks tile the pool in address order, and freeing
 * merges a block with free neighbours at once, so no two free blocks stay adjacent between calls.
 * The bookkeeping lives at the start of the pool itself. Nothing here locks, so calls on one pool
 * must not overlap.
 */
#include "Runtime/Core/Memory/Internal/Tlsf.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"

namespace
{
// 8-byte granules, 32 second-level lists, blocks up to 1 GiB.
const int kAlignSizeLog2 = 3;
const size_t kAlignSize = size_t(1) << kAlignSizeLog2;
const int kSecondLevelLog2 = 5;
const int kSecondLevelCount = 1 << kSecondLevelLog2;
const int kFirstLevelMax = 30;
const int kFirstLevelShift = kSecondLevelLog2 + kAlignSizeLog2;
const int kFirstLevelCount = kFirstLevelMax - kFirstLevelShift + 1;
const size_t kSmallBlockSize = size_t(1) << kFirstLevelShift;

// Sizes are multiples of 8, which leaves the low bits of the size word for flags: one for the
// block itself, one for its predecessor in memory.
const size_t kFreeBit = 1;
const size_t kPrevFreeBit = 2;

// The struct starts in the last word of the previous block, and its two list links lie in this
// block's own payload. A used block therefore costs only its size word, and the links mean
// something only while the block is free.
struct TlsfBlock
{
    // Valid only while the previous block is free; lies in its last word.
    TlsfBlock* prevPhysical;
    size_t size;
    TlsfBlock* nextFree;
    TlsfBlock* prevFree;
};

const size_t kBlockHeaderOverhead = sizeof(size_t);
const size_t kBlockStartOffset = offsetof(TlsfBlock, size) + sizeof(size_t);
// 24 bytes: a free block must hold both links plus the last word, which the next block uses as
// prevPhysical.
const size_t kBlockSizeMin = sizeof(TlsfBlock) - sizeof(TlsfBlock*);
const size_t kBlockSizeMax = size_t(1) << kFirstLevelMax;

// A second-level bit is set exactly while its list is non-empty, a first-level bit exactly while
// that level's word is non-zero. The search relies on the bits alone, so lists and bits must
// change together.
struct TlsfControl
{
    // Ends the lists in place of a null pointer, so linking and unlinking can write through
    // neighbours without tests.
    TlsfBlock nullBlock;
    uint32_t firstLevelBitmap;
    uint32_t secondLevelBitmap[kFirstLevelCount];
    TlsfBlock* blocks[kFirstLevelCount][kSecondLevelCount];
};

const size_t kPoolOverhead = 2 * kBlockHeaderOverhead;

int FindLastSet(size_t value)
{
    return value ? 63 - __builtin_clzl(value) : -1;
}

int FindFirstSet(uint32_t value)
{
    return value ? __builtin_ctz(value) : -1;
}

size_t BlockSize(const TlsfBlock* block)
{
    return block->size & ~(kFreeBit | kPrevFreeBit);
}

void BlockSetSize(TlsfBlock* block, size_t size)
{
    block->size = size | (block->size & (kFreeBit | kPrevFreeBit));
}

bool BlockIsLast(const TlsfBlock* block)
{
    return BlockSize(block) == 0;
}
bool BlockIsFree(const TlsfBlock* block)
{
    return (block->size & kFreeBit) != 0;
}
void BlockSetFree(TlsfBlock* block)
{
    block->size |= kFreeBit;
}
void BlockSetUsed(TlsfBlock* block)
{
    block->size &= ~kFreeBit;
}
bool BlockIsPrevFree(const TlsfBlock* block)
{
    return (block->size & kPrevFreeBit) != 0;
}
void BlockSetPrevFree(TlsfBlock* block)
{
    block->size |= kPrevFreeBit;
}
void BlockSetPrevUsed(TlsfBlock* block)
{
    block->size &= ~kPrevFreeBit;
}

TlsfBlock* BlockFromPtr(const void* ptr)
{
    return reinterpret_cast<TlsfBlock*>(const_cast<char*>(static_cast<const char*>(ptr)) - kBlockStartOffset);
}

void* BlockToPtr(const TlsfBlock* block)
{
    return const_cast<char*>(reinterpret_cast<const char*>(block)) + kBlockStartOffset;
}

TlsfBlock* OffsetToBlock(const void* ptr, ptrdiff_t offset)
{
    return reinterpret_cast<TlsfBlock*>(const_cast<char*>(static_cast<const char*>(ptr)) + offset);
}

// The next header begins in this block's last word, hence the step back by 8. Not valid for the
// zero-sized end block.
TlsfBlock* BlockNext(const TlsfBlock* block)
{
    return OffsetToBlock(BlockToPtr(block), static_cast<ptrdiff_t>(BlockSize(block) - kBlockHeaderOverhead));
}

TlsfBlock* BlockLinkNext(TlsfBlock* block)
{
    TlsfBlock* next = BlockNext(block);
    next->prevPhysical = block;
    return next;
}

void BlockMarkAsFree(TlsfBlock* block)
{
    TlsfBlock* next = BlockLinkNext(block);
    BlockSetPrevFree(next);
    BlockSetFree(block);
}

// Leaves next->prevPhysical stale on purpose: once the flag is cleared, that word is payload
// again.
void BlockMarkAsUsed(TlsfBlock* block)
{
    TlsfBlock* next = BlockNext(block);
    BlockSetPrevUsed(next);
    BlockSetUsed(block);
}

size_t AlignUp(size_t x, size_t align)
{
    return (x + (align - 1)) & ~(align - 1);
}

size_t AlignDown(size_t x, size_t align)
{
    return x - (x & (align - 1));
}

void* AlignPtr(const void* ptr, size_t align)
{
    uintptr_t aligned = (reinterpret_cast<uintptr_t>(ptr) + (align - 1)) & ~(uintptr_t(align) - 1);
    return reinterpret_cast<void*>(aligned);
}

// Zero means the request cannot be served. With align 8, 100 becomes 104 and 5 becomes the 24-byte
// minimum.
size_t AdjustRequestSize(size_t size, size_t align)
{
    if (size == 0 || size > kBlockSizeMax)
        return 0;
    size_t aligned = AlignUp(size, align);
    if (aligned >= kBlockSizeMax)
        return 0;
    return aligned < kBlockSizeMin ? kBlockSizeMin : aligned;
}

// Below 256 the lists are 8 bytes apart, so 104 lands in level 0, list 13. From there each power
// of two is cut into 32 ranges: 1000 has its top bit at 9, 1000 >> 4 is 62, the XOR strips the
// leading bit to leave list 30, and 9 - 7 gives level 2. That list holds 992 to 1007.
void MappingInsert(size_t size, int* fli, int* sli)
{
    int fl, sl;
    if (size < kSmallBlockSize)
    {
        fl = 0;
        sl = static_cast<int>(size) / static_cast<int>(kSmallBlockSize / kSecondLevelCount);
    }
    else
    {
        fl = FindLastSet(size);
        sl = static_cast<int>(size >> (fl - kSecondLevelLog2)) ^ (1 << kSecondLevelLog2);
        fl -= (kFirstLevelShift - 1);
    }
    *fli = fl;
    *sli = sl;
}

// Rounds up first, so that whichever block heads the found list is big enough. 1000 becomes 1015
// and maps to level 2, list 31, which starts at 1008; list 30 might offer only 992 bytes.
void MappingSearch(size_t size, int* fli, int* sli)
{
    if (size >= kSmallBlockSize)
    {
        size_t round = (size_t(1) << (FindLastSet(size) - kSecondLevelLog2)) - 1;
        size += round;
    }
    MappingInsert(size, fli, sli);
}

// Takes the lowest non-empty list from sl upwards in this level, else the first one in the next
// non-empty level. The indices are written back because the caller needs them to unlink the block.
TlsfBlock* SearchSuitableBlock(TlsfControl* control, int* fli, int* sli)
{
    int fl = *fli;
    int sl = *sli;
    uint32_t slMap = control->secondLevelBitmap[fl] & (~0u << sl);
    if (!slMap)
    {
        if (fl + 1 >= kFirstLevelCount)
            return nullptr;
        uint32_t flMap = control->firstLevelBitmap & (~0u << (fl + 1));
        if (!flMap)
            return nullptr;
        fl = FindFirstSet(flMap);
        *fli = fl;
        slMap = control->secondLevelBitmap[fl];
    }
    sl = FindFirstSet(slMap);
    *sli = sl;
    return control->blocks[fl][sl];
}

void RemoveFreeBlock(TlsfControl* control, TlsfBlock* block, int fl, int sl)
{
    TlsfBlock* prev = block->prevFree;
    TlsfBlock* next = block->nextFree;
    next->prevFree = prev;
    prev->nextFree = next;
    if (control->blocks[fl][sl] == block)
    {
        control->blocks[fl][sl] = next;
        if (next == &control->nullBlock)
        {
            // The list just ran empty; with its bit left set, a later search would return
            // nullBlock.
            control->secondLevelBitmap[fl] &= ~(1u << sl);
            if (!control->secondLevelBitmap[fl])
                control->firstLevelBitmap &= ~(1u << fl);
        }
    }
}

void InsertFreeBlock(TlsfControl* control, TlsfBlock* block, int fl, int sl)
{
    TlsfBlock* current = control->blocks[fl][sl];
    block->nextFree = current;
    block->prevFree = &control->nullBlock;
    current->prevFree = block;
    control->blocks[fl][sl] = block;
    control->firstLevelBitmap |= (1u << fl);
    control->secondLevelBitmap[fl] |= (1u << sl);
}

// Derives the list from the current size, so it must run before the size changes.
void BlockRemove(TlsfControl* control, TlsfBlock* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    RemoveFreeBlock(control, block, fl, sl);
}

void BlockInsert(TlsfControl* control, TlsfBlock* block)
{
    int fl, sl;
    MappingInsert(BlockSize(block), &fl, &sl);
    InsertFreeBlock(control, block, fl, sl);
}

// The rest needs a size word plus the 24-byte minimum, 32 bytes in all; a smaller surplus stays
// with the block.
bool BlockCanSplit(const TlsfBlock* block, size_t size)
{
    return BlockSize(block) >= sizeof(TlsfBlock) + size;
}

// Splitting 304 bytes at 104 leaves a free block of 192, as 8 go to its size word. The new block
// is in no list yet and its prev-free flag is clear; callers set the flag to suit and do the
// listing.
TlsfBlock* BlockSplit(TlsfBlock* block, size_t size)
{
    TlsfBlock* remaining = OffsetToBlock(BlockToPtr(block), static_cast<ptrdiff_t>(size - kBlockHeaderOverhead));
    size_t remainSize = BlockSize(block) - (size + kBlockHeaderOverhead);
    remaining->size = remainSize;
    BlockSetSize(block, size);
    BlockMarkAsFree(remaining);
    return remaining;
}

TlsfBlock* BlockAbsorb(TlsfBlock* prev, TlsfBlock* block)
{
    prev->size += BlockSize(block) + kBlockHeaderOverhead;
    BlockLinkNext(prev);
    return prev;
}

// prevPhysical may be read only behind the flag test; otherwise that word is the neighbour's
// payload.
TlsfBlock* BlockMergePrev(TlsfControl* control, TlsfBlock* block)
{
    if (BlockIsPrevFree(block))
    {
        TlsfBlock* prev = block->prevPhysical;
        BlockRemove(control, prev);
        block = BlockAbsorb(prev, block);
    }
    return block;
}

// The end block is marked used, so merging stops there.
TlsfBlock* BlockMergeNext(TlsfControl* control, TlsfBlock* block)
{
    TlsfBlock* next = BlockNext(block);
    if (BlockIsFree(next))
    {
        BlockRemove(control, next);
        block = BlockAbsorb(block, next);
    }
    return block;
}

// Runs while block still counts as free, so the rest is flagged prev-free; BlockMarkAsUsed clears
// that afterwards.
void BlockTrimFree(TlsfControl* control, TlsfBlock* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        TlsfBlock* remaining = BlockSplit(block, size);
        BlockLinkNext(block);
        BlockSetPrevFree(remaining);
        BlockInsert(control, remaining);
    }
}

// A shrinking block may have a free block behind it, so the rest is merged with that one before
// listing.
void BlockTrimUsed(TlsfControl* control, TlsfBlock* block, size_t size)
{
    if (BlockCanSplit(block, size))
    {
        TlsfBlock* remaining = BlockSplit(block, size);
        BlockSetPrevUsed(remaining);
        remaining = BlockMergeNext(control, remaining);
        BlockInsert(control, remaining);
    }
}

// Lists the front part as free and returns the block behind it. The split is 8 bytes short of size
// because the new size word takes those, which puts the new payload exactly size bytes after the
// old one.
TlsfBlock* BlockTrimFreeLeading(TlsfControl* control, TlsfBlock* block, size_t size)
{
    TlsfBlock* remaining = block;
    if (BlockCanSplit(block, size))
    {
        remaining = BlockSplit(block, size - kBlockHeaderOverhead);
        BlockSetPrevFree(remaining);
        BlockLinkNext(block);
        BlockInsert(control, block);
    }
    return remaining;
}

TlsfBlock* BlockLocateFree(TlsfControl* control, size_t size)
{
    if (size == 0)
        return nullptr;
    int fl = 0, sl = 0;
    MappingSearch(size, &fl, &sl);
    // Rounding can carry a size just under 1 GiB to level 23, one past the tables.
    if (fl >= kFirstLevelCount)
        return nullptr;
    TlsfBlock* block = SearchSuitableBlock(control, &fl, &sl);
    if (block == nullptr || block == &control->nullBlock)
        return nullptr;
    RemoveFreeBlock(control, block, fl, sl);
    return block;
}

void* BlockPrepareUsed(TlsfControl* control, TlsfBlock* block, size_t size)
{
    if (block == nullptr)
        return nullptr;
    BlockTrimFree(control, block, size);
    BlockMarkAsUsed(block);
    return BlockToPtr(block);
}

void* PoolStart(TlsfControl* control)
{
    return reinterpret_cast<char*>(control) + AlignUp(sizeof(TlsfControl), kAlignSize);
}

void PrintBlock(void* ptr, size_t size, int used, void*)
{
    ConsolePrintf("\t%p %s size: %zx (%p)\n", ptr, used ? "used" : "free", size, static_cast<void*>(BlockFromPtr(ptr)));
}
} // namespace

size_t TlsfMinimumPoolBytes()
{
    return AlignUp(sizeof(TlsfControl), kAlignSize) + kPoolOverhead + kBlockSizeMin;
}

size_t TlsfMaximumPoolBytes()
{
    return AlignUp(sizeof(TlsfControl), kAlignSize) + kPoolOverhead + kBlockSizeMax;
}

// Memory must be 8-byte aligned, since headers and payloads take their alignment from it. A size
// out of range gives null and leaves memory untouched.
TlsfHandle TlsfCreateWithPool(void* memory, size_t bytes)
{
    if (bytes < TlsfMinimumPoolBytes() || bytes > TlsfMaximumPoolBytes())
    {
        ConsolePrintf("tlsf_create: Pool size must be between %u and %u bytes.\n",
                      static_cast<unsigned>(TlsfMinimumPoolBytes()), static_cast<unsigned>(TlsfMaximumPoolBytes()));
        return nullptr;
    }
    TlsfControl* control = static_cast<TlsfControl*>(memory);
    control->nullBlock.nextFree = &control->nullBlock;
    control->nullBlock.prevFree = &control->nullBlock;
    control->firstLevelBitmap = 0;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        control->secondLevelBitmap[i] = 0;
        for (int j = 0; j < kSecondLevelCount; ++j)
            control->blocks[i][j] = &control->nullBlock;
    }

    size_t poolBytes = AlignDown(bytes - AlignUp(sizeof(TlsfControl), kAlignSize) - kPoolOverhead, kAlignSize);
    // The first block's header overlaps the control's last word: its previous
    // block is marked used, so that word is never read.
    TlsfBlock* block = OffsetToBlock(PoolStart(control), -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
    block->size = poolBytes;
    BlockSetFree(block);
    BlockSetPrevUsed(block);
    BlockInsert(control, block);

    TlsfBlock* sentinel = BlockLinkNext(block);
    sentinel->size = 0;
    BlockSetUsed(sentinel);
    BlockSetPrevFree(sentinel);
    return control;
}

// Alignments above 8 are met by finding a larger block and returning the surplus at both ends. For
// 100 bytes at alignment 64, adjust is 104 and the search asks for 104 + 64 + 32, rounded up to
// 256.
void* TlsfMemalign(TlsfHandle tlsf, size_t alignment, size_t size)
{
    TlsfControl* control = static_cast<TlsfControl*>(tlsf);
    if (alignment < kAlignSize)
        alignment = kAlignSize;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    const size_t gapMinimum = sizeof(TlsfBlock);
    size_t alignedSize = adjust;
    if (alignment > kAlignSize)
    {
        if (adjust > kBlockSizeMax - alignment - gapMinimum)
            return nullptr;
        alignedSize = AdjustRequestSize(adjust + alignment + gapMinimum, alignment);
    }
    TlsfBlock* block = BlockLocateFree(control, alignedSize);
    if (block)
    {
        void* ptr = BlockToPtr(block);
        void* aligned = AlignPtr(ptr, alignment);
        size_t gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        // The front gap must be able to stand as a block of its own, which takes 32 bytes. A
        // payload 16 bytes before a 64-byte boundary moves on to the following boundary, for a gap
        // of 80.
        if (gap && gap < gapMinimum)
        {
            size_t gapRemain = gapMinimum - gap;
            size_t offset = gapRemain > alignment ? gapRemain : alignment;
            aligned = AlignPtr(static_cast<char*>(aligned) + offset, alignment);
            gap = static_cast<size_t>(static_cast<char*>(aligned) - static_cast<char*>(ptr));
        }
        if (gap)
            block = BlockTrimFreeLeading(control, block, gap);
    }
    return BlockPrepareUsed(control, block, adjust);
}

// Marking comes first because it writes the back link and flag into the next block; listing comes
// last because the list depends on the merged size.
void TlsfFree(TlsfHandle tlsf, void* ptr)
{
    if (ptr == nullptr)
        return;
    TlsfControl* control = static_cast<TlsfControl*>(tlsf);
    TlsfBlock* block = BlockFromPtr(ptr);
    BlockMarkAsFree(block);
    block = BlockMergePrev(control, block);
    block = BlockMergeNext(control, block);
    BlockInsert(control, block);
}

// A null ptr allocates; size 0 frees and returns null. If the size is too large or a move finds no
// room, null comes back and the old block keeps its contents.
void* TlsfReallocAligned(TlsfHandle tlsf, void* ptr, size_t alignment, size_t size)
{
    TlsfControl* control = static_cast<TlsfControl*>(tlsf);
    if (ptr == nullptr)
        return TlsfMemalign(tlsf, alignment, size);
    if (size == 0)
    {
        TlsfFree(tlsf, ptr);
        return nullptr;
    }
    if (alignment < kAlignSize)
        alignment = kAlignSize;
    TlsfBlock* block = BlockFromPtr(ptr);
    TlsfBlock* next = BlockNext(block);
    const size_t currentSize = BlockSize(block);
    const size_t combined = currentSize + BlockSize(next) + kBlockHeaderOverhead;
    const size_t adjust = AdjustRequestSize(size, kAlignSize);
    if (adjust == 0)
        return nullptr;
    bool misaligned = (reinterpret_cast<uintptr_t>(ptr) & (alignment - 1)) != 0;
    if (misaligned || (adjust > currentSize && (!BlockIsFree(next) || adjust > combined)))
    {
        void* moved = TlsfMemalign(tlsf, alignment, size);
        if (moved)
        {
            std::memcpy(moved, ptr, currentSize < size ? currentSize : size);
            TlsfFree(tlsf, ptr);
        }
        return moved;
    }
    if (adjust > currentSize)
    {
        // The merge leaves this block used, but the block behind still carries the prev-free flag;
        // BlockMarkAsUsed clears it.
        BlockMergeNext(control, block);
        BlockMarkAsUsed(block);
    }
    BlockTrimUsed(control, block, adjust);
    return ptr;
}

// Usable bytes, which can exceed the request: asking for 5 gives 24.
size_t TlsfBlockSize(const void* ptr)
{
    return ptr ? BlockSize(BlockFromPtr(ptr)) : 0;
}

// Visits used and free blocks in address order. The step to the next block follows the callback,
// so a walker must not free or resize blocks.
void TlsfWalkPool(TlsfHandle tlsf, TlsfWalker walker, void* user)
{
    if (walker == nullptr)
        walker = PrintBlock;
    TlsfControl* control = static_cast<TlsfControl*>(tlsf);
    TlsfBlock* block = OffsetToBlock(PoolStart(control), -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
    while (block && !BlockIsLast(block))
    {
        walker(BlockToPtr(block), BlockSize(block), !BlockIsFree(block), user);
        block = BlockNext(block);
    }
}

// Changes nothing. Bitmaps are compared with lists, list members with their neighbours and size
// class, and then the flags along the pool in address order.
bool TlsfCheck(TlsfHandle tlsf)
{
    TlsfControl* control = static_cast<TlsfControl*>(tlsf);
    bool ok = true;
    for (int i = 0; i < kFirstLevelCount; ++i)
    {
        bool flSet = (control->firstLevelBitmap & (1u << i)) != 0;
        if (flSet != (control->secondLevelBitmap[i] != 0))
            ok = false;
        for (int j = 0; j < kSecondLevelCount; ++j)
        {
            bool slSet = (control->secondLevelBitmap[i] & (1u << j)) != 0;
            TlsfBlock* block = control->blocks[i][j];
            if (slSet != (block != &control->nullBlock))
                ok = false;
            for (; block != &control->nullBlock; block = block->nextFree)
            {
                int fl, sl;
                MappingInsert(BlockSize(block), &fl, &sl);
                // Because freeing merges at once, a listed block must have used neighbours, and
                // the one behind must record it as free.
                if (!BlockIsFree(block) || BlockIsPrevFree(block) || BlockIsFree(BlockNext(block)) ||
                    !BlockIsPrevFree(BlockNext(block)) || BlockSize(block) < kBlockSizeMin || fl != i || sl != j)
                    ok = false;
            }
        }
    }
    TlsfBlock* block = OffsetToBlock(PoolStart(control), -static_cast<ptrdiff_t>(kBlockHeaderOverhead));
    bool prevFree = false;
    while (!BlockIsLast(block))
    {
        if (BlockIsPrevFree(block) != prevFree)
            ok = false;
        prevFree = BlockIsFree(block);
        block = BlockNext(block);
    }
    return ok;
}
