/*
 * Checks a first-in first-out queue of linked nodes, first on one thread, then with three
 * producers and three consumers. The queue keeps a dummy node at its front: a dequeue hands back
 * the old dummy filled with the payload, and the node that was enqueued stays behind as the new
 * dummy. The single-threaded tests share a fixture that collects the returned nodes and frees
 * them. The concurrent test cycles its nodes through a LockFreeStack instead.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/LockFreeQueue.h"
#include "Runtime/Core/Threads/LockFreeStack.h"
#include "Runtime/Core/Threads/PlatformThread.h"

namespace
{
// The number itself becomes the pointer's value, so nothing is allocated and the result must not
// be dereferenced. Value turns it back.
void* Word(intptr_t value)
{
    return reinterpret_cast<void*>(value);
}

intptr_t Value(const LockFreeNode* node, int index)
{
    return reinterpret_cast<intptr_t>(node->GetData(index));
}

LockFreeNode* NodeCarrying(intptr_t first, intptr_t second = 0, intptr_t third = 0)
{
    LockFreeNode* node = CreateLockFreeNode();
    node->SetData(0, Word(first));
    node->SetData(1, Word(second));
    node->SetData(2, Word(third));
    return node;
}

class LockFreeQueueTest : public testing::Test
{
protected:
    void SetUp() override { queue = CreateLockFreeQueue(); }
    void TearDown() override
    {
        for (LockFreeNode* node : owned)
            DestroyLockFreeNode(node);
        DestroyLockFreeQueue(queue);
    }
    // Nodes handed back by Dequeue belong to the test again.
    LockFreeNode* Take(LockFreeNode* node)
    {
        // A null from an empty queue is passed on but not kept, so owned holds real nodes only.
        if (node != nullptr)
            owned.push_back(node);
        return node;
    }
    LockFreeQueue* queue = nullptr;
    std::vector<LockFreeNode*> owned;
};

TEST_F(LockFreeQueueTest, DummyOnlyQueueIsEmptyAndDequeuesNull)
{
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());
}

TEST_F(LockFreeQueueTest, DequeueHandsBackTheOldDummyWithThePayloadAndTheNodeBecomesTheDummy)
{
    // Read before the dequeue, which moves the dummy on to x.
    LockFreeNode* firstDummy = queue->GetDummy();
    LockFreeNode* x = NodeCarrying(11, 12, 13);
    queue->Enqueue(x);
    EXPECT_FALSE(queue->IsEmpty());

    LockFreeNode* out = Take(queue->Dequeue());
    ASSERT_EQ(firstDummy, out);
    EXPECT_EQ(11, Value(out, 0));
    EXPECT_EQ(12, Value(out, 1));
    EXPECT_EQ(13, Value(out, 2));
    EXPECT_EQ(x, queue->GetDummy());
    EXPECT_TRUE(queue->IsEmpty());

    queue->Enqueue(NodeCarrying(21));
    // x went in with 11 and comes out with 21, because its own payload already left with the first
    // dummy.
    out = Take(queue->Dequeue());
    EXPECT_EQ(x, out);
    EXPECT_EQ(21, Value(out, 0));
}

TEST_F(LockFreeQueueTest, KeepsFirstInFirstOutAcrossSingleNodesAndLists)
{
    queue->Enqueue(NodeCarrying(1));
    LockFreeNode* second = NodeCarrying(2);
    LockFreeNode* third = NodeCarrying(3);
    LockFreeNode* fourth = NodeCarrying(4);
    // EnqueueList is given only the first and last node, so the links between them must be in
    // place beforehand.
    second->SetNext(third);
    third->SetNext(fourth);
    queue->EnqueueList(second, fourth);
    queue->Enqueue(NodeCarrying(5));
    for (intptr_t expected = 1; expected <= 5; ++expected)
    {
        LockFreeNode* out = Take(queue->Dequeue());
        ASSERT_NE(nullptr, out);
        EXPECT_EQ(expected, Value(out, 0));
    }
    EXPECT_EQ(nullptr, queue->Dequeue());
}

// Producers take nodes from a shared pool and consumers give the dequeued
// nodes back, as the engine's users do. Every value arrives exactly once, each
// consumer sees each producer's values in order, and no node is lost (the pool
// ends with every node it started with; a leaked node fails AddressSanitizer).
TEST(LockFreeQueueConcurrency, ManyProducersAndConsumersDeliverEachValueOnceInProducerOrder)
{
    const int kProducers = 3;
    const int kConsumers = 3;
    const int kValuesPerProducer = 6000;
    const int kPoolNodes = 48;

    LockFreeQueue* queue = CreateLockFreeQueue();
    LockFreeStack pool;
    for (int i = 0; i < kPoolNodes; ++i)
        pool.Push(CreateLockFreeNode());

    std::vector<std::atomic<int>> received(kProducers * kValuesPerProducer);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> consumed{0};
    const int kTotal = kProducers * kValuesPerProducer;

    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back(
            [&, p]
            {
                for (int seq = 0; seq < kValuesPerProducer; ++seq)
                {
                    LockFreeNode* node;
                    // 48 nodes carry 18000 values, so a producer often has to wait here until a
                    // consumer gives a node back.
                    while ((node = pool.Pop()) == nullptr)
                        ThreadSleep(0);
                    node->SetData(0, Word(p));
                    node->SetData(1, Word(seq));
                    // Ties the third word to the other two, so a payload mixed from two messages
                    // shows. Producer 2 with value 5 stores 2000011.
                    node->SetData(2, Word(p * 1000003 + seq));
                    queue->Enqueue(node);
                }
            });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back(
            [&]
            {
                std::vector<int> last(kProducers, -1);
                while (consumed.load() < kTotal)
                {
                    LockFreeNode* node = queue->Dequeue();
                    if (node == nullptr)
                    {
                        ThreadSleep(0);
                        continue;
                    }
                    int p = static_cast<int>(Value(node, 0));
                    int seq = static_cast<int>(Value(node, 1));
                    intptr_t check = Value(node, 2);
                    // The three words are copied out first: once the node is in the pool, a
                    // producer may pop it and overwrite them.
                    pool.Push(node);
                    if (p < 0 || p >= kProducers || seq < 0 || seq >= kValuesPerProducer || check != p * 1000003 + seq)
                    {
                        outOfOrder.fetch_add(1);
                        // A bad message is counted too, or the consumers would never reach kTotal
                        // and the joins would hang.
                        consumed.fetch_add(1);
                        continue;
                    }
                    // Gaps are fine, since other consumers take the values between. Only a repeat
                    // or a step back is an error; last starts at -1 so that value 0 passes.
                    if (seq <= last[p])
                        outOfOrder.fetch_add(1);
                    last[p] = seq;
                    received[p * kValuesPerProducer + seq].fetch_add(1);
                    consumed.fetch_add(1);
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, outOfOrder.load());
    int wrongCounts = 0;
    for (std::atomic<int>& count : received)
        wrongCounts += count.load() != 1;
    EXPECT_EQ(0, wrongCounts);
    EXPECT_TRUE(queue->IsEmpty());

    int poolNodes = 0;
    for (LockFreeNode* node = pool.PopAll(); node != nullptr;)
    {
        LockFreeNode* next = node->next;
        DestroyLockFreeNode(node);
        node = next;
        ++poolNodes;
    }
    // The queue's first dummy went to the pool with the first dequeue, and one pool node stays
    // behind as the dummy, so the count is 48 again.
    EXPECT_EQ(kPoolNodes, poolNodes);
    DestroyLockFreeQueue(queue);
}
} // namespace
