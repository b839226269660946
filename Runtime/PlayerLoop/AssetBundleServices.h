#pragma once

// What the player loop gives the asset-bundle library (AssetBundleHooks,
// Runtime/Files/AssetBundles/AssetBundleHooks.h): the build settings' scene
// path completion and type hashes, the unload of a bundle through
// UnloadResourceFile (below), the download cache
// (CachingManager.h); and the scene loading's question of
// which loaded scene bundle holds a scene (SceneLoadingHooks). Fills only its
// own members, get-modify-set. InstallPlayerLoopWiring calls it.
//
// Unloading a bundle: each serialized file's objects are destroyed (or
// forgotten by the store and kept), the bundle is unregistered from the
// manager and destroyed, the files leave the store, and the archive is
// unmounted and released; a data folder in "mem:/" is deleted, a cache
// entry is released (its lock file closed) and stays.
//
// Threading: main thread.

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"

class AssetBundle;

void InstallAssetBundleServices();
void UninstallAssetBundleServices();

// UnloadResourceFile over a loaded bundle.
void UnloadAssetBundleFiles(AssetBundle& bundle, bool unloadAllObjects);

// What unloading needs of a loaded resource file (an asset bundle).
class LoadedResourceFile
{
public:
    virtual ~LoadedResourceFile() = default;
    // The paths (archive mount point + "/" + entry name) of the archive's
    // serialized-file entries; false when the bundle has no archive any more.
    virtual bool CollectSerializedFiles(dynamic_array<CoreString>& paths) = 0;
    // destroyObjects: the file's loaded objects are destroyed; otherwise the
    // store forgets them and they live on.
    virtual void UnloadFileObjects(const char* path, bool destroyObjects) = 0;
    virtual void DestroyBundleObject() = 0;
    virtual void UnloadFileFromStore(const char* path) = 0;
    // Unmounts the archive, drops the bundle's reference and hands back or
    // deletes a local copy.
    virtual void ReleaseArchive() = 0;
};

// Logs "Resource file has already been unloaded." and changes nothing when
// the bundle has no archive any more.
void UnloadResourceFile(LoadedResourceFile& bundle, bool unloadAllObjects);
