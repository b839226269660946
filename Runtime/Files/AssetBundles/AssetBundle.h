#pragma once

// The table of contents of one loaded asset bundle (class 142, "AssetBundle"):
// its named assets ("m_Container", name -> AssetInfo, equal names allowed),
// the preload table that lists what each asset needs loaded first, the main
// asset, the bundle's own name, the names of the bundles it depends on, the
// scene-bundle flag and the compatibility stamp. The bundle's build stores it
// in the bundle's first serialized file under path id 1 or 2.
//
// Layouts: version 3 is the one written; version 2 lacks
// "m_RuntimeCompatibility" (it reads as 0); version 1 stored only the
// container as name -> PPtr<Object> and the main asset as a plain reference
// (every asset gets an empty preload range). Every reading kind sets the
// compatibility to 0 before it reads; a fresh object holds 1.
//
// After every transfer the lookups are rebuilt from the container: by short
// name (the file name without its extension), by file name, by asset
// instance id and the asset classes as their files record them, so that
// lookups and type filters never load anything. For an asset listed under
// several names the first entry in container order wins.
//
// Preload ranges come from the bundle's data: a range is clamped to the
// preload table and an entry whose range lies wholly outside it adds nothing.
//
// The requested type of a lookup is a class record: an object matches when its
// class is that class or derived from it. Script objects (class
// "MonoBehaviour") are accepted by the collection whatever the requested type
// and tested after they load.
//
// Threading: the lookups are rebuilt only while the object is read (loading
// thread or main thread) and only read afterwards. In-memory checks are
// id-map lookups (the object-creation lock, held across a walk over several
// ids); loads go through the store with its own locking.
//
// The library (orvex_assetbundles, right above the store): this bundle
// object, the manifest (AssetBundleManifest.h), the manager of loaded bundles
// with the asynchronous asset load (AssetBundleManager.h) and the bundle loads
// (AssetBundleLoadOperation.h). What it asks of the player loop (the build
// settings' scene paths and type hashes, a bundle's unload through
// UnloadResourceFile, the download cache) goes through AssetBundleHooks
// (AssetBundleHooks.h), which InstallAssetBundleServices
// (Runtime/PlayerLoop/AssetBundleServices.h) fills get-modify-set from
// InstallPlayerLoopWiring; it also sets the scene bundle lookup of
// SceneLoadingHooks. The download cache is the player loop's CachingManager,
// reached through AssetBundleHooks::cache; without it converted bundles go to
// "mem:/". The memory folder of a converted bundle is named by the last
// component of the first node's path only.
//
// Where the pieces live (asset bundles):
// Runtime/Files/AssetBundles/AssetBundle.h; download cache:
// Runtime/PlayerLoop/CachingManager.h; their script calls:
// Bindings/AssetBundleBindings.cpp, CachingBindings.cpp.

#include <cstdint>
#include <unordered_map>
#include <utility>

#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/Core/Utilities/DynamicArray.h"
#include "Runtime/Core/Utilities/SharedConstString.h"
#include "Runtime/ObjectModel/NamedObject.h"
#include "Runtime/ObjectModel/PPtr.h"
#include "Runtime/Serialization/Transfer/TransferFlags.h"

class ArchiveStorageReader;

// Gives up what a bundle's data lived in: the archive is unmounted from
// "archive:/" and released, a "mem:/" data folder is deleted (and the memory
// file system's use given up), a cache entry is released (unlocked, kept).
void ReleaseBundleStorage(ArchiveStorageReader* archive, const CoreString& folder, bool folderIsCache,
                          bool holdsMemoryFileSystem);

struct AssetInfo
{
    int32_t preloadIndex = 0;
    int32_t preloadSize = 0;
    PPtr<Object> asset;

    static const char* GetTypeString() { return "AssetInfo"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(preloadIndex, "preloadIndex");
        transfer.Transfer(preloadSize, "preloadSize");
        transfer.Transfer(asset, "asset");
    }
};

class AssetBundle : public NamedObject
{
    DECLARE_OBJECT_SERIALIZE()

public:
    typedef std::pair<CoreString, AssetInfo> Entry;
    typedef const Entry* iterator;
    typedef std::pair<iterator, iterator> range;

    AssetBundle(MemoryLabel label, ObjectCreationMode mode);
    // A bundle destroyed without its unload (at quit) leaves the manager and
    // gives up its storage.
    ~AssetBundle() override;

    ORVEX_DECLARE_CLASS(AssetBundle, NamedObject)

    void RebuildLookups();

    // The container entries of a name: '\' read as '/', ASCII lowered; the
    // exact name first, then (for a name without '/') the short name, then
    // the file name. Empty when nothing matches.
    range FindAssetsByName(const char* name) const;
    range GetAll() const { return range(m_Container.begin(), m_Container.end()); }

    // Appends the preload range of the asset `instanceID`; false when the
    // bundle does not list the asset.
    bool GetPreloadData(int32_t instanceID, dynamic_array<int32_t>& out) const;
    // Appends the instance ids of preload entries index .. index + size - 1,
    // the range clamped to the table.
    void AppendPreloadRange(dynamic_array<int32_t>& out, int32_t index, int32_t size) const;

    // The accepted entries of `assets`: their ids into `assetList`, their
    // preload ranges into `inMemory` (asset already live) or `load`; `load`
    // ends sorted without duplicates. With `firstOnly` the first entry
    // accepted by its class ends the walk.
    void CollectAssetsToLoad(range assets, const RuntimeTypeRecord* type, bool firstOnly, dynamic_array<int32_t>& load,
                             dynamic_array<int32_t>& inMemory, dynamic_array<int32_t>& assetList) const;
    // Expands `preload` across the bundle's dependencies, sorts it into load
    // order (AssetBundleManager) and loads what is not live yet.
    void LoadPreloadObjects(dynamic_array<int32_t>& preload) const;
    void LoadAssets(range assets, const RuntimeTypeRecord* type, dynamic_array<Object*>& out, bool firstOnly) const;

    // The first asset of the name of class `type` (null: any), or null.
    Object* LoadAsset(const char* name, const RuntimeTypeRecord* type) const;
    // Every match of the name (an empty name: every entry).
    void LoadAssetWithSubAssets(const char* name, const RuntimeTypeRecord* type, dynamic_array<Object*>& out) const;
    Object* GetMainAsset() const;

    // Container names in order, adjacent repeats once; none for a scene bundle.
    void GetAllAssetNames(dynamic_array<CoreString>& out) const;
    // Container names of a scene bundle in order; none for other bundles.
    void GetAllScenePaths(dynamic_array<CoreString>& out) const;
    // The first container name whose file name without extension equals
    // `sceneName` (ASCII case ignored).
    bool FindScenePath(const char* sceneName, CoreString& path) const;

    bool IsStreamedSceneAssetBundle() const { return m_IsStreamedSceneAssetBundle; }
    const char* GetAssetBundleName() const { return m_AssetBundleName.c_str(); }
    const dynamic_array<SharedConstString>& GetDependencies() const { return m_Dependencies; }
    uint32_t GetRuntimeCompatibility() const { return m_RuntimeCompatibility; }
    const dynamic_array<PPtr<Object>>& GetPreloadTable() const { return m_PreloadTable; }
    const AssetInfo& GetMainAssetInfo() const { return m_MainAsset; }

    // The archive the bundle's files are read from (the bundle holds one
    // reference, released by TakeArchive or the destructor) and the folder
    // of its converted data.
    ArchiveStorageReader* GetArchive() const { return m_Archive; }
    void SetArchive(ArchiveStorageReader* archive);
    // Hands the archive reference to the caller; the bundle keeps none.
    ArchiveStorageReader* TakeArchive();
    const CoreString& GetDataFolder() const { return m_DataFolder; }
    bool IsDataFolderCache() const { return m_DataFolderIsCache; }
    void SetDataFolder(const CoreString& folder, bool isCache);
    // Whether the data folder (in "mem:/") holds a use of the memory file
    // system, given up when the folder is released.
    bool HoldsMemoryFileSystem() const { return m_HoldsMemoryFileSystem; }
    void SetHoldsMemoryFileSystem(bool value) { m_HoldsMemoryFileSystem = value; }

    // Builders for tests, sample data and the bundle load.
    void SetRuntimeCompatibility(uint32_t value) { m_RuntimeCompatibility = value; }
    void SetAssetBundleName(const char* name) { m_AssetBundleName.AssignText(name != nullptr ? name : ""); }
    void SetIsStreamedSceneAssetBundle(bool value) { m_IsStreamedSceneAssetBundle = value; }
    void AddDependency(const char* name) { m_Dependencies.push_back(SharedConstString(name)); }
    void AddPreloadEntry(PPtr<Object> object) { m_PreloadTable.push_back(object); }
    // Inserts after the entries of an equal name; RebuildLookups afterwards.
    void AddContainerEntry(const char* name, const AssetInfo& info);
    void SetMainAsset(const AssetInfo& info) { m_MainAsset = info; }

private:
    typedef dynamic_array<Entry> EntryArray;
    static range EqualRange(const EntryArray& entries, const CoreString& key);

    dynamic_array<PPtr<Object>> m_PreloadTable;
    EntryArray m_Container;
    AssetInfo m_MainAsset;
    uint32_t m_RuntimeCompatibility;
    SharedConstString m_AssetBundleName;
    dynamic_array<SharedConstString> m_Dependencies;
    bool m_IsStreamedSceneAssetBundle;

    EntryArray m_NameLookup;
    EntryArray m_FileNameLookup;
    std::unordered_map<int32_t, AssetInfo> m_AssetLookup;
    std::unordered_map<int32_t, const RuntimeTypeRecord*> m_TypeLookup;

    ArchiveStorageReader* m_Archive;
    CoreString m_DataFolder;
    bool m_DataFolderIsCache;
    bool m_HoldsMemoryFileSystem;
};
