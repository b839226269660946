#pragma once

// The first and last steps of the player process as far as the core takes
// part: recording the main thread and its memory at start-up, and tearing the
// memory manager down at the very end.

// Main thread only; later calls return at once.
void InitializePlayerCore();
// Runs the start-up table's cleanup pass, the final memory maintenance and
// the memory manager's tear-down.
void PlayerFinalCleanup();
