/*
 * Supplies the callbacks through which the engine, the shell and the graphics back ends ask about
 * the screen, the cursor, the splash screen and the display windows. InstallScreenServices
 * registers them in the hook tables; a later call runs from a table entry to the screen manager,
 * the display table or the player settings. The screen manager is the shared state: plain queries
 * look it up on each call and give a neutral answer while it is absent, whereas start-up and
 * window attachment go through EnsurePlayerScreenManager, which makes it. StartPlayerWindowSystem
 * chooses where displays come from, so it belongs before that first creation.
 */
#include "Platform/Windows/ScreenServices.h"

#include <cstdlib>

#include "Kits/Win32/Win32Displays.h"
#include "Kits/Win32/Win32Input.h"
#include "Kits/Win32/Win32WindowSystem.h"
#include "Platform/Windows/Cursors.h"
#include "Platform/Windows/DisplayWindows.h"
#include "Platform/Windows/Displays.h"
#include "Platform/Windows/MainWindow.h"
#include "Platform/Windows/PlatformTime.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerMain.h"
#include "Platform/Windows/PlayerOptions.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/SystemInfo.h"
#include "Platform/Windows/WinInput.h"
#include "Runtime/Cameras/GUITexture.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHooks.h"
#include "Runtime/GfxDevice/GfxDeviceMatrices.h"
#include "Runtime/GfxDevice/d3d/d3d9/D3D9Startup.h"
#include "Runtime/Lighting/RenderManager.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/PlayerLoop/InputManager.h"
#include "Runtime/PlayerLoop/Player/DisplayRendering.h"
#include "Runtime/PlayerLoop/Player/PlayerStartupSteps.h"
#include "Runtime/PlayerLoop/Player/Screenshots.h"
#include "Runtime/PlayerLoop/Player/SplashScreen.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"
#include "Runtime/PlayerLoop/ShellScreenHooks.h"
#include "Runtime/Textures/Texture.h"

namespace
{
// Null until EnsurePlayerScreenManager has run. The callbacks ask again on each call instead of
// keeping the pointer, so they can be installed before the manager exists; use
// EnsurePlayerScreenManager where a missing manager must be made.
ScreenManagerWin* Manager()
{
    return GetScreenManager();
}

// --- Start-up steps ---
bool GetCurrentResolution(int32_t& width, int32_t& height)
{
    // Makes the manager when there is none, so asking for the resolution at start-up also fixes
    // the popup and monitor options and builds the display table.
    ScreenResolution current = EnsurePlayerScreenManager().GetCurrentResolution();
    width = current.width;
    height = current.height;
    return true;
}

// The manager must hold the shell's main window before the mode changes, since the resolution
// switch styles and places the window it holds. A window that is already attached is not attached
// again, and without a main window the manager keeps what it has.
bool SetResolutionImmediate(int32_t width, int32_t height, bool fullscreen, int32_t refreshRate)
{
    ScreenManagerWin& manager = EnsurePlayerScreenManager();
    win32::WindowHandle window = GetPlayerShellState().mainWindow;
    if (window != nullptr && manager.GetScreenWindow().window != window)
        manager.SetMainWindow(window);
    return manager.SetResolution(width, height, fullscreen, refreshRate);
}

void SetCursorVisible(bool visible)
{
    if (ScreenManagerWin* manager = Manager())
        manager->SetCursorVisible(visible);
}

// Reports the cursor as outside the window first, then withdraws the permission to lock.
// AllowCursorLock changes the permission alone, so it does not replace this step.
void ReleaseCursorLock()
{
    if (ScreenManagerWin* manager = Manager())
    {
        manager->UpdateCursorInsideWindow(false);
        manager->SetAllowCursorLock(false);
    }
}

// --- Window services ---
bool HasScreenManager()
{
    return Manager() != nullptr;
}

bool IsFullscreen()
{
    return Manager() != nullptr && Manager()->IsFullscreen();
}

// Changes the mode alone: size and refresh rate are read back from the manager and passed on
// unchanged. A request for the mode already in force ends early and causes no resolution switch.
void SwitchFullscreen(bool fullscreen)
{
    ScreenManagerWin* manager = Manager();
    if (manager == nullptr || manager->IsFullscreen() == fullscreen)
        return;
    manager->SetResolution(manager->GetWidth(), manager->GetHeight(), fullscreen,
                           manager->GetCurrentResolution().refreshRate);
}

// 0 stands in while there is no manager, as it does for the refresh rate in ScreenRefreshRate.
int32_t GetSleepTimeout()
{
    return Manager() != nullptr ? Manager()->GetSleepTimeout() : 0;
}

void AllowCursorLock(bool allowed)
{
    if (ScreenManagerWin* manager = Manager())
        manager->SetAllowCursorLock(allowed);
}

void RestoreExclusive()
{
    if (ScreenManagerWin* manager = Manager())
        manager->RestoreExclusiveFullscreen();
}

// Writes the current lock mode back through its setter: the value stays the same, and what counts
// is that the setter runs again.
void ReapplyCursorLock()
{
    if (ScreenManagerWin* manager = Manager())
        manager->SetCursorLockMode(manager->GetCursorLockMode());
}

void AttachWindow(win32::WindowHandle window)
{
    EnsurePlayerScreenManager().SetMainWindow(window);
}

// The pointer refers to the string inside the player settings, so it holds only as long as that
// string is neither changed nor destroyed. Missing settings give an empty string, not null.
const char* ProductName()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr ? settings->productName.c_str() : "";
}

// The style comes from a static function that reads the player settings, so the answer does not
// depend on a screen manager or a window.
uint32_t WindowedStyle()
{
    return ScreenWindow::GetWindowedStyle();
}

bool VisibleInBackground()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->visibleInBackground;
}

bool AllowFullscreenSwitch()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->allowFullscreenSwitch;
}

// --- Player loop ---
bool ApplyPendingScreenChange()
{
    return Manager() != nullptr && Manager()->ApplyRequestedResolution();
}

int32_t ScreenRefreshRate()
{
    return Manager() != nullptr ? Manager()->GetCurrentResolution().refreshRate : 0;
}

bool IsWindowed()
{
    return !IsFullscreen();
}

void ScreenSize(int32_t& width, int32_t& height)
{
    if (ScreenManagerWin* manager = Manager())
    {
        width = manager->GetWidth();
        height = manager->GetHeight();
    }
}

void BlitRect(int32_t& left, int32_t& top, int32_t& width, int32_t& height)
{
    if (ScreenManagerWin* manager = Manager())
    {
        const ScreenWindow& screen = manager->GetScreenWindow();
        left = screen.letterboxX;
        top = screen.letterboxY;
        width = screen.letterboxWidth;
        height = screen.letterboxHeight;
    }
}

// The device's view of the letterbox: where the scene lands in the back
// buffer.
bool ScreenDestinationRect(int32_t rect[4])
{
    ScreenManagerWin* manager = Manager();
    // BlitRect cannot report a missing manager, it just leaves its outputs alone. Without this
    // check the caller would get true together with a rectangle nobody filled.
    if (manager == nullptr)
        return false;
    // The order is left, top, width, height; the last two are sizes, not the right and bottom
    // edges.
    BlitRect(rect[0], rect[1], rect[2], rect[3]);
    return true;
}

int32_t ScreenCopyPass()
{
    ScreenManagerWin* manager = Manager();
    // -1 tells the caller that there is no manager to prepare a pass.
    return manager != nullptr ? manager->PrepareCopyPass() : -1;
}

// The cursor in the client coordinates of the screen manager's window;
// false without a window or a readable cursor.
bool CursorClientPosition(int32_t& x, int32_t& y)
{
    ScreenManagerWin* manager = Manager();
    if (manager == nullptr || manager->GetScreenWindow().window == nullptr || !win32::GetCursorPos(x, y))
        return false;
    int32_t error = 0;
    // GetCursorPos has put screen coordinates into x and y, and they are converted in place. After
    // a false return the two may still hold screen coordinates, so they must not be used.
    return win32::ScreenToClient(manager->GetScreenWindow().window, x, y, &error);
}

void CursorInsideWindow(bool inside)
{
    if (ScreenManagerWin* manager = Manager())
        manager->UpdateCursorInsideWindow(inside);
}

// --- Display rendering and the display table ---
bool IsStereoscopic()
{
    return Manager() != nullptr && Manager()->IsStereoscopic();
}

// The size a display's picture is rendered at, for the displays the table
// holds.
bool DisplaySize(int32_t index, int32_t& width, int32_t& height)
{
    // The table is checked first because the extent call below gives no result that could tell an
    // unknown index from a real size.
    if (GetDisplayInfo(index) == nullptr)
        return false;
    GetDisplayRenderingExtent(index, width, height);
    return true;
}

// The software cursor (mode 1): its texture drawn at the mouse, the hot spot
// on the mouse position, in GUI pixels (y downwards) over the whole screen.
void DrawSoftwareCursor()
{
    const ScreenManagerWin* screen = GetScreenManager();
    const int32_t textureID = GetActiveCursorTextureID();
    // Id 0 means no cursor texture and is not looked up. An id whose texture does not resolve
    // gives null as well, and the test below then draws nothing.
    Texture* texture = textureID != 0 ? PPtr<Texture>::FromInstanceID(textureID).Resolve() : nullptr;
    const InputManager* input = GetInputManager();
    if (screen == nullptr || !screen->GetCursorVisible() || texture == nullptr || input == nullptr ||
        GetGfxDevicePointer() == nullptr)
        return;
    float hotX = 0.0f, hotY = 0.0f;
    GetActiveCursorHotSpot(hotX, hotY);
    const float width = float(screen->GetWidth()), height = float(screen->GetHeight());
    GfxDevice& device = GetGfxDevice();
    GfxDeviceMatricesScope matrices(device);
    device.SetViewport(Rectf(0.0f, 0.0f, width, height));
    Matrix4x4f projection;
    // Bottom is the screen height and top is 0, which makes y grow downwards as the GUI drawing
    // expects.
    projection.SetOrtho(0.0f, width, height, 0.0f, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f());
    // The mouse y counts from the bottom edge, so it is flipped here. On a screen 1080 high, a
    // mouse at (500, 1000) with hot spot (4, 4) puts the texture's top left corner at (496, 76).
    const Rectf rect(input->GetMouseX() - hotX, height - input->GetMouseY() - hotY, float(texture->GetDataWidth()),
                     float(texture->GetDataHeight()));
    // Mid grey: the colour Graphics.DrawTexture draws with by default.
    DrawGUITextureDefaultUV(rect, texture, ColorRGBA32(128, 128, 128, 128), nullptr, -1);
}

// A minimised window still counts as visible for IsWindowVisible, hence the separate test for the
// iconic state.
bool IsMainWindowVisible()
{
    win32::WindowHandle window = GetPlayerShellState().mainWindow;
    return window != nullptr && win32::IsWindowVisible(window) && !win32::IsIconic(window);
}

bool SwitchToWindowed(int32_t width, int32_t height)
{
    return EnsurePlayerScreenManager().SetResolution(width, height, false, 0);
}

// Sets the flag and nothing more: an existing window keeps its look until ScreenWindow applies a
// style again, and that step then gives it a bare popup style.
void SetMultiDisplay(bool on)
{
    EnsurePlayerScreenManager().GetScreenWindow().multiDisplay = on;
}

win32::WindowHandle MainWindow()
{
    return GetPlayerShellState().mainWindow;
}
// --- The Direct3D 9 back end's window, memory and display windows ---
void* D3D9MainWindow()
{
    return GetPlayerShellState().mainWindow;
}

// Unlike ScreenSize, this fills both outputs in either case, with 640 x 480 standing in while
// there is no manager. Neither pointer may be null.
void D3D9MainWindowSize(int32_t* width, int32_t* height)
{
    ScreenManagerWin* manager = Manager();
    *width = manager != nullptr ? manager->GetWidth() : 640;
    *height = manager != nullptr ? manager->GetHeight() : 480;
}

int32_t D3D9VideoMemory(void* monitor, const char** method)
{
    return GetVideoMemoryMB(monitor, method);
}

void D3D9EndProcess(const char* reason)
{
    FatalErrorExit(reason);
}

bool D3D9Display(int32_t index, D3D9DisplayInfo* out)
{
    const DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr)
        return false;
    // Index 0 counts as primary even when its record is not marked as the main display.
    out->primary = info->main != 0 || index == 0;
    out->available = info->monitorFound != 0;
    out->active = info->active != 0;
    out->x = info->systemLeft;
    out->y = info->systemTop;
    // Position and size come from different sets of fields: the place is the display's on the
    // desktop, the size is the one it is rendered at, which need not equal systemWidth and
    // systemHeight.
    out->width = info->renderingWidth;
    out->height = info->renderingHeight;
    return true;
}

void* D3D9CreateDisplayWindow(int32_t index, int32_t x, int32_t y, int32_t width, int32_t height)
{
    DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr)
        return nullptr;
    // The handle goes into the display's record as well as back to the caller. The record has room
    // for one window, so a second call for the same index replaces the handle stored there.
    info->window = static_cast<win32::WindowHandle>(CreateDisplayPopupWindow(
        "OrvexWndClass", "Orvex Secondary Display", win32::kWsPopup | win32::kWsVisible, 0, x, y, width, height));
    return info->window;
}

// Input converts window points to game points with the screen's letterbox,
// scale and size, and measures taps in the screen's density.
bool InputGeometry(InputScreenGeometry& out)
{
    ScreenManagerWin* manager = GetScreenManager();
    if (manager == nullptr)
        return false;
    const ScreenWindow& window = manager->GetScreenWindow();
    out.window = window.window;
    out.width = window.currentWidth;
    out.height = window.currentHeight;
    out.letterboxX = static_cast<float>(window.letterboxX);
    out.letterboxY = static_cast<float>(window.letterboxY);
    out.scaleX = window.scaleX;
    out.scaleY = window.scaleY;
    const float dpi = manager->GetDPI();
    // A density of zero or less counts as unknown and becomes 96, the standard Windows density, so
    // code that divides by it or scales with it gets a positive number.
    out.dotsPerInch = dpi > 0.0f ? dpi : 96.0f;
    return true;
}
} // namespace

ScreenManagerWin& EnsurePlayerScreenManager()
{
    if (ScreenManagerWin* manager = GetScreenManager())
        return *manager;
    // These steps run once, before the manager is made: ScreenWindow reads the popup flag and the
    // monitor override when it styles and places a window, and looks its target monitor up in the
    // display table. Options changed after this point are not passed on from here.
    const PlayerShellOptions& options = GetPlayerShellOptions();
    SetPopupWindow(options.popupWindow);
    SetMonitorOverride(options.monitorOverride);
    InitializeDisplays();
    return *CreateScreenManager();
}

bool StartPlayerWindowSystem(bool batchMode)
{
    const char* display = std::getenv("DISPLAY");
    if (batchMode || display == nullptr || display[0] == 0)
        return false;
    // The display source is switched only after the X window system has started; when the start
    // fails, the displays keep their previous source.
    if (!win32::StartXWindowSystem())
        return false;
    win32::UseXDisplaySource();
    return true;
}

bool SetScreenManagerWindow(void* window)
{
    EnsurePlayerScreenManager().SetMainWindow(window);
    return true;
}

// The X display and window of a kit window, for the graphics back end's
// window surface.
static bool NativeXWindow(void* window, void** display, uint64_t* xWindow)
{
    return win32::GetNativeXWindow(static_cast<win32::WindowHandle>(window), display, xWindow);
}

static bool CursorMessage(win32::WindowHandle, uint32_t message, uintptr_t, intptr_t)
{
    return HandleCursorMessage(message);
}

// --- Frames the shell draws: the splash screen and the paint of a paused
// player ---
static int32_t SplashState()
{
    return GetSplashScreenState();
}

static void DrawSplash(bool showingLogos)
{
    DrawSplashScreen(showingLogos);
}

// The shell asks for the closing fade again once the first scene is in; its
// length is the splash screen's own.
static void RestartSplashFade(float)
{
    EnterSplashFadeOut();
}

// WM_PAINT while paused: the splash, or display 0's cameras, GUI and cursor
// in a frame of their own, presented.
static void PaintPausedFrame(bool splashLoading)
{
    if (splashLoading)
    {
        // The logos are left out once the closing fade has begun. The splash path returns here and
        // does not go through the device frame below.
        DrawSplashScreen(!IsSplashFadingOut());
        return;
    }
    if (!IsGfxDevice())
        return;
    GfxDevice& device = GetGfxDevice();
    device.BeginFrame();
    // An invalid device state skips the drawing only. EndFrame still runs, so the BeginFrame above
    // stays paired.
    if (device.IsValidState())
    {
        // Offscreen cameras go first, so that the display's cameras and GUI can show textures
        // rendered in this same frame.
        GetRenderManager().RenderOffscreenCameras();
        GetRenderManager().RenderCameras(0, nullptr);
        RenderDisplayGUI(0);
    }
    device.EndFrame();
    PresentFrameNow();
}

void InstallScreenServices()
{
    // The current table is fetched, changed and stored back, so members set elsewhere survive. The
    // window services, the player loop hooks and the display rendering hooks below follow the same
    // pattern; starting from an empty table there would drop the other entries.
    PlayerStartupSteps steps = GetPlayerStartupSteps();
    steps.getCurrentResolution = &GetCurrentResolution;
    steps.setResolutionImmediate = &SetResolutionImmediate;
    steps.setCursorVisible = &SetCursorVisible;
    steps.releaseCursorLock = &ReleaseCursorLock;
    SetPlayerStartupSteps(steps);

    PlayerWindowServices services = GetPlayerWindowServices();
    services.hasScreenManager = &HasScreenManager;
    services.isFullscreen = &IsFullscreen;
    services.switchFullscreen = &SwitchFullscreen;
    services.getSleepTimeout = &GetSleepTimeout;
    services.setAllowCursorLock = &AllowCursorLock;
    services.restoreExclusiveFullscreen = &RestoreExclusive;
    services.handleWindowResize = &HandleWindowResize;
    services.handleDisplayChange = &HandleDisplayChange;
    services.handleCursorMessage = &CursorMessage;
    services.reapplyCursorLock = &ReapplyCursorLock;
    services.attachWindow = &AttachWindow;
    services.productName = &ProductName;
    services.windowedStyle = &WindowedStyle;
    services.visibleInBackground = &VisibleInBackground;
    services.allowFullscreenSwitch = &AllowFullscreenSwitch;
    services.paintPausedFrame = &PaintPausedFrame;
    services.getSplashScreenState = &SplashState;
    services.drawSplashScreen = &DrawSplash;
    services.restartSplashFade = &RestartSplashFade;
    SetPlayerWindowServices(services);
    SetSplashScreenClock(&GetTimeSinceStartup);

    InstallShellScreenHooks();

    PlayerLoopEnvironmentHooks loop = GetPlayerLoopEnvironmentHooks();
    loop.applyPendingScreenChange = &ApplyPendingScreenChange;
    loop.getCursorClientPosition = &CursorClientPosition;
    loop.setCursorInsideWindow = &CursorInsideWindow;
    loop.setAllowCursorLock = &AllowCursorLock;
    loop.writePendingScreenshot = &ProcessPendingScreenshot;
    SetPlayerLoopEnvironmentHooks(loop);
    SetInputScreenGeometrySource(&InputGeometry);

    DisplayRenderingHooks rendering = GetDisplayRenderingHooks();
    rendering.drawSoftwareCursor = &DrawSoftwareCursor;
    SetDisplayRenderingHooks(rendering);

    // This table starts fresh instead of from the installed one, so it replaces the display hooks
    // as a whole.
    DisplayScreenHooks displays;
    displays.switchToWindowed = &SwitchToWindowed;
    displays.setMultiDisplay = &SetMultiDisplay;
    displays.mainWindow = &MainWindow;
    SetDisplayScreenHooks(displays);

    // The empty braces make the members not named below null, rather than leaving them with
    // indeterminate values.
    GfxDeviceHooks device = {};
    device.getNativeXWindow = &NativeXWindow;
    device.getScreenDestinationRect = &ScreenDestinationRect;
    device.prepareScreenCopyPass = &ScreenCopyPass;
    SetGfxDeviceHooks(&device);

    InstallD3D9PlatformHooks();
}

void InstallShellScreenHooks()
{
    // Starts from a new table, so a call replaces all the screen answers together; an answer added
    // to ShellScreenHooks has to be filled in here as well.
    ShellScreenHooks screen;
    screen.getScreenSize = &ScreenSize;
    screen.getScreenRefreshRate = &ScreenRefreshRate;
    screen.isWindowed = &IsWindowed;
    screen.isMinimized = &IsMainWindowMinimized;
    screen.isMainWindowVisible = &IsMainWindowVisible;
    screen.getBlitRect = &BlitRect;
    screen.isStereoscopic = &IsStereoscopic;
    screen.getDisplayCount = &GetDisplayCount;
    screen.isDisplayActive = &IsDisplayActive;
    screen.getDisplaySize = &DisplaySize;
    SetShellScreenHooks(screen);
}

void InstallD3D9PlatformHooks()
{
    // Filled by position, so the order must match the members' declaration. Two entries of the
    // same function type could trade places without a compile error.
    const D3D9PlatformHooks d3d9 = {&D3D9MainWindow,    &D3D9MainWindowSize,  &D3D9VideoMemory,
                                    &D3D9EndProcess,    &D3D9Display,         &D3D9CreateDisplayWindow,
                                    &ShowDisplayWindow, &DestroyDisplayWindow};
    // The shell fills it, not the wiring list: the main window, the video
    // memory, the process end and the display windows are the shell's own.
    SetD3D9PlatformHooks(&d3d9);
}
