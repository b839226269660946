#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
BackgroundWorkerQueue* s_BackgroundWorkerQueue = nullptr;
}

void CreateBackgroundWorkerQueue()
{
    if (s_BackgroundWorkerQueue == nullptr)
        s_BackgroundWorkerQueue = ORVEX_NEW(BackgroundWorkerQueue, kMemJobScheduler);
}

void DestroyBackgroundWorkerQueue()
{
    ORVEX_DELETE(s_BackgroundWorkerQueue, kMemJobScheduler);
    s_BackgroundWorkerQueue = nullptr;
}

BackgroundWorkerQueue* GetBackgroundWorkerQueue()
{
    return s_BackgroundWorkerQueue;
}

BackgroundWorkerQueue::BackgroundWorkerQueue()
{
    m_Queue = ORVEX_NEW(JobQueue, kMemJobScheduler, kWorkerCount, kTempAllocatorSize, -1, 2, "BackgroundWorker",
                        "BackgroundWorker");
    m_Queue->SetThreadPriority(kThreadPriorityLowest);
    m_Callbacks = CreateLockFreeQueue();
    m_CallbackPool = CreateLockFreeStack();
}

BackgroundWorkerQueue::~BackgroundWorkerQueue()
{
    // Workers finish what is ready, then leave.
    m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
    ORVEX_DELETE(m_Queue, kMemJobScheduler);
    // Callbacks still queued are dropped without running.
    while (LockFreeNode* node = m_Callbacks->Dequeue())
        m_CallbackPool->Push(node);
    while (LockFreeNode* node = m_CallbackPool->Pop())
        DestroyLockFreeNode(node);
    DestroyLockFreeQueue(m_Callbacks);
    DestroyLockFreeStack(m_CallbackPool);
}

void BackgroundWorkerQueue::ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData,
                                               const JobFence& dependency)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    // Groups of another queue are not chained across queues: wait for such a dependency first.
    JobFence resolved = dependency;
    if (resolved.group != nullptr && resolved.group->queue != m_Queue)
    {
        WaitForFence(resolved);
        resolved = JobFence();
    }
    JobGroup* group = m_Queue->CreateGroup(1, resolved, 0);
    m_Queue->SetJob(group, 0, reinterpret_cast<void*>(function), userData, 0);
    m_Queue->ScheduleGroup(fence, group, 0);
}

void BackgroundWorkerQueue::Enqueue(JobFunction function, void* userData)
{
    LockFreeNode* node = m_CallbackPool->Pop();
    if (node == nullptr)
        node = CreateLockFreeNode();
    node->SetData(0, reinterpret_cast<void*>(function));
    node->SetData(1, userData);
    m_Callbacks->Enqueue(node);
}

void BackgroundWorkerQueue::ExecuteAll()
{
    while (LockFreeNode* node = m_Callbacks->Dequeue())
    {
        JobFunction function = reinterpret_cast<JobFunction>(node->GetData(0));
        void* userData = node->GetData(1);
        m_CallbackPool->Push(node);
        function(userData);
    }
}
