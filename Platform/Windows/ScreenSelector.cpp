/*
 * Runs the configuration dialog that can appear before the game starts, where the player picks
 * resolution, quality, monitor and input bindings. ShowScreenSelector decides whether to show it,
 * fills in missing preferences, applies stored bindings and then blocks in the main dialog. The
 * main dialog owns two child pages, Graphics and Input, which forward their commands and
 * notifications to it, so one pair of handlers serves the three windows. Choices travel through
 * PlayerPrefs: the controls are filled from it and written back to it. Graphics choices are mostly
 * stored on Play, while a new binding is stored as soon as it is captured. g_Selector holds the
 * state shared by these functions, so only one selector can be open at a time.
 */
#include "Platform/Windows/ScreenSelector.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Kits/Win32/Win32Dialogs.h"
#include "Kits/Win32/Win32Input.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ScreenWindow.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Core/Utilities/Utf8.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/ObjectModel/Interfaces/VRModuleInterface.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/PlayerStartup.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/Renderers/QualitySettings.h"

namespace
{
using win32::DialogControlDesc;
using win32::Rect;
using win32::WindowHandle;

// Rectangles are left, top, right, bottom. The banner's rectangle is the space ScaleSelectorBitmap
// fits the picture into, and the tab's is the area PlacePage centres the pages in, so changing
// either moves more than one control.
const DialogControlDesc kMainControls[] = {
    {win32::kDialogOk, win32::kControlDefaultButton, "Play!", Rect{276, 410, 356, 434}},
    {win32::kDialogCancel, win32::kControlPushButton, "Quit", Rect{362, 410, 442, 434}},
    {win32::kStaticControlId, win32::kControlGroupBox, "", Rect{6, 4, 446, 176}},
    {kSelectorBanner, win32::kControlBitmap, "", Rect{10, 10, 442, 173}},
    {kSelectorTabs, win32::kControlTab, "", Rect{10, 180, 442, 400}},
};
// These controls live on a child page, not on the main dialog, so code that reads or fills them
// must pass GraphicsPage() as the window. Their ids share one switch in OnCommand with the main
// dialog's buttons and must stay distinct from them.
const DialogControlDesc kGraphicsControls[] = {
    {win32::kStaticControlId, win32::kControlStatic, "Screen resolution", Rect{8, 12, 120, 26}},
    {kSelectorResolution, win32::kControlComboBox, "", Rect{130, 10, 300, 30}},
    {kSelectorWindowed, win32::kControlCheckBox, "Windowed", Rect{310, 10, 410, 30}},
    {win32::kStaticControlId, win32::kControlStatic, "Graphics quality", Rect{8, 42, 120, 56}},
    {kSelectorQuality, win32::kControlComboBox, "", Rect{130, 40, 300, 60}},
    {win32::kStaticControlId, win32::kControlStatic, "Select monitor", Rect{8, 72, 120, 86}},
    {kSelectorMonitor, win32::kControlComboBox, "", Rect{130, 70, 300, 90}},
    {kSelectorStereo, win32::kControlCheckBox, "Stereo 3D", Rect{310, 70, 410, 90}},
};
const DialogControlDesc kInputControls[] = {
    {win32::kStaticControlId, win32::kControlStatic, "Double-click an entry to change it", Rect{8, 6, 300, 20}},
    {kSelectorInputList, win32::kControlListView, "", Rect{8, 24, 412, 190}},
};
const DialogControlDesc kCaptureControls[] = {
    {kSelectorCapturePrompt, win32::kControlStatic, "", Rect{10, 10, 250, 60}},
};

template<size_t N>
win32::DialogTemplate MakeTemplate(int32_t id, const char* caption, int32_t width, int32_t height, bool child,
                                   const DialogControlDesc (&controls)[N])
{
    // N is deduced from the array, so a control added to a table is counted without another edit.
    return win32::DialogTemplate{id, caption, width, height, child, controls, N};
}

// The order must match the numbers AxisKeyField takes, because saving and loading use one index
// for both. The texts are part of the stored preference names: changing one makes bindings saved
// earlier impossible to find.
const char* const kKeyPrefixes[4] = {"__Input Key Pos", "__Input Key Neg", "__Input Key Alt Pos",
                                     "__Input Key Alt Neg"};
const char* const kJoystickNumberPrefix = "__Input Joystick Number ";
const char* const kJoystickAxisPrefix = "__Input Joystick Axis ";

// The dialog's state while it is open; the sizes and the row map keep their
// last contents afterwards.
struct SelectorState
{
    WindowHandle dialog = nullptr;
    // Indexed by tab number: 0 is Graphics, 1 is Input. Entries are null before the dialog opens,
    // after ClosePages, and when a page could not be created.
    WindowHandle pages[2] = {nullptr, nullptr};
    // Maps a row of the resolution box to an index in the display mode list. The two differ in
    // windowed mode, where modes are left out: if modes 0, 2 and 3 are kept, row 1 stands for mode
    // 2.
    std::vector<int32_t> rowToMode;
    // The windowed and full-screen sizes are remembered apart, so toggling the "Windowed" box back
    // and forth can return to the earlier full-screen size even if the windowed list had no such
    // row.
    int32_t windowedWidth = 0;
    int32_t windowedHeight = 0;
    int32_t fullscreenWidth = 0;
    int32_t fullscreenHeight = 0;
    // False until the first fill of the resolution list, which takes its target from the
    // preferences. Later fills use the remembered sizes above.
    bool resolutionsFilled = false;
    // The user touched the resolution, the "Windowed" box or the monitor.
    bool resolutionChosen = false;
    // Size read from the banner file's header; 0 means there is no usable picture and the banner
    // control is left alone.
    int32_t bannerWidth = 0;
    int32_t bannerHeight = 0;
};
SelectorState g_Selector;

WindowHandle GraphicsPage()
{
    return g_Selector.pages[0];
}

WindowHandle InputPage()
{
    return g_Selector.pages[1];
}

// Numbers the four key fields: the low bit selects the negative direction and the next bit the
// alternative key. So 2 is the alternative positive key and 3 the alternative negative one.
// RemapInputRow builds its index the same way.
int32_t* AxisKeyField(InputAxis& axis, int32_t which)
{
    switch (which)
    {
    case 0:
        return &axis.positiveButton;
    case 1:
        return &axis.negativeButton;
    case 2:
        return &axis.altPositiveButton;
    default:
        return &axis.altNegativeButton;
    }
}

// The axis name is the only thing that tells entries with one prefix apart, so two axes of the
// same name and type share their stored binding.
CoreString PrefKey(const char* prefix, const InputAxis& axis)
{
    CoreString key(prefix);
    key += axis.GetName();
    return key;
}

int32_t CurrentQualityLevel()
{
    QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? quality->m_CurrentQuality : 0;
}

int32_t QualityLevelCount()
{
    QualitySettings* quality = GetQualitySettings();
    return quality != nullptr ? static_cast<int32_t>(quality->m_QualitySettings.size()) : 0;
}

// The device capabilities carry no stereo flag; the VR module decides.
bool SupportsStereo()
{
    VRModuleInterface* vr = GetVRModuleInterface();
    return vr != nullptr && vr->IsStereoDisplay();
}

// Gives 0 x 0 when there is no screen manager. FillResolutionList then finds no mode smaller than
// the desktop and offers only the first mode for a window.
void DesktopSize(int32_t& width, int32_t& height)
{
    width = 0;
    height = 0;
    if (ScreenManagerWin* manager = GetScreenManager())
    {
        width = manager->GetScreenWindow().desktopWidth;
        height = manager->GetScreenWindow().desktopHeight;
    }
}

void FetchResolutions(std::vector<ScreenResolution>& out)
{
    // Cleared first, so that without a screen manager the caller gets an empty list and not its
    // old contents.
    out.clear();
    if (ScreenManagerWin* manager = GetScreenManager())
        manager->GetResolutions(out, 0);
}

bool IsModifierDown()
{
    // The Win32 virtual key codes for Shift, Control and Alt. GetKeyState reports a key that is
    // down in the high bit; the low bit is the toggle state and must be masked out.
    const int32_t keys[] = {0x10, 0x11, 0x12};
    for (int32_t key : keys)
        if ((win32::GetKeyState(key) & 0x8000) != 0)
            return true;
    return false;
}

void SetWideTitle(WindowHandle window, const CoreString& text)
{
    dynamic_array<UTF16> wide;
    UTF8ToUTF16String(text.c_str(), static_cast<uint32_t>(text.size()), wide);
    // The converted array is used as a C string below, so it needs its own terminating zero.
    wide.push_back(0);
    win32::SetWindowText(window, reinterpret_cast<const char16_t*>(wide.data()));
}

// Writes only entries that are absent, so a player's stored choices survive. It runs before the
// dialog opens, which lets the pages start from complete preferences.
void WriteMissingDefaults()
{
    const PlayerSettings* settings = GetPlayerSettings();
    int32_t defaultWidth = settings != nullptr ? settings->defaultScreenWidth : 1024;
    int32_t defaultHeight = settings != nullptr ? settings->defaultScreenHeight : 768;
    bool defaultFullscreen = settings != nullptr && settings->defaultIsFullScreen;
    // Both keys are looked up before either is written. Width and height are then filled
    // independently: if only the height is missing, the stored width stays and the height gets the
    // default.
    bool hasWidth = PlayerPrefsHasKey("Screenmanager Resolution Width");
    bool hasHeight = PlayerPrefsHasKey("Screenmanager Resolution Height");
    if (!hasWidth || !hasHeight)
    {
        // The desktop's size is the default of a full-screen run only: a
        // window (the command line's -screen-fullscreen 0, which is stored
        // after this, or the stored mode) gets the game's own default size.
        const int32_t fullscreenOverride = GetPlayerShellOptions().screenFullscreenOverride;
        const bool fullscreen = fullscreenOverride >= 0 ? fullscreenOverride != 0
                                                        : PlayerPrefsGetInt("Screenmanager Is Fullscreen mode",
                                                                            defaultFullscreen ? 1 : 0) != 0;
        if (settings != nullptr && settings->defaultIsNativeResolution && fullscreen)
            DesktopSize(defaultWidth, defaultHeight);
        if (!hasWidth)
            PlayerPrefsSetInt("Screenmanager Resolution Width", defaultWidth);
        if (!hasHeight)
            PlayerPrefsSetInt("Screenmanager Resolution Height", defaultHeight);
    }
    if (!PlayerPrefsHasKey("Screenmanager Is Fullscreen mode"))
        PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", defaultFullscreen ? 1 : 0);
    if (!PlayerPrefsHasKey("OrvexGraphicsQuality"))
        PlayerPrefsSetInt("OrvexGraphicsQuality", CurrentQualityLevel());
    if (!PlayerPrefsHasKey("OrvexSelectMonitor"))
        PlayerPrefsSetInt("OrvexSelectMonitor", 0);
}

// Reads the picture's size only; the sizes stay 0 if a check fails. It must run before the dialog
// is created, because InitSelectorDialog scales the banner while handling the init message.
void LoadBanner()
{
    g_Selector.bannerWidth = 0;
    g_Selector.bannerHeight = 0;
    CoreString path = GetDataFolderPath();
    path += "/ScreenSelector.bmp";
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return;
    // Only the headers are needed.
    uint8_t header[256];
    size_t got = std::fread(header, 1, sizeof(header), file);
    // The real length is taken from the file itself, since the header's own length field could
    // claim more than is there, as in a truncated file.
    std::fseek(file, 0, SEEK_END);
    long fileSize = std::ftell(file);
    std::fclose(file);
    int32_t width = 0;
    int32_t height = 0;
    if (fileSize <= 0 || !ReadBitmapFileSize(header, got, width, height))
        return;
    // The pixel data must fit the file as the header says.
    uint64_t declared = 0;
    // Assembles the little-endian length at offset 2. ReadBitmapFileSize has already succeeded
    // here, so at least 26 bytes were read and these four are valid.
    for (int i = 0; i < 4; ++i)
        declared |= static_cast<uint64_t>(header[2 + i]) << (8 * i);
    if (declared > static_cast<uint64_t>(fileSize))
        return;
    g_Selector.bannerWidth = width;
    g_Selector.bannerHeight = height;
}

// Scales the banner to the control's height, keeps its proportions and centres it if it comes out
// narrower. For a 432 x 163 control, an 864 x 326 picture becomes exactly 432 x 163.
void ScaleSelectorBitmap(WindowHandle dialog)
{
    int32_t width = g_Selector.bannerWidth;
    int32_t height = g_Selector.bannerHeight;
    Rect rect;
    if (width <= 0 || height <= 0 || !win32::GetDlgItemRect(dialog, kSelectorBanner, rect))
        return;
    int32_t controlWidth = rect.right - rect.left;
    int32_t controlHeight = rect.bottom - rect.top;
    if (height != controlHeight && controlHeight > 0)
    {
        // The division is done in double and 0.5 rounds to the nearest pixel; in integers 163 /
        // 326 would already be 0.
        width = static_cast<int32_t>(static_cast<double>(controlHeight) / height * width + 0.5);
        height = controlHeight;
    }
    win32::SetDlgItemBitmap(dialog, kSelectorBanner, width, height);
    if (width < controlWidth || height < controlHeight)
    {
        // A 326 x 326 picture in a 432 x 163 control becomes 163 x 163. The surplus is 269, so the
        // left edge moves by 134 and the control shrinks to 163 wide. A picture wider than the
        // control gives no surplus and leaves that side unchanged.
        int32_t surplusX = width < controlWidth ? controlWidth - width : 0;
        int32_t surplusY = height < controlHeight ? controlHeight - height : 0;
        rect.left += surplusX / 2;
        rect.top += surplusY / 2;
        rect.right = rect.left + controlWidth - surplusX;
        rect.bottom = rect.top + controlHeight - surplusY;
        win32::SetDlgItemRect(dialog, kSelectorBanner, rect);
    }
}

// Returns a row of the resolution box, not a mode index, or -1 if the box is empty. The modes
// passed in must be the list rowToMode was built from, as the indices are used without a range
// check.
int32_t FindClosestResolution(const std::vector<ScreenResolution>& modes, int32_t width, int32_t height)
{
    int32_t best = -1;
    int64_t bestDistance = 0;
    for (size_t row = 0; row < g_Selector.rowToMode.size(); ++row)
    {
        const ScreenResolution& mode = modes[static_cast<size_t>(g_Selector.rowToMode[row])];
        // Distance is the width difference plus the height difference. For a target of 1024 x 768,
        // 800 x 600 scores 224 + 168 = 392 and 1280 x 720 scores 256 + 48 = 304, so the latter
        // wins. On a tie the earlier row stays.
        int64_t distance = std::llabs(static_cast<int64_t>(mode.width) - width) +
                           std::llabs(static_cast<int64_t>(mode.height) - height);
        if (best < 0 || distance < bestDistance)
        {
            best = static_cast<int32_t>(row);
            bestDistance = distance;
        }
    }
    return best;
}

// Rebuilds the resolution box for one screen mode and selects the row nearest to the wanted size.
// It runs when the dialog opens and again whenever the "Windowed" box or the monitor changes.
void FillResolutionList(bool fullscreen)
{
    WindowHandle page = GraphicsPage();
    g_Selector.rowToMode.clear();
    std::vector<ScreenResolution> modes;
    FetchResolutions(modes);
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    DesktopSize(desktopWidth, desktopHeight);
    win32::ComboResetContent(page, kSelectorResolution);
    for (size_t i = 0; i < modes.size(); ++i)
    {
        const ScreenResolution& mode = modes[i];
        // A window must be smaller than the desktop in both directions: on a 1920 x 1080 desktop
        // 1280 x 720 is kept and 1920 x 1080 is dropped. Mode 0 is exempt, so the list is not
        // empty as long as there is a mode.
        if (!fullscreen && i != 0 && !(mode.width < desktopWidth && mode.height < desktopHeight))
            continue;
        char text[100];
        std::snprintf(text, sizeof(text), "%i x %i%s", mode.width, mode.height,
                      mode.height > mode.width ? " (rotated)" : "");
        win32::ComboAddString(page, kSelectorResolution, text);
        // Must stay paired with the ComboAddString above: the row number in the box is the index
        // into this map.
        g_Selector.rowToMode.push_back(static_cast<int32_t>(i));
    }
    int32_t targetWidth = 0;
    int32_t targetHeight = 0;
    if (!g_Selector.resolutionsFilled)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        targetWidth = PlayerPrefsGetInt("Screenmanager Resolution Width",
                                        settings != nullptr ? settings->defaultScreenWidth : 1024);
        targetHeight = PlayerPrefsGetInt("Screenmanager Resolution Height",
                                         settings != nullptr ? settings->defaultScreenHeight : 768);
    }
    else
    {
        targetWidth = fullscreen ? g_Selector.fullscreenWidth : g_Selector.windowedWidth;
        targetHeight = fullscreen ? g_Selector.fullscreenHeight : g_Selector.windowedHeight;
    }
    int32_t row = FindClosestResolution(modes, targetWidth, targetHeight);
    if (row >= 0)
    {
        win32::ComboSetSelection(page, kSelectorResolution, row);
        const ScreenResolution& match = modes[static_cast<size_t>(g_Selector.rowToMode[static_cast<size_t>(row)])];
        // The first fill stores the match as both sizes, so each has a value before the player
        // toggles anything. Later fills update only the size of the mode being shown and leave the
        // other one to return to.
        if (!g_Selector.resolutionsFilled || !fullscreen)
        {
            g_Selector.windowedWidth = match.width;
            g_Selector.windowedHeight = match.height;
        }
        if (!g_Selector.resolutionsFilled || fullscreen)
        {
            g_Selector.fullscreenWidth = match.width;
            g_Selector.fullscreenHeight = match.height;
        }
    }
    g_Selector.resolutionsFilled = true;
}

// Rows are added in the order of the quality levels, and StoreChoices relies on this by saving the
// selected row as the level number.
void FillQualityList()
{
    WindowHandle page = GraphicsPage();
    win32::ComboResetContent(page, kSelectorQuality);
    if (QualitySettings* quality = GetQualitySettings())
        for (const QualitySetting& level : quality->m_QualitySettings)
            win32::ComboAddString(page, kSelectorQuality, level.name.c_str());
}

void FillMonitorList()
{
    WindowHandle page = GraphicsPage();
    win32::ComboResetContent(page, kSelectorMonitor);
    int32_t count = GetDisplayCount();
    // Starts at 0, so only displays to the left of the origin lower it.
    int32_t leftmost = 0;
    for (int32_t i = 0; i < count; ++i)
        if (const DisplayInfo* info = GetDisplayInfo(i))
            leftmost = std::min(leftmost, info->systemLeft);
    for (int32_t i = 0; i < count; ++i)
    {
        const DisplayInfo* info = GetDisplayInfo(i);
        const char* suffix = "";
        // Only the first and last displays get a side, and only when there are several. With left
        // edges at 0 and -1920, leftmost is -1920, so Display 1 is "(Right)" and Display 2 is
        // "(Left)".
        if (count > 1 && (i == 0 || i == count - 1) && info != nullptr)
            suffix = info->systemLeft > leftmost ? " (Right)" : " (Left)";
        char text[64];
        std::snprintf(text, sizeof(text), "Display %i%s", i + 1, suffix);
        win32::ComboAddString(page, kSelectorMonitor, text);
    }
    // A monitor override that is not negative wins over the stored preference. It is used once:
    // the reset below hands control to the player's selection from here on.
    int32_t selection = GetMonitorOverride();
    if (selection < 0)
        selection = PlayerPrefsGetInt("OrvexSelectMonitor", 0);
    // A stored monitor may no longer be connected: 2 with two displays becomes 1. With no displays
    // the inner minimum is -1 and the outer maximum brings it back to 0.
    selection = std::max(0, std::min(selection, count - 1));
    win32::ComboSetSelection(page, kSelectorMonitor, selection);
    SetMonitorOverride(-1);
    const PlayerSettings* settings = GetPlayerSettings();
    if (IsGfxDevice() && GetGfxDevice().GetRenderer() == kGfxRendererD3D9 && settings != nullptr &&
        settings->d3d9FullscreenMode == 0)
        win32::EnableDlgItem(page, kSelectorMonitor, false);
}

// Returns null when the row does not exist. Otherwise the pointer refers to the manager's own
// axis, so RemapInputRow changes the live binding through it.
const InputAxis* RowAxis(int32_t row, bool& negative)
{
    InputManager* input = GetInputManager();
    int32_t index = 0;
    if (input == nullptr || !GetInputRowAxis(row, index, negative))
        return nullptr;
    return &input->GetAxes()[static_cast<size_t>(index)];
}

std::string JoystickText(const InputAxis& axis)
{
    return "Joystick " + std::to_string(axis.joyNum) + " axis " + std::to_string(axis.axis);
}

// Rewrites the texts of one row, both for the initial fill and after a remap. Key axes use two
// columns; a joystick axis has one binding, so its third column stays empty.
void FillInputRow(int32_t row)
{
    bool negative = false;
    const InputAxis* axis = RowAxis(row, negative);
    if (axis == nullptr)
        return;
    WindowHandle page = InputPage();
    win32::ListViewSetItemText(page, kSelectorInputList, row, 0, axis->GetDescriptiveName(negative).c_str());
    char buffer[64];
    if (axis->type == 0)
    {
        int32_t primary = negative ? axis->negativeButton : axis->positiveButton;
        int32_t secondary = negative ? axis->altNegativeButton : axis->altPositiveButton;
        win32::ListViewSetItemText(page, kSelectorInputList, row, 1, KeyDisplayName(primary, buffer, sizeof(buffer)));
        win32::ListViewSetItemText(page, kSelectorInputList, row, 2, KeyDisplayName(secondary, buffer, sizeof(buffer)));
    }
    else
    {
        win32::ListViewSetItemText(page, kSelectorInputList, row, 1, JoystickText(*axis).c_str());
    }
}

// Columns are added without removing earlier ones, so this is meant to run once per dialog.
// Changes to a single binding go through FillInputRow.
void FillInputList()
{
    WindowHandle page = InputPage();
    const int32_t kFullRowSelect = 0x20;
    const int32_t kBorderSelect = 0x8000;
    win32::ListViewSetStyle(page, kSelectorInputList, kFullRowSelect | kBorderSelect);
    Rect rect;
    win32::GetDlgItemRect(page, kSelectorInputList, rect);
    // Three equal columns: a list from 8 to 412 is 404 wide, and (404 - 20) / 3 gives 128 each.
    int32_t width = (rect.right - rect.left - 20) / 3;
    const char* const columns[] = {"Control", "Primary", "Secondary"};
    for (const char* column : columns)
        win32::ListViewAddColumn(page, kSelectorInputList, column, width);
    int32_t rows = CountInputRows();
    win32::ListViewSetItemCount(page, kSelectorInputList, rows);
    for (int32_t row = 0; row < rows; ++row)
        FillInputRow(row);
}

// Only sets the prompt, whose text arrives as the creation parameter. It handles no command, so
// the window is closed by RunInputCaptureDialog's loop and not from here.
intptr_t InputCaptureDialogProc(WindowHandle dialog, uint32_t message, uintptr_t, intptr_t lParam)
{
    if (message != win32::kWmInitDialog)
        return 0;
    win32::SetDlgItemText(dialog, kSelectorCapturePrompt, reinterpret_cast<const char*>(lParam));
    return 1;
}

typedef float JoystickTable[kJoystickRowCount][kJoystickAxisCount];

// Finds the axis that moved furthest from its resting value. Row 0 is not searched, so a reported
// joystick number is at least 1. The outputs are left untouched when it returns false.
bool DetectJoystickAxisMotion(const InputManager& input, const JoystickTable& baseline, int32_t& joystick,
                              int32_t& axis)
{
    // The threshold doubles as the first best value: a move from 0.1 to 0.5 counts with 0.4, while
    // one of exactly 0.3 does not. Comparing with a baseline lets a control that rests away from
    // zero stay unnoticed until it is moved.
    float best = 0.3f;
    bool found = false;
    for (int32_t row = 1; row < kJoystickRowCount; ++row)
        for (int32_t index = 0; index < kJoystickAxisCount; ++index)
        {
            float deviation = std::fabs(input.GetJoystickAxis(row, index) - baseline[row][index]);
            if (deviation > best)
            {
                best = deviation;
                joystick = row;
                axis = index;
                found = true;
            }
        }
    return found;
}

// The capture prompt's loop; true with a key code or a joystick axis.
bool RunInputCaptureDialog(const InputAxis& axis, bool negative, int32_t& keyCode, int32_t& joystick,
                           int32_t& joystickAxis)
{
    bool joystickAxisRow = axis.type == 2;
    std::string prompt = joystickAxisRow ? "Move the joystick axis for:\r\n" : "Press a button or key for:\r\n";
    prompt += axis.GetDescriptiveName(negative).c_str();
    if (joystickAxisRow)
        prompt += " or press escape";
    WindowHandle owner = g_Selector.dialog;
    // The window is modeless and the loop below stands in for a modal one, because the input
    // manager has to be updated between messages. The prompt's text must stay alive while the init
    // message reads it.
    WindowHandle capture = win32::CreateDialogParam(
        MakeTemplate(kSelectorCaptureTemplate, "Input Configuration", 260, 70, false, kCaptureControls), owner,
        &InputCaptureDialogProc, reinterpret_cast<intptr_t>(prompt.c_str()));
    if (capture == nullptr)
        return false;
    win32::ShowWindow(capture, win32::kSwShow);
    // Input has to be directed at the prompt and activated before the first update, and both are
    // undone after the loop.
    RetargetInput(capture);
    ActivateInput();
    // Disabling the owner makes the prompt behave as modal: the player cannot start a second
    // capture or press Play meanwhile.
    win32::EnableWindow(owner, false);

    bool captured = false;
    bool first = true;
    JoystickTable baseline = {};
    for (;;)
    {
        win32::Message message;
        while (win32::PeekMessage(message, win32::kPmRemove))
        {
            // Dialog navigation may consume a message, but the input code still has to see it;
            // otherwise keys such as Tab or Enter could not be bound. That is why
            // ProcessInputMessage runs outside this branch.
            if (!win32::IsDialogMessage(capture, message))
            {
                win32::TranslateMessage(message);
                win32::DispatchMessage(message);
            }
            bool handled = false;
            ProcessInputMessage(message.window, message.message, message.wParam, message.lParam, handled);
        }
        UpdateInputFrame();
        InputManager* input = GetInputManager();
        if (input == nullptr)
            break;
        // The first pass only records where the joystick axes rest and accepts nothing, so a key
        // reported as pressed in that pass is not taken for the answer.
        if (first)
        {
            for (int32_t row = 0; row < kJoystickRowCount; ++row)
                for (int32_t index = 0; index < kJoystickAxisCount; ++index)
                    baseline[row][index] = input->GetJoystickAxis(row, index);
            first = false;
        }
        else if (!joystickAxisRow)
        {
            // There is no cancel key for this kind of row: whatever key is reported first becomes
            // the binding.
            if (input->GetFirstKeyDown(keyCode))
            {
                captured = true;
                break;
            }
        }
        else
        {
            if (DetectJoystickAxisMotion(*input, baseline, joystick, joystickAxis))
            {
                captured = true;
                break;
            }
            // Checked after the motion test, so an axis moved in the same pass wins over a cancel.
            if (input->GetKey(27) || input->GetKey(kMouseButtonKeyCode))
                break;
        }
        win32::WaitForDialogInput(20);
    }

    // The owner is enabled before the prompt is destroyed. Windows does not activate a disabled
    // window, so in the reverse order the focus could go to another program.
    win32::EnableWindow(owner, true);
    DeactivateInput();
    RetargetInput(owner);
    win32::DestroyWindow(capture, nullptr);
    return captured;
}

// Saves the four keys by name, even if only one changed, in the form LoadInputPreferences reads
// back. The const_cast is there to reuse AxisKeyField; the axis is only read.
void StoreKeyPreferences(const InputAxis& axis)
{
    InputAxis& mutableAxis = const_cast<InputAxis&>(axis);
    for (int32_t which = 0; which < 4; ++which)
        PlayerPrefsSetString(PrefKey(kKeyPrefixes[which], axis), KeyCodeToName(*AxisKeyField(mutableAxis, which)));
}

// Handles a double-click on the list. Column 0 is the control's name and cannot be remapped; 1 is
// the primary and 2 the secondary binding. A cancelled capture leaves the axis and the preferences
// as they were.
void RemapInputRow(int32_t row, int32_t column)
{
    bool negative = false;
    InputAxis* axis = const_cast<InputAxis*>(RowAxis(row, negative));
    if (axis == nullptr || column < 1 || column > 2)
        return;
    if (axis->type != 0 && axis->type != 2)
        return;
    if (axis->type == 2 && column == 2)
        return;
    int32_t keyCode = 0;
    int32_t joystick = 0;
    int32_t joystickAxis = 0;
    bool captured = RunInputCaptureDialog(*axis, negative, keyCode, joystick, joystickAxis);
    if (!captured)
        return;
    if (axis->type == 0)
    {
        // Column picks the primary or alternative pair and the row's direction picks within it:
        // column 2 on a negative row gives 2 + 1 = 3, the alternative negative key.
        int32_t which = (column == 1 ? 0 : 2) + (negative ? 1 : 0);
        *AxisKeyField(*axis, which) = keyCode;
        StoreKeyPreferences(*axis);
    }
    else
    {
        axis->joyNum = joystick;
        axis->axis = joystickAxis;
        PlayerPrefsSetString(PrefKey(kJoystickNumberPrefix, *axis), CoreString(std::to_string(joystick).c_str()));
        PlayerPrefsSetString(PrefKey(kJoystickAxisPrefix, *axis), CoreString(std::to_string(joystickAxis).c_str()));
    }
    FillInputRow(row);
}

// Reads the controls of the graphics page, so it has to run before ClosePages destroys them.
void StoreChoices()
{
    WindowHandle page = GraphicsPage();
    int32_t row = win32::ComboGetSelection(page, kSelectorResolution);
    // Accepted without a choice (the kit's user that accepts at once, no
    // dialog on the screen) the stored size stays: the nearest display mode
    // would replace a window's size by the desktop's at every start.
    if (g_Selector.resolutionChosen && row >= 0 && static_cast<size_t>(row) < g_Selector.rowToMode.size())
    {
        std::vector<ScreenResolution> modes;
        FetchResolutions(modes);
        size_t mode = static_cast<size_t>(g_Selector.rowToMode[static_cast<size_t>(row)]);
        // The mode list is fetched anew and may have become shorter since the rows were built, so
        // the mapped index is checked again before use.
        if (mode < modes.size())
        {
            PlayerPrefsSetInt("Screenmanager Resolution Width", modes[mode].width);
            PlayerPrefsSetInt("Screenmanager Resolution Height", modes[mode].height);
        }
    }
    int32_t quality = win32::ComboGetSelection(page, kSelectorQuality);
    // No selection, or a row beyond the known levels, falls back to the level now in force, so a
    // valid entry is written where levels exist.
    if (quality < 0 || quality >= QualityLevelCount())
        quality = CurrentQualityLevel();
    PlayerPrefsSetInt("OrvexGraphicsQuality", quality);
    // The box says "Windowed" while the preference says full screen, hence the inversion.
    PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", win32::IsDlgButtonChecked(page, kSelectorWindowed) ? 0 : 1);
    if (SupportsStereo())
        PlayerPrefsSetInt("Screenmanager Stereo 3D", win32::IsDlgButtonChecked(page, kSelectorStereo) ? 1 : 0);
    int32_t monitor = win32::ComboGetSelection(page, kSelectorMonitor);
    if (monitor >= 0)
        PlayerPrefsSetInt("OrvexSelectMonitor", monitor);
}

void ClosePages()
{
    // Iterates by reference so that the stored handles themselves become null; a second call then
    // does nothing and OnNotify skips the closed pages.
    for (WindowHandle& page : g_Selector.pages)
    {
        if (page != nullptr)
            win32::DestroyWindow(page, nullptr);
        page = nullptr;
    }
}

// The pages pass their commands and notifications to the main dialog.
intptr_t SelectorPageProc(WindowHandle page, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    if (message == win32::kWmInitDialog)
        return 1;
    if (message == win32::kWmCommand || message == win32::kWmNotify)
        return ScreenSelectorDialogProc(win32::GetParent(page), message, wParam, lParam);
    return 0;
}

// Centres a page in the tab control without resizing it. A 420 x 200 page in a 432 x 220 tab at
// (10, 180) lands at (16, 190). The page is a child window, so these are coordinates within the
// dialog.
void PlacePage(WindowHandle dialog, WindowHandle page, const Rect& tab)
{
    Rect pageRect;
    win32::GetWindowRect(page, pageRect);
    int32_t width = pageRect.right - pageRect.left;
    int32_t height = pageRect.bottom - pageRect.top;
    int32_t x = tab.left + (tab.right - tab.left - width) / 2;
    int32_t y = tab.top + (tab.bottom - tab.top - height) / 2;
    win32::SetWindowPos(page, nullptr, x, y, 0, 0, win32::kSwpNoSize | win32::kSwpNoZOrder);
    (void)dialog;
}

void CentreDialog(WindowHandle dialog)
{
    Rect rect;
    win32::GetWindowRect(dialog, rect);
    int32_t width = rect.right - rect.left;
    int32_t height = rect.bottom - rect.top;
    int32_t areaWidth = 0;
    int32_t areaHeight = 0;
    DesktopSize(areaWidth, areaHeight);
    win32::SetWindowPos(dialog, nullptr, (areaWidth - width) / 2, (areaHeight - height) / 2, 0, 0,
                        win32::kSwpNoSize | win32::kSwpNoZOrder);
    win32::SetForegroundWindow(dialog);
}

// Builds the dialog's contents during its init message. The pages are created first, because the
// fill functions below look up their windows through g_Selector.
void InitSelectorDialog(WindowHandle dialog)
{
    g_Selector.dialog = dialog;
    // Reset for each opening: otherwise a second run would start from the sizes remembered by the
    // previous one and not from the preferences.
    g_Selector.resolutionsFilled = false;
    g_Selector.resolutionChosen = false;
    win32::TabInsertItem(dialog, kSelectorTabs, 0, "Graphics");
    win32::TabInsertItem(dialog, kSelectorTabs, 1, "Input");
    g_Selector.pages[0] = win32::CreateDialogParam(
        MakeTemplate(kSelectorGraphicsPage, nullptr, 420, 200, true, kGraphicsControls), dialog, &SelectorPageProc, 0);
    g_Selector.pages[1] = win32::CreateDialogParam(
        MakeTemplate(kSelectorInputPage, nullptr, 420, 200, true, kInputControls), dialog, &SelectorPageProc, 0);
    Rect tab;
    win32::GetDlgItemRect(dialog, kSelectorTabs, tab);
    for (int32_t i = 0; i < 2; ++i)
        if (g_Selector.pages[i] != nullptr)
        {
            PlacePage(dialog, g_Selector.pages[i], tab);
            win32::ShowWindow(g_Selector.pages[i], i == 0 ? win32::kSwShow : win32::kSwHide);
        }
    CentreDialog(dialog);
    ScaleSelectorBitmap(dialog);

    const PlayerSettings* settings = GetPlayerSettings();
    CoreString title(settings != nullptr ? settings->productName.c_str() : "");
    title += " Configuration";
    SetWideTitle(dialog, title);

    WindowHandle page = GraphicsPage();
    bool fullscreen = PlayerPrefsGetInt("Screenmanager Is Fullscreen mode",
                                        settings != nullptr && settings->defaultIsFullScreen ? 1 : 0) != 0;
    // Under Win32, selections and check marks set from code raise no change or click notification,
    // so this filling does not mark the resolution as chosen by the player.
    FillResolutionList(fullscreen);
    FillQualityList();
    int32_t levels = QualityLevelCount();
    int32_t quality = PlayerPrefsGetInt("OrvexGraphicsQuality", CurrentQualityLevel());
    // The stored level may come from a longer list: 5 with three levels selects row 2. Without
    // levels nothing is selected.
    if (levels > 0)
        win32::ComboSetSelection(page, kSelectorQuality, std::max(0, std::min(quality, levels - 1)));
    FillMonitorList();
    win32::CheckDlgButton(page, kSelectorWindowed, !fullscreen);
    if (SupportsStereo())
        win32::CheckDlgButton(page, kSelectorStereo, PlayerPrefsGetInt("Screenmanager Stereo 3D", 1) != 0);
    else
        win32::ShowDlgItem(page, kSelectorStereo, false);
    InitializeInput(dialog);
    FillInputList();
}

// Receives commands of the main dialog and, through SelectorPageProc, those of both pages. The
// page controls are therefore read from the page, while EndDialog gets the main dialog.
void OnCommand(WindowHandle dialog, int32_t id, uint32_t code)
{
    WindowHandle page = GraphicsPage();
    switch (id)
    {
    case kSelectorWindowed:
        if (code == win32::kBnClicked)
        {
            g_Selector.resolutionChosen = true;
            // The list depends on the mode, so it is rebuilt at once. The argument means full
            // screen, the opposite of the box.
            FillResolutionList(!win32::IsDlgButtonChecked(page, kSelectorWindowed));
        }
        break;
    case kSelectorResolution:
        if (code == win32::kCbnSelChange)
        {
            g_Selector.resolutionChosen = true;
            int32_t row = win32::ComboGetSelection(page, kSelectorResolution);
            std::vector<ScreenResolution> modes;
            FetchResolutions(modes);
            if (row >= 0 && static_cast<size_t>(row) < g_Selector.rowToMode.size())
            {
                size_t mode = static_cast<size_t>(g_Selector.rowToMode[static_cast<size_t>(row)]);
                if (mode < modes.size())
                {
                    // An explicit pick replaces both remembered sizes, so toggling "Windowed"
                    // afterwards looks for the row nearest to this pick.
                    g_Selector.windowedWidth = g_Selector.fullscreenWidth = modes[mode].width;
                    g_Selector.windowedHeight = g_Selector.fullscreenHeight = modes[mode].height;
                }
            }
        }
        break;
    case kSelectorMonitor:
        if (code == win32::kCbnSelChange)
        {
            g_Selector.resolutionChosen = true;
            int32_t row = win32::ComboGetSelection(page, kSelectorMonitor);
            if (row >= 0)
                PlayerPrefsSetInt("OrvexSelectMonitor", row);
            FillResolutionList(!win32::IsDlgButtonChecked(page, kSelectorWindowed));
        }
        break;
    case win32::kDialogOk:
        // The order matters: the choices are read from the pages, then the pages are destroyed,
        // then the dialog ends.
        StoreChoices();
        ClosePages();
        win32::EndDialog(dialog, win32::kDialogOk);
        break;
    case win32::kDialogCancel:
        ClosePages();
        win32::EndDialog(dialog, win32::kDialogCancel);
        break;
    default:
        break;
    }
}

void OnNotify(const win32::NotifyHeader& header)
{
    if (header.id == static_cast<uintptr_t>(kSelectorTabs) && header.code == win32::kTcnSelChange)
    {
        // Both pages exist all the time and switching tabs only shows one and hides the other, so
        // unsaved choices on the hidden page are kept.
        int32_t selected = win32::TabGetSelection(g_Selector.dialog, kSelectorTabs);
        for (int32_t i = 0; i < 2; ++i)
            if (g_Selector.pages[i] != nullptr)
                win32::ShowWindow(g_Selector.pages[i], i == selected ? win32::kSwShow : win32::kSwHide);
    }
    else if (header.id == static_cast<uintptr_t>(kSelectorInputList) && header.code == win32::kNmDblClk)
    {
        // For a double-click the list sends a longer structure that begins with this header, which
        // is what makes the cast valid. It must not be applied to other notifications.
        const auto& activate = reinterpret_cast<const win32::ItemActivate&>(header);
        RemapInputRow(activate.item, activate.subItem);
    }
}
} // namespace

// Counts rows by the same rule GetInputRowAxis walks them, and the two must be changed together.
// An axis with a negative key gives two rows, one without gives one, and types other than 0 and 2
// give none.
int32_t CountInputRows()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return 0;
    int32_t rows = 0;
    for (const InputAxis& axis : input->GetAxes())
        if (axis.type == 0 || axis.type == 2)
            rows += axis.negativeButton != 0 ? 2 : 1;
    return rows;
}

// Translates a list row into an axis and a direction by walking the axes in order. With a two-way
// key axis, an axis of type 1 and a one-way joystick axis, rows 0 and 1 are the first axis,
// positive then negative, and row 2 is the third. The outputs are set only on success.
bool GetInputRowAxis(int32_t row, int32_t& axisIndex, bool& negative)
{
    InputManager* input = GetInputManager();
    if (input == nullptr || row < 0)
        return false;
    int32_t at = 0;
    const dynamic_array<InputAxis>& axes = input->GetAxes();
    for (size_t i = 0; i < axes.size(); ++i)
    {
        const InputAxis& axis = axes[i];
        if (axis.type != 0 && axis.type != 2)
            continue;
        for (int32_t direction = 0; direction < (axis.negativeButton != 0 ? 2 : 1); ++direction, ++at)
            if (at == row)
            {
                axisIndex = static_cast<int32_t>(i);
                negative = direction == 1;
                return true;
            }
    }
    return false;
}

// Writes into the caller's buffer and returns it, so the text lasts only until the buffer is
// reused. Names longer than the capacity are cut off and stay terminated.
const char* KeyDisplayName(int32_t code, char* buffer, size_t capacity)
{
    const char* fixed = code == 323   ? "Left Mouse"
                        : code == 324 ? "Right Mouse"
                        : code == 325 ? "Middle Mouse"
                                      : nullptr;
    if (fixed != nullptr)
        std::snprintf(buffer, capacity, "%s", fixed);
    else
        std::snprintf(buffer, capacity, "%s", KeyCodeToName(code).c_str());
    return buffer;
}

// Checks a BMP header and gives the picture's size, with the height made positive. The size
// parameter is the number of header bytes in memory, not the file's length. Width and height are
// written only when it returns true.
bool ReadBitmapFileSize(const uint8_t* data, size_t size, int32_t& width, int32_t& height)
{
    // These helpers assemble little-endian values and do no range check; the size tests below must
    // cover each offset they are given.
    auto u16 = [data](size_t at) { return static_cast<uint32_t>(data[at] | (data[at + 1] << 8)); };
    auto u32 = [data](size_t at)
    {
        return static_cast<uint32_t>(data[at]) | (static_cast<uint32_t>(data[at + 1]) << 8) |
               (static_cast<uint32_t>(data[at + 2]) << 16) | (static_cast<uint32_t>(data[at + 3]) << 24);
    };
    const size_t kFileHeader = 14;
    // 14 bytes of file header plus 12 of the smallest picture header: 26 bytes cover the reads up
    // to offset 25.
    if (data == nullptr || size < kFileHeader + 12 || data[0] != 'B' || data[1] != 'M')
        return false;
    uint32_t fileSize = u32(2);
    uint32_t pixelOffset = u32(10);
    uint32_t headerSize = u32(14);
    // Besides rejecting pixels that would overlap the headers, this guarantees pixelOffset <=
    // fileSize, so the unsigned subtraction further down cannot wrap.
    if (fileSize < kFileHeader + 12 || pixelOffset < kFileHeader + headerSize || pixelOffset > fileSize)
        return false;
    int64_t w = 0;
    int64_t h = 0;
    uint32_t planes = 0;
    uint32_t bits = 0;
    // The 12-byte header stores width and height as unsigned 16-bit values; the longer ones use
    // signed 32-bit values, which moves the later fields by four bytes.
    if (headerSize == 12)
    {
        w = u16(18);
        h = u16(20);
        planes = u16(22);
        bits = u16(24);
    }
    else if (headerSize >= 40 && headerSize <= 124)
    {
        // In this layout the bit count ends at offset 29, so 30 bytes are needed and not just the
        // 26 checked above.
        if (size < kFileHeader + 16)
            return false;
        w = static_cast<int32_t>(u32(18));
        h = static_cast<int32_t>(u32(22));
        planes = u16(26);
        bits = u16(28);
    }
    else
    {
        return false;
    }
    // A negative height marks rows stored from top to bottom. In 64 bits even the smallest 32-bit
    // value can be negated without overflow.
    if (h < 0)
        h = -h;
    if (planes != 1 || w <= 0 || h <= 0 || w > 32768 || h > 32768)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return false;
    // Rows are padded to 4 bytes; the pixels must fit before the file's end.
    uint64_t rowBytes = ((static_cast<uint64_t>(w) * bits + 31) / 32) * 4;
    if (rowBytes * static_cast<uint64_t>(h) > fileSize - pixelOffset)
        return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

intptr_t ScreenSelectorDialogProc(win32::WindowHandle dialog, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    switch (message)
    {
    case win32::kWmInitDialog:
        InitSelectorDialog(dialog);
        return 1;
    case win32::kWmCommand:
        // The low word holds the control id and the high word the notification code. Going through
        // int16_t restores negative ids: 0xFFFF becomes -1.
        OnCommand(dialog, static_cast<int32_t>(static_cast<int16_t>(wParam & 0xFFFFu)),
                  static_cast<uint32_t>((wParam >> 16) & 0xFFFFu));
        return 1;
    case win32::kWmNotify:
        if (lParam != 0)
            OnNotify(*reinterpret_cast<const win32::NotifyHeader*>(lParam));
        return 1;
    default:
        return 0;
    }
}

// Applies stored bindings to the live axes. ShowScreenSelector calls it before the dialog opens,
// so the input list shows the player's bindings and not the built-in ones.
void LoadInputPreferences()
{
    InputManager* input = GetInputManager();
    if (input == nullptr)
        return;
    for (InputAxis& axis : input->GetAxes())
    {
        if (axis.type == 0)
        {
            for (int32_t which = 0; which < 4; ++which)
            {
                CoreString name = PlayerPrefsGetString(PrefKey(kKeyPrefixes[which], axis), CoreString());
                // A name that yields code 0 leaves the axis's current key in place, so each of the
                // four keys falls back on its own.
                if (int32_t code = KeyNameToKeyCode(name.c_str()))
                    *AxisKeyField(axis, which) = code;
            }
        }
        else if (axis.type == 2)
        {
            CoreString number = PlayerPrefsGetString(PrefKey(kJoystickNumberPrefix, axis), CoreString());
            CoreString index = PlayerPrefsGetString(PrefKey(kJoystickAxisPrefix, axis), CoreString());
            // The two numbers are checked separately, and text that is not numeric keeps the
            // axis's present value.
            if (!number.empty() && IsNumericText(number))
                axis.joyNum = StringToInt(number.c_str());
            if (!index.empty() && IsNumericText(index))
                axis.axis = StringToInt(index.c_str());
        }
    }
}

// Returns true when the start should go on, including when no dialog was needed, and false only
// when the player quit.
bool ShowScreenSelector()
{
    const PlayerSettings* settings = GetPlayerSettings();
    int32_t mode = settings != nullptr ? settings->displayResolutionDialog : 0;
    // Mode 1 shows the dialog each time; mode 2 only with a modifier key held or the command line
    // argument given; other values, and missing settings, skip it. A skipped dialog also skips the
    // steps below, so no defaults are written here.
    if (mode == 2)
    {
        if (!IsModifierDown() && !HasCommandLineArgument("show-screen-selector"))
            return true;
    }
    else if (mode != 1)
    {
        return true;
    }
    // The preparation must come before DialogBoxParam, which returns only after the dialog has
    // closed: the init handler already reads the preferences, the bindings and the banner's size.
    WriteMissingDefaults();
    LoadInputPreferences();
    LoadBanner();
    intptr_t result =
        win32::DialogBoxParam(MakeTemplate(kSelectorMainTemplate, "ScreenSel", 452, 440, false, kMainControls), nullptr,
                              &ScreenSelectorDialogProc, 0);
    // The window is gone by now, so its handle must not stay in the shared state.
    g_Selector.dialog = nullptr;
    g_Selector.bannerWidth = 0;
    g_Selector.bannerHeight = 0;
    return result != win32::kDialogCancel;
}
