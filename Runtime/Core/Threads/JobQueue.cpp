#include "Runtime/Core/Threads/JobQueue.h"

#include <new>
#include <sched.h>
#include <time.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Internal/CpuPause.h"
#include "Runtime/Core/Threads/Internal/LockFreeNode.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"

// Who does what to a group (tag T while built or queued):
// - Taking the jobs (head (jobs, T) -> (null, T + 1)) publishes the group. Exactly one thread wins it: the
//   scheduler (mode 1), the worker that takes the group from the group queue, a waiter, or a thread chaining
//   a dependent group onto it.
// - The thread whose job brings the job count to 0 completes the group (head -> (null, T + 2)) and releases
//   its continuations.
// - The group goes back to the node pool when `remaining` reaches 0 as a whole, queued bit included; the
//   thread whose subtraction got it there returns it (after the tag is even, so after completion).

namespace
{
const uint32_t kJobCountMask = ~uint32_t(JobGroup::kQueuedBit);

inline LockFreeNode* AsNode(JobInfo* info)
{
    return reinterpret_cast<LockFreeNode*>(info);
}

inline JobInfo* AsInfo(LockFreeNode* node)
{
    return reinterpret_cast<JobInfo*>(node);
}

inline JobInfo* LoadNext(const JobInfo* info)
{
    return __atomic_load_n(&info->next, __ATOMIC_ACQUIRE);
}

inline void StoreNext(JobInfo* info, JobInfo* next)
{
    __atomic_store_n(&info->next, next, __ATOMIC_RELEASE);
}

inline LockFreeTaggedHead MakeHead(JobInfo* jobs, uint32_t tag)
{
    return LockFreeTaggedHead{AsNode(jobs), uint64_t(tag)};
}

inline JobInfo* HeadJobs(const LockFreeTaggedHead& head)
{
    return AsInfo(head.pointer);
}

inline uint32_t HeadTag(const LockFreeTaggedHead& head)
{
    return uint32_t(head.tag);
}

inline uint32_t LoadTag(const JobGroup* group)
{
    return uint32_t(LoadTaggedHeadTag(&group->head));
}

inline uint32_t SubtractRemaining(JobGroup* group, uint32_t count)
{
    return __atomic_sub_fetch(&group->remaining, count, __ATOMIC_ACQ_REL);
}

inline bool FenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    uint32_t tag = LoadTag(fence.group);
    return fence.version != tag + 2 && fence.version != tag + 1;
}

// Replaces the head of a group being scheduled, which no other thread can change yet: the loop only rides out
// a torn look.
void SwapHead(JobGroup* group, LockFreeTaggedHead desired)
{
    LockFreeTaggedHead head = LoadTaggedHead(&group->head);
    while (!CompareExchangeTaggedHead(&group->head, head, desired))
    {
    }
}

// Prepends first..last to the group's continuation list; only while the group's tag is still `tag`.
bool PushContinuation(JobGroup* group, uint32_t tag, JobInfo* first, JobInfo* last)
{
    LockFreeTaggedHead head = LoadTaggedHead(&group->head);
    for (;;)
    {
        if (HeadTag(head) != tag)
            return false;
        StoreNext(last, HeadJobs(head));
        if (CompareExchangeTaggedHead(&group->head, head, MakeHead(first, tag)))
            return true;
    }
}

// Polling before sleeping, in rounds of one pause (some tens of microseconds in all): work scheduled in quick
// succession then finds workers awake and a waiting main thread still looking, instead of paying a sleep and a
// wake-up per job. The bound keeps idle threads from holding cores that the worker running a dependency needs
// when there are more threads than cores; after it, workers sleep and other waiters yield between looks.
const int kSpinRounds = 2000;
// Looks of an idle worker after its pauses, each after yielding the core.
const int kYieldRounds = 64;
// A worker whose poll found nothing and slept polls half as long the next time, down to this share of the
// rounds above (pauses and yields alike); a poll that finds work, or a sleep shorter than kShortSleep (about
// what the full rounds bridge), sets the full rounds again. Work that comes in bursts with long gaps between
// them (a frame's job groups with main-thread passes in between) then costs idle workers little more than a
// look before they sleep, while quick succession keeps them polling.
const int kShortestPollShare = 16;
const int64_t kShortSleepNanoseconds = 50000;
// Pauses per earlier poller before a polling worker goes for a ready job it saw.
const int kRankPauses = 4;
// Pauses between a polling worker's looks, times its rank among the pollers (1 for the first), at most times
// kMaximumLookRank.
const int kLookPauses = 4;
const int kMaximumLookRank = 8;

int64_t MonotonicNanoseconds()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

void SignalWaiter(void* userData)
{
    static_cast<Semaphore*>(userData)->Signal();
}

// Push-only list of every record made, walked at shut-down.
template<class T>
void LinkAllocated(T*& head, T* record)
{
    T* seen = __atomic_load_n(&head, __ATOMIC_RELAXED);
    do
        record->nextAllocated = seen;
    while (!__atomic_compare_exchange_n(&head, &seen, record, true, __ATOMIC_RELEASE, __ATOMIC_RELAXED));
}

// Records start on a cache line and fill whole lines, so that no two records (nor a record and anything else)
// share a line that different threads write.
const size_t kRecordLine = 64;

void* AllocateRecord(size_t size)
{
    return ORVEX_MALLOC_ALIGNED(kMemThread, (size + kRecordLine - 1) / kRecordLine * kRecordLine, kRecordLine);
}

// The ready stack's head is written by every push and pop and the pools' heads by batches of records moving
// between threads: each gets a cache line of its own, so that none of them (nor anything allocated beside
// them) slows the others.
const size_t kCacheLine = 64;

LockFreeStack* CreateStackOnOwnLine()
{
    static_assert(sizeof(LockFreeStack) <= kCacheLine, "a stack head fits one line");
    return new (ORVEX_MALLOC_ALIGNED(kMemThread, kCacheLine, kCacheLine)) LockFreeStack();
}

void DestroyStackOnOwnLine(LockFreeStack* stack)
{
    stack->~LockFreeStack();
    FreeWithLabel(stack, kMemThread);
}

// The main thread blocks on its own semaphore while no job is available; only the main thread creates it.
Semaphore* s_MainThreadWaitSemaphore = nullptr;
} // namespace

// Records a thread keeps back from the shared pools, so that scheduling and running a job do not each fight
// over the pools' heads: records given back collect on the thread's own chain and go to the shared pool in
// batches of kCacheBatch; a thread out of records takes the shared pool's whole chain in one step. Only the
// owning thread touches its cache; workers and the main thread have one, other threads use the pools.
struct alignas(64) JobQueue::RecordCache
{
    struct Chain
    {
        LockFreeNode* taken;
        LockFreeNode* given;
        LockFreeNode* givenLast;
        int givenCount;
    };
    Chain infos;
    Chain groups;
    // The group the next CreateGroup uses, taken off the chain one call ahead and fetched meanwhile: a
    // recycled group was last written by the thread that completed it, and its node names it only once the
    // node itself has arrived.
    JobGroup* stagedGroup;
};

namespace
{
const int kCacheBatch = 32;

thread_local JobQueue* t_CacheQueue = nullptr;
thread_local JobQueue::RecordCache* t_Cache = nullptr;
// The pause rounds of this worker's next poll (kSpinRounds down to kSpinRounds / kShortestPollShare).
thread_local int t_PollRounds = kSpinRounds;

LockFreeNode* TakeFromChain(JobQueue::RecordCache::Chain* chain, LockFreeStack* pool)
{
    if (chain == nullptr)
        return pool->Pop();
    if (LockFreeNode* node = chain->given)
    {
        chain->given = node->GetNext();
        chain->givenCount -= 1;
        if (chain->given == nullptr)
            chain->givenLast = nullptr;
        return node;
    }
    if (chain->taken == nullptr)
        chain->taken = pool->PopAll();
    LockFreeNode* node = chain->taken;
    if (node != nullptr)
        chain->taken = node->GetNext();
    // The taken chain was last written by other threads: fetch the next record while this one is used.
    if (chain->taken != nullptr)
        __builtin_prefetch(chain->taken, 1);
    return node;
}

void GiveToChain(JobQueue::RecordCache::Chain* chain, LockFreeStack* pool, LockFreeNode* node)
{
    if (chain == nullptr)
    {
        pool->Push(node);
        return;
    }
    node->SetNext(chain->given);
    if (chain->given == nullptr)
        chain->givenLast = node;
    chain->given = node;
    if (++chain->givenCount < kCacheBatch)
        return;
    pool->PushList(chain->given, chain->givenLast);
    chain->given = nullptr;
    chain->givenLast = nullptr;
    chain->givenCount = 0;
}
} // namespace

void DestroyMainThreadJobWaitSemaphore()
{
    ORVEX_DELETE(s_MainThreadWaitSemaphore, kMemThread);
    s_MainThreadWaitSemaphore = nullptr;
}

JobQueue::JobQueue(int workerCount, size_t tempAllocatorSize, int firstAffinityProcessor, int, const char* groupName,
                   const char* threadName)
    : m_AllocatedGroups(nullptr), m_AllocatedInfos(nullptr), m_WorkerCount(workerCount), m_Workers(nullptr),
      m_Caches(nullptr), m_CacheCount(0), m_CachesTaken(0), m_WakeMaximum(0), m_QuitState(kRunning), m_ShutDown(false),
      m_GroupName(groupName), m_ThreadName(threadName), m_WakeCount(0), m_PollingWorkers(0)
{
    m_ReadyJobs = CreateStackOnOwnLine();
    m_GroupQueue = CreateLockFreeQueue();
    m_NodePool = CreateStackOnOwnLine();
    m_InfoPool = CreateStackOnOwnLine();
    m_WakeSemaphore = ORVEX_NEW(Semaphore, kMemThread, 0);
    if (m_WorkerCount < 0)
        m_WorkerCount = 0;
    m_WakeMaximum = m_WorkerCount;
    // One cache per worker and the last for the main thread.
    m_CacheCount = m_WorkerCount + 1;
    m_Caches = static_cast<RecordCache*>(
        ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(RecordCache) * m_CacheCount, alignof(RecordCache)));
    for (int i = 0; i < m_CacheCount; ++i)
        new (&m_Caches[i]) RecordCache{};
    if (m_WorkerCount == 0)
        return;
    m_Workers = static_cast<Thread*>(ORVEX_MALLOC_ALIGNED(kMemThread, sizeof(Thread) * m_WorkerCount, alignof(Thread)));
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
    FreeWithLabel(m_Caches, kMemThread);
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
    if (__atomic_exchange_n(&m_ShutDown, true, __ATOMIC_ACQ_REL))
        return;
    __atomic_store_n(&m_QuitState, quitState, __ATOMIC_SEQ_CST);
    WakeWorkers(m_WorkerCount);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].Stop(true);
    for (int i = 0; i < m_WorkerCount; ++i)
        m_Workers[i].~Thread();
    FreeWithLabel(m_Workers, kMemThread);
    m_Workers = nullptr;
    m_WorkerCount = 0;
    // From here on ExecuteOneJob finds nothing.
    __atomic_store_n(&m_QuitState, int(kQuitNow), __ATOMIC_SEQ_CST);

    // Groups still queued get their node back, so that every node is either some group's or the queue's
    // last dummy.
    while (LockFreeNode* node = m_GroupQueue->Dequeue())
        static_cast<JobGroup*>(node->GetData(0))->ownerNode = node;
    for (JobGroup* group = m_AllocatedGroups; group != nullptr;)
    {
        JobGroup* next = group->nextAllocated;
        DestroyLockFreeNode(group->ownerNode);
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
    DestroyLockFreeQueue(m_GroupQueue);
    DestroyStackOnOwnLine(m_ReadyJobs);
    DestroyStackOnOwnLine(m_NodePool);
    DestroyStackOnOwnLine(m_InfoPool);
    m_GroupQueue = nullptr;
    m_ReadyJobs = nullptr;
    m_NodePool = nullptr;
    m_InfoPool = nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Records

JobQueue::RecordCache* JobQueue::OwnCache()
{
    if (t_CacheQueue == this)
        return t_Cache;
    return IsMainThread() ? &m_Caches[m_CacheCount - 1] : nullptr;
}

JobInfo* JobQueue::TakeInfo()
{
    RecordCache* cache = OwnCache();
    if (LockFreeNode* node = TakeFromChain(cache != nullptr ? &cache->infos : nullptr, m_InfoPool))
        return AsInfo(node);
    JobInfo* info = static_cast<JobInfo*>(AllocateRecord(sizeof(JobInfo)));
    info->next = nullptr;
    LinkAllocated(m_AllocatedInfos, info);
    return info;
}

void JobQueue::ReturnInfo(JobInfo* info)
{
    RecordCache* cache = OwnCache();
    GiveToChain(cache != nullptr ? &cache->infos : nullptr, m_InfoPool, AsNode(info));
}

void JobQueue::RecycleGroup(JobGroup* group)
{
    RecordCache* cache = OwnCache();
    GiveToChain(cache != nullptr ? &cache->groups : nullptr, m_NodePool, group->ownerNode);
}

JobGroup* JobQueue::TakeGroup()
{
    RecordCache* cache = OwnCache();
    if (cache == nullptr)
    {
        LockFreeNode* node = m_NodePool->Pop();
        return node != nullptr ? static_cast<JobGroup*>(node->GetData(0)) : nullptr;
    }
    JobGroup* group = cache->stagedGroup;
    cache->stagedGroup = nullptr;
    if (group == nullptr)
    {
        LockFreeNode* node = TakeFromChain(&cache->groups, m_NodePool);
        if (node == nullptr)
            return nullptr;
        group = static_cast<JobGroup*>(node->GetData(0));
    }
    // The take fetches the node after this one ahead; the group of this one is fetched for the next call.
    if (LockFreeNode* next = TakeFromChain(&cache->groups, m_NodePool))
    {
        JobGroup* staged = static_cast<JobGroup*>(next->GetData(0));
        __builtin_prefetch(staged, 1);
        __builtin_prefetch(reinterpret_cast<char*>(staged) + 64, 1);
        cache->stagedGroup = staged;
    }
    return group;
}

JobGroup* JobQueue::CreateGroup(int jobCount, const JobFence& dependency, int)
{
    // A group without jobs would never complete: it gets one job without a
    // function, so it completes (its completion run, its waiters and
    // dependents released) after its dependency like any other group.
    if (jobCount < 1)
        jobCount = 1;
    JobGroup* group = TakeGroup();
    if (group == nullptr)
    {
        LockFreeNode* node = CreateLockFreeNode(kRecordLine);
        group = static_cast<JobGroup*>(AllocateRecord(sizeof(JobGroup)));
        group->ownJob.next = nullptr;
        group->head = LockFreeTaggedHead{nullptr, 0};
        group->queue = this;
        group->ownerNode = node;
        node->SetData(0, group);
        LinkAllocated(m_AllocatedGroups, group);
    }
    // A recycled group keeps its tag (so fences of its earlier uses stay done) and its queue.
    group->jobCount = jobCount;
    group->completion = nullptr;
    group->completionUserData = nullptr;
    group->dependency = dependency;
    group->mode = 0;
    group->lastSetJob = nullptr;
    group->lastSetIndex = 0;
    __atomic_store_n(&group->remaining, uint32_t(jobCount), __ATOMIC_RELAXED);
    JobInfo* first = nullptr;
    JobInfo* last = nullptr;
    for (int i = 0; i < jobCount; ++i)
    {
        JobInfo* info = i == 0 ? &group->ownJob : TakeInfo();
        info->owner = group;
        info->function = nullptr;
        info->userData = nullptr;
        info->flags = 0;
        StoreNext(info, nullptr);
        if (last == nullptr)
            first = info;
        else
            StoreNext(last, info);
        last = info;
    }
    group->firstJob = first;
    group->lastJob = last;
    // The head keeps what the last use left, (null, T), until ScheduleGroup hands the jobs over: no one holds
    // a fence of this use before then.
    return group;
}

void JobQueue::SetJob(JobGroup* group, int index, void* function, void* userData, uint32_t jobFlags)
{
    // Jobs are usually set in order: go on from the one set last instead of walking from the first.
    JobInfo* info = group->firstJob;
    int at = 0;
    if (group->lastSetJob != nullptr && group->lastSetIndex <= index)
    {
        info = group->lastSetJob;
        at = group->lastSetIndex;
    }
    for (; at < index && info != nullptr; ++at)
        info = LoadNext(info);
    group->lastSetJob = info;
    group->lastSetIndex = index;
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
        __atomic_add_fetch(&group->remaining, 1u, __ATOMIC_RELAXED);
}

// ---------------------------------------------------------------------------------------------------------------
// Wake-up count

void JobQueue::ReleaseWorkers(int count, bool pushFenced)
{
    // Polling workers take new work themselves; only what they cannot take wakes sleepers. The push comes
    // before the look at the polling count (against a worker leaving the count and looking once more).
    if (!pushFenced)
        __atomic_thread_fence(__ATOMIC_SEQ_CST);
    WakeWorkers(count - __atomic_load_n(&m_PollingWorkers, __ATOMIC_SEQ_CST));
}

void JobQueue::WakeWorkers(int count)
{
    if (count <= 0)
        return;
    int seen = __atomic_load_n(&m_WakeCount, __ATOMIC_ACQUIRE);
    for (;;)
    {
        if (seen >= m_WakeMaximum)
            return;
        int add = count < m_WakeMaximum - seen ? count : m_WakeMaximum - seen;
        if (__atomic_compare_exchange_n(&m_WakeCount, &seen, seen + add, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        {
            // One platform release per value passed below 0: one per sleeping worker woken.
            int sleepers = seen < 0 ? -seen : 0;
            int wake = add < sleepers ? add : sleepers;
            if (wake > 0)
                m_WakeSemaphore->Signal(wake);
            return;
        }
    }
}

bool JobQueue::HasWork() const
{
    return !m_ReadyJobs->IsEmpty() || !m_GroupQueue->IsEmpty() ||
           __atomic_load_n(&m_QuitState, __ATOMIC_RELAXED) != kRunning;
}

// Whether a polling worker stops: a ready job it took (in `job`), queued groups or a quit. A ready job seen
// but taken by another thread first is no reason to stop: the poll goes on without leaving and re-entering
// the polling count, which every push reads.
bool JobQueue::FoundWork(LockFreeNode*& job, int rank)
{
    if (!m_ReadyJobs->IsEmpty())
    {
        // Pollers that came later let the earlier ones try first: one new job then draws one exchange on the
        // stack's head instead of one from every poller, and the scheduler's next push finds the line sooner.
        for (int i = 0; i < rank * kRankPauses; ++i)
            CpuPause();
        if (!m_ReadyJobs->IsEmpty() && (job = m_ReadyJobs->Pop()) != nullptr)
            return true;
    }
    return !m_GroupQueue->IsEmpty() || __atomic_load_n(&m_QuitState, __ATOMIC_RELAXED) != kRunning;
}

bool JobQueue::SpinForWork(LockFreeNode*& job)
{
    job = nullptr;
    int rank = __atomic_fetch_add(&m_PollingWorkers, 1, __ATOMIC_SEQ_CST);
    bool found = false;
    // Looks every few pauses (each look shares the line that every push writes), then gives the core to
    // other runnable threads between looks before it sleeps. The more workers were polling already, the
    // fewer looks: together they look about as often as a few would, and leave the line to the thread that
    // pushes. A race for a job lost to another thread starts the rounds again, as leaving to look for work and
    // coming back did.
    int stride = kLookPauses * (rank < kMaximumLookRank ? rank + 1 : kMaximumLookRank);
    const int spinRounds = t_PollRounds;
    const int yieldRounds = kYieldRounds * spinRounds / kSpinRounds;
    for (int round = 0; round < spinRounds && !found; round += stride)
    {
        bool seen = !m_ReadyJobs->IsEmpty();
        found = FoundWork(job, rank);
        if (!found && seen)
            round = 0;
        for (int i = 0; !found && i < stride; ++i)
            CpuPause();
    }
    for (int round = 0; round < yieldRounds && !found; ++round)
    {
        sched_yield();
        found = FoundWork(job, rank);
    }
    __atomic_sub_fetch(&m_PollingWorkers, 1, __ATOMIC_SEQ_CST);
    // A push that counted this worker as polling woke nobody for it: look once more after leaving the count,
    // so that work pushed meanwhile is either seen here (and taken by the caller) or wakes a sleeper.
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    found = found || HasWork();
    const int shortest = kSpinRounds / kShortestPollShare;
    t_PollRounds = found ? kSpinRounds : spinRounds / 2 > shortest ? spinRounds / 2 : shortest;
    return found;
}

void JobQueue::WaitForWork()
{
    int seen = __atomic_load_n(&m_WakeCount, __ATOMIC_ACQUIRE);
    for (;;)
    {
        if (seen <= -2147483647)
        {
            sched_yield();
            seen = __atomic_load_n(&m_WakeCount, __ATOMIC_ACQUIRE);
            continue;
        }
        if (__atomic_compare_exchange_n(&m_WakeCount, &seen, seen - 1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
            break;
    }
    if (seen - 1 < 0)
        m_WakeSemaphore->WaitForSignal();
}

// ---------------------------------------------------------------------------------------------------------------
// Publishing

bool JobQueue::TakeJobs(JobGroup* group, uint32_t tag, JobInfo*& first)
{
    // Only an unpublished group (even tag) still holds its jobs in the head; the expected tag keeps a caller
    // with an old look from taking the jobs of the group's next use.
    if ((tag & 1) != 0)
        return false;
    LockFreeTaggedHead head = LoadTaggedHead(&group->head);
    for (;;)
    {
        if (HeadTag(head) != tag || head.pointer == nullptr)
            return false;
        if (CompareExchangeTaggedHead(&group->head, head, MakeHead(nullptr, tag + 1)))
        {
            first = HeadJobs(head);
            return true;
        }
    }
}

void JobQueue::PushReady(JobInfo* first, JobInfo* last, int count)
{
    // The stack's 16-byte compare-exchange is a full barrier.
    m_ReadyJobs->PushList(AsNode(first), AsNode(last));
    ReleaseWorkers(count, true);
}

void JobQueue::ChainOrPush(JobInfo* first, JobInfo* last, int count, JobFence dependency)
{
    // Walks down the dependencies: an unpublished one is published here (its jobs taken, ours attached as
    // its continuations) and its own jobs carried on down; a running one takes the list as continuations; a
    // complete one ends the walk and the list becomes ready.
    while (dependency.group != nullptr)
    {
        JobGroup* group = dependency.group;
        LockFreeTaggedHead head = LoadTaggedHead(&group->head);
        uint32_t tag = HeadTag(head);
        if (tag + 2 == dependency.version)
        {
            if (head.pointer == nullptr)
                continue; // a torn look at a group being published; read again
            if (!CompareExchangeTaggedHead(&group->head, head, MakeHead(nullptr, tag + 1)))
                continue;
            // The group cannot complete before the jobs just taken have run, so this push succeeds.
            PushContinuation(group, tag + 1, first, last);
            first = HeadJobs(head);
            last = group->lastJob;
            count = group->jobCount;
            dependency = group->dependency;
            continue;
        }
        if (tag + 1 == dependency.version)
        {
            if (PushContinuation(group, tag, first, last))
                return;
            continue;
        }
        break;
    }
    first->owner->queue->PushReady(first, last, count);
}

// The jobs of `group` were just taken by the caller. They run after the dependency; otherwise the first runs
// here at once (counting `firstCount` off the group) when runFirst is set. True when the first job ran.
bool JobQueue::StartTakenJobs(JobGroup* group, JobInfo* first, uint32_t firstCount, bool runFirst)
{
    JobInfo* last = group->lastJob;
    int count = group->jobCount;
    JobFence dependency = group->dependency;
    if (!FenceDone(dependency))
    {
        ChainOrPush(first, last, count, dependency);
        return false;
    }
    if (!runFirst)
    {
        PushReady(first, last, count);
        return false;
    }
    if (JobInfo* rest = LoadNext(first); rest != nullptr && first != last)
        PushReady(rest, last, count - 1);
    ExecuteJob(first, firstCount);
    return true;
}

void JobQueue::ReleaseQueued(JobGroup* group)
{
    if (SubtractRemaining(group, JobGroup::kQueuedBit) != 0)
        return;
    // Every job has finished; the completing thread may still be between its count and its head exchange.
    while ((LoadTag(group) & 1) != 0)
        sched_yield();
    RecycleGroup(group);
}

bool JobQueue::PublishQueuedGroup()
{
    LockFreeNode* node = m_GroupQueue->Dequeue();
    if (node == nullptr)
        return false;
    JobGroup* group = static_cast<JobGroup*>(node->GetData(0));
    group->ownerNode = node;
    JobInfo* first = nullptr;
    // The queued bit keeps the group from being recycled, so the tag read here belongs to this use.
    // The first job's count also clears the queued bit, in one subtraction.
    if (TakeJobs(group, LoadTag(group), first) && StartTakenJobs(group, first, JobGroup::kQueuedBit + 1, true))
        return true;
    // Published elsewhere (a waiter or a dependent's chain was first), or its jobs wait for the dependency.
    ReleaseQueued(group);
    return true;
}

JobFence JobQueue::ScheduleSingleJob(JobFunction function, void* userData, const JobFence& dependency)
{
    // A dependency of another queue is waited for here rather than chained.
    JobFence after = dependency;
    if (after.group != nullptr && after.group->queue != this)
    {
        after.group->queue->WaitForGroup(after.group, after.version);
        after = JobFence();
    }
    JobGroup* group = CreateGroup(1, after, kScheduleNow);
    SetJob(group, 0, reinterpret_cast<void*>(function), userData, 0);
    JobFence fence;
    ScheduleGroup(fence, group, kScheduleNow);
    return fence;
}

void JobQueue::ScheduleGroup(JobFence& fence, JobGroup* group, int mode)
{
    if (group == nullptr)
    {
        fence = JobFence();
        return;
    }
    // Read before the group is handed over: once it is, it may run, complete and be reused at any time.
    uint32_t tag = LoadTag(group);
    int jobCount = group->jobCount;
    fence.group = group;
    fence.version = tag + 2;
    group->mode = mode;
    JobInfo* first = group->firstJob;
    if (mode == 1)
    {
        // Taken by the scheduler at once: (null, T) goes straight to published. Holders of old fences may
        // still look at the head, so it changes only by compare-exchange; none of theirs can succeed (their
        // tags are older).
        SwapHead(group, MakeHead(nullptr, tag + 1));
        StartTakenJobs(group, first, 0, false);
        return;
    }
    // Queued or held: the head holds the jobs for whoever publishes the group.
    SwapHead(group, MakeHead(first, tag));
    if (mode < 0)
    {
        // Held by a batch until EnqueueGroups; marked queued so that it outlives a waiter's publication.
        __atomic_or_fetch(&group->remaining, JobGroup::kQueuedBit, __ATOMIC_RELEASE);
        return;
    }
    __atomic_or_fetch(&group->remaining, JobGroup::kQueuedBit, __ATOMIC_RELEASE);
    m_GroupQueue->Enqueue(group->ownerNode);
    ReleaseWorkers(jobCount);
}

void JobQueue::EnqueueGroups(const JobFence* fences, int count)
{
    LockFreeNode* first = nullptr;
    LockFreeNode* last = nullptr;
    int jobs = 0;
    for (int i = 0; i < count; ++i)
    {
        JobGroup* group = fences[i].group;
        // A held group cannot have been recycled: its queued bit keeps it.
        if (group == nullptr || group->mode >= 0)
            continue;
        group->mode = 0;
        LockFreeNode* node = group->ownerNode;
        if (first == nullptr)
            first = node;
        else
            last->SetNext(node);
        last = node;
        jobs += group->jobCount;
    }
    if (first == nullptr)
        return;
    m_GroupQueue->EnqueueList(first, last);
    ReleaseWorkers(jobs);
}

// ---------------------------------------------------------------------------------------------------------------
// Running

void JobQueue::CompleteGroup(JobGroup* group)
{
    LockFreeTaggedHead head = LoadTaggedHead(&group->head);
    while (!CompareExchangeTaggedHead(&group->head, head, MakeHead(nullptr, HeadTag(head) + 1)))
    {
    }
    // Waiters are released at once; jobs of dependent groups become ready on their own queues. Each
    // dependent's jobs were attached as its whole list (first to last job), so they move on as one piece
    // without a look at every job.
    JobInfo* readyFirst = nullptr;
    JobInfo* readyLast = nullptr;
    int readyCount = 0;
    for (JobInfo* entry = HeadJobs(head); entry != nullptr;)
    {
        JobGroup* owner = entry->owner;
        if (owner == nullptr)
        {
            JobInfo* next = LoadNext(entry);
            reinterpret_cast<JobFunction>(entry->function)(entry->userData);
            ReturnInfo(entry);
            entry = next;
            continue;
        }
        JobInfo* last = owner->lastJob;
        JobInfo* next = LoadNext(last);
        if (owner->queue != this)
        {
            StoreNext(last, nullptr);
            owner->queue->PushReady(entry, last, owner->jobCount);
        }
        else
        {
            StoreNext(last, readyFirst);
            readyFirst = entry;
            if (readyLast == nullptr)
                readyLast = last;
            readyCount += owner->jobCount;
        }
        entry = next;
    }
    if (readyFirst != nullptr)
        PushReady(readyFirst, readyLast, readyCount);
}

void JobQueue::ExecuteJob(JobInfo* info, uint32_t count)
{
    JobGroup* group = info->owner;
    // Read before this job counts off: the group may be recycled as soon as it has.
    JobFunction completion = group->completion;
    void* completionUserData = group->completionUserData;
    if (info->flags & JobInfo::kFlagIndexed)
        reinterpret_cast<JobForEachFunction>(info->function)(info->userData, info->flags & JobInfo::kIndexMask);
    else if (info->function != nullptr)
        reinterpret_cast<JobFunction>(info->function)(info->userData);
    if (info != &group->ownJob)
        ReturnInfo(info);

    uint32_t remaining = SubtractRemaining(group, count);
    if (completion != nullptr && (remaining & kJobCountMask) == 1)
    {
        // Only the thread that finished the last job gets here; the completion runs after every job.
        completion(completionUserData);
        remaining = SubtractRemaining(group, 1);
    }
    if ((remaining & kJobCountMask) != 0)
        return;
    CompleteGroup(group);
    if (remaining == 0)
        RecycleGroup(group);
}

bool JobQueue::ExecuteOneJob()
{
    if (__atomic_load_n(&m_QuitState, __ATOMIC_SEQ_CST) == kQuitNow)
        return false;
    if (LockFreeNode* node = m_ReadyJobs->Pop())
    {
        ExecuteJob(AsInfo(node), 1);
        return true;
    }
    return PublishQueuedGroup();
}

bool JobQueue::IsFenceDone(const JobFence& fence) const
{
    return FenceDone(fence);
}

bool JobQueue::RegisterWaiter(JobGroup* group, uint32_t version, Semaphore* semaphore)
{
    JobInfo* waiter = TakeInfo();
    waiter->function = reinterpret_cast<void*>(&SignalWaiter);
    waiter->userData = semaphore;
    waiter->flags = 0;
    waiter->owner = nullptr;
    if (PushContinuation(group, version - 1, waiter, waiter))
        return true;
    ReturnInfo(waiter);
    return false;
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return;
    JobFence fence{group, version};
    // Still unpublished (queued or held by a batch): publish it here rather than wait for a worker, with the
    // unpublished groups it depends on, and run its first job.
    JobInfo* first = nullptr;
    if (TakeJobs(group, version - 2, first))
        StartTakenJobs(group, first, 1, true);
    bool registered = false;
    int spins = 0;
    while (!FenceDone(fence))
    {
        if (ExecuteOneJob())
        {
            spins = 0;
            continue;
        }
        if (spins < kSpinRounds)
        {
            spins += 1;
            CpuPause();
            continue;
        }
        if (!IsMainThread())
        {
            sched_yield();
            continue;
        }
        if (!registered)
        {
            if (s_MainThreadWaitSemaphore == nullptr)
                s_MainThreadWaitSemaphore = ORVEX_NEW(Semaphore, kMemThread, 0);
            if (!RegisterWaiter(group, version, s_MainThreadWaitSemaphore))
                continue; // complete meanwhile
            registered = true;
            // Work appeared meanwhile: help first; the registration's signal is taken later.
            if (!m_ReadyJobs->IsEmpty() || !m_GroupQueue->IsEmpty())
                continue;
        }
        s_MainThreadWaitSemaphore->WaitForSignal();
        registered = false;
    }
    if (registered)
        s_MainThreadWaitSemaphore->WaitForSignal();
}

void* JobQueue::WorkerEntry(void* userData)
{
    static_cast<JobQueue*>(userData)->WorkerLoop();
    return nullptr;
}

void JobQueue::WorkerLoop()
{
    t_CacheQueue = this;
    t_Cache = &m_Caches[__atomic_fetch_add(&m_CachesTaken, 1, __ATOMIC_RELAXED)];
    for (;;)
    {
        int quit = __atomic_load_n(&m_QuitState, __ATOMIC_SEQ_CST);
        if (quit == kQuitNow)
            break;
        if (LockFreeNode* node = m_ReadyJobs->Pop())
        {
            ExecuteJob(AsInfo(node), 1);
            continue;
        }
        if (PublishQueuedGroup())
            continue;
        if (quit == kQuitWhenIdle)
            break;
        LockFreeNode* job = nullptr;
        if (SpinForWork(job))
        {
            if (job != nullptr)
                ExecuteJob(AsInfo(job), 1);
            continue;
        }
        // Nothing to run: sleep until work arrives. Every push of ready jobs or queued groups releases as
        // many sleepers as it adds jobs, and a release that comes first leaves its count behind, so no
        // wake-up is lost. (Spinning on without bound while jobs that wait on a dependency are pending only
        // slows the workers that run the dependency.)
        const int64_t asleep = MonotonicNanoseconds();
        WaitForWork();
        if (MonotonicNanoseconds() - asleep < kShortSleepNanoseconds)
            t_PollRounds = kSpinRounds;
    }
}
