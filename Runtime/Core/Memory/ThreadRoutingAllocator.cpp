/*
 * Routes requests by size and calling thread: small ones go to an optional bucket allocator, the
 * rest to one heap for the main thread and another for the other threads. When a non-main thread
 * frees a block that neither the buckets nor its own heap accept, the block waits on a pending
 * list until a main-thread heap allocation or frame maintenance releases it. That list is created
 * on first use, published through an atomic pointer and guarded by its own mutex. An atomic flag
 * lets Allocate skip the mutex while nothing waits.
 */
#include "Runtime/Core/Memory/Internal/ThreadRoutingAllocator.h"

#include <atomic>
#include <cstring>
#include <new>

#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Mutex.h"

// Blocks waiting to be freed into `freeInto`, the main heap. The array itself lives in `storage`,
// the heap of the other threads, so a queuing thread can grow it without touching the main heap.
struct ThreadRoutingAllocator::PendingFreeList
{
    void** blocks;
    size_t count;
    size_t capacity;
    std::atomic<bool> pending;
    DynamicHeapAllocator* freeInto;
    DynamicHeapAllocator* storage;
    Mutex mutex;
};

namespace
{
// Guards only the creation of the list, whose own mutex does not exist before that.
Mutex& PendingListCreationLock()
{
    static Mutex lock;
    return lock;
}
} // namespace

ThreadRoutingAllocator::ThreadRoutingAllocator(const char* name, BucketAllocator* bucketAllocator,
                                               DynamicHeapAllocator* mainHeap, DynamicHeapAllocator* otherHeap)
    : AllocatorBase(name), m_BucketAllocator(bucketAllocator), m_MainHeap(mainHeap), m_OtherHeap(otherHeap),
      m_PendingFrees(nullptr)
{
}

ThreadRoutingAllocator::~ThreadRoutingAllocator() {}

DynamicHeapAllocator* ThreadRoutingAllocator::CurrentHeap() const
{
    return IsMainThread() ? m_MainHeap : m_OtherHeap;
}

// Relative to the caller: the main thread gets m_OtherHeap, any other thread gets m_MainHeap.
DynamicHeapAllocator* ThreadRoutingAllocator::OtherHeap() const
{
    return IsMainThread() ? m_OtherHeap : m_MainHeap;
}

void* ThreadRoutingAllocator::Allocate(size_t size, size_t alignment)
{
    if (m_BucketAllocator && size <= m_BucketAllocator->GetLargestBucketSize() && alignment <= 16)
    {
        // A null result is not final; the request then falls through to a heap.
        if (void* ptr = m_BucketAllocator->Allocate(size, alignment))
            return ptr;
    }
    if (IsMainThread())
    {
        PendingFreeList* list = __atomic_load_n(&m_PendingFrees, __ATOMIC_ACQUIRE);
        // Releases waiting blocks first, so their space can serve this request.
        if (list && list->pending.load(std::memory_order_acquire))
            FlushPendingFrees();
        return m_MainHeap->Allocate(size, alignment);
    }
    return m_OtherHeap->Allocate(size, alignment);
}

void ThreadRoutingAllocator::QueueFree(void* ptr)
{
    PendingFreeList* list = __atomic_load_n(&m_PendingFrees, __ATOMIC_ACQUIRE);
    if (list == nullptr)
    {
        Mutex::AutoLock lock(PendingListCreationLock());
        // Read again under the lock, because another thread may have created the list since the
        // first look.
        list = m_PendingFrees;
        if (list == nullptr)
        {
            void* mem = ORVEX_MALLOC(kMemManager, sizeof(PendingFreeList));
            list = new (mem) PendingFreeList();
            list->blocks = nullptr;
            list->count = 0;
            list->capacity = 0;
            list->pending = false;
            list->freeInto = m_MainHeap;
            list->storage = m_OtherHeap;
            // The release store comes after the fields are set, so a thread that loads the pointer
            // with acquire finds them initialised.
            __atomic_store_n(&m_PendingFrees, list, __ATOMIC_RELEASE);
        }
    }
    Mutex::AutoLock lock(list->mutex);
    if (list->count == list->capacity)
    {
        // The capacity goes from 0 to 128, then doubles to 256, 512 and so on.
        size_t capacity = list->capacity * 2 < 128 ? 128 : list->capacity * 2;
        void* grown = list->storage->Reallocate(list->blocks, capacity * sizeof(void*), 16);
        if (grown == nullptr)
            return;
        list->blocks = static_cast<void**>(grown);
        list->capacity = capacity;
    }
    list->blocks[list->count++] = ptr;
    list->pending.store(true, std::memory_order_release);
}

void ThreadRoutingAllocator::FlushPendingFrees()
{
    PendingFreeList* list = m_PendingFrees;
    if (list == nullptr)
        return;
    Mutex::AutoLock lock(list->mutex);
    // Relaxed order is enough here, since the flag is also raised under this mutex.
    list->pending.store(false, std::memory_order_relaxed);
    for (size_t i = 0; i < list->count; ++i)
        list->freeInto->Deallocate(list->blocks[i]);
    list->count = 0;
}

bool ThreadRoutingAllocator::TryDeallocate(void* ptr)
{
    if (ptr == nullptr)
        return true;
    if (m_BucketAllocator && m_BucketAllocator->TryDeallocate(ptr))
        return true;
    if (IsMainThread())
    {
        if (m_MainHeap->TryDeallocate(ptr))
            return true;
        // The main thread may free into the other heap directly; only the opposite direction needs
        // the queue.
        return m_OtherHeap->TryDeallocate(ptr);
    }
    if (m_OtherHeap->TryDeallocate(ptr))
        return true;
    // Anything else belongs to the main-thread heap, which only the main
    // thread may change.
    QueueFree(ptr);
    return true;
}

void ThreadRoutingAllocator::Deallocate(void* ptr)
{
    TryDeallocate(ptr);
}

void* ThreadRoutingAllocator::Reallocate(void* ptr, size_t size, size_t alignment)
{
    if (ptr == nullptr)
        return Allocate(size, alignment);
    // A size of zero acts as a free.
    if (size == 0)
    {
        Deallocate(ptr);
        return nullptr;
    }
    // A bucket block stays in the buckets if the new size and alignment allow it. Otherwise it is
    // copied out through Allocate, and the original stays valid if that fails.
    if (m_BucketAllocator && m_BucketAllocator->Contains(ptr))
    {
        if (size <= m_BucketAllocator->GetLargestBucketSize() && alignment <= 16)
        {
            if (void* moved = m_BucketAllocator->Reallocate(ptr, size, alignment))
                return moved;
        }
        size_t oldSize = m_BucketAllocator->GetPtrSize(ptr);
        void* moved = Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
        m_BucketAllocator->Deallocate(ptr);
        return moved;
    }
    // Only the caller's own heap resizes a block directly. A block of the opposite heap is copied,
    // and the result belongs to the caller's heap from then on.
    DynamicHeapAllocator* heap = CurrentHeap();
    if (heap->Contains(ptr))
        return heap->Reallocate(ptr, size, alignment);
    size_t oldSize = OtherHeap()->GetPtrSize(ptr);
    void* moved = heap->Allocate(size, alignment);
    if (moved == nullptr)
        return nullptr;
    // Copies the smaller of both sizes: shrinking from 100 to 40 bytes copies 40.
    std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
    // Comes after the copy because the old contents are gone once it is freed; off the main thread
    // this may queue the block instead.
    TryDeallocate(ptr);
    return moved;
}

bool ThreadRoutingAllocator::Contains(const void* ptr)
{
    if (m_BucketAllocator && m_BucketAllocator->Contains(ptr))
        return true;
    return CurrentHeap()->Contains(ptr) || OtherHeap()->Contains(ptr);
}

size_t ThreadRoutingAllocator::GetPtrSize(const void* ptr)
{
    if (m_BucketAllocator && m_BucketAllocator->Contains(ptr))
        return m_BucketAllocator->GetPtrSize(ptr);
    if (m_MainHeap->Contains(ptr))
        return m_MainHeap->GetPtrSize(ptr);
    // The last candidate is asked without a Contains check, so the pointer must come from one of
    // these allocators.
    return m_OtherHeap->GetPtrSize(ptr);
}

bool ThreadRoutingAllocator::CheckIntegrity()
{
    bool ok = m_OtherHeap->CheckIntegrity();
    // The main heap is checked only on its own thread. Its check stands before `&& ok`, so it runs
    // even if the other heap has failed.
    if (IsMainThread())
        ok = m_MainHeap->CheckIntegrity() && ok;
    return ok;
}

// Like the two queries below, this sums both heaps and leaves out the bucket allocator.
size_t ThreadRoutingAllocator::GetAllocatedMemorySize() const
{
    return m_MainHeap->GetAllocatedMemorySize() + m_OtherHeap->GetAllocatedMemorySize();
}

size_t ThreadRoutingAllocator::GetReservedMemorySize() const
{
    return m_MainHeap->GetReservedMemorySize() + m_OtherHeap->GetReservedMemorySize();
}

size_t ThreadRoutingAllocator::GetAllocatorOverheadSize() const
{
    return m_MainHeap->GetAllocatorOverheadSize() + m_OtherHeap->GetAllocatorOverheadSize();
}

void ThreadRoutingAllocator::FrameMaintenance(bool cleanup)
{
    PendingFreeList* list = m_PendingFrees;
    if (list == nullptr)
        return;
    FlushPendingFrees();
    if (cleanup)
    {
        {
            Mutex::AutoLock lock(list->mutex);
            list->storage->Deallocate(list->blocks);
            // Cleared so that ThreadCleanup, called next, does not free the same array again.
            list->blocks = nullptr;
            list->capacity = 0;
        }
        ThreadCleanup();
    }
}

// Acts only on the main thread, because the flush changes the main heap. A later QueueFree creates
// a new list.
void ThreadRoutingAllocator::ThreadCleanup()
{
    if (!IsMainThread() || m_PendingFrees == nullptr)
        return;
    FlushPendingFrees();
    PendingFreeList* list = m_PendingFrees;
    m_PendingFrees = nullptr;
    list->storage->Deallocate(list->blocks);
    list->~PendingFreeList();
    FreeWithLabel(list, kMemManager);
}

size_t ThreadRoutingAllocator::GetPendingFreeCount()
{
    PendingFreeList* list = __atomic_load_n(&m_PendingFrees, __ATOMIC_ACQUIRE);
    if (list == nullptr)
        return 0;
    // `count` is a plain field, so even reading it needs the mutex.
    Mutex::AutoLock lock(list->mutex);
    return list->count;
}
