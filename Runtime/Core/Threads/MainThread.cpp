/*
 * Keeps the main thread's identifier in one atomic, where 0 means that none is recorded yet.
 */
#include "Runtime/Core/Threads/MainThread.h"

#include <atomic>

namespace
{
std::atomic<ThreadId> g_MainThreadId{0};
}

void SetMainThreadId(ThreadId thread)
{
    g_MainThreadId.store(thread, std::memory_order_relaxed);
}

bool ClaimMainThread()
{
    const ThreadId self = CurrentThreadId();
    ThreadId recorded = 0;
    // A failed exchange loads the identifier already there into recorded, so a repeated claim by
    // the main thread still returns true.
    return g_MainThreadId.compare_exchange_strong(recorded, self, std::memory_order_relaxed) || recorded == self;
}

ThreadId GetMainThreadId()
{
    return g_MainThreadId.load(std::memory_order_relaxed);
}

bool IsMainThread()
{
    ThreadId main = g_MainThreadId.load(std::memory_order_relaxed);
    return main != 0 && main == CurrentThreadId();
}
