#pragma once

// A reference-counted asynchronous operation (a scene or object load, an
// asset-bundle load, a download): a part that runs on the loading thread
// (Perform) and a part that runs on the main thread (IntegrateTimeSliced,
// then IntegrateMainThread), driven by the preload queue
// (Runtime/Serialization/Store/Loading/PreloadManager.h).
//
// State: 0 queued or being performed, 1 performed and waiting for
// integration, 2 done. The loading thread writes 1, the main thread 2; the
// main thread integrates only an operation whose state it has read as 1.
// State, progress and priority are atomics written with release and read with
// acquire, so what the loading thread wrote before publishing its state is
// visible to the main thread that reads it (the perform times too).
//
// The completion callback is the waiting-coroutine link: at most one script
// coroutine (or another completion client) parks itself in the operation
// while it is not done. On completion the link is resumed (the continuation
// runs when the owner still exists, then the cleanup); when the loading stops
// with the operation still queued it is discarded (only the cleanup runs).
//
// Threading: the reference count may change on any thread; the waiting
// coroutine is set, resumed and discarded on the main thread.
//
// It lives in the object model because resuming resolves its owner by instance
// id. Resume and discard clear the continuation before they call anything, so
// a coroutine's cleanup may drop the operation's last reference.

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Memory/MemoryLabel.h"

class Object;

// (owner object, user data); the result is ignored.
typedef int32_t (*AsyncOperationContinuation)(Object* owner, void* userData);
typedef void (*AsyncOperationCleanup)(void* userData);

enum AsyncOperationState : int32_t
{
    kAsyncOperationQueued = 0,
    kAsyncOperationPerformed = 1,
    kAsyncOperationDone = 2,
};

class AsyncOperation
{
public:
    // Starts with one reference, held by the creator.
    explicit AsyncOperation(MemoryLabel label) : m_Label(label) {}
    virtual ~AsyncOperation() {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    // --- what each operation may refine ------------------------------------
    virtual bool IsDone() const { return GetState() == kAsyncOperationDone; }
    virtual float GetProgress() const { return m_Progress.load(std::memory_order_acquire); }
    // Larger runs first; 0 at construction.
    virtual int32_t GetPriority() const { return m_Priority.load(std::memory_order_acquire); }
    virtual void SetPriority(int32_t priority) { m_Priority.store(priority, std::memory_order_release); }
    // A scene load may hold its integration back while this is false.
    virtual bool GetAllowSceneActivation() const { return true; }
    virtual void SetAllowSceneActivation(bool) {}
    // Destroys and frees the operation (under its label) when the last
    // reference goes.
    virtual void Release();
    // After integration: loading-thread time, this integration, the time
    // slices, and the total since the loading thread began; milliseconds.
    virtual void ReportDurations(float performMs, float integrationMs, float slicesMs, float totalMs)
    {
        (void)performMs, (void)integrationMs, (void)slicesMs, (void)totalMs;
    }
    // The loading-thread part; every operation defines it.
    virtual void Perform() = 0;
    // Main thread, each frame while the operation is first in line (also
    // before it is performed); true when it is ready for the final
    // integration. budgetMs is what the frame has left.
    virtual bool IntegrateTimeSliced(int32_t budgetMs)
    {
        (void)budgetMs;
        return true;
    }
    virtual void IntegrateMainThread() {}
    // True makes the next frame wait for every queued operation.
    virtual bool MustCompleteImmediately() { return false; }
    // False keeps the loading thread waiting after Perform until the main
    // thread has integrated this operation.
    virtual bool LoadingThreadMayContinue() { return true; }
    virtual const char* GetDebugName() { return ""; }

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_relaxed); }

    // Stores the owner's instance id (0 for null) and the three values; all
    // four null clears the link.
    void SetWaitingCoroutine(AsyncOperationContinuation continuation, Object* owner, void* userData,
                             AsyncOperationCleanup cleanup);
    // When a coroutine waits: the continuation runs with (owner, user data)
    // when the owner still exists, then the cleanup. Only the continuation is
    // cleared, before either runs, so both may re-arm or release the
    // operation.
    void ResumeWaitingCoroutine();
    // When a coroutine waits: clears the continuation, then runs the cleanup
    // with the user data; the continuation never runs and the owner is not
    // looked up. Nothing when no coroutine waits.
    void DiscardWaitingCoroutine();

    // --- fields the preload queue keeps --------------------------------------
    AsyncOperationState GetState() const { return m_State.load(std::memory_order_acquire); }
    void SetState(AsyncOperationState state) { m_State.store(state, std::memory_order_release); }
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    // Ticks of the preload clock (nanoseconds): when the loading thread began
    // performing, how long that took (both written before the state becomes
    // 1), and the main-thread time spent in time slices.
    int64_t GetStartTime() const { return m_StartTime; }
    void SetStartTime(int64_t ticks) { m_StartTime = ticks; }
    int64_t GetPerformTime() const { return m_PerformTime; }
    void SetPerformTime(int64_t ticks) { m_PerformTime = ticks; }
    int64_t GetSliceTime() const { return m_SliceTime; }
    void AddSliceTime(int64_t ticks) { m_SliceTime += ticks; }

    bool HasWaitingCoroutine() const { return m_Continuation != nullptr; }
    AsyncOperationCleanup GetWaitingCleanup() const { return m_Cleanup; }
    void* GetWaitingUserData() const { return m_UserData; }
    int32_t GetWaitingOwnerInstanceID() const { return m_OwnerInstanceID; }

private:
    std::atomic<int32_t> m_RefCount{1};
    std::atomic<AsyncOperationState> m_State{kAsyncOperationQueued};
    std::atomic<int32_t> m_Priority{0};
    std::atomic<float> m_Progress{0.0f};
    int64_t m_StartTime = 0;
    int64_t m_PerformTime = 0;
    int64_t m_SliceTime = 0;
    AsyncOperationContinuation m_Continuation = nullptr;
    AsyncOperationCleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int32_t m_OwnerInstanceID = 0;
    MemoryLabel m_Label;
};
