#pragma once

// The player's pause state: 0 running, 1 pause requested, 2 paused. The
// window procedure requests the pause when the window loses activation and
// the player does not run in background; the next frame step pauses; the
// activation resumes. The quit sequence pauses the player while scripts are
// told about the quit and goes back to running when a script refuses it.
//
// Scripts hear "OnApplicationPause" and "OnApplicationFocus" (one bool) on
// every active game object.
//
// Threading: main thread (GetPlayerPause from any thread).

#include <cstdint>

// PlayerPauseState, GetPlayerPause and SetPlayerPause (the stored word).
#include "Runtime/PlayerLoop/PlayerLoopFlags.h"

// Switches the state with its effects: nothing when it is the current one,
// when a paused player would go back to pause requested, before the build
// settings exist, or when the VR module does not allow the state. Otherwise
// audio and video pause or resume, the time manager hears of it (the next
// frame advances by the nominal step); pausing marks the cursor outside the
// window and forbids cursor locking, resuming resets the input state; the
// state is stored; with sendMessages a change to 0 or 2 raises
// GlobalCallbacks::playerPauseChanged and "OnApplicationPause"; the VR module
// then hears of a change to 0 or 2.
void SetPlayerPaused(PlayerPauseState state, bool sendMessages);
// The audio and the video module, each when installed, pause (state 1 or 2)
// or resume (state 0).
void PauseAudioAndVideo(PlayerPauseState state);
// "OnApplicationFocus"; nothing before the build settings exist; a focus
// loss resets the input state first.
void SendApplicationFocus(bool focused);
// After the first scene loaded: "OnApplicationPause" with the paused state,
// then "OnApplicationFocus" (the player has focus).
void SendApplicationPauseAndFocus();
// Changes the player settings' "runInBackground" unless the VR module keeps
// the player running itself; switching it on while the player is not running
// resumes at once (when the VR module allows), with every effect of resuming.
void SetRunInBackground(bool on);
// "runInBackground"; false before the player settings exist.
bool IsRunInBackground();
// Whether the message loop keeps producing frames without focus: the VR
// module keeps the player running, or "runInBackground".
bool PlayerShouldKeepRunning();
