/*
 * Answers shader lookups by name from a stored map of shaders and a sorted index derived from it.
 * Class start-up installs a callback in the shader layer; a lookup then goes through the current
 * manager to the index, and tries the legacy rename table when the first name finds nothing. The
 * index is not stored, so reading the map and adding to it both end in a rebuild.
 */
#include "Runtime/Shaders/ScriptMapper.h"

#include <algorithm>

#include "Runtime/ObjectModel/ObjectTransfer.h"

namespace
{
// Byte order; a name before a longer one it begins (CoreString's order).
bool IndexLess(const NameToObjectMap::IndexEntry& a, const NameToObjectMap::IndexEntry& b)
{
    return a.first < b.first;
}

bool EntryLess(const NameToObjectMap::Entry& a, const NameToObjectMap::Entry& b)
{
    return a.first.GetInstanceID() < b.first.GetInstanceID();
}

Shader* FindThroughScriptMapper(const char* name)
{
    const ScriptMapper* mapper = GetScriptMapper();
    return mapper != nullptr ? mapper->FindShader(name) : nullptr;
}
} // namespace

Shader* NameToObjectMap::Find(const char* name) const
{
    if (name == nullptr)
        return nullptr;
    const IndexEntry probe(CoreString(name, kMemTempAlloc), PPtr<Shader>());
    const auto range = std::equal_range(m_NameIndex.begin(), m_NameIndex.end(), probe, &IndexLess);
    Shader* result = nullptr;
    // With hidden A, plain B and hidden C under one name, A is taken first, B replaces it and C is
    // passed over; a plain D after them would replace B.
    for (auto it = range.first; it != range.second; ++it)
    {
        Shader* shader = it->second.Resolve();
        if (shader == nullptr)
            continue;
        // An engine-made shader (hidden, never saved) is not meant to be found
        // by name when another of that name exists.
        if (result == nullptr || (shader->GetHideFlags() & kHideAndDontSave) != kHideAndDontSave)
            result = shader;
    }
    return result;
}

void NameToObjectMap::SortEntries()
{
    std::stable_sort(m_ObjectToName.begin(), m_ObjectToName.end(), &EntryLess);
}

void NameToObjectMap::Rebuild()
{
    m_NameIndex.clear();
    for (const Entry& entry : m_ObjectToName)
        m_NameIndex.push_back(IndexEntry(entry.second, entry.first));
    // Stability keeps shaders of equal name in map order, which decides the winner in Find.
    std::stable_sort(m_NameIndex.begin(), m_NameIndex.end(), &IndexLess);
}

void NameToObjectMap::Add(PPtr<Shader> shader, const CoreString& name)
{
    // The binary search needs the map in instance-id order; the probe's empty name takes no part.
    auto at = std::lower_bound(m_ObjectToName.begin(), m_ObjectToName.end(), Entry(shader, CoreString()), &EntryLess);
    if (at != m_ObjectToName.end() && at->first.GetInstanceID() == shader.GetInstanceID())
        at->second = name;
    else
        m_ObjectToName.insert(at, Entry(shader, name));
    Rebuild();
}

template<class TransferFunction>
void NameToObjectMap::Transfer(TransferFunction& transfer)
{
    transfer.TransferWithTypeString(m_ObjectToName, "m_ObjectToName", "map", kNoTransferFlags);
    if constexpr (TransferFunction::IsReading())
    {
        // Add searches by instance id, so the order found in the stream is not relied on.
        SortEntries();
        Rebuild();
    }
}

ScriptMapper::ScriptMapper(MemoryLabel label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_Shaders(kMemShader)
{
}

ORVEX_IMPLEMENT_CLASS(ScriptMapper, 94, .initCallback = ScriptMapper::InitializeClass,
                      .cleanupCallback = ScriptMapper::CleanupClass)

void ScriptMapper::InitializeClass()
{
    // The callback fetches the manager on every call, so it can be installed before one exists.
    SetShaderLookupByName(&FindThroughScriptMapper);
}

void ScriptMapper::CleanupClass()
{
    SetShaderLookupByName(nullptr);
}

Shader* ScriptMapper::FindShader(const char* name) const
{
    if (Shader* shader = m_Shaders.Find(name))
        return shader;
    const char* renamed = FindLegacyShaderRename(name);
    return renamed != nullptr ? m_Shaders.Find(renamed) : nullptr;
}

template<class TransferFunction>
void ScriptMapper::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The test uses m_PreloadShaders as it stands before the transfer below touches it.
    if ((transfer.GetFlags() & kTransferUnusedAssetScan) == 0 || m_PreloadShaders)
        transfer.Transfer(m_Shaders, "m_Shaders");
    transfer.Transfer(m_PreloadShaders, "m_PreloadShaders");
    transfer.Align();
}

IMPLEMENT_OBJECT_SERIALIZE(ScriptMapper)

ScriptMapper* GetScriptMapper()
{
    return GetManagerOfClass<ScriptMapper>(kScriptMapperSlot);
}
