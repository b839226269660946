/*
 * Sends RapidJSON's allocate, resize and free requests to the one label kMemTempAlloc, so a block
 * goes back under the label it was taken from.
 */
#include "Runtime/Serialization/Json/JsonAllocator.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"

namespace
{
constexpr size_t kJsonAlignment = 16;
}

void* JsonAllocator::Malloc(size_t size)
{
    if (size == 0)
        return nullptr;
    return ORVEX_MALLOC_ALIGNED(kMemTempAlloc, size, kJsonAlignment);
}

void* JsonAllocator::Realloc(void* originalPtr, size_t, size_t newSize)
{
    if (newSize == 0)
    {
        // A resize to zero frees the block, so the caller must drop its old pointer.
        Free(originalPtr);
        return nullptr;
    }
    return ORVEX_REALLOC_ALIGNED(kMemTempAlloc, originalPtr, newSize, kJsonAlignment);
}

void JsonAllocator::Free(void* ptr)
{
    if (ptr != nullptr)
        ORVEX_FREE(kMemTempAlloc, ptr);
}
