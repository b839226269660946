/*
 * Runs PlayerLoop() against hook tables filled by the tests and compares the recorded order
 * numbers with the sequence a frame should give. Hooks take no arguments, so the fake time and the
 * call log are variables at namespace scope, which the fixture resets before each test.
 * PlayerLoop() also works on a global hook table and a global time manager; the fixture replaces
 * both and puts the table back afterwards. The last test needs no frame: it feeds a fake refresh
 * rate through the environment hooks and checks the frame rate worked out from it.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// Seconds reported by FakeClock. SetUp starts it at 10 and tests add to it, so time passes for the
// time manager by exactly the amounts a test chooses.
double s_Now = 0.0;
// The order numbers in the sequence the hooks ran; -1 marks the hook that calls PlayerLoop()
// again.
std::vector<int> s_Calls;

double FakeClock()
{
    return s_Now;
}

// One recording hook per order.
template<int Order>
void Record()
{
    s_Calls.push_back(Order);
}

// Puts Record<i + kFirstPlayerLoopOrder> into slot i, because slots count from 0 while orders
// start at kFirstPlayerLoopOrder. Each order needs its own function: a hook gets no argument that
// could tell it which slot it was called from.
template<int... Orders>
void FillOrders(PlayerLoopHookTable& table, std::integer_sequence<int, Orders...>)
{
    ((table.slots[Orders] = &Record<Orders + kFirstPlayerLoopOrder>), ...);
}

void ReenterFromHook()
{
    // Logged before the nested call, so the -1 appears even though that call is refused.
    s_Calls.push_back(-1);
    PlayerLoop();
}

class PlayerLoopTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The hook table is global, so its contents are kept for TearDown and each test starts
        // from empty slots.
        m_Saved = GetPlayerLoopHookTable();
        GetPlayerLoopHookTable() = PlayerLoopHookTable{};
        s_Calls.clear();
        s_Now = 10.0;
        SetTimeManagerClock(&FakeClock);
        SetManagerInContext(kTimeManagerSlot, Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject,
                                                              kObjectCreateRegisterLocked));
    }
    void TearDown() override
    {
        // Teardown undoes SetUp in reverse: first the manager, then the clock it was given, then
        // the table.
        DestroyAndFreeObject(GetTimeManagerPtr());
        SetTimeManagerClock(nullptr);
        GetPlayerLoopHookTable() = m_Saved;
        SetPlayModeActiveThisFrame(false);
        EngineFixture::TearDown();
    }

    // The orders a frame ran, with the fixed-step block repeated `steps`
    // times, for a table with every slot recording.
    static std::vector<int> ExpectedOrders(int steps)
    {
        // Orders before the fixed-step block come once, the block comes `steps` times, the rest
        // once. With 0 steps the block is missing altogether; with 2 it appears twice in a row,
        // not each order twice.
        std::vector<int> orders;
        for (int order = kFirstPlayerLoopOrder; order < kFirstFixedStepOrder; ++order)
            orders.push_back(order);
        for (int step = 0; step < steps; ++step)
            for (int order = kFirstFixedStepOrder; order <= kLastFixedStepOrder; ++order)
                orders.push_back(order);
        for (int order = kLastFixedStepOrder + 1; order <= kLastPlayerLoopOrder; ++order)
            orders.push_back(order);
        return orders;
    }

    PlayerLoopHookTable m_Saved{};
};

TEST_F(PlayerLoopTest, RunsEveryOrderWithTheFixedBlockOncePerFixedStep)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    FillOrders(table, std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    table[PlayerLoopSlot::TimeAndFramePacing] = nullptr;
    // Order 3 advances time itself here, so that the frame's length is known.
    TimeManager& time = GetTimeManager();

    struct FrameCase
    {
        double seconds;
        int steps;
    };
    // Reset frame: one step at 0; resynchronising frame: one step; then
    // 0.1 s gives five steps of 0.02 and 0.01 s gives none.
    for (FrameCase c : {FrameCase{0.5, 1}, FrameCase{0.5, 1}, FrameCase{0.1, 5}, FrameCase{0.01, 0}})
    {
        s_Calls.clear();
        s_Now += c.seconds;
        // The pacing slot is empty in this test, so nothing inside PlayerLoop() advances time;
        // without this call no frame would see the new clock value.
        time.Update();
        PlayerLoop();
        std::vector<int> expected = ExpectedOrders(c.steps);
        // The first order belongs to the emptied pacing slot and so leaves no record.
        expected.erase(expected.begin());
        EXPECT_EQ(s_Calls, expected) << c.seconds;
    }

    // Empty slots are skipped, the rest keep their order.
    table.slots[0] = &Record<3>;
    table[PlayerLoopSlot::ScriptUpdate] = nullptr;
    // A slot index is the order minus kFirstPlayerLoopOrder, the reverse of the sum in FillOrders.
    table.slots[kFirstFixedStepOrder - kFirstPlayerLoopOrder] = nullptr;
    s_Calls.clear();
    // Two steps of 0.02 fit into 0.04 s, and still just two if the 0.01 s of the frame before is
    // added to it.
    s_Now += 0.04;
    time.Update();
    PlayerLoop();
    std::vector<int> expected = ExpectedOrders(2);
    // 59 is the order of the ScriptUpdate slot. Erasing by value also removes the first fixed-step
    // order from both repeats of the block.
    std::erase(expected, 59);
    std::erase(expected, kFirstFixedStepOrder);
    EXPECT_EQ(s_Calls, expected);
}

TEST_F(PlayerLoopTest, CoreHooksAloneRunTheFrameAndSitInTheirPhases)
{
    RegisterCorePlayerLoopHooks();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsBeforeFixed], &DelayedCallsBeforeFixedHook);
    EXPECT_EQ(table[PlayerLoopSlot::ScriptFixedUpdate], &ScriptFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsFixed], &DelayedCallsFixedHook);
    EXPECT_EQ(table[PlayerLoopSlot::ScriptUpdate], &ScriptUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsAfterUpdate], &DelayedCallsAfterUpdateHook);
    // Two slots share this handler: delayed calls run after Update and again after LateUpdate
    // through the same function.
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsAfterLateUpdate], &DelayedCallsAfterUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::ScriptLateUpdate], &ScriptLateUpdateHook);
    EXPECT_NE(table[PlayerLoopSlot::DelayedCallsEndOfFrame], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::EmptyFunction10], table[PlayerLoopSlot::FixedStepBegin]);

    // The sub-hooks run from their owners' handlers, in their order.
    table.canvasResortHook = &Record<781>;
    table.canvasBatchHook = &Record<782>;
    // The second batch-build hook is expected to run before the first, so 932 precedes 931 in the
    // log below.
    table.canvasBatchBuildHook2 = &Record<932>;
    table.canvasBatchBuildHook1 = &Record<931>;
    table.vrEndOfFrameHook = &Record<97>;
    table.fontTextureRebuild = &Record<24>;

    // Order 3 paces and advances the time manager: the reset frame stays at 0,
    // the next advances by the nominal step.
    s_Now += 1.0;
    PlayerLoop();
    EXPECT_EQ(GetTimeManager().GetFrameCount(), 1);
    EXPECT_EQ(GetTimeManager().GetCurTime(), 0.0);
    s_Now += 1.0;
    PlayerLoop();
    // A whole second passed on the clock, yet the time moves by one nominal step. That step is a
    // float widened to double, and comparing with the double literal 0.02 would fail.
    EXPECT_EQ(GetTimeManager().GetCurTime(), static_cast<double>(0.02f));
    // Two frames with six sub-hooks each. The font rebuild comes first in a frame although it was
    // assigned last above, so the sequence comes from the handlers and not from the assignments.
    EXPECT_EQ(s_Calls, (std::vector<int>{24, 781, 782, 932, 931, 97, 24, 781, 782, 932, 931, 97}));
    EXPECT_EQ(IsPlayModeActiveThisFrame(), IsPlayModeActive());
}

TEST_F(PlayerLoopTest, ReentryIsRefusedWithTheErrorAndTheOuterFrameGoesOn)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table[PlayerLoopSlot::ScriptUpdate] = &ReenterFromHook;
    table[PlayerLoopSlot::ScriptLateUpdate] = &Record<71>;
    // Counts fixed steps: a nested frame that got past the guard could add a second 37 or a second
    // 71.
    table[PlayerLoopSlot::FixedStepBegin] = &Record<37>;
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(log.Count("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                        "recursively. Please contact Customer Support with a sample project so that we can "
                        "reproduce the problem and troubleshoot it."),
              1);
    // One fixed step of the reset frame, no second one from the inner call.
    EXPECT_EQ(s_Calls, (std::vector<int>{37, -1, 71}));
    // No pacing hook is installed and time.Update() is not called, so the second frame has no
    // fixed step due and 37 is absent.
    s_Calls.clear();
    PlayerLoop();
    EXPECT_EQ(log.Count("called recursively"), 2) << "once per attempt";
    EXPECT_EQ(s_Calls, (std::vector<int>{-1, 71})) << "the guard was cleared after each frame";
}

int32_t s_RefreshRate = 0;
int32_t RefreshRate()
{
    return s_RefreshRate;
}

// Uses no fixture, so the target rate and the environment hooks are put back by hand at the end.
TEST(PlayerLoopFrameRate, EffectiveTargetFrameRate)
{
    PlayerLoopEnvironmentHooks hooks;
    hooks.getScreenRefreshRate = &RefreshRate;
    SetPlayerLoopEnvironmentHooks(hooks);
    const int32_t savedTarget = GetTargetFrameRate();
    struct Case
    {
        int32_t vSyncCount;
        int32_t refresh;
        int32_t target;
        float rate;
    };
    // With vSync on, the rate is refresh / count and the target is ignored: 144 / 3 = 48 despite a
    // target of 20. A refresh rate of 0 counts as 60. With vSync off the target applies, and 0 or
    // -1 gives -1, meaning no limit. Both ways are capped at 1000, as 5000 and 2000 / 1 show.
    for (Case c : {Case{2, 60, -1, 30.0f}, Case{1, 0, -1, 60.0f}, Case{3, 144, 20, 48.0f}, Case{0, 60, 5000, 1000.0f},
                   Case{0, 60, 0, -1.0f}, Case{0, 60, -1, -1.0f}, Case{0, 60, 45, 45.0f}, Case{1, 2000, -1, 1000.0f}})
    {
        s_RefreshRate = c.refresh;
        SetTargetFrameRate(c.target);
        EXPECT_EQ(GetEffectiveTargetFrameRate(c.vSyncCount), c.rate)
            << c.vSyncCount << " " << c.refresh << " " << c.target;
    }
    SetTargetFrameRate(savedTarget);
    SetPlayerLoopEnvironmentHooks(PlayerLoopEnvironmentHooks{});
}
} // namespace
