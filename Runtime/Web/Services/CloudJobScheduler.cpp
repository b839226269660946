/*
 * Runs jobs one after another on a single worker by making each new job depend on the fence of the
 * previous one. Init creates the queue, Schedule extends the chain under the lock, and Shutdown
 * waits for the end of the chain before it deletes the queue.
 */
#include "Runtime/Web/Services/CloudJobScheduler.h"

#include <chrono>
#include <thread>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/Thread.h"

CloudJobScheduler::CloudJobScheduler() : m_Queue(nullptr) {}

CloudJobScheduler::~CloudJobScheduler()
{
    Shutdown();
}

bool CloudJobScheduler::Init()
{
    if (m_Queue != nullptr)
        return false;
    m_Queue = ORVEX_NEW(JobQueue, kMemCloudService, 1, 32768, -1, JobQueue::kScheduleNow | JobQueue::kNoDefaultDependency,
                        "CloudJobScheduler", "Worker Thread");
    if (m_Queue == nullptr)
        return false;
    m_Queue->SetThreadPriority(kThreadPriorityBelowNormal);
    return true;
}

bool CloudJobScheduler::Schedule(JobFunction function, void* userData)
{
    Mutex::AutoLock lock(m_Lock);
    if (m_Queue == nullptr)
        return false;
    // The queue's ready jobs are a stack: chaining keeps them in order.
    m_Last = m_Queue->ScheduleSingleJob(function, userData, m_Last);
    return true;
}

void CloudJobScheduler::WaitIdle()
{
    JobFence last;
    {
        Mutex::AutoLock lock(m_Lock);
        if (m_Queue == nullptr)
            return;
        // Copying the fence lets the wait run without the lock, so other threads are not held up
        // in Schedule.
        last = m_Last;
    }
    // Polled rather than waited on, so the jobs never run on the caller's thread.
    while (!last.IsEmpty() && !m_Queue->IsFenceDone(last))
        std::this_thread::sleep_for(std::chrono::microseconds(200));
}

bool CloudJobScheduler::Shutdown()
{
    if (m_Queue == nullptr)
        return false;
    WaitIdle();
    Mutex::AutoLock lock(m_Lock);
    m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
    ORVEX_DELETE(m_Queue, kMemCloudService);
    m_Queue = nullptr;
    // A fence from the deleted queue must not become the dependency of the first job after a later
    // Init.
    m_Last = JobFence();
    return true;
}
