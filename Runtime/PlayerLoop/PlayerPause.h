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
// Only stores the state; raises GlobalCallbacks::playerPauseChanged when the
// paused state changes.
void SetPlayerPause(PlayerPauseState state);
// Switches the state with its effects: nothing when it is the current one,
// when a paused player would go back to pause requested, or before the build
// settings exist; otherwise the time manager hears of it (the next frame
// advances by the nominal step) and the state is stored. The audio, video,
// input and script messages join as those modules land; sendMessages is kept
// for them.
void SetPlayerPaused(PlayerPauseState state, bool sendMessages);
// Whether the message loop keeps producing frames without focus: false while
// the player settings carry no "runInBackground" (they do not yet).
bool PlayerShouldKeepRunning();
