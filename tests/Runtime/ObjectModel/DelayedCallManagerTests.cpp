#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "BehaviourTestFixture.h"
#include "Runtime/Core/Memory/PoolAllocator.h"
#include "Runtime/ObjectModel/GameObject.h"
#include "Runtime/ObjectModel/Managers/DelayedCallManager.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Runtime/Web/WWW.h"
#include "Support/ScriptedDownload.h"

namespace
{
typedef std::vector<std::string> Calls;
Calls s_Ran;

// The user data of a test call: what it records, returns and does.
struct TestCall
{
    explicit TestCall(const char* text) : name(text) {}
    std::string name;
    int32_t result = 0;
    int cleanups = 0;
    std::function<void()> action;
};

int32_t RunTestCall(Object*, void* userData)
{
    TestCall& call = *static_cast<TestCall*>(userData);
    s_Ran.push_back(call.name);
    if (call.action)
        call.action();
    return call.result;
}

int32_t OtherCallback(Object* object, void* userData)
{
    return RunTestCall(object, userData);
}

void CountCleanup(void* userData)
{
    ++static_cast<TestCall*>(userData)->cleanups;
}

bool SameUserData(void* callUserData, void* matchData)
{
    return callUserData == matchData;
}

void SetClock(double time, int32_t frame)
{
    GetTimeManager().SetTime(time, time, time, frame);
}

class DelayedCallTest : public BehaviourTest
{
protected:
    void SetUp() override
    {
        BehaviourTest::SetUp();
        s_Ran.clear();
        SetClock(10.0, 100);
        m_Manager = NewManager();
        m_Target = NewGameObject(true, "Target");
    }
    void TearDown() override
    {
        // Clears the queue and leaves the manager table.
        DestroyAndFreeObject(GetDelayedCallManager());
        SetClock(0.0, 0);
        BehaviourTest::TearDown();
    }

    DelayedCallManager* NewManager()
    {
        Object* manager =
            Object::Produce(&DelayedCallManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked);
        SetManagerInContext(kDelayedCallManagerSlot, manager);
        return GetDelayedCallManager();
    }
    DelayedCallManager& Manager() { return *GetDelayedCallManager(); }
    // Calls live as long as the fixture, so the queue cleared in TearDown
    // still finds their user data.
    TestCall& NewCall(const char* name) { return m_Calls.emplace_back(name); }
    void Queue(TestCall& call, float delay, uint32_t mode = DelayedCallFrame, float rate = 0.0f, int32_t object = 0)
    {
        Manager().CallDelayed(RunTestCall, object != 0 ? object : m_Target->GetInstanceID(), delay, &call, rate,
                              CountCleanup, mode);
    }
    // One pass at `time` in `frame`; returns what ran.
    Calls Pass(double time, int32_t frame, uint32_t mask = DelayedCallFrame)
    {
        s_Ran.clear();
        SetClock(time, frame);
        Manager().Update(mask);
        return s_Ran;
    }

    DelayedCallManager* m_Manager = nullptr;
    GameObject* m_Target = nullptr;
    std::deque<TestCall> m_Calls;
};
} // namespace

TEST_F(DelayedCallTest, EqualTimesRunInQueueOrderAfterEarlierTimes)
{
    TestCall& a = NewCall("a");
    TestCall& b = NewCall("b");
    TestCall& c = NewCall("c");
    TestCall& early = NewCall("early");
    TestCall& late = NewCall("late");
    Queue(a, 1.0f);
    Queue(b, 1.0f);
    Queue(late, 3.0f);
    Queue(c, 1.0f);
    Queue(early, 0.5f);
    EXPECT_EQ(Pass(10.4, 100), Calls{});
    EXPECT_EQ(Pass(11.0, 100), (Calls{"early", "a", "b", "c"}));
    EXPECT_EQ(Manager().GetQueuedCallCount(), 1u);
}

struct ClockCase
{
    const char* description;
    uint32_t mode;
    // The call is due at this current time; fixed 10, frame 20, current 30
    // when queued with delay 1.
    double due;
};

class DelayedCallClockTest : public DelayedCallTest, public testing::WithParamInterface<ClockCase>
{
};

TEST_P(DelayedCallClockTest, TheModeChoosesTheClockOfTheDelay)
{
    const ClockCase& c = GetParam();
    TestCall& call = NewCall("call");
    GetTimeManager().SetTime(10.0, 20.0, 30.0, 100);
    Queue(call, 1.0f, c.mode);
    EXPECT_EQ(Pass(c.due - 0.001, 100, 0xff), Calls{});
    EXPECT_EQ(Pass(c.due, 100, 0xff), Calls{"call"});
}

INSTANTIATE_TEST_SUITE_P(Modes, DelayedCallClockTest,
                         testing::Values(ClockCase{"FixedStep", DelayedCallFixedStep, 11.0},
                                         ClockCase{"Frame", DelayedCallFrame, 21.0},
                                         ClockCase{"BothTakeTheEarlier", DelayedCallFixedStep | DelayedCallFrame, 11.0},
                                         ClockCase{"NeitherTakesTheCurrentTime", DelayedCallEndOfFrame, 31.0}),
                         [](const testing::TestParamInfo<ClockCase>& info) { return info.param.description; });

TEST_F(DelayedCallTest, OnlyPassesWhoseMaskSharesABitRunTheCall)
{
    TestCall& call = NewCall("call");
    Queue(call, 0.0f, DelayedCallFixedStep | DelayedCallBeforeFixedStep);
    EXPECT_EQ(Pass(11.0, 101, DelayedCallFrame | DelayedCallEndOfFrame), Calls{});
    EXPECT_EQ(Pass(11.0, 101, DelayedCallBeforeFixedStep), Calls{"call"});
}

TEST_F(DelayedCallTest, ACallQueuedWithDelayZeroFromACallbackWaitsForTheNextPass)
{
    TestCall& second = NewCall("second");
    TestCall& first = NewCall("first");
    first.action = [&] { Queue(second, 0.0f); };
    Queue(first, 0.0f);
    EXPECT_EQ(Pass(10.0, 100), Calls{"first"});
    EXPECT_EQ(Pass(10.0, 100), Calls{"second"});
}

TEST_F(DelayedCallTest, ARepeatingCallThatCancelsItselfLeavesNothingAndCleansUpOnce)
{
    TestCall& call = NewCall("repeat");
    call.action = [&] { Manager().CancelCallDelayed(m_Target->GetInstanceID(), RunTestCall, nullptr, nullptr); };
    Queue(call, 0.5f, DelayedCallFrame, 1.0f);
    EXPECT_EQ(Pass(11.0, 101), Calls{"repeat"});
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
    EXPECT_EQ(call.cleanups, 1);
}

TEST_F(DelayedCallTest, ARepeatingCallRunsAtItsRateWithoutItsCleanup)
{
    TestCall& call = NewCall("repeat");
    call.result = 1;
    Queue(call, 1.0f, DelayedCallFrame, 2.0f);
    EXPECT_EQ(Pass(11.0, 101), Calls{"repeat"});
    EXPECT_EQ(Pass(12.9, 102), Calls{});
    EXPECT_EQ(Pass(13.0, 103), Calls{"repeat"});
    // After a long frame the copy runs again in the same pass only when it
    // was queued behind the walk position (here behind the call due at 16).
    TestCall& other = NewCall("other");
    Queue(other, 3.0f);
    EXPECT_EQ(Pass(17.0, 104), (Calls{"repeat", "other", "repeat"}));
    EXPECT_EQ(Pass(18.0, 105), Calls{});
    EXPECT_EQ(call.cleanups, 0);
    EXPECT_EQ(other.cleanups, 0);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 1u);
}

TEST_F(DelayedCallTest, NextFrameModeHoldsACallUntilTheFollowingFrame)
{
    TestCall& call = NewCall("next");
    Queue(call, 0.0f, DelayedCallFrame | DelayedCallNextFrame);
    EXPECT_EQ(Pass(10.0, 100), Calls{});
    EXPECT_EQ(Pass(10.0, 100), Calls{});
    EXPECT_EQ(Pass(10.0, 101), Calls{"next"});
}

TEST_F(DelayedCallTest, APollWithRateMinusOneRunsOncePerFrameUntilCancelled)
{
    TestCall& poll = NewCall("poll");
    int runs = 0;
    poll.action = [&]
    {
        if (++runs == 3)
            Manager().CancelCallDelayed(m_Target->GetInstanceID(), RunTestCall, nullptr, nullptr);
    };
    Queue(poll, 0.0f, DelayedCallFrame | DelayedCallNextFrame, -1.0f);
    Calls ran;
    for (int32_t frame = 101; frame <= 105; ++frame)
    {
        // Two passes a frame, as after the Update and after the LateUpdate.
        for (int i = 0; i < 2; ++i)
        {
            Calls pass = Pass(10.0 + frame, frame);
            for (const std::string& name : pass)
                ran.push_back(name + "@" + std::to_string(frame));
        }
    }
    EXPECT_EQ(ran, (Calls{"poll@101", "poll@102", "poll@103"}));
    EXPECT_EQ(poll.cleanups, 1);
}

TEST_F(DelayedCallTest, ANegativeDelayIsDueAtOnce)
{
    TestCall& start = NewCall("start");
    Queue(start, -10.0f, DelayedCallFixedStep | DelayedCallFrame | DelayedCallBeforeFixedStep);
    EXPECT_EQ(Pass(10.0, 100, DelayedCallBeforeFixedStep), Calls{"start"});
}

TEST_F(DelayedCallTest, CancellingTheCallTheWalkVisitsNextSkipsItAndKeepsThePass)
{
    TestCall& a = NewCall("a");
    TestCall& b = NewCall("b");
    TestCall& c = NewCall("c");
    a.action = [&] { Manager().CancelCallDelayed(m_Target->GetInstanceID(), RunTestCall, SameUserData, &b); };
    Queue(a, 0.0f);
    Queue(b, 0.0f);
    Queue(c, 0.0f);
    EXPECT_EQ(Pass(10.0, 100), (Calls{"a", "c"}));
    EXPECT_EQ(b.cleanups, 1);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
}

namespace
{
// What the cancelling cleanup below cancels.
struct CancelTarget
{
    int32_t object;
    TestCall* call;
};
CancelTarget s_CancelTarget;

void CancelTargetCleanup(void*)
{
    GetDelayedCallManager()->CancelCallDelayed(s_CancelTarget.object, RunTestCall, SameUserData, s_CancelTarget.call);
}
} // namespace

TEST_F(DelayedCallTest, ACleanupThatCancelsTheCallACancelVisitsNextKeepsThatWalkValid)
{
    TestCall& first = NewCall("first");
    TestCall& next = NewCall("next");
    TestCall& last = NewCall("last");
    int32_t id = m_Target->GetInstanceID();
    s_CancelTarget = {id, &next};
    Manager().CallDelayed(OtherCallback, id, 1.0f, &first, 0.0f, CancelTargetCleanup, DelayedCallFrame);
    Queue(next, 1.0f);
    Queue(last, 1.0f);
    Manager().CancelCallDelayedEither(id, OtherCallback, nullptr);
    EXPECT_EQ(next.cleanups, 1);
    EXPECT_EQ(last.cleanups, 0);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 1u);
    EXPECT_EQ(Pass(11.0, 101), Calls{"last"});
}

TEST_F(DelayedCallTest, HasDelayedCallAndCancelEitherMatchObjectCallbackAndData)
{
    TestCall& a = NewCall("a");
    TestCall& b = NewCall("b");
    int32_t id = m_Target->GetInstanceID();
    Queue(a, 5.0f);
    Manager().CallDelayed(OtherCallback, id, 5.0f, &b, 0.0f, CountCleanup, DelayedCallFrame);
    EXPECT_TRUE(Manager().HasDelayedCall(id, RunTestCall, nullptr, nullptr));
    EXPECT_TRUE(Manager().HasDelayedCall(id, RunTestCall, SameUserData, &a));
    EXPECT_FALSE(Manager().HasDelayedCall(id, RunTestCall, SameUserData, &b));
    EXPECT_FALSE(Manager().HasDelayedCall(id + 2, RunTestCall, nullptr, nullptr));

    Manager().CancelCallDelayedEither(id, OtherCallback, RunTestCall);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
    EXPECT_EQ(a.cleanups + b.cleanups, 2);
}

struct ResultCase
{
    const char* description;
    int32_t result;
    int cleanups;
};

class DelayedCallResultTest : public DelayedCallTest, public testing::WithParamInterface<ResultCase>
{
};

TEST_P(DelayedCallResultTest, ACallThatDoesNotRepeatCleansUpOnlyOnResultOne)
{
    TestCall& call = NewCall("call");
    call.result = GetParam().result;
    Queue(call, 0.0f);
    EXPECT_EQ(Pass(10.0, 100), Calls{"call"});
    EXPECT_EQ(call.cleanups, GetParam().cleanups);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Results, DelayedCallResultTest,
                         testing::Values(ResultCase{"Zero", 0, 0}, ResultCase{"One", 1, 1}, ResultCase{"Two", 2, 0}),
                         [](const testing::TestParamInfo<ResultCase>& info) { return info.param.description; });

TEST_F(DelayedCallTest, ACallWhoseObjectIsGoneIsDroppedWithItsCleanup)
{
    TestCall& call = NewCall("call");
    TestCall& orphan = NewCall("orphan");
    GameObject* doomed = NewGameObject(true, "Doomed");
    Queue(call, 0.0f, DelayedCallFrame, 0.0f, doomed->GetInstanceID());
    Manager().CallDelayed(RunTestCall, 0, 0.0f, &orphan, 0.0f, CountCleanup, DelayedCallFrame);
    DestroyAndFreeObject(doomed);
    EXPECT_EQ(Pass(10.0, 100), Calls{});
    EXPECT_EQ(call.cleanups, 1);
    EXPECT_EQ(orphan.cleanups, 1);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
}

struct NaNCase
{
    const char* description;
    float delay;
    float rate;
};

class DelayedCallNaNTest : public DelayedCallTest, public testing::WithParamInterface<NaNCase>
{
};

TEST_P(DelayedCallNaNTest, ANaNDelayOrRateCountsAsZeroAndNeverStallsTheQueue)
{
    TestCall& before = NewCall("before");
    TestCall& odd = NewCall("nan");
    TestCall& after = NewCall("after");
    Queue(before, 0.25f);
    Queue(odd, GetParam().delay, DelayedCallFrame, GetParam().rate);
    Queue(after, 0.5f);
    EXPECT_EQ(Pass(10.0, 100), Calls{"nan"});
    EXPECT_EQ(Pass(11.0, 101), (Calls{"before", "after"}));
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Values, DelayedCallNaNTest,
                         testing::Values(NaNCase{"Delay", std::nanf(""), 0.0f}, NaNCase{"Rate", 0.0f, std::nanf("")},
                                         NaNCase{"Both", -std::nanf(""), std::nanf("")}),
                         [](const testing::TestParamInfo<NaNCase>& info) { return info.param.description; });

TEST_F(DelayedCallTest, ARateTooSmallToMoveTheTimeRunsOncePerPass)
{
    TestCall& call = NewCall("tiny");
    SetClock(100.0, 100);
    Queue(call, 0.0f, DelayedCallFrame, 1e-30f);
    EXPECT_EQ(Pass(100.0, 100), Calls{"tiny"});
    EXPECT_EQ(Pass(100.0, 101), Calls{"tiny"});
    EXPECT_EQ(Manager().GetQueuedCallCount(), 1u);
}

TEST_F(DelayedCallTest, ClearAllDestroysPendingDestructionsAndCleansUpEveryCall)
{
    GameObject* doomed = NewGameObject(true, "Doomed");
    int32_t doomedID = doomed->GetInstanceID();
    TestCall& plain = NewCall("plain");
    TestCall& onClear = NewCall("onClear");
    TestCall& onClearGone = NewCall("onClearGone");
    DestroyObjectDelayed(doomed, 100.0f);
    DestroyObjectDelayed(nullptr, 100.0f);
    Queue(plain, 100.0f);
    Queue(onClear, 100.0f, DelayedCallFrame | DelayedCallRunOnClear);
    Queue(onClearGone, 100.0f, DelayedCallRunOnClear, 0.0f, -123456);
    // A callback that queues while the queue is being cleared.
    TestCall& queuedDuringClear = NewCall("queuedDuringClear");
    onClear.action = [&] { Queue(queuedDuringClear, 0.0f); };

    Manager().ClearAll();
    EXPECT_EQ(FindObjectInInstanceIDMap(doomedID), nullptr);
    EXPECT_EQ(s_Ran, Calls{"onClear"});
    EXPECT_EQ(plain.cleanups, 1);
    EXPECT_EQ(onClear.cleanups, 1);
    EXPECT_EQ(onClearGone.cleanups, 1);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 1u);
    EXPECT_EQ(Pass(10.0, 100), Calls{"queuedDuringClear"});
}

TEST_F(DelayedCallTest, ClearAllFromACallbackEndsThePass)
{
    TestCall& a = NewCall("a");
    TestCall& b = NewCall("b");
    a.action = [&] { Manager().ClearAll(); };
    Queue(a, 0.0f);
    Queue(b, 0.0f);
    EXPECT_EQ(Pass(10.0, 100), Calls{"a"});
    EXPECT_EQ(b.cleanups, 1);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
}

TEST_F(DelayedCallTest, DestroyObjectDelayedDestroysWhenDueInFrameOrFixedPasses)
{
    GameObject* first = NewGameObject(true, "First");
    GameObject* second = NewGameObject(true, "Second");
    int32_t firstID = first->GetInstanceID();
    int32_t secondID = second->GetInstanceID();
    DestroyObjectDelayed(first, 1.0f);
    DestroyObjectDelayed(second, 2.0f);
    Pass(11.0, 101, DelayedCallFixedStep);
    EXPECT_EQ(FindObjectInInstanceIDMap(firstID), nullptr);
    EXPECT_NE(FindObjectInInstanceIDMap(secondID), nullptr);
    Pass(12.0, 102, DelayedCallFrame);
    EXPECT_EQ(FindObjectInInstanceIDMap(secondID), nullptr);
}

TEST_F(DelayedCallTest, TheManagerIsTheGlobalManagerOfSlotEight)
{
    const RuntimeTypeRecord* type = FindTypeByPersistentTypeID(98);
    ASSERT_EQ(type, &DelayedCallManager::GetTypeStatic());
    EXPECT_STREQ(type->className, "DelayedCallManager");
    EXPECT_EQ(type->base, &GlobalGameManager::GetTypeStatic());
    EXPECT_FALSE(type->isAbstract);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(m_Manager) % 16, 0u);
    EXPECT_STREQ(m_Manager->GetName(), "DelayedCallManager");
    EXPECT_EQ(GetManagerFromTable(kDelayedCallManagerSlot), m_Manager);
}

TEST_F(DelayedCallTest, TheDestructorAloneRunsNoCallbackAndNoCleanup)
{
    TestCall& call = NewCall("call");
    {
        DelayedCallManager unregistered(kMemBaseObject, kObjectCreateCallerRegisters);
        unregistered.CallDelayed(RunTestCall, m_Target->GetInstanceID(), 0.0f, &call, 0.0f, CountCleanup,
                                 kDelayedCallDestroyMode);
    }
    EXPECT_EQ(call.cleanups, 0);
    EXPECT_EQ(s_Ran, Calls{});
}

TEST_F(DelayedCallTest, DestroyingTheManagerClearsTheQueueOnce)
{
    GameObject* doomed = NewGameObject(true, "Doomed");
    int32_t doomedID = doomed->GetInstanceID();
    DestroyObjectDelayed(doomed, 100.0f);
    TestCall& call = NewCall("call");
    Queue(call, 50.0f);
    ASSERT_NE(GetDelayedCallPool(), nullptr);
    EXPECT_GE(GetDelayedCallPool()->GetBlockSize(), sizeof(DelayedCall));
    EXPECT_GE(GetDelayedCallPool()->GetChunkCount(), 1u);
    DestroyAndFreeObject(m_Manager);
    EXPECT_EQ(GetDelayedCallManager(), nullptr);
    EXPECT_EQ(GetManagerFromTable(kDelayedCallManagerSlot), nullptr);
    EXPECT_EQ(call.cleanups, 1);
    EXPECT_EQ(FindObjectInInstanceIDMap(doomedID), nullptr);
    m_Manager = NewManager();
}

TEST_F(DelayedCallTest, TheHooksRunTheirPhasesOnlyUnderTheirFlags)
{
    TestCall& fixed = NewCall("fixed");
    TestCall& end = NewCall("end");
    Queue(fixed, 0.0f, DelayedCallFixedStep);
    Queue(end, 0.0f, DelayedCallEndOfFrame);
    SetPlayModeActiveThisFrame(false);
    SetPlayerLoopActive(false);
    DelayedCallsFixedHook();
    DelayedCallsEndOfFrameHook();
    DelayedCallsBeforeFixedHook();
    DelayedCallsAfterUpdateHook();
    EXPECT_EQ(s_Ran, Calls{});
    SetPlayModeActiveThisFrame(true);
    SetPlayerLoopActive(true);
    DelayedCallsFixedHook();
    DelayedCallsEndOfFrameHook();
    SetPlayModeActiveThisFrame(false);
    SetPlayerLoopActive(false);
    EXPECT_EQ(s_Ran, (Calls{"fixed", "end"}));
}

using testsupport::ScriptedDownload;

TEST_F(DelayedCallTest, ADownloadWaitCallsBackOnceAfterItsEndAndDropsItsReference)
{
    ScriptedDownload* download = ORVEX_NEW(ScriptedDownload, kMemWebRequest);
    TestCall& call = NewCall("done");
    download->CallWhenDone(RunTestCall, m_Target, &call, CountCleanup);
    EXPECT_EQ(download->GetReferenceCount(), 2);
    EXPECT_EQ(Pass(10.0, 100), Calls{}) << "not in the frame it was asked in";
    EXPECT_EQ(Pass(10.1, 101), Calls{}) << "still running";
    download->Finish();
    EXPECT_EQ(Pass(10.2, 102), Calls{"done"});
    EXPECT_EQ(call.cleanups, 1);
    EXPECT_EQ(download->GetReferenceCount(), 1);
    EXPECT_EQ(Manager().GetQueuedCallCount(), 0u);
    EXPECT_EQ(Pass(10.3, 103), Calls{});

    // An owner that goes away first: only the cleanups run.
    TestCall& orphan = NewCall("orphan");
    GameObject* owner = NewGameObject(true, "Owner");
    ScriptedDownload* other = ORVEX_NEW(ScriptedDownload, kMemWebRequest);
    other->CallWhenDone(RunTestCall, owner, &orphan, CountCleanup);
    DestroyAndFreeObject(owner);
    other->Finish();
    EXPECT_EQ(Pass(10.4, 104), Calls{});
    EXPECT_EQ(orphan.cleanups, 1);
    EXPECT_EQ(other->GetReferenceCount(), 1);

    // A cancelled wait: its cleanups run at once, its callback never; a wait
    // of another user data stays.
    TestCall& cancelled = NewCall("cancelled");
    TestCall& kept = NewCall("kept");
    ScriptedDownload* third = ORVEX_NEW(ScriptedDownload, kMemWebRequest);
    third->CallWhenDone(RunTestCall, m_Target, &cancelled, CountCleanup);
    third->CallWhenDone(RunTestCall, m_Target, &kept, CountCleanup);
    WWW::CancelCallWhenDone(m_Target, &cancelled);
    EXPECT_EQ(cancelled.cleanups, 1);
    EXPECT_EQ(kept.cleanups, 0);
    EXPECT_EQ(third->GetReferenceCount(), 2);
    third->Finish();
    EXPECT_EQ(Pass(10.5, 105), Calls{"kept"});
    EXPECT_EQ(third->GetReferenceCount(), 1);
    third->Release();
    other->Release();
    download->Release();
}
