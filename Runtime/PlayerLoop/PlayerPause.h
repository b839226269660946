#pragma once

// The player's pause state: 0 running, 1 pause requested, 2 paused. The quit
// sequence pauses the player while scripts are told about the quit and goes
// back to running when a script refuses it.
//
// Threading: main thread.

#include <cstdint>

enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};

PlayerPauseState GetPlayerPause();
// Raises GlobalCallbacks::playerPauseChanged when the paused state changes.
void SetPlayerPause(PlayerPauseState state);
