#pragma once

// Lock-free small-block allocator: eight buckets of 16..128-byte elements
// carved from 16 KB chunks of one reserved region. Each chunk's first word
// names its element size, so a block's bucket is found from its address.
//
// The free lists are tagged stacks (LockFreeTaggedHead.h): pointer and counter
// in 16 bytes, exchanged with cmpxchg16b.
//
// Each bucket's stack head, its live and peak counters, and its read-mostly
// fields sit on cache lines of their own, and so does the chunk cursor, so
// threads working on different buckets never write a line another reads.

#include <atomic>

#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Mutex.h"

class BucketAllocator : public AllocatorBase
{
public:
    enum
    {
        kChunkSize = 16 * 1024,
        kMaxReserveBlocks = 4,
        kMaxBucketCount = 16,
    };

    BucketAllocator(const char* name, size_t bucketGranularity, int bucketCount, size_t reserveBlockSize,
                    int maxReserveBlocks);
    ~BucketAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetPeakAllocatedMemorySize() const override;
    size_t GetAllocatorOverheadSize() const override { return 0; }
    size_t GetNumberOfAllocations() const override;

    size_t GetLargestBucketSize() const { return m_LargestBucketSize; }
    int GetCarvedChunkCount() const;

private:
    enum
    {
        kCacheLine = 64,
    };
    struct Bucket
    {
        alignas(kCacheLine) LockFreeStack freeElements;
        alignas(kCacheLine) std::atomic<int64_t> liveCount;
        std::atomic<int64_t> peakCount;
        alignas(kCacheLine) std::atomic<int> chunkCount;
        std::atomic<int> canGrow;
        size_t elementSize;
        size_t elementStride;
        Mutex mutex;
    };
    struct ReserveBlock
    {
        char* start;
        char* end;
        char* firstChunk;
    };

    bool CarveChunk(Bucket* bucket);
    bool AddReserveBlock(int currentIndex);
    Bucket* BucketOf(const void* ptr) const;

    size_t m_BucketGranularity;
    int m_BucketGranularityShift;
    size_t m_LargestBucketSize;
    size_t m_ReserveBlockSize;
    ReserveBlock m_ReserveBlocks[kMaxReserveBlocks];
    std::atomic<int> m_ReserveBlockCount;
    // Low 8 bits: current reserve block; above: offset of the next chunk.
    alignas(kCacheLine) std::atomic<uint64_t> m_ChunkCursor;
    int m_MaxReserveBlocks;
    int m_BucketCount;
    Bucket* m_Buckets[kMaxBucketCount];
    alignas(kCacheLine) Mutex m_Mutex;
};
