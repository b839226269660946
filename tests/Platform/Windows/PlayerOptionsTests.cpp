#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Support/LogCapture.h"

namespace
{
class PlayerOptionsTest : public testing::Test
{
protected:
    void TearDown() override
    {
        GetPlayerShellOptions() = PlayerShellOptions();
        SetDialogsSuppressed(false);
    }
    // Fresh option state, then the command line parsed.
    const PlayerShellOptions& Parse(std::vector<const char*> args)
    {
        GetPlayerShellOptions() = PlayerShellOptions();
        args.insert(args.begin(), {"", "OrvexPlayer"});
        m_CommandLine.Parse(std::move(args));
        EXPECT_TRUE(ParseCommandLineOptions());
        return GetPlayerShellOptions();
    }
    logtest::ScopedCommandLine m_CommandLine;
};

TEST_F(PlayerOptionsTest, ScreenOverridesKeepTheirThresholds)
{
    struct Case
    {
        std::vector<const char*> args;
        int32_t width, height, quality, fullscreen, monitor;
    };
    const Case cases[] = {
        {{}, -1, -1, -1, -1, -1},
        {{"-screen-width", "299", "-screen-height", "199"}, -1, -1, -1, -1, -1},
        {{"-screen-width", "300", "-screen-height", "200"}, 300, 200, -1, -1, -1},
        {{"-screen-width", "1024x", "-screen-height", "abc"}, 1024, -1, -1, -1, -1},
        {{"-screen-quality", "0"}, -1, -1, -1, -1, -1},
        {{"-screen-quality", "2"}, -1, -1, 2, -1, -1},
        {{"-screen-fullscreen", "0"}, -1, -1, -1, 0, -1},
        {{"-screen-fullscreen", "letters"}, -1, -1, -1, 0, -1},
        {{"-SCREEN-FULLSCREEN", "1"}, -1, -1, -1, 1, -1},
        {{"-monitor", "1"}, -1, -1, -1, -1, 0},
        {{"-monitor", "0"}, -1, -1, -1, -1, -1},
        {{"-monitor", "3"}, -1, -1, -1, -1, 2},
        {{"-monitor", "-2"}, -1, -1, -1, -1, -1},
        {{"-monitor", " -2147483648"}, -1, -1, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        std::string trace;
        for (const char* arg : c.args)
            trace += std::string(arg) + " ";
        SCOPED_TRACE(trace);
        const PlayerShellOptions& options = Parse(c.args);
        EXPECT_EQ(options.screenWidthOverride, c.width);
        EXPECT_EQ(options.screenHeightOverride, c.height);
        EXPECT_EQ(options.screenQualityOverride, c.quality);
        EXPECT_EQ(options.screenFullscreenOverride, c.fullscreen);
        EXPECT_EQ(options.monitorOverride, c.monitor);
    }
}

TEST_F(PlayerOptionsTest, FlagsAndTheNullDeviceInBatchMode)
{
    const PlayerShellOptions& options =
        Parse({"-batchmode", "-nographics", "-multidisplay", "-popupwindow", "-adapter", "2", "-no-dialogs"});
    EXPECT_EQ(options.forcedRenderer, kNullDeviceRenderer);
    EXPECT_TRUE(options.multiDisplay);
    EXPECT_TRUE(options.popupWindow);
    EXPECT_EQ(options.adapterIndex, 2);
    EXPECT_TRUE(AreDialogsSuppressed());
    EXPECT_EQ(Parse({}).forcedRenderer, -1);
}

TEST_F(PlayerOptionsTest, WindowModeSetsBothFullscreenModesIgnoringCase)
{
    struct Case
    {
        std::vector<const char*> args;
        int32_t mode;
    };
    const Case cases[] = {
        {{"-WINDOW-MODE", "Borderless"}, 1},
        {{"-window-mode", "exclusive"}, 0},
        {{"-window-mode", "windowed"}, -1},
        {{}, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode);
        Parse(c.args);
        ApplyWindowModeOption();
        EXPECT_EQ(GetPlayerShellOptions().d3d9FullscreenMode, c.mode);
        EXPECT_EQ(GetPlayerShellOptions().d3d11FullscreenMode, c.mode);
    }
}

TEST_F(PlayerOptionsTest, ParentWindowReadAsCNumberOrDelayed)
{
    struct Case
    {
        const char* value;
        intptr_t parent;
        uint32_t style;
        bool logged;
    };
    const Case cases[] = {
        {"1234", 1234, kWindowStyleChild | kWindowStyleVisible, false},
        {"0x1A", 26, kWindowStyleChild | kWindowStyleVisible, false},
        {"017", 15, kWindowStyleChild | kWindowStyleVisible, false},
        {"letters", 0, kWindowStyleChild | kWindowStyleVisible, true},
        {"DELAYED", -7, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        Parse({"-parentHWND", c.value});
        uint32_t style = 99;
        int32_t width = 0;
        int32_t height = 0;
        intptr_t parent = -7;
        LogCapture log;
        ReadParentWindowOption(style, height, width, parent);
        EXPECT_EQ(parent, c.parent);
        EXPECT_EQ(style, c.style);
        EXPECT_EQ(width, 300);
        EXPECT_EQ(height, 300);
        std::vector<std::string> expected;
        if (c.logged)
            expected.push_back("A valid value has to be passed to -parentHWND");
        std::vector<std::string> texts;
        for (std::string text : log.Get())
        {
            while (!text.empty() && text.back() == '\n')
                text.pop_back();
            texts.push_back(text);
        }
        EXPECT_EQ(texts, expected);
    }
}
} // namespace
