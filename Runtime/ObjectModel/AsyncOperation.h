#pragma once

// A reference-counted record of an asynchronous operation (a load, a
// download) with its waiting-coroutine link: at most one script coroutine
// parks itself in the operation while the operation is not done. On
// completion the link is resumed (the continuation runs when the owner still
// exists, then the cleanup); when the loading stops with the operation still
// queued it is discarded (only the cleanup runs).
//
// This is the part of the record the object model needs; the loading
// machinery grows it.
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

class AsyncOperation
{
public:
    // Starts with one reference, held by the creator.
    explicit AsyncOperation(MemoryLabel label) : m_Label(label) {}
    virtual ~AsyncOperation() {}
    AsyncOperation(const AsyncOperation&) = delete;
    AsyncOperation& operator=(const AsyncOperation&) = delete;

    void Retain() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // Destroys and frees the operation (under its label) when the last
    // reference goes.
    void Release();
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

    bool HasWaitingCoroutine() const { return m_Continuation != nullptr; }
    AsyncOperationCleanup GetWaitingCleanup() const { return m_Cleanup; }
    void* GetWaitingUserData() const { return m_UserData; }
    int32_t GetWaitingOwnerInstanceID() const { return m_OwnerInstanceID; }

private:
    std::atomic<int32_t> m_RefCount{1};
    AsyncOperationContinuation m_Continuation = nullptr;
    AsyncOperationCleanup m_Cleanup = nullptr;
    void* m_UserData = nullptr;
    int32_t m_OwnerInstanceID = 0;
    MemoryLabel m_Label;
};
