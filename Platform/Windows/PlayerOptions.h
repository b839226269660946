#pragma once

// The player shell's own command-line options, read once early in start-up
// into the option state below; the window options are read again where the
// window is made. Numbers are read like atol; "parentHWND" like strtol with
// base 0.
//
// Threading: main thread.

#include <cstdint>

struct PlayerShellOptions
{
    int32_t screenWidthOverride = -1;
    int32_t screenHeightOverride = -1;
    int32_t screenQualityOverride = -1;
    int32_t screenFullscreenOverride = -1;
    int32_t adapterIndex = 0;
    // 0-based monitor index; -1 means no override.
    int32_t monitorOverride = -1;
    bool multiDisplay = false;
    bool popupWindow = false;
    // The graphics renderer the command line forces: 4 the null device, -1
    // none (the graphics options decide).
    int32_t forcedRenderer = -1;
    // The player settings' two fullscreen modes as "window-mode" sets them:
    // 0 exclusive, 1 borderless, -1 as the settings say.
    int32_t d3d9FullscreenMode = -1;
    int32_t d3d11FullscreenMode = -1;
};

PlayerShellOptions& GetPlayerShellOptions();

enum
{
    kNullDeviceRenderer = 4,
    kWindowStyleChild = 0x40000000,
    kWindowStyleVisible = 0x10000000,
};

// Reads the options in their fixed order. "nographics" without "batchmode"
// ends the process ("-nographics requires -batchmode", "Bad command line
// arguments"). The dialog suppression ("silent-crashes", "no-dialogs") is read
// first, so that no option's failure shows a dialog it asked to suppress.
// False only when "single-instance" is given and another instance runs.
bool ParseCommandLineOptions();

// "window-mode": "exclusive" sets both fullscreen modes to 0, "borderless"
// to 1 (ASCII case ignored); anything else changes nothing.
void ApplyWindowModeOption();

// "parentHWND": the host window the main window becomes a child of. Size
// 300 x 300 unless the start-up information gives one; "delayed" keeps the
// plain style and no parent. A value that reads as 0 logs "A valid value has
// to be passed to -parentHWND".
void ReadParentWindowOption(uint32_t& outStyle, int32_t& outHeight, int32_t& outWidth, intptr_t& outParent);
