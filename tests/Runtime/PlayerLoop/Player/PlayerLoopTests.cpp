/*
 * Runs whole player frames under a fake clock and checks which hooks ran and in what order. The
 * PlayerLoopTest fixture swaps in an empty hook table and a new time manager; tests fill slots
 * with hooks that append to s_Calls or s_Work, and PlayerLoop() produces the list to compare.
 * Numbers in s_Calls are frame orders or tags, names in s_Work stand for work done by device,
 * modules, shell and queues. Logs, hooks and player flags outlive a test, so tests clear or
 * restore them. The cursor, frame-rate and cluster tests call single functions instead of running
 * a frame.
 */
#include <gtest/gtest.h>

#include <memory>

#include <string>
#include <utility>
#include <vector>

#include "Runtime/Core/Plugins/PluginEventQueue.h"
#include "Runtime/Core/Threads/BackgroundWorkerQueue.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/TestGfxDevice.h"
#include "Runtime/Networking/Cluster/ClusterRenderer.h"
#include "Runtime/ObjectModel/Interfaces/ClusterRendererModuleInterface.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/PlayerLoop/Player/PlayerFrameHandlers.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"
#include "Runtime/PlayerLoop/PlayerLoopScriptHooks.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/PlayerLoop/TimeManager.h"
#include "Support/EngineFixture.h"
#include "Support/LogCapture.h"

namespace
{
// Seconds that FakeClock reports. Time stands still until a test adds to it, so the gap between
// two frames is exactly what the test chose.
double s_Now = 0.0;
// Log shared by the recording hooks, in call order. It keeps growing across frames until it is
// cleared, so a list checked after two frames holds both.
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

// Slots count from 0 while orders count from kFirstPlayerLoopOrder, so slot i gets the hook that
// records i plus that first order; slot 0 records 3. The fold makes one assignment per index, and
// each needs its own Record instantiation because a plain function pointer cannot carry a number.
template<int... Orders>
void FillOrders(PlayerLoopHookTable& table, std::integer_sequence<int, Orders...>)
{
    ((table.slots[Orders] = &Record<Orders + kFirstPlayerLoopOrder>), ...);
}

// Logs -1 before the inner call, so the mark is there even though the inner frame is refused.
// Without that refusal the two functions would call each other without end.
void ReenterFromHook()
{
    s_Calls.push_back(-1);
    PlayerLoop();
}

// Gives each test an empty hook table, a clock that starts at 10 and its own time manager, and
// puts the table and the clock back afterwards.
class PlayerLoopTest : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        // The copy has to be taken before the next line empties the live table, since TearDown
        // restores from it.
        m_Saved = GetPlayerLoopHookTable();
        GetPlayerLoopHookTable() = PlayerLoopHookTable{};
        s_Calls.clear();
        s_Now = 10.0;
        // The fake clock goes in before the time manager is produced, so whatever the manager
        // reads, at creation or later, comes from s_Now.
        SetTimeManagerClock(&FakeClock);
        SetManagerInContext(kTimeManagerSlot, Object::Produce(&TimeManager::GetTypeStatic(), 0, kMemBaseObject,
                                                              kObjectCreateRegisterLocked));
    }
    void TearDown() override
    {
        // The manager goes first, while the fake clock is still installed and the engine fixture
        // is still up. The play-mode flag is dropped as well, because running a frame turns it on.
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
        std::vector<int> orders;
        for (int order = kFirstPlayerLoopOrder; order < kFirstFixedStepOrder; ++order)
            orders.push_back(order);
        // The block repeats as a whole: two steps give first to last, then first to last again.
        // Zero steps leave the block out, and the orders around it still run once.
        for (int step = 0; step < steps; ++step)
            for (int order = kFirstFixedStepOrder; order <= kLastFixedStepOrder; ++order)
                orders.push_back(order);
        for (int order = kLastFixedStepOrder + 1; order <= kLastPlayerLoopOrder; ++order)
            orders.push_back(order);
        return orders;
    }

    PlayerLoopHookTable m_Saved{};
};

// Fills every slot with a recorder and compares complete frames for zero, one, two and five fixed
// steps.
TEST_F(PlayerLoopTest, RunsEveryOrderWithTheFixedBlockOncePerFixedStep)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    FillOrders(table, std::make_integer_sequence<int, kPlayerLoopSlotCount>());
    // With this slot empty, order 3 never reaches the log, which is why the first expected entry
    // is erased in the loop below.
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
        // Must come before PlayerLoop(): nothing in the table advances time now, and the number of
        // fixed steps in the frame follows from this update.
        time.Update();
        PlayerLoop();
        std::vector<int> expected = ExpectedOrders(c.steps);
        expected.erase(expected.begin());
        EXPECT_EQ(s_Calls, expected) << c.seconds;
    }

    // Empty slots are skipped, the rest keep their order.
    table.slots[0] = &Record<3>;
    table[PlayerLoopSlot::ScriptUpdate] = nullptr;
    // Subtracting the first order turns an order into a slot index. Slot 0 has a recorder again by
    // now, so order 3 stays in the expected list this time.
    table.slots[kFirstFixedStepOrder - kFirstPlayerLoopOrder] = nullptr;
    s_Calls.clear();
    // 0.04 s holds two steps of 0.02, so the fixed block is expected twice.
    s_Now += 0.04;
    time.Update();
    PlayerLoop();
    std::vector<int> expected = ExpectedOrders(2);
    // 59 is the order of ScriptUpdate, whose slot was emptied above.
    std::erase(expected, 59);
    // std::erase removes every match, so the emptied fixed-step order disappears from both repeats
    // of the block.
    std::erase(expected, kFirstFixedStepOrder);
    EXPECT_EQ(s_Calls, expected);
}

// Checks which handler sits in which slot, then runs two frames on the core hooks to see that the
// sub-hooks fire from inside those handlers.
TEST_F(PlayerLoopTest, CoreHooksAloneRunTheFrameAndSitInTheirPhases)
{
    RegisterCorePlayerLoopHooks();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsBeforeFixed], &DelayedCallsBeforeFixedHook);
    EXPECT_EQ(table[PlayerLoopSlot::ScriptFixedUpdate], &ScriptFixedUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsFixed], &DelayedCallsFixedHook);
    EXPECT_EQ(table[PlayerLoopSlot::ScriptUpdate], &ScriptUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsAfterUpdate], &DelayedCallsAfterUpdateHook);
    // One handler serves two slots: the delayed calls after Update and those after LateUpdate go
    // through the same function.
    EXPECT_EQ(table[PlayerLoopSlot::DelayedCallsAfterLateUpdate], &DelayedCallsAfterUpdateHook);
    EXPECT_EQ(table[PlayerLoopSlot::ScriptLateUpdate], &ScriptLateUpdateHook);
    EXPECT_NE(table[PlayerLoopSlot::DelayedCallsEndOfFrame], nullptr);
    EXPECT_EQ(table[PlayerLoopSlot::EmptyFunction10], table[PlayerLoopSlot::FixedStepBegin]);

    // The sub-hooks run from their owners' handlers, in their order.
    table.updateCameraCanvasesHook = &Record<781>;
    // The values are tags to recognise the sub-hooks by, not a sort order. The offscreen cameras
    // (932) are prepared before the onscreen ones (931), so the expected list is not ascending.
    table.willRenderCanvasesHook = &Record<782>;
    table.prepareOffscreenCamerasHook = &Record<932>;
    table.prepareOnscreenCamerasHook = &Record<931>;
    table.vrEndOfFrameHook = &Record<97>;
    table.fontTextureRebuild = &Record<24>;

    // Order 3 paces and advances the time manager: the reset frame stays at 0,
    // the next advances by the nominal step.
    s_Now += 1.0;
    // No Update() call is needed in this test: the core hook in order 3 is in place, and
    // PlayerLoop() advances the time manager through it.
    PlayerLoop();
    EXPECT_EQ(GetTimeManager().GetFrameCount(), 1);
    EXPECT_EQ(GetTimeManager().GetCurTime(), 0.0);
    s_Now += 1.0;
    PlayerLoop();
    // The step is a float, and 0.02f widened to double differs from the double 0.02. The exact
    // comparison therefore needs the cast. The clock itself moved a whole second, yet time
    // advanced by one nominal step.
    EXPECT_EQ(GetTimeManager().GetCurTime(), static_cast<double>(0.02f));
    // Six entries per frame, twice, because the log was not cleared between the two frames.
    EXPECT_EQ(s_Calls, (std::vector<int>{24, 781, 782, 932, 931, 97, 24, 781, 782, 932, 931, 97}));
    EXPECT_EQ(IsPlayModeActiveThisFrame(), IsPlayModeActive());
}

// A hook calls PlayerLoop() again from the middle of a frame. The inner call has to log an error
// and return without running a hook, and the outer frame has to finish.
TEST_F(PlayerLoopTest, ReentryIsRefusedWithTheErrorAndTheOuterFrameGoesOn)
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    // The three hooks sit before, at and after the point of re-entry, so an inner frame that did
    // run would show up as a second 37 or 71.
    table[PlayerLoopSlot::ScriptUpdate] = &ReenterFromHook;
    table[PlayerLoopSlot::ScriptLateUpdate] = &Record<71>;
    table[PlayerLoopSlot::FixedStepBegin] = &Record<37>;
    LogCapture log;
    PlayerLoop();
    EXPECT_EQ(log.Count("An abnormal situation has occurred: the PlayerLoop internal function has been called "
                        "recursively. Please contact Customer Support with a sample project so that we can "
                        "reproduce the problem and troubleshoot it."),
              1);
    // One fixed step of the reset frame, no second one from the inner call.
    EXPECT_EQ(s_Calls, (std::vector<int>{37, -1, 71}));
    // Neither the clock nor the time manager moves before the second frame, so it has no fixed
    // step and 37 is missing from its list.
    s_Calls.clear();
    PlayerLoop();
    // The capture still holds the first frame's error, so 2 means one more. Count matches part of
    // a message here, while the check above used the full text.
    EXPECT_EQ(log.Count("called recursively"), 2) << "once per attempt";
    EXPECT_EQ(s_Calls, (std::vector<int>{-1, 71})) << "the guard was cleared after each frame";
}

// Stands in slot 65 and turns play mode off in the middle of a frame, so that later orders see the
// flag cleared while earlier ones ran with it set.
void LeavePlayMode()
{
    s_Calls.push_back(65);
    SetPlayModeActiveThisFrame(false);
}

// Checks that orders 66 and 67 run only while play mode is active, and that 82 runs regardless.
TEST_F(PlayerLoopTest, TheNetworkOrdersWaitForPlayModeAndTheirModulesFillThem)
{
    RegisterCorePlayerLoopHooks();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    for (PlayerLoopSlot slot :
         {PlayerLoopSlot::LegacyNetworkUpdate, PlayerLoopSlot::MasterServerUpdate, PlayerLoopSlot::SubstanceUpdate})
        EXPECT_EQ(table[slot], nullptr) << "a module's slot, not the player's";

    // `table` refers to this same global table, so the assignment drops the core hooks and the
    // reference stays usable for the lines below.
    GetPlayerLoopHookTable() = PlayerLoopHookTable{};
    table[PlayerLoopSlot::LegacyNetworkUpdate] = &Record<66>;
    table[PlayerLoopSlot::MasterServerUpdate] = &Record<67>;
    table[PlayerLoopSlot::SubstanceUpdate] = &Record<82>;
    // SetUp does not turn play mode on; the frame does so itself before it reaches order 66.
    PlayerLoop();
    EXPECT_EQ(s_Calls, (std::vector<int>{66, 67, 82})) << "play mode is on in every frame of the player";

    // Play mode off from order 65 on: the networking waits, the procedural
    // materials do not.
    s_Calls.clear();
    table[PlayerLoopSlot::DirectorPostAnimation] = &LeavePlayMode;
    PlayerLoop();
    EXPECT_EQ(s_Calls, (std::vector<int>{65, 82}));
}

// Log of named pieces of work, the counterpart of s_Calls. SetUp does not clear it, so tests do so
// before each frame they check.
std::vector<std::string> s_Work;
// Answer of the applyPendingScreenChange hook: true makes the frame behave as if a screen change
// had just been applied.
bool s_ScreenChange = false;

template<const char* Name>
void Work()
{
    s_Work.push_back(Name);
}
// Named arrays are needed because a string literal cannot be a template argument. Each name yields
// its own Work instantiation, a plain function that fits a hook pointer.
constexpr char kPrevious[] = "previous frame", kDrain[] = "drain", kPending[] = "scene pending", kPlugins[] = "plugins",
               kMouse[] = "mouse", kTextures[] = "textures", kRenderers[] = "renderers", kBatch[] = "batch render",
               kScreenshot[] = "screenshot", kSceneEnd[] = "scene end";

// The player's own device work: the upload settings (order 4), the presents
// (19 and 99), a display's render (95) and the frame's end (99).
class WorkDevice : public gfxtest::TestGfxDevice
{
public:
    void SetAsyncUploadSettings(int32_t timeSlice, int32_t bufferSize, uint32_t textureID) override
    {
        // Records first and then forwards, so the base test device still handles the call.
        s_Work.push_back("upload");
        TestGfxDevice::SetAsyncUploadSettings(timeSlice, bufferSize, textureID);
    }
    void PresentFrame() override { s_Work.push_back("present"); }
    bool SetActiveDisplay(int32_t display) override
    {
        // Selecting a display is taken as the sign that a display is being rendered, hence the
        // name.
        s_Work.push_back("render");
        return TestGfxDevice::SetActiveDisplay(display);
    }
    void EndFrame() override
    {
        s_Work.push_back("end frame");
        TestGfxDevice::EndFrame();
    }
};

// The modules' steps in the table and the shell's in the environment record
// the work they do.
void RecordModuleAndShellWork()
{
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    table.previousFrameHook = &Work<kPrevious>;
    table.rendererScenePendingHook = &Work<kPending>;
    table.renderTextureFrameHook = &Work<kTextures>;
    table.updateAllRenderersHook = &Work<kRenderers>;
    table.batchModeRenderHook = &Work<kBatch>;
    table.rendererSceneEndFrameHook = &Work<kSceneEnd>;
    PlayerLoopEnvironmentHooks hooks;
    // Has to answer true, or the frame would have no reason to call sendMouseEvents.
    hooks.usesOnMouseEvents = [] { return true; };
    hooks.sendMouseEvents = &Work<kMouse>;
    hooks.writePendingScreenshot = &Work<kScreenshot>;
    hooks.applyPendingScreenChange = [] { return s_ScreenChange; };
    // Replaces the whole set of shell hooks. The fixture's TearDown restores only the table, so a
    // test that uses this function sets empty environment hooks again itself.
    SetPlayerLoopEnvironmentHooks(hooks);
}

// Adapter for the background queue, which wants a function taking a void pointer. The argument is
// unused.
void RecordDrainedCallback(void*)
{
    Work<kDrain>();
}

// A native plug-in's handler that records the events it is handed.
const PluginGUID kWorkEventKey = {0x0123456789ABCDEFull, 0x1122334455667788ull};
// The entries are positional. The second one receives an event and records it; the third hands out
// the key, which has to equal the one used in Queue() for the event to be meant for this handler.
PluginEventHandlerFunctions s_WorkHandlerFunctions = {
    [](PluginEventHandler*) {},
    [](PluginEventHandler*, const PluginGUID*, void*) { Work<kPlugins>(); },
    [](PluginEventHandler*, PluginGUID* key) { *key = kWorkEventKey; },
    [](PluginEventHandler*) -> PluginEventHandler* { return nullptr; },
};

// The job system's main-thread callbacks and the plug-ins' event queue, as
// the player has them, each with a handler that records what reaches it.
class MainThreadQueues
{
public:
    // Both flags are taken before anything is created, so they tell whether this object made the
    // job system and the event queue or found them already there.
    MainThreadQueues() : m_StartedJobs(!IsJobSystemCreated()), m_MadeEventQueue(GetPluginEventQueue() == nullptr)
    {
        if (m_StartedJobs)
            InitializeJobSystem();
        if (m_MadeEventQueue)
            CreatePluginEventQueue(kMemDefault);
        GetPluginEventQueue()->RegisterEventHandler(&m_Handler);
    }
    // Undoes the constructor in reverse. The handler is a member and dies with this object, so it
    // is unregistered first. The queue and the job system are shut down only if they were created
    // here.
    ~MainThreadQueues()
    {
        GetPluginEventQueue()->UnregisterEventHandler(&m_Handler);
        if (m_MadeEventQueue)
            DestroyPluginEventQueue();
        if (m_StartedJobs)
            ShutdownJobSystem();
    }
    // One callback for the main thread and one plug-in event, for the next
    // frame to deliver.
    void Queue()
    {
        GetBackgroundWorkerQueue()->Enqueue(&RecordDrainedCallback, nullptr);
        const uint32_t payload = 7;
        GetPluginEventQueue()->SendEvent(kWorkEventKey, &payload, sizeof(payload));
    }

private:
    bool m_StartedJobs;
    bool m_MadeEventQueue;
    PluginEventHandler m_Handler = {&s_WorkHandlerFunctions, nullptr};
};

// Sets or clears both device pointers together. The tests pass the address of a local device, so
// they have to call this with nullptr before that device goes out of scope.
void UseDevice(GfxDevice* device)
{
    SetMainGfxDevice(device);
    SetGfxDeviceForCurrentThread(device);
}

// Lists the slots that registration fills, then runs frames with one condition changed at a time
// (loop inactive, no device, nothing queued) to see which work drops out.
TEST_F(PlayerLoopTest, CoreSlotsAreTheFortyThreeAndGuardTheirWork)
{
    RegisterCorePlayerLoopHooks();
    PlayerLoopHookTable& table = GetPlayerLoopHookTable();
    std::vector<int> filled;
    for (int order = kFirstPlayerLoopOrder; order <= kLastPlayerLoopOrder; ++order)
    {
        if (table.slots[order - kFirstPlayerLoopOrder] != nullptr)
            filled.push_back(order);
    }
    // Orders 66, 67 and 82 are not in the list; their modules fill them.
    EXPECT_EQ(filled, (std::vector<int>{3,  4,  10, 15, 16,  18,  19,  20,  21,  22,  23,  24,  27, 30, 33,
                                        37, 41, 48, 52, 55,  59,  61,  71,  72,  74,  78,  83,  84, 93, 95,
                                        96, 97, 98, 99, 100, 101, 102, 103, 104, 105, 106, 109, 111}));
    RecordModuleAndShellWork();
    MainThreadQueues queues;
    WorkDevice device;
    UseDevice(&device);

    // A running player out of batch mode with a device: every piece of work;
    // the present at order 19 is the last frame's, and the frame's end does
    // not present while no present is requested.
    s_Work.clear();
    // Three starting conditions matter here: the pending present makes order 19 present once, the
    // missing request keeps the frame's end from presenting again, and the screen change clears
    // the pending flag by the end.
    s_ScreenChange = true;
    SetFramePendingPresent(true);
    SetPresentRequested(false);
    queues.Queue();
    PlayerLoop();
    const std::vector<std::string> running = {"previous frame", "upload",    "drain",    "present",   "scene pending",
                                              "plugins",        "mouse",     "textures", "renderers", "render",
                                              "screenshot",     "end frame", "scene end"};
    EXPECT_EQ(s_Work, running);
    EXPECT_FALSE(IsFramePendingPresent()) << "an applied screen change drops the pending present";
    // It was set to false before the frame, so the frame itself asked for the next present.
    EXPECT_TRUE(IsPresentRequested());

    // Loop inactive: no scene, texture, render, screenshot or present work.
    s_Work.clear();
    s_ScreenChange = false;
    SetFramePendingPresent(true);
    SetPlayerLoopActive(false);
    queues.Queue();
    PlayerLoop();
    // The flag is global and is switched back right after the frame, before the results are
    // checked.
    SetPlayerLoopActive(true);
    const std::vector<std::string> inactive = {"previous frame", "upload", "drain",     "present",
                                               "plugins",        "mouse",  "renderers", "scene end"};
    EXPECT_EQ(s_Work, inactive);
    EXPECT_FALSE(IsFramePendingPresent()) << "no frame was rendered after the present at order 19";

    // No device: no device work, and no texture upkeep.
    UseDevice(nullptr);
    s_Work.clear();
    queues.Queue();
    PlayerLoop();
    // Compared with the running list, upload, present, textures, render and end frame are gone.
    // The screenshot step remains, since it depends on the loop being active and not on a device.
    const std::vector<std::string> deviceless = {"previous frame", "drain",     "scene pending", "plugins",
                                                 "mouse",          "renderers", "screenshot",    "scene end"};
    EXPECT_EQ(s_Work, deviceless);

    // Nothing queued: nothing delivered.
    s_Work.clear();
    PlayerLoop();
    // Same as the list before without "drain" and "plugins", which shows that a queued item is
    // delivered in one frame and does not come back in the next.
    EXPECT_EQ(s_Work, (std::vector<std::string>{"previous frame", "scene pending", "mouse", "renderers", "screenshot",
                                                "scene end"}));
    SetPlayerLoopEnvironmentHooks(PlayerLoopEnvironmentHooks{});
    s_Work.clear();
}

// With -batchmode the cameras render through batchModeRenderHook, and the present, display render
// and frame end are left out although a device is set.
TEST_F(PlayerLoopTest, BatchModeRendersThroughTheBatchUpdateOnly)
{
    const char* const argv[] = {"", "player", "-batchmode"};
    ParseCommonCommandLineOptions(3, argv);
    RegisterCorePlayerLoopHooks();
    RecordModuleAndShellWork();
    // Drops the shell hooks that the call above installed and keeps the module hooks in the table.
    // This is why neither list below contains "mouse" or "screenshot".
    SetPlayerLoopEnvironmentHooks(PlayerLoopEnvironmentHooks{});
    WorkDevice device;
    UseDevice(&device);
    // A present is pending on purpose: order 19 has to leave it alone in batch mode.
    SetFramePendingPresent(true);
    s_Work.clear();
    PlayerLoop();
    const std::vector<std::string> batch = {"previous frame", "upload",       "scene pending", "textures",
                                            "renderers",      "batch render", "scene end"};
    EXPECT_EQ(s_Work, batch) << "no present, render or frame end in batch mode";
    s_Work.clear();
    SetPlayerLoopActive(false);
    PlayerLoop();
    SetPlayerLoopActive(true);
    // With the loop inactive, scene pending, textures and the batch render drop out as well.
    EXPECT_EQ(s_Work, (std::vector<std::string>{"previous frame", "upload", "renderers", "scene end"}));
    UseDevice(nullptr);
    // The parsed options outlive the test, so they are parsed again without the switch.
    const char* const plain[] = {"", "player"};
    ParseCommonCommandLineOptions(2, plain);
}

struct CursorCase
{
    bool readable;
    bool fullscreen;
    int32_t x;
    int32_t y;
    bool inside;
};
// The case under test and what was reported for it. These are globals because the hook lambdas
// capture nothing.
CursorCase s_Cursor;
int s_CursorReports = 0;
bool s_CursorInside = false;

// Checks which rectangle counts in a window and in fullscreen, and that its right and bottom edges
// lie outside.
TEST(PlayerLoopCursor, InsideTheBlitRectangleInFullscreenAndTheScreenInAWindow)
{
    PlayerLoopEnvironmentHooks hooks;
    hooks.getCursorClientPosition = [](int32_t& x, int32_t& y)
    {
        x = s_Cursor.x;
        y = s_Cursor.y;
        return s_Cursor.readable;
    };
    ShellScreenHooks screen;
    screen.isWindowed = [] { return !s_Cursor.fullscreen; };
    // The rectangle covers x 100 to 899 and y 50 to 649, as 100 + 800 - 1 = 899. So 899,649 is
    // inside, and 900,60 is not.
    screen.getBlitRect = [](int32_t& left, int32_t& top, int32_t& width, int32_t& height)
    {
        left = 100;
        top = 50;
        width = 800;
        height = 600;
    };
    // In a window the area starts at 0,0, so 639,479 is the last point inside.
    screen.getScreenSize = [](int32_t& width, int32_t& height)
    {
        width = 640;
        height = 480;
    };
    SetShellScreenHooks(screen);
    hooks.setCursorInsideWindow = [](bool inside)
    {
        ++s_CursorReports;
        s_CursorInside = inside;
    };
    SetPlayerLoopEnvironmentHooks(hooks);
    // The point 10,10 is inside in a window but outside in fullscreen, where it misses the blit
    // rectangle. The two unreadable cases use points that would be inside, so only the failed read
    // can make them false.
    const CursorCase cases[] = {
        {true, false, 0, 0, true},     {true, false, 639, 479, true}, {true, false, 640, 10, false},
        {true, false, 10, 480, false}, {true, false, -1, 10, false},  {false, false, 10, 10, false},
        {true, true, 100, 50, true},   {true, true, 899, 649, true},  {true, true, 900, 60, false},
        {true, true, 99, 60, false},   {true, true, 10, 10, false},   {false, true, 150, 60, false},
    };
    for (const CursorCase& c : cases)
    {
        s_Cursor = c;
        // Starts from the opposite of the expected answer, so a report that never arrives cannot
        // pass.
        s_CursorInside = !c.inside;
        const int reports = s_CursorReports;
        UpdateCursorInsideWindow();
        EXPECT_EQ(s_CursorReports, reports + 1) << "every update reports";
        EXPECT_EQ(s_CursorInside, c.inside) << c.readable << c.fullscreen << " " << c.x << "," << c.y;
    }
    SetPlayerLoopEnvironmentHooks(PlayerLoopEnvironmentHooks{});
    SetShellScreenHooks(ShellScreenHooks{});
}

int32_t s_RefreshRate = 0;
int32_t RefreshRate()
{
    return s_RefreshRate;
}

// Covers the two sources of the rate: refresh rate divided by vSyncCount when that is above 0,
// otherwise the target frame rate.
TEST(PlayerLoopFrameRate, EffectiveTargetFrameRate)
{
    ShellScreenHooks screen;
    screen.getScreenRefreshRate = &RefreshRate;
    SetShellScreenHooks(screen);
    const int32_t savedTarget = GetTargetFrameRate();
    struct Case
    {
        int32_t vSyncCount;
        int32_t refresh;
        int32_t target;
        float rate;
    };
    // With vsync, 60 / 2 = 30 and 144 / 3 = 48, the target of 20 being ignored; an unknown refresh
    // rate of 0 counts as 60. Without vsync a target of 45 is used as it is, and 0 or -1 gives -1.
    // Both ways end at a ceiling of 1000, as 5000 and 2000 show.
    for (Case c : {Case{2, 60, -1, 30.0f}, Case{1, 0, -1, 60.0f}, Case{3, 144, 20, 48.0f}, Case{0, 60, 5000, 1000.0f},
                   Case{0, 60, 0, -1.0f}, Case{0, 60, -1, -1.0f}, Case{0, 60, 45, 45.0f}, Case{1, 2000, -1, 1000.0f}})
    {
        s_RefreshRate = c.refresh;
        SetTargetFrameRate(c.target);
        EXPECT_EQ(GetEffectiveTargetFrameRate(c.vSyncCount), c.rate)
            << c.vSyncCount << " " << c.refresh << " " << c.target;
    }
    SetTargetFrameRate(savedTarget);
    SetShellScreenHooks(ShellScreenHooks{});
}
} // namespace

// Order 3 asks the cluster module first: a slave that still hears its master
// (neither the master nor disconnected) neither paces nor moves its time,
// which then moves only with the master's frame data; no module, a module
// without a node and a master step as a lone player does.
TEST_F(PlayerLoopTest, AClusterSlaveSkipsTheTimeStep)
{
    RegisterCorePlayerLoopHooks();
    // The hook is taken out and called directly, so only order 3 runs and no other hook can affect
    // the frame count.
    const PlayerLoopFunction step = GetPlayerLoopHookTable()[PlayerLoopSlot::TimeAndFramePacing];
    ASSERT_NE(nullptr, step);
    // Minimal frame data that the nodes need a reference to. It is declared before the cases, so
    // it is destroyed after the nodes that refer to it.
    class NoFrames : public ClusterFrameData
    {
    public:
        void Write(dynamic_array<uint8_t>&) override {}
        bool Read(const uint8_t*, size_t) override { return true; }
    } frames;
    struct Case
    {
        const char* what;
        std::unique_ptr<ClusterRendererModule> module;
        bool moves;
    };
    Case cases[] = {
        {"no module", nullptr, true},
        {"no node", std::make_unique<ClusterRendererModule>(nullptr), true},
        {"master", std::make_unique<ClusterRendererModule>(std::make_unique<ClusterMasterNode>(
                       1, "127.0.0.1:0", 1000, kClusterDefaultPacketSize, kClusterDefaultFragmentSize, frames)),
         true},
        {"slave", std::make_unique<ClusterRendererModule>(std::make_unique<ClusterSlaveNode>(
                      0, "127.0.0.1:9", "127.0.0.1:0", 1000, kClusterDefaultPacketSize, kClusterDefaultFragmentSize,
                      frames)),
         false},
    };
    TimeManager& time = GetTimeManager();
    for (Case& c : cases)
    {
        // The interface gets a raw pointer and the case keeps ownership, so it is reset at the end
        // of each round, well before the modules are destroyed.
        SetClusterRendererModuleInterface(c.module.get());
        const int32_t frame = time.GetFrameCount();
        // The clock moves in every case, the slave's too, so an unchanged frame count comes from
        // the cluster role and not from a clock that stood still.
        s_Now += 0.5;
        step();
        EXPECT_EQ(c.moves ? frame + 1 : frame, time.GetFrameCount()) << c.what;
        SetClusterRendererModuleInterface(nullptr);
    }
}
