#pragma once

// The screen manager, the display table and the frame's display rendering
// handed to the engine and the shell: the start-up steps' screen members,
// the main window's screen and player-settings services, the frames the
// shell draws (the splash screen on the high-resolution clock, the paint of a
// paused player), the screen answers of the frame, the display rendering and
// the cameras (ShellScreenHooks: the screen manager's size, refresh rate,
// mode and stereo output, the main window's state, the display table), the
// player loop's screen change, cursor and screenshot members, the software
// cursor's drawing, the display table's screen hooks and the Direct3D 9 back
// end's platform hooks.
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
// The screen answers' part (part of InstallScreenServices): ShellScreenHooks
// from the screen manager, the main window and the display table. Without a
// screen manager the size and blit rectangle are left as they are, the mode
// is windowed and the output not stereoscopic.
void InstallShellScreenHooks();
// The Direct3D 9 back end's part (part of InstallScreenServices): the main
// window and its size, the video memory, ending the process, and the
// display table's records with their popup windows ("OrvexWndClass",
// "Orvex Secondary Display").
void InstallD3D9PlatformHooks();
ScreenManagerWin& EnsurePlayerScreenManager();
// True when the X window system was started.
bool StartPlayerWindowSystem(bool batchMode);
