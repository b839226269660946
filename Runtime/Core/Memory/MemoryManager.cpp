// Pass-through memory manager: every label is served by the C run time.
// This is what the sanitizer builds use, so AddressSanitizer sees every block.

#include "Runtime/Core/Memory/MemoryManager.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>

namespace
{
size_t RoundAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

void* PlainAllocate(size_t size, size_t alignment)
{
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    if (alignment <= 16)
        return std::malloc(size);
    void* ptr = nullptr;
    if (posix_memalign(&ptr, alignment, size) != 0)
        return nullptr;
    return ptr;
}
} // namespace

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel, uint32_t, const char*, int)
{
    return PlainAllocate(size, alignment);
}

void* AllocateAlignedWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return AllocateWithLabel(size, alignment, label, kAllocateOptionNone, file, line);
}

void* AllocateZeroedWithLabel(size_t count, size_t elementSize, size_t alignment, MemoryLabel label, uint32_t options,
                              const char* file, int line)
{
    if (elementSize != 0 && count > SIZE_MAX / elementSize)
        return nullptr;
    void* ptr = AllocateWithLabel(count * elementSize, alignment, label, options, file, line);
    if (ptr)
        std::memset(ptr, 0, count * elementSize);
    return ptr;
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line)
{
    if (ptr == nullptr)
        return AllocateWithLabel(size, alignment, label, options, file, line);
    if (size == 0)
    {
        FreeWithLabel(ptr, label);
        return nullptr;
    }
    if (RoundAlignment(alignment) <= 16)
        return std::realloc(ptr, size);
    void* moved = PlainAllocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    size_t oldSize = malloc_usable_size(ptr);
    std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
    std::free(ptr);
    return moved;
}

void FreeWithLabel(void* ptr, MemoryLabel)
{
    std::free(ptr);
}

void* CheckAllocationResult(void* ptr, size_t, size_t, MemoryLabel, const char*, int)
{
    return ptr;
}

void InitializeMainThreadMemory() {}
