#include "Runtime/PlayerLoop/AssetBundleServices.h"

#include <set>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/Files/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/PlayerLoop/CachingManager.h"
#include "Runtime/Serialization/SceneLoadingHooks.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
class BundleResourceFile : public LoadedResourceFile
{
public:
    explicit BundleResourceFile(AssetBundle& bundle) : m_Bundle(&bundle), m_Archive(bundle.GetArchive()) {}

    bool CollectSerializedFiles(dynamic_array<CoreString>& paths) override
    {
        if (m_Archive == nullptr)
            return false;
        const CoreString base = CoreString("archive:/") + m_Archive->GetMountPoint();
        for (const ArchiveNode& node : m_Archive->GetNodes())
        {
            if ((node.flags & kArchiveNodeSerializedFile) != 0)
                paths.push_back(AppendPathComponent(base, node.path));
        }
        return true;
    }
    void UnloadFileObjects(const char* path, bool destroyObjects) override
    {
        PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
        if (store == nullptr)
            return;
        if (!destroyObjects)
        {
            store->ForgetFileInstanceIDs(path);
            return;
        }
        std::set<int32_t> ids;
        store->GetLoadedInstanceIDsAtPath(path, ids);
        for (int32_t id : ids)
        {
            if (m_Bundle == nullptr || id != m_Bundle->GetInstanceID())
                UnloadObjectByInstanceID(id);
        }
    }
    void DestroyBundleObject() override
    {
        if (m_Bundle == nullptr)
            return;
        // The archive and the data folder outlive the object until ReleaseArchive.
        m_Bundle->TakeArchive();
        m_Folder = m_Bundle->GetDataFolder();
        m_FolderIsCache = m_Bundle->IsDataFolderCache();
        m_HoldsMemoryFileSystem = m_Bundle->HoldsMemoryFileSystem();
        m_Bundle->SetDataFolder(CoreString(), false);
        m_Bundle->SetHoldsMemoryFileSystem(false);
        GetAssetBundleManager()->UnregisterAssetBundle(m_Bundle);
        DestroyAndFreeObject(m_Bundle);
        m_Bundle = nullptr;
    }
    void UnloadFileFromStore(const char* path) override
    {
        if (PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore())
            store->UnloadStream(path, true);
    }
    void ReleaseArchive() override
    {
        ReleaseBundleStorage(m_Archive, m_Folder, m_FolderIsCache, m_HoldsMemoryFileSystem);
        m_Archive = nullptr;
        m_Folder.clear();
        m_HoldsMemoryFileSystem = false;
    }

private:
    AssetBundle* m_Bundle;
    ArchiveStorageReader* m_Archive;
    CoreString m_Folder;
    bool m_FolderIsCache = false;
    bool m_HoldsMemoryFileSystem = false;
};

Hash128 RuntimeClassHash(const RuntimeTypeRecord* type)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetRuntimeClassHash(type) : Hash128();
}

Hash128 ScriptHash(const Hash128& script)
{
    const BuildSettings* settings = GetBuildSettings();
    return settings != nullptr ? settings->GetScriptHash(script) : Hash128();
}

// The download cache's side of the loads.
const AssetBundleCacheHooks kCacheHooks = {
    [](const char* name, const Hash128& version) { return GetCachingManager().GetEntryPath(name, version); },
    [](const char* relative, bool create) { return GetCachingManager().GetCacheFolderPath(relative, create); },
    []() { return GetCachingManager().CreateTempFolder(); },
    []() { return GetCachingManager().GetAvailableSpace(); },
    [](uint64_t bytes) { return GetCachingManager().EnsureSpaceFree(bytes); },
    [](const char* source, const char* destination)
    { return GetCachingManager().MoveCacheFolder(source, destination); },
    [](const char* path) { return GetCachingManager().DeleteCacheFolder(path); },
    [](const char* path) { GetCachingManager().LockCacheFolder(path); },
    [](const char* path) { GetCachingManager().UnlockCacheFolder(path); },
    []() { return GetCachingManager().IsCompressionEnabled(); },
    [](const char* folder, int64_t time, uint64_t* written)
    {
        dynamic_array<CoreString> files(kMemTempAlloc);
        files.push_back(CoreString("__data"));
        return CachingManager::WriteEntryInfo(folder, files, time, written);
    },
    [](const char* folder, int64_t& time)
    {
        dynamic_array<CoreString> files(kMemTempAlloc);
        return CachingManager::ReadEntryInfo(folder, files, time);
    },
    [](const char* folder, uint64_t size, int64_t time) { GetCachingManager().AddToIndex(folder, size, time); },
    [](const char* folder, int64_t time) { GetCachingManager().MarkEntryUsed(folder, time); },
};

bool ScenePathInBundle(const char* name, CoreString& scenePath, CoreString& levelFile)
{
    return GetAssetBundleManager()->GetScenePathInBundle(name, scenePath, levelFile);
}
} // namespace

void UnloadAssetBundleFiles(AssetBundle& bundle, bool unloadAllObjects)
{
    BundleResourceFile file(bundle);
    UnloadResourceFile(file, unloadAllObjects);
}

void InstallAssetBundleServices()
{
    AssetBundleHooks hooks = GetAssetBundleHooks();
    hooks.getScenePathFromName = &GetScenePathFromName;
    hooks.getRuntimeClassHash = &RuntimeClassHash;
    hooks.getScriptHash = &ScriptHash;
    hooks.unloadBundle = &UnloadAssetBundleFiles;
    hooks.cache = &kCacheHooks;
    SetAssetBundleHooks(hooks);
    SceneLoadingHooks scenes = GetSceneLoadingHooks();
    scenes.getScenePathInBundle = &ScenePathInBundle;
    SetSceneLoadingHooks(scenes);
}

void UninstallAssetBundleServices()
{
    AssetBundleHooks hooks = GetAssetBundleHooks();
    hooks.getScenePathFromName = nullptr;
    hooks.getRuntimeClassHash = nullptr;
    hooks.getScriptHash = nullptr;
    hooks.unloadBundle = nullptr;
    hooks.cache = nullptr;
    SetAssetBundleHooks(hooks);
    SceneLoadingHooks scenes = GetSceneLoadingHooks();
    scenes.getScenePathInBundle = nullptr;
    SetSceneLoadingHooks(scenes);
    StopCachingManagerIndexing();
}

void UnloadResourceFile(LoadedResourceFile& bundle, bool unloadAllObjects)
{
    dynamic_array<CoreString> files(kMemTempAlloc);
    if (!bundle.CollectSerializedFiles(files))
    {
        ORVEX_ERROR("Resource file has already been unloaded.");
        return;
    }
    for (const CoreString& path : files)
        bundle.UnloadFileObjects(path.c_str(), unloadAllObjects);
    bundle.DestroyBundleObject();
    for (const CoreString& path : files)
        bundle.UnloadFileFromStore(path.c_str());
    bundle.ReleaseArchive();
}
