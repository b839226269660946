/*
 * Keeps one process-wide table of monitors and switches secondary displays on. EnumerateDisplays
 * fills it in two passes, first the names of the attached devices, then the geometry of the
 * monitors with those names, and orders it so that the main display is record 0. Lookups by index
 * go through GetDisplayInfo, which holds the range check. ActivateDisplay first needs the one-time
 * switch to multi-display mode, so the screen hooks have to be set before the first activation.
 */
#include "Platform/Windows/Displays.h"

#include <algorithm>
#include <cstring>

#include "Kits/Win32/Win32Displays.h"
#include "Platform/Windows/ShellStartupSteps.h"
#include "Platform/Windows/ScreenManagerWin.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
struct DisplayTable
{
    // Only the first `count` records are valid.
    DisplayInfo records[kMaxDisplays];
    int32_t count = 0;
    // The fallback for the main display when no record lies at the desktop origin;
    // EnumerateDisplays sets it back to 0 once the main display has been moved to the front.
    int32_t mainIndex = 0;
    int32_t activationCount = 0;
    // The first activation's switch: 0 not tried, 1 succeeded, 2 failed.
    int32_t multiDisplayState = 0;
    DisplayScreenHooks hooks;
};

DisplayTable& Table()
{
    static DisplayTable s_Table;
    return s_Table;
}

bool MonitorEnumCallback(win32::MonitorHandle monitor, const win32::Rect&, intptr_t)
{
    win32::MonitorInfo info;
    // Returning true keeps the enumeration going, so one unreadable monitor does not hide the ones
    // after it.
    if (!win32::GetMonitorInfoA(monitor, info))
        return true;
    DisplayTable& table = Table();
    for (int32_t i = 0; i < table.count; ++i)
    {
        DisplayInfo& record = table.records[i];
        // The device name is the only link between the two passes. A monitor whose name is not in
        // the table is skipped.
        if (std::strcmp(record.deviceName, info.device) != 0)
            continue;
        record.window = nullptr;
        record.monitorFound = 1;
        // The rendering rectangle starts out equal to the monitor's and may shrink or move later,
        // while the system one stays as the limit. A monitor from left 1920 to right 3840 gets
        // width 1920.
        record.systemWidth = record.renderingWidth = info.monitor.right - info.monitor.left;
        record.systemHeight = record.renderingHeight = info.monitor.bottom - info.monitor.top;
        record.systemLeft = record.renderingLeft = info.monitor.left;
        record.systemTop = record.renderingTop = info.monitor.top;
    }
    return true;
}

// Orders displays from left to right, and from top to bottom where the left edges agree.
bool ByOrigin(const DisplayInfo& a, const DisplayInfo& b)
{
    if (a.systemLeft != b.systemLeft)
        return a.systemLeft < b.systemLeft;
    return a.systemTop < b.systemTop;
}

// Tries the switch to windowed mode once and remembers the outcome. A failure is kept too: later
// activations are refused without another try until ResetDisplays clears the state.
bool EnsureMultiDisplayMode()
{
    DisplayTable& table = Table();
    if (table.multiDisplayState == 0)
    {
        // The flag is already on while the switch runs, and is then set to the result, so a failed
        // switch turns it off again.
        if (table.hooks.setMultiDisplay != nullptr)
            table.hooks.setMultiDisplay(true);
        const DisplayInfo& first = table.records[0];
        bool switched = table.hooks.switchToWindowed != nullptr &&
                        table.hooks.switchToWindowed(first.renderingWidth, first.renderingHeight);
        if (table.hooks.setMultiDisplay != nullptr)
            table.hooks.setMultiDisplay(switched);
        table.multiDisplayState = switched ? 1 : 2;
    }
    return table.multiDisplayState == 1;
}
} // namespace

void SetDisplayScreenHooks(const DisplayScreenHooks& hooks)
{
    Table().hooks = hooks;
}

const DisplayScreenHooks& GetDisplayScreenHooks()
{
    return Table().hooks;
}

void EnumerateDisplays()
{
    DisplayTable& table = Table();
    // Also clears window handles, active flags and sizes set by scripts; the activation count and
    // the multi-display state survive a new enumeration.
    std::memset(table.records, 0, sizeof(table.records));
    table.count = 0;
    win32::DisplayDevice device;
    // `number` counts the system's devices and `count` the accepted ones, so skipped devices leave
    // no gaps in the table.
    for (uint32_t number = 0; table.count < kMaxDisplays && win32::EnumDisplayDevicesA(nullptr, number, device, 0);
         ++number)
    {
        win32::DevMode settings;
        if ((device.stateFlags & win32::kDisplayDeviceAttachedToDesktop) == 0 ||
            !win32::EnumDisplaySettingsA(device.deviceName, win32::kEnumRegistrySettings, settings))
            continue;
        DisplayInfo& record = table.records[table.count];
        record.active = 0;
        record.index = record.indexCopy = table.count;
        record.main = table.count == 0 ? 1 : 0;
        std::memcpy(record.deviceName, device.deviceName, sizeof(record.deviceName));
        // The copy takes the full field, so the end is forced; the monitor pass compares this name
        // with strcmp.
        record.deviceName[sizeof(record.deviceName) - 1] = 0;
        ++table.count;
    }
    // Needs the names from the loop above, and has to run before the sort, which reads the
    // positions it fills in.
    win32::EnumDisplayMonitors(&MonitorEnumCallback, 0);
    std::stable_sort(table.records, table.records + table.count, ByOrigin);

    int32_t main = table.mainIndex;
    for (int32_t i = 0; i < table.count; ++i)
        if (table.records[i].systemLeft == 0 && table.records[i].systemTop == 0)
        {
            main = i;
            break;
        }
    // Brings the main display to the front and sorts the rest again, because the swap can disturb
    // their order. With left edges -3840, -1920, 0 the main display is 2; the swap gives 0, -1920,
    // -3840 and the second sort 0, -3840, -1920.
    if (main != 0 && main < table.count && table.count >= 2)
    {
        std::swap(table.records[0], table.records[main]);
        std::stable_sort(table.records + 1, table.records + table.count, ByOrigin);
    }
    for (int32_t i = 0; i < table.count; ++i)
    {
        // The numbers given during the first pass no longer match the places after sorting.
        table.records[i].index = table.records[i].indexCopy = i;
        table.records[i].main = 0;
    }
    table.mainIndex = 0;
    if (table.count > 0)
    {
        // Display 0 counts as found even when no monitor matched its name, so ActivateDisplay
        // accepts it.
        table.records[0].active = 1;
        table.records[0].main = 1;
        table.records[0].monitorFound = 1;
    }
}

bool InitializeDisplays()
{
    EnumerateDisplays();
    return true;
}

int32_t GetDisplayCount()
{
    return Table().count;
}

int32_t GetMainDisplayIndex()
{
    return Table().mainIndex;
}

// The pointer leads into the table itself, so writes through it change the shared record. A new
// enumeration may put another display at the same address; look it up again afterwards.
DisplayInfo* GetDisplayInfo(int32_t index)
{
    DisplayTable& table = Table();
    return index >= 0 && index < table.count ? &table.records[index] : nullptr;
}

bool IsDisplayActive(int32_t index)
{
    // The main display counts as on even when the table is empty.
    if (index == 0)
        return true;
    const DisplayInfo* info = GetDisplayInfo(index);
    return info != nullptr && info->active != 0;
}

void GetDisplaySystemExtent(int32_t index, int32_t& width, int32_t& height)
{
    // An unknown index leaves both outputs as the caller set them.
    if (const DisplayInfo* info = GetDisplayInfo(index))
    {
        width = info->systemWidth;
        height = info->systemHeight;
    }
}

void GetDisplayRenderingExtent(int32_t index, int32_t& width, int32_t& height)
{
    const DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr)
        return;
    width = info->renderingWidth;
    height = info->renderingHeight;
    // The main display's output is the main window's picture: the game
    // renders at the screen manager's size, in a window or in full screen.
    const ScreenManagerWin* manager = GetScreenManager();
    if (index == 0 && manager != nullptr && manager->GetScreenWindow().window != nullptr &&
        manager->GetScreenWindow().currentWidth > 0 && manager->GetScreenWindow().currentHeight > 0)
    {
        width = manager->GetScreenWindow().currentWidth;
        height = manager->GetScreenWindow().currentHeight;
    }
}

int32_t GetDisplayAtPoint(int32_t x, int32_t y, int32_t& relX, int32_t& relY)
{
    DisplayTable& table = Table();
    if (table.count == 0)
        return 0;
    const int32_t baseHeight = table.records[0].systemHeight;
    for (int32_t i = 0; i < table.count; ++i)
    {
        const DisplayInfo& info = table.records[i];
        if (!IsDisplayActive(i))
            continue;
        // Turns the desktop's downward rows into rows counted up from the bottom of display 0.
        // With display 0 1080 high and another of 1280x720 at left 1920, top 0, the second covers
        // y 360 to 1079; the point (2000, 400) gives relX 80 and relY 40.
        const int32_t top = baseHeight - info.renderingTop;
        const int32_t bottom = top - info.renderingHeight;
        if (info.renderingLeft <= x && x < info.renderingLeft + info.renderingWidth && bottom <= y && y < top)
        {
            relX = x - info.renderingLeft;
            relY = y - bottom;
            return i;
        }
    }
    // A miss answers 0 like a hit on display 0, but leaves relX and relY untouched.
    return 0;
}

bool ActivateDisplay(int32_t index, int32_t width, int32_t height, int32_t refreshRate)
{
    DisplayTable& table = Table();
    DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr || info->monitorFound == 0)
        return false;
    if (!EnsureMultiDisplayMode())
        return false;
    win32::WindowHandle mainWindow = table.hooks.mainWindow != nullptr ? table.hooks.mainWindow() : nullptr;
    // The main display already has its window, so no size is applied, the device is not asked and
    // the activation is not counted.
    if (index == 0)
    {
        info->window = mainWindow;
        return true;
    }
    // A size applies only when both sides are positive, and is cut to the monitor: 2560x1440 on a
    // 1920x1080 monitor becomes 1920x1080.
    if (width > 0 && height > 0)
    {
        info->renderingWidth = std::min(info->systemWidth, width);
        info->renderingHeight = std::min(info->systemHeight, height);
    }
    info->refreshRate = refreshRate;
    // The size and refresh rate have to be in the record by now, because the back end reads the
    // table while it activates the display.
    if (IsGfxDevice())
    {
        GfxDevice& device = GetRealGfxDevice();
        device.AcquireThreadOwnership();
        // A display that is on stays on when the device refuses to switch
        // it on again.
        const bool activated = device.ActivateDisplay(index);
        info->active = activated || info->active != 0 ? 1 : 0;
        device.ReleaseThreadOwnership();
    }
    ++table.activationCount;
    // Puts the main window at display 0's origin; with kSwpNoSize the two zeros are ignored and
    // its size stays.
    if (mainWindow != nullptr)
        win32::SetWindowPos(mainWindow, nullptr, table.records[0].systemLeft, table.records[0].systemTop, 0, 0,
                            win32::kSwpNoSize | win32::kSwpNoZOrder | win32::kSwpShowWindow);
    return true;
}

bool SetDisplayParams(int32_t index, int32_t width, int32_t height, int32_t x, int32_t y)
{
    DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr)
        return false;
    // Each side is handled alone here: a width of 0 keeps the current width while a positive
    // height still applies.
    const int32_t newWidth = width > 0 ? std::min(info->systemWidth, width) : info->renderingWidth;
    const int32_t newHeight = height > 0 ? std::min(info->systemHeight, height) : info->renderingHeight;
    // x and y count from the monitor's own corner: x 100 on a monitor at left 1920 gives 2020.
    const int32_t left = info->systemLeft + x;
    const int32_t top = info->systemTop + y;
    // The record changes only when the window move succeeds; a failure leaves the old size and
    // position.
    if (win32::SetWindowPos(info->window, nullptr, left, top, info->renderingWidth, info->renderingHeight,
                            win32::kSwpNoZOrder | win32::kSwpShowWindow))
    {
        info->renderingWidth = newWidth;
        info->renderingHeight = newHeight;
        info->renderingLeft = left;
        info->renderingTop = top;
    }
    return false;
}

int32_t GetDisplayActivationCount()
{
    return Table().activationCount;
}

void ResetDisplays()
{
    DisplayTable& table = Table();
    // The hooks are the shell's wiring and not display state, so they outlive the reset.
    DisplayScreenHooks hooks = table.hooks;
    table = DisplayTable();
    table.hooks = hooks;
}

bool GetDisplayPosition(int32_t index, int32_t& x, int32_t& y)
{
    const DisplayInfo* info = GetDisplayInfo(index);
    if (info == nullptr)
        return false;
    x = info->systemLeft;
    y = info->systemTop;
    return true;
}
