#include "Runtime/Files/AssetBundles/AssetBundle.h"

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleManager.h"
#include "Runtime/Files/FileSystem/ArchiveFileSystem.h"
#include "Runtime/Files/FileSystem/FileSystem.h"
#include "Runtime/Files/FileSystem/FileSystemEntry.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
bool EntryLess(const AssetBundle::Entry& a, const AssetBundle::Entry& b)
{
    return std::strcmp(a.first.c_str(), b.first.c_str()) < 0;
}

void InsertSorted(dynamic_array<AssetBundle::Entry>& entries, const AssetBundle::Entry& entry)
{
    auto position = std::upper_bound(entries.begin(), entries.end(), entry, &EntryLess);
    const size_t index = static_cast<size_t>(position - entries.begin());
    entries.push_back(entry);
    std::rotate(entries.begin() + index, entries.end() - 1, entries.end());
}

// The last '/'-separated component of a name.
const char* FileNameOf(const CoreString& name)
{
    const char* slash = std::strrchr(name.c_str(), '/');
    return slash != nullptr ? slash + 1 : name.c_str();
}

// The file name without everything from its last '.'.
CoreString ShortNameOf(const CoreString& name)
{
    return RemovePathExtension(GetLastPathComponent(name));
}

bool IsScriptClass(const RuntimeTypeRecord* type)
{
    const RuntimeTypeRecord* monoBehaviour = HasTypeRegistry() ? FindTypeByName("MonoBehaviour") : nullptr;
    return monoBehaviour != nullptr && type != nullptr && type->IsDerivedFrom(*monoBehaviour);
}

bool IsOfType(const Object& object, const RuntimeTypeRecord* type)
{
    return type == nullptr || object.IsDerivedFrom(*type);
}
} // namespace

AssetBundle::AssetBundle(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_PreloadTable(kMemDynamicArray), m_Container(label), m_RuntimeCompatibility(1),
      m_Dependencies(label), m_IsStreamedSceneAssetBundle(false), m_NameLookup(label), m_FileNameLookup(label),
      m_Archive(nullptr), m_DataFolderIsCache(false), m_HoldsMemoryFileSystem(false)
{
    SetHideFlags(0x3D);
}

AssetBundle::~AssetBundle()
{
    ForgetAssetBundle(this);
    ReleaseBundleStorage(m_Archive, m_DataFolder, m_DataFolderIsCache, m_HoldsMemoryFileSystem);
}

void ReleaseBundleStorage(ArchiveStorageReader* archive, const CoreString& folder, bool folderIsCache,
                          bool holdsMemoryFileSystem)
{
    if (archive != nullptr)
    {
        GetArchiveFileSystemHandler()->UnmountArchive(archive);
        archive->Release();
    }
    const AssetBundleCacheHooks* cache = GetAssetBundleHooks().cache;
    if (!folder.empty() && !folderIsCache)
        FileSystemEntry(folder.c_str()).Delete(true);
    else if (!folder.empty() && cache != nullptr)
        cache->unlockCacheFolder(folder.c_str());
    if (holdsMemoryFileSystem && GetFileSystem() != nullptr)
        GetFileSystem()->ReleaseMemoryFileSystem();
}

ORVEX_IMPLEMENT_CLASS(AssetBundle, 142)

template<class TransferFunction>
void AssetBundle::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    if constexpr (TransferFunction::IsReading())
        m_RuntimeCompatibility = 0;
    if (transfer.IsOldVersion(1))
    {
        dynamic_array<std::pair<CoreString, PPtr<Object>>> container(kMemTempAlloc);
        PPtr<Object> mainAsset;
        transfer.TransferWithTypeString(container, "m_Container", "map", kNoTransferFlags);
        transfer.Transfer(mainAsset, "m_MainAsset");
        m_Container.clear();
        for (const std::pair<CoreString, PPtr<Object>>& old : container)
        {
            AssetInfo info;
            info.asset = old.second;
            m_Container.push_back(Entry(old.first, info));
        }
        m_MainAsset = AssetInfo();
        m_MainAsset.asset = mainAsset;
    }
    else
    {
        transfer.Transfer(m_PreloadTable, "m_PreloadTable");
        transfer.TransferWithTypeString(m_Container, "m_Container", "map", kNoTransferFlags);
        transfer.Transfer(m_MainAsset, "m_MainAsset");
        transfer.Transfer(m_RuntimeCompatibility, "m_RuntimeCompatibility");
        transfer.Transfer(m_AssetBundleName, "m_AssetBundleName");
        transfer.Transfer(m_Dependencies, "m_Dependencies");
        transfer.Transfer(m_IsStreamedSceneAssetBundle, "m_IsStreamedSceneAssetBundle");
        transfer.Align();
    }
    if constexpr (TransferFunction::IsReading())
        std::stable_sort(m_Container.begin(), m_Container.end(), &EntryLess);
    RebuildLookups();
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundle)

void AssetBundle::AddContainerEntry(const char* name, const AssetInfo& info)
{
    InsertSorted(m_Container, Entry(CoreString(name != nullptr ? name : ""), info));
}

void AssetBundle::RebuildLookups()
{
    m_NameLookup.clear();
    m_FileNameLookup.clear();
    std::unordered_map<int32_t, AssetInfo>().swap(m_AssetLookup);
    std::unordered_map<int32_t, const RuntimeTypeRecord*>().swap(m_TypeLookup);

    dynamic_array<int32_t> ids(kMemTempAlloc);
    for (const Entry& entry : m_Container)
    {
        const int32_t id = entry.second.asset.GetInstanceID();
        ids.push_back(id);
        m_NameLookup.push_back(Entry(ShortNameOf(entry.first), entry.second));
        m_FileNameLookup.push_back(Entry(CoreString(FileNameOf(entry.first)), entry.second));
        m_AssetLookup.emplace(id, entry.second);
    }
    std::stable_sort(m_NameLookup.begin(), m_NameLookup.end(), &EntryLess);
    std::stable_sort(m_FileNameLookup.begin(), m_FileNameLookup.end(), &EntryLess);

    PersistentObjectStore& store = GetPersistentObjectStore();
    for (int32_t id : ids)
    {
        if (m_TypeLookup.count(id) == 0)
            m_TypeLookup.emplace(id, id != 0 ? store.GetClassOfInstanceID(id) : nullptr);
    }
}

AssetBundle::range AssetBundle::EqualRange(const EntryArray& entries, const CoreString& key)
{
    Entry probe(CoreString::Borrow(key.c_str(), key.size()), AssetInfo());
    auto found = std::equal_range(entries.begin(), entries.end(), probe, &EntryLess);
    return range(found.first, found.second);
}

AssetBundle::range AssetBundle::FindAssetsByName(const char* name) const
{
    CoreString key(name != nullptr ? name : "", kMemTempAlloc);
    char* chars = key.MutableData();
    for (size_t i = 0; i < key.size(); ++i)
        chars[i] = chars[i] == '\\' ? '/' : ToLowerASCII(chars[i]);

    range found = EqualRange(m_Container, key);
    if (found.first != found.second)
        return found;
    if (std::strchr(key.c_str(), '/') != nullptr)
        return range(m_Container.end(), m_Container.end());
    found = EqualRange(m_NameLookup, key);
    if (found.first != found.second)
        return found;
    return EqualRange(m_FileNameLookup, key);
}

void AssetBundle::AppendPreloadRange(dynamic_array<int32_t>& out, int32_t index, int32_t size) const
{
    // The range comes from the bundle's data: clamp it to the table.
    const int64_t tableSize = static_cast<int64_t>(m_PreloadTable.size());
    int64_t first = index;
    int64_t last = static_cast<int64_t>(index) + size;
    first = std::max<int64_t>(first, 0);
    last = std::min<int64_t>(last, tableSize);
    for (int64_t i = first; i < last; ++i)
        out.push_back(m_PreloadTable[static_cast<size_t>(i)].GetInstanceID());
}

bool AssetBundle::GetPreloadData(int32_t instanceID, dynamic_array<int32_t>& out) const
{
    auto found = m_AssetLookup.find(instanceID);
    if (found == m_AssetLookup.end())
        return false;
    AppendPreloadRange(out, found->second.preloadIndex, found->second.preloadSize);
    return true;
}

void AssetBundle::CollectAssetsToLoad(range assets, const RuntimeTypeRecord* type, bool firstOnly,
                                      dynamic_array<int32_t>& load, dynamic_array<int32_t>& inMemory,
                                      dynamic_array<int32_t>& assetList) const
{
    {
        LockObjectCreation();
        for (iterator it = assets.first; it != assets.second; ++it)
        {
            const AssetInfo& info = it->second;
            const int32_t id = info.asset.GetInstanceID();
            auto found = m_TypeLookup.find(id);
            if (found == m_TypeLookup.end() || found->second == nullptr)
                continue;
            const bool derived = type == nullptr || found->second->IsDerivedFrom(*type);
            if (!derived && !IsScriptClass(found->second))
                continue;
            assetList.push_back(id);
            AppendPreloadRange(FindObjectInInstanceIDMap(id) != nullptr ? inMemory : load, info.preloadIndex,
                               info.preloadSize);
            if (firstOnly && derived)
                break;
        }
        UnlockObjectCreation();
    }
    std::sort(load.begin(), load.end());
    load.erase(std::unique(load.begin(), load.end()), load.end());
}

void AssetBundle::LoadPreloadObjects(dynamic_array<int32_t>& preload) const
{
    AssetBundleManager* manager = GetAssetBundleManager();
    if (manager != nullptr)
        manager->ExpandPreloadSet(*this, m_Dependencies, preload, false);
    for (int32_t id : preload)
    {
        if (FindObjectInInstanceIDMap(id) == nullptr)
            InstanceIDToObject(id);
    }
}

void AssetBundle::LoadAssets(range assets, const RuntimeTypeRecord* type, dynamic_array<Object*>& out,
                             bool firstOnly) const
{
    dynamic_array<int32_t> load(kMemTempAlloc), inMemory(kMemTempAlloc), assetList(kMemTempAlloc);
    CollectAssetsToLoad(assets, type, firstOnly, load, inMemory, assetList);
    LoadPreloadObjects(load);
    for (int32_t id : assetList)
    {
        Object* object = InstanceIDToObject(id);
        if (object != nullptr && IsOfType(*object, type))
            out.push_back(object);
    }
}

Object* AssetBundle::LoadAsset(const char* name, const RuntimeTypeRecord* type) const
{
    dynamic_array<Object*> found(kMemTempAlloc);
    LoadAssets(FindAssetsByName(name), type, found, true);
    return found.empty() ? nullptr : found[0];
}

void AssetBundle::LoadAssetWithSubAssets(const char* name, const RuntimeTypeRecord* type,
                                         dynamic_array<Object*>& out) const
{
    const bool all = name == nullptr || name[0] == '\0';
    LoadAssets(all ? GetAll() : FindAssetsByName(name), type, out, false);
}

Object* AssetBundle::GetMainAsset() const
{
    const int32_t id = m_MainAsset.asset.GetInstanceID();
    if (Object* live = FindObjectInInstanceIDMap(id))
        return live;
    if (id == 0 && m_MainAsset.preloadSize == 0)
        return nullptr;
    dynamic_array<int32_t> preload(kMemTempAlloc);
    AppendPreloadRange(preload, m_MainAsset.preloadIndex, m_MainAsset.preloadSize);
    LoadPreloadObjects(preload);
    return InstanceIDToObject(id);
}

void AssetBundle::GetAllAssetNames(dynamic_array<CoreString>& out) const
{
    if (m_IsStreamedSceneAssetBundle)
        return;
    const CoreString* last = nullptr;
    for (const Entry& entry : m_Container)
    {
        if (last != nullptr && *last == entry.first)
            continue;
        out.push_back(entry.first);
        last = &entry.first;
    }
}

void AssetBundle::GetAllScenePaths(dynamic_array<CoreString>& out) const
{
    if (!m_IsStreamedSceneAssetBundle)
        return;
    for (const Entry& entry : m_Container)
        out.push_back(entry.first);
}

bool AssetBundle::FindScenePath(const char* sceneName, CoreString& path) const
{
    for (const Entry& entry : m_Container)
    {
        if (StrICmp(ShortNameOf(entry.first).c_str(), sceneName != nullptr ? sceneName : "") == 0)
        {
            path = entry.first;
            return true;
        }
    }
    return false;
}

void AssetBundle::SetArchive(ArchiveStorageReader* archive)
{
    if (m_Archive != nullptr)
        m_Archive->Release();
    m_Archive = archive;
}

ArchiveStorageReader* AssetBundle::TakeArchive()
{
    ArchiveStorageReader* archive = m_Archive;
    m_Archive = nullptr;
    return archive;
}

void AssetBundle::SetDataFolder(const CoreString& folder, bool isCache)
{
    m_DataFolder = folder;
    m_DataFolderIsCache = isCache;
}
