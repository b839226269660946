#include "Runtime/ObjectModel/TagManager.h"

#include "Runtime/ObjectModel/ObjectTransfer.h"

#include <cstdio>
#include <map>

#include "Runtime/Core/Log/Assert.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/ObjectModel/Managers/ManagerTable.h"
#include "Runtime/ObjectModel/SparseHashSupport.h"

namespace
{
template<class Key, class Value>
using ResourceMap = std::map<Key, Value, std::less<Key>, LabelledAllocator<std::pair<const Key, Value>, kMemResource>>;

const char kUnknownSortingLayer[] = "<unknown layer>";

} // namespace

struct TagManagerMaps
{
    ResourceMap<CoreString, int32_t> tagByName;
    ResourceMap<int32_t, CoreString> nameByTag;
    ResourceMap<CoreString, int32_t> layerByName;
};

TagManager::TagManager(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Maps(ORVEX_NEW(TagManagerMaps, kMemResource)), m_SortingLayers(kMemResource),
      m_DefaultSortingLayerIndex(0)
{
    Reset();
}

ORVEX_IMPLEMENT_CLASS(TagManager, 78)

TagManager* GetTagManager()
{
    Object* manager = GetManagerFromTable(kTagManagerSlot);
    if (manager == nullptr || !manager->IsDerivedFrom(TagManager::GetTypeStatic()))
        return nullptr;
    return static_cast<TagManager*>(manager);
}

TagManager::~TagManager()
{
    ORVEX_DELETE(m_Maps, kMemResource);
}

void TagManager::Reset()
{
    m_Maps->tagByName.clear();
    m_Maps->nameByTag.clear();
    m_Maps->layerByName.clear();
    for (CoreString& name : m_LayerNames)
        name.clear();
    m_SortingLayers.clear();
    SortingLayerEntry& entry = m_SortingLayers.emplace_back();
    entry.name = "Default";
    entry.uniqueID = kDefaultSortingLayerID;
    m_DefaultSortingLayerIndex = 0;

    RegisterDefaultTag(0, "Untagged");
    RegisterDefaultTag(1, "Respawn");
    RegisterDefaultTag(2, "Finish");
    RegisterDefaultTag(3, "EditorOnly");
    RegisterDefaultTag(5, "MainCamera");
    RegisterDefaultTag(7, "GameController");
    RegisterDefaultTag(6, "Player");

    RegisterDefaultLayer(0, "Default");
    RegisterDefaultLayer(1, "TransparentFX");
    RegisterDefaultLayer(2, "Ignore Raycast");
    RegisterDefaultLayer(4, "Water");
    RegisterDefaultLayer(5, "UI");
}

int32_t TagManager::StringToTag(const CoreString& name) const
{
    auto found = m_Maps->tagByName.find(name);
    return found == m_Maps->tagByName.end() ? -1 : found->second;
}

CoreString TagManager::TagToString(int32_t tag) const
{
    auto found = m_Maps->nameByTag.find(tag);
    return found == m_Maps->nameByTag.end() ? CoreString() : found->second;
}

int32_t TagManager::NameToLayer(const CoreString& name) const
{
    auto found = m_Maps->layerByName.find(name);
    return found == m_Maps->layerByName.end() ? -1 : found->second;
}

CoreString TagManager::LayerToName(int32_t index) const
{
    // Negative indices are refused as well as those past the last layer.
    ORVEX_ERROR_RETURN(index >= 0 && index < kLayerCount, CoreString(), "Layer index out of bounds");
    return m_LayerNames[index];
}

void TagManager::RegisterDefaultTag(int32_t tag, const CoreString& name)
{
    if (!m_Maps->tagByName.emplace(name, tag).second && !name.empty())
        ORVEX_LOG("Default GameObject Tag: %s already registered", name.c_str());
    if (!m_Maps->nameByTag.emplace(tag, name).second)
        ORVEX_LOG("Default GameObject Tag for name: %s already registered", name.c_str());
}

void TagManager::RegisterDefaultLayer(int32_t index, const CoreString& name)
{
    ORVEX_ERROR_RETURN_VOID(index >= 0 && index < kLayerCount, "Layer index out of bounds");
    if (!m_Maps->layerByName.emplace(name, index).second && !name.empty())
        ORVEX_LOG("Default GameObject BitMask: %s already registered", name.c_str());
    if (m_LayerNames[index].empty())
        m_LayerNames[index] = name;
    else
        ORVEX_LOG("Default GameObject BitMask for name: %s already registered", name.c_str());
}

int32_t TagManager::FindSortingLayerIndex(uint32_t id) const
{
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].uniqueID == id)
            return static_cast<int32_t>(i);
    return -1;
}

int32_t TagManager::FindSortingLayerIndex(const CoreString& name) const
{
    if (name.empty())
        return -1;
    for (size_t i = 0; i < m_SortingLayers.size(); ++i)
        if (m_SortingLayers[i].name == name)
            return static_cast<int32_t>(i);
    return -1;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromIndex(int32_t index) const
{
    ORVEX_ERROR_RETURN(index >= 0 && static_cast<uint32_t>(index) < GetSortingLayerCount(), kDefaultSortingLayerID,
                       "Sorting layer index %d out of bounds", index);
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromValue(int32_t value) const
{
    int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return kDefaultSortingLayerID;
    return m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

int32_t TagManager::GetSortingLayerValueFromUniqueID(uint32_t id) const
{
    if (id == kDefaultSortingLayerID)
        return 0;
    int32_t index = FindSortingLayerIndex(id);
    return index < 0 ? 0 : index - m_DefaultSortingLayerIndex;
}

bool TagManager::IsSortingLayerUniqueIDValid(uint32_t id) const
{
    return id == kDefaultSortingLayerID || FindSortingLayerIndex(id) >= 0;
}

CoreString TagManager::GetSortingLayerNameFromUniqueID(uint32_t id) const
{
    if (id == kDefaultSortingLayerID)
        return CoreString("Default");
    int32_t index = FindSortingLayerIndex(id);
    return index < 0 ? CoreString(kUnknownSortingLayer) : m_SortingLayers[static_cast<size_t>(index)].name;
}

CoreString TagManager::GetSortingLayerNameFromValue(int32_t value) const
{
    int64_t index = static_cast<int64_t>(value) + m_DefaultSortingLayerIndex;
    if (index < 0 || index >= static_cast<int64_t>(m_SortingLayers.size()))
        return CoreString(kUnknownSortingLayer);
    return m_SortingLayers[static_cast<size_t>(index)].name;
}

uint32_t TagManager::GetSortingLayerUniqueIDFromName(const CoreString& name) const
{
    int32_t index = FindSortingLayerIndex(name);
    return index < 0 ? kDefaultSortingLayerID : m_SortingLayers[static_cast<size_t>(index)].uniqueID;
}

int32_t TagManager::GetSortingLayerValueFromName(const CoreString& name) const
{
    int32_t index = FindSortingLayerIndex(name);
    return index < 0 ? 0 : index - m_DefaultSortingLayerIndex;
}

void TagManager::EnsureDefaultSortingLayer()
{
    if (FindSortingLayerIndex(kDefaultSortingLayerID) >= 0)
        return;
    SortingLayerEntry entry;
    entry.name = "Default";
    entry.uniqueID = kDefaultSortingLayerID;
    m_SortingLayers.insert(m_SortingLayers.begin(), entry);
}

void TagManager::ReadStoredSettings(const CoreString* tags, uint32_t tagCount, const CoreString* layers,
                                    uint32_t layerCount, const SortingLayerEntry* sortingLayers,
                                    uint32_t sortingLayerCount)
{
    Reset();
    for (uint32_t i = 0; i < tagCount; ++i)
        RegisterDefaultTag(kFirstGameTag + static_cast<int32_t>(i), tags[i]);

    uint32_t storedLayers = layerCount < uint32_t(kLayerCount) ? layerCount : uint32_t(kLayerCount);
    for (uint32_t i = kBuiltinLayerCount; i < storedLayers; ++i)
        RegisterDefaultLayer(static_cast<int32_t>(i), layers[i]);

    m_SortingLayers.clear();
    for (uint32_t i = 0; i < sortingLayerCount; ++i)
        m_SortingLayers.push_back(sortingLayers[i]);
    EnsureDefaultSortingLayer();
    m_DefaultSortingLayerIndex = FindSortingLayerIndex(kDefaultSortingLayerID);
}

void TagManager::CollectStoredTags(dynamic_array<CoreString>& out, bool skipEmptyNames) const
{
    out.clear();
    auto it = m_Maps->nameByTag.lower_bound(kFirstGameTag);
    for (; it != m_Maps->nameByTag.end() && it->first <= kLastGameTag; ++it)
        if (!skipEmptyNames || !it->second.empty())
            out.push_back(it->second);
}

bool TagManager::GetVersion1LayerFieldName(int32_t index, char* buffer, uint32_t bufferSize)
{
    if (index < 0 || index >= kLayerCount || buffer == nullptr || bufferSize == 0)
        return false;
    const char* format = index < kBuiltinLayerCount ? "Builtin Layer %d" : "User Layer %d";
    int written = std::snprintf(buffer, bufferSize, format, index);
    return written > 0 && static_cast<uint32_t>(written) < bufferSize;
}

IMPLEMENT_OBJECT_SERIALIZE(TagManager)
