#pragma once

// The whole life of the player process: PlayerMain runs the start-up steps
// in their fixed order, the message loop until the game quits, then the
// shut-down in reverse. A start-up failure ends the process through
// FatalErrorExit (exit code 1); the normal end returns 0, as does a cancelled
// screen selector and "-single-instance" finding another instance; the
// "forceSingleInstance" setting finding one returns 1.
//
// Threading: main thread; the shell state is shared with the window
// procedure and the frame step without locks.
//
// Main.cpp's main calls PlayerMain with argv; the command line the option
// queries see is argv behind an empty first element, as a split command line
// gives it. FatalErrorExit (PlayerErrors.h) writes the dialog text on the
// standard error the process started with, then calls _exit(1) after the log
// is flushed, so that static destructors never race the engine's threads. The
// log file opens as soon as it is chosen, before the player settings exist.
//
// The shell's parts: the screen (player preferences PlayerPrefs.h, the display
// table Displays.h, the screen window's modes and placement ScreenWindow.h,
// ScreenManagerWin.h), which ScreenServices.cpp hands to the start-up steps,
// the window services, the loop's environment hooks, the screen answers every
// reader shares (Runtime/PlayerLoop/ShellScreenHooks.h: the frame, the display
// rendering and the cameras) and the display rendering's cursor drawing
// (Runtime/PlayerLoop/Player/DisplayRendering.h; the back ends' switch and
// resize entries are least forms in Runtime/GfxDevice/BackEndScreenEntries.h). The platform services:
// the machine's facts from the system's own files (SystemInfo.h, root and
// caches resettable for tests; its SHA-1 text GenerateHash is the core's,
// Runtime/Core/Utilities/SHA1Hash.h), the single-instance guard
// (SingleInstance.h: flock lock file and Unix socket in the user's runtime
// folder, the main window procedure answers the identity message, waits on an
// injectable clock), the remote-screen bridge (NScreenBridge.h: POSIX shared
// memory and a named semaphore, host protocol in docs/NScreenHost.md), the
// screen selector (ScreenSelector.h: real runs accept at once, tests drive a
// scripted user), and opening files and addresses with the registry value
// readers and FileVersionInfo (ShellServices.h). Every opening of a file or an
// address goes through ShellOpenFile (Runtime/Core/Log/LogFile.h), which
// refuses text starting with '-'; the local-low and temporary folders are the
// core's (Runtime/Core/Plugins/DataFolders.h), looked up once. The frame
// (PlayerFrame.h: message loop, frame step, quit and shutdown; MainWindow.h;
// BatchModeWindow.h) reaches input, cursor, IME, screen manager, player
// settings and splash screen through PlayerWindowServices (MainWindow.h);
// InstallPlayerFrameHooks points the time manager's clock (SetTimeManagerClock)
// at GetTimeSinceStartup (PlatformTime.h, counter sources injectable). The
// loop reaches the screen through ShellScreenHooks and the cursor, input,
// quality settings, device and the modules above it through
// PlayerLoopEnvironmentHooks (Runtime/PlayerLoop/PlayerLoop.h: the 43 core
// slots test their guards and call these members).

#include <cstdint>

class AsyncOperation;
class BatchModeWindow;

struct PlayerShellState
{
    bool windowActive = true;
    bool playerRunning = false;
    bool quitCompleted = false;
    bool shutdownCompleted = false;
    bool splashSceneLoading = false;
    AsyncOperation* firstSceneOperation = nullptr;
    uint32_t frameTimerId = 0;
    bool embeddedInParent = false;
    bool batchMode = false;
    BatchModeWindow* batchWindow = nullptr;
    void* mainWindow = nullptr;
};

PlayerShellState& GetPlayerShellState();

// Test seam: called once when the start-up is done (the first scene loaded,
// the pause and focus messages sent), right before the message loop starts,
// in batch mode and windowed. The wiring census (tests/Census) prints the
// hook records from it. Null (the default): nothing.
typedef void (*PlayerStartedCallback)();
void SetPlayerStartedCallback(PlayerStartedCallback callback);

// argv as the process got it; showCommand as the host asks the main window
// to be shown.
int PlayerMain(void* instance, int32_t argc, const char* const* argv, int32_t showCommand);
