#pragma once

// A pool of worker threads that run scheduled job groups. Nothing on the scheduling and running paths
// locks: ready jobs sit on a tagged lock-free stack, groups waiting to be published on a lock-free queue,
// group heads change only by compare-exchange, and records come from pools that are emptied only at
// shut-down.
//
// Each queue has its own node and info pools (tagged stacks); every record
// made is freed at shut-down through a push-only list. A group head is {first
// job or continuation list, 32-bit tag} in a 16-byte LockFreeTaggedHead (the
// 64-bit build cannot pack a pointer and a tag into 8 bytes). Tags count T
// (built/queued), T + 1 (published), T + 2 (complete) and survive recycling;
// taking a group's jobs names the tag expected, so an old look never takes a
// later use's jobs.
//
// Whoever takes the jobs publishes the group: the scheduler, the worker that
// dequeues it, a waiter, or the chaining of a dependent group (which publishes
// unpublished dependencies on the way down). A group held by a batch is marked
// queued at once, so it is not recycled before the kick queues it; the worker
// that dequeues a group published meanwhile lets it go. Idle workers poll a
// bounded while, then sleep on the wake-up count; each push of work wakes as
// many sleepers as it adds jobs. A waiter runs ready jobs and polls the same
// bounded while; then only the main thread blocks (a waiter entry in the
// group's continuation list signals it), other threads yield between looks.
// A dependency
// on a group of another queue is waited for at scheduling time instead of
// chained.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/JobGroup.h"

class LockFreeQueue;
class LockFreeStack;
class Semaphore;
class Thread;

struct JobDescription
{
    JobFunction function;
    void* userData;
};

class JobQueue
{
public:
    enum
    {
        kScheduleNow = 1,
        kNoDefaultDependency = 2,
    };
    enum QuitState
    {
        kRunning = 0,
        kQuitNow = 1,
        kQuitWhenIdle = 2,
    };

    JobQueue(int workerCount, size_t tempAllocatorSize, int firstAffinityProcessor, int flags, const char* groupName,
             const char* threadName);
    ~JobQueue();
    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void SetThreadPriority(int priority);
    void Shutdown(int quitState);

    int GetWorkerCount() const { return m_WorkerCount; }
    const char* GetGroupName() const { return m_GroupName; }
    const char* GetThreadName() const { return m_ThreadName; }
    const Thread* GetWorker(int index) const;

    // Building and scheduling groups.
    // A count below 1 makes a group of one job without a function, which
    // completes like any other once scheduled.
    JobGroup* CreateGroup(int jobCount, const JobFence& dependency, int flags);
    void SetJob(JobGroup* group, int index, void* function, void* userData, uint32_t jobFlags);
    void SetCompletion(JobGroup* group, JobFunction completion, void* userData);
    void ScheduleGroup(JobFence& fence, JobGroup* group, int mode);
    // One job in a group of its own, queued at once after `dependency`; the fence is done once it has run.
    JobFence ScheduleSingleJob(JobFunction function, void* userData, const JobFence& dependency = JobFence());
    // Queues groups held back with mode -1 (mode 0) in one step; used by batches. A held group that a
    // waiter has published meanwhile is queued too and let go by the worker that takes it from the queue;
    // its jobs run once.
    void EnqueueGroups(const JobFence* fences, int count);

    bool IsFenceDone(const JobFence& fence) const;
    void WaitForGroup(JobGroup* group, uint32_t version);
    // Runs one ready job, or publishes one queued group, on the calling thread; false when there was no work.
    bool ExecuteOneJob();

    JobFence GetIdleFence() const { return m_IdleFence; }

    struct RecordCache;

private:
    static void* WorkerEntry(void* userData);
    RecordCache* OwnCache();
    void WorkerLoop();
    JobInfo* TakeInfo();
    // A pooled group (the calling thread's cache first), or null when none is left.
    JobGroup* TakeGroup();
    void ReturnInfo(JobInfo* info);
    void RecycleGroup(JobGroup* group);
    bool TakeJobs(JobGroup* group, uint32_t tag, JobInfo*& first);
    bool StartTakenJobs(JobGroup* group, JobInfo* first, uint32_t firstCount, bool runFirst);
    void ChainOrPush(JobInfo* first, JobInfo* last, int count, JobFence dependency);
    void PushReady(JobInfo* first, JobInfo* last, int count);
    void ReleaseQueued(JobGroup* group);
    bool PublishQueuedGroup();
    void ExecuteJob(JobInfo* info, uint32_t count);
    void CompleteGroup(JobGroup* group);
    bool RegisterWaiter(JobGroup* group, uint32_t version, Semaphore* semaphore);
    // Wakes sleepers for `count` new jobs, less the workers polling (they take the work themselves).
    // `pushFenced` when the push was a full barrier, so no fence is needed before the look at the count.
    void ReleaseWorkers(int count, bool pushFenced = false);
    void WakeWorkers(int count);
    bool HasWork() const;
    // Polls a bounded while for ready jobs, queued groups or a quit, counted in m_PollingWorkers; true when
    // one appeared. A ready job taken while polling comes back in `job`, for the caller to run. After a poll
    // that found nothing the worker's next poll is shorter (see kShortestPollShare).
    bool SpinForWork(LockFreeNode*& job);
    bool FoundWork(LockFreeNode*& job, int rank);
    void WaitForWork();

    LockFreeStack* m_ReadyJobs;
    LockFreeQueue* m_GroupQueue;
    LockFreeStack* m_NodePool;
    LockFreeStack* m_InfoPool;
    JobGroup* m_AllocatedGroups;
    JobInfo* m_AllocatedInfos;
    JobFence m_IdleFence;
    int m_WorkerCount;
    Thread* m_Workers;
    // Per-thread record caches: one per worker (taken in start order), the last for the main thread.
    RecordCache* m_Caches;
    int m_CacheCount;
    int m_CachesTaken;
    int m_WakeMaximum;
    Semaphore* m_WakeSemaphore;
    int m_QuitState;
    bool m_ShutDown;
    const char* m_GroupName;
    const char* m_ThreadName;
    // The counts workers write as they poll and sleep sit on lines of their own, away from the fields every
    // push and pop reads.
    // Wake-up count: negative = number of sleeping workers; at most m_WakeMaximum (the worker count).
    alignas(64) int m_WakeCount;
    // Workers polling before they sleep. A push leaves that many of its jobs to them; a worker looks once more
    // after it stops polling, so work pushed meanwhile is seen or wakes a sleeper.
    alignas(64) int m_PollingWorkers;
};
