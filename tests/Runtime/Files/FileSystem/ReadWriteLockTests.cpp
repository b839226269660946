#include "Runtime/Files/FileSystem/ReadWriteLock.h"

#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace
{
// Spins until the condition holds; the handshakes below never depend on time.
template<class F>
void SpinUntil(F condition)
{
    while (!condition())
        std::this_thread::yield();
}
} // namespace

TEST(ReadWriteLockThreads, TwoReadersShareAndAWriterWaitsForBoth)
{
    ReadWriteLock lock;
    lock.ReadLock();
    std::atomic<bool> secondIn{false};
    std::thread reader(
        [&]
        {
            lock.ReadLock();
            secondIn = true;
            SpinUntil([&] { return lock.Writers() == 1; });
            lock.ReadUnlock();
        });
    SpinUntil([&] { return secondIn.load(); });
    EXPECT_EQ(2, lock.ActiveReaders());

    std::atomic<bool> writerIn{false};
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            writerIn = true;
            EXPECT_EQ(0, lock.ActiveReaders());
            lock.WriteUnlock();
        });
    reader.join(); // the second reader has left after seeing the writer arrive
    EXPECT_FALSE(writerIn.load());
    EXPECT_EQ(1, lock.ActiveReaders());
    lock.ReadUnlock();
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(0, lock.Writers());
}

TEST(ReadWriteLockThreads, ReadersQueueBehindAWaitingWriterAndEnterTogether)
{
    ReadWriteLock lock;
    lock.ReadLock();
    std::atomic<int> order{0};
    std::atomic<int> writerTurn{-1};
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            writerTurn = order++;
            lock.WriteUnlock();
        });
    SpinUntil([&] { return lock.Writers() == 1; });

    std::atomic<int> readersIn{0};
    std::atomic<bool> leave{false};
    int readerTurn[3] = {-1, -1, -1};
    std::thread readers[3];
    for (int i = 0; i < 3; ++i)
        readers[i] = std::thread(
            [&, i]
            {
                lock.ReadLock();
                readerTurn[i] = order++;
                ++readersIn;
                // All three hold the lock at once before any leaves.
                SpinUntil([&] { return leave.load(); });
                lock.ReadUnlock();
            });
    SpinUntil([&] { return lock.WaitingReaders() == 3; });
    EXPECT_EQ(0, readersIn.load());

    lock.ReadUnlock(); // the writer enters, then hands over to the three readers
    SpinUntil([&] { return readersIn.load() == 3; });
    EXPECT_EQ(3, lock.ActiveReaders());
    leave = true;
    for (auto& t : readers)
        t.join();
    writer.join();
    EXPECT_EQ(0, writerTurn.load());
    for (int turn : readerTurn)
        EXPECT_GT(turn, 0);
    EXPECT_EQ(0, lock.ActiveReaders());
    EXPECT_EQ(0, lock.WaitingReaders());
}

TEST(ReadWriteLockThreads, SecondWriterProceedsOnlyAfterTheFirstUnlocks)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> secondIn{false};
    std::thread writer(
        [&]
        {
            lock.WriteLock();
            secondIn = true;
            lock.WriteUnlock();
        });
    SpinUntil([&] { return lock.Writers() == 2; });
    EXPECT_FALSE(secondIn.load());
    lock.WriteUnlock();
    writer.join();
    EXPECT_TRUE(secondIn.load());
    EXPECT_EQ(0, lock.Writers());
}

// Readers read a block that writers replace and free: every read must happen
// before the free of the block it read, also when the writer was woken by a
// later reader than the one that read (the thread flavour checks the order).
TEST(ReadWriteLockThreads, AWriterFreesOnlyWhatEveryEarlierReaderHasFinishedWith)
{
    ReadWriteLock lock;
    int* block = new int[16]();
    std::vector<std::thread> threads;
    std::atomic<long> sum{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 4000; ++i)
            {
                {
                    ReadWriteLock::AutoReadLock read(lock);
                    sum += block[i % 16];
                }
                if (i % 50 == 0)
                {
                    ReadWriteLock::AutoWriteLock write(lock);
                    int* fresh = new int[16]();
                    fresh[0] = 1;
                    delete[] block;
                    block = fresh;
                }
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    delete[] block;
    EXPECT_GE(sum.load(), 0);
    EXPECT_EQ(0, lock.ActiveReaders());
    EXPECT_EQ(0, lock.Writers());
}
