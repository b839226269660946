#pragma once

// The table of monitors attached to the desktop: at most 8 DisplayInfo
// records, display 0 the main display (the monitor at the desktop origin,
// carrying the main window), the others switched on one by one by scripts.
// Built once by InitializeDisplays from the Windows kit's display devices and
// monitors (Kits/Win32/Win32Displays.h).
//
// What activation needs of the screen manager (the one switch to windowed
// mode on the first activation, the main window) goes through
// DisplayScreenHooks; without them the switch is refused and activation
// fails.
//
// GetDisplayRenderingExtent of display 0 answers the screen manager's
// current size once it has a window (the size the main window's picture is
// rendered at); the record keeps the monitor's size for the placement.
// GetDisplayAtPoint takes y upwards from the bottom of display 0.
// SetDisplayParams answers false even when it moved the display's window.
// With an empty table (no device attached) the window placement uses the
// desktop rectangle (GetDisplayInfo answers null).
//
// Threading: main thread; the graphics back end reads the table while it
// activates a display, under the device's thread ownership.

#include <cstdint>

#include "Kits/Win32/Win32User.h"
#include "Runtime/Core/Utilities/HookMembers.h"

struct DisplayInfo
{
    win32::WindowHandle window;
    int32_t index;
    int32_t indexCopy;
    int32_t systemWidth;
    int32_t systemHeight;
    int32_t renderingWidth;
    int32_t renderingHeight;
    int32_t systemLeft;
    int32_t systemTop;
    int32_t renderingLeft;
    int32_t renderingTop;
    int32_t refreshRate;
    char deviceName[32];
    uint8_t monitorFound;
    uint8_t active;
    uint8_t main;
};

constexpr int32_t kMaxDisplays = 8;

struct DisplayScreenHooks
{
    // The screen manager's switch of the main window to windowed mode at the
    // given size (refresh rate 0); its result. Null: refused.
    bool (*switchToWindowed)(int32_t width, int32_t height) = nullptr;
    // Marks the manager's multi-display flag. Null: nothing.
    void (*setMultiDisplay)(bool on) = nullptr;
    // The main window. Null: none.
    win32::WindowHandle (*mainWindow)() = nullptr;
};
void SetDisplayScreenHooks(const DisplayScreenHooks& hooks);
const DisplayScreenHooks& GetDisplayScreenHooks();
ORVEX_HOOK_PROVIDERS(DisplayScreenHooks, "the shell's screen manager (orvex_platform)")
ORVEX_HOOK_MEMBERS(DisplayScreenHooks, switchToWindowed, setMultiDisplay, mainWindow)

bool InitializeDisplays();
void EnumerateDisplays();
int32_t GetDisplayCount();
int32_t GetMainDisplayIndex();
DisplayInfo* GetDisplayInfo(int32_t index);
bool IsDisplayActive(int32_t index);
void GetDisplaySystemExtent(int32_t index, int32_t& width, int32_t& height);
void GetDisplayRenderingExtent(int32_t index, int32_t& width, int32_t& height);
int32_t GetDisplayAtPoint(int32_t x, int32_t y, int32_t& relX, int32_t& relY);
bool ActivateDisplay(int32_t index, int32_t width, int32_t height, int32_t refreshRate);
bool SetDisplayParams(int32_t index, int32_t width, int32_t height, int32_t x, int32_t y);
// Activations of secondary displays so far.
int32_t GetDisplayActivationCount();
// Forgets the table and the first-activation state (tests).
void ResetDisplays();
