/*
 * Numbers the allocators and keeps their usage counters. The plain Register and Adjust methods use
 * atomic read-modify-write operations and may run concurrently, while the Locked ones load and
 * then store, so their callers must keep other writers out. The peak follows the allocated bytes
 * upwards and is not lowered here.
 */
#include "Runtime/Core/Memory/AllocatorBase.h"

namespace
{
std::atomic<int32_t> g_AllocatorIdentifierCounter{0};
}

// fetch_add returns the old value, so identifiers start at 1.
AllocatorBase::AllocatorBase(const char* name)
    : m_Name(name), m_Identifier(g_AllocatorIdentifierCounter.fetch_add(1) + 1), m_Count(0), m_Allocated(0),
      m_Reserved(0), m_Peak(0), m_Overhead(0)
{
}

// Returns false and leaves the pointer alone when this allocator does not contain it.
bool AllocatorBase::TryDeallocate(void* ptr)
{
    if (!Contains(ptr))
        return false;
    Deallocate(ptr);
    return true;
}

void AllocatorBase::RegisterAllocation(size_t size, size_t overhead)
{
    uint64_t allocated = m_Allocated.fetch_add(size, std::memory_order_relaxed) + size;
    m_Overhead.fetch_add(overhead, std::memory_order_relaxed);
    m_Count.fetch_add(1, std::memory_order_relaxed);
    uint64_t peak = m_Peak.load(std::memory_order_relaxed);
    // A failed exchange reloads peak, so the loop ends once another thread has recorded a value at
    // least as high.
    while (allocated > peak && !m_Peak.compare_exchange_weak(peak, allocated, std::memory_order_relaxed))
    {
    }
}

void AllocatorBase::RegisterDeallocation(size_t size, size_t overhead)
{
    m_Allocated.fetch_sub(size, std::memory_order_relaxed);
    m_Overhead.fetch_sub(overhead, std::memory_order_relaxed);
    m_Count.fetch_sub(1, std::memory_order_relaxed);
}

void AllocatorBase::AdjustAllocated(ptrdiff_t delta)
{
    // A negative delta wraps: -16 becomes 2^64 - 16, and adding that subtracts 16. Count and
    // overhead stay as they are.
    uint64_t allocated = m_Allocated.fetch_add(static_cast<uint64_t>(delta), std::memory_order_relaxed) + delta;
    uint64_t peak = m_Peak.load(std::memory_order_relaxed);
    while (delta > 0 && allocated > peak && !m_Peak.compare_exchange_weak(peak, allocated, std::memory_order_relaxed))
    {
    }
}

void AllocatorBase::RegisterAllocationLocked(size_t size, size_t overhead)
{
    uint64_t allocated = m_Allocated.load(std::memory_order_relaxed) + size;
    m_Allocated.store(allocated, std::memory_order_relaxed);
    if (overhead != 0)
        Add(m_Overhead, overhead);
    Add(m_Count, 1);
    if (allocated > m_Peak.load(std::memory_order_relaxed))
        m_Peak.store(allocated, std::memory_order_relaxed);
}

void AllocatorBase::RegisterDeallocationLocked(size_t size, size_t overhead)
{
    // Adding the unsigned negation subtracts the size, again modulo 2^64.
    Add(m_Allocated, 0 - static_cast<uint64_t>(size));
    if (overhead != 0)
        Add(m_Overhead, 0 - static_cast<uint64_t>(overhead));
    Add(m_Count, 0 - uint64_t(1));
}

void AllocatorBase::AdjustAllocatedLocked(ptrdiff_t delta)
{
    uint64_t allocated = m_Allocated.load(std::memory_order_relaxed) + static_cast<uint64_t>(delta);
    m_Allocated.store(allocated, std::memory_order_relaxed);
    if (delta > 0 && allocated > m_Peak.load(std::memory_order_relaxed))
        m_Peak.store(allocated, std::memory_order_relaxed);
}
