/*
 * Drives the player's start-up screen selector with a scripted dialog user and checks what it
 * shows, what it returns and what it leaves in the player preferences. The fixture registers a
 * callback record: when ShowScreenSelector puts the dialog up, RunScript passes its window to the
 * current test's lambda, and IdleScript supplies input while a key capture waits. A lambda clicks
 * controls, copies what it reads into locals and ends the dialog with OK or Cancel, so most
 * expectations run after the call has returned. Preferences written by one run are still there for
 * the next run in the same test. Reading a bitmap's size is tested apart from this, on byte
 * buffers built in memory.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Dialogs.h"
#include "Kits/Win32/Win32Input.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ScreenSelector.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Log/LogTestSupport.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/Renderers/QualitySettings.h"
#include "ScreenTestSupport.h"

using namespace screentest;
using win32::WindowHandle;

namespace
{
// The person in front of the dialog: `act` runs once the dialog is up (none:
// "Play!" at once), `idle` on every wait of the key capture.
struct ScriptedUser
{
    // An empty function is a valid script: RunScript then presses OK itself, so Run(nullptr)
    // stands for a user who accepts everything.
    std::function<void(WindowHandle)> act;
    std::function<void()> idle;
    // Number of times a dialog came up since the last reset. Run doesn't reset it, so a test that
    // counts dialogs per case has to set it to 0 itself.
    int runs = 0;
    // Counts waits of the key capture. A value above 0 proves that a capture was really started.
    int idles = 0;
};

void RunScript(WindowHandle dialog, void* data)
{
    // `data` is the userData pointer of the registered record. SetUp points it at m_User, so the
    // cast holds only while the record carries a ScriptedUser.
    ScriptedUser& user = *static_cast<ScriptedUser*>(data);
    ++user.runs;
    if (user.act)
        user.act(dialog);
    else
        win32::ClickDlgButton(dialog, win32::kDialogOk);
}

void IdleScript(void* data)
{
    ScriptedUser& user = *static_cast<ScriptedUser*>(data);
    ++user.idles;
    // Bounds a capture that no input ends: the 100th wait records a fatal failure. ASSERT_LT
    // returns from the function when it fails, which is why this callback must return void and why
    // user.idle isn't run on that wait.
    ASSERT_LT(user.idles, 100) << "the capture never ended";
    if (user.idle)
        user.idle();
}

// Reads the combo box through its own count, so the result has the rows in display order and is
// empty for an empty list.
std::vector<std::string> ComboRows(WindowHandle page, int32_t id)
{
    std::vector<std::string> rows;
    for (int32_t i = 0; i < win32::ComboGetCount(page, id); ++i)
        rows.push_back(win32::ComboGetText(page, id, i));
    return rows;
}

// Gives each test an InputManager, five quality levels and a registered dialog user on top of
// ScreenFixture. The monitors, device and screen manager are left to Start, because their layout
// differs by test; a test that shows the selector calls Start or StartDesktop1080 first.
class ScreenSelectorTest : public ScreenFixture
{
protected:
    void SetUp() override
    {
        // The base goes first, since the lines below write through m_Settings, which this class
        // doesn't create.
        ScreenFixture::SetUp();
        m_Settings->displayResolutionDialog = 1;
        m_Settings->defaultScreenWidth = 1024;
        m_Settings->defaultScreenHeight = 768;
        // Full screen is the default mode, so a test that wants a windowed start stores a 0 for
        // "Screenmanager Is Fullscreen mode" or clicks the windowed box.
        m_Settings->defaultIsFullScreen = true;
        m_Settings->defaultIsNativeResolution = false;
        m_Input = static_cast<InputManager*>(
            Object::Produce(&InputManager::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        // The selector takes no arguments, so the objects it works on are published in the manager
        // slots. TearDown has to empty the same slots.
        SetManagerInContext(kInputManagerSlot, m_Input);
        m_Quality = static_cast<QualitySettings*>(
            Object::Produce(&QualitySettings::GetTypeStatic(), 0, kMemBaseObject, kObjectCreateRegisterLocked));
        m_Quality->m_QualitySettings.resize_initialized(5);
        const char* names[] = {"Fastest", "Fast", "Simple", "Good", "Beautiful"};
        for (size_t i = 0; i < 5; ++i)
            m_Quality->m_QualitySettings[i].name = names[i];
        // Level 3 of 0 to 4 is the quality expected in the preferences when none was stored.
        m_Quality->m_CurrentQuality = 3;
        SetManagerInContext(kQualitySettingsSlot, m_Quality);
        m_User.runs = 0;
        m_Record.run = &RunScript;
        m_Record.idle = &IdleScript;
        // The record keeps a raw pointer to a member of this fixture, so it must be unregistered
        // before the fixture goes away; TearDown does that first.
        m_Record.userData = &m_User;
        win32::SetDialogUser(&m_Record);
        win32::ResetKeyStates();
        // -1 means no monitor was asked for on the command line. The override is global, so it is
        // cleared both here and in TearDown.
        SetMonitorOverride(-1);
    }
    void TearDown() override
    {
        win32::SetDialogUser(nullptr);
        ShutdownInput();
        DestroyScreenManager();
        // Each slot is emptied before its object is destroyed, so the context never holds a
        // pointer to freed memory.
        SetManagerInContext(kQualitySettingsSlot, nullptr);
        DestroyAndFreeObject(m_Quality);
        SetManagerInContext(kInputManagerSlot, nullptr);
        DestroyAndFreeObject(m_Input);
        win32::ResetKeyStates();
        SetMonitorOverride(-1);
        ScreenFixture::TearDown();
    }

    // Sets up the environment in dependency order: monitors and device first, then the screen
    // manager, then the main window, which is handed to the manager just created. A test that
    // calls this again destroys the old screen manager beforehand.
    void Start(std::vector<win32::SourceMonitor> monitors)
    {
        UseMonitors(monitors);
        m_Device.reset(new gfxtest::TestGfxDevice(kGfxRendererNull));
        // m_Device keeps ownership; UseDevice gets the raw pointer, so the device has to stay in
        // m_Device for as long as it is in use.
        UseDevice(m_Device.get());
        ScreenManagerWin& manager = *CreateScreenManager();
        manager.SetMainWindow(MakeWindow(ScreenWindow::GetWindowedStyle()));
    }

    // Desktop 1920 x 1080 with a portrait mode among the others.
    void StartDesktop1080()
    {
        Start({Monitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080,
                       {Mode(800, 600), Mode(1280, 720), Mode(1920, 1080), Mode(1080, 1920)})});
    }

    // Runs the selector with `act` as the user; its answer.
    bool Run(std::function<void(WindowHandle)> act)
    {
        // The script stays in m_User after the call, but its captured references are used only
        // while ShowScreenSelector runs, so lambdas may capture the test's locals.
        m_User.act = std::move(act);
        return ShowScreenSelector();
    }

    // The graphics and input pages are dialogs of their own inside the selector. Looking a page up
    // by a control it contains avoids relying on the order of the pages; controls such as OK and
    // the tabs are addressed on the outer dialog instead.
    static WindowHandle Graphics(WindowHandle dialog)
    {
        return win32::FindDialogWithControl(dialog, kSelectorResolution);
    }
    static WindowHandle InputList(WindowHandle dialog)
    {
        return win32::FindDialogWithControl(dialog, kSelectorInputList);
    }

    // A key axis with a negative key, a key axis without, a mouse axis
    // (no row) and a joystick axis.
    void UseAxes()
    {
        // Drops whatever axes the manager already holds, so that row numbers in the tests depend
        // only on the four axes added here.
        m_Input->GetAxes().clear();
        InputAxis horizontal("Horizontal");
        horizontal.descriptiveName = "Right";
        horizontal.descriptiveNegativeName = "Left";
        horizontal.positiveButton = KeyNameToKeyCode("right");
        horizontal.negativeButton = KeyNameToKeyCode("left");
        horizontal.altPositiveButton = KeyNameToKeyCode("d");
        horizontal.altNegativeButton = KeyNameToKeyCode("a");
        InputAxis fire("Fire1");
        fire.descriptiveName = "Fire";
        // No negative button is set, so this axis gives one row where Horizontal gives two. The
        // code 323 is listed as "Left Mouse".
        fire.positiveButton = 323;
        InputAxis mouse("Mouse X");
        mouse.type = 1;
        InputAxis stick("Stick");
        stick.descriptiveName = "Steer";
        stick.type = 2;
        stick.joyNum = 1;
        stick.axis = 2;
        // The order of insertion is the order of the rows in the input list, and the remapping
        // test addresses rows by number.
        for (InputAxis* axis : {&horizontal, &fire, &mouse, &stick})
            m_Input->GetAxes().push_back(*axis);
    }

    // Returns a reference into the manager's own list, so it shows the state after a remap. An
    // unknown name yields the first axis, so the list must not be empty: call UseAxes first.
    InputAxis& Axis(const char* name)
    {
        for (InputAxis& axis : m_Input->GetAxes())
            if (axis.GetName() == name)
                return axis;
        return m_Input->GetAxes()[0];
    }

    InputManager* m_Input = nullptr;
    QualitySettings* m_Quality = nullptr;
    std::unique_ptr<gfxtest::TestGfxDevice> m_Device;
    ScriptedUser m_User;
    win32::DialogUser m_Record;
    logtest::ScopedCommandLine m_CommandLine;
};

TEST_F(ScreenSelectorTest, TheSettingDecidesWhetherTheDialogShows)
{
    StartDesktop1080();
    // Setting 0 hides the dialog even with Shift and the option, 1 shows it without either, and 2
    // hides it unless Shift or the option asks for it. A value outside these, here 5, hides it
    // like 0.
    struct Case
    {
        int32_t setting;
        bool shift;
        bool option;
        bool shown;
    } cases[] = {
        {0, true, true, false}, {1, false, false, true}, {2, false, false, false},
        {2, true, false, true}, {2, false, true, true},  {5, true, true, false},
    };
    for (const Case& c : cases)
    {
        m_Settings->displayResolutionDialog = c.setting;
        // Key states are global and outlive a case, so they are cleared before Shift (virtual key
        // 0x10) is set for this one.
        win32::ResetKeyStates();
        win32::SetKeyStateEntry(0x10, c.shift);
        std::vector<const char*> args = {"", "OrvexPlayer"};
        if (c.option)
            args.push_back("-show-screen-selector");
        m_CommandLine.Parse(args);
        m_User.runs = 0;
        // The answer is true in each case: a dialog that isn't shown counts as "play", just like
        // one that was accepted. Only the run counter tells the two apart.
        EXPECT_TRUE(Run(nullptr)) << c.setting;
        EXPECT_EQ(c.shown ? 1 : 0, m_User.runs) << c.setting << " shift " << c.shift << " option " << c.option;
    }
}

TEST_F(ScreenSelectorTest, QuitStoresNothingButTheMissingDefaults)
{
    StartDesktop1080();
    // Makes the desktop's 1920 x 1080 the default in place of 1024 x 768, so the expected width
    // shows which source was used.
    m_Settings->defaultIsNativeResolution = true;
    // Only the height is stored, to show that width and height are filled in one by one and not as
    // a pair.
    PlayerPrefsSetInt("Screenmanager Resolution Height", 700);
    EXPECT_FALSE(Run(
        [](WindowHandle dialog)
        {
            win32::ClickDlgButton(Graphics(dialog), kSelectorWindowed);
            win32::ChooseComboRow(Graphics(dialog), kSelectorQuality, 0);
            win32::ClickDlgButton(dialog, win32::kDialogCancel);
        }));
    // The width is the desktop's; the stored height stays.
    EXPECT_EQ(1920, PlayerPrefsGetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(700, PlayerPrefsGetInt("Screenmanager Resolution Height", 0));
    // The user chose windowed and quality 0 before quitting, yet the defaults, full screen and
    // level 3, are what is stored.
    EXPECT_EQ(1, PlayerPrefsGetInt("Screenmanager Is Fullscreen mode", -1));
    EXPECT_EQ(3, PlayerPrefsGetInt("OrvexGraphicsQuality", -1));
    EXPECT_EQ(0, PlayerPrefsGetInt("OrvexSelectMonitor", -1));
    // Stereo gets no default on this path, so the key must not exist at all.
    EXPECT_FALSE(PlayerPrefsHasKey("Screenmanager Stereo 3D"));
}

TEST_F(ScreenSelectorTest, TheDesktopSizeIsTheMissingDefaultOfAFullScreenRunOnly)
{
    StartDesktop1080();
    m_Settings->defaultIsNativeResolution = true;
    // Without a registered user the call returns true by itself, so no script is needed for a test
    // that looks only at the stored defaults.
    win32::SetDialogUser(nullptr);
    struct Case
    {
        // -1 stands for "not given" in both inputs. The override beats the stored mode, and the
        // stored mode beats the default, which is full screen here. So {1, 0} counts as full
        // screen and gets the desktop's 1920, while {0, 1} counts as windowed and gets 1024.
        int32_t override, stored, width;
    } cases[] = {{-1, -1, 1920}, {0, -1, 1024}, {-1, 0, 1024}, {1, 0, 1920}, {0, 1, 1024}};
    for (const Case& c : cases)
    {
        // The previous case has stored its defaults. Left in place, they would count as stored
        // values and no default would be worked out again.
        PlayerPrefsDeleteKey("Screenmanager Resolution Width");
        PlayerPrefsDeleteKey("Screenmanager Resolution Height");
        PlayerPrefsDeleteKey("Screenmanager Is Fullscreen mode");
        if (c.stored >= 0)
            PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", c.stored);
        GetPlayerShellOptions().screenFullscreenOverride = c.override;
        EXPECT_TRUE(ShowScreenSelector());
        EXPECT_EQ(c.width, PlayerPrefsGetInt("Screenmanager Resolution Width", 0))
            << "override " << c.override << " stored " << c.stored;
    }
    // The options are global, so the last case's override is taken back before other tests run.
    GetPlayerShellOptions().screenFullscreenOverride = -1;
}

TEST_F(ScreenSelectorTest, TheAcceptingUserPlaysWithTheStoredChoices)
{
    StartDesktop1080();
    // A window's size, no display mode: the nearest mode (800 x 600) must
    // not replace it when nobody chose one.
    PlayerPrefsSetInt("Screenmanager Resolution Width", 400);
    PlayerPrefsSetInt("Screenmanager Resolution Height", 300);
    PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", 0);
    PlayerPrefsSetInt("OrvexGraphicsQuality", 1);
    win32::SetDialogUser(nullptr);
    EXPECT_TRUE(ShowScreenSelector());
    EXPECT_EQ(400, PlayerPrefsGetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(300, PlayerPrefsGetInt("Screenmanager Resolution Height", 0));
    EXPECT_EQ(0, PlayerPrefsGetInt("Screenmanager Is Fullscreen mode", -1));
    EXPECT_EQ(1, PlayerPrefsGetInt("OrvexGraphicsQuality", -1));
}

TEST_F(ScreenSelectorTest, TheResolutionListFollowsTheWindowedBox)
{
    StartDesktop1080();
    PlayerPrefsSetInt("Screenmanager Resolution Width", 1900);
    PlayerPrefsSetInt("Screenmanager Resolution Height", 1000);
    std::vector<std::string> fullscreen, windowed;
    // -2 matches no expected row, so a script that never ran can't pass for a real selection.
    int32_t fullRow = -2, windowedRow = -2;
    std::string title;
    EXPECT_TRUE(Run(
        [&](WindowHandle dialog)
        {
            WindowHandle page = Graphics(dialog);
            fullscreen = ComboRows(page, kSelectorResolution);
            fullRow = win32::ComboGetSelection(page, kSelectorResolution);
            // The list is read again in the same dialog, because the click must rebuild it and
            // move the selection at once, not on the next start.
            win32::ClickDlgButton(page, kSelectorWindowed);
            windowed = ComboRows(page, kSelectorResolution);
            windowedRow = win32::ComboGetSelection(page, kSelectorResolution);
            char16_t buffer[64] = {};
            size_t length = win32::GetWindowText(dialog, buffer, 64);
            // Narrows each UTF-16 unit to a char, which loses nothing as long as the title is
            // plain ASCII.
            title.assign(buffer, buffer + length);
            win32::ClickDlgButton(dialog, win32::kDialogOk);
        }));
    // The mode taller than it is wide carries the "(rotated)" mark. Modes keep the order in which
    // the monitor reports them.
    EXPECT_EQ((std::vector<std::string>{"800 x 600", "1280 x 720", "1920 x 1080", "1080 x 1920 (rotated)"}),
              fullscreen);
    // The stored 1900 x 1000 is no mode; the nearest one, 1920 x 1080, is selected.
    EXPECT_EQ(2, fullRow);
    // Windowed: only sizes strictly inside the desktop, and the first mode.
    EXPECT_EQ((std::vector<std::string>{"800 x 600", "1280 x 720"}), windowed);
    // 1920 x 1080 equals the desktop and 1080 x 1920 is taller than it, so both drop out of the
    // windowed list. The nearest size left is 1280 x 720 in row 1.
    EXPECT_EQ(1, windowedRow);
    EXPECT_EQ("Game Configuration", title);
    // Toggling the box counts as a choice, so the newly selected size replaces the stored 1900.
    // When nothing is touched the stored size is kept, even if it is no mode.
    EXPECT_EQ(1280, PlayerPrefsGetInt("Screenmanager Resolution Width", 0));
    EXPECT_EQ(0, PlayerPrefsGetInt("Screenmanager Is Fullscreen mode", -1));
}

TEST_F(ScreenSelectorTest, TheFirstModeIsListedEvenWhenNotSmallerThanTheDesktop)
{
    // Neither mode is strictly smaller than the 800 x 600 desktop. The first one is listed
    // regardless, so a windowed player still has a size to pick.
    Start({Monitor("\\\\.\\DISPLAY1", 0, 0, 800, 600, {Mode(800, 600), Mode(1024, 768)})});
    PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", 0);
    std::vector<std::string> rows;
    Run(
        [&](WindowHandle dialog)
        {
            rows = ComboRows(Graphics(dialog), kSelectorResolution);
            win32::ClickDlgButton(dialog, win32::kDialogOk);
        });
    EXPECT_EQ((std::vector<std::string>{"800 x 600"}), rows);
}

TEST_F(ScreenSelectorTest, TheStoredQualityIsClampedToTheLevels)
{
    StartDesktop1080();
    struct Case
    {
        // With five levels the valid rows are 0 to 4: a stored 7 selects row 4 and -3 selects row
        // 0.
        int32_t stored;
        int32_t row;
    } cases[] = {{7, 4}, {-3, 0}, {2, 2}};
    for (const Case& c : cases)
    {
        PlayerPrefsSetInt("OrvexGraphicsQuality", c.stored);
        int32_t row = -2;
        std::vector<std::string> names;
        Run(
            [&](WindowHandle dialog)
            {
                row = win32::ComboGetSelection(Graphics(dialog), kSelectorQuality);
                names = ComboRows(Graphics(dialog), kSelectorQuality);
                win32::ClickDlgButton(dialog, win32::kDialogOk);
            });
        EXPECT_EQ(c.row, row) << c.stored;
        EXPECT_EQ(5u, names.size());
        // Accepting writes the clamped row back, so the out-of-range value is gone from the
        // preferences after one run.
        EXPECT_EQ(c.row, PlayerPrefsGetInt("OrvexGraphicsQuality", -1));
    }
}

TEST_F(ScreenSelectorTest, MonitorLabelsMarkOnlyTheFirstAndLastDisplay)
{
    // The number follows the monitor's place in the table, while the side follows its x position.
    // A second display at x = -1920 therefore becomes "Display 2 (Left)" and the first one
    // "(Right)". A single display has no side, and one between two others gets no mark.
    struct Case
    {
        std::vector<win32::SourceMonitor> monitors;
        std::vector<std::string> rows;
    } cases[] = {
        {{Monitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080)}, {"Display 1"}},
        {{Monitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080), Monitor("\\\\.\\DISPLAY2", -1920, 0, 1920, 1080)},
         {"Display 1 (Right)", "Display 2 (Left)"}},
        {{Monitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080), Monitor("\\\\.\\DISPLAY2", 1920, 0, 1920, 1080),
          Monitor("\\\\.\\DISPLAY3", 3840, 0, 1920, 1080)},
         {"Display 1 (Left)", "Display 2", "Display 3 (Right)"}},
    };
    for (const Case& c : cases)
    {
        // Start creates a new screen manager for each layout, so the one from the previous case
        // has to go first.
        DestroyScreenManager();
        Start(c.monitors);
        std::vector<std::string> rows;
        Run(
            [&](WindowHandle dialog)
            {
                rows = ComboRows(Graphics(dialog), kSelectorMonitor);
                win32::ClickDlgButton(dialog, win32::kDialogOk);
            });
        EXPECT_EQ(c.rows, rows);
    }
}

TEST_F(ScreenSelectorTest, TheMonitorOptionPreselectsOnceAndPlayStoresIt)
{
    Start({Monitor("\\\\.\\DISPLAY1", 0, 0, 1920, 1080), Monitor("\\\\.\\DISPLAY2", 1920, 0, 1280, 1024)});
    // Differs from the override on purpose: row 1 can then only come from the override.
    PlayerPrefsSetInt("OrvexSelectMonitor", 0);
    SetMonitorOverride(1);
    int32_t row = -2;
    Run(
        [&](WindowHandle dialog)
        {
            row = win32::ComboGetSelection(Graphics(dialog), kSelectorMonitor);
            win32::ClickDlgButton(dialog, win32::kDialogOk);
        });
    EXPECT_EQ(1, row);
    // The selector uses the override up, so later runs go by the stored monitor again. The second
    // run below depends on this.
    EXPECT_EQ(-1, GetMonitorOverride());
    EXPECT_EQ(1, PlayerPrefsGetInt("OrvexSelectMonitor", -1));
    // A stored monitor past the table selects the last one.
    PlayerPrefsSetInt("OrvexSelectMonitor", 9);
    // Two monitors give rows 0 and 1, so the stored 9 is brought down to 1.
    Run(
        [&](WindowHandle dialog)
        {
            row = win32::ComboGetSelection(Graphics(dialog), kSelectorMonitor);
            win32::ClickDlgButton(dialog, win32::kDialogCancel);
        });
    EXPECT_EQ(1, row);
}

TEST_F(ScreenSelectorTest, InputRowsListPositiveThenNegativeDirections)
{
    StartDesktop1080();
    UseAxes();
    std::vector<std::vector<std::string>> cells;
    std::vector<std::string> columns;
    Run(
        [&](WindowHandle dialog)
        {
            WindowHandle page = InputList(dialog);
            // Widths are collected as text so that they can be compared as one vector.
            for (int32_t column = 0; column < win32::ListViewGetColumnCount(page, kSelectorInputList); ++column)
                columns.push_back(std::to_string(win32::ListViewGetColumnWidth(page, kSelectorInputList, column)));
            for (int32_t row = 0; row < win32::ListViewGetItemCount(page, kSelectorInputList); ++row)
            {
                std::vector<std::string> line;
                // Column 0 names the action, column 1 holds the main binding and column 2 the
                // secondary one.
                for (int32_t column = 0; column < 3; ++column)
                    line.push_back(win32::ListViewGetItemText(page, kSelectorInputList, row, column));
                cells.push_back(line);
            }
            win32::ClickDlgButton(dialog, win32::kDialogOk);
        });
    // Horizontal fills two rows, positive before negative. Fire1 has no negative key and gives one
    // row, the mouse axis gives none, and a joystick axis has no secondary binding, hence the
    // empty last cell.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"Right", "right", "d"},
                                                     {"Left", "left", "a"},
                                                     {"Fire", "Left Mouse", ""},
                                                     {"Steer", "Joystick 1 axis 2", ""}}),
              cells);
    EXPECT_EQ((std::vector<std::string>{"128", "128", "128"}), columns);
}

TEST_F(ScreenSelectorTest, RemappingCapturesKeysAndJoystickAxes)
{
    StartDesktop1080();
    UseAxes();
    // Rows: 0 Horizontal +, 1 Horizontal -, 2 Fire1, 3 Stick.
    struct Case
    {
        const char* what;
        int32_t row;
        int32_t column;
        // What the user does while the prompt waits; null: nothing is asked.
        std::function<void(InputManager&)> press;
        // Expected text after the double click. Cases run in order on the same axes and nothing is
        // undone between them, so the cases that change nothing for the joystick stand before the
        // one that remaps it.
        const char* cell;
    } cases[] = {
        {"the control column", 0, 0, nullptr, "right"},
        {"a joystick's secondary", 3, 2, nullptr, ""},
        {"escape for a key", 1, 2, [](InputManager& in) { in.SetKeyState(27, true); }, "escape"},
        {"escape for a joystick", 3, 1, [](InputManager& in) { in.SetKeyState(27, true); }, "Joystick 1 axis 2"},
        {"the left button for a joystick", 3, 1, [](InputManager& in) { in.SetKeyState(323, true); },
         "Joystick 1 axis 2"},
        {"a moved stick", 3, 1,
         [](InputManager& in)
         {
             // Two axes move at once: the slight 0.2 must be passed over and the strong -0.9
             // taken. Its sign shows that the size of the deflection counts, not its direction.
             in.SetJoystickAxis(2, 5, 0.2f);
             in.SetJoystickAxis(3, 7, -0.9f);
         },
         "Joystick 3 axis 7"},
    };
    for (const Case& c : cases)
    {
        // m_Input and m_User live across all cases, so the input state and the wait counter start
        // afresh for each one.
        m_Input->ResetInputAxes();
        m_User.idles = 0;
        m_User.idle = [&]()
        {
            if (c.press)
                c.press(*m_Input);
        };
        std::string cell;
        std::string prompt;
        Run(
            [&](WindowHandle dialog)
            {
                WindowHandle page = InputList(dialog);
                // The capture has ended by the time this returns, so the new cell text can be read
                // on the next line.
                win32::DoubleClickListItem(page, kSelectorInputList, c.row, c.column);
                // Column 0 can't be remapped. For that case the main binding beside it is read, to
                // show that it stayed the same.
                cell = win32::ListViewGetItemText(page, kSelectorInputList, c.row, c.column == 0 ? 1 : c.column);
                // The dialog must accept input after the click whether the capture took a binding,
                // was cancelled or never began.
                EXPECT_TRUE(win32::IsWindowEnabled(dialog));
                win32::ClickDlgButton(dialog, win32::kDialogOk);
            });
        EXPECT_EQ(c.cell, cell) << c.what;
        // The idle script runs only during a capture, so this checks that a prompt came up exactly
        // in the cases that have something to press.
        EXPECT_EQ(c.press ? 1 : 0, m_User.idles > 0 ? 1 : 0) << c.what;
        // The function holds references to this case's locals, so it must not outlive the loop
        // pass.
        m_User.idle = nullptr;
    }
    // Row 1, column 2 is the secondary key of the negative direction, so the captured escape (27)
    // ends up in altNegativeButton and under the "Alt Neg" preference.
    EXPECT_EQ(27, Axis("Horizontal").altNegativeButton);
    EXPECT_EQ("escape", std::string(PlayerPrefsGetString("__Input Key Alt NegHorizontal", "").c_str()));
    // This binding was never remapped and is stored all the same.
    EXPECT_EQ("right", std::string(PlayerPrefsGetString("__Input Key PosHorizontal", "").c_str()));
    EXPECT_EQ(3, Axis("Stick").joyNum);
    EXPECT_EQ(7, Axis("Stick").axis);
    EXPECT_EQ("3", std::string(PlayerPrefsGetString("__Input Joystick Number Stick", "").c_str()));
    EXPECT_EQ("7", std::string(PlayerPrefsGetString("__Input Joystick Axis Stick", "").c_str()));
}

// Calls LoadInputPreferences directly, so no monitors, device or dialog are needed.
TEST_F(ScreenSelectorTest, StoredRemapsApplyAndBadValuesAreIgnored)
{
    UseAxes();
    PlayerPrefsSetString("__Input Key PosHorizontal", "space");
    PlayerPrefsSetString("__Input Key NegHorizontal", "no such key");
    PlayerPrefsSetString("__Input Key PosFire1", "z");
    PlayerPrefsSetString("__Input Joystick Number Stick", "4x");
    PlayerPrefsSetString("__Input Joystick Axis Stick", "-6");
    PlayerPrefsSetString("__Input Joystick Number Mouse X", "5");
    LoadInputPreferences();
    // Each stored value is judged by itself. The unknown key name leaves "left" in place while
    // "space" beside it applies. "4x" is refused as a whole, not read as 4, so the joystick stays
    // 1, while "-6" is taken as it stands. The joystick number stored for the mouse axis has no
    // effect.
    EXPECT_EQ(KeyNameToKeyCode("space"), Axis("Horizontal").positiveButton);
    EXPECT_EQ(KeyNameToKeyCode("left"), Axis("Horizontal").negativeButton);
    EXPECT_EQ(KeyNameToKeyCode("z"), Axis("Fire1").positiveButton);
    EXPECT_EQ(1, Axis("Stick").joyNum);
    EXPECT_EQ(-6, Axis("Stick").axis);
    EXPECT_EQ(0, Axis("Mouse X").joyNum);
}

TEST_F(ScreenSelectorTest, TabsShowOnePageAtATime)
{
    StartDesktop1080();
    // Both start as the opposite of what is expected, so the test fails if the script never
    // reaches the second tab.
    bool graphicsShown = false, inputShown = true;
    Run(
        [&](WindowHandle dialog)
        {
            EXPECT_TRUE(win32::IsWindowVisible(Graphics(dialog)));
            EXPECT_FALSE(win32::IsWindowVisible(InputList(dialog)));
            win32::ChooseTab(dialog, kSelectorTabs, 1);
            graphicsShown = win32::IsWindowVisible(Graphics(dialog));
            inputShown = win32::IsWindowVisible(InputList(dialog));
            EXPECT_FALSE(win32::IsDlgItemVisible(Graphics(dialog), kSelectorStereo));
            win32::ClickDlgButton(dialog, win32::kDialogOk);
        });
    EXPECT_FALSE(graphicsShown);
    EXPECT_TRUE(inputShown);
}

// BITMAPFILEHEADER and BITMAPINFOHEADER for a width x height image.
std::vector<uint8_t> Bitmap(int32_t width, int32_t height, uint16_t bits = 24, uint32_t headerSize = 40)
{
    // Each pixel row is padded to a multiple of 4 bytes: 10 pixels of 24 bits take 30 bytes and
    // become (240 + 31) / 32 * 4 = 32. A width of 0 or less gives empty rows, so the helper can
    // also build invalid images.
    uint32_t row = ((static_cast<uint32_t>(width > 0 ? width : 0) * bits + 31) / 32) * 4;
    // A negative height marks an image stored from the top down; its rows still take space, so the
    // absolute value counts here while the field keeps the sign.
    uint32_t pixels = row * static_cast<uint32_t>(height < 0 ? -height : height);
    // Follows headerSize, so a header of unusual size still comes with a consistent pixel offset
    // and is wrong in just that one respect.
    uint32_t offset = 14 + headerSize;
    std::vector<uint8_t> data(offset + pixels, 0);
    // Bitmap fields are little-endian, so the lowest byte is written first, whatever the byte
    // order of the machine.
    auto put32 = [&](size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
    };
    data[0] = 'B';
    data[1] = 'M';
    put32(2, static_cast<uint32_t>(data.size()));
    put32(10, offset);
    put32(14, headerSize);
    put32(18, static_cast<uint32_t>(width));
    put32(22, static_cast<uint32_t>(height));
    data[26] = 1;
    // Only the low byte is written, which is enough for bit depths below 256.
    data[28] = static_cast<uint8_t>(bits);
    return data;
}

TEST(ScreenSelectorBitmap, HeaderFieldsAreCheckedBeforeUse)
{
    // A valid 102-byte file: 54 bytes of headers and 4 rows of 12. The truncated case keeps its
    // first 20 bytes, which stop in the middle of the width field.
    const std::vector<uint8_t> whole = Bitmap(4, 4);
    struct Case
    {
        const char* what;
        std::vector<uint8_t> data;
        bool ok;
        int32_t width;
        int32_t height;
    } cases[] = {
        {"plain", Bitmap(432, 163), true, 432, 163},
        {"top-down", Bitmap(10, -20, 32), true, 10, 20},
        {"zero width", Bitmap(0, 10), false, 0, 0},
        {"odd bit depth", Bitmap(4, 4, 7), false, 0, 0},
        {"unknown header", Bitmap(4, 4, 24, 20), false, 0, 0},
        {"empty", {}, false, 0, 0},
        {"truncated", std::vector<uint8_t>(whole.begin(), whole.begin() + 20), false, 0, 0},
    };
    for (Case& c : cases)
    {
        // Set to 0 beforehand because the expected size of a rejected file is 0 x 0: a failed read
        // must not leave half-read values in the outputs.
        int32_t width = 0, height = 0;
        EXPECT_EQ(c.ok, ReadBitmapFileSize(c.data.data(), c.data.size(), width, height)) << c.what;
        EXPECT_EQ(c.width, width) << c.what;
        EXPECT_EQ(c.height, height) << c.what;
    }
    // Pixels claimed past the declared file size.
    std::vector<uint8_t> large = Bitmap(100, 100);
    // Sets the file size field to 60, though the image needs 54 + 100 * 300 = 30054 bytes. The
    // buffer really holds all of them, so the refusal has to come from the declared size and not
    // from the length passed in.
    large[2] = 60;
    large[3] = large[4] = large[5] = 0;
    int32_t width = 0, height = 0;
    EXPECT_FALSE(ReadBitmapFileSize(large.data(), large.size(), width, height));
}
} // namespace
