/*
 * Creates the player's main window and answers the messages sent to it. MainWindowProc first
 * offers a message to the single-instance check, then switches on its kind: a case that returns
 * has given the final answer, a case that breaks goes on to CommonPath, where the input layer, the
 * cursor, the IME and finally DefWindowProc get their turn. Layers above are reached through the
 * hooks in g_Services, tested for null before they are called. Activation, quitting and embedding
 * are recorded in the shared PlayerShellState, which CommonPath also reads to decide whether the
 * input layer takes part.
 */
#include "Platform/Windows/MainWindow.h"

#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerFrame.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/SingleInstance.h"
#include "Platform/Windows/WinErrors.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/PlayerLoop/Player/PlayerPause.h"

namespace
{
PlayerWindowServices g_Services;
// Written by the WM_SIZE case alone. It is cleared after Resize returns, so a resize handler run
// for a restored window still sees true.
bool g_WindowMinimized = false;

const int32_t kDefaultWidth = 320;
const int32_t kDefaultHeight = 240;
// Applies to the whole window, frame included, as WM_GETMINMAXINFO counts it; the client area can
// be smaller.
const int32_t kMinimumTrackSize = 128;
const uint32_t kFrameTimerPeriodMs = 10;
// lParam bit 30: the key was already down (a repeat).
const intptr_t kKeyRepeatBit = 1 << 30;

// A missing hook counts as no screen manager; the null test must stay first, as it guards the
// call.
bool HasScreenManager()
{
    return g_Services.hasScreenManager != nullptr && g_Services.hasScreenManager();
}

bool IsFullscreen()
{
    return HasScreenManager() && g_Services.isFullscreen != nullptr && g_Services.isFullscreen();
}

// Reads an on/off player setting; a hook left null reads as off.
bool Setting(bool (*query)())
{
    return query != nullptr && query();
}

// Exactly one of the two runs: an installed hook replaces the start-up SetAllowCursorLock and does
// not add to it.
void AllowCursorLock(bool allowed)
{
    if (g_Services.setAllowCursorLock != nullptr)
        g_Services.setAllowCursorLock(allowed);
    else
        SetAllowCursorLock(allowed);
}

void InputActive(bool active)
{
    if (g_Services.activateInput != nullptr)
        g_Services.activateInput(active);
}

void ApplicationFocus(bool focused)
{
    if (g_Services.sendApplicationFocus != nullptr)
        g_Services.sendApplicationFocus(focused);
}

void Resize(win32::WindowHandle window, int32_t width, int32_t height)
{
    if (g_Services.handleWindowResize != nullptr)
        g_Services.handleWindowResize(window, width, height);
}

bool IsOpenGLDevice()
{
    GfxDevice* device = GetMainGfxDevice();
    return device != nullptr && IsOpenGLRenderer(device->GetRenderer());
}

// WM_DISPLAYCHANGE is handled only for a borderless full-screen window.
bool IsBorderlessWindowMode()
{
    GfxDevice* device = GetMainGfxDevice();
    if (device == nullptr)
        return false;
    const PlayerShellOptions& options = GetPlayerShellOptions();
    const int32_t renderer = device->GetRenderer();
    // Renderers 2 and 18 are judged by the Direct3D 11 option, renderer 1 by the Direct3D 9
    // option. Any other renderer gives false, so its display changes never reach
    // handleDisplayChange.
    if (renderer == 2 || renderer == 18)
        return options.d3d11FullscreenMode == 1;
    return renderer == 1 && options.d3d9FullscreenMode == 1;
}

// The low word of wParam is the activation state (0 = deactivated), the high word is non-zero
// while the window is minimised. With 0x00010001 the window becomes active but minimised: it is
// marked active, yet input and focus are held back.
void OnActivate(win32::WindowHandle window, uintptr_t wParam)
{
    PlayerShellState& state = GetPlayerShellState();
    const bool active = (wParam & 0xFFFFu) != 0;
    if (active)
    {
        // A full screen minimised when it lost the focus comes back with the
        // focus: the X window stays on screen while minimised (nothing on
        // X iconifies it), and only a window shown again presents its
        // frames. Focus also leaves and returns at once when the window
        // takes it from the pointer at mapping.
        if (win32::IsIconic(window))
            win32::ShowWindow(window, win32::kSwRestore);
        // Only the change from inactive to active resumes the player. windowActive is therefore
        // updated at the end of the branch; set earlier, this test could never succeed.
        if (!state.windowActive && HasScreenManager())
        {
            SetPlayerPaused(kPlayerRunning, true);
            AllowCursorLock(true);
            // Position and size are ignored because of the two flags; the null insert-after handle
            // is HWND_TOP, so the call only raises the window.
            win32::SetWindowPos(window, nullptr, 0, 0, 0, 0, win32::kSwpNoMove | win32::kSwpNoSize);
        }
        if (((wParam >> 16) & 0xFFFFu) == 0)
        {
            InputActive(true);
            ApplicationFocus(true);
            if (HasScreenManager() && g_Services.restoreExclusiveFullscreen != nullptr)
                g_Services.restoreExclusiveFullscreen();
        }
        state.windowActive = true;
        return;
    }
    // Pauses once, on the change from active to inactive, and not after WM_DESTROY has completed
    // the quit. A player that should keep running in the background loses the cursor lock but is
    // not paused.
    if (state.windowActive && !state.quitCompleted)
    {
        AllowCursorLock(false);
        if (!PlayerShouldKeepRunning())
            SetPlayerPaused(kPlayerPauseRequested, true);
    }
    // The activation branch undoes this through its IsIconic test.
    if (IsFullscreen() && !Setting(g_Services.visibleInBackground))
        win32::ShowWindow(window, win32::kSwMinimize);
    ApplicationFocus(false);
    InputActive(false);
    state.windowActive = false;
}

// A refused quit leaves the window and all state untouched. Otherwise the order matters: graphics,
// window, window class.
void OnClose(win32::WindowHandle window)
{
    if (!RequestPlayerQuit(false))
        return;
    // An OpenGL context draws into its window, so the player is shut down while that window still
    // exists.
    if (IsOpenGLDevice())
        PlayerShutdown();
    win32::DestroyWindow(window, nullptr);
    // Win32 refuses to unregister a class that still has windows, so this follows DestroyWindow.
    UnregisterWindowClass("OrvexWndClass");
    PlayerShellState& state = GetPlayerShellState();
    if (window == state.mainWindow)
        state.mainWindow = nullptr;
}

// Steps 3 and 4 of the procedure: the input layer, the cursor, the IME.
intptr_t CommonPath(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    const PlayerShellState& state = GetPlayerShellState();
    intptr_t result = 0;
    // Before the player runs and while the splash scene loads, messages skip input and cursor and
    // go straight to the IME and the default handling.
    if (state.playerRunning && !state.splashSceneLoading)
    {
        bool handled = g_Services.processInputMessage != nullptr &&
                       g_Services.processInputMessage(window, message, wParam, lParam, &result);
        // The cursor hook is asked even when the input layer has handled the message, and its
        // answer of 1 then wins over the input layer's result.
        if (g_Services.handleCursorMessage != nullptr &&
            g_Services.handleCursorMessage(window, message, wParam, lParam))
            return 1;
        if (handled)
            return result;
    }
    if (g_Services.processImeMessage != nullptr &&
        g_Services.processImeMessage(window, message, wParam, lParam, &result))
        return result;
    return win32::DefWindowProc(window, message, wParam, lParam);
}
} // namespace

// Replaces the whole set: a member that is null in the new set drops the hook installed before.
void SetPlayerWindowServices(const PlayerWindowServices& services)
{
    g_Services = services;
}

const PlayerWindowServices& GetPlayerWindowServices()
{
    return g_Services;
}

bool IsMainWindowMinimized()
{
    return g_WindowMinimized;
}

win32::WindowHandle CreateMainWindow()
{
    PlayerShellState& state = GetPlayerShellState();
    win32::CreateWindowDesc desc;
    desc.className = "OrvexWndClass";
    desc.title = u"";
    desc.style = g_Services.windowedStyle != nullptr ? g_Services.windowedStyle() : win32::kWsOverlappedWindow;
    desc.width = kDefaultWidth;
    desc.height = kDefaultHeight;
    desc.instance = GetInstanceHandle();
    // Without the visible style the window is created hidden, and the extended style keeps it from
    // taking the focus.
    if (HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow"))
    {
        desc.style &= ~win32::kWsVisible;
        desc.exStyle = win32::kWsExNoActivate;
    }
    if (HasCommandLineArgument("parentHWND"))
    {
        state.embeddedInParent = true;
        intptr_t parent = 0;
        // The height is passed before the width. The size in desc after this call is the one
        // stored in the preferences below, together with windowed mode.
        ReadParentWindowOption(desc.style, desc.height, desc.width, parent);
        desc.parent = reinterpret_cast<win32::WindowHandle>(parent);
        PlayerPrefsSetInt("Screenmanager Resolution Width", desc.width);
        PlayerPrefsSetInt("Screenmanager Resolution Height", desc.height);
        PlayerPrefsSetInt("Screenmanager Is Fullscreen mode", 0);
    }
    int32_t error = 0;
    win32::WindowHandle window = win32::CreateWindowEx(desc, &error);
    if (window == nullptr)
    {
        // Stored before the fatal exit, which does not return to this point with a usable window.
        SetLastWinError(error);
        FatalErrorExit("Failed to create window");
    }
    // The window record learns of the window before the title is set and before the caller can
    // show it.
    if (g_Services.attachWindow != nullptr)
        g_Services.attachWindow(window);
    char16_t title[1024];
    const char* product = g_Services.productName != nullptr ? g_Services.productName() : "";
    // A result of 0 means nothing was converted; the buffer is then terminated by hand so that
    // SetWindowText gets an empty title.
    if (UTF8ToWide(product, title, sizeof(title) / sizeof(title[0])) == 0)
        title[0] = 0;
    win32::SetWindowText(window, title);
    return window;
}

void ShowMainWindow(void* window, bool hidden, int32_t showCommand)
{
    win32::ShowWindow(window, hidden ? win32::kSwHide : showCommand);
}

intptr_t MainWindowProc(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam)
{
    // A non-zero identity reply is the complete answer to the message; 0 lets normal handling
    // continue.
    if (const uint32_t identity = GetSingleInstance().HandleIdentityMessage(window, message, wParam, lParam))
        return identity;
    PlayerShellState& state = GetPlayerShellState();
    switch (message)
    {
    case win32::kWmDestroy:
        // Both flags change before the break, so CommonPath already sees a stopped player and
        // keeps WM_DESTROY from the input and cursor hooks.
        state.quitCompleted = true;
        state.playerRunning = false;
        win32::PostQuitMessage(0);
        break;
    case win32::kWmSize:
        // The size that comes with minimising is not passed on, so the resize handler is not asked
        // for an empty screen.
        if (wParam == win32::kSizeMinimized)
        {
            g_WindowMinimized = true;
            break;
        }
        // lParam packs the client width in the low word and the height in the high word:
        // 0x02D00500 is 1280 x 720.
        if (IsGfxDevice())
            Resize(window, static_cast<int32_t>(lParam & 0xFFFF), static_cast<int32_t>((lParam >> 16) & 0xFFFF));
        g_WindowMinimized = false;
        break;
    case win32::kWmActivate:
        OnActivate(window, wParam);
        break;
    case win32::kWmPaint:
        // A running player draws from its loop; only a paused one needs its picture repainted
        // here.
        if (state.playerRunning && GetPlayerPause() == kPlayerPaused && g_Services.paintPausedFrame != nullptr)
            g_Services.paintPausedFrame(state.splashSceneLoading);
        // Marks the window as painted. Without it Windows would keep generating WM_PAINT for the
        // same region.
        win32::ValidateRect(window);
        return 0;
    case win32::kWmClose:
        OnClose(window);
        return 0;
    // Ended here because the default Win32 handling would hold a requested size to the
    // WM_GETMINMAXINFO limits.
    case win32::kWmWindowPosChanging:
        return 0;
    // 1 reports the background as erased, which avoids a flash of the class brush between frames.
    case win32::kWmEraseBackground:
        return 1;
    case win32::kWmGetMinMaxInfo:
    {
        win32::MinMaxInfo* info = reinterpret_cast<win32::MinMaxInfo*>(lParam);
        if (info != nullptr)
        {
            info->minTrackSizeX = kMinimumTrackSize;
            info->minTrackSizeY = kMinimumTrackSize;
        }
        break;
    }
    case win32::kWmDisplayChange:
        // A child window is skipped: its size follows its parent, not the display mode.
        if (win32::GetParent(window) == nullptr && !state.quitCompleted && IsBorderlessWindowMode() &&
            g_Services.handleDisplayChange != nullptr)
            g_Services.handleDisplayChange(window, static_cast<int32_t>(lParam & 0xFFFF),
                                           static_cast<int32_t>((lParam >> 16) & 0xFFFF));
        break;
    case win32::kWmNcLButtonDown:
        // DefWindowProc, reached through CommonPath, runs its own loop while the title bar is
        // held, so the timer must be started first; its callback then still arrives every 10 ms. A
        // non-zero id prevents a second timer.
        if (state.frameTimerId == 0)
            state.frameTimerId =
                static_cast<uint32_t>(win32::SetTimer(nullptr, 0, kFrameTimerPeriodMs, &FrameTimerProc, nullptr));
        break;
    case win32::kWmSysKeyDown:
        // WM_SYSKEYDOWN with Return is Alt+Enter. Repeats are ignored, otherwise holding the keys
        // would switch back and forth; an embedded window never switches.
        if (wParam == win32::kVkReturn && (lParam & kKeyRepeatBit) == 0 && !state.embeddedInParent &&
            Setting(g_Services.allowFullscreenSwitch))
        {
            if (HasScreenManager() && g_Services.switchFullscreen != nullptr)
                g_Services.switchFullscreen(!IsFullscreen());
            return 0;
        }
        break;
    case win32::kWmSysCommand:
    {
        // Windows uses the low four bits of the command itself, so they are masked off before
        // comparing: 0xF102 becomes 0xF100.
        const uintptr_t command = wParam & 0xFFF0u;
        // Swallowed so that Alt or F10 does not open the window menu and its modal loop.
        if (command == win32::kScKeyMenu)
            return 0;
        if (command == win32::kScScreenSave || command == win32::kScMonitorPower)
        {
            const int32_t timeout = g_Services.getSleepTimeout != nullptr ? g_Services.getSleepTimeout() : 0;
            // Sleep is allowed only with a screen manager and a timeout other than -1. A null
            // timeout hook gives 0, which allows it; returning 0 blocks the screen saver or
            // power-down.
            if (HasScreenManager() && timeout != -1)
                return win32::DefWindowProc(window, message, wParam, lParam);
            return 0;
        }
        break;
    }
    case win32::kWmExitSizeMove:
    {
        win32::Rect client;
        win32::GetClientRect(window, client);
        // A client rectangle starts at (0, 0), so right and bottom are its width and height.
        Resize(window, client.right, client.bottom);
        if (g_Services.reapplyCursorLock != nullptr)
            g_Services.reapplyCursorLock();
        break;
    }
    default:
        break;
    }
    return CommonPath(window, message, wParam, lParam);
}
