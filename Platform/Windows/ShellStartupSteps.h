#pragma once

// The calls of the player's start-up into the shell's modules (windows,
// message loop, displays, input, single instance, preferences). Each is a
// named function here; those not yet served do the least: nothing logged,
// success returned.
//
// InstallPlayerStartupSteps fills the engine's PlayerStartupSteps record
// (Runtime/PlayerLoop/Player/PlayerStartupSteps.h) from these.
//
// Threading: main thread; ReleaseCursorForCrash runs in the crash handler.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"

void InstallPlayerStartupSteps();
// The sprite outlines' tessellator hooks over the tessellation kit
// (Kits/Tess2); InstallPlayerStartupSteps installs them too.
void InstallKitTessellator();

// The processor's SSE2 flag (always present on x86-64; the check stays).
bool HasSSE2();
// The per-user local-low application-data folder.
CoreString GetLocalLowFolder();
bool IsAnotherInstanceRunning();
void BringOtherInstanceToFront();

// Windows (the main and batch windows and the message loop:
// MainWindow.h, BatchModeWindow.h, PlayerFrame.h).
// The screen manager takes the window (ScreenServices.cpp).
bool SetScreenManagerWindow(void* window);
void ReleaseTaskbarList();
void ReleaseCursorForCrash();

// Displays, input (preferences: PlayerPrefs.h; the screen selector:
// ScreenSelector.h).
// The display's desktop origin (Displays.cpp); false past the table.
bool GetDisplayPosition(int32_t index, int32_t& x, int32_t& y);
void MoveMainWindow(void* window, int32_t x, int32_t y);
void RefreshDisplayList();
// The window input is Platform/Windows/WinInput.h; the pause and focus
// messages are Runtime/PlayerLoop/Player/PlayerPause.h; touch registration is
// WinTouchIme.cpp.
void InitializeTouchInput(void* window);
void SetAllowCursorLock(bool allow);
