#include <gtest/gtest.h>

#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/Semaphore.h"

namespace
{
TEST(Semaphore, CountsSignalsAndTryWaitTakesOneAtATime)
{
    Semaphore semaphore(1);
    semaphore.Signal(2);
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}

TEST(Semaphore, ResetDropsEveryCountOfBothKinds)
{
    Semaphore plain(3);
    Semaphore pollable(2, Semaphore::kPollable);
    for (Semaphore* semaphore : {&plain, &pollable})
    {
        semaphore->Signal(4);
        semaphore->Reset();
        EXPECT_FALSE(semaphore->TryWaitForSignal());
        semaphore->Reset(); // an empty one stays empty
        semaphore->Signal(1);
        EXPECT_TRUE(semaphore->TryWaitForSignal());
        EXPECT_FALSE(semaphore->TryWaitForSignal());
    }
}

TEST(Semaphore, OneSignalPerWaiterWakesEveryWaiter)
{
    const int kWaiters = 4;
    Semaphore semaphore;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
    {
        waiters.emplace_back(
            [&]
            {
                semaphore.WaitForSignal();
                woken.fetch_add(1);
            });
    }
    semaphore.Signal(kWaiters);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(kWaiters, woken.load());
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}
} // namespace

namespace
{
// A bounded wait takes a count that is there or arrives during the wait, and
// gives up (taking nothing) when none comes; a fraction of a second past a
// whole second must not push the deadline out of range.
TEST(Semaphore, BoundedWaitTakesACountOrGivesUp)
{
    Semaphore semaphore;
    EXPECT_FALSE(semaphore.WaitForSignalFor(0.0));
    EXPECT_FALSE(semaphore.WaitForSignalFor(0.001));
    semaphore.Signal();
    EXPECT_TRUE(semaphore.WaitForSignalFor(0.0));
    EXPECT_FALSE(semaphore.TryWaitForSignal());

    std::thread signaller([&] { semaphore.Signal(); });
    EXPECT_TRUE(semaphore.WaitForSignalFor(60.999999999));
    signaller.join();
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}
} // namespace

namespace
{
bool Readable(int descriptor)
{
    pollfd entry = {descriptor, POLLIN, 0};
    return poll(&entry, 1, 0) == 1;
}

// The pollable form counts as the plain one, and its descriptor is readable
// exactly while a count is there, so a waiter can poll it with others.
TEST(SemaphoreThreads, APollableSemaphoreCountsAndItsDescriptorShowsTheCount)
{
    Semaphore plain;
    EXPECT_EQ(plain.GetDescriptor(), -1);
    Semaphore semaphore(2, Semaphore::kPollable);
    ASSERT_GE(semaphore.GetDescriptor(), 0);
    EXPECT_TRUE(Readable(semaphore.GetDescriptor()));
    EXPECT_TRUE(semaphore.TryWaitForSignal());
    EXPECT_TRUE(semaphore.WaitForSignalFor(0.0));
    EXPECT_FALSE(semaphore.TryWaitForSignal());
    EXPECT_FALSE(Readable(semaphore.GetDescriptor()));
    EXPECT_FALSE(semaphore.WaitForSignalFor(0.001));
    semaphore.Signal(3);
    EXPECT_TRUE(Readable(semaphore.GetDescriptor()));
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    semaphore.WaitForSignal();
    EXPECT_FALSE(Readable(semaphore.GetDescriptor()));

    constexpr int kWaiters = 4;
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < kWaiters; ++i)
        waiters.emplace_back(
            [&]
            {
                semaphore.WaitForSignal();
                woken.fetch_add(1);
            });
    semaphore.Signal(kWaiters);
    for (std::thread& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), kWaiters);
    std::thread signaller([&] { semaphore.Signal(); });
    EXPECT_TRUE(semaphore.WaitForSignalFor(60.5));
    signaller.join();
    EXPECT_FALSE(semaphore.TryWaitForSignal());
}
} // namespace
