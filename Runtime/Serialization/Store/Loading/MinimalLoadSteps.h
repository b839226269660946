#pragma once

// The least forms of two steps that belong to the run-time object utilities
// and that a single scene load runs: the object unload step and the
// unused-asset collection. The load operations call them when LoadingHooks
// has no installed step (LoadingHooks.h); a module that owns the real steps
// installs them there and these stay unused.
//
// Threading: main thread.

#include <cstdint>

// Destroys every game object that is neither persistent nor marked kept
// (roots first, then what is left), unloads the loaded scenes
// (RuntimeSceneManager::UnloadAllLoadedScenes), raises levelUnloaded and
// prints "UnloadTime: %f ms\n".
void MinimalUnloadObjectsForSceneLoad();

// Destroys nothing: prints the collection's line with 0 unloaded assets and
// the number of live objects.
void MinimalCollectUnusedAssets(uint8_t flag);
