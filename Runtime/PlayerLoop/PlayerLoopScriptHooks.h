#pragma once

// The player-loop hooks that drive the behaviour lists and the delayed calls.
// The player loop installs them in its phases:
// - DelayedCallsBeforeFixedHook: before the fixed-step sub-loop (mask 0x04);
// - ScriptFixedUpdateHook: inside each fixed step, while play mode is active
//   this frame (the fixed-step list);
// - DelayedCallsFixedHook: at the end of each fixed step, while play mode is
//   active this frame (mask 0x01);
// - ScriptUpdateHook: the per-frame script update (the update list);
// - DelayedCallsAfterUpdateHook: after the script update and again after the
//   late updates (mask 0x02);
// - ScriptLateUpdateHook: the late update (the late list);
// - DelayedCallsEndOfFrameHook: after rendering, while the player loop is
//   active (mask 0x20).
// Each does nothing while its list or the delayed-call manager does not exist.
//
// Threading: main thread only.

void DelayedCallsBeforeFixedHook();
void DelayedCallsFixedHook();
void DelayedCallsAfterUpdateHook();
void DelayedCallsEndOfFrameHook();
void ScriptFixedUpdateHook();
void ScriptUpdateHook();
void ScriptLateUpdateHook();
