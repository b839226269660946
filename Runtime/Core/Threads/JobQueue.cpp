#include "Runtime/Core/Threads/JobQueue.h"

#include <new>
#include <sched.h>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
inline uint32_t LoadTag(const JobGroup* group)
{
    return __atomic_load_n(&group->tag, __ATOMIC_ACQUIRE);
}

inline void StoreTag(JobGroup* group, uint32_t tag)
{
    __atomic_store_n(&group->tag, tag, __ATOMIC_RELEASE);
}

inline bool FenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    uint32_t tag = LoadTag(fence.group);
    return fence.version != tag + 2 && fence.version != tag + 1;
}

// The main thread blocks on its own semaphore while no job is available; only the main thread creates it.
Semaphore* s_MainThreadWaitSemaphore = nullptr;
} // namespace

void DestroyMainThreadJobWaitSemaphore()
{
    ORVEX_DELETE(s_MainThreadWaitSemaphore, kMemThread);
    s_MainThreadWaitSemaphore = nullptr;
}

JobQueue::JobQueue(int workerCount, size_t tempAllocatorSize, int firstAffinityProcessor, int, const char* groupName,
                   const char* threadName)
    : m_SleepingWorkers(0), m_ReadyFirst(nullptr), m_ReadyLast(nullptr), m_QueuedFirst(nullptr), m_QueuedLast(nullptr),
      m_FreeGroups(nullptr), m_FreeInfos(nullptr), m_AllocatedGroups(nullptr), m_AllocatedInfos(nullptr),
      m_WorkerCount(workerCount), m_Workers(nullptr), m_PendingJobs(0), m_ActiveWorkers(0), m_QuitState(kRunning),
      m_ShutDown(false), m_GroupName(groupName), m_ThreadName(threadName)
{
    m_Lock = ORVEX_NEW(Mutex, kMemThread);
    m_WakeSemaphore = ORVEX_NEW(Semaphore, kMemThread, 0);
    if (m_WorkerCount < 0)
        m_WorkerCount = 0;
    if (m_WorkerCount == 0)
        return;
    m_Workers = static_cast<Thread*>(AllocateWithLabel(sizeof(Thread) * m_WorkerCount, alignof(Thread), kMemThread,
                                                       kAllocateOptionNone, __FILE__, __LINE__));
    for (int i = 0; i < m_WorkerCount; ++i)
        new (&m_Workers[i]) Thread();
    for (int i = 0; i < m_WorkerCount; ++i)
    {
        Thread& worker = m_Workers[i];
        worker.SetName(threadName);
        worker.SetTempAllocatorSize(tempAllocatorSize);
        uint32_t affinity = 0;
        if (firstAffinityProcessor >= 0 && firstAffinityProcessor + i < 32)
            affinity = 1u << (firstAffinityProcessor + i);
        worker.Run(&JobQueue::WorkerEntry, this, 0, affinity);
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitNow);
    ORVEX_DELETE(m_WakeSemaphore, kMemThread);
    ORVEX_DELETE(m_Lock, kMemThread);
}

const Thread* JobQueue::GetWorker(int index) const
{
    return index >= 0 && index < m_WorkerCount ? &m_Workers[index] : nullptr;
}

void JobQueue::SetThreadPriority(int priority)
{
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(priority);
}

void JobQueue::Shutdown(int quitState)
{
    {
        Mutex::AutoLock lock(*m_Lock);
        if (m_ShutDown)
            return;
        m_ShutDown = true;
        __atomic_store_n(&m_QuitState, quitState, __ATOMIC_SEQ_CST);
        WakeWorkersLocked(m_SleepingWorkers);
    }
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Stop(true);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    FreeWithLabel(m_Workers, kMemThread);
    m_Workers = nullptr;
    m_WorkerCount = 0;

    Mutex::AutoLock lock(*m_Lock);
    for (JobGroup* group = m_AllocatedGroups; group != nullptr;)
    {
        JobGroup* next = group->nextAllocated;
        FreeWithLabel(group, kMemThread);
        group = next;
    }
    for (JobInfo* info = m_AllocatedInfos; info != nullptr;)
    {
        JobInfo* next = info->nextAllocated;
        FreeWithLabel(info, kMemThread);
        info = next;
    }
    m_AllocatedGroups = nullptr;
    m_AllocatedInfos = nullptr;
    m_FreeGroups = nullptr;
    m_FreeInfos = nullptr;
    m_ReadyFirst = m_ReadyLast = nullptr;
    m_QueuedFirst = m_QueuedLast = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Records

namespace
{
// Takes a record from its free list, or allocates one and links it into the list of all records (freed at
// shut-down). `fresh` is set for a new record.
template<class T>
T* TakeRecord(T*& freeList, T* T::*freeLink, T*& allocated, bool& fresh)
{
    T* record = freeList;
    fresh = record == nullptr;
    if (!fresh)
    {
        freeList = record->*freeLink;
        return record;
    }
    record = static_cast<T*>(AllocateWithLabel(sizeof(T), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    record->nextAllocated = allocated;
    allocated = record;
    return record;
}
} // namespace

JobGroup* JobQueue::TakeGroupLocked()
{
    bool fresh = false;
    JobGroup* group = TakeRecord(m_FreeGroups, &JobGroup::nextFree, m_AllocatedGroups, fresh);
    if (fresh)
    {
        group->tag = 0;
        group->queue = this;
    }
    // A recycled group keeps its tag (so fences of its earlier uses stay done) and its queue; both are read
    // without the lock by holders of old fences, so they are not rewritten here.
    group->remaining = 0;
    group->jobs = nullptr;
    group->lastJob = nullptr;
    group->jobCount = 0;
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->dependency = JobFence();
    group->mode = 0;
    group->queued = false;
    group->firstDependent = nullptr;
    group->nextDependent = nullptr;
    group->waiters = nullptr;
    group->nextFree = nullptr;
    group->nextQueued = nullptr;
    return group;
}

JobInfo* JobQueue::TakeInfoLocked()
{
    bool fresh = false;
    JobInfo* info = TakeRecord(m_FreeInfos, &JobInfo::next, m_AllocatedInfos, fresh);
    info->next = nullptr;
    return info;
}

JobGroup* JobQueue::CreateGroup(int jobCount, const JobFence& dependency, int)
{
    Mutex::AutoLock lock(*m_Lock);
    JobGroup* group = TakeGroupLocked();
    group->jobCount = jobCount;
    group->remaining = jobCount;
    group->dependency = dependency;
    JobInfo* last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* info = TakeInfoLocked();
        info->owner = group;
        info->function = nullptr;
        info->userData = nullptr;
        info->flags = 0;
        if (last == nullptr)
            group->jobs = info;
        else
            last->next = info;
        last = info;
    }
    group->lastJob = last;
    return group;
}

void JobQueue::SetJob(JobGroup* group, int index, void* function, void* userData, uint32_t jobFlags)
{
    JobInfo* info = group->jobs;
    for (int i = 0; i < index && info != nullptr; ++i)
        info = info->next;
    if (info == nullptr)
        return;
    info->function = function;
    info->userData = userData;
    info->flags = jobFlags;
}

void JobQueue::SetCompletion(JobGroup* group, JobFunction completion, void* userData)
{
    group->completion = completion;
    group->completionUserData = userData;
    if (completion != nullptr)
        group->remaining += 1;
}

// ---------------------------------------------------------------------------------------------------------------
// Scheduling

void JobQueue::WakeWorkersLocked(int count)
{
    int wake = count < m_SleepingWorkers ? count : m_SleepingWorkers;
    if (wake <= 0)
        return;
    m_SleepingWorkers -= wake;
    m_WakeSemaphore->Signal(wake);
}

void JobQueue::PushReadyLocked(JobGroup* group)
{
    JobInfo* first = group->jobs;
    if (first == nullptr)
        return;
    group->jobs = nullptr;
    if (m_ReadyLast == nullptr)
        m_ReadyFirst = first;
    else
        m_ReadyLast->next = first;
    m_ReadyLast = group->lastJob;
    WakeWorkersLocked(group->jobCount);
}

void JobQueue::PublishLocked(JobGroup* group)
{
    StoreTag(group, LoadTag(group) + 1);
    const JobFence& dependency = group->dependency;
    if (!FenceDone(dependency) && dependency.group != group)
    {
        // Runs when the dependency completes; that happens under this queue's lock, like this link.
        group->nextDependent = dependency.group->firstDependent;
        dependency.group->firstDependent = group;
        return;
    }
    PushReadyLocked(group);
}

void JobQueue::RemoveQueuedLocked(JobGroup* group)
{
    JobGroup* previous = nullptr;
    for (JobGroup* current = m_QueuedFirst; current != nullptr; current = current->nextQueued)
    {
        if (current != group)
        {
            previous = current;
            continue;
        }
        if (previous == nullptr)
            m_QueuedFirst = current->nextQueued;
        else
            previous->nextQueued = current->nextQueued;
        if (m_QueuedLast == current)
            m_QueuedLast = previous;
        break;
    }
    group->queued = false;
    group->nextQueued = nullptr;
}

void JobQueue::ScheduleGroup(JobFence& fence, JobGroup* group, int mode)
{
    if (group == nullptr)
    {
        fence = JobFence();
        return;
    }
    Mutex::AutoLock lock(*m_Lock);
    fence.group = group;
    fence.version = LoadTag(group) + 2;
    group->mode = mode;
    if (mode < 0)
        return; // Held by a batch until EnqueueGroups.
    __atomic_add_fetch(&m_PendingJobs, group->jobCount, __ATOMIC_SEQ_CST);
    if (mode == 1)
    {
        PublishLocked(group);
        return;
    }
    group->queued = true;
    group->nextQueued = nullptr;
    if (m_QueuedLast == nullptr)
        m_QueuedFirst = group;
    else
        m_QueuedLast->nextQueued = group;
    m_QueuedLast = group;
    WakeWorkersLocked(group->jobCount);
}

void JobQueue::EnqueueGroups(const JobFence* fences, int count)
{
    Mutex::AutoLock lock(*m_Lock);
    int jobs = 0;
    for (int i = 0; i < count; ++i)
    {
        JobGroup* group = fences[i].group;
        if (group == nullptr || LoadTag(group) + 2 != fences[i].version || group->queued)
            continue;
        group->mode = 0;
        group->queued = true;
        group->nextQueued = nullptr;
        if (m_QueuedLast == nullptr)
            m_QueuedFirst = group;
        else
            m_QueuedLast->nextQueued = group;
        m_QueuedLast = group;
        jobs += group->jobCount;
    }
    __atomic_add_fetch(&m_PendingJobs, jobs, __ATOMIC_SEQ_CST);
    WakeWorkersLocked(jobs);
}

// ---------------------------------------------------------------------------------------------------------------
// Running

void JobQueue::CompleteGroupLocked(JobGroup* group)
{
    StoreTag(group, LoadTag(group) + 1);
    for (JobWaiter* waiter = group->waiters; waiter != nullptr;)
    {
        // The waiter lives on the blocked thread's stack: read its link before waking it.
        JobWaiter* next = waiter->next;
        waiter->semaphore->Signal();
        waiter = next;
    }
    group->waiters = nullptr;
    for (JobGroup* dependent = group->firstDependent; dependent != nullptr;)
    {
        JobGroup* next = dependent->nextDependent;
        dependent->nextDependent = nullptr;
        PushReadyLocked(dependent);
        dependent = next;
    }
    group->firstDependent = nullptr;
    group->nextFree = m_FreeGroups;
    m_FreeGroups = group;
}

void JobQueue::ExecuteJob(JobInfo* info)
{
    JobGroup* group = info->owner;
    if (info->flags & JobInfo::kFlagIndexed)
        reinterpret_cast<JobForEachFunction>(info->function)(info->userData, info->flags & JobInfo::kIndexMask);
    else if (info->function != nullptr)
        reinterpret_cast<JobFunction>(info->function)(info->userData);

    m_Lock->Lock();
    info->next = m_FreeInfos;
    m_FreeInfos = info;
    group->remaining -= 1;
    if (group->remaining == 1 && group->completion != nullptr)
    {
        // Only the thread that ran the last job gets here; the completion runs after every job.
        m_Lock->Unlock();
        group->completion(group->completionUserData);
        m_Lock->Lock();
        group->remaining = 0;
    }
    if (group->remaining == 0)
        CompleteGroupLocked(group);
    m_Lock->Unlock();
}

bool JobQueue::ExecuteOneJob()
{
    m_Lock->Lock();
    if (m_ShutDown && m_QuitState == kQuitNow)
    {
        m_Lock->Unlock();
        return false;
    }
    JobInfo* info = m_ReadyFirst;
    if (info != nullptr)
    {
        m_ReadyFirst = info->next;
        if (m_ReadyFirst == nullptr)
            m_ReadyLast = nullptr;
        info->next = nullptr;
        __atomic_sub_fetch(&m_PendingJobs, 1, __ATOMIC_SEQ_CST);
        m_Lock->Unlock();
        ExecuteJob(info);
        return true;
    }
    JobGroup* group = m_QueuedFirst;
    if (group != nullptr)
    {
        RemoveQueuedLocked(group);
        PublishLocked(group);
        m_Lock->Unlock();
        return true;
    }
    m_Lock->Unlock();
    return false;
}

bool JobQueue::IsFenceDone(const JobFence& fence) const
{
    return FenceDone(fence);
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return;
    JobFence fence{group, version};
    {
        // Still unpublished (queued or held by a batch): publish it here rather than wait for a worker, and
        // the unpublished groups it depends on as well, dependencies first.
        Mutex::AutoLock lock(*m_Lock);
        JobFence chain[16];
        int count = 0;
        for (JobFence current = fence; count < 16 && current.group != nullptr && current.group->queue == this &&
                                       LoadTag(current.group) + 2 == current.version;
             current = current.group->dependency)
            chain[count++] = current;
        for (int i = count - 1; i >= 0; --i)
        {
            JobGroup* unpublished = chain[i].group;
            if (unpublished->queued)
                RemoveQueuedLocked(unpublished);
            PublishLocked(unpublished);
        }
    }
    while (!FenceDone(fence))
    {
        if (ExecuteOneJob())
            continue;
        if (!IsMainThread())
        {
            sched_yield();
            continue;
        }
        if (s_MainThreadWaitSemaphore == nullptr)
            s_MainThreadWaitSemaphore = ORVEX_NEW(Semaphore, kMemThread, 0);
        JobWaiter waiter{s_MainThreadWaitSemaphore, nullptr};
        {
            Mutex::AutoLock lock(*m_Lock);
            if (FenceDone(fence) || m_ReadyFirst != nullptr || m_QueuedFirst != nullptr)
                continue;
            waiter.next = group->waiters;
            group->waiters = &waiter;
        }
        s_MainThreadWaitSemaphore->WaitForSignal();
    }
}

void* JobQueue::WorkerEntry(void* userData)
{
    static_cast<JobQueue*>(userData)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    __atomic_add_fetch(&m_ActiveWorkers, 1, __ATOMIC_SEQ_CST);
    while (__atomic_load_n(&m_QuitState, __ATOMIC_SEQ_CST) != kQuitNow)
    {
        if (ExecuteOneJob())
            continue;
        m_Lock->Lock();
        int quit = m_QuitState;
        if (quit != kRunning)
        {
            m_Lock->Unlock();
            break;
        }
        if (m_ReadyFirst != nullptr || m_QueuedFirst != nullptr)
        {
            m_Lock->Unlock();
            continue;
        }
        ++m_SleepingWorkers;
        __atomic_sub_fetch(&m_ActiveWorkers, 1, __ATOMIC_SEQ_CST);
        m_Lock->Unlock();
        m_WakeSemaphore->WaitForSignal();
        __atomic_add_fetch(&m_ActiveWorkers, 1, __ATOMIC_SEQ_CST);
    }
    __atomic_sub_fetch(&m_ActiveWorkers, 1, __ATOMIC_SEQ_CST);
}
