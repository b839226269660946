#pragma once

// What the player loop gives the asset-bundle library (AssetBundleHooks,
// Runtime/Files/AssetBundles/AssetBundleHooks.h): the build settings' scene
// path completion and type hashes, the unload of a bundle through
// UnloadResourceFile (PlayerStartup.h), the download cache
// (CachingManager.h); and the scene loading's question of
// which loaded scene bundle holds a scene (SceneLoadingHooks). Fills only its
// own members, get-modify-set. InstallPlayerLoopHooks calls it.
//
// Unloading a bundle: each serialized file's objects are destroyed (or
// forgotten by the store and kept), the bundle is unregistered from the
// manager and destroyed, the files leave the store, and the archive is
// unmounted and released; a data folder in "mem:/" is deleted, a cache
// entry is released (its lock file closed) and stays.
//
// Threading: main thread.

class AssetBundle;

void InstallAssetBundleServices();
void UninstallAssetBundleServices();

// UnloadResourceFile over a loaded bundle.
void UnloadAssetBundleFiles(AssetBundle& bundle, bool unloadAllObjects);
