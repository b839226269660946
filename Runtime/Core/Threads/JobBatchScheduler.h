#pragma once

// Collects single jobs and parallel-fors on the main job queue and hands them over in one step. A maximum
// of -2 flushes every worker-count jobs (at least 1), -1 only on KickJobs.

#include "Runtime/Core/Threads/JobGroup.h"

class JobBatchScheduler
{
public:
    enum
    {
        kNeverFlush = -1,
        kFlushPerWorkerCount = -2,
    };

    JobBatchScheduler(int flags, int maximumBatch);
    ~JobBatchScheduler();
    JobBatchScheduler(const JobBatchScheduler&) = delete;
    JobBatchScheduler& operator=(const JobBatchScheduler&) = delete;

    void ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData, const JobFence& dependency);
    void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunction function, void* userData, int count,
                                   JobFunction completion, const JobFence& dependency);
    void KickJobs();

    void SetDefaultDependency(const JobFence& fence) { m_DefaultDependency = fence; }
    int GetBatchJobCount() const { return m_BatchJobs; }
    int GetMaximumBatch() const { return m_MaximumBatch; }

private:
    void Add(JobFence& fence, JobGroup* group, int jobs);

    JobFence* m_Groups;
    int m_GroupCount;
    int m_GroupCapacity;
    JobFence m_DefaultDependency;
    int m_MaximumBatch;
    int m_BatchJobs;
    int m_Flags;
};
