/*
 * Answers name and dependency queries over three tables filled by deserialising or by the
 * builders. Lookups by index are binary searches, so both ways of filling leave the tables sorted
 * by key. A query by name first becomes an index through a linear walk, then GetInfo gives the
 * hash and dependencies, and GetName turns indices back into text. The list queries clear their
 * output and sort it with strcmp.
 */
#include "Runtime/Files/AssetBundles/AssetBundleManifest.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/StringUtilities.h"
#include "Runtime/ObjectModel/ObjectTransfer.h"

namespace
{
template<class Entry>
bool KeyLess(const Entry& a, const Entry& b)
{
    return a.first < b.first;
}

// Needs the entries sorted by key. Of several entries with the same key it finds the first. The
// pointer goes into the array and is stale after the next insertion or sort.
template<class Entry>
const Entry* FindKey(const dynamic_array<Entry>& entries, int32_t key)
{
    auto it = std::lower_bound(entries.begin(), entries.end(), key,
                               [](const Entry& entry, int32_t k) { return entry.first < k; });
    return it != entries.end() && it->first == key ? &*it : nullptr;
}

// After the entries of an equal key.
template<class Entry>
void InsertSorted(dynamic_array<Entry>& entries, const Entry& entry)
{
    auto position = std::upper_bound(entries.begin(), entries.end(), entry, &KeyLess<Entry>);
    // Kept as a number because push_back may move the storage and invalidate the iterator.
    const size_t index = static_cast<size_t>(position - entries.begin());
    entries.push_back(entry);
    // Moves the appended entry into place: for 5 into 1, 4, 9 the index is 2, the append makes 1,
    // 4, 9, 5 and the rotation 1, 4, 5, 9.
    std::rotate(entries.begin() + index, entries.end() - 1, entries.end());
}

void SortNames(dynamic_array<CoreString>& names)
{
    std::sort(names.begin(), names.end(),
              [](const CoreString& a, const CoreString& b) { return std::strcmp(a.c_str(), b.c_str()) < 0; });
}
} // namespace

AssetBundleManifest::AssetBundleManifest(MemoryLabel label, ObjectCreationMode mode)
    : NamedObject(label, mode), m_AssetBundleNames(label), m_AssetBundlesWithVariant(label), m_AssetBundleInfos(label)
{
}

ORVEX_IMPLEMENT_CLASS(AssetBundleManifest, 290)

template<class TransferFunction>
void AssetBundleManifest::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.TransferWithTypeString(m_AssetBundleNames, "AssetBundleNames", "map", kNoTransferFlags);
    transfer.TransferWithTypeString(m_AssetBundlesWithVariant, "AssetBundlesWithVariant", "set", kNoTransferFlags);
    transfer.TransferWithTypeString(m_AssetBundleInfos, "AssetBundleInfos", "map", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading())
        SortTables();
}

IMPLEMENT_OBJECT_SERIALIZE(AssetBundleManifest)

void AssetBundleManifest::SortTables()
{
    // The stable sort keeps entries of equal key in the order of the data, so FindKey picks the
    // one that came first.
    std::stable_sort(m_AssetBundleNames.begin(), m_AssetBundleNames.end(), &KeyLess<NameEntry>);
    std::stable_sort(m_AssetBundleInfos.begin(), m_AssetBundleInfos.end(), &KeyLess<InfoEntry>);
    std::sort(m_AssetBundlesWithVariant.begin(), m_AssetBundlesWithVariant.end());
    for (InfoEntry& entry : m_AssetBundleInfos)
        std::sort(entry.second.dependencies.begin(), entry.second.dependencies.end());
}

// Appends rather than replaces: a second call for the same index puts its entries behind the first
// ones, and FindKey goes on returning the first.
void AssetBundleManifest::SetBundle(int32_t index, const char* name, const Hash128& hash, const int32_t* dependencies,
                                    uint32_t count)
{
    InsertSorted(m_AssetBundleNames, NameEntry(index, SharedConstString(name)));
    InfoEntry info;
    info.first = index;
    info.second.hash = hash;
    for (uint32_t i = 0; i < count; ++i)
        info.second.dependencies.push_back(dependencies[i]);
    std::sort(info.second.dependencies.begin(), info.second.dependencies.end());
    InsertSorted(m_AssetBundleInfos, info);
}

void AssetBundleManifest::AddBundleWithVariant(int32_t index)
{
    m_AssetBundlesWithVariant.push_back(index);
    SortTables();
}

const AssetBundleInfo* AssetBundleManifest::GetInfo(int32_t index) const
{
    const InfoEntry* entry = FindKey(m_AssetBundleInfos, index);
    return entry != nullptr ? &entry->second : nullptr;
}

// An index without a name gives an empty text, so the list queries then hold an empty entry
// instead of dropping one. The pointer belongs to the table's entry.
const char* AssetBundleManifest::GetName(int32_t index) const
{
    const NameEntry* entry = FindKey(m_AssetBundleNames, index);
    return entry != nullptr ? entry->second.c_str() : "";
}

int32_t AssetBundleManifest::GetBundleIndex(const char* name) const
{
    // Only the query is normalised; stored names are compared as they are. "UI\Main" is looked up
    // as "ui/main", and null as an empty name.
    CoreString key(name != nullptr ? name : "", kMemTempAlloc);
    char* chars = key.MutableData();
    for (size_t i = 0; i < key.size(); ++i)
        chars[i] = chars[i] == '\\' ? '/' : ToLowerASCII(chars[i]);
    // The table is ordered by index, so a search by name has to walk it.
    for (const NameEntry& entry : m_AssetBundleNames)
    {
        if (std::strcmp(entry.second.c_str(), key.c_str()) == 0)
            return entry.first;
    }
    return -1;
}

void AssetBundleManifest::GetAllAssetBundles(dynamic_array<CoreString>& out) const
{
    out.clear();
    for (const NameEntry& entry : m_AssetBundleNames)
        out.push_back(CoreString(entry.second.c_str()));
    SortNames(out);
}

void AssetBundleManifest::GetAllAssetBundlesWithVariant(dynamic_array<CoreString>& out) const
{
    out.clear();
    for (int32_t index : m_AssetBundlesWithVariant)
        out.push_back(CoreString(GetName(index)));
    SortNames(out);
}

Hash128 AssetBundleManifest::GetAssetBundleHash(const char* name) const
{
    const int32_t index = GetBundleIndex(name);
    if (index == -1)
    {
        ORVEX_WARNING("AssetBundle with name \"%s\" doesn't exist in the AssetBundleManifest.",
                      name != nullptr ? name : "");
        return Hash128();
    }
    const AssetBundleInfo* info = GetInfo(index);
    // A named bundle without an info entry gives the default hash, without the warning.
    return info != nullptr ? info->hash : Hash128();
}

void AssetBundleManifest::GetDirectDependencies(const char* name, dynamic_array<CoreString>& out) const
{
    out.clear();
    const int32_t index = GetBundleIndex(name);
    if (index == -1)
        return;
    if (const AssetBundleInfo* info = GetInfo(index))
    {
        for (int32_t dependency : info->dependencies)
            out.push_back(CoreString(GetName(dependency)));
    }
    SortNames(out);
}

void AssetBundleManifest::GetAllDependencies(const char* name, dynamic_array<CoreString>& out) const
{
    out.clear();
    const int32_t index = GetBundleIndex(name);
    if (index == -1)
        return;
    // The closure in depth-first order over an explicit stack of indices
    // whose dependencies are still to be collected.
    std::set<int32_t> closure;
    dynamic_array<int32_t> pending(kMemTempAlloc);
    pending.push_back(index);
    while (!pending.empty())
    {
        const int32_t current = pending.back();
        pending.pop_back();
        const AssetBundleInfo* info = GetInfo(current);
        if (info == nullptr)
            continue;
        for (size_t i = info->dependencies.size(); i-- > 0;)
        {
            const int32_t dependency = info->dependencies[i];
            // Pushing only indices new to the closure ends the walk on cycles. With 0 needing 1
            // and 2, and 1 needing 0 and 3, the closure becomes 0, 1, 2, 3. The start is pushed a
            // second time, but its dependencies are known by then, and erasing it leaves 1, 2, 3.
            if (closure.insert(dependency).second)
                pending.push_back(dependency);
        }
    }
    closure.erase(index);
    for (int32_t dependency : closure)
        out.push_back(CoreString(GetName(dependency)));
    SortNames(out);
}
