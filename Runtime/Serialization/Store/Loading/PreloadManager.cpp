/*
 * Moves asynchronous operations from a shared queue through a loading thread to their completion
 * on the main thread. Run takes an operation, performs it and marks it performed;
 * UpdatePreloadingSingleStep gives the front operation its time slices and then completes and
 * releases it. Three semaphores link the two sides: work queued, operation performed, and
 * operation integrated. The per-frame update, the full wait and the stop are loops around that
 * same single step and differ in its flags and budget. The reference taken on queueing is held
 * until the operation completes or is dropped.
 */
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"

#include <atomic>
#include <chrono>
#include <utility>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"

namespace
{
const size_t kLoadingThreadStackSize = 128 * 1024;
const size_t kLoadingThreadTempAllocatorSize = 256 * 1024;
const int32_t kUnlimitedBudgetMs = 2147483647;
const double kBusyWaitSleepSeconds = 0.010;
const int64_t kNanosecondsPerMillisecond = 1000000;

int64_t SystemClock()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

std::atomic<PreloadClock> g_Clock{nullptr};

int64_t Now()
{
    PreloadClock clock = g_Clock.load(std::memory_order_acquire);
    return clock != nullptr ? clock() : SystemClock();
}

// Converts through double, so fractions survive: 2500000 ticks give 2.5 ms.
float TicksToMilliseconds(int64_t ticks)
{
    return static_cast<float>(static_cast<double>(ticks) / kNanosecondsPerMillisecond);
}

PreloadManager* g_PreloadManager = nullptr;
// Kept beside their first reader.
LoadingHooks g_LoadingHooks;
} // namespace

void SetLoadingHooks(const LoadingHooks& hooks)
{
    g_LoadingHooks = hooks;
}

const LoadingHooks& GetLoadingHooks()
{
    return g_LoadingHooks;
}

PreloadClock SetPreloadClock(PreloadClock clock)
{
    return g_Clock.exchange(clock, std::memory_order_acq_rel);
}

int64_t GetPreloadClockTime()
{
    return Now();
}

PreloadManager::PreloadManager() : m_Queue(kMemSerialization), m_IntegrationList(kMemSerialization)
{
    m_Thread.SetName("OrvexPreload");
    m_Thread.SetPriority(kThreadPriorityBelowNormal);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(AsyncOperation* operation)
{
    {
        Mutex::AutoLock lock(m_QueueLock);
        // The queue's own reference, given back by the single step on completion or by Stop for an
        // operation that was never taken.
        operation->Retain();
        m_Queue.push_back(operation);
    }
    // Signalled after the push and outside the lock, so the woken thread finds the operation and
    // doesn't run straight into a held lock.
    m_QueuedSemaphore.Signal();
}

bool PreloadManager::IsLoading()
{
    Mutex::AutoLock lock(m_QueueLock);
    return !m_Queue.empty() || !m_IntegrationList.empty();
}

void PreloadManager::SetThreadPriority(int priority)
{
    m_Thread.SetPriority(priority);
}

int32_t PreloadManager::BudgetMillisecondsForPriority(int priority)
{
    switch (priority)
    {
    case kThreadPriorityLowest:
        return 2;
    case kThreadPriorityBelowNormal:
        return 4;
    case kThreadPriorityNormal:
        return 10;
    case kThreadPriorityHighest:
        return 50;
    default:
        return 4;
    }
}

void* PreloadManager::LoadingThreadEntry(void* manager)
{
    static_cast<PreloadManager*>(manager)->Run();
    return nullptr;
}

AsyncOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock lock(m_QueueLock);
    if (m_Queue.empty())
        return nullptr;
    size_t best = 0;
    for (size_t i = 1; i < m_Queue.size(); ++i)
    {
        // Strictly larger: the earliest queued wins a tie.
        if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
            best = i;
    }
    // Erasing and appending happen under one hold of the lock, so IsLoading never sees the
    // operation in neither list. With priorities 1, 3, 3 the entry at index 1 is taken.
    AsyncOperation* operation = m_Queue[best];
    m_Queue.erase(m_Queue.begin() + best);
    m_IntegrationList.push_back(operation);
    return operation;
}

bool PreloadManager::IsFrontOperationPerformed()
{
    Mutex::AutoLock lock(m_QueueLock);
    return !m_IntegrationList.empty() && m_IntegrationList.front()->GetState() == kAsyncOperationPerformed;
}

void PreloadManager::Run()
{
    const ScriptLayoutHooks& hooks = GetScriptLayoutHooks();
    // The domain was stored before the thread started. Attaching comes before the loop because
    // operations may run scripting code.
    if (hooks.attachThreadToScripting != nullptr)
        hooks.attachThreadToScripting(m_ScriptingDomain);
    m_ScriptingDomain = nullptr;

    for (;;)
    {
        m_QueuedSemaphore.WaitForSignal();
        GetGlobalCallbacks().loadingThreadWake.Invoke();
        // Tested before anything is taken, so operations still queued at a stop are left for Stop
        // to drop.
        if (m_Thread.IsQuitSignaled())
            break;

        if (AsyncOperation* operation = TakeNextOperation())
        {
            // Still referenced by the integration list: the main thread
            // releases it only after it has read state 1, written below.
            int64_t start = Now();
            operation->SetStartTime(start);
            operation->Perform();
            operation->SetPerformTime(Now() - start);
            // Read before the state is set: from then on the main thread may complete and release
            // the operation, so it must not be touched again here.
            bool mayContinue = operation->LoadingThreadMayContinue();
            operation->SetState(kAsyncOperationPerformed);
            m_PerformedEvent.Signal();
            if (!mayContinue)
                m_IntegrationEvent.WaitForSignal();
        }
        GetMemoryManager().ThreadTempAllocatorFrameMaintenance();
    }

    if (hooks.detachThreadFromScripting != nullptr)
        hooks.detachThreadFromScripting();
}

bool PreloadManager::UpdatePreloadingSingleStep(uint32_t flags, int32_t budgetMs)
{
    const bool stopping = (flags & kPreloadStepStopping) != 0;
    // The thread starts only when there is work, and never while stopping, since Stop waits for it
    // to end.
    if (!stopping && !m_Thread.IsRunning())
    {
        bool queued;
        {
            Mutex::AutoLock lock(m_QueueLock);
            queued = !m_Queue.empty();
        }
        if (queued)
        {
            // Joins a thread left over from an earlier stop before reuse.
            m_Thread.WaitForExit();
            const ScriptLayoutHooks& scripting = GetScriptLayoutHooks();
            // Must be set before the thread runs, as the thread reads it first thing and then
            // clears it.
            m_ScriptingDomain =
                scripting.getCurrentScriptingDomain != nullptr ? scripting.getCurrentScriptingDomain() : nullptr;
            m_Thread.SetTempAllocatorSize(kLoadingThreadTempAllocatorSize);
            m_Thread.Run(LoadingThreadEntry, this, kLoadingThreadStackSize);
        }
    }

    const LoadingHooks& hooks = GetLoadingHooks();
    if (hooks.refreshTextureUploadSettings != nullptr)
        hooks.refreshTextureUploadSettings();
    // Both hooks are needed: the step runs only when the busy test is installed and answers true.
    if (hooks.proceduralMaterialsBusy != nullptr && hooks.proceduralMaterialsStep != nullptr &&
        hooks.proceduralMaterialsBusy())
        hooks.proceduralMaterialsStep(stopping);

    AsyncOperation* operation;
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (m_IntegrationList.empty())
            return false;
        operation = m_IntegrationList.front();
    }

    // Sampled before the slice. If the loading thread finishes during the slice, the operation
    // gets one more step, so its last slice always starts after Perform has ended.
    const bool performed = operation->GetState() == kAsyncOperationPerformed;
    int64_t sliceStart = Now();
    bool ready = operation->IntegrateTimeSliced(budgetMs);
    operation->AddSliceTime(Now() - sliceStart);
    if (!ready)
        return false;

    // An operation whose activation is held back still gets its slices; only its completion waits,
    // unless the caller is stopping or waiting for everything.
    const bool activationAllowed =
        operation->GetAllowSceneActivation() || (flags & (kPreloadStepStopping | kPreloadStepWaitingForAll)) != 0;
    if (!performed || !activationAllowed)
        return false;

    int64_t integrationStart = Now();
    {
        Mutex::AutoLock lock(m_QueueLock);
        // Taken off the list before its integration runs, so a nested step started by that code
        // doesn't pick the same operation again.
        m_IntegrationList.erase(m_IntegrationList.begin());
    }
    operation->IntegrateMainThread();
    // Lets the loading thread go on to its next operation; it waits only for operations that
    // answer false here too.
    if (!operation->LoadingThreadMayContinue())
        m_IntegrationEvent.Signal();
    int64_t integrationEnd = Now();

    // Perform time, final integration, the sum of all slices, and the total since the loading
    // thread began, which includes time spent waiting.
    operation->ReportDurations(TicksToMilliseconds(operation->GetPerformTime()),
                               TicksToMilliseconds(integrationEnd - integrationStart),
                               TicksToMilliseconds(operation->GetSliceTime()),
                               TicksToMilliseconds(integrationEnd - operation->GetStartTime()));

    // Done is set before the coroutine resumes, so resumed code sees a finished operation. The
    // release comes last because it may destroy the operation.
    operation->SetState(kAsyncOperationDone);
    operation->ResumeWaitingCoroutine();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueLock);
        // Both lists are searched: an urgent operation may sit behind others, and running
        // everything is what gets it to the front.
        for (AsyncOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteImmediately();
        for (AsyncOperation* operation : m_IntegrationList)
            mustComplete = mustComplete || operation->MustCompleteImmediately();
    }
    if (mustComplete)
    {
        WaitForAllAsyncOperationsToComplete();
        return;
    }

    const int32_t budgetMs = BudgetMillisecondsForPriority(GetThreadPriority());
    const int64_t start = Now();
    int32_t remainingMs = budgetMs;
    // At least one step runs. With a budget of 4 ms and 1.9 ms elapsed, whole milliseconds give 1
    // and the next step gets 3; from 4 ms on the loop ends, so the remainder passed on stays above
    // zero.
    while (UpdatePreloadingSingleStep(0, remainingMs))
    {
        int64_t elapsedMs = (Now() - start) / kNanosecondsPerMillisecond;
        if (elapsedMs >= budgetMs)
            break;
        remainingMs = budgetMs - static_cast<int32_t>(elapsedMs);
    }
}

void PreloadManager::WaitForAllAsyncOperationsToComplete()
{
    // Every read pass of the loading thread takes the store lock: waiting for
    // it while holding that lock (an awake run by an integration) never ends.
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    ORVEX_ASSERT(store == nullptr || !store->IsLoadingLockHeldByCurrentThread(),
                 "waiting for the loading thread while holding a loading lock");
    // Remembered before the raise, because GetThreadPriority reads the thread's current value,
    // which is restored at the end.
    const int backgroundPriority = GetThreadPriority();
    m_Thread.SetPriority(kThreadPriorityHighest);
    // Counts of operations performed before this wait began are stale.
    while (m_PerformedEvent.TryWaitForSignal())
    {
    }
    bool steppedAgain = false;
    while (IsLoading())
    {
        if (UpdatePreloadingSingleStep(kPreloadStepWaitingForAll, kUnlimitedBudgetMs))
        {
            steppedAgain = false;
            continue;
        }
        // A performed operation may take one more step before it completes (a
        // scene waits one step after its last asset): nothing on the loading
        // thread would wake this wait for it, so that step comes at once.
        if (!steppedAgain && IsFrontOperationPerformed())
        {
            steppedAgain = true;
            continue;
        }
        steppedAgain = false;
        // Nothing was ready to integrate: wait for the loading thread to
        // finish an operation, at most one step of the busy wait.
        m_PerformedEvent.WaitForSignalFor(kBusyWaitSleepSeconds);
    }
    m_Thread.SetPriority(backgroundPriority);
}

void PreloadManager::Stop()
{
    // The quit flag is set before the wake-up, so a thread woken by it finds the flag.
    m_Thread.SignalQuit();
    m_QueuedSemaphore.Signal();
    for (;;)
    {
        bool integrating;
        {
            Mutex::AutoLock lock(m_QueueLock);
            integrating = !m_IntegrationList.empty();
        }
        if (!m_Thread.IsRunning() && !integrating)
            break;
        // Stepping goes on while the thread winds down, because it may be waiting for the
        // integration of its last operation; joining it without these steps would never end.
        UpdatePreloadingSingleStep(kPreloadStepStopping, kUnlimitedBudgetMs);
        ThreadSleep(kBusyWaitSleepSeconds);
    }
    m_Thread.Stop(false);
    // A fresh count: the wake-up for stopping, and the counts of operations
    // that are dropped below, must not wake a thread started later.
    while (m_QueuedSemaphore.TryWaitForSignal())
    {
    }
    while (m_IntegrationEvent.TryWaitForSignal())
    {
    }

    dynamic_array<AsyncOperation*> dropped(kMemSerialization);
    {
        Mutex::AutoLock lock(m_QueueLock);
        dropped = std::move(m_Queue);
        m_Queue.clear();
    }
    // Outside the lock: a clean-up may queue or release operations.
    for (AsyncOperation* operation : dropped)
    {
        operation->DiscardWaitingCoroutine();
        operation->Release();
    }
}

PreloadManager& GetPreloadManager()
{
    if (g_PreloadManager == nullptr)
        g_PreloadManager = ORVEX_NEW(PreloadManager, kMemSerialization);
    return *g_PreloadManager;
}

void ShutdownPreloadManager()
{
    if (g_PreloadManager == nullptr)
        return;
    PreloadManager* manager = g_PreloadManager;
    // Cleared before the stop, so code run by the stop that asks for the manager gets a new one,
    // not the one being destroyed.
    g_PreloadManager = nullptr;
    manager->Stop();
    ORVEX_DELETE(manager, kMemSerialization);
}
