#pragma once

// Lock-free, frame-counted bump allocator for temporary job memory. Blocks
// are reused once all their allocations are gone; allocations must be freed
// within four frames. Requests that find no block go to label 3.
//
// The block header is three 64-bit words (24 bytes).
//
// The per-frame live counts are striped: each thread counts on a cache line of
// its stripe and a frame's count is the sum of its stripes, so threads do not
// bounce one counter line between them. Block records sit on lines of their
// own.

#include <atomic>

#include "Runtime/Core/Memory/AllocatorBase.h"
#include "Runtime/Core/Threads/Mutex.h"

class ThreadsafeLinearAllocator : public AllocatorBase
{
public:
    ThreadsafeLinearAllocator(size_t blockSize, int maxBlocks, const char* name);
    ~ThreadsafeLinearAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    void FrameMaintenance(bool cleanup) override;

    int GetBlockCount() const { return m_NumBlocks.load(); }
    int GetOverflowCount() const { return m_OverflowCount.load(); }

private:
    enum
    {
        kCacheLine = 64,
        kFrameCounterStripes = 8,
    };
    struct alignas(kCacheLine) Block
    {
        char* memory;
        std::atomic<size_t> used;
        std::atomic<int> liveCount;
    };

    bool MakeAnotherBlockCurrent(int current);
    bool InBlocks(const void* ptr) const;
    std::atomic<int>& FrameCounter(int frame);
    int TakeFrameCount(int frame);

    void* m_BlockStorage;
    Block* m_Blocks;
    std::atomic<int> m_CurrentBlock;
    std::atomic<int> m_NumBlocks;
    std::atomic<int> m_OverflowCount;
    size_t m_BlockSize;
    int m_MaxBlocks;
    Mutex m_Mutex;
    std::atomic<int> m_FrameIndex;
    struct alignas(kCacheLine) FrameCounterStripe
    {
        std::atomic<int> frames[4];
    };
    FrameCounterStripe m_FrameCounters[kFrameCounterStripes];
};
