/*
 * Checks a mutex that its holder may lock repeatedly and that becomes free only with the last
 * matching unlock. Helper threads probe it from outside, since the holder's own TryLock would
 * succeed. Where holder and waiter must meet, two semaphores fix the order of events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Mutex.h"
#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
TEST(Mutex, TheHoldingThreadMayLockAgainAndOthersWaitUntilTheLastUnlock)
{
    Mutex mutex;
    mutex.Lock();
    EXPECT_TRUE(mutex.TryLock());
    {
        Mutex::AutoLock again(mutex);
        mutex.BlockUntilUnlocked(); // re-entry: returns at once for the holder
    }
    bool takenWhileHeldTwice = true;
    // Lock and TryLock still hold the mutex here; only the third hold, taken by AutoLock, is gone.
    std::thread([&] { takenWhileHeldTwice = mutex.TryLock(); }).join();
    EXPECT_FALSE(takenWhileHeldTwice);

    mutex.Unlock();
    bool takenWhileHeldOnce = true;
    std::thread([&] { takenWhileHeldOnce = mutex.TryLock(); }).join();
    EXPECT_FALSE(takenWhileHeldOnce);

    mutex.Unlock();
    bool takenWhenFree = false;
    std::thread(
        [&]
        {
            takenWhenFree = mutex.TryLock();
            if (takenWhenFree)
                mutex.Unlock();
        })
        .join();
    EXPECT_TRUE(takenWhenFree);
}

TEST(Mutex, BlockUntilUnlockedReturnsOnceTheHolderLeaves)
{
    Mutex mutex;
    Semaphore held, release;
    int writtenUnderLock = 0;
    std::thread holder(
        [&]
        {
            Mutex::AutoLock lock(mutex);
            held.Signal();
            release.WaitForSignal();
            writtenUnderLock = 42;
        });
    // Without this wait the mutex might not be taken yet, and BlockUntilUnlocked could return
    // before 42 is written.
    held.WaitForSignal();
    release.Signal();
    mutex.BlockUntilUnlocked();
    // The holder's writes before its unlock are visible after the wait.
    EXPECT_EQ(42, writtenUnderLock);
    holder.join();
}

TEST(MutexConcurrency, ContendedCounterLosesNoIncrement)
{
    const int kThreads = 6;
    const int kIncrements = 20000;
    Mutex mutex;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < kIncrements; ++i)
                {
                    Mutex::AutoLock outer(mutex);
                    // inner is released first, and that must not let another thread in while outer
                    // remains. The plain counter relies on the mutex alone to reach 120000.
                    Mutex::AutoLock inner(mutex);
                    ++counter;
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(static_cast<long>(kThreads) * kIncrements, counter);
}
} // namespace
