/*
 * Keeps registered bundles in a name-sorted list and two scene maps, one by path and one by file
 * name, and uses them to work out which objects a requested asset needs loaded with it. One
 * read/write lock guards these tables and the set of requests. A request adds itself to that set,
 * asks its bundle for matching ids, then either finishes at once or enters the preload queue. When
 * performed, it widens its ids through the dependency bundles, sorts them and passes them to the
 * base loader. Results come from a separate asset list that is not widened, so dependencies are
 * not returned as assets.
 */
#include "Runtime/Files/AssetBundles/AssetBundleManager.h"

#include <algorithm>
#include <cstring>
#include <set>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/PathNameUtility.h"
#include "Runtime/Core/Utilities/StaticObjectSlot.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/Files/Archive/ArchiveStorageReader.h"
#include "Runtime/Files/AssetBundles/AssetBundle.h"
#include "Runtime/Files/AssetBundles/AssetBundleHooks.h"
#include "Runtime/Files/AssetBundles/AssetBundleLoadOperation.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/Loading/PreloadManager.h"
#include "Runtime/Serialization/Store/PlayerPersistentObjectStore.h"

namespace
{
StaticObjectSlotOf<AssetBundleManager> s_ManagerSlot("AssetBundle", "AssetBundleManager", kMemFile);

// The file name of a path without its extension.
CoreString SceneNameOf(const CoreString& path)
{
    return RemovePathExtension(GetLastPathComponent(path));
}

// Requests keep an instance id instead of a pointer, so a bundle destroyed in the meantime gives
// null here rather than a dangling pointer. An id that now belongs to an object of another type
// gives null too.
AssetBundle* LiveBundle(int32_t instanceID)
{
    Object* object = FindObjectInInstanceIDMap(instanceID);
    return object != nullptr && object->IsDerivedFrom(AssetBundle::GetTypeStatic()) ? static_cast<AssetBundle*>(object)
                                                                                    : nullptr;
}
} // namespace

AssetBundleManager* GetAssetBundleManager()
{
    return s_ManagerSlot.GetOrCreate();
}

void ForgetAssetBundle(AssetBundle* bundle)
{
    // Get, unlike GetOrCreate, makes no manager merely to remove a bundle from it.
    if (AssetBundleManager* manager = s_ManagerSlot.Get())
        manager->ForgetBundle(bundle);
}

// Entries are matched by pointer alone and the bundle is never dereferenced, so its name and scene
// paths need not be readable any more. That is the difference from UnregisterAssetBundle, which
// asks the bundle for both.
void AssetBundleManager::ForgetBundle(AssetBundle* bundle)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_BundlesByName.erase(std::remove_if(m_BundlesByName.begin(), m_BundlesByName.end(),
                                         [bundle](const NamedBundle& entry) { return entry.second == bundle; }),
                          m_BundlesByName.end());
    for (SceneMap* map : {&m_ScenesByPath, &m_ScenesByName})
    {
        // Erasing invalidates the iterator, so the loop continues from the one erase returns and
        // advances by itself only when the entry stays.
        for (auto it = map->begin(); it != map->end();)
            it = it->second == bundle ? map->erase(it) : std::next(it);
    }
}

size_t AssetBundleManager::TextHash::operator()(const CoreString& text) const
{
    return XXH32(text.c_str(), text.size(), 0x8F37154B);
}

AssetBundleManager::AssetBundleManager() : m_BundlesByName(kMemFile) {}

AssetBundleManager::~AssetBundleManager() = default;

// Binary search that relies on the list being sorted by strcmp; the caller must hold m_Lock. It
// gives the insert position when the name is absent: with "a" and "c" stored, "b" gives 1 and "d"
// gives 2, which equals the size, so the index must pass IsNameAt before it is used.
size_t AssetBundleManager::LowerBound(const char* name) const
{
    auto it = std::lower_bound(m_BundlesByName.begin(), m_BundlesByName.end(), name,
                               [](const NamedBundle& entry, const char* key)
                               { return std::strcmp(entry.first.c_str(), key) < 0; });
    return static_cast<size_t>(it - m_BundlesByName.begin());
}

bool AssetBundleManager::IsNameAt(size_t index, const char* name) const
{
    return index < m_BundlesByName.size() && std::strcmp(m_BundlesByName[index].first.c_str(), name) == 0;
}

AssetBundle* AssetBundleManager::FindBundleByNameLocked(const char* name) const
{
    const size_t index = LowerBound(name);
    return IsNameAt(index, name) ? m_BundlesByName[index].second : nullptr;
}

AssetBundle* AssetBundleManager::FindBundleByName(const char* name)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    // A null name is looked up as the empty name, since strcmp cannot take null.
    return FindBundleByNameLocked(name != nullptr ? name : "");
}

// Ordinary bundles are filed by name, where a later bundle replaces an earlier one of the same
// name. Scene bundles are filed only by their scenes, where the first one registered keeps the
// entry.
void AssetBundleManager::RegisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->IsStreamedSceneAssetBundle())
    {
        const char* name = bundle->GetAssetBundleName();
        const size_t index = LowerBound(name);
        if (IsNameAt(index, name))
            m_BundlesByName[index].second = bundle;
        else
        {
            m_BundlesByName.push_back(NamedBundle(SharedConstString(name), bundle));
            // Moves the appended entry into its sorted place. Adding "b" to "a", "c" gives index
            // 1; the append makes a, c, b and the rotation a, b, c. The position is kept as an
            // index because push_back may reallocate and invalidate iterators.
            std::rotate(m_BundlesByName.begin() + index, m_BundlesByName.end() - 1, m_BundlesByName.end());
        }
        return;
    }
    dynamic_array<CoreString> paths(kMemTempAlloc);
    bundle->GetAllScenePaths(paths);
    for (const CoreString& path : paths)
    {
        auto inserted = m_ScenesByPath.emplace(path, bundle);
        // Two paths can share a file name, such as "Assets/A/Level.orvex" and
        // "Assets/B/Level.orvex". emplace keeps the first, so "Level" leads to the first scene's
        // bundle while both full paths stay findable.
        if (inserted.second)
            m_ScenesByName.emplace(SceneNameOf(path), bundle);
        else
            ORVEX_WARNING("Scene '%s' from AssetBundle '%s' is already registered with another AssetBundle '%s'.",
                          path.c_str(), bundle->GetName(), inserted.first->second->GetName());
    }
}

void AssetBundleManager::UnregisterAssetBundle(AssetBundle* bundle)
{
    if (bundle == nullptr)
        return;
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    if (!bundle->IsStreamedSceneAssetBundle())
    {
        const size_t index = LowerBound(bundle->GetAssetBundleName());
        if (IsNameAt(index, bundle->GetAssetBundleName()))
            m_BundlesByName.erase(m_BundlesByName.begin() + index);
    }
    dynamic_array<CoreString> paths(kMemTempAlloc);
    bundle->GetAllScenePaths(paths);
    for (const CoreString& path : paths)
    {
        auto byPath = m_ScenesByPath.find(path);
        // The entry may belong to another bundle that registered the same scene first, so it is
        // erased only if it points to this one. The name map is tested separately because its
        // owner can differ from the path's owner.
        if (byPath != m_ScenesByPath.end() && byPath->second == bundle)
            m_ScenesByPath.erase(byPath);
        auto byName = m_ScenesByName.find(SceneNameOf(path));
        if (byName != m_ScenesByName.end() && byName->second == bundle)
            m_ScenesByName.erase(byName);
    }
}

// Needs m_Lock held by the caller. Text without a slash is taken as a scene name, anything else as
// a path. On failure the bundle is null.
bool AssetBundleManager::FindStreamedSceneLocked(const char* nameOrPath, AssetBundle*& bundle, CoreString& scenePath)
{
    bundle = nullptr;
    const CoreString text(nameOrPath != nullptr ? nameOrPath : "", kMemTempAlloc);
    if (std::strchr(text.c_str(), '/') == nullptr)
    {
        auto found = m_ScenesByName.find(text);
        if (found == m_ScenesByName.end())
            return false;
        bundle = found->second;
        bundle->FindScenePath(text.c_str(), scenePath);
        return true;
    }
    CoreString path = text;
    // A path counts as complete only with both the "Assets/" prefix and the ".orvex" suffix, in
    // any letter case. "Levels/One" has neither and goes through the hook; with no hook set it is
    // looked up as it stands.
    const bool complete = BeginsWithCaseInsensitive(text.c_str(), "Assets/") &&
                          EndsWithCaseInsensitive(text.c_str(), text.size(), ".orvex", 6);
    if (!complete)
    {
        if (auto complete = GetAssetBundleHooks().getScenePathFromName)
            path = complete(text);
    }
    auto found = m_ScenesByPath.find(path);
    if (found == m_ScenesByPath.end())
        return false;
    bundle = found->second;
    scenePath = found->first;
    return true;
}

bool AssetBundleManager::FindStreamedScene(const char* nameOrPath, AssetBundle*& bundle, CoreString& scenePath)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    return FindStreamedSceneLocked(nameOrPath, bundle, scenePath);
}

// Builds the path of the scene's serified file inside the mounted archive. scenePath can already
// be filled when this returns false, because the archive is tested after the scene was found.
bool AssetBundleManager::GetScenePathInBundle(const char* nameOrPath, CoreString& scenePath,
                                              CoreString& serializedFilePath)
{
    ArchiveStorageReader* archive = nullptr;
    {
        ReadWriteLock::AutoReadLock lock(m_Lock);
        AssetBundle* bundle = nullptr;
        if (!FindStreamedSceneLocked(nameOrPath, bundle, scenePath) || bundle->GetArchive() == nullptr)
            return false;
        archive = bundle->GetArchive();
        if (!archive->IsDirectoryKnown() || archive->GetNodes().empty())
            return false;
        // The reference is taken while the lock still keeps the bundle registered, so the archive
        // outlives the lock and its first node can be read below even if the bundle goes away
        // meanwhile.
        archive->AddRef();
    }
    const CoreString mount = GetArchiveMountPath(archive->GetNodes()[0].path.c_str());
    archive->Release();
    const CoreString name = SceneNameOf(CoreString(nameOrPath != nullptr ? nameOrPath : ""));
    // For "Assets/Levels/One.orvex" the last component is "BuildPlayer-One", placed under the
    // mount path derived from the archive's first node.
    serializedFilePath = AppendPathComponent(mount, CoreString("BuildPlayer-") + name);
    return true;
}

// The bundle's own preload data wins; otherwise dependencies are tried in list order and the first
// with data for the id is used. Names with no registered bundle are skipped. lockHeld tells that
// the caller already has m_Lock, so it is not taken twice on one thread.
const AssetBundle* AssetBundleManager::FindBundleForPreload(int32_t instanceID, const AssetBundle& bundle,
                                                            const dynamic_array<SharedConstString>& dependencies,
                                                            dynamic_array<int32_t>& out, bool lockHeld)
{
    if (!lockHeld)
        m_Lock.ReadLock();
    const AssetBundle* found = nullptr;
    if (bundle.GetPreloadData(instanceID, out))
        found = &bundle;
    else
    {
        for (const SharedConstString& name : dependencies)
        {
            const AssetBundle* dependency = FindBundleByNameLocked(name.c_str());
            if (dependency != nullptr && dependency->GetPreloadData(instanceID, out))
            {
                found = dependency;
                break;
            }
        }
    }
    if (!lockHeld)
        m_Lock.ReadUnlock();
    return found;
}

// Replaces ids with the distinct set of objects to load, following preload data across bundles,
// then sorts it. Without dependencies the ids are only sorted. With lockHeld false the lock is
// taken for each lookup, not for the whole walk.
void AssetBundleManager::ExpandPreloadSet(const AssetBundle& bundle,
                                          const dynamic_array<SharedConstString>& dependencies,
                                          dynamic_array<int32_t>& ids, bool lockHeld)
{
    if (ids.empty())
        return;
    if (!dependencies.empty())
    {
        // An explicit work list: (id, the bundle it was found through).
        std::set<int32_t> visited;
        dynamic_array<int32_t> order(kMemTempAlloc);
        struct Work
        {
            int32_t id;
            const AssetBundle* bundle;
        };
        dynamic_array<Work> stack(kMemTempAlloc);
        // Pushed in reverse so that ids are popped in their given order. If ids is {5, 9} and a
        // dependency lists {7, 8} for 5, the walk visits 5, 7, 8, 9.
        for (size_t i = ids.size(); i-- > 0;)
            stack.push_back(Work{ids[i], &bundle});
        dynamic_array<int32_t> range(kMemTempAlloc);
        while (!stack.empty())
        {
            const Work work = stack.back();
            stack.pop_back();
            // Drops duplicates and also ends the walk when preload lists refer to each other in a
            // circle.
            if (!visited.insert(work.id).second)
                continue;
            order.push_back(work.id);
            // An object already in memory stays in the result, but its preload data is not
            // followed.
            if (FindObjectInInstanceIDMap(work.id) != nullptr)
                continue;
            range.clear();
            // The starting bundle uses the dependency list passed in; a bundle reached on the way
            // uses its own.
            const dynamic_array<SharedConstString>& names =
                work.bundle == &bundle ? dependencies : work.bundle->GetDependencies();
            const AssetBundle* owner = FindBundleForPreload(work.id, *work.bundle, names, range, lockHeld);
            // Only data found in a different bundle is followed. A range that the current bundle
            // itself supplies is not added.
            if (owner == nullptr || owner == work.bundle)
                continue;
            for (size_t i = range.size(); i-- > 0;)
                stack.push_back(Work{range[i], owner});
        }
        ids = order;
    }
    SortPreloadList(ids);
}

// Puts scripts first, then groups objects by serialized file and orders them by path id within it.
// Without a store, or with fewer than two ids, the order stays as it is.
void AssetBundleManager::SortPreloadList(dynamic_array<int32_t>& ids)
{
    PlayerPersistentObjectStore* store = GetPlayerPersistentObjectStore();
    if (store == nullptr || ids.size() < 2)
        return;
    dynamic_array<const RuntimeTypeRecord*> types(kMemTempAlloc);
    dynamic_array<SerializedObjectIdentifier> identifiers(kMemTempAlloc);
    store->GetTypesAndIdentifiersFromInstanceIDs(ids, types, identifiers);
    const RuntimeTypeRecord* monoScript = HasTypeRegistry() ? FindTypeByName("MonoScript") : nullptr;
    struct Key
    {
        bool script;
        SerializedObjectIdentifier identifier;
        int32_t id;
    };
    dynamic_array<Key> keys(kMemTempAlloc);
    for (size_t i = 0; i < ids.size(); ++i)
    {
        // An object whose type is unknown counts as a non-script, as does everything when the
        // MonoScript type cannot be found.
        const bool script = monoScript != nullptr && types[i] != nullptr && types[i]->IsDerivedFrom(*monoScript);
        keys.push_back(Key{script, identifiers[i], ids[i]});
    }
    // With a script in file 3, and other objects in file 1 at path ids 20 and 5, the result is the
    // script, then 5, then 20: the script flag outranks the file index.
    std::sort(keys.begin(), keys.end(),
              [](const Key& a, const Key& b)
              {
                  if (a.script != b.script)
                      return a.script;
                  if (a.identifier.serializedFileIndex != b.identifier.serializedFileIndex)
                      return a.identifier.serializedFileIndex < b.identifier.serializedFileIndex;
                  return a.identifier.pathID < b.identifier.pathID;
              });
    for (size_t i = 0; i < keys.size(); ++i)
        ids[i] = keys[i].id;
}

void AssetBundleManager::CollectRequestPreloads(int32_t bundleInstanceID, dynamic_array<int32_t>& ids)
{
    // Held across the whole expansion because the walk keeps raw bundle pointers, and removing a
    // bundle from the tables needs the write lock. If the bundle is gone, ids is left unchanged.
    ReadWriteLock::AutoReadLock lock(m_Lock);
    const AssetBundle* bundle = LiveBundle(bundleInstanceID);
    if (bundle == nullptr)
    {
        ORVEX_WARNING("Asset bundle was already unloaded.");
        return;
    }
    ExpandPreloadSet(*bundle, bundle->GetDependencies(), ids, true);
}

void AssetBundleManager::CollectRequestObjects(dynamic_array<int32_t>& out)
{
    ReadWriteLock::AutoReadLock lock(m_Lock);
    if (m_Requests.empty())
        return;
    std::set<int32_t> held;
    for (AssetBundleLoadAssetOperation* request : m_Requests)
    {
        // Unfinished requests contribute nothing. The set merges ids shared between requests, so
        // each is appended once, in ascending order; ids already in out are not compared.
        if (!request->IsDone())
            continue;
        held.insert(request->GetLoadList().begin(), request->GetLoadList().end());
        held.insert(request->GetInMemoryList().begin(), request->GetInMemoryList().end());
    }
    for (int32_t id : held)
        out.push_back(id);
}

void AssetBundleManager::AddRequest(AssetBundleLoadAssetOperation* request)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_Requests.insert(request);
}

void AssetBundleManager::RemoveRequest(AssetBundleLoadAssetOperation* request)
{
    ReadWriteLock::AutoWriteLock lock(m_Lock);
    m_Requests.erase(request);
}

// --- AssetBundleLoadAssetOperation -------------------------------------------

AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(AssetBundle* bundle, const char* assetName,
                                                             const RuntimeTypeRecord* type, bool withSubAssets)
    : AssetBundleLoadAssetOperation(bundle != nullptr ? bundle->GetInstanceID() : 0,
                                    bundle != nullptr ? bundle->GetAssetBundleName() : "", assetName, type,
                                    withSubAssets)
{
}

// An empty asset name selects everything in the bundle. The bundle fills three lists: ids to load,
// ids already in memory, and the assets that answer the request. With nothing to load, also when
// the bundle is gone, the request is done on return and never queued.
AssetBundleLoadAssetOperation::AssetBundleLoadAssetOperation(int32_t bundleInstanceID, const char* bundleName,
                                                             const char* assetName, const RuntimeTypeRecord* type,
                                                             bool withSubAssets)
    : LoadObjectsOperation(kMemFile), m_BundleInstanceID(bundleInstanceID),
      m_BundleName(bundleName != nullptr ? bundleName : ""), m_AssetName(assetName != nullptr ? assetName : ""),
      m_Type(type), m_FirstOnly(!withSubAssets), m_AssetList(kMemDynamicArray), m_LoadList(kMemDynamicArray),
      m_InMemoryList(kMemDynamicArray)
{
    GetAssetBundleManager()->AddRequest(this);
    const AssetBundle* live = LiveBundle(m_BundleInstanceID);
    if (live != nullptr)
    {
        const AssetBundle::range assets =
            m_AssetName.empty() ? live->GetAll() : live->FindAssetsByName(m_AssetName.c_str());
        live->CollectAssetsToLoad(assets, m_Type, m_FirstOnly, m_LoadList, m_InMemoryList, m_AssetList);
    }
    else
        ORVEX_WARNING("AssetBundleRequest won't complete. Asset bundle %s was already unloaded.", m_BundleName.c_str());
    if (!m_LoadList.empty())
        GetPreloadManager().AddToQueue(this);
    else
    {
        SetProgress(1.0f);
        SetState(kAsyncOperationDone);
    }
}

AssetBundleLoadAssetOperation::~AssetBundleLoadAssetOperation()
{
    // The manager holds a plain pointer, which CollectRequestObjects would otherwise still follow
    // after the request is destroyed.
    GetAssetBundleManager()->RemoveRequest(this);
}

void AssetBundleLoadAssetOperation::Perform()
{
    AssetBundleManager* manager = GetAssetBundleManager();
    // Both lists are widened, since an asset already in memory can still have dependencies to keep
    // track of; only the load list is handed to the base class. m_AssetList is left alone.
    manager->CollectRequestPreloads(m_BundleInstanceID, m_LoadList);
    manager->CollectRequestPreloads(m_BundleInstanceID, m_InMemoryList);
    m_InstanceIDs = m_LoadList;
    LoadObjectsOperation::Perform();
}

// Asking before the request is done loads the missing objects on the calling thread instead of
// waiting for the queue. The request's state is not changed by this.
void AssetBundleLoadAssetOperation::GetResults(dynamic_array<Object*>& out, bool firstOnly)
{
    if (!IsDone())
    {
        AssetBundleManager* manager = GetAssetBundleManager();
        manager->CollectRequestPreloads(m_BundleInstanceID, m_LoadList);
        manager->CollectRequestPreloads(m_BundleInstanceID, m_InMemoryList);
        for (int32_t id : m_LoadList)
        {
            if (FindObjectInInstanceIDMap(id) == nullptr)
                InstanceIDToObject(id);
        }
    }
    for (int32_t id : m_AssetList)
    {
        Object* object = InstanceIDToObject(id);
        // Ids that yield no object or the wrong type are skipped, so firstOnly means the first
        // usable asset: if the first id gives null, the second is tried. A null type accepts every
        // object.
        if (object != nullptr && (m_Type == nullptr || object->IsDerivedFrom(*m_Type)))
        {
            out.push_back(object);
            if (firstOnly)
                break;
        }
    }
}

Object* AssetBundleLoadAssetOperation::GetAsset()
{
    dynamic_array<Object*> found(kMemTempAlloc);
    GetResults(found, true);
    return found.empty() ? nullptr : found[0];
}
