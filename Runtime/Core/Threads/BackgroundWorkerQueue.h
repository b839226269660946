#pragma once

// Sixteen low-priority "BackgroundWorker" threads for long-running jobs, and the queue of callbacks that
// must run on the main thread (ExecuteAll, once per frame).

#include "Runtime/Core/Threads/JobGroup.h"

class JobQueue;
class LockFreeQueue;
class LockFreeStack;

class BackgroundWorkerQueue
{
public:
    enum
    {
        kWorkerCount = 16,
        kTempAllocatorSize = 32768,
    };

    BackgroundWorkerQueue();
    ~BackgroundWorkerQueue();
    BackgroundWorkerQueue(const BackgroundWorkerQueue&) = delete;
    BackgroundWorkerQueue& operator=(const BackgroundWorkerQueue&) = delete;

    void ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData, const JobFence& dependency);
    // Any thread: queues a callback for the main thread.
    void Enqueue(JobFunction function, void* userData);
    // Main thread: runs every queued callback in queue order.
    void ExecuteAll();

    JobQueue* GetQueue() const { return m_Queue; }

private:
    JobQueue* m_Queue;
    LockFreeQueue* m_Callbacks;
    LockFreeStack* m_CallbackPool;
};

BackgroundWorkerQueue* GetBackgroundWorkerQueue();
