#pragma once

// Front of every named general allocator: small requests go to the shared
// bucket allocator, others to the main-thread heap on the main thread and to
// the other-thread heap elsewhere. A main-thread block freed on another
// thread is queued and freed on the main thread later.

#include "Runtime/Core/Memory/AllocatorBase.h"

class BucketAllocator;
class DynamicHeapAllocator;

class ThreadRoutingAllocator : public AllocatorBase
{
public:
    ThreadRoutingAllocator(const char* name, BucketAllocator* bucketAllocator, DynamicHeapAllocator* mainHeap,
                           DynamicHeapAllocator* otherHeap);
    ~ThreadRoutingAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* ptr, size_t size, size_t alignment) override;
    void Deallocate(void* ptr) override;
    bool TryDeallocate(void* ptr) override;
    bool Contains(const void* ptr) override;
    size_t GetPtrSize(const void* ptr) override;
    bool CheckIntegrity() override;

    size_t GetAllocatedMemorySize() const override;
    size_t GetReservedMemorySize() const override;
    size_t GetAllocatorOverheadSize() const override;

    void FrameMaintenance(bool cleanup) override;
    void ThreadCleanup() override;

    // Blocks waiting for the main thread; for diagnostics.
    size_t GetPendingFreeCount();

private:
    struct PendingFreeList;

    DynamicHeapAllocator* CurrentHeap() const;
    DynamicHeapAllocator* OtherHeap() const;
    void QueueFree(void* ptr);
    void FlushPendingFrees();

    BucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_MainHeap;
    DynamicHeapAllocator* m_OtherHeap;
    PendingFreeList* m_PendingFrees;
};
