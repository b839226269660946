#pragma once

// Re-entrant lock of a heap. Uncontended it costs one compare-exchange to take
// and a plain release store to give back (no locked instruction), which is why
// there is no sleeping waiter to wake: a waiter spins briefly, then yields its
// time slice, and after many turns sleeps a few microseconds between tries.
// The same thread may take it again (a reallocation allocates and frees under
// the lock it already holds).

#include <atomic>

class HeapLock
{
public:
    HeapLock() = default;
    HeapLock(const HeapLock&) = delete;
    HeapLock& operator=(const HeapLock&) = delete;

    void Lock()
    {
        const void* self = CurrentThreadTag();
        if (m_Owner.load(std::memory_order_relaxed) == self)
        {
            ++m_Depth;
            return;
        }
        if (!TryTake())
            LockContended();
        m_Owner.store(self, std::memory_order_relaxed);
        m_Depth = 1;
    }

    void Unlock()
    {
        if (--m_Depth != 0)
            return;
        m_Owner.store(nullptr, std::memory_order_relaxed);
        m_State.store(kFree, std::memory_order_release);
    }

private:
    enum
    {
        kFree = 0,
        kHeld = 1,
    };

    bool TryTake()
    {
        int expected = kFree;
        return m_State.load(std::memory_order_relaxed) == kFree &&
               m_State.compare_exchange_strong(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed);
    }
    void LockContended();

    // An address unique to the calling thread while it lives.
    static const void* CurrentThreadTag()
    {
        static thread_local char tag;
        return &tag;
    }

    std::atomic<int> m_State{kFree};
    std::atomic<const void*> m_Owner{nullptr};
    int m_Depth = 0;
};
