#include "Runtime/PlayerLoop/AssetBundleServices.h"

#include <set>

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
#include "Runtime/PlayerLoop/PlayerStartup.h"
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
        if (m_Archive != nullptr)
        {
            GetArchiveFileSystemHandler()->UnmountArchive(m_Archive);
            m_Archive->Release();
            m_Archive = nullptr;
        }
        if (!m_Folder.empty() && !m_FolderIsCache)
            FileSystemEntry(m_Folder.c_str()).Delete(true);
        if (m_HoldsMemoryFileSystem && GetFileSystem() != nullptr)
            GetFileSystem()->ReleaseMemoryFileSystem();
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
    SetAssetBundleHooks(hooks);
    SceneLoadingHooks scenes = GetSceneLoadingHooks();
    scenes.getScenePathInBundle = nullptr;
    SetSceneLoadingHooks(scenes);
}
