#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/ReadWriteSpinLock.h"

namespace
{
TEST(ReadWriteSpinLock, ReadersCountUpAndTheWriterExcludesEveryone)
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    bool secondReader = false;
    bool writerWhileRead = true;
    std::thread(
        [&]
        {
            secondReader = lock.TryReadLock();
            writerWhileRead = lock.TryWriteLock();
        })
        .join();
    EXPECT_TRUE(secondReader) << "readers share";
    EXPECT_FALSE(writerWhileRead);
    EXPECT_EQ(lock.GetWord(), 2);
    lock.ReadUnlock();
    lock.ReadUnlock();
    EXPECT_EQ(lock.GetWord(), 0);

    lock.WriteLock();
    EXPECT_EQ(lock.GetWord(), ReadWriteSpinLock::kWriterHeld);
    EXPECT_EQ(ReadWriteSpinLock::kWriterHeld, -15);
    bool readerWhileWritten = true;
    bool writerWhileWritten = true;
    std::thread(
        [&]
        {
            readerWhileWritten = lock.TryReadLock();
            writerWhileWritten = lock.TryWriteLock();
        })
        .join();
    EXPECT_FALSE(readerWhileWritten);
    EXPECT_FALSE(writerWhileWritten);
    lock.WriteUnlock();
    EXPECT_EQ(lock.GetWord(), 0);
}

// Writers keep two plain counters equal under the lock; readers check them
// under the lock. A reader that overlapped a writer would see them apart (and
// the thread sanitizer would report the race).
TEST(ReadWriteSpinLock, ReadersNeverSeeAHalfDoneWriteUnderContention)
{
    ReadWriteSpinLock lock;
    uint64_t first = 0;
    uint64_t second = 0;
    std::atomic<uint32_t> torn{0};
    std::atomic<bool> go{false};
    constexpr uint32_t kWriters = 2;
    constexpr uint32_t kReaders = 6;
    constexpr uint32_t kWrites = 2000;
    std::vector<std::thread> threads;
    for (uint32_t w = 0; w < kWriters; ++w)
    {
        threads.emplace_back(
            [&]
            {
                while (!go.load())
                {
                }
                for (uint32_t i = 0; i < kWrites; ++i)
                {
                    ReadWriteSpinLock::AutoWriteLock write(lock);
                    ++first;
                    ++second;
                }
            });
    }
    for (uint32_t r = 0; r < kReaders; ++r)
    {
        threads.emplace_back(
            [&]
            {
                while (!go.load())
                {
                }
                for (uint32_t i = 0; i < kWrites; ++i)
                {
                    ReadWriteSpinLock::AutoReadLock read(lock);
                    if (first != second)
                        ++torn;
                }
            });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0u);
    EXPECT_EQ(first, uint64_t(kWriters) * kWrites);
    EXPECT_EQ(second, first);
    EXPECT_EQ(lock.GetWord(), 0);
}
} // namespace
