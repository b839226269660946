#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Threads/MainThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/Core/Threads/Thread.h"
#include "Runtime/Core/Threads/ThreadLocalValue.h"
#include "Support/LogCapture.h"

namespace
{
// What an entry function saw; the entry waits on proceed when asked to.
struct Probe
{
    Thread* thread = nullptr;
    std::atomic<ThreadId> seenId{0};
    std::atomic<bool> sawMainThread{true};
    Semaphore entered;
    Semaphore proceed;
    bool waitForProceed = false;
};

void* RecordingEntry(void* userData)
{
    Probe* probe = static_cast<Probe*>(userData);
    probe->seenId = CurrentThreadId();
    probe->sawMainThread = IsMainThread();
    probe->entered.Signal();
    if (probe->waitForProceed)
        probe->proceed.WaitForSignal();
    return probe;
}

// A started thread that stays inside its entry until released.
struct HeldThread
{
    bool Start()
    {
        probe.waitForProceed = true;
        if (!thread.Run(&RecordingEntry, &probe))
            return false;
        probe.entered.WaitForSignal();
        return true;
    }
    void Release()
    {
        probe.proceed.Signal();
        thread.WaitForExit();
    }
    Thread thread;
    Probe probe;
};

void* PollingEntry(void* userData)
{
    Probe* probe = static_cast<Probe*>(userData);
    probe->entered.Signal();
    while (!probe->thread->IsQuitSignaled())
        ThreadSleep(0);
    return nullptr;
}

void* SelfJoiningEntry(void* userData)
{
    Probe* probe = static_cast<Probe*>(userData);
    probe->thread->WaitForExit();
    probe->entered.Signal();
    return nullptr;
}

std::string KernelName(ThreadId thread)
{
    char path[64];
    std::snprintf(path, sizeof(path), "/proc/self/task/%u/comm", thread);
    FILE* file = std::fopen(path, "r");
    if (file == nullptr)
        return "";
    char name[64] = {};
    if (std::fgets(name, sizeof(name), file) == nullptr)
        name[0] = '\0';
    std::fclose(file);
    std::string text(name);
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST(Thread, RunsTheEntryWithItsUserDataOnANewThread)
{
    Thread thread;
    EXPECT_EQ(0u, thread.GetThreadId());
    EXPECT_EQ(65536u, thread.GetTempAllocatorSize());
    EXPECT_EQ(kThreadPriorityNormal, thread.GetPriority());
    Probe probe;
    ASSERT_TRUE(thread.Run(&RecordingEntry, &probe));
    EXPECT_NE(0u, thread.GetThreadId());
    thread.WaitForExit();
    EXPECT_FALSE(thread.IsRunning());
    EXPECT_EQ(thread.GetThreadId(), probe.seenId.load());
    EXPECT_NE(CurrentThreadId(), probe.seenId.load());
    EXPECT_EQ(&probe, thread.GetExitCode());
}

TEST(Thread, StopSignalsQuitAndWaitsForTheEntryToReturn)
{
    Thread thread;
    Probe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&PollingEntry, &probe));
    probe.entered.WaitForSignal();
    EXPECT_TRUE(thread.IsRunning());
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.Stop();
    EXPECT_TRUE(thread.IsQuitSignaled());
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, StoppedThreadRunsAgainAsANewThread)
{
    Thread thread;
    Probe first;
    ASSERT_TRUE(thread.Run(&RecordingEntry, &first));
    thread.Stop(false);
    Probe second;
    ASSERT_TRUE(thread.Run(&RecordingEntry, &second));
    thread.Stop(false);
    EXPECT_NE(0u, second.seenId.load());
    EXPECT_EQ(thread.GetThreadId(), second.seenId.load());
    EXPECT_EQ(&second, thread.GetExitCode());
}

TEST(Thread, RunWhileRunningIsRefusedWithAnError)
{
    LogCapture log;
    HeldThread held;
    held.thread.SetName("Busy");
    ASSERT_TRUE(held.Start());
    Probe other;
    EXPECT_FALSE(held.thread.Run(&RecordingEntry, &other));
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ(1, log.Count("Thread 'Busy' is already running"));
    held.Release();
    EXPECT_EQ(0u, other.seenId.load());
}

TEST(Thread, JoiningItselfLogsAndReturnsWithoutWaiting)
{
    LogCapture log;
    Thread thread;
    thread.SetName("SelfJoiner");
    Probe probe;
    probe.thread = &thread;
    ASSERT_TRUE(thread.Run(&SelfJoiningEntry, &probe));
    probe.entered.WaitForSignal();
    thread.WaitForExit();
    ASSERT_EQ(1u, log.Get().size());
    EXPECT_EQ(1, log.Count("***Thread 'SelfJoiner' tried to join itself!***"));
}

TEST(Thread, DestructorJoinsAThreadThatWasNotStopped)
{
    Probe probe;
    {
        Thread thread;
        probe.waitForProceed = true;
        ASSERT_TRUE(thread.Run(&RecordingEntry, &probe));
        probe.proceed.Signal();
    }
    EXPECT_NE(0u, probe.seenId.load());
}

TEST(Thread, KernelGetsTheNameCutTo15BytesWhileTheRecordKeepsItWhole)
{
    HeldThread held;
    const char* name = "BatchDeleteObjectsWorker";
    held.thread.SetName(name);
    ASSERT_TRUE(held.Start());
    std::string kernelName = KernelName(held.thread.GetThreadId());
    held.Release();
    EXPECT_EQ("BatchDeleteObje", kernelName);
    EXPECT_STREQ(name, held.thread.GetName());
}

TEST(Thread, NamingAnotherThreadReachesTheKernel)
{
    HeldThread held;
    ASSERT_TRUE(held.Start());
    SetThreadDebugName(held.thread.GetThreadId(), "Renamed From Outside");
    std::string kernelName = KernelName(held.thread.GetThreadId());
    held.Release();
    EXPECT_EQ("Renamed From Ou", kernelName);
}

struct CutCase
{
    const char* name;
    const char* kernelForm;
};

void PrintTo(const CutCase& value, std::ostream* out)
{
    *out << '"' << value.name << '"';
}

class ThreadNameCut : public testing::TestWithParam<CutCase>
{
};

TEST_P(ThreadNameCut, KeepsWholeCharactersWithinFifteenBytes)
{
    char out[kKernelThreadNameLength + 1];
    CutThreadNameForKernel(GetParam().name, out);
    EXPECT_STREQ(GetParam().kernelForm, out);
}

INSTANTIATE_TEST_SUITE_P(Names, ThreadNameCut,
                         testing::Values(CutCase{"", ""}, CutCase{"Worker Thread", "Worker Thread"},
                                         CutCase{"AsyncReadManage", "AsyncReadManage"},
                                         CutCase{"AsyncReadManager", "AsyncReadManage"},
                                         // A two-byte character across byte 15 is dropped whole.
                                         CutCase{"ABCDEFGHIJKLMN\xC3\xA9xyz", "ABCDEFGHIJKLMN"},
                                         CutCase{"ABCDEFGHIJKLM\xC3\xA9xyz", "ABCDEFGHIJKLM\xC3\xA9"}));

// Priority changes go through the hook, so the test sees the platform value
// without needing the privilege to raise a thread.
struct PriorityCall
{
    ThreadId thread;
    int platformPriority;
};
std::vector<PriorityCall> g_PriorityCalls;
Semaphore g_PriorityCallsGuard(1);

void RecordPriority(ThreadId thread, int platformPriority)
{
    g_PriorityCallsGuard.WaitForSignal();
    g_PriorityCalls.push_back({thread, platformPriority});
    g_PriorityCallsGuard.Signal();
}

class ThreadPriorityTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_PriorityCalls.clear();
        previous = SetThreadPriorityHook(&RecordPriority);
    }
    void TearDown() override { SetThreadPriorityHook(previous); }
    ThreadPriorityHook previous = nullptr;
};

TEST_F(ThreadPriorityTest, PrioritySetBeforeRunAppliesOnTheNewThreadAtStart)
{
    Thread thread;
    thread.SetPriority(kThreadPriorityHighest);
    EXPECT_TRUE(g_PriorityCalls.empty());
    Probe probe;
    ASSERT_TRUE(thread.Run(&RecordingEntry, &probe));
    thread.WaitForExit();
    ASSERT_EQ(1u, g_PriorityCalls.size());
    EXPECT_EQ(thread.GetThreadId(), g_PriorityCalls[0].thread);
    EXPECT_EQ(2, g_PriorityCalls[0].platformPriority);
}

TEST_F(ThreadPriorityTest, NormalPriorityIsLeftAloneAtStart)
{
    Thread thread;
    Probe probe;
    ASSERT_TRUE(thread.Run(&RecordingEntry, &probe));
    thread.WaitForExit();
    EXPECT_TRUE(g_PriorityCalls.empty());
}

TEST_F(ThreadPriorityTest, ChangesOnARunningThreadApplyAtOnceAndRepeatsDoNothing)
{
    HeldThread held;
    ASSERT_TRUE(held.Start());
    Thread& thread = held.thread;
    const int priorities[] = {
        kThreadPriorityHighest, kThreadPriorityHighest, kThreadPriorityLowest, kThreadPriorityBelowNormal, 3,
        kThreadPriorityNormal};
    for (int priority : priorities)
        thread.SetPriority(priority);
    held.Release();

    // The repeat of 4 stores nothing new; 3 is stored but has no platform value.
    const int expected[] = {2, -2, -1, 0};
    ASSERT_EQ(4u, g_PriorityCalls.size());
    for (size_t i = 0; i < g_PriorityCalls.size(); ++i)
    {
        EXPECT_EQ(thread.GetThreadId(), g_PriorityCalls[i].thread);
        EXPECT_EQ(expected[i], g_PriorityCalls[i].platformPriority) << "call " << i;
    }
    EXPECT_EQ(kThreadPriorityNormal, thread.GetPriority());
}

TEST(ThreadSystemPriority, LowestPriorityLowersTheKernelPriorityOfThatThreadOnly)
{
    int before = getpriority(PRIO_PROCESS, 0);
    if (before >= 10)
        GTEST_SKIP() << "the process already runs at the lowest priorities";
    HeldThread held;
    ASSERT_TRUE(held.Start());
    held.thread.SetPriority(kThreadPriorityLowest);
    int lowered = getpriority(PRIO_PROCESS, static_cast<id_t>(held.thread.GetThreadId()));
    held.Release();
    EXPECT_GT(lowered, before);
    EXPECT_EQ(before, getpriority(PRIO_PROCESS, 0));
}

// Sleeping is checked through the hook, never by the clock.
std::vector<uint32_t> g_Sleeps;

void RecordSleep(uint32_t milliseconds)
{
    g_Sleeps.push_back(milliseconds);
}

struct SleepCase
{
    double seconds;
    uint32_t milliseconds;
};

void PrintTo(const SleepCase& value, std::ostream* out)
{
    *out << value.seconds << " s";
}

class ThreadSleepHookTest : public testing::TestWithParam<SleepCase>
{
};

TEST_P(ThreadSleepHookTest, AsksForWholeMillisecondsTruncatedTowardsZero)
{
    g_Sleeps.clear();
    ThreadSleepHook previous = SetThreadSleepHook(&RecordSleep);
    ThreadSleep(GetParam().seconds);
    SetThreadSleepHook(previous);
    ASSERT_EQ(1u, g_Sleeps.size());
    EXPECT_EQ(GetParam().milliseconds, g_Sleeps[0]);
}

INSTANTIATE_TEST_SUITE_P(Durations, ThreadSleepHookTest,
                         testing::Values(SleepCase{0.0015, 1}, SleepCase{0.0009, 0}, SleepCase{0.0, 0},
                                         SleepCase{0.05, 50}, SleepCase{2.5, 2500}, SleepCase{-1.0, 0}));

TEST(ThreadId, ForkedChildAnswersItsOwnIdentifier)
{
    ThreadId parent = CurrentThreadId();
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        _exit(CurrentThreadId() == static_cast<ThreadId>(getpid()) && CurrentThreadId() != parent ? 0 : 1);
    int status = 0;
    ASSERT_EQ(child, waitpid(child, &status, 0));
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
}

TEST(MainThread, OnlyTheRecordedThreadIsTheMainThread)
{
    ThreadId previous = GetMainThreadId();
    SetMainThreadId(0);
    EXPECT_FALSE(IsMainThread());
    SetMainThreadId(CurrentThreadId());
    EXPECT_TRUE(IsMainThread());
    EXPECT_EQ(CurrentThreadId(), GetMainThreadId());

    Thread thread;
    Probe probe;
    ASSERT_TRUE(thread.Run(&RecordingEntry, &probe));
    thread.WaitForExit();
    EXPECT_FALSE(probe.sawMainThread.load());
    SetMainThreadId(previous);
}

// Threads that set up their memory at once before any main thread is
// recorded: the first to record itself is the main thread, and no other
// thread takes that place after it (a second one would build the memory
// manager's main-thread allocators again).
TEST(MainThread, ThreadsSettingUpMemoryAtOnceRecordOneMainThread)
{
    const ThreadId previous = GetMainThreadId();
    constexpr int kThreads = 8;
    for (int round = 0; round < 200; ++round)
    {
        SetMainThreadId(0);
        std::atomic<int> waiting{kThreads};
        std::atomic<int> main{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < kThreads; ++i)
            threads.emplace_back(
                [&]
                {
                    waiting.fetch_sub(1);
                    // Each waiting thread gives up its core, so the last
                    // ones start soon where there are fewer cores than
                    // threads; all of them go on once the count is 0.
                    while (waiting.load() > 0)
                        std::this_thread::yield();
                    InitializeMainThreadMemory();
                    if (IsMainThread())
                        main.fetch_add(1);
                });
        for (std::thread& thread : threads)
            thread.join();
        ASSERT_EQ(main.load(), 1) << "round " << round;
    }
    SetMainThreadId(previous);
}

void* StoreThreadLocal(void* userData)
{
    ThreadLocalValue* slot = static_cast<ThreadLocalValue*>(userData);
    void* initial = slot->GetValue();
    int local = 0;
    slot->SetValue(&local);
    return slot->GetValue() == &local && initial == nullptr ? slot : nullptr;
}

TEST(ThreadLocalValue, EachThreadSeesOnlyItsOwnValue)
{
    ThreadLocalValue slot;
    int mine = 0;
    EXPECT_EQ(nullptr, slot.GetValue());
    ASSERT_TRUE(slot.SetValue(&mine));
    Thread thread;
    ASSERT_TRUE(thread.Run(&StoreThreadLocal, &slot));
    thread.WaitForExit();
    EXPECT_EQ(&slot, thread.GetExitCode());
    EXPECT_EQ(&mine, slot.GetValue());
}
} // namespace
