#pragma once

// The frame flags of the player loop: whether the loop is running at all (the
// "loop" guard of render and end-of-frame work; set by the frame step before
// each frame), whether play mode is active in the current frame (the "play"
// guard; copied by PlayerLoop at the start of every frame), whether a present
// is wanted or a rendered frame waits for one, and the scripts' target frame
// rate (-1 unlimited, stored unchanged), and the two quit flags that the
// scripts' Application.Quit sets and Application.CancelQuit clears (the
// player's quit sequence, Runtime/PlayerLoop/Player/PlayerStartup.h, reads
// and sets them), and the player's pause state (Player/PlayerPause.h switches
// it with its effects).
//
// Threading: main thread only, except the pause state, which is read as a
// plain value from any thread (platform callbacks drop their results while
// the player is paused): an atomic word with relaxed loads and stores.

#include <cstdint>

// Initially true.
bool IsPlayerLoopActive();
void SetPlayerLoopActive(bool active);
// Initially false.
bool IsPlayModeActiveThisFrame();
void SetPlayModeActiveThisFrame(bool active);
// Initially true.
bool IsPresentRequested();
void SetPresentRequested(bool requested);
// Initially true.
bool IsFramePendingPresent();
void SetFramePendingPresent(bool pending);
// Initially -1.
int32_t GetTargetFrameRate();
void SetTargetFrameRate(int32_t rate);
// Sets or clears both quit flags (quit requested, quit pending); both
// initially clear.
void SetApplicationQuitFlags(bool requested);
// True while either flag is set.
bool IsApplicationQuitRequested();

// The player's pause state: 0 running, 1 pause requested, 2 paused.
enum PlayerPauseState : int32_t
{
    kPlayerRunning = 0,
    kPlayerPauseRequested = 1,
    kPlayerPaused = 2,
};

// Initially running; any thread.
PlayerPauseState GetPlayerPause();
// Only stores the state (main thread).
void SetPlayerPause(PlayerPauseState state);
