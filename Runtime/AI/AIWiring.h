#pragma once

// The navigation library's one wiring entry ("ai" in the player's wiring
// list): installing fills the player-loop slots 56 (NavMeshPreUpdate: the
// navigation manager's pre-update with the frame's delta time) and 62
// (NavMeshAgentsUpdate: the obstacle and carving pass); each does nothing
// while there is no manager. Uninstalling empties them again.
//
// Threading: main thread, outside any frame.

void InstallAIWiring();
void UninstallAIWiring();

void NavMeshPreUpdateHook();
void NavMeshAgentsUpdateHook();
