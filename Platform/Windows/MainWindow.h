#pragma once

// The player's main window (class "OrvexWndClass") and its window procedure.
//
// What the procedure hands to layers that come later (the input layer, the
// cursor, the IME, the screen manager, the player settings, the splash
// screen and the paint of a paused frame) goes through PlayerWindowServices;
// each member may stay null and its default is named beside it.
//
// The window's user-data long is 1 after graphics start-up and 3 once the
// splash-screen load completed; nothing reads it back.
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Win32/Win32User.h"
#include "Runtime/Core/Utilities/HookMembers.h"

struct PlayerWindowServices
{
    // --- Input layer ---
    // Translation and dispatch of one retrieved message. Default:
    // TranslateMessage and DispatchMessage.
    void (*dispatchPlayerMessage)(const win32::Message& message) = nullptr;
    // The input frame before each player loop. Default: nothing.
    void (*updateInputFrame)() = nullptr;
    // Sees a message of the common path; true when it handled it (*result
    // is the answer). Default: not handled.
    bool (*processInputMessage)(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                                intptr_t* result) = nullptr;
    // Activation and deactivation of the input devices. Default: nothing.
    void (*activateInput)(bool active) = nullptr;
    // "OnApplicationFocus" to the scripts. Default: nothing.
    void (*sendApplicationFocus)(bool focused) = nullptr;
    // The cursor shape; true when it took the message. Default: false.
    bool (*handleCursorMessage)(win32::WindowHandle window, uint32_t message, uintptr_t wParam,
                                intptr_t lParam) = nullptr;
    // IME composition; true when it handled the message. Default: false.
    bool (*processImeMessage)(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam,
                              intptr_t* result) = nullptr;

    // --- Screen manager (none while hasScreenManager is null or false) ---
    bool (*hasScreenManager)() = nullptr;
    bool (*isFullscreen)() = nullptr;
    // Switches now with the current size and refresh rate; nothing when the
    // state already is `fullscreen`.
    void (*switchFullscreen)(bool fullscreen) = nullptr;
    // Minutes before the screen may sleep; -1 never sleeps. Default 0.
    int32_t (*getSleepTimeout)() = nullptr;
    // Default: the start-up steps' SetAllowCursorLock.
    void (*setAllowCursorLock)(bool allowed) = nullptr;
    void (*restoreExclusiveFullscreen)() = nullptr;
    void (*handleWindowResize)(win32::WindowHandle window, int32_t width, int32_t height) = nullptr;
    void (*reapplyCursorLock)() = nullptr;
    // The window record takes the new main window. Default: nothing.
    void (*attachWindow)(win32::WindowHandle window) = nullptr;
    // A display-mode change of a borderless window. Default: nothing.
    void (*handleDisplayChange)(win32::WindowHandle window, int32_t width, int32_t height) = nullptr;

    // --- Player settings (defaults: off, off, "") ---
    bool (*allowFullscreenSwitch)() = nullptr;
    bool (*visibleInBackground)() = nullptr;
    const char* (*productName)() = nullptr;
    // The windowed style (resizable or fixed frame). Default:
    // kWsOverlappedWindow.
    uint32_t (*windowedStyle)() = nullptr;

    // --- Frames drawn by the shell ---
    // WM_PAINT while paused: the splash screen (splashLoading) or display 0
    // with its GUI and cursor, presented. Default: nothing.
    void (*paintPausedFrame)(bool splashLoading) = nullptr;
    // The splash screen's state: 0 or 1 showing its logos, 2 fading out, 3
    // finished. Null: finished.
    int32_t (*getSplashScreenState)() = nullptr;
    // Draws the splash screen; the argument is true while it still shows
    // its logos. Default: nothing.
    void (*drawSplashScreen)(bool showingLogos) = nullptr;
    // Restarts the splash's closing fade (seconds). Default: nothing.
    void (*restartSplashFade)(float seconds) = nullptr;
};

void SetPlayerWindowServices(const PlayerWindowServices& services);
const PlayerWindowServices& GetPlayerWindowServices();
ORVEX_HOOK_PROVIDERS(PlayerWindowServices, "the shell (orvex_platform)",
                     "handleDisplayChange: the shell's screen manager (orvex_platform)",
                     "allowFullscreenSwitch: the player settings (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(PlayerWindowServices, dispatchPlayerMessage, updateInputFrame, processInputMessage, activateInput,
                   sendApplicationFocus, handleCursorMessage, processImeMessage, hasScreenManager, isFullscreen,
                   switchFullscreen, getSleepTimeout, setAllowCursorLock, restoreExclusiveFullscreen,
                   handleWindowResize, reapplyCursorLock, attachWindow, handleDisplayChange, allowFullscreenSwitch,
                   visibleInBackground, productName, windowedStyle, paintPausedFrame, getSplashScreenState,
                   drawSplashScreen, restartSplashFade)

// Creates the main window from the windowed style, the options "nscreenid",
// "hideWindow" and "parentHWND"; "Failed to create window" is fatal.
win32::WindowHandle CreateMainWindow();
intptr_t MainWindowProc(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);

// Set by WM_SIZE with SIZE_MINIMIZED, cleared by any other WM_SIZE.
bool IsMainWindowMinimized();

// Shows the main window with the host's show command, or hides it.
void ShowMainWindow(void* window, bool hidden, int32_t showCommand);
