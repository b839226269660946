#pragma once

// The screen manager, the display table and the frame's display rendering
// handed to the engine and the shell: the start-up steps' screen members,
// the main window's screen and player-settings services, the player loop's
// screen members and present hooks, the display rendering's display and
// window queries, and the display table's screen hooks.
//
// The screen manager and the display table are made on first use
// (EnsurePlayerScreenManager). StartPlayerWindowSystem, with DISPLAY set and
// batch mode off, shows the windows on the X server and takes the displays
// from it; otherwise windows stay records and the displays are the kit's
// built-in monitor.
//
// Threading: main thread.

#include "Kits/Win32/Win32User.h"

class ScreenManagerWin;

void InstallScreenServices();
ScreenManagerWin& EnsurePlayerScreenManager();
// True when the X window system was started.
bool StartPlayerWindowSystem(bool batchMode);
