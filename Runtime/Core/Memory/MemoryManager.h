#pragma once

// Entry points of the process-wide memory manager. Every allocation and free in
// the engine names a MemoryLabel; the manager routes the label to one of its
// allocators, keeps per-thread temporary allocators and reports overflow and
// out-of-memory with a memory overview. Any thread may call these.
//
// Options bit 0 (kAllocateOptionTolerateFailure): the caller handles a null
// result itself, so no out-of-memory report is written.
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
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryLabel.h"

enum : uint32_t
{
    kAllocateOptionNone = 0,
    kAllocateOptionTolerateFailure = 1,
};

enum : size_t
{
    kDefaultMemoryAlignment = 16,
};

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line);
void* AllocateAlignedWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line);
void* AllocateZeroedWithLabel(size_t count, size_t elementSize, size_t alignment, MemoryLabel label, uint32_t options,
                              const char* file, int line);
void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line);
void FreeWithLabel(void* ptr, MemoryLabel label);
void* CheckAllocationResult(void* ptr, size_t size, size_t alignment, MemoryLabel label, const char* file, int line);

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
    Mutex* m_CustomSlotMutex;
    uintptr_t m_CustomSlots[kMaxCustomAllocators];
    uintptr_t m_CustomFreeHead;
    LabelEntry m_LabelMap[kMemLabelCount];
};

MemoryManager& GetMemoryManager();

#define ORVEX_MALLOC(label, size)                                                                                      \
    AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_MALLOC_ALIGNED(label, size, align)                                                                       \
    AllocateWithLabel((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_MALLOC_NULL(label, size)                                                                                 \
    AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionTolerateFailure, __FILE__, __LINE__)
#define ORVEX_CALLOC(label, count, size)                                                                               \
    AllocateZeroedWithLabel((count), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_REALLOC(label, ptr, size)                                                                                \
    ReallocateWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_REALLOC_ALIGNED(label, ptr, size, align)                                                                 \
    ReallocateWithLabel((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_FREE(label, ptr) FreeWithLabel((ptr), (label))

// Typed construction and destruction under a label.
template<class T, class... Args>
T* NewWithLabel(MemoryLabel label, size_t alignment, const char* file, int line, Args&&... args)
{
    void* mem = AllocateWithLabel(sizeof(T), alignment < alignof(T) ? alignof(T) : alignment, label,
                                  kAllocateOptionNone, file, line);
    return mem ? new (mem) T(std::forward<Args>(args)...) : nullptr;
}

template<class T>
void DeleteWithLabel(T* object, MemoryLabel label)
{
    if (object == nullptr)
        return;
    object->~T();
    FreeWithLabel(object, label);
}

#define ORVEX_NEW(type, label, ...)                                                                                    \
    NewWithLabel<type>((label), kDefaultMemoryAlignment, __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define ORVEX_DELETE(object, label) DeleteWithLabel((object), (label))
