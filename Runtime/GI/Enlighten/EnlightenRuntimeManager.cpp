/*
 * Keeps the GI kit's update manager in step with the lightmap settings and with the cache of
 * loaded GI data. CreateUpdateManager unregisters everything but leaves the data cached, replaces
 * the manager and its threads, then has SyncWithCache register the cache again; SyncWithCache
 * comes back to CreateUpdateManager when there is no manager. The registered sets, the GUID maps
 * and the kit's own systems describe the same things and must change together. Removal runs in a
 * fixed order: unregister in the kit, flush the worker, then free the data, and the atlases last.
 */
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "Kits/Enlighten/include/GeoBase.h"
#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Memory/MemoryAllocation.h"
#include "Runtime/Core/Threads/JobSystem.h"
#include "Runtime/Core/Utilities/GlobalCallbacks.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/GIWorkerThreads.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/PlayerLoop/PlayerLoop.h"
#include "Runtime/Renderers/LightmapSettings.h"

namespace
{
Geo::GeoGuid ToGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}
} // namespace

EnlightenRuntimeManager::EnlightenRuntimeManager()
{
    m_ProcessorCount = GetLogicalProcessorCount();
    // Starting values only: CreateUpdateManager sets mode 2 and 0.2 before the properties first
    // reach a kit manager.
    m_WorkerProperties.m_Mode = 1;
    m_WorkerProperties.m_FifthValue = 0.0625f;
    // The two masks together cover bits 0 to 8 (0x187 | 0x78 = 0x1ff), so those bits end as 0x78
    // whatever they held, and higher bits stay as they were.
    m_WorkerProperties.m_Flags = (m_WorkerProperties.m_Flags & ~uint32_t(0x187)) | 0x78u;
}

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    // LoadSceneGIData gave the light probes a pointer to m_ProbeOutput, which dies with this
    // object, so the pointer is taken back first. Clear then still needs a live update manager to
    // run the removals.
    if (LightProbes* probes = GetSceneLightProbes(); probes != nullptr)
        probes->SetRealtimeCoefficients(nullptr);
    Clear();
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
    {
        m_ThreadGroup->Release();
        m_ThreadGroup = nullptr;
    }
    ORVEX_FREE(kMemGI, m_Environment.m_Buffer);
    m_Environment.m_Buffer = nullptr;
    ORVEX_FREE(kMemGI, m_LightFalloffTable);
    m_LightFalloffTable = nullptr;
}

void EnlightenRuntimeManager::UpdateAllGIMaterials()
{
    // The queue is sorted and unique: only the GUIDs it lacks join it. The
    // registered GUIDs come in key order, which is usually theirs already.
    dynamic_array<Hash128> guids(kMemTempAlloc);
    bool sorted = true;
    for (const HashedKeyWithGuid& entry : m_RegisteredSystems)
    {
        // The test is strict, so two equal neighbours also count as unsorted and reach the unique
        // step below.
        if (!guids.empty() && !HashedSetKeyLess(guids.back(), entry.guid))
            sorted = false;
        guids.push_back(entry.guid);
    }
    if (!sorted)
    {
        std::sort(guids.begin(), guids.end(), HashedSetKeyLess);
        guids.erase(std::unique(guids.begin(), guids.end()), guids.end());
    }
    dynamic_array<Hash128> missing(kMemTempAlloc);
    std::set_difference(guids.begin(), guids.end(), m_MaterialQueue.begin(), m_MaterialQueue.end(),
                        std::back_inserter(missing), HashedSetKeyLess);
    if (missing.empty())
        return;
    // Counted before the appends, because it marks where the old sorted run ends and the new one
    // starts. With B, D queued and A, B, C registered, A and C are missing; the queue becomes B,
    // D, A, C and the merge gives A, B, C, D.
    const size_t queued = m_MaterialQueue.size();
    for (const Hash128& guid : missing)
        m_MaterialQueue.push_back(guid);
    std::inplace_merge(m_MaterialQueue.begin(), m_MaterialQueue.begin() + queued, m_MaterialQueue.end(),
                       HashedSetKeyLess);
}

bool EnlightenRuntimeManager::NeedsUpdateManagerRebuild() const
{
    // Each value is compared with what CreateUpdateManager stored, and missing settings count as
    // mode 0 there too. Using another default here would ask for a rebuild again and again.
    if (GIWorkerThreadCount(m_ProcessorCount) != m_WorkerThreadCount)
        return true;
    if (GetGIOutputFormat() != m_OutputTextureFormat)
        return true;
    LightmapSettings* settings = GetLightmapSettings();
    return (settings != nullptr ? settings->GetLightmapsMode() : 0) != m_LightmapsMode;
}

void EnlightenRuntimeManager::CreateUpdateManager()
{
    // Must run while the old manager still exists, since the kit is told of each removal through
    // it. Passing false keeps the loaded data, so the sync at the end needs no file reads.
    RemoveAll(false);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Flush();
        m_UpdateManager->Shutdown();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_ThreadGroup != nullptr)
    {
        m_ThreadGroup->Release();
        m_ThreadGroup = nullptr;
    }
    // A new manager has received no lights, so the record of those already sent has to go with the
    // old one.
    ResetLightSet();

    LightmapSettings* settings = GetLightmapSettings();
    m_OutputTextureFormat = GetGIOutputFormat();
    m_LightmapsMode = settings != nullptr ? settings->GetLightmapsMode() : 0;
    m_WorkerThreadCount = GIWorkerThreadCount(m_ProcessorCount);
    GIWorkerThreadGroup* group = GIWorkerThreadGroup::Create(m_WorkerThreadCount);
    m_ThreadGroup = group;

    Enlighten::UpdateManagerProperties properties;
    properties.m_LeadingWords[0] = properties.m_LeadingWords[1] = 0;
    // ApplySystemChanges picks the format of each solution space by the same rule (22 gives 5,
    // anything else 6); change both together.
    properties.m_IrradianceOutputFormat = m_OutputTextureFormat == 22 ? 5 : 6;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = m_LightmapsMode == 1 ? 1 : 0;
    properties.m_TrailingWords[0] = 4;
    properties.m_TrailingWords[1] = 0;
    properties.m_StatsProfile = nullptr;
    properties.m_ThreadGroup = group;
    properties.m_Limiter = nullptr;
    properties.m_ThreadCreationCommand = nullptr;
    properties.m_WorkerThreadAffinity = ~uint64_t(0);
    properties.m_InputLightingPrecisionHint = 0;
    properties.m_UseEntireProbeSetSolver = false;
    properties.m_UseProbeSetLod = false;
    m_UpdateManager = new ("HLRTManager (properties)") HLRTManager(properties, true);

    m_WorkerProperties.m_Mode = 2;
    m_WorkerProperties.m_FifthValue = 0.2f;
    const GISettings* gi = settings != nullptr ? &settings->GetGISettings() : nullptr;
    m_WorkerProperties.m_IndirectOutputScale = gi != nullptr ? gi->m_IndirectOutputScale : 1.0f;
    m_WorkerProperties.m_BounceScale = gi != nullptr ? gi->m_BounceScale : 1.0f;
    m_WorkerProperties.m_TemporalCoherenceThreshold = gi != nullptr ? gi->m_TemporalCoherenceThreshold : 1.0f;
    m_WorkerProperties.m_Flags &= ~uint32_t(0x80);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->SetWorkerProperties(m_WorkerProperties);
        m_UpdateManager->ForceUpdate(-1);
    }
    // Must follow the assignment of m_UpdateManager, because the sync calls this method when it
    // finds none.
    SyncWithCache();
}

void EnlightenRuntimeManager::ReleaseGuids(const dynamic_array<HashedKeyWithGuid>& removed, bool systems,
                                           bool releaseData)
{
    if (removed.empty())
        return;
    // The kit and the maps know an entry by its GUID, while the registered sets and the data cache
    // use its hash key. The list is separate from the registered sets, so removing from them does
    // not disturb this loop.
    for (const HashedKeyWithGuid& entry : removed)
    {
        if (m_UpdateManager != nullptr)
        {
            if (systems)
                m_UpdateManager->RemoveSystem(ToGuid(entry.guid), 0);
            else
                m_UpdateManager->RemoveProbeSet(ToGuid(entry.guid), 0);
        }
        m_GuidMap.erase(entry.guid);
        if (systems)
            m_SystemMap.erase(entry.guid);
        else
            m_ProbeSetMap.erase(entry.guid);
        (systems ? m_RegisteredSystems : m_RegisteredProbeSets).Remove(entry.key);
    }
    if (m_UpdateManager != nullptr)
        m_UpdateManager->ForceUpdate(-1);
    if (!releaseData)
        return;
    // The worker may still read the data until the removals ran.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (const HashedKeyWithGuid& entry : removed)
    {
        if (systems)
            m_DataCache.ReleaseSystem(entry.key);
        else
            m_DataCache.ReleaseProbeSet(entry.key);
    }
}

void EnlightenRuntimeManager::RemoveAll(bool releaseData)
{
    const HashedSet<HashedKeyWithGuid> none;
    dynamic_array<HashedKeyWithGuid> additions(kMemTempAlloc);
    dynamic_array<HashedKeyWithGuid> removals(kMemTempAlloc);
    DiffHashedSets(m_RegisteredSystems, none, additions, removals);
    ReleaseGuids(removals, true, releaseData);
    DiffHashedSets(m_RegisteredProbeSets, none, additions, removals);
    ReleaseGuids(removals, false, releaseData);
}

void EnlightenRuntimeManager::SyncWithCache()
{
    dynamic_array<ProbeSetIndex> table(kMemTempAlloc);
    CopySceneProbeSetTable(table);
    SyncWithCache(table);
}

void EnlightenRuntimeManager::SyncWithCache(const dynamic_array<ProbeSetIndex>& table)
{
    if (m_UpdateManager == nullptr)
    {
        // The creation ends with a sync of its own over the scene's table, so nothing is left to
        // register here.
        CreateUpdateManager();
        return;
    }
    // Register what loaded late, unregister what the cache does not hold.
    dynamic_array<HashedKey> late(kMemTempAlloc);
    dynamic_array<HashedKeyWithGuid> gone(kMemTempAlloc);
    if (DiffHashedSets(m_RegisteredSystems, m_DataCache.m_LoadedSystems, late, gone) != 0)
    {
        ApplySystemChanges(late, gone);
        ReleaseRemovedSystems(gone);
    }
    late.clear();
    gone.clear();
    if (DiffHashedSets(m_RegisteredProbeSets, m_DataCache.m_LoadedProbeSets, late, gone) != 0)
    {
        ApplyProbeSetChanges(late, gone, table);
        ReleaseRemovedProbeSets(gone);
    }
}

void EnlightenRuntimeManager::Clear()
{
    // The callback answers from the registered systems, so this has to come before RemoveAll
    // empties them.
    m_DataCache.ReleaseUnusedSystems([this](const Hash128& hash) { return HasSystem(hash); });
    RemoveAll(true);
    // A system gives its atlas references back when the kit destroys it. The queued removals must
    // therefore have run before ReleaseAllAtlases, which refuses to destroy textures that are
    // still referenced.
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Update();
        m_UpdateManager->Flush();
    }
    m_MaterialQueue.clear();
    m_AlbedoUpdateQueue.clear();
    ReleaseAllAtlases();
    ResetLightSet();
}

void EnlightenRuntimeManager::ResetLightSet()
{
    m_LightSet.Clear();
    m_Environment.m_LastHash = Hash128();
}

bool EnlightenRuntimeManager::HasSystem(const Hash128& systemHash) const
{
    // Callers pass the system hash, but the kit knows systems by GUID; the registered entry links
    // the two. A registered system the kit does not report still answers false.
    HashedSet<HashedKeyWithGuid>::const_iterator at = m_RegisteredSystems.Find(systemHash);
    if (at == m_RegisteredSystems.end() || m_UpdateManager == nullptr)
        return false;
    return m_UpdateManager->HasSystem(ToGuid(at->guid));
}
