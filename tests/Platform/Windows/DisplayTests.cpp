/*
 * Feeds made-up monitors and graphics devices to the display table, the display mode list and the
 * window placement, and checks the results by number. UseMonitors sets the monitor layout, after
 * which the table is read through GetDisplayInfo and changed by ActivateDisplay, SetDisplayParams
 * or the window functions given to the Direct3D back ends. ScreenWindow builds its mode list for
 * the monitor chosen by the OrvexSelectMonitor preference and places its window from the same
 * layout. Hooks, preferences and the table are shared state, so a test sets up its layout and
 * device before it asks anything.
 */
#include <gtest/gtest.h>

#include "Platform/Windows/DisplayWindows.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenServices.h"
#include "Platform/Windows/ScreenWindow.h"
#include "Runtime/GfxDevice/d3d/d3d11/D3D11Modules.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "ScreenTestSupport.h"
#include <cstdio>

using namespace screentest;

namespace
{
// Switch is a free function, so the answer it gives and the number of its calls live in globals.
// They survive from test to test, and UseTwoMonitorsWith sets both back.
bool g_SwitchResult = true;
int g_Switches = 0;
bool Switch(int32_t, int32_t)
{
    ++g_Switches;
    return g_SwitchResult;
}

// Works on the display table; the tests that activate displays also need a device and the switch
// hook.
class DisplayTableTest : public ScreenFixture
{
protected:
    // Two monitors side by side, the device, and a switch to windowed mode
    // that succeeds.
    void UseTwoMonitorsWith(gfxtest::TestGfxDevice* device)
    {
        UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1920, 1080)});
        UseDevice(device);
        g_Switches = 0;
        g_SwitchResult = true;
        DisplayScreenHooks hooks;
        hooks.switchToWindowed = &Switch;
        SetDisplayScreenHooks(hooks);
    }
};

TEST_F(DisplayTableTest, ThePrimaryBecomesDisplayZeroAndOthersSortByOrigin)
{
    // The monitor at 0,0 is given second, so its place at index 0 cannot come from the source
    // order. The others follow by left edge: -1920, then 2560.
    UseMonitors({Monitor("\\\\.\\DISPLAY2", -1920, 0, 1920, 1080), Monitor("\\\\.\\DISPLAY1", 0, 0, 2560, 1440),
                 Monitor("\\\\.\\DISPLAY3", 2560, 0, 1280, 1024)});
    ASSERT_EQ(3, GetDisplayCount());
    const DisplayInfo* first = GetDisplayInfo(0);
    EXPECT_STREQ("\\\\.\\DISPLAY1", first->deviceName);
    EXPECT_EQ(1, first->main);
    EXPECT_EQ(1, first->active);
    EXPECT_EQ(2560, first->systemWidth);
    EXPECT_EQ(-1920, GetDisplayInfo(1)->systemLeft);
    EXPECT_EQ(2560, GetDisplayInfo(2)->systemLeft);
    // The index stored in a record must agree with its place after sorting, since callers pass
    // that index back in.
    for (int32_t i = 0; i < 3; ++i)
        EXPECT_EQ(i, GetDisplayInfo(i)->index);
    EXPECT_TRUE(IsDisplayActive(0));
    EXPECT_FALSE(IsDisplayActive(1));
    EXPECT_FALSE(IsDisplayActive(3));
    // An index past the end gives null here and "not active" above, instead of reading beyond the
    // table.
    EXPECT_EQ(nullptr, GetDisplayInfo(3));
}

TEST_F(DisplayTableTest, AtMostEightDevicesAndUnmatchedOrDetachedDevices)
{
    std::vector<win32::SourceMonitor> monitors;
    for (int i = 0; i < 10; ++i)
        monitors.push_back(Monitor(("\\\\.\\DISPLAY" + std::to_string(i + 1)).c_str(), i * 100, 0, 100, 100));
    // The positions count from 0 and the names from 1, so these three lines change DISPLAY4,
    // DISPLAY6 and DISPLAY7.
    monitors[3].hasMonitor = false;
    monitors[5].attached = false;
    monitors[6].registrySettingsMissing = true;
    UseMonitors(monitors);
    // Ten devices less the detached DISPLAY6 and DISPLAY7, which lacks its settings, leave eight.
    // DISPLAY4 stays in the table although it has no monitor.
    ASSERT_EQ(8, GetDisplayCount());
    // The unmatched device keeps size 0 and sorts first among the others.
    const DisplayInfo* unmatched = GetDisplayInfo(1);
    EXPECT_STREQ("\\\\.\\DISPLAY4", unmatched->deviceName);
    EXPECT_EQ(0, unmatched->systemWidth);
    EXPECT_EQ(0, unmatched->monitorFound);
    // A record without a monitor has no area to show anything on, so activation is refused.
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 0));
    for (int32_t i = 0; i < 8; ++i)
    {
        EXPECT_STRNE("\\\\.\\DISPLAY6", GetDisplayInfo(i)->deviceName);
        EXPECT_STRNE("\\\\.\\DISPLAY7", GetDisplayInfo(i)->deviceName);
    }
}

TEST_F(DisplayTableTest, PointsAreMeasuredUpwardsFromDisplayZerosBottom)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1280, 720)});
    // The value -7 marks the outputs as untouched. It is needed because 0 is returned both for
    // display 0 and for a point that hits no display.
    int32_t relX = -7;
    int32_t relY = -7;
    EXPECT_EQ(0, GetDisplayAtPoint(100, 50, relX, relY));
    EXPECT_EQ(100, relX);
    EXPECT_EQ(50, relY);
    // Display 1 is not active yet: the point matches nothing.
    relX = relY = -7;
    EXPECT_EQ(0, GetDisplayAtPoint(2000, 1000, relX, relY));
    EXPECT_EQ(-7, relX);
    // The flag is set straight in the table, so the lookup can be tested without a device.
    GetDisplayInfo(1)->active = 1;
    // Display 1's top row is y = 1079 upwards; its bottom y = 1080 - 720.
    EXPECT_EQ(1, GetDisplayAtPoint(2000, 1000, relX, relY));
    // Display 1 starts at x = 1920, so 2000 becomes 80. Its bottom lies at 1080 - 720 = 360
    // measured upwards, so 1000 becomes 640.
    EXPECT_EQ(80, relX);
    EXPECT_EQ(640, relY);
    relX = -7;
    // At y = 100 the point is under the bottom edge at 360, so it misses display 1 although its x
    // is in range.
    EXPECT_EQ(0, GetDisplayAtPoint(2000, 100, relX, relY));
    EXPECT_EQ(-7, relX);
}

// Covers a device that refuses the display: the call still answers true and is counted, but the
// active flag stays 0. The answer false is tied to the switch to windowed mode.
TEST_F(DisplayTableTest, ActivationClampsTheSizeAndSwitchesToWindowedOnce)
{
    gfxtest::TestGfxDevice device(kGfxRendererD3D11);
    UseTwoMonitorsWith(&device);
    // 4000 x 3000 exceeds the monitor and is cut to 1920 x 1080.
    EXPECT_TRUE(ActivateDisplay(1, 4000, 3000, 0));
    EXPECT_EQ(1920, GetDisplayInfo(1)->renderingWidth);
    EXPECT_EQ(1080, GetDisplayInfo(1)->renderingHeight);
    EXPECT_TRUE(ActivateDisplay(1, 0, 0, 60));
    EXPECT_EQ(1920, GetDisplayInfo(1)->renderingWidth);
    EXPECT_EQ(60, GetDisplayInfo(1)->refreshRate);
    // Two activations have run by now, but the screen leaves full screen on the first one alone.
    EXPECT_EQ(1, g_Switches);
    EXPECT_EQ(2, GetDisplayActivationCount());
    // The test device refuses the display itself.
    EXPECT_EQ(0, GetDisplayInfo(1)->active);

    // Resetting the table also forgets that the switch was made, so the next activation asks for
    // it again and meets the refusal.
    ResetDisplays();
    InitializeDisplays();
    g_SwitchResult = false;
    EXPECT_FALSE(ActivateDisplay(1, 0, 0, 0));
    EXPECT_FALSE(ActivateDisplay(0, 0, 0, 0));
    // The total is 2: one call from before the reset and one from the two refused activations
    // together.
    EXPECT_EQ(1, g_Switches - 1);
}

// Follows one popup window through the Direct3D 9 hooks: made for display 1, shown, destroyed,
// with the display's record gaining and losing the handle on the way.
TEST_F(DisplayTableTest, TheDirect3D9HooksReadTheTableAndMakeTheDisplaysPopupWindow)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1280, 1024)});
    InstallD3D9PlatformHooks();
    const D3D9PlatformHooks& hooks = GetD3D9PlatformHooks();
    D3D9DisplayInfo info;
    ASSERT_TRUE(hooks.displayInfo(0, &info));
    EXPECT_TRUE(info.primary);
    ASSERT_TRUE(hooks.displayInfo(1, &info));
    EXPECT_FALSE(info.primary);
    EXPECT_TRUE(info.available);
    EXPECT_EQ(1920, info.x);
    EXPECT_EQ(1280, info.width);
    EXPECT_FALSE(hooks.displayInfo(5, &info));

    // createDisplayWindow takes no class name, so the class must already be registered when the
    // hook runs.
    win32::WindowClassDesc windowClass;
    windowClass.name = "OrvexWndClass";
    windowClass.procedure = &win32::DefWindowProc;
    ASSERT_NE(0, win32::RegisterClass(windowClass, nullptr));
    void* window = hooks.createDisplayWindow(1, info.x, info.y, info.width, info.height);
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(window, GetDisplayInfo(1)->window) << "the display's record holds it";
    win32::Rect rect;
    win32::GetWindowRect(static_cast<win32::WindowHandle>(window), rect);
    EXPECT_EQ(1920, rect.left);
    EXPECT_EQ(1280, rect.right - rect.left);
    hooks.showDisplayWindow(window);
    EXPECT_TRUE(win32::IsWindowVisible(static_cast<win32::WindowHandle>(window)));
    hooks.destroyDisplayWindow(window);
    EXPECT_FALSE(win32::IsWindow(static_cast<win32::WindowHandle>(window)));
    // Destroying through the hook also clears the handle in the record, which would otherwise name
    // a dead window.
    EXPECT_EQ(nullptr, GetDisplayInfo(1)->window);
    SetD3D9PlatformHooks(nullptr);
    int32_t error = 0;
    // Windows refuses to unregister a class that still has windows, so success here also confirms
    // that the popup is gone.
    EXPECT_TRUE(win32::UnregisterClass("OrvexWndClass", nullptr, &error));
}

// The answer is false whether or not the values were stored, so callers cannot use it to tell; the
// test reads the record instead.
TEST_F(DisplayTableTest, SetDisplayParamsMovesTheWindowAndAnswersFalse)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1280, 1024)});
    EXPECT_FALSE(SetDisplayParams(1, 800, 600, 10, 20));
    // No window: nothing stored.
    EXPECT_EQ(1280, GetDisplayInfo(1)->renderingWidth);
    GetDisplayInfo(1)->window = MakeWindow(win32::kWsPopup);
    // With a window the values are stored: 5000 is cut to the monitor's 1024, and the position is
    // taken relative to the monitor, so left is 1920 + 10 = 1930.
    EXPECT_FALSE(SetDisplayParams(1, 800, 5000, 10, 20));
    EXPECT_EQ(800, GetDisplayInfo(1)->renderingWidth);
    EXPECT_EQ(1024, GetDisplayInfo(1)->renderingHeight);
    EXPECT_EQ(1930, GetDisplayInfo(1)->renderingLeft);
    EXPECT_EQ(20, GetDisplayInfo(1)->renderingTop);
}
} // namespace

namespace
{
// Sets a device before each test because the mode list stays empty without one. Tests that need
// another device replace it.
class DisplayModeTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        ScreenFixture::SetUp();
        UseDevice(&m_Device);
    }
    gfxtest::TestGfxDevice m_Device{kGfxRendererOpenGLCore};
};

TEST_F(DisplayModeTest, ModesAreSortedLandscapeFirstWithTheDesktopLine)
{
    // Seven entries shrink to four modes: 640 x 480 at 8 bits and 500 x 400 are dropped, and the
    // two 1920 x 1080 entries merge into one mode with two refresh rates. The portrait 1080 x 1920
    // goes last despite its width.
    UseMonitors({Monitor("A", 0, 0, 1920, 1080,
                         {Mode(1280, 1024), Mode(800, 600), Mode(1080, 1920), Mode(1920, 1080), Mode(1920, 1080, 75),
                          Mode(640, 480, 60, 8), Mode(500, 400)})});
    ScreenWindow screen;
    testing::internal::CaptureStdout();
    screen.EnumerateDisplayModes();
    fflush(stdout);
    const std::string printed = testing::internal::GetCapturedStdout();
    ASSERT_EQ(4u, screen.modes.size());
    EXPECT_EQ(800, screen.modes[0].width);
    EXPECT_EQ(1280, screen.modes[1].width);
    EXPECT_EQ(1920, screen.modes[2].width);
    EXPECT_EQ(1080, screen.modes[3].width);
    EXPECT_EQ(2u, screen.modes[2].refreshes.size());
    EXPECT_NE(std::string::npos, printed.find("desktop: 1920x1080 60Hz; virtual: 1920x1080 at 0,0\n"));
    // A second build for the same monitor keeps the list.
    screen.modes.pop_back();
    // The removed entry is a marker: a rebuild would bring it back and give 4, so 3 proves that
    // the list was kept.
    screen.EnumerateDisplayModes();
    EXPECT_EQ(3u, screen.modes.size());
    // Another monitor preference rebuilds it.
    PlayerPrefsSetInt("OrvexSelectMonitor", 0);
    // A is still the sole monitor, so it is the changed preference that causes the rebuild and
    // brings the fourth mode back.
    screen.EnumerateDisplayModes();
    EXPECT_EQ(4u, screen.modes.size());
}

TEST_F(DisplayModeTest, RefusedAspectRatiosFallBackToTheDesktopSizeAndNoDeviceNoModes)
{
    UseMonitors({Monitor("A", 0, 0, 1600, 900, {Mode(640, 480), Mode(1024, 768)})});
    // Both listed modes are 4:3, so refusing that ratio leaves nothing and the desktop size
    // becomes the single entry.
    m_Settings->m_SupportedAspectRatios.supported[AspectRatios::k4by3] = false;
    ScreenWindow screen;
    screen.EnumerateDisplayModes();
    ASSERT_EQ(1u, screen.modes.size());
    EXPECT_EQ(1600, screen.modes[0].width);
    EXPECT_EQ(900, screen.modes[0].height);
    UseDevice(nullptr);
    ScreenWindow none;
    none.EnumerateDisplayModes();
    EXPECT_TRUE(none.modes.empty());
    // An empty list must be harmless to search: -1 means no mode and 0 means no rate.
    EXPECT_EQ(-1, none.FindBestModeIndex(800, 600, false));
    EXPECT_EQ(0, none.ChooseRefreshRate(0, 60));
}

TEST_F(DisplayModeTest, RefreshRatesOfferedAtEveryDepthAndTiesToTheLowerRate)
{
    ScreenWindow screen;
    DisplayMode mode;
    mode.width = 1920;
    mode.height = 1080;
    mode.refreshes = {{60, 32}, {60, 16}, {75, 32}};
    screen.modes = {mode};
    screen.desktopRefreshRate = 75;
    // The desktop runs at 75, but 75 is offered at 32 bits alone while 60 exists at both depths,
    // so 60 is chosen.
    EXPECT_EQ(60, screen.ChooseRefreshRate(0, 0));
    screen.modes[0].refreshes = {{61, 32}, {59, 32}};
    // 59 and 61 are equally far from 60, and the lower one wins. For 70 the distances are 11 and
    // 9, so the next line gets 61.
    EXPECT_EQ(59, screen.ChooseRefreshRate(0, 60));
    EXPECT_EQ(61, screen.ChooseRefreshRate(0, 70));
    // The list holds one mode, so indices 1 and -1 are both outside it and give 0 instead of
    // reading past the list.
    EXPECT_EQ(0, screen.ChooseRefreshRate(1, 60));
    EXPECT_EQ(0, screen.ChooseRefreshRate(-1, 60));
}

TEST_F(DisplayModeTest, BestModePenalisesModesNotBelowTheDesktopAndPortraitModes)
{
    ScreenWindow screen;
    for (auto [w, h] : std::vector<std::pair<int, int>>{{1680, 1050}, {1920, 1080}, {1080, 1920}})
    {
        DisplayMode mode;
        mode.width = w;
        mode.height = h;
        screen.modes.push_back(mode);
    }
    screen.desktopWidth = 1920;
    screen.desktopHeight = 1080;
    // The score starts from the width difference plus the height difference: 240 + 150 = 390 for
    // 1680 x 1050 and 0 + 120 = 120 for 1920 x 1080. With false the desktop-sized mode is
    // penalised and loses to 390; with true it keeps its 120 and wins.
    EXPECT_EQ(0, screen.FindBestModeIndex(1920, 1200, false));
    EXPECT_EQ(1, screen.FindBestModeIndex(1920, 1200, true));
    // Exact portrait request: distance 0 still wins.
    EXPECT_EQ(2, screen.FindBestModeIndex(1080, 1920, true));
    // The portrait mode is nearest (140) but scores 140 x 16.
    EXPECT_EQ(0, screen.FindBestModeIndex(1200, 1900, true));
}

TEST_F(DisplayModeTest, TheGraphicsFactoryListsTheMonitorAtTheChosenOrigin)
{
    win32::SourceMode broken = Mode(1280, 720, 60);
    // A rate is a fraction here, so a zero denominator must yield 0 instead of a division by zero.
    broken.refreshDenominator = 0;
    win32::SourceMode fractional = Mode(1920, 1080, 59940);
    fractional.refreshDenominator = 1000;
    UseMonitors({Monitor("A", 0, 0, 1920, 1080, {fractional, broken}),
                 Monitor("B", 1920, 0, 1024, 768, {Mode(1024, 768, 75)})});
    gfxtest::TestGfxDevice vulkan(kGfxRendererVulkan);
    UseDevice(&vulkan);
    ScreenWindow screen;
    screen.EnumerateDisplayModes();
    ASSERT_EQ(2u, screen.modes.size());
    // Sorting puts the 1280 x 720 mode first, so index 0 is the one with the broken rate. The
    // other is 59940 / 1000 = 59.94, which is cut to 59 and not rounded to 60.
    EXPECT_EQ(0, screen.modes[0].refreshes[0].refreshRate);
    EXPECT_EQ(59, screen.modes[1].refreshes[0].refreshRate);
    EXPECT_EQ(32, screen.modes[1].refreshes[0].bitsPerPixel);
    // Monitor B starts at 1920,0. Choosing it must change both the mode list and the desktop size.
    PlayerPrefsSetInt("OrvexSelectMonitor", 1);
    screen.EnumerateDisplayModes();
    ASSERT_EQ(1u, screen.modes.size());
    EXPECT_EQ(75, screen.modes[0].refreshes[0].refreshRate);
    EXPECT_EQ(1024, screen.desktopWidth);
    // The test switch asks the default device, which lacks 1024 x 768.
    EXPECT_FALSE(screen.TestDisplayMode(0, 0));
    // The list is rebuilt for A first, because TestDisplayMode takes indices into the current
    // list.
    PlayerPrefsSetInt("OrvexSelectMonitor", 0);
    screen.EnumerateDisplayModes();
    EXPECT_TRUE(screen.TestDisplayMode(1, 0));
    EXPECT_TRUE(screen.TestDisplayMode(0, 0));
}

// Places real window handles on the made-up monitors and reads their rectangles back.
class WindowPlacementTest : public ScreenFixture
{
};

TEST_F(WindowPlacementTest, WindowedCentresOnTheChosenMonitorAndOversizeGoesToTheOrigin)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1920, 1080)});
    PlayerPrefsSetInt("OrvexSelectMonitor", 1);
    ScreenWindow screen;
    screen.AttachWindow(MakeWindow(ScreenWindow::GetWindowedStyle()));
    screen.ApplyWindowMode(false, false, false, 800, 600, kWindowModePlace | kWindowModeApplyStyle);
    win32::Rect rect;
    ASSERT_TRUE(win32::GetWindowRect(screen.window, rect));
    const int32_t w = rect.right - rect.left;
    EXPECT_EQ(800 + 6, w);
    // The frame adds 6, so the window is 806 wide and its left edge is 1920 + (1920 - 806) / 2 =
    // 2477, centred on B and not on the whole desktop.
    EXPECT_EQ(1920 + (1920 - w) / 2, rect.left);
    EXPECT_FALSE(win32::IsWindowTopmost(screen.window));
    EXPECT_TRUE(win32::IsWindowVisible(screen.window));
    EXPECT_EQ(screen.window, win32::GetForegroundWindow());

    // 2560 x 1440 on a 3840 x 1080 virtual screen: height clamped, framed
    // window wider and taller than the monitor goes to the desktop origin.
    screen.ApplyWindowMode(false, false, false, 2560, 1440, kWindowModePlace);
    ASSERT_TRUE(win32::GetWindowRect(screen.window, rect));
    // Monitor B is still selected, yet the window starts at 0 and not at 1920: centring something
    // larger than the monitor would push its edges outside.
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(0, rect.top);
    win32::Rect client;
    win32::GetClientRect(screen.window, client);
    EXPECT_EQ(2560, client.right);
    EXPECT_EQ(1080, client.bottom);
}

TEST_F(WindowPlacementTest, FullScreenCoversTheMonitorTopmostUnlessVisibleInBackground)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080)});
    ScreenWindow screen;
    screen.AttachWindow(MakeWindow(ScreenWindow::GetWindowedStyle()));
    // The second flag asks for full screen. The window then takes the monitor's 1920 x 1080, not
    // the requested 1280 x 720.
    screen.ApplyWindowMode(false, true, false, 1280, 720,
                           kWindowModePlace | kWindowModePlaceFullscreen | kWindowModeApplyStyle);
    win32::Rect rect;
    win32::GetWindowRect(screen.window, rect);
    EXPECT_EQ(0, rect.left);
    EXPECT_EQ(1920, rect.right);
    EXPECT_EQ(1080, rect.bottom);
    EXPECT_TRUE(win32::IsWindowTopmost(screen.window));
    const uint32_t style = static_cast<uint32_t>(win32::GetWindowLongPtr(screen.window, win32::kGwlStyle, nullptr));
    EXPECT_NE(0u, style & win32::kWsPopup);
    EXPECT_EQ(0u, style & win32::kWsCaption);

    // A player that stays visible in the background must let other windows come in front, so it is
    // not made topmost.
    m_Settings->visibleInBackground = true;
    ScreenWindow background;
    background.AttachWindow(MakeWindow(ScreenWindow::GetWindowedStyle()));
    background.ApplyWindowMode(false, true, false, 1024, 768, kWindowModePlace | kWindowModePlaceFullscreen);
    EXPECT_FALSE(win32::IsWindowTopmost(background.window));
    // Back to windowed: the windowed style again.
    screen.ApplyWindowMode(true, false, false, 800, 600, kWindowModePlace | kWindowModeApplyStyle);
    const uint32_t windowed = static_cast<uint32_t>(win32::GetWindowLongPtr(screen.window, win32::kGwlStyle, nullptr));
    // The mask keeps the frame bits and leaves out others, such as the visible bit, that change
    // when the window is shown.
    EXPECT_EQ(ScreenWindow::GetWindowedStyle(), windowed & 0x00FF0000u);
}

TEST_F(WindowPlacementTest, TheSameModeTwiceDoesNothingWithoutTheForceFlag)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080)});
    ScreenWindow screen;
    screen.AttachWindow(MakeWindow(ScreenWindow::GetWindowedStyle(), 800, 600));
    // The window already has the requested 800 x 600. Moving it to 5,5 gives a mark that any new
    // placement would wipe out.
    win32::SetWindowPos(screen.window, nullptr, 5, 5, 0, 0, win32::kSwpNoSize);
    screen.ApplyWindowMode(false, false, false, 800, 600, kWindowModePlace);
    win32::Rect rect;
    win32::GetWindowRect(screen.window, rect);
    EXPECT_EQ(5, rect.left);
    // The force flag skips the comparison with the current mode, so the window is placed again and
    // leaves 5.
    screen.ApplyWindowMode(false, false, false, 800, 600, kWindowModePlace | kWindowModeForce);
    win32::GetWindowRect(screen.window, rect);
    EXPECT_NE(5, rect.left);
    // A size the user dragged is not imposed back.
    SetResizingFromWindowMessage(true);
    win32::SetWindowPos(screen.window, nullptr, 5, 5, 0, 0, win32::kSwpNoSize);
    // 640 x 480 does differ from the current size, so it is the resizing flag alone that holds the
    // placement back.
    screen.ApplyWindowMode(false, false, false, 640, 480, kWindowModePlace);
    // The flag is shared by the process and is cleared before the check, so later placements work
    // normally.
    SetResizingFromWindowMessage(false);
    win32::GetWindowRect(screen.window, rect);
    EXPECT_EQ(5, rect.left);
}

TEST_F(WindowPlacementTest, TheMonitorUnderTheWindowScoresOverlapWidthPlusHeight)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1920, 1080)});
    ScreenWindow screen;
    screen.AttachWindow(MakeWindow(win32::kWsPopup, 1000, 500));
    win32::SetWindowPos(screen.window, nullptr, 1500, 100, 0, 0, win32::kSwpNoSize);
    // The window spans 1500 to 2500: 420 + 500 = 920 on A against 580 + 500 = 1080 on B. Moved to
    // 1000 it has 920 + 500 = 1420 on A against 80 + 500 = 580 on B.
    EXPECT_EQ(1, screen.FindMonitorUnderWindow());
    win32::SetWindowPos(screen.window, nullptr, 1000, 100, 0, 0, win32::kSwpNoSize);
    EXPECT_EQ(0, screen.FindMonitorUnderWindow());
    win32::SetWindowPos(screen.window, nullptr, 9000, 100, 0, 0, win32::kSwpNoSize);
    // At 9000 the window overlaps no monitor, and the answer falls back to monitor 0.
    EXPECT_EQ(0, screen.FindMonitorUnderWindow());
}
} // namespace

namespace
{
// Switches a display on once; asked again, answers false as a device does
// for a display that is on already.
class OnceDisplayDevice : public gfxtest::TestGfxDevice
{
public:
    OnceDisplayDevice() : gfxtest::TestGfxDevice(kGfxRendererD3D11) {}
    // Counts its calls, so the first answers true and later ones false.
    bool ActivateDisplay(int32_t) override { return ++m_Asked == 1; }

private:
    int32_t m_Asked = 0;
};

TEST_F(DisplayTableTest, ADisplayThatIsOnStaysOnWhenActivatedAgain)
{
    OnceDisplayDevice device;
    UseTwoMonitorsWith(&device);
    EXPECT_TRUE(ActivateDisplay(1, 0, 0, 0));
    EXPECT_EQ(1, GetDisplayInfo(1)->active);
    // The device answers false this time. That refusal must neither fail the call nor clear the
    // active flag set by the first activation.
    EXPECT_TRUE(ActivateDisplay(1, 0, 0, 0));
    EXPECT_EQ(1, GetDisplayInfo(1)->active);
}

// Covers the same popup life as the Direct3D 9 test, but through the module table that
// FillDisplayWindowModules fills, where the caller describes the window in full.
TEST_F(DisplayTableTest, TheBackEndsReadTheTableAndMakeThePopupWindowsOfDisplays)
{
    UseMonitors({Monitor("A", 0, 0, 1920, 1080), Monitor("B", 1920, 0, 1280, 1024)});
    D3DSystemModules modules = {};
    FillDisplayWindowModules(modules);
    D3DDisplayRecord record;
    ASSERT_TRUE(modules.getDisplay(1, &record));
    EXPECT_EQ(1, record.monitor);
    EXPECT_EQ(1280, record.width);
    EXPECT_EQ(1024, record.height);
    EXPECT_EQ(1920, record.left);
    EXPECT_TRUE(record.attached);
    EXPECT_FALSE(record.active);
    EXPECT_FALSE(record.reserved);
    ASSERT_TRUE(modules.getDisplay(0, &record));
    EXPECT_TRUE(record.active);
    EXPECT_TRUE(record.reserved) << "the main display is never switched on by itself";
    // Two monitors give the indices 0 and 1, so 2 is refused and the record is not to be used.
    EXPECT_FALSE(modules.getDisplay(2, &record));

    win32::WindowClassDesc windowClass;
    windowClass.name = "OrvexWndClass";
    windowClass.procedure = &win32::DefWindowProc;
    ASSERT_NE(0, win32::RegisterClass(windowClass, nullptr));
    D3DWindowRequest request;
    request.className = "OrvexWndClass";
    request.title = "Orvex Secondary Display";
    request.style = win32::kWsPopup | win32::kWsVisible;
    request.x = 1920;
    request.width = 1280;
    request.height = 1024;
    void* window = modules.createWindow(request);
    ASSERT_NE(nullptr, window);
    char16_t title[64] = {};
    win32::GetWindowText(window, title, 64);
    EXPECT_EQ(std::u16string(u"Orvex Secondary Display"), std::u16string(title));
    win32::Rect rect;
    ASSERT_TRUE(win32::GetWindowRect(window, rect));
    EXPECT_EQ(1920, rect.left);
    EXPECT_EQ(1280, rect.right - rect.left);
    // The style must arrive exactly as requested; an added caption or border would shrink the area
    // left for the picture.
    EXPECT_EQ(static_cast<intptr_t>(win32::kWsPopup | win32::kWsVisible),
              win32::GetWindowLongPtr(window, win32::kGwlStyle, nullptr));
    // createWindow is not told which display the window is for, so the caller has to enter the
    // handle in the record with this separate call.
    modules.setDisplayWindow(1, window);
    EXPECT_EQ(window, GetDisplayInfo(1)->window);
    modules.showWindow(window);
    EXPECT_TRUE(win32::IsWindowVisible(window));
    modules.destroyWindow(window);
    EXPECT_FALSE(win32::IsWindow(window));
    // An unregistered class gives null, which the caller has to check before using the window.
    request.className = "NoSuchClass";
    EXPECT_EQ(nullptr, modules.createWindow(request));
}
} // namespace
