#pragma once

// The text library's one wiring entry ("text" in the player's wiring list).
// Installing it puts the generator cache's trim into the frame's text hook
// (PlayerLoopHookTable::fontTextureRebuild, run once a frame after the GPU
// cache ageing) and registers the cache's clearing with the list scene
// loading runs after it has destroyed a replaced scene's objects
// (GlobalCallbacks::levelUnloaded); uninstalling clears both. The module
// interface itself is published by the module's initialise entry
// (TextRenderingModule.h).
//
// Threading: main thread, outside any frame.

void InstallTextWiring();
void UninstallTextWiring();
