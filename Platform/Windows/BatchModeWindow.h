#pragma once

// The hidden window of batch mode: it carries the handle the screen manager
// and the message loop need, turns a close request into the player's quit
// sequence and ends the message loop when it is destroyed. It is never
// shown.
//
// Its class "Orvex.BatchModeWindow" is registered by the first window and
// unregistered after the last (a process-wide count). Registration needs a
// shell of major version 5 or later ("shell32.dll" DllGetVersion); an older
// one prints "Unsupported platform.".
//
// Each window's record is kept in the window long at index 0, one pointer
// wide.
//
// Every failure prints its text with PrintfConsole, so that it shows in the
// details of the fatal error.
//
// Threading: main thread.

#include <cstdint>

#include "Kits/Win32/Win32User.h"

class BatchModeWindow
{
public:
    win32::WindowHandle GetHandle() const { return m_Window; }
    // Destroys the window (when it still exists) and the record, and drops
    // the class reference.
    void Destroy();
    // The quit sequence; when it is allowed, the window is destroyed. A
    // refused quit leaves it.
    void Close();

private:
    friend intptr_t BatchModeWindowProc(win32::WindowHandle, uint32_t, uintptr_t, intptr_t);
    win32::WindowHandle m_Window = nullptr;
};

bool RegisterBatchModeWindowClass();
void UnregisterBatchModeWindowClass();
// Null after printing why.
BatchModeWindow* CreateBatchModeWindow(const char16_t* title);
// The record of the window; an invalid handle ends the player (forced quit,
// then "Invalid batch mode window handle.").
BatchModeWindow* GetBatchModeWindow(win32::WindowHandle window);
intptr_t BatchModeWindowProc(win32::WindowHandle window, uint32_t message, uintptr_t wParam, intptr_t lParam);
bool IsShellVersion5OrLater();
