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
