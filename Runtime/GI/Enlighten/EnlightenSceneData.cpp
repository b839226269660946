// The realtime GI manager's scene data: the scene mapping's systems loaded
// from the scene's GI data folder into the cache and registered with the
// kit, each with its two output textures and solution space.

#include <algorithm>
#include <cstring>

#include "Runtime/Core/Log/LogMessage.h"
#include "Runtime/Core/Math/ColorConversion.h"
#include "Runtime/Core/Utilities/CoreString.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/GIOutputFormat.h"
#include "Runtime/GI/Enlighten/GISystemTexture.h"
#include "Runtime/GI/Enlighten/GIWorkerCommands.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/OrvexGPUTexture.h"
#include "Runtime/GI/Enlighten/OrvexGPUTextureUpdater.h"
#include "Runtime/Lighting/LightProbes.h"
#include "Runtime/ObjectModel/Transform/Scene.h"
#include "Runtime/PlayerLoop/BuildSettings.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Textures/SharedTextureData.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Textures/TextureFormat.h"

namespace
{
Geo::GeoGuid ToGuid(const Hash128& hash)
{
    return Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
}

// The GUID is the first 16 bytes of the core's header. Copying bytes makes no demand on the
// header's type or alignment.
Hash128 GuidOfCore(const Enlighten::RadSystemCore& core)
{
    Hash128 guid;
    std::memcpy(guid.hashData.bytes, core.m_Header, sizeof(guid.hashData.bytes));
    return guid;
}

// An atlas side the textures can hold.
const int32_t kMaxAtlasSize = 4096;

void LogHashError(const char* format, const Hash128& hash, int line)
{
    // A 128-bit hash takes 32 hex digits plus the terminator. The format passed in must hold
    // exactly one %s.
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
    // The dot is looked for in the file name only, so a dot in a folder does no harm:
    // "Assets/v1.2/Cave" gives "Assets/v1.2/GI/Cave".
    const char* dot = std::strrchr(name, '.');
    const size_t nameLength = dot != nullptr ? size_t(dot - name) : std::strlen(name);
    CoreString folder;
    // The copied part includes the slash. A path without one gets no prefix: "Cave.scene" gives
    // "GI/Cave".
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
    // A scene with a build index takes its path from the build settings when they exist; otherwise
    // the scene's own path stands.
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
        // An existing entry counts as loaded and is not checked for completeness. That holds
        // because both this method and LoadSceneGIData release entries whose load failed.
        if (m_DataCache.m_SystemData.count(hash) != 0)
            continue;
        RadiosityData& data = m_DataCache.m_SystemData[hash];
        bool ok = LoadInputWorkspaceFile(&data.m_InputWorkspace, folder, hash, -1, false);
        // The load stands before "&& ok" so that it runs even when the workspace failed. The pair
        // below is different: without the RGBX texture, the texel region map is not read.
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
        // Looked up again because the release above may have dropped the entry, which would leave
        // the earlier reference dangling. If it is gone, the lookup makes an empty one, and the
        // failure branch below releases that.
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
            // The solution space is reached through the system, so it is released before the
            // system's own removal is requested.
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
        // An entry can exist without a core after a partial load, so finding the hash is not
        // enough. A system that fails here or further down is logged and skipped, and the rest of
        // the list still registers.
        if (found == m_DataCache.m_SystemData.end() || found->second.m_RadiosityCore == nullptr ||
            m_UpdateManager == nullptr)
        {
            LogHashError("Error adding Enlighten system data: %s. RadiosityData is missing.", hash, 1299);
            continue;
        }
        RadiosityData& data = found->second;
        const Hash128 guid = GuidOfCore(*data.m_RadiosityCore);
        Enlighten::CpuSystem* system = m_UpdateManager->AllocateSystem(data.m_InputWorkspace, data.m_VisibilityData, 1);
        // The kit names the system by its input workspace's GUID: one that
        // is not the core's could never be removed under the core's GUID.
        if (system != nullptr && !(system->GetGuid() == ToGuid(guid)))
        {
            // Removed under the GUID the kit itself uses, since the core's GUID would not find it.
            m_UpdateManager->RemoveSystem(system->GetGuid(), 0);
            system = nullptr;
        }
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
        // Holds only while the update manager hands out AtlasedSystem objects; a manager that
        // allocated plain kit systems would break this cast.
        AtlasedSystem* atlased = static_cast<AtlasedSystem*>(system);
        const EnlightenSystemAtlasInformation* atlas = AtlasOfSystem(guid);
        Enlighten::IGpuTexture* outputs[2] = {nullptr, nullptr};
        // Output 0 is irradiance in the configured format and output 1 is directionality in
        // RGBA32.
        for (int32_t index = 0; index < 2; ++index)
        {
            const TextureFormat format = TextureFormat(index == 0 ? m_OutputTextureFormat : kTexFormatRGBA32);
            // The stride is that of the whole atlas, not of the system's region, because the kit
            // writes into the middle of a larger image. In a 1024 texel wide RGBA32 atlas each row
            // is 4096 bytes, though a region 64 texels wide fills only 256 of them.
            const int32_t rowBytes =
                atlas != nullptr ? int32_t(GetRowBytesFromWidthAndFormat(atlas->atlasSize, format)) : 0;
            // Takes a reference on the atlas record as well as returning the address, so it must
            // be called once per output and no more. A null destination is still passed on, with a
            // stride of 0.
            void* destination = GetAtlasOutputPointer(guid, atlased, index, width, height);
            OrvexGPUTextureUpdater* updater = OrvexGPUTextureUpdater::Create();
            if (updater == nullptr)
                continue;
            updater->m_TextureType = index == 0 ? (m_OutputTextureFormat == 22 ? 11 : 3) : 3;
            updater->m_RowBytes = destination != nullptr ? rowBytes : 0;
            updater->m_Width = width;
            updater->m_Height = height;
            updater->m_Destination = destination;
            updater->m_ColorSpace = GetActiveColorSpace();
            updater->m_OutputIndex = index;
            // Once created, the texture answers for the updater; only when creation fails is the
            // updater released here.
            outputs[index] = OrvexGPUTexture::Create(updater);
            if (outputs[index] == nullptr)
                updater->Release();
        }
        Enlighten::SolutionSpace* space =
            Enlighten::AllocateSystemSolutionSpace(data.m_RadiosityCore, outputs, irradianceFormat);
        if (space == nullptr)
        {
            // No solution space took the outputs over, so they are still ours to release. Either
            // one may be null.
            for (Enlighten::IGpuTexture* output : outputs)
                if (output != nullptr)
                    output->Release();
            // The kit holds the system already: it goes again (and gives
            // its atlas references back), or it would outlive the atlas
            // records the next clear frees.
            m_UpdateManager->RemoveSystem(ToGuid(guid), 0);
            LogHashError("Error adding Enlighten system %s: Failed to allocate system solution space.", hash, 1350);
            continue;
        }
        system->SetSolutionSpaces(space);
        // Sent as a command addressed by GUID, so the change is made through the kit's queue and
        // not on the system directly from this thread.
        m_UpdateManager->EnqueueCommand(
            GISystemGuidCommand48(ToGuid(guid), &Enlighten::CpuSystem::SetEnvironmentGuid, m_Environment.m_Guid));
        // Done only after every step that can fail, so a system in the registered set also has its
        // entry in both maps. RemoveAll and GetKitSystem depend on that.
        m_RegisteredSystems.Append(HashedKeyWithGuid{hash, guid});
        m_SystemMap[guid] = system;
        m_GuidMap[guid] = hash;
        // Appended out of order for now; the sort after the loop restores the queue.
        m_MaterialQueue.push_back(guid);
        changed = true;
    }
    // UpdateAllGIMaterials runs a set difference and a merge over this queue, and both need it
    // sorted and without duplicates. A, C with B and A appended becomes A, A, B, C and then A, B,
    // C.
    std::sort(m_MaterialQueue.begin(), m_MaterialQueue.end(), HashedSetKeyLess);
    m_MaterialQueue.erase(std::unique(m_MaterialQueue.begin(), m_MaterialQueue.end()), m_MaterialQueue.end());
    if (changed && m_UpdateManager != nullptr)
        m_UpdateManager->ForceUpdate(-1);
}

void EnlightenRuntimeManager::ReleaseRemovedSystems(const dynamic_array<HashedKeyWithGuid>& removed)
{
    if (removed.empty())
        return;
    // Expects the removals to have been requested already, as ApplySystemChanges does. The flush
    // lets them run, so the worker no longer reads the data freed below.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (const HashedKeyWithGuid& entry : removed)
        m_DataCache.ReleaseSystem(entry.key);
}

void EnlightenRuntimeManager::LoadSceneGIData(const CoreString& folder)
{
    // Moves from the previous scene's data to the requested set by difference. With A and B
    // registered and B and C requested, C is loaded and registered, A is unregistered and its data
    // freed, and B is left alone. The worker is flushed first because the cache changes below.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    LightmapSettings* settings = GetLightmapSettings();
    HashedSet<HashedKey> requested(kMemTempAlloc);
    HashedSet<HashedKey> requestedProbeSets(kMemTempAlloc);
    // Without settings both requests stay empty. If a manager exists, the method then carries on
    // and unregisters whatever the previous scene left.
    if (settings != nullptr)
    {
        for (const EnlightenSystemInformation& system : settings->GetSceneMapping().GetSystems())
            requested.Append(system.radiositySystemHash);
        for (const Hash128& probeSet : settings->GetSceneMapping().GetProbesets())
            requestedProbeSets.Append(probeSet);
    }
    // A scene without GI data starts no kit (nor its worker threads).
    if (m_UpdateManager == nullptr && requested.Empty() && requestedProbeSets.Empty())
        return;
    LightProbes* probes = GetSceneLightProbes();
    // Rebuilt before the table is copied further down, since that copy decides where each probe
    // set's output starts.
    if (probes != nullptr)
        probes->RebuildProbeSetTable();
    // A request the cache holds already loads nothing (the loaded sets'
    // content equals it).
    const bool systemsCached = requested.GetContentHash() == m_DataCache.m_LoadedSystems.GetContentHash() &&
                               m_DataCache.m_NewSystems.Empty();
    const bool probeSetsCached =
        requestedProbeSets.GetContentHash() == m_DataCache.m_LoadedProbeSets.GetContentHash() &&
        m_DataCache.m_NewProbeSets.Empty();
    // A cached request counts as loaded, which also skips the clean-up of failed entries near the
    // end.
    const bool systemsLoaded = systemsCached || LoadSystemData(folder, requested);
    if (!probeSetsCached)
        LoadProbeSetData(folder, requestedProbeSets);
    const int32_t probeCount = probes != nullptr ? probes->GetProbeCount() : 0;
    // Equal probe counts are not enough: two scenes can have the same number of probes in
    // different sets. The resize comes before new sets register, because the kit is given
    // addresses inside this buffer.
    if (size_t(probeCount) != m_ProbeOutput.size() ||
        requestedProbeSets.GetContentHash() != m_DataCache.m_LoadedProbeSets.GetContentHash())
        ResizeProbeOutput(probeCount);
    dynamic_array<ProbeSetIndex> table(kMemTempAlloc);
    CopySceneProbeSetTable(table);
    // Creation registers the sets already committed as loaded. Systems read just now are still in
    // the new set, and the difference below picks them up.
    if (m_UpdateManager == nullptr)
        CreateUpdateManager();

    dynamic_array<HashedKey> additions(kMemTempAlloc);
    dynamic_array<HashedKeyWithGuid> removals(kMemTempAlloc);
    if (DiffHashedSets(m_RegisteredSystems, requested, additions, removals) != 0)
    {
        // Only what loaded completely registers now; the rest at the sync.
        dynamic_array<HashedKey> loaded(kMemTempAlloc);
        // A system may be in either set at this point, because the new ones are committed only
        // later.
        for (const HashedKey& entry : additions)
            if (m_DataCache.m_LoadedSystems.Contains(entry.key) || m_DataCache.m_NewSystems.Contains(entry.key))
                loaded.push_back(entry);
            else
                LogHashError("Error adding Enlighten system data: %s. RadiosityData is missing.", entry.key, 1299);
        ApplySystemChanges(loaded, removals);
        ReleaseRemovedSystems(removals);
    }
    dynamic_array<HashedKeyWithGuid> probeSetRemovals(kMemTempAlloc);
    if (DiffHashedSets(m_RegisteredProbeSets, requestedProbeSets, additions, probeSetRemovals) != 0)
    {
        // What loaded registers at the sync below (once, with its errors);
        // the rest is reported here.
        dynamic_array<HashedKey> unloaded(kMemTempAlloc);
        // Keeps just the sets found in neither place, so the call below gets the removals and
        // those failures but no set that could register.
        for (const HashedKey& entry : additions)
            if (!m_DataCache.m_LoadedProbeSets.Contains(entry.key) && !m_DataCache.m_NewProbeSets.Contains(entry.key))
                unloaded.push_back(entry);
        ApplyProbeSetChanges(unloaded, probeSetRemovals, table);
        ReleaseRemovedProbeSets(probeSetRemovals);
    }
    // Has to precede the checks below and the final sync, which look only at the loaded sets.
    m_DataCache.Commit();
    // The hashes are gathered first and released afterwards, so that no release can alter the set
    // while it is being walked.
    dynamic_array<Hash128> unrequested(kMemTempAlloc);
    if (!systemsCached)
        for (const HashedKey& entry : m_DataCache.m_LoadedSystems)
            if (!requested.Contains(entry.key))
                unrequested.push_back(entry.key);
    if (!unrequested.empty() && m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (const Hash128& hash : unrequested)
        m_DataCache.ReleaseSystem(hash);
    // Failed loads leave an entry without a complete set of data.
    for (GIDataCache::SystemDataMap::iterator at = m_DataCache.m_SystemData.begin();
         !systemsLoaded && at != m_DataCache.m_SystemData.end();)
    {
        // Taken before the release, which may erase the current entry and invalidate its iterator.
        GIDataCache::SystemDataMap::iterator next = std::next(at);
        if (!m_DataCache.m_LoadedSystems.Contains(at->first))
            m_DataCache.ReleaseSystem(at->first);
        at = next;
    }
    dynamic_array<Hash128> unrequestedProbeSets(kMemTempAlloc);
    if (!probeSetsCached)
        for (const HashedKey& entry : m_DataCache.m_LoadedProbeSets)
            if (!requestedProbeSets.Contains(entry.key))
                unrequestedProbeSets.push_back(entry.key);
    if (!unrequestedProbeSets.empty() && m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (const Hash128& hash : unrequestedProbeSets)
        m_DataCache.ReleaseProbeSet(hash);
    // Registers the probe sets loaded above, using the table copied after its rebuild.
    SyncWithCache(table);
    // The probes keep this address, so the destructor takes it back.
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&m_ProbeOutput);
    if (settings != nullptr && settings->GetGISettings().m_EnableRealtimeLightmaps)
    {
        UpdateAllGIMaterials();
        // Set to all ones so that the environment's hash differs from it and the next step sends
        // the environment again.
        m_Environment.m_LastHash = Hash128(~uint64_t(0), ~uint64_t(0));
    }
    // Comes last because the atlas textures are made while systems register; earlier there would
    // be nothing to publish for new ones.
    PublishRealtimeLightmaps();
}

// ---- atlases ----------------------------------------------------------------

const EnlightenSystemAtlasInformation* EnlightenRuntimeManager::AtlasOfSystem(const Hash128& guid) const
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return nullptr;
    const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    return mapping.GetAtlasOfSystem(mapping.FindSystem(guid));
}

namespace
{
// The record keeps instance IDs, not pointers, so each use looks the texture up again. Callers
// take null to mean that the slot has no texture.
Texture2D* SlotTexture(const GIAtlasRecord& record, int32_t slot)
{
    return PPtr<Texture2D>::FromInstanceID(record.m_TextureInstanceIds[slot]).Resolve();
}

// The slot's texture, made (with private pixels) when it has none.
Texture2D* EnsureSlotTexture(GIAtlasRecord& record, int32_t slot, int32_t atlasSize)
{
    if (Texture2D* texture = SlotTexture(record, slot))
        return texture;
    // Slots 1 and 2 share the directionality layout. On failure the record is left unchanged, so a
    // later call tries again.
    Texture2D* texture =
        BuildSystemTexture(atlasSize, atlasSize, slot == 0 ? kGITextureIrradiance : kGITextureDirectionality);
    if (texture == nullptr)
        return nullptr;
    // Made private once, here: from now on the pixels never move while a
    // system writes into them.
    texture->GetUniqueTextureData();
    // A fresh texture still has to be uploaded, but no system has written to it yet, hence dirty
    // without written.
    record.m_TextureInstanceIds[slot] = texture->GetInstanceID();
    record.m_Dirty[slot] = 1;
    record.m_Written[slot] = 0;
    return texture;
}

// The system's RGBX texels into the texture at (x, y), clipped to it.
void CopyRGBXInto(Texture2D& texture, const Geo::GeoRGBXTexture& rgbx, int32_t x, int32_t y)
{
    SharedTextureData* data = texture.GetUniqueTextureData();
    // The copy works in whole 4-byte texels, so any other texel size is left alone.
    if (data == nullptr || data->data.empty() || rgbx.GetPixels() == nullptr ||
        GetBytesFromTextureFormat(data->format) != 4)
        return;
    // Clipping shortens what is copied, not the stride of the source. At x = 1000 in a texture
    // 1024 wide, a 64-texel source copies min(64, 24) = 24 texels, or 96 bytes, per row and still
    // steps 256 bytes to its next row. The caller guarantees that x and y are not negative.
    const int64_t columns = std::min<int64_t>(rgbx.GetWidth(), int64_t(data->width) - x);
    const int64_t rows = std::min<int64_t>(rgbx.GetHeight(), int64_t(data->height) - y);
    if (columns <= 0 || rows <= 0)
        return;
    const int64_t rowBytes = int64_t(data->width) * 4;
    for (int64_t row = 0; row < rows; ++row)
        std::memcpy(data->data.data() + (y + row) * rowBytes + int64_t(x) * 4,
                    rgbx.GetPixels() + row * int64_t(rgbx.GetWidth()) * 4, size_t(columns) * 4);
}
} // namespace

void* EnlightenRuntimeManager::GetAtlasOutputPointer(const Hash128& guid, AtlasedSystem* system, int32_t index,
                                                     int32_t width, int32_t height)
{
    const LightmapSettings* settings = GetLightmapSettings();
    const EnlightenSystemInformation* info =
        settings != nullptr ? settings->GetSceneMapping().FindSystem(guid) : nullptr;
    // An atlas is looked up only when the system was found, so info is valid wherever atlas is not
    // null. A region may touch the edge: offset 960 plus width 64 fits a 1024 atlas, offset 961
    // does not.
    const EnlightenSystemAtlasInformation* atlas =
        info != nullptr ? settings->GetSceneMapping().GetAtlasOfSystem(info) : nullptr;
    // The kit writes width x height texels from the pointer: the region must
    // lie inside the atlas (sums in 64 bits).
    const bool fits = atlas != nullptr && atlas->atlasSize >= 1 && atlas->atlasSize <= kMaxAtlasSize &&
                      info->atlasOffsetX >= 0 && info->atlasOffsetY >= 0 && width >= 0 && height >= 0 &&
                      int64_t(info->atlasOffsetX) + width <= atlas->atlasSize &&
                      int64_t(info->atlasOffsetY) + height <= atlas->atlasSize;
    // Slot 2 cannot be asked for here; it is filled along with output 1.
    if (!fits || index < 0 || index > 1)
    {
        if (system != nullptr)
            system->m_AtlasRecord = nullptr;
        return nullptr;
    }
    // The lookup adds an empty entry when the atlas is new, and it is filled at once because
    // ReleaseAllAtlases dereferences every entry. The first call's reference comes with the new
    // record; later calls add their own.
    GIAtlasRecord*& record = m_AtlasMap[atlas->atlasHash];
    if (record == nullptr)
        record = ORVEX_NEW(GIAtlasRecord, kMemGI);
    else
        record->m_ReferenceCount.fetch_add(1);
    if (system != nullptr)
        system->m_AtlasRecord = record;

    Texture2D* texture = EnsureSlotTexture(*record, index, atlas->atlasSize);
    if (index == 1)
    {
        GIDataCache::SystemDataMap::const_iterator found = m_DataCache.m_SystemData.find(info->radiositySystemHash);
        Texture2D* copy = EnsureSlotTexture(*record, 2, atlas->atlasSize);
        if (copy != nullptr && found != m_DataCache.m_SystemData.end() && found->second.m_RGBXTexture != nullptr)
            CopyRGBXInto(*copy, *found->second.m_RGBXTexture, info->atlasOffsetX, info->atlasOffsetY);
        // Slot 2 is filled by this copy and not by the kit's solver, so it is marked written
        // straight away and only waits for its upload.
        record->m_Dirty[2] = 1;
        record->m_Written[2] = 1;
    }
    SharedTextureData* data = texture != nullptr ? texture->GetTextureData() : nullptr;
    if (data == nullptr || data->data.empty())
        return nullptr;
    const TextureFormat format = data->format != kTexFormatUnknown ? data->format : TextureFormat(kTexFormatARGB32);
    // Texel offset plus row offset. In a 1024 wide RGBA32 atlas, a region at (64, 32) starts at 4
    // * 64 + 4096 * 32 = 131328 bytes.
    return data->data.data() + int64_t(GetBytesFromTextureFormat(format)) * info->atlasOffsetX +
           GetRowBytesFromWidthAndFormat(atlas->atlasSize, format) * info->atlasOffsetY;
}

Enlighten::CpuSystem* EnlightenRuntimeManager::GetKitSystem(const Hash128& systemHash) const
{
    HashedSet<HashedKeyWithGuid>::const_iterator at = m_RegisteredSystems.Find(systemHash);
    if (at == m_RegisteredSystems.end())
        return nullptr;
    // Two steps, from hash to GUID through the registered set and from GUID to system through the
    // map. The pointer belongs to the kit and is valid only until the system is removed.
    std::map<Hash128, Enlighten::CpuSystem*>::const_iterator system = m_SystemMap.find(at->guid);
    return system != m_SystemMap.end() ? system->second : nullptr;
}

Texture2D* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& systemHash, int32_t slot) const
{
    if (slot < 0 || slot >= GIAtlasRecord::kSlotCount)
        return nullptr;
    const Enlighten::CpuSystem* system = GetKitSystem(systemHash);
    // Both output slots and the RGBX copy hang on the record that GetAtlasOutputPointer stored in
    // the system; null means the system got no place in an atlas.
    const GIAtlasRecord* record = system != nullptr ? static_cast<const AtlasedSystem*>(system)->m_AtlasRecord : nullptr;
    return record != nullptr ? SlotTexture(*record, slot) : nullptr;
}

void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetSceneMapping();
    dynamic_array<LightmapDataEntry> lightmaps(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.GetSystemAtlases())
    {
        // Pushed even when the atlas has no usable first system, so that the position in the list
        // stays equal to the atlas's index in the mapping.
        LightmapDataEntry entry;
        const int32_t first = atlas.firstSystemId;
        if (first >= 0 && size_t(first) < mapping.GetSystems().size())
        {
            // One system can speak for the atlas because all systems placed in it share one
            // record, and so the same textures.
            const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(first)];
            Texture2D* slots[3];
            for (int32_t slot = 0; slot < 3; ++slot)
                slots[slot] = GetSystemOutputTexture(system.radiositySystemHash, slot);
            // Only a missing irradiance texture is reported; the other two slots are published as
            // 0 without a message.
            if (slots[0] == nullptr)
            {
                char input[33];
                char radiosity[33];
                Hash128ToHexChars(system.inputSystemHash, input);
                Hash128ToHexChars(system.radiositySystemHash, radiosity);
                LogMessageFormat("", 1502, kLogModeWarning, 0, "GI output for inputsystem: %s (%s) is missing.",
                                 input, radiosity);
            }
            entry.color = slots[0] != nullptr ? slots[0]->GetTextureID() : 0;
            entry.directional = slots[1] != nullptr ? slots[1]->GetTextureID() : 0;
            entry.shadowMask = slots[2] != nullptr ? slots[2]->GetTextureID() : 0;
        }
        lightmaps.push_back(entry);
    }
    settings->SetRealtimeLightmaps(lightmaps);
}

void EnlightenRuntimeManager::ReleaseAtlas(GIAtlasRecord& record)
{
    // A positive count means a system may still write into these pixels, so the textures stay.
    if (record.m_ReferenceCount.load() > 0)
    {
        LogMessageFormat("", 324, kLogModeError, 0,
                         "Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t slot = 0; slot < GIAtlasRecord::kSlotCount; ++slot)
    {
        if (Texture2D* texture = SlotTexture(record, slot))
            DestroyAndFreeObject(texture);
        // With the ID cleared, EnsureSlotTexture makes a new texture if the record is used again.
        record.m_TextureInstanceIds[slot] = 0;
    }
}

void EnlightenRuntimeManager::ReleaseAllAtlases()
{
    for (auto& entry : m_AtlasMap)
    {
        // Systems hold plain pointers to these records, so the kit must have destroyed its systems
        // before this runs. Clear sees to that with its update and flush.
        ReleaseAtlas(*entry.second);
        ORVEX_DELETE(entry.second, kMemGI);
    }
    m_AtlasMap.clear();
}
