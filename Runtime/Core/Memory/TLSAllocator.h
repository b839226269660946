/*
 * Declares an allocator whose block operations depend on the calling thread, while its size
 * statistics cover the threads in its table. A thread calls ThreadInitialize before its first
 * request and ThreadCleanup after its last.
 */
#pragma once

// The single front of all per-thread stack allocators: every operation goes
// to the calling thread's ThreadStackAllocator.

#include "Runtime/Core/Memory/AllocatorBase.h"

class ThreadStackAllocator;

class TLSAllocator : public AllocatorBase
{
public:
    enum
    {
        kMaxThreadAllocators = 128,
    };

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    bool IsAssigned() const override;
    // Reports success without examining a block.
    bool CheckIntegrity() override { return true; }

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetAllocatorOverheadSize() const override;

    void ThreadInitialize(AllocatorBase* threadAllocator) override;
    void ThreadCleanup() override;
    void FrameMaintenance(bool cleanup) override;

    // The calling thread's stack allocator, or null.
    ThreadStackAllocator* GetCurrentAllocator() const;

private:
    // Adds up one size getter, passed as a member pointer, over the filled table slots.
    size_t SumOverThreads(size_t (AllocatorBase::*statistic)() const) const;

    // Null marks an empty slot; entries are filled by ThreadInitialize and cleared by
    // ThreadCleanup.
    ThreadStackAllocator* m_Allocators[kMaxThreadAllocators];
};
