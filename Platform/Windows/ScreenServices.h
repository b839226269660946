#pragma once

// The screen manager, the display table and the frame's display rendering
// handed to the engine and the shell: the start-up steps' screen members,
// the main window's screen and player-settings services, the player loop's
// screen members and present hooks, the display rendering's display and
// window queries, and the display table's screen hooks.
//
// The screen manager and the display table are made on first use
// (EnsurePlayerScreenManager): with DISPLAY set and batch mode off the
// displays come from the X server, otherwise from the kit's built-in
// monitor.
//
// Threading: main thread.

#include "Kits/Win32/Win32User.h"

class ScreenManagerWin;

void InstallScreenServices();
ScreenManagerWin& EnsurePlayerScreenManager();
