#pragma once

// The threads on which the GI kit solves: a thread group of the kit's
// IThreadGroup with one "EnlightenWorker" thread per worker (below-normal
// priority). Each worker waits on its wake semaphore; Execute hands every
// worker one task record, wakes it and waits on each worker's done
// semaphore in turn, so it returns only when every task has ended. The
// group and its worker records live in engine memory under "GI"
// (alignment 16).
//
// The group is made and released by the realtime GI manager and started and
// stopped by the kit (the update manager's worker). A worker touches only
// its own record; handing over a task and its completion are ordered by the
// two semaphores. The quit flag is set with a full fence and followed by a
// wake-up so that a sleeping worker sees it.

#include <cstdint>

#include "Kits/Enlighten/include/EnlightenUpdateManager.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class Thread;

// The worker threads of n processors at a tier usage (percent): n x usage
// / 100 with the fraction clamped to [0, 1], truncated, at least 1, at most
// n.
int32_t GIWorkerThreadCountForUsage(int32_t processors, int32_t usage);
// The same with the active graphics tier's "realtimeGICPUUsage" (usage 0
// without graphics settings).
int32_t GIWorkerThreadCount(int32_t processors);

// Runs one task record on the calling thread: one run after another while
// the run reports more work and the cancel monitor (when present) does not
// ask to stop.
void RunGITask(const Enlighten::TaskRecord& task);

struct GIWorker
{
    Thread* m_Thread = nullptr;
    // Null while idle; written by the group before the wake-up, cleared by
    // the worker before it signals done.
    const Enlighten::TaskRecord* m_Task = nullptr;
    Semaphore m_Wake;
    Semaphore m_Done;
    // The group's own: whether the thread runs, and whether this Execute
    // handed the worker its task. The worker never touches them.
    bool m_Started = false;
    bool m_Handed = false;
};

class GIWorkerThreadGroup : public Enlighten::IThreadGroup
{
public:
    // A group of the count (at least 1) in engine memory ("GI", 16).
    static GIWorkerThreadGroup* Create(int32_t threadCount);

    // Stops, destroys and frees the group.
    void Release() override;
    ~GIWorkerThreadGroup() override;
    // Stops any previous workers, then makes and starts new ones
    // ("Setting up %d worker threads for Enlighten.\n").
    void Start() override;
    void Stop() override;
    int32_t GetNumThreads() const override { return m_ThreadCount; }
    // One record per thread. A worker that does not exist (never started, or
    // not made) has its record run on the caller.
    void Execute(Enlighten::TaskRecord* tasks) override;

    // The thread of worker i (null when not started).
    const Thread* GetThread(int32_t index) const;

private:
    explicit GIWorkerThreadGroup(int32_t threadCount);
    void CreateWorkers();
    void StartThreads();
    void StopThreads();

    int32_t m_ThreadCount;
    dynamic_array<Thread*> m_Threads{kMemDynamicArray};
    dynamic_array<GIWorker*> m_Workers{kMemDynamicArray};
};
