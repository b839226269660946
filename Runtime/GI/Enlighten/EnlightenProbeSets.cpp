// The realtime GI manager's probe sets: the scene mapping's probe sets
// loaded from the GI data folder into the cache and registered with the
// kit, each writing its probes' harmonics into its run of the probe output
// buffer that the scene's light probes use as their realtime data.

#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIWorkerCommands.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Lighting/LightProbes.h"

namespace
{
// Word 0 becomes A and word 1 becomes B. ToHash reverses exactly this, so a guid can go to the kit
// and back and still match the map keys.
Geo::GeoGuid ToGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

Hash128 ToHash(const Geo::GeoGuid& guid)
{
    return Hash128(guid.A, guid.B);
}

void LogProbeSetError(const char* format, const Hash128& hash, int line)
{
    // Room for the 32 hex digits of a 128-bit hash and the terminator.
    char hex[33];
    Hash128ToHexChars(hash, hex);
    LogMessageFormat("", line, kLogModeError, 0, format, hex);
}
} // namespace

// Carries on after a failure, so one bad set doesn't keep the others from loading; the result is
// false if any failed. Sets already cached are skipped and count as loaded.
bool EnlightenRuntimeManager::LoadProbeSetData(const CoreString& folder, const HashedSet<HashedKey>& requested)
{
    bool all = true;
    for (const HashedKey& entry : requested)
    {
        const Hash128& hash = entry.key;
        if (m_DataCache.m_ProbeSetData.count(hash) != 0)
            continue;
        Enlighten::RadProbeSetCore* core = nullptr;
        if (!LoadRadProbeSetCoreFile(&core, folder, hash, -1, false))
        {
            // A failed load may have left something in core, which isn't in the cache yet and so
            // has to be freed here.
            FreeRadProbeSetCore(&core);
            all = false;
            continue;
        }
        GIProbeSetData& data = m_DataCache.m_ProbeSetData[hash];
        // From here the cache holds the core, which is why the positions failure below goes
        // through ReleaseProbeSet instead of freeing the core directly.
        data.m_Core = core;
        // A set is listed as new only once both its core and its positions are in.
        if (LoadProbeSetPositionsFile(&data.m_Positions, folder, hash, false))
            m_DataCache.m_NewProbeSets.Append(hash);
        else
        {
            m_DataCache.ReleaseProbeSet(hash);
            all = false;
        }
    }
    return all;
}

// Leaves every probe set unregistered and the buffer zeroed; old values aren't kept. Adding the
// sets again takes a later ApplyProbeSetChanges call with a probe set table.
void EnlightenRuntimeManager::ResizeProbeOutput(int32_t count)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    // The registered probe sets write into the buffer about to move: they
    // leave the kit first and register again over the new one.
    if (!m_RegisteredProbeSets.Empty())
    {
        // A copy is needed because ApplyProbeSetChanges removes entries from m_RegisteredProbeSets
        // while it walks the list it was given.
        dynamic_array<HashedKeyWithGuid> all(kMemTempAlloc);
        for (const HashedKeyWithGuid& entry : m_RegisteredProbeSets)
            all.push_back(entry);
        ApplyProbeSetChanges(dynamic_array<HashedKey>(kMemTempAlloc), all, dynamic_array<ProbeSetIndex>(kMemTempAlloc));
        // Carries out the removals just requested before the resize can move the memory.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
    }
    m_ProbeOutput.resize_uninitialized(count > 0 ? size_t(count) : 0);
    if (!m_ProbeOutput.empty())
        std::memset(static_cast<void*>(m_ProbeOutput.data()), 0, m_ProbeOutput.size() * sizeof(SphericalHarmonicsL2));
}

// Returns false, with nothing recorded in the maps, unless the kit has taken the set. The caller
// adds it to m_RegisteredProbeSets.
bool EnlightenRuntimeManager::AddProbeSetToKit(const Hash128& hash, const GIProbeSetData& entry,
                                               const dynamic_array<ProbeSetIndex>& table)
{
    const int32_t first = LightProbes::FindProbeSetFirstProbe(table, hash);
    // A set missing from the table has no place in the output buffer; it is passed over without an
    // error.
    if (first < 0 || m_UpdateManager == nullptr)
        return false;
    const int32_t count = Enlighten::GetProbeCount(entry.m_Core);
    // The kit writes count probes from the first one: they must all lie in
    // the buffer.
    if (count < 0 || int64_t(first) + count > int64_t(m_ProbeOutput.size()))
    {
        LogProbeSetError("Error adding Enlighten probe set: Failed to allocate probe set %s.", hash, 1940);
        return false;
    }
    const void* positions =
        entry.m_Positions != nullptr ? static_cast<const void*>(entry.m_Positions->GetPositions().data()) : nullptr;
    // The kit receives a raw pointer into m_ProbeOutput, so the buffer must not move while the set
    // is registered. The size is in bytes, not probes.
    Enlighten::CpuProbeSet* probeSet =
        m_UpdateManager->AllocateProbeSet(entry.m_Core, 0, positions, Enlighten::kProbeCoefficients,
                                          m_ProbeOutput.data() + first, size_t(count) * sizeof(SphericalHarmonicsL2));
    if (probeSet == nullptr)
    {
        LogProbeSetError("Error adding Enlighten probe set: Failed to allocate probe set %s.", hash, 1940);
        return false;
    }
    if (!m_UpdateManager->AddProbeSet(probeSet))
    {
        // The manager didn't take the set, so it is still ours to release.
        probeSet->Release();
        LogProbeSetError("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", hash, 1952);
        return false;
    }
    const Geo::GeoGuid guid = probeSet->GetGuid();
    m_UpdateManager->EnqueueCommand(
        GIProbeSetGuidCommand48(guid, &Enlighten::CpuProbeSet::SetEnvironmentGuid, m_Environment.m_Guid));
    // Both maps are keyed by the kit's guid: one finds the probe set, the other leads back to the
    // data hash.
    m_ProbeSetMap[ToHash(guid)] = ProbeSetEntry{probeSet, 0};
    m_GuidMap[ToHash(guid)] = hash;
    return true;
}

// Removals run before additions, so a set named in both lists is taken out and registered afresh.
void EnlightenRuntimeManager::ApplyProbeSetChanges(const dynamic_array<HashedKey>& add,
                                                   const dynamic_array<HashedKeyWithGuid>& remove,
                                                   const dynamic_array<ProbeSetIndex>& table)
{
    for (const HashedKeyWithGuid& entry : remove)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(ToGuid(entry.guid), 0);
        m_GuidMap.erase(entry.guid);
        m_ProbeSetMap.erase(entry.guid);
        m_RegisteredProbeSets.Remove(entry.key);
    }
    bool changed = !remove.empty();
    for (const HashedKey& entry : add)
    {
        GIDataCache::ProbeSetDataMap::const_iterator found = m_DataCache.m_ProbeSetData.find(entry.key);
        if (found == m_DataCache.m_ProbeSetData.end() || found->second.m_Core == nullptr)
        {
            LogProbeSetError("Error adding Enlighten probeset %s: Data not available.", entry.key, 1423);
            continue;
        }
        if (!AddProbeSetToKit(entry.key, found->second, table))
            continue;
        // Recorded only after the kit accepted the set. Removal later uses this guid to erase the
        // map entries, so the core's guid must equal the one AddProbeSetToKit read from the probe
        // set.
        m_RegisteredProbeSets.Append(
            HashedKeyWithGuid{entry.key, ToHash(Enlighten::GetProbeSetGuid(found->second.m_Core))});
        changed = true;
    }
    // An update is forced only if something was removed or really added; failed additions alone
    // don't cause one.
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->ForceUpdate(-1);
}

// Meant for sets that ApplyProbeSetChanges has already taken out of the kit; it frees their cached
// data.
void EnlightenRuntimeManager::ReleaseRemovedProbeSets(const dynamic_array<HashedKeyWithGuid>& removed)
{
    for (const HashedKeyWithGuid& entry : removed)
    {
        // The kit's probe set was allocated over the cached core, so its queued removal has to run
        // before that core is released.
        if (m_UpdateManager != nullptr)
            m_UpdateManager->Flush();
        m_DataCache.ReleaseProbeSet(entry.key);
    }
}

void EnlightenRuntimeManager::CopySceneProbeSetTable(dynamic_array<ProbeSetIndex>& table) const
{
    // Cleared first, so a scene without light probes yields an empty table and not the previous
    // contents.
    table.clear();
    if (const LightProbes* probes = GetSceneLightProbes())
        table = probes->GetProbeSetTable();
}
