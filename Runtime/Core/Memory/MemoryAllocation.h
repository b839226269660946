#pragma once

// Allocation entry points of the process-wide memory manager: what a file
// needs to allocate, free, construct and destroy under a MemoryLabel. Every
// allocation and free in the engine names a label; the manager routes it to
// one of its allocators and reports overflow and out-of-memory. Any thread may
// call these. The manager class itself is in MemoryManager.h.
//
// Options bit 0 (kAllocateOptionTolerateFailure): the caller handles a null
// result itself, so no out-of-memory report is written. The _NULL macros pass
// it.
//
// Where the pieces live (memory): Runtime/Core/Memory/MemoryAllocation.h
// (entry points; include MemoryManager.h only for the manager itself),
// DynamicHeapAllocator.h.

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

#define ORVEX_MALLOC(label, size)                                                                                      \
    AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_MALLOC_ALIGNED(label, size, align)                                                                       \
    AllocateWithLabel((size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_MALLOC_NULL(label, size)                                                                                 \
    AllocateWithLabel((size), kDefaultMemoryAlignment, (label), kAllocateOptionTolerateFailure, __FILE__, __LINE__)
#define ORVEX_MALLOC_ALIGNED_NULL(label, size, align)                                                                  \
    AllocateWithLabel((size), (align), (label), kAllocateOptionTolerateFailure, __FILE__, __LINE__)
#define ORVEX_CALLOC(label, count, size)                                                                               \
    AllocateZeroedWithLabel((count), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_REALLOC(label, ptr, size)                                                                                \
    ReallocateWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionNone, __FILE__, __LINE__)
#define ORVEX_REALLOC_NULL(label, ptr, size)                                                                           \
    ReallocateWithLabel((ptr), (size), kDefaultMemoryAlignment, (label), kAllocateOptionTolerateFailure, __FILE__,     \
                        __LINE__)
#define ORVEX_REALLOC_ALIGNED(label, ptr, size, align)                                                                 \
    ReallocateWithLabel((ptr), (size), (align), (label), kAllocateOptionNone, __FILE__, __LINE__)
// Null instead of the out-of-memory report when the block cannot be had.
#define ORVEX_CALLOC_ALIGNED_NULL(label, count, size, align)                                                           \
    AllocateZeroedWithLabel((count), (size), (align), (label), kAllocateOptionTolerateFailure, __FILE__, __LINE__)
#define ORVEX_REALLOC_ALIGNED_NULL(label, ptr, size, align)                                                            \
    ReallocateWithLabel((ptr), (size), (align), (label), kAllocateOptionTolerateFailure, __FILE__, __LINE__)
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
#define ORVEX_NEW_ALIGNED(type, label, align, ...)                                                                     \
    NewWithLabel<type>((label), (align), __FILE__, __LINE__ __VA_OPT__(, ) __VA_ARGS__)
#define ORVEX_DELETE(object, label) DeleteWithLabel((object), (label))
