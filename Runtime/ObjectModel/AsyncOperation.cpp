/*
 * Counts an operation down to its deletion and keeps its one completion link. A non-null
 * continuation marks the link as armed; resume and discard both consume it, so the later of the
 * two does nothing unless it was armed again.
 */
#include "Runtime/ObjectModel/AsyncOperation.h"

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Object.h"

void AsyncOperation::Release()
{
    // fetch_sub returns the count before the decrement, so 1 means this call dropped the last
    // reference.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    ORVEX_DELETE(this, m_Label);
}

void AsyncOperation::SetWaitingCoroutine(AsyncOperationContinuation continuation, Object* owner, void* userData,
                                         AsyncOperationCleanup cleanup)
{
    m_OwnerInstanceID = owner != nullptr ? owner->GetInstanceID() : 0;
    m_Continuation = continuation;
    m_UserData = userData;
    m_Cleanup = cleanup;
}

void AsyncOperation::ResumeWaitingCoroutine()
{
    AsyncOperationContinuation continuation = m_Continuation;
    if (continuation == nullptr)
        return;
    // Copied to locals because the continuation may re-arm these fields or free the operation
    // before the cleanup runs.
    AsyncOperationCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    // Cleared first: the coroutine's cleanup may drop the last reference of
    // this operation, and the continuation may make the coroutine wait here
    // again.
    m_Continuation = nullptr;
    // Last member read; nothing below may touch this operation.
    if (Object* owner = InstanceIDToObject(m_OwnerInstanceID))
        continuation(owner, userData);
    if (cleanup != nullptr)
        cleanup(userData);
}

void AsyncOperation::DiscardWaitingCoroutine()
{
    if (m_Continuation == nullptr)
        return;
    AsyncOperationCleanup cleanup = m_Cleanup;
    void* userData = m_UserData;
    m_Continuation = nullptr;
    if (cleanup != nullptr)
        cleanup(userData);
}
