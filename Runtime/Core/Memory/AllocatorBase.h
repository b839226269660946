#pragma once

// Common base of every allocator with a name, an identifier and statistics.
// Statistics are 64-bit and updated with relaxed atomics so that totals may be
// read from any thread while the owner allocates.

#include <atomic>
#include <cstddef>
#include <cstdint>

class AllocatorBase
{
public:
    explicit AllocatorBase(const char* name);
    virtual ~AllocatorBase() {}
    AllocatorBase(const AllocatorBase&) = delete;
    AllocatorBase& operator=(const AllocatorBase&) = delete;

    virtual void* Allocate(size_t size, size_t alignment) = 0;
    virtual void* Reallocate(void* ptr, size_t size, size_t alignment) = 0;
    virtual void Deallocate(void* ptr) = 0;
    // Frees the block when this allocator owns it; answers whether it did.
    virtual bool TryDeallocate(void* ptr);
    virtual bool Contains(const void* ptr) = 0;
    virtual size_t GetPtrSize(const void* ptr) = 0;
    virtual bool IsAssigned() const { return true; }
    virtual bool CheckIntegrity() { return true; }

    virtual size_t GetAllocatedMemorySize() const { return m_Allocated.load(std::memory_order_relaxed); }
    virtual size_t GetReservedMemorySize() const { return m_Reserved.load(std::memory_order_relaxed); }
    virtual size_t GetPeakAllocatedMemorySize() const { return m_Peak.load(std::memory_order_relaxed); }
    virtual size_t GetAllocatorOverheadSize() const { return m_Overhead.load(std::memory_order_relaxed); }
    virtual size_t GetNumberOfAllocations() const { return m_Count.load(std::memory_order_relaxed); }

    virtual void ThreadInitialize(AllocatorBase* /*threadAllocator*/) {}
    virtual void ThreadCleanup() {}
    virtual void FrameMaintenance(bool /*cleanup*/) {}

    const char* GetName() const { return m_Name; }
    int32_t GetAllocatorIdentifier() const { return m_Identifier; }

protected:
    // Statistics rule: a block of usable size `size` with `overhead` bytes of
    // bookkeeping.
    void RegisterAllocation(size_t size, size_t overhead);
    void RegisterDeallocation(size_t size, size_t overhead);
    void AddReserved(size_t bytes) { m_Reserved.fetch_add(bytes, std::memory_order_relaxed); }
    void SubtractReserved(size_t bytes) { m_Reserved.fetch_sub(bytes, std::memory_order_relaxed); }
    void AdjustAllocated(ptrdiff_t delta);
    // The same for an allocator whose statistics have one writer at a time
    // (every writer holds one lock, or the allocator belongs to one thread):
    // plain loads and stores instead of read-modify-writes, so the owner pays
    // no locked instruction for them, while readers on other threads still
    // read whole values.
    void RegisterAllocationLocked(size_t size, size_t overhead);
    void RegisterDeallocationLocked(size_t size, size_t overhead);
    void AddReservedLocked(ptrdiff_t bytes) { Add(m_Reserved, static_cast<uint64_t>(bytes)); }
    void AdjustAllocatedLocked(ptrdiff_t delta);

    static void Add(std::atomic<uint64_t>& counter, uint64_t delta)
    {
        counter.store(counter.load(std::memory_order_relaxed) + delta, std::memory_order_relaxed);
    }

    const char* m_Name;
    int32_t m_Identifier;
    std::atomic<uint64_t> m_Count;
    std::atomic<uint64_t> m_Allocated;
    std::atomic<uint64_t> m_Reserved;
    std::atomic<uint64_t> m_Peak;
    std::atomic<uint64_t> m_Overhead;
};
