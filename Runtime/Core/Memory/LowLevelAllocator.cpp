/*
 * Wraps the C run time's allocation calls and adjusts the byte counter after a call succeeds. The
 * counter holds requested sizes, not rounded ones, so a free or reallocation must pass the size
 * the block was last requested with, or the total drifts. The failure threshold also applies to
 * reallocation.
 */
#include "Runtime/Core/Memory/Internal/LowLevelAllocator.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace
{
std::atomic<size_t> g_LowLevelBytes{0};
std::atomic<size_t> g_FailureThreshold{0};

bool ShouldFail(size_t size)
{
    size_t threshold = g_FailureThreshold.load(std::memory_order_relaxed);
    return threshold != 0 && size >= threshold;
}
} // namespace

void* LowLevelAllocate(size_t size)
{
    if (ShouldFail(size))
        return nullptr;
    // aligned_alloc wants a multiple of the alignment.
    size_t rounded = (size + 15) & ~size_t(15);
    // Sizes within 15 bytes of SIZE_MAX wrap when rounded: SIZE_MAX + 15 becomes 14, which rounds
    // down to 0.
    if (rounded < size)
        return nullptr;
    void* ptr = std::aligned_alloc(16, rounded == 0 ? 16 : rounded);
    if (ptr)
        g_LowLevelBytes.fetch_add(size, std::memory_order_relaxed);
    return ptr;
}

void* LowLevelReallocate(void* ptr, size_t newSize, size_t oldSize)
{
    if (ShouldFail(newSize))
        return nullptr;
    // realloc keeps malloc's 16-byte alignment on x86_64 glibc.
    void* moved = std::realloc(ptr, newSize);
    if (moved)
    {
        // Adding before subtracting keeps the unsigned counter from dipping too low for a
        // concurrent reader. On failure the old block stays valid and counted.
        g_LowLevelBytes.fetch_add(newSize, std::memory_order_relaxed);
        g_LowLevelBytes.fetch_sub(oldSize, std::memory_order_relaxed);
    }
    return moved;
}

void LowLevelFree(void* ptr, size_t size)
{
    if (ptr == nullptr)
        return;
    std::free(ptr);
    g_LowLevelBytes.fetch_sub(size, std::memory_order_relaxed);
}

size_t GetLowLevelAllocatedBytes()
{
    return g_LowLevelBytes.load(std::memory_order_relaxed);
}

void SetLowLevelAllocateFailureThreshold(size_t bytes)
{
    g_FailureThreshold.store(bytes, std::memory_order_relaxed);
}
