/*
 * Drives the preload manager with fake operations on a fake clock, so that the order of work and
 * the frame budgets are exact. An operation is queued, performed on the loading thread and then
 * integrated on the main thread by UpdatePreloading, by a full wait or by Stop. TestOperation
 * notes what reaches it at each stage, and the fixture queues the operations, waits for the
 * loading thread and checks the references at the end. Names performed on the loading thread go to
 * a list under a mutex, while completions and clean-ups go to s_Seen, which has no lock. The
 * operations' plain settings have to be made before the thread that reads them can get to the
 * operation.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include <dirent.h>

#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/PlatformThread.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/Serialization/Store/Loading/LoadingHooks.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/ScriptLayoutHooks.h"
#include "tests/Runtime/Serialization/Store/StoreTestFixture.h"

namespace
{
// Clock units in a millisecond: the preload clock counts nanoseconds.
const int64_t kMillisecond = 1000000;

// The preload clock of these tests: time passes only when an operation says.
std::atomic<int64_t> s_Now{0};
// Installed through SetPreloadClock. With it a frame's budget shrinks only by what
// IntegrateMainThread adds to s_Now, however slow the machine is.
int64_t TestClock()
{
    return s_Now.load();
}

// Main-thread record of completions and clean-ups.
std::vector<std::string> s_Seen;

// An operation whose answers are set by the test through public fields and which records what the
// manager passes to it. The two semaphores can hold Perform in the middle, so that a test can look
// at the loading thread while it is busy.
class TestOperation : public AsyncOperation
{
public:
    TestOperation(const char* name, PreloadManager& manager, std::vector<std::string>& performed,
                  std::mutex& performedLock)
        : AsyncOperation(kMemSerialization), m_Name(name), m_Manager(manager), m_Performed(performed),
          m_PerformedLock(performedLock)
    {
    }
    ~TestOperation() override { ++destroyed; }

    void Perform() override
    {
        // Signalled before the wait on the gate, so a test that has received it knows that Perform
        // is running and stays inside until the gate opens.
        if (entered != nullptr)
            entered->Signal();
        if (gate != nullptr)
            gate->WaitForSignal();
        // Sampled during Perform because a full wait raises the priority only for its own
        // duration; afterwards the old value is back.
        priorityWhilePerforming = m_Manager.GetThreadPriority();
        SetProgress(progressWhenPerformed);
        // The test thread may copy the list through Performed() while this thread is still adding
        // to it.
        std::lock_guard<std::mutex> lock(m_PerformedLock);
        m_Performed.push_back(m_Name);
    }
    bool IntegrateTimeSliced(int32_t budgetMs) override
    {
        // Keeps the budget offered in the latest call. A value still at -1 means that the manager
        // never asked this operation to integrate.
        lastBudgetMs = budgetMs;
        return sliceReady.load();
    }
    void IntegrateMainThread() override
    {
        // The only place where test time advances: an integrationMs of 5 moves the clock by
        // 5,000,000 units, which the manager sees as 5 ms of integration.
        s_Now += integrationMs * kMillisecond;
        SetProgress(1.0f);
    }
    bool GetAllowSceneActivation() const override { return allowActivation.load(); }
    void SetAllowSceneActivation(bool allow) override { allowActivation = allow; }
    bool LoadingThreadMayContinue() override { return mayContinue; }
    bool MustCompleteImmediately() override { return mustCompleteImmediately; }
    void ReportDurations(float, float integration, float, float) override { reportedIntegrationMs = integration; }

    // Runs when the operation completes. The operation itself is the user data, as given to
    // SetWaitingCoroutine in Queue, so the cast must match that call.
    static int32_t Continue(Object*, void* operation)
    {
        s_Seen.push_back("done:" + static_cast<TestOperation*>(operation)->m_Name);
        return 0;
    }
    // Runs after Continue for a completed operation, and alone for one that is dropped without
    // completing.
    static void Cleanup(void* operation)
    {
        s_Seen.push_back("cleanup:" + static_cast<TestOperation*>(operation)->m_Name);
    }

    // Atomic, like allowActivation, because tests change it after the operation has been queued,
    // when the loading thread may already be running.
    std::atomic<bool> sliceReady{true};
    std::atomic<bool> allowActivation{true};
    bool mayContinue = true;
    bool mustCompleteImmediately = false;
    int64_t integrationMs = 0;
    float progressWhenPerformed = 0.5f;
    // Both semaphores belong to the test and may stay null. They must be set before the first step
    // starts the loading thread, since Perform reads them without a lock.
    Semaphore* entered = nullptr;
    Semaphore* gate = nullptr;
    int lastBudgetMs = -1;
    int priorityWhilePerforming = -1;
    float reportedIntegrationMs = -1.0f;
    int destroyed = 0;

private:
    std::string m_Name;
    PreloadManager& m_Manager;
    std::vector<std::string>& m_Performed;
    std::mutex& m_PerformedLock;
};

// Owns one manager, the fake clock and every operation made through Queue. No loading thread
// exists until a test makes the first step.
class PreloadQueueThreadTest : public StoreTestFixture
{
protected:
    void RegisterTestClasses(TypeRegistry&) override {}
    void SetUp() override
    {
        StoreTestFixture::SetUp();
        s_Seen.clear();
        s_Now = 0;
        // The previous clock is kept because the setting is global and TearDown has to put it back
        // for other tests.
        m_PreviousClock = SetPreloadClock(TestClock);
        m_Owner = Make<GameObject>();
    }
    void TearDown() override
    {
        // Stop comes first: it ends the loading thread and drops the queue's references. Before
        // that the count of 1 checked below would not be certain, and the thread could still be
        // using an operation.
        m_Manager.Stop();
        SetPreloadClock(m_PreviousClock);
        for (TestOperation* operation : m_Operations)
        {
            // Only the creator's reference is left: the queue let go of its own.
            EXPECT_EQ(operation->GetRefCount(), 1);
            operation->Release();
        }
        StoreTestFixture::TearDown();
    }

    // Made with a waiting coroutine on the owner, queued, kept by the test.
    TestOperation& Queue(const char* name, int priority = 0) { return Queue(m_Manager, name, priority); }
    TestOperation& Queue(PreloadManager& manager, const char* name, int priority)
    {
        TestOperation* operation =
            ORVEX_NEW(TestOperation, kMemSerialization, name, manager, m_Performed, m_PerformedLock);
        // Priority and coroutine are set before AddToQueue, because a loading thread that is
        // already running may take the operation as soon as it is queued.
        operation->SetPriority(priority);
        operation->SetWaitingCoroutine(TestOperation::Continue, m_Owner, operation, TestOperation::Cleanup);
        // Keeps the creation reference, so the operation outlives its completion and its fields
        // can still be read. TearDown releases it.
        m_Operations.push_back(operation);
        manager.AddToQueue(operation);
        return *operation;
    }

    // Starts the loading thread with a step that integrates nothing, and
    // waits (no time limit) until the loading thread has performed the
    // operation.
    void WaitUntilPerformed(TestOperation& operation)
    {
        // The step that starts the thread could also integrate the operation if it were performed
        // quickly enough. Turning sliceReady off for that step prevents it, and the saved value is
        // put back, so a test that had set false keeps false. With the thread already running no
        // step is needed.
        if (!m_Manager.IsLoadingThreadRunning())
        {
            bool ready = operation.sliceReady.exchange(false);
            m_Manager.UpdatePreloadingSingleStep(0, 0);
            operation.sliceReady = ready;
        }
        // Leaves the loop once the state is no longer queued; the operation is then ready for the
        // next UpdatePreloading to integrate.
        while (operation.GetState() == kAsyncOperationQueued)
            ThreadSleep(0.001);
    }

    std::vector<std::string> Performed()
    {
        // Returns a copy made under the lock, so the caller can compare it while the loading
        // thread goes on.
        std::lock_guard<std::mutex> lock(m_PerformedLock);
        return m_Performed;
    }

    PreloadManager m_Manager;
    std::vector<TestOperation*> m_Operations;
    std::vector<std::string> m_Performed;
    std::mutex m_PerformedLock;
    GameObject* m_Owner = nullptr;
    PreloadClock m_PreviousClock = nullptr;
};

// Reads the names of this process's threads from /proc, so it works on Linux only. The kernel
// keeps at most 15 characters of a name, which is enough for the one looked for here. If the
// directory cannot be opened the list is empty.
std::vector<std::string> ThreadNames()
{
    std::vector<std::string> names;
    if (DIR* tasks = opendir("/proc/self/task"))
    {
        while (dirent* entry = readdir(tasks))
        {
            // Skips "." and "..", which are not threads.
            if (entry->d_name[0] == '.')
                continue;
            std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
            std::string name;
            // A thread may end between the listing and the read; its name then cannot be read and
            // is left out.
            if (std::getline(comm, name))
                names.push_back(name);
        }
        closedir(tasks);
    }
    return names;
}

bool Contains(const std::vector<std::string>& list, const std::string& value)
{
    for (const std::string& element : list)
    {
        if (element == value)
            return true;
    }
    return false;
}
} // namespace

TEST_F(PreloadQueueThreadTest, WaitingPerformsTheHighestPriorityFirstAndTiesInQueueOrder)
{
    struct Case
    {
        std::vector<int> priorities;
        std::vector<std::string> order;
    };
    const char* const names[] = {"a", "b", "c", "d"};
    // In the last case b and c tie at 7 and keep their queue order, then come a with 2 and d with
    // 1.
    const Case cases[] = {
        {{0, 5}, {"b", "a"}},
        {{0, 0}, {"a", "b"}},
        {{2, 7, 7, 1}, {"b", "c", "a", "d"}},
    };
    for (const Case& c : cases)
    {
        // A fresh manager each: all are queued before its first step starts
        // its thread.
        PreloadManager manager;
        // The lowest priority differs from the one used during a wait, so the checks below can
        // tell both the raise and the return to the old value.
        manager.SetThreadPriority(kThreadPriorityLowest);
        m_Performed.clear();
        // m_Operations grows over all the cases until TearDown, so the index of this case's first
        // operation is needed to check only its own.
        size_t first = m_Operations.size();
        for (size_t i = 0; i < c.priorities.size(); ++i)
            Queue(manager, names[i], c.priorities[i]);
        EXPECT_TRUE(manager.IsLoading());

        manager.WaitForAllAsyncOperationsToComplete();

        EXPECT_EQ(Performed(), c.order);
        EXPECT_FALSE(manager.IsLoading());
        for (size_t i = first; i < m_Operations.size(); ++i)
        {
            EXPECT_TRUE(m_Operations[i]->IsDone());
            // The loading thread runs at the highest priority during a wait.
            EXPECT_EQ(m_Operations[i]->priorityWhilePerforming, kThreadPriorityHighest);
        }
        EXPECT_EQ(manager.GetThreadPriority(), kThreadPriorityLowest);
    }
}

TEST_F(PreloadQueueThreadTest, TheFrameBudgetFollowsTheBackgroundPriority)
{
    EXPECT_EQ(m_Manager.GetThreadPriority(), kThreadPriorityBelowNormal);
    const struct
    {
        // Priorities 0, 1, 2 and 4 give 2, 4, 10 and 50 ms. Values without a budget of their own,
        // such as 3, -1 and 100, are stored as given and get 4 ms, the same as priority 1.
        int priority;
        int budgetMs;
    } cases[] = {{0, 2}, {1, 4}, {2, 10}, {4, 50}, {3, 4}, {-1, 4}, {100, 4}};
    for (const auto& c : cases)
    {
        m_Manager.SetThreadPriority(c.priority);
        EXPECT_EQ(m_Manager.GetThreadPriority(), c.priority);
        TestOperation& operation = Queue("a");
        // With the operation already performed, the update below only has to integrate it. The
        // clock stands still meanwhile, so the operation is offered the whole budget.
        WaitUntilPerformed(operation);
        m_Manager.UpdatePreloading();
        EXPECT_TRUE(operation.IsDone()) << c.priority;
        EXPECT_EQ(operation.lastBudgetMs, c.budgetMs) << c.priority;
    }
}

TEST_F(PreloadQueueThreadTest, AnOverLongCompletionFinishesAndNoSecondStartsThatFrame)
{
    // The budget at the lowest priority is 2 ms. If the first takes 5 ms nothing is left and the
    // second is not even asked, so its budget stays -1. If the first takes 1 ms the second is
    // offered 2 - 1 = 1 ms and completes in the same frame.
    const struct
    {
        int64_t firstIntegrationMs;
        bool secondDoneInTheSameFrame;
        int secondBudgetMs;
    } cases[] = {
        {5, false, -1}, // 5 ms of a 2 ms budget
        {1, true, 1},   // the second gets what is left
    };
    m_Manager.SetThreadPriority(kThreadPriorityLowest);
    for (const auto& c : cases)
    {
        TestOperation& first = Queue("a");
        TestOperation& second = Queue("b");
        first.integrationMs = c.firstIntegrationMs;
        WaitUntilPerformed(first);
        // Both must be performed before the frame, so that only the budget can keep the second
        // from completing.
        WaitUntilPerformed(second);

        m_Manager.UpdatePreloading();
        EXPECT_TRUE(first.IsDone());
        EXPECT_EQ(first.reportedIntegrationMs, static_cast<float>(c.firstIntegrationMs));
        EXPECT_EQ(second.IsDone(), c.secondDoneInTheSameFrame);
        EXPECT_EQ(second.lastBudgetMs, c.secondBudgetMs);

        // A new frame has a new budget, so an operation put off by the last one completes now.
        m_Manager.UpdatePreloading();
        EXPECT_TRUE(second.IsDone());
    }
}

TEST_F(PreloadQueueThreadTest, AFalseTimeSliceBlocksEverythingBehindIt)
{
    TestOperation& first = Queue("a");
    TestOperation& second = Queue("b");
    // Set before WaitUntilPerformed, which saves this false and puts it back after its own step.
    first.sliceReady = false;
    WaitUntilPerformed(first);
    WaitUntilPerformed(second);

    // Two frames show that the refusal holds for as long as the answer is false, and that the
    // finished operation behind is not let past.
    m_Manager.UpdatePreloading();
    m_Manager.UpdatePreloading();
    EXPECT_EQ(first.GetState(), kAsyncOperationPerformed);
    EXPECT_EQ(second.GetState(), kAsyncOperationPerformed);
    EXPECT_TRUE(s_Seen.empty());

    first.sliceReady = true;
    m_Manager.UpdatePreloading();
    // One frame now completes both. Each operation's continuation is followed by its own clean-up
    // before the next operation completes.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"done:a", "cleanup:a", "done:b", "cleanup:b"}));
    EXPECT_FALSE(m_Manager.IsLoading());
}

TEST_F(PreloadQueueThreadTest, AnOperationThatMustCompleteImmediatelyMakesTheFrameWaitForEverything)
{
    // No thread is running yet, so this single update has to start it, wait for both operations to
    // be performed and integrate them. It behaves like a full wait, which is why even the held
    // activation of the second does not stop it.
    TestOperation& urgent = Queue("urgent");
    urgent.mustCompleteImmediately = true;
    TestOperation& behind = Queue("behind");
    behind.SetAllowSceneActivation(false);

    m_Manager.UpdatePreloading();

    EXPECT_TRUE(urgent.IsDone());
    EXPECT_TRUE(behind.IsDone());
    EXPECT_FALSE(m_Manager.IsLoading());
}

TEST_F(PreloadQueueThreadTest, HeldActivationWaitsAtProgressNinetyUntilAllowedOrAWaitForcesIt)
{
    TestOperation& scene = Queue("scene");
    TestOperation& behind = Queue("behind");
    scene.SetAllowSceneActivation(false);
    scene.progressWhenPerformed = 0.9f;
    WaitUntilPerformed(scene);
    WaitUntilPerformed(behind);

    m_Manager.UpdatePreloading();
    m_Manager.UpdatePreloading();
    // The time slice would say yes here; only the held activation keeps the operation in the
    // performed state, and with it the one behind.
    EXPECT_EQ(scene.GetState(), kAsyncOperationPerformed);
    EXPECT_FLOAT_EQ(scene.GetProgress(), 0.9f);
    EXPECT_FALSE(behind.IsDone());

    scene.SetAllowSceneActivation(true);
    m_Manager.UpdatePreloading();
    EXPECT_TRUE(scene.IsDone());
    EXPECT_FLOAT_EQ(scene.GetProgress(), 1.0f);
    EXPECT_TRUE(behind.IsDone());

    // Nobody allows this activation. The full wait overrides the hold, as it could otherwise never
    // return.
    TestOperation& held = Queue("held");
    held.SetAllowSceneActivation(false);
    m_Manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(held.IsDone());
}

TEST_F(PreloadQueueThreadTest, StopIntegratesWhatWasPerformedAndOnlyCleansUpWhatWasNeverTaken)
{
    // The loading thread waits after the first until it is integrated, which
    // only the stop forces: the two behind it are never taken.
    TestOperation& first = Queue("a");
    first.mayContinue = false;
    first.SetAllowSceneActivation(false);
    Queue("b");
    Queue("c");
    WaitUntilPerformed(first);

    m_Manager.Stop();

    EXPECT_FALSE(m_Manager.IsLoadingThreadRunning());
    EXPECT_FALSE(m_Manager.IsLoading());
    EXPECT_EQ(Performed(), (std::vector<std::string>{"a"}));
    // The first was performed, so it completes with its continuation. The two never taken get only
    // their clean-up, in queue order, and so are not done although the manager has let go of them.
    EXPECT_EQ(s_Seen, (std::vector<std::string>{"done:a", "cleanup:a", "cleanup:b", "cleanup:c"}));
    EXPECT_TRUE(first.IsDone());
    EXPECT_FALSE(m_Operations[1]->IsDone());
}

TEST_F(PreloadQueueThreadTest, TheLoadingThreadIsNamedAndStartsWithTheFirstStep)
{
    Semaphore entered;
    Semaphore gate;
    TestOperation& operation = Queue("a");
    operation.entered = &entered;
    operation.gate = &gate;
    EXPECT_FALSE(m_Manager.IsLoadingThreadRunning());

    // Must return while the operation is still held at the gate. The loading thread then surely
    // exists when its name is looked up.
    m_Manager.UpdatePreloading();
    entered.WaitForSignal();
    EXPECT_TRUE(Contains(ThreadNames(), "OrvexPreload"));

    // The gate has to open before the wait, which would otherwise never end because Perform is
    // stuck on it.
    gate.Signal();
    m_Manager.WaitForAllAsyncOperationsToComplete();
    EXPECT_TRUE(operation.IsDone());
}

namespace
{
// Only the address matters: it stands for the scripting domain and lets the test recognise the
// pointer that the attach hook receives.
int s_Domain;
// Atomic, like s_Detached, because the attach and detach hooks belong to the loading thread.
// s_Steps is filled by hooks that a step runs on the test's own thread, so it has no lock.
std::atomic<void*> s_AttachedDomain{nullptr};
std::atomic<int> s_Detached{0};
std::vector<std::string> s_Steps;
} // namespace

TEST_F(PreloadQueueThreadTest, TheLoadingThreadAttachesToTheCapturedDomainAndEachStepRunsTheModules)
{
    ScriptLayoutHooks scripting;
    scripting.getCurrentScriptingDomain = []() -> void* { return &s_Domain; };
    scripting.attachThreadToScripting = [](void* domain) { s_AttachedDomain = domain; };
    scripting.detachThreadFromScripting = []() { ++s_Detached; };
    // The hooks must be in place before the first step, which starts the thread that attaches to
    // the domain.
    SetScriptLayoutHooks(scripting);
    LoadingHooks hooks;
    hooks.refreshTextureUploadSettings = []() { s_Steps.push_back("textures"); };
    hooks.proceduralMaterialsBusy = []() { return true; };
    hooks.proceduralMaterialsStep = [](bool stopping)
    { s_Steps.push_back(stopping ? "materials:stopping" : "materials"); };
    SetLoadingHooks(hooks);
    s_Steps.clear();
    s_Detached = 0;

    Queue("a");
    m_Manager.UpdatePreloadingSingleStep(0, 0);
    // Read right after one step and before the wait, whose further steps would add more entries.
    // The plain "materials" shows that the stopping flag was false.
    EXPECT_EQ(s_Steps, (std::vector<std::string>{"textures", "materials"}));
    m_Manager.WaitForAllAsyncOperationsToComplete();
    // Checked after the wait: by then the thread has performed an operation and so must have
    // attached.
    EXPECT_EQ(s_AttachedDomain.load(), &s_Domain);
    m_Manager.Stop();
    // Stop ends the thread before it returns, so the one detach can be counted here.
    EXPECT_EQ(s_Detached.load(), 1);
    // Both sets of hooks are global, so empty ones are put back for the tests that follow.
    SetLoadingHooks(LoadingHooks());
    SetScriptLayoutHooks(ScriptLayoutHooks());
}

TEST_F(PreloadQueueThreadTest, TheProcessManagerIsMadeOnFirstUseAndGoesAtShutdown)
{
    PreloadManager& manager = GetPreloadManager();
    EXPECT_EQ(&GetPreloadManager(), &manager);
    // Asking for the manager creates it but starts no thread; that takes a first step.
    EXPECT_FALSE(manager.IsLoadingThreadRunning());
    // Called twice on purpose: the second call finds no manager and must do nothing.
    ShutdownPreloadManager();
    ShutdownPreloadManager();
}
