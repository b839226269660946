#pragma once

// Records of the job queue: one JobInfo per job (the first inside its group's record), one JobGroup per
// scheduled set of jobs. Both are recycled through their queue's pools and freed only when the queue shuts
// down, because lock-free readers may still look at a record after it went back to its pool.

#include <cstdint>

#include "Runtime/Core/Threads/Internal/LockFreeTaggedHead.h"
#include "Runtime/Core/Threads/JobFence.h"

typedef void (*JobFunction)(void* userData);
typedef void (*JobForEachFunction)(void* userData, unsigned index);

struct JobGroup;
struct LockFreeNode;

// The first word is the link of the ready stack, the info pool and continuation lists, so it is read and
// written atomically (through LockFreeNode's accessors or __atomic builtins).
struct alignas(16) JobInfo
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
    // Null for a waiter entry of a continuation list (the function releases a waiting thread).
    JobGroup* owner;
    JobInfo* nextAllocated;
};

struct alignas(16) JobGroup
{
    enum : uint32_t
    {
        kQueuedBit = 0x80000000u,
    };

    // Pointer and version tag, changed only by compare-exchange. Once scheduled and before publication the
    // pointer is the first job; afterwards it is the list of continuations (jobs of dependent groups and waiter
    // entries) released when the group completes. While the group is built its jobs are in firstJob and the
    // head stays as the last use completed it, so a group scheduled to run at once is published in one
    // exchange. The tag is T while built or queued, T + 1 once published and T + 2 when complete (32-bit
    // values; the upper half of the word stays 0).
    LockFreeTaggedHead head;
    // Jobs not yet finished, plus 1 for a completion function; kQueuedBit while the group sits in the group
    // queue (or is held by a batch) and must still be let go by the queue's consumer.
    uint32_t remaining;
    int jobCount;
    JobInfo* lastJob;
    JobFunction completion;
    void* completionUserData;
    // The group-queue node whose first payload word points back at this group; it travels with the group
    // into the node pool.
    LockFreeNode* ownerNode;
    // The group's first job lives in the record (the records are allocated on whole cache lines, so this
    // starts the second): a single job takes no record from the info pool and brings none to the thread that
    // runs it. It never goes to the info pool.
    JobInfo ownJob;
    JobFence dependency;
    int mode;
    // The jobs while the group is built, and the job SetJob found last and its index.
    JobInfo* firstJob;
    int lastSetIndex;
    JobInfo* lastSetJob;
    // Set once when the record is made; fences of earlier uses still read it.
    class JobQueue* queue;
    JobGroup* nextAllocated;
};
