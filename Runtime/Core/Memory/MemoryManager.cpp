// The process-wide memory manager. With ORVEX_MEMORY_PASSTHROUGH (sanitizer
// builds) the entry points go straight to the C run time so the sanitizers
// see every block; the allocator objects still exist for their own tests.

#include "Runtime/Core/Memory/MemoryManager.h"

#include <atomic>
#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/BucketAllocator.h"
#include "Runtime/Core/Memory/DynamicHeapAllocator.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Memory/Internal/ThreadRoutingAllocator.h"
#include "Runtime/Core/Memory/TLSAllocator.h"
#include "Runtime/Core/Memory/ThreadStackAllocator.h"
#include "Runtime/Core/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Core/Threads/Mutex.h"

namespace
{
const size_t kMegabyte = 1024 * 1024;
const size_t kMainThreadTempSize = kMegabyte;

// Rounds a size up to a multiple of 64: 1 gives 64, 64 stays 64, 65 gives 128. With the area
// itself aligned to 64, each object placed in it starts on a 64-byte boundary.
constexpr size_t Slot(size_t size)
{
    return (size + 63) & ~size_t(63);
}

// The manager and its built-in allocators live here for the whole process;
// they are never returned to a heap.
constexpr size_t kStaticAreaSize = Slot(sizeof(MemoryManager)) + Slot(sizeof(Mutex)) +
                                   11 * Slot(sizeof(DynamicHeapAllocator)) + Slot(sizeof(BucketAllocator)) +
                                   5 * Slot(sizeof(ThreadRoutingAllocator)) + Slot(sizeof(ThreadsafeLinearAllocator)) +
                                   Slot(sizeof(TLSAllocator));
// Static storage, so it is usable before any dynamic initialiser has run and without a heap. The
// eleven heaps in the sum are the fallback plus a main and a thread heap for each of the five
// routing allocators; a further StaticNew needs its slot added to the sum.
alignas(64) char g_StaticArea[kStaticAreaSize];
// A plain integer suffices because it advances in the manager's constructor, which runs under
// pthread_once, and later in the main thread's set-up.
size_t g_StaticCursor = 0;
std::atomic<MemoryManager*> g_MemoryManager{nullptr};
pthread_once_t g_MemoryManagerOnce = PTHREAD_ONCE_INIT;

void CreateMemoryManager();

// Hands out the next part of the area by moving the cursor; nothing is given back. Running out
// ends the process, because the allocators being built here have nothing to fall back on.
void* TakeStaticMemory(size_t size)
{
    size = Slot(size);
    if (g_StaticCursor + size > kStaticAreaSize)
    {
        ConsolePrintf("Memory manager static area exhausted\n");
        std::abort();
    }
    void* ptr = g_StaticArea + g_StaticCursor;
    g_StaticCursor += size;
    return ptr;
}

// Arguments are taken by value, so an object to be shared must be passed as a pointer. No
// destructor is registered to run at exit; ThreadCleanup calls those it needs explicitly.
template<class T, class... Args>
T* StaticNew(Args... args)
{
    return new (TakeStaticMemory(sizeof(T))) T(args...);
}

// Rounds up to a multiple of 16: 1 and 16 give 16, 17 gives 32, 64 stays 64. Rounding twice
// changes nothing, so CheckOverflow may be given a value that is already rounded.
size_t RoundAlignment(size_t alignment)
{
    return ((alignment - 1) | 15) + 1;
}

// Requires room for the alignment plus 64 KiB between the size and the limit. With alignment 16
// the reserve is 65552, so 4294901743 bytes is the largest size accepted. Testing size > limit
// first keeps the subtraction from wrapping.
bool IsOverflowingSize(size_t size, size_t alignment)
{
    // Computed in 64 bits against the 32-bit limit, so multi-gigabyte sizes
    // are refused on every platform.
    const uint64_t limit = 0xFFFFFFFFull;
    uint64_t reserve = static_cast<uint64_t>(RoundAlignment(alignment)) + 65536;
    return size > limit || limit - size < reserve;
}

// The release store pairs with the acquire loads in GetMemoryManager: a thread that sees the
// pointer also sees the finished object.
void CreateMemoryManager()
{
    g_MemoryManager.store(StaticNew<MemoryManager>(), std::memory_order_release);
}
} // namespace

// The first allocation may come from several threads at once; exactly one of
// them builds the manager and the others wait for it.
MemoryManager& GetMemoryManager()
{
    // Once the manager exists this load is the whole cost, and pthread_once is not reached.
    MemoryManager* manager = g_MemoryManager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        pthread_once(&g_MemoryManagerOnce, CreateMemoryManager);
        manager = g_MemoryManager.load(std::memory_order_acquire);
    }
    return *manager;
}

// Runs inside pthread_once, so nothing here may allocate through GetMemoryManager: the nested call
// would wait for itself. It builds just enough to serve early requests, namely the fallback heap,
// with m_Active false so that Allocate goes there.
MemoryManager::MemoryManager()
    : m_AllocatorCount(0), m_MainThreadInitialized(false), m_Active(false), m_ThreadTempAllocator(nullptr),
      m_BucketAllocator(nullptr), m_Retired(), m_RetiredCount(0)
{
    for (int i = 0; i < kMaxAllocators; ++i)
        m_Allocators[i] = m_MainHeaps[i] = m_OtherHeaps[i] = nullptr;
    m_FallbackAllocator = StaticNew<DynamicHeapAllocator>(kMegabyte, size_t(0), true, "ALLOC_FALLBACK");
    m_CustomSlotMutex = StaticNew<Mutex>();
    // A custom slot holds either an allocator's address or, when free, the index of the next free
    // slot. Slot 0 starts with 1, slot 1 with 2, and the last with kMaxCustomAllocators. Values up
    // to that constant are therefore indices, and larger ones are addresses.
    for (int i = 0; i < kMaxCustomAllocators; ++i)
        m_CustomSlots[i] = static_cast<uintptr_t>(i + 1);
    m_CustomFreeHead = 0;
    for (int i = 0; i < kMemLabelCount; ++i)
        m_LabelMap[i] = {m_FallbackAllocator, i};
}

// Empty because ThreadCleanup does the tear-down, while the manager's own memory stays in the
// static area.
MemoryManager::~MemoryManager() {}

AllocatorBase* MemoryManager::GetFallbackAllocator() const
{
    return m_FallbackAllocator;
}

// The three arrays share one index, which lets ThreadCleanup find the heaps behind a routing
// allocator. Allocators without such heaps pass null. Set-up registers seven entries, so
// kMaxAllocators must not be below that.
int MemoryManager::RegisterAllocator(AllocatorBase* allocator, AllocatorBase* mainHeap, AllocatorBase* otherHeap)
{
    int index = m_AllocatorCount++;
    m_Allocators[index] = allocator;
    m_MainHeaps[index] = mainHeap;
    m_OtherHeaps[index] = otherHeap;
    return index;
}

// Builds the bucket allocator, the five routing allocators with their heaps and the job-temp
// allocator, then fills the label map. The bucket allocator comes first because each routing
// allocator is given its address. It is not registered, so ThreadCleanup and SumOverAllocators
// handle it separately.
void MemoryManager::InitializeDefaultAllocators()
{
    m_BucketAllocator = StaticNew<BucketAllocator>("ALLOC_BUCKET", size_t(16), 8, 4 * kMegabyte, 1);

    // One row per routing allocator. The row number is the index into routing and threadHeaps that
    // the label assignments below use, so reordering rows moves labels to other heaps.
    struct RoutedHeap
    {
        const char* routingName;
        const char* mainName;
        const char* threadName;
        size_t mainPool;
        size_t threadPool;
        size_t threshold;
    };
    const RoutedHeap heaps[] = {
        {"ALLOC_DEFAULT", "ALLOC_DEFAULT_MAIN", "ALLOC_DEFAULT_THREAD", 4 * kMegabyte, kMegabyte, 1024},
        {"ALLOC_GFX", "ALLOC_GFX_MAIN", "ALLOC_GFX_THREAD", 4 * kMegabyte, kMegabyte, 0},
        {"ALLOC_CACHEOBJECTS", "ALLOC_CACHEOBJECTS_MAIN", "ALLOC_CACHEOBJECTS_THREAD", 8 * kMegabyte, 2 * kMegabyte, 0},
        {"ALLOC_TYPETREE", "ALLOC_TYPETREE_MAIN", "ALLOC_TYPETREE_THREAD", 4 * kMegabyte, kMegabyte, 0},
        {"ALLOC_PROFILER", "ALLOC_PROFILER_MAIN", "ALLOC_PROFILER_THREAD", 4 * kMegabyte, 4 * kMegabyte, 0},
    };
    AllocatorBase* routing[5];
    DynamicHeapAllocator* threadHeaps[5];
    for (int i = 0; i < 5; ++i)
    {
        const RoutedHeap& h = heaps[i];
        DynamicHeapAllocator* mainHeap = StaticNew<DynamicHeapAllocator>(h.mainPool, h.threshold, false, h.mainName);
        threadHeaps[i] = StaticNew<DynamicHeapAllocator>(h.threadPool, h.threshold, true, h.threadName);
        routing[i] = StaticNew<ThreadRoutingAllocator>(h.routingName, m_BucketAllocator, mainHeap, threadHeaps[i]);
        RegisterAllocator(routing[i], mainHeap, threadHeaps[i]);
        // Registered directly after the first routing allocator so that it gets index 1, which the
        // kMemTempJobAlloc mapping below reads as m_Allocators[1].
        if (i == 0)
        {
            AllocatorBase* linear = StaticNew<ThreadsafeLinearAllocator>(kMegabyte, 64, "ALLOC_TEMP_JOB");
            RegisterAllocator(linear, nullptr, nullptr);
        }
    }

    // Every label starts on the default routing allocator; the assignments after this loop replace
    // single entries, so they must follow it.
    for (int i = 0; i < kMemLabelCount; ++i)
        m_LabelMap[i] = {routing[0], i};
    // Bypasses the routing allocator: this label uses the default thread heap on every thread, the
    // main thread included.
    m_LabelMap[kMemThread] = {threadHeaps[0], kMemThread};
    m_LabelMap[kMemTempJobAlloc] = {m_Allocators[1], kMemTempJobAlloc};
    // Label 18 is left out and stays on the default allocator. The companion of these labels is
    // kMemGfxThread, which is mapped below straight to the graphics thread heap.
    const MemoryLabel gfxLabels[] = {13, 14, 15, 16, 17, 19};
    for (MemoryLabel label : gfxLabels)
        m_LabelMap[label] = {routing[1], kMemGfxThread};
    const MemoryLabel cacheLabels[] = {kMemTextureCache, kMemSerialization, kMemFile};
    for (MemoryLabel label : cacheLabels)
        m_LabelMap[label] = {routing[2], label};
    m_LabelMap[kMemTypeTree] = {routing[3], kMemTypeTree};
    const MemoryLabel profilerLabels[] = {kMemProfiler, kMemMemoryProfiler, kMemMemoryProfilerString};
    for (MemoryLabel label : profilerLabels)
        m_LabelMap[label] = {routing[4], label};
    m_LabelMap[kMemGfxThread] = {threadHeaps[1], kMemGfxThread};
    // Runs after the exceptions are in place, so the labels still on the default routing allocator
    // are the ones that get kMemThread as companion.
    for (int i = 0; i < kMemLabelCount; ++i)
    {
        if (m_LabelMap[i].allocator == routing[0])
            m_LabelMap[i].companion = kMemThread;
    }
}

// m_Active is set last: from then on Allocate uses the label map and calls m_ThreadTempAllocator
// without a null test, so both must be ready.
void MemoryManager::InitializeMainThreadAllocators()
{
    InitializeDefaultAllocators();
    m_ThreadTempAllocator = StaticNew<TLSAllocator>("ALLOC_TEMP_THREAD");
    m_LabelMap[kMemTempAlloc] = {m_ThreadTempAllocator, kMemThread};
    RegisterAllocator(m_ThreadTempAllocator, nullptr, nullptr);
    m_MainThreadInitialized = true;
    m_Active = true;
}

// Gives the calling thread its temporary stack. The first call on the main thread also builds the
// allocators, so that call has to come before other threads can get a stack.
void MemoryManager::ThreadInitialize(size_t tempAllocatorSize)
{
    bool mainThread = IsMainThread();
    if (mainThread && !m_MainThreadInitialized)
        InitializeMainThreadAllocators();
    // Null before the main thread's set-up and after its tear-down; the thread then goes without a
    // stack.
    if (m_ThreadTempAllocator == nullptr)
        return;
    void* mem = ORVEX_MANAGER_ALLOCATE(*this, kMemManager, sizeof(ThreadStackAllocator), 16, kAllocateOptionNone);
    if (mem == nullptr)
        return;
    ThreadStackAllocator* stack = new (mem)
        ThreadStackAllocator(tempAllocatorSize, mainThread ? kMemTempJobAlloc : kMemTempOverflow, "ALLOC_TEMP_THREAD");
    m_ThreadTempAllocator->ThreadInitialize(stack);
}

// On a worker thread this releases per-thread state and leaves the manager running. On the main
// thread it also takes the manager down, after which requests go to the fallback heap.
// m_MainThreadInitialized stays true, so a later ThreadInitialize does not build the allocators
// again.
void MemoryManager::ThreadCleanup()
{
    // Must run while all allocators are still alive; the thread temp allocator is in this list
    // too.
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->ThreadCleanup();
    if (!IsMainThread())
    {
        if (m_BucketAllocator)
            m_BucketAllocator->ThreadCleanup();
        return;
    }
    // Switched off before anything is destroyed, so that allocations go to the fallback heap and
    // frees look up the owner by address instead of using the label map.
    m_ThreadTempAllocator = nullptr;
    m_Active = false;
    // An allocator that still holds blocks keeps its memory: the global
    // operator new serves outside libraries too, whose static objects are
    // freed by exit handlers after this tear-down. Its record stays off the
    // registered list, looked up only to free such blocks.
    for (int i = m_AllocatorCount - 1; i >= 0; --i)
    {
        // For a routing allocator that still holds blocks, its two heaps stay alive as well, since
        // it frees into them. Only their array entries are cleared.
        if (m_Allocators[i]->GetAllocatedMemorySize() > 0)
            m_Retired[m_RetiredCount++] = m_Allocators[i];
        else
        {
            // The destructor is called directly because the object lies in the static area and
            // must not be deleted. The routing allocator goes before the heaps it points to.
            m_Allocators[i]->~AllocatorBase();
            if (m_MainHeaps[i])
                m_MainHeaps[i]->~AllocatorBase();
            if (m_OtherHeaps[i])
                m_OtherHeaps[i]->~AllocatorBase();
        }
        m_Allocators[i] = m_MainHeaps[i] = m_OtherHeaps[i] = nullptr;
    }
    m_AllocatorCount = 0;
    if (m_BucketAllocator)
    {
        // Kept allocators route small blocks through the bucket allocator.
        BucketAllocator* bucket = m_BucketAllocator;
        m_BucketAllocator = nullptr;
        if (m_RetiredCount > 0 || bucket->GetAllocatedMemorySize() > 0)
            m_Retired[m_RetiredCount++] = bucket;
        else
            bucket->~BucketAllocator();
    }
    // Without this reset the map would keep pointing at destroyed allocators.
    for (int i = 0; i < kMemLabelCount; ++i)
        m_LabelMap[i] = {m_FallbackAllocator, i};
}

void MemoryManager::FrameMaintenance(bool cleanup)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
        m_Allocators[i]->FrameMaintenance(cleanup);
}

// Works on the calling thread's stack alone; a thread without one is skipped.
void MemoryManager::ThreadTempAllocatorFrameMaintenance()
{
    if (m_ThreadTempAllocator)
    {
        if (ThreadStackAllocator* stack = m_ThreadTempAllocator->GetCurrentAllocator())
            stack->FrameMaintenance(false);
    }
}

// Sizes below 1 MiB are refused. True means the size was acceptable, even if the calling thread
// has no stack to apply it to.
bool MemoryManager::SetTempAllocatorRequestedSize(size_t size)
{
    if (m_ThreadTempAllocator == nullptr || size < kMegabyte)
        return false;
    if (ThreadStackAllocator* stack = m_ThreadTempAllocator->GetCurrentAllocator())
        stack->SetRequestedSize(size);
    return true;
}

size_t MemoryManager::GetTempAllocatorSize()
{
    if (m_ThreadTempAllocator == nullptr)
        return 0;
    ThreadStackAllocator* stack = m_ThreadTempAllocator->GetCurrentAllocator();
    return stack ? stack->GetBlockSize() : 0;
}

// Built-in labels read the map without a lock, as it changes in set-up and tear-down. Custom
// labels index the slots: kMemFirstCustomLabel + 2 reads slot 2. That needs the mutex, and a slot
// holding a free-list index gives null, so callers must expect null.
AllocatorBase* MemoryManager::GetAllocator(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelMap[label].allocator;
    if (label >= kMemFirstCustomLabel && label < kMemFirstCustomLabel + static_cast<int>(kMaxCustomAllocators))
    {
        Mutex::AutoLock lock(*m_CustomSlotMutex);
        uintptr_t slot = m_CustomSlots[label - kMemFirstCustomLabel];
        return slot > kMaxCustomAllocators ? reinterpret_cast<AllocatorBase*>(slot) : nullptr;
    }
    return nullptr;
}

// Custom labels and labels out of range are their own companion.
MemoryLabel MemoryManager::GetCompanionLabel(MemoryLabel label)
{
    if (label >= 0 && label < kMemLabelCount)
        return m_LabelMap[label].companion;
    return label;
}

// Finds the owner by asking each allocator in turn: registered, fallback, retired, then custom.
// Null means that none of them knows the address. The cost grows with the number of allocators, so
// it serves as the slow path when the label does not lead to the owner.
AllocatorBase* MemoryManager::FindAllocatorForPointer(const void* ptr)
{
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        if (m_Allocators[i]->IsAssigned() && m_Allocators[i]->Contains(ptr))
            return m_Allocators[i];
    }
    if (m_FallbackAllocator->Contains(ptr))
        return m_FallbackAllocator;
    for (int i = 0; i < m_RetiredCount; ++i)
    {
        if (m_Retired[i]->Contains(ptr))
            return m_Retired[i];
    }
    // Taken this late so that blocks found earlier do not pay for the lock.
    Mutex::AutoLock lock(*m_CustomSlotMutex);
    for (uintptr_t slot : m_CustomSlots)
    {
        AllocatorBase* allocator = slot > kMaxCustomAllocators ? reinterpret_cast<AllocatorBase*>(slot) : nullptr;
        if (allocator && allocator->Contains(ptr))
            return allocator;
    }
    return nullptr;
}

// A block that no allocator owns is treated as coming from the C run time and goes to free while
// the manager is active; otherwise it is left alone.
void MemoryManager::DeallocateAnywhere(void* ptr)
{
    if (AllocatorBase* owner = FindAllocatorForPointer(ptr))
        owner->Deallocate(ptr);
    else if (m_Active)
        std::free(ptr);
}

// True means the request must be refused. A caller that tolerates failure causes a warning, others
// a fatal error report.
bool MemoryManager::CheckOverflow(size_t size, size_t alignment, uint32_t options)
{
    if (!IsOverflowingSize(size, alignment))
        return false;
    if (options & kAllocateOptionTolerateFailure)
        ORVEX_WARNING("Overflow in memory allocator.");
    else
        ORVEX_REPORT(kLogModeError | kLogModeFatal, 0, "Overflow in memory allocator.");
    return true;
}

// The loop runs at most twice: a temp request that the thread's stack cannot serve is relabelled
// kMemTempOverflow and tried again through the label map. Failures on the fallback path return
// null without an out-of-memory report.
void* MemoryManager::Allocate(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file,
                              int line)
{
    // Gives a zero-size request a real block, so that null keeps its meaning of failure.
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    for (;;)
    {
        if (CheckOverflow(size, alignment, options))
            return nullptr;
        if (!m_Active)
            return m_FallbackAllocator->Allocate(size, alignment);
        if (label == kMemTempAlloc)
        {
            if (void* ptr = m_ThreadTempAllocator->Allocate(size, alignment))
                return ptr;
            label = kMemTempOverflow;
            continue;
        }
        AllocatorBase* allocator = GetAllocator(label);
        // A custom label whose slot holds no allocator ends up as null too, and is reported like
        // exhausted memory.
        void* ptr = allocator ? allocator->Allocate(size, alignment) : nullptr;
        if (ptr == nullptr && !(options & kAllocateOptionTolerateFailure))
            ReportOutOfMemory(size, alignment, label, line, file);
        return ptr;
    }
}

// Follows realloc's conventions: a null pointer allocates, and size 0 frees and returns null.
// Where this method moves a block itself, it frees the old one after the copy, so a failed
// allocation leaves the old block intact.
void* MemoryManager::Reallocate(void* ptr, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                                const char* file, int line)
{
    if (ptr == nullptr)
        return Allocate(size, alignment, label, options, file, line);
    if (size == 0)
    {
        Deallocate(ptr, label);
        return nullptr;
    }
    if (CheckOverflow(size, alignment, options))
        return nullptr;
    alignment = RoundAlignment(alignment);
    if (!m_Active)
    {
        AllocatorBase* owner = FindAllocatorForPointer(ptr);
        if (owner == nullptr || owner == m_FallbackAllocator)
            return m_FallbackAllocator->Reallocate(ptr, size, alignment);
        // A block of a kept allocator moves to the fallback allocator.
        void* moved = m_FallbackAllocator->Allocate(size, alignment);
        if (moved == nullptr)
            return nullptr;
        // Copies the smaller of the two sizes: shrinking from 100 to 40 bytes copies 40, growing
        // from 40 to 100 also copies 40 and leaves the rest unset.
        const size_t oldSize = owner->GetPtrSize(ptr);
        std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
        owner->Deallocate(ptr);
        return moved;
    }
    if (label >= kMemRegularLabels)
    {
        AllocatorBase* allocator = GetAllocator(label);
        // The block may have been allocated under another label, so ownership is checked first. If
        // another allocator holds it, the block moves to this label's allocator below.
        if (allocator && allocator->Contains(ptr))
        {
            void* moved = allocator->Reallocate(ptr, size, alignment);
            if (moved == nullptr && !(options & kAllocateOptionTolerateFailure))
                ReportOutOfMemory(size, alignment, label, line, file);
            return moved;
        }
        void* moved = Allocate(size, alignment, label, options, file, line);
        if (moved == nullptr)
            return nullptr;
        AllocatorBase* owner = FindAllocatorForPointer(ptr);
        // Without an owner the block is taken to be from the C run time, which matches
        // DeallocateAnywhere passing it to free.
        size_t oldSize = owner ? owner->GetPtrSize(ptr) : malloc_usable_size(ptr);
        std::memcpy(moved, ptr, oldSize < size ? oldSize : size);
        DeallocateAnywhere(ptr);
        return moved;
    }
    // Labels below kMemRegularLabels skip the ownership search. The overflow allocator is asked
    // second because Allocate places temp blocks there when the stack cannot serve them.
    AllocatorBase* allocator = label == kMemTempAlloc ? m_ThreadTempAllocator : GetAllocator(label);
    if (void* moved = allocator->Reallocate(ptr, size, alignment))
        return moved;
    if (void* moved = GetAllocator(kMemTempOverflow)->Reallocate(ptr, size, alignment))
        return moved;
    if (!(options & kAllocateOptionTolerateFailure))
        ReportOutOfMemory(size, alignment, label, line, file);
    return nullptr;
}

// For regular labels a wrong label costs time but still frees the block, because
// DeallocateAnywhere searches for the owner. The temp labels have no such search, so their label
// must match the allocation.
void MemoryManager::Deallocate(void* ptr, MemoryLabel label)
{
    if (ptr == nullptr)
        return;
    if (!m_Active)
    {
        // The label map now leads to the fallback heap alone, so the owner is looked up by
        // address; this is how blocks of retired allocators are freed. A block without an owner is
        // left alone.
        if (AllocatorBase* owner = FindAllocatorForPointer(ptr))
            owner->Deallocate(ptr);
        return;
    }
    if (label >= kMemRegularLabels)
    {
        AllocatorBase* allocator = GetAllocator(label);
        if (allocator == nullptr || !allocator->TryDeallocate(ptr))
            DeallocateAnywhere(ptr);
        return;
    }
    if (label == kMemTempAlloc)
    {
        // Mirrors Allocate: a block that the stack does not recognise was served by the overflow
        // label.
        if (!m_ThreadTempAllocator->TryDeallocate(ptr))
            GetAllocator(kMemTempOverflow)->Deallocate(ptr);
        return;
    }
    GetAllocator(label)->Deallocate(ptr);
}

// Calls the given statistic on the bucket allocator, the registered allocators and the custom
// ones. The fallback heap and retired allocators are not included.
size_t MemoryManager::SumOverAllocators(size_t (AllocatorBase::*statistic)() const)
{
    size_t total = m_BucketAllocator ? (m_BucketAllocator->*statistic)() : 0;
    for (int i = 0; i < m_AllocatorCount; ++i)
        total += (m_Allocators[i]->*statistic)();
    Mutex::AutoLock lock(*m_CustomSlotMutex);
    for (uintptr_t slot : m_CustomSlots)
    {
        // Smaller values are free-list indices and must not be used as addresses.
        if (slot > kMaxCustomAllocators)
            total += (reinterpret_cast<AllocatorBase*>(slot)->*statistic)();
    }
    return total;
}

size_t MemoryManager::GetTotalAllocatedMemory()
{
    return SumOverAllocators(&AllocatorBase::GetAllocatedMemorySize);
}

size_t MemoryManager::GetTotalReservedMemory()
{
    return SumOverAllocators(&AllocatorBase::GetReservedMemorySize);
}

size_t MemoryManager::GetTotalUnusedReservedMemory()
{
    return GetTotalReservedMemory() - GetTotalAllocatedMemory();
}

// Writes terminated text and returns its length without the terminator. The 18 is the title's 17
// characters plus the terminator; a smaller buffer is left untouched and gives 0.
size_t MemoryManager::WriteMemoryOverview(char* buffer, size_t capacity)
{
    static const char kTitle[] = "Memory overview\n\n";
    if (capacity < 18)
        return 0;
    std::memcpy(buffer, kTitle, sizeof(kTitle));
    size_t length = sizeof(kTitle) - 1;
    for (int i = 0; i < m_AllocatorCount; ++i)
    {
        AllocatorBase* allocator = m_Allocators[i];
        char line[256];
        int written = std::snprintf(line, sizeof(line), "[ %s ] used: %zuB | peak: %zuB | reserved: %zuB \n",
                                    allocator->GetName(), allocator->GetAllocatedMemorySize(),
                                    allocator->GetPeakAllocatedMemorySize(), allocator->GetReservedMemorySize());
        // A line cut short by snprintf is dropped, and the next allocator is tried.
        if (written < 0 || static_cast<size_t>(written) >= sizeof(line))
            continue;
        // Stops before a line that would not fit whole with its terminator, so the text does not
        // end mid-line.
        if (length + written + 1 > capacity)
            break;
        // The extra byte copies the terminator, which the next line then overwrites.
        std::memcpy(buffer + length, line, static_cast<size_t>(written) + 1);
        length += written;
    }
    return length;
}

// Builds the message in a 32 KiB temp block if one can be had, else in 512 bytes on the stack
// without the overview. The tolerant option on that request matters: a failure there would
// otherwise report itself and recurse.
void MemoryManager::ReportOutOfMemory(size_t size, size_t alignment, MemoryLabel label, int line, const char* file)
{
    const size_t kLargeBuffer = 32768;
    char small[512];
    char* large = static_cast<char*>(
        ORVEX_MANAGER_ALLOCATE(*this, kMemTempAlloc, kLargeBuffer, 16, kAllocateOptionTolerateFailure));
    char* buffer = large ? large : small;
    size_t capacity = large ? kLargeBuffer : sizeof(small);
    int length = std::snprintf(buffer, capacity,
                               "Could not allocate memory: System out of memory!\n"
                               "Trying to allocate: %zuB with %zu alignment. MemoryLabel: %s\n"
                               "Allocation happened at: Line:%d in %s\n",
                               size, alignment, GetMemoryLabelName(label), line, file ? file : "");
    // snprintf returns the full length it wanted, so a value of at least capacity means the text
    // was cut, for instance by a long file path in the small buffer. The fixed text below is used
    // then.
    if (length >= 0 && static_cast<size_t>(length) < capacity)
    {
        if (large)
            WriteMemoryOverview(buffer + length, capacity - length - 1);
        ConsolePrintf("%s", buffer);
        ORVEX_REPORT_TEXT(kLogModeOutOfMemory | kLogModeFatal | kLogModeError, 0, buffer);
    }
    else
    {
        const char* text = "Could not allocate memory: System out of memory!\n";
        ConsolePrintf("%s", text);
        ORVEX_REPORT_TEXT(kLogModeOutOfMemory | kLogModeFatal | kLogModeError, 0, text);
    }
    // Freed last, since the report calls above read from this buffer.
    if (large)
        Deallocate(large, kMemTempAlloc);
}

// ---------------------------------------------------------------------------
// Entry points.

#if ORVEX_MEMORY_PASSTHROUGH

namespace
{
void* PlainAllocate(size_t size, size_t alignment)
{
    if (size == 0)
        size = 1;
    alignment = RoundAlignment(alignment);
    // malloc already gives 16-byte alignment on x86_64, so the costlier call is kept for stricter
    // requests.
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
    // realloc promises no more than malloc's alignment, so stricter blocks are moved by hand
    // below.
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
    // free accepts blocks from posix_memalign as well as malloc, so the alignment need not be
    // known.
    std::free(ptr);
}

void InitializeMainThreadMemory()
{
    // The first allocations can come before start-up records the main
    // thread: the first thread to set up memory is then the main thread.
    ClaimMainThread();
}

void CleanupMemoryManager() {}

#else

void* AllocateWithLabel(size_t size, size_t alignment, MemoryLabel label, uint32_t options, const char* file, int line)
{
    return GetMemoryManager().Allocate(size, alignment, label, options, file, line);
}

void* ReallocateWithLabel(void* ptr, size_t size, size_t alignment, MemoryLabel label, uint32_t options,
                          const char* file, int line)
{
    return GetMemoryManager().Reallocate(ptr, size, alignment, label, options, file, line);
}

void FreeWithLabel(void* ptr, MemoryLabel label)
{
    GetMemoryManager().Deallocate(ptr, label);
}

void InitializeMainThreadMemory()
{
    // The first allocations can come before start-up records the main
    // thread: the first thread to set up memory is then the main thread.
    ClaimMainThread();
    MemoryManager& manager = GetMemoryManager();
    // ClaimMainThread has to come first, as this test asks who the main thread is. Repeated calls
    // and calls from other threads do nothing further.
    if (!manager.IsInitialized() && IsMainThread())
        manager.ThreadInitialize(kMainThreadTempSize);
}

void CleanupMemoryManager()
{
    GetMemoryManager().ThreadCleanup();
}

#endif

// The label comes before the alignment here, the reverse of AllocateWithLabel.
void* AllocateAlignedWithLabel(size_t size, MemoryLabel label, size_t alignment, const char* file, int line)
{
    return AllocateWithLabel(size, alignment, label, kAllocateOptionNone, file, line);
}

void* AllocateZeroedWithLabel(size_t count, size_t elementSize, size_t alignment, MemoryLabel label, uint32_t options,
                              const char* file, int line)
{
    // Catches a product that would wrap: 2^61 elements of 16 bytes would come out as 0 and yield a
    // tiny block. This returns null without a report, whatever the options say.
    if (elementSize != 0 && count > SIZE_MAX / elementSize)
        return nullptr;
    void* ptr = AllocateWithLabel(count * elementSize, alignment, label, options, file, line);
    if (ptr)
        std::memset(ptr, 0, count * elementSize);
    return ptr;
}

// Lets a caller that allocated with the tolerant option report the failure afterwards. The pointer
// comes back unchanged, so the call can wrap an expression.
void* CheckAllocationResult(void* ptr, size_t size, size_t alignment, MemoryLabel label, const char* file, int line)
{
#if !ORVEX_MEMORY_PASSTHROUGH
    if (ptr == nullptr)
        GetMemoryManager().ReportOutOfMemory(size, alignment, label, line, file);
#else
    (void)size, (void)alignment, (void)label, (void)file, (void)line;
#endif
    return ptr;
}
