#pragma once

// The process-wide memory manager: its allocators, the label map, per-thread
// temporary allocators, statistics and the memory overview, with the
// main-thread set-up and final tear-down. Files that only allocate and free
// include MemoryAllocation.h instead.
//
// Allocator statistics are 64-bit relaxed atomics. The overflow test is
// computed in 64 bits against the 32-bit limit, so with alignment 16 every
// size from 4,294,901,744 up is refused on 64-bit too.
// Throwing operator new forms never return null: on failure they report and
// abort; the no-throw forms return null. With ORVEX_MEMORY_PASSTHROUGH (the
// sanitizer flavours) every label is served by malloc/free and the run time's
// own new/delete stay in place. The memory code takes the main thread, sleeps
// and tagged stacks from the thread layer (Runtime/Core/Threads).

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/MemoryLabel.h"

// Sets up the main thread's temporary memory; called once by the player
// start-up right after the main thread's identifier is recorded. When no main
// thread was recorded yet the caller becomes the main thread.
void InitializeMainThreadMemory();
// Final tear-down on the main thread: afterwards every label is served by the
// fallback heap.
void CleanupMemoryManager();

class AllocatorBase;
class BucketAllocator;
class DynamicHeapAllocator;
class Mutex;
class TLSAllocator;

// The process-wide owner of all allocators; built on first use. The label map
// and allocator list change only during main-thread set-up and tear-down.
class MemoryManager
{
public:
    enum
    {
        kMaxAllocators = 16,
        kMaxCustomAllocators = 512,
    };

    MemoryManager();
    ~MemoryManager();

    void* Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line);
    void* Reallocate(void* ptr, size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                     int line);
    void Deallocate(void* ptr, MemoryLabel label);
    void DeallocateAnywhere(void* ptr);

    AllocatorBase* GetAllocator(MemoryLabel label);
    MemoryLabel GetCompanionLabel(MemoryLabel label);
    AllocatorBase* FindAllocatorForPointer(const void* ptr);

    void ThreadInitialize(size_t tempAllocatorSize);
    void ThreadCleanup();
    void FrameMaintenance(bool cleanup);
    void ThreadTempAllocatorFrameMaintenance();
    bool SetTempAllocatorRequestedSize(size_t size);
    size_t GetTempAllocatorSize();

    size_t GetTotalAllocatedMemory();
    size_t GetTotalReservedMemory();
    size_t GetTotalUnusedReservedMemory();

    bool IsInitialized() const { return m_MainThreadInitialized; }
    bool IsActive() const { return m_Active; }
    int GetAllocatorCount() const { return m_AllocatorCount; }
    AllocatorBase* GetRegisteredAllocator(int index) const { return m_Allocators[index]; }
    AllocatorBase* GetFallbackAllocator() const;
    BucketAllocator* GetBucketAllocator() const { return m_BucketAllocator; }

    // "Memory overview" text of every registered allocator; returns the
    // length written.
    size_t WriteMemoryOverview(char* buffer, size_t capacity);
    void ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file);

private:
    struct LabelEntry
    {
        AllocatorBase* allocator;
        MemoryLabel companion;
    };

    void InitializeMainThreadAllocators();
    void InitializeDefaultAllocators();
    int RegisterAllocator(AllocatorBase* allocator, AllocatorBase* mainHeap, AllocatorBase* otherHeap);
    bool CheckOverflow(size_t size, size_t alignment, uint32_t options);
    size_t SumOverAllocators(size_t (AllocatorBase::*statistic)() const);

    int m_AllocatorCount;
    AllocatorBase* m_Allocators[kMaxAllocators];
    AllocatorBase* m_MainHeaps[kMaxAllocators];
    AllocatorBase* m_OtherHeaps[kMaxAllocators];
    bool m_MainThreadInitialized;
    bool m_Active;
    TLSAllocator* m_ThreadTempAllocator;
    BucketAllocator* m_BucketAllocator;
    DynamicHeapAllocator* m_FallbackAllocator;
    // Allocators that still held blocks at the final tear-down: no longer
    // registered, but kept with their memory so that late frees (exit
    // handlers of libraries that allocated through the global operator new)
    // find their owner instead of touching released pages.
    AllocatorBase* m_Retired[kMaxAllocators + 1];
    int m_RetiredCount;
    Mutex* m_CustomSlotMutex;
    uintptr_t m_CustomSlots[kMaxCustomAllocators];
    uintptr_t m_CustomFreeHead;
    LabelEntry m_LabelMap[kMemLabelCount];
};

MemoryManager& GetMemoryManager();

// An allocation from the given manager itself rather than through the entry
// points (the manager's own set-up and reports), tagged with the caller's file
// and line.
#define ORVEX_MANAGER_ALLOCATE(manager, label, size, align, options)                                                   \
    (manager).Allocate((size), (align), (label), (options), __FILE__, __LINE__)
