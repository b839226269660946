#pragma once

// One service container's background worker: a job queue of one thread
// (group "CloudJobScheduler", thread "Worker Thread", below normal priority,
// a 32768-byte temporary allocator). Jobs run one at a time in the order they
// were scheduled: each one waits for the one before.
//
// Threading: Schedule may be called from any thread; Init and Shutdown from
// the owner's thread only.

#include "Runtime/Core/Threads/JobFence.h"
#include "Runtime/Core/Threads/JobGroup.h"
#include "Runtime/Core/Threads/Mutex.h"

class JobQueue;

class CloudJobScheduler
{
public:
    CloudJobScheduler();
    ~CloudJobScheduler();
    CloudJobScheduler(const CloudJobScheduler&) = delete;
    CloudJobScheduler& operator=(const CloudJobScheduler&) = delete;

    // False when the worker already runs.
    bool Init();
    // False (and the job does not run) when the scheduler is not initialised.
    bool Schedule(JobFunction function, void* userData);
    // Returns once every job scheduled so far has run.
    void WaitIdle();
    // Runs the jobs still queued, then stops the worker; false when it was not
    // running.
    bool Shutdown();
    bool IsRunning() const { return m_Queue != nullptr; }

private:
    JobQueue* m_Queue;
    JobFence m_Last;
    Mutex m_Lock;
};
