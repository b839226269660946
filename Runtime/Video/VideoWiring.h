#pragma once

// The video library's one wiring entry ("video" in the player's wiring list).
// Installing it puts the video player manager (made by the VideoPlayer
// class's initialisation) in the video module slot and fills the player-loop
// slots 58 (VideoPlayersUpdateHook: every active player's frame) and 90
// (VideoRenderTexturesHook: the render-texture players drawn, only while the
// loop runs and the graphics device is valid). Uninstalling empties the two
// slots and the module slot.
//
// Threading: main thread, outside any frame.

void InstallVideoWiring();
void UninstallVideoWiring();

void VideoPlayersUpdateHook();
void VideoRenderTexturesHook();
