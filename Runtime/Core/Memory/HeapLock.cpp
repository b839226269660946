/*
 * Slow path of Lock: retries TryTake after each of 100 pauses, then 64 yields, then 20-microsecond
 * naps without limit. It returns with the state held; Lock then records owner and depth.
 */
#include "Runtime/Core/Memory/Internal/HeapLock.h"

#include <chrono>
#include <thread>

namespace
{
const int kHeapLockSpinCount = 100;
const int kHeapLockYieldCount = 64;
const std::chrono::microseconds kHeapLockNap(20);
} // namespace

void HeapLock::LockContended()
{
    for (int i = 0; i < kHeapLockSpinCount; ++i)
    {
        __builtin_ia32_pause();
        if (TryTake())
            return;
    }
    for (int turn = 0;; ++turn)
    {
        if (turn < kHeapLockYieldCount)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(kHeapLockNap);
        if (TryTake())
            return;
    }
}
