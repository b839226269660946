/*
 * Runs the Windows screen manager against made-up monitors and a test graphics device, with the
 * back end's switch entries replaced by a handler that records each call and can refuse it. A test
 * starts a manager, asks for a resolution or reports a window event, then compares the recorded
 * calls with the window's rectangle, the manager's answers and the stored preferences. The failure
 * count, capabilities, VR module, shell hooks and call record are global, so the fixture resets
 * them around each test. A test that starts a second manager destroys the first one beforehand,
 * because starting also replaces the device.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Platform/Windows/Displays.h"
#include "Platform/Windows/GLSystemSetup.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ScreenServices.h"
#include "Runtime/GfxDevice/BackEndScreenEntries.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles/GLContextWGL.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "ScreenTestSupport.h"
#include "Support/NeutralVRModule.h"

using namespace screentest;

namespace
{
// Number of switches still to be refused. At 0 the handler accepts, so a test that leaves it alone
// sees its switches succeed.
int g_FailuresLeft = 0;
// Refuses the next g_FailuresLeft calls and accepts those after them, whatever the entry or
// arguments: with 2, the first two attempts fail and the third goes through. Tests that want no
// attempt to succeed set 100, far above the seven attempts of the longest walk here.
bool FailSome(const char*, const SwitchResolutionArgs&)
{
    if (g_FailuresLeft == 0)
        return true;
    --g_FailuresLeft;
    return false;
}

// Stands for a stereo display being present. It is one of three conditions, next to the windowed
// stereo capability and the stored preference.
class StereoModule : public NeutralVRModule
{
public:
    bool IsStereoDisplay() override { return true; }
};

class ScreenManagerTest : public ScreenFixture
{
protected:
    // The handler goes in after the base set-up and with the count at 0, so a test begins with an
    // empty call record and a back end that accepts.
    void SetUp() override
    {
        ScreenFixture::SetUp();
        ClearBackEndScreenCalls();
        g_FailuresLeft = 0;
        SetBackEndScreenHandler(&FailSome);
    }
    // The manager goes first, while the handler and the device it may still use are in place. The
    // device is a fixture member and is freed only after this method. The capability and the VR
    // module are put back because the stereo tests change them globally.
    void TearDown() override
    {
        DestroyScreenManager();
        SetShellScreenHooks(ShellScreenHooks());
        SetBackEndScreenHandler(nullptr);
        SetVRModuleInterface(nullptr);
        GetGraphicsCaps().hasWindowedStereo = false;
        ClearBackEndScreenCalls();
        ScreenFixture::TearDown();
    }

    // Brings up a manager in the order it depends on: monitors, then the current device, then the
    // manager, then a main window in windowed style. The reset frees the device of an earlier
    // call, so a test that calls this in a loop runs DestroyScreenManager first; that call is
    // harmless when there is no manager yet.
    ScreenManagerWin& Start(int32_t renderer, std::vector<win32::SourceMonitor> monitors)
    {
        UseMonitors(monitors);
        m_Device.reset(new gfxtest::TestGfxDevice(renderer));
        UseDevice(m_Device.get());
        ScreenManagerWin& manager = *CreateScreenManager();
        manager.SetMainWindow(MakeWindow(ScreenWindow::GetWindowedStyle()));
        return manager;
    }

    // Turns the recorded switches into short strings in call order: " x" marks exclusive and " s"
    // stereo, so an exclusive stereo switch reads "800x600 x s". Resizes and OpenGL context calls
    // are left out, since their entry names do not begin with "Switch".
    std::vector<std::string> Switches() const
    {
        std::vector<std::string> out;
        for (const BackEndScreenCall& call : GetBackEndScreenCalls())
            if (call.entry.rfind("Switch", 0) == 0)
                out.push_back(std::to_string(call.args.width) + "x" + std::to_string(call.args.height) +
                              (call.args.exclusive ? " x" : "") + (call.args.stereo ? " s" : ""));
        return out;
    }

    // The start-up error text's lines since `from` that hold `part`.
    static std::vector<std::string> Lines(size_t from, const char* part)
    {
        // The error text only grows during a run, so a test notes its size beforehand and passes
        // it as `from` to leave out messages from earlier tests.
        const std::string text = std::string(GetStartupErrorText().c_str()).substr(from);
        std::vector<std::string> out;
        size_t start = 0;
        while (start < text.size())
        {
            // A last line without a line break still counts: its end becomes the text's size, and
            // start then moves past the size and ends the loop.
            size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            const std::string line = text.substr(start, end - start);
            if (line.find(part) != std::string::npos)
                out.push_back(line);
            start = end + 2;
        }
        return out;
    }
    static size_t ErrorTextSize() { return GetStartupErrorText().size(); }

    std::unique_ptr<gfxtest::TestGfxDevice> m_Device;
};

// One monitor at the origin with its modes in ascending order. The largest equals the monitor's
// own size, so a walk down from 1920x1080 has exactly two lower modes to try.
std::vector<win32::SourceMonitor> ThreeModes()
{
    return {Monitor("A", 0, 0, 1920, 1080, {Mode(800, 600), Mode(1280, 1024), Mode(1920, 1080)})};
}

// The exclusive walks run on Direct3D 11 in its exclusive mode: full screen
// on Vulkan is always the monitor's size (next test).
TEST_F(ScreenManagerTest, ARefusedExclusiveRequestWalksDownOneModeAtATime)
{
    // 0 selects exclusive full screen on Direct3D 11; the letterbox test below uses 1 for the
    // borderless kind.
    m_Settings->d3d11FullscreenMode = 0;
    ScreenManagerWin& manager = Start(kGfxRendererD3D11, ThreeModes());
    // Two refusals use up 1920x1080 and 1280x1024, so 800x600 is the first accepted mode, and one
    // "trying lower one" line is written for each refusal.
    g_FailuresLeft = 2;
    const size_t from = ErrorTextSize();
    ASSERT_TRUE(manager.SetResolution(1920, 1080, true, 0));
    EXPECT_EQ((std::vector<std::string>{"1920x1080 x", "1280x1024 x", "800x600 x"}), Switches());
    const std::vector<std::string> lines = Lines(from, "trying lower one");
    ASSERT_EQ(2u, lines.size());
    EXPECT_NE(std::string::npos, lines[0].find("Switching to resolution 1920x1080 failed, trying lower one"));
    // The manager and the preferences take the mode that worked, not the 1920x1080 that was asked
    // for, so the next start would read a size the display accepted.
    EXPECT_EQ(800, manager.GetWidth());
    EXPECT_TRUE(manager.IsFullscreen());
    EXPECT_EQ(800, PlayerPrefsGetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(1, PlayerPrefsGetInt("Screenmanager Is Fullscreen mode", 0));
}

TEST_F(ScreenManagerTest, EveryFallbackFailedDropsStereoThenGoesWindowedThenGivesUp)
{
    ScreenManagerWin& manager = Start(kGfxRendererD3D11, ThreeModes());
    g_FailuresLeft = 100;
    const size_t from = ErrorTextSize();
    int32_t bytes[3] = {};
    // Calls the switch directly instead of through SetResolution, which would end the process on a
    // complete failure. Seven attempts are expected: the three modes with stereo, the same three
    // without it, then one windowed. The windowed size is 1914x1051 because the frame takes 6 of
    // the monitor's 1920 columns and 29 of its 1080 rows.
    EXPECT_FALSE(SwitchResolution(manager, kGfxRendererD3D11, 1920, 1080, true, true, true, 0, bytes));
    // Windowed, the framed window fits the monitor.
    EXPECT_EQ((std::vector<std::string>{"1920x1080 x s", "1280x1024 x s", "800x600 x s", "1920x1080 x", "1280x1024 x",
                                        "800x600 x", "1914x1051"}),
              Switches());
    EXPECT_EQ(1u, Lines(from, "All resolution switches have failed").size());
    EXPECT_FALSE(manager.IsFullscreen());
}

TEST_F(ScreenManagerTest, AFailedSwitchEndsThePlayer)
{
    ScreenManagerWin& manager = Start(kGfxRendererVulkan, ThreeModes());
    g_FailuresLeft = 100;
    // The exit check runs the call in a child process, so ending the player there does not end the
    // test run. The empty pattern accepts whatever the child prints; only exit code 1 matters.
    EXPECT_EXIT(manager.SetResolution(1920, 1080, true, 0), testing::ExitedWithCode(1), "");
}

TEST_F(ScreenManagerTest, StereoComesFromTheCapabilitiesTheModuleAndThePreference)
{
    StereoModule vr;
    SetVRModuleInterface(&vr);
    m_Settings->d3d11FullscreenMode = 0;
    ScreenManagerWin& manager = Start(kGfxRendererD3D11, ThreeModes());
    // Without windowed stereo in the capabilities the module's wish is not enough.
    GetGraphicsCaps().hasWindowedStereo = false;
    // The module already reports a stereo display, so the missing capability alone must keep " s"
    // out of the switch.
    manager.SetResolution(800, 600, true, 0);
    EXPECT_EQ((std::vector<std::string>{"800x600 x"}), Switches());
    // Stereo is decided anew on each SetResolution, which is why the same request gives a
    // different result once the capability is there. The record is cleared in between so that
    // Switches holds only the latest one.
    GetGraphicsCaps().hasWindowedStereo = true;
    ClearBackEndScreenCalls();
    manager.SetResolution(800, 600, true, 0);
    EXPECT_EQ((std::vector<std::string>{"800x600 x s"}), Switches());
    // A stored 0 overrules both the capability and the module.
    PlayerPrefsSetInt("Screenmanager Stereo 3D", 0);
    ClearBackEndScreenCalls();
    manager.SetResolution(800, 600, true, 0);
    EXPECT_EQ((std::vector<std::string>{"800x600 x"}), Switches());
}

TEST_F(ScreenManagerTest, Direct3D9SwitchesUnderOwnershipExclusiveUnlessBorderless)
{
    // Mode 0 is exclusive only together with full screen: the windowed case with the same mode
    // expects no " x". Mode 1 stays borderless even in full screen.
    const struct
    {
        int32_t mode;
        bool fullscreen;
        const char* expected;
    } cases[] = {{0, true, "1280x1024 x"}, {1, true, "1280x1024"}, {0, false, "1280x1024"}};
    for (const auto& c : cases)
    {
        DestroyScreenManager();
        ClearBackEndScreenCalls();
        m_Settings->d3d9FullscreenMode = c.mode;
        ScreenManagerWin& manager = Start(kGfxRendererD3D9, ThreeModes());
        ASSERT_TRUE(manager.SetResolution(1280, 1024, c.fullscreen, 0));
        ASSERT_EQ(1u, GetBackEndScreenCalls().size());
        EXPECT_EQ("SwitchResolutionD3D9", GetBackEndScreenCalls()[0].entry);
        EXPECT_EQ(std::vector<std::string>{c.expected}, Switches()) << c.mode << " " << c.fullscreen;
        const std::vector<std::string>& log = m_Device->log;
        // The search for the release starts at the acquire, so the check also proves their order.
        // With no acquire in the log the second search covers an empty range and fails too.
        const auto acquired = std::find(log.begin(), log.end(), "AcquireThreadOwnership()");
        EXPECT_NE(acquired, log.end());
        EXPECT_NE(std::find(acquired, log.end(), "ReleaseThreadOwnership()"), log.end());
    }
}

// With a device in front of the API device (the threaded client), the
// switch and the window's resize hold the front device's ownership: that is
// what stops its worker and hands the API device over.
TEST_F(ScreenManagerTest, SwitchAndResizeHoldTheOwnershipOfTheDeviceInFront)
{
    // Vulkan and Direct3D 9 are both run because the latter switches through its own entry. Only
    // Vulkan goes on to the resize check.
    for (int32_t renderer : {kGfxRendererVulkan, kGfxRendererD3D9})
    {
        SCOPED_TRACE(renderer);
        DestroyScreenManager();
        // Plays the API device behind the front device that Start creates. It lives for one pass
        // of the loop, so the global pointer to it is taken back before the pass ends.
        gfxtest::TestGfxDevice real(renderer);
        ScreenManagerWin& manager = Start(renderer, ThreeModes());
        SetRealGfxDevice(&real);
        // True when an acquire is followed by a release somewhere later in the log. It does not
        // look at what happens between the two.
        const auto holds = [](const std::vector<std::string>& log)
        {
            const auto acquired = std::find(log.begin(), log.end(), "AcquireThreadOwnership()");
            return acquired != log.end() && std::find(acquired, log.end(), "ReleaseThreadOwnership()") != log.end();
        };
        ASSERT_TRUE(manager.SetResolution(1280, 1024, false, 0));
        EXPECT_TRUE(holds(m_Device->log)) << "the switch";
        if (renderer == kGfxRendererVulkan)
        {
            // Without clearing, the ownership calls left by the switch would satisfy the resize
            // check as well.
            m_Device->log.clear();
            EXPECT_TRUE(manager.OnWindowResized(800, 600));
            EXPECT_TRUE(holds(m_Device->log)) << "the resize";
        }
        EXPECT_FALSE(holds(real.log)) << "the API device's own ownership calls do not stop a worker";
        SetRealGfxDevice(nullptr);
    }
}

TEST_F(ScreenManagerTest, AFailedDirect3D9SwitchEndsThePlayer)
{
    ScreenManagerWin& manager = Start(kGfxRendererD3D9, ThreeModes());
    g_FailuresLeft = 100;
    // Direct3D 9 has a separate switch entry, so its refusal is checked on its own to end the
    // process with the same code.
    EXPECT_EXIT(manager.SetResolution(1920, 1080, true, 0), testing::ExitedWithCode(1), "");
}

TEST_F(ScreenManagerTest, NonExclusiveFullScreenLetterboxesIntoTheMonitor)
{
    // With mode 1 the display mode stays as it is: the window covers the monitor and the game's
    // picture is scaled into it with its aspect ratio kept.
    m_Settings->d3d11FullscreenMode = 1;
    // The smaller of the two scale factors decides. 1280x720 on 1920x1200 scales by 1.5 to
    // 1920x1080, leaving 120 rows, 60 above and 60 below. 1280x1024 on 1920x1080 is limited by its
    // height, 1080 / 1024, which gives a width of 1350 and (1920 - 1350) / 2 = 285 columns on each
    // side.
    struct Case
    {
        int32_t monitorWidth, monitorHeight, width, height;
        int32_t x, y, w, h;
    } cases[] = {
        {1920, 1200, 1280, 720, 0, 60, 1920, 1080},
        {1920, 1080, 1280, 1024, 285, 0, 1350, 1080},
        {1920, 1080, 1920, 1080, 0, 0, 1920, 1080},
    };
    for (const Case& c : cases)
    {
        DestroyScreenManager();
        ScreenManagerWin& manager = Start(kGfxRendererD3D11, {Monitor("A", 0, 0, c.monitorWidth, c.monitorHeight)});
        ASSERT_TRUE(manager.SetResolution(c.width, c.height, true, 0));
        const ScreenWindow& window = manager.GetScreenWindow();
        EXPECT_EQ(c.x, window.letterboxX) << c.width << "x" << c.height;
        EXPECT_EQ(c.y, window.letterboxY);
        EXPECT_EQ(c.w, window.letterboxWidth);
        EXPECT_EQ(c.h, window.letterboxHeight);
        // Three sizes are kept apart here: the back buffer has the monitor's size, the letterbox
        // is the part that gets the picture, and GetWidth stays at the size the game asked for.
        // The scale is game over letterbox, such as 1280 / 1920 in the first case.
        EXPECT_EQ(c.monitorWidth, window.backBufferWidth);
        EXPECT_FLOAT_EQ(float(c.width) / float(c.w), window.scaleX);
        EXPECT_EQ(c.width, manager.GetWidth());
        ASSERT_FALSE(GetBackEndScreenCalls().empty());
        // Calls from earlier cases are still in the record, so only the last one belongs to this
        // case.
        EXPECT_FALSE(GetBackEndScreenCalls().back().args.exclusive);
        win32::Rect rect;
        win32::GetWindowRect(window.window, rect);
        EXPECT_EQ(c.monitorWidth, rect.right - rect.left);
    }
}

TEST_F(ScreenManagerTest, FullScreenOnVulkanIsTheMonitorsSize)
{
    // The device presents at its window's size and no display mode changes:
    // every full-screen request renders at the monitor's size, borderless.
    for (int32_t width : {800, 1920})
    {
        // The height is 600 in both passes, so 1920x600 matches none of the listed modes; the
        // result is the monitor's 1920x1080 just the same.
        DestroyScreenManager();
        ClearBackEndScreenCalls();
        ScreenManagerWin& manager = Start(kGfxRendererVulkan, ThreeModes());
        ASSERT_TRUE(manager.SetResolution(width, 600, true, 0));
        EXPECT_EQ((std::vector<std::string>{"1920x1080"}), Switches()) << width;
        EXPECT_EQ(1920, manager.GetWidth());
        EXPECT_EQ(1080, manager.GetHeight());
        EXPECT_TRUE(manager.IsFullscreen());
        win32::Rect rect;
        win32::GetWindowRect(manager.GetScreenWindow().window, rect);
        EXPECT_EQ((std::vector<int32_t>{0, 0, 1920, 1080}),
                  (std::vector<int32_t>{rect.left, rect.top, rect.right, rect.bottom}));
    }
}

TEST_F(ScreenManagerTest, AWindowTooLargeForTheMonitorShrinksUntilItsFrameFits)
{
    // A client area of 1920x1080 would need 1926x1109 with its frame, so it shrinks to 1914x1051,
    // the largest size that fits. The two directions are limited separately: 1280x2000 keeps its
    // width and becomes 1280x1051.
    struct Case
    {
        int32_t width, height;
        bool fits;
    } cases[] = {{1920, 1080, false}, {1914, 1051, true}, {1280, 2000, false}, {800, 600, true}};
    for (const Case& c : cases)
    {
        DestroyScreenManager();
        // The monitor starts at x 1920, so its right edge is 3840. A placement that took the
        // desktop's origin for the monitor's would fail the checks on the frame's left side.
        ScreenManagerWin& manager = Start(kGfxRendererVulkan, {Monitor("A", 1920, 0, 1920, 1080)});
        ASSERT_TRUE(manager.SetResolution(c.width, c.height, false, 0));
        const ScreenWindow& window = manager.GetScreenWindow();
        win32::Rect frame;
        win32::GetWindowRect(window.window, frame);
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_GE(frame.left, 1920);
        EXPECT_GE(frame.top, 0);
        EXPECT_LE(frame.right, 3840);
        EXPECT_LE(frame.bottom, 1080);
        // The game renders at the window's client size.
        win32::Rect client;
        // A client rectangle starts at 0, 0, so its right and bottom are the width and height.
        win32::GetClientRect(window.window, client);
        EXPECT_EQ(client.right, manager.GetWidth());
        EXPECT_EQ(client.bottom, manager.GetHeight());
        EXPECT_EQ(c.fits ? c.width : std::min(c.width, 1914), manager.GetWidth());
        EXPECT_EQ(c.fits ? c.height : std::min(c.height, 1051), manager.GetHeight());
    }
}

TEST_F(ScreenManagerTest, AFullScreenWindowSizedFromOutsideTakesTheGameWithIt)
{
    ScreenManagerWin& manager = Start(kGfxRendererVulkan, ThreeModes());
    ASSERT_TRUE(manager.SetResolution(1920, 1080, true, 0));
    win32::WindowHandle window = manager.GetScreenWindow().window;
    ClearBackEndScreenCalls();
    // The back buffer's own size changes nothing.
    HandleWindowResize(window, 1920, 1080);
    EXPECT_TRUE(GetBackEndScreenCalls().empty());
    // One resize of the swap chain and no switch. The size, the back buffer and the letterbox all
    // become 800x600 at offset 0, so nothing is scaled any more. The mode stays full screen and is
    // stored that way with the new size.
    HandleWindowResize(window, 800, 600);
    ASSERT_EQ(1u, GetBackEndScreenCalls().size());
    EXPECT_EQ("ResizeSwapChainVK", GetBackEndScreenCalls()[0].entry);
    const ScreenWindow& screen = manager.GetScreenWindow();
    EXPECT_TRUE(manager.IsFullscreen());
    EXPECT_EQ((std::vector<int32_t>{800, 600, 800, 600, 0, 0, 800, 600}),
              (std::vector<int32_t>{manager.GetWidth(), manager.GetHeight(), screen.backBufferWidth,
                                    screen.backBufferHeight, screen.letterboxX, screen.letterboxY,
                                    screen.letterboxWidth, screen.letterboxHeight}));
    EXPECT_EQ(800, PlayerPrefsGetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(1, PlayerPrefsGetInt("Screenmanager Is Fullscreen mode", 0));
}

TEST_F(ScreenManagerTest, TheMainDisplayRendersAtTheGamesSize)
{
    ScreenManagerWin& manager = Start(kGfxRendererVulkan, ThreeModes());
    ASSERT_TRUE(manager.SetResolution(800, 600, false, 0));
    int32_t size[4] = {};
    // The first pair is what the game renders at and the second is the monitor's size. For display
    // 0 the rendering size comes from the manager while there is one; after DestroyScreenManager
    // it falls back to the record's 1920.
    GetDisplayRenderingExtent(0, size[0], size[1]);
    GetDisplaySystemExtent(0, size[2], size[3]);
    EXPECT_EQ((std::vector<int32_t>{800, 600, 1920, 1080}), std::vector<int32_t>(size, size + 4));
    // The record keeps the monitor's size for the placement.
    EXPECT_EQ(1920, GetDisplayInfo(0)->renderingWidth);
    DestroyScreenManager();
    GetDisplayRenderingExtent(0, size[0], size[1]);
    EXPECT_EQ(1920, size[0]);
}

// What the shell answers the frame, the display rendering and the cameras
// about the screen: the manager's size, mode, refresh rate, letterbox and
// stereo output, and the display table's count, activity and sizes; without
// a manager the sizes are left as they are.
TEST_F(ScreenManagerTest, TheShellsScreenAnswersAreTheManagersAndTheDisplayTables)
{
    StereoModule vr;
    SetVRModuleInterface(&vr);
    GetGraphicsCaps().hasWindowedStereo = true;
    m_Settings->d3d11FullscreenMode = 1;
    ScreenManagerWin& manager =
        Start(kGfxRendererD3D11, {Monitor("A", 0, 0, 1920, 1200), Monitor("B", 1920, 0, 1280, 1024)});
    // Installed once, the hooks look up the manager at each call. The same reference therefore
    // gives the values of a missing manager after DestroyScreenManager further down.
    InstallShellScreenHooks();
    const ShellScreenHooks& screen = GetShellScreenHooks();
    // Starts both outputs at -1 so that a hook which leaves them alone is seen as -1, -1. Any
    // display index goes before the two outputs, which lets one helper serve both getScreenSize
    // and getDisplaySize.
    auto pair = [](auto get, auto... index)
    {
        int32_t value[2] = {-1, -1};
        get(index..., value[0], value[1]);
        return std::vector<int32_t>(value, value + 2);
    };

    ASSERT_TRUE(manager.SetResolution(1280, 720, false, 0));
    EXPECT_EQ((std::vector<int32_t>{1280, 720}), pair(screen.getScreenSize));
    EXPECT_TRUE(screen.isWindowed());
    EXPECT_TRUE(screen.isStereoscopic()) << "the capabilities, the module and the preference allow it";
    EXPECT_EQ(manager.GetCurrentResolution().refreshRate, screen.getScreenRefreshRate());

    // Stored before the next switch, which then runs without stereo although the capability and
    // the module still allow it.
    PlayerPrefsSetInt("Screenmanager Stereo 3D", 0);
    ASSERT_TRUE(manager.SetResolution(1280, 720, true, 0));
    EXPECT_FALSE(screen.isWindowed());
    EXPECT_FALSE(screen.isStereoscopic());
    int32_t blit[4] = {};
    // 1280x720 scaled by 1.5 fills the 1920 columns and leaves 60 rows above and below on the
    // 1200-row monitor.
    screen.getBlitRect(blit[0], blit[1], blit[2], blit[3]);
    EXPECT_EQ((std::vector<int32_t>{0, 60, 1920, 1080}), std::vector<int32_t>(blit, blit + 4));

    EXPECT_EQ(2, screen.getDisplayCount());
    EXPECT_TRUE(screen.isDisplayActive(0));
    EXPECT_FALSE(screen.isDisplayActive(1)) << "until a script activates it";
    EXPECT_EQ((std::vector<int32_t>{1280, 720}), pair(screen.getDisplaySize, 0)) << "the game's size";
    EXPECT_EQ((std::vector<int32_t>{1280, 1024}), pair(screen.getDisplaySize, 1)) << "the monitor's";
    int32_t width = -1, height = -1;
    // Valid indices are 0 and 1 here; one past the end answers false.
    EXPECT_FALSE(screen.getDisplaySize(2, width, height));

    DestroyScreenManager();
    // The defaults without a manager are windowed, no stereo and a refresh rate of 0.
    EXPECT_EQ((std::vector<int32_t>{-1, -1}), pair(screen.getScreenSize));
    EXPECT_TRUE(screen.isWindowed());
    EXPECT_FALSE(screen.isStereoscopic());
    EXPECT_EQ(0, screen.getScreenRefreshRate());
}

TEST_F(ScreenManagerTest, RequestsApplyOncePerFrame)
{
    ScreenManagerWin& manager = Start(kGfxRendererD3D11, ThreeModes());
    EXPECT_FALSE(manager.ApplyRequestedResolution());
    // -1 leaves the refresh rate open, while 0 for full screen asks for windowed. The size is none
    // of the monitor's modes, which a windowed request does not need.
    manager.RequestResolution(1024, 768, 0, -1);
    EXPECT_TRUE(manager.ApplyRequestedResolution());
    EXPECT_EQ(1024, manager.GetWidth());
    EXPECT_FALSE(manager.ApplyRequestedResolution());
    EXPECT_EQ(1u, Switches().size());
    // A full-screen request alone switches with the current size.
    manager.RequestResolution(-1, -1, 1, -1);
    EXPECT_TRUE(manager.ApplyRequestedResolution());
    EXPECT_TRUE(manager.IsFullscreen());
    EXPECT_EQ(2u, Switches().size());
    // Asking for the state already in force uses up the request and returns true, but no switch
    // reaches the back end, so the count stays at 2.
    manager.RequestResolution(-1, -1, 1, -1);
    EXPECT_TRUE(manager.ApplyRequestedResolution());
    EXPECT_EQ(2u, Switches().size());
    // Without a device nothing switches.
    UseDevice(nullptr);
    EXPECT_FALSE(manager.SetResolution(800, 600, false, 0));
}

TEST_F(ScreenManagerTest, CursorVisibilityLockAndConfinement)
{
    ScreenManagerWin& manager = Start(kGfxRendererD3D11, ThreeModes());
    manager.SetResolution(800, 600, false, 0);
    // ShowCursor changes a counter and returns the new value. Raising it and subtracting 1 reads
    // the value before, and the call with false puts it back. Each later reading is followed by
    // the same undo, or the next comparison would be off by one.
    const int32_t shownBefore = win32::ShowCursor(true) - 1;
    win32::ShowCursor(false);
    // Windowed with the cursor outside the window: stays shown.
    manager.SetCursorVisible(false);
    EXPECT_EQ(shownBefore, win32::ShowCursor(true) - 1);
    win32::ShowCursor(false);
    // Hiding takes effect only once the cursor is known to be inside the window, and then lowers
    // the counter by exactly one.
    manager.UpdateCursorInsideWindow(true);
    manager.SetCursorVisible(false);
    EXPECT_EQ(shownBefore - 1, win32::ShowCursor(true) - 1);
    win32::ShowCursor(false);
    EXPECT_FALSE(manager.GetCursorVisible());

    win32::Rect frame;
    win32::GetWindowRect(manager.GetScreenWindow().window, frame);
    // Mode 1 pins the cursor to the middle of the window's frame with a clip rectangle of zero
    // width; mode 2 clips it to the whole frame.
    manager.SetCursorLockMode(1);
    win32::Rect clip;
    ASSERT_TRUE(win32::GetClipCursor(clip));
    EXPECT_EQ((frame.left + frame.right) / 2, clip.left);
    EXPECT_EQ(clip.left, clip.right);
    manager.SetCursorLockMode(2);
    ASSERT_TRUE(win32::GetClipCursor(clip));
    EXPECT_EQ(frame.left, clip.left);
    EXPECT_EQ(frame.bottom, clip.bottom);
    // Withdrawing the permission lifts the clip and drops the mode to 0 at once, and a later
    // request for mode 1 is ignored while it is withdrawn.
    manager.SetAllowCursorLock(false);
    EXPECT_EQ(0, manager.GetCursorLockMode());
    EXPECT_FALSE(win32::GetClipCursor(clip));
    manager.SetCursorLockMode(1);
    EXPECT_EQ(0, manager.GetCursorLockMode());

    // A timeout of 300 is not kept but reads back as -2, while -1 is kept as given.
    manager.SetSleepTimeout(300);
    EXPECT_EQ(-2, manager.GetSleepTimeout());
    manager.SetSleepTimeout(-1);
    EXPECT_EQ(-1, manager.GetSleepTimeout());
}

TEST_F(ScreenManagerTest, ADraggedResizeStoresTheSizeWithoutMovingTheWindow)
{
    ScreenManagerWin& manager = Start(kGfxRendererD3D11, ThreeModes());
    manager.SetResolution(800, 600, false, 0);
    win32::WindowHandle window = manager.GetScreenWindow().window;
    win32::Rect before;
    win32::GetWindowRect(window, before);
    ClearBackEndScreenCalls();
    // The manager takes over the reported size, stores it and resizes the swap chain once. The
    // window's rectangle has to stay as it was, since moving or sizing the window in answer to its
    // own resize could set off another one.
    HandleWindowResize(window, 1000, 700);
    EXPECT_EQ(1000, manager.GetWidth());
    EXPECT_EQ(1000, PlayerPrefsGetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(700, PlayerPrefsGetInt("Screenmanager Resolution Height", 0));
    ASSERT_EQ(1u, GetBackEndScreenCalls().size());
    EXPECT_EQ("ResizeSwapChainD3D11", GetBackEndScreenCalls()[0].entry);
    win32::Rect after;
    win32::GetWindowRect(window, after);
    EXPECT_EQ(before.left, after.left);
    EXPECT_EQ(before.right, after.right);
    // The same size again, or another window: nothing.
    HandleWindowResize(window, 1000, 700);
    // The handler compares the window with the manager's own, so a size from a different window
    // reaches neither the back end nor the stored size.
    HandleWindowResize(MakeWindow(win32::kWsPopup), 640, 480);
    EXPECT_EQ(1u, GetBackEndScreenCalls().size());
}

TEST_F(ScreenManagerTest, ADisplayChangeTakesTheNewDesktopSizeAndRequestsTheCurrentModeAgain)
{
    ScreenManagerWin& manager = Start(kGfxRendererVulkan, ThreeModes());
    ASSERT_TRUE(manager.SetResolution(800, 600, true, 0));
    const win32::WindowHandle window = manager.GetScreenWindow().window;
    // -1 means no full-screen request is waiting, so the 1 read after the display change can only
    // come from the change itself.
    ASSERT_EQ(-1, manager.GetRequestedFullScreen());

    // Another window's change leaves the main display's size alone but still
    // asks for the current mode again.
    HandleDisplayChange(MakeWindow(win32::kWsPopup), 1280, 720);
    EXPECT_EQ(1920, GetDisplayInfo(0)->systemWidth);
    EXPECT_EQ(1, manager.GetRequestedFullScreen());

    // Replaces the waiting 1 with 0. The next display change updates the desktop size but must not
    // put the current full-screen mode over this choice, and applying it then leaves full screen.
    manager.RequestFullScreen(false);
    HandleDisplayChange(window, 1280, 720);
    EXPECT_EQ((std::vector<int32_t>{1280, 720}),
              (std::vector<int32_t>{GetDisplayInfo(0)->systemWidth, GetDisplayInfo(0)->systemHeight}));
    EXPECT_EQ(0, manager.GetRequestedFullScreen()) << "a pending request is kept";
    EXPECT_TRUE(manager.ApplyPendingRequests());
    EXPECT_FALSE(manager.IsFullscreen());
}

TEST_F(ScreenManagerTest, TheOpenGLFamilyTestsTheModeAndMakesAWindowContext)
{
    ScreenManagerWin& manager = Start(kGfxRendererOpenGLCore, ThreeModes());
    ASSERT_TRUE(manager.SetResolution(1280, 1024, true, 0));
    // No entry here begins with "Switch", so Switches would come back empty and the test collects
    // all entry names instead. The order matters: the window context is left and the master
    // context made current before a new window context is created.
    std::vector<std::string> entries;
    for (const BackEndScreenCall& call : GetBackEndScreenCalls())
        entries.push_back(call.entry);
    EXPECT_EQ((std::vector<std::string>{"LeaveWindowGLContext", "LeaveWindowGLContext", "MakeMasterGLContextCurrent",
                                        "CreateWindowGLContext"}),
              entries);
    // The game keeps its 1280 while the back buffer has the monitor's 1920, so the picture is
    // scaled up in the blit.
    EXPECT_EQ(1280, manager.GetWidth());
    EXPECT_EQ(1920, manager.GetScreenWindow().backBufferWidth);
}

// What the OpenGL device learns from the screen manager: the game's size,
// whether it renders downscaled (full screen below the monitor's size), and
// the letterbox its blit lands in, rows counted from the window's bottom.
TEST_F(ScreenManagerTest, TheOpenGLDeviceRendersDownscaledIntoTheLetterbox)
{
    ScreenManagerWin& manager = Start(kGfxRendererOpenGLCore, {Monitor("A", 0, 0, 1920, 1200)});
    InstallGLScreenManagerHooks();
    const GLScreenManagerHooks& hooks = GetGLScreenManagerHooks();
    // Only full screen below the monitor's size is downscaled. A window is as large as the game's
    // picture, so 800x600 windowed needs no scaling. The offset of 60 is half of the 120 free
    // rows, so it is the same counted from the bottom as from the top.
    const struct
    {
        int32_t width, height;
        bool fullscreen;
        bool downscaled;
        std::array<int32_t, 4> rect;
    } cases[] = {
        {1280, 720, true, true, {0, 60, 1920, 1080}},
        {1920, 1200, true, false, {0, 0, 1920, 1200}},
        {800, 600, false, false, {0, 0, 800, 600}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.width);
        ASSERT_TRUE(manager.SetResolution(c.width, c.height, c.fullscreen, 0));
        int32_t width = 0;
        int32_t height = 0;
        ASSERT_TRUE(hooks.getSize(width, height));
        EXPECT_EQ(c.width, width);
        EXPECT_EQ(c.height, height);
        EXPECT_EQ(c.downscaled, hooks.isDownscaleActive());
        EXPECT_EQ(c.downscaled, GetGLDownscaleSize(width, height));
        EXPECT_EQ(c.rect, GetGLDownscaleBlitRect(manager.GetScreenWindow()));
    }
    // A full-screen window sized from outside takes the game with it: the
    // game fills the window and downscaling stops.
    ASSERT_TRUE(manager.SetResolution(1280, 720, true, 0));
    EXPECT_TRUE(hooks.isDownscaleActive());
    // The window becomes 1024x768 and the game follows, which leaves no size difference for the
    // blit to bridge.
    HandleWindowResize(manager.GetScreenWindow().window, 1024, 768);
    EXPECT_EQ(1024, manager.GetWidth());
    EXPECT_FALSE(hooks.isDownscaleActive());
    // Without a device the blit does nothing.
    hooks.blitDownscaled();
    // The hooks stay installed without a manager and must then answer false instead of using it.
    DestroyScreenManager();
    EXPECT_FALSE(hooks.isDownscaleActive());
    int32_t width = 0;
    int32_t height = 0;
    EXPECT_FALSE(hooks.getSize(width, height));
    // This test installed the OpenGL hooks itself and takes them out again; ScreenManagerTest's
    // own TearDown resets only the shell's hooks.
    SetGLScreenManagerHooks(nullptr);
}
} // namespace

namespace
{
TEST_F(ScreenManagerTest, ResolutionsListTheSortedModesWithTheirChosenRates)
{
    ScreenManagerWin& manager =
        Start(kGfxRendererOpenGLCore,
              {Monitor("A", 0, 0, 1920, 1080, {Mode(1920, 1080, 60), Mode(1920, 1080, 75), Mode(800, 600, 75)})});
    std::vector<ScreenResolution> list;
    // The two 1920x1080 modes become one entry, so three modes give two resolutions, smallest
    // first. A preferred rate of 0 picks 60 for the larger one and 80 picks 75, in both cases the
    // nearest rate the monitor has for that size.
    manager.GetResolutions(list, 0);
    ASSERT_EQ(2u, list.size());
    EXPECT_EQ(800, list[0].width);
    EXPECT_EQ(75, list[0].refreshRate);
    EXPECT_EQ(1920, list[1].width);
    EXPECT_EQ(60, list[1].refreshRate);
    // The list is filled afresh, not added to: otherwise list[1] would still hold the 60 from the
    // first call.
    manager.GetResolutions(list, 80);
    EXPECT_EQ(75, list[1].refreshRate);
    // Windowed, the current resolution is the desktop's.
    manager.SetResolution(800, 600, false, 0);
    EXPECT_EQ(1920, manager.GetCurrentResolution().width);
    // In full screen the size is the game's, but the rate is 60 and not the 75 that the list pairs
    // with 800x600.
    manager.SetResolution(800, 600, true, 0);
    EXPECT_EQ(800, manager.GetCurrentResolution().width);
    EXPECT_EQ(60, manager.GetCurrentResolution().refreshRate);
    EXPECT_FLOAT_EQ(96.0f, manager.GetDPI());
}
} // namespace
