#pragma once

// Two flags of the player loop that the object model's hooks consult: whether
// the loop is running at all (the end-of-frame delayed calls need it) and
// whether play mode is active in the current frame (the fixed-step hooks need
// it). Both start cleared; the player loop (or a test) sets them.
//
// Threading: main thread only.

bool IsPlayerLoopActive();
void SetPlayerLoopActive(bool active);
bool IsPlayModeActiveThisFrame();
void SetPlayModeActiveThisFrame(bool active);
