/*
 * Answers path lookups and dependency queries by binary search over two sorted arrays. Serialized
 * reads sort both; a table built by hand gets a sorted container from AddEntry but needs
 * SortDependencies after its AddDependencies calls and before any search. LoadAsync joins the
 * tables: the path picks entries, and the closure of each entry's object goes into one id list for
 * a single load operation. Preloading walks the same records but requests the objects itself, in
 * two passes.
 */
#include "Runtime/PlayerLoop/ResourceManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/TypeRegistry.h"
#include "Runtime/Serialization/Store/Loading/LoadOperations.h"
#include "Runtime/Serialization/Transfer/PersistentObjectStore.h"

namespace
{
// The sizes decide only when the shared bytes match: "ab" against "abc" compares 2 bytes as equal,
// then 2 < 3 puts "ab" first.
bool KeyLess(const CoreString& a, const CoreString& b)
{
    const size_t common = std::min(a.size(), b.size());
    const int order = std::memcmp(a.c_str(), b.c_str(), common);
    return order != 0 ? order < 0 : a.size() < b.size();
}

// Ignores the object, so entries with the same key count as equal; FindPath needs this to match
// its probe, which holds an empty reference.
bool EntryLess(const ResourceManager::Entry& a, const ResourceManager::Entry& b)
{
    return KeyLess(a.first, b.first);
}

bool DependencyLess(const ResourceManager_Dependency& a, const ResourceManager_Dependency& b)
{
    return a.m_Object.GetInstanceID() < b.m_Object.GetInstanceID();
}

const RuntimeTypeRecord* MonoScriptType()
{
    return HasTypeRegistry() ? FindTypeByName("MonoScript") : nullptr;
}
} // namespace

ResourceManager::ResourceManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Container(kMemResource), m_DependentAssets(kMemResource)
{
}

ORVEX_IMPLEMENT_CLASS(ResourceManager, 147)
IMPLEMENT_OBJECT_SERIALIZE(ResourceManager)

void ResourceManager::SortContainer()
{
    std::stable_sort(m_Container.begin(), m_Container.end(), &EntryLess);
}

void ResourceManager::SortDependencies()
{
    std::stable_sort(m_DependentAssets.begin(), m_DependentAssets.end(), &DependencyLess);
}

// Inserts after any equal keys, so duplicates stay in the order they were added. The key is stored
// as given, while FindPath lower-cases what it looks for, so keys have to be passed in lower case
// to be found.
void ResourceManager::AddEntry(const CoreString& path, PPtr<Object> object)
{
    const Entry entry(path, object);
    auto position = std::upper_bound(m_Container.begin(), m_Container.end(), entry, &EntryLess);
    // Kept as an index because push_back may reallocate and invalidate the iterator.
    const size_t index = static_cast<size_t>(position - m_Container.begin());
    m_Container.push_back(entry);
    // Moves the new last element into place: adding b to a, c gives index 1, and a, c, b becomes
    // a, b, c.
    std::rotate(m_Container.begin() + index, m_Container.end() - 1, m_Container.end());
}

void ResourceManager::AddDependencies(PPtr<Object> object, const PPtr<Object>* dependencies, uint32_t count)
{
    ResourceManager_Dependency record(kMemResource);
    record.m_Object = object;
    for (uint32_t i = 0; i < count; ++i)
        record.m_Dependencies.push_back(dependencies[i]);
    m_DependentAssets.push_back(record);
}

ResourceManager::range ResourceManager::FindPath(const CoreString& path) const
{
    const Entry probe(ToLower(path), PPtr<Object>());
    auto found = std::equal_range(m_Container.begin(), m_Container.end(), probe, &EntryLess);
    return range(found.first, found.second);
}

ResourceManager::range ResourceManager::GetAll() const
{
    return range(m_Container.begin(), m_Container.end());
}

LoadObjectsOperation* ResourceManager::LoadAsync(const CoreString& path) const
{
    const range entries = path.empty() ? GetAll() : FindPath(path);
    // One list serves all entries, so an object reachable from several of them is listed once.
    dynamic_array<int32_t> ids(kMemResource);
    for (iterator entry = entries.first; entry != entries.second; ++entry)
        CollectDependencies(entry->second.GetInstanceID(), ids);
    return CreateLoadObjectsOperation(path.c_str(), ids.data(), static_cast<uint32_t>(ids.size()));
}

// The result points into m_DependentAssets and holds only until that table changes. If an object
// has several records, the first in the table is returned.
const ResourceManager_Dependency* ResourceManager::FindDependencies(int32_t id) const
{
    ResourceManager_Dependency probe(kMemTempAlloc);
    probe.m_Object = PPtr<Object>::FromInstanceID(id);
    auto found = std::lower_bound(m_DependentAssets.begin(), m_DependentAssets.end(), probe, &DependencyLess);
    // lower_bound stops at the first record not below the id, which may belong to a larger id.
    if (found == m_DependentAssets.end() || found->m_Object.GetInstanceID() != id)
        return nullptr;
    return &*found;
}

// With records 1 -> 2, 3 and 2 -> 4, an empty list becomes 1, 2, 4, 3.
void ResourceManager::CollectDependencies(int32_t id, dynamic_array<int32_t>& ids) const
{
    dynamic_array<int32_t> pending(kMemTempAlloc);
    pending.push_back(id);
    while (!pending.empty())
    {
        const int32_t next = pending.back();
        pending.pop_back();
        // Tested when an id is taken out, not when it is pushed: an id may wait in pending twice
        // but is added once, and cycles end here.
        if (std::find(ids.begin(), ids.end(), next) != ids.end())
            continue;
        ids.push_back(next);
        const ResourceManager_Dependency* record = FindDependencies(next);
        if (record == nullptr)
            continue;
        // Reversed, so the first dependency is walked first.
        for (uint32_t i = record->m_Dependencies.size(); i > 0; --i)
            pending.push_back(record->m_Dependencies[i - 1].GetInstanceID());
    }
}

void ResourceManager::PreloadDependencies(int32_t id) const
{
    // Two full walks, so a script deep in the closure is still requested before any other kind of
    // object near its top.
    PreloadDependenciesPass(id, true);
    PreloadDependenciesPass(id, false);
}

// Each frame remembers the next dependency to look at, so a record resumes where it stopped once
// the records below it are done. Only ids with a record enter visited; that ends cycles, while a
// dependency without a record is requested each time it is listed.
void ResourceManager::PreloadDependenciesPass(int32_t id, bool scriptsOnly) const
{
    struct Frame
    {
        const ResourceManager_Dependency* record;
        uint32_t next;
    };
    std::set<int32_t> visited;
    const ResourceManager_Dependency* root = FindDependencies(id);
    if (root == nullptr)
        return;
    visited.insert(id);
    dynamic_array<Frame> stack(kMemTempAlloc);
    stack.push_back(Frame{root, 0});
    while (!stack.empty())
    {
        Frame& top = stack.back();
        if (top.next == top.record->m_Dependencies.size())
        {
            stack.pop_back();
            continue;
        }
        // next advances before the push_back below, which may move the frames and leave top
        // dangling; top must not be used after that push.
        const int32_t dependency = top.record->m_Dependencies[top.next++].GetInstanceID();
        if (!scriptsOnly || IsMonoScriptInstance(dependency))
            InstanceIDToObject(dependency);
        if (visited.count(dependency) != 0)
            continue;
        const ResourceManager_Dependency* record = FindDependencies(dependency);
        if (record == nullptr)
            continue;
        visited.insert(dependency);
        stack.push_back(Frame{record, 0});
    }
}

ResourceManager* GetResourceManager()
{
    return GetManagerOfClass<ResourceManager>(kResourceManagerSlot);
}

// A loaded object answers by its own class; otherwise the store's class record is asked, so the
// test itself does not load the object. Without a type registry, or for id 0, the answer is false.
bool IsMonoScriptInstance(int32_t id)
{
    const RuntimeTypeRecord* monoScript = MonoScriptType();
    if (monoScript == nullptr || id == 0)
        return false;
    const Object* loaded = FindObjectInInstanceIDMap(id);
    if (loaded != nullptr)
        return loaded->IsDerivedFrom(*monoScript);
    const RuntimeTypeRecord* stored = GetPersistentObjectStore().GetClassOfInstanceID(id);
    return stored != nullptr && stored->IsDerivedFrom(*monoScript);
}
