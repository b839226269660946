#pragma once

// Many small items of one kind (graphs to prepare, Animators to evaluate or
// write) on the job system: the items are cut into runs of consecutive
// items, a few runs a thread (ComputeJobCountForRange), one run a job index,
// so that a job costs more than its scheduling and the workers wake for a
// handful of jobs, not one an item. Without a job system the items run on
// the calling thread in order.
//
// Threading: called on the main thread; `function` runs on the workers and
// the waiting caller, each item exactly once.

#include <cstdint>

#include "Runtime/Core/Threads/JobSystem.h"

struct JobItemRuns
{
    JobForEachFunction function;
    void* userData;
    uint32_t count;
    uint32_t runs;

    static void RunJob(void* runsData, unsigned index)
    {
        const JobItemRuns& items = *static_cast<const JobItemRuns*>(runsData);
        const uint32_t begin = uint32_t(uint64_t(items.count) * index / items.runs);
        const uint32_t end = uint32_t(uint64_t(items.count) * (index + 1) / items.runs);
        for (uint32_t i = begin; i < end; ++i)
            items.function(items.userData, i);
    }
};

// Schedules `function` over items [0, count) of `userData` in runs; `runs`
// must outlive the fence. Without a job system, or for no items, the items
// run here and the fence stays empty.
inline void ScheduleJobItemRuns(JobFence& fence, JobItemRuns& runs, JobForEachFunction function, void* userData,
                                uint32_t count)
{
    runs = JobItemRuns{function, userData, count, 0};
    if (count == 0)
        return;
    if (!IsJobSystemCreated())
    {
        for (uint32_t i = 0; i < count; ++i)
            function(userData, i);
        return;
    }
    runs.runs = uint32_t(ComputeJobCountForRange(int(count), 1));
    ScheduleJobForEach(fence, &JobItemRuns::RunJob, &runs, int(runs.runs), nullptr);
}
