#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

namespace
{
// Writers keep two plain counters equal under the exclusive hold; readers
// under the shared hold must never see them differ, and must overlap each
// other (several shared holders at once).
TEST(ReadWriteSpinLock, ReadersShareAndNeverSeeAWriterHalfway)
{
    ReadWriteSpinLock lock;
    uint64_t first = 0;
    uint64_t second = 0;
    std::atomic<int32_t> readersInside{0};
    std::atomic<int32_t> mostReadersInside{0};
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
                        const int32_t inside = readersInside.fetch_add(1) + 1;
                        int32_t most = mostReadersInside.load();
                        while (inside > most && !mostReadersInside.compare_exchange_weak(most, inside))
                        {
                        }
                        if (first != second)
                            tornReads.fetch_add(1);
                        readersInside.fetch_sub(1);
                    }
                    // There is no writer preference: gaps let the writers in.
                    std::this_thread::yield();
                }
            });
    threads[0].join();
    threads[1].join();
    // Readers go on alone until two have overlapped (bounded for a loaded
    // machine).
    for (int i = 0; i < 2000 && mostReadersInside.load() < 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    stop.store(true);
    for (size_t i = 2; i < threads.size(); ++i)
        threads[i].join();

    EXPECT_EQ(first, 40000u);
    EXPECT_EQ(second, 40000u);
    EXPECT_EQ(tornReads.load(), 0);
    EXPECT_GT(mostReadersInside.load(), 1) << "shared holders do not exclude each other";

    // Free again: both kinds of hold are taken at once.
    lock.Lock();
    lock.Unlock();
    lock.LockShared();
    lock.LockShared();
    lock.UnlockShared();
    lock.UnlockShared();
}
} // namespace
