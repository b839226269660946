#include "Runtime/Core/Memory/Internal/HeapLock.h"

namespace
{
const int kHeapLockSpinCount = 100;
} // namespace

void HeapLock::LockContended()
{
    for (int i = 0; i < kHeapLockSpinCount; ++i)
    {
        __builtin_ia32_pause();
        int expected = kFree;
        if (m_State.load(std::memory_order_relaxed) == kFree &&
            m_State.compare_exchange_weak(expected, kHeld, std::memory_order_acquire, std::memory_order_relaxed))
            return;
    }
    // Marked as waited for, so that the holder's release wakes a sleeper.
    while (m_State.exchange(kHeldWithWaiters, std::memory_order_acquire) != kFree)
        m_State.wait(kHeldWithWaiters, std::memory_order_relaxed);
}
