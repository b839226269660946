#pragma once

// What the shell answers about the screen: the screen manager's size,
// refresh rate, mode and stereo output, the main window's state and the
// display table. The screen manager, the main window and the displays live in
// the player shell above every library; the frame's handlers, the display
// rendering and the cameras all ask through this one record, which the shell
// fills once at start-up (Platform/Windows/ScreenServices.cpp).
//
// Every member may stay null; its default is named beside it. Where readers
// fall back differently without the shell, the comment says so per reader.
//
// Threading: main thread; set at start-up (or by a test fixture).

#include <cstdint>

#include "Runtime/Core/Utilities/HookMembers.h"

struct ShellScreenHooks
{
    // The screen manager's current size (the size the main window's picture
    // is rendered at). Null: the frame's readers leave their sizes as they
    // are; a camera takes the size of the device's active target.
    void (*getScreenSize)(int32_t& width, int32_t& height) = nullptr;
    // The refresh rate of the screen's current resolution. Null: 0 (read as
    // 60).
    int32_t (*getScreenRefreshRate)() = nullptr;
    // Null: windowed, and not minimised.
    bool (*isWindowed)() = nullptr;
    bool (*isMinimized)() = nullptr;
    // The main window is visible (not hidden, not minimised). Null: true.
    bool (*isMainWindowVisible)() = nullptr;
    // The screen manager's blit rectangle: where the picture lands in the
    // window in fullscreen. Null: empty.
    void (*getBlitRect)(int32_t& left, int32_t& top, int32_t& width, int32_t& height) = nullptr;
    // The screen manager shows stereoscopic output. Null: false.
    bool (*isStereoscopic)() = nullptr;
    // The number of displays in the table. Null: one, display 0.
    int32_t (*getDisplayCount)() = nullptr;
    // Whether display `index` is active. Null: the frame renders display 0
    // alone; a camera takes its target display as active (the frame asks
    // only for active displays).
    bool (*isDisplayActive)(int32_t index) = nullptr;
    // The rendering size of display `index` when it exists. Null: false.
    bool (*getDisplaySize)(int32_t index, int32_t& width, int32_t& height) = nullptr;
};
void SetShellScreenHooks(const ShellScreenHooks& hooks);
const ShellScreenHooks& GetShellScreenHooks();
// The screen size through getScreenSize; false, with nothing written,
// without it.
bool GetShellScreenSize(int32_t& width, int32_t& height);
ORVEX_HOOK_PROVIDERS(ShellScreenHooks, "the shell's screen manager (orvex_platform)",
                     "isMinimized isMainWindowVisible: the shell's main window (orvex_platform)",
                     "getDisplayCount isDisplayActive getDisplaySize: the shell's displays (orvex_platform)")
ORVEX_HOOK_MEMBERS(ShellScreenHooks, getScreenSize, getScreenRefreshRate, isWindowed, isMinimized, isMainWindowVisible,
                   getBlitRect, isStereoscopic, getDisplayCount, isDisplayActive, getDisplaySize)
