/*
 * Runs steps one at a time by moving a single atomic word, m_Current, between idle, claimed, a
 * step's node and closed. Enqueue starts a step itself on an idle open queue, or else parks its
 * node in m_Pending until Advance(true) reports the running step finished. Close and
 * StopAtTeardown take the word over for shutdown, and finished nodes are reused through m_Spare
 * and m_FreeNodes.
 */
#include "Runtime/VR/Speech/AsyncStepQueue.h"

#include "Runtime/Core/Threads/PlatformThread.h"

AsyncStepQueue::AsyncStepQueue(void* owner) : m_Owner(owner), m_Pending(CreateLockFreeQueue()) {}

AsyncStepQueue::~AsyncStepQueue()
{
    // The node in progress is no longer in m_Pending, so it is recycled first and then freed with
    // the free stack or the spare.
    RecycleCurrent();
    while (LockFreeNode* node = m_Pending->Dequeue())
        DestroyLockFreeNode(node);
    DestroyLockFreeQueue(m_Pending);
    while (LockFreeNode* node = m_FreeNodes.Pop())
        DestroyLockFreeNode(node);
    if (m_Spare != nullptr)
        DestroyLockFreeNode(m_Spare);
}

AsyncStepNode* AsyncStepQueue::TakeNode()
{
    if (AsyncStepNode* spare = m_Spare)
    {
        m_Spare = nullptr;
        return spare;
    }
    if (LockFreeNode* node = m_FreeNodes.Pop())
        return static_cast<AsyncStepNode*>(node);
    ++m_AllocatedNodes;
    return static_cast<AsyncStepNode*>(CreateLockFreeNode(16));
}

void AsyncStepQueue::RecycleCurrent()
{
    // m_Current still names the recycled node afterwards, so the caller must store a new word
    // before a second call could recycle it again.
    const uintptr_t current = m_Current.load(std::memory_order_acquire);
    if (current == kIdle || current == kClaimed || current == kClosed)
        return;
    AsyncStepNode* node = reinterpret_cast<AsyncStepNode*>(current);
    if (m_Spare == nullptr)
        m_Spare = node;
    else
        m_FreeNodes.Push(node);
}

void AsyncStepQueue::Enqueue(AsyncStep step)
{
    AsyncStepNode* node = TakeNode();
    node->SetNext(nullptr);
    node->SetData(0, m_Owner);
    node->SetData(1, reinterpret_cast<void*>(step));
    node->SetData(2, nullptr);
    // An idle open queue with nothing pending runs the step at once: the
    // node need not pass through the pending queue.
    uintptr_t expected = kIdle;
    if (m_Closing.load(std::memory_order_relaxed) == 0 && m_Pending->IsEmpty() &&
        m_Current.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
    {
        // Cleared before the step starts, because its operation may complete on a platform thread
        // before the step returns, and that mark must survive.
        m_CompletionArrived.store(0, std::memory_order_relaxed);
        m_Current.store(reinterpret_cast<uintptr_t>(node), std::memory_order_release);
        step(m_Owner);
        return;
    }
    m_Pending->Enqueue(node);
    Advance(false);
}

void AsyncStepQueue::Advance(bool afterCompletion)
{
    if (m_Closing.load(std::memory_order_relaxed) != 0)
    {
        if (!afterCompletion)
        {
            // A closing queue starts nothing more: an idle one becomes closed, a busy one stays
            // for its completion to close.
            uintptr_t expected = kIdle;
            if (!m_Current.compare_exchange_strong(expected, kClosed, std::memory_order_acq_rel))
                return;
        }
        RecycleCurrent();
        m_Current.store(kClosed, std::memory_order_release);
        return;
    }
    if (!afterCompletion)
    {
        uintptr_t expected = kIdle;
        // Busy or closed: the step in progress advances the queue itself.
        if (!m_Current.compare_exchange_strong(expected, kClaimed, std::memory_order_acq_rel))
            return;
    }
    m_CompletionArrived.store(0, std::memory_order_relaxed);
    LockFreeNode* next = m_Pending->Dequeue();
    RecycleCurrent();
    if (next == nullptr)
    {
        m_Current.store(kIdle, std::memory_order_release);
        return;
    }
    AsyncStepNode* node = static_cast<AsyncStepNode*>(next);
    // Stored before the call, since a step that fails calls Advance(true) from inside and this
    // node must then be recycled.
    m_Current.store(reinterpret_cast<uintptr_t>(node), std::memory_order_release);
    node->Step()(node->Owner());
}

void AsyncStepQueue::Reset()
{
    RecycleCurrent();
    m_Closing.store(0, std::memory_order_relaxed);
    m_CompletionArrived.store(0, std::memory_order_relaxed);
    m_Current.store(kIdle, std::memory_order_release);
}

void AsyncStepQueue::Close()
{
    m_Closing.store(1, std::memory_order_relaxed);
    uintptr_t expected = kIdle;
    m_Current.compare_exchange_strong(expected, kClosed, std::memory_order_acq_rel);
    for (;;)
    {
        if (m_Current.load(std::memory_order_acquire) == kClosed)
            return;
        if (m_CompletionArrived.load(std::memory_order_acquire) != 0)
            break;
        ThreadSleep(1.0);
    }
    // The event of that completion has not been handled, so the node is recycled here.
    RecycleCurrent();
    m_Current.store(kClosed, std::memory_order_release);
}

void AsyncStepQueue::StopAtTeardown(AsyncStep stop)
{
    Close();
    // With m_Closing still set, the Advance(true) below would close the queue instead of taking a
    // step.
    m_Closing.store(0, std::memory_order_relaxed);
    // Its Advance without completion cannot claim the closed queue.
    Enqueue(stop);
    Advance(true);
    m_Closing.store(1, std::memory_order_relaxed);
}
