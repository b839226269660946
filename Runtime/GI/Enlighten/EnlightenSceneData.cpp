// The realtime GI manager's scene data: the scene mapping's systems loaded
// from the scene's GI data folder into the cache and registered with the
// kit, each with its two output textures and solution space.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/GIWorkerCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/OrvexGPUTexture.h"
#include "Runtime/GI/Enlighten/OrvexGPUTextureUpdater.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Renderers/LightmapSettings.h"

namespace
{
Geo::GeoGuid ToGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

Hash128 GuidOfCore(const Enlighten::RadSystemCore& core)
{
    Hash128 guid;
    std::memcpy(guid.hashData.bytes, core.m_Header, sizeof(guid.hashData.bytes));
    return guid;
}

void LogHashError(const char* format, const Hash128& hash, int line)
{
    char hex[33];
    Hash128ToHexChars(hash, hex);
    LogMessageFormat("", line, 1, 0, format, hex);
}
} // namespace

CoreString GetGIDataFolder(const CoreString& scenePath)
{
    const char* path = scenePath.c_str();
    const char* slash = std::strrchr(path, '/');
    const char* name = slash != nullptr ? slash + 1 : path;
    const char* dot = std::strrchr(name, '.');
    const size_t nameLength = dot != nullptr ? size_t(dot - name) : std::strlen(name);
    CoreString folder;
    if (slash != nullptr)
        folder.Append(path, CoreString::size_type(slash - path) + 1);
    folder.Append("GI/");
    folder.Append(name, CoreString::size_type(nameLength));
    return folder;
}

void EnlightenRuntimeManager::OnSceneLoaded(int32_t sceneHandle)
{
    Scene* scene = GetSceneManager().GetSceneByHandle(sceneHandle);
    if (scene == nullptr)
        return;
    CoreString path = scene->GetPath();
    if (scene->GetBuildIndex() != -1)
        if (BuildSettings* build = GetBuildSettings(); build != nullptr)
            path = build->GetScenePath(scene->GetBuildIndex());
    LoadSceneGIData(GetGIDataFolder(path));
}

bool EnlightenRuntimeManager::LoadSystemData(const CoreString& folder, const HashedSet<HashedKey>& requested)
{
    bool all = true;
    for (const HashedKey& entry : requested)
    {
        const Hash128& hash = entry.key;
        if (m_DataCache.m_SystemData.count(hash) != 0)
            continue;
        RadiosityData& data = m_DataCache.m_SystemData[hash];
        bool ok = LoadInputWorkspaceFile(&data.m_InputWorkspace, folder, hash, -1, false);
        ok = LoadVisibilityDataFile(&data.m_VisibilityData, folder, hash, false) && ok;
        bool core = LoadRadSystemCoreFile(&data.m_RadiosityCore, folder, hash, -1, false);
        if (core)
        {
            const bool rest = LoadRGBXTextureFile(&data.m_RGBXTexture, folder, hash, false) &&
                              LoadTexelRegionMapFile(&data.m_TexelRegionMap, folder, hash, false);
            if (rest)
                m_DataCache.m_NewSystems.Append(hash);
            else
            {
                m_DataCache.ReleaseSystem(hash);
                core = false;
            }
        }
        RadiosityData& again = m_DataCache.m_SystemData[hash];
        const bool material = LoadClusterAlbedoWorkspaceFile(&again.m_MaterialData, folder, hash, false);
        if (!(ok && core && material))
        {
            LogHashError("Failed loading Enlighten system data for hash: 0x%s", hash, 1537);
            // A system with part of its data never registers.
            m_DataCache.ReleaseSystem(hash);
            all = false;
        }
    }
    return all;
}

void EnlightenRuntimeManager::ApplySystemChanges(const dynamic_array<HashedKey>& add,
                                                 const dynamic_array<HashedKeyWithGuid>& remove)
{
    for (const HashedKeyWithGuid& entry : remove)
    {
        std::map<Hash128, Enlighten::CpuSystem*>::iterator found = m_SystemMap.find(entry.guid);
        if (found != m_SystemMap.end() && m_UpdateManager != nullptr)
        {
            Enlighten::SolutionSpace* space = found->second->GetSolutionSpace();
            if (space != nullptr)
                m_UpdateManager->ReleaseSystemSolutionSpaces(&space, 1);
        }
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveSystem(ToGuid(entry.guid), 0);
        m_GuidMap.erase(entry.guid);
        m_SystemMap.erase(entry.guid);
        m_RegisteredSystems.Remove(entry.key);
    }
    bool changed = !remove.empty();
    const int32_t irradianceFormat = m_OutputTextureFormat == 22 ? 5 : 6;
    for (const HashedKey& entry : add)
    {
        const Hash128& hash = entry.key;
        GIDataCache::SystemDataMap::iterator found = m_DataCache.m_SystemData.find(hash);
        if (found == m_DataCache.m_SystemData.end() || found->second.m_RadiosityCore == nullptr ||
            m_UpdateManager == nullptr)
        {
            LogHashError("Error adding Enlighten system data: %s. RadiosityData is missing.", hash, 1299);
            continue;
        }
        RadiosityData& data = found->second;
        const Hash128 guid = GuidOfCore(*data.m_RadiosityCore);
        Enlighten::CpuSystem* system = m_UpdateManager->AllocateSystem(data.m_InputWorkspace, data.m_VisibilityData, 1);
        if (system == nullptr)
        {
            LogHashError("Error adding Enlighten system %s: Failed to allocate system.", hash, 1316);
            continue;
        }
        if (!m_UpdateManager->AddSystem(system))
        {
            m_UpdateManager->RemoveSystem(ToGuid(guid), 0);
            LogHashError("Error adding Enlighten system %s: Failed to add system to manager.", hash, 1324);
            continue;
        }
        int32_t width = 0;
        int32_t height = 0;
        data.GetTextureSize(width, height);
        Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
        for (int32_t index = 0; index < 2; ++index)
        {
            OrvexGPUTextureUpdater* updater = OrvexGPUTextureUpdater::Create();
            if (updater == nullptr)
                continue;
            updater->m_TextureType = index == 0 ? (m_OutputTextureFormat == 22 ? 11 : 3) : 3;
            updater->m_RowBytes = 0;
            updater->m_Width = width;
            updater->m_Height = height;
            updater->m_Destination = nullptr;
            updater->m_OutputIndex = index;
            outputs[index] = OrvexGPUTexture::Create(updater);
            if (outputs[index] == nullptr)
                updater->Release();
        }
        Enlighten::SolutionSpace* space =
            Enlighten::AllocateSystemSolutionSpace(data.m_RadiosityCore, outputs, irradianceFormat);
        if (space == nullptr)
        {
            for (Enlighten::IGpuTexture* output : outputs)
                if (output != nullptr)
                    output->Release();
            LogHashError("Error adding Enlighten system %s: Failed to allocate system solution space.", hash, 1350);
            continue;
        }
        system->SetSolutionSpaces(space);
        m_UpdateManager->EnqueueCommand(
            GISystemGuidCommand48(ToGuid(guid), &Enlighten::CpuSystem::SetEnvironmentGuid, m_Environment.m_Guid));
        m_RegisteredSystems.Append(HashedKeyWithGuid{hash, guid});
        m_SystemMap[guid] = system;
        m_GuidMap[guid] = hash;
        m_MaterialQueue.push_back(guid);
        changed = true;
    }
    std::sort(m_MaterialQueue.begin(), m_MaterialQueue.end(), HashedSetKeyLess);
    m_MaterialQueue.erase(std::unique(m_MaterialQueue.begin(), m_MaterialQueue.end()), m_MaterialQueue.end());
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->ForceUpdate(-1);
}

void EnlightenRuntimeManager::ReleaseRemovedSystems(const dynamic_array<HashedKeyWithGuid>& removed)
{
    if (removed.empty())
        return;
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (const HashedKeyWithGuid& entry : removed)
        m_DataCache.ReleaseSystem(entry.key);
}

void EnlightenRuntimeManager::LoadSceneGIData(const CoreString& folder)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    LightmapSettings* settings = GetLightmapSettings();
    HashedSet<HashedKey> requested(kMemTempAlloc);
    if (settings != nullptr)
        for (const EnlightenSystemInformation& system : settings->GetSceneMapping().GetSystems())
            requested.Append(system.radiositySystemHash);
    // A scene without GI data starts no kit (nor its worker threads).
    if (m_UpdateManager == nullptr && requested.Empty())
        return;
    LoadSystemData(folder, requested);
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();

    dynamic_array<HashedKey> additions(kMemTempAlloc);
    dynamic_array<HashedKeyWithGuid> removals(kMemTempAlloc);
    if (DiffHashedSets(m_RegisteredSystems, requested, additions, removals) != 0)
    {
        // Only what loaded completely registers now; the rest at the sync.
        dynamic_array<HashedKey> loaded(kMemTempAlloc);
        for (const HashedKey& entry : additions)
            if (m_DataCache.m_LoadedSystems.Contains(entry.key) || m_DataCache.m_NewSystems.Contains(entry.key))
                loaded.push_back(entry);
            else
                LogHashError("Error adding Enlighten system data: %s. RadiosityData is missing.", entry.key, 1299);
        ApplySystemChanges(loaded, removals);
        ReleaseRemovedSystems(removals);
    }
    m_DataCache.Commit();
    dynamic_array<Hash128> unrequested(kMemTempAlloc);
    for (const HashedKey& entry : m_DataCache.m_LoadedSystems)
        if (!requested.Contains(entry.key))
            unrequested.push_back(entry.key);
    if (!unrequested.empty() && m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (const Hash128& hash : unrequested)
        m_DataCache.ReleaseSystem(hash);
    // Failed loads leave an entry without a complete set of data.
    for (GIDataCache::SystemDataMap::iterator at = m_DataCache.m_SystemData.begin();
         at != m_DataCache.m_SystemData.end();)
    {
        GIDataCache::SystemDataMap::iterator next = std::next(at);
        if (!m_DataCache.m_LoadedSystems.Contains(at->first))
            m_DataCache.ReleaseSystem(at->first);
        at = next;
    }
    SyncWithCache();
    if (settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps)
    {
        UpdateAllGIMaterials();
        m_Environment.m_LastHash = Hash128(~uint64_t(0), ~uint64_t(0));
    }
}
