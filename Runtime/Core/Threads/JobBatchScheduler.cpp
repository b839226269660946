/*
 * Gathers job groups and passes them to the job queue in one enqueue. Scheduling builds a group,
 * fills in its jobs and ends in Add, which stores a copy of the caller's fence in a growing array;
 * empty loops bypass this. KickJobs hands the array over on request, from the destructor, or once
 * the job total reaches the maximum. Until then callers hold fences for groups not yet enqueued
 * here.
 */
#include "Runtime/Core/Threads/JobBatchScheduler.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"

JobBatchScheduler::JobBatchScheduler(int flags, int maximumBatch)
    : m_Groups(nullptr), m_GroupCount(0), m_GroupCapacity(0), m_MaximumBatch(maximumBatch), m_BatchJobs(0),
      m_Flags(flags)
{
    if (m_MaximumBatch == kFlushPerWorkerCount)
    {
        m_MaximumBatch = GetJobQueueThreadCount();
        if (m_MaximumBatch < 1)
            m_MaximumBatch = 1;
    }
}

JobBatchScheduler::~JobBatchScheduler()
{
    // Callers already hold fences for the groups still gathered, so these must be enqueued before
    // the list is freed.
    KickJobs();
    if (m_Groups != nullptr)
        ORVEX_FREE(kMemThread, m_Groups);
}

void JobBatchScheduler::Add(JobFence& fence, JobGroup* group, int jobs)
{
    GetJobQueue()->ScheduleGroup(fence, group, -1);
    if (m_GroupCount == m_GroupCapacity)
    {
        m_GroupCapacity = m_GroupCapacity ? m_GroupCapacity * 2 : 16;
        m_Groups = static_cast<JobFence*>(ORVEX_REALLOC(kMemThread, m_Groups, sizeof(JobFence) * m_GroupCapacity));
    }
    m_Groups[m_GroupCount++] = fence;
    m_BatchJobs += jobs;
    // Tested after the whole group is added, so a group is never split: with a maximum of 8 and 6
    // jobs gathered, a loop of 100 leaves in a batch of 106.
    if (m_MaximumBatch != kNeverFlush && m_BatchJobs >= m_MaximumBatch)
        KickJobs();
}

void JobBatchScheduler::ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData,
                                           const JobFence& dependency)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateGroup(1, dependency.IsEmpty() ? m_DefaultDependency : dependency, m_Flags);
    queue->SetJob(group, 0, reinterpret_cast<void*>(function), userData, JobInfo::kFlagListed);
    Add(fence, group, 1);
}

void JobBatchScheduler::ScheduleJobForEachDepends(JobFence& fence, JobForEachFunction function, void* userData,
                                                  int count, JobFunction completion, const JobFence& dependency)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
    if (count <= 0)
    {
        ::ScheduleJobForEachDepends(fence, function, userData, 0, dependency, completion);
        return;
    }
    JobQueue* queue = GetJobQueue();
    JobGroup* group = queue->CreateGroup(count, dependency.IsEmpty() ? m_DefaultDependency : dependency, m_Flags);
    // The index shares one word with the flags, so count must not reach into the flag bits.
    for (int i = 0; i < count; ++i)
        queue->SetJob(group, i, reinterpret_cast<void*>(function), userData,
                      static_cast<uint32_t>(i) | JobInfo::kFlagIndexed | JobInfo::kFlagListed);
    queue->SetCompletion(group, completion, userData);
    Add(fence, group, count);
}

void JobBatchScheduler::KickJobs()
{
    if (m_GroupCount == 0)
        return;
    GetJobQueue()->EnqueueGroups(m_Groups, m_GroupCount);
    // Only the counts are reset; the array keeps its capacity for the next batch.
    m_GroupCount = 0;
    m_BatchJobs = 0;
}
