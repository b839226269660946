// The integration queue of a load operation: its two chains keep their
// entries in order across chunk growth and ring wrap-around, peeks do not
// consume, storage can be freed and the queue reused; and one producer and
// one consumer on two threads.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Runtime/Serialization/Store/Loading/ObjectIntegrationQueue.h"

TEST(ObjectIntegrationQueueTest, EntriesComeOutInOrderAcrossGrowthAndWrapAround)
{
    ObjectIntegrationQueue queue;
    EXPECT_TRUE(queue.IsEmpty());
    int32_t id = 0;
    uint32_t command = 0, fence = 0;
    EXPECT_FALSE(queue.PeekInstanceID(id));
    EXPECT_FALSE(queue.PeekPendingUpload(command, fence, id));

    // Rounds that push more than the reader has taken: the first ring wraps
    // (a 12-byte entry never fits the last 4 bytes of the ring) and later
    // pushes outgrow it into doubled chunks.
    int32_t nextPush = 1, nextPop = 1;
    for (int round = 0; round < 6; ++round)
    {
        for (int i = 0; i < 1000 * (round + 1); ++i, ++nextPush)
        {
            queue.PushInstanceID(nextPush);
            queue.PushPendingUpload(uint32_t(nextPush) * 3, uint32_t(nextPush) * 5, nextPush);
        }
        for (int i = 0; i < 900 * (round + 1); ++i, ++nextPop)
        {
            ASSERT_TRUE(queue.PeekInstanceID(id));
            ASSERT_TRUE(queue.PeekInstanceID(id));
            ASSERT_EQ(nextPop, id);
            queue.PopInstanceID();
            ASSERT_TRUE(queue.PeekPendingUpload(command, fence, id));
            ASSERT_EQ(nextPop, id);
            ASSERT_EQ(uint32_t(nextPop) * 3, command);
            ASSERT_EQ(uint32_t(nextPop) * 5, fence);
            queue.PopPendingUpload();
        }
    }
    while (queue.PeekInstanceID(id))
    {
        ASSERT_EQ(nextPop, id);
        queue.PopInstanceID();
        ASSERT_TRUE(queue.PeekPendingUpload(command, fence, id));
        ASSERT_EQ(nextPop++, id);
        queue.PopPendingUpload();
    }
    EXPECT_EQ(nextPush, nextPop);
    EXPECT_TRUE(queue.IsEmpty());

    queue.PushInstanceID(7);
    EXPECT_FALSE(queue.IsEmpty());
    queue.FreeStorage();
    EXPECT_TRUE(queue.IsEmpty());
    queue.PushPendingUpload(1, 2, 3);
    ASSERT_TRUE(queue.PeekPendingUpload(command, fence, id));
    EXPECT_EQ(3, id);
    EXPECT_FALSE(queue.PeekInstanceID(id));
}

TEST(ObjectIntegrationQueueStreamTest, OneProducerAndOneConsumerKeepEveryEntryInOrder)
{
    ObjectIntegrationQueue queue;
    const int32_t kCount = 200000;
    std::atomic<bool> done{false};
    std::thread producer(
        [&]
        {
            for (int32_t i = 1; i <= kCount; ++i)
            {
                queue.PushInstanceID(i);
                if (i % 4 == 0)
                    queue.PushPendingUpload(uint32_t(i), uint32_t(i) + 1, i);
            }
            done.store(true, std::memory_order_release);
        });
    int32_t expectedID = 1, expectedUpload = 4;
    for (;;)
    {
        int32_t id = 0;
        uint32_t command = 0, fence = 0;
        bool any = false;
        if (queue.PeekInstanceID(id))
        {
            ASSERT_EQ(expectedID++, id);
            queue.PopInstanceID();
            any = true;
        }
        if (queue.PeekPendingUpload(command, fence, id))
        {
            ASSERT_EQ(expectedUpload, id);
            ASSERT_EQ(uint32_t(expectedUpload) + 1, fence);
            expectedUpload += 4;
            queue.PopPendingUpload();
            any = true;
        }
        if (!any)
        {
            if (done.load(std::memory_order_acquire) && queue.IsEmpty())
                break;
            std::this_thread::yield();
        }
    }
    producer.join();
    EXPECT_EQ(kCount + 1, expectedID);
    EXPECT_EQ(kCount + 4, expectedUpload);
}
