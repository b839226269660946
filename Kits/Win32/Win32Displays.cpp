/*
 * Answers Win32-style display queries (devices, modes, monitors, metrics) from one process-wide
 * list of monitors. The list is a built-in single screen, a set handed in by the caller, or a
 * snapshot read from the X server through RandR. The queries reach it through GetDisplaySource,
 * which fills in the built-in screen on first use, so no setup call is required. Devices are
 * looked up by name and monitor handles by position in the list, so replacing the list changes
 * what both refer to. Mode changes are only checked against the listed modes; the list itself
 * stays as it was.
 */
#include "Kits/Win32/Win32Displays.h"

#include "Kits/Win32/Win32Cursors.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace win32
{
namespace
{
enum class SourceKind
{
    BuiltIn,
    Fake,
    X,
};

struct DisplaySourceState
{
    SourceKind kind = SourceKind::BuiltIn;
    // False makes the next GetDisplaySource overwrite monitors with the built-in screen.
    bool loaded = false;
    std::vector<SourceMonitor> monitors;
};

// Never destroyed: the global allocator is gone once static destructors run.
DisplaySourceState& State()
{
    static DisplaySourceState* s_State = new DisplaySourceState();
    return *s_State;
}

SourceMode Mode(int32_t width, int32_t height, uint32_t hz = 60, int32_t bits = 32)
{
    SourceMode mode;
    mode.width = width;
    mode.height = height;
    mode.refreshNumerator = hz;
    mode.bitsPerPixel = bits;
    return mode;
}

// Names count from one: index 0 gives \\.\DISPLAY1.
std::string DeviceName(size_t index)
{
    return "\\\\.\\DISPLAY" + std::to_string(index + 1);
}

std::vector<SourceMonitor> BuiltInMonitors()
{
    SourceMonitor monitor;
    monitor.deviceName = DeviceName(0);
    monitor.rect = Rect{0, 0, 1920, 1080};
    monitor.current = Mode(1920, 1080);
    monitor.modes = {Mode(800, 600),   Mode(1024, 768), Mode(1280, 720),
                     Mode(1280, 1024), Mode(1600, 900), Mode(1920, 1080)};
    return {monitor};
}

// Returns an empty list only when no X display can be opened. Otherwise there is at least one
// monitor, because the whole default screen stands in when RandR yields none.
std::vector<SourceMonitor> ReadXMonitors()
{
    std::vector<SourceMonitor> monitors;
    ::Display* display = XOpenDisplay(nullptr);
    if (display == nullptr)
        return monitors;
    ::Window root = DefaultRootWindow(display);
    int eventBase = 0;
    int errorBase = 0;
    if (XRRQueryExtension(display, &eventBase, &errorBase))
    {
        if (XRRScreenResources* resources = XRRGetScreenResources(display, root))
        {
            RROutput primary = XRRGetOutputPrimary(display, root);
            for (int i = 0; i < resources->noutput; ++i)
            {
                XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
                if (output == nullptr)
                    continue;
                // An output that is connected but switched off has no CRTC, and asking the server
                // about CRTC 0 would raise an X error, which by default ends the process.
                XRRCrtcInfo* crtc = output->connection == RR_Connected && output->crtc != 0
                                        ? XRRGetCrtcInfo(display, resources, output->crtc)
                                        : nullptr;
                if (crtc != nullptr && crtc->width > 0 && crtc->height > 0)
                {
                    SourceMonitor monitor;
                    monitor.rect =
                        Rect{crtc->x, crtc->y, crtc->x + int32_t(crtc->width), crtc->y + int32_t(crtc->height)};
                    // An output lists its modes by id only; size and timings are in the screen
                    // resources, so each id is matched against that table.
                    for (int m = 0; m < output->nmode; ++m)
                        for (int r = 0; r < resources->nmode; ++r)
                        {
                            const XRRModeInfo& info = resources->modes[r];
                            if (info.id != output->modes[m])
                                continue;
                            // The zero rate is a placeholder, replaced by the exact fraction
                            // below.
                            SourceMode mode = Mode(int32_t(info.width), int32_t(info.height), 0);
                            mode.refreshNumerator = static_cast<uint32_t>(info.dotClock);
                            // The refresh rate is the pixel clock over the pixels of a full frame,
                            // blanking included. A clock of 148500000 with totals 2200 x 1125 is
                            // 148500000 / 2475000 = 60 Hz. It stays a fraction here and is divided
                            // in SourceRefreshRate.
                            mode.refreshDenominator = info.hTotal * info.vTotal;
                            monitor.modes.push_back(mode);
                            if (info.id == crtc->mode)
                                monitor.current = mode;
                        }
                    // None of the output's modes had the id the CRTC is running, so the CRTC's own
                    // size is used, at the default 60 Hz and 32 bits.
                    if (monitor.current.width == 0)
                        monitor.current = Mode(int32_t(crtc->width), int32_t(crtc->height));
                    // The primary output goes to the front so that it becomes DISPLAY1 and is the
                    // one FindDevice falls back to when no monitor sits at the origin.
                    if (resources->outputs[i] == primary)
                        monitors.insert(monitors.begin(), monitor);
                    else
                        monitors.push_back(monitor);
                }
                // Both infos are released on each pass, including for outputs that were not added;
                // the monitor holds copies of the values it needs.
                if (crtc != nullptr)
                    XRRFreeCrtcInfo(crtc);
                XRRFreeOutputInfo(output);
            }
            XRRFreeScreenResources(resources);
        }
    }
    // Reached without RandR or without an active output. Depth 24 or more is reported as 32 bits
    // per pixel, since such pixels normally occupy 32 bits; a depth of 16 stays 16.
    if (monitors.empty())
    {
        SourceMonitor monitor;
        int screen = DefaultScreen(display);
        monitor.current = Mode(DisplayWidth(display, screen), DisplayHeight(display, screen), 60,
                               DefaultDepth(display, screen) >= 24 ? 32 : DefaultDepth(display, screen));
        monitor.rect = Rect{0, 0, monitor.current.width, monitor.current.height};
        monitor.modes = {monitor.current};
        monitors.push_back(monitor);
    }
    XCloseDisplay(display);
    // Names are given only now because inserting the primary at the front shifts the positions of
    // the others.
    for (size_t i = 0; i < monitors.size(); ++i)
        monitors[i].deviceName = DeviceName(i);
    return monitors;
}

// A null or empty name means the primary: the first attached monitor whose corner is at (0, 0),
// else the first in the list. The pointer refers into the shared list and must not be kept across
// SetFakeDisplays or UseXDisplaySource.
const SourceMonitor* FindDevice(const char* deviceName)
{
    const std::vector<SourceMonitor>& monitors = GetDisplaySource();
    if (deviceName == nullptr || deviceName[0] == 0)
    {
        for (const SourceMonitor& monitor : monitors)
            if (monitor.attached && monitor.hasMonitor && monitor.rect.left == 0 && monitor.rect.top == 0)
                return &monitor;
        return monitors.empty() ? nullptr : &monitors[0];
    }
    for (const SourceMonitor& monitor : monitors)
        if (monitor.deviceName == deviceName)
            return &monitor;
    return nullptr;
}

void FillDevMode(const SourceMode& mode, DevMode& out)
{
    out.fields = kDmBitsPerPel | kDmPelsWidth | kDmPelsHeight | kDmDisplayFrequency;
    out.bitsPerPel = static_cast<uint32_t>(mode.bitsPerPixel);
    out.pelsWidth = static_cast<uint32_t>(mode.width);
    out.pelsHeight = static_cast<uint32_t>(mode.height);
    out.displayFrequency = SourceRefreshRate(mode);
}

// Handles are positions plus one, as EnumDisplayMonitors gives them out, so the first monitor's
// handle is not null. Null and values past the end of the list give null.
const SourceMonitor* MonitorOf(MonitorHandle handle)
{
    const std::vector<SourceMonitor>& monitors = GetDisplaySource();
    uintptr_t index = reinterpret_cast<uintptr_t>(handle);
    if (index == 0 || index > monitors.size())
        return nullptr;
    return &monitors[index - 1];
}
} // namespace

// An empty list goes back to the built-in screen, which is rebuilt at the next query.
void SetFakeDisplays(const std::vector<SourceMonitor>& monitors)
{
    DisplaySourceState& state = State();
    state.kind = monitors.empty() ? SourceKind::BuiltIn : SourceKind::Fake;
    state.monitors = monitors;
    state.loaded = !monitors.empty();
}

bool UseXDisplaySource()
{
    // Read into a local first, so that a failed read leaves the current source in place. The
    // result is a snapshot: monitors plugged in later appear only after another call.
    std::vector<SourceMonitor> monitors = ReadXMonitors();
    if (monitors.empty())
        return false;
    DisplaySourceState& state = State();
    state.kind = SourceKind::X;
    state.monitors = monitors;
    state.loaded = true;
    return true;
}

const std::vector<SourceMonitor>& GetDisplaySource()
{
    DisplaySourceState& state = State();
    if (!state.loaded)
    {
        state.monitors = BuiltInMonitors();
        state.loaded = true;
    }
    return state.monitors;
}

// Integer division rounds down, so a 59.94 Hz mode reports 59. A zero denominator gives 0 instead
// of dividing by zero.
uint32_t SourceRefreshRate(const SourceMode& mode)
{
    if (mode.refreshDenominator == 0)
        return 0;
    return mode.refreshNumerator / mode.refreshDenominator;
}

// Lists adapters only, so naming a device gives false. Callers count index up from 0 until false.
// Detached monitors are listed too, without the attached flag, unlike in EnumDisplayMonitors.
bool EnumDisplayDevicesA(const char* device, uint32_t index, DisplayDevice& out, uint32_t)
{
    if (device != nullptr)
        return false;
    const std::vector<SourceMonitor>& monitors = GetDisplaySource();
    if (index >= monitors.size())
        return false;
    const SourceMonitor& monitor = monitors[index];
    out = DisplayDevice();
    snprintf(out.deviceName, sizeof(out.deviceName), "%s", monitor.deviceName.c_str());
    snprintf(out.deviceString, sizeof(out.deviceString), "Display %u", index + 1);
    out.stateFlags =
        (monitor.attached ? kDisplayDeviceAttachedToDesktop : 0u) |
        (monitor.rect.left == 0 && monitor.rect.top == 0 && monitor.hasMonitor ? kDisplayDevicePrimary : 0u);
    return true;
}

bool EnumDisplaySettingsA(const char* deviceName, uint32_t modeIndex, DevMode& out)
{
    const SourceMonitor* monitor = FindDevice(deviceName);
    if (monitor == nullptr)
        return false;
    // These two special indexes are far beyond any list, so they have to be handled before the
    // range check. Both are answered with the current mode, unless the monitor is marked as having
    // no registry settings.
    if (modeIndex == kEnumCurrentSettings || modeIndex == kEnumRegistrySettings)
    {
        if (modeIndex == kEnumRegistrySettings && monitor->registrySettingsMissing)
            return false;
        FillDevMode(monitor->current, out);
        return true;
    }
    if (modeIndex >= monitor->modes.size())
        return false;
    FillDevMode(monitor->modes[modeIndex], out);
    return true;
}

bool EnumDisplayMonitors(MonitorEnumProc callback, intptr_t data)
{
    const std::vector<SourceMonitor>& monitors = GetDisplaySource();
    for (size_t i = 0; i < monitors.size(); ++i)
    {
        // Skipped monitors still use up a handle: with the second of three detached, the callback
        // sees handles 1 and 3, which is what MonitorOf expects.
        if (!monitors[i].attached || !monitors[i].hasMonitor)
            continue;
        // A callback returning false ends the walk early, and the result is still true.
        if (!callback(reinterpret_cast<MonitorHandle>(i + 1), monitors[i].rect, data))
            break;
    }
    return true;
}

bool GetMonitorInfoA(MonitorHandle handle, MonitorInfo& out)
{
    const SourceMonitor* monitor = MonitorOf(handle);
    if (monitor == nullptr)
        return false;
    out = MonitorInfo();
    out.monitor = monitor->rect;
    // No space is set aside for a task bar, so the work area equals the whole monitor.
    out.work = monitor->rect;
    out.flags = monitor->rect.left == 0 && monitor->rect.top == 0 ? 1u : 0u;
    snprintf(out.device, sizeof(out.device), "%s", monitor->deviceName.c_str());
    return true;
}

// Tells whether the mode is listed for the device; nothing is switched or stored. Only members
// flagged in fields are compared, and colour depth is not among them. On the built-in screen 1280
// x 720 is accepted by size, while 1280 x 800 is refused because no entry of width 1280 has that
// height.
int32_t ChangeDisplaySettingsExA(const char* deviceName, const DevMode* mode, uint32_t)
{
    const SourceMonitor* monitor = FindDevice(deviceName);
    if (monitor == nullptr)
        return kDispChangeBadMode;
    // A null mode goes back to the registry settings: nothing changed.
    if (mode == nullptr)
        return kDispChangeSuccessful;
    for (const SourceMode& listed : monitor->modes)
    {
        if ((mode->fields & kDmPelsWidth) && mode->pelsWidth != uint32_t(listed.width))
            continue;
        if ((mode->fields & kDmPelsHeight) && mode->pelsHeight != uint32_t(listed.height))
            continue;
        if ((mode->fields & kDmDisplayFrequency) && mode->displayFrequency != SourceRefreshRate(listed))
            continue;
        return kDispChangeSuccessful;
    }
    return kDispChangeBadMode;
}

int32_t ChangeDisplaySettingsA(const DevMode* mode, uint32_t flags)
{
    return ChangeDisplaySettingsExA(nullptr, mode, flags);
}

int32_t GetSystemMetrics(int32_t index)
{
    const std::vector<SourceMonitor>& monitors = GetDisplaySource();
    Rect bounds;
    bool any = false;
    for (const SourceMonitor& monitor : monitors)
    {
        if (!monitor.attached || !monitor.hasMonitor)
            continue;
        // Starting from the first usable monitor keeps the union to real monitors. For example
        // 1920 x 1080 at (0, 0) with 1280 x 1024 at (-1280, 0) gives left -1280, width 3200 and
        // height 1080.
        if (!any)
            bounds = monitor.rect;
        bounds.left = std::min(bounds.left, monitor.rect.left);
        bounds.top = std::min(bounds.top, monitor.rect.top);
        bounds.right = std::max(bounds.right, monitor.rect.right);
        bounds.bottom = std::max(bounds.bottom, monitor.rect.bottom);
        any = true;
    }
    const SourceMonitor* primary = FindDevice(nullptr);
    switch (index)
    {
    case kSmCxScreen:
        return primary != nullptr ? primary->rect.right - primary->rect.left : 0;
    case kSmCyScreen:
        return primary != nullptr ? primary->rect.bottom - primary->rect.top : 0;
    case kSmXVirtualScreen:
        return bounds.left;
    case kSmYVirtualScreen:
        return bounds.top;
    case kSmCxVirtualScreen:
        return bounds.right - bounds.left;
    case kSmCyVirtualScreen:
        return bounds.bottom - bounds.top;
    case kSmCxCursor:
    case kSmCyCursor:
        return GetSystemCursorSize(index == kSmCxCursor);
    default:
        return 0;
    }
}

// Sizes come from the primary's current mode, whereas GetSystemMetrics takes them from its
// rectangle; a source where the two differ gets different answers.
int32_t GetDeviceCaps(int32_t index)
{
    const SourceMonitor* primary = FindDevice(nullptr);
    switch (index)
    {
    case kHorzRes:
        return primary != nullptr ? primary->current.width : 0;
    case kVertRes:
        return primary != nullptr ? primary->current.height : 0;
    case kBitsPixel:
        return primary != nullptr ? primary->current.bitsPerPixel : 0;
    case kPlanes:
        return 1;
    case kLogPixelsX:
        // A fixed 96 dots per inch, whatever the source.
        return 96;
    default:
        return 0;
    }
}
} // namespace win32
