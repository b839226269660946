// Global operator new and delete under label 8 (NewDelete). The throwing
// forms never return null (the compiler relies on that): on failure, after
// the out-of-memory report, they end the process. The no-throw forms return
// null. Sanitizer builds keep the run time's own operators.

#if !ORVEX_MEMORY_PASSTHROUGH

#include <cstdlib>
#include <new>

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
void* NewOrAbort(size_t size, size_t alignment, const char* text)
{
    // A request for 0 bytes is raised to 4 here, before the manager's own minimum of 1 byte
    // applies.
    void* ptr = AllocateWithLabel(size == 0 ? 4 : size, alignment, kMemNewDelete, kAllocateOptionNone, text, 0);
    if (ptr == nullptr)
        std::abort();
    return ptr;
}

// Zero sizes pass unchanged, as the manager raises them to 1 byte itself. kAllocateOptionNone
// keeps the out-of-memory report on, so a failure is reported as well as handed back as null.
void* NewOrNull(size_t size, size_t alignment, const char* text)
{
    return AllocateWithLabel(size, alignment, kMemNewDelete, kAllocateOptionNone, text, 0);
}
} // namespace

void* operator new(size_t size)
{
    return NewOrAbort(size, 16, "Overloaded New");
}
void* operator new[](size_t size)
{
    return NewOrAbort(size, 16, "Overloaded New[]");
}
void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, 16, "Overloaded New");
}
void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, 16, "Overloaded New[]");
}
// The compiler picks this form for types aligned beyond its default for new; a type aligned to 64
// arrives with 64 and keeps it.
void* operator new(size_t size, std::align_val_t alignment)
{
    return NewOrAbort(size, static_cast<size_t>(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment)
{
    return NewOrAbort(size, static_cast<size_t>(alignment), "Overloaded New[]");
}
void* operator new(size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, static_cast<size_t>(alignment), "Overloaded New");
}
void* operator new[](size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept
{
    return NewOrNull(size, static_cast<size_t>(alignment), "Overloaded New[]");
}

// The delete forms pass the same label as the new forms, so the manager tries the allocator that
// served the block first. Null returns at once in the manager's Deallocate.
void operator delete(void* ptr) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete[](void* ptr) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
// The size goes unused, since FreeWithLabel works from the address and the label.
void operator delete(void* ptr, size_t) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete[](void* ptr, size_t) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
// The language calls the no-throw form when a constructor throws after a no-throw new.
void operator delete(void* ptr, const std::nothrow_t&) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete[](void* ptr, const std::nothrow_t&) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete(void* ptr, std::align_val_t) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete[](void* ptr, std::align_val_t) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete(void* ptr, size_t, std::align_val_t) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}
void operator delete[](void* ptr, size_t, std::align_val_t) noexcept
{
    FreeWithLabel(ptr, kMemNewDelete);
}

#endif
