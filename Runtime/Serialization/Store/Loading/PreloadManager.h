#pragma once

// The preload queue and its loading thread "OrvexPreload".
//
// Operations (AsyncOperation, Runtime/ObjectModel/AsyncOperation.h) are
// queued from any thread. The loading thread is started by the first
// main-thread step that finds the queue non-empty (128 KB stack, 256 KB
// temporary allocator); it takes one operation at a time, the highest
// priority first and the earliest queued on a tie, moves it to the
// integration list and performs it. The main thread integrates the
// integration list front first, in the order the operations were taken:
// UpdatePreloading once per frame within a budget chosen by the background
// loading priority (BudgetMillisecondsForPriority), or everything at once in
// WaitForAllAsyncOperationsToComplete.
//
// An operation at the front that is not ready (its time slice returns false,
// it is not performed yet, or its scene activation is held back) blocks every
// operation behind it. An operation whose LoadingThreadMayContinue is false
// keeps the loading thread waiting until the main thread has integrated it.
//
// Stop (shutdown) integrates what the loading thread still finishes, joins
// it, and drops what was never taken: only the clean-up of each waiting
// coroutine runs (AsyncOperation::DiscardWaitingCoroutine).
//
// Threading: AddToQueue and IsLoading from any thread; everything else on the
// main thread. The queue lock guards the queue and the integration list and is
// the only lock of the manager the main thread takes; it is never held while
// an operation's own code runs.
//
// Times come from the preload clock (SetPreloadClock), so tests drive the
// budgets with a clock of their own.
//
// Its priorities are the thread layer's (nice values, a refused raise
// ignored). Nothing registers a start-up entry: the player's clean-up calls
// PreloadManager::Stop and ShutdownPreloadManager.

#include <cstdint>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class AsyncOperation;

// Nanoseconds of a monotonic clock.
typedef int64_t (*PreloadClock)();
// Installs the clock of the preload queue (null: the monotonic system clock)
// and returns the previous one.
PreloadClock SetPreloadClock(PreloadClock clock);
// The preload clock's time now. Any thread.
int64_t GetPreloadClockTime();

enum PreloadStepFlags : uint32_t
{
    // Stopping: the thread is not started and scene activation is forced.
    kPreloadStepStopping = 1 << 0,
    // Waiting for everything: scene activation is forced.
    kPreloadStepWaitingForAll = 1 << 1,
};

class PreloadManager
{
public:
    PreloadManager();
    // Stops first.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Takes a reference and queues the operation. Any thread.
    void AddToQueue(AsyncOperation* operation);

    // The per-frame step: everything at once when a queued or taken operation
    // must complete immediately, else single steps while they complete
    // operations and the frame's budget lasts.
    void UpdatePreloading();
    // Starts the thread when needed (not while stopping) and integrates the
    // front of the integration list when it is ready; true when an operation
    // completed.
    bool UpdatePreloadingSingleStep(uint32_t flags, int32_t budgetMs);
    // Runs every queued operation, not only the caller's, to completion, with
    // the loading thread at the highest priority meanwhile.
    void WaitForAllAsyncOperationsToComplete();
    // Whether the queue or the integration list holds an operation. Any thread.
    bool IsLoading();

    // The background loading priority (1 at construction): any value is
    // stored and applied to the loading thread.
    void SetThreadPriority(int priority);
    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    // 0 -> 2 ms, 1 -> 4, 2 -> 10, 4 -> 50, any other value -> 4.
    static int32_t BudgetMillisecondsForPriority(int priority);

    bool IsLoadingThreadRunning() const { return m_Thread.IsRunning(); }

    void Stop();

private:
    static void* LoadingThreadEntry(void* manager);
    void Run();
    // Moves the next operation from the queue to the integration list; null
    // when the queue is empty.
    AsyncOperation* TakeNextOperation();
    // Whether the loading thread has performed the front of the integration
    // list, so that only main-thread steps are left for it.
    bool IsFrontOperationPerformed();

    Thread m_Thread;
    // One count per queued operation, and one to wake the thread for stopping.
    Semaphore m_QueuedSemaphore;
    // One count per integrated operation that kept the loading thread
    // waiting: exactly one wait answers each, so a count never piles up.
    Semaphore m_IntegrationEvent;
    // One count per operation the loading thread has performed.
    Semaphore m_PerformedEvent;
    Mutex m_QueueLock;
    dynamic_array<AsyncOperation*> m_Queue;
    dynamic_array<AsyncOperation*> m_IntegrationList;
    // Captured on the main thread at the thread's start, taken by the thread.
    void* m_ScriptingDomain = nullptr;
};

// The process's manager, made on first use (its thread is not started then).
PreloadManager& GetPreloadManager();
// Stops and destroys the process's manager; the next GetPreloadManager makes
// a new one.
void ShutdownPreloadManager();
