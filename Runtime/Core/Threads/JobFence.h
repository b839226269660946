#pragma once

// What a caller keeps to wait for scheduled jobs: the group and the version the group reaches when it
// completes. A group with tag T yields the fence (group, T + 2); the fence is done unless the group's tag is
// still T (queued) or T + 1 (published). Recycled groups keep counting, so old fences stay done.
//
// Fence lists are held by a JobFenceList pointer rather than inside a fence.

#include <cstdint>

struct JobGroup;

struct JobFence
{
    JobGroup* group = nullptr;
    uint32_t version = 0;

    bool IsEmpty() const { return group == nullptr; }
};
