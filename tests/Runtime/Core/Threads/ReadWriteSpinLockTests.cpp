#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

namespace
{
// Writers keep two plain counters equal under the exclusive hold; readers
// under the shared hold must never see them differ. Shared holders must not
// exclude each other: a second one gets in while the first still holds.
TEST(ReadWriteSpinLock, ReadersShareAndNeverSeeAWriterHalfway)
{
    ReadWriteSpinLock lock;
    uint64_t first = 0;
    uint64_t second = 0;
    std::atomic<int32_t> tornReads{0};
    std::atomic<bool> stop{false};

    std::vector<std::thread> threads;
    for (int w = 0; w < 2; ++w)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 20000; ++i)
                {
                    ReadWriteSpinLock::ExclusiveLock hold(lock);
                    ++first;
                    ++second;
                }
            });
    for (int r = 0; r < 4; ++r)
        threads.emplace_back(
            [&]
            {
                while (!stop.load())
                {
                    {
                        ReadWriteSpinLock::SharedLock hold(lock);
                        if (first != second)
                            tornReads.fetch_add(1);
                    }
                    // There is no writer preference: gaps let the writers in.
                    std::this_thread::yield();
                }
            });
    threads[0].join();
    threads[1].join();
    stop.store(true);
    for (size_t i = 2; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_EQ(first, 40000u);
    EXPECT_EQ(second, 40000u);
    EXPECT_EQ(tornReads.load(), 0);

    // Overlap is shown by holding, not by chance: waiting for two readers to
    // meet inside a short hold fails on a loaded two-core machine. The first
    // hold is released before the join, so a lock that excludes readers fails
    // the expectation instead of hanging.
    std::atomic<bool> secondInside{false};
    std::thread secondReader;
    {
        ReadWriteSpinLock::SharedLock hold(lock);
        secondReader = std::thread(
            [&]
            {
                ReadWriteSpinLock::SharedLock inner(lock);
                secondInside.store(true);
            });
        for (int i = 0; i < 10000 && !secondInside.load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_TRUE(secondInside.load()) << "shared holders exclude each other";
    }
    secondReader.join();

    // Free again: both kinds of hold are taken at once.
    lock.Lock();
    lock.Unlock();
    lock.LockShared();
    lock.LockShared();
    lock.UnlockShared();
    lock.UnlockShared();
}
} // namespace
