/*
 * Forwards memory requests to the stack allocator held in a thread-local pointer, so this layer
 * takes no lock for them. ThreadInitialize binds an allocator to the calling thread and
 * ThreadCleanup unbinds and destroys it; without one, requests yield null, false or zero. A table
 * of the bound allocators, guarded by one lock, exists so that the size queries can add up over
 * threads.
 */
#include "Runtime/Core/Memory/TLSAllocator.h"

#include <atomic>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/ThreadStackAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
// One pointer per thread for the whole process, not per TLSAllocator, so two instances would share
// it.
thread_local ThreadStackAllocator* t_StackAllocator = nullptr;
std::atomic<int> g_TLSAllocatorInstances{0};

Mutex& TableLock()
{
    static Mutex lock;
    return lock;
}
} // namespace

TLSAllocator::TLSAllocator(const char* name) : AllocatorBase(name)
{
    if (g_TLSAllocatorInstances.fetch_add(1) > 0)
        ORVEX_ERROR("Only one instance of the TLS allocator is allowed because of TLS implementation");
    for (int i = 0; i < kMaxThreadAllocators; ++i)
        m_Allocators[i] = nullptr;
}

TLSAllocator::~TLSAllocator()
{
    g_TLSAllocatorInstances.fetch_sub(1);
}

ThreadStackAllocator* TLSAllocator::GetCurrentAllocator() const
{
    return t_StackAllocator;
}

void* TLSAllocator::Allocate(size_t size, size_t alignment)
{
    return t_StackAllocator ? t_StackAllocator->Allocate(size, alignment) : nullptr;
}

void* TLSAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    return t_StackAllocator ? t_StackAllocator->Reallocate(ptr, size, alignment) : nullptr;
}

void TLSAllocator::Deallocate(void* ptr)
{
    if (t_StackAllocator)
        t_StackAllocator->Deallocate(ptr);
}

bool TLSAllocator::TryDeallocate(void* ptr)
{
    return t_StackAllocator ? t_StackAllocator->TryDeallocate(ptr) : false;
}

bool TLSAllocator::Contains(const void* ptr)
{
    return t_StackAllocator ? t_StackAllocator->Contains(ptr) : false;
}

size_t TLSAllocator::GetPtrSize(const void* ptr)
{
    return t_StackAllocator ? t_StackAllocator->GetPtrSize(ptr) : 0;
}

bool TLSAllocator::IsAssigned() const
{
    return t_StackAllocator != nullptr;
}

// The lock keeps an allocator alive while it is read, because ThreadCleanup must clear the slot
// under the same lock before it destroys the object. The getter is virtual, so the call through
// the base pointer reaches the thread allocator's own version.
size_t TLSAllocator::SumOverThreads(size_t (AllocatorBase::*statistic)() const) const
{
    Mutex::AutoLock lock(TableLock());
    size_t total = 0;
    for (ThreadStackAllocator* allocator : m_Allocators)
        total += allocator ? (allocator->*statistic)() : 0;
    return total;
}

size_t TLSAllocator::GetAllocatedMemorySize() const
{
    return SumOverThreads(&AllocatorBase::GetAllocatedMemorySize);
}

size_t TLSAllocator::GetReservedMemorySize() const
{
    return SumOverThreads(&AllocatorBase::GetReservedMemorySize);
}

size_t TLSAllocator::GetAllocatorOverheadSize() const
{
    return SumOverThreads(&AllocatorBase::GetAllocatorOverheadSize);
}

// Must run on the thread that will use the allocator, and takes ownership of it. The object must
// really be a ThreadStackAllocator, as the cast is unchecked.
void TLSAllocator::ThreadInitialize(AllocatorBase* threadAllocator)
{
    ThreadStackAllocator* allocator = static_cast<ThreadStackAllocator*>(threadAllocator);
    t_StackAllocator = allocator;
    Mutex::AutoLock lock(TableLock());
    for (ThreadStackAllocator*& slot : m_Allocators)
    {
        if (slot == nullptr)
        {
            // Takes the first empty slot, so slots cleared by finished threads are used again.
            slot = allocator;
            break;
        }
    }
}

void TLSAllocator::ThreadCleanup()
{
    ThreadStackAllocator* allocator = t_StackAllocator;
    if (allocator == nullptr)
        return;
    t_StackAllocator = nullptr;
    {
        Mutex::AutoLock lock(TableLock());
        for (ThreadStackAllocator*& slot : m_Allocators)
        {
            if (slot == allocator)
                slot = nullptr;
        }
    }
    // Runs only after the pointer and the slot are cleared, so no size query can still reach the
    // object. Its memory has to come from kMemManager, the label it is freed under.
    allocator->~ThreadStackAllocator();
    FreeWithLabel(allocator, kMemManager);
}

void TLSAllocator::FrameMaintenance(bool cleanup)
{
    if (t_StackAllocator)
        t_StackAllocator->FrameMaintenance(cleanup);
}
