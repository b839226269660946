#pragma once

// The first and last steps of a process as far as the core takes part.
//
// InitializeCore / CleanupCore are the core's start-up and shut-down pair:
// every program that runs engine code (the player, test suites, developer
// probes) starts with InitializeCore on its main thread. CleanupCore tears the
// memory manager down; nothing may allocate or free through it afterwards, so
// only a process whose statics no longer free engine memory calls it (the
// player at its very end, through PlayerFinalCleanup).
//
// InitializePlayerCore / PlayerFinalCleanup are the player's own first and
// last steps: the core pair plus the start-up table's passes.

// Records the calling thread as the main thread (when none is recorded yet)
// and sets up its memory. Main thread only.
void InitializeCore();
// The final memory maintenance and the memory manager's tear-down.
void CleanupCore();

// Records the calling thread as the main thread, runs InitializeCore and the
// start-up table's init pass. Main thread only; later calls return at once.
void InitializePlayerCore();
// Runs the start-up table's cleanup pass, then CleanupCore.
void PlayerFinalCleanup();
