#pragma once

// The process-wide job system: the main JobQueue ("Worker Thread" workers, one per logical processor but one,
// 1..128) and the BackgroundWorkerQueue, with the scheduling and fence functions engine code uses.

#include <cstddef>
#include <cstdint>

#include "Runtime/Core/Threads/JobGroup.h"
#include "Runtime/Core/Threads/JobQueue.h"

enum
{
    kJobScheduleNow = 1,
    kJobNoDefaultDependency = 2,
    kMaxJobWorkerThreads = 128,
    kJobWorkerTempAllocatorSize = 262144,
    kMaxJobsPerRange = 16,
};

// Start-up and shut-down (graphics initialization and the player clean-up call these).
void InitializeJobSystem();
void CreateJobSystem(const char* groupName, const char* threadName, int workerCount);
void ShutdownJobSystem();
JobQueue* GetJobQueue();
int GetJobQueueThreadCount();
bool IsJobSystemCreated();
// Workers for a number of logical processors: one per processor but one, clamped to 1..128.
int JobWorkerCountForProcessors(int processorCount);
// The logical processors this process may run on (its affinity mask).
int GetLogicalProcessorCount();

void ScheduleJob(JobFence& fence, JobFunction function, void* userData, int flags = kJobScheduleNow);
void ScheduleJobDepends(JobFence& fence, JobFunction function, void* userData, const JobFence& dependency,
                        int flags = kJobScheduleNow);
void ScheduleJobForEach(JobFence& fence, JobForEachFunction function, void* userData, int count, JobFunction completion,
                        int flags = kJobScheduleNow);
void ScheduleJobForEachDepends(JobFence& fence, JobForEachFunction function, void* userData, int count,
                               const JobFence& dependency, JobFunction completion, int flags = kJobScheduleNow);
void ScheduleDifferentJobs(JobFence& fence, const JobDescription* jobs, int count, int flags = kJobScheduleNow);
void ScheduleDifferentJobsDepends(JobFence& fence, const JobDescription* jobs, int count, const JobFence& dependency,
                                  int flags = kJobScheduleNow);

void ClearFence(JobFence& fence);
void SyncFence(JobFence& fence);
void WaitForFence(const JobFence& fence);
bool IsFenceDone(const JobFence& fence);
bool ExecuteOneJob();

// Splitting work into ranges.
struct BlockRange
{
    int startIndex;
    int rangeSize;
    int rangesTotal;
};

int ComputeJobCountForRange(int items, int minimumPerJob);
int ComputeJobCountForRangeWithWorkers(int items, int minimumPerJob, int workerCount);
int ComputeJobCountForRangeClamped(int items, int minimumPerJob);
int SplitIntoBlockRanges(BlockRange* ranges, int items, int blocks);
int ConfigureBlockRanges(BlockRange* ranges, int items, int minimumPerJob);
int GetPrecedingRangeEnd(const BlockRange* ranges, int index);
int StealFromPrecedingRange(BlockRange* ranges, int index, int lowest);

// Packing the items of several sources into jobs of at most a maximum number of items.
struct JobItemRange
{
    int start; // within its source
    int count;
};

struct JobPackerJob
{
    int firstRange;
    int rangeCount;
};

struct JobItemPacker
{
    int jobIndex;
    int itemsInJob;
    int sourceIndex;
    JobPackerJob* jobs;
    int maxItemsPerJob;
};

void InitializeJobItemPacker(JobItemPacker& packer, JobPackerJob* jobs, int maxItemsPerJob);
// Appends the ranges of the next source to `ranges` and `sources` (at `rangeCount`, which grows) and answers
// the ranges it added.
JobPackerJob PackItemsIntoJobs(JobItemPacker& packer, int itemCount, JobItemRange* ranges, int* sources,
                               int& rangeCount);

// Fence lists: several parallel-fors combined into one fence.
struct JobFenceList;
JobFenceList* AllocateJobFenceList(int capacity);
bool ScheduleJobForEachIntoFenceList(JobFenceList* list, JobForEachFunction function, void* userData, int count,
                                     const JobFence& dependency, JobFunction completion, int flags = kJobScheduleNow);
// Closes the list and schedules one job that waits for every listed fence and then frees the list; `fence`
// then stands for all of them.
void CombineJobFenceList(JobFence& fence, JobFenceList* list, int flags = kJobScheduleNow);
