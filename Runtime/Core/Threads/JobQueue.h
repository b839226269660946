#pragma once

// A pool of worker threads that run scheduled job groups. Ready jobs, queued groups and the record pools
// share one lock held only for list updates; job functions always run outside it.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/JobGroup.h"

class Thread;
class Mutex;
class Semaphore;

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
    JobGroup* CreateGroup(int jobCount, const JobFence& dependency, int flags);
    void SetJob(JobGroup* group, int index, void* function, void* userData, uint32_t jobFlags);
    void SetCompletion(JobGroup* group, JobFunction completion, void* userData);
    void ScheduleGroup(JobFence& fence, JobGroup* group, int mode);
    // Queues already built groups (mode 0) in one step; used by batches.
    // Groups that a waiter has published meanwhile (or that completed) are skipped.
    void EnqueueGroups(const JobFence* fences, int count);

    bool IsFenceDone(const JobFence& fence) const;
    void WaitForGroup(JobGroup* group, uint32_t version);
    // Runs one ready job, or publishes one queued group, on the calling thread; false when there was no work.
    bool ExecuteOneJob();

    JobFence GetIdleFence() const { return m_IdleFence; }

private:
    static void* WorkerEntry(void* userData);
    void WorkerLoop();
    JobGroup* TakeGroupLocked();
    JobInfo* TakeInfoLocked();
    void PublishLocked(JobGroup* group);
    void PushReadyLocked(JobGroup* group);
    void RemoveQueuedLocked(JobGroup* group);
    void WakeWorkersLocked(int count);
    void ExecuteJob(JobInfo* info);
    void CompleteGroupLocked(JobGroup* group);

    Mutex* m_Lock;
    Semaphore* m_WakeSemaphore;
    int m_SleepingWorkers;
    JobInfo* m_ReadyFirst;
    JobInfo* m_ReadyLast;
    JobGroup* m_QueuedFirst;
    JobGroup* m_QueuedLast;
    JobGroup* m_FreeGroups;
    JobInfo* m_FreeInfos;
    JobGroup* m_AllocatedGroups;
    JobInfo* m_AllocatedInfos;
    JobFence m_IdleFence;
    int m_WorkerCount;
    Thread* m_Workers;
    volatile int m_PendingJobs;
    volatile int m_ActiveWorkers;
    volatile int m_QuitState;
    bool m_ShutDown;
    const char* m_GroupName;
    const char* m_ThreadName;
};
