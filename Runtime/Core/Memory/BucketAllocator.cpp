/*
 * Serves small requests by popping a fixed-size element from the bucket that fits, and takes
 * memory back by pushing it onto the same bucket. A bucket that runs dry carves another chunk at
 * the shared cursor, and a used-up region leads to a further reserve block until the limit is
 * reached. Requests that can't be served get null, so callers need a fallback. A growing bucket
 * takes its own mutex first and m_Mutex second.
 */
#include "Runtime/Core/Memory/BucketAllocator.h"

#include <cstring>
#include <new>

#include "Runtime/Core/Memory/Internal/LowLevelAllocator.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
// A free element's first word is its link in the bucket's free stack.
LockFreeNode* AsNode(void* element)
{
    return static_cast<LockFreeNode*>(element);
}
} // namespace

namespace
{
const uint64_t kCursorIndexMask = 0xFF;
const size_t kChunkHeaderSize = 16;

// Block 1 at offset 0x4000 packs to 0x400001. Adding kChunkSize << 8 moves the offset to 0x8000
// and leaves the index alone, so one fetch_add claims a chunk.
uint64_t MakeCursor(int blockIndex, uint64_t offset)
{
    return (offset << 8) | static_cast<uint64_t>(blockIndex);
}
} // namespace

// bucketGranularity must be a power of two, because the shift stands in for a division by it: at
// 16 the shift is 4, and sizes 17 to 32 go to bucket 1.
BucketAllocator::BucketAllocator(const char* name, size_t bucketGranularity, int bucketCount, size_t reserveBlockSize,
                                 int maxReserveBlocks)
    : AllocatorBase(name), m_BucketGranularity(bucketGranularity), m_BucketGranularityShift(0),
      m_ReserveBlockSize(reserveBlockSize), m_ReserveBlockCount(0), m_ChunkCursor(0),
      m_MaxReserveBlocks(maxReserveBlocks < kMaxReserveBlocks ? maxReserveBlocks : kMaxReserveBlocks),
      m_BucketCount(bucketCount < kMaxBucketCount ? bucketCount : kMaxBucketCount)
{
    while ((size_t(1) << m_BucketGranularityShift) < m_BucketGranularity)
        ++m_BucketGranularityShift;
    m_LargestBucketSize = m_BucketGranularity * m_BucketCount;
    std::memset(m_ReserveBlocks, 0, sizeof(m_ReserveBlocks));
    for (int i = 0; i < m_BucketCount; ++i)
    {
        void* mem = ORVEX_MALLOC_ALIGNED(kMemDefault, sizeof(Bucket), alignof(Bucket));
        Bucket* bucket = new (mem) Bucket();
        bucket->liveCount = 0;
        bucket->chunkCount = 0;
        bucket->peakCount = 0;
        bucket->canGrow = 1;
        bucket->elementSize = m_BucketGranularity * (i + 1);
        bucket->elementStride = (bucket->elementSize + 15) & ~size_t(15);
        m_Buckets[i] = bucket;
    }
    if (!AddReserveBlock(-1))
    {
        // Without a region the cursor is still 0, which CarveChunk would take for a usable offset
        // in an empty block entry. Clearing canGrow makes Allocate return null before it gets
        // there.
        for (int i = 0; i < m_BucketCount; ++i)
            m_Buckets[i]->canGrow = 0;
    }
}

BucketAllocator::~BucketAllocator()
{
    for (int i = 0; i < m_BucketCount; ++i)
    {
        m_Buckets[i]->~Bucket();
        FreeWithLabel(m_Buckets[i], kMemDefault);
    }
    int count = m_ReserveBlockCount.load();
    for (int i = 0; i < count; ++i)
        LowLevelFree(m_ReserveBlocks[i].start, m_ReserveBlockSize + kChunkSize);
}

// True tells the caller to read the cursor again, whether this call added the block or another
// thread did.
bool BucketAllocator::AddReserveBlock(int currentIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    int count = m_ReserveBlockCount.load();
    // Another thread added a block since the caller saw the cursor.
    if (count > 0 && static_cast<int>(m_ChunkCursor.load() & kCursorIndexMask) != currentIndex)
        return true;
    if (count >= m_MaxReserveBlocks)
        return false;
    // One chunk extra so that the region holds whole 16 KB-aligned chunks.
    char* start = static_cast<char*>(LowLevelAllocate(m_ReserveBlockSize + kChunkSize));
    if (start == nullptr)
        return false;
    ReserveBlock& block = m_ReserveBlocks[count];
    block.start = start;
    block.end = start + m_ReserveBlockSize + kChunkSize;
    block.firstChunk =
        reinterpret_cast<char*>((reinterpret_cast<uintptr_t>(start) + kChunkSize - 1) & ~uintptr_t(kChunkSize - 1));
    // The entry is filled before the count is published, since Contains reads the count without
    // the mutex. The cursor comes last because it sends CarveChunk to the new entry.
    m_ReserveBlockCount.store(count + 1);
    // A fresh block's cursor starts one chunk in.
    m_ChunkCursor.store(MakeCursor(count, kChunkSize));
    return true;
}

bool BucketAllocator::CarveChunk(Bucket* bucket)
{
    for (;;)
    {
        // Threads that overrun the block advance the cursor too; the value set for a new block
        // replaces it.
        uint64_t cursor = m_ChunkCursor.fetch_add(uint64_t(kChunkSize) << 8);
        int blockIndex = static_cast<int>(cursor & kCursorIndexMask);
        uint64_t offset = cursor >> 8;
        if (offset + kChunkSize < m_ReserveBlockSize)
        {
            char* chunk = m_ReserveBlocks[blockIndex].firstChunk + offset;
            *reinterpret_cast<uint32_t*>(chunk) = static_cast<uint32_t>(bucket->elementSize);
            char* first = chunk + kChunkHeaderSize;
            char* last = first;
            // Links the elements before they are shared. A chunk gives 1023 elements of 16 bytes
            // or 127 of 128 bytes; a tail too short for an element stays unused.
            for (char* element = first + bucket->elementStride; element + bucket->elementSize <= chunk + kChunkSize;
                 element += bucket->elementStride)
            {
                AsNode(last)->SetNext(AsNode(element));
                last = element;
            }
            bucket->freeElements.PushList(AsNode(first), AsNode(last));
            bucket->chunkCount.fetch_add(1);
            return true;
        }
        if (!AddReserveBlock(blockIndex))
        {
            // The bucket stops growing for good, but freed elements are still handed out, because
            // Allocate pops before it looks at canGrow.
            int expected = 1;
            bucket->canGrow.compare_exchange_strong(expected, 0);
            return false;
        }
    }
}

void* BucketAllocator::Allocate(size_t size, size_t alignment)
{
    if (size > m_LargestBucketSize || alignment > 16)
        return nullptr;
    int index = size == 0 ? 0 : static_cast<int>((size - 1) >> m_BucketGranularityShift);
    Bucket* bucket = m_Buckets[index];
    for (;;)
    {
        void* element = bucket->freeElements.Pop();
        if (element)
        {
            int64_t live = bucket->liveCount.fetch_add(1, std::memory_order_relaxed) + 1;
            int64_t peak = bucket->peakCount.load(std::memory_order_relaxed);
            while (live > peak &&
                   !bucket->peakCount.compare_exchange_weak(peak, live, std::memory_order_relaxed))
            {
            }
            return element;
        }
        if (!bucket->canGrow.load())
            return nullptr;
        // The count is read before locking: if it has changed once the lock is held, another
        // thread grew the bucket meanwhile, and popping again is enough.
        int chunks = bucket->chunkCount.load();
        Mutex::AutoLock lock(bucket->mutex);
        if (bucket->chunkCount.load() == chunks && !CarveChunk(bucket))
            return nullptr;
    }
}

// Masks the address down to its chunk and maps the header's element size to a bucket. ptr must lie
// in a carved chunk, or an unrelated word is read.
BucketAllocator::Bucket* BucketAllocator::BucketOf(const void* ptr) const
{
    const uint32_t* header =
        reinterpret_cast<const uint32_t*>(reinterpret_cast<uintptr_t>(ptr) & ~uintptr_t(kChunkSize - 1));
    size_t elementSize = *header;
    return m_Buckets[(elementSize - 1) >> m_BucketGranularityShift];
}

void BucketAllocator::Deallocate(void* ptr)
{
    if (ptr == nullptr)
        return;
    Bucket* bucket = BucketOf(ptr);
    bucket->freeElements.Push(AsNode(ptr));
    bucket->liveCount.fetch_sub(1, std::memory_order_relaxed);
}

bool BucketAllocator::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

bool BucketAllocator::Contains(const void* ptr)
{
    const char* p = static_cast<const char*>(ptr);
    int count = m_ReserveBlockCount.load(std::memory_order_acquire);
    for (int i = 0; i < count; ++i)
    {
        if (p >= m_ReserveBlocks[i].start && p < m_ReserveBlocks[i].end)
            return true;
    }
    return false;
}

size_t BucketAllocator::GetPtrSize(const void* ptr)
{
    if (!Contains(ptr))
        return 0;
    return BucketOf(ptr)->elementSize;
}

// A shrinking block stays where it is. When Allocate refuses the new size, the result is null and
// the old block remains valid.
void* BucketAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    size_t oldSize = BucketOf(ptr)->elementSize;
    if (size <= oldSize && alignment <= 16)
        return ptr;
    void* moved = Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // Here size is above oldSize, since Allocate has already refused alignments over 16, so
    // oldSize bytes fit.
    std::memcpy(moved, ptr, oldSize);
    Deallocate(ptr);
    return moved;
}

size_t BucketAllocator::GetAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += static_cast<size_t>(m_Buckets[i]->liveCount.load()) * m_Buckets[i]->elementSize;
    return total;
}

// Sums peaks that may fall at different times: ten 16-byte blocks freed before ten 32-byte ones
// are taken give 480, though at most 320 bytes were in use.
size_t BucketAllocator::GetPeakAllocatedMemorySize() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += static_cast<size_t>(m_Buckets[i]->peakCount.load()) * m_Buckets[i]->elementSize;
    return total;
}

size_t BucketAllocator::GetReservedMemorySize() const
{
    return static_cast<size_t>(m_ReserveBlockCount.load()) * m_ReserveBlockSize;
}

size_t BucketAllocator::GetNumberOfAllocations() const
{
    size_t total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += static_cast<size_t>(m_Buckets[i]->liveCount.load());
    return total;
}

int BucketAllocator::GetCarvedChunkCount() const
{
    int total = 0;
    for (int i = 0; i < m_BucketCount; ++i)
        total += m_Buckets[i]->chunkCount.load();
    return total;
}
