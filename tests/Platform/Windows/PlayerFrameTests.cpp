// The main window's procedure, the message loop and the frame step, driven
// by injected messages and the kit's user clock.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Kits/Win32/Win32User.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/Semaphore.h"
#include "Runtime/ObjectModel/AsyncOperation.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Support/QuitListenerFixture.h"

namespace
{
using namespace win32;

uint64_t s_Clock = 5000;
int s_Frames = 0;
std::vector<uint32_t> s_TimerAtFrame;
std::vector<std::string> s_Calls;
bool s_Fullscreen = false;
bool s_AllowSwitch = true;
int32_t s_SleepTimeout = 0;

uint64_t FakeClock()
{
    return s_Clock;
}

// Frame 1 presses the caption, frame 2 sees what the idle turn left, frame 3
// quits.
void FrameHook()
{
    ++s_Frames;
    PlayerShellState& state = GetPlayerShellState();
    s_TimerAtFrame.push_back(state.frameTimerId);
    if (s_Frames == 1)
    {
        SendMessage(state.mainWindow, kWmNcLButtonDown, 2, 0);
        s_TimerAtFrame.push_back(state.frameTimerId);
    }
    if (s_Frames == 3)
        PostQuitMessage(4);
}

class PlayerFrameTest : public testsupport::QuitListenerFixture
{
protected:
    void SetUp() override
    {
        QuitListenerFixture::SetUp();
        // The quit sequence runs once per process; CTest runs each test in a
        // process of its own.
        if (IsPlayerCleanupDone())
            GTEST_SKIP() << "the quit sequence already ran in this process";
        ResetUserState();
        SetUserClock(&FakeClock);
        s_Frames = 0;
        s_TimerAtFrame.clear();
        s_Calls.clear();
        m_SavedTable = GetPlayerLoopHookTable();
        GetPlayerLoopHookTable() = PlayerLoopHookTable{};
        GetPlayerLoopHookTable().slots[8 - kFirstPlayerLoopOrder] = &FrameHook;

        PlayerWindowServices services;
        services.hasScreenManager = [] { return true; };
        services.isFullscreen = [] { return s_Fullscreen; };
        services.switchFullscreen = [](bool on) { s_Calls.push_back(on ? "fullscreen on" : "fullscreen off"); };
        services.allowFullscreenSwitch = [] { return s_AllowSwitch; };
        services.getSleepTimeout = [] { return s_SleepTimeout; };
        services.productName = [] { return "Caf\xc3\xa9"; };
        SetPlayerWindowServices(services);

        PlayerShellState& state = GetPlayerShellState();
        state = PlayerShellState();
        state.playerRunning = true;
        ASSERT_NE(RegisterWindowClass("OrvexWndClass", &MainWindowProc, 0x2B), 0);
        state.mainWindow = CreateMainWindow();
        ASSERT_NE(state.mainWindow, nullptr);
    }
    void TearDown() override
    {
        ResetUserState();
        UnregisterWindowClass("OrvexWndClass");
        SetUserClock(nullptr);
        SetPlayerWindowServices(PlayerWindowServices());
        GetPlayerLoopHookTable() = m_SavedTable;
        SetPlayerPause(kPlayerRunning);
        QuitListenerFixture::TearDown();
    }
    WindowHandle Window() { return GetPlayerShellState().mainWindow; }
    PlayerLoopHookTable m_SavedTable{};
};

TEST_F(PlayerFrameTest, MainWindowTakesTheProductNameAndTheMinimumTrackSize)
{
    char16_t title[16];
    GetWindowText(Window(), title, 16);
    EXPECT_EQ(std::u16string(title), u"Caf\u00e9");
    Rect client;
    GetClientRect(Window(), client);
    EXPECT_EQ(client.right, 320 - 16);
    MinMaxInfo info;
    SendMessage(Window(), kWmGetMinMaxInfo, 0, reinterpret_cast<intptr_t>(&info));
    EXPECT_EQ(info.minTrackSizeX, 128);
    EXPECT_EQ(info.minTrackSizeY, 128);
    EXPECT_EQ(SendMessage(Window(), kWmEraseBackground, 0, 0), 1);
    SendMessage(Window(), kWmSize, kSizeMinimized, 0);
    EXPECT_TRUE(IsMainWindowMinimized());
    SendMessage(Window(), kWmSize, kSizeRestored, (240 << 16) | 320);
    EXPECT_FALSE(IsMainWindowMinimized());
}

TEST_F(PlayerFrameTest, AltEnterTogglesOnlyWhenAllowedNotEmbeddedAndNotRepeated)
{
    struct Case
    {
        bool allow;
        bool embedded;
        bool repeat;
        bool fullscreen;
        std::vector<std::string> calls;
    };
    const Case cases[] = {
        {true, false, false, false, {"fullscreen on"}},
        {true, false, false, true, {"fullscreen off"}},
        {true, false, true, false, {}},
        {true, true, false, false, {}},
        {false, false, false, false, {}},
    };
    for (const Case& c : cases)
    {
        s_Calls.clear();
        s_AllowSwitch = c.allow;
        s_Fullscreen = c.fullscreen;
        GetPlayerShellState().embeddedInParent = c.embedded;
        SendMessage(Window(), kWmSysKeyDown, kVkReturn, c.repeat ? (1 << 30) : 0);
        EXPECT_EQ(s_Calls, c.calls) << c.allow << c.embedded << c.repeat;
    }
    // Alt alone never opens the system menu.
    EXPECT_EQ(SendMessage(Window(), kWmSysCommand, kScKeyMenu, 0), 0);
}

TEST_F(PlayerFrameTest, ScreenSaverIsSwallowedWhileTheSleepTimeoutIsNever)
{
    const int32_t before = GetScreenSaveRequestCount();
    s_SleepTimeout = -1;
    SendMessage(Window(), kWmSysCommand, kScScreenSave, 0);
    SendMessage(Window(), kWmSysCommand, kScMonitorPower, 2);
    EXPECT_EQ(GetScreenSaveRequestCount(), before);
    s_SleepTimeout = 0;
    SendMessage(Window(), kWmSysCommand, kScScreenSave, 0);
    EXPECT_EQ(GetScreenSaveRequestCount(), before + 1);
}

TEST_F(PlayerFrameTest, ActivationMovesFocusAndAFullscreenWindowMinimisesInTheBackground)
{
    PlayerWindowServices services = GetPlayerWindowServices();
    services.activateInput = [](bool on) { s_Calls.push_back(on ? "input on" : "input off"); };
    services.sendApplicationFocus = [](bool on) { s_Calls.push_back(on ? "focus" : "no focus"); };
    services.setAllowCursorLock = [](bool on) { s_Calls.push_back(on ? "lock allowed" : "lock refused"); };
    services.restoreExclusiveFullscreen = [] { s_Calls.push_back("restore fullscreen"); };
    SetPlayerWindowServices(services);
    PlayerShellState& state = GetPlayerShellState();
    s_Fullscreen = true;
    SendMessage(Window(), kWmActivate, 0, 0);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"lock refused", "no focus", "input off"}));
    EXPECT_FALSE(state.windowActive);
    EXPECT_TRUE(IsIconic(Window())) << "a fullscreen player hides in the background";

    s_Calls.clear();
    SendMessage(Window(), kWmActivate, 1, 0);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"lock allowed", "input on", "focus", "restore fullscreen"}));
    EXPECT_TRUE(state.windowActive);
    // Activated while minimised: no input or focus yet.
    s_Calls.clear();
    state.windowActive = false;
    SendMessage(Window(), kWmActivate, 1 | (1 << 16), 0);
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"lock allowed"}));
    EXPECT_TRUE(state.windowActive);
}

TEST_F(PlayerFrameTest, CaptionPressStartsTheFrameTimerAndTheNextIdleTurnKillsIt)
{
    EXPECT_EQ(PlayerMainLoop(), 4);
    ASSERT_EQ(s_TimerAtFrame.size(), 4u);
    EXPECT_EQ(s_TimerAtFrame[0], 0u);
    EXPECT_NE(s_TimerAtFrame[1], 0u) << "the press starts the timer";
    EXPECT_EQ(s_TimerAtFrame[2], 0u) << "the idle turn before frame 2 kills the timer";
    EXPECT_EQ(GetPlayerShellState().frameTimerId, 0u);

    // Inside a modal move loop frames come from the 10 ms timer alone.
    s_Frames = 10;
    SendMessage(Window(), kWmNcLButtonDown, 2, 0);
    const uint32_t timer = GetPlayerShellState().frameTimerId;
    ASSERT_NE(timer, 0u);
    SendMessage(Window(), kWmNcLButtonDown, 2, 0);
    EXPECT_EQ(GetPlayerShellState().frameTimerId, timer) << "one timer per press sequence";
    Message message;
    EXPECT_FALSE(PeekMessage(message, kPmRemove));
    s_Clock += 10;
    ASSERT_TRUE(PeekMessage(message, kPmRemove));
    EXPECT_EQ(message.message, kWmTimer);
    DispatchMessage(message);
    EXPECT_EQ(s_Frames, 11);
}

TEST_F(PlayerFrameTest, AnInactiveWindowBlocksUnlessAPauseIsRequested)
{
    PlayerShellState& state = GetPlayerShellState();
    state.windowActive = false;
    PostMessage(Window(), kWmUser, 0, 0, nullptr);
    PostMessage(Window(), kWmUser + 1, 0, 0, nullptr);
    PostQuitMessage(0);
    // Blocking: the posted messages, then WM_QUIT, whose turn runs one step.
    EXPECT_EQ(PlayerMainLoop(), 0);
    EXPECT_EQ(s_Frames, 1);

    // A requested pause polls: frames run until the hook quits at frame 3.
    s_Frames = 0;
    SetPlayerPause(kPlayerPauseRequested);
    PlayerMainLoop();
    EXPECT_EQ(s_Frames, 3);
}

TEST_F(PlayerFrameTest, ApplicationQuitEndsTheLoopThroughTheFrameStepUnlessRefused)
{
    SetManagerInContext(kPlayerSettingsSlot, NewListeningGameObject(true));
    PlayerShellState& state = GetPlayerShellState();
    testsupport::QuitListeners().cancelQuit = true;
    SetApplicationQuitFlags(true);
    PlayerFrameStep();
    EXPECT_TRUE(state.playerRunning) << "a refused quit runs on";
    EXPECT_FALSE(state.quitCompleted);
    EXPECT_EQ(s_Frames, 1) << "the step goes on to its frame";

    testsupport::QuitListeners().cancelQuit = false;
    SetApplicationQuitFlags(true);
    PlayerFrameStep();
    EXPECT_TRUE(state.quitCompleted);
    EXPECT_EQ(s_Frames, 1);
    Message message;
    EXPECT_TRUE(PeekMessage(message, kPmRemove) && message.message == kWmQuit);
    PlayerFrameStep();
    EXPECT_EQ(s_Frames, 1) << "no frame after the quit";
    EXPECT_TRUE(RequestPlayerQuit(true)) << "quit before";
    PlayerShutdown();
    EXPECT_TRUE(state.shutdownCompleted);
    EXPECT_FALSE(state.playerRunning);
}

int32_t s_SplashState = 0;
bool s_Activated = false;
bool s_Released = false;

class FirstSceneOperation : public AsyncOperation
{
public:
    FirstSceneOperation() : AsyncOperation(kMemTempAlloc) {}
    ~FirstSceneOperation() override { s_Released = true; }
    void SetAllowSceneActivation(bool allow) override { s_Activated = allow; }
    void Perform() override {}
};

TEST_F(PlayerFrameTest, SplashLoadActivatesTheFirstSceneWhenTheLogosEndAndRunsNoFrameMeanwhile)
{
    PlayerWindowServices services = GetPlayerWindowServices();
    services.getSplashScreenState = [] { return s_SplashState; };
    services.drawSplashScreen = [](bool logos) { s_Calls.push_back(logos ? "splash logos" : "splash fading"); };
    services.restartSplashFade = [](float seconds) { s_Calls.push_back("fade " + std::to_string(seconds)); };
    SetPlayerWindowServices(services);
    PlayerShellState& state = GetPlayerShellState();
    state.splashSceneLoading = true;
    state.firstSceneOperation = ORVEX_NEW(FirstSceneOperation, kMemTempAlloc);

    s_SplashState = 1;
    PlayerFrameStep();
    EXPECT_FALSE(s_Activated);
    s_SplashState = 2;
    PlayerFrameStep();
    EXPECT_TRUE(s_Activated);
    EXPECT_TRUE(s_Released);
    EXPECT_EQ(state.firstSceneOperation, nullptr);
    EXPECT_EQ(GetWindowLongPtr(Window(), kGwlpUserData, nullptr), 3);
    EXPECT_TRUE(state.splashSceneLoading);
    s_SplashState = 3;
    PlayerFrameStep();
    EXPECT_FALSE(state.splashSceneLoading);
    EXPECT_EQ(s_Frames, 0) << "no player loop while the splash is up";
    EXPECT_EQ(s_Calls, (std::vector<std::string>{"splash logos", "splash fading", "fade 0.500000", "splash fading"}));
    PlayerFrameStep();
    EXPECT_EQ(s_Frames, 1);
}

TEST_F(PlayerFrameTest, NoFrameRunsAfterAQuitSequenceTheShellDidNotStart)
{
    // As after the batch window's close: the loop's last turn finds the
    // engine torn down.
    ASSERT_TRUE(PlayerCleanup(false));
    PlayerFrameStep();
    EXPECT_EQ(s_Frames, 0);
}

TEST_F(PlayerFrameTest, CloseQuitsDestroysAndUnregistersUnlessAScriptRefuses)
{
    SetManagerInContext(kPlayerSettingsSlot, NewListeningGameObject(true));
    PlayerShellState& state = GetPlayerShellState();
    WindowHandle window = Window();
    testsupport::QuitListeners().cancelQuit = true;
    EXPECT_EQ(SendMessage(window, kWmClose, 0, 0), 0);
    EXPECT_TRUE(IsWindow(window));
    EXPECT_TRUE(state.playerRunning);

    testsupport::QuitListeners().cancelQuit = false;
    SendMessage(window, kWmClose, 0, 0);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(state.mainWindow, nullptr);
    EXPECT_TRUE(state.quitCompleted);
    EXPECT_FALSE(state.playerRunning);
    EXPECT_EQ(FindClass("OrvexWndClass", GetInstanceHandle(), nullptr), 0) << "the class went with the window";
    Message message;
    EXPECT_TRUE(PeekMessage(message, kPmRemove) && message.message == kWmQuit) << "WM_DESTROY ended the loop";
}
} // namespace

namespace
{
std::atomic<int> s_Pumped{0};
std::vector<uint32_t> s_PumpedMessages;

// The graphics device's wait for its worker keeps the window's messages
// flowing to the player's dispatch until the (pollable) semaphore is
// signalled from another thread; a quit seen meanwhile stays for the main
// loop, and a plain semaphore is only waited for.
TEST(PlayerFrameThreads, TheMessagePumpingWaitDispatchesUntilItsSemaphoreIsSignalled)
{
    ResetUserState();
    s_Pumped = 0;
    s_PumpedMessages.clear();
    PlayerWindowServices services;
    services.dispatchPlayerMessage = [](const Message& message)
    {
        s_PumpedMessages.push_back(message.message);
        s_Pumped.fetch_add(1);
    };
    SetPlayerWindowServices(services);
    Semaphore semaphore(0, Semaphore::kPollable);
    PostMessage(nullptr, kWmUser + 1, 0, 0, nullptr);
    std::thread poster(
        [&semaphore]
        {
            PostMessage(nullptr, kWmUser + 2, 0, 0, nullptr);
            for (int i = 0; i < 5000 && s_Pumped.load() < 2; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            PostQuitMessage(7);
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            semaphore.Signal();
        });
    WaitPumpingMessages(&semaphore);
    poster.join();
    EXPECT_EQ(s_PumpedMessages, (std::vector<uint32_t>{kWmUser + 1, kWmUser + 2}));
    Message message;
    ASSERT_TRUE(PeekMessage(message, kPmRemove));
    EXPECT_EQ(message.message, static_cast<uint32_t>(kWmQuit));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(semaphore.TryWaitForSignal());

    Semaphore plain;
    plain.Signal();
    PostMessage(nullptr, kWmUser + 3, 0, 0, nullptr);
    WaitPumpingMessages(&plain);
    EXPECT_EQ(s_PumpedMessages.size(), 2u);
    ASSERT_TRUE(PeekMessage(message, kPmRemove));
    EXPECT_EQ(message.message, kWmUser + 3u);
    ResetUserState();
    SetPlayerWindowServices(PlayerWindowServices());
}
} // namespace
