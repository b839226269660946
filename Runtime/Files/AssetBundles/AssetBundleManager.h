#pragma once

// The process's registry of loaded asset bundles ("AssetBundleManager" in the
// start-up table's area "AssetBundle"; also made on first use):
// - bundles by name: (m_AssetBundleName, bundle) sorted by strcmp, only
//   bundles that are not scene bundles; a second bundle of a name takes it
//   over;
// - scenes by path and by name (the path's file name without extension),
//   hash maps keyed by the text's XXH32; the first bundle keeps a path or a
//   name, a later one with the same path warns;
// - the live AssetBundleLoadAssetOperation requests.
//
// It also expands a preload set across a bundle's dependencies (objects that
// other loaded bundles know, with their preload ranges) and sorts it into load
// order: MonoScript objects first, then by file index, then by local id.
//
// Lock order: the manager's ReadWriteLock (writer-preferring, not recursive)
// is taken before the store lock and the object-creation lock, never while
// either is held; it is never held while objects load. Registration takes it
// for writing, queries for reading.
//
// Threading: queries on the main thread, the loading thread and jobs.
//
// A thread that held the store lock while it waited for the manager's lock
// would deadlock against a waiting writer. A load holds the store lock from
// the duplicate-file check until its files are registered and checked, then
// leaves it before registering the bundle.

#include <cstdint>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/Files/FileSystem/ReadWriteLock.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"

class AssetBundle;
class AssetBundleLoadAssetOperation;
struct RuntimeTypeRecord;

class AssetBundleManager
{
public:
    AssetBundleManager();
    ~AssetBundleManager();
    AssetBundleManager(const AssetBundleManager&) = delete;
    AssetBundleManager& operator=(const AssetBundleManager&) = delete;

    void RegisterAssetBundle(AssetBundle* bundle);
    // Null is ignored.
    void UnregisterAssetBundle(AssetBundle* bundle);

    // The loaded bundle of a name that is not a scene bundle, or null.
    AssetBundle* FindBundleByName(const char* name);

    // The bundle among `bundle` and the loaded bundles named in
    // `dependencies` (in that order) that lists the asset `instanceID`; its
    // preload range is appended to `out`. Null when none does.
    const AssetBundle* FindBundleForPreload(int32_t instanceID, const AssetBundle& bundle,
                                            const dynamic_array<SharedConstString>& dependencies,
                                            dynamic_array<int32_t>& out, bool lockHeld);
    // Adds to `ids` what dependencies of objects not in memory need, then
    // sorts the list into load order.
    void ExpandPreloadSet(const AssetBundle& bundle, const dynamic_array<SharedConstString>& dependencies,
                          dynamic_array<int32_t>& ids, bool lockHeld);
    // ExpandPreloadSet for the bundle of an instance id; warns "Asset bundle
    // was already unloaded." when it is gone.
    void CollectRequestPreloads(int32_t bundleInstanceID, dynamic_array<int32_t>& ids);
    static void SortPreloadList(dynamic_array<int32_t>& ids);

    // A scene name (no '/') or a path; the bundle holding it and its full path.
    bool FindStreamedScene(const char* nameOrPath, AssetBundle*& bundle, CoreString& scenePath);
    // The full scene path and the scene's serialized file inside its bundle.
    bool GetScenePathInBundle(const char* nameOrPath, CoreString& scenePath, CoreString& serializedFilePath);

    // The load and in-memory lists of finished live requests, ascending.
    void CollectRequestObjects(dynamic_array<int32_t>& out);

    void ForgetBundle(AssetBundle* bundle);
    void AddRequest(AssetBundleLoadAssetOperation* request);
    void RemoveRequest(AssetBundleLoadAssetOperation* request);

private:
    struct TextHash
    {
        size_t operator()(const CoreString& text) const;
    };
    typedef std::unordered_map<CoreString, AssetBundle*, TextHash> SceneMap;
    typedef std::pair<SharedConstString, AssetBundle*> NamedBundle;

    bool FindStreamedSceneLocked(const char* nameOrPath, AssetBundle*& bundle, CoreString& scenePath);
    size_t LowerBound(const char* name) const;
    bool IsNameAt(size_t index, const char* name) const;
    AssetBundle* FindBundleByNameLocked(const char* name) const;

    ReadWriteLock m_Lock;
    dynamic_array<NamedBundle> m_BundlesByName;
    SceneMap m_ScenesByPath;
    SceneMap m_ScenesByName;
    std::unordered_set<AssetBundleLoadAssetOperation*> m_Requests;
};

// The process's manager (made on first use).
AssetBundleManager* GetAssetBundleManager();
// Removes every entry that still points at `bundle` (a bundle destroyed
// without its unload); nothing when the manager does not exist.
void ForgetAssetBundle(AssetBundle* bundle);

// An asynchronous load of a bundle's assets: the assets of a name (or all)
// of a class and what they need, read on the loading thread and integrated on
// the main thread. Made by the scripts' asynchronous asset loads.
class AssetBundleLoadAssetOperation : public LoadObjectsOperation
{
public:
    // Collects the assets and the preload lists; queues itself when there is
    // something to load, else it is done at once.
    AssetBundleLoadAssetOperation(AssetBundle* bundle, const char* assetName, const RuntimeTypeRecord* type,
                                  bool withSubAssets);
    // The bundle by instance id and name, for a caller whose bundle may be
    // gone (the request then warns and completes empty).
    AssetBundleLoadAssetOperation(int32_t bundleInstanceID, const char* bundleName, const char* assetName,
                                  const RuntimeTypeRecord* type, bool withSubAssets);
    ~AssetBundleLoadAssetOperation() override;

    void Perform() override;
    const char* GetDebugName() override { return "AssetBundleLoadAssetOperation"; }

    // Completes synchronously when not done, then the loaded assets of the
    // requested class (the first only with `firstOnly`).
    void GetResults(dynamic_array<Object*>& out, bool firstOnly);
    Object* GetAsset();
    void GetAllAssets(dynamic_array<Object*>& out) { GetResults(out, false); }

    // For the manager's request walk.
    const dynamic_array<int32_t>& GetLoadList() const { return m_LoadList; }
    const dynamic_array<int32_t>& GetInMemoryList() const { return m_InMemoryList; }

private:
    int32_t m_BundleInstanceID;
    CoreString m_BundleName;
    CoreString m_AssetName;
    const RuntimeTypeRecord* m_Type;
    bool m_FirstOnly;
    dynamic_array<int32_t> m_AssetList;
    dynamic_array<int32_t> m_LoadList;
    dynamic_array<int32_t> m_InMemoryList;
};
