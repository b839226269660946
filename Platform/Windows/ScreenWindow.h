#pragma once

// The screen manager's record of the main window (ScreenManagerWin.h): the
// monitor's display-mode list with the desktop metrics, the window handle
// with its current, back-buffer and windowed sizes, the letterbox where the
// game image lands in the back buffer, and the operations that set the
// window's style and rectangle.
//
// Display modes (DisplayModes.cpp): built on demand through the graphics
// API in use and rebuilt only when "OrvexSelectMonitor" changed. Direct3D
// 11, 12 and Vulkan read the graphics factory's outputs (Kits/DXGI); every
// other renderer walks the monitor's display settings. Modes are sorted
// landscape first, then by width, then by height. There is no Direct3D 9
// device on this machine, so its adapter walk is absent.
//
// Placement (ScreenWindow.cpp): windowed is the captioned frame centred on
// the chosen monitor, its client made smaller where the frame would not fit
// on the monitor (the game renders at the window's size), full screen a borderless popup covering the monitor;
// exclusive full screen covers the desktop rectangle and changes no display
// mode (the kit's switch only accepts listed modes). Downscaling: on an
// OpenGL renderer in full screen at a size below the window's,
// UpdateDownscale raises the flag; the OpenGL device then renders into a
// framebuffer of the game's size, which the screen manager's blit
// (GLSystemSetup.h) scales into the letterbox before each swap.
//
// Threading: main thread.

#include <cstdint>
#include <vector>

#include "Kits/Win32/Win32User.h"

struct DisplayRefresh
{
    int32_t refreshRate;
    int32_t bitsPerPixel;
};

struct DisplayMode
{
    int32_t width = 0;
    int32_t height = 0;
    std::vector<DisplayRefresh> refreshes;
};

// Landscape or square before portrait; then width, then height.
bool DisplayModeLess(const DisplayMode& a, const DisplayMode& b);

struct MonitorRect
{
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
};

enum WindowModeFlags : uint32_t
{
    kWindowModePlace = 1,
    kWindowModePlaceFullscreen = 2,
    kWindowModeApplyStyle = 4,
    kWindowModeForce = 8,
};

class ScreenWindow
{
public:
    ScreenWindow();
    ~ScreenWindow();

    // --- Display modes ---
    void UpdateDesktopMetrics();
    void EnumerateDisplayModes();
    int32_t AddDisplayMode(int32_t width, int32_t height);
    void GetDisplayModeSizes(std::vector<std::pair<int32_t, int32_t>>& out);
    int32_t ChooseRefreshRate(int32_t modeIndex, int32_t requestedRate) const;
    int32_t FindBestModeIndex(int32_t width, int32_t height, bool fullscreen) const;
    bool TestDisplayMode(int32_t modeIndex, int32_t requestedRate) const;

    // --- Window ---
    void AttachWindow(win32::WindowHandle window);
    void SetClientSize(int32_t width, int32_t height);
    static uint32_t GetWindowedStyle();
    void ApplyWindowStyle(bool fullscreen);
    MonitorRect GetTargetMonitorRect() const;
    int32_t FindMonitorUnderWindow() const;
    // A windowed client size whose framed window fits the target monitor:
    // each side no larger than the monitor less the windowed frame (a
    // window embedded in a host keeps its size).
    void FitWindowedClientToMonitor(int32_t& width, int32_t& height) const;
    void PlaceWindow(int32_t width, int32_t height, bool fullscreen, bool useDesktop);
    void ApplyWindowMode(bool previousFullscreen, bool fullscreen, bool useDesktop, int32_t width, int32_t height,
                         uint32_t flags);
    void UpdateDownscale();
    void EndDownscale();
    void Destroy();

    // Fields, in order.
    std::vector<DisplayMode> modes;
    int32_t enumeratedMonitor = -1;
    bool enumerated = false;
    win32::WindowHandle window = nullptr;
    int32_t desktopWidth = 0;
    int32_t desktopHeight = 0;
    int32_t virtualX = 0;
    int32_t virtualY = 0;
    int32_t virtualWidth = 0;
    int32_t virtualHeight = 0;
    int32_t desktopRefreshRate = 0;
    int32_t currentWidth = 0;
    int32_t backBufferWidth = 0;
    int32_t windowedWidth = 0;
    int32_t currentHeight = 0;
    int32_t backBufferHeight = 0;
    int32_t windowedHeight = 0;
    bool fullscreen = false;
    bool stereo = false;
    bool multiDisplay = false;
    int32_t letterboxX = 0;
    int32_t letterboxY = 0;
    int32_t letterboxWidth = 0;
    int32_t letterboxHeight = 0;
    float scaleX = 1.0f;
    float scaleY = 1.0f;
    bool downscaleActive = false;
};

// Set by the option "popupwindow": the window is a popup in every mode.
void SetPopupWindow(bool popup);
// Set while the screen manager handles a size the user dragged, so that it
// is not imposed back on the window.
void SetResizingFromWindowMessage(bool resizing);
bool IsResizingFromWindowMessage();
// The monitor the screen selector chose; -1 none.
void SetMonitorOverride(int32_t monitor);
int32_t GetMonitorOverride();
