#pragma once

// The core's start-up and shut-down pair.
//
// Every program that runs engine code (the player, test suites, developer
// probes) starts with InitializeCore on its main thread. CleanupCore tears the
// memory manager down; nothing may allocate or free through it afterwards, so
// only a process whose statics no longer free engine memory calls it (the
// player at its very end, through PlayerFinalCleanup in
// Runtime/PlayerLoop/Player/PlayerStartup.h).

// Records the calling thread as the main thread (when none is recorded yet)
// and sets up its memory. Main thread only.
void InitializeCore();
// The final memory maintenance and the memory manager's tear-down.
void CleanupCore();
