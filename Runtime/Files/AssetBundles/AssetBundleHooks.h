#pragma once

// What the asset-bundle library asks of the layers above it: the build
// settings (scene path completion, the type hashes of the running player),
// the unload of a resource file, and the download cache. The player loop
// fills the record (InstallPlayerLoopWiring), each installer get-modify-set.
// Every member may stay null: a scene name is then used unchanged, every
// expected type hash is zero, and a bundle that must be unloaded is
// unregistered and destroyed with its files by the load itself.
//
// Threading: set on the main thread before loads start; read on any thread.

#include <cstdint>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/Hash128.h"
#include "Runtime/Core/Utilities/HookMembers.h"

class AssetBundle;
struct RuntimeTypeRecord;

struct AssetBundleHooks
{
    // "Assets/" in front and ".orvex" appended unless there (build settings).
    CoreString (*getScenePathFromName)(const CoreString& name) = nullptr;
    // The build settings' hash of a class and of a script id hash; zero when
    // they hold none.
    Hash128 (*getRuntimeClassHash)(const RuntimeTypeRecord* type) = nullptr;
    Hash128 (*getScriptHash)(const Hash128& scriptID) = nullptr;
    // Unloads a bundle with its files (and its objects when asked).
    void (*unloadBundle)(AssetBundle& bundle, bool unloadAllObjects) = nullptr;

    // The download cache; null: no cache (bundles load from memory).
    const struct AssetBundleCacheHooks* cache = nullptr;
};

// The download cache's operations the loads use (Runtime/PlayerLoop's
// CachingManager). Paths are full paths; an entry's name is its path below
// the cache root (the current cache's name, '/', one component).
struct AssetBundleCacheHooks
{
    // The entry of a bundle name or URL and its version, below the root.
    CoreString (*getEntryName)(const char* name, const Hash128& version);
    // root + "/" + relative (the root for ""), made when asked; empty on failure.
    CoreString (*getCacheFolderPath)(const char* relative, bool create);
    CoreString (*createTempFolder)();
    uint64_t (*getAvailableSpace)();
    bool (*ensureSpaceFree)(uint64_t bytes);
    bool (*moveCacheFolder)(const char* source, const char* destination);
    // Refuses paths outside the cache root.
    bool (*deleteCacheFolder)(const char* path);
    void (*lockCacheFolder)(const char* path);
    void (*unlockCacheFolder)(const char* path);
    bool (*isCompressionEnabled)();
    // "__info" with the one file "__data"; the bytes written.
    bool (*writeEntryInfo)(const char* folder, int64_t time, uint64_t* written);
    bool (*readEntryInfo)(const char* folder, int64_t& time);
    void (*addToIndex)(const char* folder, uint64_t size, int64_t time);
    void (*markEntryUsed)(const char* folder, int64_t time);
};

const AssetBundleHooks& GetAssetBundleHooks();
void SetAssetBundleHooks(const AssetBundleHooks& hooks);
ORVEX_HOOK_PROVIDERS(AssetBundleHooks, "the asset bundle services (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(AssetBundleHooks, getScenePathFromName, getRuntimeClassHash, getScriptHash, unloadBundle, cache)

// The installed record's cache; null: none.
const AssetBundleCacheHooks* GetAssetBundleCacheHooks();
ORVEX_HOOK_PROVIDERS(AssetBundleCacheHooks, "the caching manager (orvex_playerloop)")
ORVEX_HOOK_MEMBERS(AssetBundleCacheHooks, getEntryName, getCacheFolderPath, createTempFolder, getAvailableSpace,
                   ensureSpaceFree, moveCacheFolder, deleteCacheFolder, lockCacheFolder, unlockCacheFolder,
                   isCompressionEnabled, writeEntryInfo, readEntryInfo, addToIndex, markEntryUsed)

// Unloads a bundle through the installed hook; logs an error and changes
// nothing when none is installed.
void UnloadAssetBundle(AssetBundle& bundle, bool unloadAllObjects);
