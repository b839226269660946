#pragma once

// Records of the job queue: one JobInfo per job, one JobGroup per scheduled set of jobs. Both are recycled
// by their queue and freed only when the queue shuts down.

#include <cstdint>

#include "Runtime/Core/Threads/JobFence.h"

typedef void (*JobFunction)(void* userData);
typedef void (*JobForEachFunction)(void* userData, unsigned index);

struct JobGroup;
struct JobWaiter;

struct JobInfo
{
    enum
    {
        kIndexMask = 0x3FFFFFFF,
        kFlagIndexed = 0x40000000,
        kFlagListed = 0x80000000u,
    };

    JobInfo* next;
    void* function;
    void* userData;
    uint32_t flags;
    JobGroup* owner;
    JobInfo* nextAllocated;
};

struct JobGroup
{
    // Stage of the group: tag T built or queued, T + 1 published, T + 2 complete.
    uint32_t tag;
    int remaining;
    JobInfo* jobs;
    JobInfo* lastJob;
    int jobCount;
    class JobQueue* queue;
    JobFunction completion;
    void* completionUserData;
    JobFence dependency;
    int mode;
    bool queued;
    // Groups that wait for this one to complete (published with an unfinished dependency).
    JobGroup* firstDependent;
    JobGroup* nextDependent;
    // Threads blocked until this group completes.
    JobWaiter* waiters;
    JobGroup* nextFree;
    JobGroup* nextQueued;
    JobGroup* nextAllocated;
};

struct JobWaiter
{
    class Semaphore* semaphore;
    JobWaiter* next;
};
