// What scripts and renderers ask of the realtime GI manager: emission
// colours, material rebuilds of a renderer's or a terrain's systems, the
// environment resend, the release of the runtime input textures, and
// whether every system's output has reached its atlas textures. They only
// queue work for the next frame.

#include <algorithm>
#include <cmath>

#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/FastAlbedoUpdates.h"
#include "Runtime/GI/Enlighten/GILightInputs.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/ObjectModel/Object.h"
#include "Runtime/Renderers/EnlightenSceneMapping.h"
#include "Runtime/Renderers/LightmapSettings.h"
#include "Runtime/Renderers/MeshRenderer.h"

namespace
{
// Null when no lightmap settings exist; callers test for that before any lookup. Otherwise it
// points into the settings object and owns nothing.
const EnlightenSceneMapping* SceneMapping()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? &settings->GetSceneMapping() : nullptr;
}

// Turns a chunk coordinate into a loop bound in 0 to count. The upper end is count itself, not
// count - 1, because the result also serves as an exclusive end.
int32_t ClampChunk(float value, int32_t count)
{
    // Written as a negated test so that NaN, which fails every comparison, also gives 0 and
    // doesn't reach the integer cast.
    if (!(value > 0.0f))
        return 0;
    return value >= float(count) ? count : int32_t(value);
}
} // namespace

// Appends to out without clearing it, so a caller can gather several systems in one array. An
// unknown system adds nothing.
void CollectSystemRenderers(const Hash128& systemGuid, const EnlightenSceneMapping& mapping,
                            dynamic_array<MetaPassRendererEntry>& out)
{
    const int32_t index = mapping.FindSystemIndex(systemGuid);
    if (index < 0)
        return;
    const EnlightenSystemInformation& system = mapping.GetSystems()[size_t(index)];
    const size_t renderers = mapping.GetRenderers().size();
    for (uint32_t i = 0; i < system.rendererSize; ++i)
    {
        const size_t at = size_t(system.rendererIndex) + i;
        // The index only grows, so once one is past the renderer list the rest of the run is too,
        // and the loop can end.
        if (at >= renderers)
            break;
        const EnlightenRendererInformation& info = mapping.GetRenderers()[at];
        const int32_t id = info.renderer.GetInstanceID();
        MetaPassRendererEntry entry;
        Vector4f chunk;
        // A live mesh renderer supplies its own scale and offset. An ID that isn't one is looked
        // up as a chunk of this system, which carries a second transform for the chunk alongside
        // the stored one.
        if (MeshRenderer* renderer = FindMeshRendererByID(id))
        {
            entry.m_Renderer = renderer;
            entry.m_LightmapST = GetRealtimeLightmapScaleOffset(info, renderer);
        }
        else if (mapping.GetChunkScaleOffset(id, systemGuid, chunk))
        {
            entry.m_Renderer = FindObjectInInstanceIDMap(id);
            entry.m_LightmapST = info.dynamicLightmapSTInSystem;
            entry.m_SecondST = chunk;
        }
        // The object lookup by ID can come back null, and such an entry is dropped here.
        if (entry.m_Renderer != nullptr)
            out.push_back(entry);
    }
}

// Needs a queue already sorted by HashedSetKeyLess and keeps it sorted and free of duplicates, so
// asking twice for one system queues it once.
void InsertSortedGuid(dynamic_array<Hash128>& queue, const Hash128& guid)
{
    auto at = std::lower_bound(queue.begin(), queue.end(), guid, HashedSetKeyLess);
    if (at != queue.end() && *at == guid)
        return;
    // Kept as an index because push_back may reallocate the array and leave the iterator dangling.
    const size_t index = size_t(at - queue.begin());
    queue.push_back(guid);
    // Moves the appended guid into place and shifts the rest up by one: inserting B in A, C gives
    // A, C, B, then A, B, C.
    std::rotate(queue.begin() + index, queue.end() - 1, queue.end());
}

// Returns true only if the colour was accepted, and only then queues an albedo update. A renderer
// without a valid system index is refused.
bool EnlightenRuntimeManager::SetEmissive(Object* renderer, const ColorRGBAf& colour)
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    if (renderer == nullptr || mapping == nullptr)
        return false;
    const EnlightenRendererInformation* info = mapping->FindRenderer(renderer->GetInstanceID());
    if (info == nullptr || info->systemId < 0 || size_t(info->systemId) >= mapping->GetSystems().size())
        return false;
    const EnlightenSystemInformation& system = mapping->GetSystems()[size_t(info->systemId)];
    // The cache is searched by the radiosity hash, while the queue below takes the input hash; the
    // two aren't interchangeable. A system with no cached data passes null on to
    // SetSystemEmissiveColour, which decides the result.
    auto found = m_DataCache.m_SystemData.find(system.radiositySystemHash);
    RadiosityData* data = found != m_DataCache.m_SystemData.end() ? &found->second : nullptr;
    if (!SetSystemEmissiveColour(info->instanceHash, data, colour))
        return false;
    InsertSortedGuid(m_AlbedoUpdateQueue, system.inputSystemHash);
    return true;
}

bool EnlightenRuntimeManager::UpdateGIMaterialsForRenderer(int32_t rendererInstanceID)
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    if (mapping == nullptr)
        return false;
    const Hash128 guid = mapping->GetInputSystemHash(rendererInstanceID);
    // A default hash means the mapping has no system for this ID, so nothing is queued.
    if (guid == Hash128())
        return false;
    InsertSortedGuid(m_MaterialQueue, guid);
    return true;
}

// Bounds are fractions of the terrain: x and y the corner, z and w the size. Every system whose
// chunk the rectangle touches is queued. A terrain without a chunk grid is handled as a single
// renderer.
bool EnlightenRuntimeManager::UpdateGIMaterialsForTerrain(int32_t terrainInstanceID, const Vector4f& bounds)
{
    const EnlightenSceneMapping* mapping = SceneMapping();
    if (mapping == nullptr)
        return false;
    int32_t first = 0;
    int32_t countX = 0;
    int32_t countY = 0;
    if (!mapping->GetTerrainChunks(terrainInstanceID, first, &countX, &countY) || countX <= 0 || countY <= 0)
        return UpdateGIMaterialsForRenderer(terrainInstanceID);
    const float chunkWidth = 1.0f / float(countX);
    const float chunkHeight = 1.0f / float(countY);
    // Start rounds down and end rounds up, so partly covered chunks count. With four columns, x
    // 0.3 and width 0.3 give floor(1.2) = 1 and ceil(2.4) = 3, which selects columns 1 and 2.
    const int32_t x0 = ClampChunk(std::floor(bounds.x / chunkWidth), countX);
    const int32_t x1 = ClampChunk(std::ceil((bounds.x + bounds.z) / chunkWidth), countX);
    const int32_t y0 = ClampChunk(std::floor(bounds.y / chunkHeight), countY);
    const int32_t y1 = ClampChunk(std::ceil((bounds.y + bounds.w) / chunkHeight), countY);
    const dynamic_array<EnlightenSystemInformation>& systems = mapping->GetSystems();
    for (int32_t j = y0; j < y1; ++j)
        for (int32_t i = x0; i < x1; ++i)
        {
            // A chunk outside the system list is skipped.
            const int64_t index = int64_t(first) + i + int64_t(j) * countX;
            // Chunks lie row by row from first: with first 10 and four columns, column 2 of row 1
            // is system 16. The sum is 64-bit, so a large grid can't overflow it before this range
            // test.
            if (index >= 0 && index < int64_t(systems.size()))
                InsertSortedGuid(m_MaterialQueue, systems[size_t(index)].inputSystemHash);
        }
    return true;
}

void EnlightenRuntimeManager::MarkEnvironmentDirty()
{
    // Sends nothing itself; it only replaces the remembered hash with one that has all 128 bits
    // set.
    m_Environment.m_LastHash = Hash128(~uint64_t(0), ~uint64_t(0));
}

void EnlightenRuntimeManager::ResetRuntimeInputTextures()
{
    // Pending work is flushed before the buffers go, so that it doesn't run against released
    // memory. The cache entries themselves stay.
    if (m_UpdateManager != nullptr)
        m_UpdateManager->Flush();
    for (auto& entry : m_DataCache.m_SystemData)
        entry.second.ReleaseMaterialBuffers();
}

// One unfinished system is enough for false; with no systems the answer is true.
bool EnlightenRuntimeManager::IsOutputReady() const
{
    for (const auto& entry : m_SystemMap)
    {
        const Enlighten::CpuSystem* system = entry.second;
        if (system == nullptr)
            continue;
        const Enlighten::SolutionSpace* space = system->GetSolutionSpace();
        if (space != nullptr && !space->HoldsOutput())
            return false;
        // The cast is unchecked, so every system put in m_SystemMap has to be an AtlasedSystem.
        const GIAtlasRecord* record = static_cast<const AtlasedSystem*>(system)->m_AtlasRecord;
        if (record == nullptr)
            continue;
        for (int32_t slot = 0; slot < GIAtlasRecord::kSlotCount; ++slot)
        {
            // A slot without a texture has nothing to wait for, and slot 1 is left out while the
            // lightmaps mode is 0. Waiting on either would hold the result at false.
            if (record->m_TextureInstanceIds[slot] == 0 || (slot == 1 && m_LightmapsMode == 0))
                continue;
            // Both flags are needed: a slot that was never written may not be dirty, yet it has no
            // output.
            if (record->m_Dirty[slot] != 0 || record->m_Written[slot] == 0)
                return false;
        }
    }
    return true;
}
