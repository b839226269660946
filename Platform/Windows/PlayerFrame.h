#pragma once

// The message loop and the frame step. The loop polls while the window is
// active, while the player keeps running without focus, or while a pause is
// requested; otherwise it blocks in GetMessage. Each idle turn kills the
// 10 ms frame timer (started by WM_NCLBUTTONDOWN so that frames keep running
// in a modal move or size loop) and runs one frame step: quit handling, the
// splash-screen load, the pause states and one PlayerLoop.
//
// Every quit path goes through RequestPlayerQuit or the frame step's quit
// (both the quit sequence PlayerCleanup, which a script may refuse), and
// PlayerShutdown ends it once.
//
// Threading: main thread, the timer procedure included.

#include <cstdint>

#include "Kits/Win32/Win32User.h"

// Runs until WM_QUIT; returns its wParam.
intptr_t PlayerMainLoop();
void PlayerFrameStep();
void FrameTimerProc(win32::WindowHandle window, uint32_t message, uintptr_t timerId, uint32_t time);
// True when the player has quit, now or before; false when the quit was
// refused (the player runs on).
bool RequestPlayerQuit(bool postQuitMessage);
// Once: the quit sequence when it has not completed, then the graphics
// device is destroyed.
void PlayerShutdown();

// Points the engine's clocks at the shell: the time manager's clock is
// GetTimeSinceStartup; the graphics device's message-pumping wait is
// WaitPumpingMessages.
void InstallPlayerFrameHooks();

// Waits for the semaphore while the window's messages keep flowing: the
// semaphore's descriptor and the window system's are polled together, and
// every message that arrives meanwhile goes to the player's dispatch (a
// WM_QUIT is posted again after the wait, for the main loop). A semaphore
// without a descriptor is waited for plainly.
class Semaphore;
void WaitPumpingMessages(Semaphore* semaphore);
