#pragma once

// The display devices, monitors and display settings the shell asks for,
// served from one display source.
//
// The source is a list of monitors, each with a device name, whether it is
// attached to the desktop and has a monitor, its desktop rectangle, its
// current mode and the modes it offers. Where it comes from:
// - a list a test (or tool) configures with SetFakeDisplays;
// - else, with a display connection (UseXDisplaySource, which the shell
//   calls only when DISPLAY is set and batch mode is off), the outputs and
//   modes of the X server's RandR extension (one monitor per connected
//   output with a CRTC; the whole screen as one monitor when RandR lists
//   none);
// - else one 1920 x 1080 monitor at 60 Hz with the common smaller modes.
// The list is read once and kept until the source changes.
//
// Mode switches never change the X server's mode: ChangeDisplaySettingsA
// succeeds for a mode the monitor lists (with or without CDS_TEST) and
// refuses any other; an exclusive full screen acts as borderless at the
// monitor's size.
//
// Threading: main thread.

#include <cstdint>
#include <string>
#include <vector>

#include "Kits/Win32/Win32User.h"

namespace win32
{
enum DisplayDeviceState : uint32_t
{
    kDisplayDeviceAttachedToDesktop = 0x1,
    kDisplayDevicePrimary = 0x4,
};

enum DisplaySettingsIndex : uint32_t
{
    kEnumCurrentSettings = 0xFFFFFFFFu,
    kEnumRegistrySettings = 0xFFFFFFFEu,
};

enum DevModeFields : uint32_t
{
    kDmBitsPerPel = 0x40000,
    kDmPelsWidth = 0x80000,
    kDmPelsHeight = 0x100000,
    kDmDisplayFrequency = 0x400000,
};

enum ChangeDisplayFlags : uint32_t
{
    kCdsFullscreen = 0x4,
    kCdsTest = 0x2,
};

enum ChangeDisplayResult : int32_t
{
    kDispChangeSuccessful = 0,
    kDispChangeBadMode = -2,
};

enum SystemMetric : int32_t
{
    kSmCxScreen = 0,
    kSmCxCursor = 13,
    kSmCyCursor = 14,
    kSmCyScreen = 1,
    kSmXVirtualScreen = 76,
    kSmYVirtualScreen = 77,
    kSmCxVirtualScreen = 78,
    kSmCyVirtualScreen = 79,
};

enum DeviceCap : int32_t
{
    kHorzRes = 8,
    kVertRes = 10,
    kBitsPixel = 12,
    kPlanes = 14,
    kLogPixelsX = 88,
};

struct DisplayDevice
{
    char deviceName[32] = {};
    char deviceString[128] = {};
    uint32_t stateFlags = 0;
};

struct DevMode
{
    uint32_t fields = 0;
    uint32_t bitsPerPel = 0;
    uint32_t pelsWidth = 0;
    uint32_t pelsHeight = 0;
    uint32_t displayFrequency = 0;
};

typedef void* MonitorHandle;

struct MonitorInfo
{
    Rect monitor;
    Rect work;
    uint32_t flags = 0; // 1: primary
    char device[32] = {};
};

// One mode of a source monitor; the refresh rate as a fraction (a
// denominator of 0 gives 0 Hz; whole hertz are truncated).
struct SourceMode
{
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitsPerPixel = 32;
    uint32_t refreshNumerator = 60;
    uint32_t refreshDenominator = 1;
};

struct SourceMonitor
{
    std::string deviceName;
    bool attached = true;
    // False: a device without a monitor rectangle.
    bool hasMonitor = true;
    Rect rect;
    SourceMode current;
    std::vector<SourceMode> modes;
    // Fails the registry-settings query of this device.
    bool registrySettingsMissing = false;
};

// A configured list; an empty one goes back to the X or built-in source.
void SetFakeDisplays(const std::vector<SourceMonitor>& monitors);
// Reads the X server named by DISPLAY from now on; false when no connection
// opens (the source stays as it was).
bool UseXDisplaySource();
// The monitors of the current source.
const std::vector<SourceMonitor>& GetDisplaySource();
uint32_t SourceRefreshRate(const SourceMode& mode);

bool EnumDisplayDevicesA(const char* device, uint32_t index, DisplayDevice& out, uint32_t flags);
// Modes by index (the monitor's list), or the current or registry settings;
// a null device name is the primary device.
bool EnumDisplaySettingsA(const char* deviceName, uint32_t modeIndex, DevMode& out);
// Calls `callback` for every attached monitor with a rectangle, in source
// order, until it answers false.
typedef bool (*MonitorEnumProc)(MonitorHandle monitor, const Rect& rect, intptr_t data);
bool EnumDisplayMonitors(MonitorEnumProc callback, intptr_t data);
bool GetMonitorInfoA(MonitorHandle monitor, MonitorInfo& out);
int32_t ChangeDisplaySettingsA(const DevMode* mode, uint32_t flags);
int32_t ChangeDisplaySettingsExA(const char* deviceName, const DevMode* mode, uint32_t flags);
int32_t GetSystemMetrics(int32_t index);
// The screen device context's capabilities (the primary monitor; 96 dpi).
int32_t GetDeviceCaps(int32_t index);
} // namespace win32
