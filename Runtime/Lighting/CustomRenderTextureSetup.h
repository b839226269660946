#pragma once

// The rendering module's set-up of the custom render texture manager
// (Runtime/Cameras/CustomRenderTextureManager.h): creation registers the
// manager's RebuildAll on the engine's level-load clean-up list (the list
// text rendering rebuilds its textures on), destruction removes it and frees
// the manager with its lists.
//
// Threading: main thread.

void CreateCustomRenderTextureManager();
void DestroyCustomRenderTextureManager();
