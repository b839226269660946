#pragma once

// The 2D physics library's one wiring entry ("physics2d" in the player's
// wiring list): installing puts the manager in the Physics2DModuleInterface
// slot and writes the player-loop slots 46 (Physics2DFixedUpdateHook: the
// fixed step) and 51 (Physics2DUpdateHook: the interpolation), each doing
// its work only while play mode is active this frame. Uninstalling empties
// them again. Nothing else writes those two slots.
//
// Threading: main thread, outside any frame.

void InstallPhysics2DWiring();
void UninstallPhysics2DWiring();

void Physics2DFixedUpdateHook();
void Physics2DUpdateHook();
