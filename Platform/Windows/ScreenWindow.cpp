// The screen window's sizes, styles and placement (ScreenWindow.h).

#include "Platform/Windows/ScreenWindow.h"

#include <strings.h>

#include <algorithm>

#include "Platform/Windows/Displays.h"
#include "Platform/Windows/PlayerErrors.h"
#include "Platform/Windows/PlayerPrefs.h"
#include "Runtime/Core/Utilities/CommandLine.h"
#include "Runtime/PlayerLoop/PlayerSettings.h"

namespace
{
bool g_PopupWindow = false;
bool g_ResizingFromWindowMessage = false;
int32_t g_MonitorOverride = -1;

// The two differ by 0x50000, which is the sizing border (0x40000) plus the maximise box (0x10000).
// Both have the caption, the system menu and the minimise box.
constexpr uint32_t kWindowedResizableStyle = 0xCF0000u;
constexpr uint32_t kWindowedFixedStyle = 0xCA0000u;

// Case does not matter, so "Delayed" matches too; other values and a missing argument give false.
// PlaceWindow keeps the window hidden when this is true.
bool HasParentDelayed()
{
    const char* parent = GetFirstValueForCommandLineArgument("parentHWND");
    return parent != nullptr && strcasecmp(parent, "delayed") == 0;
}
} // namespace

void SetPopupWindow(bool popup)
{
    g_PopupWindow = popup;
}

void SetResizingFromWindowMessage(bool resizing)
{
    g_ResizingFromWindowMessage = resizing;
}

bool IsResizingFromWindowMessage()
{
    return g_ResizingFromWindowMessage;
}

void SetMonitorOverride(int32_t monitor)
{
    g_MonitorOverride = monitor;
}

int32_t GetMonitorOverride()
{
    return g_MonitorOverride;
}

ScreenWindow::ScreenWindow()
{
    UpdateDesktopMetrics();
}

ScreenWindow::~ScreenWindow()
{
    Destroy();
}

// Releases the mode list and ends downscaling but leaves the window itself alone, as the handle is
// merely borrowed. The destructor calls it again, which then finds nothing left to release.
void ScreenWindow::Destroy()
{
    EndDownscale();
    modes.clear();
    modes.shrink_to_fit();
}

void ScreenWindow::AttachWindow(win32::WindowHandle handle)
{
    window = handle;
    win32::Rect client;
    // When the client rectangle cannot be read, the handle is still taken and the earlier sizes
    // stay.
    if (win32::GetClientRect(handle, client))
    {
        currentWidth = windowedWidth = client.right - client.left;
        currentHeight = windowedHeight = client.bottom - client.top;
    }
}

void ScreenWindow::SetClientSize(int32_t width, int32_t height)
{
    currentWidth = windowedWidth = width;
    currentHeight = windowedHeight = height;
    // In a window the picture fills the client area, so the letterbox is the whole of it. In full
    // screen the existing letterbox is kept.
    if (!fullscreen)
    {
        letterboxX = letterboxY = 0;
        letterboxWidth = width;
        letterboxHeight = height;
    }
}

uint32_t ScreenWindow::GetWindowedStyle()
{
    const PlayerSettings* settings = GetPlayerSettings();
    return settings != nullptr && settings->resizableWindow ? kWindowedResizableStyle : kWindowedFixedStyle;
}

void ScreenWindow::ApplyWindowStyle(bool fullscreenMode)
{
    // A window with a parent keeps the style it was given, as its host decides how it looks.
    if (window == nullptr || win32::GetParent(window) != nullptr)
        return;
    const uint32_t current = static_cast<uint32_t>(win32::GetWindowLongPtr(window, win32::kGwlStyle, nullptr));
    const uint32_t windowed = GetWindowedStyle();
    uint32_t style = 0;
    // Both branches clear the sizing border and the maximise box explicitly, because the fixed
    // windowed style lacks those bits and would not remove them. With the resizable style, a
    // visible window's 0x10CF0000 becomes 0x90000000 in full screen: the frame bits go and the
    // popup bit comes in.
    if (fullscreenMode || g_PopupWindow)
        style = (current & ~(win32::kWsThickFrame | win32::kWsMaximizeBox | windowed)) | win32::kWsPopup;
    else
        style = windowed | (current & ~(win32::kWsPopup | win32::kWsThickFrame | win32::kWsMaximizeBox) & 0x7FFAFFFFu);
    // Overrides the style computed above, including the bits kept from the current one.
    if (multiDisplay)
        style = win32::kWsPopup | win32::kWsVisible;
    win32::SetWindowLongPtr(window, win32::kGwlStyle, static_cast<intptr_t>(style), nullptr);
}

MonitorRect ScreenWindow::GetTargetMonitorRect() const
{
    // An override of 0 or more wins over the stored preference; when neither names a monitor, the
    // main display is used.
    int32_t index = g_MonitorOverride >= 0 ? g_MonitorOverride : PlayerPrefsGetInt("OrvexSelectMonitor", -1);
    if (index < 0)
        index = GetMainDisplayIndex();
    const int32_t count = GetDisplayCount();
    // An index past the end falls back to the last display: 5 with two displays becomes 1. With an
    // empty table the result is 0, not -1.
    index = std::max(0, std::min(index, count - 1));
    MonitorRect rect;
    if (const DisplayInfo* info = GetDisplayInfo(index))
    {
        rect.x = info->systemLeft;
        rect.y = info->systemTop;
        rect.width = info->renderingWidth;
        rect.height = info->renderingHeight;
    }
    else
    {
        // No display table: the desktop.
        rect.width = desktopWidth;
        rect.height = desktopHeight;
    }
    return rect;
}

int32_t ScreenWindow::FindMonitorUnderWindow() const
{
    win32::Rect frame;
    if (!win32::GetWindowRect(window, frame))
        return 0;
    int32_t best = 0;
    int32_t bestScore = 0;
    for (int32_t i = 0; i < GetDisplayCount(); ++i)
    {
        const DisplayInfo* info = GetDisplayInfo(i);
        const int32_t right = std::min(frame.right, info->systemLeft + info->systemWidth);
        const int32_t left = std::max(frame.left, info->systemLeft);
        const int32_t bottom = std::min(frame.bottom, info->systemTop + info->systemHeight);
        const int32_t top = std::max(frame.top, info->systemTop);
        if (right < left || bottom < top)
            continue;
        // The score is the overlap's width plus its height: 300 x 200 gives 500 and beats 100 x
        // 200 with 300. The comparison is strict, so on a tie the lower index stays, and a window
        // that overlaps no display yields 0.
        const int32_t score = (right - left) + (bottom - top);
        if (score > bestScore)
        {
            best = i;
            bestScore = score;
        }
    }
    return best;
}

void ScreenWindow::FitWindowedClientToMonitor(int32_t& width, int32_t& height) const
{
    if (window != nullptr && win32::GetParent(window) != nullptr)
        return;
    const MonitorRect monitor = GetTargetMonitorRect();
    if (monitor.width <= 0 || monitor.height <= 0)
        return;
    // The frame the windowed style gives (none for a popup window).
    win32::Rect frame{0, 0, 0, 0};
    if (!g_PopupWindow && !multiDisplay)
        win32::AdjustWindowRectEx(frame, GetWindowedStyle(), false, 0);
    // Adjusting an empty rectangle leaves just the frame's thickness. If that is 16 x 39, a 1920 x
    // 1080 request on a monitor of that size shrinks to 1904 x 1041, so that the frame fits too.
    // The lower bound of 1 keeps the size positive.
    width = std::max(1, std::min(width, monitor.width - (frame.right - frame.left)));
    height = std::max(1, std::min(height, monitor.height - (frame.bottom - frame.top)));
}

void ScreenWindow::PlaceWindow(int32_t width, int32_t height, bool fullscreenMode, bool useDesktop)
{
    MonitorRect monitor;
    if (useDesktop)
    {
        monitor.width = desktopWidth;
        monitor.height = desktopHeight;
    }
    else
        monitor = GetTargetMonitorRect();
    win32::Rect rect{0, 0, width, height};
    // In full screen on a monitor the window covers that monitor, whatever size was asked for.
    if (fullscreenMode && !useDesktop)
        rect = win32::Rect{0, 0, monitor.width, monitor.height};
    // The outer size follows from the style the window has now, so ApplyWindowStyle must come
    // first; with the old style the frame would be measured wrongly.
    const uint32_t style = static_cast<uint32_t>(win32::GetWindowLongPtr(window, win32::kGwlStyle, nullptr));
    win32::AdjustWindowRectEx(rect, style, false, 0);
    const int32_t w = rect.right - rect.left;
    const int32_t h = rect.bottom - rect.top;
    // Centres the outer rectangle: 1296 wide on a 1920 wide monitor that starts at x 1920 gives
    // 312 + 1920 = 2232.
    int32_t x = (monitor.width - w) / 2 + monitor.x;
    int32_t y = (monitor.height - h) / 2 + monitor.y;
    if (!fullscreenMode)
    {
        if (w > monitor.width)
            x = 0;
        if (h > monitor.height)
            y = 0;
    }
    win32::WindowHandle order = win32::kHwndNoTopmost;
    if (fullscreenMode)
    {
        const PlayerSettings* settings = GetPlayerSettings();
        order = settings != nullptr && settings->visibleInBackground ? win32::kHwndTop : win32::kHwndTopmost;
    }
    const bool hidden =
        HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow") || HasParentDelayed();
    // A minimised window is restored before it is placed, so that the new rectangle applies to its
    // normal state.
    if (fullscreenMode && win32::IsIconic(window))
        win32::ShowWindow(window, win32::kSwShowNormal);
    win32::SetWindowPos(window, order, x, y, w, h,
                        win32::kSwpNoCopyBits | win32::kSwpNoActivate |
                            (hidden ? win32::kSwpHideWindow : win32::kSwpShowWindow));
}

void ScreenWindow::ApplyWindowMode(bool previousFullscreen, bool fullscreenMode, bool useDesktop, int32_t width,
                                   int32_t height, uint32_t flags)
{
    // The size is compared with currentWidth and currentHeight, so call this before they take the
    // new values; afterwards the change looks already done and only kWindowModeForce gets past
    // this test.
    if (fullscreenMode == previousFullscreen && width == currentWidth && height == currentHeight &&
        (flags & kWindowModeForce) == 0)
        return;
    if (!fullscreenMode)
    {
        width = std::min(width, virtualWidth);
        height = std::min(height, virtualHeight);
    }
    // Style before placement, because PlaceWindow measures the frame from the style in force.
    if ((flags & kWindowModeApplyStyle) != 0)
        ApplyWindowStyle(fullscreenMode);
    if ((flags & kWindowModePlace) != 0)
    {
        // While a resize message is being handled, a windowed window is not placed, as that would
        // move and size it again in the middle of its own resize.
        if (fullscreenMode && (flags & kWindowModePlaceFullscreen) != 0)
            PlaceWindow(width, height, true, useDesktop);
        else if (!fullscreenMode && !g_ResizingFromWindowMessage)
            PlaceWindow(width, height, false, useDesktop);
    }
    if (!HasCommandLineArgument("nscreenid") || HasCommandLineArgument("hideWindow"))
        win32::SetForegroundWindow(window);
}

void ScreenWindow::UpdateDownscale()
{
    // One smaller dimension is enough: 1280 x 720 in a 1920 x 1080 back buffer turns downscaling
    // on, while an equal size or windowed mode turns it off. The sizes must be up to date before
    // the call.
    if (fullscreen && (currentWidth < backBufferWidth || currentHeight < backBufferHeight))
    {
        if (stereo)
        {
            PrintfConsole("OpenGL quad buffer rendering only support native full screen resolution. Disabling "
                          "downscaling.");
            EndDownscale();
            return;
        }
        downscaleActive = true;
        return;
    }
    EndDownscale();
}

void ScreenWindow::EndDownscale()
{
    downscaleActive = false;
}
