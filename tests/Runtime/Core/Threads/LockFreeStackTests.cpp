/*
 * Checks a last-in first-out stack that links nodes through their own next field, first on one
 * thread, then with six threads competing for 64 nodes. The nodes are members, locals or vector
 * elements of the tests, so they must stay alive for as long as they are linked in. The contention
 * test tracks ownership beside the stack, with one counter per node that goes up after a pop and
 * down before the push.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Runtime/Core/Threads/LockFreeStack.h"

namespace
{
class LockFreeStackTest : public testing::Test
{
protected:
    void SetUp() override { stack = CreateLockFreeStack(); }
    void TearDown() override { DestroyLockFreeStack(stack); }
    LockFreeStack* stack = nullptr;
    LockFreeNode a{}, b{}, c{};
};

TEST_F(LockFreeStackTest, PopsInReverseOrderOfPushesThenNull)
{
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());
    stack->Push(&a);
    stack->Push(&b);
    stack->Push(&c);
    EXPECT_FALSE(stack->IsEmpty());
    EXPECT_EQ(&c, stack->Pop());
    EXPECT_EQ(&b, stack->Pop());
    EXPECT_EQ(&a, stack->Pop());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(LockFreeStackTest, PopAllTakesTheWholeChainNewestFirst)
{
    EXPECT_EQ(nullptr, stack->PopAll());
    stack->Push(&a);
    stack->Push(&b);
    stack->Push(&c);
    LockFreeNode* chain = stack->PopAll();
    ASSERT_EQ(&c, chain);
    EXPECT_EQ(&b, chain->next);
    EXPECT_EQ(&a, chain->next->next);
    // The oldest node ends the chain with null, which is where loops over a chain stop.
    EXPECT_EQ(nullptr, a.next);
    EXPECT_TRUE(stack->IsEmpty());
}

TEST_F(LockFreeStackTest, PushListPutsTheChainOnTopInItsOwnOrder)
{
    // d is a local, so it has to be popped before the test returns; TearDown would otherwise run
    // with a dead node in the stack.
    LockFreeNode d{};
    stack->Push(&d);
    a.next = &b;
    b.next = &c;
    // The test links only a to c. Joining c to the old top is up to PushList, and the fourth pop
    // shows that it happened.
    stack->PushList(&a, &c);
    EXPECT_EQ(&a, stack->Pop());
    EXPECT_EQ(&b, stack->Pop());
    EXPECT_EQ(&c, stack->Pop());
    EXPECT_EQ(&d, stack->Pop());
}

TEST_F(LockFreeStackTest, RecordsWhoseFirstWordIsTheLinkCanBePushed)
{
    // The stack uses the start of the record as the node's next field, so link must stay the first
    // member. value lies behind it and would be damaged if a push wrote more than the link.
    struct Element
    {
        Element* link;
        int value;
    };
    Element first{nullptr, 1}, second{nullptr, 2};
    stack->Push(reinterpret_cast<LockFreeNode*>(&first));
    stack->Push(reinterpret_cast<LockFreeNode*>(&second));
    EXPECT_EQ(2, reinterpret_cast<Element*>(stack->Pop())->value);
    EXPECT_EQ(1, reinterpret_cast<Element*>(stack->Pop())->value);
}

// Threads keep taking nodes and giving them back, one by one, as chains and
// all at once. A node handed to two threads at once (lost tag, torn head)
// shows as an owner count of 2; a lost or duplicated node shows at the end.
TEST(LockFreeStackConcurrency, EveryNodeHasOneOwnerAndNoneIsLostUnderContention)
{
    const int kNodes = 64;
    const int kThreads = 6;
    const int kRounds = 4000;
    std::vector<LockFreeNode> nodes(kNodes);
    std::vector<std::atomic<int>> owners(kNodes);
    LockFreeStack stack;
    for (int i = 0; i < kNodes; ++i)
    {
        // The index is stored before the threads start and only read afterwards, so take and
        // release can find a node's counter from the node alone.
        nodes[i].SetData(0, reinterpret_cast<void*>(static_cast<intptr_t>(i)));
        stack.Push(&nodes[i]);
    }
    std::atomic<int> doubleOwners{0};
    auto take = [&](LockFreeNode* node)
    {
        int index = static_cast<int>(reinterpret_cast<intptr_t>(node->GetData(0)));
        // fetch_add returns the earlier count: 0 means the node was free, 1 that another thread
        // still holds it.
        if (owners[index].fetch_add(1) != 0)
            doubleOwners.fetch_add(1);
    };
    // Has to run before the node is pushed. Afterwards another thread could pop it and find the
    // count still at 1, which would look like a double owner.
    auto release = [&](LockFreeNode* node)
    {
        int index = static_cast<int>(reinterpret_cast<intptr_t>(node->GetData(0)));
        owners[index].fetch_sub(1);
    };

    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(
            [&, t]
            {
                for (int round = 0; round < kRounds; ++round)
                {
                    if (t == 0 && round % 8 == 0)
                    {
                        // Everything at once, then back as one chain.
                        LockFreeNode* chain = stack.PopAll();
                        if (chain == nullptr)
                            continue;
                        LockFreeNode* last = chain;
                        take(last);
                        while (last->GetNext() != nullptr)
                        {
                            last = last->GetNext();
                            take(last);
                        }
                        // Walks the chain while it still belongs to this thread; after PushList
                        // other threads may pop its nodes and change the links.
                        for (LockFreeNode* node = chain; node != nullptr; node = node->GetNext())
                            release(node);
                        stack.PushList(chain, last);
                        continue;
                    }
                    LockFreeNode* held[3] = {};
                    int count = 0;
                    for (; count < 1 + round % 3; ++count)
                    {
                        held[count] = stack.Pop();
                        // The stack can be empty while thread 0 holds the whole chain. count then
                        // covers just the nodes in hand, for example 1 if the second pop fails.
                        if (held[count] == nullptr)
                            break;
                        take(held[count]);
                    }
                    for (int i = 0; i < count; ++i)
                        release(held[i]);
                    if (count >= 2)
                    {
                        // The nodes were popped one at a time, so their links are set anew: three
                        // nodes become 0 to 1 to 2, and the last one is handed to PushList as the
                        // tail.
                        for (int i = 0; i + 1 < count; ++i)
                            held[i]->SetNext(held[i + 1]);
                        stack.PushList(held[0], held[count - 1]);
                    }
                    else if (count == 1)
                    {
                        stack.Push(held[0]);
                    }
                }
            });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_EQ(0, doubleOwners.load());
    std::vector<int> seen(kNodes, 0);
    int total = 0;
    for (LockFreeNode* node = stack.PopAll(); node != nullptr; node = node->next)
    {
        ++seen[reinterpret_cast<intptr_t>(node->data[0])];
        ++total;
    }
    EXPECT_EQ(kNodes, total);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(1, seen[i]) << "node " << i;
}
} // namespace
