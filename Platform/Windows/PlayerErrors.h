#pragma once

// The shell's start-up error services: console text collected for the error
// dialog, the error dialog or box, the fatal exit, the dialogs-suppressed
// flag, the module instance handle and window-class registration.
//
// PrintfConsole prints to the log and appends the text to the start-up error
// text (lines joined by "\r\n"). ShowErrorMessage shows the error dialog with
// that text under "Details:", or, when none was collected, a box titled
// "Fatal error"; nothing when dialogs are suppressed. FatalErrorExit shows it,
// flushes the log and ends the process with exit code 1.
//
// Threading: main thread, during start-up.

#include <cstdint>

#include "Kits/Win32/Win32WindowClasses.h"
#include "Runtime/Core/Utilities/CoreString.h"

// Formats into at most 2048 bytes.
void PrintfConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The collected text, "" before the first PrintfConsole.
CoreString GetStartupErrorText();
// Forgets the collected text: the next PrintfConsole starts it again.
void ClearStartupErrorText();

void ShowErrorMessage(const char* text);
// Ends the process through _exit after flushing: the engine's threads may
// still run, and static destructors must not race them.
[[noreturn]] void FatalErrorExit(const char* reason);

void SetDialogsSuppressed(bool suppressed);
bool AreDialogsSuppressed();

void SetInstanceHandle(void* instance);
void* GetInstanceHandle();

// Registers the class with the module's icon 103, no cursor, no background;
// 0 after printing "Failed to register window class %s: %s\n".
uint16_t RegisterWindowClass(const char* name, win32::WindowProcedure procedure, uint32_t classStyle);
bool UnregisterWindowClass(const char* name);

// Nothing to do on this machine.
void EnableDpiAwareness();
// With flag bit 1 and the option "dbgbreak": a debugger break.
void DebugBreakIfRequested(uint32_t flags);
