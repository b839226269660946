#pragma once

// A standard container allocator that serves every block under one memory
// label (the sparsehash tables of the object model and the file system).

#include <cstddef>
#include <new>
#include <utility>

#include "Runtime/Core/Memory/MemoryAllocation.h"

// Container allocator that serves every block under one memory label.
template<class T, MemoryLabel Label>
class LabelledAllocator
{
public:
    typedef T value_type;
    typedef T* pointer;
    typedef const T* const_pointer;
    typedef T& reference;
    typedef const T& const_reference;
    typedef size_t size_type;
    typedef ptrdiff_t difference_type;
    template<class U>
    struct rebind
    {
        typedef LabelledAllocator<U, Label> other;
    };

    LabelledAllocator() = default;
    template<class U>
    LabelledAllocator(const LabelledAllocator<U, Label>&)
    {
    }

    T* allocate(size_t count)
    {
        size_t alignment = alignof(T) > kDefaultMemoryAlignment ? alignof(T) : kDefaultMemoryAlignment;
        return static_cast<T*>(ORVEX_MALLOC_ALIGNED(Label, count * sizeof(T), alignment));
    }
    void deallocate(T* block, size_t) { FreeWithLabel(block, Label); }
    size_type max_size() const { return static_cast<size_type>(-1) / sizeof(T); }
    template<class U, class... Args>
    void construct(U* at, Args&&... args)
    {
        new (at) U(std::forward<Args>(args)...);
    }
    template<class U>
    void destroy(U* at)
    {
        at->~U();
    }
    bool operator==(const LabelledAllocator&) const { return true; }
    bool operator!=(const LabelledAllocator&) const { return false; }
};
