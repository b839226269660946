/*
 * Checks coroutines at two levels. The first tests build the native records by hand, link them
 * into a list and watch the live count, so the rules of who frees a record are seen without any
 * script running. The others start script coroutines on a behaviour, move time forward by running
 * one delayed-call pass at a time, and compare what the scripts wrote to the journal. The journal,
 * the delayed-call queue and the live count are shared state, so each check drains or settles them
 * before it compares.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Support/LogCapture.h"
#include "tests/Runtime/Mono/ScriptBehaviourFixture.h"

using namespace ScriptBehaviourSupport;

namespace
{
// An operation completed by hand.
class ManualOperation : public AsyncOperation
{
public:
    ManualOperation() : AsyncOperation(kMemBaseObject) {}
    // Does nothing, so the state changes only when a test calls SetState, and a waiter resumes
    // only through ResumeWaitingCoroutine.
    void Perform() override {}
};
} // namespace

// The records alone, without a runtime: every path frees a record once, and
// only after it left its list.
TEST(CoroutineRecords, ReleaseFromManagedUnlinksARecordStillInItsListBeforeFreeingIt)
{
    // The counter covers the whole process, so the test compares against this baseline instead of
    // against zero.
    const int32_t live = Coroutine::GetLiveCount();
    CoroutineList list;
    Coroutine* first = Coroutine::Create();
    Coroutine* second = Coroutine::Create();
    list.PushBack(*first);
    list.PushBack(*second);
    // The managed flag is the only hold given to this record, so dropping it below has to free the
    // record.
    first->referencedByManaged = 1;

    // Releasing a record that is still linked logs the condition it breaks, yet the unlinking must
    // happen all the same: the list falls from 2 entries to 1 and its head moves on to `second`.
    LogCapture log;
    Coroutine::ReleaseFromManaged(first);
    EXPECT_TRUE(Logged(log, "coroutine->IsInList()"));
    EXPECT_EQ(list.GetCount(), 1u);
    EXPECT_EQ(list.First(), second);
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);

    // Still held: the managed release only drops the flag, the last cleanup
    // frees it (and unlinks it).
    second->referencedByManaged = 1;
    second->refCount = 1;
    Coroutine::ReleaseFromManaged(second);
    EXPECT_EQ(second->referencedByManaged, 0);
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
    // The result is 0 here, where the record is freed, and 1 in the next test, where the managed
    // flag keeps it alive.
    EXPECT_EQ(Coroutine::CleanupCoroutine(second), 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(Coroutine::GetLiveCount(), live);
}

TEST(CoroutineRecords, LastCleanupOfAManagedRecordKeepsItUntilTheFinalizerAndReleasesItsWaiter)
{
    const int32_t live = Coroutine::GetLiveCount();
    CoroutineList list;
    Coroutine* awaited = Coroutine::Create();
    Coroutine* waiter = Coroutine::Create();
    list.PushBack(*awaited);
    list.PushBack(*waiter);
    awaited->refCount = 1;
    awaited->referencedByManaged = 1;
    // The waiter's own reference and the one it holds while waiting.
    waiter->refCount = 2;
    // The link runs both ways. Cleaning up the awaited record has to clear waitingFor and give
    // back the waiter's waiting reference, which takes its refCount from 2 to 1.
    awaited->continueWhenFinished = waiter;
    waiter->waitingFor = awaited;

    EXPECT_EQ(Coroutine::CleanupCoroutine(awaited), 1);
    EXPECT_TRUE(awaited->doneRunning);
    EXPECT_FALSE(awaited->IsInList());
    EXPECT_EQ(waiter->refCount, 1);
    EXPECT_EQ(waiter->waitingFor, nullptr);
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 2);

    // The finalizer thread queues; the main thread frees.
    std::thread finalizer([&] { Coroutine::ReleaseFromFinalizer(awaited); });
    // The join comes before the count is read, so the unchanged live + 2 shows that queueing frees
    // nothing and not merely that the thread was slow.
    finalizer.join();
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 2);
    Coroutine::ReleaseFinalized();
    EXPECT_EQ(Coroutine::GetLiveCount(), live + 1);
    EXPECT_EQ(Coroutine::CleanupCoroutine(waiter), 0);
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(Coroutine::GetLiveCount(), live);
}

// Puts the "Stepper" script on the holder and remembers how many records were alive before the
// test started its own.
class CoroutineTest : public ScriptBehaviourTest
{
protected:
    void SetUp() override
    {
        ScriptBehaviourTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so without this check
        // the holder would be used even if it was never made.
        if (HasFatalFailure())
            return;
        m_Stepper = AddScript(*m_Holder, "Stepper");
        ASSERT_NE(m_Stepper, nullptr);
        // Settling has to come before the baseline is taken, or records awaiting release from an
        // earlier test would raise it and hide a leak in this one.
        SettleFinalizedCoroutines();
        m_Live = Coroutine::GetLiveCount();
    }

    // One pass of the delayed calls; "<frame>.<pass>:<entries>" when
    // something ran.
    std::string Pass(int32_t frame, const char* name, uint32_t mask)
    {
        SetFrame(frame);
        GetDelayedCallManager()->Update(mask);
        // Draining empties the journal, so each pass reports only its own entries, for example "
        // 2.update:b".
        const std::string entries = Drain();
        return entries.empty() ? std::string() : " " + std::to_string(frame) + "." + name + ":" + entries;
    }

    // Starts `method` in frame 1 where Update runs, then plays frames 1 to
    // `lastFrame`; what ran in which pass.
    std::string Play(const char* method, int32_t lastFrame = 4)
    {
        // The fixed pass of frame 1 runs before the start. A coroutine that yields for the fixed
        // step therefore resumes in frame 2, which gives "start:a 2.fixed:b".
        std::string transcript = Pass(1, "fixed", DelayedCallFixedStep);
        m_Stepper->StartCoroutineByName(method, nullptr);
        transcript += "start:" + Drain();
        for (int32_t frame = 1; frame <= lastFrame; ++frame)
        {
            // Frame 1 has already had its fixed pass above.
            if (frame > 1)
                transcript += Pass(frame, "fixed", DelayedCallFixedStep);
            transcript += Pass(frame, "update", DelayedCallFrame);
            transcript += Pass(frame, "end", DelayedCallEndOfFrame);
        }
        return transcript;
    }

    MonoObject* Instance() { return m_Stepper->GetInstance(); }

    // The collector is conservative: a record an earlier test dropped can
    // stay reachable from a stale stack word through SetUp's collection and
    // be freed in the middle of this test. So the count may fall below the
    // one SetUp saw, never rise above it.
    void ExpectNoCoroutineOfThisTestLeft()
    {
        SettleFinalizedCoroutines();
        EXPECT_LE(Coroutine::GetLiveCount(), m_Live);
    }

    MonoBehaviour* m_Stepper = nullptr;
    int32_t m_Live = 0;
};

// The script method to start and the exact text Play must return for it.
struct TimingCase
{
    const char* method;
    const char* transcript;
};

class CoroutineTimingTest : public CoroutineTest, public testing::WithParamInterface<TimingCase>
{
};

TEST_P(CoroutineTimingTest, ResumesInThePassItsYieldChoosesAndFreesItsRecord)
{
    LogCapture log;
    // No listed case expects an entry after frame 3, so the default fourth frame also shows that
    // nothing runs a second time.
    EXPECT_EQ(Play(GetParam().method), GetParam().transcript);
    EXPECT_TRUE(m_Stepper->GetCoroutines().IsEmpty());
    ExpectNoCoroutineOfThisTestLeft();
    // A call left in the queue would still refer to a record that has been freed.
    EXPECT_EQ(GetDelayedCallManager()->GetQueuedCallCount(), 0u);
}

// A plain yield skips the update pass of the frame it started in, hence 2.update and not 1.update.
// In "Nested" the child's end resumes the parent within the same pass (c2,b), while in
// "NestedThrows" the parent never gets to its b.
INSTANTIATE_TEST_SUITE_P(
    Yields, CoroutineTimingTest,
    testing::Values(TimingCase{"YieldNull", "start:a 2.update:b"}, TimingCase{"EndOfFrame", "start:a 1.end:b"},
                    TimingCase{"FixedStep", "start:a 2.fixed:b"}, TimingCase{"Seconds", "start:a 3.update:b"},
                    TimingCase{"OtherValue", "start:a 2.update:b"},
                    TimingCase{"Twice", "start:a 2.update:b 3.update:c"}, TimingCase{"Finished", "start:a"},
                    TimingCase{"NestedFinished", "start:a,e 2.update:b"}, TimingCase{"NestedThrows", "start:a,t"},
                    TimingCase{"Nested", "start:a,c1 2.update:c2,b"}, TimingCase{"StopsItself", "start:a"}));

TEST_F(CoroutineTest, NaNDelayIsReportedAndWaitsForEver)
{
    LogCapture log;
    // Play writes "start:" even when nothing was recorded, so the bare prefix means that the
    // coroutine stayed silent through all four frames.
    EXPECT_EQ(Play("NaNSeconds"), "start:");
    EXPECT_TRUE(
        Logged(log, "float.NaN has been passed into WaitForSeconds which will result in an infinite wait time."));
}

TEST_F(CoroutineTest, AwaitingAFinishedCoroutineContinuesInTheSameStep)
{
    CallOn(Instance(), "StartShort");
    EXPECT_EQ(Drain(), "s1");
    EXPECT_EQ(Pass(2, "update", DelayedCallFrame), " 2.update:s2");
    CallOn(Instance(), "StartAwaitShort");
    // Both entries come from the start call itself, with no pass run in between.
    EXPECT_EQ(Drain(), "w1,w2");
}

TEST_F(CoroutineTest, OnlyOneCoroutineMayWaitForAnother)
{
    LogCapture log;
    CallOn(Instance(), "StartShort");
    CallOn(Instance(), "StartAwaitShort");
    CallOn(Instance(), "StartAwaitShort");
    EXPECT_EQ(Drain(), "s1,w1,w1");
    EXPECT_TRUE(Logged(log, "Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine "
                            "can wait for another coroutine!"));
    // The awaited one finishes and resumes its first waiter in the same step.
    EXPECT_EQ(Pass(2, "update", DelayedCallFrame), " 2.update:s2,w2");
    // The refused second waiter does not run in a later frame either; its w2 is missing from
    // frames 2 and 3.
    EXPECT_EQ(Pass(3, "update", DelayedCallFrame), "");
}

TEST_F(CoroutineTest, StoppingByEnumeratorAlsoCancelsTheChainedChild)
{
    CallOn(Instance(), "StartParent");
    EXPECT_EQ(Drain(), "a,c1");
    CallOn(Instance(), "StopParent");
    // Only the parent was named in the stop, so an empty list shows that the child's record went
    // with it.
    EXPECT_TRUE(m_Stepper->GetCoroutines().IsEmpty());
    EXPECT_EQ(Pass(2, "update", DelayedCallFrame), "");
    EXPECT_EQ(GetDelayedCallManager()->GetQueuedCallCount(), 0u);
}

TEST_F(CoroutineTest, StopByNameStopsOnlyTheFirstAndDeactivationStopsTheRest)
{
    m_Stepper->StartCoroutineByName("Twice", nullptr);
    m_Stepper->StartCoroutineByName("Twice", nullptr);
    m_Stepper->StartCoroutineByName("YieldNull", nullptr);
    Drain();
    m_Stepper->StopCoroutineByName("Twice");
    EXPECT_EQ(m_Stepper->GetCoroutines().GetCount(), 2u);
    // One "Twice" and the "YieldNull" are left, and each records its b. The "Twice" still has its
    // c to come in frame 3, which the deactivation below must prevent.
    EXPECT_EQ(Pass(2, "update", DelayedCallFrame), " 2.update:b,b");

    m_Holder->Deactivate(0);
    EXPECT_TRUE(m_Stepper->GetCoroutines().IsEmpty());
    EXPECT_EQ(Pass(3, "update", DelayedCallFrame), "");
    ExpectNoCoroutineOfThisTestLeft();
}

TEST_F(CoroutineTest, StartingOnAnInactiveGameObjectIsRefused)
{
    m_Holder->Deactivate(0);
    LogCapture log;
    EXPECT_EQ(m_Stepper->StartCoroutineByName("YieldNull", nullptr), nullptr);
    EXPECT_TRUE(Logged(log, "Coroutine 'YieldNull' couldn't be started because the the game object 'Holder' is "
                            "inactive!"));
    // The refusal comes before the script's body is entered, so not even the first a is recorded.
    EXPECT_EQ(Drain(), "");
}

TEST_F(CoroutineTest, AWaitOnAnOperationParksInItAndResumesWhenItCompletes)
{
    MonoClass* operationClass = GetCoreScriptingClasses().asyncOperation;
    ASSERT_NE(operationClass, nullptr);
    ManualOperation* operation = new ManualOperation();
    MonoObject* managed = g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), operationClass);
    // mono_object_new runs no constructor, so the native pointer is written straight into the
    // object's first field, where the wait will look for it.
    std::memcpy(reinterpret_cast<char*>(managed) + kMonoFirstFieldOffset, &operation, sizeof(operation));

    m_Stepper->StartCoroutineByName("AwaitOperation", managed);
    EXPECT_EQ(Drain(), "a");
    EXPECT_TRUE(operation->HasWaitingCoroutine());
    // One reference belongs to the test and one to the parked wait.
    EXPECT_EQ(operation->GetRefCount(), 2);

    // A second coroutine yielding the same operation resumes next frame.
    LogCapture log;
    m_Stepper->StartCoroutineByName("AwaitOperation", managed);
    EXPECT_EQ(Drain(), "a");
    EXPECT_TRUE(Logged(log, "This asynchronous operation is already being yielded from another coroutine. An "
                            "asynchronous operation can only be yielded once."));
    EXPECT_EQ(Pass(2, "update", DelayedCallFrame), " 2.update:b");

    // The state is set before the resume. The coroutine then continues inside the resume call, so
    // b appears without a delayed-call pass.
    operation->SetState(kAsyncOperationDone);
    operation->ResumeWaitingCoroutine();
    EXPECT_EQ(Drain(), "b");
    EXPECT_FALSE(operation->HasWaitingCoroutine());
    EXPECT_EQ(operation->GetRefCount(), 1);
    ExpectNoCoroutineOfThisTestLeft();
    // The managed object took no reference: its finaliser must not drop one.
    std::memset(reinterpret_cast<char*>(managed) + kMonoFirstFieldOffset, 0, sizeof(operation));
    // Gives back the test's own reference, once the managed object no longer points at the
    // operation.
    operation->Release();
}

TEST_F(CoroutineTest, StoppingAWaitOnAnOperationClearsItsLink)
{
    ManualOperation* operation = new ManualOperation();
    MonoObject* managed =
        g_MonoFunctions.mono_object_new(g_MonoFunctions.mono_domain_get(), GetCoreScriptingClasses().asyncOperation);
    std::memcpy(reinterpret_cast<char*>(managed) + kMonoFirstFieldOffset, &operation, sizeof(operation));
    m_Stepper->StartCoroutineByName("AwaitOperation", managed);
    Drain();
    // Stopping must undo what parking did: the operation forgets the coroutine and its count
    // returns from 2 to 1, although it never completed.
    m_Stepper->StopAllCoroutines();
    EXPECT_FALSE(operation->HasWaitingCoroutine());
    EXPECT_EQ(operation->GetRefCount(), 1);
    ExpectNoCoroutineOfThisTestLeft();
    // The managed object took no reference: its finaliser must not drop one.
    std::memset(reinterpret_cast<char*>(managed) + kMonoFirstFieldOffset, 0, sizeof(operation));
    operation->Release();
}
