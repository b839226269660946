#pragma once

// The serial queue of one owner's asynchronous platform operations: steps
// run strictly one after another on the main thread. A step either starts an
// operation, whose completion later reaches the main thread as an event
// whose handler calls Advance(true), or, with nothing to do or on failure,
// calls Advance(true) itself.
//
// The current word: 0 idle, kClaimed while a step is being started (no node
// yet), kClosed when closed, otherwise the node of the step in progress. It
// is pointer-sized: no node (allocated 16-aligned) has either sentinel's
// address. Nodes come from the free stack or are allocated under the Thread
// label, and go back to the free stack when their step is finished (the
// last one kept aside as the next step's, all on the main thread).
//
// Threading: everything on the main thread except MarkCompletionArrived,
// which a platform thread calls when the operation of the step in progress
// has completed (Close waits for it).

#include <atomic>
#include <cstdint>

#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"

typedef void (*AsyncStep)(void* owner);

// A queue node: the link, the owner (payload word 0) and the step (word 1).
struct AsyncStepNode : LockFreeNode
{
    void* Owner() const { return GetData(0); }
    AsyncStep Step() const { return reinterpret_cast<AsyncStep>(GetData(1)); }
};
static_assert(sizeof(AsyncStepNode) == sizeof(LockFreeNode), "a step node is a plain queue node");

class AsyncStepQueue
{
public:
    static constexpr uintptr_t kIdle = 0;
    static constexpr uintptr_t kClaimed = 0xE0DDF00Du;
    static constexpr uintptr_t kClosed = ~static_cast<uintptr_t>(0);

    explicit AsyncStepQueue(void* owner);
    ~AsyncStepQueue();
    AsyncStepQueue(const AsyncStepQueue&) = delete;
    AsyncStepQueue& operator=(const AsyncStepQueue&) = delete;

    // Appends the step; on an idle queue it runs before Enqueue returns.
    void Enqueue(AsyncStep step);
    // Runs the next step. Without completion it only starts an idle queue;
    // after completion (the step in progress finished) it moves on.
    void Advance(bool afterCompletion);
    // Back to idle, open again.
    void Reset();
    // Closes the queue; while a step is in progress, sleeps in one-second
    // steps until its completion arrived. Closed stays closed until Reset.
    void Close();
    // Teardown of a started session: closes the queue, then runs the stop
    // step at once on it and leaves the queue closed.
    void StopAtTeardown(AsyncStep stop);

    // Platform thread: the operation of the step in progress completed.
    void MarkCompletionArrived() { m_CompletionArrived.store(1, std::memory_order_release); }

    void* GetOwner() const { return m_Owner; }
    uintptr_t GetCurrent() const { return m_Current.load(std::memory_order_acquire); }
    bool IsClosed() const { return GetCurrent() == kClosed; }
    bool IsIdle() const { return GetCurrent() == kIdle; }
    bool IsClosing() const { return m_Closing.load(std::memory_order_relaxed) != 0; }
    // Nodes allocated so far (tests: reuse keeps this small).
    uint32_t GetAllocatedNodeCount() const { return m_AllocatedNodes; }

private:
    AsyncStepNode* TakeNode();
    // Pushes the node of the step in progress, if any, onto the free stack.
    void RecycleCurrent();

    void* m_Owner;
    LockFreeQueue* m_Pending;
    LockFreeStack m_FreeNodes;
    // The node the next Enqueue takes before the free stack.
    AsyncStepNode* m_Spare = nullptr;
    std::atomic<uintptr_t> m_Current{kIdle};
    std::atomic<uint8_t> m_Closing{0};
    std::atomic<uint8_t> m_CompletionArrived{0};
    uint32_t m_AllocatedNodes = 0;
};
