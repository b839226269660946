/*
 * Runs engine work on one process-wide queue and supplies the helpers that shape that work:
 * fences, range splitting, item packing and fence lists. A scheduling call with work to do first
 * waits out whatever its output fence still stands for, then settles the dependency, builds a
 * group, fills in the jobs and hands the group to the queue with the fence. Waiting goes through
 * the queue that owns the fence's group, so fences of other queues can be waited for as well. The
 * queue must have been created before anything is scheduled. The range and packing helpers write
 * into arrays the caller provides.
 */
#include "Runtime/Core/Threads/JobSystem.h"

#include <sched.h>
#include <unistd.h>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"

void DestroyMainThreadJobWaitSemaphore();
void CreateBackgroundWorkerQueue();
void DestroyBackgroundWorkerQueue();

namespace
{
// Null before creation and again after shut-down. The thread count, IsJobSystemCreated and
// ExecuteOneJob allow for null; the scheduling functions use the pointer directly.
JobQueue* s_JobQueue = nullptr;

// A dependency on another queue's group is waited for here, so that a group's jobs only ever wait for work of
// their own queue.
JobFence ResolveDependency(JobQueue* queue, const JobFence& dependency, int flags)
{
    JobFence result = dependency;
    // An empty dependency is replaced by the queue's idle fence, unless the caller asked for no
    // default.
    if (result.group == nullptr && !(flags & kJobNoDefaultDependency))
        result = queue->GetIdleFence();
    if (result.group != nullptr && result.group->queue != queue)
    {
        // This blocks the calling thread until the foreign group is done. The empty fence returned
        // afterwards means no dependency at all; the idle fence is not put in its place.
        WaitForFence(result);
        result = JobFence();
    }
    return result;
}

// Reusing a fence waits here for its earlier work, which nothing could wait for through this fence
// once it is overwritten. If the caller passes the same object as output fence and dependency, the
// dependency is already done and empty when it is resolved.
void PrepareOutputFence(JobFence& fence)
{
    if (!fence.IsEmpty())
        SyncFence(fence);
}
} // namespace

// One processor is left for the main thread: 8 processors give 7 workers, 1 still gives 1, and 200
// are cut to 128.
int JobWorkerCountForProcessors(int processorCount)
{
    int workers = processorCount - 1;
    if (workers < 1)
        workers = 1;
    return workers > kMaxJobWorkerThreads ? kMaxJobWorkerThreads : workers;
}

int GetLogicalProcessorCount()
{
    // The processors this process may run on: a process pinned to two cores
    // (taskset, a container's CPU set) that made a worker per core of the
    // machine would have its workers and main thread take turns on those two.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof(allowed), &allowed) == 0)
    {
        const int count = CPU_COUNT(&allowed);
        if (count > 0)
            return count;
    }
    // Reached when the affinity call fails, for instance because the kernel's mask is larger than
    // cpu_set_t. sysconf answers -1 on failure, which becomes 1.
    long count = sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<int>(count) : 1;
}

void CreateJobSystem(const char* groupName, const char* threadName, int workerCount)
{
    if (s_JobQueue != nullptr)
        return;
    // Has to come before the clamp below, which would turn -1 into a single worker. On one
    // processor the result is 0, and the clamp raises it to 1.
    if (workerCount == -1)
        workerCount = GetLogicalProcessorCount() - 1;
    if (workerCount < 1)
        workerCount = 1;
    if (workerCount > kMaxJobWorkerThreads)
        workerCount = kMaxJobWorkerThreads;
    s_JobQueue =
        ORVEX_NEW(JobQueue, kMemJobScheduler, workerCount, kJobWorkerTempAllocatorSize, -1, 0, groupName, threadName);
}

void InitializeJobSystem()
{
    CreateJobSystem("Orvex Job System", "Worker Thread", -1);
    CreateBackgroundWorkerQueue();
}

void ShutdownJobSystem()
{
    // Tears down in the reverse order of InitializeJobSystem. The wait semaphore goes last, once
    // no group of the main queue is left to signal it.
    DestroyBackgroundWorkerQueue();
    if (s_JobQueue != nullptr)
    {
        s_JobQueue->Shutdown(JobQueue::kQuitNow);
        ORVEX_DELETE(s_JobQueue, kMemJobScheduler);
        s_JobQueue = nullptr;
    }
    DestroyMainThreadJobWaitSemaphore();
}

JobQueue* GetJobQueue()
{
    return s_JobQueue;
}

int GetJobQueueThreadCount()
{
    return s_JobQueue != nullptr ? s_JobQueue->GetWorkerCount() : 0;
}

bool IsJobSystemCreated()
{
    return s_JobQueue != nullptr;
}

// ---------------------------------------------------------------------------------------------------------------
// Scheduling

void ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData, const JobFence& dependency, int flags)
{
    PrepareOutputFence(fence);
    // The flags go through unchanged: kJobScheduleNow and kJobNoDefaultDependency have the same
    // values, 1 and 2, as the queue's own kScheduleNow and kNoDefaultDependency, so the two enums
    // must be kept in step.
    JobGroup* group = s_JobQueue->CreateGroup(1, ResolveDependency(s_JobQueue, dependency, flags), flags);
    s_JobQueue->SetJob(group, 0, reinterpret_cast<void*>(function), userData, 0);
    s_JobQueue->ScheduleGroup(fence, group, flags & kJobScheduleNow);
}

void ScheduleJob(JobFence& fence, JobFunction function, void* userData, int flags)
{
    ScheduleJobDepends(fence, function, userData, JobFence(), flags);
}

void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunction function, void* userData, int count,
                               const JobFence& dependency, JobFunction completion, int flags)
{
    PrepareOutputFence(fence);
    // No group is made here, so the output fence stays empty and counts as done. The completion
    // runs on the calling thread before the function returns.
    if (count <= 0)
    {
        // Nothing to run in parallel: the completion still follows the dependency.
        if (completion != nullptr)
        {
            WaitForFence(dependency);
            completion(userData);
        }
        return;
    }
    JobGroup* group = s_JobQueue->CreateGroup(count, ResolveDependency(s_JobQueue, dependency, flags), flags);
    // All jobs share function and userData and differ only in the index, which is packed into the
    // same 32-bit word as the flags and so must stay clear of the flag bits.
    for (int i = 0; i < count; ++i)
        s_JobQueue->SetJob(group, i, reinterpret_cast<void*>(function), userData,
                           static_cast<uint32_t>(i) | JobInfo::kFlagIndexed | JobInfo::kFlagListed);
    // Set before scheduling, because workers may run and finish the group as soon as it is handed
    // over.
    s_JobQueue->SetCompletion(group, completion, userData);
    s_JobQueue->ScheduleGroup(fence, group, flags & kJobScheduleNow);
}

void ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, int count, JobFunction completion,
                        int flags)
{
    ScheduleJobForEachDepends(fence, function, userData, count, JobFence(), completion, flags);
}

void ScheduleDifferentJobsDepends(JobFence& fence, const JobDescription* jobs, int count, const JobFence& dependency,
                                  int flags)
{
    // Returns before the output fence is touched, so with no jobs it keeps standing for its
    // earlier work.
    if (count <= 0)
        return;
    PrepareOutputFence(fence);
    JobGroup* group = s_JobQueue->CreateGroup(count, ResolveDependency(s_JobQueue, dependency, flags), flags);
    for (int i = 0; i < count; ++i)
        s_JobQueue->SetJob(group, i, reinterpret_cast<void*>(jobs[i].function), jobs[i].userData, JobInfo::kFlagListed);
    s_JobQueue->ScheduleGroup(fence, group, flags & kJobScheduleNow);
}

void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, int count, int flags)
{
    ScheduleDifferentJobsDepends(fence, jobs, count, JobFence(), flags);
}

void ClearFence(JobFence& fence)
{
    fence = JobFence();
}

void WaitForFence(const JobFence& fence)
{
    if (fence.group != nullptr)
        fence.group->queue->WaitForGroup(fence.group, fence.version);
}

void SyncFence(JobFence& fence)
{
    WaitForFence(fence);
    ClearFence(fence);
}

bool IsFenceDone(const JobFence& fence)
{
    if (fence.group == nullptr)
        return true;
    return fence.group->queue->IsFenceDone(fence);
}

bool ExecuteOneJob()
{
    return s_JobQueue != nullptr && s_JobQueue->ExecuteOneJob();
}

// ---------------------------------------------------------------------------------------------------------------
// Ranges

int ComputeJobCountForRangeWithWorkers(int items, int minimumPerJob, int workerCount)
{
    if (workerCount <= 0)
        return 1;
    if (minimumPerJob < 1)
        minimumPerJob = 1;
    // Allows two jobs per worker plus two, but no more than the items fill at the minimum size,
    // and at most 16. With 3 workers and a minimum of 10, 1000 items give 8 jobs and 45 items give
    // 5. Zero items give 0.
    int count = 2 * workerCount + 2;
    int byItems = (items + minimumPerJob - 1) / minimumPerJob;
    if (byItems < count)
        count = byItems;
    return count < kMaxJobsPerRange ? count : kMaxJobsPerRange;
}

int ComputeJobCountForRange(int items, int minimumPerJob)
{
    return ComputeJobCountForRangeWithWorkers(items, minimumPerJob, GetJobQueueThreadCount());
}

int ComputeJobCountForRangeClamped(int items, int minimumPerJob)
{
    int workers = GetJobQueueThreadCount();
    int count = ComputeJobCountForRangeWithWorkers(items, minimumPerJob, workers);
    // Without a queue the worker count is 0, which would cut the count to 0; the last line brings
    // it back to 1.
    if (count > workers)
        count = workers;
    return count < 1 ? 1 : count;
}

// Rounds the block size up, so there may be fewer ranges than blocks asked for, and the last may
// be short: 10 items in 4 blocks give 3, 3, 3, 1, while 5 items in 4 blocks give only 2, 2, 1. The
// array needs room for `blocks` entries; the return value tells how many were written.
int SplitIntoBlockRanges(BlockRange* ranges, int items, int blocks)
{
    if (items <= 0)
        return 0;
    if (blocks < 1)
        blocks = 1;
    int per = (items + blocks - 1) / blocks;
    int count = (items + per - 1) / per;
    for (int i = 0; i < count; ++i)
    {
        ranges[i].startIndex = i * per;
        ranges[i].rangeSize = i + 1 < count ? per : items - i * per;
        ranges[i].rangesTotal = count;
    }
    return count;
}

// The job count never exceeds kMaxJobsPerRange, so an array of 16 ranges is large enough.
int ConfigureBlockRanges(BlockRange* ranges, int items, int minimumPerJob)
{
    return SplitIntoBlockRanges(ranges, items, ComputeJobCountForRange(items, minimumPerJob));
}

// Skips ranges that stealing has emptied, and answers 0 when no earlier range holds items.
int GetPrecedingRangeEnd(const BlockRange* ranges, int index)
{
    for (int i = index - 1; i >= 0; --i)
        if (ranges[i].rangeSize > 0)
            return ranges[i].startIndex + ranges[i].rangeSize;
    return 0;
}

// Takes the last item off the nearest earlier range that still has one and answers its index, or
// -1. Items up to and including `lowest` stay put: with a range of 3, 4, 5 and lowest 4, the first
// call takes 5 and the next answers -1. Ranges further back are not tried then.
int StealFromPrecedingRange(BlockRange* ranges, int index, int lowest)
{
    for (int i = index - 1; i >= 0; --i)
    {
        if (ranges[i].rangeSize <= 0)
            continue;
        int last = ranges[i].startIndex + ranges[i].rangeSize - 1;
        if (last <= lowest)
            return -1;
        ranges[i].rangeSize -= 1;
        return last;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------------------------
// Packing

void InitializeJobItemPacker(JobItemPacker& packer, JobPackerJob* jobs, int maxItemsPerJob)
{
    packer.jobIndex = 0;
    packer.itemsInJob = 0;
    packer.sourceIndex = 0;
    packer.jobs = jobs;
    packer.maxItemsPerJob = maxItemsPerJob < 1 ? 1 : maxItemsPerJob;
    jobs[0] = JobPackerJob{0, 0};
}

// Fills the current job before opening another, splitting a source where needed. With at most 4
// items per job, a source of 6 gives ranges {0,4} for job 0 and {4,2} for job 1; a following
// source of 3 gives {0,2} for job 1 and {2,1} for job 2. `rangeCount` must start at 0 and carry
// over between calls, since each job's ranges have to be consecutive.
JobPackerJob PackItemsIntoJobs(JobItemPacker& packer, int itemCount, JobItemRange* ranges, int* sources,
                               int& rangeCount)
{
    JobPackerJob added{rangeCount, 0};
    for (int start = 0; start < itemCount;)
    {
        // A full job is left behind only when another item needs a place, so no empty job trails
        // at the end.
        if (packer.itemsInJob >= packer.maxItemsPerJob)
        {
            packer.jobIndex += 1;
            packer.itemsInJob = 0;
            packer.jobs[packer.jobIndex] = JobPackerJob{rangeCount, 0};
        }
        int room = packer.maxItemsPerJob - packer.itemsInJob;
        int take = itemCount - start < room ? itemCount - start : room;
        ranges[rangeCount] = JobItemRange{start, take};
        sources[rangeCount] = packer.sourceIndex;
        rangeCount += 1;
        packer.jobs[packer.jobIndex].rangeCount += 1;
        packer.itemsInJob += take;
        added.rangeCount += 1;
        start += take;
    }
    // Advances even for a source without items, so source numbers match the order of the calls.
    packer.sourceIndex += 1;
    return added;
}

// ---------------------------------------------------------------------------------------------------------------
// Fence lists

struct JobFenceList
{
    int capacity;
    int count;
    int closed;
    // The first of `capacity` fences; the allocation is made larger to hold the rest behind the
    // struct.
    JobFence fences[1];
};

JobFenceList* AllocateJobFenceList(int capacity)
{
    if (capacity < 1)
        capacity = 1;
    size_t size = sizeof(JobFenceList) + sizeof(JobFence) * static_cast<size_t>(capacity - 1);
    JobFenceList* list = static_cast<JobFenceList*>(ORVEX_MALLOC(kMemTempJobAlloc, size));
    list->capacity = capacity;
    list->count = 0;
    list->closed = 0;
    // The memory comes raw from the allocator, and scheduling into a slot first looks whether its
    // fence is empty, so every slot has to start out empty.
    for (int i = 0; i < capacity; ++i)
        list->fences[i] = JobFence();
    return list;
}

bool ScheduleJobForEachIntoFenceList(JobFenceList* list, JobForEachFunction function, void* userData, int count,
                                     const JobFence& dependency, JobFunction completion, int flags)
{
    ORVEX_ERROR_RETURN(list != nullptr && !list->closed && list->count < list->capacity, false,
                       "Job fence list is closed or full");
    JobFence& fence = list->fences[list->count++];
    ScheduleJobForEachDepends(fence, function, userData, count, dependency, completion, flags);
    return true;
}

namespace
{
// Runs as a job and owns the list: it is freed here, so nobody may use it after
// CombineJobFenceList. Slots whose parallel-for had no items hold empty fences and are passed at
// once.
void WaitForFenceList(void* userData)
{
    JobFenceList* list = static_cast<JobFenceList*>(userData);
    for (int i = 0; i < list->count; ++i)
        WaitForFence(list->fences[i]);
    ORVEX_FREE(kMemTempJobAlloc, list);
}
} // namespace

void CombineJobFenceList(JobFence& fence, JobFenceList* list, int flags)
{
    if (list == nullptr)
        return;
    list->closed = 1;
    // Depending on the first fence keeps the waiting job from starting before that work is done;
    // the job itself then waits for the others.
    JobFence first = list->count > 0 ? list->fences[0] : JobFence();
    ScheduleJobDepends(fence, WaitForFenceList, list, first, flags);
}
