#pragma once

// The animation library's one wiring entry ("animation" in the player's
// wiring list, Runtime/PlayerLoop/Player/PlayerWiring.cpp). Installing writes
// the director manager's ten player-loop slots: the frame and fixed clocks
// with new frame identifiers (orders 34 and 39), the seven phases (42, 47,
// 60, 63, 65, 73 with the late pass after it, 91 for the render phase while
// the loop runs and the device is valid) and the post-late-update slot (76),
// which does no work in the player. Before the engine cleans up and when the
// script assemblies reload, the pending commands run and the script callback
// cache is reset. Uninstalling clears all of it.
//
// Threading: main thread, outside any frame.

void InstallAnimationWiring();
void UninstallAnimationWiring();
