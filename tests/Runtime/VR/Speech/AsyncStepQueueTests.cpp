#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "Runtime/Core/CoreHooks.h"
#include "Runtime/VR/Speech/AsyncStepQueue.h"

namespace
{
// An owner whose steps write their letter into a log; a step "starts an
// operation" and finishes when the test calls Complete.
struct Owner
{
    Owner() : queue(this) {}
    AsyncStepQueue queue;
    std::string log;
    void Complete() { queue.Advance(true); }
};

void StepA(void* owner)
{
    static_cast<Owner*>(owner)->log += 'a';
}
void StepB(void* owner)
{
    static_cast<Owner*>(owner)->log += 'b';
}
// A step with nothing to do finishes itself.
void StepDone(void* owner)
{
    static_cast<Owner*>(owner)->log += 'd';
    static_cast<Owner*>(owner)->Complete();
}

TEST(AsyncStepQueue, RunsStepsOneAfterAnother)
{
    Owner owner;
    owner.queue.Enqueue(&StepA);
    EXPECT_EQ(owner.log, "a");
    owner.queue.Enqueue(&StepB);
    owner.queue.Enqueue(&StepDone);
    EXPECT_EQ(owner.log, "a");
    owner.Complete();
    EXPECT_EQ(owner.log, "ab");
    // b completes; the self-finishing step runs and the queue goes idle.
    owner.Complete();
    EXPECT_EQ(owner.log, "abd");
    EXPECT_TRUE(owner.queue.IsIdle());
    owner.queue.Enqueue(&StepA);
    EXPECT_EQ(owner.log, "abda");
}

TEST(AsyncStepQueue, ClosedStaysClosedUntilReset)
{
    Owner owner;
    owner.queue.Close();
    EXPECT_TRUE(owner.queue.IsClosed());
    owner.queue.Enqueue(&StepA);
    owner.queue.Advance(false);
    EXPECT_EQ(owner.log, "");
    EXPECT_TRUE(owner.queue.IsClosed());
    owner.queue.Reset();
    EXPECT_TRUE(owner.queue.IsIdle());
    owner.queue.Enqueue(&StepB);
    // The step left pending while closed runs first.
    EXPECT_EQ(owner.log, "a");
    owner.Complete();
    EXPECT_EQ(owner.log, "ab");
}

TEST(AsyncStepQueue, ReusesNodesFromTheFreeStack)
{
    Owner owner;
    for (int i = 0; i < 100; ++i)
    {
        owner.queue.Enqueue(&StepA);
        owner.queue.Enqueue(&StepB);
        owner.Complete();
        owner.Complete();
    }
    EXPECT_EQ(owner.log.size(), 200u);
    EXPECT_LE(owner.queue.GetAllocatedNodeCount(), 3u);
}

TEST(AsyncStepQueue, StopAtTeardownRunsTheStopAndStaysClosed)
{
    Owner owner;
    owner.queue.Enqueue(&StepA);
    owner.queue.MarkCompletionArrived();
    owner.queue.StopAtTeardown(&StepB);
    EXPECT_EQ(owner.log, "ab");
    EXPECT_TRUE(owner.queue.IsClosing());
    owner.queue.Enqueue(&StepA);
    EXPECT_EQ(owner.log, "ab");
    // The stop's completion finds the queue closed.
    owner.Complete();
    EXPECT_TRUE(owner.queue.IsClosed());
    EXPECT_EQ(owner.log, "ab");
}

AsyncStepQueue* g_Closing = nullptr;
int g_Sleeps = 0;

// The platform thread's completion arrives while Close sleeps.
void CompleteOnAnotherThread(uint32_t milliseconds)
{
    EXPECT_EQ(milliseconds, 1000u);
    ++g_Sleeps;
    std::thread platform([] { g_Closing->MarkCompletionArrived(); });
    platform.join();
}

TEST(AsyncStepQueueThreads, CloseWaitsForTheCompletionOfTheStepInProgress)
{
    Owner owner;
    owner.queue.Enqueue(&StepA);
    g_Closing = &owner.queue;
    g_Sleeps = 0;
    ThreadSleepHook previous = SetThreadSleepHook(&CompleteOnAnotherThread);
    owner.queue.Close();
    SetThreadSleepHook(previous);
    EXPECT_EQ(g_Sleeps, 1);
    EXPECT_TRUE(owner.queue.IsClosed());
    // The finished step's node went back to the free stack.
    owner.queue.Reset();
    const uint32_t allocated = owner.queue.GetAllocatedNodeCount();
    owner.queue.Enqueue(&StepB);
    EXPECT_EQ(owner.queue.GetAllocatedNodeCount(), allocated);
    EXPECT_EQ(owner.log, "ab");
}
} // namespace
