#pragma once

// The store's part of scene loading: fills the store's members of
// SceneLoadingHooks (Runtime/Serialization/SceneLoadingHooks.h) with the load
// operations (Loading/LoadOperations.h) and the preload queue
// (Loading/PreloadManager.h). Members that other modules fill (the scene
// list, the bundles, the scripts) are left as they are: each side reads the
// record, changes its own members and sets it back.
//
// Threading: main thread, at start-up and shut-down.

// Fills createSceneLoadOperation, createSceneUnloadOperation,
// createUnloadUnusedAssetsOperation, queueOperation,
// waitForAllAsyncOperations and isStreamFromMemory.
void InstallSceneLoading();
// Stops the preload queue (what it still performs is integrated, what was
// never taken is dropped), then unloads and removes the scenes that were
// still loading, then clears the members InstallSceneLoading filled.
void CleanupSceneLoading();
